// The web page's main-thread time per frame in headless Chromium, from the
// browser's own trace: the served page plays a whole run of the seed at
// 1920 x 1080 in full screen, and every task of the page's main thread is
// summed per frame (from one frame's timer to the next). The floor beside
// it is an empty frame: a page that waits the same delays after each frame,
// in full screen at the same size, and draws nothing.
//
// usage: node bench/web_frames.mjs SITE_DIR CAPTURE ASSET_FILE NODE_PREFIX [options]
//   --seed N          the run's seed (default 1)
//   --runs N          runs of the page and the floor, one after the other (default 1)
//   --compositing gpu|software   the browser composites on the graphics
//                     card, as a browser with one does (default; here
//                     SwiftShader's, on the processor), or in software
//   --renderer auto|2d  the page's own choice, or its fallback without WebGL 2
//   --frames N        only the first N frames of the run (a quick look; the
//                     figure is a whole run's)
// (bench/web.sh builds the page and the packages and runs it)
import { execFileSync } from 'node:child_process';
import path from 'node:path';

import { launchChromium, requireFrom, serveSite, withoutWebGL2 } from '../tests/web/site_server.mjs';

const [site, capture, assets, prefix, ...rest] = process.argv.slice(2);
const options = { seed: '1', runs: '1', compositing: 'gpu', renderer: 'auto', frames: null };
for (let i = 0; i < rest.length; i += 2) {
  const name = rest[i].replace(/^--/, '');
  if (!(name in options) || rest[i + 1] === undefined) throw new Error(`unknown option or no value: ${rest[i]}`);
  options[name] = rest[i + 1];
}
const { seed } = options;
const runs = Number(options.runs);
// GPU compositing with SwiftShader standing in for the graphics card.
const COMPOSITING_FLAGS = { gpu: ['--ignore-gpu-blocklist', '--enable-unsafe-swiftshader', '--use-angle=swiftshader'],
                            software: ['--disable-gpu-compositing'] };
const { chromium } = requireFrom(prefix, 'playwright-core');
const VIEWPORT = { width: 1920, height: 1080 };

// The capture tool's delay after each frame of the run.
function captureDelays() {
  const out = execFileSync(capture, ['--assets', assets, '--seed', seed, '--crc'], { encoding: 'utf8' });
  const delays = out.trim().split('\n').map((line) => Number(line.split(/\s+/)[3]));
  return options.frames === null ? delays : delays.slice(0, Number(options.frames));
}

// The empty frame: the page's stage in full screen, black, a timer per
// frame that changes nothing.
const EMPTY_PAGE = `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>floor</title>
<style>html,body{margin:0;background:#181818}#stage{width:640px;height:480px;background:#000}
#stage:fullscreen{width:100%;height:100%}</style></head><body><div id="stage"></div>
<button id="full-screen" type="button">Full screen</button>
<script>
document.getElementById('full-screen').addEventListener('click', () => document.getElementById('stage').requestFullscreen());
window.play = (delays) => new Promise((resolve) => {
  let frame = 0;
  const next = () => {
    if (frame === delays.length) { resolve(); return; }
    setTimeout(next, delays[frame++]);
  };
  next();
});
</script></body></html>`;

// The page's main thread in the trace: the renderer main thread with the most timer fires.
function mainThreadEvents(events) {
  const names = new Map();
  for (const e of events)
    if (e.ph === 'M' && e.name === 'thread_name' && e.args.name === 'CrRendererMain') names.set(`${e.pid}:${e.tid}`, true);
  const fires = new Map();
  for (const e of events) {
    const key = `${e.pid}:${e.tid}`;
    if (e.name === 'TimerFire' && names.has(key)) fires.set(key, (fires.get(key) ?? 0) + 1);
  }
  const [main] = [...fires.entries()].sort((a, b) => b[1] - a[1])[0];
  return events.filter((e) => `${e.pid}:${e.tid}` === main);
}

// Main-thread time of each frame, in ms: the tasks that start from one
// timer fire up to the next (the last frame's up to the end of the trace).
function frameTimes(events) {
  const main = mainThreadEvents(events);
  const tasks = main.filter((e) => e.ph === 'X' && (e.name === 'ThreadControllerImpl::RunTask' || e.name === 'RunTask'))
    .sort((a, b) => a.ts - b.ts);
  // Top-level tasks only: a task inside another's time is part of it.
  const top = [];
  for (const task of tasks)
    if (top.length === 0 || task.ts >= top.at(-1).ts + top.at(-1).dur) top.push(task);
  const fires = main.filter((e) => e.name === 'TimerFire').map((e) => e.ts).sort((a, b) => a - b);
  if (process.env.WEB_FRAMES_BREAKDOWN) {
    // Where the time goes: each event name's total over the frames (nested events counted in their own name too).
    const byName = new Map();
    for (const e of main) if (e.ph === 'X' && e.ts >= fires[0]) byName.set(e.name, (byName.get(e.name) ?? 0) + e.dur / 1000);
    for (const [name, total] of [...byName.entries()].sort((a, b) => b[1] - a[1]).slice(0, 25))
      console.log(`    ${name.padEnd(40)} ${(total / fires.length).toFixed(3)} ms a frame`);
  }
  const times = new Array(fires.length).fill(0);
  let frame = -1;
  for (const task of top) {
    while (frame + 1 < fires.length && fires[frame + 1] < task.ts + task.dur) ++frame;
    if (frame >= 0) times[frame] += task.dur / 1000;
  }
  return times;
}

async function traced(page, act) {
  const session = await page.context().newCDPSession(page);
  const events = [];
  session.on('Tracing.dataCollected', ({ value }) => events.push(...value));
  const complete = new Promise((resolve) => session.once('Tracing.tracingComplete', resolve));
  await session.send('Tracing.start', {
    transferMode: 'ReportEvents',
    traceConfig: { includedCategories: ['toplevel', 'devtools.timeline', ...(process.env.WEB_FRAMES_BREAKDOWN ? ['v8', 'blink', 'cc', 'gpu'] : [])],
                   excludedCategories: ['*'] },
  });
  await act();
  await session.send('Tracing.end');
  await complete;
  return frameTimes(events);
}

function summary(times) {
  const sorted = [...times].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  const mean = times.reduce((a, b) => a + b, 0) / times.length;
  return { frames: times.length, median: at(0.5), p10: at(0.1), p90: at(0.9), mean };
}

const delays = captureDelays();
const server = await serveSite(path.resolve(site));
const origin = `http://127.0.0.1:${server.address().port}`;
const browser = await launchChromium(chromium, COMPOSITING_FLAGS[options.compositing]);
const context = await browser.newContext({ viewport: VIEWPORT });
if (options.renderer === '2d') await context.addInitScript(withoutWebGL2);
const page = await context.newPage();
const waitOptions = { timeout: 600_000, polling: 500 };

// Waits for the page's status line to say what matches; no timer of the
// test's runs in the page meanwhile, which would count as a frame.
function statusSays(page, pattern) {
  return page.evaluate((source) => new Promise((resolve) => {
    const status = document.getElementById('status');
    const check = () => { if (new RegExp(source).test(status.textContent)) resolve(); };
    new MutationObserver(check).observe(status, { childList: true, subtree: true, characterData: true });
    check();
  }), pattern.source);
}

const rows = [];
for (let run = 0; run < runs; ++run) {
  // The whole run from a pause at its first frame; or, for a quick look,
  // the frames up to a pause at frame N.
  const pauseAt = options.frames === null ? 0 : Number(options.frames);
  await page.goto(`${origin}/?seed=${seed}&pause_at=${pauseAt}`);
  await page.waitForFunction(() => window.vornikalo.status().frame >= 0, null, waitOptions);
  await page.click('#full-screen');
  await page.waitForFunction(() => document.fullscreenElement?.id === 'stage', null, waitOptions);
  const info = await page.evaluate(() => ({ display: Object.values(window.vornikalo.status().display ?? {}),
                                            renderer: window.vornikalo.status().renderer ?? '2d' }));
  const demo = summary((await traced(page, async () => {
    if (options.frames === null) {
      await page.evaluate(() => window.vornikalo.resume());
      await statusSays(page, /has ended/);
    } else {
      await statusSays(page, /^Paused/);
    }
  })).slice(1));  // the first is the frame under way when the trace began

  await page.route(`${origin}/floor.html`, (route) => route.fulfill({ contentType: 'text/html', body: EMPTY_PAGE }));
  await page.goto(`${origin}/floor.html`);
  await page.click('#full-screen');
  await page.waitForFunction(() => document.fullscreenElement?.id === 'stage', null, waitOptions);
  const floor = summary(await traced(page, async () => {
    await page.evaluate((delays) => window.play(delays), delays);
  }));
  rows.push({ run, demo, floor, ...info });
  const ms = (x) => x.toFixed(3);
  console.log(`run ${run}: seed ${seed}, ${VIEWPORT.width} x ${VIEWPORT.height} full screen, display canvas ` +
              `${info.display.join(' x ')}, ${info.renderer}, ${options.compositing} compositing`);
  console.log(`  page : ${demo.frames} frames, main thread per frame median ${ms(demo.median)} ms ` +
              `(p10 ${ms(demo.p10)}, p90 ${ms(demo.p90)}, mean ${ms(demo.mean)})`);
  console.log(`  floor: ${floor.frames} empty frames, median ${ms(floor.median)} ms ` +
              `(p10 ${ms(floor.p10)}, p90 ${ms(floor.p90)}, mean ${ms(floor.mean)})`);
  console.log(`  page - floor: median ${ms(demo.median - floor.median)} ms`);
}
await browser.close();
server.close();
