// The map page's script: draws the installed records' density grid, a graticule
// and each export's records on one canvas, in an equirectangular view (longitude
// across, latitude up, as the data has them), and lets the user pan, zoom, search
// and look at a record. It reads its data from the page's JSON block and loads
// nothing. window.teskdbMap gives the page's tests what they look at.
'use strict';
(function () {
  const data = JSON.parse(document.getElementById('map-data').textContent);
  const canvas = document.getElementById('view');
  const ctx = canvas.getContext('2d');
  const KINDS = [
    {name: 'new', color: '#1b9e3a'},
    {name: 'changed', color: '#e8710a'},
    {name: 'the same', color: '#3b6fb6'},
    {name: 'ignored', color: '#c2185b'},
  ];
  const KM_PER_DEGREE = 6371 * Math.PI / 180;
  const HIT_PIXELS = 7;

  function element(tag, className, text) {
    const e = document.createElement(tag);
    if (className) e.className = className;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  // Every exported record that the map can draw or find, in export order.
  const points = [];
  data.exports.forEach(function (ex) {
    ex.records.forEach(function (rec, i) {
      const p = {ex: ex, rec: rec, outcome: rec[0], lat: rec[1], lon: rec[2],
                 key: ex.key >= 0 ? rec[3][ex.key] : 'record ' + (i + 1)};
      if (rec[0] === 1 && rec.length > 5) {
        p.beforeLat = rec[5];
        p.beforeLon = rec[6];
        p.km = rec[7];
      }
      points.push(p);
    });
  });
  const drawn = points.filter(function (p) { return p.lat !== null; });

  // The density grid as images, one pixel per cell, darker where more records lie:
  // the grid itself, and one of whole degrees for views in which a cell is smaller
  // than a pixel.
  const grid = data.density;
  const counts = new Uint32Array(grid.columns * grid.rows);
  (function () {
    const bytes = atob(grid.cells);
    let at = 0;
    let cell = 0;
    function number() {
      let value = 0;
      let scale = 1;
      let b;
      do {
        b = bytes.charCodeAt(at++);
        value += (b & 127) * scale;
        scale *= 128;
      } while (b & 128);
      return value;
    }
    while (at < bytes.length) {
      cell += number();
      counts[cell++] = number();
    }
  })();
  function densityImage(columns, rows, values) {
    const c = document.createElement('canvas');
    c.width = columns;
    c.height = rows;
    const g = c.getContext('2d');
    const image = g.createImageData(columns, rows);
    let densest = 1;
    values.forEach(function (v) { if (v > densest) densest = v; });
    const top = Math.log(1 + densest);
    values.forEach(function (v, i) {
      if (v === 0) return;
      const t = 0.25 + 0.75 * Math.log(1 + v) / top;
      image.data[4 * i] = Math.round(170 - 150 * t);
      image.data[4 * i + 1] = Math.round(195 - 150 * t);
      image.data[4 * i + 2] = Math.round(225 - 120 * t);
      image.data[4 * i + 3] = 255;
    });
    g.putImageData(image, 0, 0);
    return {canvas: c, perDegree: columns / 360, rows: rows, columns: columns};
  }
  const fine = densityImage(grid.columns, grid.rows, counts);
  const coarse = (function () {
    const per = grid.columns / 360;
    const sums = new Uint32Array(360 * 180);
    counts.forEach(function (v, i) {
      if (v === 0) return;
      const row = Math.floor(Math.floor(i / grid.columns) / per);
      const column = Math.floor((i % grid.columns) / per);
      sums[row * 360 + column] += v;
    });
    return densityImage(360, 180, sums);
  })();

  // The view: the point at the canvas's centre and the scale in pixels per degree.
  const view = {lon: 0, lat: 0, scale: 1};
  let width = 0;
  let height = 0;
  let selected = null;
  let hovered = null;

  function worldScale() { return Math.min(width / 360, height / 180); }
  function minScale() { return worldScale() / 2; }
  const MAX_SCALE = 40000;  // about 3 m a pixel

  function x(lon) { return width / 2 + (lon - view.lon) * view.scale; }
  function y(lat) { return height / 2 - (lat - view.lat) * view.scale; }
  function lonAt(px) { return view.lon + (px - width / 2) / view.scale; }
  function latAt(py) { return view.lat - (py - height / 2) / view.scale; }

  function clampView() {
    view.scale = Math.min(MAX_SCALE, Math.max(minScale(), view.scale));
    view.lon = Math.min(180, Math.max(-180, view.lon));
    view.lat = Math.min(90, Math.max(-90, view.lat));
  }

  // The first view: the exports' records with a margin, or the whole world.
  function fitView() {
    if (drawn.length === 0) {
      view.lon = 0;
      view.lat = 0;
      view.scale = worldScale();
      return;
    }
    let west = 180, east = -180, south = 90, north = -90;
    function take(lat, lon) {
      west = Math.min(west, lon);
      east = Math.max(east, lon);
      south = Math.min(south, lat);
      north = Math.max(north, lat);
    }
    drawn.forEach(function (p) {
      take(p.lat, p.lon);
      if (p.beforeLat !== undefined && p.beforeLat !== null) take(p.beforeLat, p.beforeLon);
    });
    const spanLon = Math.max(east - west, 40) * 1.3;
    const spanLat = Math.max(north - south, 20) * 1.3;
    view.lon = (west + east) / 2;
    view.lat = (south + north) / 2;
    view.scale = Math.min(width / spanLon, height / spanLat);
    clampView();
  }

  function graticuleStep() {
    const steps = [10, 5, 2, 1, 0.5, 0.2, 0.1, 0.05, 0.02, 0.01];
    for (let i = steps.length - 1; i >= 0; --i) {
      if (steps[i] * view.scale >= 80) return Math.min(10, steps[i]);
    }
    return 10;
  }

  function degreesText(value, positive, negative) {
    const rounded = Math.round(value * 100) / 100;
    if (rounded === 0) return '0°';
    return Math.abs(rounded) + '°' + (rounded > 0 ? positive : negative);
  }

  function drawGraticule() {
    const step = graticuleStep();
    // Labels at most every 45 pixels, on multiples of the step.
    let every = 1;
    while (every * step * view.scale < 45) every *= 2;
    const labelled = function (value) {
      return Math.abs(value / (step * every) - Math.round(value / (step * every))) < 1e-9;
    };
    const west = Math.max(-180, lonAt(0)), east = Math.min(180, lonAt(width));
    const north = Math.min(90, latAt(0)), south = Math.max(-90, latAt(height));
    ctx.font = '11px system-ui, sans-serif';
    ctx.fillStyle = '#3d4854';
    // A label stands on a light halo, readable over dense cells.
    function label(text, px, py) {
      ctx.lineWidth = 3;
      ctx.strokeStyle = 'rgba(251, 252, 253, 0.9)';
      ctx.strokeText(text, px, py);
      ctx.fillText(text, px, py);
      ctx.lineWidth = 1;
    }
    ctx.lineWidth = 1;
    for (let lon = Math.ceil(west / step) * step; lon <= east + 1e-9; lon += step) {
      const px = Math.round(x(lon)) + 0.5;
      const major = Math.abs(lon / 10 - Math.round(lon / 10)) < 1e-9;
      ctx.strokeStyle = major ? 'rgba(60, 72, 84, 0.45)' : 'rgba(60, 72, 84, 0.2)';
      ctx.beginPath();
      ctx.moveTo(px, Math.max(0, y(90)));
      ctx.lineTo(px, Math.min(height, y(-90)));
      ctx.stroke();
      ctx.textAlign = 'center';
      if (labelled(lon)) label(degreesText(lon, 'E', 'W'), px, Math.max(0, y(90)) + 12);
    }
    for (let lat = Math.ceil(south / step) * step; lat <= north + 1e-9; lat += step) {
      const py = Math.round(y(lat)) + 0.5;
      const major = Math.abs(lat / 10 - Math.round(lat / 10)) < 1e-9;
      ctx.strokeStyle = major ? 'rgba(60, 72, 84, 0.45)' : 'rgba(60, 72, 84, 0.2)';
      ctx.beginPath();
      ctx.moveTo(Math.max(0, x(-180)), py);
      ctx.lineTo(Math.min(width, x(180)), py);
      ctx.stroke();
      ctx.textAlign = 'left';
      if (labelled(lat)) label(degreesText(lat, 'N', 'S'), Math.max(0, x(-180)) + 3, py - 3);
    }
  }

  function drawDensity() {
    const level = view.scale / fine.perDegree >= 1.5 ? fine : coarse;
    const per = level.perDegree;
    const c0 = Math.max(0, Math.floor((lonAt(0) + 180) * per));
    const c1 = Math.min(level.columns, Math.ceil((lonAt(width) + 180) * per));
    const r0 = Math.max(0, Math.floor((90 - latAt(0)) * per));
    const r1 = Math.min(level.rows, Math.ceil((90 - latAt(height)) * per));
    if (c1 <= c0 || r1 <= r0) return;
    ctx.imageSmoothingEnabled = false;
    ctx.drawImage(level.canvas, c0, r0, c1 - c0, r1 - r0, x(c0 / per - 180), y(90 - r0 / per),
                  (c1 - c0) / per * view.scale, (r1 - r0) / per * view.scale);
  }

  function drawRecords() {
    ctx.lineWidth = 1.5;
    drawn.forEach(function (p) {
      if (p.beforeLat === undefined || p.beforeLat === null) return;
      ctx.strokeStyle = KINDS[1].color;
      ctx.beginPath();
      ctx.moveTo(x(p.beforeLon), y(p.beforeLat));
      ctx.lineTo(x(p.lon), y(p.lat));
      ctx.stroke();
      ctx.beginPath();
      ctx.arc(x(p.beforeLon), y(p.beforeLat), 3, 0, 2 * Math.PI);
      ctx.stroke();
    });
    ctx.lineWidth = 1;
    ctx.strokeStyle = '#ffffff';
    drawn.forEach(function (p) {
      const px = x(p.lon), py = y(p.lat);
      if (px < -10 || px > width + 10 || py < -10 || py > height + 10) return;
      ctx.fillStyle = KINDS[p.outcome].color;
      ctx.beginPath();
      ctx.arc(px, py, 5, 0, 2 * Math.PI);
      ctx.fill();
      ctx.stroke();
    });
    [hovered, selected].forEach(function (p) {
      if (!p || p.lat === null) return;
      ctx.strokeStyle = '#1d2733';
      ctx.lineWidth = 2;
      ctx.beginPath();
      ctx.arc(x(p.lon), y(p.lat), 7, 0, 2 * Math.PI);
      ctx.stroke();
    });
  }

  // A bar of a round length near 100 pixels, measured along the parallel through the
  // centre of the view.
  function updateScale() {
    const kmPerPixel = KM_PER_DEGREE * Math.max(0.01, Math.cos(view.lat * Math.PI / 180)) /
                       view.scale;
    const wanted = kmPerPixel * 100;
    const power = Math.pow(10, Math.floor(Math.log10(wanted)));
    let length = power;
    [2, 5, 10].forEach(function (m) { if (m * power <= wanted) length = m * power; });
    const text = length >= 1 ? length + ' km' : Math.round(length * 1000) + ' m';
    document.getElementById('scale-bar').style.width = Math.round(length / kmPerPixel) + 'px';
    document.getElementById('scale-text').textContent = text;
  }

  let pending = false;
  function draw() {
    pending = false;
    const ratio = window.devicePixelRatio || 1;
    width = canvas.clientWidth;
    height = canvas.clientHeight;
    if (canvas.width !== Math.round(width * ratio) || canvas.height !== Math.round(height * ratio)) {
      canvas.width = Math.round(width * ratio);
      canvas.height = Math.round(height * ratio);
    }
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    ctx.fillStyle = '#dfe5ec';
    ctx.fillRect(0, 0, width, height);
    ctx.fillStyle = '#fbfcfd';
    ctx.fillRect(x(-180), y(90), 360 * view.scale, 180 * view.scale);
    drawDensity();
    drawGraticule();
    drawRecords();
    updateScale();
  }
  function redraw() {
    updateScale();  // at once, so that it never lags the view
    if (!pending) {
      pending = true;
      window.requestAnimationFrame(draw);
    }
  }

  function zoomBy(factor, px, py) {
    if (px === undefined) {
      px = width / 2;
      py = height / 2;
    }
    const lon = lonAt(px), lat = latAt(py);
    view.scale *= factor;
    clampView();
    view.lon = lon - (px - width / 2) / view.scale;
    view.lat = lat + (py - height / 2) / view.scale;
    clampView();
    redraw();
  }
  function panBy(dx, dy) {
    view.lon -= dx / view.scale;
    view.lat += dy / view.scale;
    clampView();
    redraw();
  }

  function nearest(px, py) {
    let best = null;
    let bestDistance = HIT_PIXELS * HIT_PIXELS;
    drawn.forEach(function (p) {
      const dx = x(p.lon) - px, dy = y(p.lat) - py;
      const d = dx * dx + dy * dy;
      if (d <= bestDistance) {
        best = p;
        bestDistance = d;
      }
    });
    return best;
  }

  // The record's key, outcome and fields, the values as dump writes them.
  function showDetails(p) {
    const box = document.getElementById('details');
    box.textContent = '';
    if (!p) return;
    box.appendChild(element('h2', '', p.key));
    box.appendChild(element('div', 'where', p.ex.file + ' (' + p.ex.table + '): ' +
                                               KINDS[p.outcome].name));
    if (p.km !== undefined) {
      box.appendChild(element('div', p.km === null || p.km > data.maxMoveKm ? 'warn' : '',
                              p.km === null ? 'moved to or from an impossible position'
                                            : 'moved ' + p.km + ' km'));
    }
    if (p.lat === null && p.ex.positioned) {
      box.appendChild(element('div', 'warn', 'an impossible position: not drawn'));
    }
    const before = {};
    if (p.outcome === 1) p.rec[4].forEach(function (c) { before[c[0]] = c; });
    const table = element('table');
    p.ex.columns.forEach(function (name, i) {
      const row = element('tr', before[name] ? 'changed' : '');
      row.appendChild(element('td', 'tag', name));
      row.appendChild(element('td', '', before[name] ? before[name][1] + ' → ' + before[name][2]
                                                      : p.rec[3][i]));
      table.appendChild(row);
    });
    if (before['bytes outside the fields']) {
      const row = element('tr', 'changed');
      row.appendChild(element('td', 'tag', ''));
      row.appendChild(element('td', '', 'bytes outside the fields differ'));
      table.appendChild(row);
    }
    box.appendChild(table);
  }

  function select(p) {
    selected = p;
    showDetails(p);
    redraw();
  }

  const tip = document.getElementById('tip');
  function showTip(p, px, py) {
    if (!p) {
      tip.style.display = 'none';
      return;
    }
    tip.textContent = p.key + ' (' + KINDS[p.outcome].name + ')';
    tip.style.left = (px + 12) + 'px';
    tip.style.top = (py + 12) + 'px';
    tip.style.display = 'block';
  }

  // Mouse: drag to pan, the wheel or a double click to zoom, hover and click a record.
  let drag = null;
  canvas.addEventListener('mousedown', function (event) {
    drag = {x: event.offsetX, y: event.offsetY, moved: false};
    canvas.focus();
  });
  window.addEventListener('mouseup', function (event) {
    if (drag && !drag.moved && event.target === canvas) {
      select(nearest(event.offsetX, event.offsetY));
    }
    drag = null;
    canvas.classList.remove('dragging');
  });
  canvas.addEventListener('mousemove', function (event) {
    if (drag) {
      const dx = event.offsetX - drag.x, dy = event.offsetY - drag.y;
      if (drag.moved || Math.abs(dx) + Math.abs(dy) > 3) {
        drag.moved = true;
        canvas.classList.add('dragging');
        panBy(dx, dy);
        drag.x = event.offsetX;
        drag.y = event.offsetY;
      }
      return;
    }
    const p = nearest(event.offsetX, event.offsetY);
    if (p !== hovered) {
      hovered = p;
      canvas.classList.toggle('over', p !== null);
      // The record under the pointer shows its fields; the clicked one comes back after.
      showDetails(p || selected);
      redraw();
    }
    showTip(p, event.offsetX, event.offsetY);
  });
  canvas.addEventListener('mouseleave', function () {
    hovered = null;
    showDetails(selected);
    showTip(null);
    redraw();
  });
  canvas.addEventListener('wheel', function (event) {
    event.preventDefault();
    zoomBy(event.deltaY < 0 ? 1.25 : 0.8, event.offsetX, event.offsetY);
  }, {passive: false});
  canvas.addEventListener('dblclick', function (event) {
    zoomBy(2, event.offsetX, event.offsetY);
  });

  // Keyboard: arrows pan, + and - zoom, 0 goes back to the first view.
  canvas.addEventListener('keydown', function (event) {
    const keys = {
      ArrowLeft: function () { panBy(100, 0); },
      ArrowRight: function () { panBy(-100, 0); },
      ArrowUp: function () { panBy(0, 100); },
      ArrowDown: function () { panBy(0, -100); },
      '+': function () { zoomBy(2); },
      '=': function () { zoomBy(2); },
      '-': function () { zoomBy(0.5); },
      '0': function () { fitView(); redraw(); },
    };
    if (keys[event.key]) {
      event.preventDefault();
      keys[event.key]();
    }
  });
  document.getElementById('zoom-in').addEventListener('click', function () { zoomBy(2); });
  document.getElementById('zoom-out').addEventListener('click', function () { zoomBy(0.5); });
  document.getElementById('zoom-fit').addEventListener('click', function () {
    fitView();
    redraw();
  });

  // Search: an exported record's key, exactly, else in any letter case.
  document.getElementById('search-form').addEventListener('submit', function (event) {
    event.preventDefault();
    const wanted = document.getElementById('search').value.trim();
    const note = document.getElementById('search-note');
    let found = points.find(function (p) { return p.key === wanted; });
    if (!found) {
      found = points.find(function (p) { return p.key.toLowerCase() === wanted.toLowerCase(); });
    }
    if (!found) {
      note.textContent = wanted ? 'No exported record has the key ' + wanted + '.' : '';
      return;
    }
    note.textContent = found.lat === null ? found.key + ' has no position to show.' : '';
    if (found.lat !== null) {
      view.lon = found.lon;
      view.lat = found.lat;
      view.scale = Math.max(view.scale, 200);
      clampView();
    }
    select(found);
  });

  // The side panel: what the page shows, and the legend with diff's counts.
  (function () {
    document.getElementById('installation').textContent = data.installation;
    document.getElementById('made').textContent = 'Made ' + data.made + ' by teskdb';
    const legend = document.getElementById('legend');
    const installed = element('ul', 'counts');
    data.tables.forEach(function (t) {
      const li = element('li');
      li.dataset.table = t.name;
      const swatch = element('span', 'swatch density');
      swatch.style.background = 'rgb(45, 70, 135)';
      li.appendChild(swatch);
      li.appendChild(element('span', '', t.name + ' (installed)'));
      li.appendChild(element('span', 'count', String(t.records)));
      installed.appendChild(li);
      if (t.impossible > 0) {
        const bad = element('li', 'warn');
        bad.appendChild(element('span', '', t.impossible + ' with an impossible position, not drawn'));
        installed.appendChild(bad);
      }
    });
    legend.appendChild(installed);
    data.exports.forEach(function (ex) {
      const section = element('div', 'export');
      section.dataset.file = ex.file;
      section.appendChild(element('div', 'export-name', ex.file + ' (' + ex.table + ')'));
      const list = element('ul', 'counts');
      const counts = [ex.counts.new, ex.counts.changed, ex.counts.same, ex.counts.ignored];
      KINDS.forEach(function (kind, i) {
        const li = element('li');
        li.dataset.kind = kind.name;
        li.dataset.count = String(counts[i]);
        const swatch = element('span', 'swatch');
        swatch.style.background = kind.color;
        li.appendChild(swatch);
        li.appendChild(element('span', '', kind.name));
        li.appendChild(element('span', 'count', String(counts[i])));
        list.appendChild(li);
      });
      if (ex.counts.movedFar > 0) {
        const li = element('li', 'warn');
        li.dataset.kind = 'moved far';
        li.dataset.count = String(ex.counts.movedFar);
        li.appendChild(element('span', '', 'moved farther than ' + data.maxMoveKm + ' km'));
        li.appendChild(element('span', 'count', String(ex.counts.movedFar)));
        list.appendChild(li);
      }
      if (ex.counts.impossible > 0) {
        const li = element('li', 'warn');
        li.dataset.kind = 'impossible';
        li.dataset.count = String(ex.counts.impossible);
        li.appendChild(element('span', '', 'with an impossible position'));
        li.appendChild(element('span', 'count', String(ex.counts.impossible)));
        list.appendChild(li);
      }
      if (!ex.positioned) {
        list.appendChild(element('li', 'warn', 'the table has no position: not drawn'));
      }
      section.appendChild(list);
      legend.appendChild(section);
    });
    if (data.exports.length === 0) legend.appendChild(element('div', 'where', 'No export given.'));
  })();

  window.addEventListener('resize', redraw);
  width = canvas.clientWidth;
  height = canvas.clientHeight;
  fitView();
  draw();

  function screenOf(p) {
    return {x: x(p.lon), y: y(p.lat)};
  }
  window.teskdbMap = {
    firstViewMs: performance.now(),
    view: function () { return {lon: view.lon, lat: view.lat, scale: view.scale}; },
    // The canvas position of the record with `key`, or null.
    pointOf: function (key) {
      const p = drawn.find(function (q) { return q.key === key; });
      return p ? screenOf(p) : null;
    },
    // The moves drawn, as canvas positions.
    lines: function () {
      return drawn.filter(function (p) { return p.beforeLat !== undefined && p.beforeLat !== null; })
          .map(function (p) {
            return {key: p.key, from: {x: x(p.beforeLon), y: y(p.beforeLat)}, to: screenOf(p),
                    width: width};
          });
    },
    scaleText: function () { return document.getElementById('scale-text').textContent; },
  };
  document.body.dataset.ready = 'true';
})();
