import { describe, expect, it, vi } from 'vitest';
import { startWhenGiven } from '../src/standby';

function host(hash: string, asked = false): Window {
  return { location: { hash }, ...(asked ? { __pelloraStartAsked: true } : {}) } as unknown as Window;
}

describe('startWhenGiven', () => {
  it.each([
    ['a page loaded for its window', host('')],
    ['a page on standby the shell asked to start before its script ran', host('#standby', true)],
  ])('starts %s at once, once', (_case, page) => {
    const start = vi.fn();
    startWhenGiven(page, start);
    expect(start).toHaveBeenCalledTimes(1);
    expect(page.__pelloraStart).toBeUndefined();
    expect(page.__pelloraStartAsked).toBeUndefined();
  });

  it('holds a page on standby until the shell asks, and starts it once only', () => {
    const page = host('#standby');
    const start = vi.fn();
    startWhenGiven(page, start);
    expect(start).not.toHaveBeenCalled();
    page.__pelloraStart?.();
    page.__pelloraStart?.();
    expect(start).toHaveBeenCalledTimes(1);
  });
});
