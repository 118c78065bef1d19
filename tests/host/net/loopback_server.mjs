// A web server on loopback for the HTTP client and updater tests. It makes a throw-away CA
// and certificates in <dir> with the openssl command, serves <dir>/files/, and prints one JSON
// line with its ports and the CA file, then runs until it is ended.
//
//   node loopback_server.mjs <dir>
//
// Ports: http and https (a certificate from the throw-away CA for 127.0.0.1 and localhost),
// untrusted (a self-signed certificate for the same names), silent (accepts, never answers).
// Paths, the same on http and https:
//   /r/<status>/<base64url body>[/anything]   that status and body
//   /echo[anything]                           {"method","url","ua"} of the request
//   /bytes/<n>                                n bytes of "x"
//   /cut/<n>                                  announces 2n bytes, sends n, drops the connection
//   /slow/<n>                                 n bytes of "z" in ten parts, 150 ms apart
//   /trickle/<n>                              n bytes of "t", one every 200 ms
//   /once/<n>/<base64url body>                the first request of name n: 200 and the body
//                                             after 1 s; every later one at once 409
//   /redirect/<base64url address>             302 to that address
//   /file/<name>                              <dir>/files/<name>
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import { createServer as createHttp } from 'node:http';
import { createServer as createHttps } from 'node:https';
import { createServer as createTcp } from 'node:net';
import { join, basename } from 'node:path';

const dir = process.argv[2];
if (!dir) {
  console.error('usage: node loopback_server.mjs <dir>');
  process.exit(2);
}
mkdirSync(join(dir, 'files'), { recursive: true });

const ssl = (...args) => execFileSync('openssl', args, { cwd: dir, stdio: ['ignore', 'ignore', 'pipe'] });
const ec = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes'];
const names = 'subjectAltName=IP:127.0.0.1,DNS:localhost';
ssl('req', '-x509', ...ec, '-keyout', 'ca-key.pem', '-out', 'ca.pem', '-days', '2', '-subj', '/CN=Mewlin Test CA',
  '-addext', 'basicConstraints=critical,CA:TRUE', '-addext', 'keyUsage=critical,keyCertSign,cRLSign');
ssl('req', ...ec, '-keyout', 'server-key.pem', '-out', 'server.csr', '-subj', '/CN=127.0.0.1');
writeFileSync(join(dir, 'server.ext'), `${names}\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n`);
ssl('x509', '-req', '-in', 'server.csr', '-CA', 'ca.pem', '-CAkey', 'ca-key.pem', '-CAcreateserial',
  '-out', 'server.pem', '-days', '2', '-extfile', 'server.ext');
ssl('req', '-x509', ...ec, '-keyout', 'other-key.pem', '-out', 'other.pem', '-days', '2', '-subj', '/CN=127.0.0.1',
  '-addext', names);

const fromB64 = (text) => Buffer.from(text, 'base64url');
const onceSeen = new Set();

/** @param {import('node:http').IncomingMessage} req @param {import('node:http').ServerResponse} res */
function answer(req, res) {
  const url = req.url ?? '/';
  const parts = url.split('?')[0].split('/');
  const route = parts[1];
  if (route === 'r') {
    const body = fromB64(parts[3] ?? '');
    res.writeHead(Number(parts[2]), { 'Content-Type': 'application/json', 'Content-Length': body.length });
    res.end(body);
  } else if (route === 'echo') {
    res.writeHead(200, { 'Content-Type': 'application/json' });
    res.end(JSON.stringify({ method: req.method, url, ua: req.headers['user-agent'] ?? '' }));
  } else if (route === 'bytes') {
    const body = Buffer.alloc(Number(parts[2]), 'x');
    res.writeHead(200, { 'Content-Length': body.length });
    res.end(body);
  } else if (route === 'cut') {
    const n = Number(parts[2]);
    res.writeHead(200, { 'Content-Length': 2 * n });
    res.write(Buffer.alloc(n, 'y'), () => setTimeout(() => req.socket.destroy(), 100));
  } else if (route === 'slow') {
    const n = Number(parts[2]);
    const part = Math.ceil(n / 10);
    res.writeHead(200, { 'Content-Length': n });
    let sent = 0;
    const more = () => {
      if (res.destroyed) return;
      const size = Math.min(part, n - sent);
      sent += size;
      if (sent >= n) res.end(Buffer.alloc(size, 'z'));
      else res.write(Buffer.alloc(size, 'z'), () => setTimeout(more, 150));
    };
    more();
  } else if (route === 'trickle') {
    const n = Number(parts[2]);
    res.writeHead(200, { 'Content-Length': n });
    let sent = 0;
    const timer = setInterval(() => {
      if (++sent >= n) clearInterval(timer);
      res.write('t');
      if (sent >= n) res.end();
    }, 200);
    res.on('close', () => clearInterval(timer));
  } else if (route === 'once') {
    if (onceSeen.has(parts[2])) {
      res.writeHead(409).end('seen');
      return;
    }
    onceSeen.add(parts[2]);
    const body = fromB64(parts[3] ?? '');
    const timer = setTimeout(() => {
      res.writeHead(200, { 'Content-Type': 'application/json', 'Content-Length': body.length });
      res.end(body);
    }, 1000);
    res.on('close', () => clearTimeout(timer));
  } else if (route === 'redirect') {
    res.writeHead(302, { Location: fromB64(parts[2] ?? '').toString() });
    res.end('moved');
  } else if (route === 'file') {
    let body;
    try {
      body = readFileSync(join(dir, 'files', basename(decodeURIComponent(parts[2] ?? ''))));
    } catch {
      res.writeHead(404).end('not found');
      return;
    }
    res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': body.length });
    res.end(body);
  } else {
    res.writeHead(404).end('not found');
  }
}

const read = (name) => readFileSync(join(dir, name));
const servers = {
  http: createHttp(answer),
  https: createHttps({ key: read('server-key.pem'), cert: read('server.pem') }, answer),
  untrusted: createHttps({ key: read('other-key.pem'), cert: read('other.pem') }, answer),
  silent: createTcp(() => {}),
};
const ports = {};
for (const [name, server] of Object.entries(servers)) {
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  ports[name] = server.address().port;
}
process.stdout.write(`${JSON.stringify({ ...ports, ca: join(dir, 'ca.pem') })}\n`);
process.on('SIGTERM', () => process.exit(0));
// Ends with the test that started it, also when that test dies without ending it.
process.stdin.resume();
process.stdin.on('end', () => process.exit(0));
