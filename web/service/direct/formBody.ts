// A form as the multipart bytes a request carries, read entry by entry. WebKit cannot read a
// FormData that holds a Blob into bytes ("Unable to read form data blob") though it reads the
// Blob itself, so an image upload through a Direct session failed in the desktop host.

export interface EncodedForm {
  body: Uint8Array<ArrayBuffer>;
  contentType: string;
}

// Names and file names are quoted the way browsers quote them in a form submission.
const quoted = (text: string) =>
  `"${text.replace(/\r/g, '%0D').replace(/\n/g, '%0A').replace(/"/g, '%22')}"`;

export async function encodeForm(form: FormData): Promise<EncodedForm> {
  const boundary = `----KorvoForm${crypto.randomUUID().replace(/-/g, '')}`;
  const encoder = new TextEncoder();
  const parts: Uint8Array[] = [];
  for (const [name, value] of form) {
    const file = typeof value === 'string' ? null : value;
    const head = file
      ? `Content-Disposition: form-data; name=${quoted(name)}; filename=${quoted(file.name)}\r\n` +
        `Content-Type: ${file.type || 'application/octet-stream'}`
      : `Content-Disposition: form-data; name=${quoted(name)}`;
    parts.push(encoder.encode(`--${boundary}\r\n${head}\r\n\r\n`));
    parts.push(file ? new Uint8Array(await file.arrayBuffer()) : encoder.encode(value as string));
    parts.push(encoder.encode('\r\n'));
  }
  parts.push(encoder.encode(`--${boundary}--\r\n`));
  const body = new Uint8Array(parts.reduce((size, part) => size + part.length, 0));
  let at = 0;
  for (const part of parts) {
    body.set(part, at);
    at += part.length;
  }
  return { body, contentType: `multipart/form-data; boundary=${boundary}` };
}
