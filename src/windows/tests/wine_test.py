"""Runs brevane.exe's command-line mode under wine and compares it with the Linux build.

    python3 wine_test.py <brevane.exe> <linux brevane> <wine prefix> <input>...

Each input (a file or a folder), and a few cases for the Windows file layer, is
converted by both programs at the same paths, standard output redirected to a file.
Exit code, report lines (the run time in the summary aside) and messages must agree,
and the same PDF files must be written, each passing qpdf --check, with the same bytes,
and no other file.
"""
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

EXE, LINUX, PREFIX = (pathlib.Path(sys.argv.pop(1)).resolve() for _ in range(3))
INPUTS = [pathlib.Path(argument).resolve() for argument in sys.argv[1:]]
del sys.argv[1:]
WINE = "/usr/lib/wine/wine64"  # Debian's wine64 package puts no command on the PATH
WINE_SERVER = "/usr/lib/wine/wineserver64"
ENVIRONMENT = dict(os.environ, WINEPREFIX=str(PREFIX), WINEDEBUG="-all")
TIMING = re.compile(rb" in [0-9.]+ s \([0-9.]+ msg/s\)")


def run(command, arguments, report):
    with open(report, "wb") as stdout:
        done = subprocess.run([*command, "--rescue-run", *map(str, arguments)], stdout=stdout,
                              stderr=subprocess.PIPE, env=ENVIRONMENT, timeout=600)
    # wine itself may report on its prefix; the program's own lines are compared.
    messages = [line for line in done.stderr.splitlines() if not line.startswith(b"wine: ")]
    return done.returncode, TIMING.sub(b"", report.read_bytes()).splitlines(), messages


def pdfs(folder):
    return {path.name: path.read_bytes() for path in sorted(folder.rglob("*.pdf"))}


def setUpModule():
    # A server that outlives each run spares every further run wine's start-up.
    # wine fills an empty prefix at its first run.
    PREFIX.mkdir(parents=True, exist_ok=True)
    subprocess.run([WINE_SERVER, "--persistent=30"], env=ENVIRONMENT, check=True)


def tearDownModule():
    subprocess.run([WINE_SERVER, "--kill"], env=ENVIRONMENT)


class WineRun(unittest.TestCase):
    def compare(self, scratch, runs):
        """Runs each argument pair with both programs at the same paths; returns the PDFs."""
        work = scratch / "work"
        outcomes = {}
        for name, command in (("linux", [str(LINUX)]), ("windows", [WINE, str(EXE)])):
            work.mkdir()
            for prepare in runs[0]:
                prepare(work)
            outcomes[name] = [run(command, [a(work) for a in arguments], scratch / f"{name}.txt")
                              for arguments in runs[1]]
            work.rename(scratch / name)
        self.assertEqual(outcomes["windows"], outcomes["linux"])
        # Every entry, hidden ones too: an output written under a temporary name leaves none.
        entries = {name: sorted(p.relative_to(scratch / name) for p in (scratch / name).rglob("*")) for name in outcomes}
        self.assertEqual(entries["windows"], entries["linux"])
        written, expected = pdfs(scratch / "windows"), pdfs(scratch / "linux")
        self.assertEqual(written.keys(), expected.keys())
        for name in written:
            check = subprocess.run(["qpdf", "--check", str(next((scratch / "windows").rglob(name)))],
                                   capture_output=True)
            self.assertEqual(check.returncode, 0, f"{name}: {check.stdout[-400:]!r}")
        self.assertEqual([name for name in written if written[name] != expected[name]], [])
        return outcomes["windows"]

    def test_inputs_convert_as_on_linux(self):
        self.assertTrue(INPUTS)
        for source in INPUTS:
            with self.subTest(input=source.name), tempfile.TemporaryDirectory() as scratch:
                (_, report, _), = self.compare(pathlib.Path(scratch), ([], [(lambda w: source, lambda w: w / "out")]))
                self.assertTrue(report, "the report is empty")

    def test_file_layer(self):
        plain = next(p for p in INPUTS if p.is_dir()) / "plain.eml"

        def non_ascii_input(work):
            (work / "Grüße 你好").mkdir()
            shutil.copy(plain, work / "Grüße 你好" / "Привет.eml")

        cases = [
            ("a path outside ASCII, in and out", [non_ascii_input],
             [(lambda w: w / "Grüße 你好" / "Привет.eml", lambda w: w / "Ausgabe 出力")]),
            ("a taken name gets a number", [],
             [(lambda w: plain, lambda w: w / "out"), (lambda w: plain, lambda w: w / "out")]),
            ("a missing input", [], [(lambda w: w / "missing.eml", lambda w: w / "out")]),
            ("an output folder below a file", [lambda w: (w / "file").write_bytes(b"")],
             [(lambda w: plain, lambda w: w / "file" / "out")]),
        ]
        for why, prepare, runs in cases:
            with self.subTest(why), tempfile.TemporaryDirectory() as scratch:
                outcomes = self.compare(pathlib.Path(scratch), (prepare, runs))
                if why.startswith("a taken"):
                    self.assertIn(b"(2).pdf", b"".join(outcomes[1][1]))


if __name__ == "__main__":
    unittest.main()
