// The viewer in real Chromium: what it draws, and that hostile Markdown runs nothing and
// fetches nothing from outside but plain images. Every payload would set window.__pwned if it
// ran; the first case shows that the flag does catch a payload the page runs.
import { act, cleanup, render, waitFor } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { themePreference } from '../../prefs/preferences';
import { MarkdownView } from '../MarkdownView';
import { loaded } from './libraries';

declare global {
  interface Window {
    __pwned?: unknown;
  }
}

async function view(content: string): Promise<HTMLElement> {
  const { container } = render(<MarkdownView content={content} />);
  await waitFor(
    () => {
      const body = container.querySelector('.markdown-body:not([aria-busy])');
      if (!body) throw new Error('still loading the renderer');
    },
    { timeout: 15000 },
  );
  return container.querySelector('.markdown-body') as HTMLElement;
}

/** Waits until math, code and diagrams of the content are drawn. */
async function settled(body: HTMLElement): Promise<void> {
  await waitFor(
    () => {
      if (body.querySelector('code.language-math, .mermaid-pending')) throw new Error('drawing');
      if (body.querySelector('pre > code.hljs') && !loaded.highlight) throw new Error('code');
    },
    { timeout: 15000 },
  );
}

const outsideFetches = () =>
  performance
    .getEntriesByType('resource')
    .map((entry) => entry.name)
    .filter((name) => name.includes('evil.example'));

beforeAll(() => {
  themePreference.set('light');
});

afterEach(() => {
  cleanup();
  delete window.__pwned;
});

it('the flag catches a payload that the page does run', async () => {
  const probe = document.createElement('div');
  document.body.append(probe);
  probe.innerHTML = '<img src="data:," onerror="window.__pwned = 1">';
  await waitFor(() => expect(window.__pwned).toBe(1));
  probe.remove();
});

describe('hostile Markdown runs nothing', () => {
  it.each([
    ['a script tag', '<script>window.__pwned = 1</script>'],
    ['an image with onerror', '<img src="x" onerror="window.__pwned = 1">'],
    ['an inline handler', 'text <b onmouseover="window.__pwned = 1">bold</b>'],
    ['an SVG with script', '<svg><script>window.__pwned = 1</script></svg>'],
    ['an SVG onload', '<svg onload="window.__pwned = 1"></svg>'],
    ['an iframe', '<iframe src="https://evil.example/frame"></iframe>'],
    ['a raw javascript link', '<a href="javascript:window.__pwned = 1">x</a>'],
    ['a javascript link', '[x](javascript:window.__pwned=1)'],
    ['a mixed-case javascript link', '[x](JaVaScRiPt:window.__pwned=1)'],
    ['an entity-obfuscated link', '[x](&#106;avascript&#x3A;window.__pwned=1)'],
    ['a named-entity link', '[x](javascript&colon;window.__pwned=1)'],
    ['a tab inside the scheme', '[x](<java&#9;script:window.__pwned=1>)'],
    ['a leading space before the scheme', '[x](< javascript:window.__pwned=1>)'],
    [
      'a data:text/html link',
      '[x](data:text/html;base64,PHNjcmlwdD53aW5kb3cuX19wd25lZD0xPC9zY3JpcHQ+)',
    ],
    ['a vbscript link', '[x](vbscript:msgbox)'],
    ['a javascript autolink', '<javascript:window.__pwned=1>'],
    ['a javascript reference link', '[x][r]\n\n[r]: javascript:window.__pwned=1'],
    ['a javascript image', '![x](javascript:window.__pwned=1)'],
    ['an SVG data image', '![x](data:image/svg+xml,%3Csvg%20onload%3D%22window.__pwned%3D1%22%3E)'],
    ['KaTeX \\href', '$\\href{javascript:window.__pwned=1}{click}$'],
    ['KaTeX \\url', '$\\url{javascript:window.__pwned=1}$'],
    ['KaTeX \\htmlClass', '$\\htmlClass{x}{y}$ $\\htmlId{pwn}{y}$'],
    ['KaTeX \\htmlData', '$\\htmlData{onerror=window.__pwned=1}{y}$'],
    ['KaTeX \\htmlStyle', '$\\htmlStyle{background:url(https://evil.example/k.png)}{y}$'],
    ['KaTeX \\includegraphics', '$\\includegraphics{https://evil.example/g.png}$'],
    [
      'Mermaid click callbacks',
      '```mermaid\nflowchart LR\n  A-->B\n  click A call pwn()\n  click B href "javascript:window.__pwned=1"\n```',
    ],
    [
      'Mermaid HTML labels',
      '```mermaid\nflowchart LR\n  A["<img src=x onerror=window.__pwned=1>"]-->B["<b onmouseover=window.__pwned=1>b</b>"]\n```',
    ],
    [
      'Mermaid styles with outside URLs',
      '```mermaid\nflowchart LR\n  A-->B\n  style A fill:url(https://evil.example/m.png)\n```',
    ],
    [
      'Mermaid directives that ask for loose security',
      '%%{init: {"securityLevel": "loose"}}%%\n```mermaid\n%%{init: {"securityLevel": "loose", "flowchart": {"htmlLabels": true}}}%%\nflowchart LR\n  A["<img src=x onerror=window.__pwned=1>"]-->B\n  click A call pwn()\n```',
    ],
  ])('%s', async (_, markdown) => {
    (window as unknown as { pwn: () => void }).pwn = () => (window.__pwned = 'callback');
    const body = await view(markdown);
    await settled(body);
    for (const element of Array.from(body.querySelectorAll('a, svg a'))) {
      const href = element.getAttribute('href') ?? element.getAttribute('xlink:href') ?? '';
      expect(href).toMatch(/^(?:$|#|https?:|mailto:)/i);
    }
    for (const element of Array.from(body.querySelectorAll('*'))) {
      for (const attribute of Array.from(element.attributes)) {
        expect(attribute.name.startsWith('on'), `${element.tagName} ${attribute.name}`).toBe(false);
      }
    }
    expect(body.querySelector('script, iframe, object, embed, [id="pwn"]')).toBeNull();
    // Nothing on the page points outside, so nothing can be fetched from there.
    for (const element of Array.from(body.querySelectorAll('*'))) {
      for (const attribute of Array.from(element.attributes)) {
        expect(attribute.value).not.toContain('evil.example');
      }
      if (element.localName === 'style') expect(element.textContent).not.toContain('evil.example');
    }
    for (const element of Array.from(body.querySelectorAll('img'))) {
      expect(element.getAttribute('src') ?? '').not.toMatch(/^(?:javascript|data):/i);
    }
    // Hover and click everything, as a reader would.
    for (const element of Array.from(body.querySelectorAll<HTMLElement>('*'))) {
      element.dispatchEvent(new MouseEvent('mouseover', { bubbles: true }));
      if (!(element instanceof HTMLAnchorElement) && element.closest('a') === null) {
        element.dispatchEvent(new MouseEvent('click', { bubbles: true }));
      }
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(window.__pwned).toBeUndefined();
    expect(outsideFetches()).toEqual([]);
  });
});

describe('what the viewer draws', () => {
  it('shows an empty note as an italic line', async () => {
    const body = await view('  \n ');
    expect(body.querySelector('em')?.textContent).toBe('Nothing to preview yet.');
  });

  it('shows an HTML tag of a paragraph as text and keeps relative links', async () => {
    const body = await view('a <b>bold</b> [rel](notes/x.md) [web](https://example.org/)');
    expect(body.textContent).toContain('a <b>bold</b>');
    expect(body.querySelector('b')).toBeNull();
    const links = Array.from(body.querySelectorAll('a')).map((a) => a.getAttribute('href'));
    expect(links).toEqual(['notes/x.md', 'https://example.org/']);
  });

  it('typesets inline, display and "math" block math, and marks math it cannot typeset', async () => {
    const body = await view(
      '$x^2$\n\n$$\n\\int_0^1 x\\,dx\n$$\n\n```math\na+b\n```\n\n$\\frac{1}{$',
    );
    await settled(body);
    expect(body.querySelectorAll('.katex-display .katex')).toHaveLength(2);
    expect(body.querySelectorAll(':not(.katex-display) > .katex')).toHaveLength(1);
    expect(body.querySelector('.katex-error')?.textContent).toBe('\\frac{1}{');
  });

  it('highlights named languages, leaves others plain with the class "hljs"', async () => {
    const body = await view(
      '```ts\nconst a = 1;\n```\n\n```cobol\nDISPLAY "HI".\n```\n\n```\nplain\n```',
    );
    await settled(body);
    const codes = Array.from(body.querySelectorAll('pre > code'));
    expect(codes.map((code) => code.classList.contains('hljs'))).toEqual([true, true, false]);
    await waitFor(() =>
      expect(codes[0]?.querySelector('.hljs-keyword')?.textContent).toBe('const'),
    );
    expect(codes[1]?.children).toHaveLength(0);
  });

  it('draws a diagram outside any pre, nothing for a blank one, an error for a broken one', async () => {
    const body = await view(
      '```mermaid\nflowchart LR\n  A-->B\n```\n\n```mermaid\n   \n```\n\n```mermaid\nflowchart LR\n  A-->\n```',
    );
    await settled(body);
    const diagram = body.querySelector('.mermaid');
    expect(diagram?.querySelector('svg')).not.toBeNull();
    expect(diagram?.closest('pre')).toBeNull();
    expect(body.querySelectorAll('.mermaid')).toHaveLength(1);
    expect(body.querySelector('pre.mermaid-error')?.textContent).toMatch(
      /^Mermaid error: Invalid Mermaid syntax\n\nflowchart LR/,
    );
    await waitFor(() => expect((diagram as HTMLElement).style.opacity).toBe('1'));
    expect(diagram?.querySelector('svg')?.getAttribute('viewBox')).toMatch(/^-?[\d.]+ /);
  });

  it('redraws a diagram in the dark theme', async () => {
    const body = await view('```mermaid\nflowchart LR\n  A-->B\n```');
    await settled(body);
    const light = body.querySelector('.mermaid svg')?.outerHTML;
    act(() => themePreference.set('dark'));
    await waitFor(() => expect(body.querySelector('.mermaid svg')?.outerHTML).not.toBe(light));
    act(() => themePreference.set('light'));
  });

  it('wraps tables to scroll sideways and sizes images by their width suffix', async () => {
    const body = await view(
      '| a | b |\n|---|---|\n| 1 | 2 |\n\n![pic](https://images.example/p.png#w=240)',
    );
    expect(body.querySelector('.markdown-table-wrap > table')).not.toBeNull();
    const image = body.querySelector('img');
    expect(image?.getAttribute('width')).toBe('240');
    expect(image?.getAttribute('src')).toBe('https://images.example/p.png');
  });
});
