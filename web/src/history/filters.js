// The history view's filters: boss and date lists and the class menu with its icons.
import { toText } from '../lib/text.js';
import { t, currentLanguage } from '../lib/translate.js';
import { element } from '../lib/dom.js';
import { drawnIcon } from '../lib/icons.js';
import { CLASS_KEYS, classIconUrl } from '../lib/classes.js';
import { jobsOf, localDate, classLabel } from './fights.js';

function fillSelect(select, allText, values, current) {
  if (!select) return '';
  select.textContent = '';
  const all = element('option', '', allText);
  all.value = '';
  select.appendChild(all);
  for (const value of values) {
    const option = element('option', '', value);
    option.value = value;
    select.appendChild(option);
  }
  const kept = values.includes(current) ? current : '';
  select.value = kept;
  return kept;
}

// A class icon that hides itself when it fails to load.
export function classIcon(job, title) {
  const img = element('img', 'historyJobIcon');
  img.src = classIconUrl(job);
  img.alt = '';
  if (title) img.title = title;
  img.addEventListener('error', () => {
    img.hidden = true;
  });
  return img;
}

export function paintPlayerTrigger(h) {
  const trigger = h.ui.playerTrigger;
  if (!trigger) return;
  trigger.textContent = '';
  const job = h.state.filterJob;
  if (job && CLASS_KEYS[job]) trigger.appendChild(classIcon(job));
  trigger.appendChild(element('span', 'historyFilterPlayerLabel', job ? classLabel(job) : t('history.filterPlayer', 'All classes')));
  trigger.appendChild(drawnIcon('chevron-down'));
}

export function setPlayerMenuOpen(h, open) {
  if (h.ui.player) h.ui.player.classList.toggle('open', open);
}

function playerOption(h, job, label, jobs) {
  const option = element('button', 'historyFilterPlayerOption');
  option.type = 'button';
  option.dataset.value = job;
  if (job === h.state.filterJob) option.classList.add('active');
  if (job && CLASS_KEYS[job]) option.appendChild(classIcon(job));
  option.appendChild(element('span', '', label));
  option.addEventListener('click', (event) => {
    event.stopPropagation();
    h.state.filterJob = job;
    setPlayerMenuOpen(h, false);
    fillPlayerFilter(h, jobs);
    h.render();
  });
  return option;
}

function fillPlayerFilter(h, jobs) {
  const menu = h.ui.playerMenu;
  if (!menu) return;
  const lang = currentLanguage();
  const entries = jobs.map((job) => ({ job, label: classLabel(job) })).sort((a, b) => a.label.localeCompare(b.label, lang));
  if (!jobs.includes(h.state.filterJob)) h.state.filterJob = '';
  menu.textContent = '';
  const all = [{ job: '', label: t('history.filterPlayer', 'All classes') }, ...entries];
  for (const { job, label } of all) menu.appendChild(playerOption(h, job, label, jobs));
  paintPlayerTrigger(h);
}

// Without a fight there is nothing to filter: the row of filters goes.
export function fillFilters(h) {
  const { state, ui } = h;
  const fights = state.allFights;
  if (ui.filters) ui.filters.hidden = fights.length === 0;
  const bosses = [...new Set(fights.map((f) => toText(f.bossName)).filter((name) => name !== ''))].sort();
  const jobs = [...new Set(fights.flatMap(jobsOf))];
  const dates = [...new Set(fights.map(localDate).filter((d) => d !== ''))].sort().reverse();
  state.filterBoss = fillSelect(ui.boss, t('history.filterBoss', 'All bosses'), bosses, state.filterBoss);
  state.filterDate = fillSelect(ui.date, t('history.filterDate', 'All dates'), dates, state.filterDate);
  fillPlayerFilter(h, jobs);
}

export function applyFilters(h) {
  const state = h.state;
  return state.allFights.filter((fight) => {
    if (!state.showTraining && fight.isTrain === true) return false;
    if (state.filterBoss && toText(fight.bossName) !== state.filterBoss) return false;
    if (state.filterJob && !jobsOf(fight).includes(state.filterJob)) return false;
    if (state.filterDate && localDate(fight) !== state.filterDate) return false;
    return true;
  });
}
