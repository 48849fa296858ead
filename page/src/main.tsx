import { render } from 'preact';
import { createBridge } from './bridge';
import { systemClock } from './clock';
import { NotePage } from './note_page';
import { NoteApp } from './view/note_app';
import './styles/note.css';

declare global {
  interface Window {
    __pelloraStart?: () => void;
  }
}

function start(): void {
  const root = document.getElementById('root');
  if (root) render(<NoteApp page={new NotePage(createBridge(window), systemClock)} />, root);
}

// Loaded ahead of need, the page has its script ready and starts once the shell has given it a
// window; it starts once only.
if (location.hash === '#standby') {
  window.__pelloraStart = () => {
    delete window.__pelloraStart;
    start();
  };
} else {
  start();
}
