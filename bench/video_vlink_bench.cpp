// The video link's buffer path: 1080p I420 buffers from a source node to two
// output nodes through SendBuffer and the node pool, beside the same fan-out
// as two threads with a mutex and condition-variable queue each; and
// NuviVideoReleaseVEncFrame's lookup beside an unordered_map lookup under a
// mutex. In one run, interleaved A B A B (bench_pair.h). Both sides check
// that every buffer reached both outputs, whole and uncopied.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "bench_main.h"
#include "bench_pair.h"
#include "nuvi_video_vlink_nodes.h"
#include "nuvi_video_vlink_records.h"

namespace {

// Each run sends 600 buffers out of a pool of 6, so a buffer goes round 100 times on average and
// the sender has to wait in Take whenever all six are still held.
constexpr int kFrames = 600;
constexpr int kBuffers = 6;
constexpr u32 kWidth = 1920;
constexpr u32 kHeight = 1080;
constexpr int kLookups = 200000;

using Clock = std::chrono::steady_clock;

// Reads the CPU time of the whole process, so the difference of two readings includes what the
// output threads used as well as the sending thread.
double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The frames in flight: their send times and how many outputs still hold them.
struct Frames {
    explicit Frames(int count)
    {
        // The address of plane 0 is noted here, before any sending; the outputs compare against it
        // to tell that they got the same memory and not a copy.
        for (int i = 0; i < count; i++) {
            buffers.push_back(std::make_unique<OsvGraphicBuffer>(kWidth, kHeight, OSV_BUFFER_FORMAT_I420));
            planes.push_back(buffers.back()->GetPlaneAddr(0));
        }
        sent.resize(count);
        free.assign(count, true);
    }
    // Turns a buffer pointer back into its pool index by a linear search over the six entries, or
    // -1 for a buffer from elsewhere. It takes no lock because the vector doesn't change after
    // construction.
    int Index(OsvGraphicBuffer *buffer) const
    {
        for (size_t i = 0; i < buffers.size(); i++) {
            if (buffers[i].get() == buffer) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    // A free buffer, waiting for one; -1 after 10 s.
    int Take()
    {
        std::unique_lock<std::mutex> hold(lock);
        int found = -1;
        // The predicate runs with the lock held and leaves the lowest free index in found. It is
        // tested before the first wait, so a buffer that is already free is taken at once.
        bool ok = freed.wait_for(hold, std::chrono::seconds(10), [&] {
            for (size_t i = 0; i < free.size(); i++) {
                if (free[i]) {
                    found = static_cast<int>(i);
                    return true;
                }
            }
            return false;
        });
        if (!ok) {
            return -1;
        }
        // Still under the lock of the search, so an index is not handed out again until Give marks
        // it free.
        free[found] = false;
        return found;
    }
    // The index must be a valid pool index. Waking one waiter is enough, since only the sending
    // loop calls Take.
    void Give(int index)
    {
        std::lock_guard<std::mutex> hold(lock);
        free[index] = true;
        freed.notify_one();
    }
    void Latency(int index)
    {
        // The clock is read before the lock is taken, so waiting for the other output to record
        // its figure doesn't count as latency.
        double us = std::chrono::duration<double, std::micro>(Clock::now() - sent[index]).count();
        std::lock_guard<std::mutex> hold(lock);
        latencies.push_back(us);
    }

    std::vector<std::unique_ptr<OsvGraphicBuffer>> buffers;
    std::vector<u8 *> planes;
    // Not guarded by lock: the sender writes an entry only after Take gave it the index and before
    // handing the buffer on, and the outputs read it before they let go of the buffer.
    std::vector<Clock::time_point> sent;
    std::mutex lock;
    std::condition_variable freed;
    std::vector<bool> free;         // guarded by lock
    std::vector<double> latencies;  // guarded by lock
};

// Acts as the release target of the pool's buffers: its ReleaseFrame puts a buffer back on the
// free list and wakes a sender waiting in Take.
class SourceNode : public VideoVlinkNode {
public:
    SourceNode(unsigned id, Frames *frames) : VideoVlinkNode(id, OS_E_MPP_DEV_VIRTUAL_VI), m_frames(frames)
    {
        m_nodeName = "SRC_" + std::to_string(id);
    }
    void ReleaseFrame(OsvGraphicBuffer *buffer) override { m_frames->Give(m_frames->Index(buffer)); }

private:
    Frames *m_frames;
};

class OutputNode : public VideoVlinkNode {
public:
    OutputNode(unsigned id, Frames *frames) : VideoVlinkNode(id, OS_E_MPP_DEV_VENC), m_frames(frames)
    {
        m_nodeName = "OUT_" + std::to_string(id);
        SetRunning(true);
    }
    // Counts a buffer only if it belongs to the pool and its plane has not moved, but drops the
    // reference in either case so that the pool keeps flowing.
    int HandleBuffer(OsvGraphicBuffer *buffer) override
    {
        int index = m_frames->Index(buffer);
        if (index >= 0 && buffer->GetPlaneAddr(0) == m_frames->planes[index]) {
            m_frames->Latency(index);
            handled.fetch_add(1);
        }
        // Must come after Latency: once the last reference is gone the buffer may be taken again
        // and its send time overwritten.
        buffer->DecreaseRef();
        return 0;
    }
    std::atomic<int> handled{0};

private:
    Frames *m_frames;
};

// Reads latencies without the lock, so call it only when the outputs have finished. cpu is in
// seconds for the whole run: 0.03 s over 600 buffers gives 50 us per buffer.
void Fill(bench::Figures *figures, Frames &frames, double cpu)
{
    (*figures)["p50_us"] = bench::Quantile(frames.latencies, 0.5);
    (*figures)["p99_us"] = bench::Quantile(frames.latencies, 0.99);
    (*figures)["cpu_us_per_buffer"] = cpu * 1e6 / kFrames;
}

bool VlinkFanOut(bench::Figures *figures, std::string *error)
{
    // Declared before the nodes, which keep plain pointers to it.
    Frames frames(kBuffers);
    auto source = std::make_shared<SourceNode>(1, &frames);
    auto a = std::make_shared<OutputNode>(2, &frames);
    auto b = std::make_shared<OutputNode>(3, &frames);
    for (const auto &out : {a, b}) {
        source->ConnectToNode(out);
        out->ConnectFromNode(source);
    }
    // In this path a buffer gets back to Take only through the source's ReleaseFrame.
    for (auto &buffer : frames.buffers) {
        buffer->SetReleaseTarget(source);
    }
    // Read after the buffers are allocated and the nodes connected, so the setup is not part of
    // the figure.
    double cpu = CpuSeconds();
    for (int i = 0; i < kFrames; i++) {
        int index = frames.Take();
        if (index < 0) {
            *error = "no buffer came back";
            return false;
        }
        OsvGraphicBuffer *buffer = frames.buffers[index].get();
        frames.sent[index] = Clock::now();
        // The sender's own reference keeps the buffer from being released while SendBuffer is
        // still handing it out, even if an output finishes at once.
        buffer->IncreaseRef();
        source->SendBuffer(buffer);
        buffer->DecreaseRef();
    }
    // Stopping the nodes comes before the second CPU reading and so belongs to the measured time.
    a->StopProcess();
    b->StopProcess();
    source->StopProcess();
    cpu = CpuSeconds() - cpu;
    for (const auto &out : {a, b}) {
        source->DisconnectFromNode(out, true);
        out->DisconnectFromNode(source, false);
    }
    if (a->handled.load() != kFrames || b->handled.load() != kFrames) {
        *error = "a buffer missed an output";
        return false;
    }
    Fill(figures, frames, cpu);
    return true;
}

// The peer: one thread per output, each with its own locked queue.
class QueueThread {
public:
    QueueThread(Frames *frames, std::atomic<int> *holders, int *handled)
        : m_frames(frames), m_holders(holders), m_handled(handled)
    {
        // Started in the constructor body, when the lock, queue and stop flag that Run uses are
        // already initialised.
        m_thread = std::thread([this] { Run(); });
    }
    // Setting the flag doesn't discard queued work, as Run leaves only on an empty queue. The join
    // must finish before the members and the caller's counters go away.
    ~QueueThread()
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_stop = true;
            m_ready.notify_one();
        }
        m_thread.join();
    }
    void Push(int index)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_queue.push_back(index);
        m_ready.notify_one();
    }
private:
    void Run()
    {
        for (;;) {
            int index;
            {
                std::unique_lock<std::mutex> hold(m_lock);
                m_ready.wait(hold, [this] { return m_stop || !m_queue.empty(); });
                // An empty queue after the wait means that stop was set. With stop set and three
                // indices queued, the loop handles all three before it returns here.
                if (m_queue.empty()) {
                    return;
                }
                index = m_queue.front();
                m_queue.pop_front();
            }
            // Done outside m_lock, so Push is not held up while a buffer is handled.
            if (m_frames->buffers[index]->GetPlaneAddr(0) == m_frames->planes[index]) {
                m_frames->Latency(index);
                (*m_handled)++;
            }
            // fetch_sub returns the value before the subtraction: the first output sees 2 and
            // moves on, the last sees 1 and gives the buffer back. Latency is recorded earlier
            // because the send time may change after that.
            if (m_holders[index].fetch_sub(1) == 1) {
                m_frames->Give(index);
            }
        }
    }

    Frames *m_frames;
    std::atomic<int> *m_holders;
    int *m_handled;  // written by the thread only, read after its join
    std::mutex m_lock;
    std::condition_variable m_ready;
    std::deque<int> m_queue;  // guarded by m_lock
    bool m_stop = false;      // guarded by m_lock
    std::thread m_thread;
};

bool ThreadFanOut(bench::Figures *figures, std::string *error)
{
    Frames frames(kBuffers);
    std::atomic<int> holders[kBuffers];
    int handled[2] = {0, 0};
    double cpu = CpuSeconds();
    {
        // The inner scope makes both joins happen before the CPU time and the plain int counters
        // are read.
        QueueThread a(&frames, holders, &handled[0]);
        QueueThread b(&frames, holders, &handled[1]);
        for (int i = 0; i < kFrames; i++) {
            int index = frames.Take();
            if (index < 0) {
                *error = "no buffer came back";
                return false;
            }
            frames.sent[index] = Clock::now();
            // Set before either Push, since an output may count down at once. Take returned this
            // index, so both outputs are done with its previous use.
            holders[index].store(2);
            a.Push(index);
            b.Push(index);
        }
        // Leaving the scope drains both queues and joins the threads.
    }
    cpu = CpuSeconds() - cpu;
    if (handled[0] != kFrames || handled[1] != kFrames) {
        *error = "a buffer missed an output";
        return false;
    }
    Fill(figures, frames, cpu);
    return true;
}

void BM_BufferFanOut(benchmark::State &state)
{
    bench::Pair pair;
    pair.nameA = "vlink";
    pair.a = VlinkFanOut;
    pair.nameB = "threads";
    pair.b = ThreadFanOut;
    for (auto _ : state) {
        if (!bench::RunPair(state, pair)) {
            return;
        }
    }
}
BENCHMARK(BM_BufferFanOut)->Iterations(1)->Unit(benchmark::kMillisecond);

// A frame record as the encoder node hands it out, holding one reference.
VlinkEncFrameRecord *NewFrame(u32 imgNo, OsvGraphicBuffer *buffer)
{
    // Zeroed, so the fields not set below are 0. It comes from calloc and has to be released with
    // free, as the map side does.
    auto *record = static_cast<VlinkEncFrameRecord *>(std::calloc(1, sizeof(VlinkEncFrameRecord)));
    record->imgNo = imgNo;
    record->buffer = buffer;
    buffer->IncreaseRef();
    return record;
}

// Both sides build a record, find the node by its imgNo and drop the record's reference, so the
// cost of making the record weighs on both alike.
void BM_EncFrameRelease(benchmark::State &state)
{
    constexpr u32 kEncoder = 900;
    VideoVlinkNode::CreateNodeByUnique<VirtualEncoderNode>(kEncoder);
    for (u32 id = 901; id < 930; id++) {  // a registry with neighbours, as in a call
        VideoVlinkNode::CreateNodeByUnique<VideoPreviewNode>(id);
    }
    OsvGraphicBuffer buffer(16, 16, OSV_BUFFER_FORMAT_I420);
    // This base reference keeps the count at 1 between calls, which gives both sides a fixed value
    // to check.
    buffer.IncreaseRef();
    std::mutex lock;
    // Holds the same 30 nodes as the registry, ids 900 to 929, so both lookups search among
    // equally many entries.
    std::unordered_map<u32, std::shared_ptr<VideoVlinkNode>> peer;
    for (u32 id = kEncoder; id < 930; id++) {
        peer[id] = VideoVlinkNode::GetNodeByUnique<VideoVlinkNode>(id);
    }
    bench::Pair pair;
    pair.nameA = "release";
    pair.a = [&](bench::Figures *figures, std::string *error) {
        return bench::TimedCalls(
            kLookups,
            [&](std::string *err) {
                VlinkEncFrameRecord *record = NewFrame(kEncoder, &buffer);
                // NewFrame raises the count from 1 to 2, so reading 1 again shows that the
                // record's reference was dropped exactly once. The record is not touched after
                // this call.
                if (NuviVideoReleaseVEncFrame(record) != 0 || buffer.GetRefCount() != 1) {
                    *err = "NuviVideoReleaseVEncFrame failed";
                    return false;
                }
                return true;
            },
            "call_ns", figures, error, true);
    };
    pair.nameB = "map";
    pair.b = [&](bench::Figures *figures, std::string *error) {
        return bench::TimedCalls(
            kLookups,
            [&](std::string *err) {
                VlinkEncFrameRecord *record = NewFrame(kEncoder, &buffer);
                std::shared_ptr<VideoVlinkNode> node;
                {
                    std::lock_guard<std::mutex> hold(lock);
                    auto it = peer.find(record->imgNo);
                    // The shared_ptr is copied under the lock, so the node stays alive after the
                    // lock is released.
                    node = it != peer.end() ? it->second : nullptr;
                }
                static_cast<OsvGraphicBuffer *>(record->buffer)->DecreaseRef();
                std::free(record);
                if (node == nullptr || buffer.GetRefCount() != 1) {
                    *err = "lookup failed";
                    return false;
                }
                return true;
            },
            "call_ns", figures, error, true);
    };
    for (auto _ : state) {
        if (!bench::RunPair(state, pair)) {
            // Leaves the loop instead of returning, so that the nodes below are still deleted
            // after a failed run.
            break;
        }
    }
    for (u32 id = kEncoder; id < 930; id++) {
        VideoVlinkNode::DeleteNodeByUnique(id);
    }
}
BENCHMARK(BM_EncFrameRelease)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

NUVI_BENCH_MAIN();
