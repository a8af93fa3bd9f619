// The command bridge. `invoke` hands a command and its arguments to the shell's bridge
// object and settles with the command's reply: it resolves with the reply's value or
// rejects with the error text itself, never with an Error object.
import { __classPrivateFieldGet, __classPrivateFieldSet } from "./external/tslib/tslib.es6.js";

var _Channel_bridge;

// Holds the bridge object that the shell installed at document start in a private field,
// so that page code cannot swap it out afterwards.
class Channel {
  constructor(bridge) {
    _Channel_bridge.set(this, void 0);
    __classPrivateFieldSet(this, _Channel_bridge, bridge);
  }

  async post(cmd, args) {
    const bridge = __classPrivateFieldGet(this, _Channel_bridge);
    if (!bridge || typeof bridge.post !== "function") {
      throw "the shell's command bridge is missing";
    }
    let envelope;
    try {
      envelope = JSON.parse(await bridge.post(cmd, args));
    } catch (failure) {
      throw typeof failure === "string" ? failure : String(failure && failure.message || failure);
    }
    if (envelope === null || typeof envelope !== "object") {
      throw "the shell answered " + cmd + " with no reply";
    }
    if (envelope.ok === true) return envelope.value;
    throw typeof envelope.error === "string" ? envelope.error : String(envelope.error);
  }
}
_Channel_bridge = new WeakMap();

let channel;

export async function invoke(cmd, args = {}) {
  if (channel === undefined) channel = new Channel(globalThis.__brevane_bridge);
  return channel.post(cmd, args);
}
