"""A library's folders compile with only what their layers lines allow.

A probe source is compiled with the very command of one of a unit's own
sources (from the build's compile_commands.json): an include past the
unit's line must not compile, an allowed one must. A library's test gives
its cases and which compile commands are its units':

    class UnitsTest(units_probe.UnitsProbe):
        CASES = [(what, a source of the unit, the header the probe includes, compiles?), ...]

        @staticmethod
        def is_unit(entry): ...

    units_probe.main()

and runs as `units_test.py BUILD_DIR SOURCE_DIR`.
"""
import json
import shlex
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

BUILD = Path(sys.argv[1]).resolve() if len(sys.argv) > 1 else Path("build").resolve()
SOURCE = Path(sys.argv[2]).resolve() if len(sys.argv) > 2 else Path(".").resolve()

# Words of a compile command that name its output or its dependency file.
_SKIP_WITH_VALUE = ("-o", "-MF", "-MT", "-c")
_SKIP = ("-MD", "-MMD")


class UnitsProbe(unittest.TestCase):
    CASES = []

    @staticmethod
    def is_unit(entry):
        raise NotImplementedError

    @classmethod
    def setUpClass(cls):
        entries = json.loads((BUILD / "compile_commands.json").read_text())
        cls.commands = {Path(e["file"]).resolve(): e for e in entries if cls.is_unit(e)}
        cls.temp = tempfile.TemporaryDirectory(prefix="units_test_")
        cls.folder = Path(cls.temp.name)

    @classmethod
    def tearDownClass(cls):
        cls.temp.cleanup()

    def probe(self, source: str, header: str):
        entry = self.commands.get((SOURCE / source).resolve())
        self.assertIsNotNone(entry, f"no unit compiles {source}")
        probe = self.folder / "probe.cpp"
        probe.write_text(f'#include "{header}"\n')
        out, skip = [], False
        for word in shlex.split(entry["command"]):
            if skip:
                skip = False
            elif word in _SKIP_WITH_VALUE:
                skip = True
            elif word not in _SKIP:
                out.append(word)
        out += ["-fsyntax-only", str(probe)]
        return subprocess.run(out, cwd=entry["directory"], capture_output=True, text=True)

    def test_includes_past_the_list_do_not_compile(self):
        for what, source, header, compiles in self.CASES:
            with self.subTest(what):
                result = self.probe(source, header)
                if compiles:
                    self.assertEqual(result.returncode, 0, result.stderr)
                else:
                    self.assertNotEqual(result.returncode, 0, f"{header} compiled in the unit of {source}")
                    self.assertIn(f"{header}: No such file or directory", result.stderr)


def main():
    unittest.main(argv=[sys.argv[0]])
