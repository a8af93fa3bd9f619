#!/usr/bin/env python3
"""The command-line mode called once per file, as scripts, find -exec and xargs call it:
200 small generated messages converted one process each, by brevane and by the same
command-line code linked against the engine alone, side by side in one run. Prints both
times, their ratio and the peak resident memory of one run of each.

    bench/command_line_loop.py <build-dir>     (a build with -DBREVANE_BENCH=ON)
"""
import os
import resource
import subprocess
import sys
import tempfile
import time

MESSAGES = 200
ROUNDS = 3


def write_messages(folder):
    paths = []
    for i in range(MESSAGES):
        path = os.path.join(folder, f"message-{i:03}.eml")
        with open(path, "w", encoding="utf-8") as f:
            f.write(f"From: Sender {i} <s{i}@example.org>\r\nTo: r@example.org\r\n"
                    f"Subject: Message {i}\r\nDate: Mon, 7 Dec 2026 10:{i % 60:02}:00 +0000\r\n\r\n"
                    f"Hello number {i}.\r\n")
        paths.append(path)
    return paths


def loop_seconds(program, paths, out):
    start = time.perf_counter()
    for path in paths:
        subprocess.run([program, "--rescue-run", path, out], stdout=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start


def peak_rss_mib(program, path, out):
    # A child of its own, so RUSAGE_CHILDREN holds this one run alone.
    code = ("import resource, subprocess, sys\n"
            "subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, check=True)\n"
            "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)\n")
    result = subprocess.run([sys.executable, "-c", code, program, "--rescue-run", path, out],
                            capture_output=True, text=True, check=True)
    return int(result.stdout) / 1024


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/bench"
    programs = {"brevane": os.path.join(build, "src", "brevane"),
                "engine only": os.path.join(build, "bench", "brevane_engine_only")}
    with tempfile.TemporaryDirectory() as work:
        paths = write_messages(work)
        best = {name: float("inf") for name in programs}
        for round_number in range(ROUNDS):
            for name, program in programs.items():
                out = os.path.join(work, f"out-{round_number}-{name.replace(' ', '-')}")
                best[name] = min(best[name], loop_seconds(program, paths, out))
        for name, program in programs.items():
            rss = peak_rss_mib(program, paths[0], os.path.join(work, "rss-" + name.replace(" ", "-")))
            print(f"{name:12} {MESSAGES} files: {best[name]:.3f} s (best of {ROUNDS}), one run's peak RSS {rss:.1f} MiB")
        print(f"ratio: {best['brevane'] / best['engine only']:.2f}x")


if __name__ == "__main__":
    main()
