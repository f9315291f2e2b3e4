// Prints N ports (default 2) that are free on both loopbacks at this moment, as the kernel
// hands them out for port 0. The services listen on 127.0.0.1 and ::1 with the same port, so a
// port counts only when both are free. Another process may take one before it is used: the
// caller starts its servers on them and asks again when one was taken.
import { createServer } from 'node:net';

const count = Number(process.argv[2] ?? 2);

const listen = (port, host) =>
  new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen({ port, host, exclusive: true }, () => resolve(server));
  });

const held = [];
const ports = [];
while (ports.length < count) {
  const v4 = await listen(0, '127.0.0.1');
  held.push(v4);
  const { port } = v4.address();
  try {
    held.push(await listen(port, '::1'));
  } catch (error) {
    // No IPv6 loopback at all is fine; a port taken there is not.
    if (error.code !== 'EADDRNOTAVAIL' && error.code !== 'EAFNOSUPPORT') continue;
  }
  ports.push(port);
}
await Promise.all(held.map((server) => new Promise((resolve) => server.close(resolve))));
console.log(ports.join(' '));
