// The reminder popover's state and what its choices do: a quick choice, a time typed in the field
// (checked before it is sent), or the reminder removed.
import { hasReminder, type Note, type NoteChanges } from './note';
import { nextWholeMinute, parseReminderInput, toReminderInputValue, tomorrowAtNine } from './reminder_time';

const MINUTE_MS = 60_000;

export const REMINDER_MESSAGES = {
  incompleteTime: '请输入完整日期和时间',
  pastTime: '请选择未来时间',
} as const;

export interface QuickReminder {
  label: string;
  at(now: number): number;
}

export const QUICK_REMINDERS: readonly QuickReminder[] = [
  { label: '15m', at: (now) => now + 15 * MINUTE_MS },
  { label: '1h', at: (now) => now + 60 * MINUTE_MS },
  { label: '明早', at: tomorrowAtNine },
];

/** The page's state the popover shows. */
export interface ReminderFields {
  reminderOpen: boolean;
  reminderInput: string;
  reminderError: string;
}

/** What the popover asks of its page. */
export interface ReminderHost {
  note(): Note | null;
  isOpen(): boolean;
  show(changes: Partial<ReminderFields>): void;
  /** The note as the core stored the changes; null without a note. */
  update(changes: NoteChanges): Promise<Note | null>;
  now(): number;
  disposed(): boolean;
}

/** The field's text for the note's reminder, empty without one. */
export function reminderInputFor(note: Note): string {
  return hasReminder(note) ? toReminderInputValue(note.reminderAt) : '';
}

export class ReminderEditing {
  constructor(private readonly m_host: ReminderHost) {}

  toggle(): void {
    this.m_host.show({ reminderError: '' });
    if (this.m_host.isOpen()) {
      this.m_host.show({ reminderOpen: false });
      return;
    }
    const note = this.m_host.note();
    const shown = note && hasReminder(note) ? note.reminderAt : nextWholeMinute(this.m_host.now());
    this.m_host.show({ reminderInput: toReminderInputValue(shown), reminderOpen: true });
  }

  close(): void {
    this.m_host.show({ reminderOpen: false });
  }

  editInput(text: string): void {
    this.m_host.show({ reminderInput: text, reminderError: '' });
  }

  setQuick(choice: QuickReminder): Promise<void> {
    return this.set(choice.at(this.m_host.now()));
  }

  async set(time: number): Promise<void> {
    if (!Number.isFinite(time) || time <= this.m_host.now()) return;
    let updated: Note | null;
    try {
      updated = await this.m_host.update({ reminderAt: time, hidden: false });
    } catch {
      return;
    }
    if (!updated || this.m_host.disposed()) return;
    if (hasReminder(updated)) this.m_host.show({ reminderInput: toReminderInputValue(updated.reminderAt) });
    this.m_host.show({ reminderError: '', reminderOpen: false });
  }

  async remove(): Promise<void> {
    let updated: Note | null;
    try {
      updated = await this.m_host.update({ clearReminder: true });
    } catch {
      return;
    }
    if (updated && !this.m_host.disposed()) this.m_host.show({ reminderInput: '', reminderError: '', reminderOpen: false });
  }

  /** Validates the custom field; false when it showed a message. */
  submitCustom(text: string): boolean {
    const time = parseReminderInput(text);
    if (time === null) {
      this.m_host.show({ reminderError: REMINDER_MESSAGES.incompleteTime });
      return false;
    }
    if (time <= this.m_host.now()) {
      this.m_host.show({ reminderError: REMINDER_MESSAGES.pastTime });
      return false;
    }
    this.m_host.show({ reminderInput: text });
    void this.set(time);
    return true;
  }
}
