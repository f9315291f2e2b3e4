// The narrow explorer's code, kept out of the entry script: a wide window never needs it, and a
// start in a narrow window loads it beside its first list read.
import { loadOnce } from '../lazyLoad';

export const loadNarrowExplorer = loadOnce(() => import('./NarrowExplorer'));
