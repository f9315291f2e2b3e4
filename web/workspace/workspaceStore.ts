// The workspace state every pane shares, so that both layouts stay in step when the window
// crosses the breakpoint. Kept in memory only; the persisted widths are preferences.
import { create } from 'zustand';

export type RailView = 'recent' | 'files' | 'search' | 'trash';
export type ExplorerMode = 'recent' | 'files';
export type ViewMode = 'edit' | 'split' | 'preview';
export type MobilePane = 'notes' | 'editor';

export interface WorkspaceValues {
  selectedNoteId: string | null;
  freshNoteId: string | null;
  railView: RailView;
  explorerMode: ExplorerMode;
  listHidden: boolean;
  currentFolderId: string | null;
  searchText: string;
  searchOpen: boolean;
  fullscreen: boolean;
  viewMode: ViewMode;
  mobilePane: MobilePane;
}

export interface WorkspaceState extends WorkspaceValues {
  set(values: Partial<WorkspaceValues>): void;
}

export const WORKSPACE_DEFAULTS: WorkspaceValues = {
  selectedNoteId: null,
  freshNoteId: null,
  railView: 'recent',
  explorerMode: 'recent',
  listHidden: false,
  currentFolderId: null,
  searchText: '',
  searchOpen: false,
  fullscreen: false,
  viewMode: 'split',
  mobilePane: 'notes',
};

export const useWorkspace = create<WorkspaceState>()((set) => ({
  ...WORKSPACE_DEFAULTS,
  set: (values) => set(values),
}));
