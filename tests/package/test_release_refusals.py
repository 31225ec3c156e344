#!/usr/bin/env python3
"""scripts/release refuses a commit whose change log gives its version no
dated section naming a change, before it builds anything: run in a scratch
repository holding the script, a CMakeLists.txt naming the version and a
CHANGELOG.md. A commit that passes goes on to look for its tools, which the
scratch PATH lacks."""

import os
import shutil
import subprocess
import tempfile
import unittest

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
VERSION = "9.8.7"
HEAD = "# Changelog\n\nAll notable changes.\n\n"
SECTION = "### Fixed\n\n- A change.\n\n"
OLDER = "## [9.8.6] - 2026-12-24\n\n" + SECTION
# What the script runs before it looks for its tools.
TOOLS = ["dirname", "git", "sed", "awk"]

# (name, CHANGELOG.md as committed, what standard error must hold)
CASES = [
    ("changes still under Unreleased", HEAD + "## Unreleased\n\n" + SECTION + OLDER,
     f'has no section "## [{VERSION}] - YYYY-MM-DD"'),
    ("no section at all", HEAD + OLDER, f'has no section "## [{VERSION}] - YYYY-MM-DD"'),
    ("a section without a date", HEAD + f"## [{VERSION}] - Unreleased\n\n" + SECTION + OLDER,
     f'has no section "## [{VERSION}] - YYYY-MM-DD"'),
    ("a section of a longer version", HEAD + f"## [{VERSION}1] - 2027-01-03\n\n" + SECTION + OLDER,
     f'has no section "## [{VERSION}] - YYYY-MM-DD"'),
    ("an empty section, the changes above it", HEAD + "## Unreleased\n\n" + SECTION +
     f"## [{VERSION}] - 2027-01-03\n\n" + OLDER, f"the section of {VERSION} in CHANGELOG.md"),
    ("an empty section, its headings alone", HEAD + f"## [{VERSION}] - 2027-01-03\n\n### Fixed\n\n" + OLDER,
     f"the section of {VERSION} in CHANGELOG.md"),
]
RELEASED = HEAD + f"## Unreleased\n\n## [{VERSION}] - 2027-01-03\n\n" + SECTION + OLDER


class ReleaseRefusals(unittest.TestCase):
    def setUp(self):
        self.tree = tempfile.mkdtemp(prefix="release refusals ")
        self.addCleanup(shutil.rmtree, self.tree)
        os.mkdir(os.path.join(self.tree, "scripts"))
        shutil.copy(os.path.join(SOURCE, "scripts", "release"), os.path.join(self.tree, "scripts"))
        self.write("CMakeLists.txt", f'project(alinhamento VERSION {VERSION} DESCRIPTION "x" LANGUAGES CXX)\n')
        self.bin = os.path.join(self.tree, "bin")
        os.mkdir(self.bin)
        for tool in TOOLS:
            os.symlink(shutil.which(tool), os.path.join(self.bin, tool))
        self.git("init", "-q")

    def write(self, name, text):
        with open(os.path.join(self.tree, name), "w") as file:
            file.write(text)

    def git(self, *arguments):
        subprocess.run(["git", "-c", "user.name=t", "-c", "user.email=t@example.org", *arguments],
                       cwd=self.tree, check=True, stdout=subprocess.DEVNULL)

    def commit(self, changelog):
        self.write("CHANGELOG.md", changelog)
        self.git("add", "-A")
        self.git("commit", "-q", "--allow-empty", "-m", "A commit")

    def release(self):
        return subprocess.run([shutil.which("bash"), "scripts/release"], cwd=self.tree, capture_output=True,
                              text=True, env={"PATH": self.bin, "HOME": self.tree}, timeout=60)

    def test_refuses_a_version_without_a_dated_section_naming_a_change(self):
        for name, changelog, message in CASES:
            with self.subTest(name):
                self.commit(changelog)
                result = self.release()
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(message, result.stderr)
                self.assertNotIn("is missing", result.stderr)

    def test_goes_on_with_a_dated_section(self):
        self.commit(RELEASED)
        result = self.release()
        self.assertNotEqual(result.returncode, 0)
        self.assertNotIn("CHANGELOG.md", result.stderr)
        self.assertIn("release: lintian is missing", result.stderr)

    def test_reads_the_change_log_of_the_commit(self):
        self.commit(CASES[0][1])
        self.write("CHANGELOG.md", RELEASED)
        result = self.release()
        self.assertNotEqual(result.returncode, 0)
        self.assertIn(CASES[0][2], result.stderr)


if __name__ == "__main__":
    unittest.main()
