import { useEffect, useRef, useState } from 'react';
import { drawsWithoutCompositing } from '../bridge/index.js';
import { resolveSkinImageUrl } from '../skins/skinImageUrl.js';
import {
  PREVIEW,
  createPreviewMotion,
  previewFrameInterval,
  previewPixelRatio,
} from '../skins/skinPreviewMotion.js';
import { loadSkinview3d } from '../skins/skinview.js';

const SKIN_LOAD_ERROR = 'Le fichier est introuvable ou invalide.';
const VIEWER_ERROR = "Impossible d'initialiser le rendu 3D.";

function modelFor(variant) {
  if (variant === 'slim') return 'slim';
  if (variant === 'classic') return 'default';
  return 'auto-detect';
}

// The turning 3D model of a skin (a library file or an address); without a
// skin the bare model shows. `isResting`: nobody can see it or the player
// asked for less motion, so it stops where it is and keeps showing the model.
export default function MinecraftSkinViewer3D({ skinPath, variant, className, label, isResting = false }) {
  const hostRef = useRef(null);
  const canvasRef = useRef(null);
  const motionRef = useRef(null);
  const restingRef = useRef(isResting);
  const [error, setError] = useState(null);

  useEffect(() => {
    restingRef.current = isResting;
    motionRef.current?.rest(isResting);
  }, [isResting]);

  useEffect(() => {
    let cancelled = false;
    let viewer = null;
    let observer = null;
    const removals = [];
    const withoutCompositing = drawsWithoutCompositing();
    const motion = createPreviewMotion(() => (cancelled ? null : viewer), {
      frameIntervalMs: previewFrameInterval(withoutCompositing),
    });
    motion.rest(restingRef.current);
    motionRef.current = motion;
    const listen = (target, type, handler, options) => {
      target.addEventListener(type, handler, options);
      removals.push(() => target.removeEventListener(type, handler, options));
    };
    const release = () => {
      motion.stop();
      observer?.disconnect();
      observer = null;
      removals.splice(0).forEach((remove) => remove());
      if (viewer) {
        viewer.renderPaused = true;
        viewer.dispose();
        viewer = null;
      }
    };
    const elementSize = () => {
      const host = hostRef.current;
      return [Math.max(1, Math.round(host.clientWidth)), Math.max(1, Math.round(host.clientHeight))];
    };

    setError(null);
    (async () => {
      try {
        const { SkinViewer } = await loadSkinview3d();
        if (cancelled) return;
        const canvas = canvasRef.current;
        const [width, height] = elementSize();
        viewer = new SkinViewer({
          canvas,
          width,
          height,
          fov: PREVIEW.fov,
          zoom: PREVIEW.zoom,
          pixelRatio: previewPixelRatio(window.devicePixelRatio, withoutCompositing),
          enableControls: true,
          // The viewer's own loop would draw at the display's rate for as
          // long as the preview shows: the motion controller draws instead.
          renderPaused: true,
          // At rest the model is drawn once and must stay shown: a window
          // drawn without compositing paints the canvas again from its
          // drawing buffer whenever the panel around it changes, and a
          // buffer given up after its first showing would paint it empty.
          preserveDrawingBuffer: true,
        });
        viewer.globalLight.intensity = PREVIEW.globalLight;
        viewer.cameraLight.intensity = PREVIEW.cameraLight;
        viewer.animation = null;
        viewer.autoRotate = false;
        // The smoothing pass draws the whole canvas a second time: where the
        // processor draws every picture, the model's edges go without it.
        if (withoutCompositing) viewer.fxaaPass.enabled = false;
        const controls = viewer.controls;
        controls.enablePan = false;
        controls.enableZoom = true;
        controls.zoomSpeed = PREVIEW.zoomSpeed;
        controls.minDistance = PREVIEW.minDistance;
        controls.maxDistance = PREVIEW.maxDistance;
        controls.minPolarAngle = PREVIEW.minPolarAngle;
        controls.maxPolarAngle = PREVIEW.maxPolarAngle;
        controls.target.set(0, 0, 0);
        controls.update();

        listen(controls, 'change', () => viewer?.render());
        listen(canvas, 'pointerdown', motion.press);
        listen(canvas, 'pointermove', motion.pause);
        listen(canvas, 'wheel', motion.pause, { passive: true });
        listen(window, 'pointerup', motion.release);
        listen(window, 'pointercancel', motion.release);
        observer = new ResizeObserver(() => {
          if (!viewer) return;
          viewer.setSize(...elementSize());
          viewer.render();
        });
        observer.observe(hostRef.current);

        const url = resolveSkinImageUrl(skinPath);
        if (url) {
          try {
            await viewer.loadSkin(url, { model: modelFor(variant) });
          } catch {
            if (cancelled || !viewer) return;
            setError(SKIN_LOAD_ERROR);
            return;
          }
          if (cancelled) return;
        } else {
          viewer.loadSkin(null);
        }
        viewer.resetCameraPose();
        viewer.setSize(...elementSize());
        motion.start();
      } catch {
        release();
        if (!cancelled) setError(VIEWER_ERROR);
      }
    })();

    return () => {
      cancelled = true;
      if (motionRef.current === motion) motionRef.current = null;
      release();
    };
  }, [skinPath, variant]);

  return (
    <div ref={hostRef} className={className} role="img" aria-label={label}>
      <canvas ref={canvasRef} className="minecraft-skin-viewer3d__canvas" hidden={Boolean(error)} />
      {error && (
        <div className="minecraft-skin-viewer3d__error">
          <p className="minecraft-skin-viewer3d__error-title">Impossible d'afficher ce skin.</p>
          <p className="minecraft-skin-viewer3d__error-detail">{error}</p>
        </div>
      )}
    </div>
  );
}
