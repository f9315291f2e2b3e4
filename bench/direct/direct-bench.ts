// The Direct channel's cost, beside plain HTTPS to the same NAS in the same run: a small
// request (a session per request is the protocol: discovery, nonce, token exchange, handshake)
// and a 20 MB image download. Runs under scripts/with-services.sh (a NAS instance is started
// here). Figures go to the terminal and build/bench/direct.json.
import { writeFileSync } from 'node:fs';
import { makeInstallationKey, nodeDirectFetch } from '../../e2e/direct/directClient';
import { registerNas, startNas } from '../../e2e/direct/nasInstance';
import { createAccount } from '../../e2e/note-service/noteClient';
import { median } from '../median';

const SMALL_RUNS = 40;
const IMAGE_RUNS = 3;
const IMAGE_BYTES = 20_000_000;

async function timed(run: () => Promise<unknown>): Promise<number> {
  const start = performance.now();
  await run();
  return performance.now() - start;
}

async function series(runs: number, run: () => Promise<unknown>): Promise<number[]> {
  await run(); // warm-up
  const times: number[] = [];
  for (let i = 0; i < runs; i += 1) times.push(await timed(run));
  return times;
}

async function main(): Promise<void> {
  const nas = await startNas();
  try {
    const account = createAccount();
    registerNas(nas, account.id);
    const direct = nodeDirectFetch(await makeInstallationKey());
    const plainBase = `https://localhost:${nas.plainPort}/c/api`;
    const bearer = { Authorization: `Bearer ${account.token}` };
    const viaDirect = async (path: string) => {
      const response = await direct(
        `${nas.baseUrl}/api${path}`,
        {},
        account.id,
        account.token,
        nas.baseUrl,
      );
      return new Uint8Array(await response.arrayBuffer());
    };
    const viaPlain = async (path: string) => {
      const response = await fetch(`${plainBase}${path}`, { headers: bearer });
      return new Uint8Array(await response.arrayBuffer());
    };

    const smallDirect = await series(SMALL_RUNS, () => viaDirect('/notebooks'));
    const smallPlain = await series(SMALL_RUNS, () => viaPlain('/notebooks'));

    // Accepted as PNG by its signature; the rest is random filler.
    const image = new Uint8Array(IMAGE_BYTES);
    crypto.getRandomValues(image.subarray(0, 65536));
    image.set([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
    const form = new FormData();
    form.append('file', new Blob([image], { type: 'image/png' }), 'big.png');
    const uploaded = await fetch(`${plainBase}/upload`, {
      method: 'POST',
      headers: bearer,
      body: form,
    });
    const { url } = (await uploaded.json()) as { url: string };
    const check = (bytes: Uint8Array) => {
      if (bytes.length !== IMAGE_BYTES) throw new Error(`got ${bytes.length} bytes`);
    };
    const bigDirect = await series(IMAGE_RUNS, async () => check(await viaDirect(`/${url}`)));
    const bigPlain = await series(IMAGE_RUNS, async () => check(await viaPlain(`/${url}`)));

    const mbps = (ms: number) => IMAGE_BYTES / 1e6 / (ms / 1000);
    const results = {
      smallRequestMs: { direct: median(smallDirect), plainHttps: median(smallPlain) },
      image20MB: {
        directMs: median(bigDirect),
        plainHttpsMs: median(bigPlain),
        directMBps: mbps(median(bigDirect)),
        plainHttpsMBps: mbps(median(bigPlain)),
      },
    };
    console.log('Direct channel beside plain HTTPS (medians):');
    console.log(
      `  small request: ${results.smallRequestMs.direct.toFixed(1)} ms Direct, ${results.smallRequestMs.plainHttps.toFixed(1)} ms plain HTTPS (${SMALL_RUNS} runs)`,
    );
    console.log(
      `  20 MB image:   ${results.image20MB.directMs.toFixed(0)} ms (${results.image20MB.directMBps.toFixed(1)} MB/s) Direct, ${results.image20MB.plainHttpsMs.toFixed(0)} ms (${results.image20MB.plainHttpsMBps.toFixed(1)} MB/s) plain HTTPS (${IMAGE_RUNS} runs)`,
    );
    writeFileSync('build/bench/direct.json', JSON.stringify(results, null, 2));
  } finally {
    await nas.stop();
  }
}

await main();
