"""What Windows reads from the built executable without running it, as pefile reads it: the version
resource, the application manifest, the DLLs it imports, the protections it asks the loader for, its
time stamp, and the absence of a symbol table."""

import os
import sys
import unittest
import xml.etree.ElementTree as ElementTree

import pefile

PROGRAM = os.environ.get("ALINHAMENTO_EXE", "")
VERSION = os.environ.get("ALINHAMENTO_VERSION", "")
# The processor the executable is built for, as CMake names it.
PROCESSOR = os.environ.get("ALINHAMENTO_PROCESSOR", "")
# The SOURCE_DATE_EPOCH of the build, if it had one.
SOURCE_DATE_EPOCH = os.environ.get("ALINHAMENTO_SOURCE_DATE_EPOCH", "")

DYNAMIC_BASE = pefile.DLL_CHARACTERISTICS["IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE"]
NX_COMPAT = pefile.DLL_CHARACTERISTICS["IMAGE_DLLCHARACTERISTICS_NX_COMPAT"]
HIGH_ENTROPY_VA = pefile.DLL_CHARACTERISTICS["IMAGE_DLLCHARACTERISTICS_HIGH_ENTROPY_VA"]

# Per executable: its machine, its optional header's kind, and the protections it must ask for. Both
# are placed at a random address and keep data from running; only 64-bit Windows has the wide
# address space that high-entropy placement needs.
EXECUTABLES = {
    "x86_64": {"machine": pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"],
               "magic": pefile.OPTIONAL_HEADER_MAGIC_PE_PLUS,
               "protections": DYNAMIC_BASE | NX_COMPAT | HIGH_ENTROPY_VA},
    "x86": {"machine": pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_I386"],
            "magic": pefile.OPTIONAL_HEADER_MAGIC_PE,
            "protections": DYNAMIC_BASE | NX_COMPAT},
}
# DLLs that every Windows from 7 on has in its system folder; the C++ and GCC runtimes are inside the
# executable, so no other may be imported.
SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll", "user32.dll"}

RT_VERSION = pefile.RESOURCE_TYPE["RT_VERSION"]
RT_MANIFEST = pefile.RESOURCE_TYPE["RT_MANIFEST"]
FIXED_FILE_INFO_SIGNATURE = 0xFEEF04BD
# The compatibility IDs of Windows 7, 8, 8.1, and 10 and 11.
SUPPORTED_OS_IDS = {
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",
}

IMAGE = pefile.PE(PROGRAM) if PROGRAM else None


def resource(kind):
    """The bytes of resource 1 of the given type."""
    (of_kind,) = [entry for entry in IMAGE.DIRECTORY_ENTRY_RESOURCE.entries if entry.id == kind]
    (named_1,) = [entry for entry in of_kind.directory.entries if entry.id == 1]
    (language,) = named_1.directory.entries
    return IMAGE.get_data(language.data.struct.OffsetToData, language.data.struct.Size)


class VersionResource(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        resource(RT_VERSION)  # exactly one, named 1
        (cls.fixed,) = IMAGE.VS_FIXEDFILEINFO
        cls.strings = {key.decode(): value.decode()
                       for info in IMAGE.FileInfo[0] if info.Key == b"StringFileInfo"
                       for table in info.StringTable for key, value in table.entries.items()}

    def test_the_fixed_part_holds_the_version_numbers(self):
        self.assertEqual(IMAGE.VS_VERSIONINFO[0].Key, b"VS_VERSION_INFO")
        self.assertEqual(self.fixed.Signature, FIXED_FILE_INFO_SIGNATURE)
        major, minor, patch = (int(part) for part in VERSION.split("."))
        self.assertEqual((self.fixed.FileVersionMS, self.fixed.FileVersionLS), (major << 16 | minor, patch << 16))
        self.assertEqual((self.fixed.ProductVersionMS, self.fixed.ProductVersionLS),
                         (self.fixed.FileVersionMS, self.fixed.FileVersionLS))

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


class Headers(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.expected = EXECUTABLES[PROCESSOR]

    def test_the_executable_is_for_its_processor(self):
        self.assertEqual(IMAGE.FILE_HEADER.Machine, self.expected["machine"])
        self.assertEqual(IMAGE.OPTIONAL_HEADER.Magic, self.expected["magic"])

    def test_only_system_dlls_are_imported(self):
        imported = {entry.dll.decode().lower() for entry in IMAGE.DIRECTORY_ENTRY_IMPORT}
        self.assertIn("kernel32.dll", imported)
        self.assertLessEqual(imported, SYSTEM_DLLS)

    def test_the_loader_places_it_at_random_and_runs_no_data(self):
        protections = self.expected["protections"]
        self.assertEqual(IMAGE.OPTIONAL_HEADER.DllCharacteristics & protections, protections)

    def test_the_time_stamp_is_the_sources_date(self):
        if not SOURCE_DATE_EPOCH:
            self.skipTest("the build had no SOURCE_DATE_EPOCH")
        self.assertEqual(IMAGE.FILE_HEADER.TimeDateStamp, int(SOURCE_DATE_EPOCH))

    def test_the_executable_has_no_symbol_table(self):
        self.assertEqual((IMAGE.FILE_HEADER.PointerToSymbolTable, IMAGE.FILE_HEADER.NumberOfSymbols), (0, 0))


if __name__ == "__main__":
    if not (PROGRAM and VERSION and PROCESSOR in EXECUTABLES):
        sys.exit("ALINHAMENTO_EXE, ALINHAMENTO_VERSION and ALINHAMENTO_PROCESSOR (x86_64 or x86) name what to test")
    unittest.main(verbosity=2)
