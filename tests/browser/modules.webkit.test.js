// modules.test.js in WebKitGTK, the engine the program ships.
import { useEngine } from './harness.js';

useEngine('webkit');
await import('./modules.test.js');
