// The codec commands of the "jvqv" group: test dots, switches, the codec
// message ring, and the record printers, also while the real encoder
// plug-in encodes on its own thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "codec_enc_booted.h"
#include "codec_test_support.h"
#include "jvqv_codec_uvc.h"
#include "jvqv_ctrl_records.h"
#include "jvqv_debug_cmd.h"
#include "jvqv_debug_cmd_test.h"
#include "jvqv_test_support.h"
#include "nuvi_testing.h"
#include "osv_graphic_buffer.h"

namespace {

using jvqvtest::RunCmd;
using jvqvtest::TakeSshSends;
using nuvi::testing::ExpectChildPasses;
using Sends = std::vector<std::string>;

// Counts line feeds, so a "\r\n" end counts once and text after the last "\n" is not counted:
// "a\r\nb" gives 1.
size_t Lines(const std::string &text)
{
    size_t n = 0;
    for (char c : text) {
        n += c == '\n' ? 1 : 0;
    }
    return n;
}

// Puts the sends together in order with nothing between them, so a search also finds text that a
// printer split over two sends. Tests that care about the split look at the separate sends
// instead.
std::string Joined(const Sends &sends)
{
    std::string all;
    for (const std::string &s : sends) {
        all += s;
    }
    return all;
}

// The exact totals below hold only if nothing has added to dots 100 and 599 before this body runs.
TEST(JvqvCodecDebug, TestDotsCountEveryAddFromEveryThread)
{
    ExpectChildPasses([] {
        JVQV_TestDotAdd(599);
        // The dots run from 0 to 599 (4 pages of 30 lines of 5), so 600 is the first index past
        // the end and 0xFFFFFFFF the largest a u32 can hold. Neither call may disturb dot 599,
        // which must still read 1.
        JVQV_TestDotAdd(600);
        JVQV_TestDotAdd(0xFFFFFFFFu);
        EXPECT_EQ(1u, g_ulJvqvtest[599]);
        std::vector<std::thread> threads;
        // Eight threads add 100000 times to the same dot. With a plain read, add and write, two
        // threads could read the same value and one add would be lost, so only an exact 800000
        // passes.
        for (int t = 0; t < 8; t++) {
            threads.emplace_back([] {
                for (int i = 0; i < 100000; i++) {
                    JVQV_TestDotAdd(100);
                }
            });
        }
        // The joins make the total final; reading the counter earlier would race with the adds.
        for (std::thread &t : threads) {
            t.join();
        }
        EXPECT_EQ(800000u, g_ulJvqvtest[100]);
        // "show 6": four pages of 30 lines of five dots, a send each.
        EXPECT_EQ(0u, RunCmd("show", { "6" }));
        const Sends sends = TakeSshSends();
        ASSERT_EQ(4u, sends.size());
        for (const std::string &page : sends) {
            EXPECT_EQ(30u, Lines(page));
        }
        // A find result of 0 means the page starts with this text, while a comparison with npos
        // accepts it anywhere. Indexes are padded to three places and values to eight.
        EXPECT_EQ(0u, sends[0].find("t[  0]=       0 t[  1]=       0 "));
        // 100 is a multiple of 5, so this dot opens a line and the "\r\n" before it ends the line
        // of dots 95 to 99.
        EXPECT_NE(std::string::npos, sends[0].find("\r\nt[100]=  800000 t[101]=       0 "));
        // 599 is the fifth dot of its line, so the line end follows the value directly, without
        // the blank that separates dots.
        EXPECT_NE(std::string::npos, sends[3].find("t[599]=       1\r\n"));
        // Three pages of 150 dots come before the last one, so it starts at 450.
        EXPECT_EQ(0u, sends[3].find("t[450]="));
    });
}

TEST(JvqvCodecDebug, SwitchesTakeTheirWords)
{
    ExpectChildPasses([] {
        // The flag is a pointer to the live global, so it is read after the command has run and
        // not when the table is built.
        struct Case {
            const char *word;
            std::vector<std::string> args;
            u32 result;
            Sends sends;
            const u32 *flag;
            u32 after;
        } cases[] = {
            { "codectime", { "OFF" }, 0, { "jvqv codec time off\n" }, &g_bCodecRunTime, 0 },
            { "codectime", { "on" }, 0, { "jvqv codec time on\n" }, &g_bCodecRunTime, 1 },
            { "codectime", { "off", "x" }, 0, { "example:\njvqv codectime on|off\n" }, &g_bCodecRunTime, 1 },
            { "codectime", { "1" }, 0, { "example:\njvqv codectime on|off\n" }, &g_bCodecRunTime, 1 },
            { "auxpagedetect", { "GET" }, 0, { "g_ulJvqvAuxPageDetect = 1\n" }, &g_ulJvqvAuxPageDetect, 1 },
            { "auxpagedetect", { "set", "0" }, 0, { "set g_ulJvqvAuxPageDetect to 0\n" }, &g_ulJvqvAuxPageDetect,
              0 },
            { "auxpagedetect", { "SET", "2" }, 1, {}, &g_ulJvqvAuxPageDetect, 0 },
            { "auxpagedetect", { "toggle" }, 1, {}, &g_ulJvqvAuxPageDetect, 0 },
            { "auxpagedetect", {}, 1, {}, &g_ulJvqvAuxPageDetect, 0 },
        };
        // The order of the rows matters because they share the flags: "on" leaves 1, and the two
        // malformed codectime rows after it must still find that 1. The words match in either
        // case. A malformed codectime answers with its usage and returns 0, while a malformed
        // auxpagedetect returns 1 and sends nothing.
        for (const Case &c : cases) {
            EXPECT_EQ(c.result, RunCmd(c.word, c.args)) << c.word;
            // Comparing the whole list checks the number of sends as well as their text; an empty
            // list means that the command stayed silent.
            EXPECT_EQ(c.sends, TakeSshSends()) << c.word;
            EXPECT_EQ(c.after, *c.flag) << c.word;
        }
        const std::string refused = "input error. example:\njvqv setMjpegQfactor <enum>: [75~99], qfactor\r\n";
        struct Q {
            const char *q;
            std::string reply;
        } qs[] = {
            { "74", refused },
            { "75", "jvqv set next mjpeg qfactor to 75\r\n" },
            { "99", "jvqv set next mjpeg qfactor to 99\r\n" },
            { "100", refused },
        };
        // Both ends of the range 75 to 99 are accepted and their outer neighbours refused. The
        // result is 0 either way, so only the reply tells the two apart.
        for (const Q &q : qs) {
            EXPECT_EQ(0u, jvqvtest::Call(JvqvDbgSetMjpegQfactor, { q.q }));
            EXPECT_EQ(Sends{ q.reply }, TakeSshSends()) << q.q;
        }
    });
}

// Records n messages through the codec ring. The sub-message number counts up, and the last
// message alone carries a different first parameter, so the newest row can be told from the rest
// in the printout.
void RecordCodecMsgs(u32 n)
{
    for (u32 i = 0; i < n; i++) {
        JVQV_S_MESSAGE m{};
        m.ulSenderPid = TASKIDX_VCTL;
        m.usMsgID = static_cast<u16>(0x6000 + i % 8);
        m.usSubMsgID = static_cast<u16>(i);
        // The last value needs more than 32 bits; the others fit in 32 and have four different
        // bytes, which makes the printed byte order visible.
        m.ulParam1 = i + 1 == n ? 0x1122334455667788ull : 0x04030201ull;
        JVQV_CODEC_RecordMsg(&m, TASKIDX_VCODEC);
    }
}

TEST(JvqvCodecDebug, CodecMessagesPrintNewestFirst)
{
    ExpectChildPasses([] {
        // Asked before the record is initialised and before a message is stored, the command
        // reports this in its text and still returns 0.
        EXPECT_EQ(0u, RunCmd("codecGetLastMsg", { "5" }));
        EXPECT_EQ(Sends{ "Err: msg record is empty\n" }, TakeSshSends());
        JVQV_CODEC_InitialMsgRecord();
        // The ring has 1000 slots, so messages 0 to 999 fill it and 1000 to 1009 overwrite slots 0
        // to 9. The newest is then in slot 9 and the oldest one left in slot 10. The 10 in the
        // header below is 1010 modulo 1000.
        RecordCodecMsgs(1010);
        EXPECT_EQ(0u, RunCmd("codecGetLastMsg", { "20" }));
        Sends sends = TakeSshSends();
        // One send for the header, then the 20 rows in blocks of 15 and 5.
        ASSERT_EQ(3u, sends.size());
        EXPECT_EQ(0u, sends[0].find("want to get the number is  20; all the number is  10 \n ID | SrcTask |"));
        EXPECT_NE(std::string::npos, sends[0].find("\n" + std::string(130, '-') + "\n"));
        EXPECT_EQ(15u, Lines(sends[1]));
        EXPECT_EQ(5u, Lines(sends[2]));
        // The newest (slot 9) first, its 64-bit parameter printed as zeros; then back over the wrap.
        EXPECT_EQ(0u, sends[1].find("   9 (  1)VCTL  (  6)"));
        EXPECT_NE(std::string::npos, sends[1].find(" 00-00-00-00 00-00-00-00 4294967295 "));
        EXPECT_NE(std::string::npos, sends[1].find("\n   8 (  1)"));
        // This is message 1008 in slot 8: 0x04030201 is printed with its lowest byte first.
        EXPECT_NE(std::string::npos, sends[1].find(" 01-02-03-04 00-00-00-00 "));
        EXPECT_NE(std::string::npos, sends[1].find("\n   0 (  1)"));
        // After slot 0 the walk goes on at slot 999. The first block holds slots 9 to 0 and 999 to
        // 995, the second 994 to 990.
        EXPECT_NE(std::string::npos, sends[1].find("\n 999 (  1)"));
        EXPECT_NE(std::string::npos, sends[2].find("\n 990 (  1)"));
        // A number above the 1000 slots and a missing number both return 1 without a reply.
        EXPECT_EQ(1u, RunCmd("codecGetLastMsg", { "1001" }));
        EXPECT_EQ(1u, RunCmd("codecGetLastMsg", {}));
        EXPECT_TRUE(TakeSshSends().empty());
        // Zero asks for the whole ring: 1000 rows make 66 full blocks of 15 and a last one of 10,
        // which is 67 sends after the header.
        EXPECT_EQ(0u, RunCmd("codecGetLastMsg", { "0" }));
        sends = TakeSshSends();
        ASSERT_EQ(1u + 67u, sends.size());
        for (size_t i = 1; i < sends.size(); i++) {
            EXPECT_EQ(i + 1 < sends.size() ? 15u : 10u, Lines(sends[i])) << i;
        }
    });
}

TEST(JvqvCodecDebug, PrintersRefuseBadChannelsWithoutAnswer)
{
    ExpectChildPasses([] {
        // Sets up the encoder records that the printers walk. No encoder is created afterwards,
        // which is why the later calls report that no channel is used.
        JVQV_CodecInitAllEncInfo();
        struct Case {
            const char *word;
            std::vector<std::string> args;
            u32 result;
        } cases[] = {
            { "encoder", { "12" }, 1 },
            { "encoder", { "1", "2" }, 1 },
            { "decoder", { "28" }, 1 },
            { "codecruninfo", { "0", "12" }, 1 },
            { "codecruninfo", { "1", "28" }, 1 },
            { "encrcinfo", { "1" }, 1 },
        };
        // 12 and 28 are the first numbers past the encoder range 0 to 11 and the decoder range 0
        // to 27; the other rows have an argument too many. They are refused by the result alone,
        // so a caller gets no text to explain it.
        for (const Case &c : cases) {
            EXPECT_EQ(c.result, RunCmd(c.word, c.args)) << c.word << " " << c.args[0];
            EXPECT_TRUE(TakeSshSends().empty()) << c.word << " " << c.args[0];
        }
        // A null argument list together with a count of one must be refused and not read.
        EXPECT_EQ(1u, JvqvDbgShowEncoderParams(0, nullptr, 1, 2));
        const std::string usage =
            "example:\r\njvqv codecruninfo 0 <enum1>\r\njvqv codecruninfo 1 <enum2>\r\n >> <enum1> : [0~11],print all "
            "if empty, enc channelNo, get enc run info\r\n >> <enum2> : [0~27],print all if empty, dec channelNo, get "
            "dec run info\r\n";
        // A first argument other than 0 or 1, or none, gets the usage and result 0, unlike a bad
        // channel number, which gets result 1 and silence.
        for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{ { "2" }, {} }) {
            EXPECT_EQ(0u, RunCmd("codecruninfo", args));
            EXPECT_EQ(Sends{ usage }, TakeSshSends());
        }
        EXPECT_EQ(0u, RunCmd("codecinfo", { "x" }));
        EXPECT_EQ(Sends{ "example:\njvqv codecinfo : get codec info\n" }, TakeSshSends());
        EXPECT_EQ(0u, RunCmd("encoder", {}));
        EXPECT_EQ(Sends{ "\r\nNo any used enc channel, please check whether encoder have been created.\r\n" },
                  TakeSshSends());
        EXPECT_EQ(0u, RunCmd("encrcinfo", {}));
        // The notice is only part of what this command prints, so it is searched for and not
        // compared as a whole.
        EXPECT_NE(std::string::npos,
                  Joined(TakeSshSends()).find("No any used enc channel, please check whether codecs have been created!"));
        // Channel histories print whether or not the channel is in use.
        EXPECT_EQ(0u, RunCmd("codecruninfo", { "0" }));
        const std::string all = Joined(TakeSshSends());
        // Channels 0 and 11 are the two ends of the encoder range, so finding both shows that
        // leaving out the channel number prints from the first to the last.
        EXPECT_NE(std::string::npos, all.find("IDX  0  ENC "));
        EXPECT_NE(std::string::npos, all.find("IDX 11  ENC "));
        EXPECT_NE(std::string::npos, all.find("ENC STM TIME DIFF"));
        // UVC streams 0 to 2 only, a send each.
        JVQV_DbgShowUvcEncRunInfo(1, 2);
        const Sends uvc = TakeSshSends();
        ASSERT_EQ(3u, uvc.size());
        EXPECT_EQ(0u, uvc[2].find("\r\nUVC  2  ENC "));
        // Cuts out the text between two section titles, so that zeros in other sections are not
        // counted. Without the first title substr would throw, because it would start at npos.
        const size_t from = uvc[2].find("ENC IMG TIME DIFF");
        const std::string history = uvc[2].substr(from, uvc[2].find("ENC STM TIME DIFF") - from);
        size_t values = 0;
        // The pattern is five characters long, so stepping by 5 counts a printed zero once and
        // goes on right behind it.
        for (size_t at = history.find("   0 "); at != std::string::npos; at = history.find("   0 ", at + 5)) {
            values++;
        }
        EXPECT_EQ(30u, values);  // two rows of 15
        // One stream's write-queue timing and picture times; a stream past 7 gets the usage.
        EXPECT_EQ(0u, jvqvtest::Call(JvqvDbugGetUvcStmInfo, { "3" }));
        const std::string one = Joined(TakeSshSends());
        EXPECT_EQ(0u, one.find("\r\n---------------------------- uvc stm info"));
        EXPECT_NE(std::string::npos,
                  one.find("stmNo: 3  start: 0  minTimeDiff: 0 - PFrame: 0  maxTimeDiff: 0 - PFrame: 0\r\nstm "
                           "timeDiff(ms):\r\n     0 "));
        EXPECT_NE(std::string::npos, one.find("img transfer timeDiff(ms):\r\n"));
        // Without a number the streams are printed up to the last one, 7.
        EXPECT_EQ(0u, jvqvtest::Call(JvqvDbugGetUvcStmInfo, {}));
        EXPECT_NE(std::string::npos, Joined(TakeSshSends()).find("stmNo: 7  start: 0"));
        for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{ { "8" }, { "1", "2" } }) {
            EXPECT_EQ(0u, jvqvtest::Call(JvqvDbugGetUvcStmInfo, args));
            EXPECT_EQ(Sends{ "example:\r\njvqv getUvcStmInfo <enum>\r\n >> <enum> : [0~7|null], uvcStmNo, print all "
                             "if empty\r\n" },
                      TakeSshSends());
        }
    });
}

// The trace-switch calls of a fixture's call log.
std::string TraceCalls(const std::string &calls)
{
    std::string out;
    // Relies on a ';' ending each logged call. The + 1 keeps that sign in the copy: a call at 4
    // with its ';' at 20 gives 17 characters, "setDebugTrace(2);".
    for (size_t at = calls.find("setDebugTrace("); at != std::string::npos; at = calls.find("setDebugTrace(", at + 1)) {
        out += calls.substr(at, calls.find(';', at) + 1 - at);
    }
    return out;
}

// The plug-ins' trace level goes to every loaded plug-in's own switch.
TEST(JvqvCodecDebug, CodecTraceWordSetsThePluginsLevel)
{
    ExpectChildPasses([] {
        enctest::Booted b(enctest::kFixtureXml);
        // Calls logged up to here are taken and dropped next, so that the first row sees only what
        // its own word caused.
        ASSERT_TRUE(b.SyncCodec());
        (void)codectest::FixtureCalls("libnuvi_test_codec_enc.so");
        // These words are matched exactly: "ALL" sets level 3, but "all" gets the usage and
        // reaches no plug-in. The result is 0 in both cases, so the reply and the call log carry
        // the check.
        struct Case {
            const char *word;
            const char *reply;
            const char *calls;
        } cases[] = {
            { "WARN", "jvqv warning codectrace on\n", "setDebugTrace(2);setDebugTrace(2);" },
            { "ALL", "jvqv all codectrace on\n", "setDebugTrace(3);setDebugTrace(3);" },
            { "OFF", "jvqv codectrace OFF\n", "setDebugTrace(0);setDebugTrace(0);" },
            { "all", "example:\njvqv trace ERROR|WARNING|INFO|DEBUG|ALL|OFF\n", "" },
        };
        std::vector<char> out(9216);
        (void)TakeSshSends();
        for (const Case &c : cases) {
            // The command takes writable char pointers, so the constant word is copied; the copy
            // has to live until the call returns.
            std::string word = c.word;
            char *argv[] = { &word[0], nullptr };
            EXPECT_EQ(0u, SetCodecTraceLevel(out.data(), argv, 1, 2)) << c.word;
            EXPECT_EQ(Sends{ c.reply }, TakeSshSends()) << c.word;
            // Types 1 and 2 share the fixture library: two calls each.
            EXPECT_EQ(c.calls, TraceCalls(codectest::FixtureCalls("libnuvi_test_codec_enc.so"))) << c.word;
        }
        EXPECT_EQ(1u, SetCodecTraceLevel(nullptr, nullptr, 1, 2));
    });
}

// "encoder", "decoder", "codecinfo" and the other printers while the real
// plug-in encodes pictures on its own thread.
TEST(JvqvCodecDebug, PrintersDuringALiveEncode)
{
    ExpectChildPasses([] {
        enctest::Booted b(enctest::RealPluginXml());
        const u32 w = 640, h = 360;
        // The pair 118 and 7 ties the parts together: it is linked here, named in the
        // configuration of encoder 3 and used again to send the pictures.
        enctest::Link(b, 118, 7);
        enctest::Create(b, enctest::Config(3, 118, 7, w, h));
        ASSERT_TRUE(b.SyncCodec());
        // The printers below are expected to show encoder 3 as active, so the test stops here if
        // creating it did not make it so.
        ASSERT_EQ(1u, enctest::Peek(enctest::Rec(3)->bIsActive));
        ASSERT_EQ(0u, b.SendValue(MSG_APP_STMPROC_SET_ENC_START_FLAG, 3, 1, 0));
        ASSERT_TRUE(b.SyncCodec());

        // Atomic because the feeder thread sets it while this thread polls it.
        std::atomic<bool> done{ false };
        // These vectors own the pictures, while the plug-in works on raw pointers from its own
        // thread. They must therefore live until the last picture is released, which the wait at
        // the end makes sure of.
        std::vector<std::unique_ptr<OsvGraphicBuffer>> frames;
        std::vector<std::unique_ptr<NuviVideoCodecImgInfo>> pics;
        for (u32 i = 0; i < 40; i++) {
            frames.emplace_back(new OsvGraphicBuffer(w, h, h, NUVI_VIDEO_VLINK_FORMAT_I420));
            u8 *p[3];
            ASSERT_EQ(0, frames.back()->GetImageAddr(p));
            // An I420 picture has a full brightness plane, here 230400 bytes, and two colour
            // planes of a quarter of that. Brightness rises from 16 to 211 over the 40 pictures,
            // so they differ and the value stays within a byte; 128 is neutral colour.
            std::memset(p[0], static_cast<int>(16 + i * 5), w * h);
            std::memset(p[1], 128, w * h / 4);
            std::memset(p[2], 128, w * h / 4);
            pics.emplace_back(new NuviVideoCodecImgInfo{});
            pics.back()->videoFrame = frames.back().get();
        }
        // The thread uses locals by reference, so it must be joined before they go. Until the join
        // only EXPECT checks are used: a failed ASSERT would return with the thread still
        // joinable, and its destructor would end the process. A wait that times out is ignored
        // here, since the final wait checks the total.
        std::thread feeder([&] {
            // Each picture after the plug-in gave the one before back.
            for (size_t i = 0; i < pics.size(); i++) {
                (void)b.SendPicture(118, 7, pics[i].get(), JVQV_CLK_getltime());
                (void)nuvi::testing::WaitFor([&] { return enctest::ReleasedPictures().size() > i; });
            }
            done = true;
        });
        u32 rounds = 0;
        // Goes on as long as pictures are fed, and for at least three rounds if the feeding ends
        // early.
        while (!done || rounds < 3) {
            for (const auto &cmd : std::vector<std::pair<const char *, std::vector<std::string>>>{
                     { "encoder", {} }, { "encoder", { "3" } }, { "decoder", {} }, { "decoder", { "27" } },
                     { "codecinfo", {} }, { "encrcinfo", {} }, { "codecruninfo", { "0", "3" } }, { "show", { "6" } } }) {
                (void)RunCmd(cmd.first, cmd.second);
            }
            rounds++;
            // Only the first round's text is checked. Later rounds just keep the printers running
            // beside the encoder, and their output is dropped after the join.
            if (rounds == 1) {
                const std::string first = Joined(TakeSshSends());
                // The row shows index 3, encoder 3 and the active mark 1.
                EXPECT_NE(std::string::npos, first.find("\r\nIDX  ENC  ACT  Ready   udwEncNo\r\n  3    3    1 "));
                EXPECT_NE(std::string::npos, first.find("IDX  3  ENC  3"));
                EXPECT_NE(std::string::npos, first.find("CONFIG  INFOMATION  START"));
                EXPECT_NE(std::string::npos, first.find("ImgWidth             =      640"));
                EXPECT_NE(std::string::npos, first.find("EncCap"));
                EXPECT_NE(std::string::npos, first.find("IDX 27  DEC "));
                EXPECT_NE(std::string::npos, first.find("No any used dec channel"));
                EXPECT_NE(std::string::npos, first.find("Encoder Static Info Begin"));
                EXPECT_NE(std::string::npos, first.find("\r\n 3   3  "));
                EXPECT_NE(std::string::npos, first.find("ulEncIdx"));
                EXPECT_NE(std::string::npos, first.find("ENC IMG TRANSFER TIME"));
            }
        }
        feeder.join();
        (void)TakeSshSends();
        // This has to be an ASSERT after the join: the count is final only when no more pictures
        // are sent and the plug-in has given all of them back.
        ASSERT_TRUE(nuvi::testing::WaitFor([&] { return enctest::ReleasedPictures().size() == pics.size(); }));
        // The plug-in drops pictures faster than its rate; some are encoded while the printers run.
        EXPECT_GT(enctest::Peek(enctest::Rec(3)->stStat.ulEncOkCount), 0u);
    });
}

}  // namespace
