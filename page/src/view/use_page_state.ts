import { useEffect, useState } from 'preact/hooks';
import type { NotePage, PageState } from '../note_page';

export function usePageState(page: NotePage): PageState {
  const [state, setState] = useState(page.state);
  useEffect(() => {
    setState(page.state);
    return page.subscribe(() => setState(page.state));
  }, [page]);
  return state;
}
