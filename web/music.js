// The page's music player, which the player's sound library drives in a
// web page (src/soundlib/web.cpp, as Module.music).
//
// The browser's own decoder turns the music into one buffer before it is
// needed, off the drawing thread, and Web Audio plays that buffer on its
// audio thread: a frame that takes long delays pictures, never sound. So
// that the first note need not wait for the whole file, the page may carry
// the music's first seconds as a file of their own (the head): it plays
// until the whole music is decoded, which then takes over at the same
// sample with a short cross-fade.
//
// The position is the sample being heard: the audio context's output
// timestamp (the context time the device plays now), minus the context time
// at which the music's first sample was scheduled, plus where it started.
// It never goes back except when the looping music starts over. When the
// browser will not start sound within a few seconds, the position runs on
// the page's real-time clock instead and the page is told (onSilent).
(function () {
  "use strict";
  var silentAfterMs = 3000;   // how long sound may take to start
  var leadSeconds = 0.03;     // a start scheduled this far ahead is sample exact
  var fadeSeconds = 0.02;     // the head's hand-over to the whole music

  var music = null;           // {path, file, head, seconds}: what the page holds
  var head = null, whole = null;  // decoded AudioBuffers
  var failure = "";           // why the music cannot be decoded
  var ctx = null, output = null;  // AudioContext and the gain every source goes through
  var silent = false;
  var silentTimer = 0;
  var heardMax = 0;           // the heard clock never goes back
  // The playback: where it started (offset, seconds of music), on which
  // clock time that sample is heard (startAt; null until a buffer plays),
  // and the sources playing.
  var playing = null;
  var lastPass = 0, lastPosition = 0;

  function decode(bytes) {
    var Offline = window.OfflineAudioContext || window.webkitOfflineAudioContext;
    var decoder = new Offline(2, 1, 48000);  // decoding needs no sound and no gesture
    return new Promise(function (resolve, reject) {
      var p = decoder.decodeAudioData(bytes, resolve, function (e) { reject(e || new Error("cannot decode")); });
      if (p && p.then) p.then(resolve, function () {});
    });
  }

  // A file that did not come is not blamed on the browser's decoder.
  function fetchBytes(file) {
    var missing = function (why) { return new Error(file + " did not load (" + why + ")"); };
    return fetch(file).catch(function (e) { throw missing(e && e.message || e); }).then(function (r) {
      if (!r.ok) throw missing(r.status + " " + r.statusText);
      return r.arrayBuffer().catch(function (e) { throw missing(e && e.message || e); });
    });
  }

  function fetchAndDecode(file) {
    return fetchBytes(file).then(function (bytes) {
      return decode(bytes).catch(function (e) {
        throw new Error(file + ": the browser cannot decode it (" + (e && e.message || e) + ")");
      });
    });
  }

  // Seconds on the clock the position runs on.
  function clockNow() {
    if (silent || !ctx) return performance.now() / 1000;
    var t = ctx.currentTime;
    if (ctx.getOutputTimestamp) {
      // WebKitGTK's timestamps lie ahead of the page's clock (their
      // performanceTime runs at twice its pace): one not from the last
      // second is not used (chromium's are now and then a hair ahead).
      var ts = ctx.getOutputTimestamp(), age = ts ? performance.now() - ts.performanceTime : -1e9;
      if (ts && ts.performanceTime > 0 && ts.contextTime > 0 && age > -20 && age < 1000)
        t = Math.min(t, ts.contextTime + Math.max(0, age) / 1000);
      else
        t = Math.max(0, t - (ctx.baseLatency || 0) - (ctx.outputLatency || 0));
    }
    heardMax = Math.max(heardMax, t);
    return heardMax;
  }

  function loopSeconds() { return whole ? whole.duration : music.seconds; }

  // Seconds of music since the start, not wrapped at the loop; `rendered`
  // counts what Web Audio has rendered, a little ahead of what is heard.
  function unwrapped(rendered) {
    if (!playing) return 0;
    if (playing.paused || playing.startAt === null) return playing.offset;
    var now = rendered && !silent ? ctx.currentTime : clockNow();
    return playing.offset + Math.max(0, now - playing.startAt);
  }

  function startSource(buffer, when, offset, fadeIn) {
    var source = ctx.createBufferSource();
    source.buffer = buffer;
    source.loop = playing.loop && buffer === whole;
    var gain = ctx.createGain();
    source.connect(gain);
    gain.connect(output);
    if (fadeIn) {
      gain.gain.setValueAtTime(0, when);
      gain.gain.linearRampToValueAtTime(1, when + fadeSeconds);
    }
    var at = source.loop ? offset % buffer.duration : offset;
    if (at < buffer.duration) source.start(when, at);
    return { source: source, gain: gain, buffer: buffer };
  }

  function stopSources() {
    if (!playing) return;
    playing.sources.forEach(function (s) {
      try { s.source.stop(); } catch (e) { /* never started */ }
      s.gain.disconnect();
    });
    playing.sources = [];
  }

  // Starts the sound (or, silent, the clock) from playing.offset.
  function resume() {
    if (silent || !ctx) { playing.startAt = clockNow(); return; }
    var buffer = whole || head;
    var when = ctx.currentTime + leadSeconds;
    playing.startAt = when;
    if (buffer) playing.sources.push(startSource(buffer, when, playing.offset, false));
  }

  // The whole music arrived while the head plays: it takes over.
  function handOver() {
    if (!playing || playing.paused || playing.startAt === null || silent || !ctx) return;
    var when = Math.max(ctx.currentTime + leadSeconds, playing.startAt);
    var offset = playing.offset + (when - playing.startAt);
    playing.sources.forEach(function (s) {
      s.gain.gain.setValueAtTime(1, when);
      s.gain.gain.linearRampToValueAtTime(0, when + fadeSeconds);
      try { s.source.stop(when + fadeSeconds); } catch (e) { /* never started */ }
    });
    playing.sources.push(startSource(whole, when, offset, true));
  }

  function goSilent() {
    if (silent) return;
    var position = unwrapped(false);
    stopSources();
    silent = true;
    if (playing) {
      playing.offset = position;
      if (!playing.paused) playing.startAt = clockNow();
    }
    if (api.onSilent) api.onSilent();
  }

  var api = {
    onSilent: null,
    // Reads what the page holds; resolves once the first part can play.
    load: function (what) {
      music = what;
      if (!music || !music.file) return Promise.resolve();
      var first = music.head ? music.head : music.file;
      return fetchAndDecode(first).then(function (buffer) {
        if (music.head) head = buffer; else whole = buffer;
      }).catch(function (e) { failure = e.message; });
    },
    // The whole music, after the head: when the first part is on its way.
    loadRest: function () {
      if (!music || !music.head || whole || failure) return Promise.resolve();
      return fetchAndDecode(music.file).then(function (buffer) {
        whole = buffer;
        handOver();
      }).catch(function (e) { failure = failure || e.message; });
    },
    failure: function () { return failure; },
    complete: function () { return !!whole; },  // the whole music is decoded
    // From the viewer's click or key (browsers start sound only then).
    openOutput: function () {
      if (ctx || silent) return true;
      var Context = window.AudioContext || window.webkitAudioContext;
      if (!Context) { goSilent(); return true; }
      try {
        ctx = new Context({ latencyHint: "playback" });
      } catch (e) {
        goSilent();
        return true;
      }
      output = ctx.createGain();
      output.connect(ctx.destination);
      if (ctx.state !== "running" && ctx.resume) ctx.resume().catch(function () {});
      // Sound that has not started by then, or whose clock stands (a
      // context that says it runs on no device), gives way to the silent clock.
      silentTimer = setTimeout(function () {
        if (ctx.state !== "running" || ctx.currentTime < 0.5) goSilent();
      }, silentAfterMs);
      return true;
    },
    // 0, or the sound library's code: 22 no music for `path`, 37 undecodable.
    open: function (path) {
      if (!music || !music.file || path !== music.path) return 22;
      if (failure && !head && !whole) return 37;
      return head || whole ? 0 : 37;
    },
    play: function (offsetMs, paused, loop) {
      stopSources();
      playing = { offset: offsetMs / 1000, paused: paused, loop: loop, startAt: null, sources: [] };
      lastPass = 0;
      lastPosition = 0;
      if (!paused) resume();
    },
    setPaused: function (paused) {
      if (!playing || playing.paused === paused) return;
      if (paused) {
        playing.offset = unwrapped(true);
        stopSources();
        playing.paused = true;
        playing.startAt = null;
      } else {
        playing.paused = false;
        resume();
      }
    },
    stop: function () { stopSources(); playing = null; },
    positionMs: function () {
      if (!playing) return 0;
      var s = unwrapped(false), pass = 0;
      var loop = loopSeconds();
      if (playing.loop && loop > 0) { pass = Math.floor(s / loop); s -= pass * loop; }
      if (pass === lastPass && s < lastPosition) s = lastPosition;  // only a new pass goes back
      lastPass = pass;
      lastPosition = s;
      return s * 1000;
    },
    sampleRate: function () { return ctx && !silent ? ctx.sampleRate : 44100; },
    silent: function () { return silent; },
    // For the tests: the context and the node all the music goes through.
    context: function () { return ctx; },
    output: function () { return output; },
  };
  window.vantorMusic = api;
})();
