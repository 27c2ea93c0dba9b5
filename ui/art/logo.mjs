// The launcher's emblem: a ring-shaped Q on a pixel-edged crest, its tail a
// blade, with the server's initials on a banner. Transparent background.

export function logoSvg() {
  const pixels = [];
  // A border of small squares around the crest, like a block edge.
  for (let i = 0; i < 24; i += 1) {
    const angle = (i / 24) * Math.PI * 2;
    const x = 250 + Math.cos(angle) * 196;
    const y = 232 + Math.sin(angle) * 196;
    pixels.push(`<rect x="${(x - 7).toFixed(1)}" y="${(y - 7).toFixed(1)}" width="14" height="14" rx="2" transform="rotate(${((angle * 180) / Math.PI + 45).toFixed(1)} ${x.toFixed(1)} ${y.toFixed(1)})" fill="url(#gold)" opacity="0.85"/>`);
  }
  return `<svg xmlns="http://www.w3.org/2000/svg" width="500" height="500" viewBox="0 0 500 500">
  <defs>
    <linearGradient id="gold" x1="0" y1="0" x2="1" y2="1">
      <stop offset="0" stop-color="#fff1d6"/>
      <stop offset="0.45" stop-color="#f4b976"/>
      <stop offset="1" stop-color="#b8702f"/>
    </linearGradient>
    <linearGradient id="goldDeep" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#ffd7a6"/>
      <stop offset="1" stop-color="#c27a35"/>
    </linearGradient>
    <radialGradient id="face" cx="0.5" cy="0.35" r="0.7">
      <stop offset="0" stop-color="#24304f"/>
      <stop offset="0.7" stop-color="#101729"/>
      <stop offset="1" stop-color="#070b14"/>
    </radialGradient>
    <linearGradient id="steel" x1="0" y1="0" x2="1" y2="0">
      <stop offset="0" stop-color="#e2e8f0"/>
      <stop offset="0.5" stop-color="#ffffff"/>
      <stop offset="1" stop-color="#94a3b8"/>
    </linearGradient>
    <filter id="soft" x="-20%" y="-20%" width="140%" height="140%">
      <feDropShadow dx="0" dy="6" stdDeviation="6" flood-color="#000" flood-opacity="0.55"/>
    </filter>
  </defs>
  <g filter="url(#soft)">
    ${pixels.join('')}
    <circle cx="250" cy="232" r="176" fill="url(#face)" stroke="url(#gold)" stroke-width="10"/>
    <circle cx="250" cy="232" r="158" fill="none" stroke="#f4b976" stroke-opacity="0.25" stroke-width="2"/>
    <!-- Pixel stars on the crest -->
    <rect x="160" y="120" width="6" height="6" fill="#ffd7a6" opacity="0.7"/>
    <rect x="330" y="105" width="5" height="5" fill="#ffd7a6" opacity="0.6"/>
    <rect x="352" y="300" width="6" height="6" fill="#ffd7a6" opacity="0.5"/>
    <!-- The Q: a thick ring -->
    <circle cx="244" cy="222" r="92" fill="none" stroke="url(#goldDeep)" stroke-width="34"/>
    <circle cx="244" cy="222" r="92" fill="none" stroke="#fff7eb" stroke-opacity="0.35" stroke-width="3" transform="translate(-6 -6)"/>
    <!-- Its tail: a blade crossing the ring -->
    <g transform="rotate(-42 300 290)">
      <path d="M292 250 L308 250 L310 372 L300 392 L290 372 Z" fill="url(#steel)"/>
      <rect x="270" y="238" width="60" height="14" rx="4" fill="url(#gold)"/>
      <rect x="294" y="206" width="12" height="34" rx="3" fill="#7c4a1f"/>
      <circle cx="300" cy="202" r="9" fill="url(#gold)"/>
    </g>
  </g>
  <!-- Banner -->
  <g filter="url(#soft)">
    <path d="M120 392 L380 392 L364 420 L380 448 L120 448 L136 420 Z" fill="url(#gold)"/>
    <text x="250" y="431" text-anchor="middle" font-family="DejaVu Sans, Arial, sans-serif" font-weight="800" font-size="28" letter-spacing="7" fill="#1a1207">QUORVANE</text>
  </g>
</svg>`;
}
