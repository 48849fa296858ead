declare module 'virtual:icon-markup' {
  const markup: Record<'gripHorizontal' | 'plus' | 'pin' | 'bell' | 'eyeOff' | 'check' | 'close', string>;
  export default markup;
}
