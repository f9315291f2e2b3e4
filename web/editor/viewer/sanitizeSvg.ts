// A last pass over a diagram's SVG before it enters the page: whatever the diagram library let
// through, nothing in it may run script, navigate elsewhere or fetch from outside.
const REMOVED_ELEMENTS = 'script, iframe, object, embed, set, animate, animateMotion, meta, link';
const OUTSIDE_URL = /url\(\s*(?!['"]?#)[^)]*\)/gi;

function isLocalReference(value: string): boolean {
  return value.trim().startsWith('#');
}

export function sanitizeSvg(svg: string): string {
  const document = new DOMParser().parseFromString(svg, 'image/svg+xml');
  const root = document.documentElement;
  if (root.nodeName !== 'svg' || document.querySelector('parsererror')) return '';
  for (const element of Array.from(root.querySelectorAll(REMOVED_ELEMENTS))) element.remove();
  for (const element of [root, ...Array.from(root.querySelectorAll('*'))]) {
    for (const attribute of Array.from(element.attributes)) {
      const name = attribute.name.toLowerCase();
      if (name.startsWith('on')) element.removeAttribute(attribute.name);
      else if ((name === 'href' || name.endsWith(':href')) && !isLocalReference(attribute.value)) {
        element.removeAttribute(attribute.name);
      } else if (name === 'style' || name === 'src' || name === 'action') {
        if (name !== 'style') element.removeAttribute(attribute.name);
        else element.setAttribute('style', attribute.value.replace(OUTSIDE_URL, 'none'));
      }
    }
    if (element.localName === 'style' && element.textContent) {
      element.textContent = element.textContent
        .replace(/@import[^;]*;?/gi, '')
        .replace(OUTSIDE_URL, 'none');
    }
  }
  return new XMLSerializer().serializeToString(root);
}
