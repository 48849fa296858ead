import markup from 'virtual:icon-markup';

export type IconName = keyof typeof markup;

/** Inner HTML for an element that shows only the named icon. */
export function iconContent(name: IconName) {
  return { __html: markup[name] };
}
