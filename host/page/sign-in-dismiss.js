// The close button the host lays over every page of the sign-in webview. It lives in a closed
// shadow root so the authority's page can neither reach nor restyle it; a click goes to the
// application's cancel address, which the host turns into "korvo-auth-cancelled".
/* global window, document */
(() => {
  'use strict';

  const ROOT = 'data-korvo-auth-dismiss-root';
  const SVG = 'http://www.w3.org/2000/svg';
  const STYLE = `
button {
  all: initial;
  box-sizing: border-box;
  width: 36px;
  height: 36px;
  display: flex;
  align-items: center;
  justify-content: center;
  border: 1px solid rgba(15, 23, 42, 0.14);
  border-radius: 999px;
  background: rgba(255, 255, 255, 0.94);
  box-shadow: 0 4px 16px rgba(15, 23, 42, 0.16);
  color: #273142;
  cursor: pointer;
  padding: 0;
}
button:hover { background: #ffffff; }
button:focus-visible { outline: 2px solid #2559c7; outline-offset: 2px; }
@media (prefers-color-scheme: dark) {
  button {
    border-color: rgba(255, 255, 255, 0.16);
    background: rgba(30, 35, 44, 0.94);
    color: #f3f5f8;
  }
  button:hover { background: #252b35; }
}`;

  function cross() {
    const svg = document.createElementNS(SVG, 'svg');
    svg.setAttribute('width', '16');
    svg.setAttribute('height', '16');
    svg.setAttribute('viewBox', '0 0 16 16');
    svg.setAttribute('fill', 'none');
    svg.setAttribute('stroke', 'currentColor');
    svg.setAttribute('stroke-width', '1.75');
    svg.setAttribute('stroke-linecap', 'round');
    svg.setAttribute('aria-hidden', 'true');
    const path = document.createElementNS(SVG, 'path');
    path.setAttribute('d', 'M3 3L13 13M13 3L3 13');
    svg.append(path);
    return svg;
  }

  function install() {
    // A same-document navigation keeps the button the page already has.
    if (document.querySelector(`[${ROOT}]`)) return;
    const container = document.createElement('div');
    container.setAttribute(ROOT, '');
    container.setAttribute(
      'style',
      'position:fixed;top:16px;right:16px;z-index:2147483647;width:36px;height:36px',
    );
    const shadow = container.attachShadow({ mode: 'closed' });
    const style = document.createElement('style');
    style.textContent = STYLE;
    const button = document.createElement('button');
    button.type = 'button';
    button.title = 'Close';
    button.setAttribute('aria-label', 'Close Account surface');
    button.append(cross());
    button.addEventListener('click', () => {
      window.location.href = 'app.korvonote://auth/cancel';
    });
    shadow.append(style, button);
    document.documentElement.append(container);
  }

  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', install, { once: true });
  } else {
    install();
  }
})();
