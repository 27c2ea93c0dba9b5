// Cutting a player's face out of a skin picture: the 8 × 8 face with the hat
// layer drawn over it.

const PLAIN_TEXTURE_HOST = 'http://textures.minecraft.net';

// Texture addresses come from the profile over plain http; the page only
// loads that host over https.
export function avatarSourceUrl(url) {
  return url.startsWith(PLAIN_TEXTURE_HOST) ? `https${url.slice('http'.length)}` : url;
}

// High-definition skins (128 pixels wide and more) scale every square.
export function faceScale(naturalWidth) {
  return naturalWidth >= 128 ? naturalWidth / 64 : 1;
}

// The face as a PNG data URL, or null when the canvas cannot draw.
export function cutFace(image, doc = document) {
  const scale = faceScale(image.naturalWidth);
  const cell = 8 * scale;
  const canvas = doc.createElement('canvas');
  canvas.width = 8;
  canvas.height = 8;
  const context = canvas.getContext('2d');
  if (!context) return null;
  context.imageSmoothingEnabled = false;
  context.drawImage(image, 8 * scale, 8 * scale, cell, cell, 0, 0, 8, 8);
  context.drawImage(image, 40 * scale, 8 * scale, cell, cell, 0, 0, 8, 8);
  return canvas.toDataURL('image/png');
}
