import { render } from 'preact';
import { act } from 'preact/test-utils';
import { vi } from 'vitest';
import { createBridge } from '../src/bridge';
import { systemClock } from '../src/clock';
import { NotePage } from '../src/note_page';
import { NoteApp } from '../src/view/note_app';
import { FakeShell } from './fake_shell';

/** Runs due timers and pending answers, then lets the view catch up. */
export async function advance(ms = 0): Promise<void> {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

export async function mountPage(shell: FakeShell) {
  shell.install();
  const container = document.createElement('div');
  container.id = 'root';
  document.body.append(container);
  const page = new NotePage(createBridge(window), systemClock);
  await act(() => {
    render(<NoteApp page={page} />, container);
  });
  await advance();

  const query = <T extends Element = HTMLElement>(selector: string): T => {
    const found = container.querySelector<T>(selector);
    if (!found) throw new Error(`nothing matches ${selector}`);
    return found;
  };
  return {
    page,
    container,
    query,
    shell: () => query('.note-shell'),
    editor: () => query<HTMLTextAreaElement>('textarea'),
    status: () => query('.note-status').textContent,
    button: (label: string) => query<HTMLButtonElement>(`button[aria-label="${label}"]`),
    async type(text: string) {
      const editor = query<HTMLTextAreaElement>('textarea');
      editor.value = text;
      await act(() => {
        editor.dispatchEvent(new Event('input', { bubbles: true }));
      });
    },
    async press(target: Element) {
      const event = new MouseEvent('mousedown', { bubbles: true, cancelable: true });
      await act(() => {
        target.dispatchEvent(event);
      });
      await advance();
      return event;
    },
    async click(target: Element) {
      await act(() => {
        (target as HTMLElement).click();
      });
      await advance();
    },
    async emit(note: Parameters<FakeShell['emit']>[0]) {
      await act(() => shell.emit(note));
    },
    async unmount() {
      await act(() => render(null, container));
    },
  };
}
