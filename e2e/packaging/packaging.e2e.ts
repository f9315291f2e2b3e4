// The desktop integration files pass the freedesktop validators, `make install-files` lays out
// what a desktop expects, and the two Debian packages carry the right files and dependencies.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, test } from 'vitest';

const HOST = 'build/host/korvonote';
const NOTE = 'build/services/note/korvo-note';
const ICON_SIZES = [16, 24, 32, 48, 64, 128, 256, 512];
const scratch = mkdtempSync(join(tmpdir(), 'korvo-packaging-'));
afterAll(() => rmSync(scratch, { recursive: true, force: true }));

const run = (command: string, args: string[]) =>
  execFileSync(command, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });

/** Width and height from a PNG's IHDR chunk. */
function pngSize(path: string): [number, number] {
  const bytes = readFileSync(path);
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

function expectDesktopFiles(prefix: string) {
  run('desktop-file-validate', [join(prefix, 'share/applications/app.korvonote.desktop.desktop')]);
  run('appstreamcli', [
    'validate',
    '--no-net',
    join(prefix, 'share/metainfo/app.korvonote.desktop.metainfo.xml'),
  ]);
  for (const size of ICON_SIZES) {
    const icon = join(prefix, `share/icons/hicolor/${size}x${size}/apps/app.korvonote.desktop.png`);
    expect(pngSize(icon)).toEqual([size, size]);
  }
}

describe('packaging', () => {
  test('make install-files lays out the executable, entry, metainfo and icons', () => {
    const destdir = join(scratch, 'install');
    run('make', [
      '--no-print-directory',
      '-s',
      'install-files',
      `DESTDIR=${destdir}`,
      'PREFIX=/opt/korvo',
      `HOST_BINARY=${HOST}`,
    ]);
    expectDesktopFiles(join(destdir, 'opt/korvo'));
    expect(readFileSync(join(destdir, 'opt/korvo/bin/korvonote')).subarray(1, 4).toString()).toBe(
      'ELF',
    );
  }, 60_000);

  test('make deb builds the app and the note service packages', () => {
    const out = join(scratch, 'deb');
    run('scripts/build-deb.sh', [HOST, NOTE, 'build/web', '1.0.0', out]);

    const app = join(out, 'korvonote_1.0.0_amd64.deb');
    const depends = run('dpkg-deb', ['-f', app, 'Depends']);
    for (const runtime of ['libgtk-4-1', 'libwebkitgtk-6.0-4', 'libcurl4'])
      expect(depends).toContain(runtime);
    const appRoot = join(scratch, 'app-root');
    run('dpkg-deb', ['-x', app, appRoot]);
    expectDesktopFiles(join(appRoot, 'usr'));

    const service = join(out, 'korvo-note-service_1.0.0_amd64.deb');
    const contents = run('dpkg-deb', ['-c', service]);
    for (const path of [
      './usr/bin/korvo-note',
      './lib/systemd/system/korvo-note.service',
      './etc/default/korvo-note-service',
      './usr/share/korvo-note/web/index.html',
    ])
      expect(contents).toContain(path);
    const serviceRoot = join(scratch, 'service-root');
    run('dpkg-deb', ['-x', service, serviceRoot]);
    const unit = readFileSync(join(serviceRoot, 'lib/systemd/system/korvo-note.service'), 'utf8');
    expect(unit).toMatch(/^User=korvo-note$/m);
    expect(unit).toMatch(/^StateDirectory=korvo-note$/m);
  }, 120_000);
});
