import type { WindowMetrics } from './note';

export interface PhysicalPlacement {
  x: number;
  y: number;
  width: number;
  height: number;
  scaleFactor: number;
}

/** Physical pixels to whole logical units; Math.round sends halves towards positive infinity. */
export function toLogicalMetrics(id: string, placement: PhysicalPlacement): WindowMetrics {
  const scale = placement.scaleFactor;
  return {
    id,
    x: Math.round(placement.x / scale),
    y: Math.round(placement.y / scale),
    width: Math.round(placement.width / scale),
    height: Math.round(placement.height / scale),
  };
}

export function samePlacement(a: WindowMetrics, b: WindowMetrics | null): boolean {
  return b !== null && a.id === b.id && a.x === b.x && a.y === b.y && a.width === b.width && a.height === b.height;
}
