// The skill-icon resolver that skillIcons.js publishes as `skillIcons`, for the views of the
// other scripts.

// A transparent pixel that holds an image's place until its icon is known.
export const PLACEHOLDER_IMAGE = 'data:image/gif;base64,R0lGODlhAQABAAAAACw=';

// The resolver, or null while the page has none.
export function skillIcons() {
  const icons = window.skillIcons;
  return icons && typeof icons.applyIconToImage === 'function' ? icons : null;
}
