import type { Note } from '../src/note';

export function makeNote(changes?: Partial<Note>): Note;
