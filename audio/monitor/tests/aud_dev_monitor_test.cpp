// The device monitor against a PulseAudio daemon of each test's own. The
// test plays the engine's monitor task: it starts the monitor with eight
// recording callbacks and runs every posted control request on a thread of
// its own through AudioMonDevControl.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdarg.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "aud_dev_monitor.h"
#include "aud_pa_client.h"
#include "aud_share_record.h"
#include "nuvi_testing.h"
#include "nuvi_testing_pulse.h"

namespace {

using nuvi::testing::PulseDaemon;
using nuvi::testing::TempDir;
using std::chrono::seconds;

// What the engine's monitor task would receive.
class Engine {
public:
    // These vectors grow on monitor threads and on workers. Read them inside a Wait predicate or
    // with mutex() held. Nothing is taken out again, so an index or a count noted earlier stays
    // valid as a starting point.
    std::vector<AudioMonitorDeviceEvent> events;
    std::vector<AudioMonitorCtrlRequest> requests;
    std::vector<AudioMonitorDeviceRecord> added;
    std::vector<AudioMonitorDeviceRecord> volumes;
    std::vector<AudioMonitorDeviceRecord> infos;
    std::vector<std::string> logs;
    std::vector<std::string> done;  // control requests carried out, by name of id

    // The predicate runs with the mutex held and is tried again after each Push. It may read the
    // vectors and call FindOpen, HasClose or HasOpen, but not HasLog, EventCount or another method
    // that locks, because the mutex is not recursive.
    template <typename Pred>
    bool Wait(Pred pred, seconds bound = seconds(20))
    {
        std::unique_lock<std::mutex> lk(m_);
        return cv_.wait_for(lk, bound, [&] { return pred(); });
    }
    // Logs are kept for the whole life of the Engine, so a line written before this call satisfies
    // it at once. To wait for a further occurrence of the same text, use WaitLogCount with a
    // higher count.
    bool WaitLog(const std::string &text, seconds bound = seconds(20))
    {
        return Wait([&] { return HasLogLocked(text); }, bound);
    }
    bool HasLog(const std::string &text)
    {
        std::lock_guard<std::mutex> lk(m_);
        return HasLogLocked(text);
    }
    size_t LogCount(const std::string &text)
    {
        std::lock_guard<std::mutex> lk(m_);
        return LogCountLocked(text);
    }
    bool WaitLogCount(const std::string &text, size_t count, seconds bound = seconds(20))
    {
        return Wait([&] { return LogCountLocked(text) >= count; }, bound);
    }
    // The first logged line that contains text, empty when none.
    std::string LogLine(const std::string &text)
    {
        std::lock_guard<std::mutex> lk(m_);
        for (const std::string &l : logs) {
            if (l.find(text) != std::string::npos) {
                return l;
            }
        }
        return "";
    }
    // Taken before an action, the result serves as the from argument of FindOpen, HasOpen and
    // HasClose, which then see just what the action caused. With 7 events recorded, from is 7 and
    // the search starts at the eighth.
    size_t EventCount()
    {
        std::lock_guard<std::mutex> lk(m_);
        return events.size();
    }
    size_t CountDone(u32 id)
    {
        std::lock_guard<std::mutex> lk(m_);
        return CountDoneLocked(id);
    }
    // The count is a total since the Engine was made, not since this call. A test that has seen
    // one connection request carried out waits for 2 to see the next one.
    bool WaitDone(u32 id, size_t count = 1, seconds bound = seconds(20))
    {
        return Wait([&] { return CountDoneLocked(id) >= count; }, bound);
    }
    // The open event carrying the PCM configuration of the named device,
    // among the events from the from-th on.
    bool FindOpen(const char *name, u32 port, AudioMonitorDeviceEvent *out, size_t from = 0)
    {
        for (size_t i = from; i < events.size(); i++) {
            const AudioMonitorDeviceEvent &ev = events[i];
            // An open may come as two events, the first without a PCM configuration. The period
            // size test passes over that one, so the event copied out has its name, rate and
            // channels filled in. The search itself does not lock; the caller holds the mutex.
            if (ev.insert == 1 && ev.portType == port && ev.pcm.periodSize != 0 && strcmp(ev.pcm.name, name) == 0) {
                *out = ev;
                return true;
            }
        }
        return false;
    }
    // A close event of the port (of the named device, when a name is given)
    // among the events from the from-th on.
    bool HasClose(u32 port, size_t from = 0, const char *name = nullptr)
    {
        for (size_t i = from; i < events.size(); i++) {
            const AudioMonitorDeviceEvent &ev = events[i];
            if (ev.insert == 0 && ev.portType == port && (name == nullptr || strcmp(ev.pcm.name, name) == 0)) {
                return true;
            }
        }
        return false;
    }
    bool HasOpen(u32 port, size_t from)
    {
        for (size_t i = from; i < events.size(); i++) {
            if (events[i].insert == 1 && events[i].portType == port) {
                return true;
            }
        }
        return false;
    }

    void Event(const AudioMonitorDeviceEvent &ev) { Push([&] { events.push_back(ev); }); }
    void Added(const AudioMonitorDeviceRecord &rec) { Push([&] { added.push_back(rec); }); }
    void Volume(const AudioMonitorDeviceRecord &rec) { Push([&] { volumes.push_back(rec); }); }
    void Info(const AudioMonitorDeviceRecord &rec) { Push([&] { infos.push_back(rec); }); }
    void Log(const std::string &text) { Push([&] { logs.push_back(text); }); }
    // The slot may be called on the sound client's main-loop thread, where the server's answers
    // also arrive. AudioMonDevControl waits for such answers, so running it right here would block
    // the thread that has to deliver them. Each request therefore gets a thread of its own, and
    // requests can overlap.
    void Request(const AudioMonitorCtrlRequest &req)
    {
        std::lock_guard<std::mutex> lk(m_);
        requests.push_back(req);
        // The request is captured by value because the caller's record need not outlive the slot
        // call. The thread is stored while the mutex is held, so JoinWorkers cannot miss it. The
        // id goes into done after the control call has returned, which is what WaitDone relies on.
        workers_.emplace_back([this, req] {
            AudioMonDevControl(&req);
            Push([&] { done.push_back(std::to_string(req.ctrlId)); });
        });
    }
    void JoinWorkers()
    {
        // A worker needs the mutex to record its result, and its control call may post further
        // requests. So the threads are moved out under the lock, joined without it, and the list
        // is looked at again until it stays empty.
        for (;;) {
            std::vector<std::thread> batch;
            {
                std::lock_guard<std::mutex> lk(m_);
                batch.swap(workers_);
            }
            if (batch.empty()) {
                return;
            }
            for (std::thread &t : batch) {
                t.join();
            }
        }
    }
    // Do not call into the monitor while holding this mutex: an event or a log line that comes
    // back on the same thread ends in Push, which locks it again and would hang.
    std::mutex &mutex() { return m_; }

private:
    // Records one item and wakes the waiters. The notification comes after the inner block has
    // released the mutex, so a woken thread can take it at once.
    template <typename F>
    void Push(F f)
    {
        {
            std::lock_guard<std::mutex> lk(m_);
            f();
        }
        cv_.notify_all();
    }
    bool HasLogLocked(const std::string &text) { return LogCountLocked(text) > 0; }
    size_t LogCountLocked(const std::string &text)
    {
        size_t n = 0;
        for (const std::string &l : logs) {
            n += l.find(text) != std::string::npos ? 1 : 0;
        }
        return n;
    }
    size_t CountDoneLocked(u32 id)
    {
        size_t n = 0;
        // Ids are compared as whole texts, so counting id 1 does not pick up "10" or "11".
        for (const std::string &d : done) {
            n += d == std::to_string(id) ? 1 : 0;
        }
        return n;
    }

    std::mutex m_;
    std::condition_variable cv_;
    std::vector<std::thread> workers_;
};

// The callbacks carry no user pointer, so the running test's Engine is reached through this
// global. The slots use it without a null test: it has to be set before the monitor starts and
// stay set until the monitor has ended and its workers are joined.
Engine *g_engine = nullptr;

void SlotEvent(AudioMonitorDeviceEvent *ev) { g_engine->Event(*ev); }
void SlotCtrl(AudioMonitorCtrlRequest *req) { g_engine->Request(*req); }
void SlotAdded(AudioMonitorDeviceRecord *rec) { g_engine->Added(*rec); }
void SlotVolume(AudioMonitorDeviceRecord *rec) { g_engine->Volume(*rec); }
void SlotInfo(AudioMonitorDeviceRecord *rec) { g_engine->Info(*rec); }
void SlotOther(AudioMonitorDeviceRecord *) {}

// A line longer than 2047 characters is cut by vsnprintf, so texts a test searches for should
// stand early in the line. Unlike the slots, this one accepts a missing Engine and drops the line.
void LogSink(const char *, u32, const char *format, ...)
{
    char text[2048];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (g_engine != nullptr) {
        g_engine->Log(text);
    }
}

// The order is that of the slots in AudMonitorCallbacks. Removal, default change and state change
// go to SlotOther, so tests cannot observe those three through the Engine.
const AudMonitorCallbacks kCallbacks = {SlotEvent, SlotCtrl,  SlotAdded, SlotOther,
                                        SlotOther, SlotVolume, SlotOther, SlotInfo};

// The test program started again with kShareRunEnv set is a run of the
// monitor that starts a share and waits to be killed (the sound library
// refuses to work in a forked child of a process that used it). It exits
// with 2 or 3 when the share does not start.
const char kShareRunEnv[] = "NUVI_MONITOR_SHARE_RUN";

// Brings a share up step by step in a process of its own and then sleeps. The parent test watches
// the sound server, not this process, to learn how far the share has come, and ends it with a kill
// so that none of the monitor's end-of-run work happens.
void ShareUntilKilled()
{
    static Engine run;
    g_engine = &run;
    AudioDeviceMonitorRegLog(LogSink);
    const u32 ports[] = {MONIT_PORT_AUDIO_SHARE};
    if (AudioDeviceMonitorInit("MONITOR_TASK", &kCallbacks, 0, ports, 1) != AUD_MONIT_OK ||
        !run.WaitDone(AUD_MONIT_EVENT_CONNECT)) {
        _exit(2);
    }
    AudioMonOpenDevice(nullptr, MONIT_PORT_AUDIO_SHARE, AUD_MONIT_DIRECT_SOURCE, 1);
    AudioMonitorDeviceEvent open{};
    // Both conditions must hold before the activation: the loop sink has to exist as the target,
    // and the monitor has to have noted test_spk as the default, since that is the speaker the
    // share silences and must later give back.
    if (!run.Wait([&] { return run.FindOpen("NuviLoop.speaker.monitor", MONIT_PORT_AUDIO_SHARE, &open); }) ||
        !run.WaitLog("save sys default sink success: test_spk")) {
        _exit(3);
    }
    AudioMonActivateDevice(nullptr, MONIT_PORT_AUDIO_SHARE, AUD_MONIT_DIRECT_SOURCE, 1);
    // pause returns when a signal handler has run, so it is called again; the process stays until
    // it is killed.
    for (;;) {
        pause();
    }
}

struct ShareRunEntry {
    // The constructor of this global runs before main. In the started-again program it does not
    // return, so no test is run there; in an ordinary run the variable is not set and nothing
    // happens.
    ShareRunEntry()
    {
        if (getenv(kShareRunEnv) != nullptr) {
            ShareUntilKilled();
        }
    }
} g_shareRunEntry;

bool NameIs(const AudioMonitorDeviceRecord &rec, const char *name)
{
    return strcmp(rec.friendlyName, name) == 0;
}

// A peer started with fixed arguments, stopped by its pid.
class Peer {
public:
    // With outFd the program's standard output goes into a pipe and the read end is handed to the
    // caller, who must close it. If the pipe cannot be made, nothing is started, pid_ stays -1 and
    // *outFd keeps its value, which callers preset to -1 to notice this.
    explicit Peer(const std::vector<std::string> &argv, int *outFd = nullptr)
    {
        int fds[2] = {-1, -1};
        if (outFd != nullptr && pipe(fds) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            if (outFd != nullptr) {
                dup2(fds[1], 1);
                close(fds[0]);
                close(fds[1]);
            }
            std::vector<char *> args;
            for (const std::string &a : argv) {
                args.push_back(const_cast<char *>(a.c_str()));
            }
            args.push_back(nullptr);
            execvp(args[0], args.data());
            // Reached when the program cannot be started. _exit leaves without running the exit
            // handlers and static destructors that the child copied from the test program.
            _exit(127);
        }
        if (outFd != nullptr) {
            // The parent drops its write end; otherwise a read would wait on after the program has
            // ended instead of reporting the end of the stream.
            close(fds[1]);
            *outFd = fds[0];
        }
    }
    ~Peer()
    {
        // The test for a positive pid matters: kill with -1 would signal every process the user
        // may signal. Waiting afterwards reaps the child, so the program is really gone when the
        // destructor returns and its stream has lost its client.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    // A copy would signal and reap the same pid twice, the second time perhaps after the number
    // was given to another process.
    Peer(const Peer &) = delete;
    Peer &operator=(const Peer &) = delete;

private:
    pid_t pid_ = -1;
};

std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        out.push_back(line);
    }
    return out;
}

// Splits a line of a short listing at its tabs. Empty columns in the middle are kept as empty
// strings, so column numbers stay right: "3", tab, tab, "x" gives three fields with x at index 2.
std::vector<std::string> Fields(const std::string &line)
{
    std::vector<std::string> out;
    std::istringstream in(line);
    std::string f;
    while (std::getline(in, f, '\t')) {
        out.push_back(f);
    }
    return out;
}

// Takes off leading blanks only, which is the indentation of the long listings. A text of nothing
// but blanks becomes empty.
std::string Trim(const std::string &s)
{
    size_t a = s.find_first_not_of(" \t");
    return a == std::string::npos ? "" : s.substr(a);
}

class MonitorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A test without its daemon would fail in confusing places, so it stops here. The data
        // root is pointed at the test's own directory before the monitor starts, so share records
        // are written and looked for there and not under /data.
        ASSERT_TRUE(daemon_.up()) << daemon_.error();
        setenv("NUVI_DATA_ROOT", dir_.path().c_str(), 1);
        g_engine = &engine_;
        AudioDeviceMonitorRegLog(LogSink);
    }
    void TearDown() override
    {
        // The order matters. Ending the monitor comes first, while the Engine can still receive
        // what that causes; then the workers that use the monitor are joined; the log goes off
        // before g_engine is cleared. Tests that ended the monitor themselves come through here a
        // second time.
        AudioDeviceMonitorDeInit();
        engine_.JoinWorkers();
        AudioDeviceMonitorRegLog(nullptr);
        g_engine = nullptr;
    }

    void Start(u32 softType = 0)
    {
        const u32 ports[] = {MONIT_PORT_AUDIO_SHARE, MONIT_PORT_AUDIO_SOFT_MIC, MONIT_PORT_AUDIO_SOFT_SPK,
                             MONIT_PORT_AUDIO_ULTRA};
        ASSERT_EQ(AudioDeviceMonitorInit("MONITOR_TASK", &kCallbacks, softType, ports, 4), AUD_MONIT_OK);
    }
    // Started, and the ready notification carried out (lists loaded).
    void StartReady(u32 softType = 0)
    {
        // One test may start the monitor several times with the same Engine, so requests of
        // earlier rounds are still counted. If one was done before, this start waits for the
        // second instead of being satisfied by the old one.
        size_t before = engine_.CountDone(AUD_MONIT_EVENT_CONNECT);
        Start(softType);
        ASSERT_TRUE(engine_.WaitDone(AUD_MONIT_EVENT_CONNECT, before + 1));
    }

    std::string Pactl(const std::vector<std::string> &args)
    {
        std::string out;
        daemon_.Pactl(args, &out);
        return out;
    }
    std::string DefaultSink()
    {
        for (const std::string &l : Lines(Pactl({"info"}))) {
            // The label with its trailing blank is 14 characters long, so "Default Sink: test_spk"
            // yields "test_spk". An empty result means the server did not answer or named no
            // default.
            if (l.rfind("Default Sink: ", 0) == 0) {
                return l.substr(14);
            }
        }
        return "";
    }
    std::vector<std::string> ShortNames(const char *what)
    {
        std::vector<std::string> out;
        // In the short listings the second tab-separated column is the name for sinks and sources
        // alike; the first is the server's index.
        for (const std::string &l : Lines(Pactl({"list", "short", what}))) {
            std::vector<std::string> f = Fields(l);
            if (f.size() > 1) {
                out.push_back(f[1]);
            }
        }
        return out;
    }
    bool Listed(const char *what, const std::string &name)
    {
        for (const std::string &n : ShortNames(what)) {
            if (n == name) {
                return true;
            }
        }
        return false;
    }
    // The sink names the playback streams play to.
    std::vector<std::string> StreamSinks()
    {
        // A short sink-input line names its sink by index in the second column, so the sinks are
        // listed as well and matched by their first column: stream "5, 0, ..." and sink "0,
        // test_spk, ..." give test_spk. A stream whose sink is not in the listing is left out,
        // which makes the result shorter than the number of streams.
        std::vector<std::string> sinks;
        std::vector<std::string> sinkLines = Lines(Pactl({"list", "short", "sinks"}));
        for (const std::string &l : Lines(Pactl({"list", "short", "sink-inputs"}))) {
            std::vector<std::string> f = Fields(l);
            if (f.size() < 2) {
                continue;
            }
            for (const std::string &s : sinkLines) {
                std::vector<std::string> sf = Fields(s);
                if (sf.size() > 1 && sf[0] == f[1]) {
                    sinks.push_back(sf[1]);
                }
            }
        }
        return sinks;
    }
    bool AllStreamsOn(const std::string &sink, size_t count)
    {
        std::vector<std::string> sinks = StreamSinks();
        // The exact count keeps an empty or half-filled listing from passing as "all on the sink"
        // while streams are still starting or moving.
        if (sinks.size() != count) {
            return false;
        }
        for (const std::string &s : sinks) {
            if (s != sink) {
                return false;
            }
        }
        return true;
    }
    // A field ("Mute", "Volume", "Argument") of the named object in a long listing.
    std::string LongField(const char *what, const std::string &name, const std::string &field)
    {
        // A Name line switches the flag on or off, so fields are taken from the wanted object
        // alone, and just those printed after its name. The match is at the start of the trimmed
        // line: asking for "Volume" does not return the "Base Volume" line.
        bool in = false;
        for (const std::string &raw : Lines(Pactl({"list", what}))) {
            std::string l = Trim(raw);
            if (l.rfind("Name: ", 0) == 0) {
                in = l.substr(6) == name;
            } else if (in && l.rfind(field + ": ", 0) == 0) {
                return l.substr(field.size() + 2);
            }
        }
        return "";
    }
    // Polls a condition on the server's state, for which no callback wakes the test. The condition
    // runs without the Engine's mutex, so it may call methods that lock.
    bool WaitPa(const std::function<bool()> &cond, seconds bound = seconds(20))
    {
        return nuvi::testing::WaitFor(cond, bound);
    }
    // Peak sample of about a quarter second recorded from a source.
    int Peak(const std::string &source)
    {
        // Returns -1 when too little could be recorded, which is kept apart from 0, true silence.
        // The buffer holds 24000 samples; at 48000 frames a second and two channels that is 0.25
        // s, or 48000 bytes.
        int fd = -1;
        auto rec = std::make_unique<Peer>(
            std::vector<std::string>{"parec", "-d", source, "--raw", "--format=s16le", "--rate=48000", "--channels=2",
                                     "--latency-msec=20"},
            &fd);
        if (fd < 0) {
            return -1;
        }
        std::vector<int16_t> samples(48000 / 2);
        size_t want = samples.size() * sizeof(int16_t);
        size_t got = 0;
        auto deadline = std::chrono::steady_clock::now() + seconds(10);
        while (got < want && std::chrono::steady_clock::now() < deadline) {
            // The read is made after poll reports data, so a source that delivers nothing cannot
            // hold the test: poll returns after 500 ms and the loop looks at the ten-second
            // deadline again.
            struct pollfd p = {fd, POLLIN, 0};
            if (poll(&p, 1, 500) <= 0) {
                continue;
            }
            // A pipe hands over whatever is there, at times an odd number of bytes. Counting bytes
            // and reading on from the same place keeps the samples aligned.
            ssize_t n = read(fd, reinterpret_cast<char *>(samples.data()) + got, want - got);
            if (n <= 0) {
                break;
            }
            got += (size_t)n;
        }
        // The recorder is ended before its pipe is closed, so it does not write into a pipe
        // without a reader.
        rec.reset();
        close(fd);
        if (got < want) {
            return -1;
        }
        int peak = 0;
        // The first tenth is the stream's start: skip it.
        for (size_t i = samples.size() / 10; i < samples.size(); i++) {
            peak = std::max(peak, std::abs((int)samples[i]));
        }
        return peak;
    }

    // The order of these members counts: the daemon is built from the directory's path, and
    // destruction runs backwards, so the daemon goes before the directory it was given.
    TempDir dir_;
    PulseDaemon daemon_{dir_.path()};
    Engine engine_;
};

TEST(MonitorNames, PortEventAndFormatTables)
{
    struct {
        u32 type;
        const char *name;
    } ports[] = {{0, "AI_HDAI"},       {12, "AO_HDMI3"},      {13, nullptr},  {20, "AUDIO_SHARE"},
                 {23, "AUDIO_PORT_SOFT_SPK"}, {26, "AUDIO_ULTRA"}, {27, "BUTT"}, {28, "unknow"}};
    // A type inside the table can have no name (13 gives null), while one past its end (28) gives
    // a fixed text. Callers that print the result have to expect the null, which is why it is
    // tested apart from the string comparison.
    for (const auto &c : ports) {
        const char *got = MonitPortTypeName(c.type);
        if (c.name == nullptr) {
            EXPECT_EQ(got, nullptr) << c.type;
        } else {
            ASSERT_NE(got, nullptr) << c.type;
            EXPECT_STREQ(got, c.name) << c.type;
        }
    }
    EXPECT_STREQ(MonitEventTypeName(3), "SET_MUTE");
    EXPECT_STREQ(MonitEventTypeName(4), "unkown");

    // Period sizes are frames: 48000 to 384, 8000 to 64 and 192000 to 1536 are 8 ms, while 44100
    // to 441 is 10 ms. A rate without an entry, 22050, gives 0. For sample bits, 8 gives the same
    // 0 as 16, so 0 does not tell the two apart.
    struct {
        u32 in, out;
    } bits[] = {{16, 0}, {24, 4}, {32, 1}, {8, 0}}, periods[] = {{48000, 384}, {44100, 441}, {8000, 64},
                                                                  {192000, 1536}, {22050, 0}};
    for (const auto &c : bits) {
        EXPECT_EQ(AudioFormatSampleBit(c.in), c.out) << c.in;
    }
    for (const auto &c : periods) {
        EXPECT_EQ(AudioGetPeriodSizeByRate(c.in), c.out) << c.in;
    }
}

TEST(MonitorInit, BadArgumentsStartNothing)
{
    // The second list begins with a valid type, so the check has to go past the first entry to
    // refuse it. The 27 valid ports are refused for their number, with the parameter error and not
    // the port error. No daemon is needed, as nothing gets as far as connecting.
    const u32 ok[] = {20};
    const u32 badPort[] = {20, 27};
    std::vector<u32> many(27, 20);
    EXPECT_EQ(AudioDeviceMonitorInit("MONITOR_TASK", nullptr, 0, ok, 1), AUD_MONIT_ERR_PARAM);
    EXPECT_EQ(AudioDeviceMonitorInit("MONITOR_TASK", &kCallbacks, 0, nullptr, 1), AUD_MONIT_ERR_PARAM);
    EXPECT_EQ(AudioDeviceMonitorInit("MONITOR_TASK", &kCallbacks, 0, ok, 0), AUD_MONIT_ERR_PARAM);
    EXPECT_EQ(AudioDeviceMonitorInit("MONITOR_TASK", &kCallbacks, 0, many.data(), 27), AUD_MONIT_ERR_PARAM);
    EXPECT_EQ(AudioDeviceMonitorInit("MONITOR_TASK", &kCallbacks, 0, badPort, 2), AUD_MONIT_ERR_PORT);
}

TEST(MonitorModuleArgs, NamesWithSpaceQuotesOrEqualsAreRefused)
{
    struct {
        const char *name;
        bool ok;
    } cases[] = {
        {"NuviLoop.speaker", true}, {"alsa_output.pci-0000_00_1f.3.analog-stereo", true},
        {"a b", false},           {"a\tb", false},
        {"a\nb", false},          {"a'b", false},
        {"a\"b", false},          {"a=b", false},
        {"x sink_name=evil", false}, {"", false},
    };
    // Each name is tried as sink name, as description and as master name, since all three end up
    // in one argument string. A blank would start a new argument: "x sink_name=evil" would give
    // the module a second sink name.
    for (const auto &c : cases) {
        char args[512];
        EXPECT_EQ(AudioPaNullSinkArgs(args, sizeof(args), c.name, "NuviLoopSpeaker"), c.ok) << c.name;
        EXPECT_EQ(AudioPaNullSinkArgs(args, sizeof(args), "NuviLoop.speaker", c.name), c.ok) << c.name;
        EXPECT_EQ(AudioPaVirtualSourceArgs(args, sizeof(args), "NuviUltraMic", c.name, 48000), c.ok) << c.name;
    }
    char args[512];
    ASSERT_TRUE(AudioPaNullSinkArgs(args, sizeof(args), "NuviLoop.speaker", "NuviLoopSpeaker"));
    EXPECT_STREQ(args, "sink_name=NuviLoop.speaker sink_properties=device.description=NuviLoopSpeaker");
    // An argument text that does not fit is refused, not cut.
    std::string longName(480, 'n');
    EXPECT_FALSE(AudioPaNullSinkArgs(args, sizeof(args), longName.c_str(), "NuviLoopSpeaker"));
}

TEST_F(MonitorTest, BadNamesNeverReachTheServer)
{
    StartReady();
    const char *bad[] = {"bad name", "bad'name", "bad\"name", "bad=name"};
    // A bad name is tried with a good description and the other way round. The listing is then
    // searched for "good" too, because the second call must not load a module either.
    for (const char *name : bad) {
        AudioPaDevInfo rec{};
        AudioPaCreateNullSink(name, "desc", &rec);
        EXPECT_EQ(rec.valid, 0) << name;
        AudioPaCreateNullSink("good", name, &rec);
        EXPECT_EQ(rec.valid, 0) << name;
    }
    EXPECT_TRUE(engine_.HasLog("module argument refused"));
    // The reset record alone would not prove that the server was left alone, so its own module
    // list is asked.
    EXPECT_EQ(Pactl({"list", "short", "modules"}).find("bad"), std::string::npos);
    EXPECT_EQ(Pactl({"list", "short", "modules"}).find("good"), std::string::npos);
}

TEST_F(MonitorTest, ConnectsAndOpensAndClosesTheLoopSink)
{
    // Soft type 0 makes the monitor present itself as NuviAudioServer; the key server test starts
    // it with 1 and finds another name.
    StartReady();
    EXPECT_NE(Pactl({"list", "clients"}).find("application.name = \"NuviAudioServer\""), std::string::npos);

    AudioMonOpenDevice(nullptr, MONIT_PORT_AUDIO_SHARE, AUD_MONIT_DIRECT_SOURCE, 1);
    AudioMonitorDeviceEvent ev{};
    ASSERT_TRUE(engine_.Wait([&] { return engine_.FindOpen("NuviLoop.speaker.monitor", MONIT_PORT_AUDIO_SHARE, &ev); }));
    EXPECT_EQ(ev.eventType, 1u);
    EXPECT_EQ(ev.direct, AUD_MONIT_DIRECT_SOURCE);
    EXPECT_EQ(ev.pcm.channels, 2u);
    EXPECT_EQ(ev.pcm.rate, 48000u);
    // 384 frames is what AudioGetPeriodSizeByRate gives for 48000.
    EXPECT_EQ(ev.pcm.periodSize, 384u);
    EXPECT_EQ(ev.pcm.periodCount, 5u);
    EXPECT_EQ(ev.pcm.mode, 0u);
    std::string modules = Pactl({"list", "short", "modules"});
    EXPECT_NE(modules.find("module-null-sink\tsink_name=NuviLoop.speaker"), std::string::npos) << modules;
    EXPECT_TRUE(Listed("sources", "NuviLoop.speaker.monitor"));

    AudioMonOpenDevice(nullptr, MONIT_PORT_AUDIO_SHARE, AUD_MONIT_DIRECT_SOURCE, 0);
    EXPECT_TRUE(WaitPa([&] { return !Listed("sinks", "NuviLoop.speaker"); }));
    EXPECT_EQ(Pactl({"list", "short", "modules"}).find("NuviLoop.speaker"), std::string::npos);
    // HasClose reads the events without locking, and the monitor may still be adding some.
    std::lock_guard<std::mutex> lk(engine_.mutex());
    EXPECT_TRUE(engine_.HasClose(MONIT_PORT_AUDIO_SHARE));
}

TEST_F(MonitorTest, ShareMovesPlaybackToTheLoopSinkAndBack)
{
    // Two tones of different pitch: two copies of one tone can cancel out.
    std::string tone = dir_.file("tone.wav");
    std::string tone2 = dir_.file("tone2.wav");
    ASSERT_TRUE(nuvi::testing::WriteTone(tone, 1000, 120));
    ASSERT_TRUE(nuvi::testing::WriteTone(tone2, 1500, 120));
    StartReady();
    AudioMonOpenDevice(nullptr, MONIT_PORT_AUDIO_SHARE, AUD_MONIT_DIRECT_SOURCE, 1);
    AudioMonitorDeviceEvent ev{};
    ASSERT_TRUE(engine_.Wait([&] { return engine_.FindOpen("NuviLoop.speaker.monitor", MONIT_PORT_AUDIO_SHARE, &ev); }));

    // This stream plays before the share begins and must be moved by it; the later one starts
    // during the share. Both ask for test_spk by name, so finding them on the loop sink is the
    // monitor's doing and not the effect of the changed default.
    Peer first({"paplay", "--device=test_spk", tone});
    ASSERT_TRUE(WaitPa([&] { return AllStreamsOn("test_spk", 1); }));
    // The monitor has seen the default sink before the share starts.
    ASSERT_TRUE(engine_.WaitLog("save sys default sink success: test_spk"));

    AudioMonActivateDevice(nullptr, MONIT_PORT_AUDIO_SHARE, AUD_MONIT_DIRECT_SOURCE, 1);
    // Un-muting is the last request of a share's start. Waiting for it keeps the checks below from
    // seeing the steps in between, where the sinks are still muted.
    ASSERT_TRUE(engine_.WaitDone(AUD_MONIT_CTL_UN_MUTE_SHARE));
    EXPECT_TRUE(WaitPa([&] { return AllStreamsOn("NuviLoop.speaker", 1); }));
    EXPECT_EQ(DefaultSink(), "NuviLoop.speaker");

    // A stream started during the share follows it.
    Peer second({"paplay", "--device=test_spk", tone2});
    EXPECT_TRUE(WaitPa([&] { return AllStreamsOn("NuviLoop.speaker", 2); }));
    // Silence on the speaker is exact zero samples here, measured on its monitor source while two
    // tones play elsewhere.
    EXPECT_EQ(Peak("test_spk.monitor"), 0);
    int peak = -1;
    // Repeated, because the streams may need a moment on their new sink before a quarter second of
    // recording holds the tones. The assignment keeps the last peak for the failure message.
    EXPECT_TRUE(WaitPa([&] { return (peak = Peak("NuviLoop.speaker.monitor")) > 1000; })) << "peak " << peak;

    AudioMonActivateDevice(nullptr, MONIT_PORT_AUDIO_SHARE, AUD_MONIT_DIRECT_SOURCE, 0);
    ASSERT_TRUE(engine_.WaitDone(AUD_MONIT_CTL_UN_ACTIVATE_SHARE));
    EXPECT_TRUE(WaitPa([&] { return AllStreamsOn("test_spk", 2); }));
    EXPECT_EQ(DefaultSink(), "test_spk");
    EXPECT_EQ(LongField("sinks", "test_spk", "Mute"), "no");
    // A channel at nothing is printed as "front-left: 0 / 0% ...", so " 0 /" finds it, while
    // "65536 /" does not match. Together with the mute this covers both ways in which the share
    // silences the speaker.
    EXPECT_EQ(LongField("sinks", "test_spk", "Volume").find(" 0 /"), std::string::npos);
    EXPECT_TRUE(WaitPa([&] { return Peak("test_spk.monitor") > 1000; }));
}

// A stream that joins the idle loop sink waits for the sink's next two-second
// render unless the sink is woken: once the share's activation is done (200
// ms after its move), the loop monitor's recording, started on the idle sink
// just before, has periods.
TEST_F(MonitorTest, ShareActivationWakesTheLoopSinkForItsMonitor)
{
    std::string tone = dir_.file("tone.wav");
    ASSERT_TRUE(nuvi::testing::WriteTone(tone, 1000, 60));
    StartReady();
    AudioMonOpenDevice(nullptr, MONIT_PORT_AUDIO_SHARE, AUD_MONIT_DIRECT_SOURCE, 1);
    AudioMonitorDeviceEvent ev{};
    ASSERT_TRUE(engine_.Wait([&] { return engine_.FindOpen("NuviLoop.speaker.monitor", MONIT_PORT_AUDIO_SHARE, &ev); }));
    Peer player({"paplay", "--device=test_spk", tone});
    ASSERT_TRUE(WaitPa([&] { return AllStreamsOn("test_spk", 1); }));
    ASSERT_TRUE(engine_.WaitLog("save sys default sink success: test_spk"));
    // The recording has to be attached while the loop sink is still idle, or the test would not
    // exercise the wake. The wait below lasts until the server lists a source output.
    nuvi::testing::PulseRecorder rec("NuviLoop.speaker.monitor", 48000, 2);
    ASSERT_TRUE(rec.ok());
    ASSERT_TRUE(WaitPa([&] {
        std::string out;
        return daemon_.Pactl({"list", "short", "source-outputs"}, &out) && !out.empty();
    }));

    AudioMonActivateDevice(nullptr, MONIT_PORT_AUDIO_SHARE, AUD_MONIT_DIRECT_SOURCE, 1);
    // Stops at the activation and not at the un-mute, because the frames must be there by this
    // point. Waiting longer would let the sink's own next render hide a missing wake.
    ASSERT_TRUE(engine_.WaitDone(AUD_MONIT_CTL_ACTIVATE_SHARE));
    // The loop sink is muted for those 200 ms: what counts is that it renders.
    EXPECT_GT(rec.Frames(), 0);
    EXPECT_TRUE(engine_.WaitLog("wake sink NuviLoop.speaker result:1"));
    ASSERT_TRUE(engine_.WaitDone(AUD_MONIT_CTL_UN_MUTE_SHARE));
}

// The loop monitor's capture as the HAL-in library makes it: an open event
// with its PCM configuration starts a recording of the monitor; every other
// event of the port (a close, or the first half of an open) ends it.
class LoopCapture {
public:
    // The thread starts in the constructor and uses the other members. It is declared last, so
    // they exist before it runs.
    explicit LoopCapture(Engine &engine) : engine_(engine), thread_([this] { Run(); }) {}
    ~LoopCapture()
    {
        {
            std::lock_guard<std::mutex> lk(engine_.mutex());
            stop_ = true;
        }
        // Event locks the mutex itself, so it comes after the block above. The empty event is not
        // looked at: Run tests stop_ before it goes through the list.
        engine_.Event(AudioMonitorDeviceEvent{});  // wakes the thread
        thread_.join();
    }
    LoopCapture(const LoopCapture &) = delete;
    LoopCapture &operator=(const LoopCapture &) = delete;
    // Opens so far; with the engine's mutex held.
    size_t OpensLocked() const { return opens_; }
    // The recording ends by itself, without an event.
    void Lose()
    {
        // The Peer's destructor ends the recorder and waits for it, all under the mutex, so Run
        // cannot start a new one in between. No event is added: the monitor can notice the loss
        // only from the server.
        std::lock_guard<std::mutex> lk(engine_.mutex());
        rec_.reset();
    }

private:
    void Run()
    {
        // Counts the events already handled, so one that arrives while others are processed is
        // picked up on the next pass and none is handled twice.
        size_t seen = 0;
        for (;;) {
            engine_.Wait([&] { return stop_ || engine_.events.size() > seen; }, seconds(1));
            // Wait has given the mutex back when it returns, so it is taken again and stop_ is
            // tested anew. The result of Wait is not needed: after a timeout the loop below just
            // finds nothing.
            std::lock_guard<std::mutex> lk(engine_.mutex());
            if (stop_) {
                rec_.reset();
                return;
            }
            for (; seen < engine_.events.size(); seen++) {
                const AudioMonitorDeviceEvent &ev = engine_.events[seen];
                if (ev.portType != MONIT_PORT_AUDIO_SHARE) {
                    continue;
                }
                // The running recorder ends at any event of the port, also at the first half of an
                // open, whose rate is 0. The new one is started by the half with the rate, so a
                // close and open pair raises opens_ by one.
                rec_.reset();
                if (ev.insert == 1 && ev.pcm.rate != 0) {
                    rec_ = std::make_unique<Peer>(std::vector<std::string>{
                        "parec", "-d", ev.pcm.name, "--raw", "--format=s16le", "--rate=48000", "--channels=2",
                        "--latency-msec=20", "/dev/null"});
                    opens_++;
                }
            }
        }
    }

    Engine &engine_;
    bool stop_ = false;             // guarded by the engine's mutex
    size_t opens_ = 0;              // guarded by the engine's mutex
    std::unique_ptr<Peer> rec_;     // guarded by the engine's mutex
    std::thread thread_;
};

// A monitor capture that ends by itself is opened again, once; the idle
// that the monitor's own close-and-open of the capture causes (the program
// switches the share input on a second time) opens nothing more, nor does
// the idle of a capture the engine's rest paused.
TEST_F(MonitorTest, LoopCaptureLostIsReopenedOnceAndTheOwnReopenIsLeftAlone)
{
    StartReady();
    LoopCapture capture(engine_);
    auto opens = [&] {
        std::lock_guard<std::mutex> lk(engine_.mutex());
        return capture.OpensLocked();
    };
    // The fifth column of a short source listing is the state. RUNNING means that something
    // records from the monitor; once the recorder is gone the source leaves that state.
    auto running = [&] {
        for (const std::string &l : Lines(Pactl({"list", "short", "sources"}))) {
            std::vector<std::string> f = Fields(l);
            if (f.size() > 4 && f[1] == "NuviLoop.speaker.monitor") {
                return f[4] == "RUNNING";
            }
        }
        return false;
    };
    AudioMonOpenDevice(nullptr, MONIT_PORT_AUDIO_SHARE, AUD_MONIT_DIRECT_SOURCE, 1);
    ASSERT_TRUE(WaitPa([&] { return opens() >= 1; }));
    ASSERT_TRUE(WaitPa(running));
    const size_t first = opens();

    // A second open of a loop that is already open makes the monitor close and reopen the capture,
    // and the source goes idle briefly in between. The expected total is one more open; a monitor
    // that took its own idle for a loss would make two.
    AudioMonOpenDevice(nullptr, MONIT_PORT_AUDIO_SHARE, AUD_MONIT_DIRECT_SOURCE, 1);
    ASSERT_TRUE(WaitPa([&] { return opens() >= first + 1; }));
    ASSERT_TRUE(WaitPa(running));
    // An expected absence: when the test passes, this waits the full three seconds. It has to be
    // long enough for a wrong reopening to show.
    EXPECT_FALSE(WaitPa([&] { return opens() > first + 1; }, seconds(3)))
        << opens() - first << " opens after one switch";

    // Taken afresh rather than reused from the switch above, so the count belongs to this loss
    // alone.
    const size_t before = opens();
    capture.Lose();
    EXPECT_TRUE(WaitPa([&] { return opens() >= before + 1; }));
    EXPECT_TRUE(WaitPa(running));
    EXPECT_FALSE(WaitPa([&] { return opens() > before + 1; }, seconds(3)))
        << opens() - before << " opens after one loss";

    // The engine's capture rest pauses the capture: the idle it leaves
    // opens nothing, neither while it rests nor just after.
    const size_t resting = opens();
    // The rest is announced before the capture ends. The other way round, the monitor could see
    // the idle first and count it as a loss.
    AudioMonNoteCaptureRest(1);
    capture.Lose();
    EXPECT_FALSE(WaitPa([&] { return opens() > resting; }, seconds(1))) << "a paused capture was opened again";
    // The source is still idle when the rest is over, and the grace time after it has to keep that
    // from counting as a loss.
    AudioMonNoteCaptureRest(0);
    EXPECT_FALSE(WaitPa([&] { return opens() > resting; }, seconds(1))) << "a paused capture was opened again";
}

TEST_F(MonitorTest, StartAfterAnUnfinishedShareGivesTheDefaultBack)
{
    std::string tone = dir_.file("tone.wav");
    ASSERT_TRUE(nuvi::testing::WriteTone(tone, 1000, 120));
    // The leftovers are made by hand, so there is no share record to restore from: the speaker
    // must be un-muted and the default and stream brought back without one. The player names no
    // device and so lands on the loop sink, the default at that moment.
    Pactl({"load-module", "module-null-sink", "sink_name=NuviLoop.speaker"});
    Pactl({"set-default-sink", "NuviLoop.speaker"});
    Pactl({"set-sink-mute", "test_spk", "1"});
    Peer left({"paplay", tone});
    ASSERT_TRUE(WaitPa([&] { return AllStreamsOn("NuviLoop.speaker", 1); }));

    StartReady();
    EXPECT_TRUE(WaitPa([&] { return DefaultSink() == "test_spk"; }));
    EXPECT_TRUE(WaitPa([&] { return AllStreamsOn("test_spk", 1); }));
    EXPECT_TRUE(WaitPa([&] { return LongField("sinks", "test_spk", "Mute") == "no"; }));
}

// Outside a share the streams stay where the user put them; a share takes
// them to the loop sink and puts each back where it played.
TEST_F(MonitorTest, StreamsStayWhereTheUserPutThemAndAShareGivesThemBack)
{
    std::string tone = dir_.file("tone.wav");
    std::string tone2 = dir_.file("tone2.wav");
    ASSERT_TRUE(nuvi::testing::WriteTone(tone, 1000, 120));
    ASSERT_TRUE(nuvi::testing::WriteTone(tone2, 1500, 120));
    // A second sink, so that giving the streams back can be told from moving them all to the
    // default.
    Pactl({"load-module", "module-null-sink", "sink_name=other"});
    StartReady();
    AudioMonOpenDevice(nullptr, MONIT_PORT_AUDIO_SHARE, AUD_MONIT_DIRECT_SOURCE, 1);
    AudioMonitorDeviceEvent ev{};
    ASSERT_TRUE(engine_.Wait([&] { return engine_.FindOpen("NuviLoop.speaker.monitor", MONIT_PORT_AUDIO_SHARE, &ev); }));

    Peer onDefault({"paplay", tone});
    Peer onOther({"paplay", "--device=other", tone2});
    ASSERT_TRUE(WaitPa([&] { return StreamSinks().size() == 2; }));
    // A stream the user moves, and one that starts, while no share is on.
    std::string otherSink;
    // The server is asked for the index of the sink first, then for the stream that plays to that
    // index, because a stream can be moved only by its number.
    for (const std::string &l : Lines(Pactl({"list", "short", "sinks"}))) {
        std::vector<std::string> f = Fields(l);
        if (f.size() > 1 && f[1] == "other") {
            otherSink = f[0];
        }
    }
    std::string otherIndex;
    for (const std::string &l : Lines(Pactl({"list", "short", "sink-inputs"}))) {
        std::vector<std::string> f = Fields(l);
        if (f.size() > 1 && f[1] == otherSink) {
            otherIndex = f[0];
        }
    }
    ASSERT_FALSE(otherIndex.empty());
    // Moved away and back again, the stream ends where it began but has caused two change events.
    // Waiting for both log lines proves that the monitor saw the moves and chose not to act.
    Pactl({"move-sink-input", otherIndex, "test_spk"});
    Pactl({"move-sink-input", otherIndex, "other"});
    ASSERT_TRUE(engine_.WaitLogCount("sink input change:{index:" + otherIndex, 2));
    // The workers are joined before the list is searched, so requests that follow from a request
    // already running are in it too.
    engine_.JoinWorkers();
    {
        std::lock_guard<std::mutex> lk(engine_.mutex());
        for (const AudioMonitorCtrlRequest &r : engine_.requests) {
            EXPECT_NE(r.ctrlId, AUD_MONIT_CTL_MOVE_SINK_INPUT_TO_SINK) << "a stream was moved outside a share";
            EXPECT_NE(r.ctrlId, AUD_MONIT_CTL_MOVE_SINK_INPUTS_TO_SINK) << "streams were moved outside a share";
        }
    }
    std::vector<std::string> sinks = StreamSinks();
    // The listing's order is not part of the check, so both sides are compared sorted.
    std::sort(sinks.begin(), sinks.end());
    EXPECT_EQ(sinks, (std::vector<std::string>{"other", "test_spk"}));

    AudioMonActivateDevice(nullptr, MONIT_PORT_AUDIO_SHARE, AUD_MONIT_DIRECT_SOURCE, 1);
    ASSERT_TRUE(engine_.WaitDone(AUD_MONIT_CTL_UN_MUTE_SHARE));
    EXPECT_TRUE(WaitPa([&] { return AllStreamsOn("NuviLoop.speaker", 2); }));
    AudioMonActivateDevice(nullptr, MONIT_PORT_AUDIO_SHARE, AUD_MONIT_DIRECT_SOURCE, 0);
    ASSERT_TRUE(engine_.WaitDone(AUD_MONIT_CTL_UN_ACTIVATE_SHARE));
    // Each stream must be back on its own sink: one on test_spk, one on other. Both on the default
    // would fail here, although AllStreamsOn for test_spk would accept it.
    EXPECT_TRUE(WaitPa([&] {
        std::vector<std::string> now = StreamSinks();
        std::sort(now.begin(), now.end());
        return now == std::vector<std::string>{"other", "test_spk"};
    }));
    EXPECT_EQ(DefaultSink(), "test_spk");
}

// A run that ends during a share (killed, here a child of the test's own)
// leaves the speaker muted or silent, the loop sink loaded and the default
// moved: the next start gives the speaker back its mute and volume from
// before the share, the default and the streams, and unloads the loop sink.
TEST_F(MonitorTest, StartAfterAKilledShareGivesTheSpeakerAndTheDefaultBack)
{
    std::string tone = dir_.file("tone.wav");
    ASSERT_TRUE(nuvi::testing::WriteTone(tone, 1000, 600));
    // The three rounds share one daemon, so each sets volume and mute itself. The muted user shows
    // that the earlier mute is restored and the speaker is not simply un-muted; 70% makes a
    // wrongly assumed full volume visible.
    const struct {
        const char *name;
        bool userMuted;
        bool afterUnmute;  // killed once the share gave the speaker back, else while it is silent
    } cases[] = {
        {"killed while the speaker is silent", false, false},
        {"killed while the speaker is silent, the user had it muted", true, false},
        {"killed later in the share", false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Pactl({"set-sink-volume", "test_spk", "70%"});
        Pactl({"set-sink-mute", "test_spk", c.userMuted ? "1" : "0"});
        // The printed text is kept, not a number, so that all channels are compared at once after
        // the repair.
        const std::string volumeBefore = LongField("sinks", "test_spk", "Volume");
        const std::string muteBefore = LongField("sinks", "test_spk", "Mute");
        Peer playing({"paplay", tone});
        ASSERT_TRUE(WaitPa([&] { return AllStreamsOn("test_spk", 1); }));

        // Set just around the fork: the child takes it over and runs ShareUntilKilled instead of
        // the tests, and programs started later do not see it. The data root set in SetUp is
        // inherited as well, so the child's share record lies where this process will look.
        setenv(kShareRunEnv, "1", 1);
        pid_t run = fork();
        if (run == 0) {
            execl("/proc/self/exe", "aud_dev_monitor_test", static_cast<char *>(nullptr));
            _exit(127);
        }
        unsetenv(kShareRunEnv);
        ASSERT_GT(run, 0);
        const std::string loudBack = c.userMuted ? "yes" : "no";
        // Watches the server until the share has reached the wanted stage. In the silent stage the
        // speaker must be muted and at 0%; the blank in " 0%" keeps 70% or 100% from matching. In
        // the late stage mute and volume are back, but default and stream are still the share's.
        bool reached = WaitPa([&] {
            if (DefaultSink() != "NuviLoop.speaker" || !AllStreamsOn("NuviLoop.speaker", 1)) {
                return false;
            }
            if (c.afterUnmute) {
                return LongField("sinks", "test_spk", "Mute") == muteBefore &&
                       LongField("sinks", "test_spk", "Volume") == volumeBefore;
            }
            return LongField("sinks", "test_spk", "Mute") == "yes" &&
                   LongField("sinks", "test_spk", "Volume").find(" 0%") != std::string::npos;
        });
        int status = 0;
        // Looks, without waiting, whether the child ended by itself, for the failure message. If
        // so it has been reaped here and must not be waited for again.
        const bool exited = waitpid(run, &status, WNOHANG) == run;
        // SIGKILL cannot be caught, so the child gets no chance to tidy up. It is sent before the
        // assertion below, so that a round that failed leaves no child running.
        kill(run, SIGKILL);
        if (!exited) {
            waitpid(run, &status, 0);
        }
        ASSERT_TRUE(reached) << (exited ? "the run ended early, status " + std::to_string(status) : std::string())
                             << " default " << DefaultSink() << ", mute "
                             << LongField("sinks", "test_spk", "Mute") << ", volume "
                             << LongField("sinks", "test_spk", "Volume");

        // Now the monitor runs in the test's own process and finds the record, the loop sink and
        // the moved default of the killed run.
        StartReady();
        EXPECT_TRUE(WaitPa([&] { return DefaultSink() == "test_spk"; }));
        EXPECT_TRUE(WaitPa([&] { return AllStreamsOn("test_spk", 1); }));
        EXPECT_TRUE(WaitPa([&] { return LongField("sinks", "test_spk", "Mute") == muteBefore; }));
        EXPECT_TRUE(WaitPa([&] { return LongField("sinks", "test_spk", "Volume") == volumeBefore; }))
            << LongField("sinks", "test_spk", "Volume") << " against " << volumeBefore;
        EXPECT_TRUE(WaitPa([&] { return !Listed("sinks", "NuviLoop.speaker"); }));
        EXPECT_EQ(access(AudShareRecordPath().c_str(), F_OK), -1) << "the share record is gone";
        // Each round starts the monitor anew, so it is ended here and its workers are joined
        // before the next child begins a share on the same daemon.
        AudioDeviceMonitorDeInit();
        engine_.JoinWorkers();
    }
}

// Only the program's own modules count as left over: a sink of the user's
// that carries the loop sink's name stays.
TEST_F(MonitorTest, AUserSinkNamedLikeTheLoopSinkIsNotUnloaded)
{
    // Loaded from outside with the bare name, so the name is all it has in common with the sink
    // the monitor makes. The log is checked as well as the listing: it would show an unload that
    // was tried.
    Pactl({"load-module", "module-null-sink", "sink_name=NuviLoop.speaker"});
    StartReady();
    ASSERT_TRUE(engine_.WaitDone(AUD_MONIT_EVENT_CONNECT));
    EXPECT_EQ(0u, engine_.LogCount("left by an earlier run"));
    EXPECT_TRUE(Listed("sinks", "NuviLoop.speaker"));
}

// The monitor's end in the middle of a share leaves the user's sound as the
// start found it, and unloads what it loaded.
TEST_F(MonitorTest, EndDuringAShareGivesEverythingBackAndUnloadsTheLoopSink)
{
    std::string tone = dir_.file("tone.wav");
    ASSERT_TRUE(nuvi::testing::WriteTone(tone, 1000, 120));
    // Not the full volume, so that a speaker merely reset to 100% would be noticed.
    Pactl({"set-sink-volume", "test_spk", "60%"});
    const std::string volumeBefore = LongField("sinks", "test_spk", "Volume");
    Peer playing({"paplay", tone});
    ASSERT_TRUE(WaitPa([&] { return AllStreamsOn("test_spk", 1); }));
    StartReady();
    AudioMonOpenDevice(nullptr, MONIT_PORT_AUDIO_SHARE, AUD_MONIT_DIRECT_SOURCE, 1);
    AudioMonitorDeviceEvent ev{};
    ASSERT_TRUE(engine_.Wait([&] { return engine_.FindOpen("NuviLoop.speaker.monitor", MONIT_PORT_AUDIO_SHARE, &ev); }));
    ASSERT_TRUE(engine_.WaitLog("save sys default sink success: test_spk"));
    AudioMonActivateDevice(nullptr, MONIT_PORT_AUDIO_SHARE, AUD_MONIT_DIRECT_SOURCE, 1);
    ASSERT_TRUE(engine_.WaitDone(AUD_MONIT_CTL_ACTIVATE_SHARE));
    // From here until everything is given back, the file is what a later start would repair the
    // speaker from.
    EXPECT_EQ(access(AudShareRecordPath().c_str(), F_OK), 0) << "kept while the speaker is the share's";
    ASSERT_TRUE(engine_.WaitDone(AUD_MONIT_CTL_UN_MUTE_SHARE));

    // Ended here and not left to TearDown, so that the server can still be asked for the result.
    // Default, streams, mute and volume are read without polling: they must be back when the call
    // returns.
    AudioDeviceMonitorDeInit();
    EXPECT_EQ(DefaultSink(), "test_spk");
    EXPECT_TRUE(AllStreamsOn("test_spk", 1));
    EXPECT_EQ(LongField("sinks", "test_spk", "Mute"), "no");
    EXPECT_EQ(LongField("sinks", "test_spk", "Volume"), volumeBefore);
    EXPECT_TRUE(WaitPa([&] { return !Listed("sinks", "NuviLoop.speaker"); }));
    EXPECT_EQ(access(AudShareRecordPath().c_str(), F_OK), -1);
}

TEST_F(MonitorTest, UltrasoundSourceOnlyOnAnInternalSource)
{
    // The two rounds differ in the form factor property alone, so this property is what decides
    // whether the source is made.
    struct {
        const char *formFactor;
        bool made;
    } cases[] = {{"internal", true}, {"webcam", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.formFactor);
        std::string module = Pactl({"load-module", "module-remap-source", "master=test_spk.monitor",
                                    "source_name=test_mic",
                                    std::string("source_properties=device.form_factor=") + c.formFactor});
        // Loading prints the new module's index and a newline. The bare number is needed to unload
        // exactly this module at the end of the round.
        while (!module.empty() && module.back() == '\n') {
            module.pop_back();
        }
        StartReady();
        if (c.made) {
            EXPECT_TRUE(WaitPa([&] { return Listed("sources", "NuviUltraMic"); }));
            EXPECT_NE(Pactl({"list", "short", "modules"}).find("master=test_mic"), std::string::npos);
            const wchar_t *id = AudioGeUltraDeviceId();
            ASSERT_NE(id, nullptr);
            EXPECT_EQ(wcsncmp(id, L"source:", 7), 0);
            EXPECT_EQ(AudioGetDeviceSampleRate(), 48000u);
            // The engine's scan asks for it: an open event on the ultrasound port.
            ASSERT_TRUE(engine_.WaitLog("source device is ready"));
            AudioMonActivateDevice(nullptr, MONIT_PORT_AUDIO_ULTRA, AUD_MONIT_DIRECT_SOURCE, 1);
            AudioMonitorDeviceEvent ev{};
            std::lock_guard<std::mutex> lk(engine_.mutex());
            ASSERT_TRUE(engine_.FindOpen("NuviUltraMic", MONIT_PORT_AUDIO_ULTRA, &ev));
            EXPECT_EQ(ev.pcm.rate, 48000u);
        } else {
            EXPECT_TRUE(engine_.WaitLog("Internal source not find!"));
            EXPECT_FALSE(Listed("sources", "NuviUltraMic"));
            EXPECT_EQ(AudioGeUltraDeviceId(), nullptr);
        }
        // The monitor ends first, then the virtual source goes and last the source it was built
        // on, so the next round starts from a daemon with neither.
        AudioDeviceMonitorDeInit();
        engine_.JoinWorkers();
        Pactl({"unload-module", "module-virtual-source"});
        Pactl({"unload-module", module});
    }
}

TEST(MonitorControl, RequestWhoseNameDoesNotEndInItsFieldIsRefused)
{
    // No fixture and no daemon: the name is checked before anything is asked of the server. The
    // Engine is local, so the log function and g_engine are cleared before it goes out of scope.
    Engine engine;
    g_engine = &engine;
    AudioDeviceMonitorRegLog(LogSink);
    AudioMonitorCtrlRequest req;
    memset(&req, 0, sizeof(req));
    req.ctrlId = AUD_MONIT_CTL_SET_DEFAULT_SINK;
    // Fills all 512 bytes, so reading the name as a string would run on past its field. With the
    // last byte set to zero below, the 511 characters are accepted, and the call returns 0 though
    // no server is connected.
    memset(req.name, 'a', sizeof(req.name));
    EXPECT_EQ(AudioMonDevControl(&req), AUD_MONIT_ERR_PARAM);
    EXPECT_TRUE(engine.HasLog("refused: name not terminated"));
    EXPECT_FALSE(engine.HasLog("Set Default Sink"));
    EXPECT_EQ(AudioMonDevControl(nullptr), AUD_MONIT_ERR_PARAM);
    req.name[sizeof(req.name) - 1] = '\0';
    EXPECT_EQ(AudioMonDevControl(&req), 0u);
    EXPECT_TRUE(engine.HasLog("ctrl device eventId:CTL_SET_DEFAULT_SINK end"));
    AudioDeviceMonitorRegLog(nullptr);
    g_engine = nullptr;
}

TEST_F(MonitorTest, DeviceRecordsReachTheEngine)
{
    StartReady();
    std::string module = Pactl({"load-module", "module-null-sink", "sink_name=extra", "rate=48000",
                                "sink_properties=device.description=ExtraSpk"});
    while (!module.empty() && module.back() == '\n') {
        module.pop_back();
    }
    AudioMonitorDeviceRecord rec{};
    ASSERT_TRUE(engine_.Wait([&] {
        for (const AudioMonitorDeviceRecord &r : engine_.added) {
            if (NameIs(r, "ExtraSpk")) {
                rec = r;
                return true;
            }
        }
        return false;
    }));
    EXPECT_EQ(rec.valid, 1u);
    EXPECT_EQ(rec.portType, (u32)MONIT_PORT_AUDIO_SOFT_SPK);
    // A null sink is reported as a software speaker: port 23 and direction 2, with an id that
    // starts with "sink:". The full volume of 65536 is reported as 1.0.
    EXPECT_EQ(rec.direction, AUD_MONIT_DIRECT_SINK);
    EXPECT_EQ(rec.active, 1u);
    EXPECT_EQ(wcsncmp(rec.deviceId, L"sink:", 5), 0);
    EXPECT_FLOAT_EQ(rec.volume, 1.0f);
    EXPECT_EQ(rec.rate, 48000u);
    EXPECT_EQ(rec.isDefault, 0);
    {
        // Its monitor source is never reported.
        std::lock_guard<std::mutex> lk(engine_.mutex());
        for (const AudioMonitorDeviceRecord &r : engine_.added) {
            EXPECT_EQ(strstr(r.friendlyName, "Monitor of ExtraSpk"), nullptr);
        }
    }

    // A volume change reaches the volume slot; a state change only the information slot.
    Pactl({"set-sink-volume", "extra", "32768"});
    ASSERT_TRUE(engine_.Wait([&] {
        for (const AudioMonitorDeviceRecord &r : engine_.volumes) {
            // 32768 of 65536 is exactly 0.5, which a float holds without rounding, so the direct
            // comparison is sound.
            if (NameIs(r, "ExtraSpk") && r.volume == 0.5f) {
                return true;
            }
        }
        return false;
    }));
    // Reads infos without locking: it is called inside a Wait predicate or with the mutex held.
    auto infosOfExtra = [&] {
        size_t n = 0;
        for (const AudioMonitorDeviceRecord &r : engine_.infos) {
            n += NameIs(r, "ExtraSpk") ? 1 : 0;
        }
        return n;
    };
    size_t volumesBefore;
    size_t infosBefore;
    {
        // Both numbers are taken under one lock, so they belong to the same moment.
        std::lock_guard<std::mutex> lk(engine_.mutex());
        volumesBefore = engine_.volumes.size();
        infosBefore = infosOfExtra();
    }
    Pactl({"suspend-sink", "extra", "1"});
    ASSERT_TRUE(engine_.Wait([&] { return infosOfExtra() > infosBefore; }));
    {
        // The information record is waited for first. It proves that the suspension was handled,
        // and so an unchanged number of volume records means something.
        std::lock_guard<std::mutex> lk(engine_.mutex());
        EXPECT_EQ(engine_.volumes.size(), volumesBefore);
    }

    // The engine plays to it; when it goes away, the engine is told to close it.
    AudioMonActivateDevice(rec.deviceId, MONIT_PORT_AUDIO_SOFT_SPK, AUD_MONIT_DIRECT_SINK, 1);
    AudioMonitorDeviceEvent ev{};
    {
        std::lock_guard<std::mutex> lk(engine_.mutex());
        ASSERT_TRUE(engine_.FindOpen("extra", MONIT_PORT_AUDIO_SOFT_SPK, &ev));
        EXPECT_EQ(ev.direct, AUD_MONIT_DIRECT_SINK);
        EXPECT_FALSE(engine_.HasClose(MONIT_PORT_AUDIO_SOFT_SPK));
    }
    Pactl({"unload-module", module});
    EXPECT_TRUE(engine_.Wait([&] { return engine_.HasClose(MONIT_PORT_AUDIO_SOFT_SPK); }));
}

TEST_F(MonitorTest, EchoCancelSinkIsLeftOutOfTheFirstListOnly)
{
    // The same kind of module is loaded once before the start and once after it. Giving each its
    // own sink name lets the two be told apart in the monitor's list.
    auto echoCancel = [&](const char *tag) {
        return Pactl({"load-module", "module-echo-cancel", "aec_method=null", "source_master=test_mic",
                      "sink_master=test_spk", std::string("sink_name=") + tag + "_spk",
                      std::string("source_name=") + tag + "_mic"});
    };
    Pactl({"load-module", "module-remap-source", "master=test_spk.monitor", "source_name=test_mic"});
    echoCancel("ec1");
    ASSERT_TRUE(WaitPa([&] { return Listed("sinks", "ec1_spk"); }));
    StartReady();
    // The ordinary speaker is looked up first, so the missing ec1_spk is not explained by an empty
    // list. A null record asks just whether the device is there.
    EXPECT_TRUE(FindPaSinkDevice("test_spk", nullptr));
    EXPECT_FALSE(FindPaSinkDevice("ec1_spk", nullptr));
    echoCancel("ec2");
    EXPECT_TRUE(WaitPa([&] { return FindPaSinkDevice("ec2_spk", nullptr); }));
}

TEST_F(MonitorTest, KeyServerNeverMakesTheLoopSink)
{
    StartReady(1);
    EXPECT_NE(Pactl({"list", "clients"}).find("application.name = \"NuviAudioKeyServer\""), std::string::npos);
    // The same call that makes the loop sink in the other tests must do nothing for soft type 1,
    // without logging a missing device either.
    AudioMonOpenDevice(nullptr, MONIT_PORT_AUDIO_SHARE, AUD_MONIT_DIRECT_SOURCE, 1);
    EXPECT_FALSE(engine_.HasLog("device cannot be found"));
    EXPECT_FALSE(Listed("sinks", "NuviLoop.speaker"));
}

TEST_F(MonitorTest, SinkGainSetsEveryChannel)
{
    Pactl({"load-module", "module-null-sink", "sink_name=quad", "channels=4", "rate=48000"});
    StartReady();
    AudioPaDevInfo quad{};
    ASSERT_TRUE(FindPaSinkDevice("quad", &quad));
    ASSERT_EQ(quad.channels, 4u);
    // The gain is in percent: 50 gives 65536 * 50 / 100 = 32768. Four channels are used so that a
    // gain written for two would leave the others at 65536.
    AudioMonSetDeviceGain(quad.deviceId, MONIT_PORT_AUDIO_SOFT_SPK, AUD_MONIT_DIRECT_SINK, 50);
    std::string volume = LongField("sinks", "quad", "Volume");
    size_t n = 0;
    // The Volume line has one entry per channel, so the number of matches is the number of
    // channels set. Each search starts one character after the last hit.
    for (size_t at = volume.find("32768 /"); at != std::string::npos; at = volume.find("32768 /", at + 1)) {
        n++;
    }
    EXPECT_EQ(n, 4u) << volume;
}

TEST_F(MonitorTest, MuteOnlyOnTheComputersPorts)
{
    Pactl({"load-module", "module-null-sink", "sink_name=quad", "rate=48000"});
    StartReady();
    AudioPaDevInfo sink{};
    AudioPaDevInfo source{};
    ASSERT_TRUE(FindPaSinkDevice("quad", &sink));
    ASSERT_TRUE(FindPaSourceByName("quad.monitor", &source));
    struct {
        const wchar_t *id;
        u32 port, direction;
        const char *what, *name, *mute;
    } cases[] = {
        {sink.deviceId, MONIT_PORT_AUDIO_SHARE, AUD_MONIT_DIRECT_SINK, "sinks", "quad", "no"},
        {sink.deviceId, MONIT_PORT_AUDIO_SOFT_SPK, AUD_MONIT_DIRECT_SINK, "sinks", "quad", "yes"},
        {source.deviceId, MONIT_PORT_AUDIO_SOFT_MIC, AUD_MONIT_DIRECT_SOURCE, "sources", "quad.monitor", "yes"},
    };
    // The order is part of the test: the share port comes first and must leave quad un-muted, then
    // the speaker port mutes that same sink. Reversed, the first check would find it muted
    // already.
    for (const auto &c : cases) {
        AudioMonSetDeviceMute(c.id, c.port, c.direction, 1);
        EXPECT_EQ(LongField(c.what, c.name, "Mute"), c.mute) << c.port;
    }
}

// No server at the start: one line says so; the attempts come a second
// apart, the first failure is logged and the others are counted in the
// success line. The server that comes up gets the loop and the output HAL's
// playback, on its default sink.
TEST_F(MonitorTest, NoServerAtStartIsRetriedAndTheServerThatComesUpGetsWhatTheEngineWants)
{
    // The fixture's daemon was up, so it is stopped before the monitor makes its first attempt.
    daemon_.Stop();
    Start();
    // Checked without waiting: the line must be there when the start returns, and the start
    // reports success all the same, as Start asserts.
    EXPECT_TRUE(engine_.HasLog("sound server not reachable at start"));
    // The loop is asked for while there is no server.
    AudioMonOpenDevice(nullptr, MONIT_PORT_AUDIO_SHARE, AUD_MONIT_DIRECT_SOURCE, 1);
    // Four failed connects are the one at the start and three retries, which is why the success
    // line must count at least 3.
    ASSERT_TRUE(engine_.WaitLogCount("context connect err", 4));
    ASSERT_TRUE(daemon_.Start()) << daemon_.error();
    ASSERT_TRUE(engine_.WaitLog("Reinitialized success"));
    EXPECT_EQ(1u, engine_.LogCount("Try reinitializing err=1, cnt : 1"));
    // The shorter text also matches the line above, so a total of one means that no further retry
    // was logged.
    EXPECT_EQ(1u, engine_.LogCount("Try reinitializing"));
    const std::string success = engine_.LogLine("Reinitialized success cnt:");
    // atoi starts right after "cnt:", 4 characters on, skips a blank if there is one and stops at
    // the first character that is not a digit.
    EXPECT_GE(std::atoi(success.substr(success.find("cnt:") + 4).c_str()), 3) << success;
    AudioMonitorDeviceEvent ev{};
    EXPECT_TRUE(engine_.Wait([&] { return engine_.FindOpen("test_spk", MONIT_PORT_AUDIO_SOFT_SPK, &ev); }));
    EXPECT_EQ(ev.direct, AUD_MONIT_DIRECT_SINK);
    EXPECT_EQ(ev.pcm.channels, 2u);
    EXPECT_EQ(ev.pcm.rate, 48000u);
    EXPECT_TRUE(engine_.Wait([&] { return engine_.FindOpen("NuviLoop.speaker.monitor", MONIT_PORT_AUDIO_SHARE, &ev); }));
    EXPECT_TRUE(Listed("sinks", "NuviLoop.speaker"));
}

TEST_F(MonitorTest, ServerThatNeverAnswersIsGivenUp)
{
    // The daemon is held and not stopped: it is still there but does not answer, which tests the
    // wait limit of AUD_PA_WAIT_MS and not a refused connect. The start has to return by itself,
    // and the line is then expected at once.
    daemon_.Pause();
    Start();
    EXPECT_TRUE(engine_.HasLog("sound server gave no answer"));
    daemon_.Resume();
    // Longer than the usual bound, since an attempt made while the daemon was silent may first
    // have to run out its 5 s.
    ASSERT_TRUE(engine_.WaitLog("Reinitialized success", seconds(40)));
    EXPECT_TRUE(engine_.WaitDone(AUD_MONIT_EVENT_CONNECT));
}

TEST_F(MonitorTest, LostServerIsReportedAndReconnected)
{
    StartReady();
    AudioMonOpenDevice(nullptr, MONIT_PORT_AUDIO_SHARE, AUD_MONIT_DIRECT_SOURCE, 1);
    AudioMonitorDeviceEvent ev{};
    ASSERT_TRUE(engine_.Wait([&] { return engine_.FindOpen("NuviLoop.speaker.monitor", MONIT_PORT_AUDIO_SHARE, &ev); }));
    daemon_.Stop();
    // The first connection request was the ready state; the second one reports the loss. Once it
    // is carried out the lists are empty, so old devices are not offered.
    ASSERT_TRUE(engine_.WaitDone(AUD_MONIT_EVENT_CONNECT, 2));
    EXPECT_TRUE(AudPaGetSinkList().empty());
    // An operation without a server must return and log instead of waiting for an answer.
    AudioPaSetDefaultSink("test_spk");
    EXPECT_TRUE(engine_.HasLog("set default sink error! context state != PA_CONTEXT_READY"));
    ASSERT_TRUE(daemon_.Start()) << daemon_.error();
    ASSERT_TRUE(engine_.WaitLog("Reinitialized success"));
    // The loop is asked for again and made on the new server.
    EXPECT_TRUE(WaitPa([&] { return Listed("sinks", "NuviLoop.speaker"); }));
}

// What the engine had open on a server that is killed: the loop capture,
// the activated microphone and the playback. Each is reported closed when
// the server goes, and opened again on the server that comes up on the
// same socket: the playback on the activated speaker while the new server
// has it, else on its default sink, and not at all once the engine
// deactivated its speaker.
struct LostServerCase {
    // Also the suffix of the generated test's name, for which GoogleTest accepts letters and
    // digits but no blanks.
    const char *name;
    const char *speaker;   // the sink the engine activates, nullptr for none
    bool deactivate;       // ... and deactivates again before the loss
    const char *reopened;  // the sink the playback comes back on, nullptr for none
    const char *logged;    // what the monitor says about it, nullptr for nothing
};

class MonitorLostServerTest : public MonitorTest, public ::testing::WithParamInterface<LostServerCase> {
protected:
    // The server's device id of the named sink or source.
    std::wstring IdOf(const char *name, bool source)
    {
        // An empty id means that the monitor does not list the device yet, which lets this serve
        // as a polling condition after a module is loaded.
        for (const AudioPaDevInfo &d : source ? AudPaGetSourceList() : AudPaGetSinkList()) {
            if (strcmp(d.name, name) == 0) {
                return d.deviceId;
            }
        }
        return L"";
    }
};

TEST_P(MonitorLostServerTest, WhatTheEngineHadOpenIsClosedWithTheServerAndOpenedOnTheNextOne)
{
    const LostServerCase &c = GetParam();
    StartReady();
    // Loaded by hand into the running daemon, so the daemon started later does not have it. This
    // is what makes the activated speaker disappear in one of the cases.
    Pactl({"load-module", "module-null-sink", "sink_name=extra", "rate=48000"});
    ASSERT_TRUE(WaitPa([&] { return !IdOf("extra", false).empty(); }));
    AudioMonOpenDevice(nullptr, MONIT_PORT_AUDIO_SHARE, AUD_MONIT_DIRECT_SOURCE, 1);
    AudioMonitorDeviceEvent ev{};
    ASSERT_TRUE(engine_.Wait([&] { return engine_.FindOpen("NuviLoop.speaker.monitor", MONIT_PORT_AUDIO_SHARE, &ev); }));
    const std::wstring mic = IdOf("test_spk.monitor", true);
    AudioMonActivateDevice(mic.c_str(), MONIT_PORT_AUDIO_SOFT_MIC, AUD_MONIT_DIRECT_SOURCE, 1);
    if (c.speaker != nullptr) {
        const std::wstring speaker = IdOf(c.speaker, false);
        AudioMonActivateDevice(speaker.c_str(), MONIT_PORT_AUDIO_SOFT_SPK, AUD_MONIT_DIRECT_SINK, 1);
        if (c.deactivate) {
            AudioMonActivateDevice(speaker.c_str(), MONIT_PORT_AUDIO_SOFT_SPK, AUD_MONIT_DIRECT_SINK, 0);
        }
    }

    // Splits the event list in three: before the loss, between loss and return, and after the
    // return. Without the marks, the opens made at the beginning would satisfy the later checks.
    const size_t beforeLoss = engine_.EventCount();
    daemon_.Kill();
    // The second connection request is the loss and the third, further down, is the new server
    // being ready. When the call is recorded as done, the closes it caused are in the list, so
    // they are checked without waiting.
    ASSERT_TRUE(engine_.WaitDone(AUD_MONIT_EVENT_CONNECT, 2));
    {
        std::lock_guard<std::mutex> lk(engine_.mutex());
        EXPECT_TRUE(engine_.HasClose(MONIT_PORT_AUDIO_SHARE, beforeLoss));
        EXPECT_TRUE(engine_.HasClose(MONIT_PORT_AUDIO_SOFT_MIC, beforeLoss, "test_spk.monitor"));
        if (c.deactivate) {
            EXPECT_FALSE(engine_.HasClose(MONIT_PORT_AUDIO_SOFT_SPK, beforeLoss));
        } else {
            // With no speaker activated, the playback runs on the default sink, so the close must
            // carry the name test_spk.
            EXPECT_TRUE(engine_.HasClose(MONIT_PORT_AUDIO_SOFT_SPK, beforeLoss, c.speaker ? c.speaker : "test_spk"));
        }
    }

    const size_t beforeReturn = engine_.EventCount();
    ASSERT_TRUE(daemon_.Start()) << daemon_.error();
    ASSERT_TRUE(engine_.WaitDone(AUD_MONIT_EVENT_CONNECT, 3));
    // The loop sink must first be loaded on the new server, so its open can come late and is
    // waited for. The microphone and the playback are then looked up directly.
    EXPECT_TRUE(engine_.Wait(
        [&] { return engine_.FindOpen("NuviLoop.speaker.monitor", MONIT_PORT_AUDIO_SHARE, &ev, beforeReturn); }));
    {
        std::lock_guard<std::mutex> lk(engine_.mutex());
        EXPECT_TRUE(engine_.FindOpen("test_spk.monitor", MONIT_PORT_AUDIO_SOFT_MIC, &ev, beforeReturn));
        EXPECT_EQ(ev.direct, AUD_MONIT_DIRECT_SOURCE);
        if (c.reopened == nullptr) {
            EXPECT_FALSE(engine_.HasOpen(MONIT_PORT_AUDIO_SOFT_SPK, beforeReturn));
        } else {
            EXPECT_TRUE(engine_.FindOpen(c.reopened, MONIT_PORT_AUDIO_SOFT_SPK, &ev, beforeReturn));
            EXPECT_EQ(ev.direct, AUD_MONIT_DIRECT_SINK);
            EXPECT_EQ(ev.pcm.rate, 48000u);
        }
    }
    if (c.logged != nullptr) {
        EXPECT_TRUE(engine_.HasLog(c.logged));
    }
}

// "extra" comes back on test_spk, the new server's default, and that change is logged. The
// deactivated speaker expects neither a close nor an open, as the engine had given it up before
// the loss.
const LostServerCase kLostServerCases[] = {
    {"NoSpeakerActivated", nullptr, false, "test_spk", nullptr},
    {"ActivatedSpeaker", "test_spk", false, "test_spk", nullptr},
    {"ActivatedSpeakerNotOnTheNewServer", "extra", false, "test_spk",
     "activated device extra is not on the server any more"},
    {"DeactivatedSpeaker", "test_spk", true, nullptr, nullptr},
};
INSTANTIATE_TEST_SUITE_P(Cases, MonitorLostServerTest, ::testing::ValuesIn(kLostServerCases),
                         [](const ::testing::TestParamInfo<LostServerCase> &info) { return info.param.name; });

}  // namespace

namespace {

void WriteFile(const std::string &path, const std::string &text)
{
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // Writes by length, so a NUL inside the text reaches the file.
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

}  // namespace

TEST(MonitorShareRecord, WrittenRecordReadsBackAndMalformedOnesAreRemoved)
{
    TempDir dir;
    // The record's path is worked out on each call, so setting the variable here moves the reads
    // and writes that follow into the temporary directory.
    setenv("NUVI_DATA_ROOT", dir.path().c_str(), 1);
    AudShareRecord none;
    EXPECT_FALSE(AudShareRecordRead(&none));

    AudShareRecord rec;
    memset(&rec, 0, sizeof(rec));
    strcpy(rec.sink, "alsa_output.pci-0000_00_1f.3.analog-stereo");
    rec.mute = 1;
    rec.channels = 2;
    rec.volume[0] = 45875;
    rec.volume[1] = 65536;
    // This write also creates the audio directory below the data root, which WriteFile needs
    // further down, as it creates no directories.
    ASSERT_TRUE(AudShareRecordWrite(rec));
    AudShareRecord back;
    ASSERT_TRUE(AudShareRecordRead(&back));
    EXPECT_STREQ(back.sink, rec.sink);
    EXPECT_EQ(back.mute, 1u);
    EXPECT_EQ(back.channels, 2u);
    EXPECT_EQ(back.volume[0], 45875u);
    EXPECT_EQ(back.volume[1], 65536u);

    // 600 characters are more than the 511 that fit the sink field with its terminator.
    const std::string longName(600, 'a');
    // An array, so that sizeof counts the part after the NUL; a string built from the bare pointer
    // would end at "sink s". The final terminator is taken off by the -1 below.
    static const char kWithNul[] = "sink s\0x\nmute 0\nvolume 1 100\n";
    // Most entries break one rule in an otherwise good record. The oversized one is a valid record
    // followed by 9000 blank lines, which the parser would skip, so the size limit alone refuses
    // it.
    const struct {
        const char *name;
        std::string text;
    } bad[] = {
        {"empty", ""},
        {"no volume", "sink s\nmute 0\n"},
        {"no channels", "sink s\nmute 0\nvolume 0\n"},
        {"too many channels", "sink s\nmute 0\nvolume 33" + std::string(33 * 2, ' ') + "\n"},
        {"fewer values than channels", "sink s\nmute 0\nvolume 2 100\n"},
        {"more values than channels", "sink s\nmute 0\nvolume 1 100 200\n"},
        {"value out of range", "sink s\nmute 0\nvolume 1 99999999999\n"},
        {"negative value", "sink s\nmute 0\nvolume 1 -5\n"},
        {"mute not 0 or 1", "sink s\nmute 2\nvolume 1 100\n"},
        {"name too long", "sink " + longName + "\nmute 0\nvolume 1 100\n"},
        {"empty name", "sink \nmute 0\nvolume 1 100\n"},
        {"unknown line", "sink s\nmute 0\nvolume 1 100\nrm -rf /\n"},
        {"NUL inside", std::string(kWithNul, sizeof(kWithNul) - 1)},
        {"oversized", "sink s\nmute 0\nvolume 1 100\n" + std::string(9000, '\n')},
    };
    for (const auto &c : bad) {
        // Written anew for each case, because the read before it has removed the file.
        WriteFile(AudShareRecordPath(), c.text);
        AudShareRecord r;
        EXPECT_FALSE(AudShareRecordRead(&r)) << c.name;
        EXPECT_EQ(access(AudShareRecordPath().c_str(), F_OK), -1) << c.name << ": removed";
    }
    unsetenv("NUVI_DATA_ROOT");
}
