#!/usr/bin/env python3
"""Each engine folder compiles with only what its layers line allows.

A probe source is compiled with the very command of one of a unit's own
sources (from the build's compile_commands.json): an include past the
unit's allow-list must not compile, an allowed one must.

Usage: units_test.py BUILD_DIR SOURCE_DIR
"""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[3] / "testing"))
import units_probe  # noqa: E402


class UnitsTest(units_probe.UnitsProbe):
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

    @staticmethod
    def is_unit(e):
        return "/nuvi_video_master_" in e.get("output", e["command"])


if __name__ == "__main__":
    units_probe.main()
