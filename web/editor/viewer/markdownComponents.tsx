// How the viewer draws the elements whose look or behaviour is its own: diagrams instead of
// "mermaid" code blocks, tables that scroll sideways, and images through the media store.
import type { Components } from 'react-markdown';
import type { Element } from 'hast';
import { MarkdownImage } from './MarkdownImage';
import { MermaidDiagram } from './MermaidDiagram';

const MERMAID_CLASS = /(?:^|\s)language-(\w+)/;

function isMermaidClass(className: string | undefined): boolean {
  return MERMAID_CLASS.exec(className ?? '')?.[1] === 'mermaid';
}

function isMermaidCode(node: Element | undefined): boolean {
  const first = node?.children[0];
  if (first?.type !== 'element' || first.tagName !== 'code') return false;
  const classes = first.properties.className;
  return Array.isArray(classes) && classes.includes('language-mermaid');
}

function textOf(children: React.ReactNode): string {
  if (typeof children === 'string') return children;
  if (Array.isArray(children)) return children.map(textOf).join('');
  return '';
}

export const markdownComponents: Components = {
  pre: ({ node, children }) => (isMermaidCode(node) ? <>{children}</> : <pre>{children}</pre>),
  code: ({ className, children }) =>
    isMermaidClass(className) ? (
      <MermaidDiagram chart={textOf(children)} />
    ) : (
      <code className={className}>{children}</code>
    ),
  table: ({ children }) => (
    <div className="markdown-table-wrap">
      <table>{children}</table>
    </div>
  ),
  img: ({ src, alt, title }) => (
    <MarkdownImage src={typeof src === 'string' ? src : ''} alt={alt ?? ''} title={title} />
  ),
};
