// The web page's main-thread time per frame in headless Chromium, from the
// browser's own trace: the served page plays a whole run of the seed at
// 1920 x 1080 in full screen, and every task of the page's main thread is
// summed per frame (from one frame's timer to the next). The floor beside
// it is an empty frame: a page that waits the same delays after each frame,
// in full screen at the same size, and draws nothing.
//
// usage: node bench/web_frames.mjs SITE_DIR CAPTURE ASSET_FILE NODE_PREFIX [SEED [RUNS]]
// (bench/web.sh builds the page and the packages and runs it)
import { execFileSync } from 'node:child_process';
import path from 'node:path';

import { launchChromium, requireFrom, serveSite } from '../tests/web/site_server.mjs';

const [site, capture, assets, prefix, seed = '1', runs = '1'] = process.argv.slice(2);
const { chromium } = requireFrom(prefix, 'playwright-core');
const VIEWPORT = { width: 1920, height: 1080 };

// The capture tool's delay after each frame of the run.
function captureDelays() {
  const out = execFileSync(capture, ['--assets', assets, '--seed', seed, '--crc'], { encoding: 'utf8' });
  return out.trim().split('\n').map((line) => Number(line.split(/\s+/)[3]));
}

// The empty frame: the page's stage in full screen, black, a timer per
// frame that changes nothing.
const EMPTY_PAGE = `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>floor</title>
<style>html,body{margin:0;background:#181818}#stage{width:640px;height:480px;background:#000}
#stage:fullscreen{width:100%;height:100%}</style></head><body><div id="stage"></div>
<button id="full-screen" type="button">Full screen</button>
<script>
window.phase = 'ready';
document.getElementById('full-screen').addEventListener('click', () => document.getElementById('stage').requestFullscreen());
window.play = (delays) => {
  window.phase = 'running';
  let frame = 0;
  const next = () => {
    if (frame === delays.length) { window.phase = 'ended'; return; }
    setTimeout(next, delays[frame++]);
  };
  next();
};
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
    traceConfig: { includedCategories: ['toplevel', 'devtools.timeline'], excludedCategories: ['*'] },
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
const browser = await launchChromium(chromium);
const page = await (await browser.newContext({ viewport: VIEWPORT })).newPage();
const waitOptions = { timeout: 600_000, polling: 500 };

const rows = [];
for (let run = 0; run < Number(runs); ++run) {
  await page.goto(`${origin}/?seed=${seed}&pause_at=0`);
  await page.waitForFunction(() => window.vornikalo.status().phase === 'paused', null, waitOptions);
  await page.click('#full-screen');
  await page.waitForFunction(() => document.fullscreenElement?.id === 'stage', null, waitOptions);
  const info = await page.evaluate(() => ({ display: [document.getElementById('display').width,
                                                       document.getElementById('display').height],
                                            renderer: window.vornikalo.status().renderer ?? '2d' }));
  const demo = summary((await traced(page, async () => {
    await page.evaluate(() => window.vornikalo.resume());
    await page.waitForFunction(() => window.vornikalo.status().phase === 'ended', null, waitOptions);
  })).slice(1));  // the first is the wait at the pause

  await page.route(`${origin}/floor.html`, (route) => route.fulfill({ contentType: 'text/html', body: EMPTY_PAGE }));
  await page.goto(`${origin}/floor.html`);
  await page.click('#full-screen');
  await page.waitForFunction(() => document.fullscreenElement?.id === 'stage', null, waitOptions);
  const floor = summary(await traced(page, async () => {
    await page.evaluate((delays) => window.play(delays), delays);
    await page.waitForFunction(() => window.phase === 'ended', null, waitOptions);
  }));
  rows.push({ run, demo, floor, ...info });
  const ms = (x) => x.toFixed(3);
  console.log(`run ${run}: seed ${seed}, ${VIEWPORT.width} x ${VIEWPORT.height} full screen, display canvas ` +
              `${info.display.join(' x ')}, ${info.renderer}`);
  console.log(`  page : ${demo.frames} frames, main thread per frame median ${ms(demo.median)} ms ` +
              `(p10 ${ms(demo.p10)}, p90 ${ms(demo.p90)}, mean ${ms(demo.mean)})`);
  console.log(`  floor: ${floor.frames} empty frames, median ${ms(floor.median)} ms ` +
              `(p10 ${ms(floor.p10)}, p90 ${ms(floor.p90)}, mean ${ms(floor.mean)})`);
  console.log(`  page - floor: median ${ms(demo.median - floor.median)} ms`);
}
await browser.close();
server.close();
