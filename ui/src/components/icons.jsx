// The page's line icons, each drawn on a 16 × 16 view box.

const stroke = {
  fill: 'none',
  stroke: 'currentColor',
  strokeWidth: 1.5,
  strokeLinecap: 'round',
  strokeLinejoin: 'round',
};

function Icon({ children, className }) {
  return (
    <svg viewBox="0 0 16 16" aria-hidden="true" focusable="false" className={className}>
      {children}
    </svg>
  );
}

export const MinimizeIcon = () => (
  <Icon>
    <path d="M3.5 8h9" {...stroke} />
  </Icon>
);

export const MaximizeIcon = () => (
  <Icon>
    <rect x="3.5" y="3.5" width="9" height="9" rx="1.2" {...stroke} />
  </Icon>
);

export const RestoreIcon = () => (
  <Icon>
    <rect x="3" y="5.5" width="7.5" height="7.5" rx="1.1" {...stroke} />
    <path d="M5.5 5.5V4.2c0-.6.5-1.2 1.2-1.2h5.1c.7 0 1.2.5 1.2 1.2v5.1c0 .7-.5 1.2-1.2 1.2h-1.3" {...stroke} />
  </Icon>
);

export const CloseIcon = () => (
  <Icon>
    <path d="M4 4l8 8M12 4l-8 8" {...stroke} />
  </Icon>
);

export const GearIcon = () => (
  <Icon>
    <path
      d="M6.9 1.8h2.2l.4 1.7 1.3.6 1.5-.9 1.6 1.6-.9 1.5.6 1.3 1.7.4v2.2l-1.7.4-.6 1.3.9 1.5-1.6 1.6-1.5-.9-1.3.6-.4 1.7H6.9l-.4-1.7-1.3-.6-1.5.9-1.6-1.6.9-1.5-.6-1.3-1.7-.4V6.9l1.7-.4.6-1.3-.9-1.5 1.6-1.6 1.5.9 1.3-.6z"
      {...stroke}
      strokeWidth={1.2}
    />
    <circle cx="8" cy="8" r="2.2" {...stroke} strokeWidth={1.2} />
  </Icon>
);

// A door frame with an arrow leaving it to the right.
export const LeaveIcon = () => (
  <Icon>
    <path d="M9 2.5H4.2c-.6 0-1.2.5-1.2 1.2v8.6c0 .7.6 1.2 1.2 1.2H9" {...stroke} />
    <path d="M7 8h7M11.5 5.3 14.2 8l-2.7 2.7" {...stroke} />
  </Icon>
);

// Four squares of 7.5 units in a two-by-two grid with a one-unit gap.
export const MicrosoftIcon = () => (
  <svg viewBox="0 0 16 16" aria-hidden="true" focusable="false" className="main-play-btn__icon">
    <rect x="0" y="0" width="7.5" height="7.5" fill="#f25022" />
    <rect x="8.5" y="0" width="7.5" height="7.5" fill="#7fba00" />
    <rect x="0" y="8.5" width="7.5" height="7.5" fill="#00a4ef" />
    <rect x="8.5" y="8.5" width="7.5" height="7.5" fill="#ffb900" />
  </svg>
);

export const MemoryIcon = () => (
  <Icon>
    <rect x="1.8" y="4.5" width="12.4" height="7" rx="1.2" {...stroke} />
    <path d="M4.5 7h1.5M7.3 7h1.5M10 7h1.5M4 11.5v1.7M6.7 11.5v1.7M9.3 11.5v1.7M12 11.5v1.7" {...stroke} />
  </Icon>
);

export const DebugIcon = () => (
  <Icon>
    <rect x="1.8" y="2.8" width="12.4" height="10.4" rx="1.6" {...stroke} />
    <path d="M4.5 6.3 6.6 8l-2.1 1.7M8.3 10.2h3.2" {...stroke} />
  </Icon>
);

export const PresenceIcon = () => (
  <Icon>
    <path d="M2.5 4.2c0-.9.7-1.6 1.6-1.6h7.8c.9 0 1.6.7 1.6 1.6v5.4c0 .9-.7 1.6-1.6 1.6H7l-3 2.4v-2.4h0c-.8 0-1.5-.7-1.5-1.6z" {...stroke} />
    <circle cx="6" cy="6.9" r=".6" fill="currentColor" />
    <circle cx="10" cy="6.9" r=".6" fill="currentColor" />
  </Icon>
);

// A downward arrow over a bar.
export const UpdateIcon = () => (
  <Icon>
    <path d="M8 2.2v8M4.8 7.2 8 10.4l3.2-3.2M3 13.6h10" {...stroke} />
  </Icon>
);
