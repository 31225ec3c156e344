"""What Windows reads from the built executable without running it: the version resource, the
application manifest, and the absence of a symbol table."""

import os
import struct
import subprocess
import sys
import unittest
import xml.etree.ElementTree as ElementTree

PROGRAM = os.environ.get("ALINHAMENTO_EXE", "")
VERSION = os.environ.get("ALINHAMENTO_VERSION", "")
WRESTOOL = os.environ.get("WRESTOOL", "wrestool")

RT_VERSION = 16
RT_MANIFEST = 24
FIXED_FILE_INFO_SIGNATURE = 0xFEEF04BD
# The compatibility IDs of Windows 7, 8, 8.1, and 10 and 11.
SUPPORTED_OS_IDS = {
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",
}


def resource(kind):
    return subprocess.run([WRESTOOL, "--extract", "--raw", f"--type={kind}", "--name=1", PROGRAM], check=True,
                          capture_output=True).stdout


def aligned(offset):
    return (offset + 3) & ~3


def version_block(data, offset=0):
    """One block of a version resource: (key, value bytes, text or not, children) and where the next starts."""
    length, value_length, is_text = struct.unpack_from("<HHH", data, offset)
    key_end = offset + 6
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[offset + 6:key_end].decode("utf-16-le")
    position = aligned(key_end + 2)
    value_size = value_length * 2 if is_text else value_length
    value = data[position:position + value_size]
    position = aligned(position + value_size)
    children = []
    while position < offset + length:
        child, position = version_block(data, position)
        children.append(child)
    return (key, value, is_text, children), aligned(offset + length)


class VersionResource(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        (cls.key, cls.fixed, _, children), _ = version_block(resource(RT_VERSION))
        cls.strings = {}
        for key, _, _, tables in children:
            if key == "StringFileInfo":
                for _, _, _, entries in tables:
                    for name, value, _, _ in entries:
                        cls.strings[name] = value.decode("utf-16-le").rstrip("\0")

    def test_the_fixed_part_holds_the_version_numbers(self):
        self.assertEqual(self.key, "VS_VERSION_INFO")
        signature, _, file_high, file_low, product_high, product_low = struct.unpack_from("<6I", self.fixed)
        self.assertEqual(signature, FIXED_FILE_INFO_SIGNATURE)
        major, minor, patch = (int(part) for part in VERSION.split("."))
        self.assertEqual((file_high, file_low), (major << 16 | minor, patch << 16))
        self.assertEqual((product_high, product_low), (file_high, file_low))

    def test_the_strings_name_the_program_its_version_and_its_authors(self):
        self.assertEqual(self.strings["FileVersion"], VERSION)
        self.assertEqual(self.strings["ProductVersion"], VERSION)
        self.assertEqual(self.strings["ProductName"], "alinhamento")
        self.assertEqual(self.strings["OriginalFilename"], os.path.basename(PROGRAM))
        self.assertIn("character sequences", self.strings["FileDescription"])
        self.assertEqual(self.strings["LegalCopyright"], "Copyright (c) 2026 The alinhamento developers")


class Manifest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.manifest = ElementTree.fromstring(resource(RT_MANIFEST))

    def test_the_program_runs_as_its_invoker(self):
        (level,) = self.manifest.iter("{urn:schemas-microsoft-com:asm.v3}requestedExecutionLevel")
        self.assertEqual(level.get("level"), "asInvoker")

    def test_windows_7_to_11_are_declared(self):
        declared = {os_entry.get("Id") for os_entry in
                    self.manifest.iter("{urn:schemas-microsoft-com:compatibility.v1}supportedOS")}
        self.assertEqual(declared, SUPPORTED_OS_IDS)


class Symbols(unittest.TestCase):
    def test_the_executable_has_no_symbol_table(self):
        with open(PROGRAM, "rb") as executable:
            image = executable.read(4096)
        (header,) = struct.unpack_from("<I", image, 0x3C)
        self.assertEqual(image[header:header + 4], b"PE\0\0")
        symbol_table, symbol_count = struct.unpack_from("<II", image, header + 4 + 8)
        self.assertEqual((symbol_table, symbol_count), (0, 0))


if __name__ == "__main__":
    if not (PROGRAM and VERSION):
        sys.exit("ALINHAMENTO_EXE and ALINHAMENTO_VERSION name what to test")
    unittest.main(verbosity=2)
