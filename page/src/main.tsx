import { render } from 'preact';
import { createBridge } from './bridge';
import { systemClock } from './clock';
import { NotePage } from './note_page';
import { startWhenGiven } from './standby';
import { NoteApp } from './view/note_app';
import './styles/note.css';

function start(): void {
  const root = document.getElementById('root');
  if (root) render(<NoteApp page={new NotePage(createBridge(window), systemClock)} />, root);
}

startWhenGiven(window, start);
