// The page started by ?autoplay=1 plays on the music's clock: after 10 s of
// playing, the show time it draws is within 100 ms of the music position,
// both moved at the wall clock's pace, and neither ever went backwards.
'use strict';
const h = require('./harness');
const hooks = require('./hooks');

async function sample(page) {
  return page.evaluate(([s, m]) => ({ show: (0, eval)(s), music: (0, eval)(m), wall: performance.now() }),
                       [hooks.showTime, hooks.musicPosition]);
}

h.run(async (base) => {
  const browser = await h.launchBrowser(800, 600);
  try {
    const page = browser.page;
    await page.goto(`${base}index.html?autoplay=1`);
    await page.waitForFunction(([s, m]) => (0, eval)(s) > 0 && (0, eval)(m) > 0,
                               [hooks.showTime, hooks.musicPosition], { timeout: 120000, polling: 50 });
    const first = await sample(page);
    let last = first, backwards = 0;
    while (last.wall - first.wall < 10000) {
      await page.waitForTimeout(250);
      const s = await sample(page);
      if (s.show < last.show || s.music < last.music) backwards++;
      last = s;
    }
    const wall = last.wall - first.wall;
    const showMoved = last.show - first.show, musicMoved = last.music - first.music;
    h.log(`after ${(wall / 1000).toFixed(2)} s of playing: show time ${last.show.toFixed(0)} ms,` +
          ` music position ${last.music.toFixed(0)} ms (difference ${(last.show - last.music).toFixed(1)} ms);` +
          ` moved ${showMoved.toFixed(0)} and ${musicMoved.toFixed(0)} ms`);
    h.check(Math.abs(last.show - last.music) <= 100,
            `show time ${last.show} ms is not within 100 ms of the music position ${last.music} ms`);
    h.check(Math.abs(musicMoved - wall) <= 0.05 * wall,
            `the music moved ${musicMoved.toFixed(0)} ms in ${wall.toFixed(0)} ms of wall time`);
    h.check(Math.abs(showMoved - wall) <= 0.05 * wall,
            `the show moved ${showMoved.toFixed(0)} ms in ${wall.toFixed(0)} ms of wall time`);
    h.check(backwards === 0, `the show time or the music position went backwards ${backwards} times`);
    h.check(browser.errors.length === 0, browser.errors.join('; '));
  } finally {
    await browser.close();
  }
});
