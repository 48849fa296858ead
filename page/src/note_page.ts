// The state and behaviour of one note page: loading its note, taking the core's changes, and what
// the toolbar and the shell ask of it. The view renders `state` and calls the actions; everything
// that touches the core goes through the bridge, and all timing through the clock. The typing's
// saves, the window's place and the reminder popover each have a module of their own.
import { Autosave } from './autosave';
import type { Bridge } from './bridge';
import type { Clock, TimerHandle } from './clock';
import { hasReminder, type EditorPlace, type Note, type NoteChanges, type SettleAnswer } from './note';
import { METRICS_INTERVAL_MS, PlacementReports } from './placement_reports';
import { ReminderEditing, reminderInputFor } from './reminder_editing';
import type { SaveState } from './status_text';

export const EDITOR_FOCUS_DELAY_MS = 80;

const LABEL_PREFIX = 'note-';

export const MESSAGES = {
  badWindowLabel: '窗口信息异常',
  loadFailed: '便签加载失败',
} as const;

export interface PageState {
  noteId: string;
  note: Note | null;
  isDue: boolean;
  editorText: string;
  saveState: SaveState;
  pageError: string;
  reminderOpen: boolean;
  reminderInput: string;
  reminderError: string;
}

const INITIAL_STATE: PageState = {
  noteId: '',
  note: null,
  isDue: false,
  editorText: '',
  saveState: 'idle',
  pageError: '',
  reminderOpen: false,
  reminderInput: '',
  reminderError: '',
};

async function settle(work: Promise<unknown>): Promise<void> {
  try {
    await work;
  } catch {
    // The page keeps its state when a secondary call fails.
  }
}

function isNote(payload: unknown): payload is Note {
  if (typeof payload !== 'object' || payload === null) return false;
  const candidate = payload as Partial<Note>;
  return typeof candidate.id === 'string' && typeof candidate.content === 'string';
}

/** What the page asks of the view's editing area. */
export interface EditorAccess {
  /** Takes the keyboard focus, without scrolling to the caret. */
  focus(): void;
  place(): EditorPlace | null;
  restore(place: EditorPlace): void;
  /** Puts the text in place of the selection and gives the editing area's whole text. */
  drop(text: string): string;
}

export class NotePage {
  private m_state: PageState = INITIAL_STATE;
  private readonly m_listeners = new Set<() => void>();
  private m_started = false;
  private m_disposed = false;
  private m_stopListening: (() => void) | null = null;
  private m_metricsTimer: TimerHandle | null = null;
  private m_focusTimer: TimerHandle | null = null;
  private m_editor: EditorAccess = {
    focus: () => undefined,
    place: () => null,
    restore: () => undefined,
    drop: (text) => text,
  };
  private m_pressButton: (name: string) => void = () => undefined;
  // Settles once the editing area shows the note's text.
  private m_markEditorShown: () => void = () => undefined;
  private readonly m_editorShown = new Promise<void>((resolve) => {
    this.m_markEditorShown = resolve;
  });

  // Settles once the page shows its note or the reason it cannot.
  private m_markLoaded: () => void = () => undefined;
  private readonly m_loaded = new Promise<void>((resolve) => {
    this.m_markLoaded = resolve;
  });

  private readonly m_autosave: Autosave;
  private readonly m_placement: PlacementReports;
  readonly reminder: ReminderEditing;

  constructor(
    private readonly m_bridge: Bridge,
    private readonly m_clock: Clock,
  ) {
    this.m_autosave = new Autosave(
      {
        editorText: () => this.m_state.editorText,
        show: (changes) => this.setState(changes),
        store: (content, baseContent) => this.applyNoteUpdate(baseContent === null ? { content } : { content, baseContent }),
        disposed: () => this.m_disposed,
      },
      m_clock,
    );
    this.m_placement = new PlacementReports(m_bridge, () => this.m_state.noteId);
    this.reminder = new ReminderEditing({
      note: () => this.m_state.note,
      isOpen: () => this.m_state.reminderOpen,
      show: (changes) => this.setState(changes),
      update: (changes) => this.applyNoteUpdate(changes),
      now: () => this.now(),
      disposed: () => this.m_disposed,
    });
  }

  get state(): PageState {
    return this.m_state;
  }

  now(): number {
    return this.m_clock.now();
  }

  subscribe(listener: () => void): () => void {
    this.m_listeners.add(listener);
    return () => this.m_listeners.delete(listener);
  }

  /** The view's editing area, as the page reaches it. */
  onEditor(editor: EditorAccess): void {
    this.m_editor = editor;
  }

  /** The view's buttons, pressed by their accessible names as a person presses them. */
  onButtonPress(press: (name: string) => void): void {
    this.m_pressButton = press;
  }

  /** The view shows the note's text in its editing area. */
  editorShown(): void {
    this.m_markEditorShown();
  }

  start(): void {
    if (this.m_started) return;
    this.m_started = true;
    this.m_stopListening = this.m_bridge.listen('note-updated', (payload) => this.onNoteUpdated(payload));
    this.m_bridge.onSaveRequest(() => this.saveNow());
    this.m_bridge.onShownRequest((place) => this.shown(place));
    this.m_bridge.onSettleRequest(() => this.settle());
    this.m_bridge.onFocusRequest(() => this.focusEditorNow());
    this.m_bridge.onDropRequest((text) => this.drop(text));
    this.m_bridge.onPressRequest((name) => this.m_pressButton(name));
    void this.requestNotificationPermission();
    this.m_metricsTimer = this.m_clock.setInterval(() => void settle(this.m_placement.sendIfMoved()), METRICS_INTERVAL_MS);
    void this.load();
  }

  dispose(): void {
    this.m_disposed = true;
    this.m_stopListening?.();
    this.m_stopListening = null;
    if (this.m_metricsTimer !== null) this.m_clock.clearInterval(this.m_metricsTimer);
    if (this.m_focusTimer !== null) this.m_clock.clearTimeout(this.m_focusTimer);
    this.m_autosave.cancel();
    this.m_listeners.clear();
  }

  // ---- core operations -------------------------------------------------------------------

  /** Sends the window's placement even when unchanged: the actions that hide, create or re-layer
   *  windows rely on the core holding it. */
  saveWindowMetrics(): Promise<void> {
    return this.m_placement.sendAlways();
  }

  /** Saves at once what waits for the autosave pause or the placement timer, and settles when the
   *  core has answered: the window is about to close or the program to end. */
  async saveNow(): Promise<void> {
    await this.m_autosave.flush();
    await settle(this.m_placement.sendIfMoved());
  }

  /** Saves what waits and tells whether a picture of the page would show all of it: the note is
   *  loaded and stored as shown, and no popover or error is open. */
  async settle(): Promise<SettleAnswer> {
    await this.saveNow();
    const { note, pageError, reminderOpen, saveState } = this.m_state;
    const settled = note !== null && !pageError && !reminderOpen && saveState !== 'error' && this.m_autosave.idle;
    return { settled, place: note ? this.m_editor.place() : null };
  }

  /** Settles once the page shows its note (or why it cannot), its editing area where it rested. */
  async shown(place: EditorPlace | null): Promise<void> {
    await this.m_loaded;
    if (!place || !this.m_state.note) return;
    await this.m_editorShown;
    this.m_editor.restore(place);
  }

  /** Text dropped on the note's picture goes in at the caret, as a drop on the editing area would. */
  drop(text: string): void {
    if (!this.m_state.note || !text) return;
    this.editText(this.m_editor.drop(text));
  }

  /** The user types already: the editing area takes the focus without waiting for the pause. */
  focusEditorNow(): void {
    if (this.m_focusTimer !== null) this.m_clock.clearTimeout(this.m_focusTimer);
    this.m_focusTimer = null;
    this.m_editor.focus();
  }

  async applyNoteUpdate(changes: NoteChanges): Promise<Note | null> {
    const note = this.m_state.note;
    if (!note) return null;
    const updated = await this.m_bridge.updateNote({ id: note.id, ...changes });
    if (!this.m_disposed) this.setNote(updated, {});
    return updated;
  }

  async sendToBackUnlessPinned(): Promise<void> {
    if (this.m_state.note?.pinned) return;
    await settle(this.saveWindowMetrics());
    await settle(this.m_bridge.sendNotesToBack());
  }

  startDragging(): void {
    void settle(this.m_bridge.startDragging());
  }

  // ---- editing area ----------------------------------------------------------------------

  editText(text: string): void {
    this.setState({ editorText: text });
    if (this.m_state.note) this.m_autosave.schedule(text);
  }

  // ---- toolbar ---------------------------------------------------------------------------

  setColor(color: string): void {
    void settle(this.applyNoteUpdate({ color }));
  }

  togglePinned(): void {
    const note = this.m_state.note;
    if (note) void settle(this.applyNoteUpdate({ pinned: !note.pinned }));
  }

  async createNote(): Promise<void> {
    await settle(this.saveWindowMetrics());
    await settle(this.m_bridge.createNote());
  }

  async hideNote(): Promise<void> {
    const note = this.m_state.note;
    if (!note) return;
    await settle(this.saveWindowMetrics());
    await settle(this.m_bridge.hideNote(note.id));
  }

  async completeNote(): Promise<void> {
    if (!this.m_state.note) return;
    await settle(this.saveWindowMetrics());
    await settle(this.applyNoteUpdate({ completed: true, hidden: true }));
  }

  // ---- internals -------------------------------------------------------------------------

  private async load(): Promise<void> {
    let label = '';
    try {
      label = await this.m_bridge.windowLabel();
    } catch {
      // Without a label the page cannot know its note; reported like a foreign label.
    }
    if (this.m_disposed) return;
    const noteId = label.startsWith(LABEL_PREFIX) ? label.slice(LABEL_PREFIX.length) : '';
    if (!noteId) {
      this.setState({ pageError: MESSAGES.badWindowLabel });
      return;
    }
    this.setState({ noteId });

    let note: Note;
    try {
      note = await this.m_bridge.getNote(noteId);
    } catch {
      if (!this.m_disposed && !this.m_state.note) this.setState({ pageError: MESSAGES.loadFailed });
      return;
    }
    if (this.m_disposed) return;
    this.adoptFromCore(note);
    this.m_focusTimer = this.m_clock.setTimeout(() => {
      this.m_focusTimer = null;
      this.m_editor.focus();
    }, EDITOR_FOCUS_DELAY_MS);
  }

  private onNoteUpdated(payload: unknown): void {
    if (this.m_disposed || !this.m_state.noteId || !isNote(payload) || payload.id !== this.m_state.noteId) return;
    this.adoptFromCore(payload);
  }

  /** Takes a whole note from the core (load answer or event); the autosave decides whether the
   *  editor shows its text or keeps the typing not yet saved. */
  private adoptFromCore(incoming: Note): void {
    const hadNote = this.m_state.note !== null;
    this.setNote(incoming, { reminderInput: reminderInputFor(incoming) });
    this.m_autosave.takeStored(incoming.content, hadNote);
  }

  private async requestNotificationPermission(): Promise<void> {
    try {
      if (!(await this.m_bridge.isNotificationPermissionGranted())) {
        await this.m_bridge.requestNotificationPermission();
      }
    } catch {
      // Nothing on the page depends on the answer.
    }
  }

  /** The due flag is re-evaluated only when the reminder fields change, never by time alone. */
  private setNote(next: Note, also: Partial<PageState>): void {
    const note: Note = { ...next, reminderAt: next.reminderAt ?? null, reminderFiredAt: next.reminderFiredAt ?? null };
    const previous = this.m_state.note;
    const reminderChanged =
      previous === null ||
      previous.reminderAt !== note.reminderAt ||
      previous.reminderFiredAt !== note.reminderFiredAt;
    const isDue = reminderChanged ? hasReminder(note) && note.reminderAt <= this.now() : this.m_state.isDue;
    this.setState({ ...also, note, isDue });
  }

  private setState(changes: Partial<PageState>): void {
    this.m_state = { ...this.m_state, ...changes };
    if (this.m_state.note || this.m_state.pageError) this.m_markLoaded();
    for (const listener of [...this.m_listeners]) listener();
  }
}
