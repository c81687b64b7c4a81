// The page around the demo. vornikalo.js (built from web/host.cpp and
// src/platform/web.cpp) draws into the 320 x 200 canvas #picture through
// Module.screenHost; this file runs the demo's loop on the browser's timer,
// scales the picture to the screen, turns a key or a click into the demo's
// waiting key, and takes the seed from the address.
//
// Address: ?seed=N (a whole number 0 .. 18446744073709551615) replays the
// snowfall of seed N; without it the seed comes from the clock.
//
// Test hooks, used by tests/web:
//   ?pause_at=F       the loop stops after showing the frame whose
//                     FrameCounter is F (in every run) until resume()
//   window.vornikalo.status()  { phase, frame, seed }: phase is "loading",
//                     "running", "paused", "ended" or "stopped"; frame the
//                     FrameCounter of the last frame shown (-1 before the
//                     first); seed the seed of the run, in decimal
//   window.vornikalo.resume()  goes on after a pause
// #picture holds the last frame shown, 320 x 200, before any scaling.
// Everything is kept inside one function: the module's script declares many
// names of its own at the top level.
(() => {
  'use strict';

  const WIDTH = 320;
  const HEIGHT = 200;
  const VIDEO_MODE_TEXT = 3;
  const MAX_SEED = (1n << 64n) - 1n;
  const MAX_FRAME = 65535;

  // A whole number in decimal digits only, at most max; otherwise null.
  function parseWhole(text, max) {
    if (!/^[0-9]{1,20}$/.test(text)) return null;
    const value = BigInt(text);
    return value <= max ? value : null;
  }

  // Outside text, shortened for a message.
  function quoted(text) {
    return '"' + (text.length > 40 ? text.slice(0, 40) + '…' : text) + '"';
  }

  const elements = {
    screen: document.getElementById('screen'),
    textScreen: document.getElementById('text-screen'),
    display: document.getElementById('display'),
    picture: document.getElementById('picture'),
    status: document.getElementById('status'),
    playAgain: document.getElementById('play-again'),
    seedLine: document.getElementById('seed-line'),
    seed: document.getElementById('seed'),
    seedLink: document.getElementById('seed-link'),
    notes: document.getElementById('notes'),
  };

  const pictureContext = elements.picture.getContext('2d', { willReadFrequently: true });
  const pictureData = pictureContext.createImageData(WIDTH, HEIGHT);
  const displayContext = elements.display.getContext('2d');

  const run = {
    phase: 'loading',
    frame: -1,
    seed: null,              // decimal string, once the demo has taken it
    addressSeed: null,       // BigInt from ?seed=, or null for the clock
    pauseAt: null,           // FrameCounter from ?pause_at=, or null
    pausedDelay: 0,
    graphicsPending: false,  // mode 19 set, its first picture not yet shown
  };

  function setStatus(text) {
    elements.status.textContent = text;
  }

  function addNote(text) {
    elements.notes.hidden = false;
    elements.notes.append(text, document.createElement('br'));
  }

  function readAddress() {
    const params = new URLSearchParams(window.location.search);
    if (params.has('seed')) {
      const text = params.get('seed');
      run.addressSeed = parseWhole(text, MAX_SEED);
      if (run.addressSeed === null)
        addNote('The seed ' + quoted(text) + ' in the address is not a whole number from 0 to ' +
                MAX_SEED + ', so the seed comes from the clock.');
    }
    if (params.has('pause_at')) {
      const text = params.get('pause_at');
      const frame = parseWhole(text, BigInt(MAX_FRAME));
      if (frame === null) addNote('pause_at ' + quoted(text) + ' is not a frame number from 0 to ' +
                                  MAX_FRAME + ', so it is ignored.');
      else run.pauseAt = Number(frame);
    }
  }

  // ---- The screen ------------------------------------------------------------

  // The largest 4:3 screen that fits, a whole multiple of 320 x 240 device
  // pixels when at least one fits. The display canvas gets the picture in
  // whole-pixel blocks at least that large, and the browser scales it down by
  // less than one block: rows 1.2 blocks tall stay even.
  function layoutScreen() {
    const ratio = window.devicePixelRatio || 1;
    const room = elements.screen.parentElement.clientWidth - 24;
    const roomHeight = window.innerHeight - 150;
    let width = Math.max(64, Math.floor(Math.min(room, roomHeight * 4 / 3) * ratio));
    if (width >= 320) width -= width % 320;
    const height = Math.round(width * 3 / 4);
    elements.screen.style.width = width / ratio + 'px';
    elements.screen.style.height = height / ratio + 'px';
    elements.display.width = WIDTH * Math.max(1, Math.ceil(width / WIDTH));
    elements.display.height = HEIGHT * Math.max(1, Math.ceil(height / HEIGHT));
    const cssHeight = height / ratio;
    elements.screen.style.setProperty('--text-line', cssHeight / 25 + 'px');
    elements.screen.style.setProperty('--text-size',
                                      Math.min(cssHeight / 25 / 1.2, width / ratio / 80 / 0.6) + 'px');
    drawDisplay();
  }

  function drawDisplay() {
    displayContext.imageSmoothingEnabled = false;
    displayContext.drawImage(elements.picture, 0, 0, elements.display.width, elements.display.height);
  }

  function showMode(text) {
    elements.screen.classList.toggle('text-mode', text);
    elements.screen.classList.toggle('graphics-mode', !text);
  }

  // Called by the demo (src/platform/web.cpp).
  const screenHost = {
    setVideoMode(mode) {
      if (mode === VIDEO_MODE_TEXT) {
        run.graphicsPending = false;
        showMode(true);
        return;
      }
      pictureContext.fillStyle = '#000';
      pictureContext.fillRect(0, 0, WIDTH, HEIGHT);
      drawDisplay();
      // Start-up runs in one go, before the browser paints; the screen turns
      // to graphics with the first picture, after the notice has been shown.
      run.graphicsPending = true;
    },
    showPicture(rgba) {
      pictureData.data.set(rgba);
      pictureContext.putImageData(pictureData, 0, 0);
      drawDisplay();
      if (run.graphicsPending) {
        run.graphicsPending = false;
        showMode(false);
      }
    },
    consoleClear() {
      elements.textScreen.textContent = '';
    },
    consoleWrite(text) {
      elements.textScreen.append(text);
    },
    seedUsed(low, high) {
      run.seed = ((BigInt(high) << 32n) | BigInt(low)).toString();
      const link = new URL(window.location.href);
      link.search = '?seed=' + run.seed;
      link.hash = '';
      elements.seed.textContent = run.seed;
      elements.seedLink.href = link.href;
      elements.seedLine.hidden = false;
    },
  };

  // ---- The loop ------------------------------------------------------------------

  // Runs one step of the demo; a stop of the program (an ExitStatus thrown by
  // exit) or any failure ends the run with a message.
  function guarded(step) {
    if (run.phase === 'stopped') return;
    try {
      step();
    } catch (error) {
      stopped(error && error.name === 'ExitStatus'
        ? 'The demo stopped with exit code ' + error.status + '.'
        : 'The demo failed: ' + error);
    }
  }

  function stopped(message) {
    run.phase = 'stopped';
    showMode(true);
    setStatus(message);
    elements.playAgain.hidden = true;
  }

  // Resolves after the browser has painted, or after a short wait where it
  // does not paint (a hidden tab).
  function afterPaint() {
    return new Promise((resolve) => {
      const done = () => { clearTimeout(fallback); resolve(); };
      const fallback = setTimeout(done, 100);
      requestAnimationFrame(() => setTimeout(done, 0));
    });
  }

  async function play() {
    run.phase = 'running';
    run.frame = -1;
    elements.playAgain.hidden = true;
    setStatus('Any key or a click on the picture ends the demo.');
    const seed = run.addressSeed;
    guarded(() => Module._web_start_demo(seed === null ? 0 : 1,
                                         seed === null ? 0 : Number(seed & 0xffffffffn),
                                         seed === null ? 0 : Number(seed >> 32n)));
    if (run.phase !== 'running') return;
    await afterPaint();
    guarded(() => {
      Module._web_setup_scene();
      runFrame();
    });
  }

  function runFrame() {
    const delay = Module._web_run_frame();
    run.frame = Module._web_frame_counter();
    if (run.frame === run.pauseAt) {
      run.phase = 'paused';
      run.pausedDelay = delay;
      setStatus('Paused after frame ' + run.frame + ' (pause_at).');
      return;
    }
    setTimeout(() => guarded(endFrame), delay);
  }

  function endFrame() {
    if (Module._web_end_frame()) {
      runFrame();
      return;
    }
    Module._web_finish_demo();
    run.phase = 'ended';
    setStatus('The demo has ended.');
    elements.playAgain.hidden = false;
    elements.playAgain.focus();
  }

  function resume() {
    if (run.phase !== 'paused') return;
    run.phase = 'running';
    setStatus('Any key or a click on the picture ends the demo.');
    setTimeout(() => guarded(endFrame), run.pausedDelay);
  }

  // ---- Keyboard and mouse ------------------------------------------------------------

  // Keys that alone put nothing in a PC's keyboard buffer.
  const MODIFIER_KEYS = new Set(['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'OS', 'CapsLock',
                                 'NumLock', 'ScrollLock', 'Fn', 'FnLock', 'Hyper', 'Super']);
  const SCROLLING_KEYS = new Set([' ', 'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight',
                                  'PageUp', 'PageDown', 'Home', 'End']);

  function demoListens() {
    return run.phase === 'running' || run.phase === 'paused';
  }

  window.addEventListener('keydown', (event) => {
    if (!demoListens() || event.repeat || MODIFIER_KEYS.has(event.key)) return;
    if (SCROLLING_KEYS.has(event.key)) event.preventDefault();
    Module._web_press_key();
  });

  elements.screen.addEventListener('click', () => {
    if (demoListens()) Module._web_press_key();
  });

  elements.playAgain.addEventListener('click', () => {
    if (run.phase === 'ended') play();
  });

  window.addEventListener('resize', layoutScreen);

  // ---- Loading ------------------------------------------------------------------------

  function loadFailed(what) {
    if (run.phase !== 'loading') return;
    stopped('The page could not load the demo (' + what + ').' +
            (window.location.protocol === 'file:'
              ? ' Serve its folder over HTTP, for example with tools/serve-web.sh.' : ''));
  }

  window.addEventListener('error', (event) => loadFailed(event.message));

  window.Module = {
    screenHost,
    print: (text) => console.log(text),
    // The program's error messages appear on its text screen, as on a PC.
    printErr: (text) => {
      console.error(text);
      elements.textScreen.append(text + '\n');
    },
    onAbort: (what) => loadFailed(String(what)),
    onRuntimeInitialized: () => play(),
  };

  window.vornikalo = {
    status: () => ({ phase: run.phase, frame: run.frame, seed: run.seed }),
    resume,
  };

  readAddress();
  layoutScreen();
  if (typeof WebAssembly !== 'object') stopped('This browser cannot run WebAssembly.');
})();
