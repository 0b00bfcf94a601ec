#!/usr/bin/env python3
"""Each audio engine folder compiles with only what its layers line allows.

A probe source is compiled with the very command of one of a unit's own
sources (from the build's compile_commands.json): an include past the
unit's line in audio/engine/layers must not compile, an allowed one must.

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
    ("the message adapter reaches the capture task's record, a layer up", "audio/engine/base/msg/aud_msg_send.cpp",
     "auds_aitask_info.h", False),
    ("the concealment kernel reaches the engine's messages", "audio/engine/plc/tplc.cpp", "aud_msg.h", False),
    ("the FFT reaches the engine's log", "audio/engine/dsp/fft/aud_fft.cpp", "aud_log.h", False),
    ("the capture task reaches the debug commands' contract", "audio/engine/capture/auds_aitask.cpp",
     "aud_debug_cmds.h", False),
    ("the auto-mixer reaches the jitter buffer's internal header", "audio/engine/mix/auds_automixertask.cpp",
     "jb_internal.h", False),
    ("the switch reaches the playback task's record", "audio/engine/swh/audm_swhtask.cpp", "auds_aotask_info.h", False),
    ("the capture task includes its own record", "audio/engine/capture/auds_aitask.cpp", "auds_aitask_info.h", True),
    ("the jitter buffer includes the concealment's contract", "audio/engine/jb/jb_main.cpp", "jvq_tplc.h", True),
    ("a contract brings what it includes", "audio/engine/swh/audm_swhtask.cpp", "aud_task_table.h", True),
]



def commands():
    entries = json.loads((BUILD / "compile_commands.json").read_text())
    return {Path(e["file"]).resolve(): e for e in entries
            if "/audio/engine/" in e["file"] and "CMakeFiles/nuvi_audio_" in e.get("output", e["command"])}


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
                    self.assertIn(f"{header}: No such file", result.stderr)
                    self.assertIn(f"{header}: No such file or directory", result.stderr)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]])
