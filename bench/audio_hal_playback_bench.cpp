// The output HAL's playback on a PulseAudio daemon of the run's own: a
// 48 kHz stereo tone through one playback thread into test_spk (the
// library's objects driven in the engine's calling order, the engine's data
// callback serving the tone) beside `pacat --playback --latency-msec=40` of
// the same tone, interleaved A B A B (bench_pair.h); --seconds=N (default
// 60) is the tone's length per side, split over the repetitions. Figures:
// CPU seconds per second (ours: this process over the run; pacat's from
// wait4), and for ours the writes that blocked beyond the device's block
// threshold and the write errors, both checked to be 0.
//
// Second case: AoAdaptProcOutputData's nanoseconds per engine period beside
// a memcpy of the record's bytes (78 equipments of 768 bytes).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "aud_ao_play.h"
#include "bench_args.h"
#include "bench_main.h"
#include "bench_pair.h"
#include "nuvi_testing.h"
#include "nuvi_testing_pulse.h"

extern char **environ;

namespace {

// Frames in one engine period: at 48 kHz, 384 frames last 8 ms, so 125 periods make a second.
constexpr u32 kPeriod = 384;
// GetData serves the tone's left samples for this equipment and the right ones for kSoftR; it
// refuses every other id.
constexpr u32 kSoftL = 40;
constexpr u32 kSoftR = 41;
// Id handed to AudGetOutPcmDevInfoById to reach the device whose block and error counters
// HalRepetition checks.
constexpr u32 kSoftSpkPcm = 11;
constexpr int kRepetitions = 3;

// Total tone length per side. Each repetition plays g_seconds / kRepetitions, so the default 60
// gives three runs of 20 s.
int g_seconds = 60;
// Filled by BM_PlaybackVsPacat before any repetition starts; GetData then reads it without a lock,
// so it must not change while a playback thread runs.
std::vector<i16> g_tone;  // interleaved stereo
// Left-channel periods served since HalRepetition last reset it. Counting one channel only makes a
// stereo period count once.
std::atomic<u64> g_served{0};
// Value of g_served at which GetData wakes the waiting repetition. 0 means nobody is to be woken:
// the count compared with it is at least 1.
std::atomic<u64> g_target{0};
std::mutex g_servedLock;
std::condition_variable g_servedCv;

// Steady clock, so a change of the system time cannot distort an interval; only differences
// between two calls have a meaning.
double NowSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// User plus system time of all threads in this process. RUSAGE_SELF leaves child processes out, so
// the daemon and the pacat streams are not charged to the HAL's side.
double ProcessCpu()
{
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
}

/* ---- the engine's side ---- */

u32 GetData(u32 equip, AudAoDataReq *req, u32)
{
    // Next period of the tone per channel. The counters outlive a repetition, so a later one goes
    // on in the tone where the last stopped. They are plain integers, so the calls for one channel
    // must not overlap.
    static u64 periods[2];
    // Any id but kSoftL maps to 1 here; the check below turns strangers away before the index is
    // used.
    const u32 channel = equip == kSoftL ? 0 : 1;
    // A refused request advances neither the channel's position nor g_served, so it cannot count
    // towards the target.
    if ((equip != kSoftL && equip != kSoftR) || req == nullptr || req->buffer == nullptr) {
        return AUD_HAL_ERR_NO_DATA;
    }
    const u32 samples = req->bytes / 2;
    const size_t frames = g_tone.size() / 2;
    const u64 period = periods[channel]++;
    for (u32 n = 0; n < samples; n++) {
        // Picks one channel out of the interleaved tone and wraps at its end. With 384 samples per
        // request, period 2 and n = 5 give frame 773: element 1546 for the left channel, 1547 for
        // the right.
        req->buffer[n] = g_tone[((period * samples + n) % frames) * 2 + channel];
    }
    // Equality lets only the call that reaches the target take the lock and notify; the other
    // periods pay for an atomic increment and a load.
    if (channel == 0 && g_served.fetch_add(1) + 1 == g_target.load()) {
        // Taken although the count is atomic: the waiter tests its condition under this lock, so
        // the notify cannot fall between that test and its going to sleep.
        std::lock_guard<std::mutex> hold(g_servedLock);
        g_servedCv.notify_all();
    }
    return AUD_HAL_OK;
}
// This and the next few callbacks accept whatever they are given and do nothing, which keeps the
// engine's share of the measured CPU close to the copying in GetData.
u32 Ok1(u32, u32)
{
    return AUD_HAL_OK;
}
u32 SetMatrix(const AudAoMatrixCfg *)
{
    return AUD_HAL_OK;
}
u32 SetInfo(u32, const u32 *)
{
    return AUD_HAL_OK;
}
u32 ProcTimes(void)
{
    return 1000;
}
void Drive(void) {}

// The table starts zeroed, so a callback not set here stays null. Both benchmarks register this
// same set.
AudAoCallbackFuncs Callbacks()
{
    AudAoCallbackFuncs table{};
    table.getDataFunc = GetData;
    table.setMatrixMapFunc = SetMatrix;
    table.setAOInfoFunc = SetInfo;
    table.setOutputMapUsedFunc = Ok1;
    table.setOutputMapEnableFunc = Ok1;
    table.getProcTimesFunc = ProcTimes;
    table.driveAoFunc = Drive;
    return table;
}

// One stereo output with periods of 384 frames, four of them, which is 32 ms of buffer.
// BM_ProcOutputDataVsMemcpy searches this text for the SOFT_SPK device element and for
// defaultopen="true"; if either is reworded, find returns npos and replace throws.
const char kHalAoXml[] =
    "<?xml version=\"1.0\"?>\n<audioconfig>\n"
    "<device_capacity><device type=\"SOFT_SPK\" holdOut=\"true\"/></device_capacity>\n"
    "<alg_capacity split=\"0\" farrowFilter=\"0\" ve=\"0\" spkAns=\"0\" spkFreqSplit=\"0\"/>\n"
    "<outputCapability terminaltype=\"9\">\n"
    "<item pcmid=\"AUDIO_E_PCM_DEV_SOFT_SPK_OUT\" audioType=\"9\" defaultopen=\"true\" activeAoThread=\"true\">"
    "<config channels=\"2\" rate=\"48000\" period_size=\"384\" period_count=\"4\" format=\"0\" start=\"0\" "
    "stop=\"0x7FFFFFFF\" silence=\"0\" silence_size=\"0\" avail_min=\"384\" mode=\"0\"/>"
    "<monitor type=\"AUDIO_PORT_SOFT_SPK\" outPort=\"AUDIO_OUTPORT_SOFT_SPK\" openpcm=\"true\"/>"
    "<device><item outPort=\"AUDIO_OUTPORT_SOFT_SPK\" defaultMap=\"true\" mapUsed=\"true\" mapEnable=\"true\" "
    "channel=\"2\" equip=\"AUD_OUTPUT_E_SOFT_SPK_L\" delayQueNum=\"0\"/></device>"
    "<driver enable=\"true\" driverType=\"1\"/></item>\n"
    "</outputCapability>\n</audioconfig>\n";

// Configuration directory given to the HAL, with its trailing slash; the XML lies in audio/ below
// it.
std::string g_root;
std::string g_rawTone;

// Looks through the names of this process's threads. rfind with position 0 is a prefix test, so
// whatever follows AudPlay_ in the name does not matter.
bool PlaybackThreadsGone()
{
    for (const std::string &tid : nuvi::testing::DirEntries("/proc/self/task")) {
        if (nuvi::testing::ReadFile("/proc/self/task/" + tid + "/comm").rfind("AudPlay_", 0) == 0) {
            return false;
        }
    }
    return true;
}

bool HalRepetition(bench::Figures *figures, std::string *error)
{
    const double seconds = (double)g_seconds / kRepetitions;
    // Both are cleared before the HAL starts, so periods of an earlier repetition do not count and
    // no wake-up fires before the real target is set.
    g_served.store(0);
    g_target.store(0);
    AudPcmDevInfo *dev = AudGetOutPcmDevInfoById(kSoftSpkPcm);
    // The clocks start before the HAL is initialised and stop after its threads are gone, so
    // set-up and tear-down count here just as pacat's start and exit count on its side.
    const double wall0 = NowSeconds();
    const double cpu0 = ProcessCpu();
    AoAdaptCmdControl(AOADAPT_E_CMD_INIT, nullptr);
    AudAoCallbackFuncs table = Callbacks();
    // The callbacks, the frame length and the SCO setting are in place before the terminal-type
    // command below, since periods may be asked for from that command on.
    AoAdaptRegCallbackFunc(&table);
    u32 frameMs = 8;
    AoAdaptCmdControl(AOADAPT_E_CMD_SET_FRAME_LEN, &frameMs);
    AoAdaptSetScoSample(1);
    if (AoAdaptCmdControl(AOADAPT_E_CMD_TERMINAL_TYPE, const_cast<char *>(g_root.c_str())) != AUD_HAL_OK) {
        *error = "the output HAL did not come up";
        return false;
    }
    // 125 periods per second, so 20 s of tone are 2500 periods.
    const u64 periods = (u64)(seconds * 125);
    // Periods may already have been served by now. Should the count have passed the target before
    // this store, GetData never sees equality, but the wait below tests its condition first and
    // returns at once.
    g_target.store(periods);
    bool played;
    {
        /* Woken by the data callback, so that this thread costs nothing meanwhile. */
        std::unique_lock<std::mutex> hold(g_servedLock);
        // Gives up after twice the tone's length plus 5 s, 45 s for a 20 s tone, so a stalled
        // device fails the repetition instead of hanging the run.
        played = g_servedCv.wait_for(hold, std::chrono::milliseconds((long)(seconds * 1000 * 2 + 5000)),
                                     [periods] { return g_served.load() >= periods; });
    }
    // Both counters are read before the uninit, so they describe the playing and not the closing
    // of the device.
    const u32 blockTimeouts = dev->blockTimeouts;
    const u32 errors = dev->retNoneZreoTime;
    AoAdaptCmdControl(AOADAPT_E_CMD_UNINIT, nullptr);
    // The next repetition must not start while old playback threads still run: they would add to
    // its CPU time and could go on calling GetData.
    const bool ended = nuvi::testing::WaitFor(PlaybackThreadsGone);
    const double cpu = ProcessCpu() - cpu0;
    const double wall = NowSeconds() - wall0;
    if (!played || !ended) {
        *error = played ? "the playback thread did not end" : "the tone was not played out";
        return false;
    }
    if (blockTimeouts != 0 || errors != 0) {
        std::string where;
        // Bounded by the history's length and by the number of periods recorded, so unused entries
        // are not reported. A write of 41000 us at index 17 appears as " 17:41000us".
        for (u32 i = 0; i < AUD_PCM_HISTORY_LEN && i < dev->historyIndex; i++) {
            if (dev->blockHistory[i] > dev->timeoutThreshold) {
                where += " " + std::to_string(i) + ":" + std::to_string(dev->blockHistory[i]) + "us";
            }
        }
        *error = std::to_string(blockTimeouts) + " writes beyond the block threshold of " +
                 std::to_string(dev->timeoutThreshold) + " us (period:block" + where + "), " + std::to_string(errors) +
                 " write errors";
        return false;
    }
    (*figures)["cpu_per_s"] = wall > 0 ? cpu / wall : 0;
    (*figures)["block_timeouts"] = blockTimeouts;
    return true;
}

// Plays the same samples from the raw file through one pacat process, and takes its CPU time from
// the kernel when it exits.
bool PacatRepetition(bench::Figures *figures, std::string *error)
{
    const double seconds = (double)g_seconds / kRepetitions;
    int fd = open(g_rawTone.c_str(), O_RDONLY);
    if (fd < 0) {
        *error = "no tone";
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fd, STDIN_FILENO);
    const char *argv[] = {"pacat", "--playback", "--latency-msec=40", "-d", "test_spk", "--raw", "--format=s16le",
                          "--rate=48000", "--channels=2", nullptr};
    pid_t pid = -1;
    const double wall0 = NowSeconds();
    int rc = posix_spawnp(&pid, "pacat", &actions, nullptr, const_cast<char **>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The child has its own copy as standard input, so the parent's descriptor can go whether or
    // not the spawn worked.
    close(fd);
    if (rc != 0) {
        *error = "pacat did not start";
        return false;
    }
    int status = 0;
    struct rusage ru;
    std::memset(&ru, 0, sizeof(ru));
    // Unlike getrusage with RUSAGE_CHILDREN, wait4 reports this one child, so the silent keeper
    // stream is not mixed in.
    pid_t done = wait4(pid, &status, 0, &ru);
    const double wall = NowSeconds() - wall0;
    if (done != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        *error = "pacat failed";
        return false;
    }
    // An early exit would mean that the tone was not played in real time, and its CPU per second
    // would not compare. A 20 s tone must take at least 18 s.
    if (wall < seconds * 0.9) {
        *error = "pacat ended before its tone";
        return false;
    }
    const double cpu = ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
    (*figures)["cpu_per_s"] = cpu / wall;
    return true;
}

// Ratio cpu_per_s_ratio: ours over pacat's (target: at most 1.5).
void BM_PlaybackVsPacat(benchmark::State &state)
{
    for (const char *peer : {"pulseaudio", "pacat", "sox"}) {
        if (!nuvi::testing::PeerInstalled(peer)) {
            state.SkipWithError(nuvi::testing::MissingPeer(peer).c_str());
            return;
        }
    }
    nuvi::testing::TempDir dir;
    // Declared after dir and therefore destroyed before it, so the daemon object goes before the
    // directory whose path it was given.
    nuvi::testing::PulseDaemon pulse(dir.path());
    if (!pulse.up()) {
        state.SkipWithError(("PulseAudio did not come up: " + pulse.error()).c_str());
        return;
    }
    const double seconds = (double)g_seconds / kRepetitions;
    const std::string wav = dir.file("tone.wav");
    g_rawTone = dir.file("tone.raw");
    // The tone is one repetition long. Converting it to headerless 16-bit samples lets pacat and
    // GetData use exactly the same data.
    if (!nuvi::testing::WriteTone(wav, 1000, seconds) ||
        !nuvi::testing::RunProgram({"sox", wav, "-t", "raw", "-e", "signed", "-b", "16", g_rawTone})) {
        state.SkipWithError("sox could not write the tone");
        return;
    }
    std::string raw = nuvi::testing::ReadFile(g_rawTone);
    // Sized in whole 16-bit samples, so the memcpy below stays within both buffers even if the
    // file had an odd byte at its end.
    g_tone.assign(raw.size() / 2, 0);
    std::memcpy(g_tone.data(), raw.data(), g_tone.size() * 2);
    g_root = dir.path() + "/config/";
    nuvi::testing::RunProgram({"mkdir", "-p", g_root + "audio"});
    nuvi::testing::WriteFile(g_root + "audio/nuvi_audio_hal_ao.xml", kHalAoXml);

    // A silent stream keeps the null sink running at a short latency for
    // both sides; a null sink left alone renders in 2 s blocks, so the
    // first stream on it would stall for up to 2 s.
    int zero = open("/dev/zero", O_RDONLY);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, zero, STDIN_FILENO);
    const char *keepArgv[] = {"pacat", "--playback", "--latency-msec=40", "-d", "test_spk", "--raw",
                              "--format=s16le", "--rate=48000", "--channels=2", nullptr};
    pid_t keeper = -1;
    int rc = posix_spawnp(&keeper, "pacat", &actions, nullptr, const_cast<char **>(keepArgv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(zero);
    if (rc != 0) {
        state.SkipWithError("pacat did not start");
        return;
    }
    std::this_thread::sleep_for(std::chrono::seconds(3)); /* the sink's current 2 s block ends */

    bench::Pair pair;
    pair.nameA = "hal";
    pair.a = HalRepetition;
    pair.nameB = "pacat";
    pair.b = PacatRepetition;
    pair.repetitions = kRepetitions;
    // No warm-up run: each repetition plays in real time, and the keeper stream has already
    // brought the sink to its working state.
    pair.warmups = 0;
    for (auto _ : state) {
        (void)bench::RunPair(state, pair);
    }
    // Signalled first and then reaped, while the daemon is still up; without the signal the wait
    // would not return, as its input has no end.
    kill(keeper, SIGTERM);
    waitpid(keeper, nullptr, 0);
}
// One iteration, because RunPair does the repetitions of both sides itself.
BENCHMARK(BM_PlaybackVsPacat)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

/* ---- one engine period through the filling ---- */

struct Record {
    std::vector<std::vector<i16>> buffers;
    AudAoOutData data{};
    Record()
        : buffers(AUD_AO_OUTPUT_EQUIP_NUM, std::vector<i16>(kPeriod))
    {
        for (u32 e = 0; e < AUD_AO_OUTPUT_EQUIP_NUM; e++) {
            for (u32 n = 0; n < kPeriod; n++) {
                // A sine of 48 samples per cycle, 1 kHz at 48 kHz, shifted by one sample per
                // equipment so that neighbouring buffers differ. For e = 12 and n = 0 the value is
                // the peak, 8000.
                buffers[e][n] = (i16)std::lround(8000 * std::sin(2 * M_PI * (n + e) / 48.0));
            }
            data.outDataPtr[e] = buffers[e].data();
        }
        // Length in bytes of one equipment's buffer: 384 samples make 768.
        data.dataLen = kPeriod * 2;
    }
};

// Ratio ns_ratio: AoAdaptProcOutputData over a memcpy of the record's bytes.
void BM_ProcOutputDataVsMemcpy(benchmark::State &state)
{
    nuvi::testing::TempDir dir;
    const std::string root = dir.path() + "/config/";
    nuvi::testing::RunProgram({"mkdir", "-p", root + "audio"});
    // Every output kind present, none opened: the filling does all its steps.
    std::string xml = kHalAoXml;
    const std::string kinds =
        "<device type=\"INNER_SPK\"/><device type=\"LINE_OUT\"/><device type=\"USB_SPK\"/>"
        "<device type=\"HDMI_OUT0\"/><device type=\"RAC_OUT1\"/><device type=\"RAC_OUT2\"/>"
        "<device type=\"SOFT_SPK\" holdOut=\"true\"/><device type=\"SCO_OUT\" holdOut=\"true\"/>";
    // The replacement contains the SOFT_SPK element again, so this adds kinds and removes none.
    xml.replace(xml.find("<device type=\"SOFT_SPK\" holdOut=\"true\"/>"),
                std::strlen("<device type=\"SOFT_SPK\" holdOut=\"true\"/>"), kinds);
    // Turns off the default opening of the only output item, so the timed calls measure the
    // filling without a device playing.
    xml.replace(xml.find("defaultopen=\"true\""), std::strlen("defaultopen=\"true\""), "defaultopen=\"false\"");
    nuvi::testing::WriteFile(root + "audio/nuvi_audio_hal_ao.xml", xml);
    AoAdaptCmdControl(AOADAPT_E_CMD_INIT, nullptr);
    AudAoCallbackFuncs table = Callbacks();
    AoAdaptRegCallbackFunc(&table);
    if (AoAdaptCmdControl(AOADAPT_E_CMD_TERMINAL_TYPE, const_cast<char *>(root.c_str())) != AUD_HAL_OK) {
        state.SkipWithError("the output HAL did not come up");
        return;
    }
    u32 lineOut = 1;
    AoAdaptCmdControl(AOADAPT_E_CMD_SET_LINEOUT_INSERT, &lineOut);
    Record record;
    // As many bytes as the record holds: 78 equipments of 768 bytes, 59904 in all.
    std::vector<u8> copyFrom(AUD_AO_OUTPUT_EQUIP_NUM * kPeriod * 2, 1);
    std::vector<u8> copyTo(copyFrom.size());
    constexpr int kCalls = 20000;
    bench::Pair pair;
    pair.nameA = "proc";
    // The lambdas hold record and the copy buffers by reference, so the pair must run before this
    // function returns.
    pair.a = [&record](bench::Figures *figures, std::string *error) {
        return bench::TimedCalls(
            kCalls,
            [&record](std::string *err) {
                if (AoAdaptProcOutputData(&record.data) != 0) {
                    *err = "a period was not filled";
                    return false;
                }
                return true;
            },
            "ns", figures, error, true);
    };
    pair.nameB = "memcpy";
    pair.b = [&copyFrom, &copyTo](bench::Figures *figures, std::string *error) {
        return bench::TimedCalls(
            kCalls,
            [&copyFrom, &copyTo](std::string *) {
                std::memcpy(copyTo.data(), copyFrom.data(), copyFrom.size());
                // Marks the copied bytes as used; otherwise the memcpy could be optimised away and
                // the baseline would time an empty loop.
                benchmark::DoNotOptimize(copyTo.data());
                return true;
            },
            "ns", figures, error, true);
    };
    pair.repetitions = 9;
    for (auto _ : state) {
        (void)bench::RunPair(state, pair);
    }
    AoAdaptCmdControl(AOADAPT_E_CMD_UNINIT, nullptr);
    AudAoFillRelease();
}
BENCHMARK(BM_ProcOutputDataVsMemcpy)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    // Must come before RunBenchmarks, because the playback case reads g_seconds while it runs.
    g_seconds = bench::TakeNumber(&argc, argv, "--seconds=", 60, kRepetitions);
    return bench::RunBenchmarks(argc, argv);
}
