// Plays the web page in headless Chromium and holds it to the capture tool:
// a frame's content depends only on the seed and the key, so the page's
// 320 x 200 picture of frame N must equal the capture tool's picture of
// frame N, pixel for pixel, whatever the browser's timing.
//
// Environment (tests/web/run.sh sets it):
//   VORNIKALO_SITE     the built page (tools/build-web.sh: <build>/site)
//   VORNIKALO_CAPTURE  the capture tool
//   VORNIKALO_ASSETS   the asset file that the page packages
//   VORNIKALO_OUT      a folder for pictures of a failed comparison
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { accessSync, constants, mkdirSync, mkdtempSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

import { readPalettePng } from './png.mjs';

const SITE = path.resolve(process.env.VORNIKALO_SITE ?? '');
const CAPTURE = process.env.VORNIKALO_CAPTURE;
const ASSETS = process.env.VORNIKALO_ASSETS;
const OUT = process.env.VORNIKALO_OUT ?? mkdtempSync(path.join(tmpdir(), 'vornikalo-web-'));
const WIDTH = 320;
const HEIGHT = 200;
const WAIT_MS = 90_000;

const CONTENT_TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
};

function findOnPath(name) {
  for (const dir of (process.env.PATH ?? '').split(path.delimiter)) {
    const candidate = path.join(dir, name);
    try {
      accessSync(candidate, constants.X_OK);
      return candidate;
    } catch {
      // not in this folder
    }
  }
  throw new Error(`${name} is not on PATH`);
}

// Serves the site folder and nothing outside it.
function serveSite() {
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    const file = path.join(SITE, name === '/' ? 'index.html' : name);
    const type = CONTENT_TYPES[path.extname(file)];
    if (!file.startsWith(SITE + path.sep) || type === undefined || !statSync(file, { throwIfNoEntry: false })?.isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': type }).end(readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

let server;
let origin;
let browser;

before(async () => {
  server = await serveSite();
  origin = `http://127.0.0.1:${server.address().port}`;
  browser = await chromium.launch({
    executablePath: findOnPath('chromium'),
    headless: true,
    // Playwright adds --no-sandbox unless the sandbox is asked for; root has none.
    chromiumSandbox: process.getuid() !== 0,
    args: ['--disable-gpu', '--disable-background-networking', '--disable-component-update',
           '--disable-sync', '--no-first-run'],
  });
});

after(async () => {
  await browser?.close();
  server?.close();
});

// Opens the page at query; closing it checks that it asked no other host for
// anything and raised no error (unless errors are expected). serve, if
// given, answers the requests for the page's files in place of the server.
async function openPage(t, query, { viewport = { width: 1100, height: 900 }, scale = 1, serve = null,
                                    errorsExpected = false } = {}) {
  const context = await browser.newContext({ viewport, deviceScaleFactor: scale });
  const page = await context.newPage();
  if (serve !== null) await page.route(origin + '/**', serve);
  const foreign = [];
  const errors = [];
  page.on('request', (request) => {
    const url = request.url();
    if (!url.startsWith(origin + '/') && !url.startsWith('data:')) foreign.push(url);
  });
  page.on('pageerror', (error) => errors.push(String(error)));
  t.after(async () => {
    await context.close();
    assert.deepEqual(foreign, [], 'the page asked other hosts');
    if (!errorsExpected) assert.deepEqual(errors, [], 'the page raised errors');
  });
  await page.goto(origin + '/' + query);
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
    const dir = mkdtempSync(path.join(tmpdir(), 'vornikalo-capture-'));
    const args = ['--assets', ASSETS, '--seed', seed, '--png', dir, '--frames', String(frame)];
    if (keyAt !== null) args.push('--key-at', String(keyAt));
    execFileSync(CAPTURE, args, { stdio: ['ignore', 'ignore', 'pipe'] });
    const file = path.join(dir, `frame_${String(frame).padStart(3, '0')}.png`);
    captured.set(key, { file, ...readPalettePng(file) });
  }
  return captured.get(key);
}

function pictureRgba(page) {
  return page.evaluate(() => Array.from(
    document.getElementById('picture').getContext('2d').getImageData(0, 0, 320, 200).data));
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

test('a frame in the page is the capture tool\'s frame, pixel for pixel', async (t) => {
  const cases = [
    { seed: '1', frame: 0 },
    { seed: '1', frame: 120 },                      // band, messages and camera moves under way
    { seed: '18446744073709551615', frame: 45 },    // the largest seed crosses into the page whole
  ];
  for (const { seed, frame } of cases) {
    await t.test(`seed ${seed}, frame ${frame}`, async (t) => {
      const page = await openPage(t, `?seed=${seed}&pause_at=${frame}`);
      const s = await waitForPhase(page, 'paused', frame);
      assert.equal(s.seed, seed);
      await assertPictureIs(page, capturePicture(seed, frame), `seed ${seed} frame ${frame}`);
    });
  }
});

test('a key or a click ends the demo two frames after the frame that notices it', async (t) => {
  const cases = [
    { name: 'a key', act: (page) => page.keyboard.press('x') },
    { name: 'the space bar', act: (page) => page.keyboard.press(' ') },
    { name: 'a click on the picture', act: (page) => page.click('#screen') },
  ];
  for (const { name, act } of cases) {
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
      assert.equal(await page.isVisible('#play-again'), true);
      assert.equal(await page.evaluate(() => document.activeElement.id), 'play-again');
    });
  }
});

test('the start-up notice is painted on the text screen before the picture', async (t) => {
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

test('a modifier key alone is no key press', async (t) => {
  const page = await openPage(t, '?seed=7&pause_at=20');
  await waitForPhase(page, 'paused', 20);
  await page.keyboard.press('Shift');
  await page.keyboard.press('Control');
  await page.evaluate(() => window.vornikalo.resume());
  await page.waitForFunction(() => window.vornikalo.status().frame >= 26, null, { timeout: WAIT_MS });
  assert.equal((await status(page)).phase, 'running');
});

test('play again runs the demo afresh from the start', async (t) => {
  const page = await openPage(t, '?seed=7&pause_at=20');
  await waitForPhase(page, 'paused', 20);
  await page.keyboard.press('Enter');
  await page.evaluate(() => window.vornikalo.resume());
  await waitForPhase(page, 'ended');
  // Enter on the focused button: the key that starts the run is not its key.
  await page.keyboard.press('Enter');
  const s = await waitForPhase(page, 'paused', 20);
  assert.equal(s.seed, '7');
  assert.equal(await page.isVisible('#play-again'), false);
  await assertPictureIs(page, capturePicture('7', 20), 'second run frame 20');
  await page.evaluate(() => window.vornikalo.resume());
  await page.waitForFunction(() => window.vornikalo.status().frame >= 24, null, { timeout: WAIT_MS });
  assert.equal((await status(page)).phase, 'running');
});

test('the seed comes from the address when it is a whole number, else from the clock', async (t) => {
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
  for (const { text, seed } of cases) {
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

test('the screen is 4:3 and built of whole-pixel blocks', async (t) => {
  const cases = [
    { width: 1100, height: 900, scale: 1 },
    { width: 1100, height: 900, scale: 2 },
    { width: 700, height: 1000, scale: 1.25 },
    { width: 300, height: 400, scale: 1 },     // narrower than 320: scaled down
  ];
  for (const { width, height, scale } of cases) {
    await t.test(`${width} x ${height} at ${scale}`, async (t) => {
      const page = await openPage(t, '?seed=1&pause_at=0', { viewport: { width, height }, scale });
      await waitForPhase(page, 'paused', 0);
      const box = await page.evaluate(() => {
        const screen = document.getElementById('screen').getBoundingClientRect();
        const display = document.getElementById('display');
        return { width: screen.width * devicePixelRatio, height: screen.height * devicePixelRatio,
                 canvasWidth: display.width, canvasHeight: display.height, pageWidth: innerWidth };
      });
      assert.ok(Math.abs(box.width * 3 - box.height * 4) <= 4, `not 4:3: ${JSON.stringify(box)}`);
      assert.ok(box.width <= box.pageWidth * scale);
      if (box.width >= 320) assert.equal(Math.round(box.width) % 320, 0, `not whole blocks: ${JSON.stringify(box)}`);
      assert.equal(box.canvasWidth % WIDTH, 0);
      assert.equal(box.canvasHeight % HEIGHT, 0);
      assert.ok(box.canvasWidth >= box.width - 0.5 && box.canvasHeight >= box.height - 0.5);
    });
  }
});

test('a page that cannot load or read its asset file says so', async (t) => {
  const cases = [
    {
      name: 'the data file is missing',
      serve: (route) => route.request().url().endsWith('.data') ? route.fulfill({ status: 404 }) : route.continue(),
      status: /could not load the demo/,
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
      screen: /^\tLasketaan\.+\n+vornikalo: cannot read the asset file zizido\.1 .*5000 bytes/,
    },
  ];
  for (const { name, serve, status: statusText, screen } of cases) {
    await t.test(name, async (t) => {
      const page = await openPage(t, '?seed=1', { serve, errorsExpected: true });
      await page.waitForFunction(() => window.vornikalo.status().phase === 'stopped', null, { timeout: WAIT_MS });
      assert.match(await page.textContent('#status'), statusText);
      assert.match(await page.textContent('#text-screen'), screen);
      assert.equal(await page.isVisible('#play-again'), false);
    });
  }
});
