// The capture threads of the input HAL over the real PCM device layer with a
// scripted backend row in place of a placeholder type and the library's
// clock stepped by the script: failed reads and their reopen budget, the
// block-time rule, the channel spreading of mono and float devices; and the
// input checks (event rings, slot continuity, frame header, byte swap).
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "ai_engine_recorder.h"
#include "aud_ai_cap.h"

namespace {

using ai_test::Recorder;
using nuvi::testing::WaitFor;

// The staged I2S item names this type too, so the script plays whichever device a test puts on it.
constexpr u32 kScriptedType = 0;          // a placeholder row of the backend table
constexpr u32 kReadFailed = 0xFFFFFFFEu;  // -2

// Data shorter than the request is padded with zeros and longer data is cut, so a test writes down
// only the first samples of a period.
struct ScriptedRead {
    u32 result;   // 0: the bytes asked for
    u32 blockUs;  // how far the clock moves during the read
    std::vector<u8> data;
};

// The backend the script plays. A read waits for the next scripted one; with
// none left it answers no-data after a short bounded wait, as a quiet
// PulseAudio stream does.
class Script {
public:
    // The backend entries and the clock are plain function pointers, and the clock gets no handle
    // at all, so the script has to be reachable as a single instance.
    static Script &Get()
    {
        static Script script;
        return script;
    }
    void Reset()
    {
        std::lock_guard<std::mutex> lock(mu_);
        // The clock is left alone: it only moves forward, also from one test or case to the next.
        reads_.clear();
        readCount_ = 0;
        readsAtOpen_.clear();
        frameReads_.clear();
    }
    void Push(ScriptedRead read)
    {
        std::lock_guard<std::mutex> lock(mu_);
        reads_.push_back(std::move(read));
        cv_.notify_all();
    }
    // Counts scripted reads that were taken. Answers given because the script was empty do not
    // count, so a test can wait for an exact number.
    u32 ReadCount()
    {
        std::lock_guard<std::mutex> lock(mu_);
        return readCount_;
    }
    std::vector<u32> ReadsAtOpen()
    {
        std::lock_guard<std::mutex> lock(mu_);
        return readsAtOpen_;
    }
    // The read (1-based) after which each share frame arrived.
    std::vector<u32> FrameReads()
    {
        std::lock_guard<std::mutex> lock(mu_);
        return frameReads_;
    }
    void NoteFrame()
    {
        std::lock_guard<std::mutex> lock(mu_);
        // Tags the frame with the number of the last scripted read. With one device on the script,
        // that is the read the frame came from.
        frameReads_.push_back(readCount_);
    }

    static void Clock(struct timeval *now)
    {
        // Reads the atomic without taking the lock, then splits it: 1030000 microseconds become 1
        // s and 30000 us.
        u64 us = Get().clockUs_.load();
        now->tv_sec = (time_t)(us / 1000000u);
        now->tv_usec = (suseconds_t)(us % 1000000u);
    }

    static void *Open(const IAudioConfig *)
    {
        Script &s = Get();
        std::lock_guard<std::mutex> lock(s.mu_);
        // Noting the read count at each open shows after how many reads a device was opened again.
        s.readsAtOpen_.push_back(s.readCount_);
        return &s;
    }
    // The handle is the script itself, which outlives the device, so there is nothing to release.
    static void Close(void *) {}
    static void Stop(void *handle)
    {
        Script *s = static_cast<Script *>(handle);
        std::lock_guard<std::mutex> lock(s->mu_);
        s->cv_.notify_all();
    }
    static u32 Read(void *handle, void *buffer, u32 bytes)
    {
        Script *s = static_cast<Script *>(handle);
        std::unique_lock<std::mutex> lock(s->mu_);
        // The wait is limited to 20 ms so that a capture thread with an empty script gets back to
        // its loop and can notice that it has to end. The queue is checked again after each
        // wake-up, so only a pushed read ends the wait early.
        if (!s->cv_.wait_for(lock, std::chrono::milliseconds(20), [s] { return !s->reads_.empty(); })) {
            return AUD_PCM_PA_READ_NO_DATA;
        }
        ScriptedRead read = std::move(s->reads_.front());
        s->reads_.pop_front();
        s->readCount_++;
        // Silence first, then the scripted bytes over the start of the buffer, so no samples of an
        // earlier period can show up in a frame.
        std::memset(buffer, 0, bytes);
        if (!read.data.empty()) {
            std::memcpy(buffer, read.data.data(), std::min<size_t>(bytes, read.data.size()));
        }
        // The time passes inside the read, so clock readings taken before and after it differ by
        // exactly blockUs and no real delay is needed.
        s->clockUs_.fetch_add(read.blockUs);
        // A result of 0 stands for a complete read and is turned into the byte count; other
        // values, such as kReadFailed, go back as they are.
        return read.result != 0 ? read.result : bytes;
    }

    static const IAudio *Row()
    {
        // The entries are positional. Open, close, read and stop are filled and the other four are
        // null. Being static, the row stays valid after the test that installed it.
        static const IAudio row = {nullptr, Open, Close, nullptr, Read, nullptr, Stop, nullptr};
        return &row;
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<ScriptedRead> reads_;
    u32 readCount_ = 0;
    std::vector<u32> readsAtOpen_;
    std::vector<u32> frameReads_;
    // Atomic because Clock reads it without mu_; the other members are touched only under the
    // lock.
    std::atomic<u64> clockUs_{1000000};
};

// Notes share frames only, since the share device also feeds other input ports and would otherwise
// be counted more than once per period. The note comes before the recorder stores the frame, so a
// test that waits on FrameReads must call Stop before it looks at the recorded frames.
u32 PutFrameNoted(const AudAiPutFrameInfo *frame)
{
    if (frame->inputType == ai_test::kInShare) {
        Script::Get().NoteFrame();
    }
    return ai_test::PutFrame(frame);
}

class CaptureScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Recorder::Get().Clear();
        Script::Get().Reset();
        // The row and the clock have to be in place before Start, because the share device is
        // opened as soon as the configuration has been read.
        ASSERT_TRUE(IAudioSetBackendRow(kScriptedType, Script::Row()));
        AudAiSetClockFunc(Script::Clock);
    }
    void TearDown() override
    {
        // Stop comes first so that no capture thread is still using the row or the clock when they
        // are taken away. Some tests have called it already, so UNINIT has to succeed a second
        // time as well.
        Stop();
        AudAiSetClockFunc(nullptr);
        IAudioSetBackendRow(kScriptedType, nullptr);
    }

    // The engine's start with the share device on the scripted row, opened
    // at bring-up.
    void Start(ai_test::XmlOptions options = ai_test::XmlOptions(), bool shareOnScript = true)
    {
        // When shareOnScript is false the share device keeps its own backend and stays closed at
        // bring-up, which leaves the script to another device.
        if (shareOnScript) {
            options.shareBackend = kScriptedType;
            options.shareDefaultOpen = true;
        }
        ASSERT_EQ(AUD_HAL_OK, AIAdaptCMDControl(AIADAPT_E_CMD_INIT, nullptr));
        AudAiCallbackFuncs table = ai_test::EngineCallbacks();
        // Callbacks are registered before the configuration is handed over, since that step starts
        // the capture. Registered later, the first frames and log lines would be missed and the
        // counts would be off.
        table.putFrameFunc = PutFrameNoted;
        ASSERT_EQ(0u, AiAdaptRegCallBackFunc(&table));
        std::string root = ai_test::StageConfig(dir_.path(), options);
        // The argument of this command is the configuration root as text, here with its closing
        // slash.
        ASSERT_EQ(AUD_HAL_OK, AIAdaptCMDControl(AIADAPT_E_CMD_SET_TERM_TYPE, const_cast<char *>(root.c_str())));
    }
    void Stop()
    {
        EXPECT_EQ(AUD_HAL_OK, AIAdaptCMDControl(AIADAPT_E_CMD_UNINIT, nullptr));
        // The return of UNINIT is not taken as the end of the threads. Waiting until they are gone
        // and the device is closed keeps late frames out of the next case.
        EXPECT_TRUE(WaitFor([] { return ai_test::CaptureThreads() == 0; }));
        EXPECT_TRUE(
            WaitFor([] { return AudGetInPcmDevInfoById(ai_test::kPcmShare)->state.load() == AUD_PCM_STATE_CLOSED; }));
    }
    static u32 ShareOpened() { return AudGetInPcmDevInfoById(ai_test::kPcmShare)->opened.load(); }

    nuvi::testing::TempDir dir_;
};

TEST_F(CaptureScriptTest, FailedReadsReopenFiveTimesThenClose)
{
    // Sixty failures are six rounds of ten: one for the first open and one for each of the five
    // reopens.
    for (int i = 0; i < 60; i++) {
        Script::Get().Push({kReadFailed, 0, {}});
    }
    ASSERT_NO_FATAL_FAILURE(Start());
    // Both conditions are needed: the count reaches 60 when the last read is taken, and the device
    // closes only after that result has been handled.
    ASSERT_TRUE(WaitFor([] { return Script::Get().ReadCount() == 60 && ShareOpened() == 0; }))
        << Script::Get().ReadCount() << "\n"
        << Recorder::Get().Logs();
    EXPECT_TRUE(WaitFor([] { return ai_test::CaptureThreads() == 0; }));
    // Ten failed reads lead to one reopen, so the opens fall at 0, 10, 20, 30, 40 and 50. The ten
    // failures after the fifth reopen close the device instead of opening it a seventh time.
    EXPECT_EQ((std::vector<u32>{0, 10, 20, 30, 40, 50}), Script::Get().ReadsAtOpen());
    for (int n = 1; n <= 5; n++) {
        EXPECT_TRUE(Recorder::Get().Logged("Pcm Device reOpenCnt " + std::to_string(n) + " [19]")) << n;
    }
    EXPECT_EQ(1u, Recorder::Get().LogCount("Pcm Device reOpenCnt over5 [19]"));
    // A failed read is still handed on.
    EXPECT_EQ(60u, Script::Get().FrameReads().size());

    // A plug event gives the device its reopen budget again.
    for (int i = 0; i < 10; i++) {
        Script::Get().Push({kReadFailed, 0, {}});
    }
    AudioMonitorDeviceEvent event = ai_test::DeviceEvent(0, ai_test::kPortTypeShare, ai_test::kDirIn, true);
    ASSERT_EQ(AUD_HAL_OK, AIAdaptCMDControl(AIADAPT_E_CMD_MONITOR_EVENT, &event));
    // Eight opens: the six from before, one for the plug event at read 60 and one reopen after ten
    // more failures at read 70.
    EXPECT_TRUE(WaitFor([] { return Script::Get().ReadsAtOpen().size() == 8; })) << Recorder::Get().Logs();
    EXPECT_EQ((std::vector<u32>{0, 10, 20, 30, 40, 50, 60, 70}), Script::Get().ReadsAtOpen());
    // The second line with count 1 shows that counting started over; without the new budget no
    // further reopen would follow.
    EXPECT_EQ(2u, Recorder::Get().LogCount("Pcm Device reOpenCnt 1 [19]"));
}

TEST_F(CaptureScriptTest, ReadsBlockedThirtyMillisecondsAreDropped)
{
    // The limit is tested on both sides: 29999 us is kept, 30000 us is dropped. The short reads
    // between long ones show that a drop affects only its own read, so reads 1, 3 and 5 remain.
    const u32 blocks[] = {29999, 30000, 0, 45000, 29999, 30001};
    for (u32 block : blocks) {
        Script::Get().Push({0, block, {}});
    }
    ai_test::XmlOptions options;
    options.driverType = "1";  // the share device drives by its frames
    ASSERT_NO_FATAL_FAILURE(Start(options));
    ASSERT_TRUE(WaitFor([] { return Script::Get().ReadCount() == 6; }));
    // The count reaches 6 when the last read is taken, before its result is handled. Stopping
    // first gives a wrongly kept sixth frame the time to show up.
    Stop();
    EXPECT_EQ((std::vector<u32>{1, 3, 5}), Script::Get().FrameReads());
    std::vector<ai_test::Frame> frames = Recorder::Get().FramesOf(ai_test::kInShare);
    ASSERT_EQ(3u, frames.size());
    for (const ai_test::Frame &frame : frames) {
        EXPECT_EQ(1u, frame.info.drive);
    }
    // The drive travels in the frames here, so the separate drive callback must stay silent;
    // otherwise the engine would be driven twice per period.
    EXPECT_EQ(0u, Recorder::Get().Drives());
}

TEST_F(CaptureScriptTest, MonoAndFloatDevicesSpreadIntoTheItemsEquipments)
{
    struct Case {
        const char *what;
        u32 channels;
        u32 format;
        std::vector<u8> raw;  // the first samples of a period
        std::vector<i16> left;
        std::vector<i16> right;
    };
    // Turns samples into the bytes a device would deliver, in the byte order of the machine. The
    // samples are interleaved: left, right, left, right for two channels.
    auto words = [](std::vector<i16> v) {
        std::vector<u8> out(v.size() * 2);
        std::memcpy(out.data(), v.data(), out.size());
        return out;
    };
    auto floats = [](std::vector<float> v) {
        std::vector<u8> out(v.size() * 4);
        std::memcpy(out.data(), v.data(), out.size());
        return out;
    };
    // In the float case a sample is multiplied by 32767 and cut to a whole number: 0.5 gives 16383
    // and -0.00001 gives 0. There is no clipping: 2.0 gives 65534, whose low 16 bits read as -2.
    const Case cases[] = {
        {"stereo words", 2, 0, words({100, -100, 200, -200}), {100, 200}, {-100, -200}},
        {"mono into both equipments", 1, 0, words({7, -8, 9}), {7, -8, 9}, {7, -8, 9}},
        {"float scaled and truncated", 2, 9, floats({0.5f, -1.0f, 2.0f, -0.00001f}), {16383, -2}, {-32767, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Recorder::Get().Clear();
        Script::Get().Reset();
        // The first 60 periods after open are silence; the 61st carries the data.
        for (int i = 0; i < 61; i++) {
            // Each period carries the same data, so the silence of the first 60 comes from the
            // library and not from the script.
            Script::Get().Push({0, 0, c.raw});
        }
        ai_test::XmlOptions options;
        options.shareChannels = c.channels;
        options.shareFormat = c.format;
        ASSERT_NO_FATAL_FAILURE(Start(options));
        ASSERT_TRUE(WaitFor([] { return Script::Get().FrameReads().size() >= 61; }));
        // Also waits for the frame that was noted last to be stored, as the note is made before
        // the recorder gets it.
        Stop();
        std::vector<ai_test::Frame> frames = Recorder::Get().FramesOf(ai_test::kInShare);
        ASSERT_GE(frames.size(), 61u);
        const std::vector<i16> &s = frames[60].samples;
        // Two channels of 384 samples, stored one after the other, so the right channel begins at
        // 384.
        ASSERT_EQ(2 * 384u, s.size());
        EXPECT_EQ(c.left, std::vector<i16>(s.begin(), s.begin() + c.left.size()));
        EXPECT_EQ(c.right, std::vector<i16>(s.begin() + 384, s.begin() + 384 + c.right.size()));
        for (i16 v : frames[59].samples) {
            ASSERT_EQ(0, v) << "period 60 is still silence";
        }
    }
}

TEST_F(CaptureScriptTest, IisResetReopensTheI2sInputsOnce)
{
    ai_test::XmlOptions options;
    options.iisOnBackend0 = true;
    // With the share device off the script, the recorded opens belong to the I2S input alone.
    ASSERT_NO_FATAL_FAILURE(Start(options, false));
    AudHalAIInfo *info = AudGetHalAIInfoPtr();
    // The counter belongs to a record that outlives single tests, so the check is against its
    // value at the start and not against 0.
    u32 resets = info->iisResetCnt.load();
    ASSERT_TRUE(WaitFor([] { return Script::Get().ReadsAtOpen().size() == 1; }));
    u32 reset = 1;
    ASSERT_EQ(AUD_HAL_OK, AIAdaptCMDControl(AIADAPT_E_CMD_SET_IIS_NEED_RESET, &reset));
    // The script is empty here, so the noted read counts mean nothing; only the number of opens
    // matters.
    EXPECT_TRUE(WaitFor([] { return Script::Get().ReadsAtOpen().size() == 2; })) << Recorder::Get().Logs();
    EXPECT_EQ(resets + 1, info->iisResetCnt.load());
    // The request flag has to be taken back once it is served, or the inputs would be reset again
    // and again.
    EXPECT_EQ(0u, info->iisNeedReset.load());
    EXPECT_TRUE(WaitFor([] { return AudGetInPcmDevInfoById(0)->opened.load() == 1; }));
    // The closed input's thread may still be ending.
    EXPECT_TRUE(WaitFor([] { return ai_test::CaptureThreads() == 1; })) << ai_test::CaptureThreads();
}

// ---- Microphone-array step ----

std::vector<u32> g_micReceived;
// A plain counter is enough: the test calls the microphone step directly, so the callbacks run on
// the test's own thread.
u32 g_micShown = 0;
u32 MicReceive(void *, void *)
{
    g_micReceived.push_back(1);
    return 0;
}
u32 MicShow(void *)
{
    // Returns 1 for the first period and 2 for the second. The good case expects 2 from the step,
    // so this result is passed through.
    return ++g_micShown;
}

TEST(AiMicArrayStep, FindsTheHeaderColumnAndHandsTheDataOn)
{
    struct Case {
        const char *slot;  // the mic_check_slot element
        u32 result;        // of the second period
        i32 headIndex;
        u32 calls;  // receive calls over two periods
    };
    const Case cases[] = {
        {"<mic_check_slot checkData=\"0x5A\" slotByteNum=\"4\" frameOffset=\"4\" slotNum=\"4\"/>", 2, 3, 2},
        // Rows that would pass the data buffer, or a period longer than the raw one.
        {"<mic_check_slot checkData=\"0x5A\" slotByteNum=\"4\" frameOffset=\"60\" slotNum=\"4\"/>", AUD_HAL_ERR_BAD_CMD,
         0, 0},
        {"<mic_check_slot checkData=\"0x5A\" slotByteNum=\"4\" frameOffset=\"4\" slotNum=\"30000\"/>",
         AUD_HAL_ERR_BAD_CMD, 0, 0},
        {"<mic_check_slot checkData=\"0x5A\" slotByteNum=\"64\" frameOffset=\"4\" slotNum=\"4\"/>", AUD_HAL_ERR_BAD_CMD,
         0, 0},
    };
    nuvi::testing::TempDir dir;
    AudAiCallbackFuncs table = ai_test::EngineCallbacks();
    table.rcvCmdFromAllMicFunc = MicReceive;
    table.micTestShowFunc = MicShow;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.slot);
        ai_test::XmlOptions options;
        options.extra = c.slot;
        // Loads the configuration directly, without the command that also brings the devices up,
        // so the step is tested on its own.
        ASSERT_EQ(0u, AudioInitAiDevicesConfig(ai_test::StageConfig(dir.path(), options).c_str()));
        ASSERT_EQ(AUD_HAL_OK, AIAdaptCMDControl(AIADAPT_E_CMD_INIT, nullptr));
        ASSERT_EQ(0u, AiAdaptRegCallBackFunc(&table));
        AudHalAIInfo *info = AudGetHalAIInfoPtr();
        info->audMicRcvEnable.store(1);
        info->iis1InProCnt.store(11);
        g_micReceived.clear();
        g_micShown = 0;

        std::vector<u8> period(AUD_AI_RAW_BUFFER_BYTES);
        // 3072 bytes form 384 rows of 8. Byte 3 of each row holds the check value, while the other
        // columns change from row to row (byte 10 holds 1 + 2 = 3), so only column 3 can be taken
        // for the header.
        for (size_t i = 0; i < 768 * 4; i++) {
            period[i] = (i % 8) == 3 ? 0x5A : (u8)(i / 8 + i % 8);
        }
        AudHalMicInfo *mic = AudGetHalMICInfoPtr();
        (void)AudHalAdaptProMicArrayInfo(mic, period.data(), 768 * 4);
        // The first period's carried row is still empty: no column sums up.
        EXPECT_EQ(0, mic->headIndex);
        EXPECT_EQ(c.result, AudHalAdaptProMicArrayInfo(mic, period.data(), 768 * 4));
        EXPECT_EQ(c.headIndex, mic->headIndex);
        // The good case gets one receive call per period, also for the first, where no header is
        // found yet. A refused configuration must not reach the callback at all.
        EXPECT_EQ(c.calls, g_micReceived.size());
    }
    // The record is shared by the whole process, so the count set for the cases is put back for
    // later tests.
    AudGetHalAIInfoPtr()->iis1InProCnt.store(0);
}

// ---- Input checks ----

TEST(AiInputChecks, EventRingsKeepTheFirstAndTheLatestFiveHundred)
{
    const u32 type = 8;
    for (u32 value = 0; value < 1200; value++) {
        ASSERT_EQ(0u, AudAdaptRecordEventTime(type, value));
    }
    const AudAiEventTimeRecord &rings = AudGetHalAIInfoPtr()->eventTimes[type];
    // Both rings have the newest entry at index 0. Of the values 0..1199 the first ring stops at
    // 0..499, and the latest ring goes on and ends with 700..1199.
    EXPECT_EQ(499u, rings.first[0].value);
    EXPECT_EQ(0u, rings.first[AUD_AI_EVENT_RING - 1].value);
    EXPECT_EQ(1199u, rings.latest[0].value);
    EXPECT_EQ(700u, rings.latest[AUD_AI_EVENT_RING - 1].value);
    EXPECT_EQ(1u, rings.latest[AUD_AI_EVENT_RING - 1].valid);
    EXPECT_NE(0u, AudAdaptRecordEventTime(AUD_AI_EVENT_TYPES, 1));
}

// One period of rows of `step` words: word `index` counts from start (mod
// 4096), word index % 8 carries the same count.
std::vector<u32> CounterPeriod(u32 start, u32 step, u32 index, int glitchRow = -1)
{
    std::vector<u32> words(AUD_AI_SLOT_ROWS * step, 0);
    for (u32 r = 0; r < AUD_AI_SLOT_ROWS; r++) {
        // From glitchRow on, each count is one higher, which makes exactly one jump. With
        // glitchRow 101, row 100 holds start + 100 and row 101 holds start + 102; -1 means no
        // jump.
        u32 value = (start + r + ((int)r >= glitchRow && glitchRow >= 0 ? 1 : 0)) % 4096;
        // The count takes bits 4 to 15, which fits the mask 0xFFF0 and the shift of 4 that the
        // test passes to the check.
        words[r * step + index] = value << 4;
        // For index 9 this is word 1. Equal values in both words keep the d0d1NotSyncCnt count at
        // 0.
        words[r * step + index % 8] = value << 4;
    }
    return words;
}

TEST(AiInputChecks, SlotCountersRunOnAcrossPeriods)
{
    AudHalAIInfo *info = AudGetHalAIInfoPtr();
    const u32 iis = 1;
    const u32 step = 16;
    const u32 index = 9;
    const AudAiSlotCheckParam param = {0, 0xFFF0u, 4, 4096};
    std::vector<u8> header(AUD_AI_SLOT_ROWS * 2 * 4, 0);
    // The counter reaches 4096 at row 96 of the first period and goes on from 0, so the wrap must
    // not be taken for a gap. The second period starts at (4000 + 384) % 4096 = 288.
    u32 next = 4000;  // wraps past the modulus
    for (int period = 0; period < 25; period++) {
        (void)AudsAiCheckFrameHeader(header.data(), 0xA5, 4, 0);
        ASSERT_EQ(0u, AudAICheckSlot(iis, CounterPeriod(next, step, index).data(), step, index, &param));
        next = (next + AUD_AI_SLOT_ROWS) % 4096;
    }
    const AudIisCheckInfo &check = info->iisCheck[iis];
    EXPECT_EQ(0u, check.badSlotDataCnt);
    EXPECT_EQ(0u, check.frameConnectCnt);
    EXPECT_EQ(0u, check.d0d1NotSyncCnt);

    // A count skipped inside the period at row 100.
    ASSERT_EQ(0u, AudAICheckSlot(iis, CounterPeriod(next, step, index, 101).data(), step, index, &param));
    EXPECT_EQ(1u, check.badSlotDataCnt);
    // The row noted is the last one before the jump. Jumps inside a period are kept in the second
    // half of badSlots, and breaks between periods in the first half.
    EXPECT_EQ(100u, info->badSlots[iis + AUD_AI_IIS_NUM].row);
    EXPECT_EQ(0u, check.frameConnectCnt);
    // A period that does not continue the last one.
    ASSERT_EQ(0u, AudAICheckSlot(iis, CounterPeriod(7, step, index).data(), step, index, &param));
    EXPECT_EQ(1u, check.frameConnectCnt);
    EXPECT_EQ(383u, info->badSlots[iis].row);
    EXPECT_NE(0u, AudAICheckSlot(AUD_AI_IIS_NUM, CounterPeriod(0, step, index).data(), step, index, &param));
}

TEST(AiInputChecks, FrameHeaderIsFoundInItsColumn)
{
    AudHalAIInfo *info = AudGetHalAIInfoPtr();
    const u32 slotNum = 4;
    std::vector<u8> period(AUD_AI_SLOT_ROWS * 2 * slotNum);
    // Going down a column the filler grows by 8 * 7 = 56 per row, so no column but the one written
    // below holds the same byte throughout.
    for (size_t i = 0; i < period.size(); i++) {
        period[i] = (u8)(i * 7 + 3);
    }
    for (u32 r = 0; r < AUD_AI_SLOT_ROWS; r++) {
        period[r * 2 * slotNum + 5] = 0xA5;
    }
    struct Case {
        const u8 *data;
        u32 slotNum;
        i32 result;
    };
    // Null data and slot numbers of 0 and 49 are refused with -1.
    const Case bad[] = {{nullptr, slotNum, -1}, {period.data(), 0, -1}, {period.data(), 49, -1}};
    for (const Case &c : bad) {
        EXPECT_EQ(c.result, AudsAiCheckFrameHeader(c.data, 0xA5, c.slotNum, 0)) << c.slotNum;
    }
    // Nothing is looked for during the first 100 periods.
    i32 result = 0;
    // The period count lives in the shared record and may already have advanced in an earlier
    // test, so the loop runs up to the limit and not a fixed number of times. The check after it
    // needs at least one pass.
    while (info->ulSlotDataCnt < 100) {
        result = AudsAiCheckFrameHeader(period.data(), 0xA5, slotNum, 0);
    }
    EXPECT_EQ(-1, result);
    EXPECT_EQ(0, info->lSlotHeadIndex);
    EXPECT_EQ(0, AudsAiCheckFrameHeader(period.data(), 0xA5, slotNum, 0));
    // The index is the byte's place within its row of 8, the column 5 filled above.
    EXPECT_EQ(5, info->lSlotHeadIndex);
}

TEST(AiInputChecks, SwapsTheBytesOfEachWord)
{
    struct Case {
        std::vector<u8> in;
        std::vector<u8> out;
    };
    // A last byte without a partner stays where it is: {1, 2, 3} becomes {2, 1, 3}. The empty case
    // matters because data() of an empty vector may be null.
    const Case cases[] = {
        {{1, 2, 3, 4}, {2, 1, 4, 3}},
        {{1, 2, 3}, {2, 1, 3}},
        {{9}, {9}},
        {{}, {}},
    };
    for (const Case &c : cases) {
        std::vector<u8> buffer = c.in;
        SwapsBigSmallEndian(buffer.data(), (u32)buffer.size());
        EXPECT_EQ(c.out, buffer);
    }
}

}  // namespace
