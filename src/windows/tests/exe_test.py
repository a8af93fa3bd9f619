"""Checks what Windows reads from brevane.exe: its resources, subsystem and imports.

    python3 exe_test.py <brevane.exe> <source-folder>

The resources are listed and extracted with icoutils' wrestool and decoded here from
the published layouts (group-icon directory, VS_VERSIONINFO); the image header and the
import table are read with mingw-w64's objdump.
"""
import pathlib
import re
import struct
import subprocess
import sys
import unittest
import xml.etree.ElementTree as ElementTree

EXE = pathlib.Path(sys.argv.pop(1))
SOURCE = pathlib.Path(sys.argv.pop(1))
SIZES = (16, 32, 48, 64, 128, 256)


def wrestool(*arguments):
    return subprocess.run(["wrestool", *arguments, str(EXE)], check=True, capture_output=True).stdout


def resource(kind, name):
    return wrestool("--extract", "--raw", f"--type={kind}", f"--name={name}")


def version_node(data, pos):
    """One node of a version block: (key, value bytes, children), and the end offset."""
    length, value_length, kind = struct.unpack("<HHH", data[pos:pos + 6])
    end = pos + length
    key_end = data.index(b"\0\0", pos + 6)
    while (key_end - pos) % 2:  # the key is UTF-16: its terminator starts on an even offset
        key_end = data.index(b"\0\0", key_end + 1)
    key = data[pos + 6:key_end].decode("utf-16-le")
    value_start = (key_end + 2 + 3) & ~3
    value_size = value_length * 2 if kind == 1 else value_length  # text values count in UTF-16 units
    value = data[value_start:value_start + value_size]
    children, child = [], (value_start + value_size + 3) & ~3
    while child < end:
        node, child = version_node(data, child)
        children.append(node)
        child = (child + 3) & ~3
    return (key, value, children), end


class Resources(unittest.TestCase):
    def test_nine_resources_in_english_us(self):
        listing = wrestool("--list").decode()
        found = re.findall(r"--type=(\d+) --name=(\d+) --language=(\d+)", listing)
        expected = [("3", str(i), "1033") for i in range(1, 7)]
        expected += [("14", "32512", "1033"), ("16", "1", "1033"), ("24", "1", "1033")]
        self.assertEqual(sorted(found), sorted(expected), listing)

    def test_icons_and_their_group(self):
        pngs = [(SOURCE / "icons" / f"{size}x{size}.png").read_bytes() for size in SIZES]
        for number, png in enumerate(pngs, start=1):
            with self.subTest(icon=number):
                self.assertEqual(resource(3, number), png)
        group = resource(14, 32512)
        self.assertEqual(struct.unpack("<HHH", group[:6]), (0, 1, 6))
        self.assertEqual(len(group), 6 + 14 * 6)
        for i, (size, png) in enumerate(zip(SIZES, pngs)):
            side = 0 if size == 256 else size
            self.assertEqual(struct.unpack("<BBBBHHIH", group[6 + 14 * i:20 + 14 * i]),
                             (side, side, 0, 0, 1, 32, len(png), i + 1))

    def test_version_block(self):
        (key, fixed, children), _ = version_node(resource(16, 1), 0)
        self.assertEqual(key, "VS_VERSION_INFO")
        self.assertEqual(struct.unpack("<13I", fixed), (
            0xFEEF04BD, 0x00010000,
            0x00000001, 0x00030000,  # file version 0.1.3.0
            0x00000001, 0x00030000,  # product version 0.1.3.0
            0x3F, 0, 0x40004, 1, 0, 0, 0))
        self.assertEqual([child[0] for child in children], ["StringFileInfo", "VarFileInfo"])
        (tables,) = [child[2] for child in children if child[0] == "StringFileInfo"]
        self.assertEqual([table[0] for table in tables], ["000004b0"])
        strings = [(name, value.decode("utf-16-le").rstrip("\0")) for name, value, _ in tables[0][2]]
        self.assertEqual(strings, [("CompanyName", "kestrow"), ("FileDescription", "Brevane"),
                                   ("FileVersion", "0.1.3"), ("ProductName", "Brevane"),
                                   ("ProductVersion", "0.1.3")])
        (variables,) = [child[2] for child in children if child[0] == "VarFileInfo"]
        self.assertEqual([(name, value) for name, value, _ in variables],
                         [("Translation", struct.pack("<HH", 0x0000, 0x04B0))])

    def test_manifest(self):
        text = resource(24, 1)
        self.assertEqual(text, (SOURCE / "src" / "windows" / "brevane.manifest").read_bytes())
        self.assertFalse(text.lstrip().startswith(b"<?xml"), "no XML declaration")
        ns = "{urn:schemas-microsoft-com:asm.v1}"
        root = ElementTree.fromstring(text)
        self.assertEqual((root.tag, root.attrib), (ns + "assembly", {"manifestVersion": "1.0"}))
        self.assertEqual([child.tag for child in root], [ns + "dependency"])
        self.assertEqual([child.tag for child in root[0]], [ns + "dependentAssembly"])
        self.assertEqual([child.tag for child in root[0][0]], [ns + "assemblyIdentity"])
        identity = root[0][0][0]
        self.assertEqual(identity.attrib, {
            "type": "win32", "name": "Microsoft.Windows.Common-Controls", "version": "6.0.0.0",
            "processorArchitecture": "*", "publicKeyToken": "6595b64144ccf1df", "language": "*"})
        self.assertEqual(list(identity), [])


class ImageHeader(unittest.TestCase):
    def setUp(self):
        self.dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", str(EXE)], check=True,
                                   capture_output=True, text=True).stdout

    def test_graphical_subsystem(self):
        self.assertRegex(self.dump, r"\nSubsystem\s+00000002\s")

    def test_imports_task_dialog_from_common_controls(self):
        # The import table lists each DLL's functions under its "DLL Name" line.
        imports = {}
        for block in re.split(r"\n\s*DLL Name: ", self.dump)[1:]:
            name, _, rest = block.partition("\n")
            imports[name.strip().lower()] = re.findall(r"^\s+[0-9a-f]+\s+\d+\s+(\w+)", rest.split("\n\n")[0], re.M)
        self.assertIn("TaskDialogIndirect", imports.get("comctl32.dll", []), imports.keys())


if __name__ == "__main__":
    unittest.main()
