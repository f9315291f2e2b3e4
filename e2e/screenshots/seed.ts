// The account every screenshot shows: a verified account on the running local authority with a
// few folders and notes in both languages, made through the note service's own API.
import {
  call,
  createAccount,
  createNote,
  createNotebook,
  fileForm,
  type Account,
} from '../note-service/noteClient';
import { EDITOR_TOUR_TITLE, editorTour } from './scenes/editor';
import { MARKDOWN_TOUR_TITLE, markdownTour, tourImage } from './scenes/viewer';

export const SEED_PASSWORD = 'correct horse battery';

export interface Seed {
  email: string;
  password: string;
  accountId: string;
  folders: Record<string, string>;
  notes: Record<string, string>;
}

const WELCOME = `# Welcome to KorvoNote

Notes live on this device first and sync when the service is reachable.

- **Markdown** notes show their source beside the page
- *Text* notes are formatted as you type

| Day | Plan |
| --- | --- |
| Mon | Draft the outline |
| Tue | Review with the team |
`;

const TRIP = `# 京都三日游

1. 第一天：清水寺、二年坂
2. 第二天：岚山竹林
3. 第三天：伏见稻荷大社

> 记得提前预订酒店。
`;

export async function seedAccount(): Promise<Seed> {
  const account: Account = createAccount();
  const projects = await createNotebook(account, 'Projects');
  const launch = await createNotebook(account, 'Launch plan', projects.id);
  const reading = await createNotebook(account, 'Reading');
  const travel = await createNotebook(account, '旅行');
  const notes: Record<string, string> = {};
  const add = async (key: string, fields: Parameters<typeof createNote>[1]) => {
    notes[key] = (await createNote(account, fields)).id;
  };
  await add('welcome', { title: 'Welcome', contentMarkdown: WELCOME, format: 'md' });
  await add('meeting', {
    notebookId: projects.id,
    title: 'Weekly meeting',
    contentMarkdown: 'Agenda\n\n- Sync status\n- Release date\n- Open questions',
    format: 'txt',
  });
  await add('checklist', {
    notebookId: launch.id,
    title: 'Launch checklist',
    contentMarkdown: '- [x] Screenshots\n- [ ] Release notes\n- [ ] Announcement',
    format: 'md',
  });
  await add('books', {
    notebookId: reading.id,
    title: 'Books to read',
    contentMarkdown: '1. The Pragmatic Programmer\n2. A Philosophy of Software Design',
    format: 'md',
  });
  await add('trip', {
    notebookId: travel.id,
    title: '京都三日游',
    contentMarkdown: TRIP,
    format: 'md',
  });
  const image = await call(account.token, 'POST', '/upload', undefined, {
    rawBody: fileForm(tourImage(), 'ramp.bmp', 'image/bmp'),
  });
  if (image.status >= 300) throw new Error(`The seed image upload failed: ${image.text}`);
  await add('markdownTour', {
    title: MARKDOWN_TOUR_TITLE,
    contentMarkdown: markdownTour((image.json as { url: string }).url),
    format: 'md',
  });
  await add('editorTour', {
    title: EDITOR_TOUR_TITLE,
    contentMarkdown: editorTour((image.json as { url: string }).url),
    format: 'txt',
  });
  await add('ideas', {
    title: 'Ideas',
    contentMarkdown: 'A quiet place for loose thoughts.',
    format: 'txt',
  });
  return {
    email: account.email,
    password: SEED_PASSWORD,
    accountId: account.id,
    folders: { projects: projects.id, launch: launch.id, reading: reading.id, travel: travel.id },
    notes,
  };
}
