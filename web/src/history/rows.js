// One fight's row in the history list.
import { toText, LOG } from '../lib/text.js';
import { callBridge } from '../lib/bridge.js';
import { parseRecord } from '../lib/json.js';
import { t } from '../lib/translate.js';
import { element } from '../lib/dom.js';
import { formatDateTime, formatBattleTime, formatHistoryDamage } from '../lib/formats.js';
import { jobsOf, classLabel, bossTitle, difficultyOf, isLiveNow } from './fights.js';
import { classIcon } from './filters.js';
import { actionButton, paintUploadButton, runUpload, runPreview, askToDelete } from './actions.js';

const MAX_JOB_ICONS = 12;

// Picking a fight loads its record and hands it on.
async function openFight(h, fight) {
  const record = parseRecord(await Promise.resolve(callBridge('getFightDetails', toText(fight.id))).catch(() => null));
  if (!record) return;
  try {
    await h.onOpenFight(record);
  } catch (err) {
    console.error(LOG + ' open fight', err);
  }
}

function jobIcons(fight) {
  const box = element('div', 'historyRowJobs');
  const members = Array.isArray(fight.memberJobs) ? fight.memberJobs.filter((j) => typeof j === 'string' && j !== '') : [];
  const jobs = members.length > 0 ? members : jobsOf(fight);
  for (const job of jobs.slice(0, MAX_JOB_ICONS)) box.appendChild(classIcon(job, classLabel(job)));
  return box;
}

function rowMain(h, fight, live, train) {
  const bossView = h.state.viewMode === 'grouped';
  const main = element('div', 'historyRowMain');
  const title = element('div', 'historyRowTitle');
  title.appendChild(element('span', 'historyRowName', bossView ? formatDateTime(fight.startTimeMs) : bossTitle(fight)));
  if (live) title.appendChild(element('span', 'historyBadge liveBadge', t('history.liveBadge', 'Live')));
  const difficulty = difficultyOf(fight);
  if (difficulty) title.appendChild(element('span', 'difficultyBadge difficulty-' + difficulty.key, difficulty.label));
  if (train) title.appendChild(element('span', 'historyBadge trainBadge', t('history.trainBadge', 'Training')));
  main.appendChild(title);
  const meta = element('div', 'historyRowMeta');
  if (!bossView) meta.appendChild(element('span', 'historyRowDate', formatDateTime(fight.startTimeMs)));
  meta.appendChild(element('span', 'historyRowDuration', formatBattleTime(fight.durationMs)));
  meta.appendChild(element('span', 'historyRowDamage', formatHistoryDamage(fight.totalDamage)));
  main.appendChild(meta);
  return main;
}

// Live fights have no actions; training fights cannot be uploaded.
function rowActions(h, row, fight, live, train) {
  const actions = element('div', 'historyRowActions');
  const stay = (handler) => (event) => {
    event.stopPropagation();
    handler();
  };
  if (!live && !train) {
    const upload = actionButton('historyUploadBtn', 'upload');
    paintUploadButton(h, upload, fight);
    upload.addEventListener('click', stay(() => runUpload(h, upload, fight)));
    actions.appendChild(upload);
  }
  if (!live) {
    const preview = actionButton('historyPreviewBtn', 'file-search');
    preview.setAttribute('aria-label', t('history.previewUpload', 'Preview upload'));
    preview.title = t('history.previewUploadTip', 'Write what sharing this fight would upload. Nothing is sent.');
    preview.addEventListener('click', stay(() => runPreview(h, preview, fight)));
    actions.appendChild(preview);
    const remove = actionButton('historyDeleteBtn', 'trash-2');
    remove.title = t('history.delete', 'Delete');
    remove.setAttribute('aria-label', t('history.delete', 'Delete'));
    remove.addEventListener('click', stay(() => askToDelete(h, row, fight)));
    actions.appendChild(remove);
  }
  return actions;
}

export function buildRow(h, fight, child) {
  const live = isLiveNow(fight);
  const train = fight.isTrain === true;
  const row = element('div', child ? 'historyRow historyRowChild' : 'historyRow');
  row.dataset.fightId = toText(fight.id);
  row.appendChild(rowMain(h, fight, live, train));
  row.appendChild(jobIcons(fight));
  row.appendChild(rowActions(h, row, fight, live, train));
  row.addEventListener('click', () => openFight(h, fight));
  return row;
}
