// A plain-HTTP proxy in front of the note service that can fail requests on purpose: answer
// 500 without forwarding, drop the connection after the service has applied the request,
// or refuse everything as if the service were down. It logs what the service accepted.
import { createServer, type IncomingMessage, type Server } from 'node:http';
import { request as httpsRequest } from 'node:https';
import type { AddressInfo } from 'node:net';

export type Fault = 'pass' | 'fail500' | 'dropAfterApply' | 'down';

export interface Answered {
  method: string;
  path: string;
  body: string;
  status: number;
  /** The service's response body. */
  answer: string;
  /** False when the proxy dropped the answer on purpose. */
  delivered: boolean;
  /** Position among the answers of every proxy of this process. */
  order: number;
}

let answers = 0;

export interface FaultProxy {
  /** The proxy's address standing in for the service URL (same path prefix). */
  url: string;
  /** Decides the fault for each request; "pass" when unset. */
  plan: (method: string, path: string) => Fault;
  /** Every request the service answered, in order (dropped answers included). */
  answered: Answered[];
  close(): Promise<void>;
}

function readBody(req: IncomingMessage): Promise<Buffer> {
  return new Promise((resolve, reject) => {
    const chunks: Buffer[] = [];
    req.on('data', (chunk: Buffer) => chunks.push(chunk));
    req.on('end', () => resolve(Buffer.concat(chunks)));
    req.on('error', reject);
  });
}

export async function startFaultProxy(serviceUrl: string): Promise<FaultProxy> {
  const upstream = new URL(serviceUrl);
  const answered: Answered[] = [];
  const proxy: Omit<FaultProxy, 'url' | 'close'> = { plan: () => 'pass', answered };

  const server: Server = createServer((req, res) => {
    void (async () => {
      const method = req.method ?? 'GET';
      const path = req.url ?? '/';
      const fault = proxy.plan(method, path);
      const body = await readBody(req);
      if (fault === 'down') {
        req.socket.destroy();
        return;
      }
      if (fault === 'fail500') {
        res.writeHead(500, { 'Content-Type': 'application/json' });
        res.end(JSON.stringify({ error: 'Injected failure' }));
        return;
      }
      const headers = { ...req.headers, host: upstream.host };
      const forward = httpsRequest(
        { hostname: upstream.hostname, port: upstream.port, path, method, headers },
        (answer) => {
          void readBody(answer).then((answerBody) => {
            const status = answer.statusCode ?? 502;
            const delivered = fault !== 'dropAfterApply';
            answered.push({
              method,
              path,
              body: body.toString(),
              status,
              answer: answerBody.toString(),
              delivered,
              order: answers++,
            });
            if (!delivered) {
              req.socket.destroy();
              return;
            }
            res.writeHead(status, answer.headers);
            res.end(answerBody);
          });
        },
      );
      forward.on('error', () => req.socket.destroy());
      forward.end(body);
    })();
  });
  server.keepAliveTimeout = 0;
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as AddressInfo;
  return Object.assign(proxy, {
    url: `http://127.0.0.1:${port}${upstream.pathname.replace(/\/+$/, '')}`,
    close: () =>
      new Promise<void>((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  });
}
