// Support for private class fields as compiled code uses them: each field is a WeakMap
// from instance to value, so only code holding that map can read or write it.

export function __classPrivateFieldGet(receiver, state) {
  if (!state.has(receiver)) {
    throw new TypeError("Cannot read a private member of an object whose class did not declare it");
  }
  return state.get(receiver);
}

export function __classPrivateFieldSet(receiver, state, value) {
  if (!state.has(receiver)) {
    throw new TypeError("Cannot write a private member of an object whose class did not declare it");
  }
  state.set(receiver, value);
  return value;
}
