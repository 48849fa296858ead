import { render } from 'preact';
import { createBridge } from './bridge';
import { systemClock } from './clock';
import { NotePage } from './note_page';
import { NoteApp } from './view/note_app';
import './styles/note.css';

const root = document.getElementById('root');
if (root) render(<NoteApp page={new NotePage(createBridge(window), systemClock)} />, root);
