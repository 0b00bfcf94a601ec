#include "video_decode_engine.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>

#include "jvqv_ctrl_adp_dec.h"
#include "jvqv_m_adapter.h"
#include "jvqv_main_ctrl.h"
#include "nuvi_testing.h"
#include "video_decoder_engine.h"
#include "codec_clip_support.h"
#include "codec_dec_frames.h"
#include "jvqv_codec_ctrl.h"
#include "jvqv_codec_dec.h"
#include "jvqv_codec_format.h"
#include "vio_interface.h"

namespace decodeengine {

namespace {

constexpr u32 kPeriodMs = 2000;
// The decoder is slow under the thread sanitizer.
constexpr std::chrono::seconds kSlowDecode{ 120 };
constexpr u32 kTicksPerReport = 20;
constexpr size_t kChrDecFrames = 136;  // DecFrameCounts in the detailed statistics

std::atomic<u32> g_now{ 300000 };
u32 Clock() { return g_now.load(); }
u32 Peek(const u32 &w) { return __atomic_load_n(&w, __ATOMIC_ACQUIRE); }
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

// The stream's detailed statistics as the codec adapter reads them (under main control's semaphore).
bool Chr(u32 stm, JVQ_V_DEC_CHR_STATISTICS *chr)
{
    u32 handle = stm;
    return JVQ_V_Decoder_GetChrStatistics(&handle, chr) == 0;
}

u64 Chr64(const JVQ_V_DEC_CHR_STATISTICS &chr, size_t at)
{
    u64 v = 0;
    std::memcpy(&v, chr.bytes + at, sizeof(v));
    return v;
}

u64 Decoded(u32 stm)
{
    JVQ_V_DEC_CHR_STATISTICS chr{};
    return Chr(stm, &chr) ? Chr64(chr, kChrDecFrames) : 0;
}

// One 100 ms tick of the codec task, as the engine's timer sends it.
bool Tick()
{
    TagJvqvSmsg m{};
    m.routeWord = JVQV_ROUTE_PLAIN;
    m.usMsgID = VIDEO_CODEC_100MS_TIMER;
    const u32 cpu = JVQV_GetLocalCpuId();
    return JVQV_SendMsg(cpu, TASKIDX_VCTL, cpu, TASKIDX_VCODEC, &m) == JVQV_OK;
}

JVQV_CODEC_DEC_INFO_S *DecoderOf(uint32_t port)
{
    const u32 idx = JVQV_CodecGetDecIdxByDecNo(port);
    return idx < JVQV_CODEC_DEC_NUM ? JVQV_CodecGetDecMgntByIdx(idx) : nullptr;
}

}  // namespace

bool Boot()
{
    JvqvCodecDecSetClock(Clock);
    return decengine::Boot();
}

bool DecoderActive(uint32_t port) { return decengine::DecoderActive(port); }

std::vector<std::string> X264Clip(unsigned w, unsigned h, unsigned frames)
{
    nuvi::testing::TempDir tmp;
    return codectest::ClipUnits(codectest::MakeX264Clip(tmp, "clip", w, h, frames, {}), false);
}

bool Feed(uint32_t port, const std::vector<std::string> &units, size_t from, size_t to)
{
    JVQV_CODEC_DEC_INFO_S *rec = DecoderOf(port);
    if (rec == nullptr || to > units.size()) {
        return false;
    }
    const std::vector<std::string> frames = codectest::DecFrames(port, units, false);
    const u32 before = Peek(rec->stStat.ulDecOkNum);
    // As frames come from a far end: each once the one before was decoded.
    for (size_t i = from; i < to; i++) {
        const u32 want = before + static_cast<u32>(i - from) + 1;
        if (codectest::SendDecFrame(frames[i]) != 0 ||
            !nuvi::testing::WaitFor([&] { return Peek(rec->stStat.ulDecOkNum) >= want; }, kSlowDecode)) {
            return false;
        }
    }
    return true;
}

bool EndReportPeriod(uint32_t stm)
{
    const u64 before = Decoded(stm);
    g_now += kPeriodMs;
    for (u32 i = 0; i < kTicksPerReport; i++) {
        if (!Tick()) {
            return false;
        }
    }
    return nuvi::testing::WaitFor([&] { return Decoded(stm) > before; });
}

bool ObserveVio()
{
    g_vio = JvqvFeedbackVio();
    return g_vio != nullptr && JVQV_MC_SetMsgFxnFeedbackVIO(Observe) == 0;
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
    JVQ_V_DEC_CHR_STATISTICS chr{};
    if (!Chr(stm, &chr)) {
        return {};
    }
    std::vector<uint64_t> out{ Chr64(chr, kChrDecFrames) };
    for (size_t at : { 40, 44, 48, 52 }) {
        u32 v = 0;
        std::memcpy(&v, chr.bytes + at, sizeof(v));
        out.push_back(v);
    }
    out.push_back(Chr64(chr, 160));
    out.push_back(Chr64(chr, 184));
    return out;
}

}  // namespace decodeengine
