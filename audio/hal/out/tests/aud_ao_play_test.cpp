// The output HAL's objects linked into the test program, which plays the
// engine: the per-period filling of the output equipments from a record,
// and playback threads on the virtual backend (whose written periods come
// back through the virtual-output callback) or on a scripted backend row
// whose writes fail, with a stepped clock for the reopen schedule.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <set>
#include <thread>

#include "ao_engine_recorder.h"
#include "aud_ao_play.h"

namespace {

using ao_test::Device;
using ao_test::kPeriod;
using ao_test::Recorder;
using nuvi::testing::WaitFor;

// SetUp puts FailingBackend's table in this row and TearDown takes it out again; a test's Device
// picks it through its backend field.
constexpr u32 kScriptedType = 0;  // a placeholder row of the backend table

// Output equipments.
constexpr u32 kMainL = 0, kMainC = 1, kMainR = 2, kAuxL = 3, kAuxR = 4, kCompound = 5;
// The numbers index a record's outDataPtr and the HAL's outputSwitch array. Of the speaker bands
// just 27 and 30 have names, so the checks look at the left low and the right high band.
constexpr u32 kTrs1L = 11, kTrs1R = 12, kHdmi1L = 17, kHdmi1R = 18, kUsbL = 25, kUsbR = 26;
constexpr u32 kSpkLLow = 27, kSpkRHigh = 30, kSoftL = 40, kSoftR = 41, kScoL = 77;

// A backend whose writes fail after a short pause.
struct FailingBackend {
    // The int carries no data. It gives the HAL a non-null handle that belongs to this one open,
    // and Close frees it.
    static void *Open(const IAudioConfig *) { return new int(0); }
    static void Close(void *handle) { delete static_cast<int *>(handle); }
    static u32 Write(void *, const void *, u32)
    {
        // The pause keeps a playback thread whose writes fail at once from spinning and flooding
        // the recorder with log lines.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return AUD_PCM_IAUDIO_FAILED;
    }
    static void Stop(void *) {}
    static const IAudio *Row()
    {
        // The initialisers are positional, so their order has to match the fields of IAudio. The
        // row is static because the HAL is handed a pointer to it that must outlive the call.
        static const IAudio row = {nullptr, Open, Close, Write, nullptr, nullptr, Stop, nullptr};
        return &row;
    }
};

// Atomic because a test steps it on its own thread while playback threads may be reading it
// through Seconds.
std::atomic<u64> g_seconds{1000};

// No device has a thread: none is starting (a reopen starts the next thread
// before the old one leaves, and a new thread is named only once it runs)
// and none is still named as a playback thread.
bool NoPlayback()
{
    for (u32 id = 0; id < AUD_AO_PCM_NUM; id++) {
        AudPcmDevInfo *dev = AudGetOutPcmDevInfoById(id);
        if (dev->threadAlive.load() != 0 || dev->state.load() != AUD_PCM_STATE_CLOSED) {
            return false;
        }
    }
    return ao_test::PlaybackThreads() == 0;
}
// Installed as the HAL's seconds source by SetUp, so time moves for the reopen schedule when a
// test stores a new value and at no other moment.
u64 Seconds()
{
    return g_seconds.load();
}

// The HAL keeps process-wide state, so the fixture puts it into a known state before a test and
// waits for its threads and devices to go away afterwards. A test then calls Start with a config,
// or works on the HAL directly.
class AoPlayTest : public ::testing::Test {
public:
    // Serves commands whose argument is a single u32. Commands with a wider argument, such as the
    // equipment and on/off pair of the output switch, call AoAdaptCmdControl directly. It is
    // public, like info_, because the case lambdas reach it through an AoPlayTest reference, where
    // protected access from the test's derived class would not compile.
    u32 Cmd(u32 command, u32 value) { return AoAdaptCmdControl(command, &value); }
    // Points at the HAL's live state: tests read its counters and also write to it, for instance
    // to plug a port.
    AudHalAOInfo *info_ = nullptr;

protected:
    void SetUp() override
    {
        Recorder::Get().Clear();
        ASSERT_TRUE(IAudioSetBackendRow(kScriptedType, FailingBackend::Row()));
        AudAoSetSecondsFunc(Seconds);
        // Init comes before the callbacks and settings. Several tests run it again later without
        // registering the callbacks a second time, and still rely on them for their playback.
        ASSERT_EQ(AUD_HAL_OK, AoAdaptCmdControl(AOADAPT_E_CMD_INIT, nullptr));
        AudAoCallbackFuncs table = ao_test::EngineCallbacks();
        ASSERT_EQ(AUD_HAL_OK, AoAdaptRegCallbackFunc(&table));
        // Other tests in this program change some of these settings, so they all go back to 0
        // here. A frame length of 0 also means that the engine is not driven, so a test that wants
        // drives has to set one.
        for (u32 cmd : {AOADAPT_E_CMD_SET_SLEEP_STATE, AOADAPT_E_CMD_SET_SYS_SPEAK_MUTE, AOADAPT_E_CMD_SET_AO_MAP_TEST,
                        AOADAPT_E_CMD_SET_LINEOUT_MODE, AOADAPT_E_CMD_SET_FRAME_LEN, AOADAPT_E_CMD_SET_OUTPUT_TYPE,
                        AOADAPT_E_CMD_SET_TERM_SHUT_DOWN, AOADAPT_E_CMD_SET_PLAY_COMPOUND}) {
            ASSERT_EQ(AUD_HAL_OK, Cmd(cmd, 0));
        }
        info_ = AudGetHalAOInfoPtr();
    }
    // Uninit returns before the playback threads have necessarily ended, hence the waits. The
    // scripted row and the stepped clock are removed after them, because a thread still running
    // could call through either.
    void TearDown() override
    {
        EXPECT_EQ(AUD_HAL_OK, AoAdaptCmdControl(AOADAPT_E_CMD_UNINIT, nullptr));
        EXPECT_TRUE(WaitFor(NoPlayback)) << "playback threads still run";
        EXPECT_TRUE(WaitFor([this] { return OpenDevices() == 0; })) << OpenDevices() << " devices open";
        IAudioSetBackendRow(kScriptedType, nullptr);
        AudAoSetSecondsFunc(nullptr);
        // The threads' last log lines are in: taking the recorder's lock
        // orders them before whatever comes next (the recorder's end at exit).
        Recorder::Get().Clear();
    }

    // Counts devices by their opened field, separately from NoPlayback, which looks at the threads
    // and the device state.
    u32 OpenDevices()
    {
        u32 open = 0;
        for (u32 id = 0; id < AUD_AO_PCM_NUM; id++) {
            open += AudGetOutPcmDevInfoById(id)->opened.load() != 0 ? 1 : 0;
        }
        return open;
    }
    // Writes the config under the test's directory and passes its root to the terminal-type
    // command, which does the bring-up. A failed ASSERT here leaves Start but not the calling
    // test, which then runs on without its outputs.
    void Start(const std::string &xml)
    {
        std::string root = ao_test::StageConfig(dir_.path(), xml);
        ASSERT_EQ(AUD_HAL_OK, AoAdaptCmdControl(AOADAPT_E_CMD_TERMINAL_TYPE, const_cast<char *>(root.c_str())))
            << Recorder::Get().Logs();
    }

    // Each Start in a test stages into this same directory, so a second bring-up finds its config
    // at the same root path.
    nuvi::testing::TempDir dir_;
};

// ---- filling of one engine period ----

// The engine's record: 78 equipment buffers, each filled with its own pattern.
struct Record {
    // 0x5A5A is 23130, well above the 8000 peak of the patterns below, so a buffer the HAL skipped
    // cannot be mistaken for silence or for a copy of a source.
    static constexpr i16 kUntouched = 0x5A5A;
    std::vector<std::vector<i16>> buffers;
    // Holds raw pointers into buffers. A copied Record would still point at the original's
    // samples, so a Record is used where it was built.
    AudAoOutData data{};
    Record()
        : buffers(AUD_AO_OUTPUT_EQUIP_NUM, std::vector<i16>(kPeriod, kUntouched))
    {
        for (u32 e = 0; e < AUD_AO_OUTPUT_EQUIP_NUM; e++) {
            data.outDataPtr[e] = buffers[e].data();
        }
        // The length is in bytes: 384 samples of 2 bytes give the 768 that the HAL expects.
        data.dataLen = kPeriod * 2;
        // A 1 kHz tone at 48 kHz takes 48 samples a cycle, so sample 12 is the first peak: 8000 on
        // the left and 4000 on the right. The different levels expose swapped channels, and the
        // small constants in the other sources show which one was copied.
        for (u32 n = 0; n < kPeriod; n++) {
            double phase = 2 * M_PI * 1000.0 * n / 48000.0;
            buffers[kMainL][n] = (i16)std::lround(8000 * std::sin(phase));
            buffers[kMainR][n] = (i16)std::lround(4000 * std::sin(phase));
            buffers[kMainC][n] = 1;
            buffers[kAuxL][n] = 300;
            buffers[kAuxR][n] = 400;
            buffers[kCompound][n] = 77;
        }
    }
    bool All(u32 equip, i16 value) const
    {
        for (i16 s : buffers[equip]) {
            if (s != value) {
                return false;
            }
        }
        return true;
    }
    // Reads the source after the call, so it compares with what the HAL left there, not with the
    // pattern the constructor wrote. A case that needs the mix to be non-zero has to check that on
    // its own.
    bool Same(u32 equip, u32 source) const { return buffers[equip] == buffers[source]; }
};

// The flag is true for SOFT_SPK alone, the kind that the case named "with holdOut" expects to
// carry the main mix.
const std::vector<std::pair<const char *, bool>> kAllKinds = {
    {"INNER_SPK", false}, {"LINE_OUT", false}, {"USB_SPK", false}, {"HDMI_OUT0", false},
    {"SOFT_SPK", true},   {"SCO_OUT", false},
};

// A config with all output kinds but a device that is not opened by default, so the tests can call
// AoAdaptProcOutputData themselves with no playback thread involved.
std::string NoDeviceXml()
{
    Device fake;
    fake.pcm = "AUDIO_E_PCM_DEV_MAIN_FAKE";
    fake.backend = 6;
    fake.defaultOpen = false;
    fake.driver = false;
    return ao_test::HalAoXml({fake}, kAllKinds);
}

TEST_F(AoPlayTest, OnePeriodFillsEachOutputKindByItsRules)
{
    Start(NoDeviceXml());
    // A null setUp keeps the defaults that the loop restores. The answer is what
    // AoAdaptProcOutputData returns: 0 for a period that was filled, 1 for a record it refused.
    struct Case {
        const char *name;
        std::function<void(AoPlayTest &)> setUp;
        u32 dataLen;
        u32 answer;
        std::function<void(const Record &)> check;
    } cases[] = {
        {"a record of 766 bytes changes nothing", nullptr, 766, 1,
         [](const Record &r) {
             // Skips the six sources that the constructor filled itself. The other 72 of the 78
             // buffers must still hold the untouched pattern.
             for (u32 e = 0; e < AUD_AO_OUTPUT_EQUIP_NUM; e++) {
                 if (e != kMainL && e != kMainR && e != kMainC && e != kAuxL && e != kAuxR && e != kCompound) {
                     EXPECT_TRUE(r.All(e, Record::kUntouched)) << e;
                 }
             }
             // The refused record must also keep its main mix; silencing it would be a change too.
             EXPECT_FALSE(r.All(kMainL, 0));
         }},
        {"the first second silences the main outputs", [](AoPlayTest &) { Recorder::Get().SetProcTimes(124); }, 768,
         0,
         [](const Record &r) {
             // A period of 384 samples at 48 kHz lasts 8 ms, so 125 periods make a second. The 124
             // set for this case is just inside it, while the loop's usual 1000 is far past it.
             EXPECT_TRUE(r.All(kMainL, 0));
             EXPECT_TRUE(r.All(kMainC, 0));
             EXPECT_TRUE(r.All(kMainR, 0));
         }},
        {"soft speaker with holdOut copies the main mix; speaker selected in auto mode", nullptr, 768, 0,
         [](const Record &r) {
             EXPECT_TRUE(r.Same(kSoftL, kMainL));
             EXPECT_TRUE(r.Same(kSoftR, kMainR));
             EXPECT_TRUE(r.Same(kSpkLLow, kMainL));
             EXPECT_TRUE(r.Same(kSpkRHigh, kMainR));
             // Kinds that are not selected are written with zeros, not skipped: a skipped buffer
             // would still hold 0x5A5A and fail here.
             EXPECT_TRUE(r.All(kUsbL, 0));
             EXPECT_TRUE(r.All(kScoL, 0));
         }},
        {"a switched-off equipment gets zeros",
         [](AoPlayTest &t) {
             // The argument is a pair: equipment number, then on or off. Just the left side is
             // switched off, so the right side shows that switches work per equipment and not per
             // kind.
             u32 arg[2] = {kSoftL, 0};
             EXPECT_EQ(AUD_HAL_OK, AoAdaptCmdControl(AOADAPT_E_CMD_SET_OUTPUT_SWITCH, arg));
             (void)t;
         },
         768, 0,
         [](const Record &r) {
             EXPECT_TRUE(r.All(kSoftL, 0));
             EXPECT_TRUE(r.Same(kSoftR, kMainR));
         }},
        {"auto mode with a USB speaker plays it and silences the speaker",
         [](AoPlayTest &) { AudAoProcAutoOutputModeDevChange(AUD_AO_AUTO_DEV_USB_SPK, 1); }, 768, 0,
         [](const Record &r) {
             // This needs output type 0, the auto mode that the loop sets. The loop also reports
             // the USB speaker as gone before the next case.
             EXPECT_TRUE(r.Same(kUsbL, kMainL));
             EXPECT_TRUE(r.Same(kUsbR, kMainR));
             EXPECT_TRUE(r.All(kSpkLLow, 0));
             EXPECT_TRUE(r.All(kSpkRHigh, 0));
         }},
        {"line out in aux mode", [](AoPlayTest &t) { t.Cmd(AOADAPT_E_CMD_SET_LINEOUT_INSERT, 1), t.Cmd(47, 1); }, 768, 0,
         [](const Record &r) {
             // 300 and 400 are the aux patterns, so this shows both that the main mix was not used
             // and that left and right were not swapped.
             EXPECT_TRUE(r.All(kTrs1L, 300));
             EXPECT_TRUE(r.All(kTrs1R, 400));
         }},
        {"line-out mode 7 writes silence",
         [](AoPlayTest &t) { t.Cmd(AOADAPT_E_CMD_SET_LINEOUT_INSERT, 1), t.Cmd(47, 7); }, 768, 0,
         [](const Record &r) {
             // An inserted line out in this mode is written with zeros. The next case differs:
             // with nothing inserted, the buffer is left alone.
             EXPECT_TRUE(r.All(kTrs1L, 0));
             EXPECT_TRUE(r.All(kTrs1R, 0));
         }},
        {"a line out not inserted is not written", nullptr, 768, 0,
         [](const Record &r) { EXPECT_TRUE(r.All(kTrs1L, Record::kUntouched)); }},
        {"HDMI output type without a plugged port gives zeros",
         [](AoPlayTest &t) { EXPECT_EQ(AUD_HAL_OK, t.Cmd(AOADAPT_E_CMD_SET_OUTPUT_TYPE, 4)); }, 768, 0,
         [](const Record &r) {
             EXPECT_TRUE(r.All(kHdmi1L, 0));
             EXPECT_TRUE(r.All(kHdmi1R, 0));
         }},
        {"HDMI output type with the port plugged copies the main mix",
         [](AoPlayTest &t) {
             // The plug state is written straight into the HAL's state, and before the type
             // command, so the port already counts as plugged when HDMI is chosen.
             t.info_->outPortPlug[AUD_AO_OUTPORT_HDMI1].store(1);
             EXPECT_EQ(AUD_HAL_OK, t.Cmd(AOADAPT_E_CMD_SET_OUTPUT_TYPE, 4));
         },
         768, 0,
         [](const Record &r) {
             EXPECT_TRUE(r.Same(kHdmi1L, kMainL));
             EXPECT_TRUE(r.Same(kHdmi1R, kMainR));
         }},
        {"SCO output type: the speaker bands get the prompt tones",
         [](AoPlayTest &t) { EXPECT_EQ(AUD_HAL_OK, t.Cmd(AOADAPT_E_CMD_SET_OUTPUT_TYPE, 5)); }, 768, 0,
         [](const Record &r) {
             // 77 is the pattern of the compound source, which holds the prompt tones; the main
             // mix goes to the SCO output instead.
             EXPECT_TRUE(r.All(kSpkLLow, 77));
             EXPECT_TRUE(r.All(kSpkRHigh, 77));
             // The SCO data is rate-converted, so it cannot equal a source buffer. Its values are
             // checked in the next test.
             EXPECT_FALSE(r.All(kScoL, 0));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Restores what earlier cases changed, so that their order does not matter. A count of
        // 1000 also gets past the silenced first second.
        Recorder::Get().SetProcTimes(1000);
        ASSERT_EQ(AUD_HAL_OK, Cmd(AOADAPT_E_CMD_SET_OUTPUT_TYPE, 0));
        ASSERT_EQ(AUD_HAL_OK, Cmd(AOADAPT_E_CMD_SET_LINEOUT_INSERT, 0));
        AudAoProcAutoOutputModeDevChange(AUD_AO_AUTO_DEV_USB_SPK, 0);
        info_->outPortPlug[AUD_AO_OUTPORT_HDMI1].store(0);
        info_->spkClear.active.store(0);
        for (u32 e = 0; e < AUD_AO_OUTPUT_EQUIP_NUM; e++) {
            info_->outputSwitch[e].store(1);
        }
        if (c.setUp) {
            c.setUp(*this);
        }
        // Stored again because setUp has run commands since the first store; the period must start
        // with no speaker clear active.
        info_->spkClear.active.store(0);
        Record record;
        record.data.dataLen = c.dataLen;
        // The counter runs on across cases and tests, so the difference is compared, not the
        // value. Just the 766-byte case may raise it.
        const u32 wrongBefore = info_->wrongPorcDataLenCnt.load();
        EXPECT_EQ(c.answer, AoAdaptProcOutputData(&record.data));
        EXPECT_EQ(wrongBefore + (c.dataLen != 768 ? 1u : 0u), info_->wrongPorcDataLenCnt.load());
        c.check(record);
    }
    EXPECT_EQ(1u, AoAdaptProcOutputData(nullptr));
}

TEST_F(AoPlayTest, ScoOutputRepeatsEachConvertedSampleByTheRateFactor)
{
    Start(NoDeviceXml());
    ASSERT_EQ(AUD_HAL_OK, Cmd(AOADAPT_E_CMD_SET_OUTPUT_TYPE, 5));
    // The SCO buffer keeps the 48 kHz rate while the converted audio is slower. Repeating a sample
    // 6 times means 8 kHz, or 64 different samples in 384; 3 times means 16 kHz, or 128.
    struct Case {
        u32 scoSample;
        u32 factor;
    } cases[] = {{0, 6}, {1, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.scoSample);
        ASSERT_EQ(AUD_HAL_OK, AoAdaptSetScoSample(c.scoSample));
        Record record;
        // The same record can be passed again because 384 samples hold exactly eight cycles of the
        // tone, so one period runs into the next without a jump.
        for (int period = 0; period < 3; period++) {  // past the converter's start-up
            ASSERT_EQ(0u, AoAdaptProcOutputData(&record.data));
        }
        const std::vector<i16> &sco = record.buffers[kScoL];
        i32 peak = 0;
        // Both factors divide 384, so i + k stays inside the buffer and no group of repeated
        // samples is cut at its end.
        for (u32 i = 0; i < kPeriod; i += c.factor) {
            for (u32 k = 1; k < c.factor; k++) {
                ASSERT_EQ(sco[i], sco[i + k]) << "sample " << i + k;
            }
            peak = std::max(peak, std::abs((i32)sco[i]));
        }
        // At 8 kHz the tone has just 8 samples a cycle, so a settled period repeats a handful of
        // values. That is why the floor is as low as 4.
        std::set<i16> values(sco.begin(), sco.end());
        EXPECT_GT(values.size(), 4u) << "a 1 kHz tone, not a constant";
        // The mono mix of 8000 and 4000 peaks near 12000 after the low-pass.
        EXPECT_GT(peak, 10000);
        // The bounds rule out the left channel alone, which peaks at 8000, and an averaged mix,
        // which peaks at 6000.
        EXPECT_LT(peak, 13000);
    }
}

TEST_F(AoPlayTest, LineInsSwitchOntoTheMainOutputLists)
{
    // The right side goes to the second list of two or the third of three; with 1 or 4 lists it
    // goes nowhere.
    struct Case {
        u32 count;
        int rightList;  // -1: none
    } cases[] = {{1, -1}, {2, 1}, {3, 2}, {4, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count);
        // Three lists exist whatever the count says, so with a count of 4 the call has no fourth
        // list it could touch.
        std::vector<AcmStMatrixOutportMap> lists(3);
        for (AcmStMatrixOutportMap &list : lists) {
            std::memset(&list, 0, sizeof(list));
            // The ports sit at scattered positions, so the HAL has to find them by port number and
            // not by index. 32 and 38 belong on list 0, 33 and 39 on the right list, and 40 must
            // stay off on lists 1 and 2.
            list.inports[0] = {32, 0};
            list.inports[5] = {33, 0};
            list.inports[179] = {38, 0};
            list.inports[7] = {39, 0};
            list.inports[8] = {40, 0};
        }
        struct {
            AcmStMatrixOutportMap *lists;
        } maps = {lists.data()};
        AoAdaptSetLineInToMainOut(&maps, c.count, 7);
        EXPECT_EQ(1u, lists[0].inports[0].enable);
        EXPECT_EQ(1u, lists[0].inports[179].enable);
        EXPECT_EQ(0u, lists[0].inports[5].enable);
        for (int l = 1; l < 3; l++) {
            u32 on = l == c.rightList ? 1u : 0u;
            EXPECT_EQ(on, lists[l].inports[5].enable) << l;
            EXPECT_EQ(on, lists[l].inports[7].enable) << l;
            EXPECT_EQ(0u, lists[l].inports[0].enable) << l;
            EXPECT_EQ(0u, lists[l].inports[8].enable) << l;
        }
        // Works on the lists that the call above enabled, so a 0 here proves that the flag was
        // cleared and not merely left unset.
        AoAdaptSetLineInToMainOut(&maps, c.count, 0);
        EXPECT_EQ(0u, lists[0].inports[0].enable);
    }
    // These two calls have no result to check: the test is that a null map and a map with null
    // lists are survived.
    AoAdaptSetLineInToMainOut(nullptr, 2, 1);
    struct {
        AcmStMatrixOutportMap *lists;
    } empty = {nullptr};
    AoAdaptSetLineInToMainOut(&empty, 2, 1);
}

TEST_F(AoPlayTest, FillRefDataCopiesTheThreeMainOutputs)
{
    // Writes into the HAL's own output buffers, so this test needs no Start. The values 10, 11 and
    // 12 mark left, centre and right.
    for (u32 e = 0; e < 3; e++) {
        std::fill(AudGetOutputPortData(e), AudGetOutputPortData(e) + kPeriod, (i16)(e + 10));
    }
    std::vector<i16> out(3 * kPeriod, -1);
    // 2304 bytes are 3 outputs of 384 samples of 2 bytes, laid end to end in equipment order. One
    // byte less is refused below, and so is a null buffer even with a length that would be enough.
    EXPECT_EQ(0, AudFillRefData(out.data(), 2304));
    for (u32 e = 0; e < 3; e++) {
        EXPECT_EQ(e + 10, (u32)out[e * kPeriod]);
        EXPECT_EQ(e + 10, (u32)out[e * kPeriod + kPeriod - 1]);
    }
    EXPECT_EQ(-1, AudFillRefData(out.data(), 2303));
    EXPECT_EQ(-1, AudFillRefData(nullptr, 4096));
}

// ---- the engine's filters ----

struct Filters {
    static std::vector<AudAoSplitInit> made;
    static std::vector<void *> deleted;
    static int failCreateAt;  // the n-th creation answers null; -1 none
    static u32 applyAnswer;
    static i16 farrowL[kPeriod];
    static i16 farrowR[kPeriod];
    // The addresses serve as distinct non-null handles and the ints are not read. There are six,
    // so at most six splitters may be created between two Resets.
    static int handles[6];

    static void *Create(const AudAoSplitInit *tables, u32 order)
    {
        // A refused creation does not grow made, so once the failing index is reached each later
        // creation fails as well, until Reset.
        if (order != 128 || (int)made.size() == failCreateAt) {
            return nullptr;
        }
        made.push_back(*tables);
        return &handles[made.size() - 1];
    }
    static u32 Apply(void *, const i16 *in, i16 *low, i16 *high, u32 n)
    {
        for (u32 i = 0; i < n; i++) {
            // The two bands add up to the input even for odd and negative samples: -5 gives -2 and
            // -3. Different formulas let a check tell the low band from the high one.
            low[i] = (i16)(in[i] / 2);
            high[i] = (i16)(in[i] - in[i] / 2);
        }
        // The bands are filled even when the answer is a failure, so silence in that case shows
        // that the HAL dropped them and did not simply find them empty.
        return applyAnswer;
    }
    static void Delete(void *splitter) { deleted.push_back(splitter); }
    static u32 InitFarrow() { return AUD_HAL_OK; }
    // Hands back pointers to static buffers, which stay valid after the call. The opposite
    // constants 9 and -9 tell left from right.
    static u32 Farrow(AudAoFarrowReq *req, u32, u32 *count)
    {
        *req->leftOut = farrowL;
        *req->rightOut = farrowR;
        *count = kPeriod;
        return AUD_HAL_OK;
    }
    // The static state outlives a test, so a test that uses these filters calls this first.
    static void Reset()
    {
        made.clear();
        deleted.clear();
        failCreateAt = -1;
        applyAnswer = AUD_HAL_OK;
        std::fill(farrowL, farrowL + kPeriod, (i16)9);
        std::fill(farrowR, farrowR + kPeriod, (i16)-9);
    }
};
std::vector<AudAoSplitInit> Filters::made;
std::vector<void *> Filters::deleted;
int Filters::failCreateAt = -1;
u32 Filters::applyAnswer = AUD_HAL_OK;
i16 Filters::farrowL[kPeriod];
i16 Filters::farrowR[kPeriod];
int Filters::handles[6];

TEST_F(AoPlayTest, SplittersAndTheFarrowFilterAreTheEngines)
{
    Filters::Reset();
    AudAoCallbackFuncs table = ao_test::EngineCallbacks();
    table.initSplitFunc = Filters::Create;
    table.freqSplitApplyFunc = Filters::Apply;
    table.deleteFreqSplitFunc = Filters::Delete;
    table.initFarrowFilterFunc = Filters::InitFarrow;
    table.farrowFilterFunc = Filters::Farrow;
    // Registered again before Start, because the splitters are created during the bring-up and
    // would otherwise come from the recorder's own callbacks.
    ASSERT_EQ(AUD_HAL_OK, AoAdaptRegCallbackFunc(&table));
    Device fake;
    fake.pcm = "AUDIO_E_PCM_DEV_MAIN_FAKE";
    fake.backend = 6;
    fake.defaultOpen = false;
    fake.driver = false;
    const std::string alg = "split=\"1\" farrowFilter=\"1\" ve=\"0\" spkAns=\"0\" spkFreqSplit=\"1\"";
    Start(ao_test::HalAoXml({fake}, kAllKinds, alg));
    // Six splitters: line-out bass at 200 Hz, speaker at 5 kHz, speaker base at 3 kHz.
    ASSERT_EQ(6u, Filters::made.size());
    const float *forward[6] = {AudGetFreqSplit48KOrder128To200HzHamming(), AudGetFreqSplit48KOrder128To200HzHamming(),
                               AudGetFreqSplit48KOrder128To5KHzHamming(),  AudGetFreqSplit48KOrder128To5KHzHamming(),
                               AudGetFreqSplit48K3KHzHamming(),            AudGetFreqSplit48K3KHzHamming()};
    // Compares the table pointers, not their contents, and in creation order: the splitters come
    // in pairs of the same cut-off.
    for (u32 i = 0; i < 6; i++) {
        EXPECT_EQ(forward[i], Filters::made[i].forward) << i;
        EXPECT_EQ(kPeriod, Filters::made[i].samples) << i;
    }
    EXPECT_EQ(1u, info_->freqSplitReady.load());
    EXPECT_EQ(1u, info_->spkFreqSplitEnable.load());
    EXPECT_EQ(1u, info_->farrowFilterReady.load());

    struct Case {
        const char *name;
        std::function<void(AoPlayTest &)> setUp;
        std::function<void(const Record &)> check;
    } cases[] = {
        {"line-out bass takes the low band",
         [](AoPlayTest &t) { t.Cmd(AOADAPT_E_CMD_SET_LINEOUT_INSERT, 1), t.Cmd(47, 2); },
         [](const Record &r) {
             // Samples 100 and 101 lie away from the zero crossings. Left sample 100 is 8000 times
             // sin 30°, or 4000, so 2000 is expected; a sample such as 96 is 0 and would also
             // match silence.
             EXPECT_EQ(r.buffers[kMainL][100] / 2, r.buffers[kTrs1L][100]);
             EXPECT_EQ(r.buffers[kMainR][101] / 2, r.buffers[kTrs1R][101]);
         }},
        {"a failing split leaves line-out bass silent",
         [](AoPlayTest &t) {
             Filters::applyAnswer = 0xF107;
             t.Cmd(AOADAPT_E_CMD_SET_LINEOUT_INSERT, 1), t.Cmd(47, 2);
         },
         [](const Record &r) { EXPECT_TRUE(r.All(kTrs1L, 0)); }},
        {"the speaker test splits the main mix into the bands",
         [](AoPlayTest &t) { t.Cmd(AOADAPT_E_CMD_SET_AO_MAP_TEST, 1); },
         [](const Record &r) {
             // At sample 100 the left mix is 4000 and its low band 2000; the right mix is 2000 and
             // its high band 1000.
             EXPECT_EQ(r.buffers[kMainL][100] / 2, r.buffers[kSpkLLow][100]);
             EXPECT_EQ(r.buffers[kMainR][100] - r.buffers[kMainR][100] / 2, r.buffers[kSpkRHigh][100]);
             EXPECT_TRUE(r.All(kSoftL, Record::kUntouched)) << "the kinds are not filled";
         }},
        {"HDMI through the Farrow filter",
         [](AoPlayTest &t) {
             t.info_->outPortPlug[AUD_AO_OUTPORT_HDMI1].store(1);
             t.Cmd(AOADAPT_E_CMD_SET_FARROW_ENABLE, 1);
             t.Cmd(AOADAPT_E_CMD_SET_OUTPUT_TYPE, 4);
         },
         [](const Record &r) {
             EXPECT_TRUE(r.All(kHdmi1L, 9));
             EXPECT_TRUE(r.All(kHdmi1R, -9));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the failing case; without it the later cases would see their splits fail too.
        Filters::applyAnswer = AUD_HAL_OK;
        ASSERT_EQ(AUD_HAL_OK, Cmd(AOADAPT_E_CMD_SET_AO_MAP_TEST, 0));
        ASSERT_EQ(AUD_HAL_OK, Cmd(AOADAPT_E_CMD_SET_OUTPUT_TYPE, 0));
        const u32 splits = info_->spkFreqSplitCnt.load();
        const u32 failures = info_->spkFreqSplitFailCnt.load();
        c.setUp(*this);
        Record record;
        ASSERT_EQ(0u, AoAdaptProcOutputData(&record.data));
        c.check(record);
        // The outcome decides which counter must move. The split counters rise by one for the
        // period, although left and right are different inputs and each need their own Apply call.
        if (Filters::applyAnswer != AUD_HAL_OK) {
            EXPECT_EQ(failures + 1, info_->spkFreqSplitFailCnt.load());
        } else if (std::string(c.name).find("HDMI") == std::string::npos) {
            EXPECT_EQ(splits + 1, info_->spkFreqSplitCnt.load());
        } else {
            EXPECT_EQ(1u, info_->farrowFilterCnt.exchange(0));
        }
    }

    // A splitter that cannot be made: those made are deleted and the bring-up fails.
    Filters::Reset();
    // The index counts from zero: creations 0, 1 and 2 succeed and the fourth returns null. Reset
    // ran before the init, so deletions of the first bring-up's splitters are counted from here
    // on.
    Filters::failCreateAt = 3;
    ASSERT_EQ(AUD_HAL_OK, AoAdaptCmdControl(AOADAPT_E_CMD_INIT, nullptr));
    std::string root = ao_test::StageConfig(dir_.path(), ao_test::HalAoXml({fake}, kAllKinds, alg));
    // Calls the command directly because Start insists on success.
    EXPECT_EQ(AUD_HAL_ERR_FAILED, AoAdaptCmdControl(AOADAPT_E_CMD_TERMINAL_TYPE, const_cast<char *>(root.c_str())));
    EXPECT_TRUE(Recorder::Get().Logged("Create Freq Split Failed!"));
    EXPECT_TRUE(Recorder::Get().Logged("AudAOInitAlgorithm Failed! ret<0xf105>"));
    // The six of the first bring-up and the three of this one.
    EXPECT_EQ(9u, Filters::deleted.size());
}

// ---- playback threads on the virtual backend ----

// A virtual output device: its written periods come back to the recorder.
Device VirtualDevice(u32 channels, u32 subChannels, u32 format = 0)
{
    // The fields not set here keep Device's defaults; other tests find such a device under id 11,
    // playing SOFT_SPK.
    Device d;
    d.backend = 6;
    d.channels = channels;
    d.subChannels = subChannels;
    d.format = format;
    return d;
}

// Serves L and R of the soft speaker as constant values.
ao_test::Source Constant(i16 left, i16 right)
{
    // Equipments other than the soft speaker's left get the right value, including those of a
    // second device.
    return [left, right](u32 equip, u64, i16 *buffer, u32 samples) {
        std::fill(buffer, buffer + samples, equip == kSoftL ? left : right);
        return true;
    };
}

// Looks at raw bytes, so it holds for all the sample formats used here. A period without bytes
// counts as silent.
bool Silent(const ao_test::VirtualPeriod &p)
{
    for (u8 b : p.bytes) {
        if (b != 0) {
            return false;
        }
    }
    return true;
}

TEST_F(AoPlayTest, DevicesWriteTheirSubDevicesInTheirFormat)
{
    // The mono mix adds both sides before scaling: 4000 * 4105 / 8192 is 2004.4, giving 2004, or
    // 0x07D4. The negative sum -4001 gives -2004.9 and must become -2004, where rounding down
    // would give -2005. Two samples of 32767 scale to 32838 and are clamped to 32767.
    struct Case {
        const char *name;
        u32 channels;
        u32 subChannels;
        u32 format;
        i16 left;
        i16 right;
        // Bytes are in little-endian order. Wider formats put the 16-bit sample at the top and
        // zeros below: 0x1234 becomes 00 00 34 12 in 32 bits and 00 34 12 in packed 24 bits. The
        // 8-bit format keeps 0x12, and -2, or 0xFFFE, keeps 0xFF.
        std::vector<u8> frame;  // the bytes of one frame after the silent periods
    } cases[] = {
        {"stereo on mono mixes at 4105/8192", 1, 2, 0, 1000, 3000, {0xD4, 0x07}},             // 2004
        {"stereo on mono rounds toward zero", 1, 2, 0, -1000, -3001, {0x2C, 0xF8}},           // -2004
        {"stereo on mono saturates", 1, 2, 0, 32767, 32767, {0xFF, 0x7F}},
        {"16-bit stereo", 2, 2, 0, 0x1234, -2, {0x34, 0x12, 0xFE, 0xFF}},
        {"32-bit stereo", 2, 2, 1, 0x1234, -2, {0, 0, 0x34, 0x12, 0, 0, 0xFE, 0xFF}},
        {"8-bit stereo keeps the high byte", 2, 2, 2, 0x1234, -2, {0x12, 0xFF}},
        {"packed 24-bit stereo", 2, 2, 4, 0x1234, -2, {0, 0x34, 0x12, 0, 0xFE, 0xFF}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Recorder::Get().Clear();
        // The second argument is the size of one sample in bytes, for example 8 / 2 = 4 for 32-bit
        // stereo. Of the 70 periods kept, the first 61 are examined.
        Recorder::Get().KeepPeriods(70, (u32)c.frame.size() / c.channels);
        Recorder::Get().SetSource(Constant(c.left, c.right));
        ASSERT_EQ(AUD_HAL_OK, AoAdaptCmdControl(AOADAPT_E_CMD_INIT, nullptr));
        Start(ao_test::HalAoXml({VirtualDevice(c.channels, c.subChannels, c.format)}));
        ASSERT_TRUE(WaitFor([] { return Recorder::Get().PeriodCount() >= 62; })) << Recorder::Get().Logs();
        // Stops the playback before the periods are read, so the recorder no longer changes while
        // they are compared.
        ASSERT_EQ(AUD_HAL_OK, AoAdaptCmdControl(AOADAPT_E_CMD_UNINIT, nullptr));
        ASSERT_TRUE(WaitFor(NoPlayback));
        std::vector<ao_test::VirtualPeriod> periods = Recorder::Get().Periods();
        for (u32 i = 0; i < 60; i++) {
            ASSERT_TRUE(Silent(periods[i])) << "period " << i << " after the open";
        }
        const ao_test::VirtualPeriod &p = periods[60];
        EXPECT_EQ(c.channels, p.channels);
        ASSERT_EQ(kPeriod, p.samples);
        // The callback hands the raw bytes: compare the first frames.
        for (u32 n = 0; n < 3; n++) {
            for (u32 b = 0; b < c.frame.size(); b++) {
                ASSERT_EQ(c.frame[b], p.bytes[n * c.frame.size() + b]) << "frame " << n << " byte " << b;
            }
        }
    }
}

TEST_F(AoPlayTest, ASleepStateCommandSilencesTheNext51Periods)
{
    Recorder::Get().KeepPeriods(400);
    Recorder::Get().SetSource(Constant(100, 100));
    Start(ao_test::HalAoXml({VirtualDevice(2, 2)}));
    ASSERT_TRUE(WaitFor([] { return Recorder::Get().PeriodCount() >= 70; }));
    // The state was already 0 from SetUp, so it is the command itself that causes the silence and
    // not a change of value.
    ASSERT_EQ(AUD_HAL_OK, Cmd(AOADAPT_E_CMD_SET_SLEEP_STATE, 0));
    const size_t commanded = Recorder::Get().PeriodCount();
    // 60 periods are more than the expected 51, so sound after the silence gets recorded as well.
    ASSERT_TRUE(WaitFor([commanded] { return Recorder::Get().PeriodCount() >= commanded + 60; }));
    std::vector<ao_test::VirtualPeriod> periods = Recorder::Get().Periods();
    // From the open: 60 silent periods, then sound until the command.
    size_t i = 0;
    while (i < periods.size() && Silent(periods[i])) {
        i++;
    }
    EXPECT_EQ(60u, i);
    while (i < periods.size() && !Silent(periods[i])) {
        i++;
    }
    // The count was read after the command returned, so one silent period may already be in it.
    // The silence may therefore start one period before commanded, but no earlier.
    ASSERT_GE(i + 1, commanded);
    size_t silentStart = i;
    while (i < periods.size() && Silent(periods[i])) {
        i++;
    }
    EXPECT_EQ(51u, i - silentStart);
    // Shows that sound came back; otherwise the run of silence might have ended just because the
    // recording did.
    EXPECT_LT(i, periods.size());
}

TEST_F(AoPlayTest, ASecondBringUpLeavesAPlayingDeviceAlone)
{
    Recorder::Get().SetSource(Constant(100, 100));
    const std::string xml = ao_test::HalAoXml({VirtualDevice(2, 2)});
    Start(xml);
    ASSERT_TRUE(WaitFor([] { return Recorder::Get().Served(kSoftL) >= 5; }));
    AudPcmDevInfo *dev = AudGetOutPcmDevInfoById(11);
    // Read before the second Start, which follows without an uninit, so a reopen caused by that
    // bring-up would show as a difference.
    const u32 reopens = dev->reopenCount.load();
    Start(xml);
    EXPECT_TRUE(Recorder::Get().Logged("AO config kept, output devices are playing"));
    EXPECT_EQ(1, ao_test::PlaybackThreads());
    EXPECT_EQ(1u, dev->opened.load());
    EXPECT_EQ(reopens, dev->reopenCount.load());
    // The thread count and the flags could look right on a stalled device; more served periods
    // prove that the thread is still playing.
    const u64 served = Recorder::Get().Served(kSoftL);
    EXPECT_TRUE(WaitFor([served] { return Recorder::Get().Served(kSoftL) >= served + 5; }));
}

TEST_F(AoPlayTest, APeriodBeyondTheBuffersEndsItsThread)
{
    // The first case breaks the sample limit with 4000 samples. In the second, 2000 samples pass
    // that limit, but 2000 * 8 channels * 2 bytes make 32000 bytes, too many for the device
    // buffer.
    struct Case {
        const char *name;
        u32 channels;
        u32 periodSize;
    } cases[] = {
        {"more samples than an equipment buffer", 1, 4000},
        {"more bytes than the device buffer", 8, 2000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Recorder::Get().Clear();
        Recorder::Get().KeepPeriods(10);
        Recorder::Get().SetSource(Constant(100, 100));
        ASSERT_EQ(AUD_HAL_OK, AoAdaptCmdControl(AOADAPT_E_CMD_INIT, nullptr));
        std::string xml = ao_test::HalAoXml({VirtualDevice(c.channels, 2)});
        const std::string from = "period_size=\"384\"";
        // Relies on the config text containing exactly this attribute; if it were missing, find
        // would return npos and replace would throw.
        xml.replace(xml.find(from), from.size(), "period_size=\"" + std::to_string(c.periodSize) + "\"");
        Start(xml);
        // No uninit is sent in this loop before the check: the thread has to stop and close its
        // device by itself, and before it has written a period.
        EXPECT_TRUE(WaitFor([] { return Recorder::Get().Logged("AudOutPlay[SOFT_SPK] stop device id: 11"); }))
            << Recorder::Get().Logs();
        EXPECT_TRUE(Recorder::Get().Logged("SOFT_SPK thread return, ret = 0x1"));
        EXPECT_EQ(0u, Recorder::Get().PeriodCount());
        EXPECT_TRUE(WaitFor(NoPlayback));
        EXPECT_EQ(0u, AudGetOutPcmDevInfoById(11)->opened.load());
    }
}

TEST_F(AoPlayTest, TheDriverDrivesTheEngineByFrameLength)
{
    // A period lasts 8 ms, so five periods are 40 ms: four frames of 10 ms or five of 8 ms. A
    // length of 0 turns the driving off.
    struct Case {
        u32 frameMs;
        u32 drivesPer5;
    } cases[] = {{10, 4}, {8, 5}, {0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.frameMs);
        Recorder::Get().Clear();
        Recorder::Get().KeepPeriods(0);
        Recorder::Get().SetSource(Constant(1, 1));
        ASSERT_EQ(AUD_HAL_OK, AoAdaptCmdControl(AOADAPT_E_CMD_INIT, nullptr));
        // Set after the init and before Start, so that the first period already counts towards the
        // drives.
        ASSERT_EQ(AUD_HAL_OK, Cmd(AOADAPT_E_CMD_SET_FRAME_LEN, c.frameMs));
        Start(ao_test::HalAoXml({VirtualDevice(2, 2)}));
        // Drives happen on the device thread before its write; the
        // recorder's served count is the period count of equipment 40.
        ASSERT_TRUE(WaitFor([] { return Recorder::Get().Served(kSoftL) >= 30; }));
        ASSERT_EQ(AUD_HAL_OK, AoAdaptCmdControl(AOADAPT_E_CMD_UNINIT, nullptr));
        ASSERT_TRUE(WaitFor(NoPlayback));
        // Both counts are read after the threads have ended, so they belong to the same set of
        // periods.
        u64 periods = Recorder::Get().Served(kSoftL);
        u64 drives = Recorder::Get().Drives();
        // Whole groups of five periods give exactly their drives; the rest at most five more.
        EXPECT_GE(drives, periods / 5 * c.drivesPer5) << periods;
        // With 32 periods at 10 ms there are 6 whole groups, so between 24 and 29 drives are
        // accepted.
        EXPECT_LE(drives, periods / 5 * c.drivesPer5 + (c.drivesPer5 != 0 ? 5u : 0u)) << periods;
        // The HAL's own counter must agree with the recorder's. The exchange sets it to zero for
        // the next case.
        EXPECT_EQ(drives, info_->driveAOCnt.exchange(0));
    }

    // Periods played without a frame length are not driven later in a burst.
    Recorder::Get().Clear();
    Recorder::Get().SetSource(Constant(1, 1));
    ASSERT_EQ(AUD_HAL_OK, AoAdaptCmdControl(AOADAPT_E_CMD_INIT, nullptr));
    ASSERT_EQ(AUD_HAL_OK, Cmd(AOADAPT_E_CMD_SET_FRAME_LEN, 0));
    Start(ao_test::HalAoXml({VirtualDevice(2, 2)}));
    ASSERT_TRUE(WaitFor([] { return Recorder::Get().Served(kSoftL) >= 20; }));
    EXPECT_EQ(0u, Recorder::Get().Drives());
    ASSERT_EQ(AUD_HAL_OK, Cmd(AOADAPT_E_CMD_SET_FRAME_LEN, 10));
    const u64 from = Recorder::Get().Served(kSoftL);
    ASSERT_TRUE(WaitFor([from] { return Recorder::Get().Served(kSoftL) >= from + 10; }));
    // The 20 or more periods played before the command are worth at least 160 ms, or 16 frames of
    // 10 ms. Catching up on them would break this bound of one drive a period. The extra one
    // allows for a period played between the command and the reading of from.
    EXPECT_LE(Recorder::Get().Drives(), (Recorder::Get().Served(kSoftL) - from) + 1);
}

TEST_F(AoPlayTest, OnlyTheDoviOutputReportsItsStreamActivity)
{
    Device dovi = VirtualDevice(2, 2);
    dovi.pcm = "AUDIO_E_PCM_DEV_DOVI_OUT";
    dovi.monitorType = "AUDIO_PORT_DOVI";
    dovi.outPort = "AUDIO_OUTPORT_DOVI";
    dovi.equip = "AUD_OUTPUT_E_HDMI1_L"; // each device its own equipments
    dovi.driver = false;
    // Plays at the same time as the DOVI device, so the check below also covers an output that
    // must not report.
    Device soft = VirtualDevice(2, 2);
    Recorder::Get().SetSource(Constant(5, 5));
    Start(ao_test::HalAoXml({dovi, soft}));
    // The first number is the port and the last tells whether the stream is active; the closing
    // report differs from this one just in that last 0.
    const ao_test::Call on{17, 1, 1};
    ASSERT_TRUE(WaitFor([&] {
        for (const ao_test::Call &call : Recorder::Get().Ports()) {
            if (call == on) {
                return true;
            }
        }
        return false;
    })) << Recorder::Get().Logs();
    // The report that the stream is gone comes from the stopping thread, so the calls are read
    // again once no thread is left.
    ASSERT_EQ(AUD_HAL_OK, AoAdaptCmdControl(AOADAPT_E_CMD_UNINIT, nullptr));
    ASSERT_TRUE(WaitFor(NoPlayback));
    std::vector<ao_test::Call> ports = Recorder::Get().Ports();
    for (const ao_test::Call &call : ports) {
        EXPECT_EQ(17u, call.a) << "only the DOVI port reports";
    }
    EXPECT_EQ((ao_test::Call{17, 1, 0}), ports.back()) << "the stopping thread reports the stream gone";
}

TEST_F(AoPlayTest, WriteErrorsReopenAllOutputsAtMostEvery100Seconds)
{
    Device failing = VirtualDevice(2, 2);
    failing.backend = kScriptedType;
    Recorder::Get().SetSource(Constant(5, 5));
    // Set before Start so that the first reopen is dated 5000, the base for the limits tested
    // below.
    g_seconds.store(5000);
    Start(ao_test::HalAoXml({failing}));
    AudPcmDevInfo *dev = AudGetOutPcmDevInfoById(11);
    ASSERT_TRUE(WaitFor([this] { return info_->pcmDeviceReopenTimes.load() == 1; })) << Recorder::Get().Logs();
    EXPECT_TRUE(Recorder::Get().Logged("All Pcm Device ReOpen! PcmReopenTimes[1]"));
    EXPECT_TRUE(Recorder::Get().Logged("Pcm Device ReOpen! ID[11]"));
    // Further bursts within 100 seconds reopen nothing.
    ASSERT_TRUE(WaitFor([dev] { return dev->reopenCount.load() >= 1 && dev->opened.load() != 0; }));
    const u32 errors = Recorder::Get().LogCount("pcm_write return error");
    ASSERT_TRUE(WaitFor([errors] { return Recorder::Get().LogCount("pcm_write return error") >= errors + 8; }));
    // Exactly 100 seconds after the first reopen is still too early; the second one comes at 5101,
    // when more than 100 have passed.
    g_seconds.store(5100);
    const u32 more = Recorder::Get().LogCount("pcm_write return error");
    ASSERT_TRUE(WaitFor([more] { return Recorder::Get().LogCount("pcm_write return error") >= more + 4; }));
    // Checked after failures at both 5000 and 5100, so it covers a burst right after the reopen as
    // well as one on the limit.
    EXPECT_EQ(1u, info_->pcmDeviceReopenTimes.load());
    g_seconds.store(5101);
    ASSERT_TRUE(WaitFor([this] { return info_->pcmDeviceReopenTimes.load() == 2; }));
    // The time of the latest reopen is stored, so the next wait counts from 5101 and not from the
    // first reopen.
    EXPECT_EQ(5101u, info_->pcmReOpenSecTime.load());
}

}  // namespace
