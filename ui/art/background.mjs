// The launcher's background: a voxel valley at dusk, a keep with lit windows
// on a cliff at the right, pines in the foreground and warm light on the
// horizon. Deterministic: the same seed always draws the same picture.
//
// The whole picture is drawn softened, about 3px at the window's scale, so
// that the page lays no blur over it: a blur of the window's whole backdrop
// is paid again at every frame the window draws, which in software rendering
// holds each frame (a pressed button's new state among them) for hundreds of
// milliseconds.

function random(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state * 1664525 + 1013904223) >>> 0;
    return state / 4294967296;
  };
}

const W = 1920;
const H = 1008;
// The softening's standard deviation in picture pixels (the window shows the
// picture at 0.8 to 1.1 times its size).
const SOFTEN = 3.5;

// A skyline of square steps: `base` is the mean height, `rough` the step size.
function blockRidge(rand, { base, rough, step, color, seedShift = 0 }) {
  let y = base;
  let d = `M0 ${H} L0 ${y}`;
  for (let x = 0; x <= W; x += step) {
    y += Math.round((rand() - 0.5 + seedShift) * 2) * rough;
    y = Math.max(base - rough * 6, Math.min(base + rough * 4, y));
    d += ` L${x} ${y} L${x + step} ${y}`;
  }
  return `<path d="${d} L${W} ${H} Z" fill="${color}"/>`;
}

function pine(x, y, size, color) {
  const w = size * 0.5;
  const layers = [];
  for (let i = 0; i < 4; i += 1) {
    const top = y - size + i * size * 0.2;
    const half = w * (0.35 + i * 0.22);
    const bottom = top + size * 0.34;
    layers.push(`M${x - half} ${bottom} L${x} ${top} L${x + half} ${bottom} Z`);
  }
  return `<rect x="${x - size * 0.05}" y="${y - size * 0.2}" width="${size * 0.1}" height="${size * 0.22}" fill="${color}"/><path d="${layers.join(' ')}" fill="${color}"/>`;
}

function keep(x, y) {
  const stone = '#0b1020';
  const lit = '#ffc982';
  const parts = [];
  // Cliff under the keep.
  parts.push(
    `<path d="M${x - 260} ${H} L${x - 230} ${y + 40} L${x - 170} ${y + 40} L${x - 170} ${y + 10} L${x + 210} ${y + 10} L${x + 210} ${y + 60} L${x + 300} ${y + 60} L${x + 330} ${H} Z" fill="#080c18"/>`,
  );
  // Walls, towers and battlements.
  const block = (bx, by, bw, bh) => parts.push(`<rect x="${bx}" y="${by}" width="${bw}" height="${bh}" fill="${stone}"/>`);
  const crenels = (bx, by, bw) => {
    for (let cx = bx; cx < bx + bw - 4; cx += 16) block(cx, by - 10, 10, 10);
  };
  block(x - 150, y - 70, 340, 80);
  crenels(x - 150, y - 70, 340);
  block(x - 120, y - 190, 70, 190);
  crenels(x - 120, y - 190, 70);
  block(x + 20, y - 260, 90, 260);
  crenels(x + 20, y - 260, 90);
  block(x + 130, y - 150, 50, 150);
  crenels(x + 130, y - 150, 50);
  parts.push(`<path d="M${x + 10} ${y - 260} L${x + 65} ${y - 330} L${x + 120} ${y - 260} Z" fill="${stone}"/>`);
  parts.push(`<rect x="${x + 63}" y="${y - 372}" width="3" height="44" fill="${stone}"/>`);
  parts.push(`<path d="M${x + 66} ${y - 372} L${x + 96} ${y - 362} L${x + 66} ${y - 352} Z" fill="#f4b976"/>`);
  // Lit windows.
  const windows = [
    [x - 98, y - 160], [x - 78, y - 120], [x + 45, y - 228], [x + 75, y - 228], [x + 55, y - 170],
    [x + 55, y - 110], [x + 148, y - 120], [x - 20, y - 40], [x + 90, y - 40], [x - 100, y - 60],
  ];
  for (const [wx, wy] of windows) {
    parts.push(`<rect x="${wx}" y="${wy}" width="9" height="14" fill="${lit}" filter="url(#glow)"/>`);
  }
  return parts.join('');
}

// The picture over its mirror images: the softening reads past the
// picture's edges into their reflection, so the edges keep their colours
// instead of fading out.
function mirrored(id) {
  const copies = [];
  for (const [sx, tx] of [[-1, 0], [1, 0], [-1, 2 * W]]) {
    for (const [sy, ty] of [[-1, 0], [1, 0], [-1, 2 * H]]) {
      if (sx === 1 && sy === 1) continue;
      copies.push(`<use href="#${id}" transform="translate(${tx} ${ty}) scale(${sx} ${sy})"/>`);
    }
  }
  copies.push(`<use href="#${id}"/>`);
  return copies.join('');
}

export function backgroundSvg() {
  const rand = random(20240611);
  const stars = [];
  for (let i = 0; i < 260; i += 1) {
    const x = rand() * W;
    const y = rand() * H * 0.55;
    const s = rand() < 0.08 ? 3 : rand() < 0.4 ? 2 : 1;
    const o = (0.25 + rand() * 0.7) * (1 - y / (H * 0.7));
    stars.push(`<rect x="${x.toFixed(1)}" y="${y.toFixed(1)}" width="${s}" height="${s}" fill="#fff7eb" opacity="${o.toFixed(2)}"/>`);
  }
  const trees = [];
  for (let x = -20; x < W + 40; x += 26 + rand() * 40) {
    const size = 70 + rand() * 90;
    const ground = H - 40 - rand() * 60;
    if (x > 1180 && x < 1560 && rand() < 0.7) continue;
    trees.push(pine(x, ground, size, '#03060d'));
  }
  const fireflies = [];
  for (let i = 0; i < 40; i += 1) {
    fireflies.push(
      `<circle cx="${(rand() * W).toFixed(0)}" cy="${(H * 0.62 + rand() * H * 0.3).toFixed(0)}" r="${(1 + rand() * 1.6).toFixed(1)}" fill="#ffd19a" opacity="${(0.3 + rand() * 0.5).toFixed(2)}" filter="url(#glow)"/>`,
    );
  }
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${W}" height="${H}" viewBox="0 0 ${W} ${H}">
  <defs>
    <linearGradient id="sky" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#070b1a"/>
      <stop offset="0.38" stop-color="#141c3a"/>
      <stop offset="0.58" stop-color="#3b2c4a"/>
      <stop offset="0.7" stop-color="#8a5a4a"/>
      <stop offset="0.78" stop-color="#e0955a"/>
      <stop offset="1" stop-color="#f4b976"/>
    </linearGradient>
    <radialGradient id="sun" cx="0.7" cy="0.72" r="0.45">
      <stop offset="0" stop-color="#ffe3b3" stop-opacity="0.95"/>
      <stop offset="0.25" stop-color="#f4b976" stop-opacity="0.55"/>
      <stop offset="1" stop-color="#f4b976" stop-opacity="0"/>
    </radialGradient>
    <linearGradient id="mist" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#f4b976" stop-opacity="0"/>
      <stop offset="0.5" stop-color="#f4b976" stop-opacity="0.16"/>
      <stop offset="1" stop-color="#0a0e16" stop-opacity="0"/>
    </linearGradient>
    <filter id="glow" x="-200%" y="-200%" width="500%" height="500%">
      <feGaussianBlur stdDeviation="3" result="blur"/>
      <feMerge><feMergeNode in="blur"/><feMergeNode in="SourceGraphic"/></feMerge>
    </filter>
    <filter id="haze"><feGaussianBlur stdDeviation="2.2"/></filter>
    <filter id="soften" color-interpolation-filters="sRGB" filterUnits="userSpaceOnUse"
      x="${-4 * SOFTEN}" y="${-4 * SOFTEN}" width="${W + 8 * SOFTEN}" height="${H + 8 * SOFTEN}">
      <feGaussianBlur stdDeviation="${SOFTEN}"/>
    </filter>
    <g id="scene">
      <rect width="${W}" height="${H}" fill="url(#sky)"/>
      <rect width="${W}" height="${H}" fill="url(#sun)"/>
      ${stars.join('')}
      <circle cx="1530" cy="170" r="46" fill="#fff1d6" opacity="0.9" filter="url(#glow)"/>
      <circle cx="1548" cy="160" r="42" fill="#1a2140" opacity="0.85"/>
      <g filter="url(#haze)" opacity="0.55">${blockRidge(random(7), { base: 600, rough: 18, step: 48, color: '#4a3a55' })}</g>
      <g opacity="0.8">${blockRidge(random(11), { base: 660, rough: 20, step: 40, color: '#2a2440' })}</g>
      <rect y="560" width="${W}" height="220" fill="url(#mist)"/>
      ${blockRidge(random(23), { base: 740, rough: 16, step: 32, color: '#141a2e' })}
      ${keep(1380, 700)}
      ${blockRidge(random(41), { base: 860, rough: 12, step: 24, color: '#0a0f1c' })}
      ${trees.join('')}
      ${fireflies.join('')}
    </g>
  </defs>
  <g filter="url(#soften)">${mirrored('scene')}</g>
</svg>`;
}
