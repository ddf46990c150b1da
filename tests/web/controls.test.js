// The page as a viewer meets it: the data loads, "click or press a key to
// start" waits (nothing plays before), a click or a key starts the show from
// 0, Escape stops it on the end screen, "play again" starts it from 0 again,
// F asks for full screen.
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
    const again = await playsPast(page, 200, 'play again');
    h.check(again < stopped[0], `"play again" did not start from 0 (${again} ms after stopping at ${stopped[0]} ms)`);
    h.log(`play again: show time ${again} ms`);

    await page.keyboard.press('f');
    await page.waitForFunction(() => document.fullscreenElement !== null, null, { timeout: 5000 })
      .catch(() => h.check(false, 'F did not ask for full screen'));
    h.check(browser.errors.length === 0, browser.errors.join('; '));
  } finally {
    await browser.close();
  }
});
