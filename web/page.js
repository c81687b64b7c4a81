// The page around the demo. vornikalo.js (built from src/web/page_exports.cpp and
// src/web/web_host.cpp) hands each picture to Module.screenHost, which shows
// it on the display canvas; this file runs the demo's loop on the browser's timer
// and the demo's clock, scales the picture to the room there is, turns a key,
// a click or the Stop button into the demo's waiting key, and takes the seed
// from the address.
//
// The demo runs only while the page is shown: when it is hidden the loop and
// the clock that the demo's pacing reads both stop, and go on where they
// were when it is shown again, so the delays are those of a run watched
// throughout. A page opened in the background starts when first shown; with
// prefers-reduced-motion: reduce it waits for Play.
//
// Address: ?seed=N (a whole number 0 .. 18446744073709551615) replays the
// snowfall of seed N; without it the seed comes from the clock.
//
// Test hooks, used by tests/web:
//   ?pause_at=F       the loop and the demo's clock stop after showing the
//                     frame whose FrameCounter is F (in every run) until
//                     resume()
//   window.vornikalo.status()  { phase, frame, seed, hidden, delays, renderer }: phase
//                     is "loading", "ready" (loaded, waiting for Play or for
//                     the page to be shown), "running", "paused", "ended" or
//                     "stopped"; frame the FrameCounter of the last frame
//                     shown (-1 before the first); seed the seed of the run,
//                     in decimal; hidden whether the page counts as hidden;
//                     delays the delay in ms after each frame of the run;
//                     renderer "webgl2" or "2d", what draws the display
//   window.vornikalo.picture()  the picture the screen shows, 320 x 200
//                     RGBA (an array), one pixel of each block
//   window.vornikalo.resume()  goes on after a pause
//   window.vornikalo.setHidden(hidden)  the page is hidden (true) or shown
//                     (false): what the page does when the browser reports a
//                     change of visibility, which calls it; a test calls it to
//                     simulate a hidden tab
// Everything is kept inside one function: the module's script declares many
// names of its own at the top level.
(() => {
  'use strict';

  const WIDTH = 320;
  const HEIGHT = 200;
  const VIDEO_MODE_TEXT = 3;
  const MAX_SEED = (1n << 64n) - 1n;
  const MAX_FRAME = 65535;
  const SMALLEST_SCREEN = 64;   // device pixels of width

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
    page: document.getElementById('page'),
    about: document.getElementById('about'),
    stage: document.getElementById('stage'),
    screen: document.getElementById('screen'),
    textScreen: document.getElementById('text-screen'),
    display: document.getElementById('display'),
    picture: document.getElementById('picture'),
    panel: document.getElementById('panel'),
    status: document.getElementById('status'),
    stop: document.getElementById('stop'),
    play: document.getElementById('play'),
    fullScreen: document.getElementById('full-screen'),
    seedLine: document.getElementById('seed-line'),
    seed: document.getElementById('seed'),
    seedLink: document.getElementById('seed-link'),
    notes: document.getElementById('notes'),
  };

  // ---- The display canvas ------------------------------------------------------
  //
  // It holds the picture in whole-pixel blocks (layoutScreen sizes it) and
  // the browser scales it to the screen. With WebGL 2 a shader draws the
  // blocks from two textures, the 320 x 200 palette indices and the 256
  // colours, so the main thread only hands 65 KB to the graphics card; the
  // fallback turns the indices into colours here, on the 320 x 200 canvas
  // #picture, and draws that in blocks.

  const VERTEX_SHADER = `#version 300 es
    void main() {
      // One triangle that covers the canvas.
      vec2 corner = vec2(float((gl_VertexID & 1) << 2), float((gl_VertexID & 2) << 1)) - 1.0;
      gl_Position = vec4(corner, 0.0, 1.0);
    }`;
  const FRAGMENT_SHADER = `#version 300 es
    precision highp float;
    precision highp int;
    precision highp usampler2D;
    uniform usampler2D picture;
    uniform sampler2D palette;
    uniform ivec2 block;
    uniform int canvasHeight;
    out vec4 colour;
    void main() {
      // Whole numbers all the way: the block's pixel, its index, its colour.
      ivec2 at = ivec2(gl_FragCoord.xy);
      ivec2 pixel = ivec2(at.x / block.x, (canvasHeight - 1 - at.y) / block.y);
      uint index = texelFetch(picture, pixel, 0).r;
      colour = texelFetch(palette, ivec2(int(index), 0), 0);
    }`;

  // The last picture, kept to draw it again (a new size, a lost context)
  // and for the test hook.
  const shown = { indices: new Uint8Array(WIDTH * HEIGHT), palette: new Uint8Array(256 * 4), blank: true };

  function glDisplay(canvas) {
    const gl = canvas.getContext('webgl2', { alpha: false, antialias: false, depth: false, stencil: false,
                                             premultipliedAlpha: false, powerPreference: 'low-power' });
    if (gl === null) return null;
    let uniforms = null;

    function compile(type, text) {
      const shader = gl.createShader(type);
      gl.shaderSource(shader, text);
      gl.compileShader(shader);
      if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS) && !gl.isContextLost())
        throw new Error('the display shader did not compile: ' + gl.getShaderInfoLog(shader));
      return shader;
    }

    function texture(unit, format, internal, width) {
      gl.activeTexture(gl.TEXTURE0 + unit);
      gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
      gl.texStorage2D(gl.TEXTURE_2D, 1, internal, width, width === 256 ? 1 : HEIGHT);
    }

    // Programs and textures, again after a lost context comes back.
    function setUp() {
      const program = gl.createProgram();
      gl.attachShader(program, compile(gl.VERTEX_SHADER, VERTEX_SHADER));
      gl.attachShader(program, compile(gl.FRAGMENT_SHADER, FRAGMENT_SHADER));
      gl.linkProgram(program);
      if (!gl.getProgramParameter(program, gl.LINK_STATUS) && !gl.isContextLost())
        throw new Error('the display shader did not link: ' + gl.getProgramInfoLog(program));
      gl.useProgram(program);
      gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
      texture(0, gl.RED_INTEGER, gl.R8UI, WIDTH);
      texture(1, gl.RGBA, gl.RGBA8, 256);
      gl.uniform1i(gl.getUniformLocation(program, 'picture'), 0);
      gl.uniform1i(gl.getUniformLocation(program, 'palette'), 1);
      uniforms = { block: gl.getUniformLocation(program, 'block'),
                   canvasHeight: gl.getUniformLocation(program, 'canvasHeight') };
      upload(shown.indices, shown.palette);
    }

    function upload(indices, palette) {
      gl.activeTexture(gl.TEXTURE0);
      gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, WIDTH, HEIGHT, gl.RED_INTEGER, gl.UNSIGNED_BYTE, indices);
      gl.activeTexture(gl.TEXTURE1);
      gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 256, 1, gl.RGBA, gl.UNSIGNED_BYTE, palette);
    }

    function draw() {
      if (gl.isContextLost()) return;
      gl.viewport(0, 0, canvas.width, canvas.height);
      if (shown.blank) {
        gl.clearColor(0, 0, 0, 1);
        gl.clear(gl.COLOR_BUFFER_BIT);
        return;
      }
      gl.uniform2i(uniforms.block, canvas.width / WIDTH, canvas.height / HEIGHT);
      gl.uniform1i(uniforms.canvasHeight, canvas.height);
      gl.drawArrays(gl.TRIANGLES, 0, 3);
    }

    canvas.addEventListener('webglcontextlost', (event) => event.preventDefault());
    canvas.addEventListener('webglcontextrestored', () => {
      setUp();
      draw();
    });
    setUp();
    return {
      name: 'webgl2',
      show(indices, palette) {
        if (!gl.isContextLost()) upload(indices, palette);
        draw();
      },
      draw,
      // The canvas's pixels, bottom row first, right after drawing them.
      pixels() {
        draw();
        const pixels = new Uint8Array(canvas.width * canvas.height * 4);
        gl.readPixels(0, 0, canvas.width, canvas.height, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
        return { pixels, bottomUp: true };
      },
    };
  }

  function canvasDisplay(canvas, picture) {
    const pictureContext = picture.getContext('2d', { willReadFrequently: true });
    const pictureData = pictureContext.createImageData(WIDTH, HEIGHT);
    const words = new Uint32Array(pictureData.data.buffer);
    const context = canvas.getContext('2d');
    function draw() {
      context.imageSmoothingEnabled = false;
      context.drawImage(picture, 0, 0, canvas.width, canvas.height);
    }
    return {
      name: '2d',
      show(indices, palette) {
        if (shown.blank) {
          pictureContext.fillStyle = '#000';
          pictureContext.fillRect(0, 0, WIDTH, HEIGHT);
        } else {
          const colours = new Uint32Array(palette.buffer, palette.byteOffset, 256);
          for (let i = 0; i < WIDTH * HEIGHT; ++i) words[i] = colours[indices[i]];
          pictureContext.putImageData(pictureData, 0, 0);
        }
        draw();
      },
      draw,
      pixels() {
        draw();
        return { pixels: context.getImageData(0, 0, canvas.width, canvas.height).data, bottomUp: false };
      },
    };
  }

  const display = glDisplay(elements.display) ?? canvasDisplay(elements.display, elements.picture);

  // What the screen shows: 320 x 200 RGBA, one pixel from each block.
  function shownPicture() {
    const { pixels, bottomUp } = display.pixels();
    const canvas = elements.display;
    const blockWidth = canvas.width / WIDTH;
    const blockHeight = canvas.height / HEIGHT;
    const rgba = new Array(WIDTH * HEIGHT * 4);
    for (let y = 0; y < HEIGHT; ++y) {
      const row = bottomUp ? canvas.height - 1 - y * blockHeight : y * blockHeight;
      for (let x = 0; x < WIDTH; ++x)
        for (let c = 0; c < 4; ++c) rgba[(y * WIDTH + x) * 4 + c] = pixels[(row * canvas.width + x * blockWidth) * 4 + c];
    }
    return rgba;
  }

  const run = {
    phase: 'loading',
    frame: -1,
    delays: [],
    seed: null,              // decimal string, once the demo has taken it
    addressSeed: null,       // BigInt from ?seed=, or null for the clock
    pauseAt: null,           // FrameCounter from ?pause_at=, or null
    hidden: document.visibilityState === 'hidden',
    waitsForPlay: window.matchMedia('(prefers-reduced-motion: reduce)').matches,
    graphicsPending: false,  // mode 19 set, its first picture not yet shown
  };

  function addNote(text) {
    elements.notes.hidden = false;
    elements.notes.append(text, document.createElement('br'));
    layoutScreen();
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

  // ---- The demo's clock and the wait after a frame --------------------------------

  // Milliseconds of the demo's time: they pass only while the page is shown
  // and the run is not paused.
  const clock = { ms: 0, since: null };

  function clockMs() {
    return clock.ms + (clock.since === null ? 0 : performance.now() - clock.since);
  }

  // The wait after a frame, due at a time of the demo's clock; its timer is
  // set only while the clock runs.
  const wait = { due: null, timer: null };

  function startWait(delay) {
    wait.due = clockMs() + delay;
    updateTime();
  }

  // Starts or stops the clock and the wait's timer as the page and the run
  // now stand.
  function updateTime() {
    const running = !run.hidden && run.phase !== 'paused';
    if (running && clock.since === null) {
      clock.since = performance.now();
    } else if (!running && clock.since !== null) {
      clock.ms = clockMs();
      clock.since = null;
    }
    if (!running) {
      clearTimeout(wait.timer);
      wait.timer = null;
    } else if (wait.due !== null && wait.timer === null) {
      wait.timer = setTimeout(() => {
        wait.timer = null;
        wait.due = null;
        guarded(endFrame);
      }, Math.max(0, wait.due - clockMs()));
    }
  }

  // ---- The screen ------------------------------------------------------------

  function fullScreenElement() {
    return document.fullscreenElement ?? document.webkitFullscreenElement ?? null;
  }

  // The room for the picture, in CSS pixels, with the text arranged as
  // layout (a class of #page).
  function roomWith(layout) {
    const page = elements.page;
    page.className = layout;
    const style = getComputedStyle(page);
    const across = parseFloat(style.paddingLeft) + parseFloat(style.paddingRight);
    const down = parseFloat(style.paddingTop) + parseFloat(style.paddingBottom);
    const width = document.documentElement.clientWidth - across;
    const height = window.innerHeight - down;
    if (layout === 'stacked')
      return { width, height: height - elements.about.offsetHeight - elements.panel.offsetHeight -
                                2 * parseFloat(style.rowGap) };
    return { width: width - elements.panel.offsetWidth - parseFloat(style.columnGap), height };
  }

  // The largest 4:3 screen in whole device pixels that fits the room.
  function screenWidthIn(room, ratio) {
    const width = Math.min(Math.floor(room.width * ratio), Math.floor(room.height * ratio * 4 / 3));
    return Math.max(SMALLEST_SCREEN, width - width % 4);
  }

  // The largest 4:3 screen that fits beside the text, the text above and
  // below it or in a column beside it, whichever leaves more; in full screen
  // the largest that fits the screen. The display canvas gets the picture in
  // whole-pixel blocks at least that large, and the browser scales it down
  // by less than one block: every row and column keeps the same size.
  function layoutScreen() {
    const ratio = window.devicePixelRatio || 1;
    let width;
    if (fullScreenElement() === elements.stage) {
      width = screenWidthIn({ width: elements.stage.clientWidth, height: elements.stage.clientHeight }, ratio);
    } else {
      const stacked = screenWidthIn(roomWith('stacked'), ratio);
      const side = screenWidthIn(roomWith('side'), ratio);
      elements.page.className = side > stacked ? 'side' : 'stacked';
      width = Math.max(stacked, side);
    }
    const height = width * 3 / 4;
    elements.screen.style.width = width / ratio + 'px';
    elements.screen.style.height = height / ratio + 'px';
    const displayWidth = WIDTH * Math.ceil(width / WIDTH);
    const displayHeight = HEIGHT * Math.ceil(height / HEIGHT);
    if (elements.display.width !== displayWidth || elements.display.height !== displayHeight) {
      elements.display.width = displayWidth;
      elements.display.height = displayHeight;
    }
    const cssHeight = height / ratio;
    elements.screen.style.setProperty('--text-line', cssHeight / 25 + 'px');
    elements.screen.style.setProperty('--text-size',
                                      Math.min(cssHeight / 25 / 1.2, width / ratio / 80 / 0.6) + 'px');
    drawDisplay();
  }

  function drawDisplay() {
    display.draw();
  }

  function showMode(text) {
    elements.screen.classList.toggle('text-mode', text);
    elements.screen.classList.toggle('graphics-mode', !text);
  }

  // Called by the demo (src/web/web_host.cpp).
  const screenHost = {
    setVideoMode(mode) {
      if (mode === VIDEO_MODE_TEXT) {
        run.graphicsPending = false;
        showMode(true);
        return;
      }
      shown.blank = true;
      display.show(shown.indices, shown.palette);
      // Start-up runs in one go, before the browser paints; the screen turns
      // to graphics with the first picture, after the notice has been shown.
      run.graphicsPending = true;
    },
    showPicture(indices, palette) {
      shown.indices.set(indices);
      shown.palette.set(palette);
      shown.blank = false;
      display.show(shown.indices, shown.palette);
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
      elements.seedLine.classList.remove('pending');
    },
    clockMs,
  };

  // ---- The status line and the controls --------------------------------------------

  function onTouchScreen() {
    return window.matchMedia('(pointer: coarse)').matches;
  }

  // The status line and the buttons for the phase; message for "stopped"
  // and "paused".
  function showPhase(message = '') {
    const texts = {
      loading: 'Loading…',
      ready: run.waitsForPlay ? 'This device asks for reduced motion, so the demo waits for Play.'
                              : 'The demo starts when the page is shown.',
      running: onTouchScreen() ? 'A tap on the picture ends the demo.'
                               : 'Any key or a click on the picture ends the demo.',
      ended: 'The demo has ended.',
    };
    elements.status.textContent = texts[run.phase] ?? message;
    const playing = run.phase === 'running' || run.phase === 'paused';
    const playFocused = document.activeElement === elements.play;
    elements.stop.hidden = !playing;
    elements.play.hidden = run.phase !== 'ready' && run.phase !== 'ended';
    elements.play.textContent = run.phase === 'ended' ? 'Play again' : 'Play';
    if (playFocused && playing) elements.stop.focus();
    layoutScreen();
  }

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

  function setPhase(phase, message) {
    run.phase = phase;
    updateTime();
    showPhase(message);
  }

  function stopped(message) {
    clearTimeout(wait.timer);
    wait.timer = null;
    wait.due = null;
    setPhase('stopped', message);
    showMode(true);
  }

  // Resolves after the browser has painted, or after a short wait where it
  // does not paint (a page hidden meanwhile).
  function afterPaint() {
    return new Promise((resolve) => {
      const done = () => { clearTimeout(fallback); resolve(); };
      const fallback = setTimeout(done, 100);
      requestAnimationFrame(() => setTimeout(done, 0));
    });
  }

  // Loaded: plays at once, when first shown, or on Play.
  function ready() {
    setPhase('ready');
    if (!run.waitsForPlay && !run.hidden) play();
  }

  async function play() {
    run.frame = -1;
    run.delays = [];
    setPhase('running');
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
    run.delays.push(delay);
    if (run.frame === run.pauseAt) setPhase('paused', 'Paused after frame ' + run.frame + ' (pause_at).');
    startWait(delay);
  }

  function endFrame() {
    if (Module._web_end_frame()) {
      runFrame();
      return;
    }
    Module._web_finish_demo();
    setPhase('ended');
    elements.play.focus();
    // The end returns to the page, where Play again is.
    if (fullScreenElement() !== null) leaveFullScreen();
  }

  function resume() {
    if (run.phase === 'paused') setPhase('running');
  }

  // What the page does when it is hidden or shown (the visibility handler
  // calls it; the tests call it to simulate a hidden page).
  function setHidden(hidden) {
    run.hidden = hidden;
    updateTime();
    if (!hidden && run.phase === 'ready' && !run.waitsForPlay) play();
  }

  document.addEventListener('visibilitychange', () => setHidden(document.visibilityState === 'hidden'));

  // ---- Full screen ------------------------------------------------------------------

  function canUseFullScreen() {
    return Boolean(document.fullscreenEnabled || document.webkitFullscreenEnabled);
  }

  function enterFullScreen() {
    const stage = elements.stage;
    const request = stage.requestFullscreen?.bind(stage) ?? stage.webkitRequestFullscreen?.bind(stage);
    Promise.resolve(request?.()).catch((error) => addNote('Full screen was refused: ' + error.message));
  }

  function leaveFullScreen() {
    const exit = document.exitFullscreen?.bind(document) ?? document.webkitExitFullscreen?.bind(document);
    Promise.resolve(exit?.()).catch(() => {});
  }

  document.addEventListener('fullscreenchange', layoutScreen);
  document.addEventListener('webkitfullscreenchange', layoutScreen);

  // ---- Keyboard, mouse and controls ----------------------------------------------------

  // Named keys that put a code in a PC's keyboard buffer and that a browser
  // leaves to the page. Tab, Escape, the function keys and combinations with
  // Ctrl, Alt or Meta are the browser's.
  const BUFFERED_KEYS = new Set(['Enter', 'Backspace', 'Delete', 'Insert', 'Clear',
                                 'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight',
                                 'PageUp', 'PageDown', 'Home', 'End']);

  // One character: a letter, a digit, a space, a sign.
  function isCharacter(key) {
    return [...key].length === 1;
  }

  function endsDemo(event) {
    // AltGr, which some systems report as Ctrl and Alt, types characters.
    if (event.getModifierState('AltGraph') && isCharacter(event.key)) return true;
    if (event.ctrlKey || event.altKey || event.metaKey) return false;
    return isCharacter(event.key) || BUFFERED_KEYS.has(event.key);
  }

  // Enter or Space on a focused control works the control.
  function worksControl(event) {
    return (event.key === 'Enter' || event.key === ' ') && event.target instanceof Element &&
           event.target.closest('button, a[href]') !== null;
  }

  function demoListens() {
    return run.phase === 'running' || run.phase === 'paused';
  }

  function pressKey() {
    if (demoListens()) Module._web_press_key();
  }

  window.addEventListener('keydown', (event) => {
    if (!demoListens() || event.repeat || !endsDemo(event) || worksControl(event)) return;
    event.preventDefault();
    pressKey();
  });

  elements.stage.addEventListener('click', pressKey);
  elements.stop.addEventListener('click', pressKey);

  elements.play.addEventListener('click', () => {
    if (run.phase === 'ready' || run.phase === 'ended') play();
  });

  elements.fullScreen.addEventListener('click', enterFullScreen);

  window.addEventListener('resize', layoutScreen);

  // ---- Loading ------------------------------------------------------------------------

  function loadFailed(what) {
    if (run.phase !== 'loading') return;
    const separateFiles = document.querySelector('script[src="vornikalo.js"]') !== null;
    stopped('The page could not load the demo (' + what + ').' +
            (window.location.protocol === 'file:' && separateFiles
              ? ' Opened from a file, the page cannot load its parts: open vornikalo.html beside it, ' +
                'the page in one file, or serve this folder from a web server.'
              : ''));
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
    onRuntimeInitialized: ready,
  };

  window.vornikalo = {
    status: () => ({ phase: run.phase, frame: run.frame, seed: run.seed, hidden: run.hidden,
                     delays: run.delays.slice(), renderer: display.name }),
    picture: shownPicture,
    resume,
    setHidden,
  };

  elements.fullScreen.hidden = !canUseFullScreen();
  readAddress();
  showPhase();
  if (typeof WebAssembly !== 'object') stopped('This browser cannot run WebAssembly.');
})();
