// Questions to the user, answered in the one confirm host at the root of the workspace. A new
// question replaces the one on screen; the replaced caller's promise never settles.
import { useKitStore, type ConfirmOptions, type PromptOptions } from './kit-store';

let nextRequestId = 1;

function ask(
  options: ConfirmOptions,
  prompt: { initial: string; placeholder: string } | undefined,
): Promise<string | null> {
  return new Promise((resolve) => {
    const id = nextRequestId;
    nextRequestId += 1;
    useKitStore.setState({
      confirmRequest: {
        ...options,
        id,
        ...(prompt ? { prompt } : {}),
        settle: (result) => {
          if (useKitStore.getState().confirmRequest?.id === id) {
            useKitStore.setState({ confirmRequest: null });
          }
          resolve(result);
        },
      },
    });
  });
}

export async function confirm(options: ConfirmOptions): Promise<boolean> {
  return (await ask(options, undefined)) !== null;
}

/** Resolves with the confirmed text, trimmed, or null when the user cancels. */
export function prompt({
  initial,
  placeholder,
  ...options
}: PromptOptions): Promise<string | null> {
  return ask(options, { initial: initial ?? '', placeholder: placeholder ?? '' });
}
