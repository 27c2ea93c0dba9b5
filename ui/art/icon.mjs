// The launcher's application icon: the emblem's Q ring and blade on a rounded
// night-blue tile, without the banner, so it reads at 16 pixels too.

export function iconSvg(size = 512) {
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${size}" height="${size}" viewBox="0 0 512 512">
  <defs>
    <linearGradient id="tile" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#1c2744"/>
      <stop offset="1" stop-color="#080c16"/>
    </linearGradient>
    <linearGradient id="gold" x1="0" y1="0" x2="1" y2="1">
      <stop offset="0" stop-color="#fff1d6"/>
      <stop offset="0.45" stop-color="#f4b976"/>
      <stop offset="1" stop-color="#b8702f"/>
    </linearGradient>
    <linearGradient id="steel" x1="0" y1="0" x2="1" y2="0">
      <stop offset="0" stop-color="#e2e8f0"/>
      <stop offset="0.5" stop-color="#ffffff"/>
      <stop offset="1" stop-color="#94a3b8"/>
    </linearGradient>
  </defs>
  <rect x="16" y="16" width="480" height="480" rx="104" fill="url(#tile)" stroke="url(#gold)" stroke-width="14"/>
  <circle cx="240" cy="236" r="124" fill="none" stroke="url(#gold)" stroke-width="52"/>
  <g transform="rotate(-42 318 318)">
    <path d="M304 262 L332 262 L336 424 L318 452 L300 424 Z" fill="url(#steel)"/>
    <rect x="270" y="242" width="96" height="24" rx="8" fill="url(#gold)"/>
    <rect x="308" y="196" width="20" height="50" rx="5" fill="#7c4a1f"/>
    <circle cx="318" cy="190" r="14" fill="url(#gold)"/>
  </g>
</svg>`;
}
