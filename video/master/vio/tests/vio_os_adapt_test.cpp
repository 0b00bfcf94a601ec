// The adaptation to the OS video layer: the number maps, the conversion of
// input and output configurations (against recording OS entries) and the
// commit of a logic run.
#include <gtest/gtest.h>

#include "vio_test_support.h"

namespace {

using nuvi::testing::ExpectChildPasses;
using viotest::TheFakes;

// The table pins the translation between the video layer's numbers and the OS layer's. The later
// tests lean on the same maps: CPU 2 becomes 5, output 53 becomes 8 and input 62 becomes 26.
TEST(VioOsAdaptTest, TheNumberMaps)
{
    // Every map under test takes and returns one u32, so a plain function pointer lets one loop
    // cover them all. A map with another signature would not fit this row.
    struct Row {
        const char *what;
        u32 (*map)(u32);
        u32 in;
        u32 out;
    };
    // The maps are not one-to-one, so a round trip can change a number. Inputs 28 and 49 both give
    // 59, but 59 gives back 28; input 16 gives 101, and 101 gives back 92. Numbers out of range
    // take a fixed answer rather than an error: inputs 92 and 93 give 101, CPU 0xFFFFFFFF gives 8.
    const Row rows[] = {
        { "input 0", VIO_GetInputIndexByVideo, 0, 0 },       { "input 15", VIO_GetInputIndexByVideo, 15, 15 },
        { "input 16", VIO_GetInputIndexByVideo, 16, 101 },   { "input 17", VIO_GetInputIndexByVideo, 17, 101 },
        { "input 18", VIO_GetInputIndexByVideo, 18, 17 },    { "input 26", VIO_GetInputIndexByVideo, 26, 25 },
        { "input 27", VIO_GetInputIndexByVideo, 27, 58 },    { "input 28", VIO_GetInputIndexByVideo, 28, 59 },
        { "input 49", VIO_GetInputIndexByVideo, 49, 59 },    { "input 35", VIO_GetInputIndexByVideo, 35, 66 },
        { "input 42", VIO_GetInputIndexByVideo, 42, 54 },    { "input 43", VIO_GetInputIndexByVideo, 43, 55 },
        { "input 41", VIO_GetInputIndexByVideo, 41, 78 },    { "input 60", VIO_GetInputIndexByVideo, 60, 87 },
        { "input 62", VIO_GetInputIndexByVideo, 62, 26 },    { "input 89", VIO_GetInputIndexByVideo, 89, 53 },
        { "input 92", VIO_GetInputIndexByVideo, 92, 101 },   { "input 93", VIO_GetInputIndexByVideo, 93, 101 },
        { "os 59", VIO_GetViPortByOsInPort, 59, 28 },        { "os 26", VIO_GetViPortByOsInPort, 26, 62 },
        { "os 16", VIO_GetViPortByOsInPort, 16, 92 },        { "os 101", VIO_GetViPortByOsInPort, 101, 92 },
        { "output 6", VIO_GetOutputIndexByVideo, 6, 6 },     { "output 7", VIO_GetOutputIndexByVideo, 7, 58 },
        { "output 53", VIO_GetOutputIndexByVideo, 53, 8 },   { "output 16", VIO_GetOutputIndexByVideo, 16, 42 },
        { "output 26", VIO_GetOutputIndexByVideo, 26, 33 },  { "output 52", VIO_GetOutputIndexByVideo, 52, 57 },
        { "output 27", VIO_GetOutputIndexByVideo, 27, 58 },  { "output 65", VIO_GetOutputIndexByVideo, 65, 58 },
        { "cpu 2", VIO_GetOsCpuIdByVideo, 2, 5 },            { "cpu 3", VIO_GetOsCpuIdByVideo, 3, 1 },
        { "cpu 9", VIO_GetOsCpuIdByVideo, 9, 8 },            { "cpu none", VIO_GetOsCpuIdByVideo, 0xFFFFFFFF, 8 },
        { "test bar 20", VIO_GetOsTestBarByVideo, 20, 19 },  { "port type 3", VIO_GetOsPortTypeByVideo, 3, 0 },
        { "colour space 3", VIO_GetOsColorSpaceByVideo, 3, 2 }, { "eptz move 9", VIO_GetOsMoveEPTZ, 9, 9 },
        { "display mode 2", VIO_GetOsOutputDisplayMode, 2, 2 }, { "display mode 5", VIO_GetOsOutputDisplayMode, 5, 3 },
    };
    for (const Row &r : rows) {
        // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the label
        // says which row failed.
        EXPECT_EQ(r.out, r.map(r.in)) << r.what;
    }
}

// One record is sent again and again with small changes, so each step depends on the fields and on
// the scripted OS result left by the step before. Moving a step means checking bEnable,
// bDecInEngine and viConfigResult again.
TEST(VioOsAdaptTest, AnInputConfigurationIsConvertedBoundedAndSent)
{
    ExpectChildPasses([] {
        viotest::InstallFakes();
        ASSERT_EQ(0u, VioLogicCtrlInit());
        auto cfg = std::make_unique<VIO_S_VI_CFG>();
        cfg->bEnable = 1;
        // The image number reaches the OS record unchanged as 31, while port 31 is translated to
        // 62 and CPU 2 to 5. Port and image share a value here but take different paths.
        cfg->ulImgNo = 31;
        cfg->udwWidth = 1920;
        cfg->udwHeight = 1080;
        cfg->udwCpuId = 2;
        // Any nonzero value has to arrive as true; 7 shows that the flag is not compared with 1.
        cfg->bInterlace = 7;
        // The value is beyond the OS range and is expected to be cut to 19, the same answer the
        // map gives for 20.
        cfg->udwTestBar = 33;
        // The source fills its array to the last byte, so the conversion has to bound its copy.
        // 199 characters are expected on the other side, the last place being kept for the
        // terminator.
        std::memset(cfg->stPicParam.pFileName, 'p', sizeof(cfg->stPicParam.pFileName));  // 200, no terminator
        std::snprintf(cfg->szAppName, sizeof(cfg->szAppName), "app");
        EXPECT_EQ(0u, VIO_SetViConfig(31, cfg.get()));
        // A fatal check, because lastVi means nothing unless exactly one record has been sent.
        ASSERT_EQ(1u, TheFakes().viConfigs.load());
        {
            // The braces limit the lock to the reading of the record, so it is released before the
            // next configuration is sent.
            std::lock_guard<std::mutex> lock(TheFakes().mutex);
            const tagOS_S_VI_PARAM &os = TheFakes().lastVi;
            EXPECT_EQ(62u, os.ctrlPort);
            EXPECT_EQ(31u, os.ImgNo);
            EXPECT_EQ(5u, os.ulCpuId);
            EXPECT_TRUE(os.format.stPixel.interlaced);
            EXPECT_EQ(19u, os.enBarID);
            EXPECT_EQ(1920u, os.format.stPixel.width);
            EXPECT_EQ(std::string(199, 'p'), std::string(os.testPic.picFileName));
            EXPECT_STREQ("app", os.appName);
        }
        // Test dots are counters. After one accepted record, 100 and 102 stand at one; the refusal
        // below is counted under 101.
        EXPECT_EQ(1u, VIO_GetTestDot(100));
        EXPECT_EQ(1u, VIO_GetTestDot(102));
        // The OS layer refuses: 1, logged; a disabling record never fails.
        TheFakes().viConfigResult = 5;
        // The OS code 5 is not passed on: the caller sees 1 for a refusal.
        EXPECT_EQ(1u, VIO_SetViConfig(31, cfg.get()));
        EXPECT_EQ(1u, VIO_GetTestDot(101));
        cfg->bEnable = 0;
        // The scripted result is still 5, so the 0 comes from bEnable being off and not from the
        // OS layer accepting the record.
        EXPECT_EQ(0u, VIO_SetViConfig(31, cfg.get()));
        // A broken master/slave sync for another CPU counts as done.
        cfg->bEnable = 1;
        // This one result code is let through: the call returns 0 although the OS entry did not,
        // and dot 72 records that it happened.
        TheFakes().viConfigResult = 0xEEEFFF;
        EXPECT_EQ(0u, VIO_SetViConfig(31, cfg.get()));
        EXPECT_EQ(1u, VIO_GetTestDot(72));
        // A decoded input: its image from the decoder stream; none above 224.
        cfg->bDecInEngine = 1;
        // 224 is the highest image type accepted, so 225 is the first one refused.
        TheFakes().stmDecImageType = 225;
        // Taken before the call, so that the equal count afterwards proves the record was dropped
        // before it reached the OS entry.
        const u32 sent = TheFakes().viConfigs.load();
        // A bad decoder image gives 0xFFFFFFFF, which keeps it apart from the 1 of an OS refusal
        // or a bad argument.
        EXPECT_EQ(0xFFFFFFFFu, VIO_SetViConfig(31, cfg.get()));
        EXPECT_EQ(sent, TheFakes().viConfigs.load());
        TheFakes().stmDecImageType = 150;
        // The result has to be reset, or the 0 expected next could come from the tolerated sync
        // code instead of a plain success.
        TheFakes().viConfigResult = 0;
        EXPECT_EQ(0u, VIO_SetViConfig(31, cfg.get()));
        {
            std::lock_guard<std::mutex> lock(TheFakes().mutex);
            // With bDecInEngine set, the record goes out for input 62, which maps to OS port 26,
            // and no longer for port 31. The OS port 62 seen earlier is a different number space.
            EXPECT_EQ(26u, TheFakes().lastVi.ctrlPort);  // engine 62
        }
        // 92 is the first input number refused, the same point from which the input map answers
        // 101.
        EXPECT_EQ(1u, VIO_SetViConfig(92, cfg.get()));
        EXPECT_EQ(1u, VIO_SetViConfig(1, nullptr));
    });
}

// Two cases send nothing but answer differently: a missing CPU is a quiet success, too many
// sub-pictures an error. The same record is then made valid, to show that the limit is 39 and that
// the last slot is converted too.
TEST(VioOsAdaptTest, AnOutputConfigurationWithoutCpuOrWithFortySubPicturesIsNotSent)
{
    ExpectChildPasses([] {
        viotest::InstallFakes();
        auto cfg = std::make_unique<VIO_S_VO_CFG>();
        cfg->bEnable = 1;
        cfg->ulImgNo = 206;
        cfg->udwCpuId = 0xFFFFFFFF;
        // No CPU means there is nobody to send to, so the call returns 0 and the OS count stays at
        // zero.
        EXPECT_EQ(0u, VIO_SetVoConfig(53, cfg.get()));
        EXPECT_EQ(0u, TheFakes().voConfigs.load());
        cfg->udwCpuId = 2;
        cfg->ulSubPicNum = 40;
        EXPECT_EQ(1u, VIO_SetVoConfig(53, cfg.get()));
        EXPECT_EQ(0u, TheFakes().voConfigs.load());
        cfg->ulSubPicNum = 39;
        // Index 38 is the last slot of 39, so a conversion loop that stops early would be caught
        // here.
        cfg->astSubPic[38].udwSrcInEng = 62;
        // The sub-picture's rectangle words are addressed by index; r[5] is the one that becomes
        // dstBottom.
        cfg->astSubPic[38].r[5] = 720;
        cfg->astSubPic[38].usingGpu = 1;
        cfg->astSubPic[38].udwCpuId = 2;
        // Media type 7 is translated and must arrive as codecType 1, unlike the extra word and the
        // colour space, which pass through unchanged.
        cfg->udwMediaType = 7;
        // The two 64-bit words hold different patterns, so taking one for the other would show in
        // chnWord.
        cfg->ullOutExtra = 0x1122334455667788ull;
        cfg->ullOutData = 0x99aabbccddeeff00ull;
        cfg->udwOutColorSpace = 4;
        EXPECT_EQ(0u, VIO_SetVoConfig(53, cfg.get()));
        ASSERT_EQ(1u, TheFakes().voConfigs.load());
        {
            std::lock_guard<std::mutex> lock(TheFakes().mutex);
            const tagOS_S_VO_PARAM &os = TheFakes().lastVo;
            // An output record carries both numbers: ctrlPort keeps the video layer's 53 and
            // voPort holds the mapped 8. An input record differs, as its ctrlPort is already the
            // mapped one.
            EXPECT_EQ(53u, os.ctrlPort);
            EXPECT_EQ(8u, os.voPort);
            EXPECT_EQ(5u, os.ulCpuId);
            EXPECT_EQ(39u, os.ulSubPicNum);
            EXPECT_EQ(26u, os.aSubImg[38].viPort);
            EXPECT_EQ(720, os.aSubImg[38].dstBottom);
            EXPECT_EQ(1u, os.aSubImg[38].gpu);
            // The closing words, where the OS layer's output creators read them.
            EXPECT_EQ(1u, os.codecType);
            EXPECT_EQ(0x1122334455667788ull, os.chnWord);
            EXPECT_EQ(4u, os.colorWord);
        }
        TheFakes().voConfigResult = 3;
        EXPECT_EQ(1u, VIO_SetVoConfig(53, cfg.get()));
        EXPECT_EQ(1u, VIO_GetTestDot(103));
        EXPECT_EQ(1u, VIO_SetVoConfig(65, cfg.get()));
        EXPECT_EQ(1u, VIO_VoNotifyWindowDestroyed(65, 1));
        // 64 is the highest port accepted here; 65, one line above, is refused.
        EXPECT_EQ(0u, VIO_VoNotifyWindowDestroyed(64, 1));
        EXPECT_EQ(0u, VIO_SetAntiJitterSwitch(1, 1));
    });
}

TEST(VioOsAdaptTest, CpuQueriesKeepTheirBounds)
{
    ExpectChildPasses([] {
        viotest::Engine engine;
        // The queries below depend on state set up at start, so the test waits for it and stops if
        // the start fails.
        ASSERT_TRUE(engine.WaitVioStarted());
        CpuIdArrMgr cpus{};
        ASSERT_EQ(0u, VIO_GetInputCpuId(10, &cpus, 0));  // a camera port of the chip table
        ASSERT_EQ(1u, cpus.actualIndex);
        EXPECT_EQ(JVQV_GetMasterCpuId(), cpus.cpuId[0]);
        EXPECT_EQ(1u, VIO_GetInputCpuId(92, &cpus, 0));
        EXPECT_EQ(1u, VIO_GetInputCpuId(10, nullptr, 0));
        // Starts at an invalid CPU number, so a query that returned 0 without writing its answer
        // would fail the comparison below.
        u32 cpu = 0xFFFFFFFF;
        // An arbitrary mark: the query succeeds for output 0 without touching this value.
        u32 special = 7;
        ASSERT_EQ(0u, VIO_GetPhyOutputCpuId(0, &cpu, &special));
        EXPECT_EQ(JVQV_GetMasterCpuId(), cpu);
        EXPECT_EQ(7u, special);  // left as the caller set it
        // 8 lies outside the physical outputs and is refused, whereas output 0 is answered.
        EXPECT_EQ(1u, VIO_GetPhyOutputCpuId(8, &cpu, &special));
        EXPECT_EQ(1u, VIO_GetPhyOutputCpuId(0, nullptr, &special));
        u32 out = 0;
        EXPECT_EQ(0u, VIO_GetOutputCpuIdWithInput(&cpus, 53, &out, &special, 0));
        EXPECT_EQ(JVQV_GetLocalCpuId(), out);
    });
}

TEST(VioOsAdaptTest, ACommitOver200MsWarnsAndEveryCommitCounts)
{
    ExpectChildPasses([] {
        viotest::InstallFakes();
        ASSERT_EQ(0u, VioLogicCtrlInit());
        // A commit reads the clock twice, on entry and on exit, so each script holds two values.
        // Here 1250 - 1000 = 250, which is over the limit.
        viotest::ScriptClock({ 1000, 1250 });
        VIO_EnableOSConfig();
        // Exactly 200 must not warn: the limit is exclusive.
        viotest::ScriptClock({ 5000, 5200 });
        VIO_EnableOSConfig();
        // Makes the third commit fail in the OS layer. It is still counted and still gets its
        // timing line, beside the error.
        TheFakes().enableResult = 1;
        viotest::ScriptClock({ 0xFFFFFFF0u, 10 });  // across the wrap: 25 ms
        VIO_EnableOSConfig();
        EXPECT_EQ(3u, VIO_GetEnableOSCfgCnt());
        EXPECT_EQ(3u, TheFakes().enables.load());
        EXPECT_TRUE(viotest::DebugLogHas("WARNING: InTime[1000], OutTime[1250], Cost[250], Cnt[1]."));
        // The search text repeats the real format with this commit's numbers; if the log format
        // changes, it has to change too, or the check passes without proving anything.
        EXPECT_FALSE(viotest::DebugLogHas("WARNING: InTime[5000], OutTime[5200], Cost[200], Cnt[2]."));
        EXPECT_TRUE(viotest::DebugLogHas("INFO: InTime[4294967280], OutTime[10], Cost[25], Cnt[3]."));
        EXPECT_TRUE(viotest::DebugLogHas("ERROR: OS_EnableConfig error!Cnt[3]."));
        EXPECT_EQ(2u, VIO_GetTestDot(108));
        EXPECT_EQ(1u, VIO_GetTestDot(107));
    });
}

}  // namespace
