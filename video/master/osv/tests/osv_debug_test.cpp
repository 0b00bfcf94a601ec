/*
 * The "osv" debug commands that read the debug log and set the trace level,
 * with their output taken where the debug-shell client would get it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jvqv_test_support.h"
#include "nuvi_testing.h"
#include "os_vid_debug.h"
#include "os_vid_debug_cmd.h"

namespace {

using nuvi::testing::ExpectChildPasses;

std::string Sent()
{
    std::string all;
    for (const std::string &s : jvqvtest::TakeSshSends()) {
        all += s;
    }
    return all;
}

size_t CountOf(const std::string &text, const std::string &part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        n++;
    }
    return n;
}

u32 Command(u32 (*cmd)(i32, char **, u32, u32), std::vector<std::string> args)
{
    std::vector<char *> argv;
    for (std::string &a : args) {
        argv.push_back(&a[0]);
    }
    return cmd(static_cast<i32>(argv.size()), argv.data(), 1, 2);
}

TEST(OsvDebugCommands, LogprintShowsTheNewestFirst)
{
    ExpectChildPasses([] {
        OSV_InitialLogRecord();
        for (u32 i = 0; i < 3; i++) {
            OSV_DebugLog("Few", i, "few %u", i);
        }
        (void)Sent();
        ASSERT_EQ(0u, Command(OSV_DbgLinkLogPrint, {"5"}));
        std::string few = Sent();
        EXPECT_EQ(0u, few.find("print log 5/3.\n"));
        EXPECT_EQ(3u, CountOf(few, "]: few "));
        EXPECT_LT(few.find("few 2"), few.find("few 0"));

        for (u32 i = 3; i < 10001; i++) {
            OSV_DebugLog("Many", i, "line %u", i);
        }
        EXPECT_EQ(1u, OSV_IsLogFull());
        ASSERT_EQ(0u, Command(OSV_DbgLinkLogPrint, {"40"}));
        std::string text = Sent();
        EXPECT_EQ(0u, text.find("print log 40/10000.\n"));
        EXPECT_EQ(40u, CountOf(text, "]: line "));
        EXPECT_NE(std::string::npos, text.find("[0000]: line 10000 "));
        EXPECT_NE(std::string::npos, text.find("[0039]: line 9961 "));

        EXPECT_EQ(1u, Command(OSV_DbgLinkLogPrint, {"10000"}));
        EXPECT_EQ(1u, Command(OSV_DbgLinkLogPrint, {"x"}));
        EXPECT_EQ(1u, Command(OSV_DbgLinkLogPrint, {}));
        EXPECT_EQ("", Sent());
    });
}

TEST(OsvDebugCommands, TraceWordsSetTheLevel)
{
    ExpectChildPasses([] {
        struct Case {
            const char *word;
            u32 result;
            u32 level;
            const char *reply;
        } cases[] = {
            {"ALL", 0, 4, "osv all trace on\n"},     {"error", 0, 1, "osv error trace on\n"},
            {"Detail", 0, 4, "osv detail trace on\n"}, {"off", 0, 0, "osv trace OFF\n"},
            {"loud", 1, 0, "example:\nosv trace error|warning|info|detail|all|off\n"},
        };
        for (const Case &c : cases) {
            EXPECT_EQ(c.result, Command(OSV_SetTraceLevel, {c.word})) << c.word;
            std::string text = Sent();
            EXPECT_EQ(0u, text.find(c.reply)) << c.word << ": " << text;
            EXPECT_EQ(c.level, OSV_GetTraceLevel()) << c.word;
        }
        EXPECT_EQ(268435455u, OSV_Char2Uint("12a"));
        EXPECT_EQ(268435455u, OSV_Char2Uint("-1"));
        EXPECT_EQ(268435455u, OSV_Char2Uint(nullptr));
        EXPECT_EQ(42u, OSV_Char2Uint("42"));
    });
}

}  // namespace
