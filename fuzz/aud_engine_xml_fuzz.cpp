// Fuzz target of the audio engine's XML reader: the input is the engine
// file "audio/nuviui_audiocfg.xml" under a configuration root of the
// target's own; each input is read into the engine record and the getters
// are walked.
#include <string>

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
    (void)AudmReadXml();
    const AudSysXmlInfo *info = AudmGetSysXmlInfo();
    (void)info;
    (void)AudioIsTaskLoad();
    (void)AudmGetSupportCodec();
    for (u32 id = 0; id < 8; ++id) {
        (void)AudmGetCpuXmlInfo(id);
    }
    return 0;
}
