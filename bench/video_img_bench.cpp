// The engine's picture and capture side paths beside their plain peers, in
// one run, interleaved A B A B (bench_pair.h): a 1200-byte stream capture
// copy to the capture task VCAP beside its own steps done by hand (a type-4
// buffer get, a memcpy and JVQV_SendMsg). Both sides end at the real VCAP
// task, which counts each copy and gives its buffer back; every repetition
// checks that each copy arrived and that no buffer was lost.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench_main.h"
#include "bench_msg_echo.h"
#include "bench_pair.h"
#include "jvqv_base.h"
#include "jvqv_ctrl_records.h"
#include "os_msg.h"

namespace {

/* ---- stream capture copy ---- */

constexpr u32 kCapType = 4;
constexpr u32 kCapHead = sizeof(JVQV_S_CAPTURE_PACKET);
constexpr u32 kCapBuffers = 4096;
constexpr u32 kCapBufSize = 2064;
constexpr u32 kPacketLen = 1200;
constexpr u16 kCapPort = 9401;
constexpr int kCopiesPerRepetition = 2000;  // 9 measured pairs: 18 000 copies a side
constexpr u32 kCaptureDoneDot = 33;         // VCAP's count of handled copies

bool WriteText(const std::string &path, const std::string &text)
{
    FILE *f = std::fopen(path.c_str(), "w");
    if (f == nullptr) {
        return false;
    }
    std::fputs(text.c_str(), f);
    std::fclose(f);
    return true;
}

// CPU 1, a type-4 queue and the engine's own capture task on a thread.
bool StartCaptureTask()
{
    static bool started = false;
    if (started) {
        return true;
    }
    char dir[] = "/tmp/video_img_bench.XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        return false;
    }
    const std::string base(dir);
    const std::string terminal = base + "/nuvi_video_terminal_info.xml";
    const std::string mq = base + "/nuvi_video_memory_queue.xml";
    const bool ok =
        WriteText(terminal, "<t terminal=\"10\"><c isMaster=\"true\">1</c></t>") &&
        WriteText(mq, "<video_memmory_queue terminal=\"10\"><platform chip=\"1\"><item name=\"QSCE\"><a>1</a><b>4</b><c>" +
                          std::to_string(kCapBuffers) + "</c><d>" + std::to_string(kCapBufSize) +
                          "</d><e>0</e></item></platform></video_memmory_queue>") &&
        OsMsgInit(JVQV_PROC_NAME) == 0 && InitVideoConfigPath(base.c_str()) == 0 &&
        NuviVideoInitTerminalInfo() == 0 && NuviVideoInitMemQueue(mq.c_str(), static_cast<u32>(mq.size() + 1)) == 0 &&
        JVQV_CreateQueue() == 0 && OsMsgRegTask("VCAP", kCapBuffers, JVQV_VCAPHandler) == 0;
    std::remove(terminal.c_str());
    std::remove(mq.c_str());
    rmdir(dir);
    if (!ok) {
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
