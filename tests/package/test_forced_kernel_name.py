"""Configuring the project with ALINHAMENTO_FORCE_KERNEL set to a name that no lane kernel has fails, and says
which names there are; a kernel's own name configures."""

import os
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CMAKE = os.environ.get("ALINHAMENTO_CMAKE", "cmake")
GENERATOR = os.environ.get("ALINHAMENTO_CMAKE_GENERATOR", "Ninja")


def configure(kernel):
    with tempfile.TemporaryDirectory(prefix="forced kernel ") as build:
        return subprocess.run([CMAKE, "-S", SOURCE, "-B", build, "-G", GENERATOR, "-DALINHAMENTO_TESTS=OFF",
                               f"-DALINHAMENTO_FORCE_KERNEL={kernel}"], capture_output=True, text=True,
                              timeout=300)


class ForcedKernelName(unittest.TestCase):
    def test_an_unknown_name_is_a_configure_error(self):
        for kernel in ("AVX3", "avx2", "AVX 2", "AVX-512;SSE4"):
            with self.subTest(kernel=kernel):
                result = configure(kernel)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn("names no lane kernel", result.stderr)
                self.assertIn("AVX-512-VBMI, AVX-512, AVX2, SSE4, SSSE3", result.stderr)

    def test_a_kernels_name_configures(self):
        result = configure("SCALAR")
        self.assertEqual(result.returncode, 0, result.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
