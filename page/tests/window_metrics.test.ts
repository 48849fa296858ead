import { describe, expect, it } from 'vitest';
import { toLogicalMetrics } from '../src/window_metrics';

describe('toLogicalMetrics', () => {
  it.each([
    ['halves go towards positive infinity', [-5, 301, 641, 359], 2, [-2, 151, 321, 180]],
    ['negative halves round up', [-3, -7, 480, 360], 2, [-1, -3, 240, 180]],
    ['fractional scale factors', [125, 250, 400, 326], 1.25, [100, 200, 320, 261]],
    ['scale one keeps pixels', [17, 23, 320, 260], 1, [17, 23, 320, 260]],
  ])('%s', (_case, [px, py, pwidth, pheight], scaleFactor, [x, y, width, height]) => {
    const placement = { x: px, y: py, width: pwidth, height: pheight, scaleFactor };
    expect(toLogicalMetrics('n1', placement)).toEqual({ id: 'n1', x, y, width, height });
  });
});
