"""Starts brevane.exe without --rescue-run under wine on an X display (xvfb-run) and
checks that the failure appears in a task dialog titled "Brevane", that closing it ends
the program with exit code 101, and that the same text goes to standard error.

    xvfb-run -a python3 dialog_test.py <brevane.exe> <wine prefix>

The prefix is this test's own, so it takes no turn with the command-line runs, and no
wine server of theirs, started without a display, can hold the desktop its window needs.
"""
import os
import pathlib
import subprocess
import sys
import time
import unittest

EXE, PREFIX = (pathlib.Path(sys.argv.pop(1)).resolve() for _ in range(2))
WINE = "/usr/lib/wine/wine64"
WINE_SERVER = "/usr/lib/wine/wineserver64"
# The start failure of the Linux program's window, in its form: the thread and the place.
FAILURE = (b"thread 'main' failed at run_desktop: error while running Brevane: "
           b"this build has no desktop window; use --rescue-run\n")
# The bound of every wait: wine on a shared, busy machine. A wait ends once its condition holds.
PATIENCE = 120
# wine's errors stay on (its notes on unfinished parts off): when no window shows, they say why.
ENVIRONMENT = dict(os.environ, WINEPREFIX=str(PREFIX), WINEDEBUG="fixme-all")


def setUpModule():
    # wine's own set-up (filling a new prefix, updating an old one) is over, and its server
    # gone, before the program starts: a program started during it can find no desktop in
    # time and show its window nowhere. It runs without a display, as the command-line runs
    # do. Ending a server first clears one left by a run cut short, whose desktop is on a
    # display that is gone.
    PREFIX.mkdir(parents=True, exist_ok=True)
    subprocess.run([WINE_SERVER, "--kill"], env=ENVIRONMENT)
    without_display = {name: value for name, value in ENVIRONMENT.items() if name != "DISPLAY"}
    # What it prints shows only when the test fails.
    subprocess.run([WINE, "wineboot", "--init"], env=without_display, timeout=600, check=True)
    subprocess.run([WINE_SERVER, "--wait"], env=ENVIRONMENT, timeout=600, check=True)


def tearDownModule():
    subprocess.run([WINE_SERVER, "--kill"], env=ENVIRONMENT)


def find_window(title, seconds, program):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline and program.poll() is None:
        found = subprocess.run(["xdotool", "search", "--name", f"^{title}$"], capture_output=True, text=True)
        if found.stdout.split():
            return found.stdout.split()[0]
        time.sleep(0.5)
    return None


def window_names():
    found = subprocess.run(["xdotool", "search", "--name", "."], capture_output=True, text=True)
    return [subprocess.run(["xdotool", "getwindowname", window], capture_output=True, text=True).stdout.strip()
            for window in found.stdout.split()]


class DesktopMode(unittest.TestCase):
    def test_failure_shows_in_a_task_dialog(self):
        program = subprocess.Popen([WINE, str(EXE)], stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=ENVIRONMENT)
        try:
            window = find_window("Brevane", PATIENCE, program)
            if window is None:
                ended = program.poll()
                shown = window_names()
                program.kill()
                self.fail(f"no window titled Brevane appeared; exit code {ended}; windows {shown}; "
                          f"wine said {program.communicate()[1][-4000:]!r}")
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
