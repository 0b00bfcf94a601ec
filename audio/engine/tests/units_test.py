#!/usr/bin/env python3
"""Each audio engine folder compiles with only what its layers line allows.

A probe source is compiled with the very command of one of a unit's own
sources (from the build's compile_commands.json): an include past the
unit's line in audio/engine/layers must not compile, an allowed one must.

Usage: units_test.py BUILD_DIR SOURCE_DIR
"""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[3] / "testing"))
import units_probe  # noqa: E402


class UnitsTest(units_probe.UnitsProbe):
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
        ("master control reaches the switch task's interface", "audio/engine/control/master/audm_site_conf.cpp",
         "audm_swhtask.h", False),
        ("the engine interface reaches the playback task's calls", "audio/engine/control/nae/nae_stream_hal.cpp",
         "auds_aotask_info.h", False),
        ("the engine interface reads the playback task's record", "audio/engine/control/nae/nae_stream_hal.cpp",
         "auds_aotask_state.h", True),
        ("the capture task includes its own record", "audio/engine/capture/auds_aitask.cpp", "auds_aitask_info.h", True),
        ("the jitter buffer includes the concealment's contract", "audio/engine/jb/jb_main.cpp", "jvq_tplc.h", True),
        ("a contract brings what it includes", "audio/engine/swh/audm_swhtask.cpp", "aud_task_table.h", True),
    ]

    @staticmethod
    def is_unit(e):
        return "/audio/engine/" in e["file"] and "CMakeFiles/nuvi_audio_" in e.get("output", e["command"])


if __name__ == "__main__":
    units_probe.main()
