import { describe, expect, it } from 'vitest';
import { toLogicalMetrics } from '../src/window_metrics';

describe('toLogicalMetrics', () => {
  it.each([
    ['halves go towards positive infinity', { x: -5, y: 301 }, { width: 641, height: 359 }, 2, [-2, 151, 321, 180]],
    ['negative halves round up', { x: -3, y: -7 }, { width: 480, height: 360 }, 2, [-1, -3, 240, 180]],
    ['fractional scale factors', { x: 125, y: 250 }, { width: 400, height: 326 }, 1.25, [100, 200, 320, 261]],
    ['scale one keeps pixels', { x: 17, y: 23 }, { width: 320, height: 260 }, 1, [17, 23, 320, 260]],
  ])('%s', (_case, position, size, scale, [x, y, width, height]) => {
    expect(toLogicalMetrics('n1', position, size, scale)).toEqual({ id: 'n1', x, y, width, height });
  });
});
