// The page's view of the native bridge. The shell defines it as `window.__VEXMAR__` before any
// page script runs; every request carries the shell's per-launch key inside it, so the page
// never sees or handles the key itself.

export interface NativeBridge {
  // Sends one request. Resolves with the answer's JSON value; rejects with the back end's error
  // text (a plain string), including the refusal "Command {id} not allowed by ACL".
  invoke(command: string, args: unknown): Promise<unknown>;
  // Registers a page callback that native code can call repeatedly (events, progress) and
  // answers its channel id, which is passed to the native side as an argument.
  registerCallback(handler: (payload: unknown) => void): number;
  unregisterCallback(id: number): void;
}

declare global {
  interface Window {
    __VEXMAR__?: NativeBridge;
  }
}

export const BRIDGE_MISSING_TEXT = "The native bridge is not available";

// Looked up on every call so a test can install a fake bridge after the module was imported.
export function nativeBridge(): NativeBridge | undefined {
  return (globalThis as { __VEXMAR__?: NativeBridge }).__VEXMAR__;
}
