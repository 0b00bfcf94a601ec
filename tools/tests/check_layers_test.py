#!/usr/bin/env python3
"""The layer check on small library trees made in a temporary folder."""
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

CHECKER = Path(__file__).resolve().parent.parent / "check-layers"

LAYERS = """\
# a comment line
base 0
net  1 base   # net includes only base
media 1
top  2
face media media_face.h
"""

# Files of a clean tree: every include runs down, media is reached through its face.
CLEAN = {
    "base/util.h": "",
    "base/util.cpp": '#include "util.h"\n#include <stdio.h>\n#include "outside.h"\n',
    "net/sock.h": '#include "util.h"\n',
    "net/sock.cpp": '#include "sock.h"\n#include "sock_internal.h"\n',
    "net/sock_internal.h": '#include "sock.h"\n',
    "media/media_face.h": "",
    "media/media_rtp.h": "",
    "media/media_rtp.cpp": '#include "media_face.h"\n#include "media_rtp.h"\n',
    "top/app.cpp": '#include "sock.h"\n#include "media_face.h"\n',
    "tests/app_test.cpp": '#include "app.h"\n#include "media_rtp.h"\n',
}


def run(root: Path, *args):
    return subprocess.run([sys.executable, str(CHECKER), *args, str(root)], capture_output=True, text=True)


class CheckLayersTest(unittest.TestCase):
    def make_tree(self, files, layers=LAYERS):
        root = Path(self.enterContext(tempfile.TemporaryDirectory())) / "lib"
        for name, text in files.items():
            (root / name).parent.mkdir(parents=True, exist_ok=True)
            (root / name).write_text(text)
        if layers is not None:
            (root / "layers").write_text(layers)
        return root

    def test_clean_tree_passes(self):
        result = run(self.make_tree(CLEAN))
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertIn("layers ok", result.stdout)

    def test_breaks_fail_and_are_named(self):
        cases = [
            ("an upward include", {"base/util.cpp": '#include "sock.h"\n'},
             "lib/base/util.cpp -> net/sock.h (layer net above base)"),
            ("a folder not listed", {"net/sock.cpp": '#include "media_face.h"\n'},
             "lib/net/sock.cpp -> media/media_face.h (net includes only base)"),
            ("a face breach", {"top/app.cpp": '#include "media_rtp.h"\n'},
             "lib/top/app.cpp -> media/media_rtp.h (outside media: only media_face.h)"),
            ("a mutual pair", {"base/util.h": '#include "pool.h"\n', "base/pool.h": '#include "util.h"\n'},
             "base/pool and base/util include each other"),
            ("a mutual pair through an internal header",
             {"net/sock_internal.h": '#include "conn.h"\n', "net/conn.cpp": '#include "sock_internal.h"\n',
              "net/conn.h": ""},
             "net/conn and net/sock include each other"),
            ("a folder without a layer", {"extra/x.cpp": ""}, "folders without a layer: extra"),
        ]
        for what, change, expected in cases:
            with self.subTest(what):
                root = self.make_tree({**CLEAN, **change})
                result = run(root)
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(expected, result.stdout)
                self.assertIn("layers FAILED", result.stdout)
                report = run(root, "--report")
                self.assertEqual(report.returncode, 0, report.stdout)
                self.assertIn(expected, report.stdout)

    def test_known_pairs_pass_until_undone(self):
        pair = {"base/util.h": '#include "pool.h"\n', "base/pool.h": '#include "util.h"\n'}
        known = LAYERS + "known base/util base/pool\n"
        result = run(self.make_tree({**CLEAN, **pair}, known))
        self.assertEqual(result.returncode, 0, result.stdout)
        report = run(self.make_tree({**CLEAN, **pair}, known), "--report")
        self.assertIn("modules that include each other: 1 (1 of them known)", report.stdout)
        self.assertIn("base/pool and base/util include each other (known)", report.stdout)
        result = run(self.make_tree(CLEAN, known))
        self.assertEqual(result.returncode, 1, result.stdout)
        self.assertIn("base/pool and base/util no longer include each other: drop their known line", result.stdout)

    def test_report_counts(self):
        root = self.make_tree({**CLEAN, "base/util.cpp": '#include "sock.h"\n#include "app.h"\n', "top/app.h": ""})
        result = run(root, "--report")
        self.assertEqual(result.returncode, 0)
        self.assertIn("includes that point up: 2; to folders not listed: 0; reached past a face: 0; "
                      "modules that include each other: 1 (0 of them known)", result.stdout)
        self.assertIn("files per folder: base 2, media 3, net 3, top 2", result.stdout)

    def test_sibling_folders_are_read_with_the_library(self):
        layers = LAYERS + "../side 1 base\n"
        side = {**CLEAN, "../side/side.h": "", "../side/side.cpp": '#include "side.h"\n#include "util.h"\n'}
        report = run(self.make_tree(side, layers), "--report")
        self.assertIn("files per folder: ../side 2, base 2", report.stdout)
        self.assertEqual(run(self.make_tree(side, layers)).returncode, 0, report.stdout)
        result = run(self.make_tree({**side, "../side/side.cpp": '#include "sock.h"\n'}, layers))
        self.assertEqual(result.returncode, 1, result.stdout)
        self.assertIn("lib/../side/side.cpp -> net/sock.h (../side includes only base)", result.stdout)
        result = run(self.make_tree({**side, "base/util.cpp": '#include "side.h"\n'}, layers))
        self.assertEqual(result.returncode, 1, result.stdout)
        self.assertIn("lib/base/util.cpp -> ../side/side.h (layer ../side above base)", result.stdout)

    def test_joined_contracts_count_as_their_owners(self):
        layers = "joined\nlow/include 0\nlow 1\nhigh/include 0\nhigh 2 high/include low/include\n"
        tree = {
            "low/include/low.h": "",
            "low/low.cpp": '#include "low.h"\n',
            "high/include/high.h": "",
            "high/high_util.h": "",
            "high/high.cpp": '#include "high.h"\n#include "low.h"\n',
        }
        self.assertEqual(run(self.make_tree(tree, layers)).returncode, 0)
        cases = [
            ("a contract of a folder above", layers, {"low/low.cpp": '#include "high.h"\n'},
             "lib/low/low.cpp -> high/include/high.h (layer high above low)"),
            ("two folders that include each other", layers.replace("high 2", "high 1"),
             {"low/low.cpp": '#include "high.h"\n'}, "folders high and low include each other"),
            ("a source and the header of another through the contract", layers,
             {"high/high.cpp": '#include "high_util.h"\n', "high/high_util.cpp": '#include "high.h"\n'},
             "high/high and high/high_util include each other"),
        ]
        for what, lines, change, expected in cases:
            with self.subTest(what):
                result = run(self.make_tree({**tree, **change}, lines))
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(expected, result.stdout)
                plain = run(self.make_tree({**tree, **change}, lines.replace("joined\n", "")))
                self.assertEqual(plain.returncode, 0, plain.stdout)
                forced = run(self.make_tree({**tree, **change}, lines.replace("joined\n", "")), "--joined")
                self.assertEqual(forced.returncode, 1, forced.stdout)
                self.assertIn(expected, forced.stdout)
        known = layers.replace("high 2", "high 1") + "known high low\n"
        up = {"low/low.cpp": '#include "high_api.h"\n', "high/include/high_api.h": ""}
        result = run(self.make_tree({**tree, **up}, known))
        self.assertEqual(result.returncode, 0, result.stdout)
        result = run(self.make_tree(tree, known))
        self.assertEqual(result.returncode, 1, result.stdout)
        self.assertIn("high and low no longer include each other: drop their known line", result.stdout)

    def test_bad_layers_files_fail(self):
        cases = [
            ("no layers file", None, "layers"),
            ("a rank that is no number", "base x\n", "a folder line is 'FOLDER RANK [FOLDER...]'"),
            ("a folder named twice", "base 0\nbase 1\n", "folder base named twice"),
            ("a face of an unknown folder", "base 0\nface media m.h\n", "folder media has no rank"),
            ("a short face line", "base 0\nface base\n", "a face line is 'face FOLDER HEADER'"),
            ("a short known line", "base 0\nknown base/a\n", "a known line is 'known FOLDER/MODULE FOLDER/MODULE'"),
        ]
        for what, layers, expected in cases:
            with self.subTest(what):
                result = run(self.make_tree({"base/util.h": ""}, layers))
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(expected, result.stdout)


if __name__ == "__main__":
    unittest.main()
