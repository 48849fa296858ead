// The state and behaviour of one note page. The view renders `state` and calls the actions;
// everything that touches the core goes through the bridge, and all timing through the clock.
import type { Bridge } from './bridge';
import type { Clock, TimerHandle } from './clock';
import {
  type EditorPlace,
  hasReminder,
  type Note,
  type NoteChanges,
  type SettleAnswer,
  type WindowMetrics,
} from './note';
import { nextWholeMinute, parseReminderInput, toReminderInputValue, tomorrowAtNine } from './reminder_time';
import type { SaveState } from './status_text';
import { samePlacement, toLogicalMetrics } from './window_metrics';

export const AUTOSAVE_DELAY_MS = 350;
export const METRICS_INTERVAL_MS = 2500;
export const EDITOR_FOCUS_DELAY_MS = 80;

const LABEL_PREFIX = 'note-';
const MINUTE_MS = 60_000;

export const MESSAGES = {
  badWindowLabel: '窗口信息异常',
  loadFailed: '便签加载失败',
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

function reminderInputFor(note: Note): string {
  return hasReminder(note) ? toReminderInputValue(note.reminderAt) : '';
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
  // The placement the core last accepted: the timer reports only a different one, so an idle
  // note costs no store writes.
  private m_acceptedPlacement: WindowMetrics | null = null;

  // Autosave bookkeeping: the scheduled save, how many saves were sent, and the text of the
  // newest one still waiting for its answer.
  private m_pendingSave: TimerHandle | null = null;
  private m_sentSaves = 0;
  private m_inFlightText: string | null = null;
  // The stored text the editor's text was edited from: while they differ, the person's typing waits
  // to be saved, and a text that arrives meanwhile is merged with it by the core.
  private m_baseText: string | null = null;
  private m_lastSave: Promise<void> = Promise.resolve();

  // Settles once the page shows its note or the reason it cannot.
  private m_markLoaded: () => void = () => undefined;
  private readonly m_loaded = new Promise<void>((resolve) => {
    this.m_markLoaded = resolve;
  });

  constructor(
    private readonly m_bridge: Bridge,
    private readonly m_clock: Clock,
  ) {}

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
    this.m_metricsTimer = this.m_clock.setInterval(() => void settle(this.reportMovedPlacement()), METRICS_INTERVAL_MS);
    void this.load();
  }

  dispose(): void {
    this.m_disposed = true;
    this.m_stopListening?.();
    this.m_stopListening = null;
    if (this.m_metricsTimer !== null) this.m_clock.clearInterval(this.m_metricsTimer);
    if (this.m_focusTimer !== null) this.m_clock.clearTimeout(this.m_focusTimer);
    this.cancelPendingSave();
    this.m_listeners.clear();
  }

  // ---- core operations -------------------------------------------------------------------

  /** Sends the window's placement even when unchanged: the actions that hide, create or re-layer
   *  windows rely on the core holding it. */
  async saveWindowMetrics(): Promise<void> {
    const placement = await this.readPlacement();
    if (placement) await this.sendPlacement(placement);
  }

  /** Saves at once what waits for the autosave pause or the placement timer, and settles when the
   *  core has answered: the window is about to close or the program to end. */
  async saveNow(): Promise<void> {
    if (this.m_pendingSave !== null) {
      this.cancelPendingSave();
      this.m_lastSave = this.sendContent(this.m_state.editorText);
    }
    await this.m_lastSave;
    await settle(this.reportMovedPlacement());
  }

  /** Saves what waits and tells whether a picture of the page would show all of it: the note is
   *  loaded and stored as shown, and no popover or error is open. */
  async settle(): Promise<SettleAnswer> {
    await this.saveNow();
    const { note, pageError, reminderOpen, saveState } = this.m_state;
    const settled =
      note !== null &&
      !pageError &&
      !reminderOpen &&
      saveState !== 'error' &&
      this.m_pendingSave === null &&
      this.m_inFlightText === null;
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
    this.scheduleContentSave(text);
  }

  scheduleContentSave(text: string): void {
    if (!this.m_state.note) return;
    this.cancelPendingSave();
    this.setState({ saveState: 'saving' });
    this.m_pendingSave = this.m_clock.setTimeout(() => {
      this.m_pendingSave = null;
      this.m_lastSave = this.sendContent(text);
    }, AUTOSAVE_DELAY_MS);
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

  // ---- reminder popover ------------------------------------------------------------------

  toggleReminderPopover(): void {
    this.setState({ reminderError: '' });
    if (this.m_state.reminderOpen) {
      this.setState({ reminderOpen: false });
      return;
    }
    const note = this.m_state.note;
    const shown = note && hasReminder(note) ? note.reminderAt : nextWholeMinute(this.now());
    this.setState({ reminderInput: toReminderInputValue(shown), reminderOpen: true });
  }

  closeReminderPopover(): void {
    this.setState({ reminderOpen: false });
  }

  editReminderInput(text: string): void {
    this.setState({ reminderInput: text, reminderError: '' });
  }

  setQuickReminder(choice: QuickReminder): Promise<void> {
    return this.setReminder(choice.at(this.now()));
  }

  async setReminder(time: number): Promise<void> {
    if (!Number.isFinite(time) || time <= this.now()) return;
    let updated: Note | null;
    try {
      updated = await this.applyNoteUpdate({ reminderAt: time, hidden: false });
    } catch {
      return;
    }
    if (!updated || this.m_disposed) return;
    if (hasReminder(updated)) this.setState({ reminderInput: toReminderInputValue(updated.reminderAt) });
    this.setState({ reminderError: '', reminderOpen: false });
  }

  async removeReminder(): Promise<void> {
    let updated: Note | null;
    try {
      updated = await this.applyNoteUpdate({ clearReminder: true });
    } catch {
      return;
    }
    if (updated && !this.m_disposed) this.setState({ reminderInput: '', reminderError: '', reminderOpen: false });
  }

  /** Validates the custom field; false when it showed a message. */
  submitCustomTime(text: string): boolean {
    const time = parseReminderInput(text);
    if (time === null) {
      this.setState({ reminderError: MESSAGES.incompleteTime });
      return false;
    }
    if (time <= this.now()) {
      this.setState({ reminderError: MESSAGES.pastTime });
      return false;
    }
    this.setState({ reminderInput: text });
    void this.setReminder(time);
    return true;
  }

  // ---- internals -------------------------------------------------------------------------

  private async reportMovedPlacement(): Promise<void> {
    const placement = await this.readPlacement();
    if (placement && !samePlacement(placement, this.m_acceptedPlacement)) await this.sendPlacement(placement);
  }

  private async readPlacement(): Promise<WindowMetrics | null> {
    const id = this.m_state.noteId;
    if (!id) return null;
    return toLogicalMetrics(id, await this.m_bridge.placement());
  }

  private async sendPlacement(placement: WindowMetrics): Promise<void> {
    await this.m_bridge.saveWindowMetrics(placement);
    this.m_acceptedPlacement = placement;
  }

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

  /**
   * Takes a whole note from the core (load answer or event). While the editor holds typing not yet
   * saved, it keeps it (the incoming text may be the echo of an older save of ours) and makes sure
   * it is saved; the core merges it with any text that arrived from elsewhere since, and the answer
   * brings the merge back. Otherwise the editor shows the incoming text.
   */
  private adoptFromCore(incoming: Note): void {
    const { note, editorText } = this.m_state;
    const keepsTypedText = note !== null && incoming.content !== editorText && editorText !== this.m_baseText;
    this.setNote(incoming, { reminderInput: reminderInputFor(incoming) });
    if (!keepsTypedText) {
      this.m_baseText = incoming.content;
      this.setState({ editorText: incoming.content, saveState: this.m_pendingSave === null ? 'saved' : 'saving' });
    } else if (this.m_pendingSave === null && this.m_inFlightText !== editorText) {
      this.scheduleContentSave(editorText);
    }
  }

  private async sendContent(text: string): Promise<void> {
    const sequence = ++this.m_sentSaves;
    const base = this.m_baseText;
    this.m_inFlightText = text;
    let stored: Note | null = null;
    let saved = true;
    try {
      stored = await this.applyNoteUpdate(base !== null && base !== text ? { content: text, baseContent: base } : { content: text });
    } catch {
      saved = false;
    }
    if (this.m_disposed) return;
    if (stored !== null) {
      // Nothing typed since: the editor shows the stored text, with whatever arrived merged in.
      // Typed since: the next save starts from this one's text, so that it merges the same way.
      if (this.m_state.editorText === text) {
        this.m_baseText = stored.content;
        if (stored.content !== text) this.setState({ editorText: stored.content });
      } else {
        this.m_baseText = text;
      }
    }
    // Only the newest save decides the status, and only when no later one is scheduled.
    if (sequence !== this.m_sentSaves) return;
    this.m_inFlightText = null;
    if (this.m_pendingSave === null) this.setState({ saveState: saved ? 'saved' : 'error' });
  }

  private cancelPendingSave(): void {
    if (this.m_pendingSave === null) return;
    this.m_clock.clearTimeout(this.m_pendingSave);
    this.m_pendingSave = null;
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
