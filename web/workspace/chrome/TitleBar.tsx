// The title bar the page draws across the top of the frameless desktop window. The whole bar
// is the window's drag region: the host moves the window on a press anywhere on it except on
// its buttons, and toggles maximize on a double press.
import { useI18n } from '../../prefs/i18n';
import { WindowControls } from './WindowControls';

export const TITLE_BAR_HEIGHT = 40;

export function TitleBar() {
  const { appName } = useI18n();
  return (
    <header
      data-korvo-drag-region="deep"
      data-titlebar=""
      className="korvo-rail-surface flex h-10 w-full shrink-0 items-center pl-3 select-none"
    >
      <img
        src="/icon.png"
        alt=""
        width={30}
        height={30}
        draggable={false}
        className="pointer-events-none size-[30px] rounded-[24%] shadow-card"
      />
      <span
        translate="no"
        className="pointer-events-none ml-2 font-serif text-[15px] font-semibold tracking-tight text-ink"
      >
        {appName}
      </span>
      <div className="flex-1 self-stretch" />
      <WindowControls />
    </header>
  );
}
