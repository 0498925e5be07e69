// A fight's actions in the history list: upload (then a link to the uploaded log), upload
// preview and delete, with the status line that reports them.
import { toText, errorText, LOG } from '../lib/text.js';
import { callBridge } from '../lib/bridge.js';
import { t, format } from '../lib/translate.js';
import { element } from '../lib/dom.js';
import { drawnIcon } from '../lib/icons.js';
import { copyText } from '../lib/clipboard.js';

const PREVIEW_DONE =
  'Wrote {slice} KB ({sent} KB compressed — what an upload would send). Kept {kept} of {seen} packets, blinded {blinded} names. Nothing was uploaded. Saved to {dir}';

function uploadedUrl(h, id) {
  const entry = h.state.shareStatus[id];
  return entry && typeof entry === 'object' && typeof entry.url === 'string' && entry.url !== '' ? entry.url : '';
}

// The status line, and the fight it speaks of (none for a status of the whole list).
function setNote(h, text, isError, fightId) {
  const ui = h.ui;
  h.state.noteFightId = text && fightId ? fightId : '';
  if (!ui.note) {
    if (!text) return;
    ui.note = element('div', 'historyPreviewNote');
    if (ui.filters && ui.filters.parentNode) ui.filters.after(ui.note);
    else h.panel.prepend(ui.note);
  }
  ui.note.textContent = text || '';
  ui.note.hidden = !text;
  ui.note.classList.toggle('isError', !!isError);
}

// A status that belonged to the list as it was: another view, or the panel closed.
export function clearNote(h) {
  setNote(h, '', false);
}

export function actionButton(className, iconName) {
  const button = element('button', 'historyActionBtn ' + className);
  button.type = 'button';
  button.appendChild(drawnIcon(iconName));
  return button;
}

export function paintUploadButton(h, button, fight) {
  const url = uploadedUrl(h, toText(fight.id));
  button.textContent = '';
  button.classList.toggle('isUploaded', url !== '');
  if (url) {
    button.appendChild(drawnIcon('link'));
    button.title = t('history.uploadOpen', "Open this fight's log on the maker's site.");
  } else {
    button.appendChild(drawnIcon('upload'));
    button.title = t('history.uploadTip', "Upload this fight to the maker's site and get a link to share.");
  }
}

// An uploaded fight opens its log; otherwise it is uploaded and the link copied.
export async function runUpload(h, button, fight) {
  const id = toText(fight.id);
  const url = uploadedUrl(h, id);
  if (url) {
    callBridge('openBrowser', url);
    return;
  }
  button.disabled = true;
  setNote(h, t('history.uploadWorking', 'Uploading…'), false, id);
  try {
    const result = await callBridge('uploadFight', id);
    const link = result && typeof result === 'object' && typeof result.url === 'string' ? result.url : '';
    if (!link) throw new Error('The upload gave no link.');
    h.state.shareStatus[id] = { hasSlice: true, url: link };
    paintUploadButton(h, button, fight);
    await copyText(link).catch(() => false);
    const key = result.visibility === 'private' ? 'history.uploadDonePrivate' : 'history.uploadDonePublic';
    const fallback = result.visibility === 'private' ? 'Uploaded as private. Link copied: {url}' : 'Uploaded. Link copied: {url}';
    setNote(h, format(key, { url: link }, fallback), false, id);
  } catch (err) {
    setNote(h, errorText(err), true, id);
  } finally {
    button.disabled = false;
  }
}

function previewVars(report) {
  const kb = (bytes) => Math.max(1, Math.round((Number(bytes) || 0) / 1024));
  const compressed = report.sliceCompressedBytes === undefined || report.sliceCompressedBytes === null ? report.sliceBytes : report.sliceCompressedBytes;
  return {
    slice: kb(report.sliceBytes),
    sent: kb(compressed),
    kept: report.packetsKept,
    seen: report.packetsSeen,
    blinded: report.namesBlinded,
    dir: toText(report.outDir),
  };
}

// Writes what an upload would send and opens the folder it went to.
export async function runPreview(h, button, fight) {
  const id = toText(fight.id);
  button.disabled = true;
  setNote(h, t('history.previewWorking', 'Building the preview…'), false, id);
  try {
    const report = await callBridge('previewShare', id);
    if (!report || typeof report !== 'object') throw new Error('The preview gave no report.');
    const vars = previewVars(report);
    setNote(h, format('history.previewDone', vars, PREVIEW_DONE), false, id);
    if (vars.dir) callBridge('openBrowser', vars.dir);
  } catch (err) {
    setNote(h, errorText(err), true, id);
  } finally {
    button.disabled = false;
  }
}

// A bin's first click asks: the row offers Delete and Cancel in place of its bin. One row asks
// at a time; another bin, Cancel, Escape, leaving delete mode or a new drawing of the list
// take the question back.
export function askToDelete(h, row, fight) {
  cancelDeleteAsk(h);
  const actions = row.querySelector('.historyRowActions');
  if (!actions) return;
  const ask = element('div', 'historyDeleteAsk');
  ask.setAttribute('role', 'group');
  ask.appendChild(element('span', 'historyDeleteAskText', t('history.deleteAsk', 'Delete this fight?')));
  const confirm = element('button', 'historyDeleteConfirmBtn', t('history.delete', 'Delete'));
  const cancel = element('button', 'historyDeleteCancelBtn', t('history.deleteCancel', 'Cancel'));
  for (const button of [confirm, cancel]) {
    button.type = 'button';
    ask.appendChild(button);
  }
  ask.addEventListener('click', (event) => event.stopPropagation());
  ask.addEventListener('keydown', (event) => {
    if (event.key === 'Escape') cancelDeleteAsk(h);
  });
  confirm.addEventListener('click', () => {
    cancelDeleteAsk(h);
    deleteFight(h, row, fight);
  });
  cancel.addEventListener('click', () => cancelDeleteAsk(h));
  row.classList.add('isAskingDelete');
  actions.appendChild(ask);
  h.state.deleteAsk = { row, ask };
  cancel.focus();
}

export function cancelDeleteAsk(h) {
  const asking = h.state.deleteAsk;
  if (!asking) return;
  h.state.deleteAsk = null;
  asking.ask.remove();
  asking.row.classList.remove('isAskingDelete');
}

const filterKey = (state) => [state.filterBoss, state.filterJob, state.filterDate].join('\n');

// The row goes at once; the flat list fills up from the fights not drawn yet. The filters then
// offer only what the fights left hold, and a status about the deleted fight goes with it.
export function deleteFight(h, row, fight) {
  const state = h.state;
  const id = toText(fight.id);
  try {
    callBridge('deleteFight', id);
  } catch (err) {
    console.error(LOG + ' deleteFight', err);
  }
  state.allFights = state.allFights.filter((f) => f !== fight);
  if (state.noteFightId === id || state.allFights.length === 0) clearNote(h);
  const filtered = filterKey(state);
  h.fillFilters();
  const before = state.lastVisible.length;
  state.lastVisible = state.lastVisible.filter((f) => f !== fight);
  if (state.viewMode !== 'list' || filtered !== filterKey(state)) {
    h.render();
    return;
  }
  if (row.isConnected) {
    row.remove();
    if (state.lastVisible.length < before) state.renderedCount = Math.max(0, state.renderedCount - 1);
  }
  if (state.lastVisible.length === 0) h.showEmpty(true);
  else if (h.ui.list && !h.ui.list.querySelector('.historyRow')) h.renderMore();
}
