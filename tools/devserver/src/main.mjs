// @ts-check
// Entry point: `start --port N` builds the world, listens, and prints one
// line once it accepts connections (scripts and tests wait for that line).
import { parseArgs } from 'node:util';
import { World } from './world.mjs';
import { createDevServer } from './server.mjs';

const USAGE = `usage: start [--port N] [--host ADDR] [--seed N] [--servers N] [--mods N]
             [--tick-ms N] [--history N] [--world FILE] [--check-secs N]`;

function main() {
  let values;
  try {
    ({ values } = parseArgs({
      options: {
        port: { type: 'string', default: '8787' },
        host: { type: 'string', default: '127.0.0.1' },
        seed: { type: 'string', default: '1' },
        servers: { type: 'string', default: '2500' },
        mods: { type: 'string', default: '600' },
        'tick-ms': { type: 'string', default: '10000' },
        history: { type: 'string', default: '60' },
        world: { type: 'string' },
        'check-secs': { type: 'string', default: '30' },
        help: { type: 'boolean', short: 'h' },
      },
    }));
  } catch (err) {
    console.error(`devserver: ${err instanceof Error ? err.message : err}\n${USAGE}`);
    process.exit(2);
  }
  if (values.help) {
    console.log(USAGE);
    return;
  }
  const number = (/** @type {string} */ name, /** @type {string | undefined} */ text, min = 0) => {
    const n = Number(text);
    if (!Number.isInteger(n) || n < min) {
      console.error(`devserver: --${name} must be a whole number of at least ${min}`);
      process.exit(2);
    }
    return n;
  };
  const world = new World({
    seed: number('seed', values.seed),
    servers: number('servers', values.servers),
    mods: number('mods', values.mods),
    history: number('history', values.history, 1),
    file: values.world,
  });
  const tickMs = number('tick-ms', values['tick-ms']);
  const dev = createDevServer({
    world,
    log: (line) => console.error(`devserver: ${line}`),
    owner: { checkSecs: number('check-secs', values['check-secs']) },
  });
  dev
    .listen(number('port', values.port), values.host ?? '127.0.0.1')
    .then((port) => {
      console.log(`devserver listening on http://${values.host}:${port} (seed ${world.seed}, ${world.servers.size} servers, tick ${world.tick})`);
      if (tickMs > 0) setInterval(() => world.step(), tickMs).unref();
    })
    .catch((err) => {
      console.error(`devserver: can't listen on ${values.host}:${values.port}: ${err.message}`);
      process.exit(1);
    });
  const stop = () => dev.close().then(() => process.exit(0));
  process.on('SIGTERM', stop);
  process.on('SIGINT', stop);
}

main();
