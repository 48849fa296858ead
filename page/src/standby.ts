declare global {
  interface Window {
    __pelloraStart?: () => void;
    __pelloraStartAsked?: boolean;
  }
}

/** Runs `start` once the page has its window. A page loaded ahead of need (`#standby`) waits for the
 *  shell's call to `__pelloraStart`; the shell may have called before this script ran (a page given its
 *  window while it still loads: the engine can report the load finished first), and then finds
 *  `__pelloraStartAsked` set. It starts once only. */
export function startWhenGiven(host: Window, start: () => void): void {
  if (host.location.hash !== '#standby' || host.__pelloraStartAsked) {
    delete host.__pelloraStartAsked;
    start();
    return;
  }
  host.__pelloraStart = () => {
    delete host.__pelloraStart;
    start();
  };
}
