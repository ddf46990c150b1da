// The page in the other engines Debian has: firefox-esr driven over WebDriver
// BiDi by puppeteer-core, and WebKitGTK's MiniBrowser driven by Debian's
// WebKitWebDriver over plain WebDriver (HTTP and JSON, Node's own fetch).
// Both draw WebGL only with a display, so their tests run under xvfb-run.
//
// Each driver offers the few things the tests do, the same way:
//   goto(url), evaluate(expression) -> its JSON value, waitFor(expression,
//   timeoutMs) -> true or false, click(selector), screenshot() -> PNG of the
//   page's 800x600 viewport, name, version, close().
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const net = require('net');
const os = require('os');
const path = require('path');

const width = 800, height = 600;
const firefoxPath = process.env.VANTOR_FIREFOX || '/usr/bin/firefox-esr';
const webkitDriverPath = process.env.VANTOR_WEBKIT_DRIVER || '/usr/bin/WebKitWebDriver';

// WebKitGTK's browser for automation sits in the library's folder, under the
// machine's multiarch name.
function miniBrowserPath() {
  if (process.env.VANTOR_MINIBROWSER) return process.env.VANTOR_MINIBROWSER;
  for (const dir of fs.readdirSync('/usr/lib').filter((d) => /-linux-gnu/.test(d))) {
    const p = path.join('/usr/lib', dir, 'webkit2gtk-4.1', 'MiniBrowser');
    if (fs.existsSync(p)) return p;
  }
  return null;
}

// What an engine needs and lacks on this machine (empty when it can run).
function missing(engine) {
  const lacks = [];
  const need = (ok, what) => { if (!ok) lacks.push(what); };
  if (engine === 'firefox') {
    need(fs.existsSync(firefoxPath), `no ${firefoxPath} (run scripts/setup-web-test.sh)`);
    let puppeteer = null;
    try { puppeteer = require('puppeteer-core'); } catch (e) { puppeteer = null; }
    need(puppeteer, 'no puppeteer-core in tests/web/node_modules (run scripts/setup-web-test.sh)');
  } else {
    need(fs.existsSync(webkitDriverPath), `no ${webkitDriverPath} (run scripts/setup-web-test.sh)`);
    need(miniBrowserPath(), 'no WebKitGTK MiniBrowser (run scripts/setup-web-test.sh)');
  }
  need(process.env.DISPLAY, 'no display (the test runs under xvfb-run)');
  return lacks;
}

const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

// Polls an expression in the page until it is true; false after timeoutMs.
async function pollFor(evaluate, expression, timeoutMs) {
  const until = Date.now() + timeoutMs;
  for (;;) {
    if (await evaluate(`!!(${expression})`).catch(() => false)) return true;
    if (Date.now() > until) return false;
    await sleep(100);
  }
}

// Firefox ESR over WebDriver BiDi, in a new empty profile that lets pages
// start sound without a gesture (as chromium's autoplay flag does).
// noWebGL2: WebGL 2 turned off (WebGL 1 stays).
async function launchFirefox({ noWebGL2 = false } = {}) {
  const puppeteer = require('puppeteer-core');
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vantor-firefox-'));
  const browser = await puppeteer.launch({
    browser: 'firefox',
    executablePath: firefoxPath,
    headless: false,  // headless Firefox offers no WebGL at all
    timeout: 120000,  // its first start in a new profile is slow on a busy machine
    userDataDir: profile,
    defaultViewport: { width, height, deviceScaleFactor: 1 },
    extraPrefsFirefox: {
      'media.autoplay.default': 0,
      'media.autoplay.blocking_policy': 0,
      'browser.shell.checkDefaultBrowser': false,
      ...(noWebGL2 ? { 'webgl.enable-webgl2': false } : {}),
    },
  });
  const page = (await browser.pages())[0] || await browser.newPage();
  await page.setViewport({ width, height, deviceScaleFactor: 1 });
  const errors = [];
  page.on('pageerror', (e) => errors.push(`page error: ${e.message}`));
  const evaluate = (expression) => page.evaluate((e) => {
    const v = (0, eval)(e);
    return v === undefined ? null : JSON.parse(JSON.stringify(v));
  }, expression);
  return {
    name: 'firefox',
    version: await browser.version(),
    errors,
    goto: async (url) => {
      await page.goto(url, { waitUntil: 'load', timeout: 60000 });
      const [w, h] = await evaluate('[window.innerWidth, window.innerHeight]');
      if (w !== width || h !== height) throw new Error(`Firefox's viewport is ${w}x${h}, not ${width}x${height}`);
    },
    evaluate,
    waitFor: (expression, timeoutMs) => pollFor(evaluate, expression, timeoutMs),
    click: async (selector) => { await page.click(selector); },
    screenshot: async () => Buffer.from(await page.screenshot({ type: 'png' })),
    close: async () => {
      await browser.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

// A free localhost port for the WebDriver server.
function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.listen(0, '127.0.0.1', () => { const { port } = s.address(); s.close(() => resolve(port)); });
    s.on('error', reject);
  });
}

// WebKitGTK's MiniBrowser through WebKitWebDriver (WebDriver over HTTP);
// noWebGL: WebGL turned off (a setting of the browser).
async function launchWebKit({ noWebGL = false } = {}) {
  const port = await freePort();
  const driver = spawn(webkitDriverPath, [`--port=${port}`], { stdio: ['ignore', 'ignore', 'pipe'] });
  let driverSaid = '';
  driver.stderr.on('data', (c) => { driverSaid = (driverSaid + c).slice(-2000); });
  const base = `http://127.0.0.1:${port}`;
  const call = async (method, where, body) => {
    const r = await fetch(base + where, {
      method, headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const j = await r.json();
    if (!r.ok) throw new Error(`WebDriver ${method} ${where}: ${j.value && (j.value.message || j.value.error)}`);
    return j.value;
  };
  try {
    for (let i = 0; ; i++) {
      const up = await call('GET', '/status').then((v) => v.ready, () => false);
      if (up) break;
      if (i > 100) throw new Error(`WebKitWebDriver did not start: ${driverSaid}`);
      await sleep(100);
    }
    const session = await call('POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: miniBrowserPath(), args: ['--automation', ...(noWebGL ? ['--enable-webgl=false'] : [])] } } },
    });
    const s = `/session/${session.sessionId}`;
    const evaluate = (expression) => call('POST', `${s}/execute/sync`, {
      script: 'const v = (0, eval)(arguments[0]); return v === undefined ? null : JSON.parse(JSON.stringify(v));',
      args: [expression],
    });
    // The window's outer size so that the page's viewport is the show's size.
    const fitWindow = async () => {
      await call('POST', `${s}/window/rect`, { width, height });
      for (let i = 0; i < 3; i++) {
        const [w, h] = await evaluate('[window.innerWidth, window.innerHeight]');
        if (w === width && h === height) return;
        const r = await call('GET', `${s}/window/rect`);
        await call('POST', `${s}/window/rect`, { width: r.width + width - w, height: r.height + height - h });
      }
      const [w, h] = await evaluate('[window.innerWidth, window.innerHeight]');
      if (w !== width || h !== height) throw new Error(`MiniBrowser's viewport stays ${w}x${h}, not ${width}x${height}`);
    };
    let fitted = false;
    return {
      name: 'webkit',
      version: `MiniBrowser (WebKitGTK ${session.capabilities.browserVersion})`,
      errors: [],
      goto: async (url) => {
        await call('POST', `${s}/url`, { url });
        if (!fitted) { await fitWindow(); fitted = true; }
      },
      evaluate,
      waitFor: (expression, timeoutMs) => pollFor(evaluate, expression, timeoutMs),
      click: async (selector) => {
        const e = await call('POST', `${s}/element`, { using: 'css selector', value: selector });
        await call('POST', `${s}/element/${Object.values(e)[0]}/click`, {});
      },
      screenshot: async () => Buffer.from(await call('GET', `${s}/screenshot`), 'base64'),
      close: async () => {
        await call('DELETE', s).catch(() => {});
        driver.kill();
      },
    };
  } catch (e) {
    driver.kill();
    throw e;
  }
}

function launch(engine, options) {
  return engine === 'firefox' ? launchFirefox(options) : launchWebKit(options);
}

module.exports = { width, height, missing, launch };
