#include "video_decode_engine.h"

#include <cstring>
#include <mutex>

#include "jvqv_ctrl_adp_dec.h"
#include "jvqv_m_adapter.h"
#include "jvqv_main_ctrl.h"
#include "nuvi_testing.h"
#include "nuvi_testing_video_engine.h"
#include "jvqv_codec_format.h"
#include "vio_interface.h"

namespace decodeengine {

namespace {

const char *const kStartList =
    "<start_tasks><chip isMaster=\"true\"><tasks>"
    "<task>COMMON</task><task>VCTL</task><task>VIO</task><task>VCODEC</task><task>VENCIMG</task>"
    "<task>VDECSTM</task><task>VDM</task><task>SWHV</task><task>SWHV_TIMER</task><task>VLCM</task>"
    "<task>VRMS</task><task>VSPR</task><task>VSPS</task><task>VSPC</task>"
    "</tasks></chip></start_tasks>\n";
constexpr u32 kUncounted = 2;  // COMMON and VDM
constexpr u32 kFormatLen = 88;
constexpr u32 kStateLen = 320;

std::mutex g_mutex;
std::vector<std::vector<uint32_t>> g_formats;  // guarded by g_mutex
JvqvFxnFeedbackVIO g_vio = nullptr;           // set before the engine calls Observe

void Observe(u64 handle, u64 arg, u32 command, u64 value)
{
    if (command == JVQ_V_MSG_DEC_FORMAT && value != 0) {
        JvqvDecodeStatus s{};
        std::memcpy(&s, reinterpret_cast<const void *>(static_cast<uintptr_t>(value)), sizeof(s));
        std::lock_guard<std::mutex> lock(g_mutex);
        g_formats.push_back({ s.streamNo, s.width, s.height, s.frameRate });
    }
    g_vio(handle, arg, command, value);
}

// A report buffer of len bytes, words as given and the rest 0, from VSPC to VCTL.
bool Post(u16 id, u16 sub, u32 len, const std::vector<std::pair<u32, u32>> &words)
{
    auto *buf = static_cast<u32 *>(JVQV_GetBuffer(JVQV_BUFFER_MSG, len));
    if (buf == nullptr) {
        return false;
    }
    std::memset(buf, 0, len);
    for (const auto &w : words) {
        buf[w.first] = w.second;
    }
    TagJvqvSmsg m{};
    m.kind = 1;
    m.routeWord = JVQV_BUFFER_MSG;
    m.usMsgID = id;
    m.usSubMsgID = sub;
    m.ulParam1 = reinterpret_cast<uintptr_t>(buf);
    m.ulParam2 = len;
    const u32 cpu = JVQV_GetLocalCpuId();
    if (JVQV_SendMsg(cpu, TASKIDX_VSPC, cpu, TASKIDX_VCTL, &m) != JVQV_OK) {
        (void)JVQV_ReturnBuffer(buf, len, JVQV_BUFFER_MSG);
        return false;
    }
    return true;
}

}  // namespace

bool Boot()
{
    if (!nuvi::testing::BootVideoEngine(kStartList)) {
        return false;
    }
    return nuvi::testing::WaitFor([] {
        u32 expected = 0;
        const u32 ready = NuviVideoGetReadyCount(&expected);
        return expected != 0 && ready + kUncounted == expected;
    });
}

bool ObserveVio()
{
    g_vio = JvqvFeedbackVio();
    return g_vio != nullptr && JVQV_MC_SetMsgFxnFeedbackVIO(Observe) == 0;
}

bool StartAsVio(uint32_t stm)
{
    JVQ_V_DEC_START_PARAMS sp{};
    sp.ulOsDecPort = stm;
    sp.udwDecCpuId[0] = JVQV_GetLocalCpuId();
    sp.udwCpuCount = 1;
    return JVQ_V_Decoder_SetStartParams(stm, &sp) == 0 && JVQ_V_Decoder_Start(stm) == 0;
}

uint32_t PortOf(uint32_t stm) { return JVQV_StmDec_GetPortNo(stm); }

bool PortReady(uint32_t port) { return JVQV_Dec_IsReady(port); }

bool PostFormat(uint32_t port, uint32_t w, uint32_t h, uint32_t frameRate, bool flagged)
{
    return Post(VID_SUB_REPORT_DEC_FORMAT, flagged ? 1 : 0, kFormatLen,
                { { 0, port }, { 1, JVQV_CodecGetFormatByWH(w, h) }, { 7, w }, { 8, h }, { 10, frameRate },
                  { 18, JVQV_GetLocalCpuId() }, { 19, 8 }, { 20, 1 } });
}

bool PostState(uint32_t port, uint32_t w, uint32_t h, uint32_t frameRate, uint32_t decoded)
{
    return Post(VID_SUB_REPORT_DEC_STATE, 0, kStateLen,
                { { 0, port }, { 3, 2000000 }, { 4, frameRate }, { 5, frameRate }, { 8, w }, { 9, h },
                  { 10, decoded }, { 12, decoded }, { 16, 1 }, { 43, JVQV_GetLocalCpuId() }, { 47, 100 } });
}

std::vector<std::vector<uint32_t>> VioFormats()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_formats;
}

std::vector<uint64_t> DecodedDelaysAndPoolWords(uint32_t stm)
{
    u32 handle = stm;
    JVQ_V_DEC_CHR_STATISTICS chr{};
    if (JVQ_V_Decoder_GetChrStatistics(&handle, &chr) != 0) {
        return {};
    }
    std::vector<uint64_t> out;
    u64 decoded = 0;
    std::memcpy(&decoded, chr.bytes + 136, sizeof(decoded));
    out.push_back(decoded);
    for (size_t at : { 40, 44, 48, 52 }) {
        u32 v = 0;
        std::memcpy(&v, chr.bytes + at, sizeof(v));
        out.push_back(v);
    }
    for (size_t at : { 160, 184 }) {
        u64 v = 0;
        std::memcpy(&v, chr.bytes + at, sizeof(v));
        out.push_back(v);
    }
    return out;
}

}  // namespace decodeengine
