// The workspace's outline glyphs, drawn on a 24 x 24 grid for a 2-pixel round stroke.
import type { ReactElement } from 'react';

const FOLDER =
  'M3.5 7A1.5 1.5 0 0 1 5 5.5h4.2l2 2.2H19a1.5 1.5 0 0 1 1.5 1.5v8.8a1.5 1.5 0 0 1-1.5 1.5H5a1.5 1.5 0 0 1-1.5-1.5z';
const FILE =
  'M14 3.5H7A1.5 1.5 0 0 0 5.5 5v14A1.5 1.5 0 0 0 7 20.5h10a1.5 1.5 0 0 0 1.5-1.5V8zM14 3.5V8h4.5';
const FRAME = 'M5.5 4.5h13a2 2 0 0 1 2 2v11a2 2 0 0 1-2 2h-13a2 2 0 0 1-2-2v-11a2 2 0 0 1 2-2z';
const CLOCK_FACE = 'M3.5 12a8.5 8.5 0 1 0 2.5-6';

export const glyphs = {
  plus: <path d="M12 5v14M5 12h14" />,
  close: <path d="M6.5 6.5l11 11M17.5 6.5l-11 11" />,
  search: <path d="M4.5 11a6.5 6.5 0 1 0 13 0a6.5 6.5 0 1 0-13 0M15.8 15.8l4.2 4.2" />,
  bin: (
    <path d="M4 7h16M9.5 7V4.5h5V7M6 7l1 12.4A1.6 1.6 0 0 0 8.6 21h6.8a1.6 1.6 0 0 0 1.6-1.6L18 7M10 11v6M14 11v6" />
  ),
  signOut: (
    <path d="M10 4H6.5A1.5 1.5 0 0 0 5 5.5v13A1.5 1.5 0 0 0 6.5 20H10M14.5 8l4 4-4 4M18.5 12H9.5" />
  ),
  pencil: <path d="M15.5 4.5l4 4L9 19l-5 1 1-5zM13.5 6.5l4 4" />,
  edit: (
    <path d="M11 4.5H6A1.5 1.5 0 0 0 4.5 6v12A1.5 1.5 0 0 0 6 19.5h12a1.5 1.5 0 0 0 1.5-1.5v-5M17.5 3.5l3 3-8.5 8.5-4 1 1-4z" />
  ),
  splitColumns: <path d={`${FRAME}M12 4.5v15`} />,
  eye: (
    <path d="M2.5 12S6 5.5 12 5.5 21.5 12 21.5 12 18 18.5 12 18.5 2.5 12 2.5 12zM9.2 12a2.8 2.8 0 1 0 5.6 0a2.8 2.8 0 1 0-5.6 0" />
  ),
  sun: (
    <path d="M8 12a4 4 0 1 0 8 0a4 4 0 1 0-8 0M12 2.5v2M12 19.5v2M2.5 12h2M19.5 12h2M5.3 5.3l1.4 1.4M17.3 17.3l1.4 1.4M5.3 18.7l1.4-1.4M17.3 6.7l1.4-1.4" />
  ),
  moon: <path d="M19.5 14.5A7.5 7.5 0 0 1 9.5 4.5a7.5 7.5 0 1 0 10 10z" />,
  gear: (
    <path d="M18.7 12.9L20.7 14.3L19.8 16.6L17.4 16.1L16.1 17.4L16.6 19.8L14.3 20.7L12.9 18.7L11.1 18.7L9.7 20.7L7.4 19.8L7.9 17.4L6.6 16.1L4.2 16.6L3.3 14.3L5.3 12.9L5.3 11.1L3.3 9.7L4.2 7.4L6.6 7.9L7.9 6.6L7.4 4.2L9.7 3.3L11.1 5.3L12.9 5.3L14.3 3.3L16.6 4.2L16.1 6.6L17.4 7.9L19.8 7.4L20.7 9.7L18.7 11.1zM9.5 12a2.5 2.5 0 1 0 5 0a2.5 2.5 0 1 0-5 0" />
  ),
  globe: (
    <path d="M3 12a9 9 0 1 0 18 0a9 9 0 1 0-18 0M3 12h18M12 3c2.5 2.6 3.8 5.6 3.8 9s-1.3 6.4-3.8 9c-2.5-2.6-3.8-5.6-3.8-9S9.5 5.6 12 3z" />
  ),
  chevronLeft: <path d="M14.5 6l-6 6 6 6" />,
  chevronRight: <path d="M9.5 6l6 6-6 6" />,
  chevronDown: <path d="M6 9.5l6 6 6-6" />,
  arrowLeft: <path d="M19 12H5M11 6l-6 6 6 6" />,
  enterFullscreen: <path d="M4 9V4h5M20 9V4h-5M4 15v5h5M20 15v5h-5" />,
  leaveFullscreen: <path d="M9 4v5H4M15 4v5h5M9 20v-5H4M15 20v-5h5" />,
  download: <path d="M12 4v11M7 10.5l5 5 5-5M5 19.5h14" />,
  textStyle: <path d="M4 7V5h11v2M9.5 5v14M7.5 19h4M14 12.5v-1h6.5v1M17.25 11.5V19M16 19h2.5" />,
  bold: <path d="M7 5h6a3.5 3.5 0 0 1 0 7H7zM7 12h7a3.5 3.5 0 0 1 0 7H7z" />,
  italic: <path d="M10 5h8M6 19h8M14 5l-4 14" />,
  strikethrough: (
    <path d="M4 12h16M16.5 7.5C16 5.8 14.3 5 12 5 9.2 5 7.5 6.3 7.5 8.3c0 1.5 1 2.6 3 3.2M8 16c.4 2 2 3 4.2 3 2.8 0 4.5-1.3 4.5-3.3 0-.8-.2-1.4-.7-2" />
  ),
  inlineCode: <path d="M9 7l-5 5 5 5M15 7l5 5-5 5" />,
  codeBlock: <path d={`${FRAME}M9.5 10l-2 2 2 2M14.5 10l2 2-2 2`} />,
  quote: <path d="M5 18c2.5-.6 4-2.6 4-5.6V7H5v5h4M15 18c2.5-.6 4-2.6 4-5.6V7h-4v5h4" />,
  bulletList: <path d="M4.5 6.5h.01M4.5 12h.01M4.5 17.5h.01M9 6.5h11M9 12h11M9 17.5h11" />,
  numberedList: (
    <path d="M10 6.5h10M10 12h10M10 17.5h10M4 5.5l1.5-1.5v5.5M3.8 14.2a1.7 1.7 0 0 1 3.3.4c0 1.4-3.3 2.4-3.3 4.4h3.4" />
  ),
  checklist: <path d="M3.5 6l2 2 3.5-3.5M3.5 15.5l2 2 3.5-3.5M12 6.5h8.5M12 16h8.5" />,
  link: (
    <path d="M10 14a4 4 0 0 0 5.7 0l3-3a4 4 0 0 0-5.7-5.7l-1 1M14 10a4 4 0 0 0-5.7 0l-3 3a4 4 0 0 0 5.7 5.7l1-1" />
  ),
  image: (
    <path d={`${FRAME}M7.4 10a1.6 1.6 0 1 0 3.2 0a1.6 1.6 0 1 0-3.2 0M20.5 15.5l-4.5-4.5-9 8.5`} />
  ),
  table: <path d={`${FRAME}M3.5 9.5h17M3.5 14.5h17M9.5 9.5v10M14.5 9.5v10`} />,
  dots: (
    <path d="M5 12a1 1 0 1 0 2 0a1 1 0 1 0-2 0M11 12a1 1 0 1 0 2 0a1 1 0 1 0-2 0M17 12a1 1 0 1 0 2 0a1 1 0 1 0-2 0" />
  ),
  folder: <path d={FOLDER} />,
  folderPlus: <path d={`${FOLDER}M12 10.5v6M9 13.5h6`} />,
  folderUp: <path d={`${FOLDER}M12 16.5v-6M9.5 13l2.5-2.5 2.5 2.5`} />,
  home: <path d="M4 11l8-6.5 8 6.5M6 9.5V19a1 1 0 0 0 1 1h3.5v-5h3v5H17a1 1 0 0 0 1-1V9.5" />,
  textFile: <path d={`${FILE}M8.5 12.5h7M8.5 16h5`} />,
  markdownFile: <path d={`${FILE}M9 13h6.5M8.5 16.5H15M11.2 10.8l-1 7.5M14.2 10.8l-1 7.5`} />,
  listCheck: <path d="M4 6.5h9M4 12h9M4 17.5h6M14.5 16.5l2.2 2.2 4-4.2" />,
  sortArrows: <path d="M8 4.5v15M4.5 8L8 4.5 11.5 8M16 19.5v-15M12.5 16l3.5 3.5 3.5-3.5" />,
  history: <path d={`${CLOCK_FACE}M3 4.5V9h4.5M12 7.5V12l3 2`} />,
  restore: <path d="M9 5L5 9l4 4M5 9h9.5a5 5 0 0 1 0 10H11" />,
  check: <path d="M5 12.5l4.5 4.5L19 7.5" />,
  move: <path d="M12 3v18M3 12h18M9 6l3-3 3 3M9 18l3 3 3-3M6 9l-3 3 3 3M18 9l3 3-3 3" />,
} satisfies Record<string, ReactElement>;

export type IconName = keyof typeof glyphs;
