#!/usr/bin/env python3
"""The duplicate-export rule of check-exports on small shared libraries
built by the test with the system's C and C++ compilers."""
import importlib.machinery
import importlib.util
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

CHECKER = Path(__file__).resolve().parent.parent / "check-exports"


def load_checker():
    loader = importlib.machinery.SourceFileLoader("check_exports", str(CHECKER))
    spec = importlib.util.spec_from_loader("check_exports", loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


check_exports = load_checker()

# Sources of one library each; a name defined in two of them is the case.
C_SHARED = "int Shared(void) { return 1; }\n"
C_HIDDEN = "__attribute__((visibility(\"hidden\"))) int Shared(void) { return 2; }\nint Own(void) { return 3; }\n"
C_WEAK = "__attribute__((weak)) int Shared(void) { return 4; }\n"
C_ENTRY = "int plugin_entry(void) { return 5; }\n"
CXX_INLINE = ("struct Base { virtual ~Base() {} virtual int Get() { return 6; } };\n"
              "inline int Twice(int v) { static int calls; calls++; return 2 * v; }\n"
              "int Use(int v) { Base b; return Twice(v) + b.Get(); }\n")
CXX_INLINE_B = CXX_INLINE.replace("Use(", "UseToo(")


class DuplicateExportsTest(unittest.TestCase):
    def build(self, folder: Path, name: str, source: str, cxx: bool = False):
        src = folder / (name + (".cpp" if cxx else ".c"))
        src.write_text(source)
        compiler = shutil.which("c++" if cxx else "cc")
        self.assertIsNotNone(compiler, "no compiler for the test's libraries")
        subprocess.run([compiler, "-shared", "-fPIC", "-o", str(folder / f"lib{name}.so"), str(src)], check=True)

    def lines(self, libraries, known=None, plugin_entries=frozenset()):
        with tempfile.TemporaryDirectory() as tmp:
            folder = Path(tmp)
            for name, source, cxx in libraries:
                self.build(folder, name, source, cxx)
            return check_exports.duplicates(folder, known=known or {}, plugin_entries=plugin_entries)

    def test_a_name_exported_by_two_libraries_is_reported_and_only_then(self):
        cases = [
            ("two strong definitions", [("a", C_SHARED, False), ("b", C_SHARED, False)],
             ["Shared: exported by liba.so libb.so"]),
            ("a weak C definition is still an export", [("a", C_SHARED, False), ("b", C_WEAK, False)],
             ["Shared: exported by liba.so libb.so"]),
            ("one of them hidden", [("a", C_SHARED, False), ("b", C_HIDDEN, False)], []),
            ("C++ inline functions, type information, virtual tables",
             [("a", CXX_INLINE, True), ("b", CXX_INLINE_B, True)], []),
        ]
        for what, libraries, want in cases:
            with self.subTest(what):
                self.assertEqual(want, self.lines(libraries))

    def test_a_plugin_entry_may_be_exported_by_every_plugin(self):
        libraries = [("a", C_ENTRY, False), ("b", C_ENTRY, False), ("c", C_ENTRY, False)]
        self.assertEqual([], self.lines(libraries, plugin_entries={"plugin_entry"}))
        self.assertEqual(["plugin_entry: exported by liba.so libb.so libc.so"], self.lines(libraries))

    def test_the_known_list_admits_its_libraries_and_only_shrinks(self):
        pair = [("a", C_SHARED, False), ("b", C_SHARED, False)]
        cases = [
            ("the known pair", pair, {"Shared": {"liba.so", "libb.so"}}, []),
            ("a third library", pair + [("c", C_SHARED, False)], {"Shared": {"liba.so", "libb.so"}},
             ["Shared: exported by liba.so libb.so libc.so",
              "Shared: no longer exported by exactly liba.so libb.so: drop it from KNOWN_DUPLICATES"]),
            ("settled: one library hides it", [("a", C_SHARED, False), ("b", C_HIDDEN, False)],
             {"Shared": {"liba.so", "libb.so"}},
             ["Shared: no longer exported by exactly liba.so libb.so: drop it from KNOWN_DUPLICATES"]),
            ("its libraries not in the folder", [("a", C_SHARED, False)], {"Shared": {"liba.so", "libz.so"}}, []),
        ]
        for what, libraries, known, want in cases:
            with self.subTest(what):
                self.assertEqual(want, self.lines(libraries, known=known))

    def test_a_version_link_is_the_library_it_names(self):
        with tempfile.TemporaryDirectory() as tmp:
            folder = Path(tmp)
            self.build(folder, "a", C_SHARED)
            (folder / "liba.so").rename(folder / "liba.so.1")
            (folder / "liba.so").symlink_to("liba.so.1")
            self.assertEqual([], check_exports.duplicates(folder, known={}, plugin_entries=frozenset()))


if __name__ == "__main__":
    unittest.main()
