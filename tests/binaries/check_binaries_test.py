#!/usr/bin/env python3
"""check_binaries_test.py <check-binaries> <program.exe>: the binary check passes on the built
program and fails, naming the fault, on copies of it broken the ways a linker or a wrong import
library breaks a program: a delay-import slot that is zero or points outside the image, a
malformed delay-import descriptor, a delay-imported name that the DLL does not export, and a
zero import slot."""
import importlib.machinery
import importlib.util
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

CHECKER, PROGRAM = sys.argv[1], sys.argv[2]
loader = importlib.machinery.SourceFileLoader("check_binaries", CHECKER)
spec = importlib.util.spec_from_loader("check_binaries", loader)
check_binaries = importlib.util.module_from_spec(spec)
loader.exec_module(check_binaries)


def run(path):
    result = subprocess.run([sys.executable, CHECKER, path], capture_output=True, text=True)
    return result.returncode, result.stdout + result.stderr


class BrokenCopies(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp()
        # The headset library beside the program, as in the program folder.
        for name in os.listdir(os.path.dirname(PROGRAM)):
            if name.lower() == "hmk_q714led.dll":
                shutil.copy(os.path.join(os.path.dirname(PROGRAM), name), cls.folder)
        cls.pe = check_binaries.Pe(PROGRAM)
        checker = check_binaries.Checker(check_binaries.WINE_DIRS)
        cls.delay = checker.delay_descriptors(cls.pe)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def broken(self, patch):
        """A copy of the program with patch(data, pe) applied."""
        data = bytearray(self.pe.data)
        patch(data, self.pe)
        path = os.path.join(self.folder, "broken.exe")
        with open(path, "wb") as f:
            f.write(data)
        return path

    def first_delay(self, field):
        """RVA of a field (0 attributes, 1 name, 3 slots, 4 names) of the first delay descriptor."""
        self.assertTrue(self.delay, "the program delay-loads nothing")
        return self.delay[0] + 4 * field

    def test_the_built_program_passes(self):
        code, out = run(PROGRAM)
        self.assertEqual(code, 0, out)

    def test_each_fault_fails_and_is_named(self):
        pe = self.pe
        fmt = "<Q" if pe.wide else "<I"

        def slot_rva(k):
            return pe.u32(self.first_delay(3)) + k * pe.thunk

        def put(data, rva, value, f="<I"):
            struct.pack_into(f, data, pe.offset(rva), value)

        def rename(data, _):
            # The first delay-imported function's name, one letter changed.
            name_rva = pe.slot(pe.u32(self.first_delay(4))) + 2
            off = pe.offset(name_rva)
            data[off] = ord("Q") if data[off] != ord("Q") else ord("X")

        imports_rva, _ = pe.directory(1)
        first_iat = pe.u32(imports_rva + 16)
        cases = [
            ("a zero delay-import slot", lambda d, _: put(d, slot_rva(0), 0, f=fmt), "is zero"),
            ("a delay-import slot outside the image",
             lambda d, _: put(d, slot_rva(0), pe.image_base + pe.size_of_image + 0x1000, f=fmt),
             "points outside the image"),
            ("a descriptor that is not RVA-based", lambda d, _: put(d, self.first_delay(0), 0), "not RVA-based"),
            ("a delay-imported name nobody exports", rename, "does not export"),
            ("a zero import slot", lambda d, _: put(d, first_iat, 0, f=fmt), "is zero"),
        ]
        for what, patch, message in cases:
            with self.subTest(what):
                code, out = run(self.broken(patch))
                self.assertEqual(code, 1, out)
                self.assertIn(message, out)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=1)
