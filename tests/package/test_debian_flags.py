"""The compiler flags of the Debian package's build: debian/rules configures a copy of the sources, in a
folder whose path has a space, as dpkg-buildpackage would with and without DEB_BUILD_OPTIONS=noopt, and
the compile commands CMake writes are read back."""

import json
import os
import shlex
import shutil
import subprocess
import tempfile
import unittest

SOURCES = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
TIMEOUT = 300
# Debian's build options and what each must give: the optimisation level that wins (the last -O), and
# how often _FORTIFY_SOURCE is defined (fortified calls need the optimiser: dpkg-buildflags drops it
# with noopt).
CASES = [("", "-O3", 1), ("noopt", "-O0", 0)]


def configure(folder, options):
    """The compile commands of debian/rules' configure step in `folder`, given DEB_BUILD_OPTIONS."""
    # Only what dpkg-buildpackage itself would set: none of the calling build's flags or options.
    environment = {name: value for name, value in os.environ.items()
                   if not name.startswith(("DEB_", "DH_", "CFLAGS", "CXXFLAGS", "CPPFLAGS", "LDFLAGS", "MAKEFLAGS"))}
    environment["DEB_BUILD_OPTIONS"] = options
    completed = subprocess.run(["make", "-f", "debian/rules", "override_dh_auto_configure"], cwd=folder,
                               env=environment, capture_output=True, text=True, timeout=TIMEOUT)
    if completed.returncode != 0:
        raise AssertionError(f"debian/rules failed to configure:\n{completed.stdout}\n{completed.stderr}")
    (tree,) = [entry for entry in os.listdir(folder) if entry.startswith("obj-")]
    with open(os.path.join(folder, tree, "compile_commands.json")) as commands:
        return json.load(commands)


class DebianFlags(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.directory = tempfile.TemporaryDirectory()

    @classmethod
    def tearDownClass(cls):
        cls.directory.cleanup()

    def copy_of_the_sources(self, name):
        folder = os.path.join(self.directory.name, name, "alinhamento sources")
        shutil.copytree(SOURCES, folder, ignore=shutil.ignore_patterns(".git", "build", "obj-*"))
        return folder

    def test_the_build_options_choose_the_optimisation_and_fortify_is_defined_once(self):
        for number, (options, level, fortified) in enumerate(CASES):
            with self.subTest(DEB_BUILD_OPTIONS=options):
                folder = os.path.join(self.directory.name, str(number), "alinhamento sources")
                shutil.copytree(SOURCES, folder, ignore=shutil.ignore_patterns(".git", "build", "obj-*"))
                commands = configure(folder, options)
                self.assertTrue(any("/src/" in entry["file"] for entry in commands), "no command for src/")
                for entry in commands:
                    arguments = shlex.split(entry["command"])
                    levels = [argument for argument in arguments if argument.startswith("-O")]
                    self.assertEqual(levels[-1:], [level], entry["command"])
                    fortify = [argument for argument in arguments if "_FORTIFY_SOURCE" in argument]
                    self.assertEqual(len(fortify), fortified, entry["command"])
                    self.assertIn("-DNDEBUG", arguments, entry["command"])
                    # The program's objects do not depend on the folder, although its path has a space.
                    if "/src/" in entry["file"]:
                        self.assertIn(f"-ffile-prefix-map={folder}=.", arguments, entry["command"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
