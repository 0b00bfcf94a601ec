// Fuzz target of the two audio HAL XML readers: the first byte picks the
// file ("audio/nuvi_audio_hal_ai.xml" when even, "audio/nuvi_audio_hal_ao.xml"
// when odd) under a configuration root of the target's own, the rest is the
// file; each input is read and every getter walked.
#include <string>

#include "auds_ai_config.h"
#include "auds_ao_config.h"
#include "fuzz_common.h"

namespace {

// Ends in a slash, since the file names are appended to it as they are; the writer and both
// readers use this same root.
std::string g_root;

void WalkInput()
{
    (void)AudHaiGetTerminalType();
    // The bound is inclusive, so AUD_AI_PCM_NUM itself is also looked up; hence the null check
    // before the record is used.
    for (u32 id = 0; id <= AUD_AI_PCM_NUM; ++id) {
        const AudInPcmCap *cap = AudGetInPcmCapById(id);
        if (cap != nullptr) {
            AudPcmDevRecord record = AudInPcmCapRecord(cap);
            (void)record;
            // A devCount above AUD_AI_SUB_DEV_MAX ends the walk at that bound, whatever the file
            // led to.
            for (u32 i = 0; i < cap->devCount && i < AUD_AI_SUB_DEV_MAX; ++i) {
                (void)cap->devices[i].equip;
            }
        }
        (void)AudGetInPcmCapByPortType(id);
    }
    (void)AudsGetCheckSlotConfig();
    (void)AudsGetMicCtrlAdaptConfig();
}

void WalkOutput()
{
    (void)AudHaoGetTerminalType();
    for (u32 kind = 0; kind < 12; ++kind) {
        (void)AudsGetAodevCapacity(kind);
    }
    (void)AudsGetAoAlgCapacity();
    for (u32 id = 0; id < 28; ++id) {
        const AudOutPcmCap *cap = AudGetOutPcmCapById(id);
        if (cap != nullptr) {
            AudPcmDevRecord record = AudOutPcmCapRecord(cap);
            (void)record;
        }
        (void)AudGetOutPcmCapByPortType(id);
        (void)AudGetAoPcmSubDevByPortType(id);
    }
    u32 count = 0;
    const u32 *map = AudsGetDefaultOutMap(&count);
    // A null map makes no pass, even if count was set.
    for (u32 i = 0; map != nullptr && i < count; ++i) {
        (void)AudGetOutputPortData(map[i]);
    }
    const AudAoMatrixCfg *matrix = AudGetMaxtrixInfoPtr();
    (void)matrix;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Set before the first input, as every file path and reader call is built on it.
    g_root = nuvi::fuzz::ScratchDir("cfg") + "/";
    (void)nuvi::fuzz::ScratchDir("cfg/audio");
    nuvi::fuzz::QuietStdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    // A first byte of 3 has bit 0 set and picks the output file, 4 the input file.
    const bool output = (data[0] & 1u) != 0;
    const std::string file = g_root + (output ? "audio/nuvi_audio_hal_ao.xml" : "audio/nuvi_audio_hal_ai.xml");
    // A one-byte input writes an empty file, which is still read. After a failed write the input
    // is dropped, because the path is reused and could hold an earlier input's file.
    if (!nuvi::fuzz::WriteScratchFile(file, data + 1, size - 1)) {
        return 0;
    }
    if (output) {
        if (AudioInitAoDevicesConfig(g_root.c_str()) == 0) {
            WalkOutput();
        }
    } else if (AudioInitAiDevicesConfig(g_root.c_str()) == 0) {
        WalkInput();
    }
    return 0;
}
