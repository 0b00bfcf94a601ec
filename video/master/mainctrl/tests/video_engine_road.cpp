/*
 * Starts the engine with a fixed task list and reads how a send stream fares in it. Both State and
 * EncoderKbps first map the stream number to its encoder port, by which the port's records are
 * then looked up.
 */
#include "video_engine_road.h"

#include "jvqv_base.h"
#include "jvqv_codec_enc.h"
#include "jvqv_m_adapter.h"
#include "jvqv_main_ctrl.h"
#include "nuvi_testing.h"
#include "nuvi_testing_video_engine.h"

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

}  // namespace

bool Boot()
{
    if (!nuvi::testing::BootVideoEngine(kStartList)) {
        return false;
    }
    return nuvi::testing::WaitFor([] {
        u32 expected = 0;
        const u32 ready = NuviVideoGetReadyCount(&expected);
        // With 13 tasks expected, for example, the wait ends at 11 ready.
        return expected != 0 && ready + kUncounted == expected;
    });
}

std::string State(uint32_t encStmNo)
{
    const u32 port = JVQV_StmEnc_GetPortNo(encStmNo);
    std::string s = "stream " + std::to_string(encStmNo) + " enabled " + std::to_string(JVQV_Stm_IsEnabled(encStmNo)) +
                    ", encoder port " + std::to_string(port) + " ready " + std::to_string(JVQV_Enc_IsReady(port));
    JVQV_LC_TRANS_INFO_S lc{};
    // The VLCM counters and the ready ring are left out of the text when the port's counters can't
    // be read.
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
    // Checked before the index picks a semaphore and a record, since a port without a ready
    // encoder yields none that is valid.
    if (idx >= JVQV_CODEC_ENC_NUM) {
        return 0;
    }
    OsSem *sem = JVQV_CodecGetEncSemByIdx(idx);
    // The rate is copied while the encoder's semaphore is held, and the semaphore is released
    // before returning.
    JVQV_sm_p(sem);
    const u32 kbps = JVQV_CodecGetEncMgntByIdx(idx)->encParams.encParam.publicParam.bitRate;
    JVQV_sm_v(sem);
    return kbps;
}

}  // namespace roadengine
