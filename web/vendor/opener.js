// Showing an item in the system file manager.
import { invoke } from "./core.js";

// Opens the item's containing folder with the item selected. Rejects with the shell's
// text when that fails; the item itself is never opened.
export async function revealItemInDir(path) {
  return invoke("plugin:opener|reveal_item_in_dir", { paths: [path] });
}
