"""Starts brevane.exe without --rescue-run under wine on an X display (xvfb-run) and
checks that the failure appears in a task dialog titled "Brevane", that closing it ends
the program with exit code 101, and that the same text goes to standard error.

    xvfb-run -a python3 dialog_test.py <brevane.exe> <wine prefix>
"""
import os
import pathlib
import subprocess
import sys
import time
import unittest

EXE, PREFIX = (pathlib.Path(sys.argv.pop(1)).resolve() for _ in range(2))
WINE = "/usr/lib/wine/wine64"
# The start failure of the Linux program's window, in its form: the thread and the place.
FAILURE = (b"thread 'main' failed at run_desktop: error while running Brevane: "
           b"this build has no desktop window; use --rescue-run\n")
# The bound of every wait: wine on a shared, busy machine. A wait ends once its condition holds.
PATIENCE = 120


def find_window(title, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = subprocess.run(["xdotool", "search", "--name", f"^{title}$"], capture_output=True, text=True)
        if found.stdout.split():
            return found.stdout.split()[0]
        time.sleep(0.5)
    return None


class DesktopMode(unittest.TestCase):
    def test_failure_shows_in_a_task_dialog(self):
        environment = dict(os.environ, WINEPREFIX=str(PREFIX), WINEDEBUG="-all")
        program = subprocess.Popen([WINE, str(EXE)], stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=environment)
        try:
            window = find_window("Brevane", PATIENCE)
            self.assertIsNotNone(window, "no window titled Brevane appeared")
            self.assertIsNone(program.poll(), "the program ended before the dialog was closed")
            # The window can show before its button takes keys: Return again until the program ends.
            deadline = time.monotonic() + PATIENCE
            while program.poll() is None and time.monotonic() < deadline:
                subprocess.run(["xdotool", "key", "--window", window, "Return"], capture_output=True)
                try:
                    program.wait(timeout=2)
                except subprocess.TimeoutExpired:
                    pass
            _, stderr = program.communicate(timeout=PATIENCE)
        finally:
            if program.poll() is None:
                program.kill()
        self.assertEqual(program.returncode, 101)
        self.assertIn(FAILURE, stderr)


if __name__ == "__main__":
    unittest.main()
