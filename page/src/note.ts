/** A note as the core sends it (compact encoding: every member present, absent times as null). */
export interface Note {
  id: string;
  content: string;
  color: string;
  x: number;
  y: number;
  width: number;
  height: number;
  pinned: boolean;
  hidden: boolean;
  completed: boolean;
  reminderAt: number | null;
  reminderFiredAt: number | null;
  createdAt: number;
  updatedAt: number;
}

/** The members of a note the page may change; `id` is added by the sender. */
export interface NoteChanges {
  content?: string;
  color?: string;
  pinned?: boolean;
  hidden?: boolean;
  completed?: boolean;
  reminderAt?: number;
  clearReminder?: boolean;
  /** The stored text `content` was edited from: the core merges the two when its text changed since. */
  baseContent?: string;
}

export interface NoteUpdate extends NoteChanges {
  id: string;
}

/** Window placement in logical units, whole numbers. */
export interface WindowMetrics {
  id: string;
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface NoteColor {
  name: string;
  label: string;
}

export const NOTE_COLORS: readonly NoteColor[] = [
  { name: 'yellow', label: '黄色' },
  { name: 'mint', label: '薄荷绿' },
  { name: 'blue', label: '蓝色' },
  { name: 'rose', label: '粉色' },
];

export function hasReminder(note: Note): note is Note & { reminderAt: number } {
  return typeof note.reminderAt === 'number';
}

/** Where the editing area stood when the page settled: given back to the page that comes back in
 *  its place, so that it shows the part of the text its picture showed and takes keys at the caret. */
export interface EditorPlace {
  scrollTop: number;
  selectionStart: number;
  selectionEnd: number;
  backward: boolean;
}

/** What the page answers the shell before it keeps only a picture of it. */
export interface SettleAnswer {
  settled: boolean;
  place: EditorPlace | null;
}
