import { useEffect, useRef, useState } from 'preact/hooks';
import { hasReminder, type Note } from '../note';
import type { NotePage } from '../note_page';
import { QUICK_REMINDERS } from '../reminder_editing';
import { iconContent } from './icons';

interface ReminderPopoverProps {
  page: NotePage;
  note: Note;
  reminderInput: string;
  reminderError: string;
}

const ERROR_ID = 'custom-reminder-error';

export function ReminderPopover({ page, note, reminderInput, reminderError }: ReminderPopoverProps) {
  // Once the user has typed, the field keeps their text even if the note changes meanwhile.
  const [typedValue, setTypedValue] = useState<string | null>(null);
  const field = useRef<HTMLInputElement>(null);
  const noteHasReminder = hasReminder(note);

  // Escape closes it wherever the focus is in the note, as a window's popover closes.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') page.reminder.close();
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [page]);

  const onSubmit = (event: Event) => {
    event.preventDefault();
    if (!page.reminder.submitCustom(field.current?.value ?? '')) field.current?.focus();
  };

  const onInput = (event: Event) => {
    const value = (event.currentTarget as HTMLInputElement).value;
    setTypedValue(value);
    page.reminder.editInput(value);
  };

  return (
    <section class="reminder-popover">
      <div class="reminder-row">
        {QUICK_REMINDERS.map((choice) => (
          <button key={choice.label} type="button" onClick={() => void page.reminder.setQuick(choice)}>
            {choice.label}
          </button>
        ))}
        <button
          type="button"
          aria-label="关闭"
          title="关闭"
          onClick={() => page.reminder.close()}
          dangerouslySetInnerHTML={iconContent('close')}
        />
      </div>
      <form class="custom-time-form" noValidate onSubmit={onSubmit}>
        <div class="reminder-row custom-time">
          <input
            ref={field}
            type="datetime-local"
            name="reminderAt"
            step={60}
            value={typedValue ?? reminderInput}
            aria-label="提醒日期和时间"
            title={noteHasReminder ? '可直接修改日期或时间' : '已默认填入 1 分钟后，可直接修改日期或时间'}
            aria-invalid={reminderError ? 'true' : undefined}
            aria-describedby={reminderError ? ERROR_ID : undefined}
            onInput={onInput}
          />
          <button type="submit">设置</button>
        </div>
        {reminderError && (
          <p class="custom-time-error" id={ERROR_ID} role="alert">
            {reminderError}
          </p>
        )}
      </form>
      {noteHasReminder && (
        <button type="button" class="clear-reminder" onClick={() => void page.reminder.remove()}>
          清除提醒
        </button>
      )}
    </section>
  );
}
