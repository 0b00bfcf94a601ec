#!/usr/bin/env python3
"""Each engine folder compiles with only what its layers line allows.

A probe source is compiled with the very command of one of a unit's own
sources (from the build's compile_commands.json): an include past the
unit's allow-list must not compile, an allowed one must.

Usage: units_test.py BUILD_DIR SOURCE_DIR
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

# (what, a source of the unit, the header the probe includes, compiles?)
CASES = [
    ("FEC reaches stream processing's internal header", "video/fec/jvqv_secctrl_buf.cpp",
     "jvqv_stmproc_internal.h", False),
    ("the base reaches main control's contract, a layer up", "video/master/base/jvqv_queue.cpp",
     "jvqv_main_ctrl.h", False),
    ("VIO reaches the OS layer's node graph", "video/master/vio/vio_main.cpp", "os_vid_graph.h", False),
    ("the switch reaches main control's contract", "video/master/switch/swhv_chan.cpp", "jvqv_mc_codec.h", False),
    ("the periphery reaches the base's internal header", "video/master/diag/jvqv_img.cpp", "jvqv_internal.h", False),
    ("FEC includes stream processing's contract", "video/fec/jvqv_secctrl_buf.cpp", "jvqv_stmproc.h", True),
    ("VIO includes the OS layer's entries", "video/master/vio/vio_main.cpp", "os_vid_entry.h", True),
    ("the adapter's contract stands without main control's", "video/master/switch/swhv_chan.cpp",
     "jvqv_m_adapter.h", True),
]


def commands():
    entries = json.loads((BUILD / "compile_commands.json").read_text())
    return {Path(e["file"]).resolve(): e for e in entries if "/nuvi_video_master_" in e.get("output", e["command"])}


class UnitsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.commands = commands()
        cls.temp = tempfile.TemporaryDirectory(prefix="units_test_")
        cls.folder = Path(cls.temp.name)

    @classmethod
    def tearDownClass(cls):
        cls.temp.cleanup()

    def probe(self, source: str, header: str):
        entry = self.commands.get((SOURCE / source).resolve())
        self.assertIsNotNone(entry, f"no unit compiles {source}")
        words = shlex.split(entry["command"])
        probe = self.folder / "probe.cpp"
        probe.write_text(f'#include "{header}"\n')
        out, skip = [], False
        for word in words:
            if skip:
                skip = False
                continue
            if word in ("-o", "-MF", "-MT", "-c"):
                skip = True
                continue
            if word in ("-MD", "-MMD"):
                continue
            out.append(word)
        out += ["-fsyntax-only", str(probe)]
        return subprocess.run(out, cwd=entry["directory"], capture_output=True, text=True)

    def test_includes_past_the_list_do_not_compile(self):
        for what, source, header, compiles in CASES:
            with self.subTest(what):
                result = self.probe(source, header)
                if compiles:
                    self.assertEqual(result.returncode, 0, result.stderr)
                else:
                    self.assertNotEqual(result.returncode, 0, f"{header} compiled in the unit of {source}")
                    self.assertIn(f"{header}: No such file or directory", result.stderr)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]])
