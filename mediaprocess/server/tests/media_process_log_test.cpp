// Logs of the media-process server: the three log files through the real log
// server, the ring of recent lines and the record prints.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "media_process_log.h"
#include "mp_server_calls.h"
#include "mp_server_test_support.h"

namespace {

using nuvi::testing::Count;
using nuvi::testing::ExpectChildPasses;

// Checks what the logging functions leave in the log files and in the in-memory ring. File tests
// start a LogFixture, log something and search the text returned by Server, Stream or CallBack;
// ring tests add rows with MediaProSshLog and read them back through Ring, which wraps
// PrintAllCommandLog. Tests that log run inside ExpectChildPasses, because they depend on
// process-wide state such as the global log ids and on a ring without earlier rows. The address
// masking and time text tests need neither and run directly.
std::string Ring(u32 logClass, u32 start, i32 n, i32 *printed = nullptr)
{
    std::vector<char> out(300000, '\0');
    i32 rows = PrintAllCommandLog(logClass, start, n, out.data(), static_cast<u32>(out.size()));
    if (printed != nullptr) {
        *printed = rows;
    }
    return std::string(out.data());
}

TEST(MediaProLog, ServerLogCutsLongTextAt379)
{
    ExpectChildPasses([] {
        mp_test::LogFixture f;
        ASSERT_NO_FATAL_FAILURE(f.Start());
        // The letter changes close to the cut, so the exact length can be read off: of 500
        // characters, 379 remain, which is 370 x and 9 y.
        std::string text = std::string(370, 'x') + std::string(130, 'y');
        MediaProLog(MP_LOG_ERROR, "fn", "mp_long_unit", 12, "%s", text.c_str());
        // Without a file name the message text is given up and a notice takes its place, as the
        // two checks on this record show.
        MediaProLog(MP_LOG_INFO, "fn", nullptr, 13, "lost %d", 1);
        std::string log = f.Server();
        EXPECT_EQ(1u, Count(log, std::string(370, 'x') + std::string(9, 'y')));
        // One y more must not occur, which rules out a cut further along.
        EXPECT_EQ(0u, Count(log, std::string(370, 'x') + std::string(10, 'y')));
        EXPECT_NE(std::string::npos, log.find("file is null.")) << log;
        EXPECT_EQ(std::string::npos, log.find("lost 1"));
        EXPECT_NE(std::string::npos, log.find("create process stream log success")) << log;
        EXPECT_NE(std::string::npos, log.find("create process callback log success")) << log;
    });
}

TEST(MediaProLog, StreamLogWritesPiecesOf380)
{
    struct Case {
        size_t length;
        std::vector<size_t> pieces;
    };
    // 381 characters split into 380 + 1, and 1000 into 380 + 380 + 240.
    const std::vector<Case> cases = {{380, {380}}, {381, {380, 1}}, {1000, {380, 380, 240}}};
    ExpectChildPasses([&] {
        mp_test::LogFixture f;
        ASSERT_NO_FATAL_FAILURE(f.Start());
        // One mark per case, indexed in step with cases, so a new case needs a new mark. The total
        // count below also needs characters that occur nowhere else in the stream log.
        const char marks[] = {'~', '^', '@'};
        for (size_t i = 0; i < cases.size(); i++) {
            std::string text(cases[i].length, marks[i]);
            MediaProStreamLog(MP_LOG_INFO, "fn", "mp_stream_unit", 20, "%s", text.c_str());
        }
        std::string log = f.Stream();
        for (size_t i = 0; i < cases.size(); i++) {
            // Each piece is a record of its own, in order.
            EXPECT_EQ(0u, Count(log, std::string(381, marks[i]))) << i;
            size_t at = 0;
            for (size_t piece : cases[i].pieces) {
                // The leading newline demands that a piece starts its own line, and searching from
                // at enforces the order.
                std::string run = "\n" + std::string(piece, marks[i]);
                size_t next = log.find(run, at);
                ASSERT_NE(std::string::npos, next) << i << " " << piece;
                // The character after the run must differ, otherwise a longer piece would match
                // too.
                ASSERT_TRUE(next + run.size() == log.size() || log[next + run.size()] != marks[i]) << i;
                at = next + run.size();
            }
            // The total shows that no character was lost or written twice at the splits.
            EXPECT_EQ(cases[i].length, Count(log, std::string(1, marks[i]))) << i;
        }
    });
}

TEST(MediaProLog, CallBackLogBeforeItExistsWritesNothing)
{
    ExpectChildPasses([] {
        mp_test::LogFixture f;
        // With false the callback log does not exist yet, which the zero id confirms; the
        // MediaProLogInit call further down creates it.
        ASSERT_NO_FATAL_FAILURE(f.Start(false));
        ASSERT_EQ(0u, g_mediaCallBackLogID);
        MediaProCallBackLog(MP_LOG_INFO, "fn", "mp_cb_unit", 30, "too early %d", 7);
        ASSERT_EQ(0u, MediaProLogInit("MP", MP_SERVER_LOG_NAME));
        ASSERT_NE(0u, g_mediaCallBackLogID);
        MediaProCallBackLog(MP_LOG_INFO, "fn", "mp_cb_unit", 31, "in time %d", 8);
        std::string log = f.CallBack();
        EXPECT_EQ(std::string::npos, log.find("too early 7")) << log;
        EXPECT_NE(std::string::npos, log.find("in time 8")) << log;
    });
}

TEST(MediaProLog, InitRefusesAnOverlongLogName)
{
    ExpectChildPasses([] {
        mp_test::LogFixture f;
        ASSERT_NO_FATAL_FAILURE(f.Start(false));
        EXPECT_EQ(1u, MediaProLogInit("MP", "AVeryLongLogNameThatDoesNotFit.log"));
        EXPECT_EQ(1u, MediaProLogInit(nullptr, MP_SERVER_LOG_NAME));
        // Both refusals, the 34-character name and the null first argument, must leave no log id
        // behind.
        EXPECT_EQ(0u, g_mediaLogID);
    });
}

TEST(MediaProLogRing, RowsCarrySequenceLevelSourceAndText)
{
    ExpectChildPasses([] {
        MediaProSshLog(MP_RING_CLASS_NORMAL, MP_LOG_WARNING, "/src/dir/mp_unit.cpp", 41, "hello %d", 5);
        // Neither this level nor class 2 in the next call may add a row, so asking for five rows
        // later prints just one.
        MediaProSshLog(MP_RING_CLASS_NORMAL, 5, "mp_unit.cpp", 42, "level five");
        MediaProSshLog(2, MP_LOG_INFO, "mp_unit.cpp", 43, "class two");
        i32 printed = 0;
        std::string out = Ring(MP_RING_CLASS_NORMAL, 0, -5, &printed);
        EXPECT_EQ(1, printed);
        EXPECT_EQ(0u, out.find("[0001]["));
        // The directory part of the path is gone: /src/dir/mp_unit.cpp shows as mp_unit.cpp.
        EXPECT_NE(std::string::npos, out.find("] WARN   [mp_unit.cpp:41]hello 5\n")) << out;
        EXPECT_EQ(std::string::npos, out.find("level five"));
        EXPECT_EQ("", Ring(MP_RING_CLASS_PARAM, 0, 1));
    });
}

TEST(MediaProLogRing, ThousandAndFirstLineOverwritesRowZero)
{
    ExpectChildPasses([] {
        for (int i = 1; i <= 1000; i++) {
            MediaProSshLog(MP_RING_CLASS_PARAM, MP_LOG_INFO, "mp_unit.cpp", 1, "line %d", i);
        }
        // Start values count from 1, so 1000 names the last row of the full ring.
        EXPECT_NE(std::string::npos, Ring(MP_RING_CLASS_PARAM, 1000, 1).find("[1000]"));
        MediaProSshLog(MP_RING_CLASS_PARAM, MP_LOG_INFO, "mp_unit.cpp", 1, "line %d", 1001);
        std::string first = Ring(MP_RING_CLASS_PARAM, 1, 1);
        EXPECT_EQ(0u, first.find("[0001]")) << first;
        EXPECT_NE(std::string::npos, first.find("line 1001\n")) << first;
        // The newest line is row 0 now; the one before it is row 999.
        std::string newest = Ring(MP_RING_CLASS_PARAM, 0, -2);
        // Going backward crosses the ring's edge, from row 0 to row 999, and must still print the
        // newer line first.
        EXPECT_LT(newest.find("line 1001"), newest.find("line 1000")) << newest;
    });
}

TEST(MediaProLogRing, PrintRangesAndOrder)
{
    ExpectChildPasses([] {
        for (int i = 1; i <= 7; i++) {
            MediaProSshLog(MP_RING_CLASS_NORMAL, MP_LOG_INFO, "mp_unit.cpp", 2, "row %d", i);
        }
        struct Case {
            u32 start;
            i32 n;
            i32 rows;
            std::vector<int> order;
        };
        // Start 0 stands for the newest end, and the sign of n picks the direction. Seven rows
        // exist, so forward 3 prints 5, 6, 7 and backward 3 prints 7, 6, 5.
        const std::vector<Case> cases = {
            {0, 0, 0, {}},            // n = 0 prints nothing
            {0, 1001, 0, {}},         // |n| above 1000
            {0, -1001, 0, {}},
            {1001, 1, 0, {}},         // start above 1000
            {0, 3, 3, {5, 6, 7}},     // forward ends at the newest
            {0, -3, 3, {7, 6, 5}},    // backward starts at the newest
            {2, 2, 2, {1, 2}},        // forward to row 1
            {500, 1, 0, {}},          // empty row
        };
        for (const Case &c : cases) {
            i32 printed = -1;
            std::string out = Ring(MP_RING_CLASS_NORMAL, c.start, c.n, &printed);
            EXPECT_EQ(c.rows, printed) << c.start << " " << c.n;
            // Carrying the position forward makes the search check the order as well as the
            // presence of the rows.
            size_t at = 0;
            for (int row : c.order) {
                size_t next = out.find("row " + std::to_string(row) + "\n", at);
                ASSERT_NE(std::string::npos, next) << out;
                at = next;
            }
        }
        // A full output buffer keeps what fits and counts only that.
        char small[80] = {0};
        // 80 bytes hold one row but not two, and going backward the newest row is the one that is
        // kept.
        EXPECT_EQ(1, PrintAllCommandLog(MP_RING_CLASS_NORMAL, 0, -3, small, sizeof(small)));
        EXPECT_NE(nullptr, strstr(small, "row 7\n"));
        // Called directly, the two printers give no rows for a count of 0 or -1.
        EXPECT_EQ(0, PrintForwardSeq(MP_RING_CLASS_NORMAL, 6, 0, small, sizeof(small)));
        EXPECT_EQ(0, PrintBackwardSeq(MP_RING_CLASS_NORMAL, 6, -1, small, sizeof(small)));
    });
}

TEST(MediaProLogRing, LocalTimeText)
{
    char text[32] = {0};
    GetLocalString(text, sizeof(text));
    int h = -1, m = -1, s = -1, ms = -1;
    ASSERT_EQ(4, sscanf(text, "%d:%d:%d:%d", &h, &m, &s, &ms)) << text;
    // Seconds may reach 60, which leaves room for a leap second.
    EXPECT_TRUE(h >= 0 && h < 24 && m >= 0 && m < 60 && s >= 0 && s < 61 && ms >= 0 && ms < 1000) << text;
}

TEST(MediaProLogPrints, AddressesMaskedKeysNeverPrinted)
{
    ExpectChildPasses([] {
        mp_test::LogFixture f;
        ASSERT_NO_FATAL_FAILURE(f.Start());
        StreamParam param;
        memset(&param, 0, sizeof(param));
        param.payload = 96;
        strcpy(param.localRtpAddr.addr, "192.168.1.10");
        param.localRtpAddr.port = 5000;
        strcpy(param.remoteRtpAddr.addr, "10.20.30.40");
        param.multiNum = 40;  // more than the 32 entries there are
        strcpy(param.multi[0].rtp.addr, "172.16.5.9");
        PrintStreamParam(&param);

        StreamEncryptParam srtp;
        memset(&srtp, 0, sizeof(srtp));
        srtp.cryptoType = MP_CRYPTO_SRTP;
        // The record claims nine keys, but only four entries may be printed, as the count of
        // keyLife[ checks below.
        srtp.body.srtp.keyNum = 9;
        srtp.body.srtp.rtpKeyLen = 32;
        // Leaves the last byte zero as terminator. A run of one letter means that any printed
        // stretch of the key would show as QQQQ.
        memset(srtp.body.srtp.keys[0].masterKey, 'Q', sizeof(srtp.body.srtp.keys[0].masterKey) - 1);
        srtp.body.srtp.keys[0].keyLife = 77;
        PrintConfigEncrypt(&srtp);
        StreamEncryptParam none;
        // A zeroed record has crypto type 0, which is reported as invalid rather than printed.
        memset(&none, 0, sizeof(none));
        PrintConfigEncrypt(&none);
        PrintConfigEncrypt(nullptr);

        std::string log = f.Server();
        EXPECT_NE(std::string::npos, log.find("localRtpAddr[192.**.**.10:5000]")) << log;
        EXPECT_NE(std::string::npos, log.find("remoteRtpAddr[10.**.**.40:0]")) << log;
        EXPECT_EQ(std::string::npos, log.find("192.168"));
        EXPECT_EQ(std::string::npos, log.find("10.20.30.40"));
        EXPECT_NE(std::string::npos, log.find("multi[0] RtpAddr[172.**.**.9:0]")) << log;
        // Entry 31 is the last of 32, so the claimed 40 must be clamped before the loop over the
        // entries.
        EXPECT_NE(std::string::npos, log.find("multi[31] RtpAddr[")) << log;
        EXPECT_EQ(std::string::npos, log.find("multi[32]"));
        EXPECT_NE(std::string::npos, log.find("payload[96] DtmfPayload[0]")) << log;
        EXPECT_NE(std::string::npos, log.find("rtpKeyLen[32]")) << log;
        EXPECT_EQ(4u, Count(log, "keyLife["));
        EXPECT_NE(std::string::npos, log.find("keyLife[77],mkiLen[0]"));
        EXPECT_EQ(std::string::npos, log.find("QQQQ"));
        EXPECT_NE(std::string::npos, log.find("invalid crypto type 0")) << log;
        EXPECT_NE(std::string::npos, log.find("encryptParam is null")) << log;
    });
}

TEST(MediaProLogPrints, IpMasking)
{
    // IPv4 text keeps its first and last part. Colon text keeps the first two parts, masks the
    // next four and keeps the rest, so ten parts end in four clear ones. Text that is malformed or
    // too long gives an empty string, while a size of 45 leaves the buffer alone.
    const struct {
        const char *ip;
        u32 size;
        const char *out;   // nullptr: left as it was
    } cases[] = {
        {"192.168.1.10", 46, "192.**.**.10"},
        {"192.168.1.10", 45, nullptr},
        {"10.0.0.1", 46, "10.**.**.1"},
        {"1.2.3", 46, ""},
        {"1234.1.1.1", 46, ""},
        {"192.168.100.100.5", 46, ""},   // 17 characters
        {"fe80:0:0:0:1:2:3:4", 46, "fe80:0:****:****:****:****:3:4"},
        {"fe80::1", 46, ""},
        {"fe80::1:2:3:4:5", 46, ""},
        {"a:b:c:d:e:f:1:2:3:4", 46, "a:b:****:****:****:****:1:2:3:4"},
        {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", 46, ""},
        {"no address", 46, ""},
    };
    for (const auto &c : cases) {
        char out[64];
        // The filler tells an untouched buffer from one that was written as an empty string.
        memset(out, '#', sizeof(out));
        out[63] = '\0';
        MediaIpAdapterFilterIpStr(c.ip, out, c.size);
        if (c.out == nullptr) {
            EXPECT_EQ(std::string(63, '#'), out) << c.ip;
        } else {
            EXPECT_STREQ(c.out, out) << c.ip;
            // The rest of the buffer must be zero up to size, not just the terminator: after the
            // 12 characters of 192.**.**.10 that is 34 bytes of 46.
            EXPECT_EQ(std::string(c.size - strlen(c.out), '\0'), std::string(out + strlen(c.out), c.size - strlen(c.out)))
                << c.ip;
        }
    }
    char out[46] = "kept";
    MediaIpAdapterFilterIpStr(nullptr, out, sizeof(out));
    EXPECT_STREQ("kept", out);
    // Passes simply by returning, as there is no output to inspect.
    MediaIpAdapterFilterIpStr("192.168.1.10", nullptr, 46);
}

}  // namespace
