// Sizes a drawn diagram to its own drawing: the SVG's view box is set to the bounding box of its
// first group plus a margin, and it scales to the column. The container stays invisible until
// that succeeds (or has been tried on 21 frames), and follows later changes of its children.
const MARGIN = 8;
const MAX_RETRIES = 20;

function fit(container: HTMLElement): boolean {
  const svg = container.querySelector('svg');
  const group = svg?.querySelector('g');
  if (!svg || !(group instanceof SVGGraphicsElement)) return false;
  const box = group.getBBox();
  if (!(box.width > 0) || !(box.height > 0)) return false;
  const width = Math.ceil(box.width + 2 * MARGIN);
  const height = Math.ceil(box.height + 2 * MARGIN);
  svg.setAttribute(
    'viewBox',
    `${box.x - MARGIN} ${box.y - MARGIN} ${box.width + 2 * MARGIN} ${box.height + 2 * MARGIN}`,
  );
  svg.removeAttribute('width');
  svg.removeAttribute('height');
  svg.setAttribute(
    'style',
    `width: 100%; max-width: ${width}px; height: auto; aspect-ratio: ${width} / ${height};`,
  );
  return true;
}

/** Starts fitting; returns the function that stops watching. */
export function fitDiagram(container: HTMLElement): () => void {
  let frame = 0;
  const attempt = (retriesLeft: number) => {
    cancelAnimationFrame(frame);
    observer.disconnect();
    const fitted = fit(container);
    observer.observe(container, { childList: true, subtree: true });
    if (fitted || retriesLeft === 0) {
      container.style.opacity = '1';
      return;
    }
    frame = requestAnimationFrame(() => attempt(retriesLeft - 1));
  };
  const observer = new MutationObserver(() => attempt(MAX_RETRIES));
  container.style.opacity = '0';
  attempt(MAX_RETRIES);
  return () => {
    cancelAnimationFrame(frame);
    observer.disconnect();
  };
}
