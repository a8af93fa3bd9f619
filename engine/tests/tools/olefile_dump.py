#!/usr/bin/python3
"""Lists every stream of a Compound File as olefile reads it.

Usage: olefile_dump.py [--strict] FILE. One line per stream, sorted: its path (names
joined with '/'), a tab and its bytes in hex. With --strict, exits non-zero when olefile
finds anything incorrect in the file."""
import sys

import olefile


def main(args):
    strict = args[0] == "--strict"
    path = args[-1]
    ole = olefile.OleFileIO(path, raise_defects=olefile.DEFECT_INCORRECT if strict else olefile.DEFECT_FATAL)
    lines = []
    for names in ole.listdir(streams=True, storages=False):
        data = ole.openstream(names).read()
        lines.append("/".join(names) + "\t" + data.hex())
    ole.close()
    sys.stdout.write("".join(line + "\n" for line in sorted(lines)))


if __name__ == "__main__":
    main(sys.argv[1:])
