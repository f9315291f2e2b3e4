// Diagram drawing, loaded with the diagram library only when a note has a "mermaid" block.
// The library is configured globally, so renders run one at a time: each sets its theme and
// draws before the next one starts.
import mermaid, { type MermaidConfig } from 'mermaid';
import { sanitizeSvg } from './sanitizeSvg';

export type DiagramResult = { svg: string } | { error: string };

const INVALID_SYNTAX = 'Invalid Mermaid syntax';

function configuration(dark: boolean): MermaidConfig {
  return {
    startOnLoad: false,
    securityLevel: 'strict',
    theme: dark ? 'dark' : 'default',
    // Labels as SVG text: no HTML from the diagram source enters the page.
    htmlLabels: false,
    flowchart: { htmlLabels: false },
    suppressErrorRendering: true,
  };
}

mermaid.initialize(configuration(false));

let queue: Promise<unknown> = Promise.resolve();

async function draw(source: string, dark: boolean): Promise<DiagramResult> {
  mermaid.initialize(configuration(dark));
  const id = `mermaid-${Math.random().toString(36).slice(2)}`;
  try {
    if ((await mermaid.parse(source, { suppressErrors: true })) === false) {
      return { error: INVALID_SYNTAX };
    }
    const { svg } = await mermaid.render(id, source);
    return { svg: sanitizeSvg(svg) };
  } catch (error) {
    return { error: error instanceof Error ? error.message : String(error) };
  } finally {
    document.getElementById(id)?.remove();
    document.getElementById(`d${id}`)?.remove();
  }
}

export function renderDiagram(source: string, dark: boolean): Promise<DiagramResult> {
  const result = queue.then(() => draw(source, dark));
  queue = result.catch(() => {});
  return result;
}
