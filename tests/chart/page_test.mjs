// The interactive chart page in a real browser: velt-host writes pages for
// the samples and made-up markets, headless Chromium opens them, and each
// case checks what a trader would see against what `velt-host run --json`
// gives for the same bars and script.
//
// Environment: VELT_HOST (velt-host), VELT_CHROMIUM (the browser),
// VELT_PAGE_DIR (host/output/chart_page, whose node_modules has playwright-core),
// VELT_BARS (the made-up markets), VELT_SAMPLES, VELT_OUT (a folder for
// pages and screenshots), VELT_SCREENSHOTS (optional: a folder to copy the
// screenshots to, such as docs/images).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { pathToFileURL } from 'node:url';

const env = process.env;
const { chromium } = createRequire(path.join(env.VELT_PAGE_DIR, 'package.json'))('playwright-core');
const OUT = env.VELT_OUT;
fs.mkdirSync(OUT, { recursive: true });

const SAMPLE = path.join(env.VELT_SAMPLES, 'market', '600519.csv');
const SCRIPT = [
  'ma5 = MYMACLOSE(5)',
  'ma20 = MYMACLOSE(20)',
  'vol = MYMVAR(V, 5)',
  'last3 = HII(3)',
  'higher = HV(0)',
  'stored = HIC(60, 1)',
  'once = HIC(3, 30)',
].join('\n');

function host(...args) {
  return execFileSync(env.VELT_HOST, args.map(String), { encoding: 'utf8', maxBuffer: 1 << 30 });
}

// `run --json` for the same bars and script: the rows, and each value's
// text as it stands in the JSON (one row a line), in the table's words:
// blank for null, nan and inf for "NaN" and "Infinity", -0 for -0.0.
const TABLE_WORDS = { null: '', '"NaN"': 'nan', '"Infinity"': 'inf', '"-Infinity"': '-inf', '-0.0': '-0' };
function runJson(bars, script, ...more) {
  const text = host('run', bars, '-e', script, '--json', ...more);
  const parsed = JSON.parse(text);
  const texts = text.split('\n').filter((line) => line.startsWith('{"bar": ')).map((line) => {
    const row = {};
    for (const m of line.matchAll(/"((?:[^"\\]|\\.)*)": ("(?:[^"\\]|\\.)*"|[^,}]+)/g)) {
      const key = JSON.parse('"' + m[1] + '"');
      row[key] = m[2] in TABLE_WORDS ? TABLE_WORDS[m[2]] : m[2].startsWith('"') ? JSON.parse(m[2]) : m[2];
    }
    return row;
  });
  assert.equal(texts.length, parsed.rows.length);
  return { ...parsed, texts };
}

function writePage(name, bars, script, ...more) {
  const file = path.join(OUT, name);
  fs.rmSync(file, { force: true });
  host('chart', bars, '-e', script, '-o', file, ...more);
  return file;
}

let context;
let profile;

before(async () => {
  profile = fs.mkdtempSync(path.join(os.tmpdir(), 'velt-chromium-'));
  // The sandbox needs a user other than root; in a container run as root
  // Chromium starts only without it.
  const root = typeof process.getuid === 'function' && process.getuid() === 0;
  context = await chromium.launchPersistentContext(profile, {
    executablePath: env.VELT_CHROMIUM,
    headless: true,
    chromiumSandbox: true,
    args: ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      ...(root ? ['--no-sandbox'] : [])],
    viewport: { width: 1280, height: 860 },
  });
});

after(async () => {
  if (context) await context.close();
  fs.rmSync(profile, { recursive: true, force: true });
});

// Opens a chart; `problems` collects console errors and warnings, script
// errors, and any request for something other than the file itself.
async function open(file) {
  const page = await context.newPage();
  const problems = [];
  page.on('console', (m) => {
    if (m.type() === 'error' || m.type() === 'warning') problems.push(`console ${m.type()}: ${m.text()}`);
  });
  page.on('pageerror', (e) => problems.push(`script error: ${e.message}`));
  const url = pathToFileURL(file).href;
  await page.route('**/*', (route) => {
    if (route.request().url() === url) return route.continue();
    problems.push(`request: ${route.request().url()}`);
    return route.abort();
  });
  await page.goto(url);
  if (file.endsWith('.html')) await page.waitForFunction(() => window.veltChart !== undefined);
  return { page, problems };
}

// How many pixels of a PNG lie near each colour, counted by the browser.
async function colourCounts(png, colours) {
  const page = await context.newPage();
  try {
    return await page.evaluate(async ({ data, colours }) => {
      const image = new Image();
      image.src = 'data:image/png;base64,' + data;
      await image.decode();
      const canvas = document.createElement('canvas');
      canvas.width = image.width;
      canvas.height = image.height;
      const g = canvas.getContext('2d');
      g.drawImage(image, 0, 0);
      const pixels = g.getImageData(0, 0, image.width, image.height).data;
      const counts = colours.map(() => 0);
      for (let i = 0; i < pixels.length; i += 4) {
        colours.forEach((c, k) => {
          if (Math.abs(pixels[i] - c[0]) + Math.abs(pixels[i + 1] - c[1]) + Math.abs(pixels[i + 2] - c[2]) < 40) {
            ++counts[k];
          }
        });
      }
      return counts;
    }, { data: png.toString('base64'), colours });
  } finally {
    await page.close();
  }
}

function keepScreenshot(png, name) {
  fs.writeFileSync(path.join(OUT, name), png);
  if (env.VELT_SCREENSHOTS) fs.writeFileSync(path.join(env.VELT_SCREENSHOTS, name), png);
}

const UP = [38, 162, 105];
const DOWN = [192, 28, 40];

test('the page holds every bar, the panes and series the script asks for, with the values of run --json', async () => {
  const json = runJson(SAMPLE, SCRIPT);
  const file = writePage('sample.html', SAMPLE, SCRIPT, '--last', 120);
  const { page, problems } = await open(file);
  const got = await page.evaluate(() => {
    const v = window.veltChart;
    const names = new Map([[v.candles, 'candles'], [v.volume, 'volume']]);
    v.outputs.forEach((o) => { if (o.line) names.set(o.line, o.name); });
    v.shades.forEach((s) => names.set(s.series, `ahead ${s.bars}`));
    // Each bar that has a value, by its index: whitespace holds none.
    const index = new Map(v.times.map((t, k) => [t, k]));
    const plain = (s) => s.data().filter((d) => 'open' in d || 'value' in d)
      .map((d) => [index.get(d.time), 'open' in d ? [d.open, d.high, d.low, d.close] : d.value]);
    return {
      panes: v.chart.panes().map((p) => p.getSeries().map((s) => names.get(s))),
      candles: plain(v.candles),
      volume: plain(v.volume),
      lines: Object.fromEntries(v.outputs.filter((o) => o.line).map((o) => [o.name, plain(o.line)])),
      dots: Object.fromEntries(v.outputs.map((o) => [o.name, o.dots.map((d) => v.times.indexOf(d.time))])),
      markers: v.markers.markers().map((m) => [v.times.indexOf(m.time), m.position, m.color]),
      colours: Object.fromEntries(v.outputs.map((o) => [o.name, o.colour])),
      range: v.chart.timeScale().getVisibleLogicalRange(),
      title: document.title,
    };
  });
  await page.close();
  assert.deepEqual(problems, []);
  const rows = json.rows;
  const n = rows.length;
  // HII and HV look ahead to the last bar: every bar shaded once.
  assert.deepEqual(got.panes, [['candles', 'ma5', 'ma20', 'once', `ahead ${n}`], ['volume'], ['vol']]);
  const valued = (value) => rows.flatMap((r, k) => (value(r) === null ? [] : [[k, value(r)]]));
  assert.deepEqual(got.candles, valued((r) => [r.open, r.high, r.low, r.close]));
  assert.deepEqual(got.volume, valued((r) => r.volume));
  for (const name of ['ma5', 'ma20', 'vol', 'once']) {
    assert.deepEqual(got.lines[name], valued((r) => (typeof r[name] === 'number' ? r[name] : null)), name);
  }
  assert.deepEqual(got.dots.once, [rows.findIndex((r) => r.once !== null)]);
  const at = (name) => rows.flatMap((r, k) => (r[name] === 1 ? [k] : []));
  const expected = [
    ...at('last3').map((k) => [k, 'belowBar', got.colours.last3]),
    ...at('higher').map((k) => [k, 'aboveBar', got.colours.higher]),
  ].sort((a, b) => a[0] - b[0]);
  assert.deepEqual(got.markers.slice().sort((a, b) => a[0] - b[0] || a[1].localeCompare(b[1])),
    expected.sort((a, b) => a[0] - b[0] || a[1].localeCompare(b[1])));
  // The last 120 bars in view, the others a pan away.
  assert.ok(got.range.from > n - 121 && got.range.from <= n - 120, JSON.stringify(got.range));
  assert.ok(got.range.to >= n - 1, JSON.stringify(got.range));
  assert.match(got.title, new RegExp(`^600519: 1997-01-02 to 2006-12-29, ${n} bars$`));
});

test('a statement that looks ahead is marked in the legend, and its last bars shaded in its pane', async () => {
  const script = 'ma = MYMACLOSE(5)\ntop = HHH(2, 20)\nfwd = HB(0, 10)\nlate = MYMVAR(HB(5, 4), 3)';
  const json = runJson(SAMPLE, script);
  const n = json.rows.length;
  const file = writePage('ahead.html', SAMPLE, script, '--last', 160);
  const { page, problems } = await open(file);
  const got = await page.evaluate(() => {
    const v = window.veltChart;
    const index = new Map(v.times.map((t, k) => [t, k]));
    return {
      shades: v.shades.map((s) => [s.pane, s.bars,
        s.series.data().filter((d) => 'value' in d).map((d) => index.get(d.time))]),
      legend: [...document.querySelectorAll('#legend .series')].map((e) => e.textContent),
    };
  });
  keepScreenshot(await page.screenshot(), 'chart-ahead.png');
  await page.close();
  assert.deepEqual(problems, []);
  const last = (count) => Array.from({ length: count }, (_, k) => n - count + k);
  // On the prices 19 and 9 bars; the volume 4 bars ahead and its average, each
  // in a pane of its own, 3 bars.
  assert.deepEqual(got.shades, [[0, 19, last(19)], [0, 9, last(9)], [2, 3, last(3)], [3, 3, last(3)]]);
  assert.match(got.legend[1], /^top [0-9.]+ looks ahead 19 bars$/);
  assert.match(got.legend[2], /^fwd [0-9.]+ looks ahead 9 bars$/);
  assert.doesNotMatch(got.legend[0], /looks ahead/);
  assert.match(got.legend[4], /^late [0-9.]+ looks ahead 3 bars$/);
});

test('the crosshair shows the date, the prices and every output at the bar under the pointer', async () => {
  const cases = [
    { name: 'daily', bars: SAMPLE, script: SCRIPT, back: 30 },
    { name: 'minutes', bars: path.join(env.VELT_BARS, 'minutes-600.csv'), script: 'ma = MYMACLOSE(30)\nvol = MYMVAR(V, 10)', back: 7 },
  ];
  for (const c of cases) {
    const json = runJson(c.bars, c.script);
    const k = json.rows.length - c.back;
    const want = json.texts[k];
    const file = writePage(`crosshair-${c.name}.html`, c.bars, c.script, '--last', 120);
    const { page, problems } = await open(file);
    const point = await page.evaluate((k) => {
      const v = window.veltChart;
      const box = v.chart.chartElement().getBoundingClientRect();
      return { x: box.left + v.chart.timeScale().timeToCoordinate(v.times[k]), y: box.top + v.chart.paneSize(0).height / 2 };
    }, k);
    await page.mouse.move(point.x - 40, point.y);
    await page.mouse.move(point.x, point.y, { steps: 4 });
    const shown = await page.evaluate(() => {
      const legend = document.getElementById('legend');
      const fields = {};
      legend.querySelectorAll('[data-field]').forEach((e) => { fields[e.getAttribute('data-field')] = e.textContent; });
      const series = [...legend.querySelectorAll('[data-series]')].map((e) => [
        e.querySelector('.name').textContent.trim(), e.querySelector('.value').textContent]);
      const v = window.veltChart;
      return {
        date: legend.querySelector('.date').textContent, fields, series,
        axis: v.chart.options().localization.timeFormatter(v.times[0]),
        timeVisible: v.chart.options().timeScale.timeVisible,
      };
    });
    await page.close();
    assert.deepEqual(problems, [], c.name);
    assert.equal(shown.date, want.date, c.name);
    assert.deepEqual(shown.fields, { open: want.open, high: want.high, low: want.low, close: want.close, volume: want.volume }, c.name);
    assert.deepEqual(shown.series, json.statements.map((s) => [s.name, want[s.name]]), c.name);
    // The time axis names bars as the tables do, with the time of day for minute bars.
    assert.equal(shown.axis, json.rows[0].date, c.name);
    assert.equal(shown.timeVisible, c.name === 'minutes', c.name);
    if (c.name === 'minutes') assert.match(want.date, /^\d{4}-\d\d-\d\d \d\d:\d\d:00$/);
  }
});

// The README's pictures: the same command writes both kinds.
test('a screenshot of each kind of chart shows candles of both colours', async () => {
  const script = 'ma5 = MYMACLOSE(5); ma20 = MYMACLOSE(20); vol = MYMVAR(V, 5); last3 = HII(3); back40 = HII(40)';
  const kinds = [
    { file: writePage('600519.html', SAMPLE, script, '--last', 160), name: 'page', shot: 'chart-page.png' },
    { file: writePage('600519.svg', SAMPLE, script, '--last', 160), name: 'svg', shot: 'chart-svg.png' },
  ];
  for (const kind of kinds) {
    const { page, problems } = await open(kind.file);
    if (kind.name === 'svg') {
      const size = await page.evaluate(() => [document.documentElement.width.baseVal.value, document.documentElement.height.baseVal.value]);
      await page.setViewportSize({ width: Math.ceil(size[0]), height: Math.ceil(size[1]) });
    } else {
      // The pointer on a bar, as a reader would hold it.
      const point = await page.evaluate(() => {
        const v = window.veltChart;
        const box = v.chart.chartElement().getBoundingClientRect();
        return { x: box.left + v.chart.timeScale().timeToCoordinate(v.times[v.times.length - 25]), y: box.top + 200 };
      });
      await page.mouse.move(point.x, point.y);
    }
    const png = await page.screenshot();
    keepScreenshot(png, kind.shot);
    await page.close();
    assert.deepEqual(problems, [], kind.name);
    const [up, down] = await colourCounts(png, [UP, DOWN]);
    assert.ok(up > 300 && down > 300, `${kind.name}: ${up} pixels of the rising colour, ${down} of the falling`);
  }
});

test('zoom and pan reach every bar', async () => {
  const bars = path.join(env.VELT_BARS, 'daily-2600.csv');
  const file = writePage('zoom.html', bars, 'ma = MYMACLOSE(20)', '--last', 200);
  const { page, problems } = await open(file);
  // What is in view once the chart has drawn the last change.
  const range = () => page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(
    () => done(window.veltChart.chart.timeScale().getVisibleLogicalRange())))));
  const opened = await range();
  await page.click('#show-all');
  const all = await range();
  const box = await page.evaluate(() => {
    const r = window.veltChart.chart.chartElement().getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + 150 };
  });
  await page.mouse.move(box.x, box.y);
  for (let k = 0; k < 6; ++k) await page.mouse.wheel(0, -400);
  const zoomed = await range();
  await page.mouse.down();
  await page.mouse.move(box.x + 300, box.y, { steps: 6 });
  await page.mouse.up();
  const panned = await range();
  await page.click('#show-last');
  const again = await range();
  await page.close();
  assert.deepEqual(problems, []);
  assert.ok(opened.from > 2600 - 201 && opened.from <= 2600 - 200, JSON.stringify(opened));
  assert.ok(all.from <= 0 && all.to >= 2599, JSON.stringify(all));
  assert.ok(zoomed.to - zoomed.from < (all.to - all.from) * 0.8, `zoom: ${JSON.stringify(zoomed)}`);
  assert.ok(panned.from < zoomed.from - 10, `pan: ${JSON.stringify(panned)} after ${JSON.stringify(zoomed)}`);
  assert.deepEqual(again, opened);
});

test('text from the command line cannot step out of the page', async () => {
  const code = '</script><script>window.stepped = 1</script><!--';
  const file = writePage('code.html', SAMPLE, 'ma = MYMACLOSE(5)', '--code', code);
  const { page, problems } = await open(file);
  const got = await page.evaluate(() => ({
    stepped: window.stepped, code: document.querySelector('#legend .code').textContent, title: document.title,
  }));
  await page.close();
  assert.deepEqual(problems, []);
  assert.equal(got.stepped, undefined);
  assert.equal(got.code, code + ' (index)');
  assert.ok(got.title.startsWith(code), got.title);
});
