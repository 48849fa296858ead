// The note the page's tests open: one for the fake shell of the unit tests and the browser harness
// alike. Plain JavaScript, as the harness runs in Node without a TypeScript step.
export function makeNote(changes = {}) {
  return {
    id: 'n1',
    content: 'ab',
    color: 'yellow',
    x: 100,
    y: 100,
    width: 320,
    height: 260,
    pinned: false,
    hidden: false,
    completed: false,
    reminderAt: null,
    reminderFiredAt: null,
    createdAt: 1_700_000_000_000,
    updatedAt: 1_700_000_000_000,
    ...changes,
  };
}
