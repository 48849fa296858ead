// A stand-in for the shell's message handler: answers like the core would and records every call.
import type { Note, NoteUpdate } from '../src/note';
import { makeNote } from './note_fixture.mjs';

export { makeNote };

export interface BridgeCall {
  name: string;
  args: Record<string, unknown>;
}

type Answer = (args: Record<string, unknown>) => unknown;

function applyUpdate(note: Note, update: NoteUpdate): Note {
  const next = { ...note };
  for (const key of ['content', 'color', 'pinned', 'hidden', 'completed'] as const) {
    if (update[key] !== undefined) Object.assign(next, { [key]: update[key] });
  }
  if (update.completed) next.hidden = true;
  if (update.clearReminder) {
    next.reminderAt = null;
    next.reminderFiredAt = null;
  } else if (update.reminderAt !== undefined) {
    next.reminderAt = update.reminderAt;
    next.reminderFiredAt = null;
  }
  return next;
}

export class FakeShell {
  readonly calls: BridgeCall[] = [];
  private readonly m_answers = new Map<string, Answer>();

  constructor(
    public note: Note = makeNote(),
    label = `note-${note.id}`,
  ) {
    this.answer('get_note', () => ({ ...this.note }));
    this.answer('update_note', (args) => {
      this.note = applyUpdate(this.note, args.update as NoteUpdate);
      return { ...this.note };
    });
    this.answer('shell:window.label', () => label);
    this.answer('shell:window.placement', () => ({ x: 200, y: 100, width: 640, height: 520, scaleFactor: 2 }));
    this.answer('shell:notification.is_permission_granted', () => true);
    this.answer('shell:notification.request_permission', () => 'granted');
  }

  answer(name: string, answer: Answer): void {
    this.m_answers.set(name, answer);
  }

  fail(name: string, text: string): void {
    this.answer(name, () => Promise.reject(new Error(text)));
  }

  /** Leaves every later call of `name` unanswered until the test settles it. */
  hold(name: string): { resolve(value?: unknown): void; reject(text: string): void }[] {
    const held: { resolve(value?: unknown): void; reject(text: string): void }[] = [];
    const answer = this.m_answers.get(name);
    this.answer(name, (args) => {
      return new Promise((resolve, reject) => {
        held.push({
          resolve: (value) => resolve(value === undefined && answer ? answer(args) : value),
          reject: (text) => reject(new Error(text)),
        });
      });
    });
    return held;
  }

  install(): this {
    window.webkit = {
      messageHandlers: {
        pellora: {
          postMessage: ({ name, args }) => {
            this.calls.push({ name, args: args as Record<string, unknown> });
            const answer = this.m_answers.get(name);
            try {
              return Promise.resolve(answer ? answer(args as Record<string, unknown>) : null);
            } catch (error) {
              return Promise.reject(error);
            }
          },
        },
      },
    };
    return this;
  }

  emit(payload: Note): void {
    window.__pelloraEvent?.('note-updated', payload);
  }

  /** Calls made so far, shell calls other than the ones named left out, then forgotten. */
  take(...keepShell: string[]): BridgeCall[] {
    const taken = this.calls.filter((call) => !call.name.startsWith('shell:') || keepShell.includes(call.name));
    this.calls.length = 0;
    return taken;
  }
}
