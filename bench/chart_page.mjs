// The chart page's benchmark: velt-host writes a page of 500,000 minute
// bars with five outputs (one of them 0/1 and true on almost every bar)
// and, as the baseline of the same run, one of the 2,605 bars of the
// sample; headless Chromium opens each and this reports the page's size,
// the first frame, a wheel tick, a drag step, the all-bars button and the
// browser's memory. Not a test: the figures go to BENCHMARKS.md.
//
//   node bench/chart_page.mjs build/native/bin/velt-host [folder]
//
// Chromium is the one on PATH (DevTools on 127.0.0.1 only, through
// playwright-core from host/output/chart_page/node_modules).
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.dirname(here);
const { chromium } = createRequire(path.join(root, 'host/output/chart_page/package.json'))('playwright-core');
const [hostArg, folderArg] = process.argv.slice(2);
if (!hostArg) {
  console.error('usage: node bench/chart_page.mjs VELT_HOST [FOLDER]');
  process.exit(2);
}
const host = path.resolve(hostArg);
const folder = folderArg ? path.resolve(folderArg) : fs.mkdtempSync(path.join(os.tmpdir(), 'velt-page-bench-'));
fs.mkdirSync(folder, { recursive: true });
const which = (name) => execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();

const SCRIPT = 'ma20 = MYMACLOSE(20); ma240 = MYMACLOSE(240); vol = MYMVAR(V, 240); typ = HOK(0, 2); higher = HV(0)';
const big = path.join(folder, 'minutes-500000.csv');
if (!fs.existsSync(big)) {
  execFileSync('python3', [path.join(root, 'tests/chart/make_bars.py'), big, '500000', '--minutes']);
}
const cases = [
  { name: 'sample, 2,605 days', bars: path.join(root, 'samples/market/600519.csv') },
  { name: '500,000 minutes', bars: big },
];

function write(c) {
  const file = path.join(folder, path.basename(c.bars, '.csv') + '.html');
  const start = process.hrtime.bigint();
  execFileSync(host, ['chart', c.bars, '-e', SCRIPT, '-o', file], { stdio: ['ignore', 'ignore', 'ignore'] });
  return { file, writeMs: Number(process.hrtime.bigint() - start) / 1e6, bytes: fs.statSync(file).size };
}

// The proportional set size of the browser's processes in MB: all of
// them, and the renderers (the pages' own).
function browserMemory(profile) {
  let kb = 0, renderers = 0;
  for (const pid of fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      const command = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      if (!command.includes(profile)) continue;
      const m = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+)/m);
      if (!m) continue;
      kb += Number(m[1]);
      if (command.includes('--type=renderer')) renderers += Number(m[1]);
    } catch {
      // gone meanwhile
    }
  }
  return { all: kb / 1024, renderers: renderers / 1024 };
}

async function measure(c) {
  const written = write(c);
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'velt-bench-chromium-'));
  const rootUser = typeof process.getuid === 'function' && process.getuid() === 0;
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: which('chromium'), headless: true,
    args: ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', ...(rootUser ? ['--no-sandbox'] : [])],
    viewport: { width: 1280, height: 800 },
  });
  const page = await context.newPage();
  await page.goto(pathToFileURL(written.file).href);
  await page.waitForFunction(() => window.veltChart && window.veltChart.firstFrame !== null, null, { timeout: 60000 });
  const figures = await page.evaluate(async () => {
    const v = window.veltChart, el = v.chart.chartElement(), box = el.getBoundingClientRect();
    const frame = () => new Promise((done) => requestAnimationFrame(done));
    const wheel = async (deltaY) => {
      const t = performance.now();
      el.dispatchEvent(new WheelEvent('wheel', { deltaY, clientX: box.left + 600, clientY: box.top + 200, bubbles: true, cancelable: true }));
      const handled = performance.now() - t;
      await frame();
      return [handled, performance.now() - t];
    };
    const pointer = (type, x) => el.dispatchEvent(new PointerEvent(type, { pointerId: 1, button: 0, pointerType: 'mouse',
      clientX: box.left + x, clientY: box.top + 200, bubbles: true }));
    const out = { firstFrame: v.firstFrame, wheelIn: [], wheelOut: [], drag: [], all: [] };
    for (let k = 0; k < 20; ++k) out.wheelIn.push(await wheel(-100));
    for (let k = 0; k < 40; ++k) out.wheelOut.push(await wheel(100));
    await frame();
    for (let k = 0; k < 3; ++k) {
      v.showLast(426);
      await frame();
      const t = performance.now();
      document.getElementById('show-all').click();
      const handled = performance.now() - t;
      await frame();
      out.all.push([handled, performance.now() - t]);
    }
    v.showLast(426);
    await frame();
    pointer('pointerdown', 300);
    for (let k = 1; k <= 30; ++k) {
      const t = performance.now();
      pointer('pointermove', 300 + 10 * k);
      const handled = performance.now() - t;
      await frame();
      out.drag.push([handled, performance.now() - t]);
    }
    pointer('pointerup', 600);
    await frame();
    out.points = v.candles.data().length;
    return out;
  });
  const cdp = await context.newCDPSession(page);
  await cdp.send('HeapProfiler.collectGarbage');
  await cdp.send('Performance.enable');
  const heap = ((await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'JSHeapUsedSize') || {}).value;
  const memory = browserMemory(profile);
  await context.close();
  fs.rmSync(profile, { recursive: true, force: true });
  return { ...written, ...figures, heapMB: heap / 1048576, memoryMB: memory.all, rendererMB: memory.renderers };
}

const stat = (pairs, at) => {
  const values = pairs.map((p) => p[at]).sort((a, b) => a - b);
  return `${values[values.length >> 1].toFixed(1)} / ${values[values.length - 1].toFixed(1)}`;
};
const results = [];
for (const c of cases) results.push({ name: c.name, ...(await measure(c)) });
console.log('| page | size | written in | first frame | wheel tick | drag step | all bars | points given | JS heap | page process | browser, all processes |');
console.log('|---|---|---|---|---|---|---|---|---|---|---|');
for (const r of results) {
  console.log(`| ${r.name} | ${(r.bytes / 1e6).toFixed(2)} MB | ${(r.writeMs / 1000).toFixed(2)} s | ` +
    `${(r.firstFrame / 1000).toFixed(2)} s | ${stat([...r.wheelIn, ...r.wheelOut], 1)} ms | ${stat(r.drag, 1)} ms | ` +
    `${stat(r.all, 1)} ms | ${r.points} | ${r.heapMB.toFixed(0)} MB | ${r.rendererMB.toFixed(0)} MB | ${r.memoryMB.toFixed(0)} MB |`);
}
console.log('\nwheel, drag and all bars: median / most, from the event to the frame drawn after it ' +
  '(of which the page\'s own work, median: ' + results.map((r) => `${r.name}: wheel ${stat([...r.wheelIn, ...r.wheelOut], 0)} ms, ` +
  `drag ${stat(r.drag, 0)} ms`).join('; ') + ')');
const [base, long] = results;
console.log(`500,000 bars against the sample: first frame x${(long.firstFrame / base.firstFrame).toFixed(2)}, ` +
  `page process x${(long.rendererMB / base.rendererMB).toFixed(2)}, all processes x${(long.memoryMB / base.memoryMB).toFixed(2)}`);
