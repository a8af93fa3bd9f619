// The native file dialogs. Each resolves with null when the user cancels.
import { invoke } from "./core.js";

// options: title, multiple, directory, defaultPath, filters ([{name, extensions}]).
// Resolves with one path, or with a list of paths when `multiple` is true.
export async function open(options = {}) {
  return invoke("plugin:dialog|open", { options });
}

// options: title, defaultPath, filters. Resolves with the path the user confirmed.
export async function save(options = {}) {
  return invoke("plugin:dialog|save", { options });
}
