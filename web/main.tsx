import './assets/app.css';
import { boot } from './workspace/boot';

const container = document.getElementById('root');
if (container) void boot(container);
