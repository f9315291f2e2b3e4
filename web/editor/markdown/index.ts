export { readMarkdown } from './read';
export { writeMarkdown } from './write';
