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
function hostIn(zone, ...args) {
  return execFileSync(env.VELT_HOST, args.map(String), { encoding: 'utf8', maxBuffer: 1 << 30, env: { ...env, TZ: zone } });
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
async function open(file, setUp) {
  const page = await context.newPage();
  if (setUp) await setUp(page);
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
  if (file.endsWith('.html')) await page.waitForFunction(() => window.veltChart !== undefined && window.veltChart.firstFrame !== null);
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

// The bars from the page's own columns, as run prints them: a file of
// extreme values (600000, 1e-7, -0, 3.4e38, a NaN and 2.9e-21 among the
// outputs, bars where the function wrote nothing) and the sample market.
test('the page carries every bar and every output with its exact bits', async () => {
  const wide = path.join(OUT, 'extremes.csv');
  fs.writeFileSync(wide, 'date,open,high,low,close,volume,amount\n' +
    '2024-01-02,600000,600000,600000,600000,1000000,123456789\n' +
    '2024-01-03,0.00001,0.5,0.00001,0.1,16777216,1e15\n' +
    '2024-01-04,1e-7,2,1e-7,1,3.4e38,1e20\n' +
    '2024-01-05,-0,1.5,-2.5e-6,1,0,0\n' +
    '2024-01-08,1,2,0.5,1.25,7,3\n');
  const cases = [
    // As a security, HZX divides the amount by the volume: 0 / 0 is NaN.
    { bars: wide, script: 'avg = MYMVAR(AMOUNT, 1)\nzx = HZX(0)\nvv = MYMVAR(V, 2)\nheld = HIC(2, 5)\nma2 = MYMACLOSE(2)', more: ['--code', '600000'] },
    { bars: SAMPLE, script: SCRIPT, more: [] },
  ];
  for (const c of cases) {
    const json = runJson(c.bars, c.script, ...c.more);
    const file = writePage(`exact-${path.basename(c.bars, '.csv')}.html`, c.bars, c.script, ...c.more);
    const { page, problems } = await open(file);
    const rows = await page.evaluate((n) => Array.from({ length: n }, (_, k) => window.veltChart.exact(k)), json.texts.length);
    await page.close();
    assert.deepEqual(problems, [], c.bars);
    const names = ['date', 'open', 'high', 'low', 'close', 'volume', ...json.statements.map((s) => s.name)];
    const pick = (r) => Object.fromEntries(names.map((k) => [k, r[k]]));
    assert.deepEqual(rows.map(pick), json.texts.map(pick), c.bars);
  }
});

test('the library gets the bars of the view, grouped where they are more than its pixels', async () => {
  const bars = path.join(env.VELT_BARS, 'daily-2600.csv');
  const script = 'ma = MYMACLOSE(20)\nvol = MYMVAR(V, 20)\nup = HV(0)';
  const json = runJson(bars, script);
  const rows = json.rows;
  const file = writePage('levels.html', bars, script, '--last', 200);
  const { page, problems } = await open(file);
  const look = () => page.evaluate(() => {
    const v = window.veltChart;
    const view = v.view();
    const index = new Map(Array.from(v.times, (t, k) => [t, k]));
    return {
      view,
      width: v.chart.timeScale().width(),
      candles: v.candles.data().map((d) => [index.get(d.time), d.open, d.high, d.low, d.close]),
      volume: v.volume.data().map((d) => [index.get(d.time), d.value]),
      line: v.outputs[0].line.data().filter((d) => 'value' in d).map((d) => [index.get(d.time), d.value]),
      markers: v.markers.markers().map((m) => index.get(m.time)),
    };
  });
  const opened = await look();
  await page.evaluate(() => window.veltChart.showAll());
  const all = await look();
  await page.close();
  assert.deepEqual(problems, []);
  // 200 bars on 1,100 pixels and more: one point a bar, the view and at
  // most as much again before it.
  assert.equal(opened.view.size, 1);
  const first = opened.candles[0][0];
  assert.ok(first <= 2400 && first >= 2199, `window from ${first}`);
  assert.deepEqual(opened.candles.map((c) => c[0]), Array.from({ length: 2600 - first }, (_, k) => first + k));
  // The library holds each price as the float the file gives.
  const f = Math.fround;
  assert.deepEqual(opened.candles.map((c) => c.slice(1)), rows.slice(first).map((r) => [f(r.open), f(r.high), f(r.low), f(r.close)]));
  // Every bar: groups of a power of two bars, a pixel or more each.
  const size = all.view.size;
  assert.ok(size > 1 && 2600 / size <= all.width && 2600 / size * 6 > all.width, JSON.stringify(all.view));
  assert.equal(all.candles.length, Math.ceil(2600 / size));
  const sum = (a) => a.reduce((x, y) => x + y, 0);
  for (const g of [0, 1, 7, all.candles.length - 1]) {
    const group = rows.slice(g * size, (g + 1) * size);
    const first = g * size;
    assert.deepEqual(all.candles[g], [first, f(group[0].open), f(Math.max(...group.map((r) => r.high))),
      f(Math.min(...group.map((r) => r.low))), f(group[group.length - 1].close)], `group ${g}`);
    assert.equal(all.volume[g][1], sum(group.map((r) => r.volume)), `volume of group ${g}`);
    assert.deepEqual(all.line.find((p) => p[0] === first), group[group.length - 1].ma === null ? undefined : [first, f(group[group.length - 1].ma)]);
  }
  // One marker per group that holds a bar of 1.
  const marked = [];
  for (let g = 0; g * size < 2600; ++g) if (rows.slice(g * size, (g + 1) * size).some((r) => r.up === 1)) marked.push(g * size);
  assert.deepEqual(all.markers, marked);
});

test('a statement that looks ahead is marked in the legend, and its last bars shaded in its pane', async () => {
  const script = 'ma = MYMACLOSE(5)\ntop = HHH(2, 20)\nfwd = HB(0, 10)\nlate = MYMVAR(HB(5, 4), 3)';
  const json = runJson(SAMPLE, script);
  const n = json.rows.length;
  const file = writePage('ahead.html', SAMPLE, script, '--last', 160);
  const { page, problems } = await open(file);
  const look = () => page.evaluate(() => {
    const v = window.veltChart;
    const index = new Map(Array.from(v.times, (t, k) => [t, k]));
    const names = new Map([[v.candles, 'candles'], [v.volume, 'volume']]);
    v.outputs.forEach((o) => { if (o.line) names.set(o.line, o.name); });
    v.shades.forEach((s) => names.set(s.series, `ahead ${s.bars}`));
    return {
      panes: v.chart.panes().map((p) => p.getSeries().map((s) => names.get(s))),
      shades: v.shades.map((s) => [s.pane, s.bars,
        s.series.data().filter((d) => 'value' in d).map((d) => index.get(d.time))]),
      legend: [...document.querySelectorAll('#legend .series')].map((e) => e.textContent),
      size: v.view().size,
    };
  });
  const got = await look();
  keepScreenshot(await page.screenshot(), 'chart-ahead.png');
  // Every bar: a group is shaded when its last bar is.
  await page.evaluate(() => window.veltChart.showAll());
  const all = await look();
  await page.close();
  assert.deepEqual(problems, []);
  const last = (count) => Array.from({ length: count }, (_, k) => n - count + k);
  assert.deepEqual(got.panes, [['candles', 'ma', 'top', 'fwd', 'ahead 19', 'ahead 9'], ['volume'],
    ['HB(5, 4)', 'ahead 3'], ['late', 'ahead 3']]);
  // On the prices 19 and 9 bars; the volume 4 bars ahead and its average, each
  // in a pane of its own, 3 bars.
  assert.deepEqual(got.shades.map((s) => [s[0], s[1]]), [[0, 19], [0, 9], [2, 3], [3, 3]]);
  assert.deepEqual(got.shades.map((s) => s[2].filter((k) => k >= n - 160)), [last(19), last(9), last(3), last(3)]);
  assert.match(got.legend[1], /^top [0-9.,]+ looks ahead 19 bars$/);
  assert.match(got.legend[2], /^fwd [0-9.,]+ looks ahead 9 bars$/);
  assert.doesNotMatch(got.legend[0], /looks ahead/);
  assert.match(got.legend[got.legend.length - 1], /^late [0-9.,]+ looks ahead 3 bars$/);
  const firstGroup = (bars) => Math.floor((n - bars) / all.size) * all.size;
  assert.deepEqual(all.shades.map((s) => s[2][0]), [19, 9, 3, 3].map(firstGroup));
});

test('the legend shows the bar under the pointer in the prices\' decimals, as run gives it', async () => {
  const cases = [
    { name: 'daily', bars: SAMPLE, script: SCRIPT, back: 30, decimals: 2 },
    { name: 'minutes', bars: path.join(env.VELT_BARS, 'minutes-600.csv'), script: 'ma = MYMACLOSE(30)\nvol = MYMVAR(V, 10)\nbar = HM(1)', back: 7, decimals: 2 },
  ];
  for (const c of cases) {
    const json = runJson(c.bars, c.script);
    const k = json.rows.length - c.back;
    const want = json.texts[k], row = json.rows[k], before = json.rows[k - 1];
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
      const fields = {}, exact = {};
      legend.querySelectorAll('[data-field]').forEach((e) => {
        fields[e.getAttribute('data-field')] = e.textContent;
        exact[e.getAttribute('data-field')] = e.getAttribute('data-exact');
      });
      const series = [...legend.querySelectorAll('[data-series]')].map((e) => [
        e.querySelector('.name').textContent.trim(), e.querySelector('.value').textContent, e.querySelector('.value').getAttribute('data-exact')]);
      const v = window.veltChart;
      return {
        date: legend.querySelector('.date').textContent, fields, exact, series,
        axis: v.chart.options().localization.timeFormatter(v.times[0]),
        timeVisible: v.chart.options().timeScale.timeVisible,
      };
    });
    await page.close();
    assert.deepEqual(problems, [], c.name);
    assert.equal(shown.date, want.date, c.name);
    const fixed = (v) => v.toFixed(c.decimals);
    const change = Math.fround(row.close) - Math.fround(before.close);
    assert.deepEqual(shown.fields, {
      open: fixed(row.open), high: fixed(row.high), low: fixed(row.low), close: fixed(row.close),
      change: `${change >= 0 ? '+' : ''}${fixed(change)} (${change >= 0 ? '+' : ''}${(change / Math.fround(before.close) * 100).toFixed(2)}%)`,
      volume: row.volume.toLocaleString('en-US'),
    }, c.name);
    assert.deepEqual({ ...shown.exact, change: null }, { open: want.open, high: want.high, low: want.low, close: want.close, volume: want.volume, change: null });
    // Each output in the prices' decimals and two more (as many as a float's
    // seven digits hold), whole ones with every digit.
    assert.deepEqual(shown.series.map((s) => [s[0], s[2]]), json.statements.map((s) => [s.name, want[s.name]]), c.name);
    for (const [name, text] of shown.series) {
      const v = row[name];
      if (typeof v !== 'number') continue;
      const whole = json.rows.every((r) => typeof r[name] !== 'number' || Number.isInteger(r[name]));
      const digits = Math.abs(v) >= 1 ? Math.floor(Math.log10(Math.abs(v))) + 1 : 0;
      const decimals = Math.max(0, Math.min(c.decimals + 2, 7 - digits));
      assert.equal(text, whole ? v.toLocaleString('en-US') : v.toLocaleString('en-US', { minimumFractionDigits: decimals, maximumFractionDigits: decimals }), `${c.name} ${name}`);
    }
    // The time axis names bars as the tables do, with the time of day for minute bars.
    assert.equal(shown.axis, json.rows[0].date, c.name);
    assert.equal(shown.timeVisible, c.name === 'minutes', c.name);
  }
});

test('pane axes give every digit of whole outputs, grouped; prices keep their decimals', async () => {
  const file = writePage('axes.html', SAMPLE, 'day = HD(1)\ncode = HZQDM(1)\nvol = MYMVAR(V, 5)\nma = MYMACLOSE(7)\nsmall = C / 1000\ntiny = C / 1000000');
  const { page, problems } = await open(file);
  const got = await page.evaluate(() => {
    const v = window.veltChart;
    const format = (o) => o.line.options().priceFormat;
    const [day, code, vol, ma] = v.outputs;
    return {
      dayTicks: format(day).tickmarksFormatter([1270100, 1270102, 1270104]),
      dayLabel: format(day).formatter(1270102),
      codeLabel: format(code).formatter(600519),
      bigTicks: v.texts.wholeTicks([13720612]),
      volLabel: format(vol).formatter(13720612),
      shortTicks: v.texts.shortTicks([1120600, 1120800, 1121000]),
      groupedTicks: v.texts.shortTicks([48000, 50000, 52500]),
      price: v.texts.price(50.1),
      ma: v.texts.output(3, 47.565998),
      // Four decimals would show the float's noise: 1,499.2612 is 1499.26123046875.
      large: v.texts.output(3, Math.fround(1499.2612)),
      // Below 1, four significant digits at least: not 0.0520 or 0.0001.
      small: [4, 5].map((k) => v.texts.output(k, Math.fround(Number(v.exact(v.times.length - 1)[v.outputs[k].name])))),
      decimals: v.priceDecimals,
    };
  });
  await page.close();
  assert.deepEqual(problems, []);
  assert.deepEqual(got.dayTicks, ['1,270,100', '1,270,102', '1,270,104']);
  assert.equal(got.dayLabel, '1,270,102');
  assert.equal(got.codeLabel, '600,519');
  assert.deepEqual(got.bigTicks, ['13,720,612']);
  assert.equal(got.volLabel, '13,720,612');
  assert.deepEqual(got.shortTicks, ['1120.6K', '1120.8K', '1121.0K']);
  assert.deepEqual(got.groupedTicks, ['48,000', '50,000', '52,500']);
  assert.equal(got.decimals, 2);
  assert.equal(got.price, '50.10');
  assert.equal(got.ma, '47.5660');
  assert.equal(got.large, '1,499.261');
  assert.deepEqual(got.small, ['0.05197', '0.00005197']);
});

// The labels each pane's price axis draws, as the library asks the series'
// formatters for them, with where they stand in their pane.
async function axisLabels(page) {
  return page.evaluate(() => new Promise((done) => {
    const v = window.veltChart;
    const seen = new Map();
    const panes = [{ name: 'price', series: v.candles }];
    if (v.volume) panes.push({ name: 'volume', series: v.volume });
    v.outputs.forEach((o) => { if (o.place === 'pane') panes.push({ name: o.name, series: o.line }); });
    for (const { series } of panes) {
      const format = series.options().priceFormat;
      series.applyOptions({ priceFormat: { ...format, tickmarksFormatter: (prices) => {
        const labels = format.tickmarksFormatter(prices);
        seen.set(series, prices.map((p, k) => ({ text: labels[k], y: series.priceToCoordinate(p) })));
        return labels;
      } } });
    }
    v.setView(v.view().from, v.view().to);
    requestAnimationFrame(() => requestAnimationFrame(() => {
      const heights = v.chart.panes().map((p) => p.getHeight());
      done(panes.map((p, k) => {
        // Where the label of the series' value at the last bar in view stands.
        const last = p.series.lastValueData(false);
        const value = last.noData || !p.series.options().lastValueVisible ? null : p.series.priceToCoordinate(last.price);
        return { name: p.name, height: heights[k], labels: seen.get(p.series) || [], value,
          range: p.series.priceScale().getVisibleRange() };
      }));
    }));
  }));
}

test('a 0/1 output is markers from all it wrote: with no 1 in view it takes no pane, and zooming never moves it', async () => {
  const script = 'ma = MYMACLOSE(5)\nflag = C > 100000\nearly = total(1) < 10';
  const json = runJson(SAMPLE, script);
  const file = writePage('signals.html', SAMPLE, script, '--last', 120);
  const { page, problems } = await open(file);
  const look = () => page.evaluate(() => {
    const v = window.veltChart;
    const index = new Map(Array.from(v.times, (t, k) => [t, k]));
    return {
      panes: v.chart.panes().length,
      places: v.outputs.map((o) => o.place),
      legend: [...document.querySelectorAll('#legend .series')].map((e) => e.textContent),
      markers: v.markers.markers().map((m) => index.get(m.time)),
    };
  });
  const opened = await look();
  await page.evaluate(() => window.veltChart.setView(-0.5, 29.5));
  const start = await look();
  await page.evaluate(() => window.veltChart.showAll());
  const all = await look();
  await page.close();
  assert.deepEqual(problems, []);
  for (const got of [opened, start, all]) {
    assert.equal(got.panes, 2);
    assert.deepEqual(got.places, ['price', 'markers', 'markers']);
  }
  assert.deepEqual(opened.markers, []);
  assert.deepEqual(opened.legend.slice(1), ['flag 0', 'early 0']);
  assert.deepEqual(start.markers, json.rows.flatMap((r, k) => (r.early === 1 ? [k] : [])));
  assert.ok(all.markers.length > 0 && all.markers.every((k) => k < 10), JSON.stringify(all.markers));
});

test('pane axes: one value in view gets a range about it, labels in its digits and clear of the next pane', async () => {
  const script = 'ver = HVER(1)\nfive = C * 0 + 5\nbig = C * 0 + 1234567\nn = HM(1)\nvol = MYMVAR(V, 5)';
  const values = { ver: 2.16, five: 5, big: 1234567 };
  const file = writePage('one-value.html', SAMPLE, script, '--last', 120);
  const { page, problems } = await open(file);
  const panes = await axisLabels(page);
  await page.close();
  assert.deepEqual(problems, []);
  assert.deepEqual(panes.map((p) => p.name), ['price', 'volume', 'ver', 'five', 'big', 'n', 'vol']);
  for (const p of panes) {
    const texts = p.labels.map((l) => l.text);
    // Labels that the value's own label leaves to read: two, or beside a
    // value that holds the whole view, one.
    const clear = p.labels.filter((l) => p.value === null || Math.abs(l.y - p.value) >= 12);
    assert.ok(clear.length >= (p.name in values ? 1 : 2), `${p.name}: ${texts}, the value's label at ${p.value}`);
    // Each label whole inside its pane: half the font's height from either edge.
    for (const l of p.labels) assert.ok(l.y >= 5.5 && l.y <= p.height - 5.5, `${p.name}: ${l.text} at ${l.y} of ${p.height}`);
    const v = values[p.name];
    if (v === undefined) continue;
    const decimals = (String(v).split('.')[1] || '').length, span = p.range.to - p.range.from;
    assert.ok(p.range.from < v && v < p.range.to && span >= 2 * Math.pow(10, -decimals) && span <= 40 * Math.pow(10, -decimals),
      `${p.name}: ${JSON.stringify(p.range)}`);
    for (const t of texts) {
      assert.match(t, /^-?[\d,]+(\.\d+)?$/, `${p.name}: ${texts}`);
      assert.ok((t.split('.')[1] || '').length <= decimals, `${p.name}: ${texts}`);
    }
  }
});

test('price axis labels: the prices\' decimals, or as few as the ticks need where a file writes floats in full', async () => {
  const full = path.join(OUT, 'full-precision.csv');
  let text = 'date,open,high,low,close,volume\n';
  for (let k = 0; k < 60; ++k) {
    const p = 50 + Math.sin(k / 7) * 2 + k / 300;
    text += `2024-${String(1 + Math.floor(k / 28)).padStart(2, '0')}-${String(1 + (k % 28)).padStart(2, '0')},${p},${p + 0.3141592653},${p - 0.2718281828},${p + 0.1234567891},${1000 + k}\n`;
  }
  fs.writeFileSync(full, text);
  const cases = [
    { bars: SAMPLE, pattern: /^\d{1,3}(,\d{3})*\.\d\d$/ },
    { bars: full, pattern: /^\d+\.\d\d$/ },
  ];
  for (const c of cases) {
    const file = writePage(`price-axis-${path.basename(c.bars, '.csv')}.html`, c.bars, 'ma = MYMACLOSE(5)', '--last', 60);
    const { page, problems } = await open(file);
    const [price] = await axisLabels(page);
    const legend = await page.evaluate(() => document.querySelector('#legend [data-field="close"]').textContent);
    await page.close();
    assert.deepEqual(problems, [], c.bars);
    const texts = price.labels.map((l) => l.text);
    assert.ok(texts.length >= 3 && texts.every((t) => c.pattern.test(t)), `${c.bars}: ${texts}`);
    assert.equal(new Set(texts).size, texts.length, `${c.bars}: ${texts}`);
    if (c.bars === full) assert.match(legend, /^\d+\.\d{6,}$/, 'the legend keeps the file\'s digits');
  }
});

test('a file without volume gets no volume pane', async () => {
  const bare = path.join(OUT, 'no-volume.csv');
  let text = 'date,open,high,low,close\n';
  for (let k = 0; k < 30; ++k) text += `2024-01-${String(k + 1).padStart(2, '0')},${10 + k % 3},${11 + k % 3},${9 + k % 3},${10.5 + k % 3}\n`;
  fs.writeFileSync(bare, text);
  const cases = [{ bars: bare, panes: ['price', 'n'], volume: false }, { bars: SAMPLE, panes: ['price', 'volume', 'n'], volume: true }];
  for (const c of cases) {
    const file = writePage(`volume-${c.volume}.html`, c.bars, 'ma = MYMACLOSE(5)\nn = HM(1)', '--last', 30);
    const { page, problems } = await open(file);
    const got = await page.evaluate(() => ({
      panes: window.veltChart.chart.panes().length,
      volumeShown: !document.querySelector('#legend [data-field="volume"]').parentElement.hidden,
    }));
    await page.close();
    assert.deepEqual(problems, [], c.bars);
    assert.deepEqual(got, { panes: c.panes.length, volumeShown: c.volume }, c.bars);
  }
});

test('a line breaks where its output has no finite value', async () => {
  // Blank over bars 2541 to 2559, on the prices and in a pane of its own.
  const script = 'hole = choose(HM(1) > 2541 and HM(1) < 2561, 0 / 0, C)\nfar = choose(HM(1) > 2541 and HM(1) < 2561, 0 / 0, V)';
  const json = runJson(SAMPLE, script);
  assert.deepEqual(json.rows.flatMap((r, k) => (r.hole === 'NaN' ? [k] : [])), Array.from({ length: 19 }, (_, k) => 2541 + k));
  const file = writePage('gap.html', SAMPLE, script, '--last', 120);
  const { page, problems } = await open(file);
  const clip = await page.evaluate(() => {
    const v = window.veltChart, box = v.chart.chartElement().getBoundingClientRect();
    const x = (k) => box.left + v.chart.timeScale().timeToCoordinate(v.times[k]);
    const rgb = (name) => { const c = parseInt(v.outputs.find((o) => o.name === name).colour.slice(1), 16); return [c >> 16, c >> 8 & 255, c & 255]; };
    return { x: x(2543), y: box.top, width: x(2557) - x(2543), height: box.height - 30, colours: [rgb('hole'), rgb('far')] };
  });
  const colours = clip.colours;
  delete clip.colours;
  const png = await page.screenshot({ clip });
  keepScreenshot(png, 'chart-gap.png');
  const whole = await page.screenshot();
  await page.close();
  assert.deepEqual(problems, []);
  assert.deepEqual(await colourCounts(png, colours), [0, 0], 'line pixels across the blank bars');
  const all = await colourCounts(whole, colours);
  assert.ok(all.every((c) => c > 200), `${all} line pixels in all`);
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

// What is in view once the chart has drawn the last change.
function settled(page) {
  return page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(
    () => done(window.veltChart.view())))));
}

test('zoom and pan stay on the bars: both edges fixed, every bar at most, the legend at the nearest bar', async () => {
  const bars = path.join(env.VELT_BARS, 'daily-2600.csv');
  const json = runJson(bars, 'ma = MYMACLOSE(20)');
  const file = writePage('zoom.html', bars, 'ma = MYMACLOSE(20)', '--last', 200);
  const { page, problems } = await open(file);
  const opened = await settled(page);
  const box = await page.evaluate(() => {
    const r = window.veltChart.chart.chartElement().getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + 150, left: r.left };
  });
  await page.mouse.move(box.x, box.y);
  for (let k = 0; k < 6; ++k) await page.mouse.wheel(0, -400);
  const zoomed = await settled(page);
  // Far past the first bar, then out as far as the wheel goes.
  const dragBy = async (dx) => {
    await page.mouse.move(box.x - dx / 2, box.y);
    await page.mouse.down();
    await page.mouse.move(box.x + dx / 2, box.y, { steps: 5 });
    await page.mouse.up();
  };
  await page.evaluate(() => window.veltChart.setView(999.5, 1499.5));
  for (let k = 0; k < 8; ++k) await dragBy(1000);
  const start = await settled(page);
  for (let k = 0; k < 40; ++k) await page.mouse.wheel(0, 800);
  const out = await settled(page);
  // Past the last bar.
  await page.evaluate(() => window.veltChart.showLast(50));
  for (let k = 0; k < 3; ++k) await dragBy(-1000);
  const end = await settled(page);
  // Pointer at the left of the view after a pan back: the legend names the bar under it.
  await page.evaluate(() => window.veltChart.setView(999.5, 1099.5));
  await settled(page);
  await page.mouse.move(box.left + 3, box.y);
  const legendDate = await page.evaluate(() => document.querySelector('#legend .date').textContent);
  await page.mouse.move(box.x, 5);
  const away = await page.evaluate(() => document.querySelector('#legend .date').textContent);
  await page.click('#show-last');
  const again = await settled(page);
  await page.evaluate(() => window.veltChart.showAll());
  await page.mouse.dblclick(box.x, box.y);
  const reset = await settled(page);
  await page.close();
  assert.deepEqual(problems, []);
  assert.deepEqual([opened.from, opened.to], [2399.5, 2599.5]);
  assert.ok(zoomed.to - zoomed.from < 200 * 0.8, `zoom: ${JSON.stringify(zoomed)}`);
  assert.equal(start.from, -0.5, `pan to the start: ${JSON.stringify(start)}`);
  assert.deepEqual([out.from, out.to], [-0.5, 2599.5], `zoomed out: ${JSON.stringify(out)}`);
  assert.deepEqual([end.from, end.to], [2549.5, 2599.5], `pan to the end: ${JSON.stringify(end)}`);
  assert.ok(json.rows.slice(1000, 1003).some((r) => r.date === legendDate), legendDate);
  assert.equal(away, json.rows[1099].date, 'the pointer gone: the last bar in view');
  assert.deepEqual([again.from, again.to], [opened.from, opened.to]);
  assert.deepEqual([reset.from, reset.to], [opened.from, opened.to], 'a double click');
});

test('a dark theme follows the system, and a toggle switches it', async () => {
  const file = writePage('theme.html', SAMPLE, 'ma = MYMACLOSE(20)', '--last', 120);
  const { page, problems } = await open(file, (p) => p.emulateMedia({ colorScheme: 'dark' }));
  const background = () => page.evaluate(() => [window.veltChart.chart.options().layout.background.color,
    getComputedStyle(document.body).backgroundColor]);
  const dark = await background();
  const [darkPixels] = await colourCounts(await page.screenshot(), [[21, 23, 28]]);
  await page.click('#theme');
  const toggled = await background();
  await page.click('#theme');
  const back = await background();
  await page.close();
  const light = await open(file, (p) => p.emulateMedia({ colorScheme: 'light' }));
  const lightBackground = await light.page.evaluate(() => window.veltChart.chart.options().layout.background.color);
  await light.page.close();
  assert.deepEqual([...problems, ...light.problems], []);
  assert.deepEqual(dark, ['#15171c', 'rgb(21, 23, 28)']);
  assert.ok(darkPixels > 1280 * 860 * 0.5, `${darkPixels} dark pixels`);
  assert.deepEqual(toggled, ['#ffffff', 'rgb(255, 255, 255)']);
  assert.deepEqual(back, dark);
  assert.equal(lightBackground, '#ffffff');
});

test('on a phone the legend keeps clear of the candles and the price axis, bars get 3 px, the time axis stays in view, a tap reads a bar, two fingers zoom, a swipe glides', async () => {
  const script = 'ma5 = MYMACLOSE(5)\nma20 = MYMACLOSE(20)\nvol = MYMVAR(V, 5)\nlast3 = HII(3)\nday = HD(1)\ncode = HZQDM(1)\nhigher = HV(0)';
  const file = writePage('phone.html', SAMPLE, script);
  const json = runJson(SAMPLE, script);
  for (const [width, height] of [[390, 844], [844, 390]]) {
    const { page, problems } = await open(file, (p) => p.setViewportSize({ width, height }));
    const got = await page.evaluate(() => {
      const v = window.veltChart, view = v.view();
      const chartBox = v.chart.chartElement().getBoundingClientRect();
      const legend = document.getElementById('legend').getBoundingClientRect();
      // The highest candle in view, on the screen.
      let top = Infinity;
      for (const d of v.candles.data()) {
        const x = v.chart.timeScale().timeToCoordinate(d.time);
        if (x === null || x < 0 || x > v.chart.timeScale().width() || !('high' in d)) continue;
        top = Math.min(top, chartBox.top + v.candles.priceToCoordinate(d.high));
      }
      return { legendBottom: legend.bottom, legendRight: legend.right, paneRight: chartBox.left + v.chart.timeScale().width(), top, perBar: v.chart.timeScale().width() / (view.to - view.from),
        chartBottom: chartBox.bottom, innerHeight, hint: document.getElementById('hint').textContent };
    });
    // A tap on the bar 10 from the right: the legend reads it.
    const k = json.rows.length - 10;
    const shown = await page.evaluate((k) => {
      const v = window.veltChart, el = v.chart.chartElement(), box = el.getBoundingClientRect();
      const x = box.left + v.chart.timeScale().timeToCoordinate(v.times[k]), y = box.top + 100;
      for (const type of ['pointerdown', 'pointerup']) {
        el.dispatchEvent(new PointerEvent(type, { pointerId: 7, pointerType: 'touch', button: 0, clientX: x, clientY: y, bubbles: true }));
      }
      return document.querySelector('#legend .date').textContent;
    }, k);
    // Two fingers apart zoom in about their middle, together zoom out.
    const pinched = await page.evaluate(() => {
      const v = window.veltChart, el = v.chart.chartElement(), box = el.getBoundingClientRect();
      const mid = box.left + v.chart.timeScale().width() / 2, y = box.top + 100;
      const send = (type, id, x) => el.dispatchEvent(new PointerEvent(type, { pointerId: id, pointerType: 'touch', button: 0, clientX: x, clientY: y, bubbles: true }));
      const spans = [v.view().to - v.view().from];
      for (const [from, to] of [[40, 80], [80, 40]]) {
        send('pointerdown', 1, mid - from);
        send('pointerdown', 2, mid + from);
        send('pointermove', 1, mid - to);
        send('pointermove', 2, mid + to);
        send('pointerup', 1, mid - to);
        send('pointerup', 2, mid + to);
        spans.push(v.view().to - v.view().from);
      }
      return { spans };
    });
    // A quick swipe carries on after the finger lifts, and comes to rest.
    const swiped = await page.evaluate(async () => {
      const v = window.veltChart, el = v.chart.chartElement(), box = el.getBoundingClientRect();
      const y = box.top + 100, x = box.left + 40;
      const send = (type, dx) => el.dispatchEvent(new PointerEvent(type, { pointerId: 9, pointerType: 'touch', button: 0, clientX: x + dx, clientY: y, bubbles: true }));
      send('pointerdown', 0);
      for (let k = 1; k <= 5; ++k) send('pointermove', 20 * k);
      send('pointerup', 100);
      const released = v.view().from;
      const frame = () => new Promise((done) => requestAnimationFrame(done));
      let last = NaN, still = 0;
      for (let k = 0; k < 600 && still < 5; ++k) {
        await frame();
        still = v.view().from === last ? still + 1 : 0;
        last = v.view().from;
      }
      return { released, rest: last, still };
    });
    await page.close();
    assert.ok(swiped.rest < swiped.released && swiped.still >= 5, `${width}x${height}: swiped ${JSON.stringify(swiped)}`);
    assert.ok(Math.abs(pinched.spans[1] - pinched.spans[0] / 2) < 1, `${width}x${height}: pinched out ${pinched.spans}`);
    assert.ok(Math.abs(pinched.spans[2] - pinched.spans[0]) < 1, `${width}x${height}: pinched in ${pinched.spans}`);
    assert.deepEqual(problems, [], `${width}x${height}`);
    assert.ok(got.legendBottom < got.top, `${width}x${height}: legend to ${got.legendBottom}, candles from ${got.top}`);
    assert.ok(got.legendRight <= got.paneRight, `${width}x${height}: legend to ${got.legendRight}, price axis from ${got.paneRight}`);
    assert.ok(got.perBar >= 3, `${width}x${height}: ${got.perBar} px a bar`);
    assert.ok(got.chartBottom <= got.innerHeight, `${width}x${height}: the chart ends at ${got.chartBottom} of ${got.innerHeight}`);
    assert.equal(shown, json.rows[k].date, `${width}x${height}: tapped`);
  }
});

test('time axis labels: the year on the first, none cut at an edge, round times over groups', async () => {
  const daily = writePage('axis-daily.html', path.join(env.VELT_BARS, 'daily-2600.csv'), 'HA(98)');
  const minutes = writePage('axis-minutes.html', path.join(env.VELT_BARS, 'minutes-600.csv'), 'HA(98)');
  const views = [
    { file: daily, view: [1000.5, 1060.5], width: 1280 },  // inside one year
    { file: daily, view: [-0.5, 2599.5], width: 1280 },
    { file: daily, view: [2300.5, 2599.5], width: 390 },
    { file: minutes, view: [-0.5, 599.5], width: 600 },  // grouped minutes
    { file: minutes, view: [100.5, 300.5], width: 1280 },
  ];
  for (const c of views) {
    const { page, problems } = await open(c.file, (p) => p.setViewportSize({ width: c.width, height: 700 }));
    const got = await page.evaluate((view) => new Promise((done) => {
      const v = window.veltChart;
      v.setView(view[0], view[1]);
      requestAnimationFrame(() => requestAnimationFrame(() => done({
        labels: v.labels(), width: v.chart.timeScale().width(), size: v.view().size })));
    }), c.view);
    await page.close();
    const name = `${path.basename(c.file)} ${c.view} at ${c.width}`;
    assert.deepEqual(problems, [], name);
    assert.ok(got.labels.length >= 2, `${name}: ${JSON.stringify(got.labels)}`);
    assert.match(got.labels[0].text, /\b(19|20)\d\d\b/, `${name}: the first label ${got.labels[0].text}`);
    for (const l of got.labels) {
      assert.ok(l.x - l.half >= 0 && l.x + l.half <= got.width, `${name}: ${l.text} at ${l.x}`);
      const clock = l.text.match(/(\d\d):(\d\d)$/);
      if (clock && got.size > 1) assert.equal(Number(clock[2]) % 5, 0, `${name}: ${l.text}`);
    }
  }
});

test('price scales, colours and zones as asked', async () => {
  const minutesFile = path.join(env.VELT_BARS, 'minutes-600.csv');
  const plain = writePage('scales.html', SAMPLE, 'HA(98)', '--last', 100);
  const red = writePage('red-up.html', SAMPLE, 'HA(98)', '--red-up', '--log');
  const zoned = writePage('zoned.html', minutesFile, 'HA(98)', '--tz', 'America/New_York');
  const unknown = writePage('unknown-zone.html', minutesFile, 'HA(98)', '--tz', 'Mars/Olympus');
  const inZone = JSON.parse(hostIn('America/New_York', 'run', minutesFile, '-e', 'HA(98)', '--json')).rows;
  const mode = (page) => page.evaluate(() => [window.veltChart.candles.priceScale().options().mode,
    document.getElementById('scale').textContent]);

  const a = await open(plain);
  const modes = [await mode(a.page)];
  for (let k = 0; k < 3; ++k) {
    await a.page.click('#scale');
    modes.push(await mode(a.page));
  }
  await a.page.close();
  const b = await open(red);
  const redLook = await b.page.evaluate(() => [window.veltChart.candles.options().upColor,
    window.veltChart.candles.options().downColor, window.veltChart.candles.priceScale().options().mode]);
  await b.page.close();
  const c = await open(zoned);
  const dates = await c.page.evaluate(() => [0, 1, 250, 599].map((k) => window.veltChart.exact(k).date));
  const zoneShown = await c.page.evaluate(() => [document.title, document.querySelector('#legend .zone').textContent]);
  await c.page.close();
  const d = await open(unknown);
  const note = await d.page.evaluate(() => document.getElementById('legend').textContent);
  await d.page.close();

  assert.deepEqual([...a.problems, ...b.problems, ...c.problems, ...d.problems], []);
  assert.deepEqual(modes, [[0, 'scale: linear'], [1, 'scale: log'], [2, 'scale: %'], [0, 'scale: linear']]);
  assert.deepEqual(redLook, ['#c01c28', '#26a269', 1]);
  assert.deepEqual(dates, [0, 1, 250, 599].map((k) => inZone[k].date));
  assert.deepEqual(zoneShown, [`minutes-600 (index): ${inZone[0].date} to ${inZone[599].date}, 600 bars`, 'America/New_York']);
  assert.match(note, /unknown time zone Mars\/Olympus/);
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
