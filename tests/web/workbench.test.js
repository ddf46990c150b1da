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
// decoded). Its table of roles is the native check's; every key of the
// preview brings the time it does there, the A-B loop shows on the time bar
// and plays round; Space plays the show with its music and stops it again.
// Beyond the memory budget the show is refused before it is read, and a
// video or music the page cannot decode is named with a command to convert it.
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

// What the native check prints of the show at `show` (status 1 when it found problems).
function nativeCheck(show, args, env = {}) {
  try {
    return execFileSync(path.join(h.binaryDir, 'vantor-preview'), ['--check', ...args],
                        { cwd: show, stdio: ['ignore', 'pipe', 'pipe'], env: { ...process.env, ...env } }).toString();
  } catch (e) { return e.stdout.toString(); }
}

// What the native check says of the show at `show`, as the page lists it.
function nativeProblems(show, env = {}) {
  const out = nativeCheck(show, ['--json'], env);
  return out.split('\n').filter(Boolean).map((l) => JSON.parse(l))
    .map((p) => ({ line: p.line, text: (p.warning ? 'warning: ' : '') + p.text }));
}

// The page's table of roles written as the native check prints its rows.
function tableLines(table) {
  return table.rows.map((r) => `${String(r.line).padStart(5)} ${String(r.slot).padStart(5)}  ${r.role.padEnd(20)} ` +
                               `${r.onScreen.padEnd(21)} ${r.file.padEnd(28)} ${r.kind.padEnd(8)} ${r.size}`);
}

// An AIFF of `seconds` of silence (8 kHz, 16-bit mono): FFmpeg reads it, a
// browser's decoder does not.
function aiffBytes(seconds) {
  const frames = 8000 * seconds, data = Buffer.alloc(frames * 2);
  const comm = Buffer.alloc(26), ssnd = Buffer.alloc(16);
  comm.write('COMM', 0);
  comm.writeUInt32BE(18, 4);
  comm.writeUInt16BE(1, 8);
  comm.writeUInt32BE(frames, 10);
  comm.writeUInt16BE(16, 14);
  Buffer.from([0x40, 0x0b, 0xfa, 0, 0, 0, 0, 0, 0, 0]).copy(comm, 16);  // 8000 as an 80-bit float
  ssnd.write('SSND', 0);
  ssnd.writeUInt32BE(8 + data.length, 4);
  const form = Buffer.alloc(12);
  form.write('FORM', 0);
  form.writeUInt32BE(4 + comm.length + ssnd.length + data.length, 4);
  form.write('AIFF', 8);
  return Buffer.concat([form, comm, ssnd, data]);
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
    await page.waitForFunction(() => window.vantorFrameReady === true, null, { timeout: 120000, polling: 20 });
    const firstFrameMs = Date.now() - t0;
    const problems = await page.evaluate(() => window.vantorProblems);
    h.check(Array.isArray(problems) && problems.length === 0, `problems listed: ${JSON.stringify(problems)}`);
    h.check(await page.title() === 'myshow - Vantor workbench', `title: ${await page.title()}`);
    // The check's table of roles, row by row as the native check prints it.
    const table = await page.evaluate(() => window.vantorCheckTable);
    const nativeRows = nativeCheck(show, []).split('\n').filter((l) => /^ *\d+ +\d+  /.test(l));
    h.check(nativeRows.length === 21 && JSON.stringify(tableLines(table)) === JSON.stringify(nativeRows),
            `the table of roles: the page's\n${tableLines(table).join('\n')}\nthe native check's\n${nativeRows.join('\n')}`);
    h.check(table.rows[1].shape === '1:1' && table.rows.every((r) => !r.undecodable) &&
            await page.locator('#roles tr').count() === 22, `the table's shapes: ${JSON.stringify(table.rows[1])}`);
    h.check(/^screen 800x600 \u00b7 music data\/music\.mp3: 180\.0 s$/.test(await page.locator('#roles-head').textContent()),
            `above the table: ${await page.locator('#roles-head').textContent()}`);

    const first = await seekFrame(page, at);
    const reading = await page.evaluate(() => ({ steps: window.vantorReadSteps, judged: window.vantorMemoryJudgedMs }));
    h.log(`folder chosen to loaded: ${loadedMs} ms (its memory judged in ${reading.judged.toFixed(0)} ms), ` +
          `to its first frame: ${firstFrameMs} ms; seek to ${at} ms: ${first.ms} ms`);
    // Read a piece at a time: the 58 MiB video moves the bar 8 times on its own.
    const files = fs.readdirSync(path.join(show, 'data')).length;
    h.check(reading.steps >= files + 7, `the reading said how far it got ${reading.steps} times for ${files} files`);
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
    // The preview's keys, one after the other from 6.5 s: the time each
    // brings the show to (frames on the 60 frames/s grid, sections' starts).
    const keys = [['ArrowRight', 7500], ['ArrowLeft', 6500], ['ArrowUp', 16500], ['ArrowDown', 6500],
                  ['Period', 6516], ['Period', 6533], ['Comma', 6516], ['Comma', 6500], ['Comma', 6483],
                  ['PageDown', 28001], ['PageDown', 65330], ['PageUp', 28001], ['PageUp', 0], ['End', 174000],
                  ['PageUp', 156000], ['Home', 0], ['G', 95000], ['ArrowLeft', 94000], ['G', 7500]];
    const typed = ['1:35', '7.5s'];
    for (const [key, ms] of keys) {
      await page.keyboard.press(key === 'G' ? 'g' : key);
      if (key === 'G') {
        await page.locator('#goto').waitFor({ state: 'visible', timeout: 10000 });
        await page.keyboard.type(typed.shift());
        await page.keyboard.press('Enter');
      }
      await page.waitForFunction((t) => window.vantorFrameReady === true && window.vantorShownMs === t, ms,
                                 { timeout: 60000, polling: 50 }).catch(() => {});
      const shown = await page.evaluate(() => window.vantorShownMs);
      h.check(shown === ms, `key ${key}: the time is ${shown} ms, not ${ms} ms`);
    }
    h.check(await page.locator('#clock').textContent() === '00:07.500' &&
            await page.locator('#section').textContent() === 'slides',
            `on screen at 7.5 s: ${await page.locator('#clock').textContent()} ${await page.locator('#section').textContent()}`);

    // The A-B loop: `[` at 7.5 s, `]` at 9 s, shown on the time bar; played,
    // the show comes back to 7.5 s after 9 s, and `\\` ends the loop.
    await page.keyboard.press('BracketLeft');
    await seekFrame(page, 9000);
    await page.keyboard.press('BracketRight');
    const loop = await page.evaluate(() => window.vantorLoop);
    const span = await page.locator('#loop-span').boundingBox();
    const bar = await page.locator('#time').boundingBox();
    h.check(loop && loop.startMs === 7500 && loop.endMs === 9000 && span && span.width > 0 &&
            Math.abs(span.x - (bar.x + 8 + (bar.width - 16) * 7500 / 174000)) < 2 &&
            await page.locator('#loop-text').textContent() === 'loop 00:07.500-00:09.000',
            `the loop: ${JSON.stringify(loop)}, on the bar ${JSON.stringify(span)} of ${JSON.stringify(bar)}`);
    await seekFrame(page, 8000);
    await page.evaluate(() => {
      window.loopSeen = { past: false, back: false };
      (function watch() {
        const t = window.vantorShowTimeMs;
        if (t > 8800) window.loopSeen.past = true;
        if (window.loopSeen.past && t >= 7500 && t < 8500) window.loopSeen.back = true;
        if (!window.loopSeen.back) requestAnimationFrame(watch);
      })();
    });
    await page.keyboard.press('Space');
    await page.waitForFunction(() => window.loopSeen.back === true, null, { timeout: 30000, polling: 50 })
      .catch(() => {});
    const seen = await page.evaluate(() => ({ seen: window.loopSeen, t: window.vantorShowTimeMs }));
    h.check(seen.seen.back && seen.t <= 9000 + 500, `played in the loop: ${JSON.stringify(seen)}`);
    await page.keyboard.press('Space');
    await page.waitForFunction(() => window.vantorPlaying === false && window.vantorFrameReady === true, null,
                               { timeout: 60000, polling: 50 });
    await page.keyboard.press('Backslash');
    h.check(await page.evaluate(() => window.vantorLoop) === null &&
            !(await page.locator('#loop-span').isVisible()), 'backslash left the loop on');
    await seekFrame(page, at + 983);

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
    await page.evaluate(() => { document.getElementById('side').scrollTop = 0; });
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
    h.check(!(await page.locator('#table-box').isVisible()), 'a refused folder leaves the table of the show before');

    // Beyond the player's memory budget (73 MiB of pictures against 64): the
    // page refuses the show from the script and the files' heads before
    // reading them, with the native check's words at the largest file's line.
    const budgeted = await browser.context.newPage();
    await budgeted.goto(`${base}make.html?memory-budget=64`);
    const over = await chooseFolder(budgeted, show);
    const overExpected = nativeProblems(show, { VANTOR_MEMORY_BUDGET: '64' });
    h.check(overExpected.length === 1 && /above its budget of 64\.0 MiB/.test(overExpected[0].text) &&
            JSON.stringify(over) === JSON.stringify(overExpected) &&
            await budgeted.evaluate(() => window.vantorReadSteps) === 0,
            `beyond the budget: the page lists ${JSON.stringify(over)} (read steps ` +
            `${await budgeted.evaluate(() => window.vantorReadSteps)}), the native check ${JSON.stringify(overExpected)}`);
    await budgeted.close();

    // Files the page cannot use: a VP9 video (the page's decoders read H.264
    // and MPEG-4) and an AIFF music (no browser decodes it), each named with
    // the command that makes a copy it can.
    const convert = makeShow(work, 'convert', {});
    execFileSync(path.join(h.binaryDir, 'vantor-capture'),
                 ['-y', '--from', '0', '--to', '0.2s', '--size', '64x64', '--vcodec', 'vp9', '--out',
                  path.join(convert, 'data', 'clip.webm')], { cwd: convert, stdio: ['ignore', 'ignore', 'pipe'] });
    fs.writeFileSync(path.join(convert, 'data', 'music.aiff'), aiffBytes(1));
    const convertScript = path.join(convert, 'data', 'demo.script');
    fs.writeFileSync(convertScript, fs.readFileSync(convertScript, 'utf8')
      .replace("'data/video.avi'", "'data/clip.webm'").replace("'data/music.mp3'", "'data/music.aiff'"));
    const conv = await browser.context.newPage();
    await conv.goto(`${base}make.html`);
    await chooseFolder(conv, convert);
    await conv.waitForFunction(() => window.vantorMusicChecked === true, null, { timeout: 60000, polling: 100 });
    const conversions = await conv.evaluate(() => window.vantorConversions);
    const commands = conversions.map((c) => c.command);
    h.check(commands.length === 2 &&
            commands[0] === 'ffmpeg -i data/clip.webm -an -vf scale=512:512 -r 25 -c:v mpeg4 -q:v 3 data/clip.avi' &&
            / on line 15:$/.test(conversions[0].text) &&
            commands[1] === 'ffmpeg -i data/music.aiff -vn -c:a libmp3lame -q:a 2 data/music-2.mp3' &&
            await conv.locator('#convert li').count() === 2,
            `files the page cannot use: ${JSON.stringify(conversions)}`);
    await conv.close();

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
