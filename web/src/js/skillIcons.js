// Skill icons of the details view, its timeline and the hover tooltip, published as the page
// global `skillIcons`. One resolver per page: its downloads and caches are shared by all.
import { PLACEHOLDER_IMAGE } from '../icons/iconAccess.js';
import { getIconCandidates, getTheostoneNameColor } from '../icons/candidates.js';
import { fetchAsBlob } from '../icons/downloads.js';
import { applyIconToImage, handleImgError } from '../icons/imageElements.js';

window.skillIcons = {
  PLACEHOLDER: PLACEHOLDER_IMAGE,
  getIconCandidates,
  getTheostoneNameColor,
  applyIconToImage,
  handleImgError,
  _fetchAsBlob: fetchAsBlob,
};
