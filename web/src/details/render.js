// Draws one details model into the whole view.
import { toText } from '../lib/text.js';
import { classColor } from '../lib/classes.js';
import { renderDpsChart as drawDpsChart } from './dpsChart.js';
import { renderTimeline as drawTimeline } from './timeline.js';
import { compareSkillSort } from './skillRows.js';
import { learn, actorJob, actorName } from './actors.js';
import { renderTitle } from './title.js';
import { renderPartyBars } from './partyBars.js';
import { renderStats } from './statsBlock.js';
import { renderSkills } from './skillsTable.js';

function chartEnv(v) {
  return {
    filter: v.s.filter,
    actorJob: (id, job) => actorJob(v, id, job),
    actorName: (id) => actorName(v, id),
    jobColor: classColor,
    compare: (a, b) => compareSkillSort(a, b, v.s.skillSortKey, v.s.skillSortDir),
  };
}

export function renderDpsChart(v, details) {
  const q = (selector) => v.panel.querySelector(selector);
  return drawDpsChart({ canvas: q('.dpsChartCanvas'), legend: q('.dpsChartLegend'), axis: q('.dpsChartXAxis') }, details, v.s.lastUnfilteredDetails, chartEnv(v));
}

export function renderTimeline(v, details) {
  const q = (selector) => v.panel.querySelector(selector);
  return drawTimeline(
    { canvas: q('.timelineCanvas'), viewport: q('.timelineViewport'), legend: q('.timelineLegend'), axis: q('.timelineXAxis') },
    details,
    v.s.lastUnfilteredDetails,
    chartEnv(v),
  );
}

// The classes are learnt first (the row's, every actor's and every skill's), then each part
// is drawn and the model kept for the row.
export function render(v, details, row) {
  const s = v.s;
  const r = row || s.lastRow;
  if (r) learn(v, r.id, r.job);
  for (const a of s.actors) learn(v, a.actorId, a.job);
  for (const skill of (details && details.skills) || []) learn(v, skill.actorId, skill.job);
  if (!s.filter) s.lastUnfilteredDetails = details;
  if (!s.label && r) s.label = toText(r.name);
  renderTitle(v);
  renderPartyBars(v, details);
  renderStats(v, details);
  renderSkills(v, details);
  renderDpsChart(v, details);
  renderTimeline(v, details);
  s.lastRow = r || null;
  s.lastDetails = details;
  if (r && r.id !== null && r.id !== undefined && r.id !== '') v.detailsCacheByRowId.set(r.id, details);
}
