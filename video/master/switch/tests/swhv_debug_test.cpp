// The switch's debug commands, their output taken where the ssh debug
// client would send it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "jvqv_trace.h"
#include "nuvi_testing.h"
#include "swhv_test_support.h"

namespace {

std::mutex g_sshMutex;
std::vector<std::string> g_sshSends;  // guarded by g_sshMutex

std::vector<std::string> TakeSends()
{
    std::lock_guard<std::mutex> lock(g_sshMutex);
    std::vector<std::string> out;
    out.swap(g_sshSends);
    return out;
}

std::string Joined(const std::vector<std::string> &v)
{
    std::string all;
    for (const std::string &s : v) {
        all += s;
    }
    return all;
}

u32 Cmd(u32 (*cmd)(int, char **, int, int), std::vector<std::string> args)
{
    std::vector<char *> argv;
    for (std::string &a : args) {
        argv.push_back(a.data());
    }
    return cmd(static_cast<int>(argv.size()), argv.empty() ? nullptr : argv.data(), 3, 4);
}

}  // namespace

// The ssh debug client's send, as the debug commands reach it.
extern "C" void NuviVideoLogSshSend(u32, u32, const char *text, i32 len)
{
    if (text == nullptr || len < 1) {
        return;
    }
    std::lock_guard<std::mutex> lock(g_sshMutex);
    g_sshSends.emplace_back(text, static_cast<size_t>(len));
}

namespace {

TEST(SwhvDebugTest, LogprintSendsTheCountLineThenTheNewestLines)
{
    nuvi::testing::ExpectChildPasses([] {
        SWHV_InitialLogRecord();  // a ring made before the fork keeps its lines
        const u32 base = SWHV_GetVidLogCount();
        ASSERT_LT(base + 5, SWHV_LOG_LINES);
        for (int i = 0; i < 5; ++i) {
            SWHV_DebugLog("Fn", i, "INFO: line %d", i);
        }
        (void)TakeSends();
        ASSERT_EQ(0u, Cmd(SWHV_DbgVidLogPrint, { "3" }));
        const std::vector<std::string> sent = TakeSends();
        ASSERT_EQ(4u, sent.size());
        EXPECT_EQ("pint log 3/" + std::to_string(base + 5) + ".\n", sent[0]);
        for (int k = 0; k < 3; ++k) {
            char idx[16];
            std::snprintf(idx, sizeof(idx), "[%03u]", base + 4 - static_cast<u32>(k));
            const std::string head = std::string(idx) + ": INFO: line " + std::to_string(4 - k);
            EXPECT_EQ(0u, sent[static_cast<size_t>(k) + 1].rfind(head, 0)) << sent[static_cast<size_t>(k) + 1];
        }
        for (const char *bad : { "1001", "3a", "" }) {
            EXPECT_EQ(1u, Cmd(SWHV_DbgVidLogPrint, { bad })) << bad;
        }
    });
}

TEST(SwhvDebugTest, CommandsRefuseBadArgumentsAndPrintTheirRecords)
{
    swtest::InitSwitchOnce();
    EXPECT_EQ(1u, Cmd(SwhDbGetVideoInfo, { "57" }));
    EXPECT_EQ(1u, Cmd(SwhDbGetVideoInfo, { "x" }));
    EXPECT_EQ(1u, Cmd(SwhDbGetVideoInfo, { "1", "2" }));
    EXPECT_EQ(1u, Cmd(SwhvDbgShowOsQueInfo, { "255" }));
    EXPECT_EQ(1u, Cmd(SwhvDbgShowOsQueInfo, {}));
    EXPECT_EQ(1u, Cmd(SwhDbGetVideoQueueInfo, { "1" }));
    EXPECT_EQ(1u, Cmd(JvqvDbgShowSwhvTestInfo, { "1" }));
    (void)TakeSends();

    ASSERT_EQ(0u, SwhvSetShareQHandleByStmNo(0x77, 9));
    ASSERT_EQ(0u, Cmd(SwhvDbgShowOsQueInfo, { "9" }));
    std::string out = Joined(TakeSends());
    EXPECT_NE(std::string::npos, out.find("queFreeBuffCnt=0  queState=0  shareQHandle=0x77")) << out;
    EXPECT_NE(std::string::npos, out.find("allocCnt=0  freeCnt=0  writeCnt=0 readCnt=0")) << out;
    (void)SwhvSetShareQHandleByStmNo(0, 9);

    ASSERT_EQ(0u, Cmd(SwhDbGetVideoQueueInfo, {}));
    out = Joined(TakeSends());
    EXPECT_NE(std::string::npos, out.find("m_SwhToVidBufPool: Lenth: 2000, Item: 2000")) << out;
    EXPECT_NE(std::string::npos, out.find(" 56    0        0      0        0      0     0        0      0        0      0"));

    g_ulSwhvtest[84] = 7;
    ASSERT_EQ(0u, Cmd(JvqvDbgShowSwhvTestInfo, {}));
    const std::vector<std::string> t = TakeSends();
    ASSERT_EQ(2u, t.size());
    EXPECT_NE(std::string::npos, t[0].find("t[ 84]=       7")) << t[0];
    EXPECT_EQ(0u, t[1].rfind("t[150]=", 0));

    SWHV_CHAN_INFO_S *c = SWHV_GetSwhvChanInfoByChanNo(44);
    c->stmNO = 27;
    c->stCnt.udwDisconRtpSeqNum = 5;
    SWHV_GetSwhvChanInfoByChanNo(46)->stSrcChan.udwSrcSwhvChanNo = 44;
    SWHV_GetSwhvChanInfoByChanNo(50)->stSrcChan.udwSrcSwhvChanNo = 44;
    ASSERT_EQ(0u, Cmd(SwhDbGetVideoInfo, { "44" }));
    out = Joined(TakeSends());
    EXPECT_NE(std::string::npos, out.find("switched to Dst[46,50]")) << out;
    EXPECT_NE(std::string::npos, out.find("udwDisconRtpSeqNum        : 5")) << out;
    ASSERT_EQ(0u, Cmd(SwhDbGetVideoInfo, {}));
    out = Joined(TakeSends());
    EXPECT_NE(std::string::npos, out.find("\r\n 44 ")) << out;
    (void)SWHV_InitOneSwhvChanlInfo(44);
    (void)SWHV_InitOneSwhvChanlInfo(46);
    (void)SWHV_InitOneSwhvChanlInfo(50);
}

}  // namespace
