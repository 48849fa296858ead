/** Toolbar icons: 16 px line icons with a 2.2 unit stroke. */
export const TOOLBAR_ICON = { size: 16, strokeWidth: 2.2 } as const;
