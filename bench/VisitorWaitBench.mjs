// SPDX-License-Identifier: MIT
// What an encoded page costs the visitor who opens it: original and encoded pages of
// 10 KB, 100 KB, 1 MB and 5 MB, the encoded page whole and in pieces (--in-pieces),
// served from a local server and loaded one after the other, in turns, in the system's
// Chromium. For each size it prints the medians of first contentful paint and of the
// load event, and the ratios of each round's loads (encoded / original, in pieces /
// original, in pieces / whole): their median and, as the spread, their quartiles. In
// every round each encoded page must show the original's document (the frame's own
// elements left out) and text.
//
// Usage: node VisitorWaitBench.mjs PATH-TO-mantelix-cli [--rounds=N] [--smoke]
//   --smoke: the smallest page, two rounds; only shows that the benchmark still runs.
// Chromium: $MANTELIX_CHROMIUM, or `chromium` on PATH. Needs tests/browser/node_modules
// (npm ci there).

import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { findChromium, isExecutable, launchChromium } from '../tests/browser/Chromium.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const browserTests = path.join(here, '..', 'tests', 'browser');

function die(text) {
  console.error(`FAILED: ${text}`);
  process.exit(1);
}


// ---- the pages ---------------------------------------------------------------

// A German manual's page in UTF-8: headings, running text with umlauts, lists, code
// and tables, as a reference manual of some hundred pages has when put on one page.
const WORDS = (
  'der die das und ist nicht mit für auf dem ein eine wird werden über Größe Schlüssel ' +
  'Verzeichnis Datei Befehl Umgebung Variable zurück gibt Wert Zeichen Zeile Ausgabe ' +
  'Eingabe Übersicht Beispiel möglich müssen können während Fehler Prüfung Anführungszeichen ' +
  'Funktion Parameter Liste Schleife Bedingung Ausdruck Muster Ersetzung Erweiterung'
).split(' ');

function makePage(size, seed) {
  let x = seed;
  const next = (n) => {
    x = (x * 1103515245 + 12345) % 2147483648;
    return x % n;
  };
  const sentence = (n) => {
    const words = [];
    for (let i = 0; i < n; ++i) words.push(WORDS[next(WORDS.length)]);
    const s = words.join(' ');
    return s[0].toUpperCase() + s.slice(1) + '.';
  };
  const parts = [
    '<!DOCTYPE html>\n<html lang="de"><head><meta charset="utf-8"><title>Handbuch</title>\n' +
      '<style>body{font:15px/1.4 "DejaVu Sans",sans-serif;margin:1em 2em}pre{background:#eee;padding:.5em}' +
      'table{border-collapse:collapse}td,th{border:1px solid #999;padding:2px 6px}</style></head>\n<body>\n',
  ];
  let length = parts[0].length;
  let section = 0;
  while (length < size) {
    ++section;
    let s = `<h2 id="s${section}">${section} ${sentence(3)}</h2>\n`;
    for (let p = 0; p < 3; ++p) s += `<p>${sentence(12 + next(20))} ${sentence(8 + next(12))}</p>\n`;
    s += '<ul>\n';
    for (let i = 0; i < 4; ++i) s += `  <li><a href="#s${next(section) + 1}">${sentence(4)}</a> ${sentence(6)}</li>\n`;
    s += '</ul>\n<pre>';
    for (let i = 0; i < 3; ++i) s += `$ befehl --option=${next(1000)} "${WORDS[next(WORDS.length)]}" &amp;&amp; echo $?\n`;
    s += '</pre>\n<table><tr><th>Name</th><th>Bedeutung</th></tr>\n';
    for (let i = 0; i < 3; ++i) s += `<tr><td><code>${WORDS[next(WORDS.length)]}</code></td><td>${sentence(7)}</td></tr>\n`;
    s += '</table>\n';
    parts.push(s);
    length += Buffer.byteLength(s);
  }
  parts.push('</body></html>\n');
  // Whole sections, so a little longer than asked.
  return Buffer.from(parts.join(''));
}

// ---- measuring -----------------------------------------------------------------

function quantile(sorted, q) {
  if (sorted.length === 0) return NaN;
  const at = (sorted.length - 1) * q;
  const lo = Math.floor(at);
  const hi = Math.ceil(at);
  return sorted[lo] + (sorted[hi] - sorted[lo]) * (at - lo);
}

function summary(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return { median: quantile(sorted, 0.5), q1: quantile(sorted, 0.25), q3: quantile(sorted, 0.75) };
}

async function main() {
  const args = process.argv.slice(2);
  const cli = args.find((a) => !a.startsWith('--'));
  if (!cli || !isExecutable(cli)) die('usage: node VisitorWaitBench.mjs PATH-TO-mantelix-cli [--rounds=N] [--smoke]');
  const smoke = args.includes('--smoke');
  const roundsArg = args.find((a) => a.startsWith('--rounds='));
  const sizes = smoke
    ? [{ name: '10 KB', bytes: 10_000 }]
    : [
        { name: '10 KB', bytes: 10_000 },
        { name: '100 KB', bytes: 100_000 },
        { name: '1 MB', bytes: 1_000_000 },
        { name: '5 MB', bytes: 5_000_000 },
      ];
  const roundsFor = (bytes) =>
    smoke ? 2 : roundsArg ? Number(roundsArg.slice('--rounds='.length)) : bytes >= 5_000_000 ? 11 : 21;

  let chromium;
  try {
    ({ chromium } = createRequire(path.join(browserTests, 'package.json'))('playwright-core'));
  } catch {
    die(`playwright-core was not found; run "npm ci" in ${browserTests} (scripts/bench does).`);
  }
  const chromiumPath = findChromium(die);
  if (!chromiumPath) die('chromium was not found on PATH; install it (scripts/setup does) or set MANTELIX_CHROMIUM.');

  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'mantelix-visitor-'));
  const server = http.createServer((req, res) => {
    const file = path.join(work, path.basename(decodeURIComponent(req.url.split('?')[0])));
    if (!fs.existsSync(file)) {
      res.writeHead(404);
      res.end();
      return;
    }
    // As a plain static server sends a page; nothing is kept between loads.
    res.writeHead(200, { 'Content-Type': 'text/html', 'Cache-Control': 'no-store' });
    res.end(fs.readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const base = `http://127.0.0.1:${server.address().port}/`;

  const profile = fs.mkdtempSync(path.join(work, 'profile-'));
  const context = await launchChromium(chromium, chromiumPath, profile, { viewport: { width: 1280, height: 800 } });

  // One load in a fresh tab: first contentful paint and the start of the load event,
  // in milliseconds from the start of the navigation.
  const load = async (file) => {
    const page = await context.newPage();
    try {
      await page.goto(base + file, { waitUntil: 'load', timeout: 60000 });
      // A small page may paint only after its load event.
      const t = await page.evaluate(
        () =>
          new Promise((resolve) => {
            // The document without the frame's script and noscript elements and the
            // declaration in front of the frame (what stands in the head before its script).
            const dom = () => {
              const isFrame = (e) =>
                (e.localName === 'script' &&
                  e.getAttribute('language') === 'Javascript' &&
                  e.textContent.includes('document.write(unescape(')) ||
                (e.localName === 'noscript' && e.textContent.includes('JavaScript aktivieren'));
              const head = [];
              let inFront = [...document.head.children].some(isFrame);
              for (const e of document.head.children) {
                if (isFrame(e)) inFront = false;
                else if (!inFront) head.push(e.outerHTML);
              }
              const body = document.body.cloneNode(true);
              for (const e of body.querySelectorAll('script, noscript')) if (isFrame(e)) e.remove();
              const attributes = [...document.documentElement.attributes].map((a) => `${a.name}=${a.value}`);
              return `${document.compatMode} ${attributes.join(' ')}\n${head.join('')}\n${body.outerHTML}`;
            };
            const done = (fcp) => {
              const nav = performance.getEntriesByType('navigation')[0];
              resolve({ fcp, load: nav.loadEventStart, text: document.body.innerText, dom: dom() });
            };
            new PerformanceObserver((list) => {
              const paint = list.getEntriesByName('first-contentful-paint')[0];
              if (paint) done(paint.startTime);
            }).observe({ type: 'paint', buffered: true });
            setTimeout(() => done(NaN), 10000);
          }),
      );
      if (!(t.fcp > 0)) throw new Error(`${file}: no first contentful paint`);
      return t;
    } finally {
      await page.close();
    }
  };

  const rows = [];
  try {
    for (const size of sizes) {
      const original = `original-${size.bytes}.html`;
      const encoded = `encoded-${size.bytes}.html`;
      const pieces = `pieces-${size.bytes}.html`;
      const bytes = makePage(size.bytes, size.bytes);
      for (const file of [original, encoded, pieces]) fs.writeFileSync(path.join(work, file), bytes);
      execFileSync(cli, ['encrypt', '--no-backup', path.join(work, encoded)], { stdio: 'pipe' });
      execFileSync(cli, ['encrypt', '--no-backup', '--in-pieces', path.join(work, pieces)], { stdio: 'pipe' });
      const encodedSize = fs.statSync(path.join(work, encoded)).size;
      const scripts = fs.readFileSync(path.join(work, pieces)).toString('latin1').split('<SCRIPT LANGUAGE=').length - 1;

      // The same document and text as the original, or the figures mean nothing.
      const same = (t, o, file) => {
        if (t.text !== o.text) die(`${size.name}: ${file} shows other text than the original`);
        if (t.dom !== o.dom) die(`${size.name}: ${file} gives another document than the original`);
      };
      // Once each first, unmeasured: the browser's own start and first compilations.
      const first = await load(original);
      same(await load(encoded), first, encoded);
      same(await load(pieces), first, pieces);

      const m = { fcpO: [], fcpE: [], fcpP: [], loadO: [], loadE: [], loadP: [], fcpRatio: [], loadRatio: [],
        fcpPieces: [], loadPieces: [], fcpPiecesWhole: [] };
      const files = [original, encoded, pieces];
      for (let round = 0; round < roundsFor(size.bytes); ++round) {
        // In turns which goes first, so that none always follows another.
        const order = files.map((_, i) => files[(i + round) % files.length]);
        if (round % 2 === 1) order.reverse();
        const t = {};
        for (const file of order) t[file] = await load(file);
        same(t[encoded], t[original], encoded);
        same(t[pieces], t[original], pieces);
        m.fcpO.push(t[original].fcp);
        m.fcpE.push(t[encoded].fcp);
        m.fcpP.push(t[pieces].fcp);
        m.loadO.push(t[original].load);
        m.loadE.push(t[encoded].load);
        m.loadP.push(t[pieces].load);
        m.fcpRatio.push(t[encoded].fcp / t[original].fcp);
        m.loadRatio.push(t[encoded].load / t[original].load);
        m.fcpPieces.push(t[pieces].fcp / t[original].fcp);
        m.fcpPiecesWhole.push(t[pieces].fcp / t[encoded].fcp);
        m.loadPieces.push(t[pieces].load / t[encoded].load);
      }
      rows.push({ size, originalSize: bytes.length, encodedSize, scripts, rounds: m.fcpO.length, m });
    }
  } finally {
    await context.close();
    server.close();
    fs.rmSync(work, { recursive: true, force: true });
  }

  const ms = (v) => `${v.toFixed(0)} ms`;
  const ratio = (s) => `${s.median.toFixed(2)} (${s.q1.toFixed(2)}–${s.q3.toFixed(2)})`;
  console.log(`Chromium ${execFileSync(chromiumPath, ['--version'], { stdio: ['ignore', 'pipe', 'ignore'] }).toString().trim()}, ${os.cpus().length} cores`);
  console.log(
    'page     original   encoded  rounds | first contentful paint: original  encoded  encoded/original (quartiles) |' +
      ' load event: original  encoded  encoded/original (quartiles)',
  );
  for (const r of rows) {
    console.log(
      [
        r.size.name.padEnd(7),
        `${(r.originalSize / 1000).toFixed(0)} KB`.padStart(9),
        `${(r.encodedSize / 1000).toFixed(0)} KB`.padStart(9),
        String(r.rounds).padStart(7),
        '|',
        ms(summary(r.m.fcpO).median).padStart(33),
        ms(summary(r.m.fcpE).median).padStart(8),
        ratio(summary(r.m.fcpRatio)).padStart(30),
        '|',
        ms(summary(r.m.loadO).median).padStart(21),
        ms(summary(r.m.loadE).median).padStart(8),
        ratio(summary(r.m.loadRatio)).padStart(30),
      ].join(' '),
    );
  }
  console.log(
    '\nin pieces  scripts | first contentful paint  in pieces/original (goal <= 1.0, from 1 MB)  in pieces/whole |' +
      ' load event  in pieces/whole (goal <= 1.2)',
  );
  for (const r of rows) {
    console.log(
      [
        r.size.name.padEnd(10),
        String(r.scripts).padStart(7),
        '|',
        ms(summary(r.m.fcpP).median).padStart(22),
        ratio(summary(r.m.fcpPieces)).padStart(44),
        ratio(summary(r.m.fcpPiecesWhole)).padStart(16),
        '|',
        ms(summary(r.m.loadP).median).padStart(11),
        ratio(summary(r.m.loadPieces)).padStart(30),
      ].join(' '),
    );
  }
}

main().catch((e) => die(e.stack || String(e)));
