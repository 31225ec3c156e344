"""The .deb as a user gets it: the one named, or one made by cpack from the build, unpacked with dpkg-deb,
its program run on a piped pair and its manual page shown by man."""

import glob
import gzip
import os
import re
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from support import DIALOGUE, EMULATOR, TIMEOUT, report  # noqa: E402

# The .deb to test, or the cpack and configuration that make it.
DEB = os.environ.get("ALINHAMENTO_DEB", "")
CPACK = os.environ.get("ALINHAMENTO_CPACK", "")
CPACK_CONFIG = os.environ.get("ALINHAMENTO_CPACK_CONFIG", "")
VERSION = os.environ.get("ALINHAMENTO_VERSION", "")


class InstalledPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.directory = tempfile.TemporaryDirectory()
        if DEB:
            cls.deb = DEB
        else:
            packages = os.path.join(cls.directory.name, "packages")
            subprocess.run([CPACK, "--config", CPACK_CONFIG, "-G", "DEB", "-B", packages], check=True,
                           capture_output=True, timeout=TIMEOUT)
            (cls.deb,) = glob.glob(os.path.join(packages, "*.deb"))
        cls.root = os.path.join(cls.directory.name, "root")
        subprocess.run(["dpkg-deb", "-x", cls.deb, cls.root], check=True, timeout=TIMEOUT)

    @classmethod
    def tearDownClass(cls):
        cls.directory.cleanup()

    def installed(self, path):
        return os.path.join(self.root, path)

    def field(self, name):
        return subprocess.run(["dpkg-deb", "-f", self.deb, name], check=True, capture_output=True,
                              text=True).stdout.strip()

    def test_the_installed_program_reports_a_piped_pair(self):
        pairs = [(b"ACGT", b"ACG", b"ACG-", b"ACG-", 1), (b"GATTACA", b"TACAGAT", b"TACAGAT", b"GATTACA", 7)]
        for first, second, padded, best, score in pairs:
            with self.subTest(first=first, second=second):
                completed = subprocess.run(EMULATOR + [self.installed("usr/bin/alinhamento")],
                                           input=first + b"\n" + second + b"\n\n", capture_output=True,
                                           timeout=TIMEOUT)
                self.assertEqual(completed.returncode, 0, completed.stderr)
                self.assertEqual(completed.stdout, DIALOGUE + report(first, padded, best, score))
                self.assertEqual(completed.stderr, b"")

    def test_man_shows_the_installed_page_without_warnings(self):
        page = self.installed("usr/share/man/man1/alinhamento.1.gz")
        completed = subprocess.run(["man", "--warnings", "-l", page], capture_output=True, text=True,
                                   env={**os.environ, "MANWIDTH": "80"}, timeout=TIMEOUT)
        self.assertEqual(completed.returncode, 0, completed.stderr)
        self.assertEqual(completed.stderr, "")
        self.assertRegex(completed.stdout, r"\nNAME\n +alinhamento - compare two character sequences")
        self.assertIn(f"alinhamento {VERSION}", completed.stdout)

    def test_the_debian_changelog_names_the_package_version(self):
        version = self.field("Version")
        self.assertTrue(version.startswith(VERSION + "-"), version)
        with gzip.open(self.installed("usr/share/doc/alinhamento/changelog.Debian.gz"), "rt") as changelog:
            self.assertEqual(changelog.readline(), f"alinhamento ({version}) unstable; urgency=medium\n")

    def test_the_copyright_file_is_machine_readable_and_holds_the_licence(self):
        with open(self.installed("usr/share/doc/alinhamento/copyright")) as copyright_file:
            text = copyright_file.read()
        self.assertTrue(text.startswith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
        self.assertRegex(text, r"\nFiles: \*\nCopyright: 2026 The alinhamento developers\nLicense: Expat\n")
        with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "LICENSE")) as licence:
            permission = licence.read().split("\n\n", 2)[2]
        # The licence text, as a field continuation: each line indented, blank lines as " .".
        self.assertIn(re.sub(r"(?m)^$", ".", permission.strip()).replace("\n", "\n "), text)

    def test_the_copyright_file_gives_the_notice_of_highway_compiled_into_the_program(self):
        with open(self.installed("usr/share/doc/alinhamento/copyright")) as copyright_file:
            text = copyright_file.read()
        self.assertRegex(text, r"\nLicense: Expat and Apache-2\.0\nComment: The program holds code compiled from the "
                               r"headers of Highway\n")
        self.assertIn("Google LLC, under the Apache License 2.0 below", text)
        self.assertRegex(text, r"\n\nLicense: Apache-2\.0\n Licensed under the Apache License, Version 2\.0 ")
        self.assertIn('\n can be found in "/usr/share/common-licenses/Apache-2.0".\n', text)


if __name__ == "__main__":
    if not ((DEB or CPACK and CPACK_CONFIG) and VERSION):
        sys.exit("ALINHAMENTO_DEB, or ALINHAMENTO_CPACK and ALINHAMENTO_CPACK_CONFIG, and ALINHAMENTO_VERSION "
                 "name what to test")
    unittest.main(verbosity=2)
