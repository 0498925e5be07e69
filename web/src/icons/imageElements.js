// Image elements that show a skill's icon and move on to the next candidate when one fails.
import { toText } from '../lib/text.js';
import { getIconCandidates, isServerAddress, wand } from './candidates.js';
import { objectUrls, fetchAsBlob, logIconProblem } from './downloads.js';

function show(img, src) {
  img.hidden = false;
  img.style.display = '';
  img.classList.remove('isPlaceholder');
  if (img.getAttribute('src') !== src) img.src = src;
}

export function applyIconToImage(img, skill) {
  if (!img) return;
  const candidates = getIconCandidates(skill);
  const primary = candidates[0];
  if (img.dataset.iconUrl === primary) {
    img.hidden = false;
    img.style.display = '';
    return;
  }
  img.dataset.iconUrl = primary;
  img.dataset.iconCandidates = JSON.stringify(candidates);
  img.dataset.iconIndex = '0';
  if (objectUrls.has(primary)) {
    show(img, objectUrls.get(primary));
    return;
  }
  if (!isServerAddress(primary)) {
    show(img, primary);
    return;
  }
  show(img, wand());
  fetchAsBlob(primary).then((url) => {
    if (img.dataset.iconUrl !== primary) return;
    show(img, url || primary);
  });
}

function readCandidates(text) {
  let value = toText(text);
  if (/^%5B/i.test(value)) {
    try {
      value = decodeURIComponent(value);
    } catch (_) {
      return [];
    }
  }
  try {
    const list = JSON.parse(value);
    return Array.isArray(list) ? list.filter((x) => typeof x === 'string') : [];
  } catch (_) {
    return [];
  }
}

export function handleImgError(img) {
  if (!img) return;
  const src = toText(img.getAttribute('src'));
  if (src && !src.startsWith('data:') && !src.startsWith('blob:')) logIconProblem('Skill icon: ' + 'could not load ' + src);
  const candidates = readCandidates(img.dataset.iconCandidates);
  const next = (Number(img.dataset.iconIndex) || 0) + 1;
  if (next >= candidates.length) {
    show(img, wand());
    return;
  }
  img.dataset.iconIndex = String(next);
  const candidate = candidates[next];
  show(img, objectUrls.get(candidate) || candidate);
}
