// In-memory flags that several screens share: which of the big panels is open.
import { create } from 'zustand';

export interface UiFlags {
  settingsOpen: boolean;
  dataManagementOpen: boolean;
  trashOpen: boolean;
  historyOpen: boolean;
  setSettingsOpen: (open: boolean) => void;
  setDataManagementOpen: (open: boolean) => void;
  setTrashOpen: (open: boolean) => void;
  setHistoryOpen: (open: boolean) => void;
}

export const useUiFlags = create<UiFlags>()((set) => ({
  settingsOpen: false,
  dataManagementOpen: false,
  trashOpen: false,
  historyOpen: false,
  setSettingsOpen: (settingsOpen) => set({ settingsOpen }),
  setDataManagementOpen: (dataManagementOpen) => set({ dataManagementOpen }),
  setTrashOpen: (trashOpen) => set({ trashOpen }),
  setHistoryOpen: (historyOpen) => set({ historyOpen }),
}));
