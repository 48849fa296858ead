import { useLayoutEffect, useState } from 'preact/hooks';
import type { NotePage, PageState } from '../note_page';

export function usePageState(page: NotePage): PageState {
  const [state, setState] = useState(page.state);
  // Before the first paint, like the page's start, so that no change can come unheard.
  useLayoutEffect(() => {
    setState(page.state);
    return page.subscribe(() => setState(page.state));
  }, [page]);
  return state;
}
