// Adds up every suite's results (ctest JUnit files and Vitest JSON reports) into one line.
// A suite that wrote no report counts as one failure, so a crashed runner cannot pass.
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

const dir = process.argv[2] ?? 'build/test-results';
const suites = [
  { name: 'host', file: 'host.xml' },
  { name: 'services', file: 'services.xml', optional: !existsSync('services/CMakeLists.txt') },
  { name: 'fuzz', file: 'fuzz.xml', optional: !existsSync('services/fuzz/CMakeLists.txt') },
  { name: 'web', file: 'web.json' },
  { name: 'e2e', file: 'e2e.json' },
  { name: 'e2e on PostgreSQL', file: 'e2e-postgres.json' },
  { name: 'e2e on the built-in addresses', file: 'e2e-built-in.json' },
];

function fromJunit(text) {
  const attr = (name) =>
    Number(text.match(new RegExp(`<testsuite[^>]*\\s${name}="(\\d+)"`))?.[1] ?? 0);
  const total = attr('tests');
  const failed = attr('failures') + attr('errors');
  const skipped = attr('skipped') + attr('disabled');
  return { passed: total - failed - skipped, failed, skipped };
}

function fromVitest(text) {
  const report = JSON.parse(text);
  return {
    passed: report.numPassedTests,
    failed:
      report.numFailedTests + (report.success === false && report.numFailedTests === 0 ? 1 : 0),
    skipped: report.numPendingTests + report.numTodoTests,
  };
}

let passed = 0;
let failed = 0;
let skipped = 0;
for (const suite of suites) {
  const path = join(dir, suite.file);
  if (!existsSync(path)) {
    if (suite.optional) continue;
    console.log(`${suite.name}: no report (counted as a failure)`);
    failed += 1;
    continue;
  }
  const text = readFileSync(path, 'utf8');
  const result = suite.file.endsWith('.xml') ? fromJunit(text) : fromVitest(text);
  console.log(`${suite.name}: ${result.passed} passed, ${result.failed} failed`);
  passed += result.passed;
  failed += result.failed;
  skipped += result.skipped;
}
console.log(`${passed} passed, ${failed} failed` + (skipped ? `, ${skipped} skipped` : ''));
process.exit(failed === 0 ? 0 : 1);
