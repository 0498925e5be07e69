// The settings view's custom dropdowns: a button with the current option's label and a menu
// of every option; one menu open at a time.

export function closeAllMenus(except) {
  for (const menu of document.querySelectorAll('.settingsDropdown.isOpen')) {
    if (menu !== except) menu.classList.remove('isOpen');
  }
}

function menuItem(root, option, current, choose) {
  const item = document.createElement('div');
  item.className = 'settingsDropdownItem' + (option.value === current ? ' isActive' : '');
  item.dataset.value = option.value;
  item.textContent = option.label;
  if (option.paint) option.paint(item);
  item.addEventListener('click', (event) => {
    event.stopPropagation();
    root.classList.remove('isOpen');
    choose(option.value);
  });
  return item;
}

// options: [{ value, label, paint }]; choose(value) runs the item's action.
export function fillDropdown(root, options, current, choose) {
  if (!root) return;
  const button = root.querySelector('.settingsDropdownBtn');
  const menu = root.querySelector('.settingsDropdownMenu');
  if (!button || !menu) return;
  const shown = options.find((o) => o.value === current) || options[0] || null;
  button.textContent = shown ? shown.label : '-';
  if (shown && shown.paint) shown.paint(button);
  menu.replaceChildren(...options.map((option) => menuItem(root, option, current, choose)));
  if (root.dataset.bound === 'true') return;
  root.dataset.bound = 'true';
  button.addEventListener('click', (event) => {
    event.stopPropagation();
    if (button.disabled) return;
    const open = !root.classList.contains('isOpen');
    closeAllMenus(root);
    root.classList.toggle('isOpen', open);
  });
}
