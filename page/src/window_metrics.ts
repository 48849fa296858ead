import type { WindowMetrics } from './note';

/** Physical pixels to whole logical units; Math.round sends halves towards positive infinity. */
export function toLogicalMetrics(
  id: string,
  position: { x: number; y: number },
  size: { width: number; height: number },
  scale: number,
): WindowMetrics {
  return {
    id,
    x: Math.round(position.x / scale),
    y: Math.round(position.y / scale),
    width: Math.round(size.width / scale),
    height: Math.round(size.height / scale),
  };
}

export function samePlacement(a: WindowMetrics, b: WindowMetrics | null): boolean {
  return b !== null && a.id === b.id && a.x === b.x && a.y === b.y && a.width === b.width && a.height === b.height;
}
