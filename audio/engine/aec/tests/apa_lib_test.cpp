// The 3A binding in a fresh process per case (its statics are set once per
// process): the library folder empty, the folder of the build's stand-in,
// and the folder of a library that lacks ApaPreProcess.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "apa_lib.h"
#include "auds_ctrl.h"
#include "nuvi_testing.h"

namespace {

// realpath allocates the result when given no buffer, so it is freed here. If the path cannot be
// resolved it returns null, the path is used as given, and free(nullptr) does nothing.
std::string Real(const std::string &path)
{
    char *real = realpath(path.c_str(), nullptr);
    std::string out = real != nullptr ? real : path;
    free(real);
    return out;
}

// Runs fn in a child process with the library folder set first. The order matters: the first
// forwarder call opens the library, and that outcome holds for the rest of the process, as
// TheFirstOpenHolds checks.
void InFolder(const std::string &folder, const std::function<void()> &fn)
{
    nuvi::testing::ExpectChildPasses([&] {
        ASSERT_EQ(0u, AudCtrlSetLibraryFolder(Real(folder).c_str()));
        fn();
    });
}

void LogNothing(u32, const char *, u32, const char *, ...) {}

// Every forwarder, called as the engine calls it, with the check of its
// result when the library or the symbol is missing.
struct Row {
    const char *name;
    // Running it makes the call with scratch memory as the handle, so it suits only a forwarder
    // whose symbol is missing; a library that has the symbol would take the scratch for a real
    // object.
    std::function<bool()> absent;  // true when the fixed result came back
};

std::vector<Row> Rows()
{
    // Static because the rows keep h and f by value and run after Rows has returned. The rows
    // share this memory, so those that look at it set their element first.
    static int scratch[64];
    void *h = scratch;
    float *f = reinterpret_cast<float *>(scratch);
    // For forwarders with no result to compare: true says no more than that the call came back.
    auto none = [](auto call) {
        return [call] {
            call();
            return true;
        };
    };
    return {
        {"HpCreate", [] { return HpCreate(0) == nullptr; }},
        {"HpDel", none([h] { HpDel(h); })},
        {"ApaComDebugLogInt16", none([h] { ApaComDebugLogInt16(h, 4, "sfhp", 0); })},
        {"ApaComDebugLogFloat", none([h] { ApaComDebugLogFloat(h, 4, "x", 0); })},
        {"ApaComDebugLogClose", none([] { ApaComDebugLogClose(); })},
        {"ApaComDebugLogOpen", none([h] { ApaComDebugLogOpen(h); })},
        {"ApaComDebugLogFreq", none([h] { ApaComDebugLogFreq(h, h, 1); })},
        {"ApaComDebugLogFreqFloat", none([h] { ApaComDebugLogFreqFloat(h, h, 1); })},
        {"ApaComDebugLogFreq32ms", none([h] { ApaComDebugLogFreq32ms(h, h, 1); })},
        {"ApaComDebugLogValid", [] { return ApaComDebugLogValid() == 0; }},
        {"HpProc", [h] { return HpProc(h, h, h, 4) == 1; }},
        {"HpControl", [h] { return HpControl(h, 0, h) == 1; }},
        {"ApaRegXpuCallBack", none([] { ApaRegXpuCallBack(nullptr); })},
        {"ApaGetVersion", [h] { return ApaGetVersion(h) == 1; }},
        {"ApaComInitEx", [h] { return ApaComInitEx(h, h, h, h) == 1; }},
        {"ApaComInit", [] { return ApaComInit(LogNothing, nullptr, nullptr, nullptr, nullptr) == 1; }},
        {"ApaComDeInit", [] { return ApaComDeInit() == 1; }},
        {"ApaPreCreate", [] { return ApaPreCreate(1, 1, nullptr) == nullptr; }},
        {"ApaPreDel", [h] { return ApaPreDel(h) == 1; }},
        {"ApaPreControl", [h] { return ApaPreControl(h, APA_CMD_RESET, h) == 1; }},
        {"ApaPreProcess", [h, f] { return ApaPreProcess(h, f, 1, reinterpret_cast<i16 *>(h)) == 1; }},
        {"ApaStatusReset", none([h] { ApaStatusReset(static_cast<ApaStatusInfo *>(h)); })},
        {"ApaFwCreate", [] { return ApaFwCreate() == nullptr; }},
        {"ApaFwDel", none([h] { ApaFwDel(h); })},
        {"ApaFwProcess", [h] { return ApaFwProcess(h, h, 1, h, h) == 1; }},
        {"ApaFwSetDeltaTs", [h] { return ApaFwSetDeltaTs(h, 1) == 1; }},
        {"FsShifCreate", [] { return FsShifCreate() == nullptr; }},
        {"FsShifDel", none([h] { FsShifDel(h); })},
        {"FsShifProcess", none([h, f] { FsShifProcess(h, f, 1.0f); })},
        {"FsCreate", [] { return FsCreate(1, 1) == nullptr; }},
        {"FsDel", none([h] { FsDel(h); })},
        {"FsProcess", [h] { return FsProcess(h, h, h) == 1; }},
        {"AuxCreate", [] { return AuxCreate(1, 2) == nullptr; }},
        {"AuxDel", [h] { return AuxDel(h) == 1; }},
        {"AuxControl", [h] { return AuxControl(h, 1, h) == 1; }},
        {"AuxProcess", [h] { return AuxProcess(h, h, 14, h, h) == 1; }},
        {"CreateDetectFs", [] { return CreateDetectFs() == nullptr; }},
        {"DetectFsProcess",
         [h, f] {
             // The preset 0.5 shows that the output argument is left alone, besides the result
             // being the fixed one.
             float confidence = 0.5f;
             return DetectFsProcess(h, f, &confidence) == APA_DETECT_FS_NONE && confidence == 0.5f;
         }},
        {"DelDetectFs", none([h] { DelDetectFs(h); })},
        {"DetectFsControl", none([h] { DetectFsControl(h, 0, h); })},
        {"McseCreate", [h] { return McseCreate(h, h, h, 1, 1) == nullptr; }},
        {"McseHandleCreate", [] { return McseHandleCreate() == nullptr; }},
        {"McseDel", none([h] { McseDel(h); })},
        {"McseControl", [h] { return McseControl(h, 5, h) == 1; }},
        {"McseProcess", [h] { return McseProcess(h, h, 4) == 1; }},
        {"McsePostProc", [h] { return McsePostProc(h, h, 4) == 1; }},
        {"BFCreate", [] { return BFCreate(1, 1, 1) == nullptr; }},
        {"BFDel", none([h] { BFDel(h); })},
        {"BFProcess", [h] { return BFProcess(h, h, 4) == 1; }},
        {"ApaFloatMulA",
         [f] {
             // With the library the product would be 3 * 2 = 6.
             f[0] = 3.0f;
             ApaFloatMulA(f, f, 1, 2.0f);
             return f[0] == 3.0f;  // untouched
         }},
        {"ThreeBandAnalysis",
         [h, f] {
             // The 3 at f + 40, passed as the second argument, must still be there after the call.
             f[40] = 3.0f;
             ThreeBandAnalysis(f, f + 40, h, APA_THREE_BAND_IN);
             return f[40] == 3.0f;
         }},
    };
}

TEST(AudAecLibTest, WithoutTheLibraryEveryForwarderGivesItsFixedResult)
{
    nuvi::testing::TempDir empty;
    InFolder(empty.path(), [] {
        const std::vector<Row> rows = Rows();
        // A forwarder added without a row fails here, so the table cannot fall behind the count.
        ASSERT_EQ(APA_LIB_FORWARDERS, rows.size());
        for (const Row &row : rows) {
            EXPECT_TRUE(row.absent()) << row.name;
            // The second call comes after the lookup has already failed once and must give the
            // same result.
            EXPECT_TRUE(row.absent()) << row.name << ", second call";
        }
        EXPECT_EQ(nullptr, ApaLibLoadSymbol("ApaPreCreate"));
    });
}

TEST(AudAecLibTest, TheStandInServesWhatItExportsAndOnlyThat)
{
    InFolder(nuvi::testing::BuildLibDir(), [] {
        const std::vector<std::string> served = {"ApaComInit",     "ApaStatusReset", "ApaPreCreate",
                                                 "ApaPreDel",      "ApaPreControl",  "ApaPreProcess",
                                                 "ThreeBandAnalysis", "HpCreate",    "HpDel",
                                                 "HpProc",         "CreateDetectFs", "DetectFsProcess",
                                                 "DelDetectFs",    "BFCreate",       "BFDel",
                                                 "BFProcess",      "AuxCreate",      "AuxDel",
                                                 "AuxControl",     "AuxProcess"};
        for (const Row &row : Rows()) {
            const bool isServed = std::find(served.begin(), served.end(), row.name) != served.end();
            EXPECT_EQ(isServed, ApaLibLoadSymbol(row.name) != nullptr) << row.name;
            if (!isServed) {
                EXPECT_TRUE(row.absent()) << row.name;
            }
        }
        EXPECT_EQ(0u, ApaComInit(LogNothing, nullptr, nullptr, nullptr, nullptr));
        ApaStatusInfo st = {};
        ApaStatusReset(&st);
        // st was zeroed, so the 1 was written by the library's ApaStatusReset.
        EXPECT_EQ(1u, st.ans);
        // From here a real handle is passed: the served functions return 0 where the missing ones
        // return 1.
        void *ch = ApaPreCreate(1, 1, nullptr);
        ASSERT_NE(nullptr, ch);
        std::vector<float> frame(APA_BLOCK_FLOATS, 100.0f);
        i16 out[APA_FRAME_SAMPLES];
        EXPECT_EQ(0u, ApaPreProcess(ch, frame.data(), 1, out));
        EXPECT_EQ(0u, ApaPreControl(ch, APA_CMD_SET_PARAMS, &st));
        EXPECT_EQ(0u, ApaPreDel(ch));
    });
}

TEST(AudAecLibTest, ALibraryWithoutProcessingServesControlCalls)
{
    InFolder(nuvi::testing::BuildLibDir() + "/apa_partial", [] {
        void *ch = ApaPreCreate(1, 1, nullptr);
        ASSERT_NE(nullptr, ch);
        ApaStatusInfo st = {};
        EXPECT_EQ(0u, ApaPreControl(ch, APA_CMD_SET_PARAMS, &st));
        // The partial library writes 0xC0DE0000 combined with the command into locWord, which
        // proves that the call reached the library and carried the command and the record
        // unchanged.
        EXPECT_EQ(0xC0DE0000u | APA_CMD_SET_PARAMS, st.locWord);
        std::vector<float> frame(APA_BLOCK_FLOATS);
        i16 out[APA_FRAME_SAMPLES];
        EXPECT_EQ(1u, ApaPreProcess(ch, frame.data(), 1, out));
        // ApaPreDel is not exported either, so it gives the fixed 1. Nothing is lost by that: the
        // channel is a static variable in the library.
        EXPECT_EQ(1u, ApaPreDel(ch));
        EXPECT_EQ(nullptr, ApaLibLoadSymbol("ApaPreProcess"));
    });
}

TEST(AudAecLibTest, ConcurrentFirstCallsResolveOnce)
{
    InFolder(nuvi::testing::BuildLibDir(), [] {
        std::atomic<int> go{0};
        std::vector<void *> got(8, nullptr);
        std::vector<std::thread> threads;
        for (size_t i = 0; i < got.size(); i++) {
            threads.emplace_back([&, i] {
                // The threads spin until all have been started, so that their first calls fall
                // close together and compete for the opening of the library.
                while (go.load() == 0) {
                }
                // got has its full size before the threads start and each writes its own element,
                // so no lock is needed; the joins below make the results visible to the main
                // thread.
                got[i] = ApaPreCreate(1, 1, nullptr);
            });
        }
        go.store(1);
        for (auto &t : threads) {
            t.join();
        }
        for (void *ch : got) {
            ASSERT_NE(nullptr, ch);
            EXPECT_EQ(0u, ApaPreDel(ch));
        }
    });
}

// Installing the library after the first call changes nothing.
TEST(AudAecLibTest, TheFirstOpenHolds)
{
    nuvi::testing::TempDir folder;
    InFolder(folder.path(), [&] {
        // This call finds the folder empty, and the miss is kept. The copy below puts the library
        // in place, yet neither the forwarder nor ApaLibLoadSymbol finds it afterwards, so a
        // library installed later needs a new process.
        EXPECT_EQ(nullptr, ApaPreCreate(1, 1, nullptr));
        ASSERT_TRUE(nuvi::testing::RunProgram(
            {"cp", nuvi::testing::BuildLibDir() + "/" APA_LIB_FILE_NAME, folder.path() + "/" APA_LIB_FILE_NAME}));
        EXPECT_EQ(nullptr, ApaPreCreate(1, 1, nullptr));
        EXPECT_EQ(nullptr, ApaLibLoadSymbol("ApaPreCreate"));
    });
}

}  // namespace
