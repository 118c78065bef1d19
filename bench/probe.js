// Run by the host benchmark in every page of the real program (the host injects the file named
// by MEWLIN_DEV_SCRIPT before the page's own scripts, and writes console lines to its standard
// error). It only reads: on the stage page it notes when each key's input event reaches the
// page, and once a second prints the stage's counters and those arrival times (epoch ms).
(function () {
  'use strict';
  if (!/\/index\.html$/.test(location.pathname)) return;
  var root = window.__mewlin;
  if (!root) return;
  var keys = [];
  var clock = function () {
    return performance.timeOrigin + performance.now();
  };
  // The bridge installs its dispatch (and re-installs it when it finds another); the host calls
  // whatever the property holds. One wrapper per installed function keeps both happy.
  var installed = root.dispatch;
  var wrapped;
  var wrap = function (fn) {
    installed = fn;
    wrapped =
      typeof fn === 'function'
        ? function (name, payload) {
            if (name === 'input-event' && payload && payload.kind === 'key') keys.push(clock());
            return fn.apply(this, arguments);
          }
        : fn;
  };
  wrap(installed);
  Object.defineProperty(root, 'dispatch', {
    configurable: true,
    enumerable: true,
    get: function () {
      return wrapped;
    },
    set: function (fn) {
      if (fn !== installed && fn !== wrapped) wrap(fn);
    },
  });
  setInterval(function () {
    var s = window.__stage;
    if (!s) return;
    console.log(
      'mewlin-probe ' +
        JSON.stringify({
          t: clock(),
          frames: s.frames,
          paints: s.paints,
          keyboard: s.keyboardPaints,
          shapes: s.shape ? s.shape.checks : 0,
          keys: keys.splice(0),
        }),
    );
  }, 1000);
})();
