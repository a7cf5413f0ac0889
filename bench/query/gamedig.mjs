// The same open-Info load through gamedig, a general game-server query
// library, for comparison: CPU per exchange of this node process.
//   node gamedig.mjs READY.json IN_FLIGHT COUNT
import { readFileSync } from 'node:fs';
import { GameDig } from 'gamedig';

const [readyPath, inFlightText, countText] = process.argv.slice(2);
const servers = JSON.parse(readFileSync(readyPath, 'utf8')).servers.filter((s) => s.name.startsWith('open-'));
const inFlight = Number(inFlightText);
const count = Number(countText);

const gamedig = new GameDig();
async function run(total) {
  let next = 0;
  let ok = 0;
  let failed = 0;
  const worker = async () => {
    while (next < total) {
      const s = servers[next++ % servers.length];
      try {
        await gamedig.query({
          type: 'protocol-valve', host: s.address, port: s.port, givenPortOnly: true,
          requestPlayers: false, requestRules: false, maxRetries: 1, socketTimeout: 500, attemptTimeout: 2000,
        });
        ok++;
      } catch {
        failed++;
      }
    }
  };
  await Promise.all(Array.from({ length: inFlight }, worker));
  return { ok, failed };
}

await run(Math.min(500, count));  // warm up the JIT
const cpu0 = process.cpuUsage();
const t0 = process.hrtime.bigint();
const { ok, failed } = await run(count);
const cpu = process.cpuUsage(cpu0);
const wall = Number(process.hrtime.bigint() - t0) / 1e9;
const n = ok + failed;
console.log(`gamedig_open_info_${inFlight}_exchanges_per_s ${(n / wall).toFixed(0)}`);
console.log(`gamedig_open_info_${inFlight}_cpu_us_per_exchange ${((cpu.user + cpu.system) / n).toFixed(2)}`);
if (failed) console.log(`gamedig_open_info_${inFlight}_failed ${failed}`);
