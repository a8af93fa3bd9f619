#!/usr/bin/python3
"""What a running program shows, asked of its accessibility tree (AT-SPI) as a screen
reader asks it: the window test finds the page's controls and blocks, and the choosers'
typed fields, wherever the page and GTK lay them out.

  accessible.py <pid>

reads questions from standard input, one a line, fields separated by tabs, and answers
each with one line, "found<TAB>answer" or "none<TAB>what it saw":

  place<TAB><window title><TAB><role><TAB><text>
      in the program's window of that title, the innermost shown object of that role
      (AT-SPI's role name: "push button", "section") whose name is <text> or whose text
      holds it (a block's text holds its children's); answers its place on the screen and
      whether it takes input: "<x> <y> <width> <height> enabled|disabled"
  focused-field<TAB><window title>
      the text of the editable field of that window that has the keyboard focus

One client asks for the whole run: a new client is first sent every object the program
has ever shown, and GTK complains on standard error about those of a closed chooser."""
import os
import sys

# Every answer is asked of the program when the question comes, never of a copy kept here.
os.environ["ATSPI_NO_CACHE"] = "1"

import gi  # noqa: E402

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

# The tree is the program's to build: its walk is bounded. A file list (the chooser's) is
# not walked into: nothing sought is inside one, and it can hold thousands of rows.
MAX_DEPTH = 64
MAX_OBJECTS = 20_000
NOT_ENTERED = {Atspi.Role.TABLE, Atspi.Role.TREE_TABLE, Atspi.Role.TREE, Atspi.Role.LIST}
# A program slowed down by a sanitizer on a busy machine answers late: a question that
# has no answer within this is answered "none", and its step asks again.
CALL_TIMEOUT_MS = 20_000


def children(node):
    found = (node.get_child_at_index(i) for i in range(node.get_child_count()))
    return [child for child in found if child is not None]


def window(pid, title):
    for app in children(Atspi.get_desktop(0)):
        if app.get_process_id() == pid:
            return next((top for top in children(app) if top.get_name() == title), None)
    return None


def objects(root):
    """Every object under root and its depth, in the order a reader reads them."""
    stack, seen = [(root, 0)], 0
    while stack and seen < MAX_OBJECTS:
        node, depth = stack.pop()
        seen += 1
        yield node, depth
        if depth < MAX_DEPTH and node.get_role() not in NOT_ENTERED:
            stack.extend((child, depth + 1) for child in reversed(children(node)))


def own_text(node):
    if "Text" not in node.get_interfaces():
        return ""
    return Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node))


def is_shown(node):
    states = node.get_state_set()
    return states.contains(Atspi.StateType.SHOWING) and states.contains(Atspi.StateType.VISIBLE)


def place(top, role, wanted):
    matches = [
        (depth, node)
        for node, depth in objects(top)
        if node.get_role_name() == role and (node.get_name() == wanted or wanted in own_text(node)) and is_shown(node)
    ]
    if not matches:
        return None, f'no {role} "{wanted}" is shown'
    node = max(matches, key=lambda match: match[0])[1]
    box = node.get_extents(Atspi.CoordType.SCREEN)
    enabled = node.get_state_set().contains(Atspi.StateType.ENABLED)
    return f"{box.x} {box.y} {box.width} {box.height} {'enabled' if enabled else 'disabled'}", None


def focused_field(top):
    for node, _ in objects(top):
        states = node.get_state_set()
        if states.contains(Atspi.StateType.FOCUSED) and states.contains(Atspi.StateType.EDITABLE) and is_shown(node):
            return own_text(node), None
    return None, "no editable field has the focus"


QUESTIONS = {"place": (place, 3), "focused-field": (focused_field, 1)}


def answer(pid, line):
    fields = line.rstrip("\n").split("\t")
    if fields[0] not in QUESTIONS or len(fields) != QUESTIONS[fields[0]][1] + 1:
        return None, f"not a question: {line!r}"
    ask, _ = QUESTIONS[fields[0]]
    try:
        top = window(pid, fields[1])
        if top is None:
            return None, f'no window "{fields[1]}" is shown to assistive technologies'
        return ask(top, *fields[2:])
    except GLib.Error as error:  # the tree changed under the walk, or the program was slow
        return None, f"the accessibility tree could not be read: {error.message}"


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    Atspi.set_timeout(CALL_TIMEOUT_MS, CALL_TIMEOUT_MS)
    events = GLib.MainContext.default()
    for line in sys.stdin:
        while events.pending():  # the signals that came meanwhile, so they pile up nowhere
            events.iteration(False)
        found, seen = answer(int(argv[1]), line)
        reply = f"found\t{found}" if found is not None else f"none\t{seen}"
        print(reply.replace("\n", " "), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
