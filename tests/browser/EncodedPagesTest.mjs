// SPDX-License-Identifier: MIT
// Loads original pages and the pages mantelix-cli encodes from them in the system's
// Chromium, Firefox ESR and WebKitGTK, and checks that a visitor sees the same in each:
// title, text, rendering mode, character set, that the page is read as HTML, and the
// pixels (to within what loading the original twice differs by in that engine), served
// as files and over HTTP with no, a UTF-8 and a windows-1252 charset; with scripting
// off, that the visitor message reads correctly. A small site of pages with style
// sheets and scripts, served without any charset, shows that those are read in the
// page's own character set. The engines run side by side; a missing one fails the test.
//
// Usage: node EncodedPagesTest.mjs PATH-TO-mantelix-cli
// Chromium: $MANTELIX_CHROMIUM, or `chromium` on PATH; Firefox: $MANTELIX_FIREFOX, or
// `firefox-esr`; WebKitGTK: $MANTELIX_WEBKIT_DRIVER, or `WebKitWebDriver`, with
// $MANTELIX_XVFB, or `Xvfb`.

import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import zlib from 'node:zlib';

import { isExecutable } from './Chromium.mjs';
import { ENGINES } from './Engines.mjs';

const MODES = ['file', 'none', 'utf-8', 'windows-1252'];
const MODE_NAMES = {
  file: 'as a file',
  none: 'over HTTP without charset',
  'utf-8': 'over HTTP with charset=utf-8',
  'windows-1252': 'over HTTP with charset=windows-1252',
};
const WINDOW = { width: 800, height: 600 };
const EXPECTED_MESSAGE =
  'Sie müssen JavaScript aktivieren, wenn Sie diese Seite korrekt anzeigen möchten. ' +
  'Vielen Dank für Ihr Verständnis.';

function die(text) {
  console.error(`FAILED: ${text}`);
  process.exit(1);
}


// ---- the pages ---------------------------------------------------------------

const BOM = Buffer.from([0xef, 0xbb, 0xbf]);

// A layout that renders differently in each mode: a percentage height resolves
// against the window only in quirks mode, and an image alone in a table cell sits on
// the text baseline (with the gap of the descenders below it) only in standards mode.
const LAYOUT_STYLE = `<style>
  body { margin: 8px; font: 16px/1.25 "DejaVu Sans", sans-serif; }
  .half { height: 50%; background: #c0dcc0; }
  table { border-collapse: collapse; }
  td { border: 2px solid #800000; padding: 0; }
</style>`;
const LAYOUT_BODY = `<div class="half">Half the window high in quirks mode only.</div>
<table><tr><td><img src="box.svg" alt=""></td><td><img src="box.svg" alt=""></td></tr></table>
<p>Text under the table.</p>`;
const BOX_SVG =
  '<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40"><rect width="40" height="40" fill="#000080"/></svg>';

function layoutPage(doctype, title, htmlTag = '<html>') {
  return `${doctype}${htmlTag}<head><title>${title}</title>\n${LAYOUT_STYLE}</head>\n<body>${LAYOUT_BODY}</body></html>\n`;
}

// `ref`: the mode in which the original shows as its author meant it; `rightIn`: the
// modes in which the original itself shows that (in the others its bytes are read in
// the wrong character set); `engines`: by engine, the modes it reads the original wrongly
// in besides (`wrongIn`), and of those, where the encoded page can only show the same
// (`asOriginalIn`).
const KINDS = [
  {
    name: 'utf8',
    bytes: Buffer.from(
      '<!DOCTYPE html>\n<html lang="de"><head><meta charset="utf-8">' +
        '<title>Grüße – „Preise“ in € 😀</title></head>\n' +
        '<body><h1>Übersicht</h1><p>Käse kostet 5 € – „günstig“, ‚sagt‘ er… 😀 🎉</p>' +
        '<p>Straße, naïve, 日本語, 𝄞</p></body></html>\n',
      'utf8',
    ),
    ref: 'utf-8',
    rightIn: ['file', 'none', 'utf-8'],
    mustShow: ['Übersicht', '5 €', '„günstig“', '‚sagt‘', '😀', '𝄞', 'Grüße'],
  },
  {
    name: 'latin1',
    bytes: Buffer.from(
      '<html><head><meta http-equiv="Content-Type" content="text/html; charset=iso-8859-1">' +
        '<title>Grüße aus Köln</title></head>\n' +
        '<body><p>Größe: 5 × 3 cm, ½ Preis, © 2026, naïve café, «Zitat»</p></body></html>\n',
      'latin1',
    ),
    ref: 'windows-1252',
    rightIn: ['file', 'none', 'windows-1252'],
    mustShow: ['Größe', '×', '½', '«Zitat»', 'Köln'],
  },
  {
    name: 'ascii-scripts-styles-forms',
    bytes: Buffer.from(
      `<html><head><title>Formular</title>
<style>.x { color: #800000; font-weight: bold } .gone { display: none }</style>
<script>var n = 6 * 7;</script>
</head><body>
<h1 class="x">Anmeldung &auml;rgerfrei f&uuml;r 5 &euro;</h1>
<script>document.write('<p id="w">written ' + n + '</p>');</script>
<p id="late">waiting</p>
<p class="gone">never shown</p>
<form action="#" method="post"><label for="a">Anrede</label>
<select id="a" name="a"><option>Frau</option><option selected>Herr</option></select>
<input type="text" name="n" value="Name"> <textarea name="t">Text "quoted" \\ back 100%</textarea>
<input type="checkbox" checked> <button type="submit">Senden</button></form>
<script>
document.addEventListener('DOMContentLoaded', function () {
  document.getElementById('late').textContent = 'ready, forms: ' + document.forms.length;
  document.title += ' ' + n;
});
</script>
</body></html>
`,
      'ascii',
    ),
    ref: 'file',
    rightIn: MODES,
    mustShow: ['written 42', 'ready, forms: 1', 'ärgerfrei für 5 €', 'Formular 42'],
  },
  {
    name: 'html5',
    bytes: Buffer.from(layoutPage('<!DOCTYPE html>\n', 'HTML5'), 'ascii'),
    compat: 'CSS1Compat',
  },
  {
    name: 'html401-strict',
    bytes: Buffer.from(
      layoutPage(
        '<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 4.01//EN"\n  "http://www.w3.org/TR/html4/strict.dtd">\n',
        'HTML 4.01 strict',
      ),
      'ascii',
    ),
    compat: 'CSS1Compat',
  },
  {
    name: 'xhtml10-transitional',
    bytes: Buffer.from(
      layoutPage(
        '<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.0 Transitional//EN" ' +
          '"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd">\n',
        'XHTML 1.0 transitional',
        '<html xmlns="http://www.w3.org/1999/xhtml">',
      ),
      'ascii',
    ),
    compat: 'CSS1Compat', // almost standards: the table cells still differ from standards mode
  },
  {
    name: 'bom-html5',
    bytes: Buffer.concat([BOM, Buffer.from(layoutPage('<!DOCTYPE html>\n', 'Übersicht mit Marke'), 'utf8')]),
    compat: 'CSS1Compat',
    mustShow: ['Übersicht mit Marke'],
  },
  {
    name: 'bom-quirks',
    bytes: Buffer.concat([BOM, Buffer.from(layoutPage('', 'Grüße ohne Deklaration'), 'utf8')]),
    compat: 'BackCompat',
    mustShow: ['Grüße ohne Deklaration'],
  },
  {
    name: 'quirks',
    bytes: Buffer.from(layoutPage('', 'No declaration'), 'ascii'),
    compat: 'BackCompat',
  },
];

// The site: style sheets and scripts with text beyond ASCII and no charset of their
// own, so a browser reads them in the character set of the page that loads them.
const SITE_FILES = {
  'site.css': Buffer.from(
    '.info::before { content: "ⓘ "; color: #000080; }\nnav a + a::before { content: " ❱ "; }\n',
    'utf8',
  ),
  'site.js': Buffer.from(
    `document.addEventListener('DOMContentLoaded', function () {
  document.getElementById('out').textContent = '“Nightly Rust” ❱ Grüße';
  document.getElementById('q').placeholder = 'Type ‘S’ or ‘/’ to search…';
});\n`,
    'utf8',
  ),
  'site-latin1.css': Buffer.from('.info::before { content: "« "; }\n.info::after { content: " »"; }\n', 'latin1'),
  'site-latin1.js': Buffer.from(
    `document.addEventListener('DOMContentLoaded', function () {
  document.getElementById('out').textContent = 'Größe: ½ × 3 cm, © 2026';
});\n`,
    'latin1',
  ),
};
const SITE_TEXT = ['“Nightly Rust” ❱ Grüße', 'Hinweis – Übersicht'];
const SITE_LATIN1_TEXT = ['Größe: ½ × 3 cm, © 2026'];

function sitePage(declaration, title, heading, assets) {
  return `<!DOCTYPE html>
<html lang="de"><head>${declaration}<title>${title}</title>
<link rel="stylesheet" href="${assets}.css"><script src="${assets}.js"></script>
<style>body { margin: 8px; font: 16px/1.25 "DejaVu Sans", sans-serif; }</style></head>
<body><nav><a href="#">Buch</a><a href="#">Kapitel</a></nav>
<h1 class="info">${heading}</h1><p id="out"></p><input id="q" size="40"></body></html>
`;
}

// Served without charset only: as files and over HTTP.
const SITE_MODES = ['file', 'none'];
KINDS.push(
  {
    name: 'site-utf8',
    bytes: Buffer.from(sitePage('<meta charset="utf-8">', 'Über „Rust“', 'Hinweis – Übersicht', 'site'), 'utf8'),
    modes: SITE_MODES,
    mustShow: SITE_TEXT,
  },
  {
    name: 'site-utf8-http-equiv',
    bytes: Buffer.from(
      sitePage(
        '<meta http-equiv="Content-Type" content="text/html; charset=UTF-8">',
        'Über „Rust“',
        'Hinweis – Übersicht',
        'site',
      ),
      'utf8',
    ),
    modes: SITE_MODES,
    mustShow: SITE_TEXT,
  },
  {
    name: 'site-ascii-declares-utf8',
    bytes: Buffer.from(
      sitePage('<meta charset="utf-8">', 'Plain ASCII', 'Hinweis &ndash; &Uuml;bersicht', 'site'),
      'ascii',
    ),
    modes: SITE_MODES,
    mustShow: SITE_TEXT,
  },
  {
    name: 'site-latin1-declares-windows-1252',
    bytes: Buffer.from(
      sitePage('<meta charset="windows-1252">', 'Grüße aus Köln', 'Größe', 'site-latin1'),
      'latin1',
    ),
    modes: SITE_MODES,
    mustShow: [...SITE_LATIN1_TEXT, 'Grüße aus Köln'],
  },
  {
    name: 'site-ascii-declares-nothing',
    bytes: Buffer.from(sitePage('', 'Nothing declared', 'Gr&ouml;&szlig;e', 'site-latin1'), 'ascii'),
    modes: SITE_MODES,
    mustShow: SITE_LATIN1_TEXT,
    // Firefox reads a file of ASCII that declares nothing as UTF-8, and so its script;
    // the encoded page is ASCII and declares nothing too.
    engines: { Firefox: { wrongIn: ['file'], asOriginalIn: ['file'] } },
  },
  {
    // UTF-8 text that declares nothing: over HTTP a browser takes it for windows-1252
    // (a file Chromium and Firefox guess right); its encoded page declares UTF-8, as its
    // author meant.
    name: 'site-utf8-declares-nothing',
    bytes: Buffer.from(sitePage('', 'Über „Rust“', 'Hinweis – Übersicht', 'site'), 'utf8'),
    ref: 'utf-8',
    rightIn: ['utf-8', 'file'],
    modes: SITE_MODES,
    mustShow: SITE_TEXT,
    engines: { WebKitGTK: { wrongIn: ['file'] } }, // which guesses nothing for a file
  },
);

// Pages in other encodings than UTF-8, whose text their encoded pages write as text:
// served without charset (or opened as files), so that only the page decides.
const bytesOf = (...parts) =>
  Buffer.concat(parts.map((p) => (typeof p === 'string' ? Buffer.from(p, 'latin1') : Buffer.from(p))));
const TEXT_STYLE = '<style>body { margin: 8px; font: 16px/1.25 "DejaVu Sans", sans-serif; }</style>';
function textPage(declaration, title, text) {
  return bytesOf(
    `<!DOCTYPE html>\n<html><head>${declaration}<title>`,
    title,
    `</title>${TEXT_STYLE}</head>\n<body><h1>`,
    title,
    '</h1><p>',
    text,
    '</p></body></html>\n',
  );
}
// Every byte 0x80 to 0x9F that windows-1252 maps to a character.
const WINDOWS_1252_HIGH = [...Array(32).keys()].map((i) => 0x80 + i).filter((b) => ![0x81, 0x8d, 0x8f, 0x90, 0x9d].includes(b));
const utf16 = (text, bigEndian) => {
  const le = Buffer.from(text, 'utf16le');
  if (bigEndian) for (let i = 0; i < le.length; i += 2) [le[i], le[i + 1]] = [le[i + 1], le[i]];
  return Buffer.concat([Buffer.from(bigEndian ? [0xfe, 0xff] : [0xff, 0xfe]), le]);
};
const UTF16_PAGE =
  '<!DOCTYPE html>\n<html><head><meta charset="utf-16"><title>Grüße – „UTF-16“ 😀</title>' +
  `${TEXT_STYLE}</head>\n<body><h1>Übersicht</h1><p>Käse 5 € – 日本語 𝄞</p></body></html>\n`;
const TEXT_MODES = ['file', 'none'];
KINDS.push(
  {
    name: 'text-windows-1252',
    bytes: textPage(
      '<meta charset="windows-1252">',
      '\x80 \x84Zitat\x93 \x96 \x85',
      bytesOf('Alle: ', WINDOWS_1252_HIGH, ' \xC4rger f\xFCr Gr\xF6\xDFe'),
    ),
    rightIn: TEXT_MODES,
    modes: TEXT_MODES,
    mustShow: ['€ „Zitat“ – …', 'Ärger für Größe', 'Ÿ'],
  },
  {
    name: 'text-iso-8859-15',
    bytes: textPage('<meta charset="iso-8859-15">', 'Preis: 5 \xA4', '\xBCuvre, \xA8 und \xB4'),
    rightIn: TEXT_MODES,
    modes: TEXT_MODES,
    mustShow: ['Preis: 5 €', 'Œuvre, š und Ž'],
  },
  {
    name: 'text-koi8-r',
    bytes: textPage('<meta charset="koi8-r">', [0xf0, 0xd2, 0xc9, 0xd7, 0xc5, 0xd4], [0xcd, 0xc9, 0xd2]),
    rightIn: TEXT_MODES,
    modes: TEXT_MODES,
    mustShow: ['Привет', 'мир'],
  },
  {
    name: 'text-shift-jis',
    bytes: textPage(
      '<meta charset="Shift_JIS">',
      [0x93, 0xfa, 0x96, 0x7b, 0x8c, 0xea],
      [0x82, 0xcc, 0x83, 0x79, 0x81, 0x5b, 0x83, 0x57, 0x20, 0xb1, 0xb2],
    ),
    rightIn: TEXT_MODES,
    modes: TEXT_MODES,
    mustShow: ['日本語', 'のページ ｱｲ'],
  },
  {
    name: 'text-euc-kr',
    bytes: textPage('<meta charset="euc-kr">', [0xc7, 0xd1, 0xb1, 0xb9, 0xbe, 0xee], [0xc6, 0xe4, 0xc0, 0xcc, 0xc1, 0xf6]),
    rightIn: TEXT_MODES,
    modes: TEXT_MODES,
    mustShow: ['한국어', '페이지'],
  },
  {
    name: 'text-gbk',
    bytes: textPage('<meta charset="gbk">', [0xd6, 0xd0, 0xce, 0xc4], [0xcd, 0xf8, 0xd2, 0xb3]),
    rightIn: TEXT_MODES,
    modes: TEXT_MODES,
    mustShow: ['中文', '网页'],
  },
  {
    // Ends in Japanese: its last bytes are the escape back to ASCII, which its text gives
    // back at its end.
    name: 'text-iso-2022-jp-ending-in-japanese',
    bytes: bytesOf(
      '<!DOCTYPE html>\n<html><head><meta charset="iso-2022-jp"><title>',
      '\x1B$BF|K\\8l\x1B(B',
      `</title>${TEXT_STYLE}</head>\n<body><h1>`,
      '\x1B$BF|K\\8l\x1B(B',
      '</h1><p>',
      '\x1B$BF|K\\8l$N%Z!<%8\x1B(B',
    ),
    rightIn: TEXT_MODES,
    modes: TEXT_MODES,
    mustShow: ['日本語', '日本語のページ'],
  },
  {
    // The mark makes the page UTF-16 in every mode; its encoded page is ASCII and
    // declares UTF-16, which browsers take as UTF-8.
    name: 'text-utf-16le',
    bytes: utf16(UTF16_PAGE, false),
    compat: 'CSS1Compat',
    mustShow: ['Grüße – „UTF-16“ 😀', 'Käse 5 € – 日本語 𝄞'],
    charsetOfEncoded: 'UTF-8',
  },
  {
    name: 'text-utf-16be',
    bytes: utf16(UTF16_PAGE, true),
    compat: 'CSS1Compat',
    mustShow: ['Grüße – „UTF-16“ 😀', 'Käse 5 € – 日本語 𝄞'],
    charsetOfEncoded: 'UTF-8',
  },
  {
    // Declares windows-1252, its bytes are UTF-8: it shows what its bytes say in windows-1252.
    name: 'text-windows-1252-of-utf8-bytes',
    bytes: textPage('<meta charset="windows-1252">', Buffer.from('café', 'utf8'), Buffer.from('Grüße', 'utf8')),
    rightIn: TEXT_MODES,
    modes: TEXT_MODES,
    mustShow: ['cafÃ©', 'GrÃ¼ÃŸe'],
  },
  {
    // As XSLT writes XHTML: an XML declaration that names the encoding, then the document type.
    name: 'xml-declaration-xhtml10-strict',
    bytes: Buffer.from(
      layoutPage(
        '<?xml version="1.0" encoding="ISO-8859-1"?>\n<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.0 Strict//EN" ' +
          '"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd">\n',
        'Grüße aus Köln',
        '<html xmlns="http://www.w3.org/1999/xhtml">',
      ),
      'latin1',
    ),
    compat: 'CSS1Compat',
    rightIn: TEXT_MODES,
    modes: TEXT_MODES,
    mustShow: ['Grüße aus Köln'],
  },
  {
    // As PostgreSQL's manual is written: well-formed XHTML 1.0, which WebKitGTK opens as
    // XML from disk; its encoded page must stay HTML there.
    name: 'xhtml10-postgresql',
    bytes: Buffer.from(
      '<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.0 Transitional//EN" ' +
        '"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd">\n' +
        '<html xmlns="http://www.w3.org/1999/xhtml"><head>' +
        '<meta http-equiv="Content-Type" content="text/html; charset=UTF-8" />' +
        '<title>9.4. Zeichenkettenfunktionen – Grüße</title></head>\n<body>' +
        '<div class="navheader"><table width="100%" summary="Navigation"><tr><td><a accesskey="p" href="#">Zurück</a>' +
        '</td><td>Kapitel 9</td></tr></table><hr /></div>\n' +
        '<div class="sect1"><h2 class="title">9.4. Zeichenkettenfunktionen</h2>' +
        '<p>Erste Zeile<br />zweite Zeile – „Grüße“ für 5 €</p>' +
        '<pre class="programlisting">SELECT lower(\'TOM\');</pre></div></body></html>\n',
      'utf8',
    ),
    ref: 'utf-8',
    rightIn: ['file', 'none', 'utf-8'],
    compat: 'CSS1Compat',
    mustShow: ['Zeichenkettenfunktionen – Grüße', '„Grüße“ für 5 €'],
  },
  {
    name: 'comment-before-the-doctype',
    bytes: Buffer.from(layoutPage('<!-- made by a generator -->\n<!DOCTYPE html>\n', 'Kommentar zuerst'), 'ascii'),
    compat: 'CSS1Compat',
  },
);

// Large pages, encoded with --in-pieces: their text in several script elements, which
// must give the document that the page in one gives, in every engine.
function largePage(charset, text) {
  let body = '';
  for (let i = 0; body.length < 600000; i++) {
    body += `<h2 id="a${i}">${text} ${i}</h2><p>${text} <b>${i}</b> <a href="#a${i}">Verweis</a></p>\n`;
    if (i % 40 === 0) body += `<table><tr><td>Zelle ${i}</td><td>${text}</td></tr></table>\n<ul><li>eins<li>zwei</ul>\n`;
    if (i % 70 === 0)
      body += '<svg width="20" height="20"><rect width="20" height="20" fill="#008000"/></svg><select><option>a<option>b</select>\n';
    if (i % 90 === 0) body += `<pre>\nvorformatiert ${i}</pre><!-- Kommentar <p> --><textarea>t <p></textarea>\n`;
  }
  return (
    `<!DOCTYPE html>\n<html lang="de"><head>${charset}<title>${text}</title>` +
    '<style>body { font: 16px/1.25 "DejaVu Sans", sans-serif; } h2 { margin: 0; }</style></head>\n' +
    `<body>${body}</body></html>\n`
  );
}
KINDS.push(
  {
    name: 'in-pieces-utf8',
    bytes: Buffer.from(largePage('<meta charset="utf-8">', 'Käse für 5 € – „Grüße“ 😀'), 'utf8'),
    inPieces: true,
    modes: ['file', 'none'],
    compat: 'CSS1Compat',
  },
  {
    name: 'in-pieces-single-bytes',
    bytes: Buffer.from(largePage('', 'K\xE4se f\xFCr Gr\xF6\xDFe'), 'latin1'),
    inPieces: true,
    // Over HTTP only: as a file that declares nothing Firefox guesses the original's
    // encoding from its bytes and the encoded page's (ASCII) as UTF-8, in one as in pieces.
    modes: ['none'],
    compat: 'CSS1Compat',
  },
);

for (const kind of KINDS) {
  kind.ref ??= 'file';
  kind.rightIn ??= MODES;
  kind.modes ??= MODES;
  kind.mustShow ??= [];
}

// ---- PNG pixels ----------------------------------------------------------------

// The pixels of a PNG as Chromium writes it (8 bits per channel, not interlaced).
function pngPixels(png) {
  let pos = 8;
  let width = 0;
  let height = 0;
  let channels = 0;
  const idat = [];
  while (pos < png.length) {
    const length = png.readUInt32BE(pos);
    const type = png.toString('latin1', pos + 4, pos + 8);
    const data = png.subarray(pos + 8, pos + 8 + length);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      const colourType = data[9];
      if (data[8] !== 8 || data[12] !== 0) throw new Error('unexpected PNG form');
      channels = { 0: 1, 2: 3, 4: 2, 6: 4 }[colourType];
      if (!channels) throw new Error(`unexpected PNG colour type ${colourType}`);
    } else if (type === 'IDAT') {
      idat.push(data);
    }
    pos += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const out = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const a = x >= channels ? out[y * stride + x - channels] : 0;
      const b = y > 0 ? out[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? out[(y - 1) * stride + x - channels] : 0;
      let v;
      switch (filter) {
        case 0: v = 0; break;
        case 1: v = a; break;
        case 2: v = b; break;
        case 3: v = (a + b) >> 1; break;
        case 4: {
          const p = a + b - c;
          const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
          v = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
          break;
        }
        default: throw new Error(`unexpected PNG filter ${filter}`);
      }
      out[y * stride + x] = (line[x] + v) & 0xff;
    }
  }
  return { width, height, channels, data: out };
}

// How many pixels differ by more than `jitter` levels in some channel.
function differingPixelsBy(pngA, pngB, jitter) {
  const a = pngPixels(pngA);
  const b = pngPixels(pngB);
  if (a.width !== b.width || a.height !== b.height || a.channels !== b.channels)
    return `sizes differ: ${a.width}x${a.height} and ${b.width}x${b.height}`;
  let count = 0;
  for (let i = 0; i < a.width * a.height; i++) {
    const o = i * a.channels;
    for (let c = o; c < o + a.channels; c++) {
      if (Math.abs(a.data[c] - b.data[c]) > jitter) {
        count++;
        break;
      }
    }
  }
  return count;
}

// ---- the run -------------------------------------------------------------------

// An XHTML document type, which WebKitGTK takes a file's type from.
const namesXhtml = (kind) => /<!DOCTYPE[^>]*xhtml/i.test(kind.bytes.toString('latin1', 0, 1024));

// Every case in one engine, each result given to `check`.
async function runEngine(engine, { url, origDir, encDir, shotDir }, check) {
  const view = (target) => engine.view(target);
  const differingPixels = (a, b) => differingPixelsBy(a, b, engine.colourJitter);
  const saveShots = (name, a, b) => {
    fs.mkdirSync(shotDir, { recursive: true });
    fs.writeFileSync(path.join(shotDir, `${engine.name}-${name}-original.png`), a);
    fs.writeFileSync(path.join(shotDir, `${engine.name}-${name}-encoded.png`), b);
  };

  const refs = {};
  for (const kind of KINDS) {
    // As a file, WebKitGTK reads a page with an XHTML document type as XML, which an
    // encoded page cannot be (a script writes it): there the original is what a server
    // sends as HTML.
    const xmlFile = engine.sniffsFiles && namesXhtml(kind);
    const quirk = kind.engines?.[engine.name] ?? {};
    const rightIn = kind.rightIn.filter((m) => !(quirk.wrongIn ?? []).includes(m));
    const asOriginalIn = quirk.asOriginalIn ?? [];
    const refMode =
      rightIn.includes(kind.ref) && !(xmlFile && kind.ref === 'file') ? kind.ref : rightIn.find((m) => m !== 'file');
    const ref = await view(url(origDir, kind.file, refMode));
    // The engine's own noise: what the same original differs by from one load to the next.
    const again = await view(url(origDir, kind.file, refMode));
    const noise = differingPixels(ref.png, again.png);
    ref.noise = typeof noise === 'number' ? noise : 0;
    refs[kind.name] = ref;
    const shown = `${ref.title}\n${ref.text}`;
    const missing = kind.mustShow.filter((s) => !shown.includes(s));
    check(
      missing.length === 0 && (!kind.compat || ref.compat === kind.compat) && typeof noise === 'number',
      `${kind.name}: the original shows as meant ${MODE_NAMES[refMode]} (${ref.compat}` +
        `${ref.noise ? `, ${ref.noise} pixels differ between two loads` : ''})`,
      `missing ${JSON.stringify(missing)}, mode ${ref.compat}, two loads: ${noise}`,
    );

    for (const mode of kind.modes) {
      const where = `${kind.name} ${MODE_NAMES[mode]}`;
      const original = mode === refMode ? ref : await view(url(origDir, kind.file, mode));
      const encoded = await view(url(encDir, kind.file, mode));
      // What the encoded page must show: the original as meant, or where the engine reads
      // the original wrongly with nothing in the page to go by, the original as it shows.
      const asOriginal = asOriginalIn.includes(mode);
      const meant = asOriginal ? original : ref;
      check(
        encoded.title === meant.title && encoded.text === meant.text,
        `${where}: encoded page shows the original's title and text`,
        `title ${JSON.stringify(encoded.title)} against ${JSON.stringify(meant.title)}, ` +
          `text ${JSON.stringify(encoded.text)} against ${JSON.stringify(meant.text)}`,
      );
      check(
        encoded.compat === meant.compat,
        `${where}: encoded page renders in the original's mode`,
        `${encoded.compat} against ${meant.compat}`,
      );
      check(encoded.contentType === 'text/html', `${where}: encoded page is read as HTML`, encoded.contentType);
      if (kind.inPieces) {
        const whole = await view(url(encDir, kind.wholeFile, mode));
        check(
          encoded.dom === whole.dom && encoded.dom.length > kind.bytes.length / 2,
          `${where}: the page in pieces gives the document of the page in one`,
          `${encoded.dom.length} and ${whole.dom.length} characters, first difference at ` +
            `${[...encoded.dom].findIndex((c, i) => c !== whole.dom[i])}`,
        );
      }
      // Where nothing from outside sets it, the page's own declaration (or, for UTF-8
      // text without one, the declaration its author meant) decides.
      const asMeant = xmlFile && mode === 'file' ? ref : original;
      const meantCharset = asOriginal
        ? original.charset
        : mode !== 'file' && mode !== 'none'
          ? (kind.charsetOfEncoded ? mode.replace('utf-8', 'UTF-8') : asMeant.charset)
          : (kind.charsetOfEncoded ?? (rightIn.includes(mode) ? asMeant.charset : ref.charset));
      check(
        encoded.charset === meantCharset,
        `${where}: encoded page is read in the original's character set`,
        `${encoded.charset} against ${meantCharset}`,
      );
      // Within the noise: of two loads, and of the original served here where it shows right.
      const shownRight = rightIn.includes(mode) && !(xmlFile && mode === 'file');
      const served = shownRight && original !== ref ? differingPixels(ref.png, original.png) : 0;
      let tolerance = Math.max(ref.noise, typeof served === 'number' && !asOriginal ? served : 0);
      let diff = differingPixels(meant.png, encoded.png);
      let shot = encoded.png;
      // Now and then a load comes out unlike the two measured: the original and the
      // encoded page once or twice more, what the original differs by from itself taken
      // as the noise. A fault shows in every load.
      const within = () => typeof diff === 'number' && diff <= tolerance;
      for (let round = 0; round < 2 && !within(); round++) {
        const originalAgain = await view(url(origDir, kind.file, asOriginal || shownRight ? mode : refMode));
        const spread = differingPixels(meant.png, originalAgain.png);
        if (typeof spread === 'number') tolerance = Math.max(tolerance, spread);
        const encodedAgain = await view(url(encDir, kind.file, mode));
        const again = differingPixels(meant.png, encodedAgain.png);
        if (typeof again === 'number' && (typeof diff !== 'number' || again < diff)) [diff, shot] = [again, encodedAgain.png];
      }
      if (!within()) saveShots(`${kind.name}-${mode}`, meant.png, shot);
      check(
        within(),
        `${where}: encoded page is ${tolerance ? `within ${tolerance} pixels of` : 'pixel for pixel'} the original`,
        typeof diff === 'number' ? `${diff} pixels differ` : diff,
      );
      // That the serving mode took effect: the original itself is right or wrong here.
      if (xmlFile && mode === 'file') {
        check(
          original.contentType === 'application/xhtml+xml',
          `${where}: the original itself is read as XML, for its document type`,
          original.contentType,
        );
      } else {
        const right = original.title === ref.title && original.text === ref.text;
        const shouldBe = rightIn.includes(mode);
        check(
          right === shouldBe,
          `${where}: the original itself ${shouldBe ? 'shows as meant' : 'is read in the wrong character set'}`,
          `title ${JSON.stringify(original.title)}, text ${JSON.stringify(original.text)}`,
        );
      }

      const message = await engine.message(url(encDir, kind.file, mode));
      check(
        message.replace(/\s+/g, ' ').trim() === EXPECTED_MESSAGE,
        `${where}: without scripting the visitor message reads correctly`,
        JSON.stringify(message),
      );
    }
  }

  // The screenshots can tell the modes apart, so equal pictures mean equal modes.
  const differs = (a, b) => {
    const diff = differingPixels(refs[a].png, refs[b].png);
    return typeof diff !== 'number' || diff > Math.max(refs[a].noise, refs[b].noise);
  };
  check(differs('html5', 'quirks'), 'the layout differs between standards and quirks mode');
  check(differs('html5', 'xhtml10-transitional'), 'the layout differs between standards and almost-standards mode');
  const bare = await view(url(encDir, 'html5-without-prefix.html', 'file'));
  check(
    bare.compat === 'BackCompat' && differingPixels(refs.html5.png, bare.png) !== 0,
    'without the declaration in front the encoded page falls into quirks mode and looks different',
  );
  // Over HTTP, where no engine guesses.
  const undeclared = await view(url(encDir, 'site-utf8-without-charset.html', 'none'));
  check(
    undeclared.charset === 'windows-1252' &&
      undeclared.text !== refs['site-utf8'].text &&
      differingPixels(refs['site-utf8'].png, undeclared.png) !== 0,
    'without its character set in front the encoded page reads its script and style sheet wrongly',
    `${undeclared.charset}: ${JSON.stringify(undeclared.text)}`,
  );
}

async function main() {
  const cli = process.argv[2];
  if (!cli || !isExecutable(cli)) die(`usage: node EncodedPagesTest.mjs PATH-TO-mantelix-cli (got ${cli})`);

  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'mantelix-browser-'));
  const origDir = path.join(work, 'orig');
  const encDir = path.join(work, 'enc');
  const shotDir = path.join(work, 'differing-screenshots');
  for (const d of [origDir, encDir]) {
    fs.mkdirSync(d);
    fs.writeFileSync(path.join(d, 'box.svg'), BOX_SVG);
    for (const [name, bytes] of Object.entries(SITE_FILES)) fs.writeFileSync(path.join(d, name), bytes);
  }
  for (const kind of KINDS) {
    kind.file = `${kind.name}.html`;
    fs.writeFileSync(path.join(origDir, kind.file), kind.bytes);
    fs.writeFileSync(path.join(encDir, kind.file), kind.bytes);
  }
  // The real program, its default visitor message and its streaming run; the large
  // pages in pieces, and beside them in one.
  const inPieces = KINDS.filter((k) => k.inPieces);
  for (const kind of inPieces) {
    kind.wholeFile = `${kind.name}-whole.html`;
    fs.writeFileSync(path.join(encDir, kind.wholeFile), kind.bytes);
  }
  execFileSync(
    cli,
    ['encrypt', '--no-backup', ...KINDS.filter((k) => !k.inPieces).map((k) => path.join(encDir, k.file)),
      ...inPieces.map((k) => path.join(encDir, k.wholeFile))],
    { stdio: 'pipe' },
  );
  execFileSync(cli, ['encrypt', '--no-backup', '--in-pieces', ...inPieces.map((k) => path.join(encDir, k.file))], {
    stdio: 'pipe',
  });
  // The same declaration-carrying page without the declaration in front: the fault
  // the prefix mends, which the screenshots must be able to see.
  const html5 = fs.readFileSync(path.join(encDir, 'html5.html'));
  const frameAt = html5.indexOf('<HTML><HEAD><SCRIPT');
  fs.writeFileSync(path.join(encDir, 'html5-without-prefix.html'), html5.subarray(frameAt));
  // And a page of the site without its declared character set in front.
  const site = fs.readFileSync(path.join(encDir, 'site-utf8.html'));
  const declaration = Buffer.from('<meta charset="utf-8">');
  const siteDeclares = site.subarray(0, site.indexOf('<HTML><HEAD><SCRIPT')).includes(declaration);
  const declarationAt = site.indexOf(declaration);
  fs.writeFileSync(
    path.join(encDir, 'site-utf8-without-charset.html'),
    Buffer.concat([site.subarray(0, declarationAt), site.subarray(declarationAt + declaration.length)]),
  );

  let passed = 0;
  let failed = 0;
  const checker = (lines) => (ok, what, detail = '') => {
    if (ok) passed++;
    else failed++;
    lines.push(`${ok ? 'ok  ' : 'FAIL'} ${what}${detail && !ok ? `\n       ${detail}` : ''}`);
  };
  const common = [];
  const check = checker(common);

  // Decrypting gives every page back byte for byte.
  const decDir = path.join(work, 'dec');
  fs.mkdirSync(decDir);
  for (const kind of KINDS) fs.copyFileSync(path.join(encDir, kind.file), path.join(decDir, kind.file));
  execFileSync(cli, ['decrypt', '--no-backup', ...KINDS.map((k) => path.join(decDir, k.file))], { stdio: 'pipe' });
  for (const kind of KINDS)
    check(fs.readFileSync(path.join(decDir, kind.file)).equals(kind.bytes), `${kind.name}: decrypted byte for byte`);

  for (const kind of KINDS) {
    const encoded = fs.readFileSync(path.join(encDir, kind.file));
    check(encoded.length > kind.bytes.length, `${kind.name}: the encoded page is longer than the original`);
    const body = encoded.subarray(encoded.indexOf('<HTML><HEAD><SCRIPT'));
    check(
      body.every((b) => b < 0x80),
      `${kind.name}: the encoded page is plain ASCII behind what stands in front of the frame`,
    );
  }
  check(siteDeclares, 'the encoded site page declares its character set in front of the frame');
  for (const kind of inPieces) {
    const scripts = fs.readFileSync(path.join(encDir, kind.file)).toString('latin1').split('<SCRIPT LANGUAGE=').length - 1;
    check(scripts >= 3, `${kind.name}: the page is written by ${scripts} script elements`);
  }
  console.log(common.join('\n'));

  const server = http.createServer((req, res) => {
    const m = /^\/(none|utf-8|windows-1252)\/(.+)$/.exec(new URL(req.url, 'http://127.0.0.1').pathname);
    const file = m ? path.resolve(work, decodeURIComponent(m[2])) : '';
    if (!m || !file.startsWith(work + path.sep) || !fs.existsSync(file)) {
      res.writeHead(404);
      res.end();
      return;
    }
    // Only the pages get a charset; style sheets and scripts never do.
    const type = file.endsWith('.svg')
      ? 'image/svg+xml'
      : file.endsWith('.css')
        ? 'text/css'
        : file.endsWith('.js')
          ? 'text/javascript'
          : m[1] === 'none'
            ? 'text/html'
            : `text/html; charset=${m[1]}`;
    res.writeHead(200, { 'Content-Type': type, 'Cache-Control': 'no-store' });
    res.end(fs.readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const port = server.address().port;
  const url = (dir, file, mode) =>
    mode === 'file'
      ? pathToFileURL(path.join(dir, file)).href
      : `http://127.0.0.1:${port}/${mode}/${path.basename(dir)}/${file}`;

  // Each engine on its own, side by side; its lines are printed when it is done.
  const summaries = [];
  const runs = ENGINES.map(async (start) => {
    const lines = [];
    const engineCheck = checker(lines);
    const begun = Date.now();
    let engine;
    try {
      engine = await start({ work, window: WINDOW });
      lines.unshift(`\n---- ${engine.name} ${engine.version}`);
      await runEngine(engine, { url, origDir, encDir, shotDir }, engineCheck);
      summaries.push(`${engine.name} ${engine.version}: ${((Date.now() - begun) / 1000).toFixed(1)} s`);
    } catch (e) {
      engineCheck(false, `${engine ? engine.name : start.name.replace(/^start/, '')} could not run`, e?.message ?? e);
    } finally {
      if (engine) await engine.close().catch(() => {});
      console.log(lines.join('\n'));
    }
  });
  await Promise.all(runs);
  server.close();

  console.log(`\nbrowser (${summaries.join('; ')}): ${passed} passed, ${failed} failed`);
  if (failed > 0) {
    if (fs.existsSync(shotDir)) console.log(`differing screenshots kept in ${shotDir}`);
    for (const entry of fs.readdirSync(work)) if (entry.startsWith('profile-')) fs.rmSync(path.join(work, entry), { recursive: true, force: true });
    process.exit(1);
  }
  fs.rmSync(work, { recursive: true, force: true });
}

const watchdog = setTimeout(() => die('the browser test took longer than 4 minutes'), 240000);
watchdog.unref();
main().catch((e) => die(e && e.stack ? e.stack : String(e)));
