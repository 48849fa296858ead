// The person's typing saved after a pause: one save scheduled at a time, the newest answered save
// deciding the status, and the stored text the typing was edited from sent along, so that the core
// merges it with a text that arrived meanwhile.
import type { Clock, TimerHandle } from './clock';
import type { Note } from './note';
import type { SaveState } from './status_text';

export const AUTOSAVE_DELAY_MS = 350;

/** What the autosave asks of its page. */
export interface AutosaveHost {
  editorText(): string;
  show(changes: { editorText?: string; saveState?: SaveState }): void;
  /** Stores the text, with the text it was edited from when they differ; the stored note, or null
   *  when there is no note to store it in. */
  store(content: string, baseContent: string | null): Promise<Note | null>;
  disposed(): boolean;
}

export class Autosave {
  private m_pendingSave: TimerHandle | null = null;
  private m_sentSaves = 0;
  // The text of the newest save still waiting for its answer.
  private m_inFlightText: string | null = null;
  // The stored text the editor's text was edited from: while they differ, the person's typing waits
  // to be saved, and a text that arrives meanwhile is merged with it by the core.
  private m_baseText: string | null = null;
  private m_lastSave: Promise<void> = Promise.resolve();

  constructor(
    private readonly m_host: AutosaveHost,
    private readonly m_clock: Clock,
  ) {}

  /** Nothing waits for the pause or for an answer. */
  get idle(): boolean {
    return this.m_pendingSave === null && this.m_inFlightText === null;
  }

  schedule(text: string): void {
    this.cancel();
    this.m_host.show({ saveState: 'saving' });
    this.m_pendingSave = this.m_clock.setTimeout(() => {
      this.m_pendingSave = null;
      this.m_lastSave = this.send(text);
    }, AUTOSAVE_DELAY_MS);
  }

  /** Sends at once what waits for the pause, and settles when the core has answered. */
  async flush(): Promise<void> {
    if (this.m_pendingSave !== null) {
      this.cancel();
      this.m_lastSave = this.send(this.m_host.editorText());
    }
    await this.m_lastSave;
  }

  cancel(): void {
    if (this.m_pendingSave === null) return;
    this.m_clock.clearTimeout(this.m_pendingSave);
    this.m_pendingSave = null;
  }

  /**
   * The core's text came (load answer or event), into a page that had a note before or not. While
   * the editor holds typing not yet saved, it keeps it (the incoming text may be the echo of an
   * older save of ours) and makes sure it is saved; the core merges it with any text that arrived
   * from elsewhere since, and the answer brings the merge back. Otherwise the editor shows the
   * incoming text.
   */
  takeStored(stored: string, hadNote: boolean): void {
    const editorText = this.m_host.editorText();
    const keepsTypedText = hadNote && stored !== editorText && editorText !== this.m_baseText;
    if (!keepsTypedText) {
      this.m_baseText = stored;
      this.m_host.show({ editorText: stored, saveState: this.m_pendingSave === null ? 'saved' : 'saving' });
    } else if (this.m_pendingSave === null && this.m_inFlightText !== editorText) {
      this.schedule(editorText);
    }
  }

  private async send(text: string): Promise<void> {
    const sequence = ++this.m_sentSaves;
    const base = this.m_baseText;
    this.m_inFlightText = text;
    let stored: Note | null = null;
    let saved = true;
    try {
      stored = await this.m_host.store(text, base !== null && base !== text ? base : null);
    } catch {
      saved = false;
    }
    if (this.m_host.disposed()) return;
    if (stored !== null) {
      // Nothing typed since: the editor shows the stored text, with whatever arrived merged in.
      // Typed since: the next save starts from this one's text, so that it merges the same way.
      if (this.m_host.editorText() === text) {
        this.m_baseText = stored.content;
        if (stored.content !== text) this.m_host.show({ editorText: stored.content });
      } else {
        this.m_baseText = text;
      }
    }
    // Only the newest save decides the status, and only when no later one is scheduled.
    if (sequence !== this.m_sentSaves) return;
    this.m_inFlightText = null;
    if (this.m_pendingSave === null) this.m_host.show({ saveState: saved ? 'saved' : 'error' });
  }
}
