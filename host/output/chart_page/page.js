// The interactive chart of a page that velt-host wrote: the bars and the
// script's outputs in the JSON block "velt-data", drawn with Lightweight
// Charts (the LightweightCharts global). window.veltChart gives the chart
// and its series to the browser's console (and to the tests).
(function () {
  'use strict';
  var data = JSON.parse(document.getElementById('velt-data').textContent);
  var Charts = window.LightweightCharts;
  var n = data.time.length;
  var UP = '#26a269', DOWN = '#c01c28';
  var UP_VOLUME = 'rgba(38, 162, 105, 0.45)', DOWN_VOLUME = 'rgba(192, 28, 40, 0.45)';
  var MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];

  // A value as the host prints it: the float's shortest digits, in fixed
  // notation from 1e-5 up to 1e15 and with an exponent of two digits or more
  // beyond; blank where the function wrote nothing; "nan", "inf" as given.
  function valueText(v) {
    if (v === null || v === undefined) return '';
    if (typeof v === 'string') return v;
    if (v === 0) return Object.is(v, -0) ? '-0' : '0';
    var a = Math.abs(v);
    if (a >= 1e-5 && a < 1e15) return String(v);
    return v.toExponential().replace(/e([+-])(\d)$/, 'e$10$2');
  }
  function finite(v) {
    return typeof v === 'number' && isFinite(v);
  }
  function pad(v, digits) {
    var s = String(v);
    while (s.length < digits) s = '0' + s;
    return s;
  }

  // The bars' local wall-clock times, made strictly increasing for the time
  // scale (a clock set back repeats an hour); each bar keeps its own stamp.
  var wall = data.time;
  var times = new Array(n);
  var indexOf = new Map();
  for (var i = 0; i < n; ++i) {
    var t = wall[i];
    if (i > 0 && t <= times[i - 1]) t = times[i - 1] + 1;
    times[i] = t;
    indexOf.set(t, i);
  }
  function clockOf(i) {
    return new Date(wall[i] * 1000);
  }
  function dateText(d) {
    return pad(d.getUTCFullYear(), 4) + '-' + pad(d.getUTCMonth() + 1, 2) + '-' + pad(d.getUTCDate(), 2);
  }
  function timeText(d, seconds) {
    return pad(d.getUTCHours(), 2) + ':' + pad(d.getUTCMinutes(), 2) + (seconds ? ':' + pad(d.getUTCSeconds(), 2) : '');
  }
  function stampOf(i) {
    var d = clockOf(i);
    return data.clock ? dateText(d) + ' ' + timeText(d, true) : dateText(d);
  }
  var intraday = false, seconds = false;
  for (var j = 1; j < n && data.clock; ++j) {
    if (Math.floor(wall[j] / 86400) === Math.floor(wall[j - 1] / 86400)) intraday = true;
    if (wall[j] % 60 !== 0) seconds = true;
  }
  function tickMark(time, type) {
    var k = indexOf.get(time);
    if (k === undefined) return null;
    var d = clockOf(k);
    switch (type) {
      case 0: return String(d.getUTCFullYear());
      case 1: return MONTHS[d.getUTCMonth()];
      case 2: return MONTHS[d.getUTCMonth()] + ' ' + d.getUTCDate();
      case 3: return timeText(d, false);
      default: return timeText(d, true);
    }
  }

  // Axis labels as the SVG writes them: short (1250.5, 250K, 1.25M, 3.4e38)
  // and all different.
  function decimalsOf(step) {
    var d = 0;
    while (step < 0.999999 && d < 9) {
      step *= 10;
      ++d;
    }
    return d;
  }
  function scientific(v, digits) {
    var s = v.toExponential(digits);
    var parts = s.split('e');
    var m = parts[0];
    if (m.indexOf('.') >= 0) m = m.replace(/0+$/, '').replace(/\.$/, '');
    return m + 'e' + Number(parts[1]);
  }
  function tickTexts(prices) {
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
    var s = 0, unit = 1;
    if (magnitude >= 1e5) {
      while (s < 4 && magnitude >= unit * 1e3) { unit *= 1e3; ++s; }
    }
    while (s > 0 && decimalsOf(step / unit) > 2) { unit /= 1e3; --s; }
    // Enough digits for every value, also on a step such as 2.5.
    var decimals = sci ? 0 : decimalsOf(step / unit);
    while (!sci && decimals < 9 && prices.some(function (v) {
      return Math.abs(Number((v / unit).toFixed(decimals)) - v / unit) > step / unit * 1e-3;
    })) ++decimals;
    for (; ; ++decimals) {
      var seen = new Set();
      var labels = prices.map(function (v) {
        var label = Math.abs(v) < step * 1e-9 ? '0'
          : sci ? scientific(v, decimals) : (v / unit).toFixed(decimals) + suffixes[s];
        seen.add(label);
        return label;
      });
      if (seen.size === labels.length || decimals >= 12) return labels;
    }
  }
  function shortText(v) {
    return finite(v) ? valueText(Number(v.toPrecision(6))) : String(v);
  }
  function decimalsIn(values) {
    var most = 0;
    for (var k = Math.max(0, values.length - 2000); k < values.length; ++k) {
      var s = valueText(values[k]);
      var dot = s.indexOf('.');
      if (dot >= 0 && s.indexOf('e') < 0) most = Math.max(most, s.length - dot - 1);
    }
    return Math.min(most, 8);
  }
  function paneFormat(values) {
    var low = Infinity, high = -Infinity;
    values.forEach(function (v) {
      if (finite(v)) { low = Math.min(low, v); high = Math.max(high, v); }
    });
    var span = high > low ? high - low : Math.abs(high) || 1;
    return { type: 'custom', formatter: shortText, minMove: Math.pow(10, Math.floor(Math.log10(span)) - 4) };
  }

  var container = document.getElementById('chart');
  // Bars as close as it takes for every one of them to fit the width.
  function fitSpacing(width) {
    return Math.min(0.5, Math.max(0.0002, 0.3 * width / Math.max(1, n)));
  }
  var precision = decimalsIn(data.close);
  var priceFormat = { type: 'price', precision: precision, minMove: Math.pow(10, -precision) };
  var chart = Charts.createChart(container, {
    autoSize: true,
    layout: {
      background: { type: 'solid', color: '#ffffff' },
      textColor: '#333333',
      fontSize: 11,
      panes: { separatorColor: '#d0d0d0', enableResize: true },
    },
    grid: { vertLines: { color: '#f0f0f0' }, horzLines: { color: '#f0f0f0' } },
    crosshair: { mode: Charts.CrosshairMode.Normal },
    rightPriceScale: { borderColor: '#cccccc' },
    timeScale: {
      borderColor: '#cccccc',
      timeVisible: intraday,
      secondsVisible: seconds,
      rightOffset: 3,
      lockVisibleTimeRangeOnResize: true,
      minBarSpacing: fitSpacing(container.clientWidth),
      enableConflation: n > 20000,
      tickMarkFormatter: tickMark,
    },
    localization: {
      locale: 'en-US',
      timeFormatter: function (time) {
        var k = indexOf.get(time);
        return k === undefined ? '' : stampOf(k);
      },
      tickmarksPriceFormatter: tickTexts,
    },
  });

  // Candles and volume.
  var bars = new Array(n), volumes = new Array(n);
  for (var b = 0; b < n; ++b) {
    var o = data.open[b], h = data.high[b], l = data.low[b], c = data.close[b];
    bars[b] = finite(o) && finite(h) && finite(l) && finite(c)
      ? { time: times[b], open: o, high: h, low: l, close: c } : { time: times[b] };
    volumes[b] = finite(data.volume[b])
      ? { time: times[b], value: data.volume[b], color: c >= o ? UP_VOLUME : DOWN_VOLUME } : { time: times[b] };
  }
  chart.timeScale().subscribeSizeChange(function (width) {
    var spacing = fitSpacing(width);
    if (spacing !== chart.timeScale().options().minBarSpacing) chart.timeScale().applyOptions({ minBarSpacing: spacing });
  });
  var candles = chart.addSeries(Charts.CandlestickSeries, {
    upColor: UP, downColor: DOWN, borderUpColor: UP, borderDownColor: DOWN,
    wickUpColor: UP, wickDownColor: DOWN, priceFormat: priceFormat, priceLineVisible: false,
  }, 0);
  candles.setData(bars);
  var volume = chart.addSeries(Charts.HistogramSeries, {
    priceFormat: { type: 'volume' }, priceLineVisible: false, lastValueVisible: false,
  }, 1);
  volume.setData(volumes);

  // The outputs: lines over the candles or in panes of their own (a value
  // with no neighbour a dot), 0/1 series as markers at their bars.
  var paneNames = [null, 'volume'];
  var marks = [];
  var outputs = data.series.map(function (s) {
    var entry = { name: s.name, call: s.call, place: s.place, colour: s.colour, line: null, dots: [], markers: [],
      ahead: s.ahead, pane: s.place === 'markers' ? 0 : -1 };
    if (s.place === 'price' || s.place === 'pane') {
      var paneIndex = s.place === 'price' ? 0 : paneNames.length;
      entry.pane = paneIndex;
      if (s.place === 'pane') paneNames.push(s.name);
      entry.line = chart.addSeries(Charts.LineSeries, {
        color: s.colour, lineWidth: 2, priceLineVisible: false, lastValueVisible: true,
        crosshairMarkerRadius: 3,
        priceFormat: s.place === 'price' ? priceFormat : paneFormat(s.values),
      }, paneIndex);
      var points = new Array(n);
      for (var k = 0; k < n; ++k) {
        var v = s.values[k];
        points[k] = finite(v) ? { time: times[k], value: v } : { time: times[k] };
        if (finite(v) && !(k > 0 && finite(s.values[k - 1])) && !(k + 1 < n && finite(s.values[k + 1]))) {
          entry.dots.push({ time: times[k], position: 'inBar', shape: 'circle', color: s.colour, size: 0.5 });
        }
      }
      entry.line.setData(points);
      if (entry.dots.length > 0) Charts.createSeriesMarkers(entry.line, entry.dots);
    } else if (s.place === 'markers') {
      for (var m = 0; m < n; ++m) {
        if (s.values[m] !== 1) continue;
        var marker = s.side === 'above'
          ? { time: times[m], position: 'aboveBar', shape: 'arrowDown', color: s.colour }
          : { time: times[m], position: 'belowBar', shape: 'arrowUp', color: s.colour };
        entry.markers.push(marker);
        marks.push(marker);
      }
    }
    return entry;
  });
  marks.sort(function (a, b) { return a.time - b.time; });
  var candleMarkers = Charts.createSeriesMarkers(candles, marks);

  // The last bars whose values can still change as bars are added (the
  // horizon of a statement that looks ahead), shaded across each pane that
  // draws one: an area down to the pane's foot on a hidden scale of its own,
  // once for each horizon in a pane, so that the shade deepens toward the
  // last bar.
  var horizons = [];
  outputs.forEach(function (o) {
    if (o.pane < 0 || !(o.ahead > 0)) return;
    if (!horizons.some(function (h) { return h.pane === o.pane && h.bars === o.ahead; })) {
      horizons.push({ pane: o.pane, bars: o.ahead });
    }
  });
  var shades = horizons.map(function (h) {
    var pane = h.pane, from = n - Math.min(h.bars, n);
    var fill = 'rgba(240, 160, 32, 0.14)';
    var shade = chart.addSeries(Charts.AreaSeries, {
      topColor: fill, bottomColor: fill, lineColor: 'rgba(0, 0, 0, 0)', lineWidth: 1,
      priceScaleId: 'ahead', priceLineVisible: false, lastValueVisible: false,
      crosshairMarkerVisible: false,
      autoscaleInfoProvider: function () { return { priceRange: { minValue: 0, maxValue: 1 } }; },
    }, pane);
    shade.priceScale().applyOptions({ visible: false, scaleMargins: { top: 0, bottom: 0 } });
    var points = new Array(n);
    for (var k = 0; k < n; ++k) points[k] = k >= from ? { time: times[k], value: 1 } : { time: times[k] };
    shade.setData(points);
    return { pane: pane, bars: n - from, series: shade };
  });

  var panes = chart.panes();
  panes.forEach(function (pane, k) {
    pane.setStretchFactor(k === 0 ? 3 : k === 1 ? 0.8 : 1);
    if (paneNames[k]) {
      Charts.createTextWatermark(pane, {
        horzAlign: 'left', vertAlign: 'top',
        lines: [{ text: paneNames[k], color: k === 1 ? '#777777' : data.series.find(function (s) {
          return s.place === 'pane' && s.name === paneNames[k];
        }).colour, fontSize: 12 }],
      });
    }
  });

  // The legend: the bar under the pointer (else the last), its prices and
  // every output's value there.
  var legend = document.getElementById('legend');
  function add(parent, tag, className, text) {
    var e = document.createElement(tag);
    if (className) e.className = className;
    if (text !== undefined) e.textContent = text;
    parent.appendChild(e);
    return e;
  }
  var head = add(legend, 'div', 'row');
  add(head, 'b', 'code', data.code + (data.index ? ' (index)' : ''));
  var dateCell = add(head, 'span', 'date');
  var fields = {};
  [['open', 'O'], ['high', 'H'], ['low', 'L'], ['close', 'C'], ['volume', 'V']].forEach(function (f) {
    var cell = add(head, 'span', 'field');
    add(cell, 'b', '', f[1] + ' ');
    fields[f[0]] = add(cell, 'span', 'value');
    fields[f[0]].setAttribute('data-field', f[0]);
  });
  var rows = add(legend, 'div', 'row');
  var cells = data.series.map(function (s, k) {
    var cell = add(rows, 'span', 'series');
    cell.setAttribute('data-series', String(k));
    add(cell, 'i', 'swatch').style.background = s.colour;
    add(cell, 'span', 'name', s.name + ' ');
    var value = add(cell, 'span', 'value');
    if (s.note) add(cell, 'span', 'note', ' ' + s.note);
    if (s.aheadText) add(cell, 'span', 'ahead', ' looks ahead ' + s.aheadText);
    return value;
  });
  var shown = -1;
  function show(k) {
    if (k === shown || n === 0) return;
    shown = k;
    dateCell.textContent = stampOf(k);
    var direction = data.close[k] >= data.open[k] ? 'value up' : 'value down';
    ['open', 'high', 'low', 'close', 'volume'].forEach(function (f) {
      fields[f].textContent = valueText(data[f][k]);
      fields[f].className = f === 'volume' ? 'value' : direction;
    });
    data.series.forEach(function (s, m) {
      cells[m].textContent = valueText(s.values[k]);
    });
  }
  chart.subscribeCrosshairMove(function (param) {
    var k = param && param.time !== undefined ? indexOf.get(param.time) : undefined;
    show(k === undefined ? n - 1 : k);
  });
  show(n - 1);

  // What is in view: the last bars asked for when the page opens.
  // Set twice: the price axes' widths follow the values in view, and the
  // time scale's width follows them.
  function showLast(count) {
    count = Math.max(1, Math.min(count, n));
    var range = { from: n - count - 0.5, to: n - 0.5 + 3 };
    chart.timeScale().setVisibleLogicalRange(range);
    requestAnimationFrame(function () { chart.timeScale().setVisibleLogicalRange(range); });
  }
  function showAll() {
    showLast(n);
  }
  var lastButton = document.getElementById('show-last');
  lastButton.textContent = 'last ' + Math.min(data.view, n) + (Math.min(data.view, n) === 1 ? ' bar' : ' bars');
  lastButton.addEventListener('click', function () { showLast(data.view); });
  if (data.view >= n) lastButton.hidden = true;
  var allButton = document.getElementById('show-all');
  allButton.textContent = 'all ' + n + (n === 1 ? ' bar' : ' bars');
  allButton.addEventListener('click', showAll);
  showLast(data.view);

  window.veltChart = {
    chart: chart, candles: candles, volume: volume, markers: candleMarkers, outputs: outputs, shades: shades,
    times: times, stampOf: stampOf, showLast: showLast, showAll: showAll,
  };
})();
