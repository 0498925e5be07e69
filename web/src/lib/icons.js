// The Lucide icon set the page loads in its head.

function lucide() {
  const found = window.lucide;
  return found && typeof found === 'object' ? found : null;
}

// Turns every `data-lucide` placeholder of the page into its drawing.
export function createIcons() {
  const set = lucide();
  if (!set || typeof set.createIcons !== 'function') return;
  set.createIcons({ icons: set.icons });
}

// An icon placeholder that createIcons draws.
export function iconPlaceholder(name) {
  const placeholder = document.createElement('i');
  placeholder.setAttribute('data-lucide', name);
  return placeholder;
}

// An icon drawn at once; without the icon set, a placeholder it would draw later.
export function drawnIcon(name) {
  const set = lucide();
  const pascal = name.replace(/(^|-)(\w)/g, (_, __, c) => c.toUpperCase());
  if (set && typeof set.createElement === 'function' && set.icons && set.icons[pascal]) {
    const svg = set.createElement(set.icons[pascal]);
    svg.classList.add('lucide', 'lucide-' + name);
    return svg;
  }
  return iconPlaceholder(name);
}

// The node list of one icon of the set ([tag, attributes] pairs), or null.
export function iconNodes(pascalName) {
  const set = lucide();
  const icon = set && set.icons ? set.icons[pascalName] : null;
  return Array.isArray(icon) && Array.isArray(icon[2]) ? icon[2] : null;
}
