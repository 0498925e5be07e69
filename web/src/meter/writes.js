// Writes that leave an unchanged value alone: the same text written again still replaces the
// text node and repaints it, and the same class or attribute set again still reaches the
// overlay's class observer, which measures the meter for its window size. A write that
// changes something tells the motion clock that a picture is drawn, so that motion due soon
// joins it, and answers true.
import { motionClock } from './motionClock.js';

export function writeText(element, text) {
  if (!element || element.textContent === text) return false;
  element.textContent = text;
  motionClock.drawn();
  return true;
}

export function writeHidden(element, hidden) {
  if (!element || element.hidden === hidden) return false;
  element.hidden = hidden;
  motionClock.drawn();
  return true;
}

// The width last written to each element, as written ("50.0%" reads back as "50%").
const widths = new WeakMap();

export function writeWidth(element, width) {
  if (!element || widths.get(element) === width) return false;
  widths.set(element, width);
  element.style.width = width;
  motionClock.drawn();
  return true;
}

// classList.add and remove rewrite the attribute even when nothing changes; toggle with a
// force does not.
export function setClass(element, name, on) {
  if (!element || element.classList.contains(name) === !!on) return false;
  element.classList.toggle(name, !!on);
  motionClock.drawn();
  return true;
}

export function addClasses(element, ...names) {
  for (const name of names) setClass(element, name, true);
}
