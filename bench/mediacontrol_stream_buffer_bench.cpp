// Stream buffer transfer of the media-control client: buffer cycles per
// second through NuvzOrizaStreamTransfer (allocate and write a 64-byte
// buffer on the bench thread, read and free it on a second thread, in bulks
// of 1 and 32), beside a single-producer single-consumer ring in shared
// memory that carries the same 64 bytes per buffer from this process to a
// forked child, published and taken in the same bulks. The stream buffers
// live in shared memory so that a stream can cross processes; a shared
// ring of fixed slots is what a developer would write for that instead,
// so its cycle rate is the one to beat (the client's transfer is timed
// between two threads of this process, as its reader needs the message
// system of the process that owns the stream). The ring's reader spins
// (yielding) on an empty ring, its writer on a full one. Both writers fill
// every byte of a buffer with the low byte of its number, and both readers
// check every byte they are given. Both hand-offs cross between the same
// two cores: each writer runs on the first CPU the bench may use, each
// reader on the second (a ring whose two processes share one core moves
// twice as fast, as no cache line travels, which would make the reference
// depend on where the scheduler put the child); or, in the one-core cases,
// each writer and its reader share the first CPU, where neither runs while
// the other holds it. The two run interleaved (bench_pair.h).
// The bench process is the transfer device: it runs the queue server and
// answers the client's DEVICES_INFO and STREAM_GET_PARAM.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "bench_main.h"
#include "bench_pair.h"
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

constexpr u32 kRecordLen = 64;  // what each buffer carries
constexpr u64 kCyclesPerRepetition = 200000;

// Record n, as both sides write it: its low byte in every data byte.
u8 RecordByte(u64 n)
{
    return static_cast<u8>(n & 0xFF);
}

// Every one of the len bytes is n's byte.
bool RecordIs(const u8 *data, u32 len, u64 n)
{
    if (len != kRecordLen) {
        return false;
    }
    const u8 expect = RecordByte(n);
    for (u32 i = 0; i < kRecordLen; ++i) {
        if (data[i] != expect) {
            return false;
        }
    }
    return true;
}

// Allocations that may fail in a row (a wait woken without a free buffer)
// before the writer gives up.
constexpr int kAllocTries = 1000;

// Allocate and write on this thread; read, check and free on a second one.
// A reader that fails switches the queue off: that frees what is queued and
// so wakes a writer waiting for a free buffer, whose next write then fails.
// A writer that fails gives up and switches the queue off, which wakes the
// reader, who then stops. readerCpu: the CPU of the reader, 0 (the
// writer's) or 1.
bool TransferRepetition(i32 bulk, int readerCpu, bench::Figures *figures, std::string *error)
{
    if (OsShmAdvancedActivateQueue(g_queue, 1) != 0) {  // off after a failed repetition
        *error = "activate";
        return false;
    }
    std::atomic<bool> failed{ false };
    std::atomic<bool> gaveUp{ false };
    std::atomic<u64> badRecords{ 0 };
    const auto start = std::chrono::steady_clock::now();
    std::thread reader([&] {
        bench::PinTo(readerCpu);
        const auto fail = [&] {
            failed.store(true);
            (void)OsShmAdvancedActivateQueue(g_queue, 0);
        };
        NuvzOrizaStreamBufferOpt record{};
        u64 consumed = 0;
        while (consumed < kCyclesPerRepetition) {
            record.operation = NUVZ_BUFF_OPT_READ;
            record.waitFlag = 1;
            record.count = static_cast<i32>(NUVZ_STREAM_BUFFER_MAX);
            if (NuvzOrizaStreamTransfer(kStream, 0, &record) != 0) {
                fail();
                return;
            }
            if (record.count == 0) {
                if (gaveUp.load()) {
                    return;
                }
                continue;
            }
            for (i32 i = 0; i < record.count; ++i) {
                if (!RecordIs(record.buffers[i]->pData, record.buffers[i]->dataLen, consumed + static_cast<u64>(i))) {
                    badRecords.fetch_add(1, std::memory_order_relaxed);
                }
            }
            record.operation = NUVZ_BUFF_OPT_FREE;
            if (NuvzOrizaStreamTransfer(kStream, 0, &record) != 0) {
                fail();
                return;
            }
            consumed += static_cast<u64>(record.count);
        }
    });
    const cpu_set_t cpus = bench::PinTo(0);  // after the reader started: it would inherit the pin
    NuvzOrizaStreamBufferOpt out{};
    NuvzOrizaStreamBufferOpt alloc{};
    const char *writeError = nullptr;
    for (u64 produced = 0; produced < kCyclesPerRepetition && writeError == nullptr;
         produced += static_cast<u64>(bulk)) {
        for (i32 i = 0; i < bulk && writeError == nullptr; ++i) {
            int tries = 0;
            alloc.operation = NUVZ_BUFF_OPT_ALLOC;
            while (NuvzOrizaStreamTransfer(kStream, 0, &alloc) != 0) {
                if (failed.load() || ++tries == kAllocTries) {
                    writeError = "allocate";
                    break;
                }
            }
            if (writeError != nullptr) {
                break;
            }
            memset(alloc.buffers[0]->pData, RecordByte(produced + static_cast<u64>(i)), kRecordLen);
            alloc.buffers[0]->dataLen = kRecordLen;
            out.buffers[i] = alloc.buffers[0];
        }
        out.operation = NUVZ_BUFF_OPT_WRITE;
        out.count = bulk;
        if (writeError == nullptr && NuvzOrizaStreamTransfer(kStream, 0, &out) != 0) {
            writeError = "write";
        }
    }
    if (writeError != nullptr) {
        gaveUp.store(true);
        (void)OsShmAdvancedActivateQueue(g_queue, 0);  // wakes the reader
    }
    reader.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    bench::RestoreCpus(cpus);
    if (failed.load() || writeError != nullptr) {
        *error = failed.load() ? "read or free" : writeError;
        return false;
    }
    if (badRecords.load() != 0) {
        *error = std::to_string(badRecords.load()) + " buffers read with wrong bytes";
        return false;
    }
    (*figures)["cycles_per_s"] = static_cast<double>(kCyclesPerRepetition) / seconds;
    return true;
}

// ---- the peer: a shared-memory ring between two processes ----

constexpr u32 kRingSlots = kPoolBuffers;
constexpr auto kDrainBound = std::chrono::seconds(10);
static_assert(std::atomic<uint64_t>::is_always_lock_free, "the ring's counters work across processes");
static_assert(kCyclesPerRepetition % kMaxBulk == 0, "both bulks end on the repetition's count");

struct SharedRing {
    struct Slot {
        u32 len;
        u8 data[kRecordLen];
    };
    alignas(64) std::atomic<uint64_t> head{ 0 };  // written by the reader only
    alignas(64) std::atomic<uint64_t> tail{ 0 };  // written by the writer only
    alignas(64) std::atomic<uint64_t> stopAt{ UINT64_MAX };
    std::atomic<u32> badRecords{ 0 };
    Slot slots[kRingSlots];
};

// The forked reader: takes what is there (at most a bulk), checks every
// byte, frees the slots; ends once everything up to stopAt is taken.
[[noreturn]] void RingReader(SharedRing *ring)
{
    uint64_t head = 0;
    for (;;) {
        const uint64_t tail = ring->tail.load(std::memory_order_acquire);
        if (tail == head) {
            if (head >= ring->stopAt.load(std::memory_order_acquire)) {
                _exit(0);
            }
            sched_yield();
            continue;
        }
        const uint64_t n = std::min<uint64_t>(tail - head, kMaxBulk);
        for (uint64_t i = 0; i < n; ++i) {
            const SharedRing::Slot &slot = ring->slots[(head + i) % kRingSlots];
            if (!RecordIs(slot.data, slot.len, head + i)) {
                ring->badRecords.fetch_add(1, std::memory_order_relaxed);
            }
        }
        head += n;
        ring->head.store(head, std::memory_order_release);
    }
}

// The same records through the ring to a forked child on readerCpu, in the same bulks.
bool RingRepetition(u32 bulk, int readerCpu, bench::Figures *figures, std::string *error)
{
    void *mem = mmap(nullptr, sizeof(SharedRing), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (mem == MAP_FAILED) {
        *error = "no shared memory";
        return false;
    }
    SharedRing *ring = new (mem) SharedRing;
    const pid_t child = fork();
    if (child == 0) {
        bench::PinTo(readerCpu);
        RingReader(ring);
    }
    if (child < 0) {
        munmap(mem, sizeof(SharedRing));
        *error = "fork failed";
        return false;
    }
    const cpu_set_t cpus = bench::PinTo(0);
    const auto start = std::chrono::steady_clock::now();
    uint64_t tail = 0;
    while (tail < kCyclesPerRepetition) {
        while (tail + bulk - ring->head.load(std::memory_order_acquire) > kRingSlots) {
            sched_yield();
        }
        for (u32 i = 0; i < bulk; ++i) {
            SharedRing::Slot &slot = ring->slots[(tail + i) % kRingSlots];
            memset(slot.data, RecordByte(tail + i), kRecordLen);
            slot.len = kRecordLen;
        }
        tail += bulk;
        ring->tail.store(tail, std::memory_order_release);
    }
    ring->stopAt.store(tail, std::memory_order_release);
    const auto deadline = std::chrono::steady_clock::now() + kDrainBound;
    while (ring->head.load(std::memory_order_acquire) < tail && std::chrono::steady_clock::now() < deadline) {
        sched_yield();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    bench::RestoreCpus(cpus);
    const bool drained = ring->head.load(std::memory_order_acquire) == tail;
    if (!drained) {
        kill(child, SIGKILL);
    }
    int status = 0;
    const bool ended = waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    const u32 bad = ring->badRecords.load();
    munmap(mem, sizeof(SharedRing));
    if (!drained || !ended) {
        *error = "the reader did not take every record";
        return false;
    }
    if (bad != 0) {
        *error = std::to_string(bad) + " records read with wrong bytes";
        return false;
    }
    (*figures)["cycles_per_s"] = static_cast<double>(tail) / seconds;
    return true;
}

// The transfer beside the ring, interleaved, in bulks of state.range(0);
// with state.range(1) set, writer and reader on one core.
void BM_TransferVsSharedRing(benchmark::State &state)
{
    if (!Env().ready) {
        state.SkipWithError("transfer device not set up");
        return;
    }
    const i32 bulk = static_cast<i32>(state.range(0));
    const int readerCpu = state.range(1) == 1 ? 0 : 1;
    bench::Pair pair;
    pair.nameA = "transfer";
    pair.a = [bulk, readerCpu](bench::Figures *figures, std::string *error) {
        return TransferRepetition(bulk, readerCpu, figures, error);
    };
    pair.nameB = "ring";
    pair.b = [bulk, readerCpu](bench::Figures *figures, std::string *error) {
        return RingRepetition(static_cast<u32>(bulk), readerCpu, figures, error);
    };
    for (auto _ : state) {
        (void)bench::RunPair(state, pair);
    }
}
BENCHMARK(BM_TransferVsSharedRing)
    ->ArgNames({ "bulk", "one_core" })
    ->ArgsProduct({ { 1, kMaxBulk }, { 0, 1 } })
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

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
