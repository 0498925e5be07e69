// The supporter's crown mark, 12 × 12, after a supporter's name in the meter rows and the
// details view's party bars.
const SVG_NS = 'http://www.w3.org/2000/svg';
const CROWN_PATH = 'M1.5 4.5 4 7l2-4 2 4 2.5-2.5-1 6h-7z';

export function crownBadge() {
  const badge = document.createElement('span');
  badge.className = 'supporterBadge';
  const svg = document.createElementNS(SVG_NS, 'svg');
  svg.setAttribute('viewBox', '0 0 12 12');
  svg.setAttribute('width', '12');
  svg.setAttribute('height', '12');
  svg.setAttribute('aria-hidden', 'true');
  const path = document.createElementNS(SVG_NS, 'path');
  path.setAttribute('d', CROWN_PATH);
  path.setAttribute('fill', 'currentColor');
  svg.appendChild(path);
  badge.appendChild(svg);
  return badge;
}
