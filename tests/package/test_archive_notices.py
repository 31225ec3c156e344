"""The notices of the code from elsewhere compiled into the program, in the .tar.gz or .zip a user gets:
the one named, or one made by cpack from the build. Highway's (Apache-2.0, with the licence's whole text)
in every archive; mingw-w64's runtime and winpthreads' in a Windows one, as this machine's mingw-w64
package gives them; Emscripten's runtime's (MIT or NCSA) in the web page's, as this machine's emscripten
package gives it."""

import glob
import os
import subprocess
import sys
import tarfile
import tempfile
import unittest
import zipfile

# The archive to test, or the cpack and configuration that make it.
ARCHIVE = os.environ.get("ALINHAMENTO_ARCHIVE", "")
CPACK = os.environ.get("ALINHAMENTO_CPACK", "")
CPACK_CONFIG = os.environ.get("ALINHAMENTO_CPACK_CONFIG", "")
TIMEOUT = 300

NOTICES = "THIRD-PARTY-NOTICES.txt"
HIGHWAY = ["Highway", "Copyright 2019-2022 Google LLC",
           'Licensed under the Apache License, Version 2.0 (the "License");',
           "TERMS AND CONDITIONS FOR USE, REPRODUCTION, AND DISTRIBUTION", "END OF TERMS AND CONDITIONS"]
EMSCRIPTEN = ["Emscripten", "2010-2022  The Emscripten Authors", "License: Expat or NCSA~Mozilla",
              "University of Illinois/NCSA Open Source License", "nor the names of its contributors may be used"]
MINGW = ["mingw-w64", "Files: mingw-w64-crt/crt/*", "Files: mingw-w64-libraries/winpthreads/*",
         "License: ZPL-2.1", "Redistributions in binary form must reproduce the accompanying"]


def archive_members(archive):
    """Each member's name and contents, of a .tar.gz or a .zip."""
    if archive.endswith(".zip"):
        with zipfile.ZipFile(archive) as opened:
            return {name: opened.read(name) for name in opened.namelist() if not name.endswith("/")}
    with tarfile.open(archive) as opened:
        return {member.name: opened.extractfile(member).read() for member in opened.getmembers() if member.isfile()}


class ArchiveNotices(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.directory = tempfile.TemporaryDirectory()
        if ARCHIVE:
            archive = ARCHIVE
        else:
            packages = os.path.join(cls.directory.name, "packages")
            subprocess.run([CPACK, "--config", CPACK_CONFIG, "-B", packages], check=True, capture_output=True,
                           timeout=TIMEOUT)
            (archive,) = glob.glob(os.path.join(packages, "*.tar.gz")) + glob.glob(os.path.join(packages, "*.zip"))
        # The web page's .zip holds the page, built with no mingw-w64, beside the terminal's packages.
        cls.web = archive.endswith("-web.zip")
        cls.windows = archive.endswith(".zip") and not cls.web
        cls.members = archive_members(archive)
        # The folder named after the archive, then the notices where the other documents are.
        top = os.path.basename(archive).removesuffix(".zip").removesuffix(".tar.gz")
        cls.notices_path = f"{top}/{NOTICES}" if cls.windows or cls.web else f"{top}/share/doc/alinhamento/{NOTICES}"

    @classmethod
    def tearDownClass(cls):
        cls.directory.cleanup()

    def notices(self):
        self.assertIn(self.notices_path, self.members)
        return self.members[self.notices_path].decode()

    def test_the_notices_sit_beside_the_licence(self):
        self.assertIn(self.notices_path.replace(NOTICES, "LICENSE"), self.members)
        self.notices()

    def test_every_archive_gives_highways_notice_and_licence(self):
        text = self.notices()
        for wanted in HIGHWAY:
            with self.subTest(wanted=wanted):
                self.assertIn(wanted, text)

    def test_a_windows_archive_gives_the_notices_of_mingw_w64s_runtime_and_winpthreads(self):
        text = self.notices()
        for wanted in MINGW:
            with self.subTest(wanted=wanted):
                if self.windows:
                    self.assertIn(wanted, text)
                else:
                    self.assertNotIn(wanted, text)

    def test_the_web_page_gives_the_notices_of_its_terminal_and_c_library(self):
        if not self.web:
            self.skipTest("only the web page holds the terminal")
        text = self.notices()
        for wanted in ("@xterm/xterm", "@xterm/addon-fit", "The xterm.js authors", "Permission is hereby granted",
                       "musl as a whole is licensed"):
            with self.subTest(wanted=wanted):
                self.assertIn(wanted, text)

    def test_only_the_web_page_gives_the_notice_of_emscriptens_runtime(self):
        text = self.notices()
        for wanted in EMSCRIPTEN:
            with self.subTest(wanted=wanted):
                if self.web:
                    self.assertIn(wanted, text)
                else:
                    self.assertNotIn(wanted, text)

    def test_the_web_page_gives_the_notice_of_this_machines_emscripten(self):
        if not self.web:
            self.skipTest("only the web page is built with Emscripten")
        packaged = "/usr/share/doc/emscripten/copyright"
        if not os.path.exists(packaged):
            self.skipTest("no emscripten package here to compare with")
        # Its own files' paragraph, and the two licences' texts that it names.
        with open(packaged) as copyright_file:
            paragraphs = copyright_file.read().split("\n\n")
        wanted = [p for p in paragraphs if p.startswith("Files:\n *\n")]
        for licence in ("Expat", "NCSA~Mozilla"):
            wanted += [p for p in paragraphs if p.startswith(f"License: {licence}\n")][:1]
        self.assertEqual(len(wanted), 3, f"{packaged} no longer names Emscripten's licences so")
        text = self.notices()
        for paragraph in wanted:
            with self.subTest(paragraph=paragraph.split("\n", 1)[0]):
                self.assertIn(paragraph, text, "packaging/notices/emscripten.txt is not the one of the "
                                               "emscripten installed: copy it again")

    def test_a_windows_archive_gives_the_notices_of_this_machines_mingw_w64(self):
        if not self.windows:
            self.skipTest("a Linux program holds nothing of mingw-w64")
        packaged = glob.glob("/usr/share/doc/mingw-w64-*-dev/copyright")
        if not packaged:
            self.skipTest("no mingw-w64 development package here to compare with")
        text = self.notices()
        for path in packaged:
            with self.subTest(path=path), open(path) as copyright_file:
                lines = [line.rstrip() for line in copyright_file.read().splitlines()]
                self.assertIn("\n".join(lines), text, "packaging/notices/mingw-w64.txt is not the one of the "
                                                      "mingw-w64 installed: copy it again")


if __name__ == "__main__":
    if not (ARCHIVE or CPACK and CPACK_CONFIG):
        sys.exit("ALINHAMENTO_ARCHIVE, or ALINHAMENTO_CPACK and ALINHAMENTO_CPACK_CONFIG, name what to test")
    unittest.main(verbosity=2)
