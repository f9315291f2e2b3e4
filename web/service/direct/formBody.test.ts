import { describe, expect, it } from 'vitest';
import { encodeForm } from './formBody';

describe('encodeForm', () => {
  it('gives multipart bytes that read back as the same fields and files', async () => {
    const form = new FormData();
    form.append(
      'file',
      new File([new Uint8Array([0, 13, 10, 255])], 'a "ramp".png', { type: 'image/png' }),
    );
    form.append('note', 'line one\r\nline two');
    form.append('bare', new Blob([new Uint8Array([7])]));
    const { body, contentType } = await encodeForm(form);

    const read = await new Response(body, { headers: { 'content-type': contentType } }).formData();
    const file = read.get('file') as File;
    expect(file.name).toBe('a "ramp".png');
    expect(file.type).toBe('image/png');
    expect([...new Uint8Array(await file.arrayBuffer())]).toEqual([0, 13, 10, 255]);
    expect(read.get('note')).toBe('line one\r\nline two');
    const bare = read.get('bare') as File;
    expect(bare.type).toBe('application/octet-stream');
    expect([...new Uint8Array(await bare.arrayBuffer())]).toEqual([7]);
  });
});
