import type { RefObject } from 'preact';
import { useLayoutEffect, useRef } from 'preact/hooks';
import { ACCESSIBLE_NAMES as NAMES } from '../accessible_names';
import type { Note } from '../note';
import type { EditorAccess, NotePage, PageState } from '../note_page';
import { statusText } from '../status_text';
import { ReminderPopover } from './reminder_popover';
import { Toolbar } from './toolbar';
import { usePageState } from './use_page_state';

// Presses on these never move or re-layer the window.
const INTERACTIVE = 'button, input, textarea, .note-toolbar, .reminder-popover';

export function NoteApp({ page }: { page: NotePage }) {
  const state = usePageState(page);
  const editor = useRef<HTMLTextAreaElement>(null);

  // Started before the first paint, not after it: asking for the note is the way to the first card.
  useLayoutEffect(() => {
    page.onEditor(editorAccess(editor));
    page.onButtonPress(pressButton);
    page.start();
    return () => page.dispose();
  }, [page]);

  if (state.pageError) {
    return (
      <div class="note-shell color-yellow is-error">
        <p>{state.pageError}</p>
      </div>
    );
  }
  if (!state.note) return <div class="note-shell color-yellow is-loading" />;
  return <LoadedNote page={page} state={state} note={state.note} editor={editor} />;
}

function editorAccess(editor: RefObject<HTMLTextAreaElement | null>): EditorAccess {
  return {
    // The caret the page came back with may lie outside what it shows: it stays where it was.
    focus: () => editor.current?.focus({ preventScroll: true }),
    place: () => {
      const area = editor.current;
      if (!area) return null;
      const { scrollTop, selectionStart, selectionEnd, selectionDirection } = area;
      return { scrollTop, selectionStart, selectionEnd, backward: selectionDirection === 'backward' };
    },
    restore: ({ scrollTop, selectionStart, selectionEnd, backward }) => {
      const area = editor.current;
      if (!area) return;
      area.setSelectionRange(selectionStart, selectionEnd, backward ? 'backward' : 'forward');
      area.scrollTop = scrollTop;
    },
    drop: (text) => {
      const area = editor.current;
      if (!area) return text;
      area.setRangeText(text, area.selectionStart, area.selectionEnd, 'end');
      return area.value;
    },
  };
}

// As a screen reader presses a button: the button takes the focus, then its click runs. The name is
// compared, never put into a selector; a button no longer so named (a note pinned meanwhile no
// longer offers "置顶") is not pressed.
function pressButton(name: string): void {
  const button = [...document.querySelectorAll('button')].find((found) => found.getAttribute('aria-label') === name);
  if (!button) return;
  button.focus();
  button.click();
}

interface LoadedNoteProps {
  page: NotePage;
  state: PageState;
  note: Note;
  editor: RefObject<HTMLTextAreaElement | null>;
}

function LoadedNote({ page, state, note, editor }: LoadedNoteProps) {
  useLayoutEffect(() => page.editorShown(), [page]);

  const shellClass = [
    'note-shell',
    `color-${note.color}`,
    note.pinned && 'is-pinned',
    state.isDue && 'is-due',
    state.reminderOpen && 'is-toolbar-visible',
  ]
    .filter(Boolean)
    .join(' ');

  const onShellPress = (event: MouseEvent) => {
    if ((event.target as Element).closest(INTERACTIVE)) return;
    void page.sendToBackUnlessPinned();
  };

  return (
    <div class={shellClass} onMouseDown={onShellPress}>
      <Toolbar page={page} note={note} />
      {state.reminderOpen && (
        <ReminderPopover
          page={page}
          note={note}
          reminderInput={state.reminderInput}
          reminderError={state.reminderError}
        />
      )}
      <textarea
        ref={editor}
        value={state.editorText}
        placeholder={NAMES.editor}
        spellcheck={false}
        onInput={(event) => page.editText(event.currentTarget.value)}
      />
      <footer class="note-status">{statusText(note, state.isDue, state.saveState, page.now())}</footer>
    </div>
  );
}
