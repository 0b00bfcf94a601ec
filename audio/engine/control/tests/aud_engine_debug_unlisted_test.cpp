// The playback filters and tables, the conference AGC, the reference frame,
// the ZovEVE delay and the microphone-array logs and records, through the
// exports of the engine library opened from the build's library folder.
// Every case runs in a child of its own: the engine starts once per process.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "aud_engine_debug_test_support.h"
#include "nuvi_testing.h"

namespace {

using nuvi::testing::Count;
using nuvi::testing::ExpectChildPasses;
using nuvi::testing::WaitFor;
using namespace enginedbg;

// The playback filters and tables, the conference AGC, the reference
// frame, the ZovEVE delay and the microphone-array logs and records.
TEST_F(EngineDebug, FilterTableAndLogHandlersAnswerThroughTheirExports)
{
    ExpectChildPasses([this] {
        Engine engine;
        Start(&engine);
        const std::string line = "\r\n";
        // The rows run in this order against one engine, and the AudMicDbgSetCtrlStrm rows depend
        // on it. The two refused rows come first, so the readout with no arguments, 0 and 0, shows
        // that they stored nothing. "ON" with 2 then gives 1 and 2, which also shows that upper
        // case is taken, and "off" with 1 clears the switch but keeps the id at 2. A new row that
        // changes state can alter the rows and checks after it.
        const std::vector<UnlistedCase> cases = {
            {"AudDbgSetVBSpkHpFilter", {"1"}, -1, "invalid param\r\n"},
            {"AudDbgShowFilterInfo", {"1"}, -1, "invalid param\r\n"},
            {"AudDbgSetAEQDirectGain", std::vector<std::string>(8, "1"), -1, "Wrong Comand.\r\n"},
            {"AudDbgSetAEQDirectGain", {"1", "1", "1", "1", "20.5", "1", "1", "1", "1"}, -1, "invalid param\r\n"},
            {"AudDbgSetAnsEqDirectGain", std::vector<std::string>(10, "0"), -1, "Wrong param.\r\n"},
            {"AudDbgSetAnsEqDirectGain", {"2", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0"}, -1, "Wrong param.\r\n"},
            {"AudDbgSetAMAgcParam", {"10", "20", "30", "0"}, -1, ""},
            {"AudDbgSetAMAgcParam", {"10", "20", "30", "5", "0"}, -1, ""},
            {"AudDbgSetLowFreqMode", {"5"}, -1, ""},
            {"AudDbgSetLowFreqMode", {}, -1, ""},
            {"AudDbgPostRefNode", {"x"}, -1, "invalid param\r\n"},
            {"AudDbgPostRefNode", {}, 0, "post 2 node \r\n"},
            {"AudDbgSetZoveveDelay", {"3", "100"}, -1, "Site [3] not inUse"},
            {"AudDbgSetZoveveDelay", {"30", "100"}, -1, "invalid param\r\n"},
            {"AudDbgSetZoveveDelay", {"3", "x"}, -1, "invalid param\r\n"},
            {"AudMicDbgGetApiCmdLog", {"2", "0"}, -1, "invalid param\r\n"},
            {"AudMicDbgGetApiCmdLog", {"0", "200"}, -1, "invalid param\r\n"},
            {"AudMicDbgGetTrsCmdLog", {"1", "200"}, -1, "invalid param\r\n"},
            {"AudMicDbgGetTrsCmdLog", {"1", "199"}, 0, "dir:   Rcv \r\nIndex MicId CmdId CmdType DataLen Data\r\n"},
            {"AudMicDbgSetCtrlStrm", {"on", "3"}, -1, "invalid param\r\n"},
            {"AudMicDbgSetCtrlStrm", {"maybe", "1"}, -1, "invalid param\r\n"},
            {"AudMicDbgSetCtrlStrm", {}, 0, "g_bAudMicSaveCtrlStrm:        0 \r\ng_lAudMicSaveCtrlStrmMidId:   0 \r\n"},
            {"AudMicDbgSetCtrlStrm", {"ON", "2"}, 0, "g_bAudMicSaveCtrlStrm:        1 \r\ng_lAudMicSaveCtrlStrmMidId:   2 \r\n"},
            {"AudMicDbgSetCtrlStrm", {"off", "1"}, 0, "g_bAudMicSaveCtrlStrm:        0 \r\ng_lAudMicSaveCtrlStrmMidId:   2 \r\n"},
            {"AudMicDbgGetMicLedRec", {"1"}, -1, "invalid param\r\n"},
            {"AudDbgGetSyncCmdBufInfo", {"3"}, -1, "invalid param\r\n"},
            {"AudDbgGetSyncCmdBufInfo", {}, -1, "invalid param\r\n"},
            {"AudMicDbgShowRcvData", {"1"}, -1, "slotBytes:0~31, slotInt:0~7\r\n"},
            {"AudMicDbgShowRcvData", {"32", "0"}, -1, "slotBytes:0~31, slotInt:0~7\r\n"},
            {"AudMicDbgShowRcvData", {"0", "8"}, -1, "slotBytes:0~31, slotInt:0~7\r\n"},
        };
        // The whole text is compared here, while the checks below match parts of longer answers. A
        // failed row does not stop the later ones.
        ExpectUnlistedCases(engine, cases);
        // The virtual-bass filters take g_afFilterInfo: refused for its order
        // 0 between the two readouts, taken once an order and a section are
        // in it, the last three in two pieces.
        float *filter = engine.Sym<float *>("g_afFilterInfo");
        // The pointer is written through below, so a missing symbol has to end the case here.
        ASSERT_NE(nullptr, filter);
        Answer refusedFilter;
        // The handler returns 0 even though the filter is refused. The failure shows in the text
        // alone, so the text has to be checked as well as the result.
        EXPECT_EQ(0, RunUnlisted(engine, "AudDbgSetVBSpkHpFilter", {}, &refusedFilter));
        ASSERT_EQ(1u, refusedFilter.pieces.size());
        const std::string &r = refusedFilter.pieces[0];
        const size_t failed = r.find("Set VB_SPK_HP_FILTER Failed! ret[0xc200000a]\r\n");
        ASSERT_NE(std::string::npos, failed) << r;
        EXPECT_EQ(0u, r.find("\nOld filter param: \n")) << r;
        // The search starts at the failure line, so the readout at the start of the answer cannot
        // match again. This has to be a second one, printed after the attempt.
        EXPECT_NE(std::string::npos, r.find("\nOld filter param: \n", failed)) << r;
        // The first float is the order, 1, and the other six are the coefficients of one section.
        // The copy goes straight into the engine's own array, where the four filter commands and
        // AudDbgShowFilterInfo below find it, so it has to come before them.
        const float section[7] = {1.0f, 0.5f, 0.25f, 0.125f, 1.0f, -0.5f, 0.25f};
        memcpy(filter, section, sizeof(section));
        struct FilterCase {
            const char *name;
            const char *success;
            size_t pieces;
        };
        const FilterCase filters[] = {
            {"AudDbgSetVBSpkHpFilter", "Set VB_SPK_HP_FILTER Success!\r\n", 1},
            {"AudDbgSetVBLpFilter", "Set VB_LP_FILTER Success!\r\n", 2},
            {"AudDbgSetVBHlpFilter", "Set VB_HLP_FILTER Success!\r\n", 2},
            {"AudDbgSetVBDcFilter", "Set VB_DC_FILTER Success!\r\n", 2},
        };
        for (const FilterCase &f : filters) {
            SCOPED_TRACE(f.name);
            Answer set;
            EXPECT_EQ(0, RunUnlisted(engine, f.name, {}, &set));
            // The number of pieces is part of what is tested. The searches below use the joined
            // text, so they do not depend on where an answer is split.
            ASSERT_EQ(f.pieces, set.pieces.size()) << set.Text();
            const size_t done = set.Text().find(f.success);
            ASSERT_NE(std::string::npos, done) << set.Text();
            // The new filter as the voice enhancement reads it back: the six
            // coefficients of the section.
            const std::string readout = set.Text().substr(done);
            // The label says "Old" in the readout after the change too. Cutting the text at the
            // success line is what keeps the earlier readout, with the previous values, out of
            // this search.
            size_t at = readout.find("\nOld filter param: \n");
            for (const char *c : {"0.5000000000 ", "0.2500000000 ", "0.1250000000 ", "1.0000000000 ", "-0.5000000000 ",
                                  "0.2500000000 "}) {
                // Each search starts where the last value was found, so the six have to appear in
                // this order, and one miss keeps the position at npos to the end. The start is the
                // match itself, not the place after it, so two equal neighbours in the list would
                // both match the same text; the values here avoid that.
                at = at == std::string::npos ? at : readout.find(c, at);
            }
            EXPECT_NE(std::string::npos, at) << readout;
        }
        Answer shown;
        EXPECT_EQ(0, RunUnlisted(engine, "AudDbgShowFilterInfo", {}, &shown));
        ASSERT_EQ(2u, shown.pieces.size());
        // The array is shown as 19 values: the order and 18 coefficients, of which the section
        // above fills the first six.
        EXPECT_EQ(19u, Count(shown.pieces[0], "[i, val] "));
        EXPECT_EQ(0u, shown.pieces[0].find("[i, val] 0 1.00000000000000\r\n[i, val] 1 0.50000000000000\r\n"));
        EXPECT_EQ(0u, shown.pieces[1].find("1.00000000000000\r\n 0.50000000000000 0.25000000000000 0.12500000000000\n"))
            << shown.pieces[1];
        // The first line break ends the order's line and is taken off. Six rows remain, and at
        // three coefficients a row they hold the 18.
        EXPECT_EQ(6u, Count(shown.pieces[1], "\n") - 1);
        // The adaptive EQ gains: a refused fifth gain leaves them as they were.
        Answer before;
        EXPECT_EQ(-1, RunUnlisted(engine, "AudDbgSetAEQDirectGain", std::vector<std::string>(9, "30"), &before));
        Answer gains;
        // The values differ by position, so a shifted gain would show: the fourth, -4, has to come
        // back at 500Hz and the seventh, 7, at 4KHz.
        EXPECT_EQ(0, RunUnlisted(engine, "AudDbgSetAEQDirectGain", {"1", "2", "3", "-4", "5", "6", "7", "0", "0"}, &gains));
        const std::string g = gains.Text();
        const size_t ok = g.find("Set ADAPTIVE_EQ_GAIN Success!\r\n");
        ASSERT_NE(std::string::npos, ok) << g;
        EXPECT_NE(std::string::npos, g.find("500Hz : -4.0000000000 \r\n", ok)) << g;
        EXPECT_NE(std::string::npos, g.find("4KHz : 7.0000000000 \r\n", ok)) << g;
        // The text ahead of the success line has to hold nine line ends of this form, one for each
        // of the nine gains.
        EXPECT_EQ(9u, Count(g.substr(0, ok), " \r\n")) << g;
        // The conference AGC: levels it takes, then levels it refuses, which
        // leave the ones before and fail.
        Answer agc;
        // The arguments go in as minimum, middle and maximum level, then minimum and maximum gain,
        // while the readout prints the maximum level first.
        EXPECT_EQ(0, RunUnlisted(engine, "AudDbgSetAMAgcParam", {"10", "20", "30", "0", "0"}, &agc));
        const size_t fresh = agc.Text().find("---get new Agc Param----\r\n");
        ASSERT_NE(std::string::npos, fresh) << agc.Text();
        // This compares lengths: from the marker on, the answer has to be as long as the marker
        // and its five lines, so nothing may follow them. The level values are matched in the next
        // answer.
        EXPECT_EQ(agc.Text().size(), fresh + std::string("---get new Agc Param----\r\nswEfftLevelMax: 30 \r\n"
                                                        "swEfftLevelMin: 10 \r\nswEfftLevelMid: 20 \r\nenMinGain: 0 \r\n"
                                                        "enMaxGain: 0 \r\n").size())
            << agc.Text();
        Answer agcRefused;
        // The levels are in falling order, with the minimum 30 above the maximum 10, and are
        // refused. The gains 1 and 2 in the same command are still taken, although the result is
        // -1.
        EXPECT_EQ(-1, RunUnlisted(engine, "AudDbgSetAMAgcParam", {"30", "20", "10", "1", "2"}, &agcRefused));
        const std::string after = agcRefused.Text().substr(agcRefused.Text().find("---get new"));
        EXPECT_NE(std::string::npos, after.find("swEfftLevelMax: 30 \r\nswEfftLevelMin: 10 \r\nswEfftLevelMid: 20 \r\n"))
            << after;
        EXPECT_NE(std::string::npos, after.find("enMinGain: 1 \r\nenMaxGain: 2 \r\n")) << after;
        // The noise suppression's EQ table (20 bands here): a refused sixth
        // gain changes none of the ten, then the second ten take theirs.
        Answer refusedEq;
        // The leading 1 selects the second ten bands, and the ten gains follow it. The sixth, 30,
        // is refused after five that would be accepted.
        EXPECT_EQ(-1, RunUnlisted(engine, "AudDbgSetAnsEqDirectGain",
                                  {"1", "5", "5", "5", "5", "5", "30", "5", "5", "5", "5"}, &refusedEq));
        const std::string &re = refusedEq.Text();
        EXPECT_EQ(0u, re.find("\r\n*******************Before AO ANS EQ Status *********************")) << re;
        // The refusal has to be the last thing in the answer, after the table of the state before.
        EXPECT_EQ(re.size() - std::string("invalid param\r\n").size(), re.rfind("invalid param\r\n")) << re;
        Answer eq;
        EXPECT_EQ(0, RunUnlisted(engine, "AudDbgSetAnsEqDirectGain",
                                 {"1", "1.5", "-2", "0", "0", "0", "0", "0", "0", "0", "-3"}, &eq));
        const std::string &e = eq.Text();
        const size_t afterAt = e.find("*******************After AO ANS EQ Status *********************");
        ASSERT_NE(std::string::npos, afterAt) << e;
        const std::string beforeEq = e.substr(0, afterAt);
        const std::string afterEq = e.substr(afterAt);
        // 1200 Hz is the first band of the second ten. Had the refused command stored its gains as
        // it read them, this would show 5.0000.
        EXPECT_NE(std::string::npos, beforeEq.find("| 1200  Hz : 2.0000    ")) << "the refused gains left it";
        EXPECT_NE(std::string::npos, afterEq.find("| 1200  Hz : 1.5000    ")) << e;
        EXPECT_NE(std::string::npos, afterEq.find("| 1400  Hz : -2.0000   ")) << e;
        EXPECT_NE(std::string::npos, afterEq.find("| 16000 Hz : -3.0000   ")) << e;
        EXPECT_NE(std::string::npos, afterEq.find("| 1000  Hz : 3.0000    ")) << "the first ten stay";
        // The low-frequency mode reaches the playback task.
        Answer mode;
        EXPECT_EQ(0, RunUnlisted(engine, "AudDbgSetLowFreqMode", {"2"}, &mode));
        EXPECT_EQ("Send SetLowFreqMode Msg successfully.\r\n", mode.Text());
        // The answer above tells only that the message was sent. The task takes it in its own
        // time, so its state is polled through a listed command, with a new Answer for each try.
        EXPECT_TRUE(WaitFor([&] {
            Answer ao;
            EXPECT_EQ(0, RunCmd(engine, 6, "GetAOTaskInfo", {}, &ao));
            return ao.Text().find("| AoCurLowFreqMode     : 2    ") != std::string::npos;
        }));
        // The records of the arrays: LED counters, the receive sync buffer and
        // the receive capture's dumps, 48 lines a slot.
        Answer leds;
        EXPECT_EQ(0, RunUnlisted(engine, "AudMicDbgGetMicLedRec", {}, &leds));
        EXPECT_EQ(0u, leds.Text().find("ulRcvLink:                     "));
        // The separator line has no space before its line end, so it is not among the 16.
        EXPECT_EQ(16u, Count(leds.Text(), " \r\n"));
        EXPECT_NE(std::string::npos, leds.Text().find("------------for test ------------\r\n ulRcvLocalMuteOk:"));
        Answer ring;
        // The table above has index 3 refused, so 2 is the last one taken.
        EXPECT_EQ(0, RunUnlisted(engine, "AudDbgGetSyncCmdBufInfo", {"2"}, &ring));
        EXPECT_EQ(0u, ring.Text().find("micRcvSyncCmdBuffer[2]: \r\nulBufLen: ")) << ring.Text();
        EXPECT_NE(std::string::npos, ring.Text().find("\r\n ulTailIndex: ")) << ring.Text();
        Answer slots;
        EXPECT_EQ(0, RunUnlisted(engine, "AudMicDbgShowRcvData", {}, &slots));
        // The loop below indexes the pieces, so a wrong number has to stop the case here. With no
        // arguments the answer has one piece for each intSlot, 0 to 7.
        ASSERT_EQ(8u, slots.pieces.size());
        for (u32 s = 0; s < 8; s++) {
            EXPECT_EQ(0u, slots.pieces[s].find("Show: intSlot[" + std::to_string(s) + "]   \r\n"));
            // The heading, 48 lines and a closing line break make 50.
            EXPECT_EQ(1u + 48u + 1u, Count(slots.pieces[s], line)) << slots.pieces[s];
        }
        Answer chosen;
        EXPECT_EQ(0, RunUnlisted(engine, "AudMicDbgShowRcvData", {"3", "7"}, &chosen));
        ASSERT_EQ(1u, chosen.pieces.size());
        EXPECT_EQ(0u, chosen.pieces[0].find("Show: btSlot[3] \r\n"));
        EXPECT_NE(std::string::npos, chosen.pieces[0].find("Show: intSlot[7]   \r\n"));
        // Both dumps come in one piece: the btSlot heading with 12 lines, then the intSlot heading
        // with 48, 62 line ends together.
        EXPECT_EQ(1u + 12u + 1u + 48u, Count(chosen.pieces[0], line));
        // The API log of the input library, in its own form.
        Answer api;
        const i32 apiResult = RunUnlisted(engine, "AudMicDbgGetApiCmdLog", {"0", "199"}, &api);
        EXPECT_EQ(0, apiResult) << api.Text();
        // Direction 0 reads as Snd, where the table's 1 gave Rcv, and this heading has no DataLen
        // and Data columns. The match is on the start of the answer, so log entries may follow.
        EXPECT_EQ(0u, api.Text().find("dir:   Snd \r\nIndex MicId CmdId CmdType\r\n")) << api.Text();
    });
}

}  // namespace
