// A small static file server on loopback for the development preview and the browser tests.
// Each mount maps a URL prefix to a folder; nothing outside the mounted folders is served.
// For the preview it can put a snippet at the start of every page's <head>, so that a
// development host is in place before the page's own scripts run.
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { extname, join, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const ContentTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.png': 'image/png',
  '.jpg': 'image/jpeg',
  '.svg': 'image/svg+xml',
  '.mp3': 'audio/mpeg',
  '.ico': 'image/x-icon',
};

/**
 * Resolves a request path against the mounts; null when it leaves every mounted folder.
 * @param {Array<[string, string]>} mounts  [url prefix ending in "/", folder]
 * @param {string} urlPath
 */
export function resolveRequest(mounts, urlPath) {
  let path;
  try {
    path = decodeURIComponent(urlPath.split('?')[0]);
  } catch {
    return null;
  }
  if (path.includes('\0')) return null;
  for (const [prefix, folder] of mounts) {
    if (!path.startsWith(prefix)) continue;
    const root = resolve(folder);
    const file = resolve(join(root, path.slice(prefix.length)));
    if (file === root || file.startsWith(root + sep)) return file;
    return null;
  }
  return null;
}

/**
 * Puts `snippet` right after the document's <head> tag (else after <html>, else after the
 * doctype, else first), ahead of every script of the page.
 * @param {string} html
 * @param {string} snippet
 */
export function injectIntoHead(html, snippet) {
  for (const tag of [/<head\b[^>]*>/i, /<html\b[^>]*>/i, /<!doctype\b[^>]*>/i]) {
    const m = tag.exec(html);
    if (m) return html.slice(0, m.index + m[0].length) + snippet + html.slice(m.index + m[0].length);
  }
  return snippet + html;
}

/**
 * Starts the server on 127.0.0.1; port 0 picks a free one.
 * @param {Array<[string, string]>} mounts
 * @param {number} [port]
 * @param {{inject?: string | (() => string),
 *          answer?: (path: string) => ({status: number, body: string | Buffer, type?: string} | null)}} [options]
 *   inject: HTML put at the start of every .html page's head (a function is asked anew for each
 *   page); answer: a reply of its own for a request path, or null to serve the file
 * @returns {Promise<{server: import('node:http').Server, url: string}>}
 */
export function startServer(mounts, port = 0, options = {}) {
  const server = createServer(async (req, res) => {
    const own = options.answer?.(req.url ?? '/');
    if (own) {
      res.writeHead(own.status, { 'Content-Type': own.type ?? 'application/octet-stream', 'Cache-Control': 'no-store' });
      res.end(own.body);
      return;
    }
    let file = resolveRequest(mounts, req.url ?? '/');
    try {
      if (!file) throw new Error('outside');
      if ((await stat(file)).isDirectory()) file = join(file, 'index.html');
      let body = await readFile(file);
      if (options.inject && extname(file) === '.html') {
        const snippet = typeof options.inject === 'function' ? options.inject() : options.inject;
        body = Buffer.from(injectIntoHead(body.toString('utf8'), snippet));
      }
      res.writeHead(200, {
        'Content-Type': ContentTypes[extname(file)] ?? 'application/octet-stream',
        'Cache-Control': 'no-store',
      });
      res.end(body);
    } catch {
      res.writeHead(404, { 'Content-Type': 'text/plain' });
      res.end('not found');
    }
  });
  return new Promise((ok, fail) => {
    server.once('error', fail);
    server.listen(port, '127.0.0.1', () => {
      const address = server.address();
      const actual = typeof address === 'object' && address ? address.port : port;
      ok({ server, url: `http://127.0.0.1:${actual}` });
    });
  });
}

export const projectRoot = resolve(fileURLToPath(new URL('..', import.meta.url)));

/** The script tag that puts the development host into a page. */
export const DevHostTag = '<script src="/preview/devHost.js"></script>';

// Run directly: serve pages/ at / and the development preview's files at /preview/; with
// --dev-host every page gets the development host. Prints the base URL.
//   node tools/serve.mjs [--dev-host] [port]
if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const args = process.argv.slice(2);
  const devHost = args.includes('--dev-host');
  const port = Number(args.find((a) => !a.startsWith('--')) ?? 0);
  const { url } = await startServer(
    [
      ['/preview/', join(projectRoot, 'tools/preview')],
      ['/', join(projectRoot, 'pages')],
    ],
    port,
    devHost ? { inject: DevHostTag } : {},
  );
  console.log(url);
}
