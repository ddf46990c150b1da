// The page as a viewer meets it: the data loads, "click or press a key to
// start" waits under the show's name (nothing plays before), a click or a key
// starts the show from 0; Space pauses music and show together and resumes
// them where they were; a click on the show brings up the controls (pause,
// stop, full screen); Escape stops it on the end screen, "play again" or
// Enter starts it from 0 again, F asks for full screen. With a touch screen
// the hints speak of taps, and taps start the show and work its controls.
'use strict';
const h = require('./harness');
const hooks = require('./hooks');

const showTime = (page) => h.pageNumber(page, hooks.showTime);
const musicPosition = (page) => h.pageNumber(page, hooks.musicPosition);
const prompt = (page) => page.getByText(/click or press a key to start/i);
const playAgain = (page) => page.getByRole('button', { name: /play again/i });

// Waits until the show time passes `ms`; returns it.
async function playsPast(page, ms, what) {
  try {
    await page.waitForFunction(([s, ms]) => (0, eval)(s) > ms, [hooks.showTime, ms], { timeout: 60000, polling: 50 });
  } catch (e) {
    h.check(false, `${what}: the show time did not pass ${ms} ms (it is ${await showTime(page)})`);
  }
  return showTime(page);
}

// After a restart: the stopped show's time stands until the new show's first
// frame, so first it falls back below where the show stopped, then it passes
// `ms`; returns it.
async function playsAgain(page, stoppedAt, ms, what) {
  try {
    await page.waitForFunction(([s, at]) => (0, eval)(s) < at, [hooks.showTime, stoppedAt], { timeout: 10000, polling: 50 });
  } catch (e) {
    h.check(false, `${what} did not play again from 0 (${await showTime(page)} ms after stopping at ${stoppedAt} ms)`);
  }
  return playsPast(page, ms, what);
}

async function startsWith(browser, base, how, start) {
  const page = browser.page;
  await page.goto(`${base}index.html`);
  await prompt(page).waitFor({ state: 'visible', timeout: 120000 });
  const before = await showTime(page);
  await page.waitForTimeout(1500);
  const still = await showTime(page);
  h.check(!(still > 0) && still === before, `${how}: the show moved before the start (${before} then ${still} ms)`);
  await start(page);
  await prompt(page).waitFor({ state: 'hidden', timeout: 10000 }).catch(() => h.check(false, `${how}: the prompt stayed`));
  const t = await playsPast(page, 500, how);
  h.check(t < 20000, `${how}: the show did not start from 0 (${t} ms soon after the start)`);
  h.log(`${how}: started, show time ${t} ms`);
  return page;
}

h.run(async (base) => {
  const browser = await h.launchBrowser(800, 600);
  try {
    await startsWith(browser, base, 'a key', (page) => page.keyboard.press('Space'));
    const page = await startsWith(browser, base, 'a click', (page) => page.mouse.click(400, 300));

    await playsPast(page, 2000, 'before Escape');
    await page.keyboard.press('Escape');
    await playAgain(page).waitFor({ state: 'visible', timeout: 10000 })
      .catch(() => h.check(false, 'Escape did not show the end screen with "play again"'));
    const stopped = [await showTime(page), await musicPosition(page)];
    await page.waitForTimeout(1500);
    const later = [await showTime(page), await musicPosition(page)];
    h.check(stopped[0] === later[0], `the show went on behind the end screen (${stopped[0]} then ${later[0]} ms)`);
    h.check(stopped[1] === later[1] || later[1] === null,
            `the music went on behind the end screen (${stopped[1]} then ${later[1]} ms)`);
    h.log(`Escape: end screen, show stopped at ${stopped[0]} ms`);

    await playAgain(page).click();
    await playAgain(page).waitFor({ state: 'hidden', timeout: 10000 })
      .catch(() => h.check(false, '"play again" stayed on screen'));
    const again = await playsAgain(page, stopped[0], 200, '"play again"');
    h.log(`play again: show time ${again} ms`);

    // Space: both hold, exactly where they were, and go on from there.
    await playsPast(page, 1500, 'before the pause');
    await page.keyboard.press('Space');
    await page.waitForTimeout(300);  // the frame in flight is drawn
    const held = [await showTime(page), await musicPosition(page), await page.evaluate(() => window.vantorMusic.positionMs())];
    await page.waitForTimeout(1500);
    const stillHeld = [await showTime(page), await page.evaluate(() => window.vantorMusic.positionMs())];
    h.check(held[0] === stillHeld[0] && held[2] === stillHeld[1],
            `paused, the show or the music moved (show ${held[0]} then ${stillHeld[0]} ms, music ${held[2]} then ${stillHeld[1]} ms)`);
    h.check(Math.abs(held[2] - held[0]) <= 100, `paused, the show (${held[0]} ms) and the music (${held[2]} ms) stand apart`);
    h.check(await page.getByText('PAUSED').isVisible(), 'no word on screen that the show is paused');
    await page.keyboard.press('Space');
    const resumed = await playsPast(page, held[0] + 300, 'after the pause');
    h.check(resumed - held[0] < 1500, `resumed, the show jumped from ${held[0]} to ${resumed} ms`);
    h.log(`Space: paused at show ${held[0]} ms, music ${held[2].toFixed(0)} ms; resumed from there (${resumed} ms soon after)`);

    // A click on the show: the controls; their pause and resume.
    await page.mouse.click(400, 300);
    const pauseButton = page.getByRole('button', { name: 'pause' });
    await pauseButton.waitFor({ state: 'visible', timeout: 5000 })
      .catch(() => h.check(false, 'a click on the show did not bring up the controls'));
    for (const name of ['stop', 'full screen'])
      h.check(await page.getByRole('button', { name }).isVisible(), `no "${name}" among the controls`);
    await pauseButton.click();
    await page.getByRole('button', { name: 'resume' }).waitFor({ state: 'visible', timeout: 5000 })
      .catch(() => h.check(false, 'the pause button did not pause'));
    h.check(await page.evaluate(() => window.vantorPageState) === 'paused', 'the pause button did not pause');
    await page.getByRole('button', { name: 'resume' }).click();
    await page.getByRole('button', { name: 'stop' }).click();
    await playAgain(page).waitFor({ state: 'visible', timeout: 10000 })
      .catch(() => h.check(false, 'the stop button did not show the end screen'));
    const stoppedAgain = await showTime(page);
    await page.keyboard.press('Enter');
    const enter = await playsAgain(page, stoppedAgain, 100, 'Enter on the end screen');
    h.log(`controls: pause, resume, stop; Enter played again from 0 (${enter} ms)`);
    await playsPast(page, 1500, 'before the second Escape');
    await page.keyboard.press('Escape');
    await playAgain(page).waitFor({ state: 'visible', timeout: 10000 })
      .catch(() => h.check(false, 'Escape did not show the end screen'));
    const stoppedThird = await showTime(page);
    await page.keyboard.press('Space');
    const space = await playsAgain(page, stoppedThird, 100, 'Space on the end screen');
    h.log(`Space on the end screen played again from 0 (${space} ms)`);

    await page.keyboard.press('f');
    await page.waitForFunction(() => document.fullscreenElement !== null, null, { timeout: 5000 })
      .catch(() => h.check(false, 'F did not ask for full screen'));
    h.check(await page.title() === 'Vantor Demo System', `the page's title is "${await page.title()}"`);

    // A touch screen: hints of taps.
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
    await page.goto(`${base}index.html`);
    await page.getByText('tap to start').waitFor({ state: 'visible', timeout: 120000 })
      .catch(() => h.check(false, 'with a touch screen the prompt does not say "tap to start"'));
    h.check(!(await page.getByText(/press a key|double-click|Escape/).isVisible()),
            'with a touch screen the hints speak of keys');
    // A phone held upright: a tap starts the show, a tap on the show brings
    // up the controls (the player's own touch handlers would cancel the
    // tap's click), and the buttons answer taps.
    await page.setViewportSize({ width: 390, height: 844 });
    const tap = async (x, y) => {
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y }] });
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    };
    const tapOn = async (name) => {
      const box = await page.getByRole('button', { name }).boundingBox();
      await tap(box.x + box.width / 2, box.y + box.height / 2);
    };
    await tap(195, 422);
    await playsPast(page, 1000, 'a tap on "tap to start"');
    await page.waitForTimeout(1000);  // past a double tap
    await tap(195, 422);
    await page.getByRole('button', { name: 'pause' }).waitFor({ state: 'visible', timeout: 5000 })
      .then(() => h.log('a tap on the show: the controls'), () => h.check(false, 'a tap on the show did not bring up the controls'));
    if (await page.getByRole('button', { name: 'pause' }).isVisible()) {
      await tapOn('pause');
      await page.waitForFunction(() => window.vantorPageState === 'paused', null, { timeout: 5000 })
        .catch(() => h.check(false, 'a tap on "pause" did not pause'));
      await tapOn('resume');
      await page.waitForFunction(() => window.vantorPageState === 'playing', null, { timeout: 5000 })
        .catch(() => h.check(false, 'a tap on "resume" did not resume'));
      await tapOn('stop');
      await playAgain(page).waitFor({ state: 'visible', timeout: 10000 })
        .catch(() => h.check(false, 'a tap on "stop" did not show the end screen'));
    }
    await cdp.detach();
    h.check(browser.errors.length === 0, browser.errors.join('; '));
  } finally {
    await browser.close();
  }
});
