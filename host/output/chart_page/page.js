// The interactive chart of a page that velt-host wrote: the bars and the
// script's outputs in the JSON block "velt-data" (columns compressed in its
// payload: chart_page.cpp says how), drawn with Lightweight Charts (the
// LightweightCharts global). window.veltChart gives the chart, its series
// and its formatters to the browser's console (and to the tests).
//
// However many bars the page holds, the chart library gets a few thousand
// points at most: the bars of the view and as many again on either side,
// at the level of grouping that gives each point a pixel or more (groups
// of 1, 2, 4, ... bars: their open, highest high, lowest low and close,
// the volume summed, each output's last value, a 0/1 output marked once
// with its count). The page zooms and pans itself, in bars, and hands the
// library the points of each new view.
(function () {
  'use strict';
  var data = JSON.parse(document.getElementById('velt-data').textContent);
  var Charts = window.LightweightCharts;
  var n = data.bars;
  var MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];
  var THEMES = {
    light: { background: '#ffffff', text: '#333333', grid: '#f0f0f0', border: '#cccccc', separator: '#d0d0d0', pane: '#777777' },
    dark: { background: '#15171c', text: '#d1d4dc', grid: '#24272e', border: '#3a3e47', separator: '#3a3e47', pane: '#9aa0aa' },
  };
  var legend = document.getElementById('legend');

  function bytesOf(text) {
    var binary = atob(text);
    var bytes = new Uint8Array(binary.length);
    for (var i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }
  function inflate(bytes) {
    var stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate'));
    return new Response(stream).arrayBuffer().then(function (b) { return new Uint8Array(b); });
  }

  // A column back from its stream: times as numbers, floats with their bits.
  function readColumn(bytes, c) {
    var at = c.start, v, mul, b, k;
    if (c.kind === 'time') {
      var times = new Float64Array(n), t = 0;
      for (k = 0; k < n; ++k) {
        v = 0; mul = 1;
        do { b = bytes[at++]; v += (b & 127) * mul; mul *= 128; } while (b & 128);
        t += v % 2 === 0 ? v / 2 : -(v + 1) / 2;
        times[k] = t;
      }
      return times;
    }
    var f = new Float32Array(n), u = new Uint32Array(f.buffer);
    if (c.kind === 'ticks') {
      var d = c.decimals, scale = Math.pow(10, Math.abs(d)), steps = 0;
      for (k = 0; k < n; ++k) {
        v = 0; mul = 1;
        do { b = bytes[at++]; v += (b & 127) * mul; mul *= 128; } while (b & 128);
        if (v === 0) {
          u[k] = (bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24) >>> 0;
          at += 4;
          continue;
        }
        v -= 1;
        steps += v % 2 === 0 ? v / 2 : -(v + 1) / 2;
        f[k] = d >= 0 ? steps / scale : steps * scale;
      }
    } else {
      var bits = 0;
      for (k = 0; k < n; ++k) {
        v = 0; mul = 1;
        do { b = bytes[at++]; v += (b & 127) * mul; mul *= 128; } while (b & 128);
        bits = (bits + (v % 2 === 0 ? v / 2 : -(v + 1) / 2)) >>> 0;
        u[k] = bits;
      }
    }
    return { values: f, bits: u };
  }

  inflate(bytesOf(data.payload)).then(start).catch(function (e) {
    legend.textContent = 'This chart could not be read: ' + e.message;
    legend.className = 'failed';
    console.error(e);
  });

  function start(bytes) {
    var columns = data.columns.map(function (c) { return readColumn(bytes, c); });
    var wallOrEpoch = columns[0];
    var open = columns[1], high = columns[2], low = columns[3], close = columns[4], volume = columns[5];
    var untouched = data.untouched;

    // ---- Texts ----------------------------------------------------------

    function finite(v) {
      return typeof v === 'number' && isFinite(v);
    }
    function pad(v, digits) {
      var s = String(v);
      while (s.length < digits) s = '0' + s;
      return s;
    }
    // A float as the host prints it: its shortest digits, fixed from 1e-5
    // up to 1e15, else with an exponent of two digits or more.
    function floatText(v) {
      if (v === 0) return Object.is(v, -0) ? '-0' : '0';
      if (!isFinite(v)) return v !== v ? 'nan' : v > 0 ? 'inf' : '-inf';
      var shortest = v;
      for (var p = 1; p <= 9; ++p) {
        var s = Number(v.toPrecision(p));
        if (Math.fround(s) === v) { shortest = s; break; }
      }
      var a = Math.abs(shortest);
      if (a >= 1e-5 && a < 1e15) {
        var text = String(shortest);
        if (text.indexOf('e') < 0) return text;
        return shortest.toFixed(Math.min(20, Math.max(0, -Math.floor(Math.log10(a)) + 8))).replace(/\.?0+$/, '');
      }
      return shortest.toExponential().replace(/e([+-])(\d)$/, 'e$10$2');
    }
    // What run prints for element k of a column: blank where the function
    // wrote nothing.
    function exactText(column, k) {
      return column.bits[k] === untouched ? '' : floatText(column.values[k]);
    }
    function grouped(text) {
      var sign = text[0] === '-' ? '-' : '';
      var body = sign ? text.slice(1) : text;
      var dot = body.indexOf('.');
      var whole = dot < 0 ? body : body.slice(0, dot);
      var rest = dot < 0 ? '' : body.slice(dot);
      return sign + whole.replace(/\B(?=(\d{3})+(?!\d))/g, ',') + rest;
    }
    function fixedText(v, decimals) {
      if (!isFinite(v)) return v !== v ? 'nan' : v > 0 ? 'inf' : '-inf';
      var a = Math.abs(v);
      if (a !== 0 && (a >= 1e15 || a < 1e-5)) return floatText(v);
      return grouped(v.toFixed(decimals));
    }
    // The prices' decimals: those of the grid the file's closes lie on (the
    // tick the data show), else the most the last closes have.
    var priceDecimals = data.priceDecimals;
    if (priceDecimals === null) {
      priceDecimals = 0;
      for (var q = Math.max(0, n - 2000); q < n; ++q) {
        var s = floatText(close.values[q]), dot = s.indexOf('.');
        if (dot >= 0 && s.indexOf('e') < 0) priceDecimals = Math.max(priceDecimals, s.length - dot - 1);
      }
    }
    priceDecimals = Math.min(8, Math.max(0, priceDecimals));
    function priceText(v) {
      return fixedText(v, priceDecimals);
    }
    function volumeText(v) {
      return fixedText(v, Math.abs(v - Math.round(v)) < 1e-9 ? 0 : 2);
    }
    // An output's value: every digit when it is whole (dates as numbers,
    // codes, counts), else the prices' decimals and two more, or four
    // significant digits where that is more (0.02996, not 0.0300), never
    // more than the output's own decimals nor than the seven digits a float
    // holds reach (50.06500, not 50.064999).
    function outputDecimals(s, v) {
      if (!isFinite(v) || s.whole) return 0;
      var a = Math.abs(v);
      // Digits before the point; below 1, less the zeros after it (0.02996: -1).
      var digits = a > 0 ? Math.floor(Math.log10(a)) + 1 : 0;
      var decimals = Math.max(priceDecimals + 2, 4 - digits);
      if (s.decimals !== null && s.decimals > 0) decimals = Math.min(decimals, s.decimals);
      return Math.max(0, Math.min(decimals, 7 - digits));
    }
    function outputText(s, v) {
      return fixedText(v, outputDecimals(s, v));
    }
    // The range a pane gives an output that holds one value in view: ten
    // of the last digits it is shown with either side (2.16 from 2.06 to
    // 2.26, 1,030,619 from 1,030,609 to 1,030,629), or of a tenth of a
    // value too small for those digits (1e-7 from 0 to 2e-7), so that the
    // axis has labels to read beside the value's own.
    function rangeAround(s, v) {
      var unit = Math.pow(10, -outputDecimals(s, v));
      if (!s.whole && v !== 0 && Math.abs(v) < 10 * unit) unit = Math.pow(10, Math.floor(Math.log10(Math.abs(v))) - 1);
      return { minValue: v - 10 * unit, maxValue: v + 10 * unit };
    }
    function signed(text) {
      return text[0] === '-' ? text : '+' + text;
    }

    // Axis labels of a pane: short (1,250.5, 250K, 1.25M, 3.4e38) and all
    // different, or every digit, grouped, for an output that is whole.
    function decimalsOf(step) {
      var d = 0;
      while (step < 0.999999 && d < 9) {
        step *= 10;
        ++d;
      }
      return d;
    }
    function scientific(v, digits) {
      var parts = v.toExponential(digits).split('e');
      var m = parts[0];
      if (m.indexOf('.') >= 0) m = m.replace(/0+$/, '').replace(/\.$/, '');
      return m + 'e' + Number(parts[1]);
    }
    function shortTicks(prices) {
      if (prices.length === 0) return [];
      var sorted = prices.slice().sort(function (a, b) { return a - b; });
      var magnitude = 0, step = Infinity;
      for (var k = 0; k < sorted.length; ++k) {
        magnitude = Math.max(magnitude, Math.abs(sorted[k]));
        if (k > 0 && sorted[k] > sorted[k - 1]) step = Math.min(step, sorted[k] - sorted[k - 1]);
      }
      if (!isFinite(step)) step = magnitude || 1;
      var sci = magnitude >= 1e15 || (step < 1e-6 && magnitude > 0);
      var suffixes = ['', 'K', 'M', 'G', 'T'];
      var unitIndex = 0, unit = 1;
      if (magnitude >= 1e5) {
        while (unitIndex < 4 && magnitude >= unit * 1e3) { unit *= 1e3; ++unitIndex; }
      }
      while (unitIndex > 0 && decimalsOf(step / unit) > 2) { unit /= 1e3; --unitIndex; }
      var decimals = sci ? 0 : decimalsOf(step / unit);
      while (!sci && decimals < 9 && prices.some(function (v) {
        return Math.abs(Number((v / unit).toFixed(decimals)) - v / unit) > step / unit * 1e-3;
      })) ++decimals;
      for (; ; ++decimals) {
        var seen = new Set();
        var labels = prices.map(function (v) {
          var label = Math.abs(v) < step * 1e-9 ? '0'
            : sci ? scientific(v, decimals) : (unitIndex === 0 ? grouped(v.toFixed(decimals)) : (v / unit).toFixed(decimals) + suffixes[unitIndex]);
          seen.add(label);
          return label;
        });
        if (seen.size === labels.length || decimals >= 12) return labels;
      }
    }
    function wholeTicks(prices) {
      return prices.map(function (v) { return fixedText(Math.round(v), 0); });
    }
    // Price axis labels in the prices' decimals, or, for a file whose
    // prices carry more (floats written out in full), in as many as the
    // ticks' step needs, two at least: 51.50, not 51.500000.
    function priceTicks(prices) {
      var step = Infinity;
      var sorted = prices.slice().sort(function (a, b) { return a - b; });
      for (var k = 1; k < sorted.length; ++k) {
        if (sorted[k] > sorted[k - 1]) step = Math.min(step, sorted[k] - sorted[k - 1]);
      }
      var decimals = isFinite(step) ? Math.min(priceDecimals, Math.max(2, decimalsOf(step))) : priceDecimals;
      return prices.map(function (v) { return fixedText(v, decimals); });
    }

    // ---- Times ----------------------------------------------------------

    // Each bar's wall-clock time as seconds of that clock read in UTC: as
    // written, or from seconds since 1970 in the zone asked for (offsets
    // looked up per day, and per hour on a day the zone changes them).
    var wall = wallOrEpoch, zoneNote = '';
    if (data.zone) {
      var parts;
      try {
        parts = new Intl.DateTimeFormat('en-US', {
          timeZone: data.zone, hourCycle: 'h23', year: 'numeric', month: 'numeric', day: 'numeric',
          hour: 'numeric', minute: 'numeric', second: 'numeric',
        });
      } catch (e) {
        parts = null;
        zoneNote = 'unknown time zone ' + data.zone + ': times in UTC';
      }
      var offsetAt = function (t) {
        if (parts === null) return 0;
        var p = {};
        parts.formatToParts(new Date(t * 1000)).forEach(function (x) { p[x.type] = Number(x.value); });
        return (Date.UTC(p.year, p.month - 1, p.day, p.hour, p.minute, p.second) / 1000) - t;
      };
      var cache = new Map();
      var offsetOf = function (t) {
        var day = Math.floor(t / 86400);
        var o = cache.get(day);
        if (o === undefined) {
          var a = offsetAt(day * 86400), b = offsetAt(day * 86400 + 86399);
          o = a === b ? a : null;
          cache.set(day, o);
        }
        return o !== null ? o : offsetAt(t);
      };
      wall = new Float64Array(n);
      for (var e = 0; e < n; ++e) wall[e] = wallOrEpoch[e] + offsetOf(wallOrEpoch[e]);
    }
    // Made strictly increasing for the time scale (a clock set back repeats
    // an hour); each bar keeps its own stamp.
    var times = new Float64Array(n);
    for (var i = 0; i < n; ++i) {
      var t = wall[i];
      if (i > 0 && t <= times[i - 1]) t = times[i - 1] + 1;
      times[i] = t;
    }
    function barAt(time) {
      var lo = 0, hi = n - 1;
      while (lo < hi) {
        var mid = (lo + hi + 1) >> 1;
        if (times[mid] <= time) lo = mid; else hi = mid - 1;
      }
      return lo;
    }
    function clockOf(k) {
      return new Date(wall[k] * 1000);
    }
    function dateText(d) {
      return pad(d.getUTCFullYear(), 4) + '-' + pad(d.getUTCMonth() + 1, 2) + '-' + pad(d.getUTCDate(), 2);
    }
    function timeText(d, seconds) {
      return pad(d.getUTCHours(), 2) + ':' + pad(d.getUTCMinutes(), 2) + (seconds ? ':' + pad(d.getUTCSeconds(), 2) : '');
    }
    function stampOf(k) {
      var d = clockOf(k);
      return data.clock ? dateText(d) + ' ' + timeText(d, true) : dateText(d);
    }
    var intraday = false, seconds = false;
    for (var j = 1; j < n && data.clock; ++j) {
      if (Math.floor(wall[j] / 86400) === Math.floor(wall[j - 1] / 86400)) intraday = true;
      if (wall[j] % 60 !== 0) seconds = true;
    }

    // ---- Levels ---------------------------------------------------------

    var outputsIn = data.series.map(function (s) {
      var c = columns[s.column];
      var whole = s.decimals !== null && s.decimals <= 0;
      return { name: s.name, call: s.call, place: s.place, side: s.side, colour: s.colour, note: s.note,
        decimals: s.decimals, whole: whole, column: c, ahead: s.ahead, aheadText: s.aheadText };
    });
    // Level 0 is the bars; level m groups 2^m bars, made from level m - 1.
    var levels = [];
    function baseLevel() {
      var L = { size: 1, count: n, open: new Float32Array(n), high: new Float32Array(n), low: new Float32Array(n),
        close: new Float32Array(n), volume: new Float64Array(n), priced: new Uint8Array(n), lines: [], marks: [] };
      for (var k = 0; k < n; ++k) {
        var o = open.values[k], h = high.values[k], l = low.values[k], c = close.values[k];
        L.priced[k] = isFinite(o) && isFinite(h) && isFinite(l) && isFinite(c) ? 1 : 0;
        L.open[k] = o; L.high[k] = h; L.low[k] = l; L.close[k] = c;
        L.volume[k] = isFinite(volume.values[k]) ? volume.values[k] : NaN;
      }
      outputsIn.forEach(function (s) {
        if (s.place === 'markers') {
          var m = new Uint32Array(n);
          for (var k2 = 0; k2 < n; ++k2) m[k2] = s.column.values[k2] === 1 ? 1 : 0;
          L.marks.push(m);
          L.lines.push(null);
        } else {
          L.lines.push(s.place === 'price' || s.place === 'pane' ? s.column.values : null);
          L.marks.push(null);
        }
      });
      return L;
    }
    function halve(B) {
      var count = Math.ceil(B.count / 2);
      var L = { size: B.size * 2, count: count, open: new Float32Array(count), high: new Float32Array(count),
        low: new Float32Array(count), close: new Float32Array(count), volume: new Float64Array(count),
        priced: new Uint8Array(count), lines: [], marks: [] };
      for (var k = 0; k < count; ++k) {
        var a = 2 * k, b = a + 1 < B.count ? a + 1 : a;
        var pa = B.priced[a], pb = B.priced[b] && b !== a;
        L.priced[k] = pa || pb ? 1 : 0;
        L.open[k] = pa ? B.open[a] : B.open[b];
        L.close[k] = pb ? B.close[b] : B.close[a];
        L.high[k] = pa && pb ? Math.max(B.high[a], B.high[b]) : pa ? B.high[a] : B.high[b];
        L.low[k] = pa && pb ? Math.min(B.low[a], B.low[b]) : pa ? B.low[a] : B.low[b];
        var va = B.volume[a], vb = b !== a ? B.volume[b] : NaN;
        L.volume[k] = va === va ? (vb === vb ? va + vb : va) : vb;
      }
      B.lines.forEach(function (line) {
        if (line === null) { L.lines.push(null); return; }
        var out = new Float32Array(count);
        for (var k2 = 0; k2 < count; ++k2) {
          var b2 = 2 * k2 + 1 < B.count ? 2 * k2 + 1 : 2 * k2;
          out[k2] = isFinite(line[b2]) ? line[b2] : line[2 * k2];
        }
        L.lines.push(out);
      });
      B.marks.forEach(function (m) {
        if (m === null) { L.marks.push(null); return; }
        var out = new Uint32Array(count);
        for (var k3 = 0; k3 < count; ++k3) out[k3] = m[2 * k3] + (2 * k3 + 1 < B.count ? m[2 * k3 + 1] : 0);
        L.marks.push(out);
      });
      return L;
    }
    function level(m) {
      if (levels.length === 0) levels.push(baseLevel());
      while (levels.length <= m) levels.push(halve(levels[levels.length - 1]));
      return levels[m];
    }

    // ---- The chart ------------------------------------------------------

    var container = document.getElementById('chart');
    var up = data.up, down = data.down;
    function translucent(hex, alpha) {
      var v = parseInt(hex.slice(1), 16);
      return 'rgba(' + (v >> 16 & 255) + ', ' + (v >> 8 & 255) + ', ' + (v & 255) + ', ' + alpha + ')';
    }
    var upVolume = translucent(up, 0.45), downVolume = translucent(down, 0.45);
    var state = { level: 0, w0: 0, w1: 0, from: -0.5, to: n - 0.5 };
    var firstLabel = true, axisLabels = [];

    // Time axis labels: the year on the first one of every view, none cut
    // by an edge, times of day as the round time the tick stands for.
    function tickMark(time, type) {
      var k = barAt(time);
      var d = clockOf(k);
      var text;
      switch (type) {
        case 0: text = String(d.getUTCFullYear()); break;
        case 1: text = MONTHS[d.getUTCMonth()]; break;
        case 2: text = MONTHS[d.getUTCMonth()] + ' ' + d.getUTCDate(); break;
        default: text = roundTime(k, type === 4);
      }
      if (firstLabel && type !== 0) {
        text = type === 1 ? text + ' ' + d.getUTCFullYear()
          : type === 2 ? text + ', ' + d.getUTCFullYear() : dateText(d) + ' ' + text;
      }
      var x = chart.timeScale().timeToCoordinate(time);
      var half = text.length * 3.4 + 3;
      if (x === null || x - half < 0 || x + half > chart.timeScale().width()) return '';
      firstLabel = false;
      axisLabels.push({ x: x, half: half, text: text });
      return text;
    }
    // A grouped point stands for the round time its group passed: the
    // hour, half hour, quarter or five minutes its first bar crossed since
    // the point before.
    function roundTime(k, withSeconds) {
      var size = level(state.level).size;
      var d = clockOf(k);
      if (size === 1 || k === 0) return timeText(d, withSeconds);
      var before = wall[k - size >= 0 ? k - size : 0], now = wall[k];
      var units = [3600, 1800, 900, 300, 60];
      for (var u = 0; u < units.length; ++u) {
        var boundary = Math.floor(now / units[u]) * units[u];
        if (boundary > before) return timeText(new Date(boundary * 1000), false);
      }
      return timeText(d, withSeconds);
    }

    var theme = 'light';
    var chart = Charts.createChart(container, {
      autoSize: true,
      layout: {
        background: { type: 'solid', color: THEMES.light.background },
        textColor: THEMES.light.text,
        fontSize: 11,
        attributionLogo: false,
        panes: { separatorColor: THEMES.light.separator, enableResize: true },
      },
      grid: { vertLines: { color: THEMES.light.grid }, horzLines: { color: THEMES.light.grid } },
      crosshair: { mode: Charts.CrosshairMode.MagnetOHLC },
      // Axis labels whole inside their pane, clear of the next pane's.
      rightPriceScale: { borderColor: THEMES.light.border, entireTextOnly: true },
      handleScroll: false,
      handleScale: { axisPressedMouseMove: { time: false, price: true }, axisDoubleClickReset: { time: false, price: true },
        mouseWheel: false, pinch: false },
      timeScale: {
        borderColor: THEMES.light.border,
        timeVisible: intraday,
        secondsVisible: seconds,
        rightOffset: 0,
        minBarSpacing: 0.05,
        lockVisibleTimeRangeOnResize: true,
        tickMarkFormatter: tickMark,
      },
      localization: {
        locale: 'en-US',
        timeFormatter: function (time) { return stampOf(barAt(time)); },
      },
    });

    var priceFormat = { type: 'custom', minMove: Math.pow(10, -priceDecimals), formatter: priceText, tickmarksFormatter: priceTicks };
    // The labels on the price axes give each series' value at the last bar
    // in view: the library holds more than the view, and less than the bars.
    var lastInView = Charts.PriceLineSource.LastVisible;
    var candles = chart.addSeries(Charts.CandlestickSeries, {
      upColor: up, downColor: down, borderUpColor: up, borderDownColor: down,
      wickUpColor: up, wickDownColor: down, priceFormat: priceFormat, priceLineVisible: false,
      priceLineSource: lastInView,
    }, 0);
    // A pane for the volume unless the file has none (0 on every bar, as
    // read from a file without a volume column).
    var hasVolume = false;
    for (var vk = 0; vk < n && !hasVolume; ++vk) hasVolume = volume.values[vk] !== 0 && isFinite(volume.values[vk]);
    var volumeSeries = hasVolume ? chart.addSeries(Charts.HistogramSeries, {
      priceFormat: { type: 'custom', formatter: volumeText, tickmarksFormatter: shortTicks, minMove: 1 },
      priceLineVisible: false, lastValueVisible: false,
    }, 1) : null;
    // A pane below the prices is short: its labels closer together, and
    // its line nearer its edges, so that it keeps a few labels to read.
    var PANE_SCALE = { tickMarkDensity: 1.8, scaleMargins: { top: 0.12, bottom: 0.08 } };
    if (volumeSeries) volumeSeries.priceScale().applyOptions(PANE_SCALE);

    var paneNames = hasVolume ? [null, 'volume'] : [null];
    var outputs = outputsIn.map(function (s, k) {
      var entry = { name: s.name, call: s.call, place: s.place, colour: s.colour, line: null, dots: null, index: k,
        ahead: s.ahead, pane: s.place === 'markers' ? 0 : -1 };
      if (s.place === 'price' || s.place === 'pane') {
        var paneIndex = s.place === 'price' ? 0 : paneNames.length;
        entry.pane = paneIndex;
        if (s.place === 'pane') paneNames.push(s.name);
        var format = s.place === 'price' ? priceFormat : {
          type: 'custom', minMove: s.whole ? Math.pow(10, -Math.min(0, s.decimals)) : 1e-9,
          formatter: function (v) { return outputText(s, v); },
          tickmarksFormatter: s.whole ? wholeTicks : shortTicks,
        };
        var options = {
          color: s.colour, lineWidth: 2, priceLineVisible: false, lastValueVisible: true,
          priceLineSource: lastInView, crosshairMarkerRadius: 3, priceFormat: format,
          // The label and the crosshair's dot in the line's colour also
          // at a point whose segment onward is hidden (setWindow).
          priceLineColor: s.colour, crosshairMarkerBackgroundColor: s.colour,
        };
        if (s.place === 'pane') {
          options.autoscaleInfoProvider = function (original) {
            var info = original();
            if (info === null || info.priceRange === null || info.priceRange.minValue !== info.priceRange.maxValue) return info;
            return { priceRange: rangeAround(s, info.priceRange.minValue), margins: info.margins };
          };
        }
        entry.line = chart.addSeries(Charts.LineSeries, options, paneIndex);
        if (s.place === 'pane') entry.line.priceScale().applyOptions(PANE_SCALE);
        entry.dots = Charts.createSeriesMarkers(entry.line, [], { autoScale: false });
      }
      return entry;
    });
    var markerSeries = outputsIn.filter(function (s) { return s.place === 'markers'; });
    // The price scale fits the prices; markers take the room they find.
    var candleMarkers = Charts.createSeriesMarkers(candles, [], { autoScale: false });

    // The last bars whose values can still change as bars are added (the
    // horizon of a statement that looks ahead), shaded across each pane that
    // draws one: an area down to the pane's foot on a hidden scale of its
    // own, once for each horizon in a pane, so that the shade deepens toward
    // the last bar. A group is shaded when its last bar is.
    var horizons = [];
    outputs.forEach(function (o) {
      if (o.pane < 0 || !(o.ahead > 0)) return;
      if (!horizons.some(function (h) { return h.pane === o.pane && h.bars === o.ahead; })) {
        horizons.push({ pane: o.pane, bars: o.ahead });
      }
    });
    var shades = horizons.map(function (h) {
      var fill = 'rgba(240, 160, 32, 0.14)';
      var shade = chart.addSeries(Charts.AreaSeries, {
        topColor: fill, bottomColor: fill, lineColor: 'rgba(0, 0, 0, 0)', lineWidth: 1,
        priceScaleId: 'ahead', priceLineVisible: false, lastValueVisible: false,
        crosshairMarkerVisible: false,
        autoscaleInfoProvider: function () { return { priceRange: { minValue: 0, maxValue: 1 } }; },
      }, h.pane);
      shade.priceScale().applyOptions({ visible: false, scaleMargins: { top: 0, bottom: 0 } });
      return { pane: h.pane, bars: Math.min(h.bars, n), series: shade };
    });

    var panes = chart.panes();
    var watermarks = [];
    panes.forEach(function (pane, k) {
      var volumePane = hasVolume && k === 1;
      pane.setStretchFactor(k === 0 ? 3 : volumePane ? 0.8 : 1);
      if (paneNames[k]) {
        var colour = volumePane ? null : outputsIn.find(function (s) { return s.place === 'pane' && s.name === paneNames[k]; }).colour;
        watermarks.push({ colour: colour, text: paneNames[k], mark: Charts.createTextWatermark(pane, {
          horzAlign: 'left', vertAlign: 'top',
          lines: [{ text: paneNames[k], color: colour || THEMES.light.pane, fontSize: 12 }],
        }) });
      }
    });

    // The points of groups [w0, w1) of a level, handed to the library. A
    // line breaks where its output has no finite value.
    var CLEAR = 'rgba(0, 0, 0, 0)';
    function setWindow(m, w0, w1) {
      var L = level(m);
      var size = L.size;
      var count = w1 - w0;
      var bars = new Array(count), vols = new Array(count);
      for (var k = 0; k < count; ++k) {
        var g = w0 + k, time = times[g * size];
        if (L.priced[g]) {
          bars[k] = { time: time, open: L.open[g], high: L.high[g], low: L.low[g], close: L.close[g] };
        } else {
          bars[k] = { time: time };
        }
        var v = L.volume[g];
        vols[k] = v === v ? { time: time, value: v, color: L.close[g] >= L.open[g] ? upVolume : downVolume } : { time: time };
      }
      candles.setData(bars);
      if (volumeSeries) volumeSeries.setData(vols);
      var marks = [];
      outputs.forEach(function (o, index) {
        var line = L.lines[index];
        if (o.line !== null) {
          var points = new Array(count), dots = [];
          for (var k2 = 0; k2 < count; ++k2) {
            var g2 = w0 + k2, value = line[g2], t2 = times[g2 * size];
            if (isFinite(value)) {
              // The library joins the points either side of a blank: the
              // segment from the last value before one is drawn clear.
              points[k2] = g2 + 1 < L.count && !isFinite(line[g2 + 1])
                ? { time: t2, value: value, color: CLEAR } : { time: t2, value: value };
              if (!(g2 > 0 && isFinite(line[g2 - 1])) && !(g2 + 1 < L.count && isFinite(line[g2 + 1]))) {
                dots.push({ time: t2, position: 'inBar', shape: 'circle', color: o.colour, size: 0.5 });
              }
            } else {
              points[k2] = { time: t2 };
            }
          }
          o.line.setData(points);
          o.dots.setMarkers(dots);
        }
        var m2 = L.marks[index];
        if (m2) {
          var s = outputsIn[index];
          for (var k3 = 0; k3 < count; ++k3) {
            if (m2[w0 + k3] === 0) continue;
            marks.push(s.side === 'above'
              ? { time: times[(w0 + k3) * size], position: 'aboveBar', shape: 'arrowDown', color: s.colour }
              : { time: times[(w0 + k3) * size], position: 'belowBar', shape: 'arrowUp', color: s.colour });
          }
        }
      });
      marks.sort(function (a, b) { return a.time - b.time; });
      candleMarkers.setMarkers(marks);
      shades.forEach(function (h) {
        var from = n - h.bars, points = new Array(count);
        for (var k4 = 0; k4 < count; ++k4) {
          var g4 = w0 + k4, t4 = times[g4 * size];
          points[k4] = Math.min(n, (g4 + 1) * size) - 1 >= from ? { time: t4, value: 1 } : { time: t4 };
        }
        h.series.setData(points);
      });
      state.level = m;
      state.w0 = w0;
      state.w1 = w1;
    }

    // ---- The view -------------------------------------------------------

    // The view is [from, to] in bars (bar k spans k - 0.5 to k + 0.5): never
    // past the first or the last bar, never more than every bar, never
    // fewer than a few.
    function paneWidth() {
      return Math.max(1, chart.timeScale().width());
    }
    var leastSpan = Math.min(n, 6);
    function clampView(from, to) {
      var span = Math.min(Math.max(to - from, leastSpan), n);
      if (from < -0.5) from = -0.5;
      if (from + span > n - 0.5) from = n - 0.5 - span;
      return { from: Math.max(-0.5, from), to: Math.max(-0.5, from) + span };
    }
    function setView(from, to) {
      if (n === 0) return;
      var v = clampView(from, to);
      state.from = v.from;
      state.to = v.to;
      var span = v.to - v.from, width = paneWidth();
      // A point a pixel or more wide: the current level while its points
      // are 1 to 6 pixels apart, else the level that makes them 2 to 4.
      var m = state.level, perPoint = width / span * Math.pow(2, m);
      if (perPoint < 1 || (m > 0 && perPoint > 6)) {
        m = 0;
        while (width / span * Math.pow(2, m) < 2 && Math.pow(2, m) < n) ++m;
      }
      var L = level(m), size = L.size;
      var gFrom = (v.from + 0.5) / size - 0.5, gTo = (v.to + 0.5) / size - 0.5;
      // The last group may hold fewer bars: a view to the last bar ends with it.
      if (v.to >= n - 0.5 - 1e-9) gTo = L.count - 0.5;
      var points = gTo - gFrom;
      var need0 = Math.max(0, Math.floor(gFrom - points / 4)), need1 = Math.min(L.count, Math.ceil(gTo + points / 4) + 1);
      if (m !== state.level || need0 < state.w0 || need1 > state.w1 || state.w1 === 0) {
        var w0 = Math.max(0, Math.floor(gFrom - points)), w1 = Math.min(L.count, Math.ceil(gTo + points) + 1);
        setWindow(m, w0, w1);
      }
      firstLabel = true;
      axisLabels = [];
      // The library's range names the first and last points it shows whole.
      chart.timeScale().setVisibleLogicalRange({ from: gFrom + 0.5 - state.w0, to: gTo - 0.5 - state.w0 });
      chart.timeScale().applyOptions({});
      if (shown.pointer === null) showLastInView();
    }
    function barOfX(x) {
      return state.from + (x / paneWidth()) * (state.to - state.from);
    }
    function zoom(factor, x) {
      var at = barOfX(x), share = x / paneWidth();
      var span = Math.min(Math.max((state.to - state.from) * factor, leastSpan), n);
      setView(at - share * span, at - share * span + span);
    }
    function pan(pixels) {
      var shift = pixels / paneWidth() * (state.to - state.from);
      setView(state.from + shift, state.to + shift);
    }
    function showLast(count) {
      count = Math.max(1, Math.min(count, n));
      setView(n - 0.5 - count, n - 0.5);
    }
    function showAll() {
      setView(-0.5, n - 0.5);
    }

    // Gestures: the wheel zooms about the pointer (sideways it pans), a drag
    // pans, two fingers pinch; the price axis keeps its own drag.
    var chartElement = chart.chartElement();
    function inPanes(e) {
      var box = chartElement.getBoundingClientRect();
      return e.clientX - box.left < paneWidth();
    }
    chartElement.addEventListener('wheel', function (e) {
      e.preventDefault();
      stopFling();
      var unit = e.deltaMode === 1 ? 40 : e.deltaMode === 2 ? 800 : 1;
      var dx = e.deltaX * unit, dy = e.deltaY * unit;
      var box = chartElement.getBoundingClientRect();
      if (Math.abs(dx) > Math.abs(dy)) pan(dx);
      else zoom(Math.exp(dy * 0.002), Math.min(paneWidth(), e.clientX - box.left));
    }, { passive: false });
    var pointers = new Map(), drag = null, tap = null, fling = null;
    // A finger's drag carries on after it lifts, slowing (as the library
    // does on touch screens), until the first or last bar or a new touch.
    function stopFling() {
      if (fling !== null) cancelAnimationFrame(fling.frame);
      fling = null;
    }
    function startFling(velocity) {
      stopFling();
      if (!(Math.abs(velocity) > 0.2)) return;
      fling = { velocity: Math.max(-8, Math.min(8, velocity)), last: performance.now() };
      var step = function (now) {
        if (fling === null) return;
        var dt = Math.max(0, Math.min(50, now - fling.last));
        fling.last = now;
        var before = state.from;
        pan(-fling.velocity * dt);
        fling.velocity *= Math.pow(0.996, dt);
        if (Math.abs(fling.velocity) < 0.02 || (dt > 0 && state.from === before)) {
          fling = null;
          return;
        }
        fling.frame = requestAnimationFrame(step);
      };
      fling.frame = requestAnimationFrame(step);
    }
    function gestureStart() {
      var list = Array.from(pointers.values());
      var box = chartElement.getBoundingClientRect();
      if (list.length === 1) {
        drag = { x: list[0].x, from: state.from, to: state.to, moves: [] };
      } else if (list.length === 2) {
        var mid = (list[0].x + list[1].x) / 2 - box.left;
        drag = { pinch: Math.max(10, Math.abs(list[0].x - list[1].x)), at: barOfX(mid), share: mid / paneWidth(),
          span: state.to - state.from };
      }
    }
    chartElement.addEventListener('pointerdown', function (e) {
      if (e.button !== 0 || !inPanes(e)) return;
      stopFling();
      pointers.set(e.pointerId, { x: e.clientX });
      try {
        chartElement.setPointerCapture(e.pointerId);
      } catch (err) {
        // A pointer the browser no longer tracks: the drag ends with it.
      }
      tap = pointers.size === 1 ? { x: e.clientX, y: e.clientY, id: e.pointerId, type: e.pointerType } : null;
      gestureStart();
    });
    chartElement.addEventListener('pointermove', function (e) {
      if (!pointers.has(e.pointerId) || drag === null) return;
      pointers.get(e.pointerId).x = e.clientX;
      if (tap && Math.abs(e.clientX - tap.x) + Math.abs(e.clientY - tap.y) > 6) tap = null;
      var list = Array.from(pointers.values());
      if (drag.pinch && list.length === 2) {
        var span = drag.span * drag.pinch / Math.max(10, Math.abs(list[0].x - list[1].x));
        span = Math.min(Math.max(span, leastSpan), n);
        setView(drag.at - drag.share * span, drag.at - drag.share * span + span);
      } else if (!drag.pinch) {
        var shift = (drag.x - e.clientX) / paneWidth() * (drag.to - drag.from);
        setView(drag.from + shift, drag.to + shift);
        drag.moves.push({ x: e.clientX, t: performance.now() });
        if (drag.moves.length > 6) drag.moves.shift();
      }
    });
    function pointerEnd(e) {
      if (!pointers.has(e.pointerId)) return;
      pointers.delete(e.pointerId);
      if (tap && tap.id === e.pointerId && tap.type !== 'mouse') {
        var box = chartElement.getBoundingClientRect();
        showAtX(e.clientX - box.left, true);
      }
      // The finger's speed over its last moves, in pixels a millisecond.
      var moves = drag && drag.moves && e.pointerType === 'touch' && pointers.size === 0 ? drag.moves : [];
      if (moves.length >= 2) {
        var first = moves[0], last = moves[moves.length - 1];
        if (performance.now() - last.t < 80) startFling((last.x - first.x) / Math.max(1, last.t - first.t));
      }
      tap = null;
      drag = null;
      if (pointers.size > 0) gestureStart();
    }
    // A double click on the bars or the time axis goes back to the view the
    // page opened with (the price axis' own resets its scale).
    chartElement.addEventListener('dblclick', function (e) {
      if (inPanes(e)) showLast(openingCount());
    });
    chartElement.addEventListener('pointerup', pointerEnd);
    chartElement.addEventListener('pointercancel', pointerEnd);

    // ---- The legend -----------------------------------------------------

    function add(parent, tag, className, text) {
      var el = document.createElement(tag);
      if (className) el.className = className;
      if (text !== undefined) el.textContent = text;
      parent.appendChild(el);
      return el;
    }
    var head = add(legend, 'div', 'row head');
    add(head, 'b', 'code', data.code + (data.index ? ' (index)' : ''));
    var dateCell = add(head, 'span', 'date');
    var fields = {};
    [['open', 'O'], ['high', 'H'], ['low', 'L'], ['close', 'C'], ['change', ''], ['volume', 'V']].forEach(function (f) {
      var cell = add(head, 'span', 'field');
      if (f[1]) add(cell, 'b', '', f[1] + ' ');
      fields[f[0]] = add(cell, 'span', 'value');
      fields[f[0]].setAttribute('data-field', f[0]);
      cell.hidden = f[0] === 'volume' && !hasVolume;
    });
    var fold = add(head, 'button', 'fold');
    fold.type = 'button';
    var rows = add(legend, 'div', 'row outputs');
    var cells = outputsIn.map(function (s, k) {
      var cell = add(rows, 'span', 'series');
      cell.setAttribute('data-series', String(k));
      add(cell, 'i', 'swatch').style.background = s.colour;
      add(cell, 'span', 'name', s.name + ' ');
      var value = add(cell, 'span', 'value');
      if (s.note) add(cell, 'span', 'note', ' ' + s.note);
      if (s.aheadText) add(cell, 'span', 'ahead', ' looks ahead ' + s.aheadText);
      return value;
    });
    if (zoneNote) add(legend, 'div', 'row note', zoneNote);
    // Times in the zone asked for: the zone beside the date, and the title's
    // dates in it too (velt-host wrote them in its own).
    if (data.zone && n > 0) {
      add(head, 'span', 'note zone', parts === null ? 'UTC' : data.zone);
      head.insertBefore(head.lastChild, dateCell.nextSibling);
      var title = data.code + (data.index ? ' (index)' : '') + ': ' + stampOf(0) + ' to ' + stampOf(n - 1) +
        ', ' + n + (n === 1 ? ' bar' : ' bars');
      document.getElementById('title').textContent = title;
      document.title = title;
    }
    fold.textContent = outputsIn.length + (outputsIn.length === 1 ? ' output' : ' outputs');
    fold.hidden = outputsIn.length === 0;
    fold.addEventListener('click', function () {
      legend.classList.toggle('open');
      fitLegend();
    });

    // What the legend shows: a bar, or at a level of groups the group
    // (its first and last bar's stamps, its count of bars).
    var shown = { level: -1, group: -1, pointer: null };
    function show(m, g) {
      if (n === 0 || (shown.level === m && shown.group === g)) return;
      shown.level = m;
      shown.group = g;
      var L = level(m), size = L.size, first = g * size, last = Math.min(n, first + size) - 1;
      dateCell.textContent = size === 1 ? stampOf(first) : stampOf(first) + ' to ' + stampOf(last) + ' (' + (last - first + 1) + ' bars)';
      var o = L.open[g], h = L.high[g], l = L.low[g], c = L.close[g];
      var direction = c >= o ? 'value up' : 'value down';
      var values = { open: o, high: h, low: l, close: c };
      ['open', 'high', 'low', 'close'].forEach(function (f) {
        fields[f].textContent = size === 1 && open.bits[first] === untouched ? '' : priceText(values[f]);
        fields[f].className = direction;
        fields[f].setAttribute('data-exact', size === 1 ? exactText(columns[['open', 'high', 'low', 'close'].indexOf(f) + 1], first) : '');
      });
      var previous = g > 0 ? L.close[g - 1] : NaN;
      if (isFinite(previous) && isFinite(c) && previous !== 0) {
        var change = c - previous;
        fields.change.textContent = signed(priceText(change)) + ' (' + signed((change / previous * 100).toFixed(2)) + '%)';
        fields.change.className = change >= 0 ? 'value up' : 'value down';
      } else {
        fields.change.textContent = '';
      }
      fields.volume.textContent = isFinite(L.volume[g]) ? volumeText(L.volume[g]) : '';
      fields.volume.className = 'value';
      fields.volume.setAttribute('data-exact', size === 1 ? exactText(volume, first) : '');
      outputsIn.forEach(function (s, k) {
        var cell = cells[k];
        if (size === 1) {
          cell.setAttribute('data-exact', exactText(s.column, first));
          cell.textContent = s.column.bits[first] === untouched ? '' : outputText(s, s.column.values[first]);
        } else if (L.marks[k]) {
          cell.setAttribute('data-exact', '');
          cell.textContent = L.marks[k][g] + ' of ' + (last - first + 1);
        } else {
          var line = L.lines[k];
          var value = line ? line[g] : s.column.values[last];
          cell.setAttribute('data-exact', '');
          cell.textContent = line && !isFinite(value) ? '' : outputText(s, value);
        }
      });
    }
    function groupOfLogical(logical) {
      var L = level(state.level);
      var gFrom = Math.ceil((state.from + 0.5) / L.size - 0.5 - 1e-9), gTo = Math.floor((state.to + 0.5) / L.size - 0.5 + 1e-9);
      var g = Math.round(logical) + state.w0;
      return Math.max(Math.max(0, gFrom), Math.min(Math.min(L.count - 1, gTo), g));
    }
    function showLastInView() {
      var L = level(state.level);
      show(state.level, Math.max(0, Math.min(L.count - 1, Math.floor((state.to + 0.5) / L.size - 0.5 + 1e-9))));
    }
    function showAtX(x, mark) {
      var logical = chart.timeScale().coordinateToLogical(x);
      if (logical === null) return;
      var g = groupOfLogical(logical);
      shown.pointer = g;
      show(state.level, g);
      var L = level(state.level);
      if (mark && L.priced[g]) chart.setCrosshairPosition(L.close[g], times[g * L.size], candles);
    }
    chart.subscribeCrosshairMove(function (param) {
      if (param && param.point && param.logical !== undefined) {
        shown.pointer = groupOfLogical(param.logical);
        show(state.level, shown.pointer);
      } else if (pointers.size === 0) {
        shown.pointer = null;
        showLastInView();
      }
    });

    // The legend keeps a room of its own above the prices: the price
    // scale's top margin is the legend's height (folded to one line on a
    // narrow screen, a tap on its button opening the rest over the chart).
    function fitLegend() {
      // Over the panes only, never over the price axis' labels.
      legend.style.maxWidth = Math.max(100, paneWidth() - 22) + 'px';  // its left, padding and a gap
      var narrow = container.clientWidth < 640;
      legend.classList.toggle('narrow', narrow);
      var open = legend.classList.contains('open');
      var height = narrow && open ? head.offsetHeight : legend.offsetHeight;
      var paneHeight = chart.paneSize(0).height;
      if (paneHeight > 0) {
        var top = Math.min(0.6, (height + 10) / paneHeight);
        candles.priceScale().applyOptions({ scaleMargins: { top: top, bottom: 0.06 } });
      }
    }

    // ---- Themes and scales ----------------------------------------------

    var themeButton = document.getElementById('theme');
    var darkQuery = window.matchMedia('(prefers-color-scheme: dark)');
    var chosenTheme = null;
    function applyTheme() {
      theme = chosenTheme || (darkQuery.matches ? 'dark' : 'light');
      var p = THEMES[theme];
      document.documentElement.setAttribute('data-theme', theme);
      chart.applyOptions({
        layout: { background: { type: 'solid', color: p.background }, textColor: p.text, panes: { separatorColor: p.separator } },
        grid: { vertLines: { color: p.grid }, horzLines: { color: p.grid } },
        rightPriceScale: { borderColor: p.border },
        timeScale: { borderColor: p.border },
      });
      watermarks.forEach(function (w) {
        w.mark.applyOptions({ lines: [{ text: w.text, color: w.colour || p.pane, fontSize: 12 }] });
      });
      themeButton.textContent = theme === 'dark' ? 'light' : 'dark';
      themeButton.setAttribute('aria-label', theme === 'dark' ? 'light theme' : 'dark theme');
    }
    themeButton.addEventListener('click', function () {
      chosenTheme = theme === 'dark' ? 'light' : 'dark';
      applyTheme();
    });
    darkQuery.addEventListener('change', applyTheme);

    var SCALES = [
      { name: 'linear', mode: Charts.PriceScaleMode.Normal },
      { name: 'log', mode: Charts.PriceScaleMode.Logarithmic },
      { name: '%', mode: Charts.PriceScaleMode.Percentage },
    ];
    var scale = data.log ? 1 : 0;
    var scaleButton = document.getElementById('scale');
    function applyScale() {
      candles.priceScale().applyOptions({ mode: SCALES[scale].mode });
      scaleButton.textContent = 'scale: ' + SCALES[scale].name;
    }
    scaleButton.addEventListener('click', function () {
      scale = (scale + 1) % SCALES.length;
      applyScale();
    });

    // ---- Opening --------------------------------------------------------

    var touch = window.matchMedia('(pointer: coarse)').matches;
    document.getElementById('hint').textContent = touch
      ? 'Pinch to zoom, drag to pan, tap a bar to read its values.'
      : 'Wheel to zoom, drag to pan, move over a bar to read its values.';
    // The bars in view when the page opens: those asked for, else as many
    // of the last ones as give each bar 3 pixels or more.
    function openingCount() {
      return data.viewGiven ? data.view : Math.max(1, Math.min(data.view, Math.floor(paneWidth() / 3)));
    }
    var lastButton = document.getElementById('show-last');
    function nameLastButton() {
      var count = Math.min(openingCount(), n);
      lastButton.textContent = 'last ' + count + (count === 1 ? ' bar' : ' bars');
      lastButton.hidden = count >= n;
    }
    lastButton.addEventListener('click', function () { showLast(openingCount()); });
    var allButton = document.getElementById('show-all');
    allButton.textContent = 'all ' + n + (n === 1 ? ' bar' : ' bars');
    allButton.addEventListener('click', showAll);

    applyTheme();
    applyScale();
    var opened = false;
    chart.timeScale().subscribeSizeChange(function () {
      if (!opened) return;
      setView(state.from, state.to);
      fitLegend();
    });
    // The pane has its width once the chart has laid itself out.
    function openChart() {
      opened = true;
      nameLastButton();
      showLast(openingCount());
      fitLegend();
      // Once more when the price axes have taken the width their labels
      // need, and then the first frame is drawn.
      requestAnimationFrame(function () {
        nameLastButton();
        showLast(openingCount());
        fitLegend();
        requestAnimationFrame(function () {
          window.veltChart.firstFrame = performance.now();
          // The levels of groups, one at a time while the browser is idle,
          // so that zooming out seldom waits to make one.
          var idle = window.requestIdleCallback || function (f) { return setTimeout(f, 50); };
          var prepare = function () {
            if (Math.pow(2, levels.length - 1) >= n) return;
            level(levels.length);
            idle(prepare);
          };
          idle(prepare);
        });
      });
    }

    window.veltChart = {
      chart: chart, candles: candles, volume: volumeSeries, markers: candleMarkers, outputs: outputs, shades: shades,
      times: times, stampOf: stampOf, showLast: showLast, showAll: showAll, setView: setView,
      view: function () { return { from: state.from, to: state.to, level: state.level, size: level(state.level).size, w0: state.w0, w1: state.w1 }; },
      texts: { price: priceText, volume: volumeText, output: function (k, v) { return outputText(outputsIn[k], v); },
        shortTicks: shortTicks, wholeTicks: wholeTicks, priceTicks: priceTicks, tick: tickMark },
      priceDecimals: priceDecimals, firstFrame: null,
      // The time axis' labels of the view: where each is centred, half its
      // width as laid out, its text.
      labels: function () { return axisLabels.slice(); },
      // Bar k as run prints it.
      exact: function (k) {
        var row = { date: stampOf(k) };
        ['open', 'high', 'low', 'close', 'volume'].forEach(function (f, c) { row[f] = exactText(columns[c + 1], k); });
        outputsIn.forEach(function (s) { row[s.name] = exactText(s.column, k); });
        return row;
      },
    };
    if (paneWidth() > 1) openChart();
    else requestAnimationFrame(openChart);
  }
})();
