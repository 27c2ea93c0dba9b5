// A loopback server for the page tests' skins: it answers "/file/{encoded
// path}" for files directly inside the page's skins folder (the way the asset
// protocol is scoped), records each request, and can hold the answer for one
// file until the test lets it go. It also serves the page itself from
// `site` under another loopback name (localhost), so the skins come from
// another origin, as they do in the launcher.

import { createServer } from 'node:http';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';

export async function startSkinFileServer({ folder, skinsDir, site }) {
  const requests = [];
  const gates = new Map();
  const server = createServer(async (request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    if (request.headers.host?.startsWith('localhost:')) {
      if (url.pathname === '/favicon.ico') {
        response.writeHead(204);
        response.end();
        return;
      }
      const page = path.join(site, decodeURIComponent(url.pathname));
      if (!page.startsWith(site) || !existsSync(page)) {
        response.writeHead(404);
        response.end();
        return;
      }
      const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.png': 'image/png', '.svg': 'image/svg+xml' };
      response.writeHead(200, { 'Content-Type': types[path.extname(page)] ?? 'application/octet-stream' });
      response.end(readFileSync(page));
      return;
    }
    const wanted = url.pathname.startsWith('/file/') ? decodeURIComponent(url.pathname.slice('/file/'.length)) : '';
    const name = wanted.startsWith(`${skinsDir}/`) ? wanted.slice(skinsDir.length + 1) : null;
    requests.push(name ?? wanted);
    const gate = name && gates.get(name);
    if (gate) await gate.promise;
    const file = name && !name.includes('/') && name !== '..' ? path.join(folder, name) : null;
    if (!file || !existsSync(file)) {
      response.writeHead(404, { 'Access-Control-Allow-Origin': '*' });
      response.end();
      return;
    }
    response.writeHead(200, {
      'Content-Type': 'image/png',
      'Access-Control-Allow-Origin': '*',
      'Cache-Control': 'no-store',
    });
    response.end(readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;
  return {
    origin,
    pageOrigin: `http://localhost:${server.address().port}`,
    requests,
    // Holds the answers for `name` until the returned function is called.
    hold(name) {
      let open;
      const promise = new Promise((resolve) => {
        open = resolve;
      });
      gates.set(name, { promise });
      return () => {
        gates.delete(name);
        open();
      };
    },
    url: (name) => `${origin}/file/${encodeURIComponent(`${skinsDir}/${name}`)}`,
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections();
        server.close(resolve);
      }),
  };
}
