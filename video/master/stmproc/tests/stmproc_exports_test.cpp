// The small exports of the receive side and the message record's debug
// commands on a record written here: the frame counter's windows, the NAL
// type tests, the PACSI rule, the scan without a record, and what
// spGetLastMsg and spMsgContent print and refuse.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>

#include "stmproc_test_support.h"

namespace {

using sptest::Bytes;

TEST(StmProcFrameCounterTest, CountsPerHalfSecondWindowOverTenSlots)
{
    JVQV_STMPROC_RECV_CHN_S chn{};
    JVQV_STMPROC_RECV_RUN_INFO_S &run = chn.stRunInfo;
    run.audwRecodePktNum[0] = 77;  // cleared by the first call
    const u32 t0 = JVQVStmProcAdaptGetMsTime();
    EXPECT_EQ(1u, JVQVStmProcRecvRecodeFrmNum(&chn));
    EXPECT_EQ(1u, run.bRecodeStarted);
    EXPECT_EQ(2u, JVQVStmProcRecvRecodeFrmNum(&chn));
    if (JVQVStmProcAdaptGetMsTime() - t0 < 400) {  // still inside the first window
        EXPECT_EQ(0u, run.udwRecodeIdx);
    }
    // A window older than 499 ms moves to the next counter and clears it.
    struct {
        u32 idx;
        u32 stale;
        u32 nextIdx;
    } cases[] = {{0, 0, 1}, {8, 3, 9}, {9, 5, 0}, {12, 0, 1}};  // index 12 restarts at 0, then moves on
    for (const auto &c : cases) {
        run.udwRecodeIdx = c.idx;
        run.audwRecodePktNum[c.nextIdx] = c.stale + 40;
        run.udwRecodeSlotStart = JVQVStmProcAdaptGetMsTime() - 1000;
        EXPECT_EQ(1u, JVQVStmProcRecvRecodeFrmNum(&chn)) << c.idx;
        EXPECT_EQ(c.nextIdx, run.udwRecodeIdx) << c.idx;
    }
    EXPECT_EQ(0u, JVQVStmProcRecvRecodeFrmNum(nullptr));
}

TEST(StmProcExportsTest, NalTypeTestsAndBitTables)
{
    struct {
        u8 header;
        u32 type;
        u32 h264;
        u32 h265;
    } cases[] = {
        {0x65, 5, 1, 0},   // H.264 IDR
        {0x67, 7, 1, 0},   // H.264 SPS
        {0x65, 1, 0, 0},
        {0x40, 32, 0, 1},  // H.265 VPS
        {0x26, 19, 0, 1},  // H.265 IDR_W_RADL
        {0x26, 6, 1, 0},   // 0x26 & 0x1F
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.h264, JVQVStmProcIsH264SpecificNalType(c.header, c.type)) << int(c.header) << " " << c.type;
        EXPECT_EQ(c.h265, JVQVStmProcIsH265SpecificNalType(c.header, c.type)) << int(c.header) << " " << c.type;
    }
    for (u32 t = 0; t < 64; ++t) {
        EXPECT_EQ(t == 7 || t == 8 ? 1u : 0u, JVQVStmProcCheckPreRTPNaluTypeIsSpsPps(t)) << t;
        EXPECT_EQ(t >= 32 && t <= 34 ? 1u : 0u, JVQVStmProcH265CheckPreRTPNaluTypeIsSpsPps(t)) << t;
    }
    for (u32 i = 0; i < 32; ++i) {
        EXPECT_EQ(0x80000000u >> i, m_udwSPLeftBitTable[i]);
        EXPECT_EQ((1ull << i) - 1, m_udwSPRightMaskTable[i]);
    }
    EXPECT_EQ(0u, m_udwSPLeftBitTable[32]);
    EXPECT_EQ(0xFFFFFFFFu, m_udwSPRightMaskTable[32]);
}

TEST(StmProcExportsTest, FindNaluLengthScansWithoutARecord)
{
    const Bytes data = {0x41, 0x9a, 0, 0, 1, 0x41, 0, 0, 0, 1, 0x65, 0, 0};
    u32 code = 0;
    EXPECT_EQ(2u, JVQVStmProcFindNaluLength(data.data(), static_cast<u32>(data.size()), &code));
    EXPECT_EQ(3u, code);
    EXPECT_EQ(1u, JVQVStmProcFindNaluLength(data.data() + 5, 8, &code));
    EXPECT_EQ(4u, code);
    EXPECT_EQ(JVQV_INVALID_U32, JVQVStmProcFindNaluLength(data.data() + 10, 3, &code));  // 00 00 at the end
    EXPECT_EQ(JVQV_INVALID_U32, JVQVStmProcFindNaluLength(data.data(), 4, &code));       // cut before the 01
    EXPECT_EQ(JVQV_INVALID_U32, JVQVStmProcFindNaluLength(nullptr, 4, &code));
    EXPECT_EQ(JVQV_INVALID_U32, JVQVStmProcFindNaluLength(data.data(), 4, nullptr));
}

TEST(StmProcExportsTest, APacsiUnitsNriGoesToTheLaterUnitsOfItsFrame)
{
    u32 found = 0;
    u8 nri = 3;
    u8 slice = 0x61;  // NRI 3, type 1
    EXPECT_EQ(0u, JVQVStmProcCheckH264Pacsi(&slice, &found, &nri));
    EXPECT_EQ(0x61, slice);  // no PACSI yet
    u8 pacsi = 0x3E;  // NRI 1, type 30
    EXPECT_EQ(0u, JVQVStmProcCheckH264Pacsi(&pacsi, &found, &nri));
    EXPECT_EQ(1u, found);
    EXPECT_EQ(1, nri);
    u8 idr = 0x65;
    EXPECT_EQ(0u, JVQVStmProcCheckH264Pacsi(&idr, &found, &nri));
    EXPECT_EQ(0x25, idr);
    EXPECT_EQ(1u, JVQVStmProcCheckH264Pacsi(nullptr, &found, &nri));
    EXPECT_EQ(1u, JVQVStmProcCheckH264Pacsi(&idr, nullptr, &nri));
    EXPECT_EQ(1u, JVQVStmProcCheckH264Pacsi(&idr, &found, nullptr));
}

TEST(StmProcDynamicRsTest, FragmentCountsFillTheFrameAndTheGroup)
{
    struct {
        u32 len, fragLen, want;
    } slices[] = {{2000, 1176, 2}, {1176, 1176, 1}, {1, 1176, 1}, {0, 1176, 1}, {500, 0, 0}};
    for (const auto &c : slices) {
        EXPECT_EQ(c.want, JVQVStmProcGetSliceFuANum(c.len, c.fragLen)) << c.len << "/" << c.fragLen;
    }
    // Group of 12 over two frames: the first frame's slices need 2 and 1, its last slice 1,
    // so it is padded to 6; the second frame's one slice of 2 is padded to 12 in all.
    struct {
        u32 frags, frmDataNum, sent, want;
    } last[] = {{1, 6, 3, 3}, {2, 12, 6, 6}, {6, 6, 0, 6}, {7, 6, 0, 12}, {1, 6, 6, 6}, {0, 6, 6, 1}, {3, 0, 2, 0}};
    for (const auto &c : last) {
        EXPECT_EQ(c.want, JVQVStmProcGetLastSliceFuANum(c.frags, c.frmDataNum, c.sent))
            << c.frags << " " << c.frmDataNum << " " << c.sent;
    }
}

TEST(StmProcDynamicRsTest, AGroupGoesOnUntilItsFramesAreSentAndANewOneNeedsTheFec)
{
    JVQV_STMPROC_SEND_CHN_S chn{};
    chn.EncRealMaxSliceSize = 1188;
    chn.stEncConfig.udwRtpHeadCC = 12;
    JVQV_STMPROC_SEC_ENC_MNG_S &sec = chn.SecCtrlEncMng;
    struct {
        u32 dynRs, multi, frmCnt, dataCnt, frmDataNum;
    } goesOn[] = {{12, 2, 1, 6, 12}, {12, 3, 1, 4, 4}, {0, 2, 0, 5, 0}};
    for (const auto &c : goesOn) {
        sec.DynRsDataNum = c.dynRs;
        sec.MultiFrm = c.multi;
        sec.GroupFrmCnt = c.frmCnt;
        sec.GroupDataCnt = c.dataCnt;
        u32 frag = 0;
        EXPECT_EQ(1u, JVQVStmProcUseSec36DynamicRs(&chn, 5000, &frag, 0)) << c.dynRs << " " << c.multi;
        EXPECT_EQ(1176u, frag);
        EXPECT_EQ(c.frmDataNum, sec.FrmDataNum) << c.dynRs << " " << c.multi;
        EXPECT_EQ(c.dataCnt, sec.GroupDataCnt);
    }
    // A full group starts anew: the FEC chooses the next one; until it exists the frame goes without counts.
    sec = JVQV_STMPROC_SEC_ENC_MNG_S{};
    sec.DynRsDataNum = 12;
    sec.MultiFrm = 2;
    sec.GroupFrmCnt = 2;
    sec.GroupDataCnt = 12;
    sec.FrmDataNum = 12;
    chn.stEncConfig.udwRtpHeadCC = 2000;  // more than the slice: the slice size is the fragment size
    u32 frag = 0;
    EXPECT_EQ(0u, JVQVStmProcUseSec36DynamicRs(&chn, 5000, &frag, 1));
    EXPECT_EQ(1188u, frag);
    EXPECT_EQ(0u, sec.DynRsDataNum + sec.FrmDataNum + sec.GroupDataCnt + sec.MultiFrm + sec.GroupFrmCnt);

    EXPECT_EQ(0u, JVQVStmProcIsUseSecDynamicRs(&chn, 5000, &frag, 0));  // no channel uses dynamic groups yet
    EXPECT_EQ(0u, JVQVStmProcIsUseSecDynamicRs(nullptr, 5000, &frag, 0));
    EXPECT_EQ(0u, JVQVStmProcIsUseSecDynamicRs(&chn, 5000, nullptr, 0));
}

size_t Count(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

JVQV_STMPROC_MSG_S Msg(u16 id, const void *payload = nullptr, u32 len = 0)
{
    JVQV_STMPROC_MSG_S m{};
    m.udwSenderTaskId = TASKIDX_VCTL;
    m.udwReceiverTaskId = TASKIDX_VSPC;
    m.usMsgID = id;
    m.ulParam1 = reinterpret_cast<u64>(payload);
    m.ulParam2 = len;
    m.udwHasBuf = payload != nullptr ? 1 : 0;
    return m;
}

TEST(StmProcDebugRecordTest, TheNewestThousandArePrintedNewestFirstAfterTheRingWraps)
{
    nuvi::testing::ExpectChildPasses([] {
        ASSERT_EQ(0u, JvqvStmprocInitMsgRecord());
        for (u32 i = 0; i < 1001; ++i) {
            JVQV_STMPROC_MSG_S m = Msg(MSG_APP_STMPROC_CREATE_WP_DEC);
            m.usSubMsgID = static_cast<u16>(i);
            JvqvStmprocRecordMsg(&m);
        }
        const JVQV_STMPROC_MSG_S tick = Msg(MSG_STMPROC_ONE_SECOND_TIMER);
        JvqvStmprocRecordMsg(&tick);  // frequent: not recorded
        (void)sptest::TakeDebugSends();
        ASSERT_EQ(0u, sptest::DebugCmd(JVQVStmProcDbgPrintMsg, {"0"}));
        const std::vector<std::string> sends = sptest::TakeDebugSends();
        std::string out;
        for (const std::string &part : sends) {
            out += part;
        }
        ASSERT_EQ(0u, out.rfind("SumCount is 1001, now print 1000 msgs.\n", 0)) << out.substr(0, 200);
        EXPECT_EQ(1000u, Count(out, "MSG_APP_STMPROC_CREATE_WP_DEC"));
        // Newest first: entry 0 holds the 1001st (sub 1000 = 0x3e8), then 999 down to 1.
        const std::regex line(R"(\n *(\d+) \(  1\)VCTL   \(  5\)VSPC   MSG_APP_STMPROC_CREATE_WP_DEC +0x([0-9a-f]+) )");
        std::vector<std::pair<u32, u32>> seen;
        for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it) {
            seen.emplace_back(std::stoul((*it)[1]), std::stoul((*it)[2], nullptr, 16));
        }
        ASSERT_EQ(1000u, seen.size());
        EXPECT_EQ(std::make_pair(0u, 1000u), seen[0]);
        EXPECT_EQ(std::make_pair(999u, 999u), seen[1]);
        EXPECT_EQ(std::make_pair(1u, 1u), seen[999]);
        // Every send is within the shared buffer and ends on a whole line.
        for (const std::string &s : sends) {
            EXPECT_LE(s.size(), static_cast<size_t>(JVQV_DBG_OUT_LEN));
            EXPECT_EQ('\n', s.back());
        }
        ASSERT_EQ(0u, sptest::DebugCmd(JVQVStmProcDbgPrintMsg, {"3"}));
        EXPECT_EQ(3u, Count(sptest::TakeDebugText(), "MSG_APP_STMPROC_CREATE_WP_DEC"));
    });
}

TEST(StmProcDebugRecordTest, ContentEntriesPrintTheirRecordWithinTheirBytes)
{
    nuvi::testing::ExpectChildPasses([] {
        ASSERT_EQ(0u, JvqvStmprocInitMsgRecord());
        tagJVQV_STMPROC_ENC_PARAM_S param{};
        param.udwEncNo = 9;
        param.udwBitRate = 768000;
        param.innerReCreate = 1;
        tagJVQV_STMPROC_ENC_CONFIG_S cfg{};
        cfg.udwEncNo = 7;
        cfg.isAnnoPageSrc = 5;
        tagJVQV_STMPROC_DEC_PARAM_S pause{};
        pause.udwDecNo = 3;
        pause.imgDynamicRange = 2;
        const JVQV_STMPROC_MSG_S msgs[] = {
            Msg(MSG_APP_STMPROC_M3_DELETE_ENC, &param, sizeof(param)),      // content 0
            Msg(MSG_APP_STMPROC_M3_CREATE_ENC, &cfg, sizeof(cfg)),          // content 1: longer than an entry
            Msg(MSG_APP_STMPROC_M3_PAUSE_DEC, &pause, sizeof(pause)),       // content 2: no printer for its id
            Msg(MSG_APP_STMPROC_M3_DELETE_DEC, &pause, sizeof(pause)),      // content 3
        };
        for (const JVQV_STMPROC_MSG_S &m : msgs) {
            JvqvStmprocRecordMsg(&m);
        }
        (void)sptest::TakeDebugSends();
        ASSERT_EQ(0u, sptest::DebugCmd(JVQVStmProcDbgPrintMsgContent, {"0"}));
        std::string out = sptest::TakeDebugText();
        EXPECT_TRUE(std::regex_search(out, std::regex(R"(udwEncNo +: 9\n)"))) << out;
        EXPECT_TRUE(std::regex_search(out, std::regex(R"(udwBitRate +: 768000\n)"))) << out;
        EXPECT_TRUE(std::regex_search(out, std::regex(R"(innerReCreate +: 1\n)"))) << out;

        // The configuration was not copied: its fields inside the entry read as before (zero), the rest is not read.
        ASSERT_EQ(0u, sptest::DebugCmd(JVQVStmProcDbgPrintMsgContent, {"1"}));
        out = sptest::TakeDebugText();
        EXPECT_TRUE(std::regex_search(out, std::regex(R"(udwEncNo +: 0\n)"))) << out;
        EXPECT_EQ(64u, Count(out, "\n"));  // the 64 words of the entry's 256 bytes
        EXPECT_EQ(std::string::npos, out.find("isAnnoPageSrc"));

        ASSERT_EQ(0u, sptest::DebugCmd(JVQVStmProcDbgPrintMsgContent, {"2"}));
        EXPECT_EQ("Can not print index[2] message content", sptest::TakeDebugText());
        ASSERT_EQ(0u, sptest::DebugCmd(JVQVStmProcDbgPrintMsgContent, {"3"}));
        out = sptest::TakeDebugText();
        EXPECT_TRUE(std::regex_search(out, std::regex(R"(imgDynamicRange +: 2\n)"))) << out;
        ASSERT_EQ(0u, sptest::DebugCmd(JVQVStmProcDbgPrintMsgContent, {"999"}));
        EXPECT_EQ("Can not print index[999] message content", sptest::TakeDebugText());

        // Refused arguments print nothing.
        for (const char *bad : {"1000", "-1", "x", "", "2a"}) {
            EXPECT_EQ(1u, sptest::DebugCmd(JVQVStmProcDbgPrintMsgContent, {bad})) << bad;
        }
        for (const char *bad : {"1001", "-1", "x", ""}) {
            EXPECT_EQ(1u, sptest::DebugCmd(JVQVStmProcDbgPrintMsg, {bad})) << bad;
        }
        EXPECT_EQ(1u, sptest::DebugCmd(JVQVStmProcDbgPrintMsg, {}));
        EXPECT_EQ(1u, sptest::DebugCmd(JVQVStmProcDbgPrintMsg, {"1", "2"}));
        EXPECT_EQ(1u, sptest::DebugCmd(JVQVStmProcDbgPrintMsgContent, {}));
        EXPECT_TRUE(sptest::TakeDebugSends().empty());
    });
}

}  // namespace
