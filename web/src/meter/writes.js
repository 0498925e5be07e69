// Writes that leave an unchanged value alone: the same text written again still replaces the
// text node and repaints it, and the same class or attribute set again still reaches the
// overlay's class observer, which measures the meter for its window size. A write that
// changes something tells the motion clock, so that held motion due soon joins its picture,
// and answers true.
import { motionClock } from './heldMotion.js';

export function writeText(element, text) {
  if (!element || element.textContent === text) return false;
  element.textContent = text;
  motionClock.joinPicture();
  return true;
}

export function writeHidden(element, hidden) {
  if (!element || element.hidden === hidden) return false;
  element.hidden = hidden;
  motionClock.joinPicture();
  return true;
}

// classList.add and remove rewrite the attribute even when nothing changes; toggle with a
// force does not.
export function setClass(element, name, on) {
  if (!element || element.classList.contains(name) === !!on) return false;
  element.classList.toggle(name, !!on);
  motionClock.joinPicture();
  return true;
}

export function addClasses(element, ...names) {
  for (const name of names) setClass(element, name, true);
}
