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

function setNote(h, text, isError) {
  const ui = h.ui;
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
  setNote(h, t('history.uploadWorking', 'Uploading…'), false);
  try {
    const result = await callBridge('uploadFight', id);
    const link = result && typeof result === 'object' && typeof result.url === 'string' ? result.url : '';
    if (!link) throw new Error('The upload gave no link.');
    h.state.shareStatus[id] = { hasSlice: true, url: link };
    paintUploadButton(h, button, fight);
    await copyText(link).catch(() => false);
    const key = result.visibility === 'private' ? 'history.uploadDonePrivate' : 'history.uploadDonePublic';
    const fallback = result.visibility === 'private' ? 'Uploaded as private. Link copied: {url}' : 'Uploaded. Link copied: {url}';
    setNote(h, format(key, { url: link }, fallback), false);
  } catch (err) {
    setNote(h, errorText(err), true);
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
  button.disabled = true;
  setNote(h, t('history.previewWorking', 'Building the preview…'), false);
  try {
    const report = await callBridge('previewShare', toText(fight.id));
    if (!report || typeof report !== 'object') throw new Error('The preview gave no report.');
    const vars = previewVars(report);
    setNote(h, format('history.previewDone', vars, PREVIEW_DONE), false);
    if (vars.dir) callBridge('openBrowser', vars.dir);
  } catch (err) {
    setNote(h, errorText(err), true);
  } finally {
    button.disabled = false;
  }
}

// The row goes at once; the flat list fills up from the fights not drawn yet.
export function deleteFight(h, row, fight) {
  const state = h.state;
  try {
    callBridge('deleteFight', toText(fight.id));
  } catch (err) {
    console.error(LOG + ' deleteFight', err);
  }
  state.allFights = state.allFights.filter((f) => f !== fight);
  const before = state.lastVisible.length;
  state.lastVisible = state.lastVisible.filter((f) => f !== fight);
  if (state.viewMode !== 'list') {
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
