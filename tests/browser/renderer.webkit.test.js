// The stage renderer's tests in WebKitGTK.
import { useEngine } from './harness.js';

useEngine('webkit');
await import('./renderer.test.js');
