// The video switch's destroy of one shared queue (0x800f from main control,
// handled as on the switch task SWHV): a receive stream's queue of 400
// buffers, holding 5 packets its writer left in OS mode and none with the
// RTP channel module's callbacks registered (the packets then live with
// the client), beside the same queue work by hand (the queued packets read
// and given back, then OsShmAdvancedDestroyQueue). Figures: microseconds per
// destroy (median of 20 per repetition) and their ratio, the sides
// alternated (bench_pair.h). While a destroy runs, the switch task handles
// nothing else: no stream is received or sent.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_main.h"
#include "bench_pair.h"
#include "jvqv_base.h"
#include "nuvi_testing.h"
#include "os_queue.h"
#include "swhv.h"

namespace {

constexpr u32 kBuffers = 400;
constexpr u32 kLeft = 5;
constexpr u32 kStream = 3;
constexpr int kDestroys = 20;

bool g_ready;

bool SetUp()
{
    if (!g_ready) {
        static const std::string map = nuvi::testing::UniqueName("swqb");
        g_ready = OsShmAdvancedQueueServerInit(map.c_str()) != nullptr;
        if (g_ready) {
            SWHV_InitialLogRecord();
            SWHV_ModuleInit();
            g_ready = SwhvInitStmNoToShareQHandle() == 0;
        }
    }
    return g_ready;
}

/* A queue as the media side makes one for a receive stream, attached for
 * "VIDEO" and for its writer, with packets queued; 0 when it failed. */
u32 QueueWithPackets(u32 packets)
{
    u32 type = 0;
    while (OsShmAdvancedBytes(type) < 2048) {
        ++type;
    }
    OsShmQueAttr attr{};
    attr.sizeType = type;
    attr.buffNum = kBuffers;
    u32 id = 0;
    if (OsShmAdvancedBuffCreateQueue(&attr, &id) != 0 || OsShmAdvancedInitQueue(id, "VIDEO") != 0 ||
        OsShmAdvancedInitQueue(id, "MEDIA") != 0 || OsShmAdvancedActivateQueue(id, 1) != 0) {
        return 0;
    }
    for (u32 i = 0; i < packets; ++i) {
        OsShmBuffer *b = OsShmAdvancedMemAllocBuffer(id, 0);
        if (b == nullptr) {
            return 0;
        }
        std::memset(b->pData, static_cast<int>(i), 1200);
        b->dataLen = 1200;
        OsShmBuffer *one[1] = {b};
        if (OsShmAdvancedWriteBulkQueue(id, one, 1) != 0) {
            return 0;
        }
    }
    return id;
}

/* Every buffer back in the pool: the writer's side then frees it. */
bool AllHomeAndGone(u32 id)
{
    std::vector<OsShmBuffer *> got;
    for (OsShmBuffer *b; (b = OsShmAdvancedMemAllocBuffer(id, 0)) != nullptr;) {
        got.push_back(b);
    }
    for (OsShmBuffer *b : got) {
        (void)OsShmAdvancedMemFreeBuffer(b);
    }
    return got.size() == kBuffers && OsShmAdvancedDestroyQueue(id, "MEDIA") == 0;
}

u32 CbRead(u32, QueueBuffer **, u32) { return 0; }
u32 CbWrite(u32, QueueBuffer **, u32) { return 0; }
QueueBuffer *CbAlloc(u32) { return nullptr; }
u32 CbFree(QueueBuffer *) { return 0; }

/* Our destroy, kDestroys times, with or without the callbacks registered. */
bench::Side Ours(bool callbacks)
{
    return [callbacks](bench::Figures *f, std::string *error) {
        const SWHV_CALLBACK_S none{};
        const SWHV_CALLBACK_S set = {nullptr, CbRead, CbWrite, CbAlloc, CbFree};
        std::vector<double> us;
        for (int i = 0; i < kDestroys; ++i) {
            const u32 id = QueueWithPackets(callbacks ? 0 : kLeft);
            if (id == 0 || SwhvSetShareQHandleByStmNo(id, kStream) != 0) {
                *error = "no queue for the stream";
                return false;
            }
            if (callbacks) {
                (void)SwhvSetCallback(&set);
            }
            JVQV_S_MESSAGE m{};
            m.ulSenderPid = TASKIDX_VCTL;
            m.usMsgID = SWHV_MSG_DESTROY_QUEUE;
            m.ulParam1 = id;
            const auto t0 = std::chrono::steady_clock::now();
            const int r = SWHV_MsgDealHandle(&m);
            us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
            (void)SwhvSetCallback(&none);
            if (r != 0 || SwhvGetShareQHandleByStmNo(kStream) != 0) {
                *error = "the destroy failed or left the stream bound";
                return false;
            }
            if (!AllHomeAndGone(id)) {
                *error = "buffers of the queue were lost";
                return false;
            }
        }
        (*f)["us_per_destroy"] = bench::Median(us);
        return true;
    };
}

/* The queue work by hand: what is queued read and given back, then the
 * queue destroyed for "VIDEO". */
bench::Side ByHand(bool callbacks)
{
    return [callbacks](bench::Figures *f, std::string *error) {
        std::vector<double> us;
        for (int i = 0; i < kDestroys; ++i) {
            const u32 id = QueueWithPackets(callbacks ? 0 : kLeft);
            if (id == 0) {
                *error = "no queue";
                return false;
            }
            OsShmBuffer *got[SWHV_READ_BATCH] = {};
            const auto t0 = std::chrono::steady_clock::now();
            const u32 n = OsShmAdvancedReadBulkQueue(id, 0, got, SWHV_READ_BATCH);
            for (u32 k = 0; k < n; ++k) {
                (void)OsShmAdvancedMemFreeBuffer(got[k]);
            }
            const int r = OsShmAdvancedDestroyQueue(id, "VIDEO");
            us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
            if (r != 0 || !AllHomeAndGone(id)) {
                *error = "the queue did not go";
                return false;
            }
        }
        (*f)["us_per_destroy"] = bench::Median(us);
        return true;
    };
}

void BM_DestroyQueue(benchmark::State &state)
{
    if (!SetUp()) {
        state.SkipWithError("no queue map or switch records");
        return;
    }
    const bool callbacks = state.range(0) != 0;
    bench::Pair pair;
    pair.nameA = "ours";
    pair.a = Ours(callbacks);
    pair.nameB = "by_hand";
    pair.b = ByHand(callbacks);
    for (auto _ : state) {
        bench::RunPair(state, pair);
    }
    state.SetLabel(callbacks ? "callbacks" : "os queues");
}
BENCHMARK(BM_DestroyQueue)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

NUVI_BENCH_MAIN();
