// Stream buffer transfer of the media-control client: buffer cycles per
// second through NuvzOrizaStreamTransfer (allocate and write on the bench
// thread, read and free on a second thread, in bulks of 1 and 32), beside
// two lock-free single-producer rings (boost::lockfree::spsc_queue) that
// carry the same buffer pointers between the same two threads, one ring
// each way. The bench process is the transfer device: it runs the queue
// server and answers the client's DEVICES_INFO and STREAM_GET_PARAM.
#include <benchmark/benchmark.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <boost/lockfree/spsc_queue.hpp>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench_main.h"
#include "media_client.h"
#include "media_client_stream.h"
#include "os_log.h"
#include "os_msg.h"
#include "os_queue.h"

namespace {

const u32 kStream = 0x14240001;
const u32 kPoolBuffers = 1024;
const u32 kInfoLen = 256;
const u32 kMaxBulk = 32;

std::string g_map;
u32 g_queue = 0;

// Answers as the server does: u32 result, u32 n, n bytes of NUL-padded text.
u32 ServerHandler(TagMsgBlock *block)
{
    if (block->msgId == MEDIA_MSG_CREATE_STREAM) {
        u32 reply[2] = { 0, kStream };
        return OsMsgSynSendResp(block, reply, sizeof(reply));
    }
    std::string text;
    if (block->msgId == MEDIA_MSG_DEVICES_INFO) {
        text = "{\"typeName\": \"" + g_map + "\"}";
    } else if (block->msgId == MEDIA_MSG_STREAM_GET_PARAM) {
        text = "{\"queueId\": " + std::to_string(g_queue) + ", \"bufferPoolId\": 0}";
    }
    std::vector<u8> reply(8 + kInfoLen, 0);
    u32 head[2] = { 0, kInfoLen };
    memcpy(reply.data(), head, sizeof(head));
    memcpy(reply.data() + 8, text.data(), text.size());
    return OsMsgSynSendResp(block, reply.data(), static_cast<u32>(reply.size()));
}

struct Setup {
    Setup()
    {
        if (OsMsgInit(MEDIA_CLI_SRV_PROC_NAME) != 0 || OsMsgRegTask(MEDIA_CLI_SRV_TASK_NAME, 0, ServerHandler) != 0) {
            return;
        }
        std::thread([] { OsMsgTaskRoutineByName(MEDIA_CLI_SRV_TASK_NAME); }).detach();
        std::string base = "mcbench" + std::to_string(getpid());
        const char *map = OsShmAdvancedQueueServerInit(base.c_str());
        if (map == nullptr) {
            return;
        }
        g_map = map;
        OsShmQueAttr attr{};
        attr.sizeType = 0;
        attr.buffNum = kPoolBuffers;
        if (OsShmAdvancedBuffCreateQueue(&attr, &g_queue) != 0 || OsShmAdvancedInitQueue(g_queue, "MCServer") != 0 ||
            OsShmAdvancedActivateQueue(g_queue, 1) != 0) {
            return;
        }
        u32 id = 0;
        if (NuvzOrizaCreateStream(NUVZ_STREAM_NETWORK_SEND, &id) != 0 || id != kStream) {
            return;
        }
        // The first transfer caches the stream's queue.
        NuvzOrizaStreamBufferOpt record{};
        record.operation = NUVZ_BUFF_OPT_READ;
        ready = NuvzOrizaStreamTransfer(kStream, 0, &record) == 0 && record.count == 0;
    }
    bool ready = false;
};

Setup &Env()
{
    static Setup setup;
    return setup;
}

// Allocate and write on this thread; read and free on a second one.
void BM_StreamTransferCycle(benchmark::State &state)
{
    if (!Env().ready) {
        state.SkipWithError("transfer device not set up");
        return;
    }
    const i32 bulk = static_cast<i32>(state.range(0));
    // Buffers the reader takes before it stops; set once the writer is done.
    std::atomic<u64> target{ UINT64_MAX };
    std::atomic<bool> failed{ false };
    std::thread reader([&] {
        NuvzOrizaStreamBufferOpt record{};
        u64 consumed = 0;
        for (;;) {
            record.operation = NUVZ_BUFF_OPT_READ;
            record.waitFlag = 1;
            record.count = static_cast<i32>(NUVZ_STREAM_BUFFER_MAX);
            if (NuvzOrizaStreamTransfer(kStream, 0, &record) != 0) {
                failed.store(true);
                return;
            }
            if (record.count == 0) {
                continue;
            }
            for (i32 i = 0; i < record.count; ++i) {
                benchmark::DoNotOptimize(record.buffers[i]->pData[0]);
            }
            record.operation = NUVZ_BUFF_OPT_FREE;
            if (NuvzOrizaStreamTransfer(kStream, 0, &record) != 0) {
                failed.store(true);
                return;
            }
            consumed += static_cast<u64>(record.count);
            if (consumed >= target.load(std::memory_order_acquire)) {
                return;
            }
        }
    });
    NuvzOrizaStreamBufferOpt out{};
    NuvzOrizaStreamBufferOpt alloc{};
    u64 produced = 0;
    for (auto _ : state) {
        for (i32 i = 0; i < bulk; ++i) {
            do {
                alloc.operation = NUVZ_BUFF_OPT_ALLOC;
            } while (NuvzOrizaStreamTransfer(kStream, 0, &alloc) != 0);
            alloc.buffers[0]->pData[0] = static_cast<u8>(produced + i);
            alloc.buffers[0]->dataLen = 64;
            out.buffers[i] = alloc.buffers[0];
        }
        out.operation = NUVZ_BUFF_OPT_WRITE;
        out.count = bulk;
        if (NuvzOrizaStreamTransfer(kStream, 0, &out) != 0) {
            state.SkipWithError("write");
            break;
        }
        produced += static_cast<u64>(bulk);
    }
    // One more buffer wakes a reader that waits on the empty queue.
    do {
        alloc.operation = NUVZ_BUFF_OPT_ALLOC;
    } while (NuvzOrizaStreamTransfer(kStream, 0, &alloc) != 0);
    target.store(produced + 1, std::memory_order_release);
    out.operation = NUVZ_BUFF_OPT_WRITE;
    out.count = 1;
    out.buffers[0] = alloc.buffers[0];
    if (NuvzOrizaStreamTransfer(kStream, 0, &out) != 0) {
        (void)OsShmAdvancedActivateQueue(g_queue, 0);  // wakes the reader
    }
    reader.join();
    if (failed.load()) {
        state.SkipWithError("read or free");
    }
    state.SetItemsProcessed(static_cast<int64_t>(produced));
}
BENCHMARK(BM_StreamTransferCycle)->Arg(1)->Arg(kMaxBulk)->UseRealTime()->MinTime(0.5);

// Reference: the pool's buffer pointers go round through two lock-free
// rings, free ones to the writer and written ones to the reader.
using Ring = boost::lockfree::spsc_queue<OsShmBuffer *, boost::lockfree::capacity<kPoolBuffers>>;

void BM_SpscRingCycle(benchmark::State &state)
{
    if (!Env().ready) {
        state.SkipWithError("transfer device not set up");
        return;
    }
    const u32 bulk = static_cast<u32>(state.range(0));
    static Ring freeRing;
    static Ring dataRing;
    std::vector<OsShmBuffer *> owned;
    for (u32 i = 0; i < kPoolBuffers / 2; ++i) {
        OsShmBuffer *b = OsShmAdvancedMemAllocBuffer(g_queue, 0);
        if (b == nullptr) {
            break;
        }
        owned.push_back(b);
        freeRing.push(b);
    }
    std::atomic<bool> stop{ false };
    std::atomic<u64> consumed{ 0 };
    std::thread reader([&] {
        OsShmBuffer *got[kMaxBulk];
        for (;;) {
            size_t n = dataRing.pop(got, kMaxBulk);
            if (n == 0) {
                if (stop.load(std::memory_order_acquire)) {
                    return;
                }
                std::this_thread::yield();
                continue;
            }
            for (size_t i = 0; i < n; ++i) {
                benchmark::DoNotOptimize(got[i]->pData[0]);
            }
            while (freeRing.push(got, n) == 0) {
            }
            consumed.fetch_add(n, std::memory_order_release);
        }
    });
    OsShmBuffer *list[kMaxBulk];
    u64 produced = 0;
    for (auto _ : state) {
        for (u32 i = 0; i < bulk; ++i) {
            while (!freeRing.pop(list[i])) {
                std::this_thread::yield();
            }
            list[i]->pData[0] = static_cast<u8>(produced + i);
            list[i]->dataLen = 64;
        }
        size_t pushed = 0;
        while (pushed < bulk) {
            pushed += dataRing.push(list + pushed, bulk - pushed);
        }
        produced += bulk;
    }
    while (consumed.load(std::memory_order_acquire) < produced) {
        std::this_thread::yield();
    }
    stop.store(true, std::memory_order_release);
    reader.join();
    OsShmBuffer *b = nullptr;
    while (freeRing.pop(b)) {
    }
    for (OsShmBuffer *owner : owned) {
        OsShmAdvancedMemFreeBuffer(owner);
    }
    state.SetItemsProcessed(static_cast<int64_t>(produced));
}
BENCHMARK(BM_SpscRingCycle)->Arg(1)->Arg(kMaxBulk)->UseRealTime()->MinTime(0.5);

}  // namespace

int main(int argc, char **argv)
{
    // The logger writes into a folder of the bench's own.
    char dir[] = "/tmp/nuvi-bench-XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        perror("mkdtemp");
        return 1;
    }
    OsSetLogPath(dir, static_cast<u32>(std::string(dir).size()));
    const int result = bench::RunBenchmarks(argc, argv);
    if (!g_map.empty()) {
        OsShmAdvancedQueueDeinit("bench");
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return result;
}
