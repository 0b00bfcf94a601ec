// The APA adapter inside the running 3A task with the stand-in 3A library:
// channel selection and the instance, the beam gain levels, the delay
// estimator of a SOFT_MIC configuration, the coefficient file across a
// restart, the beamforming kernel's checks and the howl report.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>

#include "apa_lib.h"
#include "aud_audio_cap.h"
#include "aud_fence.h"
#include "aud_apa_test_support.h"
#include "aud_xml_cfg.h"
#include "aud_apa_dbg.h"
#include "auds_ai_bf.h"
#include "auds_aitask_info.h"
#include "auds_beamform.h"
#include "om_cust_util.h"

namespace {

using apatest::ApaTask;
using audmsgtest::EngineTask;
using audmsgtest::InEngineProcess;

// One configured channel. The source serves as echoId and gainType alike, and the fields not set
// here stay 0. Work mode 0 is the one AudApaCheckMicStatus(0) selects for, so an item with another
// work mode is left out.
AudApaItem Item(u32 source, u32 workMode = 0)
{
    AudApaItem it = {};
    it.echoId = source;
    it.workMode = workMode;
    it.trs3a = AUD_APA_ANY_TRS3A;
    it.gainType = source;
    return it;
}

AudApaChnManage &Chn()
{
    return *AudsGetApaChnManage();
}

// The filters of the instance's channel 0, read with command 21.
struct Filters {
    std::vector<u8> a = std::vector<u8>(APA_FIR_BYTES), b = std::vector<u8>(APA_FIR_BYTES);
    u32 delay = 0;
};

Filters ReadBack()
{
    Filters f;
    // A copy of the live status record: the filter pointers set below lead to local arrays and
    // must not stay behind in the shared one. With firCount 1 the first entry of pa and pb is
    // used; the other entries are null.
    ApaStatusInfo st = *AudsGetApaStatus();
    u8 *pa[APA_FIR_MAX] = {f.a.data()};
    u8 *pb[APA_FIR_MAX] = {f.b.data()};
    st.firCount = 1;
    st.firSize = APA_FIR_BYTES;
    st.firA = pa;
    st.firB = pb;
    EXPECT_EQ(0u, ApaPreControl(Chn().apaHandle, APA_CMD_GET_FILTER, &st));
    f.delay = st.firReadDelay;
    return f;
}

// The SAVE_FIR_PARAM requests AUDCTRL has got (a sentinel through its
// queue first, so that all sent before have arrived).
size_t SaveRequests(EngineTask &ctrl)
{
    (void)ctrl.Drain();
    // All() still holds the messages drained earlier, so the count runs over the whole life of
    // ctrl; callers must compare with the total, not with what is new.
    size_t n = 0;
    for (const audmsgtest::Got &g : ctrl.All()) {
        n += g.msg.msgId == SAVE_FIR_PARAM ? 1 : 0;
    }
    return n;
}

std::string FileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct SelectCase {
    const char *what;
    std::vector<AudApaItem> items;
    // Runs with the items configured but no channel open yet, so a case can change the
    // configuration words first, as the USB case does.
    std::function<void(ApaTask &)> check;
};

TEST(AudApaAdapterTest, SelectionInstanceAndGains)
{
    // One channel more than an instance takes: 15 selected leave apaHandle null, and once the last
    // one changes its work mode the remaining 14 get an instance.
    std::vector<AudApaItem> fifteen(15, Item(AUD_APA_CAP_SLOT_MIC1));
    std::vector<AudApaItem> softFirst = {Item(AUD_APA_SLOT_SOFT_MIC), Item(AUD_APA_CAP_SLOT_MIC1)};
    const SelectCase cases[] = {
        {"15 selected channels make no instance until one goes", fifteen,
         [](ApaTask &task) {
             task.OpenChannel();
             EXPECT_EQ(15u, Chn().chnNum);
             EXPECT_EQ(nullptr, Chn().apaHandle);
             u32 n = 0;
             AudApaChnCfg *cfg = AudApaGetChnCfg(&n);
             ASSERT_EQ(15u, n);
             cfg[14].word[AUD_APA_W_WORK_MODE] = 1;  // no longer selected in mono
             AudApaCheckMicStatus(0);
             EXPECT_EQ(14u, Chn().chnNum);
             EXPECT_NE(nullptr, Chn().apaHandle);
             EXPECT_EQ(14u, AudsGetApaStatus()->chnNum);
             EXPECT_EQ(1u, AudsGetApaWorkStatus());
         }},
        {"a SOFT_MIC first channel switches the delay estimator off at each creation", softFirst,
         [](ApaTask &task) {
             task.OpenChannel();
             ASSERT_NE(nullptr, Chn().apaHandle);
             EXPECT_EQ(2u, Chn().chnNum);
             EXPECT_EQ(0u, AudsGetApaStatus()->delayEstSwitch);
             // Set to 1 by hand so that the 0 found below can come only from the second creation.
             AudsGetApaStatus()->delayEstSwitch = 1;
             u32 n = 0;
             AudApaChnCfg *cfg = AudApaGetChnCfg(&n);
             cfg[1].word[AUD_APA_W_WORK_MODE] = 1;  // the selection changes: a new instance
             AudApaCheckMicStatus(0);
             ASSERT_NE(nullptr, Chn().apaHandle);
             EXPECT_EQ(1u, Chn().chnNum);
             EXPECT_EQ(0u, AudsGetApaStatus()->delayEstSwitch) << "again at the second creation";
         }},
        {"no channel of the work mode: none selected", {Item(AUD_APA_CAP_SLOT_MIC1, 1)},
         [](ApaTask &task) {
             task.OpenChannel();
             EXPECT_EQ(0u, Chn().chnNum);
             EXPECT_EQ(nullptr, Chn().apaHandle);
         }},
        {"a USB microphone channel follows its link", {Item(AUD_APA_SLOT_USB_MIC1), Item(AUD_APA_CAP_SLOT_MIC1)},
         [](ApaTask &task) {
             u32 n = 0;
             AudApaChnCfg *cfg = AudApaGetChnCfg(&n);
             cfg[0].word[AUD_APA_W_USB_MIC] = 1;
             task.OpenChannel();
             EXPECT_EQ(1u, Chn().chnNum) << "USB microphone 1 not linked";
             EXPECT_EQ(&cfg[1], Chn().curList[0]);
             // The link flag and the number of USB microphones are set together. After that the
             // choice turns round: cfg[0] alone is selected, and cfg[1], selected until now, is
             // taken out.
             AudsGetApaInfo()->usbMicLink[0] = 1;
             AudsGetApaInfo()->usbMicNum = 1;
             AudApaCheckMicStatus(0);
             ASSERT_EQ(1u, Chn().chnNum) << "a present USB microphone takes the others out";
             EXPECT_EQ(&cfg[0], Chn().curList[0]);
         }},
        {"microphone-array gains and the beam with an array", {Item(0), Item(10), Item(11), Item(12)},
         [](ApaTask &task) {
             task.OpenChannel();
             ASSERT_EQ(4u, Chn().chnNum);
             const ApaStatusInfo &st = *AudsGetApaStatus();
             // 1.995262 is 10^(6/20), the factor for 6 dB. Index 1 is the channel of source 10,
             // the second item.
             EXPECT_FLOAT_EQ(1.995262f, st.micGain[1]);
             EXPECT_EQ(1u, st.micDisable[0]) << "beam 0's capture channel is disabled";
             // The beam's run, then the array's group of three.
             EXPECT_EQ(2u, st.ansGroupNum);
             // Groups are runs of neighbouring channels: source 0 alone makes group 0 with 1
             // channel, sources 10, 11 and 12 make group 1 with 3. enhanceNoise is indexed by the
             // group, not by the channel.
             EXPECT_EQ(1u, st.ansGroupChn[0]);
             EXPECT_EQ(0u, st.enhanceNoise[0]);
             EXPECT_EQ(3u, st.ansGroupChn[1]);
             EXPECT_EQ(1u, st.enhanceNoise[1]);
         }},
    };
    for (const SelectCase &c : cases) {
        SCOPED_TRACE(c.what);
        InEngineProcess([&] {
            ApaTask task(nuvi::testing::BuildLibDir(), nullptr, c.items);
            c.check(task);
        });
    }
}

TEST(AudApaAdapterTest, BeamGainLevels)
{
    struct Level {
        u32 level;
        float gain;
        bool notMapped;
    };
    // Each level has its fixed gain, which no plain dB formula matches: 6 and 12 give the round 2
    // and 4, where 10^(level/20) would give 1.9953 and 3.9811. A level without a gain of its own
    // gives 1. Level 3 has to stay last, because the log is kept over the loop and its line would
    // be counted again for a level after it.
    const Level levels[] = {{0, 1.0f, false}, {6, 2.0f, false}, {9, 2.81838f, false}, {12, 4.0f, false},
                            {3, 1.0f, true}};
    InEngineProcess([&] {
        audmsgtest::LogRecorder log;
        for (const Level &l : levels) {
            AudmGetSysXmlInfo()->beamForm.beamGain = l.level;
            EXPECT_FLOAT_EQ(l.gain, AudioApaGetBeamGain()) << l.level;
            EXPECT_EQ(l.notMapped ? 1u : 0u,
                      log.Matching("[AudioApaGetBeamGain]beamGain Cfg level not mapped.").size())
                << l.level;
        }
    });
}

// MCSE runs only while slot 10 of the current capability record is on:
// the configured byte makes the slot, MSG_SET_AUDIO_CAP turns it off and on.
// A normal channel and an MCSE channel: the MCSE flag picks the second.
TEST(AudApaAdapterTest, McseFollowsTheCapabilitySlot)
{
    struct McseCase {
        const char *what;
        u8 configured;               // the APA configuration's MCSE byte
        std::vector<u64> slotSets;   // MSG_SET_AUDIO_CAP values for slot 10, in order
        u32 mcse;                    // the MCSE flag after the last check
    };
    // The configured byte limits what the switch can do: with 0 configured a switch-on has no
    // effect; with 1 the last value sent decides.
    const McseCase cases[] = {
        {"configured: on", 1, {}, 1},
        {"configured, switched off", 1, {0}, 0},
        {"configured, switched off and on again", 1, {0, 1}, 1},
        {"not configured: a switch-on leaves it off", 0, {1}, 0},
    };
    for (const McseCase &c : cases) {
        SCOPED_TRACE(c.what);
        InEngineProcess([&] {
            // Set before AudAMInitAudioCap, which makes slot 10 from it.
            AudmGetApaCfgInfo()->mcseSwitch = c.configured;
            AudAMInitAudioCap();
            AudApaItem mcse = Item(AUD_APA_CAP_SLOT_MIC1);
            // This flag is the only difference between the two channels, so the entry found in
            // curList[0] shows which way the selection went.
            mcse.mcse = 1;
            ApaTask task(nuvi::testing::BuildLibDir(), nullptr, {Item(AUD_APA_CAP_SLOT_MIC1), mcse});
            // The AI denoise and dereverberation on (the task's start set them from the XML).
            AudApaInfo &info = *AudsGetApaInfo();
            // Stored atomically because the 3A task is already running and may read these flags at
            // the same time. The stores come after the task's start, which sets the flags itself,
            // and before OpenChannel.
            __atomic_store_n(&info.aidnsEnable, static_cast<u8>(1), __ATOMIC_RELAXED);
            __atomic_store_n(&info.aidrbEnable, static_cast<u8>(1), __ATOMIC_RELAXED);
            task.OpenChannel();
            ASSERT_NE(nullptr, Chn().apaHandle);
            EXPECT_EQ(c.configured, Chn().mcseOn) << "before any switch";
            for (u64 on : c.slotSets) {
                AudioMsg msg = audmsgtest::Plain(MSG_SET_AUDIO_CAP, AUD_CAP_MCSE, on);
                AudAMSetAudioCap(&msg);
                // The message changes the capability record; mcseOn and the selected channel
                // follow at this check.
                AudApaCheckMicStatus(0);
            }
            EXPECT_EQ(c.mcse, Chn().mcseOn);
            EXPECT_EQ(c.mcse != 0 ? &McseCallBack : nullptr, AudsGetApaStatus()->postProc);
            u32 n = 0;
            AudApaChnCfg *cfg = AudApaGetChnCfg(&n);
            ASSERT_EQ(2u, n);
            ASSERT_EQ(1u, Chn().chnNum);
            EXPECT_EQ(&cfg[c.mcse != 0 ? 1 : 0], Chn().curList[0]);
            EXPECT_NE(nullptr, Chn().apaHandle);
        });
    }
}

// A change of the fence capability limit goes into slot 1 of the current
// capability record and is reported to the master control; no change, no
// report.
TEST(AudApaAdapterTest, FenceLimitChangesAreReportedInSlotOne)
{
    InEngineProcess([] {
        // Made before the 3A task, so that a report sent while the task starts would be recorded
        // too.
        EngineTask master("AUDMCTRL");
        AudAMInitAudioCap();
        ApaTask task(nuvi::testing::BuildLibDir());
        task.OpenChannel();
        // The capability reports the master got since the last call.
        size_t seen = 0;
        // Returns the reports that are new since the last call. All() keeps growing, so seen,
        // captured by reference, remembers how far it was read; the sentinels that Drain leaves in
        // the list are skipped.
        auto reports = [&] {
            (void)master.Drain();
            const std::vector<audmsgtest::Got> all = master.All();
            std::vector<audmsgtest::Got> out;
            for (; seen < all.size(); seen++) {
                if (all[seen].msg.msgId != audmsgtest::kSentinelId) {
                    out.push_back(all[seen]);
                }
            }
            return out;
        };
        EXPECT_TRUE(reports().empty()) << "the limit is 0 as kept";
        struct Step {
            const char *what;
            std::function<void()> change;
            const char *line;  // the operation-log line, or null for no change
            u32 limit;
        };
        // The steps build on each other and must stay in this order: the limit goes 0, 1, 1, 0.
        // The last step leaves the fence offered and switched on, so the USB microphone alone
        // brings the limit down.
        const Step steps[] = {
            {"the fence offered and switched on",
             [] {
                 __atomic_store_n(&g_stFenceInfo.deviceFenceCap, 1u, __ATOMIC_RELAXED);
                 __atomic_store_n(&g_stFenceInfo.switchFenceEnable, 1u, __ATOMIC_RELAXED);
             },
             "FENCE CAP SWITCH old: 0, cur: 1", 1},
            {"nothing changed", [] {}, nullptr, 1},
            {"a USB microphone", [] { __atomic_store_n(&AudsGetApaInfo()->usbMicNum, 1u, __ATOMIC_RELAXED); },
             "FENCE CAP SWITCH old: 1, cur: 0", 0},
        };
        for (const Step &st : steps) {
            SCOPED_TRACE(st.what);
            // The 7 is a mark: a report sets the count back to 0, and a 7 still there means that
            // nothing was reported.
            __atomic_store_n(&g_stFenceInfo.reportCount, 7u, __ATOMIC_RELAXED);
            st.change();
            AudApaCheckMicStatus(0);
            const std::vector<audmsgtest::Got> got = reports();
            EXPECT_EQ(st.limit, AudAMGetAudioCap()->slot[AUD_CAP_FENCE]);
            if (st.line == nullptr) {
                EXPECT_TRUE(got.empty());
                EXPECT_EQ(7u, __atomic_load_n(&g_stFenceInfo.reportCount, __ATOMIC_RELAXED));
                continue;
            }
            // The operation line and its copy in the debug log.
            EXPECT_EQ(2u, task.Log().Matching(st.line).size());
            EXPECT_EQ(0u, __atomic_load_n(&g_stFenceInfo.reportCount, __ATOMIC_RELAXED));
            ASSERT_EQ(1u, got.size());
            EXPECT_EQ(MSG_AUDIO_CAP, got[0].msg.msgId);
            AudAudioCap cap = {};
            // The message carries the whole capability record as bytes. Its size is asserted
            // before the copy, so a shorter message cannot be read past its end.
            ASSERT_EQ(sizeof(cap), got[0].data.size());
            memcpy(&cap, got[0].data.data(), sizeof(cap));
            EXPECT_EQ(st.limit, cap.slot[AUD_CAP_FENCE]);
            EXPECT_EQ(AudAMGetCfgAudioCap()->slot[AUD_CAP_WATERMARK], cap.slot[AUD_CAP_WATERMARK])
                << "the rest of the current record";
        }
    });
}

// Filters saved, the engine restarted with the same configuration: the new
// instance gets them (command 22) and reads them back equal (command 21); a
// file of another size is ignored; without the update tag no save within
// 300 s.
TEST(AudApaCoefFileTest, SavedFiltersComeBackAfterARestart)
{
    // Made outside the engine process and kept through all three starts of the task; the file in
    // it is what passes from one to the next.
    nuvi::testing::TempDir root;
    const std::string file = root.path() + "/maecinfo";
    InEngineProcess([&] {
        // Must come before the first ApaTask: its start already tries to read the file, as the log
        // line checked right after it shows.
        ASSERT_EQ(0u, NuviOmCustUtilSetCfgPath(root.path().c_str(), static_cast<u32>(root.path().size())));
        ASSERT_NE(nullptr, AudLoadConfigXmlPath());
        Filters saved;
        {
            ApaTask task(nuvi::testing::BuildLibDir());
            EXPECT_EQ(1u, task.Log().Matching("Read Apa Params Failed").size()) << "no file yet";
            task.OpenChannel();
            ASSERT_NE(nullptr, Chn().apaHandle);
            size_t driven = 0;
            std::vector<i16> mic(AUD_APA_SAMPLE_NUM), ref(AUD_APA_SAMPLE_NUM);
            for (u32 f = 0; f < 50; f++) {
                for (u32 i = 0; i < mic.size(); i++) {
                    // A repeatable test signal: ref lies between -4000 and 199 * 40 - 4000 = 3960,
                    // and mic is a third of it, like an echo. f * 7 shifts the pattern so that
                    // successive frames differ.
                    ref[i] = static_cast<i16>(((i * 31 + f * 7) % 200) * 40 - 4000);
                    mic[i] = static_cast<i16>(ref[i] / 3);
                }
                (void)apatest::RunFrame(task, mic.data(), ref.data(), driven);
            }
            task.Fence();
            EXPECT_EQ(0u, SaveRequests(task.Ctrl())) << "the first check started the 300 s";
            // The function returns 0 whether or not it asks for a save, so only the messages at
            // AUDCTRL tell. Of the three calls here, the one after AudUpdateFirTag sends a
            // request, because the tag lifts the 300 s wait for one save.
            EXPECT_EQ(0u, AudWriteApaFirParams());
            EXPECT_EQ(0u, SaveRequests(task.Ctrl())) << "no save within 300 s";
            AudUpdateFirTag();
            EXPECT_EQ(0u, AudWriteApaFirParams());
            EXPECT_EQ(1u, SaveRequests(task.Ctrl()));
            EXPECT_EQ(0u, AudWriteApaFirParams());
            EXPECT_EQ(1u, SaveRequests(task.Ctrl())) << "the tag is cleared by the save";
            // The recording AUDCTRL does not act on its messages, so the test has to write the
            // file itself.
            AudSaveFirParams();  // as the control task does on SAVE_FIR_PARAM
            // The test drives no frame between the save and this read, so the file and the library
            // must hold the same filters.
            saved = ReadBack();
            ApaFilterState head;
            memcpy(&head, saved.a.data(), sizeof(head));
            EXPECT_EQ(APA_FILTER_MAGIC, head.magic);
            EXPECT_EQ(50u, head.frames);
        }
        const std::string bytes = FileBytes(file);
        // Two records, one for each configured channel. In a record filter A starts after 4 bytes,
        // and filter B one block after filter A.
        ASSERT_EQ(2u * AUD_APA_FIR_RECORD_BYTES, bytes.size());
        EXPECT_EQ(0, memcmp(bytes.data() + 4, saved.a.data(), APA_FIR_BYTES)) << "record 0, filter A";
        EXPECT_EQ(0, memcmp(bytes.data() + 4 + AUD_APA_FIR_BLOCK_BYTES, saved.b.data(), APA_FIR_BYTES));
        struct stat sb = {};
        EXPECT_NE(0, stat((file + ".tmp").c_str(), &sb)) << "no temporary file left";
        {
            ApaTask task(nuvi::testing::BuildLibDir());
            EXPECT_TRUE(task.Log().Matching("Read Apa Params Failed").empty());
            u32 n = 0;
            const AudApaChnCfg *cfg = AudApaGetChnCfg(&n);
            ASSERT_EQ(2u, n);
            // The filters are in the configuration as soon as the task has started; the library
            // gets them when OpenChannel makes the instance.
            EXPECT_EQ(0, memcmp(cfg[0].firA, saved.a.data(), APA_FIR_BYTES));
            task.OpenChannel();
            ASSERT_NE(nullptr, Chn().apaHandle);
            const Filters back = ReadBack();
            EXPECT_EQ(saved.a, back.a) << "loaded with 22, read back with 21";
            EXPECT_EQ(saved.b, back.b);
        }
        // A file of another size is ignored: the filters start from zero.
        {
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            // One record in place of two gives a file of half the expected size with valid
            // content, so it is the size that gets it refused. The enclosing block closes the file
            // before the next task reads it.
            out.write(bytes.data(), AUD_APA_FIR_RECORD_BYTES);
        }
        {
            ApaTask task(nuvi::testing::BuildLibDir());
            EXPECT_EQ(1u, task.Log().Matching("Read Apa Params Failed").size());
            u32 n = 0;
            const AudApaChnCfg *cfg = AudApaGetChnCfg(&n);
            ASSERT_EQ(2u, n);
            const std::vector<u8> zero(APA_FIR_BYTES);
            EXPECT_EQ(0, memcmp(cfg[0].firA, zero.data(), APA_FIR_BYTES));
            EXPECT_EQ(0u, cfg[0].firDelay);
        }
    });
}

TEST(AudBeamformTest, KernelChecks)
{
    InEngineProcess([] {
        audmsgtest::LogRecorder log;
        AudBeamFormCfg &cfg = AudmGetSysXmlInfo()->beamForm;
        cfg.micnum = 2;
        cfg.beamout = 2;
        // With this mode the init succeeds without a kernel; with mode 0 it asks for one and
        // fails. The copying checked at the end runs after that failed init.
        cfg.dsamode = AUD_BF_MODE_NO_DSA;
        EXPECT_EQ(0u, AudBeamformInit(nullptr, 0)) << "mode 100 needs no kernel";
        cfg.dsamode = 0;
        EXPECT_EQ(1u, AudBeamformInit(nullptr, 0)) << "this build has no DSA kernel";
        EXPECT_EQ(1u, log.Matching("[AudBeamformInit]Malloc Mem For Dsa Failed!").size());

        static i32 mic[2][AUD_BF_SAMPLES], beam[2][AUD_BF_SAMPLES], ref[2][AUD_BF_SAMPLES];
        for (u32 i = 0; i < AUD_BF_SAMPLES; i++) {
            // One input rises and the other falls, so copies of the two can be told apart; the 7
            // in the outputs shows any write by a refused call.
            mic[0][i] = static_cast<i32>(i);
            mic[1][i] = -static_cast<i32>(i);
            beam[0][i] = beam[1][i] = ref[0][i] = ref[1][i] = 7;
        }
        i32 *const mics[] = {mic[0], mic[1]};
        i32 *const beams[] = {beam[0], beam[1]};
        i32 *const refs[] = {ref[0], ref[1]};
        // One sample short of the 8 ms frame of 48000 * 0.008 = 384. The call must be refused
        // before it writes, with the outputs still 7.
        EXPECT_EQ(0xef001u, AudProDsaBeamform(mics, beams, refs, 383));
        EXPECT_EQ(1u, log.Matching("Bad Sample Num, Only Support 48k 8ms, ulSamples[383]").size());
        for (u32 i = 0; i < AUD_BF_SAMPLES; i++) {
            ASSERT_EQ(7, beam[0][i]);
            ASSERT_EQ(7, ref[1][i]);
        }
        i32 *const missing[] = {mic[0], nullptr};
        EXPECT_EQ(0xef001u, AudProDsaBeamform(missing, beams, refs, AUD_BF_SAMPLES));
        EXPECT_EQ(1u, log.Matching("Invalid Beam In Data, i[1]").size());
        // Without the kernel the beams are copies of the inputs.
        EXPECT_EQ(0u, AudProDsaBeamform(mics, beams, refs, AUD_BF_SAMPLES));
        // Beams and references are both filled from the inputs by index: 100 comes from
        // mic[0][100], and -100 from mic[1][100].
        EXPECT_EQ(100, beam[0][100]);
        EXPECT_EQ(-100, ref[1][100]);
    });
}

// Twelve howl flags within the last 64 blocks send MSG_IS_HOWL once.
TEST(AudApaHowlTest, TwelveFlagsIn64BlocksReportOnce)
{
    InEngineProcess([] {
        EngineTask master("AUDMCTRL");
        AudApaHowlInfo &howl = AudsGetApaInfo()->howl;
        memset(&howl, 0, sizeof(howl));
        // Eleven flags spread over 64 blocks, and a flag 64 blocks back that
        // has left the history: no report.
        AudApaHowlDetect(1);
        // The first flag and these 63 blocks fill the history. The next 64 blocks push that flag
        // out again; a sum that only ever grew would show 12 and not 11.
        for (u32 b = 0; b < 63; b++) {
            AudApaHowlDetect(0);
        }
        for (u32 b = 0; b < 64; b++) {
            // The flags fall on b = 1, 7, ..., 61. Block 0 carries none, which matters for the
            // next call: it drops block 0 and adds a flag, so the sum goes from 11 to 12. Were
            // block 0 flagged, the sum would stay at 11.
            AudApaHowlDetect(b % 6 == 1 ? 1 : 0);  // 11 flags
        }
        EXPECT_EQ(11u, howl.sum);
        EXPECT_EQ(0u, howl.HowlNotified);
        AudApaHowlDetect(1);
        EXPECT_EQ(12u, howl.sum);
        ASSERT_TRUE(master.WaitCount(1));
        // The sum stays at 12 or more through these 20 blocks, yet the report must not be repeated
        // while that lasts.
        for (u32 b = 0; b < 20; b++) {
            AudApaHowlDetect(1);
        }
        EXPECT_EQ(1u, howl.HowlReportCnt);
        const std::vector<audmsgtest::Got> got = master.Drain();
        ASSERT_EQ(1u, got.size());
        EXPECT_EQ(MSG_IS_HOWL, got[0].msg.msgId);
        EXPECT_EQ(1u, got[0].msg.sdwParam1);
    });
}

}  // namespace

namespace {

struct DbgCase {
    const char *what;
    std::function<i32(u32, char **, u32, u32)> command;
    std::vector<std::string> args;
    bool withChannel;  // the 3A instance exists
    i32 result;
    // Null means that the log is not checked, not that no line is written.
    const char *audit;  // operation-log line, or null
    u32 msgId;          // what AUDCTRL gets, or 0 for nothing
    u64 p1;
    std::function<bool()> changed;  // or null
};

// The commands take writable char pointers, so each run works on its own copy of the strings,
// which lives until the command returns. With no arguments the command gets a count of 0 and a
// null array.
i32 RunCommand(const DbgCase &c)
{
    std::vector<std::string> args = c.args;
    std::vector<char *> argv;
    for (std::string &a : args) {
        argv.push_back(&a[0]);
    }
    return c.command(static_cast<u32>(argv.size()), argv.empty() ? nullptr : argv.data(), 0, 0);
}

}  // namespace

// Every argument is range-checked; a group that does not exist and a failed
// reset are failures; the setters reach the 3A task through AUDCTRL.
TEST(AudApaDbgTest, CommandsCheckArgumentsAndReportResults)
{
    // Some rows sit on the border of a range: reset 25 is accepted and 26 refused, and a minimum
    // gain of -1 is refused. Groups count from 1 in the command and from 0 in the record, so
    // enhance group 1 shows up in enhanceNoise[0].
    const DbgCase cases[] = {
        {"switch 22 is refused", AudDbgSwitchMaec, {"22", "1"}, false, -1,
         "SSH COMMAND  failed: audio SwitchMaec 22 1", 0, 0, nullptr},
        {"switch 4 changes nothing", AudDbgSwitchMaec, {"4", "1"}, false, 0,
         "SSH COMMAND  success: audio SwitchMaec 4 1", 0, 0, nullptr},
        {"switch 6 sets the NLP switch", AudDbgSwitchMaec, {"6", "1"}, false, 0,
         "SSH COMMAND  success: audio SwitchMaec 6 1", MSG_DNN_DEREVERB_SET2, 0,
         [] { return AudsGetApaStatus()->nlpSwitch == 1; }},
        {"switch 1 without an instance", AudDbgSwitchMaec, {"1", "1"}, false, -1,
         "SSH COMMAND  failed: audio SwitchMaec 1 1", 0, 0, nullptr},
        {"switch 1 with an instance", AudDbgSwitchMaec, {"1", "1"}, true, 0,
         "SSH COMMAND  success: audio SwitchMaec 1 1", 0, 0, [] { return AudsGetApaStatus()->eqSwitch == 1; }},
        {"switch 3 is a message", AudDbgSwitchMaec, {"3", "0"}, false, 0, nullptr, MSG_ANS_SET, 0, nullptr},
        {"switch value 2 is refused", AudDbgSwitchMaec, {"6", "2"}, false, -1, nullptr, 0, 0, nullptr},
        {"reset 7 only replies", AudDbgResetMaec, {"7"}, false, 0, "SSH COMMAND  success: audio ResetMaec 7", 0, 0,
         nullptr},
        {"reset 25 sends the reset", AudDbgResetMaec, {"25"}, false, 0, nullptr, MSG_RESET_MAEC, 0, nullptr},
        {"reset 26 is refused", AudDbgResetMaec, {"26"}, false, -1, "SSH COMMAND  failed: audio ResetMaec 26", 0, 0,
         nullptr},
        {"enhance for a group that does not exist", AudDbgSetMaecAnsEnhance, {"3", "1"}, true, -1,
         "SSH COMMAND  failed: audio SetMaecAnsEnhance 3 1", 0, 0, nullptr},
        {"enhance group 15 is refused", AudDbgSetMaecAnsEnhance, {"15", "1"}, true, -1, nullptr, 0, 0, nullptr},
        {"enhance group 1", AudDbgSetMaecAnsEnhance, {"1", "1"}, true, 0,
         "SSH COMMAND  success: audio SetMaecAnsEnhance 1 1", MSG_DNN_DEREVERB_SET2, 0,
         [] { return AudsGetApaStatus()->enhanceNoise[0] == 1; }},
        {"AGC 4 is refused", AudDbgSetAGC, {"4"}, false, -1, "SSH COMMAND  failed: audio SetAGC 4", 0, 0, nullptr},
        {"AGC 2", AudDbgSetAGC, {"2"}, false, 0, nullptr, MSG_AGC_SET, 2, nullptr},
        {"minimum gain 5", AudDbgSetMaecAnsMinGain, {"5"}, false, 0, nullptr, MSG_DNN_DEREVERB_SET2, 0,
         [] { return AudsGetApaStatus()->ansMinGain == 5; }},
        {"minimum gain -1 is refused", AudDbgSetMaecAnsMinGain, {"-1"}, false, -1, nullptr, 0, 0, nullptr},
        {"sample rate 1 is 48 kHz", AudDbgSetMaecSampleRate, {"1"}, false, 0, nullptr, MSG_UPDATE_MAEC_SR, 5, nullptr},
        {"status without an instance", AudDbgGetMaecStatus, {}, false, 0, nullptr, 0, 0, nullptr},
        {"status with an argument", AudDbgGetMaecStatus, {"x"}, false, -1, nullptr, 0, 0, nullptr},
        {"status with an instance", AudDbgGetMaecStatus, {}, true, 0, nullptr, 0, 0, nullptr},
        {"info", AudDbgGetMaecInfo, {}, false, 0, nullptr, 0, 0, nullptr},
    };
    for (const DbgCase &c : cases) {
        SCOPED_TRACE(c.what);
        InEngineProcess([&] {
            ApaTask task(nuvi::testing::BuildLibDir());
            if (c.withChannel) {
                task.OpenChannel();
                ASSERT_NE(nullptr, Chn().apaHandle);
                // A single group, which is what makes group 1 exist and group 3 missing in the
                // enhance cases.
                ASSERT_EQ(1u, AudsGetApaStatus()->ansGroupNum);
            }
            EXPECT_EQ(c.result, RunCommand(c));
            if (c.audit != nullptr) {
                EXPECT_EQ(2u, task.Log().Matching(c.audit).size());  // operation line and its debug copy
            }
            (void)task.Ctrl().Drain();
            std::vector<audmsgtest::Got> sent;
            for (const audmsgtest::Got &g : task.Ctrl().All()) {
                // Sentinels and MSG_SET_AUDIO_CAP are no result of the command, so they are left
                // out before the messages are counted.
                if (g.msg.msgId != audmsgtest::kSentinelId && g.msg.msgId != MSG_SET_AUDIO_CAP) {
                    sent.push_back(g);
                }
            }
            if (c.msgId == 0) {
                EXPECT_TRUE(sent.empty()) << sent.size();
            } else {
                ASSERT_EQ(1u, sent.size());
                EXPECT_EQ(c.msgId, sent[0].msg.msgId);
                EXPECT_EQ(c.p1, sent[0].msg.sdwParam1);
                EXPECT_EQ(static_cast<u32>(AUD_TASK_AUDMCTRL), sent[0].msg.taskId);
            }
            if (c.changed) {
                EXPECT_TRUE(c.changed());
            }
        });
    }
}

// A constant MIC1 input: the high-passed output decays toward 0.
TEST(AudCaptureBeamformTest, HighPassOfDcDecays)
{
    // Ten frames of 384 samples, 80 ms at 48 kHz, are enough for the output to fall from 998 to
    // exactly 0.
    std::vector<i16> in(10 * AUD_BF_SAMPLES, 1000), out(in.size());
    float state[2] = {0.0f, 0.0f};
    AudMicIIRFilter(state, in.data(), out.data(), static_cast<u32>(in.size()));
    EXPECT_EQ(998, out[0]);
    for (size_t i = 1; i < out.size(); i++) {
        // Equal neighbours are allowed: 998 steps are spread over 3840 samples, so the 16-bit
        // output has to repeat values on its way down.
        ASSERT_LE(out[i], out[i - 1]) << i;
    }
    EXPECT_EQ(0, out.back());
    // The state is written back to the caller's array, so a following call can go on where this
    // one ended.
    EXPECT_NE(0.0f, state[0]);
    audmsgtest::LogRecorder log;
    AudMicIIRFilter(nullptr, in.data(), out.data(), 1);
    EXPECT_EQ(1u, log.Matching("[AudMicIIRFilter]Check pointer Failed ! pIIRFilterHandle is NULL ~!").size());
}

// Algorithm type 100 through the stand-in's alternative beamformer: the
// 3A frame's microphone inputs are those of three frames earlier (zeros
// first), the beams come from the current frame, doubled after the 16-bit
// copy; the beams and references land in slots 0.. and 19...
TEST(AudCaptureBeamformTest, AlternativeLibraryDelaysTheMicrophonesThreeFrames)
{
    InEngineProcess([] {
        ASSERT_EQ(0u, AudCtrlSetLibraryFolder(apatest::Real(nuvi::testing::BuildLibDir()).c_str()));
        AudBeamFormCfg &cfg = AudmGetSysXmlInfo()->beamForm;
        cfg.enable = 1;
        cfg.micnum = 2;
        cfg.beamout = 1;
        cfg.dsamode = AUD_BF_ALG_ALT_LIB;
        cfg.beamNeedRef = 1;
        ASSERT_EQ(0u, AudInitBeamForm());
        EXPECT_EQ(1u, AudGetBeamSwitch());
        AudAIProInfo &ai = *AudAIGetAIProInfoPtr();
        ai.inPort[0].bEnable = 1;
        ai.inPort[0].GainVal = 8192;
        static i32 slots[AUD_APA_CAP_SLOTS * AUD_BF_SAMPLES];
        for (i32 f = 1; f <= 6; f++) {
            for (u32 s = 0; s < AUD_BF_SAMPLES; s++) {
                // Refilled for each frame, because AudAIProBeamform puts the delayed samples back
                // into bfInput. The two levels, 100 * f and 300 * f, have the mean 200 * f.
                ai.bfInput[0][s] = 100 * f;
                ai.bfInput[1][s] = 300 * f;
            }
            AudAIProBeamform();
            // Frames 1 to 3 give zeros, frame 4 gives the 100 of frame 1, and frame 6 the 300 of
            // frame 3.
            const i32 delayed = f > 3 ? 100 * (f - 3) : 0;
            EXPECT_EQ(delayed, ai.bfInput[0][5]) << f;
            EXPECT_EQ(3 * delayed, ai.bfInput[1][5]) << f;
            // In frame 6 beamOut holds 2 * 1200 = 2400 while beamOut16 keeps 1200: the copy was
            // taken before the doubling.
            EXPECT_EQ(2 * 200 * f, ai.beamOut[0][5]) << "the current frame's mean, doubled: " << f;
            EXPECT_EQ(200 * f, ai.beamOut16[0][5]) << f;
        }
        AudAIFillBeamForm(slots);
        // A slot is AUD_BF_SAMPLES long, so index 7 is sample 7 of slot 0, the first beam; the
        // first reference is found 19 slots further on.
        EXPECT_EQ(2 * 200 * 6, slots[7]);
        EXPECT_EQ(ai.beamRef[0][7], slots[19 * AUD_BF_SAMPLES + 7]);
        AudSetBeamSwitch(0);
        // Cleared so that the 2400 of the first fill is not taken for a write by the second.
        memset(slots, 0, sizeof(slots));
        AudAIFillBeamForm(slots);
        EXPECT_EQ(0, slots[7]) << "the beam switch off: no beams in the frame";
        cfg.enable = 0;
    });
}

// The auxiliary APA with no reference node processes against silence and
// counts "missing"; the stand-in's output (its input) fills both SHARE
// planes; without the library no handle is made and the input stays.
TEST(AudCaptureAuxApaTest, ShareThroughTheAuxiliaryProcessor)
{
    struct Case {
        const char *what;
        bool staged;
    };
    for (const Case c : {Case{"with the stand-in", true}, Case{"without the library", false}}) {
        SCOPED_TRACE(c.what);
        nuvi::testing::TempDir empty;
        InEngineProcess([&] {
            EXPECT_EQ(0u, AudsInitSysQue());
            const std::string folder = c.staged ? nuvi::testing::BuildLibDir() : empty.path();
            ASSERT_EQ(0u, AudCtrlSetLibraryFolder(apatest::Real(folder).c_str()));
            audmsgtest::LogRecorder log;
            // Set before AudAIAuxApaInit, which takes it over into ai.aux.auxapaenable.
            AudmGetAuxCfgInfo()->apaenable = 1;
            AudAIAuxApaInit();
            AudAIProInfo &ai = *AudAIGetAIProInfoPtr();
            EXPECT_EQ(1u, ai.aux.auxapaenable);
            ai.aux.auxEnable = 1;
            i16 *share = ai.workBuf[AUDIO_INPORT_SHARE];
            for (u32 f = 0; f < 2; f++) {
                for (u32 s = 0; s < AUD_BF_SAMPLES; s++) {
                    // The ramp moves up by f, so a result left from the frame before would be
                    // noticed; the -1 shows whether the second plane, right behind the first in
                    // the same buffer, was written.
                    share[s] = static_cast<i16>(s + f);
                    share[AUD_BF_SAMPLES + s] = -1;
                }
                AudAIProAuxApa();
                for (u32 s = 0; c.staged && s < AUD_BF_SAMPLES; s++) {
                    ASSERT_EQ(static_cast<i16>(s + f), share[s]) << f;
                    ASSERT_EQ(static_cast<i16>(s + f), share[AUD_BF_SAMPLES + s]) << f;
                }
                if (!c.staged) {
                    EXPECT_EQ(static_cast<i16>(5 + f), share[5]) << "no handle: the step ends";
                    EXPECT_EQ(-1, share[AUD_BF_SAMPLES + 5]);
                }
            }
            // Both counters reach 2 with and without the library, so the reference step does not
            // depend on the handle.
            EXPECT_EQ(2u, ai.aux.refMissCnt);
            EXPECT_EQ(2u, ai.aux.refCvtCnt);
            EXPECT_EQ(0u, ai.aux.outCarryNum);
            // Two lines for two frames: a failed creation is tried again at the next frame.
            EXPECT_EQ(c.staged ? 0u : 2u, log.Matching("[AudAIProAuxApa]AudAuxApaHandleCreate failed").size());
            AudmGetAuxCfgInfo()->apaenable = 0;
            ai.aux = {};
            EXPECT_EQ(0u, AudsUnInitSysQue());
        });
    }
}
