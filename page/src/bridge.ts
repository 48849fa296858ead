// The only module that talks to the shell: core commands, shell operations for the page's own
// window, the core's events and the notification permission.
import type { EditorPlace, Note, NoteUpdate, SettleAnswer, WindowMetrics } from './note';
import type { PhysicalPlacement } from './window_metrics';

interface PelloraMessageHandler {
  postMessage(message: { name: string; args: object }): Promise<unknown>;
}

export type EventHandler = (payload: unknown) => void;

/** How long a save waits for keys the shell gave the page that have not reached it. */
export const KEYS_PATIENCE_MS = 500;

/** What the shell sends the page as its window moves, resizes or changes scale. */
export const PLACEMENT_EVENT = 'window-placement';

declare global {
  interface Window {
    webkit?: { messageHandlers?: { pellora?: PelloraMessageHandler } };
    __pelloraEvent?: (name: string, payload: unknown) => void;
    __pelloraSaveNow?: (keys?: number) => Promise<void>;
    __pelloraInputsTaken?: (keys: number, presses: number) => Promise<void>;
    __pelloraShown?: (place?: EditorPlace) => Promise<void>;
    __pelloraSettle?: () => Promise<SettleAnswer>;
    __pelloraFocusEditor?: () => void;
    __pelloraDrop?: (text: string) => void;
    __pelloraPress?: (name: string) => void;
  }
}

/** A rejected call; the message is the text the core or the shell answered with. */
export class BridgeError extends Error {
  override name = 'BridgeError';
}

export interface Bridge {
  getNote(id: string): Promise<Note>;
  updateNote(update: NoteUpdate): Promise<Note>;
  hideNote(id: string): Promise<void>;
  createNote(): Promise<Note>;
  sendNotesToBack(): Promise<void>;
  saveWindowMetrics(metrics: WindowMetrics): Promise<Note>;

  windowLabel(): Promise<string>;
  /** The window's outer position and size in physical pixels with its scale factor. */
  placement(): Promise<PhysicalPlacement>;
  startDragging(): Promise<void>;

  /** Subscribes at once; the returned function unsubscribes. */
  listen(event: string, handler: EventHandler): () => void;
  /** What the shell runs, and waits for, before it closes the window or the program ends. The shell
   *  says how many key presses it handed to the page since it showed: they are taken first. */
  onSaveRequest(save: () => Promise<void>): void;
  /** What the shell waits for before it shows a new view in place of the note's picture: the page
   *  has its note (or its error), its editing area where it rested, and has painted it. */
  onShownRequest(loaded: (place: EditorPlace | null) => Promise<void>): void;
  /** What the shell asks before it keeps only a picture of the page: settled when the page has saved
   *  everything and shows nothing that a picture would lose, and where its editing area stands. */
  onSettleRequest(settle: () => Promise<SettleAnswer>): void;
  /** Keys the user typed while the page loaded are handed to it once the editing area has the focus. */
  onFocusRequest(focus: () => void): void;
  /** Text or a link dropped on the note's picture, handed over once the page shows. */
  onDropRequest(drop: (text: string) => void): void;
  /** A button a screen reader pressed on the note's picture, by its accessible name, pressed once
   *  the page shows. */
  onPressRequest(press: (name: string) => void): void;

  isNotificationPermissionGranted(): Promise<boolean>;
  requestNotificationPermission(): Promise<string>;
}

function rejectionText(reason: unknown): string {
  if (reason instanceof Error) return reason.message;
  if (typeof reason === 'string') return reason;
  return String(reason);
}

/** Settles once the next frame has been painted: a task queued from a frame's callbacks runs only
 *  after that frame's rendering is done. */
function paintedFrame(host: Window): Promise<void> {
  return new Promise((resolve) => host.requestAnimationFrame(() => host.setTimeout(resolve, 0)));
}

export function createBridge(host: Window = window): Bridge {
  const handlers = new Map<string, Set<EventHandler>>();

  // What the shell held while the page came back reaches it after it has shown, keys and pointer
  // presses by two ways of the engine that keep no order between them: the shell hands one kind
  // over, and the next only once the page has taken as many as it handed over. A save asked for
  // meanwhile waits until the page has taken the keys.
  const taken = { keys: 0, presses: 0 };
  let waiters: { keys: number; presses: number; resolve: () => void }[] = [];
  function count(kind: keyof typeof taken): void {
    taken[kind] += 1;
    const due = waiters.filter((waiter) => waiter.keys <= taken.keys && waiter.presses <= taken.presses);
    waiters = waiters.filter((waiter) => !due.includes(waiter));
    // A key's text, or a press's caret, follows its event within the same task.
    for (const waiter of due) host.setTimeout(waiter.resolve, 0);
  }
  host.addEventListener('keydown', () => count('keys'), true);
  host.addEventListener('mousedown', () => count('presses'), true);
  host.addEventListener('mouseup', () => count('presses'), true);
  function inputsTaken(keys: number, presses: number): Promise<void> {
    if (keys <= taken.keys && presses <= taken.presses) return Promise.resolve();
    return new Promise((resolve) => waiters.push({ keys, presses, resolve }));
  }
  host.__pelloraInputsTaken = (keys, presses) => inputsTaken(keys, presses);

  // postMessage runs synchronously inside the call, so calls reach the shell in the order made.
  async function call<T>(name: string, args: object = {}): Promise<T> {
    const channel = host.webkit?.messageHandlers?.pellora;
    if (!channel) throw new BridgeError('the pellora message handler is not available');
    try {
      return (await channel.postMessage({ name, args })) as T;
    } catch (reason) {
      throw new BridgeError(rejectionText(reason));
    }
  }

  function ignoreFailure(promise: Promise<unknown>): void {
    promise.catch(() => undefined);
  }

  host.__pelloraEvent = (name, payload) => {
    for (const handler of [...(handlers.get(name) ?? [])]) handler(payload);
  };

  function listen(event: string, handler: EventHandler): () => void {
    let subscribers = handlers.get(event);
    if (!subscribers) {
      subscribers = new Set();
      handlers.set(event, subscribers);
      ignoreFailure(call('shell:event.listen', { event }));
    }
    subscribers.add(handler);
    return () => {
      if (!subscribers.delete(handler) || subscribers.size > 0) return;
      handlers.delete(event);
      ignoreFailure(call('shell:event.unlisten', { event }));
    };
  }

  // The placement is read every few seconds for as long as the page lives. Once asked for, the
  // shell sends it whenever it changes, so that reading it costs no call; until the first one
  // arrives, it is asked for.
  let sentPlacement: PhysicalPlacement | null = null;
  function placement(): Promise<PhysicalPlacement> {
    if (!handlers.has(PLACEMENT_EVENT)) {
      listen(PLACEMENT_EVENT, (payload) => {
        sentPlacement = payload as PhysicalPlacement;
      });
    }
    return sentPlacement ? Promise.resolve(sentPlacement) : call('shell:window.placement');
  }

  return {
    getNote: (id) => call('get_note', { id }),
    updateNote: (update) => call('update_note', { update }),
    hideNote: (id) => call('hide_note', { id }),
    createNote: () => call('create_note'),
    sendNotesToBack: () => call('send_notes_to_back'),
    saveWindowMetrics: (metrics) => call('save_window_metrics', { metrics }),

    windowLabel: () => call('shell:window.label'),
    placement,
    startDragging: () => call('shell:window.start_dragging'),

    listen,
    onSaveRequest: (save) => {
      host.__pelloraSaveNow = async (keys = 0) => {
        // A key the shell counted that never comes must not cost the text before it: the shell
        // gives a save one second.
        await Promise.race([inputsTaken(keys, 0), new Promise((resolve) => host.setTimeout(resolve, KEYS_PATIENCE_MS))]);
        await save();
      };
    },
    onShownRequest: (loaded) => {
      host.__pelloraShown = async (place) => {
        taken.keys = 0;
        taken.presses = 0;
        await loaded(place ?? null);
        await paintedFrame(host);
      };
    },
    onSettleRequest: (settle) => {
      host.__pelloraSettle = settle;
    },
    onFocusRequest: (focus) => {
      host.__pelloraFocusEditor = focus;
    },
    onDropRequest: (drop) => {
      host.__pelloraDrop = drop;
    },
    onPressRequest: (press) => {
      host.__pelloraPress = press;
    },

    isNotificationPermissionGranted: () => call('shell:notification.is_permission_granted'),
    requestNotificationPermission: () => call('shell:notification.request_permission'),
  };
}
