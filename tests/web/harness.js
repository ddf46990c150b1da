// The browser tests' common ground: the web page's folder served by
// python3's http.server on a free localhost port, Debian's chromium driven by
// playwright-core (no browser of playwright's own), stills from vantor-capture
// and the mean absolute difference of two pictures.
//
// Environment (ctest sets the first two):
//   VANTOR_SOURCE_DIR   the repository (holds data/ and build-web/site/)
//   VANTOR_BINARY_DIR   the native build (holds vantor-capture)
//   VANTOR_WEB_SITE     the page's folder (default SOURCE/build-web/site)
//   VANTOR_WEB_REQUIRED 1: a missing page fails instead of skipping
//   VANTOR_WEB_OUT      where pictures of failed comparisons go
//                       (default BINARY/web-test-output)
'use strict';
const { spawn, execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
let chromium = null;  // playwright-core, installed by scripts/setup-web-test.sh
try {
  ({ chromium } = require('playwright-core'));
} catch (e) {
  chromium = null;
}

const SKIP = 77;  // ctest's SKIP_RETURN_CODE for these tests
const sourceDir = process.env.VANTOR_SOURCE_DIR || path.resolve(__dirname, '../..');
const binaryDir = process.env.VANTOR_BINARY_DIR || path.join(sourceDir, 'build');
const siteDir = process.env.VANTOR_WEB_SITE || path.join(sourceDir, 'build-web', 'site');
const outDir = process.env.VANTOR_WEB_OUT || path.join(binaryDir, 'web-test-output');
const chromiumPath = process.env.VANTOR_CHROMIUM || '/usr/bin/chromium';

function log(...args) { console.log(...args); }

// Exits with SKIP (or fails, when the test command asks for the page) when
// there is no page or no browser to test.
function requirePage() {
  const missing = [];
  if (!fs.existsSync(path.join(siteDir, 'index.html'))) missing.push(`no page in ${siteDir} (run scripts/build-web.sh)`);
  if (!fs.existsSync(chromiumPath)) missing.push(`no ${chromiumPath} (run scripts/setup-web-test.sh)`);
  if (!chromium) missing.push('no playwright-core in tests/web/node_modules (run scripts/setup-web-test.sh)');
  if (missing.length === 0) return;
  for (const m of missing) console.error(`web test: ${m}`);
  process.exit(process.env.VANTOR_WEB_REQUIRED === '1' ? 1 : SKIP);
}

// python3 -m http.server on port 0 (the kernel picks a free one); resolves
// once it says where it listens.
function startServer(dir = siteDir) {
  return new Promise((resolve, reject) => {
    const server = spawn('python3', ['-u', '-m', 'http.server', '0', '--bind', '127.0.0.1', '--directory', dir],
                         { stdio: ['ignore', 'pipe', 'pipe'] });
    let said = '';
    const timer = setTimeout(() => { server.kill(); reject(new Error(`http.server did not start: ${said}`)); }, 20000);
    server.stdout.on('data', (chunk) => {
      said += chunk;
      const m = /port (\d+)/.exec(said);
      if (m && timer) {
        clearTimeout(timer);
        resolve({ url: `http://127.0.0.1:${m[1]}/`, stop: () => server.kill() });
      }
    });
    server.stderr.on('data', () => {});  // one line per request
    server.on('exit', (code) => { clearTimeout(timer); reject(new Error(`http.server exited with ${code}: ${said}`)); });
  });
}

const chromiumArgs = [
  '--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
  '--autoplay-policy=no-user-gesture-required',
  '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run',
];

// Headless chromium in a new empty profile; close() removes the profile.
// extraArgs adds flags (the benchmark lifts the frame-rate cap).
async function launchBrowser(width, height, extraArgs = []) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vantor-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath,
    headless: true,
    args: [...chromiumArgs, ...extraArgs],
    viewport: { width, height },
    deviceScaleFactor: 1,
  });
  const errors = [];
  context.on('page', (page) => watchPage(page, errors));
  for (const page of context.pages()) watchPage(page, errors);
  return {
    context,
    errors,
    page: context.pages()[0] || await context.newPage(),
    async close() {
      await context.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

// Every request must stay in the page's own folder; page errors are kept.
function watchPage(page, errors) {
  page.on('pageerror', (e) => errors.push(`page error: ${e.message}`));
  // The last lines the page wrote, for the message of a frame that never came.
  page.vantorConsole = [];
  page.vantorWarnings = [];
  page.on('console', (m) => {
    page.vantorConsole.push(`${m.type()}: ${m.text()}`);
    if (page.vantorConsole.length > 40) page.vantorConsole.shift();
    if (m.type() === 'warning' || m.type() === 'error') page.vantorWarnings.push(`${m.type()}: ${m.text()}`);
  });
  page.on('request', (r) => {
    const u = r.url();
    if (!/^(http:\/\/127\.0\.0\.1:\d+\/|data:|blob:|about:)/.test(u)) errors.push(`request outside the page's folder: ${u}`);
  });
}

// The warnings and errors the page wrote to its console since the last call
// (the GL emulation's, WebGL's, the player's), distinct, with their counts.
function takeConsoleWarnings(page) {
  const counts = new Map();
  for (const w of page.vantorWarnings || []) counts.set(w, (counts.get(w) || 0) + 1);
  if (page.vantorWarnings) page.vantorWarnings.length = 0;
  return [...counts].map(([w, n]) => (n > 1 ? `${w} (${n} times)` : w));
}

// The page's frame at `at` (ms), drawn paused by the ?at= hook.
async function webFrame(page, base, at, timeoutMs = 120000) {
  if (page.vantorConsole) page.vantorConsole.length = 0;
  await page.goto(`${base}index.html?at=${at}`);
  try {
    await page.waitForFunction(() => window.vantorFrameReady === true, null, { timeout: timeoutMs, polling: 100 });
  } catch (e) {
    throw new Error(`the page's frame at ${at} ms never became ready: ${e.message}\n${await pageState(page)}`);
  }
  return page.screenshot({ type: 'png' });
}

// What a page that hangs shows and holds: its state, its status line, the
// run dependencies emscripten still waits for, and its last console lines.
async function pageState(page) {
  const state = await page.evaluate(() => {
    const text = (id) => (document.getElementById(id) || {}).textContent;
    const m = window.Module || {};
    return JSON.stringify({
      state: window.vantorPageState, status: text('status'), error: text('error'),
      runDependencies: window.vantorRunDependencies, calledRun: m.calledRun, lateFilesIn: window.vantorLateIn && Object.keys(window.vantorLateIn).length,
      resources: performance.getEntriesByType('resource').map((r) => `${r.name.replace(/^.*\//, '')} ` +
                                                                      `${Math.round(r.duration)} ms`),
    });
  }).catch((e) => `(the page cannot say: ${e.message})`);
  return `page: ${state}\nlast console lines:\n${(page.vantorConsole || []).join('\n')}`;
}

// vantor-capture's still at `at` (ms) and size; returns the PNG's bytes.
function nativeStill(at, width, height, dir) {
  const out = path.join(dir, `native-${at}.png`);
  // Its closing line goes to standard error; a failure's message is in the exception.
  execFileSync(path.join(binaryDir, 'vantor-capture'),
               ['-y', '--at', String(at), '--size', `${width}x${height}`, '--out', out],
               { cwd: sourceDir, stdio: ['ignore', 'ignore', 'pipe'] });
  return fs.readFileSync(out);
}

// Mean absolute difference of two same-sized PNGs over R, G and B (0 to 255),
// the share of pixels whose largest channel difference is above 48, a
// picture of the differences (amplified four times), and for drawings of dark
// lines on a light ground: each picture's dark pixels (darkA, darkB) and how
// many of them have no dark pixel of the other within one pixel (loneA,
// loneB), so a line drawn a pixel aside still matches and a missing one shows. The browser decodes
// both, without colour conversion.
async function compare(page, pngA, pngB) {
  return page.evaluate(async ([a, b]) => {
    const decode = async (b64) => {
      const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
      const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }),
                                             { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const g = canvas.getContext('2d');
      g.drawImage(bitmap, 0, 0);
      return g.getImageData(0, 0, bitmap.width, bitmap.height);
    };
    const [x, y] = await Promise.all([decode(a), decode(b)]);
    if (x.width !== y.width || x.height !== y.height)
      return { error: `sizes differ: ${x.width}x${x.height} against ${y.width}x${y.height}` };
    const diff = new ImageData(x.width, x.height);
    let sum = 0, far = 0;
    for (let i = 0; i < x.data.length; i += 4) {
      let most = 0;
      for (let c = 0; c < 3; c++) {
        const d = Math.abs(x.data[i + c] - y.data[i + c]);
        sum += d;
        most = Math.max(most, d);
        diff.data[i + c] = Math.min(255, d * 4);
      }
      diff.data[i + 3] = 255;
      if (most > 48) far++;
    }
    const canvas = new OffscreenCanvas(x.width, x.height);
    canvas.getContext('2d').putImageData(diff, 0, 0);
    const blob = await canvas.convertToBlob({ type: 'image/png' });
    const buf = new Uint8Array(await blob.arrayBuffer());
    let s = '';
    for (let i = 0; i < buf.length; i += 0x8000) s += String.fromCharCode(...buf.subarray(i, i + 0x8000));
    const pixels = x.width * x.height;
    // Outlines: pixels far darker than a light ground (r + g + b below 150),
    // and those of one picture with none of the other's within a pixel.
    const dark = (d, i) => d[i] + d[i + 1] + d[i + 2] < 150;
    const unmatched = (p, q) => {
      let count = 0, lone = 0;
      for (let yy = 0; yy < p.height; yy++)
        for (let xx = 0; xx < p.width; xx++) {
          if (!dark(p.data, (yy * p.width + xx) * 4)) continue;
          count++;
          let near = false;
          for (let dy = -1; dy <= 1 && !near; dy++)
            for (let dx = -1; dx <= 1 && !near; dx++) {
              const u = xx + dx, v = yy + dy;
              near = u >= 0 && u < q.width && v >= 0 && v < q.height && dark(q.data, (v * q.width + u) * 4);
            }
          if (!near) lone++;
        }
      return [count, lone];
    };
    const [darkA, loneA] = unmatched(x, y), [darkB, loneB] = unmatched(y, x);
    return { mad: sum / (pixels * 3), far: far / pixels, darkA, loneA, darkB, loneB, diffPng: btoa(s) };
  }, [pngA.toString('base64'), pngB.toString('base64')]);
}

// Reads a number the page exposes; null when it is not (yet) there.
async function pageNumber(page, expression) {
  return page.evaluate((e) => {
    try {
      const v = (0, eval)(e);
      return typeof v === 'number' && isFinite(v) ? v : null;
    } catch (err) { return null; }
  }, expression);
}

// A failed check: printed, counted, and the test exits 1 at the end.
const failures = [];
function check(ok, message) {
  if (!ok) {
    failures.push(message);
    console.error(`FAIL: ${message}`);
  }
  return ok;
}
function finish() {
  if (failures.length) {
    console.error(`${failures.length} check(s) failed`);
    process.exit(1);
  }
  log('all checks passed');
  process.exit(0);
}

// Runs an async test body with the server started; always stops it.
async function run(body) {
  requirePage();
  const server = await startServer();
  try {
    await body(server.url);
  } catch (e) {
    failures.push(String(e && e.stack || e));
    console.error(e);
  } finally {
    server.stop();
  }
  finish();
}

// The show's page: every file of the site but the workbench's (make.html,
// its player and what its download packs with) and hidden markers.
const workbenchFiles = ['make.html', 'workbench.js', 'workbench.wasm', 'page-template.html', 'fflate.js',
                        'fflate-LICENSE.txt'];
function pageFiles() {
  return fs.readdirSync(siteDir).sort()
    .filter((f) => !workbenchFiles.includes(f) && !f.startsWith('.') && fs.statSync(path.join(siteDir, f)).isFile());
}

module.exports = {
  SKIP, sourceDir, binaryDir, siteDir, outDir, log, requirePage, startServer, launchBrowser, webFrame,
  nativeStill, compare, pageNumber, check, run, chromiumArgs, takeConsoleWarnings, pageFiles,
};
