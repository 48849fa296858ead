import { ACCESSIBLE_NAMES as NAMES } from '../accessible_names';
import { hasReminder, NOTE_COLORS, type Note } from '../note';
import type { NotePage } from '../note_page';
import { iconContent, type IconName } from './icons';

interface ToolbarProps {
  page: NotePage;
  note: Note;
}

export function Toolbar({ page, note }: ToolbarProps) {
  // The handle always drags and never takes focus; elsewhere only the empty space drags.
  const onPress = (event: MouseEvent) => {
    const target = event.target as Element;
    if (target.closest('.drag-handle')) {
      event.preventDefault();
      event.stopPropagation();
      page.startDragging();
      return;
    }
    if (target.closest('button, input, textarea')) return;
    page.startDragging();
  };

  const pinned = note.pinned;
  const reminderSet = hasReminder(note);
  const reminderLabel = reminderSet ? NAMES.changeReminder : NAMES.setReminder;

  return (
    <header class="note-toolbar" onMouseDown={onPress}>
      <button
        type="button"
        class="drag-handle"
        aria-label={NAMES.move}
        data-tooltip="移动便签"
        onMouseDown={onPress}
        dangerouslySetInnerHTML={iconContent('gripHorizontal')}
      />
      <div class="toolbar-actions">
        <div class="color-options" role="group" aria-label={NAMES.colors}>
          {NOTE_COLORS.map(({ name, label }) => {
            const active = note.color === name;
            return (
              <button
                key={name}
                type="button"
                class={`color-swatch swatch-${name}`}
                aria-label={NAMES.color[name]}
                data-tooltip={label}
                aria-pressed={active}
                data-active={String(active)}
                onClick={() => page.setColor(name)}
              />
            );
          })}
        </div>
        <ActionButton label={NAMES.newNote} icon="plus" onClick={() => void page.createNote()} />
        <button
          type="button"
          class="state-action"
          aria-label={pinned ? NAMES.unpin : NAMES.pin}
          data-tooltip={pinned ? '取消置顶' : '置顶便签'}
          aria-pressed={pinned}
          data-active={String(pinned)}
          onClick={() => page.togglePinned()}
          dangerouslySetInnerHTML={iconContent('pin')}
        />
        <button
          type="button"
          class="state-action"
          aria-label={reminderLabel}
          data-tooltip={reminderLabel}
          aria-pressed={reminderSet}
          data-active={String(reminderSet)}
          onClick={() => page.reminder.toggle()}
          dangerouslySetInnerHTML={iconContent('bell')}
        />
        <ActionButton label={NAMES.hide} icon="eyeOff" onClick={() => void page.hideNote()} />
        <ActionButton label={NAMES.complete} icon="check" onClick={() => void page.completeNote()} />
      </div>
    </header>
  );
}

// A button whose tooltip says what its accessible label says.
function ActionButton({ label, icon, onClick }: { label: string; icon: IconName; onClick: () => void }) {
  return (
    <button
      type="button"
      aria-label={label}
      data-tooltip={label}
      onClick={onClick}
      dangerouslySetInnerHTML={iconContent(icon)}
    />
  );
}
