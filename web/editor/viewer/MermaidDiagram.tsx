// A "mermaid" code block drawn as a diagram in the theme's colours. The diagram library loads
// with the first diagram; a source that does not draw shows its error above the source.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { useTheme } from '../../prefs/theme';
import { fitDiagram } from './fitDiagram';

type Drawn = { svg: string; error?: undefined } | { svg?: undefined; error: string };

export function MermaidDiagram({ chart }: { chart: string }) {
  const { isDark } = useTheme();
  const source = chart.trim();
  const [drawn, setDrawn] = useState<{ for: string; result: Drawn }>();
  const key = `${isDark ? 'dark' : 'light'}\u0000${source}`;

  useEffect(() => {
    if (source === '') return;
    let wanted = true;
    import('./mermaidRender')
      .then(({ renderDiagram }) => renderDiagram(source, isDark))
      .catch((error: unknown) => ({
        error: error instanceof Error ? error.message : String(error),
      }))
      .then((result) => {
        if (wanted) setDrawn({ for: key, result });
      });
    return () => {
      wanted = false;
    };
  }, [source, isDark, key]);

  if (source === '') return null;
  const result = drawn?.for === key ? drawn.result : undefined;
  if (result?.error !== undefined) {
    return <pre className="mermaid-error">{`Mermaid error: ${result.error}\n\n${source}`}</pre>;
  }
  if (result?.svg !== undefined) return <DiagramSvg svg={result.svg} />;
  return <p className="mermaid-pending">Rendering diagram…</p>;
}

function DiagramSvg({ svg }: { svg: string }) {
  const container = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const element = container.current;
    return element ? fitDiagram(element) : undefined;
  }, [svg]);
  // The SVG comes from the diagram library in its strict mode and has been sanitised again.
  return <div ref={container} className="mermaid" dangerouslySetInnerHTML={{ __html: svg }} />;
}
