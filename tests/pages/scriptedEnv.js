// A scripted page for tracker tests: monotonic and wall clocks that move together, and a
// storage whose writes can be made to fail as a full disk would.

/**
 * @param {string} key the storage key whose record `stored()` parses
 * @param {string} [at] the local wall-clock start
 * @param {Record<string, string>} [initial] stored texts by key
 */
export function scriptedEnv(key, at = '2026-03-07T10:00:00', initial = {}) {
  const items = new Map(Object.entries(initial));
  const env = {
    mono: 0,
    wall: new Date(at).getTime(),
    failWrites: false,
    writes: 0,
    now: () => env.mono,
    date: () => new Date(env.wall),
    storage: {
      getItem: (k) => (items.has(k) ? items.get(k) : null),
      setItem: (k, v) => {
        if (env.failWrites) throw new Error('QuotaExceededError');
        items.set(k, v);
        env.writes += 1;
      },
    },
    advance(ms) {
      env.mono += ms;
      env.wall += ms;
    },
    setClock(text) {
      env.wall = new Date(text).getTime();
    },
    stored: () => JSON.parse(items.get(key)),
  };
  return env;
}
