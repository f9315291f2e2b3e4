// The signed-in workspace: the desktop layout from 768 pixels up, the narrow one below.
import { WorkspacePlaceholder } from './WorkspacePlaceholder';

export function Workspace({ wide }: { wide: boolean }) {
  return <WorkspacePlaceholder wide={wide} />;
}
