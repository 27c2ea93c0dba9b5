// Closes a drawer or a dialog with the Escape key while it is open.
import { useEffect } from 'react';

export function useEscapeToClose(isOpen, close) {
  useEffect(() => {
    if (!isOpen) return undefined;
    const onKeyDown = (event) => {
      if (event.key === 'Escape') close();
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, [isOpen, close]);
}
