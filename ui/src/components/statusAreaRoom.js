import { useLayoutEffect } from 'react';

// The status area lies last under the buttons and may use all the height the
// window has below them, down to the content's bottom padding: the launcher's
// own bottom padding would otherwise leave a long error cramped above empty
// space. Inside it, the headline and the details toggle keep their size and
// only the error's text scrolls, in its own box, cut to whole lines so that
// no line shows half at rest.

export const STATUS_AREA_ROOM = '--status-area-room';

// Sets the area's room and the height of its scrolling text. Reads the layout
// once the page has been drawn into the DOM; writes only inline styles, so it
// causes no render of its own.
export function fitStatusArea(area) {
  const shell = area.closest('.app') ?? area.ownerDocument.documentElement;
  const content = area.closest('.app__content');
  const gap = content ? parseFloat(getComputedStyle(content).paddingBottom) || 0 : 0;
  const bottom = shell.getBoundingClientRect().bottom - gap;
  const room = Math.max(0, Math.floor(bottom - area.getBoundingClientRect().top));
  area.style.setProperty(STATUS_AREA_ROOM, `${room}px`);

  const text = area.querySelector('.status-error__text');
  if (!text) return;
  text.style.maxHeight = '';
  const line = parseFloat(getComputedStyle(text).lineHeight);
  if (!(line > 0) || text.scrollHeight <= text.clientHeight) return;
  const lines = Math.max(1, Math.floor((text.clientHeight + 0.5) / line));
  text.style.maxHeight = `${lines * line}px`;
}

// Fits the area after every render of its owner (a line above it may have come
// or gone) and whenever the window changes size (profile, maximised).
export function useStatusAreaRoom(areaRef) {
  useLayoutEffect(() => {
    if (areaRef.current) fitStatusArea(areaRef.current);
  });
  useLayoutEffect(() => {
    const refit = () => areaRef.current && fitStatusArea(areaRef.current);
    window.addEventListener('resize', refit);
    return () => window.removeEventListener('resize', refit);
  }, [areaRef]);
}
