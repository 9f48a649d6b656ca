#include "tools/veldrin/Inspector.h"

namespace veldrin_tool {

// Every text from the client goes in through textContent or an attribute; the screen's SVG is shown as
// an image, where nothing in it can run.
const char* InspectorPage() {
  return R"PAGE(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Veldrin inspector</title>
<style>
body { font: 13px/1.35 system-ui, sans-serif; margin: 12px; background: #f4f4f1; color: #222; }
h1 { font-size: 17px; margin: 0 0 8px; }
h2 { font-size: 14px; margin: 0 0 6px; }
section { background: #fff; border: 1px solid #ccc; border-radius: 4px; padding: 8px; margin: 0 0 10px; }
.grid { display: grid; grid-template-columns: minmax(420px, 1fr) minmax(420px, 1fr); gap: 10px; align-items: start; }
#screen { width: 100%; border: 1px solid #999; background: #222; display: block; }
#bar { height: 16px; background: #ddd; border-radius: 3px; overflow: hidden; }
#bar-fill { height: 100%; width: 0; background: #3a7bd5; }
table { border-collapse: collapse; width: 100%; }
th, td { text-align: left; padding: 2px 6px; border-bottom: 1px solid #eee; vertical-align: top; }
th { background: #f0f0f0; font-weight: 600; }
td.n { text-align: right; font-variant-numeric: tabular-nums; }
svg.plot { width: 100%; height: 120px; background: #fafafa; border: 1px solid #ddd; }
svg.plot polyline { fill: none; stroke: #c0392b; stroke-width: 1.5; vector-effect: non-scaling-stroke; }
#heap-plot { height: 60px; }
#heap-plot polyline { stroke: #27ae60; }
.muted { color: #777; }
#link { float: right; }
#errors li { margin: 0 0 4px; white-space: pre-wrap; word-break: break-word; }
</style>
</head>
<body>
<h1>Veldrin inspector <span id="link" class="muted">waiting for the client</span></h1>
<div class="grid">
<div>
<section><h2>Screen</h2><img id="screen" alt="the client's screen"></section>
<section id="launch"><h2>Launch</h2>
<div id="status" class="muted">-</div>
<div id="download"><div id="bar"><div id="bar-fill"></div></div><div id="download-text" class="muted">no download</div></div>
</section>
<section><h2>Frame times <span id="frames-text" class="muted"></span></h2>
<svg id="frame-plot" class="plot" viewBox="0 0 300 100" preserveAspectRatio="none"><polyline points=""/></svg></section>
<section><h2>Lua heap <span id="lua-text" class="muted"></span></h2>
<svg id="heap-plot" class="plot" viewBox="0 0 120 100" preserveAspectRatio="none"><polyline points=""/></svg></section>
</div>
<div>
<section><h2>Loaded bundles <span id="bundles-text" class="muted"></span></h2>
<table id="bundles"><thead><tr><th>name</th><th>refs</th><th>resident</th><th>dependencies</th><th>loaded by</th></tr></thead><tbody></tbody></table></section>
<section><h2>Requests and loaders in flight</h2>
<table id="requests"><thead><tr><th>kind</th><th>what</th><th>state</th><th>progress</th></tr></thead><tbody></tbody></table></section>
<section><h2>Socket clients</h2>
<table id="sockets"><thead><tr><th>#</th><th>address</th><th>state</th><th>received, queued</th><th>to send, queued</th></tr></thead><tbody></tbody></table></section>
<section><h2>Errors and reports <span id="errors-text" class="muted"></span></h2><ul id="errors"></ul></section>
</div>
</div>
<script>
"use strict";
const $ = (id) => document.getElementById(id);

function size(bytes) {
  if (bytes < 1024) return bytes + " B";
  if (bytes < 1048576) return (bytes / 1024).toFixed(1) + " KiB";
  return (bytes / 1048576).toFixed(2) + " MiB";
}

function fillTable(id, rows) {
  const body = $(id).tBodies[0];
  const fresh = document.createElement("tbody");
  for (const cells of rows) {
    const tr = document.createElement("tr");
    for (const c of cells) {
      const td = document.createElement("td");
      if (typeof c === "number") td.className = "n";
      td.textContent = String(c);
      tr.appendChild(td);
    }
    fresh.appendChild(tr);
  }
  if (!rows.length) {
    const tr = document.createElement("tr");
    const td = document.createElement("td");
    td.colSpan = $(id).tHead.rows[0].cells.length;
    td.className = "muted";
    td.textContent = "none";
    tr.appendChild(td);
    fresh.appendChild(tr);
  }
  $(id).replaceChild(fresh, body);
}

// Draws the values from `lo` (the bottom) up to at least `hi`; answers the top of the scale.
function plot(id, values, lo, hi) {
  const svg = $(id);
  const w = svg.viewBox.baseVal.width, h = svg.viewBox.baseVal.height;
  const max = Math.max(hi, ...values);
  const span = Math.max(max - lo, 1e-9);
  const step = values.length > 1 ? w / (values.length - 1) : 0;
  const pts = values.map((v, i) => (i * step).toFixed(1) + "," + (h - 1 - ((v - lo) / span) * (h - 2)).toFixed(1));
  svg.querySelector("polyline").setAttribute("points", pts.join(" "));
  return max;
}

let lastSvg = null;
function render(s) {
  document.body.dataset.frame = s.frame;
  $("link").textContent = "frame " + s.frame + " at " + s.time.toFixed(1) + " s";
  if (s.screen.svg !== null && s.screen.svg !== lastSvg) {
    lastSvg = s.screen.svg;
    $("screen").src = "data:image/svg+xml;charset=utf-8," + encodeURIComponent(s.screen.svg);
  }
  $("status").textContent = s.status || "-";
  const d = s.download;
  $("download").dataset.fraction = d ? d.fraction : "";
  $("bar-fill").style.width = d ? (d.fraction * 100).toFixed(1) + "%" : "0";
  $("download-text").textContent = d
    ? (d.fraction * 100).toFixed(1) + "%" + (d.filesTotal ? "  files " + d.filesDone + "/" + d.filesTotal +
        "  " + Math.round(d.kbDone) + "K/" + Math.round(d.kbTotal) + "K" : "")
    : "no download";

  fillTable("bundles", s.bundles.map((b) => [b.name + (b.failed ? " (failed)" : ""), b.references,
    b.resident ? "yes" : "no", b.dependencies.join(", ") || "-", b.loadedBy || "-"]));
  $("bundles-text").textContent = s.bundles.length + " loaded";
  const rows = [];
  for (const r of s.requests) rows.push(["request", r.key, r.state, (r.progress * 100).toFixed(0) + "% " + size(r.bytes)]);
  for (const l of s.bundleLoaders) rows.push(["bundle loader", l.bundle + (l.waiting.length ? " (waits for " + l.waiting.join(", ") + ")" : ""), "waiting", (l.progress * 100).toFixed(0) + "%"]);
  for (const l of s.assetLoaders) rows.push(["asset loader", l.asset, "waiting", (l.progress * 100).toFixed(0) + "%"]);
  fillTable("requests", rows);

  const f = s.frames.seconds.map((x) => x * 1000);
  const mean = f.length ? f.reduce((a, b) => a + b, 0) / f.length : 0;
  const max = plot("frame-plot", f, 0, 1);
  $("frame-plot").dataset.count = s.frames.count;
  $("frames-text").textContent = "last " + f.length + ": mean " + mean.toFixed(3) + " ms, max " +
    Math.max(0, ...f).toFixed(3) + " ms (plot up to " + max.toFixed(2) + " ms)";

  if (s.lua) {
    const h = s.lua.history;
    const low = Math.min(...h), high = Math.max(...h);
    plot("heap-plot", h, low - (high - low) * 0.1 - 1024, high + (high - low) * 0.1 + 1024);
    $("lua-text").textContent = size(s.lua.heapBytes);
  } else {
    $("lua-text").textContent = "no environment";
  }

  fillTable("sockets", s.sockets.map((c) => [c.id, c.host + ":" + c.port, c.state,
    c.receive.packets + " (" + size(c.receive.bytes) + ")", c.send.packets + " (" + size(c.send.bytes) + ")"]));

  const e = s.errors;
  $("errors-text").textContent = e.logged + " logged, " + e.pending + " waiting to be posted" +
    (e.dropped ? ", " + e.dropped + " dropped" : "") + (e.posting ? ", a post in flight" : "");
  const list = document.createElement("ul");
  list.id = "errors";
  for (const x of e.recent.slice().reverse()) {
    const li = document.createElement("li");
    li.textContent = x.message;
    li.title = x.report;
    list.appendChild(li);
  }
  $("errors").replaceWith(list);
}

async function tick() {
  let wait = 250;
  try {
    const r = await fetch("/state.json", { cache: "no-store" });
    if (!r.ok) throw new Error("status " + r.status);
    render(await r.json());
  } catch (err) {
    $("link").textContent = "waiting for the client (" + err.message + ")";
    wait = 1000;
  }
  setTimeout(tick, wait);
}
tick();
</script>
</body>
</html>
)PAGE";
}

}  // namespace veldrin_tool
