import type { NodeViewRenderer } from '@tiptap/core';
import type { Node as PMNode } from '@tiptap/pm/model';
import {
  imageWidthFromSrc,
  isPrivateUploadUrl,
  loadImageObjectUrl,
  resolveImageSrc,
} from '../../service/media';
import { draggedWidth, MIN_IMAGE_WIDTH, withoutWidth } from './imageWidth';

/**
 * The picture of an image node: shown from its resolved address (or from the local cache,
 * which also serves uploads that need the account's token), with a handle that resizes it.
 */
export const imageNodeView: NodeViewRenderer = ({ node: initial, editor, getPos }) => {
  let node: PMNode = initial;
  let objectUrl: string | undefined;
  let loadedFor = '';
  let removed = false;
  let resizing = false;

  const wrapper = document.createElement('div');
  wrapper.className = 'note-image';
  wrapper.contentEditable = 'false';
  const picture = document.createElement('img');
  picture.draggable = false;
  const handle = document.createElement('span');
  handle.className = 'note-image-handle';
  handle.setAttribute('aria-hidden', 'true');
  wrapper.append(picture, handle);

  const releaseObjectUrl = () => {
    if (objectUrl !== undefined) URL.revokeObjectURL(objectUrl);
    objectUrl = undefined;
  };

  const show = () => {
    const src = (node.attrs.src as string | null) ?? '';
    picture.alt = (node.attrs.alt as string | null) ?? '';
    const title = node.attrs.title as string | null;
    if (title) picture.title = title;
    else picture.removeAttribute('title');
    const width = imageWidthFromSrc(src);
    picture.style.width = width === undefined ? '' : `${width}px`;

    const resolved = resolveImageSrc(src);
    if (resolved === loadedFor) return;
    loadedFor = resolved;
    releaseObjectUrl();
    const first = resolved === '' || isPrivateUploadUrl(resolved) ? '' : resolved;
    if (first === '') picture.removeAttribute('src');
    else picture.src = first;
    if (resolved === '' || resolved.startsWith('blob:')) return;
    void loadImageObjectUrl(resolved).then((url) => {
      if (url === undefined) return;
      // A late answer for a source this node no longer shows is let go at once.
      if (removed || loadedFor !== resolved) {
        URL.revokeObjectURL(url);
        return;
      }
      releaseObjectUrl();
      objectUrl = url;
      picture.src = url;
    });
  };

  handle.addEventListener('pointerdown', (event) => {
    if (event.button !== 0 || !editor.isEditable) return;
    event.preventDefault();
    event.stopPropagation();
    resizing = true;
    const startX = event.clientX;
    const startWidth = picture.getBoundingClientRect().width;
    const previousCursor = document.body.style.cursor;
    document.body.style.cursor = 'nwse-resize';
    handle.setPointerCapture(event.pointerId);
    const move = (moved: PointerEvent) => {
      picture.style.width = `${draggedWidth(startWidth, moved.clientX - startX)}px`;
    };
    const release = () => {
      handle.removeEventListener('pointermove', move);
      handle.removeEventListener('pointerup', release);
      handle.removeEventListener('pointercancel', release);
      document.body.style.cursor = previousCursor;
      resizing = false;
      const width = Math.max(MIN_IMAGE_WIDTH, Math.round(picture.getBoundingClientRect().width));
      const position = getPos();
      if (typeof position !== 'number' || removed) return;
      const src = withoutWidth((node.attrs.src as string | null) ?? '') + `#w=${width}`;
      editor.view.dispatch(editor.state.tr.setNodeAttribute(position, 'src', src));
    };
    handle.addEventListener('pointermove', move);
    handle.addEventListener('pointerup', release);
    handle.addEventListener('pointercancel', release);
  });

  show();

  return {
    dom: wrapper,
    update: (next) => {
      if (next.type !== node.type) return false;
      node = next;
      // The picture follows the pointer while it is dragged; the document catches up on release.
      if (!resizing) show();
      return true;
    },
    selectNode: () => wrapper.classList.add('is-selected'),
    deselectNode: () => wrapper.classList.remove('is-selected'),
    stopEvent: (event) => event.target === handle,
    ignoreMutation: () => true,
    destroy: () => {
      removed = true;
      releaseObjectUrl();
    },
  };
};
