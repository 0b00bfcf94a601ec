/*
 * Boots the whole engine on a thread of the calling process, then answers questions about a
 * receive stream from the records of main control, the switch and codec control. The queries
 * depend on a successful Boot. Port turns a stream number into the decoder port that DecoderActive
 * and PortReady take, and State joins several of these answers into one line.
 */
#include "video_decoder_engine.h"

#include <string>
#include <thread>

#include "jvqv_base.h"
#include "jvqv_codec_dec.h"
#include "jvqv_m_adapter.h"
#include "jvqv_main_ctrl.h"
#include "nuvi_testing.h"
#include "nuvi_testing_video_engine.h"
#include "swhv.h"

namespace decengine {

namespace {

u32 g_marker = 201;  // the test's thread only

}  // namespace

bool Boot()
{
    // The installed files as they are: they carry the decoder inputs 62..89.
    const char *cfg = NuviOmCustUtilGetCfgPath();
    if (cfg == nullptr) {
        return false;
    }
    nuvi::testing::StageVideoEngineFiles(std::string(cfg) + "/video");
    // Detached, so nothing here joins or stops the engine: it may still be running after Boot has
    // returned false.
    std::thread([] { (void)NuviVideoTaskMain(nullptr); }).detach();
    if (!nuvi::testing::WaitFor([] {
            u32 status = 0;
            return NuviVideoGetTaskInitStatus("VCTL", &status) == 0 && status == 1;
        })) {
        return false;
    }
    return nuvi::testing::WaitFor([] {
        u32 expected = 0;
        const u32 ready = NuviVideoGetReadyCount(&expected);
        return expected != 0 && ready + 2 == expected;  // COMMON and VDM do not count themselves
    });
}

uint32_t Port(uint32_t decStmNo) { return JVQV_StmDec_GetPortNo(decStmNo); }

// An index of JVQV_CODEC_DEC_NUM or above counts as no decoder for the port.
bool DecoderActive(uint32_t decPortNo) { return JVQV_CodecGetDecIdxByDecNo(decPortNo) < JVQV_CODEC_DEC_NUM; }

bool PortReady(uint32_t decPortNo) { return JVQV_Dec_IsReady(decPortNo); }

size_t Routes(uint32_t decStmNo)
{
    const u32 mouse = g_marker++;
    const u32 marker = 0x7000 + mouse;
    // The first call uses stream 201 and marker 0x70C9; a fresh pair per call keeps an earlier
    // call's route from ending this wait early.
    if (JVQV_McAddSwhvRouter(mouse, 5, 0, marker) != 0 ||
        !nuvi::testing::WaitFor([&] { return SwhvGetShareQHandleByStmNo(mouse) == marker; })) {
        // SIZE_MAX marks a failed or unhandled marker request, which a count of 0 would pass off
        // as no routes.
        return SIZE_MAX;
    }
    size_t n = 0;
    for (u32 c = 0; c < SWHV_REM_CHAN_NUM; c++) {
        const SWHV_CHAN_INFO_S *chan = SWHV_GetSwhvChanInfoByChanNo(c);
        n += chan != nullptr && chan->stmNO == decStmNo && chan->ucIsLocOrRem == 1 ? 1 : 0;
    }
    return n;
}

uint32_t Creations(uint32_t decStmNo)
{
    const VIDEO_S_STM_DEC_CFG *cfg = JVQV_StmDec_GetStmCfgInfoPtr(decStmNo);
    // A stream without a configuration record reads as 0, the same as one never created.
    return cfg != nullptr ? cfg->McCreateNum : 0;
}

uint32_t Deletions(uint32_t decStmNo)
{
    const VIDEO_S_STM_DEC_CFG *cfg = JVQV_StmDec_GetStmCfgInfoPtr(decStmNo);
    return cfg != nullptr ? cfg->McDeleteNum : 0;
}

std::string State(uint32_t decStmNo)
{
    const VIDEO_S_STM_DEC_INFO *info = JVQV_StmDec_GetStmInfoPtr(decStmNo);
    if (info == nullptr) {
        return "no receive stream " + std::to_string(decStmNo);
    }
    return "stream " + std::to_string(decStmNo) + " enabled " + std::to_string(JVQV_Stm_IsEnabled(decStmNo)) +
           ", decoding CPUs " + std::to_string(info->udwCpuCount) + ", port ready " +
           std::to_string(PortReady(Port(decStmNo)) ? 1 : 0) + ", created " + std::to_string(Creations(decStmNo)) +
           ", decoder active " + std::to_string(DecoderActive(Port(decStmNo)) ? 1 : 0);
}

}  // namespace decengine
