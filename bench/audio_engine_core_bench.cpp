// The audio engine core's hot paths, each beside its peer in one run,
// interleaved A B A B (bench_pair.h): the node hand-over between two tasks
// through the engine's queues (get from a pool, post, get, return) beside
// the same hand-over through two std::mutex + std::deque queues; and the
// AudsTransferMsg round trip between two engine tasks beside an
// eventfd-plus-mutex queue. Every side checks its results: each node
// arrived once and in order and the pool holds all its nodes again
// afterwards; each message arrived, in order, with its parameters.
#include <benchmark/benchmark.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "aud_msg.h"
#include "aud_msg_id.h"
#include "auds_queue.h"
#include "bench_cpu.h"
#include "bench_main.h"
#include "bench_pair.h"
#include "os_msg.h"

namespace {

constexpr u32 kCyclesPerRepetition = 500000;  // 9 measured pairs: 4.5 million hand-overs a side
constexpr u32 kPool = Q_DATA_1K_E;            // 50 nodes of 1024 bytes
constexpr u32 kRoute = Q_NAE_RAW_0;           // a routing queue of 20
constexpr u32 kPoolNodes = 50;
constexpr u32 kRouteNodes = 20;
constexpr u32 kNodeBytes = 1024;

const char kFile[] = "audio_engine_core_bench.cpp";

/* ---- node get/post/get/return across two threads ---- */

// One repetition of a hand-over: thread 0 takes a buffer, writes its
// number and hands it on; thread 1 takes it, checks the number and gives
// the buffer back. Get and post simply try again until they succeed, on
// both sides alike. The two threads run on the first two processors.
template <typename Produce, typename Consume>
bool HandOver(Produce produce, Consume consume, bench::Figures *figures, std::string *error)
{
    std::atomic<bool> torn{false};
    const double wall = bench::RunThreads(2, [&](int t) {
        (void)bench::PinTo(t);  // the same two processors for both sides
        for (u32 i = 1; i <= kCyclesPerRepetition; i++) {
            if (t == 0) {
                produce(i);
            } else if (consume() != i) {
                torn.store(true);
            }
        }
    });
    if (torn.load()) {
        *error = "a buffer arrived out of order or with another number";
        return false;
    }
    (*figures)["cycles_per_s"] = wall > 0 ? kCyclesPerRepetition / wall : 0;
    return true;
}

bool EngineQueueRepetition(bench::Figures *figures, std::string *error)
{
    AcmQueHander *handle = AudsQueHandlePtr();
    auto produce = [handle](u32 i) {
        u32 err = 0;
        AcmStQueHeader *node;
        while ((node = AcmQueGetEx(handle, kPool, &err, kFile, __LINE__)) == nullptr) {
            NUVI_CPU_RELAX();
        }
        std::memcpy(reinterpret_cast<u8 *>(node) + ACM_QUE_HEADER_SIZE, &i, sizeof(i));
        node->samplesPerChannel = i;
        while (AcmQuePostEx(handle, node, kRoute) != ACM_QUE_OK) {
            NUVI_CPU_RELAX();
        }
    };
    auto consume = [handle]() {
        u32 err = 0;
        AcmStQueHeader *node;
        while ((node = AcmQueGetEx(handle, kRoute, &err, kFile, __LINE__)) == nullptr) {
            NUVI_CPU_RELAX();
        }
        u32 i = 0;
        std::memcpy(&i, reinterpret_cast<u8 *>(node) + ACM_QUE_HEADER_SIZE, sizeof(i));
        if (node->samplesPerChannel != i || AcmQueReturnEx(handle, node, kFile, __LINE__) != ACM_QUE_OK) {
            return 0u;
        }
        return i;
    };
    if (!HandOver(produce, consume, figures, error)) {
        return false;
    }
    u32 err = 0;
    if (AcmQueGetQNodeNum(handle, kPool, &err) != kPoolNodes || AcmQueGetQNodeNum(handle, kRoute, &err) != 0) {
        *error = "the pool lost nodes or the routing queue kept some";
        return false;
    }
    return true;
}

// The peer: a free list and a bounded data queue, each a std::deque under
// its std::mutex, with the same buffers and sizes.
struct Frame {
    u32 samplesPerChannel;
    u8 data[kNodeBytes];
};

class DequeQueue {
public:
    explicit DequeQueue(size_t capacity) : capacity_(capacity) {}
    Frame *TryGet()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (items_.empty()) {
            return nullptr;
        }
        Frame *frame = items_.front();
        items_.pop_front();
        return frame;
    }
    bool TryPut(Frame *frame)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (items_.size() >= capacity_) {
            return false;
        }
        items_.push_back(frame);
        return true;
    }
    size_t Size()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return items_.size();
    }

private:
    const size_t capacity_;
    std::mutex mutex_;
    std::deque<Frame *> items_; /* guarded by mutex_ */
};

class DequeHandOver {
public:
    DequeHandOver() : frames_(kPoolNodes), free_(kPoolNodes), route_(kRouteNodes)
    {
        for (Frame &frame : frames_) {
            (void)free_.TryPut(&frame);
        }
    }
    bool Repetition(bench::Figures *figures, std::string *error)
    {
        auto produce = [this](u32 i) {
            Frame *frame;
            while ((frame = free_.TryGet()) == nullptr) {
                NUVI_CPU_RELAX();
            }
            std::memcpy(frame->data, &i, sizeof(i));
            frame->samplesPerChannel = i;
            while (!route_.TryPut(frame)) {
                NUVI_CPU_RELAX();
            }
        };
        auto consume = [this]() {
            Frame *frame;
            while ((frame = route_.TryGet()) == nullptr) {
                NUVI_CPU_RELAX();
            }
            u32 i = 0;
            std::memcpy(&i, frame->data, sizeof(i));
            if (frame->samplesPerChannel != i || !free_.TryPut(frame)) {
                return 0u;
            }
            return i;
        };
        if (!HandOver(produce, consume, figures, error)) {
            return false;
        }
        if (free_.Size() != kPoolNodes || route_.Size() != 0) {
            *error = "the free list lost buffers or the data queue kept some";
            return false;
        }
        return true;
    }

private:
    std::vector<Frame> frames_;
    DequeQueue free_;
    DequeQueue route_;
};

// Ratio cycles_per_s_ratio: the engine's node queues over the deque queues (target 0.8 at least).
void BM_NodeHandOverVsMutexDeque(benchmark::State &state)
{
    if (AudsInitSysQue() != ACM_QUE_OK || AudsQueHandlePtr() == nullptr) {
        state.SkipWithError("the engine's queues could not be made");
        return;
    }
    DequeHandOver plain;
    bench::Pair pair;
    pair.nameA = "queue";
    pair.a = EngineQueueRepetition;
    pair.nameB = "deque";
    pair.b = [&plain](bench::Figures *figures, std::string *error) { return plain.Repetition(figures, error); };
    for (auto _ : state) {
        (void)bench::RunPair(state, pair);
    }
    (void)AudsUnInitSysQue();
}
BENCHMARK(BM_NodeHandOverVsMutexDeque)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

/* ---- AudsTransferMsg round trip between two engine tasks ---- */

constexpr u32 kRoundTripsPerRepetition = 10000;  // 10 measured pairs: 100 000 round trips a side
constexpr int kRoundTripRepetitions = 10;
constexpr u16 kPingSub = 1;
constexpr u16 kEchoSub = 2;

// The check word of round trip i: a message that arrives with another
// parameter than it left with does not match it.
u64 CheckWord(u64 i)
{
    return ~i * 0x9E3779B97F4A7C15ull;
}

// p50 and p99 of one repetition's round trips, and the processor time of
// the whole program per round trip since cpuStart: what a side pays in
// spinning beside what it saves in waking.
void RoundTripFigures(const std::vector<double> &us, double cpuStart, bench::Figures *figures)
{
    (*figures)["p50_us"] = bench::Quantile(us, 0.50);
    (*figures)["p99_us"] = bench::Quantile(us, 0.99);
    (*figures)["cpu_us"] = (bench::CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart) * 1e6 / kRoundTripsPerRepetition;
}

// Echo i as both sides check it: from AUDAI, with ping i's parameters.
bool IsEcho(const AudioMsg &msg, u64 i)
{
    return msg.taskId == AUD_TASK_AUDAI && msg.msgId == MSG_SYS_DRIVE_REPORT_AI && msg.uwSubMsgID == kEchoSub &&
           msg.sdwParam1 == i && msg.sdwParam2 == CheckWord(i);
}

// Two engine tasks of "AUDIO_MAIN" over the real message system: AUDCTRL
// sends a ping to AUDAI with AudsTransferMsg and takes the time until
// AUDAI's echo, sent back the same way, reaches its handler; then the
// next ping leaves. Both handlers parse with the sender check, as every
// engine task does. A repetition starts with a kick from AUDTIMER and
// ends when AUDCTRL has seen its last echo or a fault.
class EngineRoundTrip {
public:
    // The tasks' threads run to the program's end, so the rig they use is
    // never destroyed.
    static EngineRoundTrip &Instance()
    {
        static EngineRoundTrip *const rig = new EngineRoundTrip();
        return *rig;
    }

    bool Started() const { return started_; }

    bool Repetition(bench::Figures *figures, std::string *error)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            us_.clear();
            fault_.clear();
            done_ = false;
        }
        const double cpu = bench::CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        AudioMsg kick{};
        kick.msgId = MSG_CPU_CONFIG;
        if (AudsTransferMsg(AUD_TASK_AUDTIMER, AUD_TASK_AUDCTRL, &kick, 0) != 0) {
            *error = "the kick to AUDCTRL could not be sent";
            return false;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        if (!changed_.wait_for(lock, std::chrono::seconds(60), [this] { return done_; })) {
            *error = "the round trips did not end within 60 s";
            return false;
        }
        if (!fault_.empty()) {
            *error = fault_;
            return false;
        }
        if (us_.size() != kRoundTripsPerRepetition) {
            *error = "a round trip went missing";
            return false;
        }
        RoundTripFigures(us_, cpu, figures);
        return true;
    }

private:
    EngineRoundTrip()
    {
        if (OsMsgInit(AUD_MSG_PROC_NAME) != 0 || OsMsgRegTask(AudGetTaskName(AUD_TASK_AUDCTRL), 0, CtrlHandler) != 0 ||
            OsMsgRegTask(AudGetTaskName(AUD_TASK_AUDAI), 0, AiHandler) != 0) {
            return;
        }
        std::thread([] { (void)OsMsgTaskRoutineByName(AudGetTaskName(AUD_TASK_AUDCTRL)); }).detach();
        std::thread([] { (void)OsMsgTaskRoutineByName(AudGetTaskName(AUD_TASK_AUDAI)); }).detach();
        started_ = true;
    }

    // AUDAI: every ping goes back to AUDCTRL with its parameters.
    static u32 AiHandler(TagMsgBlock *block)
    {
        AudioMsg msg{};
        if (AudioParseOsMsgBlockSafely(block, &msg) != 0) {
            Instance().Fail("AUDAI could not parse a ping");
            return 0;
        }
        if (msg.taskId != AUD_TASK_AUDCTRL || msg.msgId != MSG_HEART_BEAT_TO_SLAVE || msg.uwSubMsgID != kPingSub ||
            msg.sdwParam2 != CheckWord(msg.sdwParam1)) {
            Instance().Fail("a ping reached AUDAI changed");
            return 0;
        }
        AudioMsg echo{};
        echo.msgId = MSG_SYS_DRIVE_REPORT_AI;
        echo.uwSubMsgID = kEchoSub;
        echo.sdwParam1 = msg.sdwParam1;
        echo.sdwParam2 = msg.sdwParam2;
        if (AudsTransferMsg(AUD_TASK_AUDAI, AUD_TASK_AUDCTRL, &echo, 0) != 0) {
            Instance().Fail("AUDAI could not send an echo");
        }
        return 0;
    }

    // AUDCTRL: the kick sends ping 1; echo i is timed and checked, and
    // sends ping i + 1 until the repetition's last.
    static u32 CtrlHandler(TagMsgBlock *block)
    {
        const auto now = std::chrono::steady_clock::now();
        EngineRoundTrip &rig = Instance();
        AudioMsg msg{};
        if (AudioParseOsMsgBlockSafely(block, &msg) != 0) {
            rig.Fail("AUDCTRL could not parse a message");
            return 0;
        }
        if (msg.msgId == MSG_CPU_CONFIG && msg.taskId == AUD_TASK_AUDTIMER) {
            rig.times_.clear();
            rig.times_.reserve(kRoundTripsPerRepetition);
            rig.next_ = 1;
            rig.Ping();
            return 0;
        }
        if (!IsEcho(msg, rig.next_)) {
            rig.Fail("an echo arrived out of order or changed");
            return 0;
        }
        rig.times_.push_back(std::chrono::duration<double, std::micro>(now - rig.sent_).count());
        if (rig.times_.size() == kRoundTripsPerRepetition) {
            {
                std::lock_guard<std::mutex> lock(rig.mutex_);
                rig.us_.swap(rig.times_);
                rig.done_ = true;
            }
            rig.changed_.notify_all();
            return 0;
        }
        rig.next_++;
        rig.Ping();
        return 0;
    }

    // On AUDCTRL's thread.
    void Ping()
    {
        AudioMsg ping{};
        ping.msgId = MSG_HEART_BEAT_TO_SLAVE;
        ping.uwSubMsgID = kPingSub;
        ping.sdwParam1 = next_;
        ping.sdwParam2 = CheckWord(next_);
        sent_ = std::chrono::steady_clock::now();
        if (AudsTransferMsg(AUD_TASK_AUDCTRL, AUD_TASK_AUDAI, &ping, 0) != 0) {
            Fail("AUDCTRL could not send a ping");
        }
    }

    void Fail(const char *what)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (fault_.empty()) {
                fault_ = what;
            }
            done_ = true;
        }
        changed_.notify_all();
    }

    bool started_ = false;
    u64 next_ = 0;                                 /* AUDCTRL's thread only: the round trip under way */
    std::chrono::steady_clock::time_point sent_{}; /* AUDCTRL's thread only: when its ping left */
    std::vector<double> times_;                    /* AUDCTRL's thread only: the repetition's round trips */
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<double> us_; /* guarded by mutex_: the round trips of the repetition that ended */
    std::string fault_;      /* guarded by mutex_: the first fault of the repetition */
    bool done_ = false;      /* guarded by mutex_ */
};

// The peer: two threads ping-pong the same 24-byte records through
// mutex-guarded queues, each woken by an eventfd; the calling thread
// times and checks every round trip as AUDCTRL does.
class EventQueue {
public:
    EventQueue() : fd_(eventfd(0, 0)) {}
    ~EventQueue()
    {
        if (fd_ >= 0) {
            (void)close(fd_);
        }
    }
    EventQueue(const EventQueue &) = delete;
    EventQueue &operator=(const EventQueue &) = delete;

    bool Usable() const { return fd_ >= 0; }
    void Push(const AudioMsg &msg)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            items_.push_back(msg);
        }
        const u64 one = 1;
        (void)!write(fd_, &one, sizeof(one));
    }
    AudioMsg Pop()
    {
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (!items_.empty()) {
                    AudioMsg msg = items_.front();
                    items_.pop_front();
                    return msg;
                }
            }
            u64 count = 0;
            (void)!read(fd_, &count, sizeof(count));
        }
    }

private:
    const int fd_;
    std::mutex mutex_;
    std::deque<AudioMsg> items_; /* guarded by mutex_ */
};

class EventfdRoundTrip {
public:
    EventfdRoundTrip()
        : echo_([this] {
              for (;;) {
                  AudioMsg msg = toEcho_.Pop();
                  if (msg.msgId == MSG_QUIT) {
                      return;
                  }
                  if (msg.msgId != MSG_HEART_BEAT_TO_SLAVE || msg.uwSubMsgID != kPingSub ||
                      msg.sdwParam2 != CheckWord(msg.sdwParam1)) {
                      msg.msgId = MSG_QUIT_ACK;  // reaches the pinging side as a fault
                  } else {
                      msg.taskId = AUD_TASK_AUDAI;
                      msg.msgId = MSG_SYS_DRIVE_REPORT_AI;
                      msg.uwSubMsgID = kEchoSub;
                  }
                  back_.Push(msg);
              }
          })
    {
    }
    ~EventfdRoundTrip()
    {
        AudioMsg quit{};
        quit.msgId = MSG_QUIT;
        toEcho_.Push(quit);
        echo_.join();
    }
    EventfdRoundTrip(const EventfdRoundTrip &) = delete;
    EventfdRoundTrip &operator=(const EventfdRoundTrip &) = delete;

    bool Usable() const { return toEcho_.Usable() && back_.Usable(); }

    bool Repetition(bench::Figures *figures, std::string *error)
    {
        std::vector<double> us;
        us.reserve(kRoundTripsPerRepetition);
        const double cpu = bench::CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        for (u64 i = 1; i <= kRoundTripsPerRepetition; i++) {
            AudioMsg ping{};
            ping.taskId = AUD_TASK_AUDCTRL;
            ping.msgId = MSG_HEART_BEAT_TO_SLAVE;
            ping.uwSubMsgID = kPingSub;
            ping.sdwParam1 = i;
            ping.sdwParam2 = CheckWord(i);
            const auto start = std::chrono::steady_clock::now();
            toEcho_.Push(ping);
            const AudioMsg echo = back_.Pop();
            const auto now = std::chrono::steady_clock::now();
            if (!IsEcho(echo, i)) {
                *error = "an echo arrived out of order or changed";
                return false;
            }
            us.push_back(std::chrono::duration<double, std::micro>(now - start).count());
        }
        RoundTripFigures(us, cpu, figures);
        return true;
    }

private:
    EventQueue toEcho_;
    EventQueue back_;
    std::thread echo_;
};

// Ratios p50_us_ratio and p99_us_ratio: the engine tasks' round trip over
// the eventfd one (target 1.5 at most).
void BM_TransferMsgRoundTripVsEventfd(benchmark::State &state)
{
    EngineRoundTrip &engine = EngineRoundTrip::Instance();
    if (!engine.Started()) {
        state.SkipWithError("the message system of AUDIO_MAIN could not start its two tasks");
        return;
    }
    EventfdRoundTrip plain;
    if (!plain.Usable()) {
        state.SkipWithError("no eventfd");
        return;
    }
    bench::Pair pair;
    pair.nameA = "engine";
    pair.a = [&engine](bench::Figures *figures, std::string *error) { return engine.Repetition(figures, error); };
    pair.nameB = "eventfd";
    pair.b = [&plain](bench::Figures *figures, std::string *error) { return plain.Repetition(figures, error); };
    pair.repetitions = kRoundTripRepetitions;
    for (auto _ : state) {
        (void)bench::RunPair(state, pair);
    }
}
BENCHMARK(BM_TransferMsgRoundTripVsEventfd)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

NUVI_BENCH_MAIN();
