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
//                     renderer "webgl2" (a worker) or "2d", what draws the
//                     display; display its canvas's size { width, height }
//   window.vornikalo.picture()  a promise of the picture the screen shows,
//                     320 x 200 RGBA (an array), one pixel of each block
//   window.vornikalo.resume()  goes on after a pause
//   window.vornikalo.setHidden(hidden)  the page is hidden (true) or shown
//                     (false): what the page does when the browser reports a
//                     change of visibility, which calls it; a test calls it to
//                     simulate a hidden tab
// Everything is kept inside one function: the module's script declares many
// names of its own at the top level.
(() => {
  'use strict';

  // The page's screen and controls show only with script (style.css).
  document.documentElement.classList.add('scripted');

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
    saveGif: document.getElementById('save-gif'),
    gifLine: document.getElementById('gif-line'),
    gifProgress: document.getElementById('gif-progress'),
    gifStatus: document.getElementById('gif-status'),
    notes: document.getElementById('notes'),
  };

  // ---- The display canvas ------------------------------------------------------
  //
  // It holds the picture in whole-pixel blocks (layoutScreen sizes it) and
  // the browser scales it to the screen. Where it can, the page hands the
  // canvas to a worker that draws it with WebGL 2: a shader makes the blocks
  // from two textures, the 320 x 200 palette indices and the 256 colours,
  // and the worker's frames go to the screen without the page's own
  // rendering, so a frame costs the main thread little more than the demo's
  // drawing and the 65 KB it hands over. The fallback turns the indices into
  // colours here, on the 320 x 200 canvas #picture, and draws that in blocks.

  const PICTURE_BYTES = WIDTH * HEIGHT;
  const PALETTE_BYTES = 256 * 4;

  // The worker, started from its own source text (the one-file page has no
  // other file to start it from).
  function displayWorker() {
    'use strict';
    const WIDTH = 320;
    const HEIGHT = 200;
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

    let canvas = null;
    let gl = null;
    let uniforms = null;
    // The last picture, to draw it again at a new size or on a context that
    // comes back.
    const last = { bytes: new Uint8Array(WIDTH * HEIGHT + 256 * 4), blank: true };

    function compile(type, text) {
      const shader = gl.createShader(type);
      gl.shaderSource(shader, text);
      gl.compileShader(shader);
      if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS) && !gl.isContextLost())
        throw new Error('the display shader did not compile: ' + gl.getShaderInfoLog(shader));
      return shader;
    }

    function texture(unit, internal, width, height) {
      gl.activeTexture(gl.TEXTURE0 + unit);
      gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
      gl.texStorage2D(gl.TEXTURE_2D, 1, internal, width, height);
    }

    function upload() {
      gl.activeTexture(gl.TEXTURE0);
      gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, WIDTH, HEIGHT, gl.RED_INTEGER, gl.UNSIGNED_BYTE, last.bytes, 0);
      gl.activeTexture(gl.TEXTURE1);
      gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 256, 1, gl.RGBA, gl.UNSIGNED_BYTE, last.bytes, WIDTH * HEIGHT);
    }

    // The program and the textures, again after a lost context comes back.
    function setUp() {
      const program = gl.createProgram();
      gl.attachShader(program, compile(gl.VERTEX_SHADER, VERTEX_SHADER));
      gl.attachShader(program, compile(gl.FRAGMENT_SHADER, FRAGMENT_SHADER));
      gl.linkProgram(program);
      if (!gl.getProgramParameter(program, gl.LINK_STATUS) && !gl.isContextLost())
        throw new Error('the display shader did not link: ' + gl.getProgramInfoLog(program));
      gl.useProgram(program);
      gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
      texture(0, gl.R8UI, WIDTH, HEIGHT);
      texture(1, gl.RGBA8, 256, 1);
      gl.uniform1i(gl.getUniformLocation(program, 'picture'), 0);
      gl.uniform1i(gl.getUniformLocation(program, 'palette'), 1);
      uniforms = { block: gl.getUniformLocation(program, 'block'),
                   canvasHeight: gl.getUniformLocation(program, 'canvasHeight') };
      upload();
    }

    function draw() {
      if (gl.isContextLost()) return;
      gl.viewport(0, 0, canvas.width, canvas.height);
      if (last.blank) {
        gl.clearColor(0, 0, 0, 1);
        gl.clear(gl.COLOR_BUFFER_BIT);
        return;
      }
      gl.uniform2i(uniforms.block, canvas.width / WIDTH, canvas.height / HEIGHT);
      gl.uniform1i(uniforms.canvasHeight, canvas.height);
      gl.drawArrays(gl.TRIANGLES, 0, 3);
    }

    self.onmessage = ({ data }) => {
      try {
        if (data.type === 'start') {
          canvas = data.canvas;
          gl = canvas.getContext('webgl2', { alpha: false, antialias: false, depth: false, stencil: false,
                                             premultipliedAlpha: false, powerPreference: 'low-power' });
          if (gl === null) throw new Error('no WebGL 2 in the worker');
          canvas.addEventListener('webglcontextlost', (event) => event.preventDefault());
          canvas.addEventListener('webglcontextrestored', () => { setUp(); draw(); });
          setUp();
          draw();
        } else if (data.type === 'size') {
          canvas.width = data.width;
          canvas.height = data.height;
          draw();
        } else if (data.type === 'show') {
          // The picture's indices, then its palette; the buffer goes back.
          last.bytes.set(new Uint8Array(data.buffer));
          last.blank = false;
          self.postMessage({ type: 'buffer', buffer: data.buffer }, [data.buffer]);
          if (!gl.isContextLost()) upload();
          draw();
        } else if (data.type === 'blank') {
          last.blank = true;
          draw();
        } else if (data.type === 'pixels') {
          draw();
          const pixels = new Uint8Array(canvas.width * canvas.height * 4);
          gl.readPixels(0, 0, canvas.width, canvas.height, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
          self.postMessage({ type: 'pixels', pixels, width: canvas.width, height: canvas.height,
                             request: data.request }, [pixels.buffer]);
        }
      } catch (error) {
        self.postMessage({ type: 'failed', message: String(error) });
      }
    };
    self.postMessage({ type: 'hello' });
  }

  // A promise of the worker's display, or of null where a worker cannot
  // draw WebGL 2 on a canvas of the page (a policy may forbid the worker,
  // which only its error tells: the canvas is handed over once it runs).
  function workerDisplay(canvas) {
    if (typeof Worker !== 'function' || typeof canvas.transferControlToOffscreen !== 'function' ||
        typeof OffscreenCanvas !== 'function')
      return Promise.resolve(null);
    // Asked here before the canvas is given away: the fallback needs it back.
    const probe = new OffscreenCanvas(1, 1).getContext('webgl2');
    if (probe === null) return Promise.resolve(null);
    probe.getExtension('WEBGL_lose_context')?.loseContext();
    let worker;
    try {
      const source = URL.createObjectURL(new Blob(['(' + displayWorker + ')();'], { type: 'text/javascript' }));
      worker = new Worker(source);
      setTimeout(() => URL.revokeObjectURL(source), 0);
    } catch {
      return Promise.resolve(null);
    }
    return new Promise((resolve) => {
      worker.onerror = () => resolve(null);
      worker.onmessage = ({ data }) => {
        if (data.type === 'hello') resolve(workerDisplayOn(canvas, worker));
      };
    });
  }

  function workerDisplayOn(canvas, worker) {
    const size = { width: canvas.width, height: canvas.height };
    const offscreen = canvas.transferControlToOffscreen();
    worker.postMessage({ type: 'start', canvas: offscreen }, [offscreen]);
    const buffers = [];
    const requests = new Map();
    let nextRequest = 0;
    worker.onmessage = ({ data }) => {
      if (data.type === 'buffer') buffers.push(data.buffer);
      else if (data.type === 'pixels') {
        requests.get(data.request)(data);
        requests.delete(data.request);
      } else if (data.type === 'failed') addNote('The picture could not be drawn: ' + data.message);
    };
    return {
      name: 'webgl2',
      size,
      resize(width, height) {
        size.width = width;
        size.height = height;
        worker.postMessage({ type: 'size', width, height });
      },
      show(indices, palette) {
        const buffer = buffers.pop() ?? new ArrayBuffer(PICTURE_BYTES + PALETTE_BYTES);
        const bytes = new Uint8Array(buffer);
        bytes.set(indices);
        bytes.set(palette, PICTURE_BYTES);
        worker.postMessage({ type: 'show', buffer }, [buffer]);
      },
      blank() {
        worker.postMessage({ type: 'blank' });
      },
      draw() {},
      // The canvas's pixels, bottom row first.
      pixels() {
        const request = nextRequest++;
        return new Promise((resolve) => {
          requests.set(request, ({ pixels }) => resolve({ pixels, bottomUp: true }));
          worker.postMessage({ type: 'pixels', request });
        });
      },
    };
  }

  function canvasDisplay(canvas, picture) {
    const pictureContext = picture.getContext('2d', { willReadFrequently: true });
    const pictureData = pictureContext.createImageData(WIDTH, HEIGHT);
    const words = new Uint32Array(pictureData.data.buffer);
    const palette = new Uint8Array(PALETTE_BYTES);
    const colours = new Uint32Array(palette.buffer);
    const context = canvas.getContext('2d');
    const size = { width: canvas.width, height: canvas.height };
    function draw() {
      context.imageSmoothingEnabled = false;
      context.drawImage(picture, 0, 0, canvas.width, canvas.height);
    }
    return {
      name: '2d',
      size,
      resize(width, height) {
        canvas.width = size.width = width;
        canvas.height = size.height = height;
        draw();
      },
      show(indices, paletteBytes) {
        palette.set(paletteBytes);
        for (let i = 0; i < PICTURE_BYTES; ++i) words[i] = colours[indices[i]];
        pictureContext.putImageData(pictureData, 0, 0);
        draw();
      },
      blank() {
        pictureContext.fillStyle = '#000';
        pictureContext.fillRect(0, 0, WIDTH, HEIGHT);
        draw();
      },
      draw,
      async pixels() {
        draw();
        return { pixels: context.getImageData(0, 0, canvas.width, canvas.height).data, bottomUp: false };
      },
    };
  }

  // The display, as soon as the worker has answered; until then it keeps
  // the size and the last picture, which the chosen one then gets.
  const display = (() => {
    const kept = { size: { width: elements.display.width, height: elements.display.height },
                   bytes: new Uint8Array(PICTURE_BYTES + PALETTE_BYTES), blank: true };
    let chosen = null;
    const ready = workerDisplay(elements.display).then((worker) => {
      chosen = worker ?? canvasDisplay(elements.display, elements.picture);
      chosen.resize(kept.size.width, kept.size.height);
      if (kept.blank) chosen.blank();
      else chosen.show(kept.bytes.subarray(0, PICTURE_BYTES), kept.bytes.subarray(PICTURE_BYTES));
    });
    return {
      get name() { return chosen?.name ?? 'starting'; },
      get size() { return chosen?.size ?? kept.size; },
      resize(width, height) {
        if (chosen !== null) chosen.resize(width, height);
        else kept.size = { width, height };
      },
      show(indices, palette) {
        if (chosen !== null) return chosen.show(indices, palette);
        kept.bytes.set(indices);
        kept.bytes.set(palette, PICTURE_BYTES);
        kept.blank = false;
      },
      blank() {
        if (chosen !== null) chosen.blank();
        else kept.blank = true;
      },
      draw() { chosen?.draw(); },
      pixels() { return ready.then(() => chosen.pixels()); },
    };
  })();

  // What the screen shows: 320 x 200 RGBA, one pixel from each block.
  async function shownPicture() {
    const { pixels, bottomUp } = await display.pixels();
    const { width, height } = display.size;
    const blockWidth = width / WIDTH;
    const blockHeight = height / HEIGHT;
    const rgba = new Array(WIDTH * HEIGHT * 4);
    for (let y = 0; y < HEIGHT; ++y) {
      const row = bottomUp ? height - 1 - y * blockHeight : y * blockHeight;
      for (let x = 0; x < WIDTH; ++x)
        for (let c = 0; c < 4; ++c) rgba[(y * WIDTH + x) * 4 + c] = pixels[(row * width + x * blockWidth) * 4 + c];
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
    loaded: false,           // the module has loaded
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
    if (display.size.width !== displayWidth || display.size.height !== displayHeight)
      display.resize(displayWidth, displayHeight);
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
      display.blank();
      // Start-up runs in one go, before the browser paints; the screen turns
      // to graphics with the first picture, after the notice has been shown.
      run.graphicsPending = true;
    },
    showPicture(indices, palette) {
      display.show(indices, palette);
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
    elements.saveGif.hidden = run.phase !== 'ended' || gif.worker === null || !gifWorkerAvailable();
    if (run.phase !== 'ended') elements.gifLine.hidden = true;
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
    elements.fullScreen.hidden = true;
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
    run.loaded = true;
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
    gif.run = { seed: run.seed, keyAt: Module._web_key_at() };
    Module._web_finish_demo();
    // The demo's last words are on its text screen; the page keeps its last
    // picture on the screen instead, beside Play again.
    showMode(false);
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

  // ---- Save a GIF -------------------------------------------------------------------

  // The run just seen as the capture tool's GIF of it, made by a worker that
  // plays the same run in virtual time (web/gif_worker.js); the worker is
  // started once, on the first Save.
  // worker: undefined until started, null where it cannot start.
  const gif = { worker: undefined, run: null, busy: false, asked: false };

  function gifWorkerAvailable() {
    return moduleScript()?.dataset.gifWorker !== undefined || document.getElementById('gif-worker') !== null;
  }

  // The worker's script: its own file beside the page, or its text inside
  // the one-file page; undefined where there is none.
  function gifWorkerSource() {
    const file = moduleScript()?.dataset.gifWorker;
    if (file !== undefined) return file;
    const text = document.getElementById('gif-worker')?.textContent;
    return text === undefined ? undefined
                              : URL.createObjectURL(new Blob([text], { type: 'text/javascript' }));
  }

  function gifStatus(text, progress = null) {
    elements.gifLine.hidden = false;
    elements.gifStatus.textContent = text;
    elements.gifProgress.hidden = progress === null;
    if (progress !== null) elements.gifProgress.value = progress;
  }

  function saveGif() {
    if (gif.busy || gif.run === null) return;
    if (gif.worker === null || typeof Worker !== 'function') {
      gifStatus('This browser cannot make the GIF here.');
      return;
    }
    const { seed, keyAt } = gif.run;
    const name = 'vornikalo-seed-' + seed + (keyAt >= 0 ? '-key-' + keyAt : '') + '.gif';
    gif.busy = true;
    elements.saveGif.disabled = true;
    gifStatus('Making the GIF…', 0);
    const done = (text) => {
      gif.busy = false;
      elements.saveGif.disabled = false;
      gifStatus(text);
    };
    try {
      gif.worker ??= new Worker(gifWorkerSource());
    } catch (error) {
      gif.worker = null;
      done('The GIF could not be made: ' + error.message);
      return;
    }
    const ask = () => gif.worker.postMessage({ seed, keyAt });
    gif.worker.onerror = (event) => {
      gif.worker = null;
      done('The GIF could not be made: ' + (event.message || 'its worker did not start') + '.');
    };
    gif.worker.onmessage = ({ data }) => {
      if (data.type === 'ready') ask();
      else if (data.type === 'progress') gifStatus('Making the GIF… frame ' + data.done + ' of ' + data.frames,
                                                  data.done / data.frames);
      else if (data.type === 'failed') done('The GIF could not be made: ' + data.message);
      else if (data.type === 'gif') {
        const address = URL.createObjectURL(new Blob([data.bytes], { type: 'image/gif' }));
        const link = document.createElement('a');
        link.href = address;
        link.download = name;
        link.click();
        setTimeout(() => URL.revokeObjectURL(address), 60_000);
        done('Saved ' + name + ' (' + Math.round(data.bytes.length / 1024) + ' KB).');
      }
    };
    // A worker asked before is ready; a new one says when it is.
    if (gif.asked) ask();
    gif.asked = true;
  }

  elements.saveGif.addEventListener('click', saveGif);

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

  // One sentence on what did not load, and the controls that cannot work hidden.
  function loadFailed(message) {
    if (run.phase !== 'loading') return;
    if (window.location.protocol === 'file:' && moduleScript() !== null) {
      stopped('Opened from a file, this page cannot load its parts: open vornikalo.html beside it, ' +
              'the page in one file, or serve this folder from a web server.');
      return;
    }
    const what = /\.data\b/.test(message) ? 'its asset file did not arrive'
               : /\.wasm\b|WebAssembly|wasm/.test(message) ? 'its WebAssembly did not arrive or did not start'
               : /\.js\b/.test(message) ? 'its script did not arrive'
               : 'its script failed (' + message + ')';
    stopped('The demo could not be loaded: ' + what + '.');
  }

  window.addEventListener('error', (event) => {
    // A file that did not arrive reports on its element, not on the window.
    const source = event.target instanceof HTMLScriptElement ? event.target.src : null;
    loadFailed(source ?? String(event.message));
  }, true);

  // The page in separate files names the module's files by their hashed
  // names on the module's script tag, which follows this script; the
  // one-file page has them inside.
  function moduleScript() {
    return document.querySelector('script[data-wasm]');
  }

  function moduleFile(name) {
    const files = moduleScript()?.dataset ?? {};
    return { 'vornikalo.wasm': files.wasm, 'vornikalo.data': files.data }[name] ?? name;
  }

  window.Module = {
    screenHost,
    locateFile: (name, prefix) => prefix + moduleFile(name),
    print: (text) => console.log(text),
    // The program's error messages appear on its text screen, as on a PC.
    printErr: (text) => {
      console.error(text);
      // The loader's own complaints stay in the console: the status line
      // says what did not load.
      if (run.loaded) elements.textScreen.append(text + '\n');
    },
    onAbort: (what) => loadFailed(String(what)),
    onRuntimeInitialized: ready,
  };

  window.vornikalo = {
    status: () => ({ phase: run.phase, frame: run.frame, seed: run.seed, hidden: run.hidden,
                     delays: run.delays.slice(), renderer: display.name, display: { ...display.size } }),
    picture: shownPicture,
    resume,
    setHidden,
  };

  elements.fullScreen.hidden = !canUseFullScreen();
  readAddress();
  showPhase();
  if (typeof WebAssembly !== 'object') stopped('This browser cannot run WebAssembly.');
})();
