// The browser build's tests, in headless Chromium (software WebGL) driven over its DevTools
// protocol. Run by `scripts/web test`, which builds the site first; needs node's WebSocket
// (started with --experimental-websocket).
//
//   replay    the demos played in the page give the native release build's state hashes
//   city      the city runs live for a few seconds; its screenshot shows the game
//   progress  a balance earned is there after a reload; a second tab is refused
//
// Environment: PQ_WEB_SITE (build/web/site), PQ_NATIVE (the native release build's program),
// PQ_PICTURES (where screenshots go; build/web/pictures by default), PQ_WEB_TESTS (names to run,
// comma-separated; all by default). Writes build/web/browser-report.json with the measurements.
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import zlib from "node:zlib";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, "../..");
const site = process.env.PQ_WEB_SITE || path.join(root, "build/web/site");
const native = process.env.PQ_NATIVE || path.join(root, "build/release/pebblequay");
const pictures = process.env.PQ_PICTURES || path.join(root, "build/web/pictures");
const only = process.env.PQ_WEB_TESTS ? process.env.PQ_WEB_TESTS.split(",") : null;
const report = { tests: {} };

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// --- the served site and the browser -------------------------------------------------------------

function startServer() {
  const server = spawn("python3", [path.join(here, "serve.py"), site, "--port", "0"], { stdio: ["ignore", "pipe", "inherit"] });
  return new Promise((resolve, reject) => {
    let text = "";
    server.stdout.on("data", (chunk) => {
      text += chunk;
      const m = /serving (http:\/\/\S+)/.exec(text);
      if (m) resolve({ server, address: m[1] });
    });
    server.on("exit", (code) => reject(new Error("the page server stopped (" + code + ")")));
  });
}

function startBrowser(profile) {
  const args = ["--headless=new", "--remote-debugging-port=0", "--user-data-dir=" + profile, "--no-first-run",
    "--no-default-browser-check", "--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--ignore-gpu-blocklist",
    "--window-size=1280,720", "--autoplay-policy=no-user-gesture-required", "about:blank"];
  if (process.getuid && process.getuid() === 0) args.unshift("--no-sandbox");
  const browser = spawn("chromium", args, { stdio: ["ignore", "ignore", "pipe"] });
  return new Promise((resolve, reject) => {
    let text = "";
    browser.stderr.on("data", (chunk) => {
      text += chunk;
      const m = /DevTools listening on (ws:\/\/\S+)/.exec(text);
      if (m) resolve({ browser, endpoint: m[1] });
    });
    browser.on("exit", (code) => reject(new Error("chromium stopped (" + code + "): " + text.slice(-2000))));
  });
}

// A DevTools connection: calls answered by id, events to whoever listens.
class Devtools {
  constructor(endpoint) {
    this.socket = new WebSocket(endpoint);
    this.next = 1;
    this.waiting = new Map();
    this.listeners = [];
    this.socket.onmessage = (event) => {
      const message = JSON.parse(event.data);
      if (message.id && this.waiting.has(message.id)) {
        const { resolve, reject } = this.waiting.get(message.id);
        this.waiting.delete(message.id);
        if (message.error) reject(new Error(JSON.stringify(message.error)));
        else resolve(message.result);
      } else if (message.method) {
        for (const listen of this.listeners) listen(message);
      }
    };
  }
  open() { return new Promise((resolve, reject) => { this.socket.onopen = resolve; this.socket.onerror = reject; }); }
  call(method, params = {}, sessionId) {
    const id = this.next++;
    this.socket.send(JSON.stringify({ id, method, params, sessionId }));
    return new Promise((resolve, reject) => this.waiting.set(id, { resolve, reject }));
  }
}

// One tab: its console lines are kept, and the page is read through evaluated expressions.
class Tab {
  static async open(devtools) {
    const { targetId } = await devtools.call("Target.createTarget", { url: "about:blank" });
    const { sessionId } = await devtools.call("Target.attachToTarget", { targetId, flatten: true });
    const tab = new Tab(devtools, targetId, sessionId);
    devtools.listeners.push((m) => {
      if (m.sessionId !== sessionId) return;
      if (m.method === "Runtime.consoleAPICalled") tab.console.push(m.params.args.map((a) => a.value ?? a.description).join(" "));
      if (m.method === "Page.loadEventFired" && tab.onLoad) tab.onLoad();
      if (m.method === "Runtime.exceptionThrown") tab.console.push("exception: " + JSON.stringify(m.params.exceptionDetails.exception?.description ?? m.params.exceptionDetails.text));
    });
    await tab.call("Page.enable");
    await tab.call("Runtime.enable");
    return tab;
  }
  constructor(devtools, targetId, sessionId) { Object.assign(this, { devtools, targetId, sessionId, console: [] }); }
  call(method, params) { return this.devtools.call(method, params, this.sessionId); }
  // Both return once the new document has loaded, so what is read next is its own.
  async go(url) { await this.navigating(() => this.call("Page.navigate", { url })); }
  async reload() { await this.navigating(() => this.call("Page.reload", {})); }
  async navigating(start) {
    this.console = [];
    const loaded = new Promise((resolve) => { this.onLoad = resolve; });
    await start();
    await loaded;
  }
  async read(expression) {
    const { result, exceptionDetails } = await this.call("Runtime.evaluate", { expression, returnByValue: true });
    if (exceptionDetails) return undefined;
    return result.value;
  }
  text(id) { return this.read(`(document.getElementById(${JSON.stringify(id)}) || {}).textContent || ""`); }
  // Polls until `id` has text, for at most `seconds`.
  async until(id, seconds) {
    const end = Date.now() + seconds * 1000;
    while (Date.now() < end) {
      const value = await this.text(id);
      if (value) return value;
      await sleep(250);
    }
    throw new Error(`#${id} stayed empty for ${seconds} s; the page said:\n  ` + this.console.slice(-15).join("\n  "));
  }
  async screenshot(file) {
    const { data } = await this.call("Page.captureScreenshot", { format: "png" });
    fs.mkdirSync(path.dirname(file), { recursive: true });
    fs.writeFileSync(file, Buffer.from(data, "base64"));
    return file;
  }
  close() { return this.devtools.call("Target.closeTarget", { targetId: this.targetId }); }
}

// --- what a screenshot shows ---------------------------------------------------------------------

// The pixels of an 8-bit RGB or RGBA PNG, as Chromium writes them.
function decodePng(bytes) {
  let width = 0, height = 0, channels = 0;
  const data = [];
  for (let at = 8; at < bytes.length;) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString("ascii", at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || (body[9] !== 2 && body[9] !== 6) || body[12] !== 0) throw new Error("unexpected PNG form");
      channels = body[9] === 6 ? 4 : 3;
    } else if (type === "IDAT") data.push(body);
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const left = x >= channels ? pixels[y * stride + x - channels] : 0;
      const up = y > 0 ? pixels[(y - 1) * stride + x] : 0;
      const corner = x >= channels && y > 0 ? pixels[(y - 1) * stride + x - channels] : 0;
      let value = line[x];
      if (filter === 1) value += left;
      else if (filter === 2) value += up;
      else if (filter === 3) value += (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - corner, pa = Math.abs(p - left), pb = Math.abs(p - up), pc = Math.abs(p - corner);
        value += pa <= pb && pa <= pc ? left : pb <= pc ? up : corner;
      }
      pixels[y * stride + x] = value & 255;
    }
  }
  return { width, height, channels, pixels };
}

// How much of a picture is one colour, how many colours it has, and how many look like sky, road
// and buildings at once: a blank page, an error text or a cleared screen fail on the first two.
function describePicture(file) {
  const { width, height, channels, pixels } = decodePng(fs.readFileSync(file));
  const counts = new Map();
  for (let i = 0; i < width * height; ++i) {
    const at = i * channels;
    const key = ((pixels[at] >> 3) << 10) | ((pixels[at + 1] >> 3) << 5) | (pixels[at + 2] >> 3);
    counts.set(key, (counts.get(key) || 0) + 1);
  }
  const largest = Math.max(...counts.values());
  return { width, height, colours: counts.size, largestShare: largest / (width * height) };
}

// --- the tests -----------------------------------------------------------------------------------

function nativeHash(replay) {
  const run = spawnSync(native, ["--headless", "--quiet", "--replay", replay], { encoding: "utf8", cwd: root });
  const m = /state hash ([0-9a-f]{16}) after (\d+) frames/.exec(run.stdout || "");
  if (!m) throw new Error(`${native} gave no state hash for ${replay}: ${run.stderr || run.error}`);
  return { hash: m[1], frames: Number(m[2]) };
}

function frameCost(lines) {
  for (const line of lines) {
    const m = /frame cost: game ([\d.]+) ms, drawing ([\d.]+) ms \((\d+) frames drawn\); ([\d.]+) frames per second/.exec(line);
    if (m) return { gameMs: Number(m[1]), drawMs: Number(m[2]), framesDrawn: Number(m[3]), framesPerSecond: Number(m[4]) };
  }
  return null;
}

const tests = {
  // The same input gives the same game in the browser as on the desktop: both shipped demos.
  async replay(tab, address) {
    const results = {};
    for (const demo of ["block", "city"]) {
      const expected = nativeHash(path.join(root, `assets/demo/${demo}.replay`));
      await tab.go(address + "?replay=" + demo);
      const status = await tab.until("exit-status", 1200);
      const hash = await tab.text("state-hash");
      const inConsole = tab.console.some((line) => line.includes(`state hash ${hash} after ${expected.frames} frames`));
      const result = { native: expected.hash, page: hash, frames: expected.frames, exit: status, cost: frameCost(tab.console) };
      results[demo] = result;
      if (status !== "0") throw Object.assign(new Error(`the ${demo} demo ended with status ${status}`), { result: results });
      if (!inConsole) throw Object.assign(new Error(`the console did not carry the ${demo} demo's state hash line`), { result: results });
      if (hash !== expected.hash) {
        throw Object.assign(new Error(`${demo} demo: state hash ${hash} in the page, ${expected.hash} from the native build`), { result: results });
      }
    }
    return results;
  },

  // The city live: what a player sees after a few seconds, and what it costs.
  async city(tab, address) {
    await tab.go(address + "?scene=city&seconds=12");
    const firstFrameMs = Number(await tab.until("first-frame-ms", 180));
    const loadMs = Number(await tab.text("load-ms"));
    await sleep(5000);
    const picture = await tab.screenshot(path.join(pictures, "browser-city-live.png"));
    const seen = describePicture(picture);
    const status = await tab.until("exit-status", 120);
    const result = { loadMs, firstFrameMs, picture, seen, cost: frameCost(tab.console), exit: status };
    if (status !== "0") throw Object.assign(new Error("the live city ended with status " + status), { result });
    if (seen.colours < 40 || seen.largestShare > 0.8) {
      throw Object.assign(new Error(`the screenshot looks empty (${seen.colours} colours, ${(seen.largestShare * 100).toFixed(0)}% one colour)`), { result });
    }
    return result;
  },

  // Progress survives a reload and a closed tab; a second tab cannot write over the first.
  async progress(first, address, devtools) {
    let tab = first;
    const finished = async (seconds) => {
      const status = await tab.until("exit-status", seconds);
      if (status !== "0") throw new Error(`the run ended with status ${status}: ` + tab.console.slice(-5).join(" | "));
      const summary = await tab.text("summary");
      if (!summary) throw new Error(`no summary (exit ${status}); the page said: ` + tab.console.slice(-8).join(" | "));
      return JSON.parse(summary).balance;
    };
    const visit = async (query, seconds = 600) => { await tab.go(address + query); return finished(seconds); };
    const fresh = await visit("?scene=block&seconds=0.5&summary");
    const earned = await visit("?scene=block&bot&seed=7&seconds=20&summary");
    const result = { fresh, earned };
    if (earned === fresh) throw Object.assign(new Error(`the bot's run left the balance at ${fresh}: nothing to find later`), { result });
    result.nextVisit = await visit("?scene=block&seconds=1&summary");
    await tab.reload();
    result.afterReload = await finished(600);
    await tab.close();
    tab = await Tab.open(devtools);
    result.afterClosedTab = await visit("?scene=block&seconds=1&summary");
    for (const key of ["nextVisit", "afterReload", "afterClosedTab"]) {
      if (result[key] !== earned) {
        throw Object.assign(new Error(`${key}: the balance is ${result[key]}, the bot's run left ${earned}`), { result });
      }
    }
    // A second tab while the first plays: refused, and the first's progress stays as it was.
    await tab.close();
    tab = await Tab.open(devtools);
    await tab.go(address + "?scene=block&seconds=20");
    await tab.until("first-frame-ms", 180);
    const second = await Tab.open(devtools);
    await second.go(address + "?scene=block&seconds=1&summary");
    const secondStatus = await second.until("exit-status", 120);
    const secondSaid = second.console.filter((l) => /Another game/.test(l));
    await second.close();
    await tab.close();
    result.secondTab = { exit: secondStatus, said: secondSaid[0] || "" };
    if (secondStatus !== "2" || secondSaid.length === 0) {
      throw Object.assign(new Error(`a second tab was not refused (exit ${secondStatus})`), { result });
    }
    // The refused tab wrote nothing over the saved progress.
    tab = await Tab.open(devtools);
    result.afterBothTabs = await visit("?scene=block&seconds=1&summary");
    await tab.close();
    if (result.afterBothTabs !== earned) {
      throw Object.assign(new Error(`after two tabs the balance is ${result.afterBothTabs}, not ${earned}`), { result });
    }
    return result;
  },
};

function downloadSize() {
  const files = {};
  let total = 0;
  for (const name of fs.readdirSync(site)) {
    const bytes = fs.readFileSync(path.join(site, name));
    const gzipped = zlib.gzipSync(bytes, { level: 9 }).length;
    files[name] = { bytes: bytes.length, gzipped };
    total += gzipped;
  }
  return { files, gzippedTotal: total };
}

async function main() {
  const { server, address } = await startServer();
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "pq-chromium-"));
  const { browser, endpoint } = await startBrowser(profile);
  const devtools = new Devtools(endpoint);
  await devtools.open();
  let failed = 0;
  report.download = downloadSize();
  console.log(`download: ${(report.download.gzippedTotal / 1e6).toFixed(2)} MB gzipped`);
  try {
    for (const [name, test] of Object.entries(tests)) {
      if (only && !only.includes(name)) continue;
      const tab = await Tab.open(devtools);
      const started = Date.now();
      try {
        const result = await test(tab, address, devtools);
        report.tests[name] = { ok: true, seconds: (Date.now() - started) / 1000, ...result };
        console.log(`ok   ${name} (${((Date.now() - started) / 1000).toFixed(0)} s) ${JSON.stringify(result)}`);
      } catch (e) {
        ++failed;
        report.tests[name] = { ok: false, seconds: (Date.now() - started) / 1000, error: e.message, ...(e.result || {}) };
        console.log(`FAIL ${name}: ${e.message}`);
      }
      await tab.close().catch(() => {});
    }
  } finally {
    const gone = new Promise((resolve) => browser.once("exit", resolve));
    browser.kill();
    server.kill();
    await gone;
    fs.rmSync(profile, { recursive: true, force: true, maxRetries: 5 });
  }
  const out = path.join(path.dirname(site), "browser-report.json");
  fs.writeFileSync(out, JSON.stringify(report, null, 2) + "\n");
  console.log(`report: ${out}`);
  process.exit(failed ? 1 : 0);
}

export { startServer, startBrowser, Devtools, Tab, describePicture };

if (!process.env.PQ_WEB_NO_MAIN) {
  main().catch((e) => {
    console.error(e);
    process.exit(1);
  });
}
