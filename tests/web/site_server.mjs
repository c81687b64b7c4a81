// What the web page's test and its benchmark share: a server of the built
// site on this machine, and the browser and packages they use.
import { accessSync, constants, readFileSync, statSync } from 'node:fs';
import http from 'node:http';
import { createRequire } from 'node:module';
import path from 'node:path';

export const CONTENT_TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.mjs': 'text/javascript',
  '.css': 'text/css',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.png': 'image/png',
  '.ico': 'image/x-icon',
  '.gif': 'image/gif',
};

export function findOnPath(name) {
  for (const dir of (process.env.PATH ?? '').split(path.delimiter)) {
    const candidate = path.join(dir, name);
    try {
      accessSync(candidate, constants.X_OK);
      return candidate;
    } catch {
      // not in this folder
    }
  }
  throw new Error(`${name} is not on PATH`);
}

// A package installed under prefix/node_modules (the build tree's, not the
// source tree's).
export function requireFrom(prefix, name) {
  return createRequire(path.join(path.resolve(prefix), 'package.json'))(name);
}

// Serves the site folder and nothing outside it, on 127.0.0.1 at a free
// port; headers(name) adds headers to a file's answer.
export function serveSite(site, headers = () => ({})) {
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    const file = path.join(site, name === '/' ? 'index.html' : name);
    const type = CONTENT_TYPES[path.extname(file)];
    if (!file.startsWith(site + path.sep) || type === undefined || !statSync(file, { throwIfNoEntry: false })?.isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': type, ...headers(path.basename(file)) }).end(readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// Headless Chromium as the tests and the benchmark run it; args are added.
export function launchChromium(chromium, args = []) {
  return chromium.launch({
    executablePath: findOnPath('chromium'),
    headless: true,
    // Playwright adds --no-sandbox unless the sandbox is asked for; root has none.
    chromiumSandbox: process.getuid() !== 0,
    args: ['--disable-background-networking', '--disable-component-update', '--disable-sync',
           '--no-first-run', ...args],
  });
}

// An init script for a page: the browser as one without WebGL 2, whose
// canvases (on the page and offscreen) give no webgl2 context. Played by the
// browser from its source, so it refers to nothing outside itself.
export function withoutWebGL2() {
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (type, ...more) {
    return type === 'webgl2' ? null : getContext.call(this, type, ...more);
  };
  const offscreenContext = OffscreenCanvas.prototype.getContext;
  OffscreenCanvas.prototype.getContext = function (type, ...more) {
    return type === 'webgl2' ? null : offscreenContext.call(this, type, ...more);
  };
}
