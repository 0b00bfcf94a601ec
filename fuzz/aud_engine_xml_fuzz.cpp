// Fuzz target of the audio engine's XML reader: the input is the engine
// file "audio/nuviui_audiocfg.xml" under a configuration root of the
// target's own; each input is read into the engine record and the APA and
// device capability tables (emptied before each input), and the getters
// are walked.
#include <string>

#include "aud_dev_cfg.h"
#include "aud_dev_cfg_internal.h"
#include "aud_dev_table.h"
#include "aud_xml_cfg.h"
#include "fuzz_common.h"
#include "om_cust_util.h"

namespace {

std::string g_file;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const std::string root = nuvi::fuzz::ScratchDir("cfg");
    (void)nuvi::fuzz::ScratchDir("cfg/audio");
    g_file = root + "/audio/nuviui_audiocfg.xml";
    (void)NuviOmCustUtilSetCfgPath(root.c_str(), (u32)root.size());
    nuvi::fuzz::QuietStdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!nuvi::fuzz::WriteScratchFile(g_file, data, size)) {
        return 0;
    }
    AudDevCfgResetApa();
    AudDevCfgResetDevices();
    (void)AudmReadXml();
    const AudSysXmlInfo *info = AudmGetSysXmlInfo();
    (void)info;
    (void)AudioIsTaskLoad();
    (void)AudmGetSupportCodec();
    for (u32 id = 0; id < 8; ++id) {
        (void)AudmGetCpuXmlInfo(id);
    }
    const AudApaCfgInfo *apa = AudmGetApaCfgInfo();
    for (u32 i = 0; i < apa->itemCount; ++i) {
        AudEqGainMap map = {};
        AudmEqGetGainMap(apa->items[i].eqType, &map);
        for (u32 k = 0; k < map.count; ++k) {
            (void)map.frequencies[k];
            (void)map.gains[k];
        }
    }
    u32 count = 0;
    (void)AudmGetPortTypeConfig(&count);
    AudEquipList inputs = {};
    AudioLoadInputLists(&inputs, false);
    AudEquipList outputs = {};
    AudioLoadOutputLists(&outputs);
    for (u32 sub = 0; sub < 160; ++sub) {
        (void)AudioGetDeviceInputEquip(sub);
        (void)AudioGetDeviceOutputEquip(sub);
    }
    return 0;
}
