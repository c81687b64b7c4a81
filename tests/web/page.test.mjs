// Plays the web page in headless Chromium and holds it to the capture tool:
// a frame's content depends only on the seed and the key, so the page's
// 320 x 200 picture of frame N must equal the capture tool's picture of
// frame N, pixel for pixel, whatever the browser's timing.
//
// Each top-level test is a case with an id; ctest runs each case (and each
// share of a case's table, for the long ones) as a test entry of its own,
// in parallel, through tests/web/run.sh.
//
// Environment (tests/web/run.sh sets it):
//   VORNIKALO_CASE     the case to run: "id" or "id/share/shares" (the
//                      table's cases whose index % shares is share); unset,
//                      every case runs whole
//   VORNIKALO_NODE_PREFIX  the folder whose node_modules holds playwright-core
//   VORNIKALO_SITE     the built page (tools/build-web.sh: <build>/site)
//   VORNIKALO_CAPTURE  the capture tool
//   VORNIKALO_ASSETS   the asset file that the page packages
//   VORNIKALO_OUT      a folder for pictures of a failed comparison
//   VORNIKALO_SCREENSHOTS  a folder for pictures of the page at a few sizes
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { gunzipSync } from 'node:zlib';

import { readPalettePng } from './png.mjs';
import { launchChromium, requireFrom, serveSite, withoutWebGL2 } from './site_server.mjs';

const SITE = path.resolve(process.env.VORNIKALO_SITE ?? '');
const CAPTURE = process.env.VORNIKALO_CAPTURE;
const ASSETS = process.env.VORNIKALO_ASSETS;
// The test's packages are installed into the build tree, not beside this file.
const { chromium } = requireFrom(process.env.VORNIKALO_NODE_PREFIX ?? '.', 'playwright-core');
// Pictures of failed comparisons and of the page are kept for a person to
// look at; the capture tool's pictures go to a folder of this run's own,
// removed at its end.
const TEMP = mkdtempSync(path.join(tmpdir(), 'vornikalo-web-test-'));
const OUT = process.env.VORNIKALO_OUT ?? path.join(TEMP, 'failed');
const SCREENSHOTS = process.env.VORNIKALO_SCREENSHOTS ?? path.join(TEMP, 'screenshots');
const WIDTH = 320;
const HEIGHT = 200;
const WAIT_MS = 90_000;

let server;
let origin;
let browser;

before(async () => {
  server = await serveSite(SITE);
  origin = `http://127.0.0.1:${server.address().port}`;
  browser = await launchChromium(chromium, ['--disable-gpu']);
});

after(async () => {
  await browser?.close();
  server?.close();
  rmSync(TEMP, { recursive: true, force: true });
});

// The one case asked for, if any: { id, share, shares }.
const chosen = (() => {
  const text = process.env.VORNIKALO_CASE;
  if (text === undefined || text === '') return null;
  const [id, share = '0', shares = '1'] = text.split('/');
  return { id, share: Number(share), shares: Number(shares) };
})();
let chosenFound = false;

// A case: a top-level test with an id; shares is how many test entries
// ctest splits its table into (tests/web/CMakeLists.txt reads it here).
function pageTest(id, shares, name, body) {
  if (chosen !== null && chosen.id !== id) return;
  chosenFound = true;
  test(name, body);
}

// The cases of a table that this run plays.
function share(cases) {
  if (chosen === null) return cases;
  return cases.filter((_, index) => index % chosen.shares === chosen.share);
}

// The one-file page as a file:// address, with query.
function oneFileAddress(query) {
  return pathToFileURL(path.join(SITE, 'vornikalo.html')).href + query;
}

// Opens the page at address: a query (?...) of the served index.html, or a
// whole file:// address in the site folder. Closing it checks that it asked
// for nothing outside the site (page.requested lists what it asked for) and
// raised no error
// (unless errors are expected). serve, if given, answers the requests for the
// page's files in place of the server; options go to the browser context
// (touch, reduced motion...); clock installs Playwright's clock before the
// page loads; initScript runs in the page before its own scripts.
async function openPage(t, address, { viewport = { width: 1100, height: 900 }, scale = 1, serve = null,
                                      errorsExpected = false, options = {}, clock = false,
                                      initScript = null } = {}) {
  const context = await browser.newContext({ viewport, deviceScaleFactor: scale, ...options });
  if (clock) await context.clock.install();
  if (initScript !== null) await context.addInitScript(initScript);
  const page = await context.newPage();
  if (serve !== null) await page.route(origin + '/**', serve);
  const url = address.startsWith('file:') ? address : origin + '/' + address;
  const folder = address.startsWith('file:') ? pathToFileURL(SITE).href + '/' : origin + '/';
  const foreign = [];
  const errors = [];
  // Every file the page asked for, without the query.
  page.requested = [];
  page.on('request', (request) => {
    const requested = request.url();
    // data: and blob: addresses are the page's own (its icon, its workers).
    if (requested.startsWith('data:') || requested.startsWith('blob:')) return;
    page.requested.push(requested.split('?')[0]);
    if (!requested.startsWith(folder)) foreign.push(requested);
  });
  page.on('pageerror', (error) => errors.push(String(error)));
  t.after(async () => {
    await context.close();
    assert.deepEqual(foreign, [], 'the page asked for other files');
    if (!errorsExpected) assert.deepEqual(errors, [], 'the page raised errors');
  });
  await page.goto(url);
  return page;
}

function status(page) {
  return page.evaluate(() => window.vornikalo.status());
}

// Waits until the run is in phase (and at frame, if given); a run that
// stops on the way fails at once with the page's message.
async function waitForPhase(page, phase, frame = null) {
  await page.waitForFunction(([phase, frame]) => {
    const s = window.vornikalo.status();
    return s.phase === 'stopped' || (s.phase === phase && (frame === null || s.frame === frame));
  }, [phase, frame], { timeout: WAIT_MS });
  const s = await status(page);
  if (s.phase === 'stopped') assert.fail('the demo stopped: ' + (await page.textContent('#status')));
  return s;
}

const captured = new Map();

// The capture tool's picture of frame with the seed (and a key from keyAt on).
function capturePicture(seed, frame, keyAt = null) {
  const key = `${seed} ${frame} ${keyAt}`;
  if (!captured.has(key)) {
    const dir = mkdtempSync(path.join(TEMP, 'capture-'));
    const args = ['--assets', ASSETS, '--seed', seed, '--png', dir, '--frames', String(frame)];
    if (keyAt !== null) args.push('--key-at', String(keyAt));
    execFileSync(CAPTURE, args, { stdio: ['ignore', 'ignore', 'pipe'] });
    const file = path.join(dir, `frame_${String(frame).padStart(3, '0')}.png`);
    captured.set(key, { file, ...readPalettePng(file) });
  }
  return captured.get(key);
}

// What the screen shows, one pixel of each block of the display canvas.
function pictureRgba(page) {
  return page.evaluate(() => window.vornikalo.picture());
}

// The canvas as a PNG file, by the browser's own encoder.
async function savePng(page, rgba, file) {
  const url = await page.evaluate((rgba) => {
    const canvas = document.createElement('canvas');
    canvas.width = 320;
    canvas.height = 200;
    const context = canvas.getContext('2d');
    context.putImageData(new ImageData(new Uint8ClampedArray(rgba), 320, 200), 0, 0);
    return canvas.toDataURL('image/png');
  }, rgba);
  writeFileSync(file, Buffer.from(url.slice(url.indexOf(',') + 1), 'base64'));
}

// Compares the page's picture with the expected one; on a difference writes
// the page's picture and a diff (differing pixels red, the rest dimmed).
async function assertPictureIs(page, expected, label) {
  assert.equal(expected.width, WIDTH);
  assert.equal(expected.height, HEIGHT);
  const actual = await pictureRgba(page);
  const differing = [];
  const diff = new Array(WIDTH * HEIGHT * 4);
  for (let i = 0; i < WIDTH * HEIGHT; ++i) {
    const same = actual[i * 4] === expected.rgb[i * 3] && actual[i * 4 + 1] === expected.rgb[i * 3 + 1] &&
                 actual[i * 4 + 2] === expected.rgb[i * 3 + 2] && actual[i * 4 + 3] === 255;
    if (!same) differing.push(i);
    diff.splice(i * 4, 4, ...(same ? [actual[i * 4] >> 2, actual[i * 4 + 1] >> 2, actual[i * 4 + 2] >> 2, 255]
                                   : [255, 0, 0, 255]));
  }
  if (differing.length === 0) return;
  mkdirSync(OUT, { recursive: true });
  const stem = path.join(OUT, label.replace(/[^A-Za-z0-9]+/g, '-'));
  await savePng(page, actual, stem + '-page.png');
  await savePng(page, diff, stem + '-diff.png');
  const first = differing[0];
  assert.fail(`${label}: ${differing.length} pixels differ, the first at (${first % WIDTH}, ` +
              `${Math.floor(first / WIDTH)}): page rgba ${actual.slice(first * 4, first * 4 + 4)}, ` +
              `expected rgb ${expected.rgb.slice(first * 3, first * 3 + 3)}. Expected ${expected.file}; ` +
              `the page's picture ${stem}-page.png, the difference ${stem}-diff.png`);
}

pageTest('frames', 6, 'a frame in the page is the capture tool\'s frame, pixel for pixel', async (t) => {
  const served = (query) => query;
  const cases = [
    { seed: '1', frame: 0, address: served },
    { seed: '1', frame: 120, address: served },     // band, messages and camera moves under way
    { seed: '18446744073709551615', frame: 45, address: served },  // the largest seed crosses into the page whole
    // The page in one file, opened from disk: its script, WebAssembly and
    // asset file are inside it.
    { seed: '1', frame: 120, address: oneFileAddress, where: 'the one-file page from disk' },
    { seed: '5', frame: 150, address: oneFileAddress, where: 'the one-file page from disk' },
    // A browser without WebGL 2: the page's script turns the indices into colours.
    { seed: '1', frame: 120, address: served, where: 'the served page without WebGL 2', renderer: '2d',
      initScript: withoutWebGL2 },
  ];
  for (const { seed, frame, address, where = 'the served page', renderer = 'webgl2', initScript = null }
       of share(cases)) {
    await t.test(`${where}: seed ${seed}, frame ${frame}`, async (t) => {
      const page = await openPage(t, address(`?seed=${seed}&pause_at=${frame}`), { initScript });
      const s = await waitForPhase(page, 'paused', frame);
      assert.equal(s.seed, seed);
      assert.equal(s.renderer, renderer);
      await assertPictureIs(page, capturePicture(seed, frame), `${where} seed ${seed} frame ${frame}`);
      if (address === oneFileAddress) assert.deepEqual(page.requested, [oneFileAddress('')]);
    });
  }
});

pageTest('key-ends', 4, 'a key or a click ends the demo two frames after the frame that notices it', async (t) => {
  const cases = [
    { name: 'a key', act: (page) => page.keyboard.press('x') },
    { name: 'the space bar', act: (page) => page.keyboard.press(' ') },
    { name: 'a digit', act: (page) => page.keyboard.press('5') },
    { name: 'a capital letter', act: (page) => page.keyboard.press('Shift+K') },
    { name: 'Enter', act: (page) => page.keyboard.press('Enter') },
    { name: 'an arrow key', act: (page) => page.keyboard.press('ArrowDown') },
    { name: 'Backspace', act: (page) => page.keyboard.press('Backspace') },
    { name: 'a click on the picture', act: (page) => page.click('#screen') },
    { name: 'the Stop button', act: (page) => page.click('#stop') },
    { name: 'Enter on the focused Stop button', act: async (page) => {
      await page.focus('#stop');
      await page.keyboard.press('Enter');
    } },
    { name: 'Space on the focused Stop button', act: async (page) => {
      await page.focus('#stop');
      await page.keyboard.press(' ');
    } },
  ];
  for (const { name, act } of share(cases)) {
    await t.test(name, async (t) => {
      // Pressed while frame 20 is shown: frame 21 notices it, 23 is the last.
      const page = await openPage(t, '?seed=7&pause_at=20');
      await waitForPhase(page, 'paused', 20);
      await act(page);
      await page.evaluate(() => window.vornikalo.resume());
      const s = await waitForPhase(page, 'ended');
      assert.equal(s.frame, 23);
      await assertPictureIs(page, capturePicture('7', 23, 21), `${name} last frame`);
      assert.equal(await page.textContent('#text-screen'), '\tLasketaan......\n');
      assert.equal(await page.textContent('#status'), 'The demo has ended.');
      assert.equal(await page.isVisible('#stop'), false);
      assert.deepEqual(await page.evaluate(() => [document.activeElement.id, document.activeElement.textContent]),
                       ['play', 'Play again']);
    });
  }
});

pageTest('start-notice', 1, 'the start-up notice is painted on the text screen before the picture', async (t) => {
  const context = await browser.newContext();
  t.after(() => context.close());
  // Before every paint, what the screen shows.
  await context.addInitScript(() => {
    window.paintedScreens = [];
    const look = () => {
      const screen = document.getElementById('screen');
      if (screen !== null)
        window.paintedScreens.push(screen.className + ' ' + JSON.stringify(document.getElementById('text-screen').textContent));
      requestAnimationFrame(look);
    };
    requestAnimationFrame(look);
  });
  const page = await context.newPage();
  await page.goto(origin + '/?seed=1&pause_at=2');
  await waitForPhase(page, 'paused', 2);
  const painted = [...new Set(await page.evaluate(() => window.paintedScreens))];
  const notice = painted.indexOf('text-mode "\\tLasketaan......"');
  assert.ok(notice >= 0, `the notice was never painted: ${painted}`);
  assert.ok(painted.indexOf('graphics-mode "\\tLasketaan......"') > notice, `${painted}`);
});

pageTest('modifier-key', 1, 'a modifier key alone is no key press', async (t) => {
  const page = await openPage(t, '?seed=7&pause_at=20');
  await waitForPhase(page, 'paused', 20);
  await page.keyboard.press('Shift');
  await page.keyboard.press('Control');
  await page.evaluate(() => window.vornikalo.resume());
  await page.waitForFunction(() => window.vornikalo.status().frame >= 26, null, { timeout: WAIT_MS });
  assert.equal((await status(page)).phase, 'running');
});

// Keys that a browser uses, and Enter or Space on a focused control, reach
// the browser and leave the demo running.
pageTest('browser-keys', 3, 'keys the browser uses and keys that work a control do not end the demo', async (t) => {
  const key = (name) => (page) => page.keyboard.press(name);
  const cases = [
    { name: 'Tab', act: key('Tab'), focused: 'stop' },
    { name: 'Shift+Tab', act: key('Shift+Tab') },
    { name: 'Escape', act: key('Escape') },
    { name: 'F5', act: key('F5') },
    { name: 'F11', act: key('F11') },
    { name: 'F12', act: key('F12') },
    { name: 'Ctrl+C', act: key('Control+C') },
    { name: 'Ctrl+F', act: key('Control+F') },
    { name: 'Ctrl+Shift+I', act: key('Control+Shift+I') },
    { name: 'Alt+X', act: key('Alt+X') },
    { name: 'Meta+X', act: key('Meta+X') },
    { name: 'Space on the focused Full screen button', act: async (page) => {
      await page.focus('#full-screen');
      await page.keyboard.press(' ');
      await page.waitForFunction(() => document.fullscreenElement?.id === 'stage', null, { timeout: WAIT_MS });
    } },
    { name: 'Enter on the focused seed link', focused: 'seed-link', act: async (page) => {
      // The link leads to the same run's address: kept from leaving the page
      // here, so that the test can watch the run go on.
      await page.evaluate(() => document.getElementById('seed-link').addEventListener(
        'click', (event) => event.preventDefault()));
      await page.focus('#seed-link');
      await page.keyboard.press('Enter');
    } },
  ];
  for (const { name, act, focused } of share(cases)) {
    await t.test(name, async (t) => {
      const page = await openPage(t, '?seed=7&pause_at=20');
      await waitForPhase(page, 'paused', 20);
      // sameDocument is gone if the page is loaded again; prevented records,
      // after the page's own handler, whether it kept a key from the browser.
      await page.evaluate(() => {
        window.sameDocument = true;
        window.prevented = [];
        window.addEventListener('keydown', (event) => window.prevented.push(event.defaultPrevented));
      });
      await act(page);
      assert.ok((await page.evaluate(() => window.prevented)).every((prevented) => !prevented),
                'the page kept the key from the browser');
      await page.evaluate(() => window.vornikalo.resume());
      await page.waitForFunction(() => window.vornikalo.status().frame >= 26, null, { timeout: WAIT_MS });
      assert.equal((await status(page)).phase, 'running');
      assert.equal(await page.evaluate(() => window.sameDocument), true);
      if (focused !== undefined) assert.equal(await page.evaluate(() => document.activeElement.id), focused);
    });
  }
});

pageTest('play-again', 1, 'play again runs the demo afresh from the start', async (t) => {
  const page = await openPage(t, '?seed=7&pause_at=20');
  await waitForPhase(page, 'paused', 20);
  await page.keyboard.press('Enter');
  await page.evaluate(() => window.vornikalo.resume());
  await waitForPhase(page, 'ended');
  // Enter on the focused button: the key that starts the run is not its key.
  await page.keyboard.press('Enter');
  const s = await waitForPhase(page, 'paused', 20);
  assert.equal(s.seed, '7');
  assert.equal(await page.isVisible('#play'), false);
  await assertPictureIs(page, capturePicture('7', 20), 'second run frame 20');
  await page.evaluate(() => window.vornikalo.resume());
  await page.waitForFunction(() => window.vornikalo.status().frame >= 24, null, { timeout: WAIT_MS });
  assert.equal((await status(page)).phase, 'running');
});

pageTest('seed', 1, 'the seed comes from the address when it is a whole number, else from the clock', async (t) => {
  const cases = [
    { text: '0', seed: '0' },
    { text: '007', seed: '7' },
    { text: '18446744073709551615', seed: '18446744073709551615' },
    { text: '18446744073709551616' },   // 2^64
    { text: '-1' },
    { text: '+5' },
    { text: '1e3' },
    { text: '0x10' },
    { text: ' 1' },
    { text: '' },
    { text: '\u0663' },                   // a digit, but not 0 .. 9
    { text: '1'.repeat(400) },
  ];
  for (const { text, seed } of share(cases)) {
    await t.test(JSON.stringify(text.length > 30 ? text.slice(0, 30) + '...' : text), async (t) => {
      const before = BigInt(Date.now()) * 1000n;
      const page = await openPage(t, `?seed=${encodeURIComponent(text)}&pause_at=0`);
      const s = await waitForPhase(page, 'paused', 0);
      const after = BigInt(Date.now()) * 1000n;
      const link = new URL(await page.getAttribute('#seed-link', 'href'));
      assert.equal(link.search, `?seed=${s.seed}`);
      assert.equal(await page.textContent('#seed'), s.seed);
      if (seed !== undefined) {
        assert.equal(s.seed, seed);
        assert.equal(await page.isVisible('#notes'), false);
      } else {
        assert.ok(BigInt(s.seed) >= before && BigInt(s.seed) <= after + 1000n,
                  `seed ${s.seed} is not the clock's`);
        assert.match(await page.textContent('#notes'), /the seed comes from the clock/);
      }
    });
  }
});

// Where the screen and the text are, in CSS pixels of the viewport; the
// screen's size also in device pixels; the display canvas's size.
function pageBoxes(page) {
  return page.evaluate(() => {
    const box = (id) => {
      const r = document.getElementById(id).getBoundingClientRect();
      return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
    };
    const screen = box('screen');
    return {
      screen, about: box('about'), panel: box('panel'),
      device: { width: Math.round(screen.width * devicePixelRatio), height: Math.round(screen.height * devicePixelRatio) },
      canvas: window.vornikalo.status().display,
      viewport: { width: document.documentElement.clientWidth, height: innerHeight },
      scrolls: document.documentElement.scrollWidth > document.documentElement.clientWidth ||
               document.documentElement.scrollHeight > document.documentElement.clientHeight,
      layout: document.getElementById('page').className,
    };
  });
}

// The screen is 4:3 and the display canvas holds the picture in whole-pixel
// blocks, less than one block larger than the screen on each axis.
function assertScreenShape(boxes) {
  const { device, canvas } = boxes;
  const text = JSON.stringify(boxes);
  assert.ok(Math.abs(device.width * 3 - device.height * 4) <= 4, `not 4:3: ${text}`);
  assert.equal(canvas.width % WIDTH, 0, text);
  assert.equal(canvas.height % HEIGHT, 0, text);
  assert.ok(canvas.width >= device.width && canvas.height >= device.height, `blocks too small: ${text}`);
  if (device.width >= WIDTH)
    assert.ok(canvas.width - WIDTH < device.width && canvas.height - HEIGHT < device.height,
              `scaled down by a block or more: ${text}`);
}

function overlaps(a, b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The screen and the text fit the viewport side by side, nothing scrolls.
function assertFitsViewport(boxes) {
  const text = JSON.stringify(boxes);
  assert.equal(boxes.scrolls, false, `the page scrolls: ${text}`);
  for (const name of ['screen', 'about', 'panel']) {
    const b = boxes[name];
    assert.ok(b.left >= 0 && b.top >= 0 && b.right <= boxes.viewport.width + 0.5 &&
              b.bottom <= boxes.viewport.height + 0.5, `${name} leaves the viewport: ${text}`);
  }
  assert.ok(!overlaps(boxes.screen, boxes.about) && !overlaps(boxes.screen, boxes.panel),
            `the text covers the screen: ${text}`);
}

pageTest('screen-shape', 1, 'the screen is 4:3 and built of whole-pixel blocks', async (t) => {
  const cases = [
    { width: 1100, height: 900, scale: 1 },
    { width: 1100, height: 900, scale: 2 },
    { width: 700, height: 1000, scale: 1.25 },
    { width: 1366, height: 768, scale: 1.5 },
    { width: 300, height: 400, scale: 1 },     // narrower than 320: scaled down
  ];
  for (const { width, height, scale } of share(cases)) {
    await t.test(`${width} x ${height} at ${scale}`, async (t) => {
      const page = await openPage(t, '?seed=1&pause_at=0', { viewport: { width, height }, scale });
      await waitForPhase(page, 'paused', 0);
      const boxes = await pageBoxes(page);
      assertScreenShape(boxes);
      if (width >= 320) assertFitsViewport(boxes);
    });
  }
});

pageTest('load-fails', 1, 'a page that cannot load or read its asset file says so', async (t) => {
  const cases = [
    {
      name: 'the data file is missing',
      serve: (route) => route.request().url().endsWith('.data') ? route.fulfill({ status: 404 }) : route.continue(),
      status: /^The demo could not be loaded: its asset file did not arrive\.$/,
      screen: /^$/,
    },
    {
      name: 'the WebAssembly is missing',
      serve: (route) => route.request().url().endsWith('.wasm') ? route.fulfill({ status: 404 }) : route.continue(),
      status: /^The demo could not be loaded: its WebAssembly did not arrive or did not start\.$/,
      screen: /^$/,
    },
    {
      name: 'the module\'s script is missing',
      serve: (route) => /\/vornikalo\.[0-9a-f]+\.js$/.test(route.request().url()) ? route.fulfill({ status: 404 })
                                                                                : route.continue(),
      status: /^The demo could not be loaded: its script did not arrive\.$/,
      screen: /^$/,
    },
    {
      // The module's file system then holds a zizido.1 of 5000 bytes.
      name: 'the asset file is short',
      serve: async (route) => {
        if (!route.request().url().endsWith('.data')) return route.continue();
        const response = await route.fetch();
        return route.fulfill({ response, body: (await response.body()).subarray(0, 5000) });
      },
      status: /stopped with exit code 100/,
      // The run had begun: its seed is known and can be replayed elsewhere.
      hidden: ['#play', '#stop', '#full-screen'],
      screen: /^\tLasketaan\.+\n+vornikalo: cannot read the asset file zizido\.1 .*5000 bytes/,
    },
    {
      // The browser lets a page from disk load no other file but scripts.
      name: 'the page of separate files opened from disk',
      address: pathToFileURL(path.join(SITE, 'index.html')).href + '?seed=1',
      status: /^Opened from a file, this page cannot load its parts: open vornikalo\.html beside it, the page in one file/,
      screen: /^$/,
    },
  ];
  for (const { name, serve = null, address = '?seed=1', status: statusText, screen,
                hidden = ['#play', '#stop', '#full-screen', '#seed-link'] } of share(cases)) {
    await t.test(name, async (t) => {
      const page = await openPage(t, address, { serve, errorsExpected: true });
      await page.waitForFunction(() => window.vornikalo.status().phase === 'stopped', null, { timeout: WAIT_MS });
      assert.match(await page.textContent('#status'), statusText);
      assert.match(await page.textContent('#text-screen'), screen);
      for (const control of hidden) assert.equal(await page.isVisible(control), false, control);
    });
  }
});

// The capture tool's delay after each frame of a whole run with the seed.
function captureDelays(seed) {
  const out = execFileSync(CAPTURE, ['--assets', ASSETS, '--seed', seed, '--crc'],
                           { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
  const delays = [];
  for (const line of out.trim().split('\n')) {
    const [word, frame, , delay] = line.split(/\s+/);
    assert.equal(word, 'frame', line);
    delays[Number(frame)] = Number(delay);
  }
  return delays;
}

// The demo's pacing lengthens the delay while ten frames take less than 60
// timer ticks: a clock that ran on while the page was hidden would count
// the hidden minute into one interval and shorten the delays from then on.
pageTest('hidden-minute', 1, 'a page hidden for 60 s goes on with the delays of a run watched throughout', async (t) => {
  const expected = captureDelays('7');
  // Playwright's clock: time flows as usual, and the hidden minute passes at once.
  const page = await openPage(t, '?seed=7', { clock: true });
  await page.waitForFunction(() => window.vornikalo.status().frame >= 25, null, { timeout: WAIT_MS });
  const hidden = await page.evaluate(() => {
    window.vornikalo.setHidden(true);
    return window.vornikalo.status();
  });
  assert.equal(hidden.hidden, true);
  await page.clock.fastForward(60_000);
  const whileHidden = await status(page);
  assert.equal(whileHidden.frame, hidden.frame, 'the page showed frames while hidden');
  assert.equal(whileHidden.phase, 'running');
  await page.evaluate(() => window.vornikalo.setHidden(false));
  await page.waitForFunction((frame) => window.vornikalo.status().frame >= frame, hidden.frame + 40,
                             { timeout: WAIT_MS });
  const s = await status(page);
  assert.ok(s.delays.length > hidden.frame + 40);
  assert.deepEqual(s.delays, expected.slice(0, s.delays.length));
});

pageTest('background', 1, 'a page opened in the background starts when first shown, and stops while hidden', async (t) => {
  // The browser's word on the page's visibility, under the test's control.
  const initScript = () => {
    window.testVisibility = 'hidden';
    Object.defineProperty(Document.prototype, 'visibilityState',
                          { configurable: true, get: () => window.testVisibility });
    Object.defineProperty(Document.prototype, 'hidden',
                          { configurable: true, get: () => window.testVisibility === 'hidden' });
  };
  const show = (page, state) => page.evaluate((state) => {
    window.testVisibility = state;
    document.dispatchEvent(new Event('visibilitychange'));
  }, state);
  const page = await openPage(t, '?seed=3&pause_at=15', { initScript });
  await waitForPhase(page, 'ready');
  // Loaded, not started: nothing that a wrong start would need to show itself is missing.
  await page.waitForTimeout(1000);
  let s = await status(page);
  assert.deepEqual([s.phase, s.frame, s.hidden], ['ready', -1, true]);

  await show(page, 'visible');
  await waitForPhase(page, 'paused', 15);
  await assertPictureIs(page, capturePicture('3', 15), 'shown at last frame 15');

  await show(page, 'hidden');
  await page.evaluate(() => window.vornikalo.resume());
  await page.waitForTimeout(1000);
  s = await status(page);
  assert.deepEqual([s.phase, s.frame, s.hidden], ['running', 15, true]);
  await show(page, 'visible');
  await page.waitForFunction(() => window.vornikalo.status().frame >= 20, null, { timeout: WAIT_MS });
  s = await status(page);
  assert.deepEqual(s.delays, captureDelays('3').slice(0, s.delays.length));
});

pageTest('reduced-motion', 1, 'with reduced motion the page waits for Play', async (t) => {
  const page = await openPage(t, '?seed=2&pause_at=10', { options: { reducedMotion: 'reduce' } });
  await waitForPhase(page, 'ready');
  assert.match(await page.textContent('#status'), /reduced motion/);
  const play = page.getByRole('button', { name: 'Play', exact: true });
  assert.equal(await play.isVisible(), true);
  // Neither time nor a key nor a click on the picture starts it.
  await page.waitForTimeout(1000);
  await page.keyboard.press('x');
  await page.click('#screen');
  await page.waitForTimeout(300);
  const s = await status(page);
  assert.deepEqual([s.phase, s.frame], ['ready', -1]);
  await play.click();
  await waitForPhase(page, 'paused', 10);
  await assertPictureIs(page, capturePicture('2', 10), 'reduced motion frame 10');
});

// The browser reports a change of full screen with its next rendering.
function afterFullScreenChange(page) {
  return page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
}

pageTest('full-screen', 2, 'the Full screen button shows the largest 4:3 picture the screen holds', async (t) => {
  const cases = [
    { width: 1280, height: 720, scale: 1 },
    { width: 1000, height: 900, scale: 2 },      // a screen taller than 4:3
  ];
  for (const { width, height, scale } of share(cases)) {
    await t.test(`${width} x ${height} at ${scale}`, async (t) => {
      const page = await openPage(t, '?seed=1&pause_at=30', { viewport: { width, height }, scale });
      await waitForPhase(page, 'paused', 30);
      await page.getByRole('button', { name: 'Full screen' }).click();
      await page.waitForFunction(() => document.fullscreenElement?.id === 'stage', null, { timeout: WAIT_MS });
      await afterFullScreenChange(page);
      const boxes = await pageBoxes(page);
      const text = JSON.stringify(boxes);
      assertScreenShape(boxes);
      const room = { width: Math.floor(boxes.viewport.width * scale), height: Math.floor(boxes.viewport.height * scale) };
      assert.ok(boxes.device.width <= room.width && boxes.device.height <= room.height, `too large: ${text}`);
      assert.ok(boxes.device.width > room.width - 4 || boxes.device.height > room.height - 3,
                `not the largest: ${text}`);
      assert.ok(Math.abs(boxes.screen.left * 2 + boxes.screen.width - boxes.viewport.width) <= 1 &&
                Math.abs(boxes.screen.top * 2 + boxes.screen.height - boxes.viewport.height) <= 1,
                `not in the middle: ${text}`);
      // The click was the button's, and Escape, which leaves full screen, is
      // the browser's: neither is the demo's key.
      await page.keyboard.press('Escape');
      await page.evaluate(() => window.vornikalo.resume());
      await page.waitForFunction(() => window.vornikalo.status().frame >= 36, null, { timeout: WAIT_MS });
      assert.equal((await status(page)).phase, 'running');
      // Back on the page, the screen beside its text again.
      await page.evaluate(() => document.exitFullscreen());
      await page.waitForFunction(() => document.fullscreenElement === null, null, { timeout: WAIT_MS });
      await afterFullScreenChange(page);
      const back = await pageBoxes(page);
      assertScreenShape(back);
      assertFitsViewport(back);
    });
  }
});

pageTest('keyboard', 1, 'a keyboard reaches the named controls in turn', async (t) => {
  const page = await openPage(t, '?seed=7&pause_at=20');
  await waitForPhase(page, 'paused', 20);
  const reached = [];
  for (let i = 0; i < 3; ++i) {
    await page.keyboard.press('Tab');
    reached.push(await page.evaluate(() => document.activeElement.textContent));
  }
  assert.deepEqual(reached, ['Stop', 'Full screen', 'a link to this snowfall']);
  for (const name of ['Stop', 'Full screen'])
    assert.equal(await page.getByRole('button', { name }).isVisible(), true, name);
  // The end offers Play again, focused.
  await page.getByRole('button', { name: 'Stop' }).click();
  await page.evaluate(() => window.vornikalo.resume());
  await waitForPhase(page, 'ended');
  assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Play again');
  assert.equal(await page.getByRole('button', { name: 'Stop' }).isVisible(), false);
  // The text screen is an 80-column console: the notice after its tab stands
  // at the ninth column (about: the font's cells may be a little narrower
  // than a column), whatever the alignment of the page's own text. (The
  // ended page shows its last picture; the text screen is shown for this.)
  const column = await page.evaluate(() => {
    document.getElementById('screen').className = 'text-mode';
    const screen = document.getElementById('screen').getBoundingClientRect();
    const text = [...document.getElementById('text-screen').childNodes].find((node) => node.data.includes('L'));
    const range = document.createRange();
    range.setStart(text, text.data.indexOf('L'));
    range.setEnd(text, text.data.indexOf('L') + 1);
    return (range.getBoundingClientRect().left - screen.left) / (screen.width / 80);
  });
  assert.ok(column > 6 && column < 8.5, `the notice starts ${column} columns from the left`);
});

// Pictures of the page for a person to look at; each is also checked for
// what can be measured: the largest picture that fits beside the text.
pageTest('sizes', 4, 'the page at desktop and phone sizes', async (t) => {
  const phone = { scale: 3, options: { isMobile: true, hasTouch: true } };
  const cases = [
    { name: 'desktop-1920x1080', viewport: { width: 1920, height: 1080 }, atLeast: 1200, says: /key or a click/ },
    { name: 'desktop-1280x720', viewport: { width: 1280, height: 720 }, atLeast: 760, says: /key or a click/ },
    { name: 'phone-portrait', viewport: { width: 390, height: 844 }, ...phone, atLeast: 360, says: /tap/i },
    { name: 'phone-landscape', viewport: { width: 844, height: 390 }, ...phone, atLeast: 440, says: /tap/i },
  ];
  mkdirSync(SCREENSHOTS, { recursive: true });
  for (const { name, viewport, scale = 1, options = {}, atLeast, says } of share(cases)) {
    await t.test(name, async (t) => {
      // Running again after frame 120, with the band and a greeting on the
      // picture and the running demo's status line.
      const page = await openPage(t, '?seed=1&pause_at=120', { viewport, scale, options });
      await waitForPhase(page, 'paused', 120);
      await page.evaluate(() => window.vornikalo.resume());
      await page.waitForFunction(() => window.vornikalo.status().frame >= 122, null, { timeout: WAIT_MS });
      await page.screenshot({ path: path.join(SCREENSHOTS, name + '.png') });
      const boxes = await pageBoxes(page);
      assertScreenShape(boxes);
      assertFitsViewport(boxes);
      assert.ok(boxes.screen.width >= atLeast, `the screen is ${boxes.screen.width} wide: ${JSON.stringify(boxes)}`);
      assert.match(await page.textContent('#status'), says);
    });
  }
});

pageTest('no-script', 1, 'without JavaScript the page shows its title and says that it needs JavaScript', async (t) => {
  const page = await openPage(t, '', { options: { javaScriptEnabled: false } });
  const text = (await page.innerText('body')).trim();
  assert.match(text, /^Vornikalo 99\n/);
  assert.match(text, /\nThe demo needs JavaScript and WebAssembly, which this browser has turned off or does not have\.$/);
  for (const hidden of ['#stage', '#panel', '#full-screen'])
    assert.equal(await page.isVisible(hidden), false, hidden);
});

// The site's files: index.html and vornikalo.html by their own names, every
// other file as stem.<the first 12 hex digits of its SHA-256>.ext.
function siteFiles() {
  const names = readdirSync(SITE);
  const files = names.filter((name) => !name.endsWith('.gz')).sort();
  const hashed = new Map();
  for (const name of files) {
    if (name === 'index.html' || name === 'vornikalo.html') continue;
    const match = /^([a-z-]+)\.([0-9a-f]{12})\.([a-z]+)$/.exec(name);
    assert.ok(match, `${name} is not named by its hash`);
    const digest = createHash('sha256').update(readFileSync(path.join(SITE, name))).digest('hex');
    assert.equal(match[2], digest.slice(0, 12), `${name} is not named by its content's hash`);
    hashed.set(`${match[1]}.${match[3]}`, name);
  }
  return { names, files, hashed };
}

pageTest('site-files', 1, 'the site\'s files are named by their content, each with a gzip-compressed copy', () => {
  const { names, files, hashed } = siteFiles();
  assert.deepEqual([...hashed.keys()].sort(), ['icon.png', 'page.js', 'share.png', 'style.css', 'touch-icon.png',
                                               'vornikalo-gif.js', 'vornikalo.data', 'vornikalo.js', 'vornikalo.wasm']);
  assert.deepEqual(names.filter((name) => name.endsWith('.gz')).sort(), files.map((name) => name + '.gz'));
  for (const name of files)
    assert.ok(gunzipSync(readFileSync(path.join(SITE, name + '.gz'))).equals(readFileSync(path.join(SITE, name))),
              `${name}.gz holds other bytes`);
  // index.html names every other file, by its hashed name.
  const index = readFileSync(path.join(SITE, 'index.html'), 'utf8');
  for (const name of hashed.values()) assert.ok(index.includes(`"${name}"`), `index.html does not name ${name}`);
});

// What a site that links the page shows: its description, title, picture
// and icon, from the page's head.
async function shareTags(page) {
  return page.evaluate(() => {
    const meta = (key) => document.querySelector(`meta[name="${key}"], meta[property="${key}"]`)?.content ?? null;
    return {
      description: meta('description'), title: meta('og:title'), ogDescription: meta('og:description'),
      image: meta('og:image'), imageSize: [meta('og:image:width'), meta('og:image:height')],
      card: meta('twitter:card'), icon: document.querySelector('link[rel="icon"]')?.href ?? null,
      touchIcon: document.querySelector('link[rel="apple-touch-icon"]')?.href ?? null,
    };
  });
}

// The size of a PNG file, from its header.
function pngSize(bytes) {
  assert.ok(bytes.subarray(1, 4).toString() === 'PNG', 'not a PNG file');
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

pageTest('share-tags', 1, 'the page has a description, share tags with a picture of the demo and an icon', async (t) => {
  const { hashed } = siteFiles();
  const cases = [
    { name: 'the served page', address: '?seed=1&pause_at=0', iconSize: [32, 32] },
    { name: 'the one-file page', address: oneFileAddress('?seed=1&pause_at=0'), iconSize: [32, 32], oneFile: true },
  ];
  for (const { name, address, iconSize, oneFile = false } of cases) {
    await t.test(name, async (t) => {
      const page = await openPage(t, address);
      await waitForPhase(page, 'paused', 0);
      const tags = await shareTags(page);
      assert.match(tags.description, /winter demo/);
      assert.equal(tags.title, 'Vornikalo 99');
      assert.match(tags.ogDescription, /winter demo/);
      assert.equal(tags.card, 'summary_large_image');
      // The picture, relative to the page: the capture tool's frame at 4:3.
      assert.equal(tags.image, hashed.get('share.png'));
      const picture = readFileSync(path.join(SITE, tags.image));
      assert.deepEqual(pngSize(picture), tags.imageSize.map(Number));
      assert.deepEqual(tags.imageSize, ['1600', '1200']);
      const icon = oneFile ? Buffer.from(tags.icon.slice(tags.icon.indexOf(',') + 1), 'base64')
                           : readFileSync(path.join(SITE, path.basename(new URL(tags.icon).pathname)));
      if (oneFile) assert.match(tags.icon, /^data:image\/png;base64,/);
      assert.deepEqual(pngSize(icon), iconSize);
      if (!oneFile) assert.deepEqual(pngSize(readFileSync(path.join(SITE, path.basename(tags.touchIcon)))), [192, 192]);
    });
  }
});

pageTest('validator', 1, 'both pages pass the HTML validator', () => {
  const validator = path.join(process.env.VORNIKALO_NODE_PREFIX ?? '.', 'node_modules', 'html-validate', 'bin',
                              'html-validate.mjs');
  const result = spawnSync(process.execPath, [validator, '--config', path.join(import.meta.dirname, 'htmlvalidate.json'),
                           path.join(SITE, 'index.html'), path.join(SITE, 'vornikalo.html')], { encoding: 'utf8' });
  assert.equal(result.status, 0, result.stdout + result.stderr);
});

// The Content-Security-Policy headers that docs/web.md gives for each form.
const CSP = {
  separate: "default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; img-src 'self'; " +
            "connect-src 'self'; worker-src 'self' blob:; base-uri 'none'; form-action 'none'; frame-ancestors 'self'",
  oneFile: "default-src 'none'; script-src 'unsafe-inline' 'wasm-unsafe-eval'; style-src 'unsafe-inline'; " +
           "img-src 'self' data:; connect-src data:; worker-src blob:; base-uri 'none'; form-action 'none'; frame-ancestors 'self'",
};

pageTest('csp', 1, 'each form plays under the Content-Security-Policy the docs give for it', async (t) => {
  const cases = [
    { name: 'the page in separate files', address: '?seed=1&pause_at=30', policy: CSP.separate },
    { name: 'the page in one file', address: 'vornikalo.html?seed=1&pause_at=30', policy: CSP.oneFile },
    // A site that allows no workers gets the picture drawn by the page's script.
    { name: 'the page in separate files without workers', address: '?seed=1&pause_at=30',
      policy: CSP.separate.replace("worker-src 'self' blob:", "worker-src 'none'"), renderer: '2d',
      violations: ["worker-src blob"] },
  ];
  for (const { name, address, policy, renderer = 'webgl2', violations = [] } of cases) {
    await t.test(name, async (t) => {
      const serve = async (route) => {
        const response = await route.fetch();
        await route.fulfill({ response, headers: { ...response.headers(), 'content-security-policy': policy } });
      };
      const initScript = () => {
        window.violations = [];
        document.addEventListener('securitypolicyviolation',
                                  (event) => window.violations.push(`${event.violatedDirective} ${event.blockedURI}`));
      };
      const page = await openPage(t, address, { serve, initScript });
      const s = await waitForPhase(page, 'paused', 30);
      assert.equal(s.renderer, renderer);
      await assertPictureIs(page, capturePicture('1', 30), `${name} under its policy`);
      assert.deepEqual(await page.evaluate(() => window.violations), violations);
    });
  }
});

// The GIF the page saves of the run just seen is the capture tool's GIF of
// the same seed and key, byte for byte.
pageTest('gif', 2, 'Save a GIF saves the capture tool\'s GIF of the run just seen', async (t) => {
  const cases = [
    { name: 'the served page, a key', address: '?seed=7&pause_at=20', seed: '7', keyAt: 21 },
    { name: 'the one-file page from disk, the Stop button', address: oneFileAddress('?seed=18446744073709551615&pause_at=40'),
      seed: '18446744073709551615', keyAt: 41, stop: true },
  ];
  for (const { name, address, seed, keyAt, stop = false } of share(cases)) {
    await t.test(name, async (t) => {
      const page = await openPage(t, address);
      await waitForPhase(page, 'paused', keyAt - 1);
      assert.equal(await page.isVisible('#save-gif'), false);
      if (stop) await page.click('#stop');
      else await page.keyboard.press('x');
      await page.evaluate(() => window.vornikalo.resume());
      await waitForPhase(page, 'ended');
      const downloaded = page.waitForEvent('download', { timeout: WAIT_MS });
      await page.click('#save-gif');
      const download = await downloaded;
      assert.equal(download.suggestedFilename(), `vornikalo-seed-${seed}-key-${keyAt}.gif`);
      const saved = path.join(TEMP, `page-${seed}.gif`);
      await download.saveAs(saved);
      const expected = path.join(TEMP, `capture-${seed}.gif`);
      execFileSync(CAPTURE, ['--assets', ASSETS, '--seed', seed, '--key-at', String(keyAt), '--gif', expected],
                   { stdio: ['ignore', 'ignore', 'pipe'] });
      const [ours, theirs] = [readFileSync(saved), readFileSync(expected)];
      assert.ok(ours.equals(theirs), `the page's GIF (${ours.length} bytes) is not the capture tool's (${theirs.length} bytes)`);
      await page.waitForFunction(() => /^Saved /.test(document.getElementById('gif-status').textContent), null,
                                 { timeout: WAIT_MS });
    });
  }
});

// A phone in Chromium's emulation: what a finger can reach, a tap ends the
// run, and Play again starts a new one.
pageTest('phone', 1, 'on a phone the targets are large enough, a tap ends the demo and Play again plays it again',
         async (t) => {
  const page = await openPage(t, '?seed=7&pause_at=20', {
    viewport: { width: 390, height: 844 }, scale: 3, options: { isMobile: true, hasTouch: true } });
  await waitForPhase(page, 'paused', 20);
  // Every control shown, a link included, is at least 44 x 44 CSS pixels.
  const targets = () => page.evaluate(() => [...document.querySelectorAll('button, a[href]')]
    .filter((element) => element.checkVisibility())
    .map((element) => {
      const box = element.getBoundingClientRect();
      return { name: element.textContent, width: box.width, height: box.height };
    }));
  const small = (list) => list.filter(({ width, height }) => width < 44 || height < 44);
  const running = await targets();
  assert.deepEqual(running.map(({ name }) => name).sort(), ['Full screen', 'Stop', 'a link to this snowfall']);
  assert.deepEqual(small(running), []);
  await page.tap('#screen');
  await page.evaluate(() => window.vornikalo.resume());
  const s = await waitForPhase(page, 'ended');
  assert.equal(s.frame, 23);
  // The end keeps the last picture on the screen, beside Play again.
  assert.equal(await page.isVisible('#display'), true);
  await assertPictureIs(page, capturePicture('7', 23, 21), 'the last picture after a tap');
  const ended = await targets();
  assert.ok(ended.some(({ name }) => name === 'Play again'), JSON.stringify(ended));
  assert.deepEqual(small(ended), []);
  assert.match(await page.textContent('#seed'), /^7$/);
  assert.equal(new URL(await page.getAttribute('#seed-link', 'href')).search, '?seed=7');
  await page.tap('#play');
  await waitForPhase(page, 'paused', 20);
  await assertPictureIs(page, capturePicture('7', 20), 'frame 20 of the second run');
  await page.evaluate(() => window.vornikalo.resume());
  await page.waitForFunction(() => window.vornikalo.status().frame >= 24, null, { timeout: WAIT_MS });
  assert.equal((await status(page)).phase, 'running');
});

test('the case asked for is one of this file\'s', () => {
  assert.ok(chosen === null || chosenFound, `no case ${chosen?.id}`);
});
