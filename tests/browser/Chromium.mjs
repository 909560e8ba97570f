// SPDX-License-Identifier: MIT
// The system's Chromium, for the browser test and the visitor's wait benchmark: found in
// $MANTELIX_CHROMIUM or on PATH, and started headless with the flags a machine without
// a network to the outside needs.

import fs from 'node:fs';
import path from 'node:path';

export function isExecutable(file) {
  try {
    fs.accessSync(file, fs.constants.X_OK);
    return fs.statSync(file).isFile();
  } catch {
    return false;
  }
}

// The path of Chromium, or null where there is none; `fail` is called with the reason
// where MANTELIX_CHROMIUM names something that cannot run.
export function findChromium(fail) {
  const setting = process.env.MANTELIX_CHROMIUM;
  if (setting) {
    if (!isExecutable(setting)) fail(`MANTELIX_CHROMIUM is ${setting}, which is not an executable file.`);
    return setting;
  }
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    const candidate = path.join(dir || '.', 'chromium');
    if (isExecutable(candidate)) return candidate;
  }
  return null;
}

// A browser with a fresh profile in `profile`; `options` adds to or overrides the usual ones.
export function launchChromium(chromium, executablePath, profile, options) {
  return chromium.launchPersistentContext(profile, {
    executablePath,
    headless: true,
    // The sandbox cannot start for root; for everyone else it stays on.
    chromiumSandbox: typeof process.geteuid === 'function' && process.geteuid() !== 0,
    args: [
      '--headless',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
    ...options,
  });
}
