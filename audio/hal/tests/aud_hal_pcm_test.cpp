// The PCM device layer and its backends: opens, device threads, close and
// reopen through the thread, device reports, timing statistics, and the
// PulseAudio backend against a daemon of the test's own.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "aud_hal_pcm_internal.h"
#include "nuvi_testing.h"
#include "nuvi_testing_pulse.h"

// Drives the PCM layer from the outside and judges it by three sources: counters a test thread
// body keeps in its device, log lines caught in g_log, and what a PulseAudio daemon lists. A test
// registers a device with MakeDevice, opens it, and the started thread finds the device again
// through g_devices by the pcm id it receives. It then reads periods until the layer tells it to
// leave. Most cases run on a backend double in slot 0, the Pulse fixture on a real daemon. A
// device must be closed and its thread ended before the test frees it, because the thread works
// through a raw pointer.
extern char **environ;

namespace {

using nuvi::testing::TempDir;
using nuvi::testing::WaitFor;
using std::chrono::milliseconds;
using std::chrono::seconds;

/* ---- the HAL log, captured ---- */

std::mutex g_logLock;
// Shared by the test thread and any device thread that logs, so read it through LogCount or
// LogText and not directly.
std::vector<std::string> g_log; /* g_logLock */

// Formats into a local buffer first and takes the lock just for the append, so threads that log do
// not wait on each other's formatting. A line longer than 1199 characters is cut by vsnprintf, and
// a search for text beyond that point finds nothing.
void CaptureLog(u32 level, const char *file, u32 line, const char *format, ...)
{
    (void)level;
    (void)file;
    (void)line;
    char text[1200];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    std::lock_guard<std::mutex> hold(g_logLock);
    g_log.emplace_back(text);
}

// Counts lines, not occurrences: a line that holds the part twice adds one. The tests compare the
// result with exact numbers, so a part should be long enough not to match another message. The
// lock is not recursive, so a caller must not hold it.
int LogCount(const std::string &part)
{
    std::lock_guard<std::mutex> hold(g_logLock);
    int n = 0;
    for (const std::string &line : g_log) {
        n += line.find(part) != std::string::npos ? 1 : 0;
    }
    return n;
}

// Returns a copy joined under the lock, so a failure message can print it while device threads go
// on logging.
std::string LogText()
{
    std::lock_guard<std::mutex> hold(g_logLock);
    std::string all;
    for (const std::string &line : g_log) {
        all += line + "\n";
    }
    return all;
}

// A test with several rounds calls this at the start of a round, so that an exact count covers
// that round alone.
void ClearLog()
{
    std::lock_guard<std::mutex> hold(g_logLock);
    g_log.clear();
}

/* ---- a device and the thread body the tests give it ---- */

constexpr u32 kMaxDevices = 4;
// Upper bound of a single read in DeviceThread, which cuts a larger period down to it rather than
// write past raw.
constexpr u32 kRawBytes = 36864;

// Pairs the context under test with what its thread saw. The counters are atomic because the test
// thread polls them while the device thread writes; raw is plain memory that belongs to the thread
// in the loop. started minus ended is the number of threads alive, and both run on over reopens,
// so a device reopened once and then closed shows 2 and 2.
struct TestDevice {
    AudPcmDevInfo ctx;
    std::atomic<int> started{0};
    std::atomic<int> ended{0};
    std::atomic<int> inLoop{0};
    std::atomic<int> maxInLoop{0};
    std::atomic<int> periods{0};      /* reads that returned the bytes asked for */
    std::atomic<int> loudPeriods{0};  /* of those, with a sample above 1000 */
    std::atomic<u32> lastBytes{0};
    std::atomic<u32> lastResult{0};
    std::atomic<int> policy{-1};
    std::atomic<int> priority{-1};
    std::atomic<int> stallMs{0};      /* once set, the reader stops this long before its next read */
    u8 raw[kRawBytes];
};

// Non-owning lookup from pcm id to device; the unique_ptr from MakeDevice keeps the object. An id
// must be below kMaxDevices, since nothing here checks the index.
std::atomic<TestDevice *> g_devices[kMaxDevices];

// Runs as the device's thread for as long as AudCheckPcmDevStatus returns OK. The argument is the
// pcm id carried in the pointer value, not an address. The increment of ended is its last access
// to the device, which is what lets CloseAndWait decide that the object may be freed.
void *DeviceThread(void *arg)
{
    u32 id = (u32)(uintptr_t)arg;
    TestDevice *dev = g_devices[id].load();
    dev->started++;
    int policy = -1;
    struct sched_param param;
    // Asked from inside the thread, so it shows the scheduling the thread really runs with. The
    // fields stay at -1 if the query fails.
    if (pthread_getschedparam(pthread_self(), &policy, &param) == 0) {
        dev->policy = policy;
        dev->priority = param.sched_priority;
    }
    AudPcmDevInfo *ctx = &dev->ctx;
    while (AudCheckPcmDevStatus(ctx) == AUD_PCM_OK) {
        // Counts the threads between here and the decrement at the loop's end. Two threads on one
        // device at the same time would make now 2.
        int now = ++dev->inLoop;
        int seen = dev->maxInLoop.load();
        // Raises the maximum without a lock. A failed exchange reloads seen with the current
        // value, so the loop ends either when this thread's number is stored or when another
        // thread has stored one at least as high.
        while (now > seen && !dev->maxInLoop.compare_exchange_weak(seen, now)) {
        }
        // The exchange takes the request and clears it in one step, so one store by a test causes
        // one pause.
        const int stall = dev->stallMs.exchange(0);
        if (stall > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(stall));
        }
        // Size of one period, worked out anew on every pass. At 48000 Hz stereo in format 0 it is
        // 384 * 2 * 2 = 1536 bytes, at 16000 Hz 128 * 2 * 2 = 512. Tests use lastBytes to tell at
        // which rate the thread reads.
        u32 bytes = AudGetMonoSampleNum(ctx->rate) * AudGetFormatSize(ctx->format) * ctx->channels;
        if (bytes > kRawBytes) {
            bytes = kRawBytes;
        }
        // The two clock readings enclose only the read, so neither the stall above nor the sample
        // scan below counts as block time.
        struct timeval t0, t1;
        gettimeofday(&t0, nullptr);
        u32 ret = AudioRead(ctx->audio.load(), dev->raw, bytes);
        gettimeofday(&t1, nullptr);
        (void)AudRecordPcmBlockTime(ctx, t0.tv_sec, t0.tv_usec, t1.tv_sec, t1.tv_usec);
        dev->lastBytes = bytes;
        dev->lastResult = ret;
        // Only a full read is a period. A short count or an error code is kept in lastResult and
        // leaves both period counters alone.
        if (ret == bytes) {
            dev->periods++;
            const int16_t *s = reinterpret_cast<const int16_t *>(dev->raw);
            // One sample beyond the limit in either direction makes the period loud, and the break
            // keeps it from being counted twice. Digital silence, such as the zeros of the backend
            // double, never does.
            for (u32 i = 0; i < bytes / 2; i++) {
                if (s[i] > 1000 || s[i] < -1000) {
                    dev->loudPeriods++;
                    break;
                }
            }
        }
        dev->inLoop--;
    }
    dev->ended++;
    return nullptr;
}

// Zeroes the record first, so fields not set here are 0. The period size follows from the rate,
// and a rate the table does not know gives 0, as with 11025; a test that wants such a rate sets
// rate and periodSize itself afterwards.
AudPcmConfig PcmConfig(u32 rate, u32 channels, const char *name, u32 mode = AUD_PCM_MODE_STREAM)
{
    AudPcmConfig c;
    memset(&c, 0, sizeof(c));
    c.channels = channels;
    c.rate = rate;
    c.periodSize = AudGetMonoSampleNum(rate);
    c.periodCount = 4;
    c.format = 0;
    snprintf(c.name, sizeof(c.name), "%s", name);
    c.mode = mode;
    return c;
}

// A device context registered under id, initialised from a record.
std::unique_ptr<TestDevice> MakeDevice(u32 id, u32 backend, const AudPcmConfig &config, u32 direction = AUD_PCM_DIR_IN,
                                       u32 used = 1)
{
    auto dev = std::make_unique<TestDevice>();
    // Filled by position: the id comes first, the backend sixth, the default-open flag seventh and
    // the used flag ninth.
    AudPcmDevRecord record = {id, 0, 0, 0, 0, backend, 1, 0, used, &config};
    EXPECT_EQ(AUD_PCM_OK, AudInitPcmDevCfg(&dev->ctx, &record, DeviceThread, direction));
    // Has to happen before the device is opened: DeviceThread loads this slot at once and uses the
    // pointer without a null test.
    g_devices[id].store(dev.get());
    return dev;
}

// Asks the device to close and waits until its thread has left.
bool CloseAndWait(TestDevice *dev)
{
    (void)AudHalClosePcmDev(&dev->ctx);
    // Both conditions are needed. During a reopen the counts can be equal for a moment, after the
    // old thread has left and before its successor has counted itself, and the state alone does
    // not show that the thread is done with the object. A device that never started a thread
    // passes with 0 and 0.
    return WaitFor([dev] {
        return dev->ended.load() == dev->started.load() && dev->ctx.state.load() == AUD_PCM_STATE_CLOSED;
    });
}

// Builds a report for card 3, device 7, numbers that differ from the zeros MakeDevice puts in the
// record, so a test can see that they were taken over. The period size follows the rate, and a
// longer name is cut to the field.
AudioMonitorDeviceEvent DeviceEvent(u32 rate, const char *name, u8 valid = 1)
{
    AudioMonitorDeviceEvent ev;
    memset(&ev, 0, sizeof(ev));
    ev.eventType = AUD_MONIT_EVENT_SAMPLE_CHANGE;
    ev.valid = valid;
    ev.direct = 1;
    ev.insert = 1;
    ev.hasRate = 1;
    ev.pcm.cardId = 3;
    ev.pcm.deviceId = 7;
    ev.pcm.subDevice = 1;
    ev.pcm.direction = 1;
    ev.pcm.channels = 2;
    ev.pcm.rate = rate;
    ev.pcm.periodSize = AudGetMonoSampleNum(rate);
    ev.pcm.periodCount = 4;
    snprintf(ev.pcm.name, sizeof(ev.pcm.name), "%s", name);
    return ev;
}

/* ---- a backend double in a placeholder slot ---- */

constexpr u32 kDoubleType = 0;

// One open stream of the double. stopped is atomic because a stop may come from another thread
// than the one that reads.
struct DoubleDev {
    IAudioConfig config;
    std::atomic<bool> stopped{false};
};

// Counts every open since SetUp, so a test can prove that a refused open never reached the backend
// or that a reopen made a second stream.
std::atomic<int> g_doubleOpens{0};
// Streams opened and not yet closed. It is not reset in SetUp: TearDown requires it to be back at
// 0, so each test starts from a balanced count.
std::atomic<int> g_doubleLive{0};

// Always succeeds and hands the caller a heap object that DoubleClose must free. The config is
// copied, so it need not outlive the call.
void *DoubleOpen(const IAudioConfig *config)
{
    g_doubleOpens++;
    g_doubleLive++;
    DoubleDev *dev = new DoubleDev();
    dev->config = *config;
    return dev;
}

void DoubleClose(void *handle)
{
    g_doubleLive--;
    delete static_cast<DoubleDev *>(handle);
}

// Returns at once with the no-data code after a stop; otherwise it fills the buffer with zeros and
// reports the full size, so DeviceThread counts a period but no loud one.
u32 DoubleRead(void *handle, void *buffer, u32 bytes)
{
    DoubleDev *dev = static_cast<DoubleDev *>(handle);
    if (dev->stopped.load()) {
        return AUD_PCM_PA_READ_NO_DATA;
    }
    memset(buffer, 0, bytes);
    /* a device paces its reader */
    struct timespec ts = {0, 200000};
    // A pause of 200 microseconds keeps the reader from spinning, yet is far shorter than a real 8
    // ms period, so tests that wait for a few periods finish quickly.
    nanosleep(&ts, nullptr);
    return bytes;
}

void DoubleStop(void *handle)
{
    static_cast<DoubleDev *>(handle)->stopped.store(true);
}

// Filled by position and so bound to the order of the table's fields. Open, close, read and stop
// are given, the other entries are null. It has static storage because the backend table is handed
// its address.
const IAudio kDoubleRow = {nullptr, DoubleOpen, DoubleClose, nullptr, DoubleRead, nullptr, DoubleStop, nullptr};

// Gives each test an empty log and the double in slot 0, and checks afterwards that no stream was
// left open. The log function is installed once for the suite and stays installed.
class AudPcmTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { SetAudAdaptLogFuncPtr(CaptureLog); }

    void SetUp() override
    {
        ClearLog();
        // An assertion rather than an expectation: without the double in its slot the test body
        // would have nothing to open, and gtest skips the body after a fatal failure here.
        ASSERT_TRUE(IAudioSetBackendRow(kDoubleType, &kDoubleRow));
        g_doubleOpens = 0;
    }

    void TearDown() override
    {
        // Runs after the test body's locals are gone, so a device still streaming at this point
        // was not closed by its test. The slots are cleared below for the same reason: the devices
        // they point at no longer exist.
        EXPECT_EQ(0, g_doubleLive.load()) << "streams left open";
        IAudioSetBackendRow(kDoubleType, nullptr);
        for (auto &d : g_devices) {
            d.store(nullptr);
        }
    }
};

/* ---- timing statistics ---- */

// First in the program: the first call of the library has no interval, so
// the child must be forked before any device thread recorded a call.

TEST(AudPcmTiming, RecordsIntervalsTimeoutsAndAThousandEntries)
{
    // The body runs in a child process and outside the fixture, so it installs the log function
    // itself and the recorded calls do not touch the timing state of the parent.
    nuvi::testing::ExpectChildPasses([] {
        SetAudAdaptLogFuncPtr(CaptureLog);
        ClearLog();
        AudPcmDevInfo ctx;
        // 32000 microseconds is four periods of 8 ms, the value an open computes for 48000 Hz with
        // four periods of 384 frames.
        ctx.timeoutThreshold = 32000;
        ctx.recordStats.store(1);
        ctx.direction = AUD_PCM_DIR_IN;
        /* the first call of the library has no interval and no block time */
        EXPECT_EQ(AUD_PCM_OK, AudRecordPcmBlockTime(&ctx, 10, 0, 10, 500));
        EXPECT_EQ(0u, ctx.callInterval);
        EXPECT_EQ(0u, ctx.blockTime);
        // The values sit on both sides of the limits. An interval runs from start to start:
        // 10048001 - 10016000 = 32001, one above the threshold and so a timeout, while the block
        // of exactly 32000 is none. The counters add up over the rows. fastBlocks already stands
        // at 2 in the first row because the opening call with 500 counted too; 999 still counts as
        // fast.
        struct Step {
            u64 startUs;
            u32 blockUs;
            u32 interval;
            u32 blockTimeouts, callTimeouts, fastBlocks;
        } steps[] = {
            {10008000, 900, 8000, 0, 0, 2},
            {10016000, 32000, 8000, 0, 0, 2},
            {10048001, 32001, 32001, 1, 1, 2},
            {10090000, 999, 41999, 1, 2, 3},
        };
        for (const Step &s : steps) {
            // The end is computed as one number and then split into seconds and microseconds, so a
            // block that crosses a full second carries over correctly.
            u64 end = s.startUs + s.blockUs;
            EXPECT_EQ(AUD_PCM_OK, AudRecordPcmBlockTime(&ctx, s.startUs / 1000000, s.startUs % 1000000,
                                                        end / 1000000, end % 1000000));
            EXPECT_EQ(s.interval, ctx.callInterval);
            EXPECT_EQ(s.blockUs, ctx.blockTime);
            EXPECT_EQ(s.blockTimeouts, ctx.blockTimeouts);
            EXPECT_EQ(s.callTimeouts, ctx.callTimeouts);
            EXPECT_EQ(s.fastBlocks, ctx.fastBlocks);
        }
        EXPECT_EQ(41999u, ctx.maxCallInterval);
        EXPECT_EQ(32001u, ctx.maxBlockTime);
        EXPECT_EQ(1, LogCount("pcmBlockTime["));
        EXPECT_EQ(1, LogCount("block timeout: 32001, cnt:1"));
        EXPECT_EQ(1, LogCount("call timeout: 32001, cnt:1"));
        // Within ten seconds of the last line a late call is counted, not logged.
        EXPECT_EQ(0, LogCount("call timeout: 41999"));

        /* the history keeps the first 1000 calls */
        u64 t = 20000000;
        // Five calls are already recorded, so 1095 more follow. t stays a multiple of 8000, whose
        // remainder below a second is at most 992000, so adding 100 never overflows the
        // microsecond field.
        while (ctx.blockCount < 1100) {
            t += 8000;
            AudRecordPcmBlockTime(&ctx, t / 1000000, t % 1000000, t / 1000000, t % 1000000 + 100);
        }
        // Recording stops by itself once 1000 entries are stored, while blockCount goes on to
        // 1100. The entries are in call order from index 0, so index 4 is the fifth call with its
        // 41999. The first call of the loop lies 20008000 - 10090000 = 9918000 after the one
        // before it, the third late call.
        EXPECT_EQ(1000u, ctx.historyIndex);
        EXPECT_EQ(0u, ctx.recordStats.load());
        EXPECT_EQ(8000u, ctx.intervalHistory[999]);
        EXPECT_EQ(41999u, ctx.intervalHistory[4]);
        EXPECT_EQ(1100u, ctx.blockCount);
        // The first of these came ten seconds on: logged again, with the count of all.
        EXPECT_EQ(1, LogCount("call timeout: 9918000, cnt:3")) << LogText();
    });
}

/* ---- tables and iaudio ---- */

TEST(AudPcmPulseBufferAttr, FollowsDirectionAndMonitor)
{
    // In a PulseAudio buffer attribute all bits set means that the server picks the value.
    const u32 unset = 0xFFFFFFFFu;
    // The sizes are multiples of 8 ms of 16-bit sound. For 48000 Hz stereo that is 1536 bytes:
    // playback gets 5 * 1536 = 7680 with 4 * 1536 = 6144 of prebuffer, a captured monitor or
    // microphone may hold 64 * 1536 = 98304. The name's ending picks the monitor layout, and the
    // direction then decides its maxlength. At 44100 Hz the 8 ms are cut to 352 frames, so 5 * 352
    // * 4 = 7040, not a multiple of the 441-frame period used elsewhere.
    struct Case {
        u32 direction;
        u32 rate;
        u32 channels;
        const char *name;
        u32 maxlength, tlength, prebuf, minreq, fragsize;
    } cases[] = {
        {AUD_PCM_DIR_OUT, 48000, 2, "test_spk", 7680, 7680, 6144, 1536, 1536},
        {AUD_PCM_DIR_IN, 48000, 2, "test_spk.monitor", 98304, 15360, 15360, 7680, 3840},
        {AUD_PCM_DIR_OUT, 48000, 2, "test_spk.monitor", 15360, 15360, 15360, 7680, 3840},
        {AUD_PCM_DIR_IN, 48000, 2, "mic", 98304, unset, unset, unset, 6144},
        {AUD_PCM_DIR_IN, 16000, 1, "", 16384, unset, unset, unset, 1024},
        {AUD_PCM_DIR_STREAM_CAPTURE, 48000, 1, "x", 3840, 3840, 3072, 768, 768},
        {AUD_PCM_DIR_OUT, 44100, 2, "", 7040, 7040, 5632, 1408, 1408},
    };
    for (const Case &c : cases) {
        IAudioConfig cfg;
        // periodSize stays 0 here, so the expected sizes must come from rate and channels alone.
        memset(&cfg, 0, sizeof(cfg));
        cfg.direction = c.direction;
        cfg.rate = c.rate;
        cfg.channels = c.channels;
        snprintf(cfg.name, sizeof(cfg.name), "%s", c.name);
        pa_buffer_attr a = IAudioPulseBufferAttr(&cfg);
        SCOPED_TRACE(std::string(c.name) + " dir " + std::to_string(c.direction));
        EXPECT_EQ(a.maxlength, c.maxlength);
        EXPECT_EQ(a.tlength, c.tlength);
        EXPECT_EQ(a.prebuf, c.prebuf);
        EXPECT_EQ(a.minreq, c.minreq);
        EXPECT_EQ(a.fragsize, c.fragsize);
    }
}

// An unknown rate gives index 8, and index 8 gives rate 0, so the two lookups agree on their end.
// 22050 does have an index, although an open refuses that rate, so an index alone does not mean a
// rate can be opened. The sample count is 441 for 44100 Hz, which is 10 ms, not the 8 ms of 48000
// Hz.
TEST(AudPcmTables, UnknownValuesGiveTheEndValue)
{
    EXPECT_EQ(2u, AudGetSampleRateIdx(22050));
    EXPECT_EQ(8u, AudGetSampleRateIdx(11025));
    EXPECT_EQ(0u, AudGetSampleRateValByEnum(8));
    EXPECT_EQ(441u, AudGetMonoSampleNum(44100));
    EXPECT_EQ(0u, AudGetMonoSampleNum(11025));
    EXPECT_EQ(4u, AudGetFormatSize(AUD_PCM_FORMAT_FLOAT_LE));
    EXPECT_EQ(0u, AudGetFormatSize(11));
    EXPECT_STREQ("pcm_source_play", AudGetPcmDirectName(4));
    EXPECT_STREQ("unknown", AudGetPcmDirectName(0));
}

TEST_F(AudPcmTest, AudioOpenRefusesBadTypesAndPlaceholders)
{
    IAudioConfig cfg;
    memset(&cfg, 0, sizeof(cfg));
    cfg.rate = 48000;
    struct Case {
        u32 type;
        const char *line;
    } cases[] = {
        {13, "AudioOpen invalid parameter, type: 13"},
        {0xFFFFFFFFu, "AudioOpen invalid parameter, type: -1"},
        {1, "AudioOpen failed"},
        {12, "AudioOpen failed"},
    };
    // Types outside the table are named in the line, printed as a signed number, which turns
    // 0xFFFFFFFF into -1. Types 1 and 12 lie inside the table but have no backend, so they fail
    // one step later with the other line.
    for (const Case &c : cases) {
        ClearLog();
        EXPECT_EQ(nullptr, AudioOpen(&cfg, c.type)) << c.type;
        EXPECT_EQ(1, LogCount(c.line)) << LogText();
    }
    // Only a placeholder slot can be replaced. The row of a real backend and the index just past
    // the table are refused, so a test cannot displace the PulseAudio backend.
    EXPECT_FALSE(IAudioSetBackendRow(AUD_PCM_BACKEND_PULSE, &kDoubleRow));
    EXPECT_FALSE(IAudioSetBackendRow(AUD_PCM_BACKEND_NUM, &kDoubleRow));

    u8 buf[4];
    EXPECT_EQ(AUD_PCM_IAUDIO_FAILED, AudioRead(nullptr, buf, sizeof(buf)));
    EXPECT_EQ(AUD_PCM_IAUDIO_FAILED, AudioWrite(nullptr, buf, sizeof(buf)));
    EXPECT_EQ(AUD_PCM_IAUDIO_FAILED, AudioSetParam(nullptr, 1, 2));
    EXPECT_EQ(1, LogCount("AudioRead null handle"));
    EXPECT_EQ(1, LogCount("AudioWrite null handle"));
}

// The silent, file and virtual modes pace the caller and move no sound.
TEST_F(AudPcmTest, SilentFileAndVirtualBackends)
{
    TempDir dir;
    const std::string path = dir.file("pcm.raw");
    // The file exists, empty, before it is opened for writing; the last case shows that opening a
    // missing path for reading fails.
    nuvi::testing::WriteFile(path, "");
    IAudioConfig cfg;
    memset(&cfg, 0, sizeof(cfg));
    cfg.rate = 48000;
    cfg.channels = 2;
    cfg.periodSize = 384;
    // The two buffers start out different, so their equality after the file round trip shows that
    // the read really filled back.
    std::vector<u8> period(1536, 0x5A), back(1536, 0);

    cfg.mode = AUD_PCM_MODE_SILENT;
    IAudio *silent = AudioOpen(&cfg, AUD_PCM_BACKEND_PULSE);
    ASSERT_NE(nullptr, silent);
    // The silent stream answers 768 to a request for 1536 bytes. A caller that compares the result
    // with the bytes it asked for, as DeviceThread does, sees no full period in this mode.
    EXPECT_EQ(768u, AudioRead(silent, back.data(), 1536));
    EXPECT_EQ(768u, AudioWrite(silent, period.data(), 1536));
    EXPECT_EQ(AUD_PCM_IAUDIO_FAILED, AudioRead(silent, back.data(), 0));
    EXPECT_EQ(0u, AudioSetParam(silent, 1, 1));
    AudioClose(silent);

    IAudio *virt = AudioOpen(&cfg, AUD_PCM_BACKEND_VIRTUAL);
    ASSERT_NE(nullptr, virt);
    EXPECT_EQ(768u, AudioRead(virt, back.data(), 1536));
    EXPECT_EQ(AUD_PCM_IAUDIO_FAILED, AudioWrite(virt, period.data(), 0));
    AudioClose(virt);

    // The mode wins over the backend type: the type passed is still PulseAudio, but the name is
    // now a path and no server is involved.
    cfg.mode = AUD_PCM_MODE_FILE;
    snprintf(cfg.name, sizeof(cfg.name), "%s", path.c_str());
    cfg.direction = AUD_PCM_DIR_OUT;
    IAudio *out = AudioOpen(&cfg, AUD_PCM_BACKEND_PULSE);
    ASSERT_NE(nullptr, out);
    EXPECT_EQ(1536u, AudioWrite(out, period.data(), 1536));
    // The writer is closed before the reader opens the same path, so the reader starts with the
    // file complete.
    AudioClose(out);
    cfg.direction = AUD_PCM_DIR_IN;
    IAudio *in = AudioOpen(&cfg, AUD_PCM_BACKEND_PULSE);
    ASSERT_NE(nullptr, in);
    EXPECT_EQ(1536u, AudioRead(in, back.data(), 1536));
    EXPECT_EQ(period, back);
    AudioClose(in);

    // cfg still has the input direction and file mode from the read above, so the path is the only
    // change.
    snprintf(cfg.name, sizeof(cfg.name), "%s", dir.file("missing.raw").c_str());
    EXPECT_EQ(nullptr, AudioOpen(&cfg, AUD_PCM_BACKEND_PULSE));
    EXPECT_EQ(1, LogCount("fd:-1")) << LogText();
}

/* ---- opens that never reach the backend ---- */

TEST_F(AudPcmTest, OpenRefusesRatesOutsideTheAcceptedSetBeforeTheBackend)
{
    struct Case {
        u32 rate;
        bool accepted;
    } cases[] = {{22050, false}, {0, false}, {11025, false}, {8000, true}, {44100, true}, {192000, true}};
    for (const Case &c : cases) {
        ClearLog();
        g_doubleOpens = 0;
        // Built for a known rate and then patched, so that the period size is not 0 and the rate
        // is the only thing the open can object to.
        AudPcmConfig cfg = PcmConfig(48000, 2, "dev");
        cfg.rate = c.rate;
        cfg.periodSize = 64;
        auto dev = MakeDevice(0, kDoubleType, cfg);
        u32 ret = AudHalOpenPcmDev(&dev->ctx);
        SCOPED_TRACE(c.rate);
        if (c.accepted) {
            EXPECT_EQ(AUD_PCM_OK, ret);
            EXPECT_EQ(1, g_doubleOpens.load());
            // The thread must be gone before the end of the round, where dev is freed.
            EXPECT_TRUE(CloseAndWait(dev.get()));
        } else {
            EXPECT_EQ(AUD_PCM_ERR_OTHER, ret);
            EXPECT_EQ(1, LogCount("config rate[" + std::to_string(c.rate) + "] invalid")) << LogText();
            // A refusal has to leave no trace: no backend open, no line of the backend stage, and
            // a closed device.
            EXPECT_EQ(0, g_doubleOpens.load());
            EXPECT_EQ(0, LogCount("iaudio card:"));
            EXPECT_EQ(AUD_PCM_STATE_CLOSED, dev->ctx.state.load());
        }
    }
}

// The open retries on its own: three attempts numbered 0 to 2, each with its own line. The lines
// carry the specific code for an unused device, the caller gets only the general error.
TEST_F(AudPcmTest, UnusedDeviceFailsThreeAttempts)
{
    auto dev = MakeDevice(0, kDoubleType, PcmConfig(48000, 2, "dev"), AUD_PCM_DIR_IN, 0);
    EXPECT_EQ(AUD_PCM_ERR_OTHER, AudHalOpenPcmDev(&dev->ctx));
    EXPECT_EQ(3, LogCount("device[id:0] is not used")) << LogText();
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(1, LogCount("Pcm Retry[" + std::to_string(i) + "] Open, pcmDirect:1, PcmID = 0, ret = " +
                              std::to_string(AUD_PCM_ERR_UNUSED)))
            << LogText();
    }
    EXPECT_EQ(0, g_doubleOpens.load());
    EXPECT_EQ(0, dev->started.load());
}

// Each of the four entry points logs the same line once, hence the count of 4, which relies on the
// log having been cleared in SetUp.
TEST_F(AudPcmTest, NullContextsAreRefused)
{
    EXPECT_EQ(AUD_PCM_ERR_NULL, AudHalOpenPcmDev(nullptr));
    EXPECT_EQ(AUD_PCM_ERR_NULL, AudCheckPcmDevStatus(nullptr));
    EXPECT_EQ(AUD_PCM_ERR_NULL, AudInitPcmDevCfg(nullptr, nullptr, nullptr, 1));
    EXPECT_EQ(AUD_PCM_ERR_NULL, AudHalPorcPcmSmapleChange(nullptr, nullptr));
    EXPECT_EQ(4, LogCount("Check pointer Failed !")) << LogText();
}

/* ---- device threads ---- */

TEST_F(AudPcmTest, OpenStartsOneRoundRobinThreadWithThePcmIdAndItsThreshold)
{
    // The threshold is the playing time of the whole buffer in microseconds: 384 * 4 / 48000 s =
    // 32000, 441 * 4 / 44100 s = 40000, 128 * 2 / 16000 s = 16000.
    struct Case {
        u32 rate, periodSize, periodCount, threshold;
    } cases[] = {{48000, 384, 4, 32000}, {44100, 441, 4, 40000}, {16000, 128, 2, 16000}};
    for (const Case &c : cases) {
        ClearLog();
        AudPcmConfig cfg = PcmConfig(c.rate, 2, "dev");
        cfg.periodSize = c.periodSize;
        cfg.periodCount = c.periodCount;
        auto dev = MakeDevice(2, kDoubleType, cfg);
        ASSERT_EQ(AUD_PCM_OK, AudHalOpenPcmDev(&dev->ctx));
        EXPECT_EQ(c.threshold, dev->ctx.timeoutThreshold);
        // Three full periods prove that the thread is in its loop and has stored its policy and
        // priority, which are compared below.
        ASSERT_TRUE(WaitFor([&] { return dev->periods.load() >= 3; })) << LogText();
        EXPECT_EQ(1, dev->started.load());
        EXPECT_EQ(1u, dev->ctx.opened.load());
        EXPECT_EQ(AUD_PCM_STATE_RUNNING, dev->ctx.state.load());
        /* round robin 99 where the process may have it, else normal with one line */
        if (dev->policy.load() == SCHED_RR) {
            EXPECT_EQ(99, dev->priority.load());
        } else {
            EXPECT_EQ(SCHED_OTHER, dev->policy.load());
            EXPECT_EQ(1, LogCount("no right to real-time priority 99")) << LogText();
        }
        EXPECT_TRUE(CloseAndWait(dev.get()));
        EXPECT_EQ(0u, dev->ctx.opened.load());
        EXPECT_EQ(nullptr, dev->ctx.audio.load());
        EXPECT_EQ(1, LogCount("Ready to close pcm [device,card,Dev,dir][2 0 0 0x1]")) << LogText();
    }
}

// A thread that leaves at once (its device closed before its first loop)
// leaves the context closed, so the next open succeeds.
TEST_F(AudPcmTest, ThreadLeavingAtOnceLeavesTheDeviceOpenable)
{
    auto dev = MakeDevice(0, kDoubleType, PcmConfig(48000, 2, "dev"));
    // Closing right after the open usually meets a thread that has not looped yet. Both waits are
    // needed before the next round: its open is expected to succeed, and that requires a closed
    // context with the former thread gone.
    for (int i = 0; i < 5; i++) {
        ASSERT_EQ(AUD_PCM_OK, AudHalOpenPcmDev(&dev->ctx)) << LogText();
        (void)AudHalClosePcmDev(&dev->ctx);
        ASSERT_TRUE(WaitFor([&] { return dev->ended.load() == i + 1; }));
        ASSERT_TRUE(WaitFor([&] { return dev->ctx.state.load() == AUD_PCM_STATE_CLOSED; }));
    }
    EXPECT_EQ(0, LogCount("PCM Thread is Created")) << LogText();
}

TEST_F(AudPcmTest, ReopenThroughTheThreadStartsItsSuccessor)
{
    auto dev = MakeDevice(1, kDoubleType, PcmConfig(48000, 2, "dev"));
    ASSERT_EQ(AUD_PCM_OK, AudHalOpenPcmDev(&dev->ctx));
    ASSERT_TRUE(WaitFor([&] { return dev->periods.load() > 0; }));
    ASSERT_EQ(AUD_PCM_OK, AudReOpenPcmDevice(&dev->ctx));
    // The order is visible in the counts: a second thread has started and the first has ended. Two
    // opens with one live stream show that the old stream was closed and not merely replaced.
    ASSERT_TRUE(WaitFor([&] { return dev->started.load() == 2 && dev->ended.load() == 1; })) << LogText();
    EXPECT_EQ(1u, dev->ctx.reopenCount.load());
    EXPECT_EQ(2, g_doubleOpens.load());
    EXPECT_EQ(1, g_doubleLive.load());
    EXPECT_EQ(1, LogCount("reopen pcm:dev direct[pcm_in] devices[id : 1] flag[1]")) << LogText();

    /* a device that is not open is not reopened */
    ASSERT_TRUE(CloseAndWait(dev.get()));
    // A reopen of a closed device returns OK but leaves no request pending; a pending one would be
    // carried out by the next thread that runs.
    ASSERT_EQ(AUD_PCM_OK, AudReOpenPcmDevice(&dev->ctx));
    EXPECT_EQ(0u, dev->ctx.reopenPending.load());
    EXPECT_EQ(2, dev->started.load());
}

// AudPcmClose while the thread runs leaves the stream to the thread.
TEST_F(AudPcmTest, ImmediateCloseOfARunningDeviceGoesThroughItsThread)
{
    auto dev = MakeDevice(0, kDoubleType, PcmConfig(48000, 2, "dev"));
    ASSERT_EQ(AUD_PCM_OK, AudHalOpenPcmDev(&dev->ctx));
    // Makes sure the thread is inside its loop, since the test is about a close that finds it
    // running. The call may return before the stream is gone, so the outcome is polled below.
    ASSERT_TRUE(WaitFor([&] { return dev->periods.load() > 0; }));
    EXPECT_EQ(AUD_PCM_OK, AudPcmClose(&dev->ctx));
    ASSERT_TRUE(WaitFor([&] { return dev->ended.load() == 1 && dev->ctx.state.load() == AUD_PCM_STATE_CLOSED; }));
    EXPECT_EQ(nullptr, dev->ctx.audio.load());
}

// A reopen and a close racing each other and the device thread: never two
// threads in the loop, no stream left behind.
TEST_F(AudPcmTest, ReopenAndCloseRacingLeaveOneThreadPerDevice)
{
    auto dev = MakeDevice(0, kDoubleType, PcmConfig(48000, 2, "dev"));
    ASSERT_EQ(AUD_PCM_OK, AudHalOpenPcmDev(&dev->ctx));
    std::atomic<bool> done{false};
    std::thread reopener([&] {
        // The reports alternate between two rates, so they keep asking for a change and do not end
        // in the branch for an unchanged rate.
        AudioMonitorDeviceEvent ev48 = DeviceEvent(48000, "dev");
        AudioMonitorDeviceEvent ev16 = DeviceEvent(16000, "dev");
        // Stops when the closer is done; the limit of 4000 bounds the loop in any case.
        for (int i = 0; i < 4000 && !done.load(); i++) {
            (void)AudReOpenPcmDevice(&dev->ctx);
            (void)AudHalPorcPcmSmapleChange(&dev->ctx, (i & 1) != 0 ? &ev16 : &ev48);
            std::this_thread::yield();
        }
    });
    std::thread closer([&] {
        // Results are ignored on both sides, because while the two threads race, a single call may
        // rightly be refused. What counts is the state afterwards.
        for (int i = 0; i < 40; i++) {
            (void)AudHalClosePcmDev(&dev->ctx);
            (void)AudHalOpenPcmDev(&dev->ctx);
        }
        done = true;
    });
    // The closer is joined first because it sets done, which ends the reopener's loop early.
    closer.join();
    reopener.join();
    // Two threads in the loop at any moment of the race would have left a 2 here, even if one of
    // them has ended since.
    EXPECT_LE(dev->maxInLoop.load(), 1);
    /* quiet: either one thread for an open device or none */
    ASSERT_TRUE(WaitFor([&] {
        u32 state = dev->ctx.state.load();
        int alive = dev->started.load() - dev->ended.load();
        return dev->ctx.reopenPending.load() == 0 &&
               ((state == AUD_PCM_STATE_RUNNING && alive == 1 && dev->ctx.opened.load() == 1) ||
                (state == AUD_PCM_STATE_CLOSED && alive == 0));
    })) << LogText().substr(0, 4000);
    EXPECT_LE(g_doubleLive.load(), 1);
    ASSERT_TRUE(CloseAndWait(dev.get()));
    EXPECT_EQ(0, g_doubleLive.load());
    EXPECT_GT(dev->started.load(), 1);
}

// A close that comes while the device thread carries out a reopen it has
// already taken still closes the device.
TEST_F(AudPcmTest, CloseDuringATakenReopenEndsClosed)
{
    auto dev = MakeDevice(0, kDoubleType, PcmConfig(48000, 2, "dev"));
    int endedOpen = 0;
    // The delay before the close is i * 37 mod 600 microseconds. 37 and 600 share no factor, so
    // the 200 rounds try 200 different delays, spread over the reopen: 37 for round 1, 592 for
    // round 16, 29 for round 17.
    for (int i = 0; i < 200; i++) {
        ASSERT_EQ(AUD_PCM_OK, AudHalOpenPcmDev(&dev->ctx));
        ASSERT_TRUE(WaitFor([&] { return dev->ctx.state.load() == AUD_PCM_STATE_RUNNING; }));
        (void)AudReOpenPcmDevice(&dev->ctx);
        /* somewhere inside the thread's close-and-reopen */
        std::this_thread::sleep_for(std::chrono::microseconds((i * 37) % 600));
        (void)AudHalClosePcmDev(&dev->ctx);
        ASSERT_TRUE(WaitFor([&] {
            const int alive = dev->started.load() - dev->ended.load();
            const u32 state = dev->ctx.state.load();
            return dev->ctx.reopenPending.load() == 0 &&
                   ((state == AUD_PCM_STATE_CLOSED && alive == 0) ||
                    (state == AUD_PCM_STATE_RUNNING && alive == 1 && dev->ctx.opened.load() == 1));
        }));
        if (dev->ctx.state.load() != AUD_PCM_STATE_CLOSED) {
            /* Open only once the successor has read: until then the old
             * thread may still be about to take the close. */
            const int periods = dev->periods.load();
            ASSERT_TRUE(WaitFor([&] {
                // Both threads add to the same counter, so one new period may still come from the
                // old thread; two are asked for.
                return dev->periods.load() >= periods + 2 ||
                       (dev->ctx.state.load() == AUD_PCM_STATE_CLOSED && dev->started.load() == dev->ended.load());
            }));
        }
        // Lost closes are counted and cleaned up rather than asserted on the spot, so each round
        // starts closed and the final number tells how many of the 200 rounds failed.
        if (dev->ctx.opened.load() != 0 || dev->ctx.state.load() != AUD_PCM_STATE_CLOSED) {
            endedOpen++;
            ASSERT_TRUE(CloseAndWait(dev.get()));
        }
    }
    EXPECT_EQ(0, endedOpen) << "closes lost to a reopen";
}

// The HAL's start-up: contexts kept in one array, each thread finding its
// own by the pcm id it is given.
AudPcmDevInfo *g_array = nullptr;
// Threads currently in ArrayThread. The contexts live on a test's stack, so the test must see 0
// here before it returns.
std::atomic<int> g_arrayAlive{0};

// The smaller counterpart of DeviceThread for contexts kept in an array: the id serves directly as
// the index into g_array, which must be set before any open.
void *ArrayThread(void *arg)
{
    AudPcmDevInfo *ctx = &g_array[(uintptr_t)arg];
    g_arrayAlive++;
    u8 buf[64];
    while (AudCheckPcmDevStatus(ctx) == AUD_PCM_OK) {
        (void)AudioRead(ctx->audio.load(), buf, sizeof(buf));
    }
    g_arrayAlive--;
    return nullptr;
}

TEST_F(AudPcmTest, StartUpOpensEveryEnabledDevice)
{
    // Local to the test, hence the wait for the thread at the end.
    AudPcmDevInfo contexts[3];
    g_array = contexts;
    AudPcmConfig cfg = PcmConfig(48000, 2, "dev");
    // Device 0 is to be opened, device 1 is usable but not opened by default, device 2 is asked
    // for but unused and must fail. The start-up still returns OK: one device that fails neither
    // stops the others nor turns into an error for the caller.
    struct Row {
        u32 defaultOpen, used;
    } rows[] = {{1, 1}, {0, 1}, {1, 0}};
    for (u32 id = 0; id < 3; id++) {
        AudPcmDevRecord record = {id, 0, 0, 0, 0, kDoubleType, rows[id].defaultOpen, 0, rows[id].used, &cfg};
        ASSERT_EQ(AUD_PCM_OK, AudInitPcmDevCfg(&contexts[id], &record, ArrayThread, AUD_PCM_DIR_IN));
    }
    EXPECT_EQ(AUD_PCM_OK, AudInitPcmThread(contexts, 3));
    EXPECT_EQ(1, LogCount("pcmDirect:[pcm_in], pcm_open device[ID: 0] success")) << LogText();
    EXPECT_EQ(1, LogCount("pcmDirect:[pcm_in], init create thread for Pcm device[2] failed!")) << LogText();
    EXPECT_EQ(0, LogCount("PcmID = 1,"));
    EXPECT_EQ(1, g_doubleOpens.load());
    EXPECT_EQ(1u, contexts[0].opened.load());
    EXPECT_EQ(AUD_PCM_STATE_CLOSED, contexts[2].state.load());
    (void)AudHalClosePcmDev(&contexts[0]);
    /* the thread leaves the context alone once it is closed */
    EXPECT_TRUE(WaitFor([&] {
        return contexts[0].state.load() == AUD_PCM_STATE_CLOSED && g_arrayAlive.load() == 0;
    }));
    // Cleared only after the thread has left, since ArrayThread takes its context from this
    // pointer.
    g_array = nullptr;
}

/* ---- device reports ---- */

TEST_F(AudPcmTest, DeviceParametersApplyWhenClosedAndWaitForTheNextOpenWhenOpen)
{
    auto dev = MakeDevice(0, kDoubleType, PcmConfig(48000, 2, "old"));
    AudPcmDevInfo *ctx = &dev->ctx;

    /* closed: taken at once; a report below 8000 brings the card numbers only */
    AudioMonitorDeviceEvent low = DeviceEvent(4000, "low");
    // The return value is OK although the rate, the period and the name are ignored, so success
    // does not mean that the format was taken. The report marked invalid further down also returns
    // OK and leaves the rate as it was.
    EXPECT_EQ(AUD_PCM_OK, AudHalSetPcmDevParam(ctx, &low, 1));
    EXPECT_EQ(3u, ctx->cardId);
    EXPECT_EQ(7u, ctx->deviceId);
    EXPECT_EQ(48000u, ctx->rate);
    EXPECT_STREQ("old", ctx->name);
    AudioMonitorDeviceEvent invalid = DeviceEvent(16000, "invalid", 0);
    EXPECT_EQ(AUD_PCM_OK, AudHalSetPcmDevParam(ctx, &invalid, 1));
    EXPECT_EQ(48000u, ctx->rate);
    AudioMonitorDeviceEvent unterminated = DeviceEvent(16000, "");
    // Fills the whole field so that no terminator is left. Such a name is refused before the rate
    // is touched, as the check on 48000 shows.
    memset(unterminated.pcm.name, 'x', sizeof(unterminated.pcm.name));
    EXPECT_EQ(AUD_PCM_ERR_OTHER, AudHalSetPcmDevParam(ctx, &unterminated, 1));
    EXPECT_EQ(1, LogCount("pcmCfg.name set err!!!"));
    EXPECT_EQ(48000u, ctx->rate);
    AudioMonitorDeviceEvent ev = DeviceEvent(16000, "new");
    // The two words form one 64-bit value with extra[0] as the lower half: 1 * 2^32 + 5 =
    // 0x100000005.
    ev.pcm.extra[0] = 5;
    ev.pcm.extra[1] = 1;
    EXPECT_EQ(AUD_PCM_OK, AudHalSetPcmDevParam(ctx, &ev, 1));
    EXPECT_EQ(16000u, ctx->rate);
    EXPECT_EQ(128u, ctx->periodSize);
    EXPECT_EQ(0x100000005ull, ctx->extra);
    EXPECT_STREQ("new", ctx->name);

    /* open: staged for the next open */
    ASSERT_EQ(AUD_PCM_OK, AudHalOpenPcmDev(ctx));
    AudioMonitorDeviceEvent ev48 = DeviceEvent(48000, "again");
    EXPECT_EQ(AUD_PCM_OK, AudHalSetPcmDevParam(ctx, &ev48, 1));
    // The running stream keeps the values it was opened with. Only the open after the close brings
    // the new ones, and the thread then asks for 1536 bytes per period where it asked for 512
    // before.
    EXPECT_EQ(16000u, ctx->rate);
    ASSERT_TRUE(CloseAndWait(dev.get()));
    ASSERT_EQ(AUD_PCM_OK, AudHalOpenPcmDev(ctx));
    EXPECT_TRUE(WaitFor([&] { return dev->lastBytes.load() == 1536u; }));
    ASSERT_TRUE(CloseAndWait(dev.get()));
    EXPECT_EQ(48000u, ctx->rate);
    EXPECT_STREQ("again", ctx->name);
}

/* ---- the PulseAudio backend ---- */

pid_t Spawn(const std::vector<std::string> &args)
{
    // The pointers refer to the strings in args and need to be good only until the spawn returns.
    // args must not be empty, since argv[0] is the program, looked up in PATH. The caller owns the
    // child and has to reap it.
    std::vector<char *> argv;
    for (const std::string &a : args) {
        argv.push_back(const_cast<char *>(a.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    return pid;
}

// Ends and reaps the child. The test for a positive pid matters: Spawn returns -1 on failure, and
// kill with -1 would signal every process the test may signal.
void EndChild(pid_t pid)
{
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
}

// Adds a daemon of its own to each test, so that the streams listed by the server are those of the
// test and exact counts are possible.
class AudPcmPulseTest : public AudPcmTest {
protected:
    void SetUp() override
    {
        AudPcmTest::SetUp();
        NUVI_ASSERT_PEER("pulseaudio");
        NUVI_ASSERT_PEER("pactl");
        NUVI_ASSERT_PEER("paplay");
        NUVI_ASSERT_PEER("sox");
        pulse_ = std::make_unique<nuvi::testing::PulseDaemon>(dir_.path());
        ASSERT_TRUE(pulse_->up()) << pulse_->error();
    }

    void TearDown() override
    {
        // The daemon goes first, while the directory it was given still exists.
        pulse_.reset();
        AudPcmTest::TearDown();
    }

    std::string SourceOutputs()
    {
        std::string out;
        (void)pulse_->Pactl({"list", "source-outputs"}, &out);
        return out;
    }

    // Counts the record streams by their name in the listing. The quotes are part of the search,
    // so a longer name that merely contains this one does not match. The search goes on one
    // character past each hit.
    int RecordStreams()
    {
        std::string out = SourceOutputs();
        int n = 0;
        for (size_t at = out.find("\"NuviAudioRecord\""); at != std::string::npos;
             at = out.find("\"NuviAudioRecord\"", at + 1)) {
            n++;
        }
        return n;
    }

    // Declared before pulse_ so that it is destroyed after it.
    TempDir dir_;
    std::unique_ptr<nuvi::testing::PulseDaemon> pulse_;
};

TEST_F(AudPcmPulseTest, CapturesTheSinkMonitorWhileATonePlays)
{
    const std::string tone = dir_.file("tone.wav");
    // The tone lasts 20 s and so outlasts the 15 s allowed below for hearing it.
    ASSERT_TRUE(nuvi::testing::WriteTone(tone, 1000, 20));
    auto dev = MakeDevice(0, AUD_PCM_BACKEND_PULSE, PcmConfig(48000, 2, "test_spk.monitor"));
    ASSERT_EQ(AUD_PCM_OK, AudHalOpenPcmDev(&dev->ctx)) << LogText();
    EXPECT_EQ(1, LogCount("Open Pulse Simple devName:[test_spk.monitor], param:{format:0, rate:48000, channels:2, "
                          "smapleNum:384} ret:0"))
        << LogText();
    ASSERT_TRUE(WaitFor([&] { return RecordStreams() == 1; })) << SourceOutputs();
    EXPECT_NE(std::string::npos, SourceOutputs().find("s16le 2ch 48000Hz")) << SourceOutputs();

    pid_t player = Spawn({"paplay", "-d", "test_spk", tone});
    ASSERT_GT(player, 0);
    // Twenty loud periods are 160 ms of tone. The result is kept and checked only after the player
    // has been ended, so a failure does not leave the player running.
    bool loud = WaitFor([&] { return dev->loudPeriods.load() >= 20; }, seconds(15));
    EndChild(player);
    EXPECT_TRUE(loud) << "periods " << dev->periods.load() << " last result " << dev->lastResult.load();
    EXPECT_EQ(1536u, dev->lastBytes.load());

    ASSERT_TRUE(CloseAndWait(dev.get()));
    EXPECT_GT(dev->ctx.blockCount, 20u);  // the thread has ended: its counters are still
    EXPECT_TRUE(WaitFor([&] { return RecordStreams() == 0; })) << SourceOutputs();
    EXPECT_EQ(1, dev->started.load());
}

// A reader that stops for 300 ms in the middle of a played 2 s tone loses
// none of it: it reads the held sound after the stall, one 8 ms period for
// each 8 ms played.
TEST_F(AudPcmPulseTest, AStalledReaderLosesNoSound)
{
    const std::string tone = dir_.file("tone.wav");
    ASSERT_TRUE(nuvi::testing::WriteTone(tone, 1000, 2));
    auto dev = MakeDevice(0, AUD_PCM_BACKEND_PULSE, PcmConfig(48000, 2, "test_spk.monitor"));
    ASSERT_EQ(AUD_PCM_OK, AudHalOpenPcmDev(&dev->ctx)) << LogText();
    ASSERT_TRUE(WaitFor([&] { return RecordStreams() == 1; })) << SourceOutputs();
    // The capture must be flowing before the tone starts, or the periods at its beginning would be
    // missing from the count.
    ASSERT_TRUE(WaitFor([&] { return dev->periods.load() > 20; }));

    pid_t player = Spawn({"paplay", "-d", "test_spk", tone});
    ASSERT_GT(player, 0);
    ASSERT_TRUE(WaitFor([&] { return dev->loudPeriods.load() >= 25; }, seconds(15)));
    // 300 ms are about 37 periods. If the sound were dropped during the stall, some 213 of the 250
    // loud periods would be left, far outside the tolerance of 6 below. Waiting for 25 loud
    // periods first puts the stall well inside the tone.
    dev->stallMs.store(300);
    int status = 0;
    // Waits for the player instead of ending it, because the count below needs the tone played to
    // its end.
    ASSERT_EQ(player, waitpid(player, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // paplay ends once the server played its last sample: the held sound
    // and the tone's tail are read within the next periods.
    const int played = dev->periods.load();
    // A hundred further periods are 800 ms, more than the stall held back, so the reader has
    // caught up before the count is taken.
    ASSERT_TRUE(WaitFor([&] { return dev->periods.load() > played + 100; }, seconds(15)));
    // One loud period per 8 ms of the tone, the server's cut at the
    // stream's start and a period at each edge allowed for.
    EXPECT_NEAR(250, dev->loudPeriods.load(), 6) << "periods of the played 2 s";
    ASSERT_TRUE(CloseAndWait(dev.get()));
}

// A real-time thread below the device thread's priority that holds the
// processor the stream was opened on holds up none of its periods: the
// stream's main loop, which hands the device thread what the server sends,
// runs at the device thread's scheduling, though a normal thread opened it.
TEST_F(AudPcmPulseTest, ALowerRealTimeThreadHoldsUpNoPeriod)
{
    // Kept so that the calling thread can be given back its processors after the open.
    cpu_set_t all;
    ASSERT_EQ(0, sched_getaffinity(0, sizeof(all), &all));
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    // The device thread and the main loop start on that processor only.
    ASSERT_EQ(0, sched_setaffinity(0, sizeof(one), &one));
    auto dev = MakeDevice(0, AUD_PCM_BACKEND_PULSE, PcmConfig(48000, 2, "test_spk.monitor"));
    const u32 opened = AudHalOpenPcmDev(&dev->ctx);
    // Restored before the result is checked, so that a failed open does not leave the test thread
    // pinned for the tests that follow. Threads started during the open keep the narrow mask they
    // inherited.
    ASSERT_EQ(0, sched_setaffinity(0, sizeof(all), &all));
    ASSERT_EQ(AUD_PCM_OK, opened) << LogText();
    ASSERT_TRUE(WaitFor([&] { return dev->periods.load() > 20; }));
    // Without round robin the device thread would itself give way to the hog and the test would
    // prove nothing.
    ASSERT_EQ(SCHED_RR, dev->policy.load()) << "the test needs the right to real-time priority";

    // The hog spins until the reader has 25 more periods (200 ms of sound),
    // at most 600 ms, longer than the stream holds for a reader held up.
    const int from = dev->periods.load();
    std::atomic<int> during{-1};
    std::thread hog([&] {
        sched_param param{};
        // The lowest real-time priority: it outranks every normal thread on that processor and
        // yields to the device thread at 99. A main loop left at normal scheduling would not run
        // while the hog spins.
        param.sched_priority = 1;
        if (sched_setaffinity(0, sizeof(one), &one) != 0 ||
            pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) != 0) {
            return;
        }
        const auto end = std::chrono::steady_clock::now() + milliseconds(600);
        // Spins without sleeping or yielding on purpose, so that the processor is never given up
        // voluntarily. It ends with the 25th period or after 600 ms.
        while (dev->periods.load() < from + 25 && std::chrono::steady_clock::now() < end) {
        }
        during.store(dev->periods.load() - from);
    });
    hog.join();
    // If the hog could not pin itself or get its priority it returns early and the value stays at
    // -1, which is told apart here from a reader that got no period.
    ASSERT_NE(-1, during.load()) << "the hog did not start";
    EXPECT_GE(during.load(), 25) << "periods read while the hog held the processor";
    ASSERT_TRUE(CloseAndWait(dev.get()));
}

TEST_F(AudPcmPulseTest, DeviceReportsCloseKeepAndReopenAtTheNewRate)
{
    auto dev = MakeDevice(0, AUD_PCM_BACKEND_PULSE, PcmConfig(48000, 2, ""));
    // The device starts with enable at 0 and no name; the first report brings the name and opens
    // it all the same.
    dev->ctx.enable = 0;
    AudPcmDevInfo *ctx = &dev->ctx;

    /* closed: a report opens it directly */
    AudioMonitorDeviceEvent ev48 = DeviceEvent(48000, "test_spk.monitor");
    ASSERT_EQ(AUD_PCM_OK, AudHalPorcPcmSmapleChange(ctx, &ev48)) << LogText();
    ASSERT_TRUE(WaitFor([&] { return dev->periods.load() > 0 && RecordStreams() == 1; })) << SourceOutputs();

    /* the same rate changes nothing */
    ASSERT_EQ(AUD_PCM_OK, AudHalPorcPcmSmapleChange(ctx, &ev48));
    // A report with the rate already in use is answered with this line alone: no request is left
    // pending and no second thread starts.
    EXPECT_EQ(1, LogCount("The sampling rate does not change."));
    EXPECT_EQ(0u, ctx->reopenPending.load());
    EXPECT_EQ(1, dev->started.load());

    /* a new rate reopens through the thread at that rate */
    AudioMonitorDeviceEvent ev16 = DeviceEvent(16000, "test_spk.monitor");
    ASSERT_EQ(AUD_PCM_OK, AudHalPorcPcmSmapleChange(ctx, &ev16));
    ASSERT_TRUE(WaitFor([&] { return dev->started.load() == 2 && dev->periods.load() > 0 && AudPcmNextRate(ctx) == 16000; }))
        << LogText();
    ASSERT_TRUE(WaitFor([&] {
        std::string out = SourceOutputs();
        return RecordStreams() == 1 && out.find("s16le 2ch 16000Hz") != std::string::npos;
    })) << SourceOutputs();
    EXPECT_EQ(1, LogCount("rate Change, pcm[0], cardid[3], direct[1], rate[16000]")) << LogText();
    // periods was above 0 before the reopen, so it does not show that the successor reads. A
    // request of 512 bytes does: that is 128 * 2 * 2, the period at 16000 Hz.
    ASSERT_TRUE(WaitFor([&] { return dev->lastBytes.load() == 512u; }));

    /* rate 0: the device went away */
    AudioMonitorDeviceEvent gone = DeviceEvent(0, "test_spk.monitor");
    ASSERT_EQ(AUD_PCM_OK, AudHalPorcPcmSmapleChange(ctx, &gone));
    EXPECT_EQ(1, LogCount("The sampling rate is 0. port:")) << LogText();
    ASSERT_TRUE(WaitFor([&] { return dev->ended.load() == 2 && ctx->state.load() == AUD_PCM_STATE_CLOSED; }));
    EXPECT_TRUE(WaitFor([&] { return RecordStreams() == 0; })) << SourceOutputs();
    // Still 2: a report of rate 0 closes the device without starting a successor.
    EXPECT_EQ(2, dev->started.load());
}

// No server: one line per device until an open succeeds, no thread, and the
// next report after the server is back opens the device.
TEST_F(AudPcmPulseTest, NoServerFailsWithOneLineAndNoThread)
{
    pulse_->Stop();
    auto mic = MakeDevice(0, AUD_PCM_BACKEND_PULSE, PcmConfig(48000, 2, "test_spk.monitor"));
    auto spk = MakeDevice(1, AUD_PCM_BACKEND_PULSE, PcmConfig(48000, 2, "test_spk"), AUD_PCM_DIR_OUT);
    for (int round = 0; round < 2; round++) {
        // Both opens of a round together must fail within 2 s. Over two rounds there are four
        // failed opens but only two lines, one per device, so repeated attempts do not fill the
        // log.
        auto begin = std::chrono::steady_clock::now();
        EXPECT_EQ(AUD_PCM_ERR_OTHER, AudHalOpenPcmDev(&mic->ctx));
        EXPECT_EQ(AUD_PCM_ERR_OTHER, AudHalOpenPcmDev(&spk->ctx));
        EXPECT_LT(std::chrono::steady_clock::now() - begin, seconds(2));
    }
    EXPECT_EQ(2, LogCount("PulseAudio server not reachable: ")) << LogText();
    EXPECT_EQ(0, mic->started.load());
    EXPECT_EQ(AUD_PCM_STATE_CLOSED, mic->ctx.state.load());
    EXPECT_EQ(nullptr, mic->ctx.audio.load());

    ASSERT_TRUE(pulse_->Start()) << pulse_->error();
    // No open is called for here: the report finds the device closed and opens it directly.
    AudioMonitorDeviceEvent ev = DeviceEvent(48000, "test_spk.monitor");
    ASSERT_EQ(AUD_PCM_OK, AudHalPorcPcmSmapleChange(&mic->ctx, &ev)) << LogText();
    ASSERT_TRUE(WaitFor([&] { return mic->periods.load() > 0; }));
    ASSERT_TRUE(CloseAndWait(mic.get()));

    /* after a success the device reports the next outage again */
    pulse_->Stop();
    // The count below must cover the second outage alone. The success in between is what makes the
    // device report it again.
    ClearLog();
    EXPECT_EQ(AUD_PCM_ERR_OTHER, AudHalOpenPcmDev(&mic->ctx));
    EXPECT_EQ(1, LogCount("PulseAudio server not reachable: ")) << LogText();
}

// A 48 kHz stereo stream of 8 ms periods, four of them, on the named device.
IAudioConfig StreamConfig(u32 direction, const char *name)
{
    IAudioConfig cfg;
    memset(&cfg, 0, sizeof(cfg));
    cfg.direction = direction;
    cfg.rate = 48000;
    cfg.channels = 2;
    cfg.periodSize = 384;
    cfg.periodCount = 4;
    snprintf(cfg.name, sizeof(cfg.name), "%s", name);
    return cfg;
}

// A server that accepts but answers nothing: the open gives up within 2 s,
// and a read of a stream whose server stopped answering returns no-data.
TEST_F(AudPcmPulseTest, StoppedServerNeverHoldsTheCaller)
{
    IAudioConfig cfg = StreamConfig(AUD_PCM_DIR_IN, "test_spk.monitor");
    IAudio *stream = AudioOpen(&cfg, AUD_PCM_BACKEND_PULSE);
    ASSERT_NE(nullptr, stream) << LogText();
    /* an idle null sink wakes up late: the first reads may give up */
    std::vector<u8> buf(1536);
    u32 ret = 0;
    // Tolerates reads that give up, but only with the no-data code, and goes on until one full
    // period has arrived, so the stream is known to work before the server is paused.
    for (int i = 0; i < 20 && ret != 1536u; i++) {
        ret = AudioRead(stream, buf.data(), 1536);
        ASSERT_TRUE(ret == 1536u || ret == AUD_PCM_PA_READ_NO_DATA) << ret;
    }
    ASSERT_EQ(1536u, ret) << LogText();

    // The server keeps its connection but answers nothing. This differs from a stopped server,
    // where a connect is refused instead of running into a timeout.
    pulse_->Pause();
    /* what the server had sent is read; then the reads give up */
    for (int i = 0; i < 50 && ret != AUD_PCM_PA_READ_NO_DATA; i++) {
        ret = AudioRead(stream, buf.data(), 1536);
    }
    EXPECT_EQ(AUD_PCM_PA_READ_NO_DATA, ret);
    EXPECT_GE(LogCount("read err:16"), 1) << LogText();

    auto dev = MakeDevice(0, AUD_PCM_BACKEND_PULSE, PcmConfig(48000, 2, "test_spk.monitor"));
    // A new open against the paused server must run into its own time limit. The retries of the
    // open count as well, so all attempts together stay below 2 s.
    auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(AUD_PCM_ERR_OTHER, AudHalOpenPcmDev(&dev->ctx));
    EXPECT_LT(std::chrono::steady_clock::now() - begin, seconds(2));
    EXPECT_EQ(1, LogCount("PulseAudio server not reachable: Timeout")) << LogText();
    EXPECT_EQ(0, dev->started.load());

    /* a stopped stream answers at once, whatever the server does */
    AudioStop(stream);
    EXPECT_EQ(AUD_PCM_PA_READ_NO_DATA, AudioRead(stream, buf.data(), 1536));
    // A stop is final: the stream goes on returning no-data after the server answers again, and it
    // still has to be closed.
    pulse_->Resume();
    EXPECT_EQ(AUD_PCM_PA_READ_NO_DATA, AudioRead(stream, buf.data(), 1536));
    AudioClose(stream);
}

TEST_F(AudPcmPulseTest, PlaybackStreamTakesPeriods)
{
    IAudioConfig cfg = StreamConfig(AUD_PCM_DIR_OUT, "test_spk");
    IAudio *stream = AudioOpen(&cfg, AUD_PCM_BACKEND_PULSE);
    ASSERT_NE(nullptr, stream) << LogText();
    std::string inputs;
    // Polled, since the listing comes from a separate client and may run before the server shows
    // the new stream.
    ASSERT_TRUE(WaitFor([&] {
        (void)pulse_->Pactl({"list", "sink-inputs"}, &inputs);
        return inputs.find("\"NuviAudioPlayback\"") != std::string::npos;
    })) << inputs;
    /* an idle null sink wakes up late: a write may give up meanwhile */
    std::vector<u8> period(1536, 0);
    int written = 0;
    // Up to 100 tries for 20 accepted periods. Refused writes are not counted, and any result
    // other than a full period or the bad-state code fails at once.
    for (int i = 0; i < 100 && written < 20; i++) {
        u32 ret = AudioWrite(stream, period.data(), 1536);
        ASSERT_TRUE(ret == 1536u || ret == AUD_PCM_PA_WRITE_BAD_STATE) << ret;
        written += ret == 1536u ? 1 : 0;
    }
    EXPECT_EQ(20, written);
    AudioStop(stream);
    EXPECT_EQ(AUD_PCM_PA_WRITE_BAD_STATE, AudioWrite(stream, period.data(), 1536));
    AudioClose(stream);
}

// A cork pauses the stream on the server (what it held dropped) and an
// uncork lets it take periods again.
TEST_F(AudPcmPulseTest, CorkPausesAndUncorkResumesTheStream)
{
    IAudioConfig cfg = StreamConfig(AUD_PCM_DIR_OUT, "test_spk");
    IAudio *stream = AudioOpen(&cfg, AUD_PCM_BACKEND_PULSE);
    ASSERT_NE(nullptr, stream) << LogText();
    // Asks the server rather than the stream, so it shows that the cork arrived there. The daemon
    // has only this one playback stream, so the first match belongs to it.
    auto corked = [&](const char *state) {
        return WaitFor([&] {
            std::string inputs;
            (void)pulse_->Pactl({"list", "sink-inputs"}, &inputs);
            return inputs.find(std::string("Corked: ") + state) != std::string::npos;
        });
    };
    std::vector<u8> period(1536, 0);
    EXPECT_EQ(1536u, AudioWrite(stream, period.data(), 1536));
    EXPECT_EQ(0u, AudioSetParam(stream, AUD_PCM_PARAM_CORK, 1));
    EXPECT_TRUE(corked("yes"));
    EXPECT_EQ(0u, AudioSetParam(stream, AUD_PCM_PARAM_CORK, 0));
    EXPECT_TRUE(corked("no"));
    int written = 0;
    // After the uncork the stream must accept periods again; writes that give up meanwhile are
    // skipped, within 100 tries.
    for (int i = 0; i < 100 && written < 10; i++) {
        written += AudioWrite(stream, period.data(), 1536) == 1536u ? 1 : 0;
    }
    EXPECT_EQ(10, written);
    AudioStop(stream);
    EXPECT_NE(0u, AudioSetParam(stream, AUD_PCM_PARAM_CORK, 1)) << "a stopped stream is not corked";
    AudioClose(stream);
}

// A resting thread goes on at a wake, when its device closes, when it no
// longer rests, and at its bound.
TEST(AudPcmRestTest, RestEndsOnWakeCloseStateAndBound)
{
    // Static, so that the lambdas below can use it without capturing it. It is set back to true
    // for every case.
    static std::atomic<bool> resting{true};
    // Three cases have a bound of 60000 ms, far beyond the 5 s the test waits, so they can pass
    // only by their own event. The last one does nothing and relies on its bound of 50 ms.
    struct Case {
        const char *what;
        std::function<void(AudPcmDevInfo &)> end;
        u32 boundMs;
    } cases[] = {
        {"wake", [](AudPcmDevInfo &) { AudPcmWakeRested(); }, 60000},
        {"close", [](AudPcmDevInfo &ctx) { (void)AudHalClosePcmDev(&ctx); }, 60000},
        {"no longer resting",
         [](AudPcmDevInfo &) {
             // Changed before the wake, so the woken thread finds the new state.
             resting.store(false);
             AudPcmWakeRested();
         },
         60000},
        {"bound", [](AudPcmDevInfo &) {}, 50},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        resting.store(true);
        AudPcmDevInfo ctx;
        // Marked open by hand, without a stream or a device thread, so that the close case has an
        // open device to close.
        ctx.opened.store(1);
        std::atomic<bool> back{false};
        std::thread sleeper([&] {
            AudPcmRest(&ctx, [] { return resting.load(); }, c.boundMs);
            back.store(true);
        });
        // Gives the sleeper time to reach its rest before the event comes.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        c.end(ctx);
        EXPECT_TRUE(WaitFor([&] { return back.load(); }, std::chrono::seconds(5)));
        // Joins even after a failed wait; the bound limits how long that can take.
        sleeper.join();
    }
}

/* ---- thread naming and pinning ---- */

TEST(AudPcmThreadSetup, NamesAndPinsTheCallingThread)
{
    // Runs in a thread of its own, which ends here, so the name and the processor mask of the test
    // thread stay as they were.
    std::thread([] {
        // The buffer arrives with a prefix, and the formatted text is appended to it. The result
        // has 7 + 8 = 15 characters, the longest thread name Linux keeps, so the name read back
        // from the kernel is complete.
        char name[32] = "AudCap_";
        AudioSetThreadName(name, sizeof(name), "%s", "UltraMic");
        EXPECT_STREQ("AudCap_UltraMic", name);
        char kernel[17] = {};
        prctl(PR_GET_NAME, kernel, 0, 0, 0);
        EXPECT_STREQ("AudCap_UltraMic", kernel);

        cpu_set_t before;
        ASSERT_EQ(0, sched_getaffinity(0, sizeof(before), &before));
        // 255 leaves the mask untouched; the masks before and after are compared in full.
        AudioSetTaskAffinityCpuCore((pthread_t)0, 255);
        cpu_set_t now;
        ASSERT_EQ(0, sched_getaffinity(0, sizeof(now), &now));
        EXPECT_TRUE(CPU_EQUAL(&before, &now));
        int core = -1;
        // Picks the first processor this thread may use, because number 0 need not be among them
        // when the process is restricted.
        for (int c = 0; c < CPU_SETSIZE && core < 0; c++) {
            core = CPU_ISSET(c, &before) ? c : -1;
        }
        ASSERT_GE(core, 0);
        AudioSetTaskAffinityCpuCore((pthread_t)0, (u32)core);
        ASSERT_EQ(0, sched_getaffinity(0, sizeof(now), &now));
        EXPECT_EQ(1, CPU_COUNT(&now));
        EXPECT_TRUE(CPU_ISSET(core, &now));
    }).join();
}

}  // namespace
