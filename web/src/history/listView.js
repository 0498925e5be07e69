// The history list itself: sections by dungeon or by boss, or a flat list drawn 30 rows at a
// time as it is scrolled.
import { t, format } from '../lib/translate.js';
import { element } from '../lib/dom.js';
import { drawnIcon } from '../lib/icons.js';
import { bossTitle, dungeonTitle, startOf } from './fights.js';
import { applyFilters } from './filters.js';
import { buildRow } from './rows.js';

const PAGE_SIZE = 30;
const SCROLL_MARGIN_PX = 80;

export function showEmpty(h, empty) {
  if (h.ui.empty) h.ui.empty.hidden = !empty;
  if (h.ui.list) h.ui.list.hidden = empty;
}

export function renderMore(h) {
  const state = h.state;
  if (!h.ui.list || state.viewMode !== 'list') return;
  const next = state.lastVisible.slice(state.renderedCount, state.renderedCount + PAGE_SIZE);
  const fragment = document.createDocumentFragment();
  for (const fight of next) fragment.appendChild(buildRow(h, fight, false));
  h.ui.list.appendChild(fragment);
  state.renderedCount += next.length;
}

// Sections newest first, each with its fights newest first.
function sections(h) {
  const titleOf = h.state.viewMode === 'grouped' ? bossTitle : dungeonTitle;
  const groups = new Map();
  for (const fight of h.state.lastVisible) {
    const name = titleOf(fight);
    if (!groups.has(name)) groups.set(name, []);
    groups.get(name).push(fight);
  }
  const newest = (fights) => Math.max(...fights.map(startOf));
  return [...groups.entries()]
    .map(([name, fights]) => ({ name, fights: fights.slice().sort((a, b) => startOf(b) - startOf(a)) }))
    .sort((a, b) => newest(b.fights) - newest(a.fights));
}

// A section's rows are built the first time it is unfolded.
function buildSection(h, { name, fights }) {
  const expandedGroups = h.state.expandedGroups;
  const section = element('div', 'historyGroup');
  section.dataset.group = name;
  const header = element('div', 'historyGroupHeader');
  header.appendChild(drawnIcon('chevron-right'));
  header.appendChild(element('span', 'historyGroupName', name));
  const count = fights.length === 1 ? t('history.fightCountOne', '1 fight') : format('history.fightCount', { n: fights.length }, '{n} fights');
  header.appendChild(element('span', 'historyGroupCount', count));
  const rows = element('div', 'historyGroupRows');
  let built = false;
  const paint = () => {
    const expanded = expandedGroups.has(name);
    section.classList.toggle('expanded', expanded);
    rows.hidden = !expanded;
    if (expanded && !built) {
      built = true;
      for (const fight of fights) rows.appendChild(buildRow(h, fight, true));
    }
  };
  header.addEventListener('click', () => {
    if (expandedGroups.has(name)) expandedGroups.delete(name);
    else expandedGroups.add(name);
    paint();
  });
  section.appendChild(header);
  section.appendChild(rows);
  paint();
  return section;
}

export function renderList(h) {
  const state = h.state;
  state.lastVisible = applyFilters(h);
  state.renderedCount = 0;
  if (h.ui.list) h.ui.list.textContent = '';
  if (state.lastVisible.length === 0) {
    showEmpty(h, true);
    return;
  }
  showEmpty(h, false);
  if (state.viewMode === 'list') {
    renderMore(h);
    return;
  }
  const fragment = document.createDocumentFragment();
  for (const section of sections(h)) fragment.appendChild(buildSection(h, section));
  if (h.ui.list) h.ui.list.appendChild(fragment);
}

export function onScroll(h, event) {
  const state = h.state;
  if (state.viewMode !== 'list' || state.renderedCount >= state.lastVisible.length) return;
  const box = event.target;
  if (box.scrollHeight - box.scrollTop - box.clientHeight <= SCROLL_MARGIN_PX) renderMore(h);
}
