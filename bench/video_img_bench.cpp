// The image task's AI picture path: a 1920 x 1080 picture offered by the OS
// layer to a connected AI output (the idle-buffer search, the 48-byte head,
// the copy, the queue write and the picture map), beside its bare peer, a
// memcpy of the same bytes into a buffer of a second sharing queue plus the
// write of that buffer. Both sides are timed per picture, p50 in
// microseconds; the consumer's read and hand-back run between the timed
// calls. The AI side waits there for the return thread to release the
// previous picture (one step of 16 ms), so each picture finds an idle
// buffer; the peer spins as long before each of its pictures, so that both
// start from the same cache state.
// Ratio p50_us_ratio: the AI output over memcpy plus write (target 1.3 at most).
// Then a 1200-byte stream capture copy to the capture task VCAP beside its
// own steps done by hand (a type-4 buffer get, a memcpy and JVQV_SendMsg).
// Both end at the real VCAP task, which counts each copy and gives its
// buffer back; every repetition checks that each copy arrived and that no
// buffer was lost. Ratio p99_us_ratio (target 1.5 at most).
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench_main.h"
#include "bench_msg_echo.h"
#include "bench_pair.h"
#include "jvqv_base.h"
#include "jvqv_ctrl_records.h"
#include "jvqv_img_rig.h"
#include "os_msg.h"

namespace {

constexpr u32 kW = 1920;
constexpr u32 kH = 1080;
constexpr u32 kBytes = kW * kH * 3 / 2;
constexpr u32 kOutEng = 14;
constexpr u32 kImgNo = 150;
constexpr int kPicturesPerRepetition = 20;
constexpr auto kReturnStep = std::chrono::milliseconds(16);

constexpr u32 kCapType = 4;
constexpr u32 kCapHead = sizeof(JVQV_S_CAPTURE_PACKET);
constexpr u32 kCapBuffers = 4096;
constexpr u32 kCapBufSize = 2064;
constexpr u32 kPacketLen = 1200;
constexpr u16 kCapPort = 9401;
constexpr int kCopiesPerRepetition = 2000;  // 9 measured pairs: 18 000 copies a side
constexpr u32 kCaptureDoneDot = 33;         // VCAP's count of handled copies


struct Setup {
    jvqvimg::Rig rig;
    u32 aiQueue = 0;
    u32 peerQueue = 0;
    jvqvimg::HandleBuffer image{ jvqvimg::Picture(kW, kH, 5) };
    jvqvimg::Frame frame{ &image };
    bool ok = false;
    std::string why;

    Setup()
    {
        char dir[] = "/tmp/video_img_bench_XXXXXX";
        if (mkdtemp(dir) == nullptr || OsMsgInit(JVQV_PROC_NAME) != 0) {
            why = "message system";
            return;
        }
        const std::string captureItem = "<item name=\"QSCE\"><a>1</a><b>" + std::to_string(kCapType) + "</b><c>" +
                                        std::to_string(kCapBuffers) + "</c><d>" + std::to_string(kCapBufSize) +
                                        "</d><e>0</e></item>";
        if (!rig.Start(dir, "vimgb", &why, captureItem)) {
            return;
        }
        aiQueue = jvqvimg::Rig::MakeQueue(4, kBytes + JVQV_AI_PIC_HEAD_LEN);
        peerQueue = jvqvimg::Rig::MakeQueue(4, kBytes + JVQV_AI_PIC_HEAD_LEN);
        if (aiQueue == 0 || peerQueue == 0) {
            why = "sharing queues";
            return;
        }
        if (!jvqvimg::Rig::PostConnect(1, kOutEng, aiQueue, kImgNo) || !jvqvimg::Rig::WaitConnected(kOutEng, true)) {
            why = "AI output connection";
            return;
        }
        ok = true;
    }
};

Setup &TheSetup()
{
    static Setup setup;
    return setup;
}

double Micros(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

// Reads one picture as the consumer does and checks its bytes; handBack
// marks it given back before it goes into the pool.
bool Consume(u32 queueId, bool handBack, std::string *error)
{
    OsShmBuffer *buf = nullptr;
    if (OsShmAdvancedReadBulkQueue(queueId, 0, &buf, 1) != 1) {
        *error = "nothing in the queue";
        return false;
    }
    const bool same = buf->dataLen == kBytes + JVQV_AI_PIC_HEAD_LEN &&
                      std::memcmp(buf->pData + JVQV_AI_PIC_HEAD_LEN, TheSetup().image.Bytes().data(), kBytes) == 0;
    if (handBack) {
        const u32 returned = JVQV_AI_PIC_RETURNED;
        std::memcpy(buf->pData + offsetof(JvqvAiPicHead, state), &returned, sizeof(returned));
    }
    (void)OsShmAdvancedMemFreeBuffer(buf);
    if (!same) {
        *error = "the picture read is not the one sent";
    }
    return same;
}

bool AiOutput(bench::Figures *figures, std::string *error)
{
    Setup &s = TheSetup();
    std::vector<double> us;
    for (int i = 0; i < kPicturesPerRepetition; i++) {
        const JvqvAiOutFrameCount &count = g_aiOutFrameCount[kOutEng];
        // Spun, not slept, on both sides alike.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (count.freed.load() != count.sent.load()) {
            if (std::chrono::steady_clock::now() > until) {
                *error = "the previous picture was not released";
                return false;
            }
            std::this_thread::yield();
        }
        void *hdr = jvqvimg::Rig::Header(kOutEng - JVQV_AI_OUT_ENG_BASE, kW, kH, &s.frame);
        if (hdr == nullptr) {
            *error = "no image header";
            return false;
        }
        const auto start = std::chrono::steady_clock::now();
        const u32 handled = JVQV_IMG_ProcessOsOutputFrame(kImgNo, nullptr, 14, hdr);
        us.push_back(Micros(start));
        if (handled != 1) {
            JVQV_IMG_OsImgHeaderFree(hdr, JVQV_GetHeapSizeByBuffType(9));
            *error = "the picture was refused";
            return false;
        }
        if (!Consume(s.aiQueue, true, error)) {
            return false;
        }
    }
    (*figures)["p50_us"] = bench::Median(us);
    return true;
}

bool MemcpyAndWrite(bench::Figures *figures, std::string *error)
{
    Setup &s = TheSetup();
    std::vector<double> us;
    for (int i = 0; i < kPicturesPerRepetition; i++) {
        const auto paced = std::chrono::steady_clock::now() + kReturnStep;
        while (std::chrono::steady_clock::now() < paced) {
            std::this_thread::yield();
        }
        const auto start = std::chrono::steady_clock::now();
        OsShmBuffer *buf = OsShmAdvancedMemAllocBuffer(s.peerQueue, 0);
        if (buf == nullptr) {
            *error = "no buffer";
            return false;
        }
        std::memcpy(buf->pData + JVQV_AI_PIC_HEAD_LEN, s.image.Bytes().data(), kBytes);
        buf->dataLen = kBytes + JVQV_AI_PIC_HEAD_LEN;
        const i32 written = OsShmAdvancedWriteBulkQueue(s.peerQueue, &buf, 1);
        us.push_back(Micros(start));
        if (written != 0) {
            *error = "the write failed";
            return false;
        }
        if (!Consume(s.peerQueue, false, error)) {
            return false;
        }
    }
    (*figures)["p50_us"] = bench::Median(us);
    return true;
}

void BM_AiOutputVsMemcpyAndWrite(benchmark::State &state)
{
    if (!TheSetup().ok) {
        state.SkipWithError(TheSetup().why.c_str());
        return;
    }
    bench::Pair pair;
    pair.nameA = "ai_output";
    pair.a = AiOutput;
    pair.nameB = "memcpy_write";
    pair.b = MemcpyAndWrite;
    for (auto _ : state) {
        (void)bench::RunPair(state, pair);
    }
}
BENCHMARK(BM_AiOutputVsMemcpyAndWrite)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

/* ---- stream capture copy ---- */

// The engine's own capture task on a thread, over the picture side's engine.
bool StartCaptureTask()
{
    static bool started = false;
    if (started) {
        return true;
    }
    if (!TheSetup().ok || OsMsgRegTask("VCAP", kCapBuffers, JVQV_VCAPHandler) != 0) {
        return false;
    }
    std::thread([] { (void)OsMsgTaskRoutineByName("VCAP"); }).detach();
    started = true;
    return true;
}

u32 DoneCopies()
{
    return __atomic_load_n(&g_ulJvqvtest[kCaptureDoneDot], __ATOMIC_RELAXED);
}

// The capture copy by hand: a type-4 buffer, its head and the bytes, the message to VCAP.
bool CopyByHand(const u8 *packet)
{
    u8 *buf = static_cast<u8 *>(JVQV_GetBuffer(kCapType, kCapHead + kPacketLen));
    if (buf == nullptr) {
        return false;
    }
    JVQV_S_CAPTURE_PACKET head{ kCapPort, kPacketLen, reinterpret_cast<u64>(buf + kCapHead) };
    std::memcpy(buf, &head, sizeof(head));
    std::memcpy(buf + kCapHead, packet, kPacketLen);
    TagJvqvSmsg msg{};
    msg.kind = 1;
    msg.routeWord = kCapType;
    msg.usMsgID = VID_SUB_SENDOUT_PACKET;
    msg.ulParam1 = reinterpret_cast<u64>(buf);
    msg.ulParam2 = kCapHead + kPacketLen;
    if (JVQV_SendMsg(1, TASKIDX_VSPS, 1, TASKIDX_VCAP, &msg) != 0) {
        (void)JVQV_ReturnBuffer(buf, kCapHead + kPacketLen, kCapType);
        return false;
    }
    return true;
}

// kCopiesPerRepetition copies, each timed; then VCAP must have handled them all and given every buffer back.
template <typename Copy>
bool CaptureRepetition(Copy copy, bench::Figures *figures, std::string *error)
{
    std::vector<u8> packet(kPacketLen);
    for (u32 i = 0; i < kPacketLen; ++i) {
        packet[i] = static_cast<u8>(i * 13 + 1);
    }
    const u32 before = DoneCopies();
    std::vector<double> us;
    us.reserve(kCopiesPerRepetition);
    for (int i = 0; i < kCopiesPerRepetition; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (!copy(packet.data())) {
            *error = "a copy was refused";
            return false;
        }
        us.push_back(bench::MicrosSince(start));
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (DoneCopies() - before < static_cast<u32>(kCopiesPerRepetition) ||
           JVQV_GetQueueTblPtr()[kCapType].curCount != kCapBuffers) {
        if (std::chrono::steady_clock::now() > deadline) {
            *error = "VCAP did not handle every copy or a buffer was lost";
            return false;
        }
        std::this_thread::yield();
    }
    if (DoneCopies() - before != static_cast<u32>(kCopiesPerRepetition)) {
        *error = "VCAP handled more copies than were sent";
        return false;
    }
    (*figures)["p50_us"] = bench::Quantile(us, 0.50);
    (*figures)["p99_us"] = bench::Quantile(us, 0.99);
    return true;
}

// Ratio p99_us_ratio: the capture copy over its steps by hand (target 1.5 at most).
void BM_CaptureCopyVsBufferMemcpySend(benchmark::State &state)
{
    if (!StartCaptureTask()) {
        state.SkipWithError("capture task set-up");
        return;
    }
    bench::Pair pair;
    pair.nameA = "capture";
    pair.a = [](bench::Figures *figures, std::string *error) {
        return CaptureRepetition(
            [](const u8 *p) { return JVQV_CpyStm2StmCaptureTask(TASKIDX_VSPS, kCapPort, p, kPacketLen) == 0; },
            figures, error);
    };
    pair.nameB = "by_hand";
    pair.b = [](bench::Figures *figures, std::string *error) { return CaptureRepetition(CopyByHand, figures, error); };
    for (auto _ : state) {
        (void)bench::RunPair(state, pair);
    }
}
BENCHMARK(BM_CaptureCopyVsBufferMemcpySend)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

NUVI_BENCH_MAIN();
