import { describe, expect, it, vi } from 'vitest';
import { BridgeError, createBridge, PLACEMENT_EVENT } from '../src/bridge';

function installHandler(answer: (message: { name: string; args: object }) => Promise<unknown>) {
  const postMessage = vi.fn(answer);
  window.webkit = { messageHandlers: { pellora: { postMessage } } };
  return postMessage;
}

describe('bridge', () => {
  it('sends each command by name with its argument object', async () => {
    const postMessage = installHandler(async () => null);
    const bridge = createBridge(window);
    await bridge.getNote('a');
    await bridge.updateNote({ id: 'a', color: 'mint' });
    await bridge.createNote();
    await bridge.saveWindowMetrics({ id: 'a', x: 1, y: 2, width: 3, height: 4 });
    await bridge.startDragging();
    expect(postMessage.mock.calls.map(([message]) => message)).toEqual([
      { name: 'get_note', args: { id: 'a' } },
      { name: 'update_note', args: { update: { id: 'a', color: 'mint' } } },
      { name: 'create_note', args: {} },
      { name: 'save_window_metrics', args: { metrics: { id: 'a', x: 1, y: 2, width: 3, height: 4 } } },
      { name: 'shell:window.start_dragging', args: {} },
    ]);
  });

  it.each([
    ['an Error', new Error('Note not found')],
    ['a string', 'Note not found'],
  ])('turns a rejection with %s into its text', async (_case, reason) => {
    installHandler(() => Promise.reject(reason));
    const failure = createBridge(window).getNote('a');
    await expect(failure).rejects.toBeInstanceOf(BridgeError);
    await expect(failure).rejects.toThrow(/^Note not found$/);
  });

  it('rejects when the page runs outside the shell', async () => {
    await expect(createBridge(window).windowLabel()).rejects.toBeInstanceOf(BridgeError);
  });

  it('asks for the placement until the shell sends it, then answers with the one sent last', async () => {
    const asked = { x: 10, y: 20, width: 640, height: 520, scaleFactor: 2 };
    const postMessage = installHandler(async ({ name }) => (name === 'shell:window.placement' ? asked : null));
    const bridge = createBridge(window);
    expect(await bridge.placement()).toEqual(asked);
    expect(await bridge.placement()).toEqual(asked);

    const moved = { ...asked, x: 300 };
    window.__pelloraEvent?.(PLACEMENT_EVENT, moved);
    expect(await bridge.placement()).toEqual(moved);
    expect(postMessage.mock.calls.map(([message]) => message)).toEqual([
      { name: 'shell:event.listen', args: { event: 'window-placement' } },
      { name: 'shell:window.placement', args: {} },
      { name: 'shell:window.placement', args: {} },
    ]);
  });

  it('subscribes once per event and unsubscribes after the last listener', async () => {
    const postMessage = installHandler(async () => null);
    const bridge = createBridge(window);
    const first = vi.fn();
    const second = vi.fn();
    const stopFirst = bridge.listen('note-updated', first);
    const stopSecond = bridge.listen('note-updated', second);

    window.__pelloraEvent?.('note-updated', { id: 'a' });
    window.__pelloraEvent?.('other-event', { id: 'b' });
    expect(first).toHaveBeenCalledExactlyOnceWith({ id: 'a' });
    expect(second).toHaveBeenCalledExactlyOnceWith({ id: 'a' });

    stopFirst();
    stopFirst();
    window.__pelloraEvent?.('note-updated', { id: 'c' });
    expect(first).toHaveBeenCalledTimes(1);
    stopSecond();
    expect(postMessage.mock.calls.map(([message]) => message)).toEqual([
      { name: 'shell:event.listen', args: { event: 'note-updated' } },
      { name: 'shell:event.unlisten', args: { event: 'note-updated' } },
    ]);
  });
});
