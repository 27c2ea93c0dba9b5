import { useEffect, useState } from 'react';
import { avatarSourceUrl, cutFace } from './avatarFace.js';

// The player's face from their skin; the first letter of the name while there
// is no picture (no skin, a failed load, no canvas).
export default function MinecraftAvatar({ skinUrl, username, size = 56, refreshKey = 0 }) {
  const [face, setFace] = useState(null);

  useEffect(() => {
    if (!skinUrl) {
      setFace(null);
      return undefined;
    }
    let current = true;
    const image = new Image();
    image.crossOrigin = 'anonymous';
    image.onload = () => {
      if (!current) return;
      try {
        setFace(cutFace(image));
      } catch {
        setFace(null);
      }
    };
    image.onerror = () => {
      if (current) setFace(null);
    };
    image.src = avatarSourceUrl(skinUrl);
    return () => {
      current = false;
    };
  }, [skinUrl, refreshKey]);

  const label = `Avatar de ${username}`;
  if (face) {
    return <img className="minecraft-avatar" src={face} alt={label} style={{ width: size, height: size }} />;
  }
  return (
    <div
      className="minecraft-avatar minecraft-avatar--fallback"
      style={{ width: size, height: size }}
      aria-label={label}
    >
      {(username ?? '').charAt(0).toUpperCase()}
    </div>
  );
}
