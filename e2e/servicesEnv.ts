// What scripts/with-services.sh tells the tests and benchmarks about the local services it
// started: their addresses, binaries, data folders and CA.
export function servicesEnv(name: string): string {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run under scripts/with-services.sh`);
  return value;
}
