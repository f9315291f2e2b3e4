// Development-only page that shows every kit component, for checking the look by eye in both
// themes and both languages. The production build has only index.html as its input.
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import '../../../assets/app.css';
import { installAppEffects } from '../../../prefs/app-effects';
import { Gallery } from './Gallery';

installAppEffects();
const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <StrictMode>
      <Gallery />
    </StrictMode>,
  );
}
