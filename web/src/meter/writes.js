// Writes that leave an unchanged value alone: the same text written again still replaces the
// text node and repaints it, and the same class or attribute set again still reaches the
// overlay's class observer, which measures the meter for its window size.

export function writeText(element, text) {
  if (element && element.textContent !== text) element.textContent = text;
}

export function writeHidden(element, hidden) {
  if (element && element.hidden !== hidden) element.hidden = hidden;
}

// classList.add and remove rewrite the attribute even when nothing changes; toggle with a
// force does not.
export function setClass(element, name, on) {
  if (element) element.classList.toggle(name, !!on);
}

export function addClasses(element, ...names) {
  for (const name of names) setClass(element, name, true);
}
