// SPDX-License-Identifier: MIT
// The three engines the browser test loads its pages in, behind one interface: the
// system's Chromium (through playwright-core), Firefox ESR (through puppeteer-core over
// WebDriver BiDi) and WebKitGTK (plain WebDriver calls to WebKitWebDriver, whose
// MiniBrowser needs a display: a virtual one, started here and stopped by close()).
//
// An engine has `name`, `version`, `sniffsFiles` (it takes a local file's type from its
// content rather than its name), `colourJitter` (by how many levels a channel of a pixel
// may differ from one load of a page to the next), and
//   view(url)    what a visitor with scripting sees: { title, text, compat, charset,
//                contentType, dom, png } after the load event and the fonts
//   message(url) the body's text with scripting off
//   close()
// Each start fails with a message saying what to install where something is missing.

import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';

import { findChromium, isExecutable, launchChromium } from './Chromium.mjs';

const SEEN = () => ({
  title: document.title,
  text: document.body ? document.body.innerText : '',
  compat: document.compatMode,
  charset: document.characterSet,
  contentType: document.contentType,
  // The document as its elements stand, without the encoded page's own script elements
  // and its message for visitors without JavaScript.
  dom: (() => {
    const copy = document.documentElement.cloneNode(true);
    for (const e of copy.querySelectorAll('script, noscript')) {
      const frame =
        e.localName === 'script'
          ? e.getAttribute('language') === 'Javascript' && e.textContent.includes('document.write(unescape(')
          : e.textContent.includes('JavaScript aktivieren');
      if (frame) e.remove();
    }
    return copy.outerHTML;
  })(),
});
const SEEN_SCRIPT = `return (${SEEN.toString()})();`;
const LOAD_TIMEOUT = 30000;

function onPath(name) {
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    const candidate = path.join(dir || '.', name);
    if (isExecutable(candidate)) return candidate;
  }
  return null;
}

// The executable named by the environment variable `setting`, or `name` on PATH.
function findProgram(setting, name, install) {
  const given = process.env[setting];
  if (given) {
    if (!isExecutable(given)) throw new Error(`${setting} is ${given}, which is not an executable file.`);
    return given;
  }
  const found = onPath(name);
  if (!found) throw new Error(`\`${name}\` was not found on PATH and ${setting} is not set. ${install}`);
  return found;
}

async function importPackage(name) {
  try {
    return await import(name);
  } catch {
    throw new Error(`${name} is not installed: run \`npm ci\` in tests/browser (scripts/test does).`);
  }
}

// What Chromium and Firefox share: two browsers, one with scripting and one without,
// each with a page driven through the same calls.
function drivenPages({ scripted, unscripted, page, quiet }) {
  return {
    sniffsFiles: false,
    colourJitter: 0,
    async view(url) {
      await page.goto(url, { waitUntil: 'load', timeout: LOAD_TIMEOUT });
      await page.evaluate(() => document.fonts.ready.then(() => true));
      const seen = await page.evaluate(SEEN);
      seen.png = Buffer.from(await page.screenshot({ type: 'png' }));
      return seen;
    },
    async message(url) {
      await quiet.goto(url, { waitUntil: 'load', timeout: LOAD_TIMEOUT });
      return quiet.evaluate(() => (document.body ? document.body.innerText : ''));
    },
    async close() {
      await scripted.close();
      await unscripted.close();
    },
  };
}

export async function startChromium({ work, window }) {
  const executablePath = findChromium((text) => {
    throw new Error(text);
  });
  if (!executablePath)
    throw new Error(
      'Chromium was not found: there is no `chromium` on PATH and MANTELIX_CHROMIUM is not set. ' +
        "Install Debian's chromium package (scripts/setup does).",
    );
  const { chromium } = await importPackage('playwright-core');
  const launch = (javaScriptEnabled) =>
    launchChromium(chromium, executablePath, fs.mkdtempSync(path.join(work, 'profile-')), {
      viewport: window,
      javaScriptEnabled,
    });
  const scripted = await launch(true);
  const unscripted = await launch(false).catch(async (e) => {
    await scripted.close();
    throw e;
  });
  const page = await scripted.newPage();
  const quiet = await unscripted.newPage();
  const agent = await page.evaluate(() => navigator.userAgent);
  return {
    name: 'Chromium',
    version: /Chrome\/([\d.]+)/.exec(agent)?.[1] ?? agent,
    ...drivenPages({ scripted, unscripted, page, quiet }),
  };
}

export async function startFirefox({ work, window }) {
  const executablePath = findProgram(
    'MANTELIX_FIREFOX',
    'firefox-esr',
    "Install Debian's firefox-esr package (scripts/setup does).",
  );
  const { default: puppeteer } = await importPackage('puppeteer-core');
  // Firefox has no switch for scripting per page over BiDi: a second browser whose
  // profile turns it off.
  const launch = (javaScriptEnabled) =>
    puppeteer.launch({
      browser: 'firefox',
      protocol: 'webDriverBiDi',
      executablePath,
      headless: true,
      userDataDir: fs.mkdtempSync(path.join(work, 'profile-')),
      extraPrefsFirefox: javaScriptEnabled ? {} : { 'javascript.enabled': false },
    });
  const scripted = await launch(true);
  const unscripted = await launch(false).catch(async (e) => {
    await scripted.close();
    throw e;
  });
  const page = await scripted.newPage();
  await page.setViewport(window);
  const quiet = await unscripted.newPage();
  return {
    name: 'Firefox',
    version: await scripted.version(),
    ...drivenPages({ scripted, unscripted, page, quiet }),
  };
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// A child that is ended with its own id when the engine closes.
function child(command, args, options) {
  const proc = spawn(command, args, { stdio: ['ignore', 'ignore', 'pipe', ...(options.extra ?? [])], ...options.spawn });
  let stderr = '';
  proc.stderr.on('data', (d) => {
    if (stderr.length < 4000) stderr += d;
  });
  const exited = new Promise((resolve) => proc.on('exit', resolve));
  return { proc, exited, stderr: () => stderr };
}

// Xvfb on the first free display, which it writes to the descriptor it is given.
async function startXvfb(xvfb) {
  const x = child(xvfb, ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'], {
    extra: ['pipe'],
  });
  const display = await new Promise((resolve, reject) => {
    let text = '';
    x.proc.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) resolve(`:${text.trim()}`);
    });
    x.exited.then((code) => reject(new Error(`Xvfb ended with ${code} before it had a display: ${x.stderr()}`)));
  });
  return { display, stop: () => stopChild(x) };
}

async function stopChild(c) {
  if (c.proc.exitCode === null && c.proc.signalCode === null) {
    c.proc.kill('SIGTERM');
    await c.exited;
  }
}

export async function startWebKitGTK({ window }) {
  const driverPath = findProgram(
    'MANTELIX_WEBKIT_DRIVER',
    'WebKitWebDriver',
    "Install Debian's webkit2gtk-driver package (scripts/setup does).",
  );
  const xvfbPath = findProgram('MANTELIX_XVFB', 'Xvfb', "Install Debian's xvfb package (scripts/setup does).");
  // WebKitGTK 2.50's MiniBrowser has no headless mode.
  const xvfb = await startXvfb(xvfbPath);
  const drivers = [];
  const stop = async () => {
    for (const d of drivers) await d.stop();
    await xvfb.stop();
  };
  try {
    // A driver holds one session: one for each of scripting on and off. MiniBrowser
    // takes WebKit's settings as switches.
    const scripted = await startWebKitSession(driverPath, xvfb.display, [], window);
    drivers.push(scripted);
    const unscripted = await startWebKitSession(driverPath, xvfb.display, ['--enable-javascript=false'], window);
    drivers.push(unscripted);
    return {
      name: 'WebKitGTK',
      version: scripted.version,
      sniffsFiles: true,
      // Its glyphs' edges come out a level lighter or darker now and then.
      colourJitter: 2,
      async view(url) {
        await scripted.call('POST', 'url', { url });
        await scripted.call('POST', 'execute/async', {
          script: 'const done = arguments[arguments.length - 1]; document.fonts.ready.then(() => done(true));',
          args: [],
        });
        const seen = await scripted.call('POST', 'execute/sync', { script: SEEN_SCRIPT, args: [] });
        seen.png = Buffer.from(await scripted.call('GET', 'screenshot'), 'base64');
        return seen;
      },
      async message(url) {
        await unscripted.call('POST', 'url', { url });
        // WebDriver's own scripts still run with the page's scripting off.
        return unscripted.call('POST', 'execute/sync', {
          script: 'return document.body ? document.body.innerText : "";',
          args: [],
        });
      },
      close: stop,
    };
  } catch (e) {
    await stop();
    throw e;
  }
}

// WebKitWebDriver on a port of its own with one session of MiniBrowser started with
// `args`: `call(method, what, body)` sends a command of that session.
async function startWebKitSession(driverPath, display, args, window) {
  const port = await freePort();
  const driver = child(driverPath, [`--port=${port}`], { spawn: { env: { ...process.env, DISPLAY: display } } });
  const request = async (method, where, body) => {
    const response = await fetch(`http://127.0.0.1:${port}${where}`, {
      method,
      headers: { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(LOAD_TIMEOUT),
    });
    const { value } = await response.json();
    if (!response.ok) throw new Error(`WebKitWebDriver ${method} ${where}: ${value?.error}: ${value?.message}`);
    return value;
  };
  let session = null;
  const stop = async () => {
    if (session) await request('DELETE', `/session/${session}`).catch(() => {});
    await stopChild(driver);
  };
  try {
    // The driver answers once it listens, a moment after it starts.
    for (let tries = 0; ; tries++) {
      if (driver.proc.exitCode !== null) throw new Error(`WebKitWebDriver ended: ${driver.stderr()}`);
      if (await request('GET', '/status').then((v) => v.ready, () => false)) break;
      if (tries === 100) throw new Error(`WebKitWebDriver did not answer on port ${port}: ${driver.stderr()}`);
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    const created = await request('POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { args: ['--automation', ...args] } } },
    });
    session = created.sessionId;
    const call = (method, what, body) => request(method, `/session/${session}/${what}`, body);
    await call('POST', 'window/rect', window);
    return { version: created.capabilities.browserVersion, call, stop };
  } catch (e) {
    await stop();
    throw e;
  }
}

export const ENGINES = [startChromium, startFirefox, startWebKitGTK];
