// The meter loop's timer: a pass on a 100 ms cadence while something on screen may change,
// and none while nothing can, so that a meter left with a finished fight wakes the page only
// for what it shows. `pass` runs one pass and answers whether the next tick of the cadence is
// needed; without it the loop rests until `wake`.
import { LOG } from '../lib/text.js';

export function createMeterLoop(periodMs, pass) {
  let origin = null;
  let timer = 0;
  let timerAt = Infinity;

  const tickAfter = (time) => origin + (Math.floor((time - origin) / periodMs) + 1) * periodMs;

  function at(time) {
    if (timer && timerAt <= time) return;
    clearTimeout(timer);
    timerAt = time;
    timer = setTimeout(run, Math.max(0, Math.ceil(time - performance.now())));
  }

  function run() {
    timer = 0;
    timerAt = Infinity;
    let again = true;
    try {
      again = pass();
    } catch (err) {
      console.error(LOG, err);
    }
    if (again) at(tickAfter(performance.now()));
  }

  return {
    start() {
      if (origin !== null) return;
      origin = performance.now();
      at(origin + periodMs);
    },
    // The next tick of the cadence runs a pass, also when the loop rests.
    wake() {
      if (origin !== null) at(tickAfter(performance.now()));
    },
  };
}
