// The workbench (make.html): a show's folder chosen with the folder input
// loads in the page's memory and draws as the player does. The show is the
// default one with its first slide replaced; its frame at 6.5 s is held
// against vantor-capture's still of the same folder (the slide's bounds of
// the stills test) and must differ from the default show's there. Then the
// same folder with a `;` missing is chosen again: the page lists what
// `vantor-preview --check --json` says of it, line by line, and keeps
// drawing the last good show; a fresh page given that folder first lists
// the same and draws nothing. The show downloaded as a page (#download),
// unpacked and served on its own, draws the workbench's frame, is titled with
// the name given in the workbench and gets to its start prompt (its music
// decoded). Space plays the show with its music and stops it again.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const h = require('./harness');

const width = 800, height = 600;
const at = 6500;

// A copy of the default show in `dir`/NAME/data, with `replace` (to: from).
function makeShow(dir, name, replace) {
  const data = path.join(dir, name, 'data');
  fs.mkdirSync(data, { recursive: true });
  for (const f of fs.readdirSync(path.join(h.sourceDir, 'data')))
    fs.copyFileSync(path.join(h.sourceDir, 'data', f), path.join(data, f));
  for (const [to, from] of Object.entries(replace)) fs.copyFileSync(path.join(data, from), path.join(data, to));
  return path.join(dir, name);
}

// A copy of the show at `from` with one script line changed.
function editShow(dir, name, from, before, after) {
  const show = makeShow(dir, name, {});
  for (const f of fs.readdirSync(path.join(from, 'data')))
    fs.copyFileSync(path.join(from, 'data', f), path.join(show, 'data', f));
  const script = path.join(show, 'data', 'demo.script');
  const text = fs.readFileSync(script, 'utf8');
  if (!text.includes(before)) throw new Error(`no '${before}' in the script`);
  fs.writeFileSync(script, text.replace(before, after));
  return show;
}

// What the native check says of the show at `show`, as the page lists it.
function nativeProblems(show) {
  let out = '';
  try {
    out = execFileSync(path.join(h.binaryDir, 'vantor-preview'), ['--check', '--json'],
                       { cwd: show, stdio: ['ignore', 'pipe', 'pipe'] }).toString();
  } catch (e) { out = e.stdout.toString(); }  // status 1 when it found problems
  return out.split('\n').filter(Boolean).map((l) => JSON.parse(l))
    .map((p) => ({ line: p.line, text: (p.warning ? 'warning: ' : '') + p.text }));
}

async function chooseFolder(page, dir) {
  await page.evaluate(() => { window.vantorLoaded = false; });
  await page.setInputFiles('#show-files', dir);
  await page.waitForFunction(() => window.vantorLoaded === true, null, { timeout: 180000, polling: 100 });
  return page.evaluate(() => window.vantorProblems);
}

function stillOf(show, out) {
  execFileSync(path.join(h.binaryDir, 'vantor-capture'),
               ['-y', '--at', String(at), '--size', `${width}x${height}`, '--out', out],
               { cwd: show, stdio: ['ignore', 'ignore', 'pipe'] });
  return fs.readFileSync(out);
}

// The canvas alone, on whole pixels (the layout may place it half a pixel off).
async function canvasShot(page) {
  const box = await page.locator('#canvas').boundingBox();
  return page.screenshot({ type: 'png', clip: { x: Math.round(box.x), y: Math.round(box.y), width, height } });
}

// Clicks #download and unpacks the zip into `dir`; answers the page's folder and the zip's size.
async function downloadPage(page, dir) {
  const [download] = await Promise.all([page.waitForEvent('download', { timeout: 180000 }), page.click('#download')]);
  const zip = path.join(dir, download.suggestedFilename());
  await download.saveAs(zip);
  const out = path.join(dir, 'unpacked');
  execFileSync('python3', ['-m', 'zipfile', '-e', zip, out]);
  const folders = fs.readdirSync(out);
  if (folders.length !== 1) throw new Error(`the zip holds ${folders.join(', ')}, not one folder`);
  return { dir: path.join(out, folders[0]), name: download.suggestedFilename(), bytes: fs.statSync(zip).size };
}

async function seekFrame(page, ms) {
  const t0 = Date.now();
  await page.evaluate((t) => window.vantorSeek(t), ms);
  await page.waitForFunction(() => window.vantorFrameReady === true, null, { timeout: 120000, polling: 50 });
  return { png: await canvasShot(page), ms: Date.now() - t0 };
}

h.run(async (base) => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vantor-workbench-'));
  const browser = await h.launchBrowser(1280, 720);
  try {
    const show = makeShow(work, 'myshow', { 'slide1.png': 'slide3.png' });
    const native = stillOf(show, path.join(work, 'native.png'));
    const defaultStill = h.nativeStill(at, width, height, work);

    const page = browser.page;
    await page.goto(`${base}make.html`);
    const t0 = Date.now();
    await page.setInputFiles('#show-files', show);
    await page.waitForFunction(() => window.vantorLoaded === true, null, { timeout: 180000, polling: 100 });
    const loadedMs = Date.now() - t0;
    const problems = await page.evaluate(() => window.vantorProblems);
    h.check(Array.isArray(problems) && problems.length === 0, `problems listed: ${JSON.stringify(problems)}`);
    h.check(await page.title() === 'myshow - Vantor workbench', `title: ${await page.title()}`);

    const first = await seekFrame(page, at);
    h.log(`folder chosen to loaded: ${loadedMs} ms; seek to ${at} ms: ${first.ms} ms`);
    const scratch = await browser.context.newPage();
    const c = await h.compare(scratch, first.png, native);
    const d = await h.compare(scratch, first.png, defaultStill);
    await scratch.close();
    let ok = h.check(!c.error && c.mad <= 0.5 && c.far <= 0.005,
                     `frame at ${at} ms against the native still of the same folder: ` +
                     (c.error || `mean difference ${c.mad.toFixed(2)} (at most 0.5), far ${(c.far * 100).toFixed(2)} %`));
    ok = h.check(!d.error && d.mad > 5, `the replaced slide does not show: mean difference to the default show ` +
                 (d.error || d.mad.toFixed(2))) && ok;
    // The show as a page of its own, under the name given here.
    await page.fill('#show-name', 'Night <drive> & co');
    const t1 = Date.now();
    const made = await downloadPage(page, work);
    h.log(`download: ${made.name}, ${made.bytes} bytes, in ${Date.now() - t1} ms`);
    h.check(made.name === 'Night <drive> & co.zip'.replace(/[<>]/g, '_'), `the zip's name: ${made.name}`);
    const listing = fs.readdirSync(made.dir).sort();
    h.check(['index.html', 'music.js', 'show-data.js', 'show.data', 'vantor.js', 'vantor.wasm']
      .every((f) => listing.includes(f)) && !listing.includes('make.html'), `the zip holds ${listing.join(', ')}`);
    const served = await h.startServer(made.dir);
    try {
      const alone = await browser.context.newPage();
      await alone.setViewportSize({ width, height });
      const still = await h.webFrame(alone, served.url, at);
      const sc = await browser.context.newPage();
      const u = await h.compare(sc, still, first.png);
      await sc.close();
      if (!u.error) h.log(`unpacked page at ${at} ms against the workbench: mean difference ${u.mad.toFixed(3)}, far ${(u.far * 100).toFixed(3)} %`);
      ok = h.check(!u.error && u.mad <= 0.5 && u.far <= 0.005, `the unpacked page's frame at ${at} ms against the ` +
                   `workbench's: ` + (u.error || `mean difference ${u.mad.toFixed(2)}, far ${(u.far * 100).toFixed(2)} %`)) && ok;
      await alone.goto(served.url);
      await alone.waitForFunction(() => window.vantorReadyToStart === true || window.vantorPageState === 'failed',
                                  null, { timeout: 120000, polling: 100 });
      h.check(await alone.evaluate(() => window.vantorPageState) === 'ready',
              `the unpacked page does not get to its prompt: ${await alone.locator('#error').textContent()}`);
      h.check(await alone.title() === 'Night <drive> & co', `the unpacked page's title: ${await alone.title()}`);
      h.check(await alone.locator('#start h1').textContent() === 'Night <drive> & co', 'the start screen\'s name');
      await alone.close();
    } finally {
      served.stop();
    }

    for (const t of [30000, 95000, 170000]) {
      const s = await seekFrame(page, t);
      h.log(`seek to ${t} ms: ${s.ms} ms`);
    }
    const good = (await seekFrame(page, at)).png;
    // The preview's keys move the time: a second on, a frame back.
    for (const [key, ms] of [['ArrowRight', at + 1000], ['Comma', at + 983]]) {
      await page.keyboard.press(key);
      await page.waitForFunction((t) => window.vantorFrameReady === true && window.vantorShownMs === t, ms,
                                 { timeout: 60000, polling: 50 });
    }
    h.check(await page.locator('#section').textContent() === 'slides', 'the section at 7.5 s is not "slides"');

    // Space plays the show with its music from the time on screen, and
    // stops both there again.
    await page.keyboard.press('Space');
    await page.waitForFunction((t) => window.vantorPlaying === true && window.vantorShowTimeMs > t + 1500, at + 983,
                               { timeout: 30000, polling: 50 });
    const played = await page.evaluate(() => ({ show: window.vantorShowTimeMs, music: window.vantorMusicMs,
                                                 draw: window.vantorDrawMs }));
    h.log(`playing: show ${played.show} ms, music ${played.music} ms (frame drawn in ${played.draw.toFixed(0)} ms)`);
    h.check(Math.abs(played.music - played.show) <= 100 + played.draw,
            `playing, the show (${played.show} ms) is not at the music (${played.music} ms)`);
    await page.keyboard.press('Space');
    await page.waitForFunction(() => window.vantorPlaying === false && window.vantorFrameReady === true, null,
                               { timeout: 60000, polling: 50 });
    const stopped = await page.evaluate(() => ({ shown: window.vantorShownMs, music: window.vantorMusic.positionMs() }));
    await new Promise((r) => setTimeout(r, 500));
    const later = await page.evaluate(() => ({ shown: window.vantorShownMs, music: window.vantorMusic.positionMs() }));
    h.check(stopped.shown > at + 2000 && later.shown === stopped.shown && Math.abs(later.music - stopped.music) < 1,
            `paused: the time moved on (${JSON.stringify(stopped)} then ${JSON.stringify(later)})`);
    await seekFrame(page, at);

    // The same show with a `;` missing: the player would stop on it.
    const broken = editShow(work, 'broken', show, "LoadPNG('data/slide2.png');", "LoadPNG('data/slide2.png')");
    const expected = nativeProblems(broken);
    h.check(expected.some((p) => p.line === 19), `the native check names line 19: ${JSON.stringify(expected)}`);
    const listed = await chooseFolder(page, broken);
    h.check(JSON.stringify(listed) === JSON.stringify(expected),
            `reload: the page lists ${JSON.stringify(listed)}, the native check ${JSON.stringify(expected)}`);
    await page.waitForFunction(() => window.vantorFrameReady === true, null, { timeout: 120000, polling: 50 });
    const shot = await page.screenshot({ type: 'png' });

    // A script the player stops on (slide 1 names a file that is not there):
    // the reload keeps the last good show, and its frame.
    const stops = editShow(work, 'stops', show, "LoadPNG('data/slide1.png')", "LoadPNG('data/nothere.png')");
    const stopsExpected = nativeProblems(stops);
    const stopsListed = await chooseFolder(page, stops);
    h.check(stopsExpected.length > 0 && JSON.stringify(stopsListed) === JSON.stringify(stopsExpected),
            `reload: the page lists ${JSON.stringify(stopsListed)}, the native check ${JSON.stringify(stopsExpected)}`);
    h.check(await page.evaluate(() => window.vantorKeptLastGood) === true, 'the reload did not keep the last good show');
    await page.waitForFunction(() => window.vantorFrameReady === true, null, { timeout: 120000, polling: 50 });
    const kept = await canvasShot(page);
    const scratch2 = await browser.context.newPage();
    const k = await h.compare(scratch2, kept, good);
    await scratch2.close();
    ok = h.check(!k.error && k.mad <= 0.1, `after the broken reload the last good frame stays: ` +
                 (k.error || `mean difference ${k.mad.toFixed(2)}`)) && ok;

    // A video beyond the page's bound is refused before anything is read (a
    // sparse file: no disk, no reading), naming the file.
    const huge = makeShow(work, 'huge', {});
    fs.closeSync(fs.openSync(path.join(huge, 'data', 'huge.avi'), 'w'));
    fs.truncateSync(path.join(huge, 'data', 'huge.avi'), 600 * 1024 * 1024);
    const hugeListed = await chooseFolder(page, huge);
    h.check(hugeListed.length >= 1 && /^data\/huge\.avi: 600 MB; the workbench takes a video of at most 512 MB/.test(hugeListed[0].text),
            `a 600 MB video: ${JSON.stringify(hugeListed)}`);

    // A fresh page given the broken show first.
    const fresh = await browser.context.newPage();
    await fresh.goto(`${base}make.html`);
    const first2 = await chooseFolder(fresh, broken);
    h.check(JSON.stringify(first2) === JSON.stringify(expected),
            `first load: the page lists ${JSON.stringify(first2)}, the native check ${JSON.stringify(expected)}`);
    await fresh.close();

    fs.mkdirSync(h.outDir, { recursive: true });
    fs.writeFileSync(path.join(h.outDir, 'workbench-problem.png'), shot);
    if (!ok || process.env.VANTOR_WEB_KEEP === '1') {
      fs.writeFileSync(path.join(h.outDir, 'workbench-web.png'), first.png);
      fs.writeFileSync(path.join(h.outDir, 'workbench-native.png'), native);
      fs.writeFileSync(path.join(h.outDir, 'workbench-kept.png'), kept);
      h.log(`  pictures in ${h.outDir}`);
    }
    h.check(browser.errors.length === 0, browser.errors.join('; '));
  } finally {
    await browser.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
});
