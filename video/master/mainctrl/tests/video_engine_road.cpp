#include "video_engine_road.h"

#include <sys/stat.h>

#include <thread>

#include "jvqv_base.h"
#include "jvqv_codec_enc.h"
#include "jvqv_m_adapter.h"
#include "jvqv_main_ctrl.h"
#include "nuvi_testing.h"
#include "om_cust_util.h"

namespace roadengine {

namespace {

// Every task a send stream passes: main control, the input/output control,
// the codec tasks, stream processing, the switch and the routing tasks.
const char *const kStartList =
    "<start_tasks><chip isMaster=\"true\"><tasks>"
    "<task>COMMON</task><task>VCTL</task><task>VIO</task><task>VCODEC</task><task>VENCIMG</task>"
    "<task>VDM</task><task>SWHV</task><task>SWHV_TIMER</task><task>VLCM</task><task>VRMS</task>"
    "<task>VSPR</task><task>VSPS</task><task>VSPC</task>"
    "</tasks></chip></start_tasks>\n";

// COMMON and VDM do not count themselves among the ready tasks.
constexpr u32 kUncounted = 2;

const char *const kStaged[] = {
    "nuvi_video_terminal_info.xml", "nuvi_video_chip_cap.xml", "nuvi_video_memory_queue.xml",
    "nuvi_video_codec_cap.xml",     "nuvi_video_codec_lib.xml", "nuvi_video_led_cap.xml",
};

}  // namespace

bool Boot()
{
    const char *cfg = NuviOmCustUtilGetCfgPath();
    if (cfg == nullptr) {
        return false;
    }
    const std::string dir = std::string(cfg) + "/video";
    (void)mkdir(dir.c_str(), 0755);
    for (const char *f : kStaged) {
        nuvi::testing::WriteFile(dir + "/" + f,
                                 nuvi::testing::ReadFile(std::string(NUVI_SOURCE_DIR "/config/video/") + f));
    }
    nuvi::testing::WriteFile(dir + "/nuvi_video_start_tasks.xml", kStartList);
    // The engine lives to the end of the test's process.
    std::thread([] { (void)NuviVideoTaskMain(nullptr); }).detach();
    return nuvi::testing::WaitFor([] {
        u32 expected = 0;
        const u32 ready = NuviVideoGetReadyCount(&expected);
        u32 status = 0;
        return expected != 0 && ready + kUncounted == expected && NuviVideoGetTaskInitStatus("VCTL", &status) == 0 &&
               status == 1;
    });
}

std::string State(uint32_t encStmNo)
{
    const u32 port = JVQV_StmEnc_GetPortNo(encStmNo);
    std::string s = "stream " + std::to_string(encStmNo) + " enabled " + std::to_string(JVQV_Stm_IsEnabled(encStmNo)) +
                    ", encoder port " + std::to_string(port) + " ready " + std::to_string(JVQV_Enc_IsReady(port));
    JVQV_LC_TRANS_INFO_S lc{};
    if (JvqvGetLcTransInfo(port, &lc) == 0) {
        s += "; VLCM received " + std::to_string(lc.ulRecv) + ", to the switch " + std::to_string(lc.ulSendToSwh) +
             ", failed " + std::to_string(lc.ulSwhFail) + ", ready ring " +
             std::to_string(JvqvGetReadyCount(encStmNo));
    }
    return s;
}

uint32_t EncoderKbps(uint32_t encStmNo)
{
    const u32 idx = JVQV_CodecGetReadyEncIdxByEncNo(JVQV_StmEnc_GetPortNo(encStmNo));
    if (idx >= JVQV_CODEC_ENC_NUM) {
        return 0;
    }
    OsSem *sem = JVQV_CodecGetEncSemByIdx(idx);
    JVQV_sm_p(sem);
    const u32 kbps = JVQV_CodecGetEncMgntByIdx(idx)->encParams.encParam.publicParam.bitRate;
    JVQV_sm_v(sem);
    return kbps;
}

}  // namespace roadengine
