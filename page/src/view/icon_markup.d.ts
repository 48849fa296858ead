declare module 'virtual:icon-markup' {
  const markup: Record<import('../../plugins/icon_markup.ts').IconName, string>;
  export default markup;
}
