// Every show that builds plays: a music in each format a show maker may
// bring, which the player accepts (vantor-loadcheck), is staged for the page
// (web/stage.py, as build-web.sh does) into music the browser decodes: the
// whole length, at most two channels, the tone heard with no gap; each video
// becomes an H.264 copy (what the page's FFmpeg decodes). A music the player
// cannot read is refused by build-web.sh with the player's line naming it.
// The fixtures are tones and test pictures made by ffmpeg.
'use strict';
const { execFileSync, spawnSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const h = require('./harness');

const toneSeconds = 4;
const tone = ['-f', 'lavfi', '-i', `sine=frequency=440:duration=${toneSeconds}:sample_rate=44100`];
// name, file, ffmpeg's output options (and input, when not the tone)
const musics = [
  ['Opus', 'm.opus', ['-ac', '2', '-c:a', 'libopus']],
  ['AAC', 'm.m4a', ['-ac', '2', '-c:a', 'aac']],
  ['FLAC', 'm.flac', ['-ac', '2', '-c:a', 'flac']],
  ['WAV 8-bit', 'm.wav', ['-ac', '2', '-c:a', 'pcm_u8']],
  ['WAV 16-bit', 'm.wav', ['-ac', '2', '-c:a', 'pcm_s16le']],
  ['WAV 24-bit', 'm.wav', ['-ac', '2', '-c:a', 'pcm_s24le']],
  ['WAV 32-bit', 'm.wav', ['-ac', '2', '-c:a', 'pcm_s32le']],
  ['WAV float', 'm.wav', ['-ac', '2', '-c:a', 'pcm_f32le']],
  ['WAV double', 'm.wav', ['-ac', '2', '-c:a', 'pcm_f64le']],
  ['WAV mono 8 kHz', 'm.wav', ['-ac', '1', '-ar', '8000', '-c:a', 'pcm_s16le']],
  ['WAV 5.1', 'm.wav', ['-ac', '6', '-c:a', 'pcm_s16le']],
  // twelve channels (the player takes up to 64 and plays them as two)
  ['WAV 12 channels', 'm.wav', ['-c:a', 'pcm_s16le'],
   ['-f', 'lavfi', '-i', `sine=frequency=440:duration=${toneSeconds}:sample_rate=44100,aformat=channel_layouts=stereo,` +
                         'asplit=6[a][b][c][d][e][f];[a][b][c][d][e][f]amerge=inputs=6[out0]']],
  ['MP3', 'm.mp3', ['-ac', '2', '-c:a', 'libmp3lame']],
  ['Vorbis', 'm.ogg', ['-ac', '2', '-c:a', 'libvorbis']],
];
const pictures = ['-f', 'lavfi', '-i', 'testsrc=size=64x64:rate=25:duration=1'];
const videos = [
  ['MPEG-4 in AVI', 'v.avi', ['-c:v', 'mpeg4']],
  ['Motion JPEG in AVI', 'v.avi', ['-c:v', 'mjpeg']],
  ['H.264 in MP4', 'v.mp4', ['-c:v', 'libx264', '-pix_fmt', 'yuv420p']],
  ['VP9 in Matroska', 'v.mkv', ['-c:v', 'libvpx-vp9']],
];

function ffmpeg(args) { execFileSync('ffmpeg', ['-nostdin', '-v', 'error', '-y', ...args]); }

// A show in dir/data of `script`, the player's list of what it read, then
// the staging; answers stage.py's exit status and standard error.
function stage(dir, script) {
  fs.writeFileSync(path.join(dir, 'data', 'demo.script'), script);
  fs.mkdirSync(path.join(dir, 'check'), { recursive: true });
  fs.mkdirSync(path.join(dir, 'page'), { recursive: true });
  if (!fs.existsSync(path.join(dir, 'check', 'data'))) fs.symlinkSync('../data', path.join(dir, 'check', 'data'));
  const listed = spawnSync(path.join(h.binaryDir, 'vantor-loadcheck'), ['--files'], { cwd: path.join(dir, 'check') });
  if (listed.status !== 0) return { status: -1, err: `the player refuses it: ${listed.stderr}` };
  fs.writeFileSync(path.join(dir, 'files'), listed.stdout);
  const run = spawnSync('python3', [path.join(h.sourceDir, 'web', 'stage.py'), '--data', 'data', '--files', 'files',
                                    '--stage', 'stage', '--videos', 'videos', '--page', 'page', '--describe', 'page.json'],
                        { cwd: dir, encoding: 'utf8' });
  return { status: run.status, err: run.stderr };
}

const codecOf = (file) => execFileSync('ffprobe', ['-v', 'error', '-select_streams', 'v:0', '-show_entries',
                                                     'stream=codec_name', '-of', 'csv=p=0', file], { encoding: 'utf8' }).trim();

// What the browser makes of the page's music: its length, channels, loudest
// sample and longest silent run (below 1e-4) inside the tone.
function heard(page, bytes) {
  return page.evaluate(async (b64) => {
    const data = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0)).buffer;
    const buffer = await new OfflineAudioContext(2, 1, 48000).decodeAudioData(data);
    const chs = [...Array(buffer.numberOfChannels).keys()].map((c) => buffer.getChannelData(c));
    let peak = 0, run = 0, longest = 0;
    for (let i = Math.round(0.1 * buffer.sampleRate); i < buffer.length - 0.1 * buffer.sampleRate; i++) {
      let p = 0;
      for (const c of chs) p = Math.max(p, Math.abs(c[i]));
      peak = Math.max(peak, p);
      run = p < 1e-4 ? run + 1 : 0;
      longest = Math.max(longest, run);
    }
    return { seconds: buffer.duration, channels: buffer.numberOfChannels, peak, silentMs: longest / buffer.sampleRate * 1000 };
  }, bytes.toString('base64'));
}

h.run(async () => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vantor-formats-'));
  const browser = await h.launchBrowser(320, 240);
  try {
    const page = browser.page;
    for (const [name, file, options, input] of musics) {
      const dir = path.join(work, name.replace(/\W+/g, '-'));
      fs.mkdirSync(path.join(dir, 'data'), { recursive: true });
      ffmpeg([...(input || tone), ...options, path.join(dir, 'data', file)]);
      const run = stage(dir, `set music = 'data/${file}';\n`);
      if (!h.check(run.status === 0, `${name}: the player plays it, but the page cannot: ${run.err.trim()}`)) continue;
      const got = await heard(page, fs.readFileSync(path.join(dir, 'page', 'music.opus')))
        .catch((e) => ({ error: e.message }));
      h.log(`${name}: ${JSON.stringify(got)}`);
      h.check(!got.error && Math.abs(got.seconds - toneSeconds) < 0.05 && got.channels <= 2 && got.peak > 0.02 &&
              got.silentMs < 5, `${name}: the page's music is not the tone: ${JSON.stringify(got)}`);
    }
    for (const [name, file, options] of videos) {
      const dir = path.join(work, name.replace(/\W+/g, '-'));
      fs.mkdirSync(path.join(dir, 'data'), { recursive: true });
      ffmpeg([...tone, '-ac', '2', path.join(dir, 'data', 'm.wav')]);
      ffmpeg([...pictures, ...options, path.join(dir, 'data', file)]);
      // Two slots: the first is the backdrop (a late file and its stand-in), the second a plain copy.
      const run = stage(dir, `set music = 'data/m.wav';\nepisode 1;\ntexture a = LoadAVI('data/${file}');\n` +
                             `texture b = LoadAVI('data/${file}');\n`);
      if (!h.check(run.status === 0, `${name}: the player plays it, but the page cannot: ${run.err.trim()}`)) continue;
      const staged = [path.join(dir, 'stage', file), ...fs.readdirSync(path.join(dir, 'page'))
        .filter((f) => /^late-/.test(f)).map((f) => path.join(dir, 'page', f))];
      const codecs = staged.map(codecOf);
      h.log(`${name}: staged as ${codecs.join(', ')}`);
      h.check(codecs.length >= 1 && codecs.every((c) => c === 'h264'), `${name}: staged as ${codecs.join(', ')}, not H.264`);
    }
    // A music the player cannot read: build-web.sh stops at the player's check, naming it.
    const bad = path.join(work, 'bad');
    fs.mkdirSync(path.join(bad, 'data'), { recursive: true });
    fs.writeFileSync(path.join(bad, 'data', 'm.mp3'), Buffer.alloc(4096, 7));
    fs.writeFileSync(path.join(bad, 'data', 'demo.script'), "set music = 'data/m.mp3';\n");
    const built = spawnSync('bash', [path.join(h.sourceDir, 'scripts', 'build-web.sh'), '--data', path.join(bad, 'data'),
                                     '--out', path.join(bad, 'site')], { encoding: 'utf8' });
    const said = built.stderr.split('\n').filter((l) => /data\/m\.mp3/.test(l));
    h.log(`undecodable music: build-web.sh exits ${built.status}, saying: ${said.join(' / ')}`);
    h.check(built.status !== 0 && said.length > 0 && !fs.existsSync(path.join(bad, 'site')),
            `undecodable music: build-web.sh exited ${built.status}: ${built.stderr.trim().split('\n').slice(-3).join(' / ')}`);
    h.check(browser.errors.length === 0, browser.errors.join('; '));
  } finally {
    await browser.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
});
