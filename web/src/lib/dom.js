// Small DOM helpers shared by the views.

// A new element with a class and, when given, its text.
export function element(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

export function onDomReady(fn) {
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', fn, { once: true });
  else fn();
}

export function afterTwoFrames(fn) {
  requestAnimationFrame(() => requestAnimationFrame(fn));
}

// A click, or Enter or Space while the element has the focus.
export function onActivate(target, handler) {
  if (!target) return;
  target.addEventListener('click', handler);
  target.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      handler(event);
    }
  });
}

// Writes a value into a form field unless the user is typing in it.
export function fillField(selector, value) {
  const field = document.querySelector(selector);
  if (field && document.activeElement !== field) field.value = value;
}

// Restarts a CSS animation that a class runs: the class goes, a layout is forced, it comes back.
export function restartClass(target, cls) {
  target.classList.remove(cls);
  void target.offsetWidth;
  target.classList.add(cls);
}

// The overlay starts a window drag on a press; a control that keeps its presses stops them here.
export function keepPresses(control) {
  for (const type of ['mousedown', 'touchstart']) control.addEventListener(type, (event) => event.stopPropagation());
}
