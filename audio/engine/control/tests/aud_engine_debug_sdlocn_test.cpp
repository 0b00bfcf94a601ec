// The sound-localisation pages over a record the test makes: the engine's
// units linked in, the test's statistics standing as the localisation's
// processing instance, the commands run through NAEDebug once the master
// control counts the engine as started.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "aud_debug_answer.h"
#include "aud_debug_sdlocn.h"
#include "audm_ctrl.h"
#include "auds_sd_locn.h"
#include "nae_ctrl.h"

namespace {

using enginedbg::Answer;

// Takes the path a typed command takes, by name through NAEDebug, so lookup and argument handling
// are tested along with the page itself. The result is the command's own; whatever it printed
// lands in answer, piece by piece.
i32 RunCmd(const char *name, std::vector<std::string> args, Answer *answer)
{
    return enginedbg::RunCmdVia(NAEDebug, 6, name, std::move(args), answer);
}

// For a page function that needs a hand-made argument, which no command line could pass: fn is
// wrapped as an unlisted call and its output is still collected through NAEDebug.
i32 RunHeld(const std::function<i32()> &fn, Answer *answer)
{
    enginedbg::Unlisted run;
    run.call = fn;
    return enginedbg::RunHeldVia(NAEDebug, run, answer);
}

// Matches don't overlap, since each search resumes behind the last hit: "aa" is counted once in
// "aaa". The part must not be empty, or the search would find the same place forever.
size_t Count(const std::string &text, const std::string &part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        n++;
    }
    return n;
}

const char kTitle[] = "**-------------------------------MIC ENERGY------------------------------------**\r\n";
const char kColumns[] =
    "Name    bMute   LB(dB)  HB(dB) LCnt    LFlag  STRUCnt  STRUFLAG    BCnt    BFlag    NoSCnt    NoSFlag\r\n";

class SdLocnPages : public ::testing::Test {
protected:
    // Runs once before the first test of the suite; the commands depend on the engine counting as
    // started.
    static void SetUpTestSuite() { AudServiceStart(); }

    // Sets again every record field that a test changes, so it can also be called in mid-test to
    // start over from a good record.
    void SetUp() override
    {
        // Each counter has its own tens digit and grows with the index, so a swapped column or row
        // shows up. The three counts come before the three flags, while the page pairs them:
        // microphone 0 prints 10 1, 20 0, 30 1.
        for (u32 i = 0; i < AUD_SDLOCN_DBG_MICS; i++) {
            stat_.mic[i] = {static_cast<i32>(10 + i), static_cast<i32>(20 + i), static_cast<i32>(30 + i), 1, 0, 1,
                            -12.5f - static_cast<float>(i), -30.0f};
        }
        // Same member order as a microphone row, so 7, 1, 8, 0, 9, 1 prints as 7 0, 1 9, 8 1. The
        // tie -3.25 is exact in binary and prints as -3.2.
        stat_.all = {7, 1, 8, 0, 9, 1, -3.25f, -6.5f};
        stat_.iNoiseEnvironment = 4;
        stat_.volume[5] = 77;
        stat_.volumePos = 5;
        // The last slot of the history, so the page has to read right up to the array's end.
        stat_.refSingleVad[AUD_SDLOCN_DBG_HIS - 1] = 1;
        stat_.refSingleVadPos = AUD_SDLOCN_DBG_HIS - 1;
        Record().kernelChan = &stat_;
        // The exact size is the smallest accepted; one byte less counts as no instance.
        Record().kernelChanSize = sizeof(stat_);
        Record().micNum = 2;
        Record().reportOk = 41;
    }
    // The record is global but stat_ dies with the fixture, so the pointer must be cleared before
    // the next test.
    void TearDown() override
    {
        Record().kernelChan = nullptr;
        Record().kernelChanSize = 0;
        Record().micNum = 0;
        Record().reportOk = 0;
    }
    static AudSdLocnProInfo &Record() { return g_stSdLocnProInfo; }

    AudSdLocnChanStat stat_ = {};
};

// With the instance the pages go out in one piece: the four information
// pages, the energy table with one row per microphone and the AllMIC row.
TEST_F(SdLocnPages, ProcessingInformationShowsEachMicrophone)
{
    Answer answer;
    ASSERT_EQ(0, RunCmd("GetSdSourceProInfo", {}, &answer));
    ASSERT_EQ(1u, answer.pieces.size());
    const std::string &text = answer.pieces[0];
    EXPECT_EQ(0u, text.find("-------------------------SdLocn Pro Info---------------------\r\nenable: ")) << text;
    for (const char *line : {"lAllMicNum\t:2\r\n", "sendAngleResSucCnt\t:41\r\n", "ulMicReadPos\t:0\r\n",
                             "recevieCount\t:0\r\n"}) {
        EXPECT_EQ(1u, Count(text, line)) << line;
    }
    // Two rows because micNum is 2, although every microphone's statistics are filled. The AllMIC
    // row ends at BFlag and has no NoS columns.
    const std::string table = std::string(kTitle) + kColumns +
                              "MIC1    0        -12.5 -30.0 10       1        20       0        30       1        0 "
                              "       0       \r\n"
                              "MIC2    0        -13.5 -30.0 11       1        21       0        31       1        0 "
                              "       0       \r\n"
                              "AllMIC  0         -3.2 -6.5  7        0        1        9        8        1       \r\n";
    // The table must be the very end of the text, with no earlier copy.
    EXPECT_EQ(text.size() - table.size(), text.find(table)) << text;
    EXPECT_LT(text.find("recevieCount\t:"), text.find(kTitle));
}

// The energy table's limits, and the answers without an instance that a
// user of this build sees.
TEST_F(SdLocnPages, ProcessingInformationRefusals)
{
    struct Case {
        const char *name;
        std::function<void()> change;
        std::vector<std::string> args;
        i32 result;
        std::vector<std::string> pieces;  // empty: one piece, checked below
    };
    const std::vector<Case> cases = {
        {"15 microphones", [] { Record().micNum = 15; }, {}, -1, {"Sdlocn Mic Num Error\r\n", "Show Info failed\r\n"}},
        {"no instance", [] { Record().kernelChan = nullptr; }, {}, 0, {"SdSource not used\r\n"}},
        {"instance too short", [] { Record().kernelChanSize = sizeof(AudSdLocnChanStat) - 1; }, {}, 0,
         {"SdSource not used\r\n"}},
        {"an argument", [] {}, {"1"}, -1, {"invalid param\r\n"}},
        {"no microphone", [] { Record().micNum = 0; }, {}, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the previous case's change; the framework calls SetUp only once per test.
        SetUp();
        c.change();
        Answer answer;
        EXPECT_EQ(c.result, RunCmd("GetSdSourceProInfo", c.args, &answer));
        if (!c.pieces.empty()) {
            EXPECT_EQ(c.pieces, answer.pieces);
            continue;
        }
        // No microphone row: the column line is followed by the AllMIC row.
        ASSERT_EQ(1u, answer.pieces.size());
        // Searching for the joined strings proves that nothing stands between the column line and
        // the AllMIC row.
        EXPECT_NE(std::string::npos, answer.Text().find(std::string(kColumns) + "AllMIC  0 ")) << answer.Text();
    }
}

// The status page of the localisation's record: the instance's status, the
// record's bands, and rows 1 to 39 of the feature histories in the header's
// column order; entry 39 is not shown.
TEST_F(SdLocnPages, StatusShowsThirtyNineFeatureRows)
{
    AudSdLocnDbgInfo info;
    AudSdLocnGetDbgInfo(&info);
    ASSERT_EQ(&stat_, info.chan);
    info.band[3] = 2.5f;
    for (u32 k = 0; k < AUD_SDLOCN_FEATURES; k++) {
        for (u32 n = 0; n < AUD_SDLOCN_FEATURE_LEN; n++) {
            // The value names its source: 438 is feature 4, entry 38. The expected rows thereby
            // show that the columns are not in index order: 3 comes after 5, and 9 after 10.
            info.feature[k][n] = static_cast<float>(100 * k + n);
        }
    }
    Answer answer;
    ASSERT_EQ(0, RunHeld([&] { return AudDbgShowSdlocnStatus(&info, 0, 0); }, &answer));
    ASSERT_EQ(1u, answer.pieces.size());
    const std::string &text = answer.pieces[0];
    EXPECT_EQ(0u, text.find("**---------------------------SDLOCN STATUS---------------------------**\r\n"
                            "fAnsDynNoiseEnrgRef\t:0.00\r\niNoiseEnvironment\t:4\r\n"))
        << text;
    for (const char *line : {"iVolume\t:77\r\n", "aiRefSigleVAD\t:1\r\n", "BAND_3000-7000\t:2.500000\r\n",
                             "afDeltaHighBand\t:0.00 0.00 0.00 0.00\r\n"}) {
        EXPECT_EQ(1u, Count(text, line)) << line;
    }
    const std::string header = "\tfp47\tfp40\tfp78\tfp48\tfp53\tfp52\tfp37\tfp39\tfp68\tfp32\tfp56\r\n";
    const size_t rows = text.find(header);
    ASSERT_NE(std::string::npos, rows) << text;
    // Counts line ends behind the header, so an extra line after the rows would fail too.
    EXPECT_EQ(39u, Count(text.substr(rows + header.size()), "\r\n"));
    EXPECT_NE(std::string::npos,
              text.find(header + "1\t0.00\t100.00\t200.00\t400.00\t500.00\t300.00\t600.00\t700.00\t800.00\t1000.00\t900.00\r\n"));
    // Row numbers start at 1 and entries at 0, so row 39 holds entry 38.
    const std::string last = "39\t38.00\t138.00\t238.00\t438.00\t538.00\t338.00\t638.00\t738.00\t838.00\t1038.00\t938.00\r\n";
    EXPECT_EQ(text.size() - last.size(), text.find(last)) << text;
}

// The same page by its command name, filled from the engine's own record: the volume comes from
// stat_, while the feature histories are still zero.
TEST_F(SdLocnPages, StatusAnswersOfTheEngineRecord)
{
    Answer page;
    ASSERT_EQ(0, RunCmd("GetSdSourceStatus", {}, &page));
    ASSERT_EQ(1u, page.pieces.size());
    EXPECT_NE(std::string::npos, page.Text().find("iVolume\t:77\r\n")) << page.Text();
    EXPECT_NE(std::string::npos, page.Text().find("\r\n39\t0.00\t")) << page.Text();
    Answer refused;
    EXPECT_EQ(-1, RunCmd("GetSdSourceStatus", {"1"}, &refused));
    EXPECT_EQ(std::vector<std::string>{"invalid param\r\n"}, refused.pieces);
    // A missing instance is answered with a message and result 0, unlike the surplus argument
    // above, which gives -1.
    Record().kernelChan = nullptr;
    Answer none;
    EXPECT_EQ(0, RunCmd("GetSdSourceStatus", {}, &none));
    EXPECT_EQ(std::vector<std::string>{"SdSource is null\r\n"}, none.pieces);
}

}  // namespace
