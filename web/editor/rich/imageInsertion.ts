import type { Editor } from '@tiptap/core';
import { Fragment, Slice, type Node as PMNode } from '@tiptap/pm/model';
import { keepWidth, withoutWidth } from './imageWidth';

export type UploadImage = (
  file: File,
  onSuccess: (url: string) => void,
  onFailure: () => void,
) => void;

export function imageFilesOf(list: FileList | null | undefined): File[] {
  return [...(list ?? [])].filter((file) => file.type.startsWith('image/'));
}

function findImage(editor: Editor, localUrl: string): { node: PMNode; pos: number } | null {
  let found: { node: PMNode; pos: number } | null = null;
  editor.state.doc.descendants((node, pos) => {
    if (found !== null) return false;
    if (
      node.type.name === 'image' &&
      withoutWidth((node.attrs.src as string | null) ?? '') === localUrl
    ) {
      found = { node, pos };
    }
    return found === null;
  });
  return found;
}

/**
 * Inserts each file as an image shown from a local object URL, uploads it, and swaps in the
 * uploaded address when its upload ends (keeping a width set meanwhile), or takes the
 * picture out when the upload fails. An image removed meanwhile is left alone.
 */
export function insertImageFiles(editor: Editor, files: File[], upload: UploadImage): void {
  const imageType = editor.schema.nodes.image;
  if (imageType === undefined || files.length === 0) return;
  const uploads = files.map((file) => ({ file, localUrl: URL.createObjectURL(file) }));
  // One insertion for all, in order: an inserted image is selected and the next would replace it.
  const nodes = uploads.map(({ localUrl }) => imageType.create({ src: localUrl }));
  editor.view.dispatch(
    editor.state.tr.replaceSelection(new Slice(Fragment.from(nodes), 0, 0)).scrollIntoView(),
  );
  editor.commands.focus();
  for (const { file, localUrl } of uploads) {
    upload(
      file,
      (url) => {
        const image = editor.isDestroyed ? null : findImage(editor, localUrl);
        if (image !== null) {
          const src = keepWidth(url, (image.node.attrs.src as string | null) ?? '');
          editor.view.dispatch(editor.state.tr.setNodeAttribute(image.pos, 'src', src));
        }
        URL.revokeObjectURL(localUrl);
      },
      () => {
        const image = editor.isDestroyed ? null : findImage(editor, localUrl);
        if (image !== null) {
          editor.view.dispatch(editor.state.tr.delete(image.pos, image.pos + image.node.nodeSize));
        }
        URL.revokeObjectURL(localUrl);
      },
    );
  }
}
