// The "vio" debug commands as the debug client runs them (the handlers of
// VIO_DEBUG_GetCommands with the words after the command name), their answers
// read where they are sent, and the state dumps behind "vio show".
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "nuvi_testing_services.h"
#include "os_msg.h"
#include "vio_debug_cmd.h"
#include "vio_logic_ctrl.h"
#include "vio_output_support.h"
#include "vio_request_support.h"
#include "vio_test_support.h"

namespace {

using nuvi::testing::ExpectChildPasses;

constexpr int kFail = -1;

// The handler of a command by its name in the module's table.
VioDbgHandler HandlerOf(const char *name)
{
    const VIO_S_DBG_CMD *table = nullptr;
    u64 count = 0;
    VIO_DEBUG_GetCommands(&table, &count);
    for (u64 i = 0; table != nullptr && i < count; i++) {
        if (std::strcmp(table[i].name, name) == 0) {
            return table[i].handler;
        }
    }
    ADD_FAILURE() << "no command " << name;
    return nullptr;
}

struct Answer {
    int ret;
    std::vector<std::string> pieces;
    std::string Text() const
    {
        std::string all;
        for (const std::string &p : pieces) {
            all += p;
        }
        return all;
    }
};

// "vio <name> <words...>" on connection (7, 9).
Answer Vio(const char *name, std::vector<std::string> words)
{
    (void)jvqvtest::TakeSshSends();
    std::vector<char *> argv;
    for (std::string &w : words) {
        argv.push_back(&w[0]);
    }
    argv.push_back(nullptr);
    VioDbgHandler h = HandlerOf(name);
    Answer a{ h != nullptr ? h(static_cast<int>(words.size()), argv.data(), 7, 9) : kFail, {} };
    a.pieces = jvqvtest::TakeSshSends();
    return a;
}

size_t Count(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        n++;
    }
    return n;
}

JVQV_S_MESSAGE Msg(u16 id, u16 sub, u64 p1 = 0, u32 p2 = 0)
{
    JVQV_S_MESSAGE m{};
    m.ulSenderPid = TASKIDX_VCTL;
    m.usMsgID = id;
    m.usSubMsgID = sub;
    m.ulParam1 = p1;
    m.ulParam2 = p2;
    return m;
}

TEST(VioDebugTest, TheModuleHandsOverSevenCommandsInOrder)
{
    const VIO_S_DBG_CMD *table = nullptr;
    u64 count = 0;
    VIO_DEBUG_GetCommands(nullptr, &count);
    EXPECT_EQ(0u, count);
    VIO_DEBUG_GetCommands(&table, nullptr);
    EXPECT_EQ(nullptr, table);
    VIO_DEBUG_GetCommands(&table, &count);
    ASSERT_EQ(7u, count);
    const char *names[] = { "show", "GetLastMsg", "InEng", "OutEng", "LogPrint", "MsgContent", "eptz" };
    const VioDbgHandler handlers[] = { VioMDebugGetShow,      VioDbgPrintMsg,
                                       VioMDebugGetInEngInfo, VioMDebugGetOutEngInfo,
                                       VioDbgVidLogPrint,     NuviVideoDebugPrintMsgContent,
                                       VioDbgSetEptzParam };
    for (u32 i = 0; i < 7; i++) {
        const VIO_S_DBG_CMD &c = table[i];
        EXPECT_STREQ(names[i], c.name);
        EXPECT_STREQ(names[i], c.brief);
        EXPECT_EQ(handlers[i], c.handler) << names[i];
        EXPECT_EQ(0u, c.wordA);
        EXPECT_EQ(3u, c.wordB);
        for (u8 b : c.padA) {
            EXPECT_EQ(0, b);
        }
        for (u8 b : c.padB) {
            EXPECT_EQ(0, b);
        }
        const size_t used = std::strlen(c.name);
        for (size_t k = used; k < sizeof(c.brief); k++) {
            ASSERT_EQ(0, c.brief[k]) << names[i];
        }
    }
    EXPECT_STREQ("Example:\r\nvio GetLastMsg <enum> : [0~1000]\r\n0: print all msgs\r\n1~1000: how many msgs you "
                 "want to print\r\n",
                 table[1].help);
    EXPECT_STREQ("Example:\n\rvio InEng get\r\n", table[2].help);
    const std::string show = table[0].help;
    EXPECT_EQ(0u, show.find("Example:\r\nvio show <enum> : [1|2|3|4|5|8|9|10|11|12|13|14|15|16]\r\nshow 1 :   basic "
                            "state\r\n"));
    EXPECT_NE(std::string::npos, show.find("\r\nshow 10 :  link info\r\n"));
    EXPECT_EQ(16u, Count(show, "\r\n"));
    const std::string eptz = table[6].help;
    EXPECT_NE(std::string::npos, eptz.find("   >> <enum6> : [0~2160] eptz height\n"));
    EXPECT_EQ(10u, Count(eptz, "\n"));
}

TEST(VioDebugTest, ShowAnswersUnknownNumbersAndBadWords)
{
    ExpectChildPasses([] {
        viotest::OutDirect d;
        struct Case {
            std::vector<std::string> words;
            std::string text;
        };
        const Case cases[] = {
            { { "7" }, "show 7 err." },
            { { "6" }, "show 6 err." },
            { { "1000" }, "show 1000 err." },
            { { "1001" }, "Invalid input param.\r\n" },
            { {}, "Invalid input param.\r\n" },
            { { "ten" }, "Invalid input param.\r\n" },
            { { "1", "2" }, "Invalid input param.\r\n" },
        };
        for (const Case &c : cases) {
            const Answer a = Vio("show", c.words);
            EXPECT_EQ(kFail, a.ret) << c.text;
            EXPECT_EQ(c.text, a.Text());
        }
        (void)jvqvtest::TakeSshSends();
        EXPECT_EQ(kFail, VioMDebugGetShow(1, nullptr, 7, 9));
        EXPECT_TRUE(jvqvtest::TakeSshSends().empty());
    });
}

TEST(VioDebugTest, TheDumpsRightAfterStart)
{
    ExpectChildPasses([] {
        viotest::OutDirect d;
        {
            const Answer a = Vio("show", { "10" });
            EXPECT_EQ(0, a.ret);
            EXPECT_EQ("Link info\r\n", a.Text());
        }
        {
            const Answer a = Vio("show", { "2" });
            EXPECT_EQ(0, a.ret);
            EXPECT_EQ("Vi info\r\n---------------------------------------------\r\n", a.Text());
        }
        {
            const Answer a = Vio("show", { "4" });
            ASSERT_EQ(29u, a.pieces.size());
            EXPECT_EQ("Dec info\r\nNo Enable ImgType DecHandle\r\n---------------------------------------------\r\n",
                      a.pieces[0]);
            EXPECT_EQ(" 0      0     150 0\r\n", a.pieces[1]);
            EXPECT_EQ("27      0     177 0\r\n", a.pieces[28]);
        }
        {
            const Answer a = Vio("show", { "3" });
            ASSERT_EQ(13u, a.pieces.size());
            EXPECT_EQ("11      0     217 255\r\n", a.pieces[12]);
        }
        {
            VIO_TestDotAdd(120);
            VIO_TestDotAdd(120);
            const Answer a = Vio("show", { "12" });
            ASSERT_EQ(41u, a.pieces.size());
            EXPECT_EQ(0u, a.pieces[25].find("t[120]=       2 t[121]="));
            EXPECT_EQ(0u, a.pieces[40].find("t[195]="));
        }
        {
            const Answer a = Vio("show", { "8" });
            ASSERT_EQ(93u, a.pieces.size());
            EXPECT_EQ("[62]:ImgType = 150, EngNum = 62\r\n", a.pieces[63]);
            const Answer o = Vio("show", { "9" });
            ASSERT_EQ(66u, o.pieces.size());
            EXPECT_EQ("[53]:ImgType = 206, EngNum = 53\r\n", o.pieces[54]);
            const Answer s = Vio("show", { "11" });
            ASSERT_EQ(10u, s.pieces.size());
            EXPECT_EQ("[8]:eStmType = 9\r\n", s.pieces[9]);
        }
        {
            const Answer a = Vio("show", { "1" });
            EXPECT_EQ(0, a.ret);
            EXPECT_EQ(0u, a.Text().find("InitState = 1\r\nLogicTMR = "));
            EXPECT_NE(std::string::npos, a.Text().find("colorDepthInfo: inited = 0, maxColorDepth = 6\r\n"));
        }
        {
            const Answer a = Vio("show", { "13" });
            ASSERT_EQ(16u, a.pieces.size());
            EXPECT_EQ(0u, a.pieces[0].find("Overlay Info ~  Vi = 0\r\n"));
            EXPECT_NE(std::string::npos, a.pieces[15].find("index      = 14   bEnable    = 0"));
        }
        {
            const Answer a = Vio("show", { "14" });
            EXPECT_EQ(0, a.ret);
            EXPECT_EQ(2u, Count(a.Text(), "bBasePicIn = 0 Src:X[0]"));
        }
        // Show 16 starts the mouse detail recorder once; show 15 prints the
        // mouse state and four hidden mice, no positions while none were recorded.
        const Answer rec = Vio("show", { "16" });
        EXPECT_EQ(0, rec.ret);
        EXPECT_EQ("start to save next 60 times mouse detail info\r\n", rec.Text());
        EXPECT_EQ("last operation not finish, wait and try again\r\n", Vio("show", { "16" }).Text());
        const Answer mouse = Vio("show", { "15" });
        EXPECT_EQ(0, mouse.ret);
        ASSERT_EQ(7u, mouse.pieces.size());
        EXPECT_EQ("mouse config info:\r\n", mouse.pieces[0]);
        EXPECT_EQ(4u, Count(mouse.Text(), "Hide\r\n"));
    });
}

TEST(VioDebugTest, NameLookupsTakeTheFirstRowOrBuit)
{
    const VioIdName rows[] = { { 4, "FOUR" }, { 9, "NINE" }, { 4, "LATER" } };
    EXPECT_STREQ("FOUR", VIO_LogicCtrlDebugGetStrFromMap(4, rows, 3));
    EXPECT_STREQ("NINE", VIO_LogicCtrlDebugGetStrFromMap(9, rows, 3));
    EXPECT_STREQ("BUIT", VIO_LogicCtrlDebugGetStrFromMap(9, rows, 1));
    EXPECT_STREQ("BUIT", VIO_LogicCtrlDebugGetStrFromMap(5, rows, 3));
    EXPECT_STREQ("BUIT", VIO_LogicCtrlDebugGetStrFromMap(4, rows, 0));
    EXPECT_STREQ("BUIT", VIO_LogicCtrlDebugGetStrFromMap(4, nullptr, 3));
}

TEST(VioDebugTest, MouseTypeNamesFallBackToUnknown)
{
    const struct {
        u32 id;
        const char *name;
    } cases[] = { { 0, "NULL" },      { 252, "IOS_ARROW" }, { 253, "WIN_ARROW" }, { 254, "UNKNOWN" },
                  { 255, "RED_LASER" }, { 256, "UNKNOWN" },   { 7, "UNKNOWN" } };
    for (const auto &c : cases) {
        EXPECT_STREQ(c.name, VioDbgMouseTypeName(c.id)) << c.id;
    }
}

// Show 15 of a copy with one placed mouse: the configuration, the header and
// one row per mouse record, the rectangles' words in their printed order.
TEST(VioDebugTest, TheMouseDumpPrintsTheConfigurationAndFourRows)
{
    ExpectChildPasses([] {
        VioMouseDumpCopy m{};
        m.Enable = 1;
        m.ImgNum = 2;
        m.TypeID = 254;
        m.screenWidth = 1920;
        m.screenHeight = 1080;
        m.Width = 32;
        m.Stride = 128;
        m.Height = 32;
        m.BitCount = 32;
        m.PosInVideoX = -5;
        m.PosInVideoY = 540;
        m.PosInCursorX = 4;
        m.PosInCursorY = 4;
        // Enable, ImgID, OutportNo, DecID, BackImgIdx, image right, bottom,
        // left, top, layer, mouse right, bottom, left, top, layer.
        const u32 words[VIO_DBG_MOUSE_WORDS] = { 1, 1, 0, 62, 1, 960, 1080, 0, 540, 2, 494, 824, 478, 808, 3 };
        std::memcpy(m.mouse[1], words, sizeof(words));
        m.show[1] = 1;
        m.show[2] = 2;  // only 1 reads as shown
        (void)jvqvtest::TakeSshSends();
        EXPECT_EQ(0u, VioDbgSendMouseInfo(7, 9, &m));
        const std::vector<std::string> pieces = jvqvtest::TakeSshSends();
        // The recorder's position listing adds nothing while its frame rate is 0.
        ASSERT_EQ(7u, pieces.size());
        EXPECT_EQ("mouse config info:\r\n", pieces[0]);
        EXPECT_EQ("Enable  ImgNum  TypeID[Type]  Screen[W x H]  Width  Stride  Height  BitCount  PosInVideo[X  Y]  "
                  "PosInCursor[X  Y]\r\n  1        2  254[  UNKNOWN]  1920   1080     32     128      32      32 "
                  "        -5     540         4       4\r\n",
                  pieces[1]);
        EXPECT_EQ(0u, pieces[2].find(std::string(48, '-') + "all mouse info" + std::string(57, '-') +
                                     "\r\nIndex  Enable  ImgID  OutportNo  DecID  BackImgIdx  ImgRect[L  T  R  B  Z]"
                                     "  MouseRect[L  T  R  B  Z]  Size  Statu\r\n"));
        EXPECT_EQ("  0      0       0         0       0        0        0    0    0    0    0    0    0    0    0"
                  "    0     0    Hide\r\n",
                  pieces[3]);
        EXPECT_EQ("  1      1       1         0      62        1        0  540  960 1080    2  478  808  494  824"
                  "    3    16    Show\r\n",
                  pieces[4]);
        EXPECT_NE(std::string::npos, pieces[5].find("    Hide\r\n"));
        EXPECT_EQ(0u, pieces[6].find("  3 "));
    });
}

VIO_S_VO_MULTIPIC TwoSourcePip()
{
    VIO_S_VO_MULTIPIC mp = viotest::Layout(VIO_E_CB_PIP, { { 0, 0, 0, 1920, 1080 }, { 1, 1440, 810, 480, 270 } });
    mp.udwSubPicMode = 3;
    return mp;
}

void SetUpPip()
{
    viotest::OpenInput(0, 1920, 1080, 30);
    viotest::OpenInput(1, 1280, 720, 30);
    viotest::PostVoParam(0, viotest::OutputSet(1920, 1080, 60));
    viotest::PostVoSrc(0, TwoSourcePip());
}

TEST(VioDebugTest, LinkInfoShowsAPipOnOutputZero)
{
    ExpectChildPasses([] {
        viotest::OutDirect d;
        SetUpPip();
        const Answer a = Vio("show", { "10" });
        EXPECT_EQ(0, a.ret);
        ASSERT_EQ(6u, a.pieces.size()) << a.Text();
        EXPECT_EQ("Link info\r\n", a.pieces[0]);
        const std::string &block = a.pieces[1];
        EXPECT_EQ(0u, block.find(std::string(140, '-') + "\r\n\r\nOutEngine[0](OUT_ENG_1)\r\nEnable:      1\r\n"
                                                       "ImgType:     93\r\n"));
        EXPECT_NE(std::string::npos, block.find("             MPicMode        =  1(VIO_E_CB_PIP)\r\n"));
        EXPECT_NE(std::string::npos, block.find("             SubPicMode      =  3(BOTTOM_RIGHT)\r\n"));
        EXPECT_NE(std::string::npos, block.find("             SubPicNum       =  2\r\n"));
        EXPECT_EQ(0u, a.pieces[2].find("     1/2     0(IN_ENG_1      )   0/225 [")) << a.pieces[2];
        EXPECT_EQ(0u, a.pieces[3].find("     2/2     1(IN_ENG_2      )   1/225 [")) << a.pieces[3];
        // The destination rectangles come from the output's real picture.
        EXPECT_NE(std::string::npos, a.pieces[2].find("] [   0    0  1920  1080 ")) << a.pieces[2];
        EXPECT_NE(std::string::npos, a.pieces[3].find("] [1440  810   480   270 ")) << a.pieces[3];
        EXPECT_EQ("Out[0](OUT_ENG_1)<--ImgType[93]<--ImgType[0]<--InEngineNo[0](IN_ENG_1)\r\n", a.pieces[4]);
        EXPECT_EQ("Out[0](OUT_ENG_1)<--ImgType[93]<--ImgType[1]<--InEngineNo[1](IN_ENG_2)\r\n", a.pieces[5]);
        // A sub-picture whose source image is none prints neither row nor link.
        VIO_LogicCtrlGetImage(93)->VoSrcInfo.SubPicNum = 3;
        VIO_LogicCtrlGetImage(93)->VoSrcInfo.astSubPicSrc[1].srcImgType = VIO_E_IMAGE_TYPE_BUTT;
        VIO_LogicCtrlGetImage(93)->VoSrcInfo.astSubPicSrc[2].srcImgType = 1;
        const Answer b = Vio("show", { "10" });
        ASSERT_EQ(6u, b.pieces.size()) << b.Text();
        EXPECT_EQ(0u, b.pieces[3].find("     3/3     1(IN_ENG_2      )"));
        // Show 2 lists the two opened inputs.
        const Answer vi = Vio("show", { "2" });
        ASSERT_EQ(3u, vi.pieces.size());
        EXPECT_EQ(0u, vi.pieces[2].find("[ 1]: IN_ENG_2\r\n     Enable       =      1,  VideoPixel =     57,"));
        EXPECT_NE(std::string::npos, vi.pieces[2].find("ImgWidth     =   1280,  ImgHeight  =    720,"));
    });
}

TEST(VioDebugTest, GetLastMsgListsTheNewestFirst)
{
    ExpectChildPasses([] {
        ASSERT_EQ(0u, VIO_RecordMsgInit());
        {
            const Answer a = Vio("GetLastMsg", { "0" });
            EXPECT_EQ(0, a.ret);
            ASSERT_EQ(1u, a.pieces.size());
            EXPECT_EQ(0u, a.pieces[0].find("SumCount is 0, now print 0 msgs.\n No |  SrcTask |"));
        }
        for (u16 i = 1; i <= 7; i++) {
            const JVQV_S_MESSAGE m = i == 6 ? Msg(VIO_E_MSG_CLOSE_VI_PORT, i, 0x12345678, 0) : Msg(VIO_E_MSG_CLOSE_VI_PORT, i, 0x1000, 8);
            VIO_RecordMsg(&m);
        }
        const Answer a = Vio("GetLastMsg", { "5" });
        EXPECT_EQ(0, a.ret);
        ASSERT_EQ(6u, a.pieces.size());
        EXPECT_EQ(0u, a.pieces[0].find("SumCount is 7, now print 5 msgs.\n"));
        for (u32 r = 0; r < 5; r++) {
            char head[32];
            snprintf(head, sizeof(head), "%4u (  1)VCTL   (  3)VIO   ", 7 - r);
            EXPECT_EQ(0u, a.pieces[1 + r].find(head)) << a.pieces[1 + r];
        }
        // Parameter 1 shows only when parameter 2 is 0 (else it is a buffer address).
        EXPECT_NE(std::string::npos, a.pieces[2].find("0x12345678 0x0 "));
        EXPECT_NE(std::string::npos, a.pieces[1].find("0x0        0x8 "));
        EXPECT_NE(std::string::npos, a.pieces[1].find("VIO    CLOSE_VI_PORT" + std::string(22, ' ') + " 0x7     "))
            << a.pieces[1];
        // An id without a name-table row shows "Unknown".
        const JVQV_S_MESSAGE unnamed = Msg(0x4030, 1);
        VIO_RecordMsg(&unnamed);
        const Answer u = Vio("GetLastMsg", { "1" });
        ASSERT_EQ(2u, u.pieces.size());
        EXPECT_EQ(0u, u.pieces[1].find("   8 (  1)VCTL   (  3)VIO    Unknown" + std::string(28, ' ') + " 0x1     "))
            << u.pieces[1];
        struct Bad {
            std::vector<std::string> words;
        };
        for (const Bad &b : { Bad{ { "1001" } }, Bad{ { "many" } }, Bad{ {} }, Bad{ { "1", "2" } } }) {
            const Answer r = Vio("GetLastMsg", b.words);
            EXPECT_EQ(kFail, r.ret);
            EXPECT_TRUE(r.pieces.empty());
        }
    });
}

TEST(VioDebugTest, GetLastMsgWrapsFromSlotZeroToSlot999)
{
    ExpectChildPasses([] {
        ASSERT_EQ(0u, VIO_RecordMsgInit());
        for (u32 i = 0; i < 1002; i++) {
            const JVQV_S_MESSAGE m = Msg(VIO_E_MSG_CLOSE_VI_PORT, static_cast<u16>(i));
            VIO_RecordMsg(&m);
            if (i == 999) {
                const Answer a = Vio("GetLastMsg", { "1" });
                ASSERT_EQ(2u, a.pieces.size());
                EXPECT_EQ(0u, a.pieces[1].find("1000 (  1)VCTL")) << a.pieces[1];
                EXPECT_NE(std::string::npos, a.pieces[1].find(" 0x3e7    ")) << a.pieces[1];
            }
        }
        const Answer a = Vio("GetLastMsg", { "3" });
        ASSERT_EQ(4u, a.pieces.size());
        EXPECT_EQ(0u, a.pieces[0].find("SumCount is 1002, now print 3 msgs.\n"));
        const char *subs[] = { " 0x3e9    ", " 0x3e8    ", " 0x3e7    " };
        for (u32 r = 0; r < 3; r++) {
            EXPECT_NE(std::string::npos, a.pieces[1 + r].find(subs[r])) << a.pieces[1 + r];
        }
        EXPECT_EQ(1001u, Vio("GetLastMsg", { "0" }).pieces.size());
    });
}

TEST(VioDebugTest, GetLastMsgWithoutARecordFails)
{
    ExpectChildPasses([] {
        const Answer a = Vio("GetLastMsg", { "0" });
        EXPECT_EQ(kFail, a.ret);
        EXPECT_TRUE(a.pieces.empty());
        EXPECT_EQ(1, Vio("MsgContent", { "0" }).ret);
    });
}

// A SET_VO_SRC payload copy in the record, as the handler path records it.
void RecordVoSrc(u32 mode, u32 byMc)
{
    auto mp = std::make_unique<VIO_S_VO_MULTIPIC>();
    mp->bMpSrcSetByMC = byMc;
    mp->udwMPicMode = mode;
    mp->udwMPicNum = 40;
    const JVQV_S_MESSAGE m = Msg(VIO_E_MSG_SET_VO_SRC, 0, reinterpret_cast<uintptr_t>(mp.get()), sizeof(*mp));
    VIO_RecordMsg(&m);
}

TEST(VioDebugTest, MsgContentPrintsARecordedLayoutThroughItsPrinter)
{
    ExpectChildPasses([] {
        ASSERT_EQ(0u, VIO_RecordMsgInit());
        RecordVoSrc(11, 0);
        const Answer a = Vio("MsgContent", { "0" });
        EXPECT_EQ(0, a.ret);
        EXPECT_EQ(4u, Count(a.Text(), "stBasePicInfo----------\n"));
        EXPECT_NE(std::string::npos, a.Text().find("bMpSrcSetByMC      = 0\n"));
        // A copy index never written holds id 0, which has no printer.
        const Answer none = Vio("MsgContent", { "1" });
        EXPECT_EQ(1, none.ret);
        EXPECT_TRUE(none.pieces.empty());
        // GetLastMsg 0 dumps the 20 newest copies once there are 20.
        for (int i = 0; i < 17; i++) {
            RecordVoSrc(0, 1);
        }
        EXPECT_EQ(0u, Count(Vio("GetLastMsg", { "0" }).Text(), "print content begin!"));
        RecordVoSrc(0, 1);
        RecordVoSrc(11, 0);
        const std::string all = Vio("GetLastMsg", { "0" }).Text();
        EXPECT_EQ(20u, Count(all, "print content begin! \n"));
        const size_t first = all.find("Msg[19] print content begin! \n");
        const size_t last = all.find("Msg[0] print content end! \n");
        ASSERT_NE(std::string::npos, first);
        ASSERT_NE(std::string::npos, last);
        EXPECT_LT(first, last);
        EXPECT_EQ(2u, Count(all, "udwMPicMode        = 11\n"));  // copies 19 and 0
    });
}

TEST(VioDebugTest, MsgContentRefusesIndexesFromAThousand)
{
    ExpectChildPasses([] {
        ASSERT_EQ(0u, VIO_RecordMsgInit());
        for (const char *w : { "1000", "1001", "x" }) {
            const Answer a = Vio("MsgContent", { w });
            EXPECT_EQ(1, a.ret) << w;
            EXPECT_TRUE(a.pieces.empty()) << w;
        }
        EXPECT_EQ(1, Vio("MsgContent", {}).ret);
        EXPECT_EQ(1, NuviVideoDebugPrintMsgContent(1, nullptr, 7, 9));
    });
}

TEST(VioDebugTest, EngineTablesRunOnGetInAnyCase)
{
    ExpectChildPasses([] {
        viotest::OutDirect d;
        const Answer in = Vio("InEng", { "GET" });
        EXPECT_EQ(0, in.ret);
        ASSERT_FALSE(in.pieces.empty());
        EXPECT_EQ(0u, in.pieces[0].find("InEngNum InputHandle"));
        const Answer out = Vio("OutEng", { "get" });
        EXPECT_EQ(0, out.ret);
        EXPECT_FALSE(out.pieces.empty());
        struct Case {
            const char *cmd;
            std::vector<std::string> words;
            int ret;
        };
        const Case cases[] = {
            { "InEng", { "put" }, 1 },     { "InEng", {}, 1 },     { "InEng", { "get", "get" }, 1 },
            { "OutEng", { "put" }, kFail }, { "OutEng", {}, kFail },
        };
        for (const Case &c : cases) {
            const Answer a = Vio(c.cmd, c.words);
            EXPECT_EQ(c.ret, a.ret) << c.cmd;
            EXPECT_TRUE(a.pieces.empty()) << c.cmd;
        }
    });
}

TEST(VioDebugTest, LogPrintWalksTheRingBackwards)
{
    ExpectChildPasses([] {
        {
            const Answer a = Vio("LogPrint", { "0" });
            EXPECT_EQ(1, a.ret);
            EXPECT_EQ("g_ulVIOLogInitFlag err!\n", a.Text());
        }
        VIO_InitialLogRecord();
        {
            const Answer a = Vio("LogPrint", { "0" });
            EXPECT_EQ(0, a.ret);
            EXPECT_EQ("print log 0/0.\n", a.Text());
        }
        for (int i = 0; i < 3; i++) {
            VIO_DebugLog("Fn", 10 + i, "line %d", i);
        }
        {
            const Answer a = Vio("LogPrint", { "2" });
            EXPECT_EQ(0, a.ret);
            ASSERT_EQ(3u, a.pieces.size());
            EXPECT_EQ("print log 2/3.\n", a.pieces[0]);
            EXPECT_EQ(0u, a.pieces[1].find("[002]: line 2" + std::string(58, ' ') + "["));
            EXPECT_NE(std::string::npos, a.pieces[1].find("][0012]Fn" + std::string(30, ' ') + "\n"));
            EXPECT_EQ(0u, a.pieces[2].find("[001]: line 1"));
            EXPECT_EQ(4u, Vio("LogPrint", { "0" }).pieces.size());
        }
        for (int i = 3; i < 3002; i++) {
            VIO_DebugLog("Fn", 1, "line %d", i);
        }
        const Answer a = Vio("LogPrint", { "5" });
        EXPECT_EQ(0, a.ret);
        ASSERT_EQ(6u, a.pieces.size());
        EXPECT_EQ("print log 5/2.\n", a.pieces[0]);
        const char *heads[] = { "[001]: line 3001", "[000]: line 3000", "[2999]: line 2999", "[2998]: line 2998",
                                "[2997]: line 2997" };
        for (u32 i = 0; i < 5; i++) {
            EXPECT_EQ(0u, a.pieces[1 + i].find(heads[i])) << a.pieces[1 + i];
        }
        EXPECT_EQ(3001u, Vio("LogPrint", { "0" }).pieces.size());
        for (const char *w : { "1001", "x" }) {
            EXPECT_EQ(1, Vio("LogPrint", { w }).ret);
        }
        EXPECT_EQ(1, Vio("LogPrint", {}).ret);
    });
}

TEST(VioDebugTest, EptzChecksItsWordsAndReachesTheOsLayer)
{
    ExpectChildPasses([] {
        viorequest::Direct d;
        struct Case {
            std::vector<std::string> words;
            int ret;
            std::string text;
        };
        const Case refused[] = {
            { {}, 1, "" },
            { { "1" }, 1, "" },
            { { "36", "8" }, 1, "" },
            { { "36", "1", "2" }, 1, "Eptz input param num err ! \n" },
            { { "36", "1", "2", "3" }, 1, "Eptz input param num err ! \n" },
            { { "36", "0", "0", "3841", "100" }, 1, "" },
            { { "36", "0", "2161", "100", "100" }, 1, "" },
        };
        for (const Case &c : refused) {
            const Answer a = Vio("eptz", c.words);
            EXPECT_EQ(c.ret, a.ret) << c.words.size();
            EXPECT_EQ(c.text, a.Text());
        }
        EXPECT_TRUE(viorequest::Calls().empty());
        const Answer set = Vio("eptz", { "36", "100", "50", "1280", "720" });
        EXPECT_EQ(0, set.ret);
        EXPECT_EQ("SetEptzRect Succ:[100] [50] [1280] [720] \n", set.Text());
        std::vector<viorequest::OsCall> calls = viorequest::Calls();
        ASSERT_EQ(1u, calls.size());
        EXPECT_EQ("cutout", calls[0].what);
        tagOS_S_CUTOUT_PARAM os{};
        std::memcpy(&os, calls[0].words.data(), sizeof(os));
        ASSERT_EQ(1u, os.num);
        EXPECT_EQ(0u, os.region[0].id);
        EXPECT_EQ(100u, os.region[0].rect[0].left);
        EXPECT_EQ(50u, os.region[0].rect[0].top);
        EXPECT_EQ(1280u, os.region[0].rect[0].width);
        EXPECT_EQ(720u, os.region[0].rect[0].height);
        viorequest::SetOsResult(1);
        const Answer failed = Vio("eptz", { "36", "100", "50", "1280", "720" });
        EXPECT_EQ(0, failed.ret);
        EXPECT_EQ("SetEptzRect Fail:[100] [50] [1280] [720] \n", failed.Text());
        const Answer move = Vio("eptz", { "36", "3" });
        EXPECT_EQ(0, move.ret);
        EXPECT_EQ("EptzMove FAIL:[3]! \n", move.Text());
        viorequest::SetOsResult(0);
        const Answer moved = Vio("eptz", { "36", "3" });
        EXPECT_EQ(0, moved.ret);
        EXPECT_EQ("EptzMove SUCC:[3]! \n", moved.Text());
        EXPECT_EQ("move", viorequest::Calls().back().what);
        EXPECT_EQ(3u, viorequest::Calls().back().words.back());
    });
}

TEST(VioDebugTest, EptzReadsTheCurrentCutOutOfInputZero)
{
    ExpectChildPasses([] {
        viorequest::Direct d;
        {
            const Answer a = Vio("eptz", { "36" });
            EXPECT_EQ(1, a.ret);  // no rectangle read back
            EXPECT_TRUE(a.pieces.empty());
        }
        {
            std::lock_guard<std::mutex> lock(viorequest::TheOs().mutex);
            tagOS_S_CUTOUT_PARAM &os = viorequest::TheOs().location;
            os.num = 1;
            os.region[0].rect[0] = { 10, 20, 640, 360 };
        }
        const Answer a = Vio("eptz", { "36" });
        EXPECT_EQ(0, a.ret);
        EXPECT_EQ("EptzGetRect Succ:[10] [20] [640] [360] \n", a.Text());
        EXPECT_EQ("location", viorequest::Calls().back().what);
    });
}

const char *const kTerminalWithSlave =
    "<terminal terminal=\"10\">\n  <chip isMaster=\"true\">1</chip>\n  <chip isMaster=\"false\">1</chip>\n</terminal>\n";

TEST(VioDebugTest, ASlaveDisplayParameterNeedsASlaveAndItsHeap)
{
    EXPECT_EQ(1u, VioDbgSetSlaveDisplayParam(0, nullptr));
    ExpectChildPasses([] {
        viorequest::Direct d;
        VIO_S_DISPLAY_PARAM p{ 9, 4, 1 };
        ASSERT_EQ(0u, NuviVideoGetSlaveCpuId());
        EXPECT_EQ(0u, VioDbgSetSlaveDisplayParam(1, &p));  // no slave: nothing to send
        EXPECT_EQ(1u, p.voPort);
        jvqvtest::StageVideoDir(d.tmp.file("cfg/video"), jvqvtest::StartTasks({}), kTerminalWithSlave,
                                viorequest::kChipCap);
        ASSERT_EQ(0u, NuviVideoInitTerminalInfo());
        ASSERT_EQ(0u, OsMsgInit(JVQV_PROC_NAME));
        // The engine keeps no heap of buffer type 15: the record is refused
        // before anything is sent.
        ASSERT_EQ(0u, JVQV_GetHeapSizeByBuffType(15));
        EXPECT_EQ(1u, VioDbgSetSlaveDisplayParam(0, &p));
        EXPECT_EQ(0u, p.voPort);
    });
}

// Debug threads dump while the VIO handler takes layout changes.
TEST(VioDebugTest, DumpsRunBesideLayoutChanges)
{
    ExpectChildPasses([] {
        viotest::OutDirect d;
        SetUpPip();
        std::atomic<bool> done{ false };
        std::atomic<u32> dumps{ 0 };
        std::vector<std::thread> readers;
        for (const char *cmd : { "show", "GetLastMsg" }) {
            readers.emplace_back([&done, &dumps, cmd] {
                std::string arg = std::strcmp(cmd, "show") == 0 ? "10" : "0";
                while (!done.load()) {
                    char *argv[] = { &arg[0], nullptr };
                    EXPECT_EQ(0, HandlerOf(cmd)(1, argv, 1, 2));
                    dumps++;
                }
            });
        }
        for (u32 i = 0; i < 200 || dumps.load() < 4; i++) {
            VIO_S_VO_MULTIPIC mp = TwoSourcePip();
            if (i % 2 == 1) {
                mp = viotest::Layout(0, { { 1, 0, 0, 1920, 1080 } });
            }
            viotest::PostVoSrc(0, mp);
            viotest::OutDirect::Tick();
        }
        done = true;
        for (std::thread &t : readers) {
            t.join();
        }
        (void)jvqvtest::TakeSshSends();
    });
}

}  // namespace
