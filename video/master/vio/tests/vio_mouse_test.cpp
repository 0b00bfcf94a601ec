// The remote cursor: where a cursor lands in the output picture that
// carries it, which sub-pictures get a mouse, when a decoded stream's
// cursor may be shown, hiding in the small picture of a picture in
// picture, and throttled hides. The test thread is the VIO task, the
// engine's configuration read from a staged tree; the OS layer's cursor
// entry is recorded at its seam.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "jvqv_main_ctrl.h"
#include "nuvi_testing_services.h"
#include "os_queue.h"
#include "vio_decoder_support.h"
#include "vio_logic.h"
#include "vio_logic_ctrl.h"
#include "vio_logic_dec.h"
#include "vio_logic_mouse.h"
#include "vio_logic_mouse_queue.h"
#include "vio_output_support.h"
#include "vio_test_support.h"

namespace {

using nuvi::testing::ExpectChildPasses;

// Image number of decoder stream 0. OpenAndReport gives stream n the image kDecImg0 + n, so stream
// 0 gets image 150.
constexpr u32 kDecImg0 = 150;
// Engine number of decoder stream 0. It has to match the decoder in_port id 62 in kMouseChipCap,
// because the tests expect the mouse record's DecID to carry this number.
constexpr u32 kDecEng0 = 62;

// One chip with 28 decoder ports from 62 up and two displays from 0 up. The second display is what
// lets the tests put a mouse on output 1 as well as on output 0.
const char *const kMouseChipCap =
    "<chip_cap>\n <chip>\n"
    "  <in_port id=\"62\" count=\"28\"><port_name>decoder</port_name><support>true</support>"
    "<port_type>4</port_type></in_port>\n"
    "  <out_port id=\"0\" count=\"2\"><port_name>display</port_name><support>true</support>"
    "<port_type>1</port_type></out_port>\n"
    " </chip>\n</chip_cap>\n";

// One rectangle as the OS layer got it (21 words).
struct OsRect {
    u32 imgId;
    // Word 0 is the show flag, words 2 and 4 the visible part's offset and width, word 11 the size
    // and word 12 the cursor id. Words 13 to 20 hold the two squares, the one on the output first
    // and then the one relative to its picture, each as left, top, right, bottom.
    u32 w[VIO_OS_MOUSE_RECT_WORDS];
    u32 show() const { return w[0]; }
    u32 size() const { return w[11]; }
    // The squares can start left of or above zero (the edge case expects -2), so these words are
    // read back as signed.
    i32 at(u32 i) const { return static_cast<i32>(w[i]); }
};

// The recorders below run in whatever thread calls the seam, so they and the readers of the lists
// take this lock. RectsOf and LocalCalls hand out copies so that a test can compare without
// holding it.
std::mutex g_mutex;
std::vector<OsRect> g_rects;     // guarded by g_mutex
std::vector<u32> g_displays;     // guarded by g_mutex
std::vector<std::string> g_local;  // guarded by g_mutex: the local mouse's OS calls
// What each of the local mouse's OS entries answers next: 0 lets the call succeed, and
// SetLocalResult(1) makes them fail together.
u32 g_localResult = 0;             // guarded by g_mutex

// Records the call before it answers, so a call that is told to fail still appears in the list.
// The text form lets a test compare a whole sequence of calls, order and arguments included, in
// one expectation.
u32 Local(const std::string &call)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_local.push_back(call);
    return g_localResult;
}
u32 LocalShow(u32 stm, u32 on) { return Local("show " + std::to_string(stm) + " " + std::to_string(on)); }
// The u8 flag is promoted to int by std::to_string, so it is written as a digit and not as a
// character.
u32 LocalIndep(u32 stm, u8 on) { return Local("indep " + std::to_string(stm) + " " + std::to_string(on)); }
// The record arrives as an untyped pointer. It is copied into a local struct and written as
// stream, fps and shape, so 30 and 2 for stream 200 become "param 200 30 2".
u32 LocalParam(u32 stm, const void *p)
{
    VIO_S_MOUSE_PARAM m{};
    std::memcpy(&m, p, sizeof(m));
    return Local("param " + std::to_string(stm) + " " + std::to_string(m.fps) + " " + std::to_string(m.shape));
}
u32 LocalAttach(u32 stm, u32 vi) { return Local("attach " + std::to_string(stm) + " " + std::to_string(vi)); }
u32 LocalStart(u32 stm) { return Local("start " + std::to_string(stm)); }
u32 LocalStop(u32 stm) { return Local("stop " + std::to_string(stm)); }
u32 LocalQue(u32 stm, u32 que) { return Local("que " + std::to_string(stm) + " " + std::to_string(que)); }
std::vector<std::string> LocalCalls()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_local;
}
void SetLocalResult(u32 r)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_localResult = r;
}

// Copies the 84 bytes (21 words of 4) during the call, so the record does not depend on how long
// the caller keeps its buffer. It answers 0, which the logic takes as success.
u32 RecordRect(u32 imgId, const void *rect84)
{
    OsRect r{};
    r.imgId = imgId;
    std::memcpy(r.w, rect84, sizeof(r.w));
    std::lock_guard<std::mutex> lock(g_mutex);
    g_rects.push_back(r);
    return 0;
}

u32 RecordDisplay(u32 on)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_displays.push_back(on);
    return 0;
}

// The rectangles sent for one mouse image, in the order sent. The global list is never cleared
// here, so tests look at back() for the latest one or compare sizes taken before and after a step.
std::vector<OsRect> RectsOf(u32 imgId)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    std::vector<OsRect> out;
    for (const OsRect &r : g_rects) {
        if (r.imgId == imgId) {
            out.push_back(r);
        }
    }
    return out;
}

// The test thread as the VIO task, the mouse logic real behind its seams.
struct MouseDirect {
    jvqvtest::LoggedRoots roots;
    MouseDirect()
    {
        // The roots must be started first, since the staging below writes into their temporary
        // folder.
        roots.Start();
        // The tree has to be in place before the configuration calls below read the terminal and
        // chip descriptions from it.
        jvqvtest::StageVideoDir(roots.Tmp().file("cfg/video"), jvqvtest::StartTasks({}),
                                jvqvtest::kTerminalOneChip, kMouseChipCap);
        // EXPECT is used here because the fatal ASSERT macros return from the function, which a
        // constructor does not allow. A failed step is reported and construction goes on.
        EXPECT_EQ(0u, InitVideoConfigPath(""));
        EXPECT_EQ(0u, NuviVideoInitTerminalInfo());
        EXPECT_EQ(0u, NuviVideoInitChipPortInfo());
        VioSeams seams = viotest::BuiltLogicSeams();
        viotest::AddDecoderFakes(seams);
        // A null entry leaves the call to the built mouse logic in place of the fake that was
        // there. Without these four, updates, layout rebuilds and hides would stop at a fake and
        // no rectangle would reach RecordRect.
        seams.logic.logicCtrlUpdateMouseInfo = nullptr;
        seams.logic.logicCtrlCurrMouseInfoCfg = nullptr;
        seams.logic.logicCtrlSetMouseConfig = nullptr;
        seams.logic.logicCtrlHideDecMouse = nullptr;
        // The OS side is cut off here: rectangles and display changes go into the lists, and the
        // local mouse's calls become text.
        seams.os.osSetMouseSfRect = RecordRect;
        seams.os.osSetMouseDisplay = RecordDisplay;
        seams.os.osMouseShowEnable = LocalShow;
        seams.os.osSetLocalMouseIndependent = LocalIndep;
        seams.os.osSetLocalMouseParam = LocalParam;
        seams.os.osAttachLocalMouse2Vi = LocalAttach;
        seams.os.osMouseStart = LocalStart;
        seams.os.osMouseStop = LocalStop;
        seams.os.osSetLocalMouseQueHandle = LocalQue;
        // Installed before the init calls, so that whatever they send through the seams already
        // meets the recorders and fakes.
        VioSetSeams(&seams);
        EXPECT_EQ(0u, VIO_Init());
        EXPECT_EQ(0u, VIO_InEngCtrlInit());
        EXPECT_EQ(0u, VIO_OutEngCtrlInit());
        JVQV_InitMcSemaphore();
    }
    // What the arguments carry depends on the message. Most local mouse messages put the stream in
    // p1, the queue messages put the handle in p1 and the stream in p2, and SET_PARAM puts the
    // stream in sub with a record pointer and its length in p1 and p2.
    static void Handle(u16 id, u16 sub = 0, u64 p1 = 0, u32 p2 = 0) { viotest::HandleAsVio(id, sub, p1, p2); }
};

struct Sub {
    u32 x, y, w, h;
    // 1 asks for a mouse record for this sub-picture, 0 leaves it without one.
    u32 indep;
    // The decoder stream shown here. Its format report decides whether the cursor may be drawn.
    u32 decStm;
};

// Lays out output o's real picture and rebuilds the mouse records.
void Layout(u32 o, u32 mode, const std::vector<Sub> &subs, u32 byRemote = 1)
{
    // Writes straight into the output's image and so goes round the VO source message and its
    // commit. The layout is in force as soon as this returns.
    VioImage *img = VIO_LogicCtrlGetRealOutImage(o);
    ASSERT_NE(nullptr, img);
    img->setByRemCtrl = byRemote;
    img->VoSrcInfo.MPicMode = mode;
    img->VoSrcInfo.SubPicNum = static_cast<u32>(subs.size());
    for (size_t j = 0; j < subs.size(); j++) {
        // Each entry is reset before it is filled, so nothing from an earlier layout, such as an
        // old flag or stream number, survives in the fields not set below.
        VioSubPicSrc &s = img->VoSrcInfo.astSubPicSrc[j];
        s = VioSubPicSrc{};
        s.dstX = subs[j].x;
        s.dstY = subs[j].y;
        s.dstW = subs[j].w;
        s.dstH = subs[j].h;
        s.mouseIndepFlag = subs[j].indep;
        s.decStmNo = subs[j].decStm;
    }
    // The mouse records are derived from the sub-pictures just written. Without this rebuild the
    // logic would keep placing the cursor by the previous layout.
    ASSERT_EQ(0u, VIO_LogicCtrlSetMouseConfig());
}

// A cursor update: the 28-byte header and 32x32 pixels of 32 bits.
std::vector<u8> Update(u32 cursorId, i16 x, i16 y, u16 hotX = 4, u16 hotY = 4, u16 w = 32, u16 h = 32)
{
    VioRemoteCursorHead hd{};
    hd.CursorID = cursorId;
    hd.hotSpotXinVideo = x;
    hd.hotSpotYinVideo = y;
    hd.hotSpotXinCursor = hotX;
    hd.hotSpotYinCursor = hotY;
    hd.wCursorWidth = w;
    hd.wCursorHeight = h;
    hd.bitCount = 32;
    // Bytes in one row at four bytes a pixel, 128 for the usual width of 32.
    hd.stride = static_cast<u16>(w * 4);
    // The pixel part has a fixed size for 32 x 32 whatever w and h say: 4096 bytes, which with the
    // 28-byte header makes 4124. A test that needs a larger cursor has to enlarge this buffer too.
    std::vector<u8> buf(sizeof(hd) + 32u * 32u * 4u, 0x5a);
    std::memcpy(buf.data(), &hd, sizeof(hd));
    return buf;
}

// Opens decoder stream stm and gives it its first format report.
void OpenAndReport(u32 stm, bool report)
{
    // The stream's image must be known before its port is opened and its format reported.
    viotest::SetDecImageType(stm, kDecImg0 + stm);
    ASSERT_EQ(0u, VIO_LogicCtrlOpenDecPort(stm));
    // Without a report the stream stays open but has no known format, the state in which its
    // cursor has to stay hidden.
    if (!report) {
        return;
    }
    VIO_S_DEC_REPORT_FMT f{};
    f.decHandle = 0x600 + stm;
    f.udwStreamNo = stm;
    f.udwWidth = 1920;
    f.udwHeight = 1080;
    f.udwFrameRate = 30;
    // The message carries a pointer, so the report is copied into a record from the VIO's message
    // memory; the local f would be the wrong kind of memory to hand over.
    void *p = VIO_McMntMemAllocMem(__func__, __LINE__, sizeof(f));
    std::memcpy(p, &f, sizeof(f));
    MouseDirect::Handle(VIO_E_MSG_DEC_REPORT_FORMAT, 0, reinterpret_cast<uintptr_t>(p), sizeof(f));
    // Confirms that the report was taken. Otherwise a later hidden cursor would look like a fault
    // of the mouse logic.
    ASSERT_EQ(1u, VIO_LogicCtrlGetDecReportStatusByStmNo(stm));
}

// Stream 0 decoded and full screen on output o, its cursor independent, the screen 1920x1080.
void OneFullScreenMouse(u32 o)
{
    // The report comes first so that the stream may show its cursor, then the layout creates the
    // mouse record, and the screen size last gives the scale. Screen and picture are both 1920 x
    // 1080, so positions map one to one.
    OpenAndReport(0, true);
    Layout(o, 0, { { 0, 0, 1920, 1080, 1, 0 } });
    ASSERT_EQ(0u, VIO_LogicCtrlSetDataAuxScreenInfo(1920, 1080));
}

// ---- geometry ----

struct GeoCase {
    const char *what;
    u32 imgLeft, imgTop, imgW, imgH;
    i16 x, y;
    u16 hotX, hotY;
    u32 shown;
    u32 size;
    // left and top are on the output, relLeft and relTop inside the picture. The two pairs do more
    // than differ by the picture's corner, because the hot spot is scaled differently for each.
    i32 left, top, relLeft, relTop;
    // Columns of the cursor cut off at its left, and how many columns remain to be shown, both in
    // pixels of the 32-wide cursor.
    u32 offX, visW;
};

// Screen 1920x1080, a 32x32 cursor in the picture of mouse 0 on output 0:
// the square computed, then the rectangle one showing pass hands the OS layer.
TEST(VioMouseGeometryTest, TheCursorSquareItsSizeAndItsVisiblePart)
{
    // First row: x is 960 * 960 / 1920 = 480, y is 540 * 540 / 1080 = 270 in the picture and 540 +
    // 270 = 810 on the output. At size 16 the hot spot 4 becomes 4 * 16 / 32 = 2, giving 478 and
    // 808, and 268 inside the picture. In the 2881-wide row x is 1440; the square takes off 4 * 64
    // / 32 = 8 (1432), while the relative one takes off 4 * 2881 / 1920 = 6 (1434).
    const GeoCase cases[] = {
        { "the lower-left quarter", 0, 540, 960, 540, 960, 540, 4, 4, 1, 16, 478, 808, 478, 268, 0, 32 },
        { "one pixel wider", 0, 540, 961, 540, 960, 540, 4, 4, 1, 32, 476, 806, 478, 268, 0, 32 },
        { "a full-width picture", 0, 0, 1920, 1080, 960, 540, 4, 4, 1, 32, 956, 536, 956, 536, 0, 32 },
        { "wider than 2880", 0, 0, 2881, 1080, 960, 540, 4, 4, 1, 64, 1432, 532, 1434, 536, 0, 32 },
        { "an odd position is taken even", 960, 0, 960, 540, 1001, 501, 0, 0, 1, 16, 1460, 250, 500, 250, 0, 32 },
        { "the hot spot left of the screen's edge", 0, 0, 1920, 1080, 2, 2, 4, 4, 1, 32, -2, -2, -2, -2, 2, 32 },
        { "ten past the screen's width", 0, 0, 1920, 1080, 1930, 540, 0, 0, 1, 32, 1930, 540, 1930, 540, 0, 22 },
        { "forty past the screen's width: nothing left to show", 0, 0, 1920, 1080, 1960, 540, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
    };
    ExpectChildPasses([&cases] {
        // This test needs no configuration tree or VIO start. The state is filled by hand and only
        // the rectangle entry of the seams is set.
        VioSeams seams{};
        seams.os.osSetMouseSfRect = RecordRect;
        VioSetSeams(&seams);
        for (const GeoCase &c : cases) {
            SCOPED_TRACE(c.what);
            VioMouseState s{};
            s.Enable = 1;
            s.ImgNum = 1;
            s.TypeID = 3;
            s.screenWidth = 1920;
            s.screenHeight = 1080;
            s.Width = 32;
            s.Height = 32;
            s.PosInVideoX = c.x;
            s.PosInVideoY = c.y;
            s.PosInCursorX = c.hotX;
            s.PosInCursorY = c.hotY;
            // Each record gets its own image number, so that RectsOf(0) picks out the rectangles
            // of mouse 0.
            for (u32 i = 0; i < VIO_MOUSE_NUM; i++) {
                s.astMouse[i].ImgID = i;
            }
            VioMouseRecord &m = s.astMouse[0];
            m.Enable = 1;
            m.imgLeft = c.imgLeft;
            m.imgTop = c.imgTop;
            // Right and bottom are exclusive: a picture at 960 with width 960 ends at 1920.
            m.imgRight = c.imgLeft + c.imgW;
            m.imgBottom = c.imgTop + c.imgH;
            ASSERT_EQ(0u, VIO_LogicCtrlSetMouseCoordinate(0, 1, &s));
            const std::vector<OsRect> sent = RectsOf(0);
            ASSERT_FALSE(sent.empty());
            // The recorded list grows from case to case, so the last entry is the one to judge.
            const OsRect &os = sent.back();
            EXPECT_EQ(c.shown, os.show());
            // For a hidden cursor the show flag is the whole result, and the square is neither
            // computed nor compared.
            if (c.shown == 0) {
                continue;
            }
            VIO_S_MOUSE_RECT r{};
            // Computes the square a second time from the same state, so that the helper's result
            // can be checked against the table and then against the record the OS layer got.
            ASSERT_EQ(0u, VIO_LogicCtrlCalcMouseCoordinate(&s, 0, &r));
            EXPECT_EQ(c.size, r.size);
            EXPECT_EQ(c.left, r.left);
            EXPECT_EQ(c.top, r.top);
            EXPECT_EQ(c.left + static_cast<i32>(c.size), r.right);
            EXPECT_EQ(c.top + static_cast<i32>(c.size), r.bottom);
            EXPECT_EQ(c.relLeft, r.relLeft);
            EXPECT_EQ(c.relTop, r.relTop);
            EXPECT_EQ(c.relLeft + static_cast<i32>(c.size), r.relRight);
            // In the row with x 2 and hot spot 4 the square starts at -2, so two columns are cut.
            // Ten past the screen's width leaves 32 - 10 = 22 columns, and forty past leaves none,
            // which is the hidden row.
            EXPECT_EQ(c.offX, r.offsetX);
            EXPECT_EQ(c.visW, r.visWidth);
            EXPECT_EQ(1u, r.layer);
            // The OS layer's record: visible part, size and both squares.
            EXPECT_EQ(c.offX, os.w[2]);
            EXPECT_EQ(c.visW, os.w[4]);
            EXPECT_EQ(c.size, os.size());
            EXPECT_EQ(3u, os.w[12]);
            const i32 square[8] = { r.left, r.top, r.right, r.bottom, r.relLeft, r.relTop, r.relRight, r.relBottom };
            for (u32 i = 0; i < 8; i++) {
                EXPECT_EQ(square[i], os.at(13 + i)) << i;
            }
        }
    });
}

// Works on a local state without seams, since the calculation takes what it needs from its
// arguments. The steps build on each other: each changes one value and keeps the ones set before
// it.
TEST(VioMouseGeometryTest, BadPositionsAndUnknownSizesAreRefusedOrLeftAlone)
{
    VioMouseState s{};
    s.ImgNum = 1;
    s.screenWidth = 1920;
    s.screenHeight = 1080;
    s.Width = 32;
    s.Height = 32;
    s.astMouse[0].imgRight = 960;
    s.astMouse[0].imgBottom = 540;
    VIO_S_MOUSE_RECT r{};
    // A negative position is refused, unlike a square that becomes negative because the hot spot
    // is taken off.
    s.PosInVideoX = -2;
    EXPECT_EQ(1u, VIO_LogicCtrlCalcMouseCoordinate(&s, 0, &r));
    s.PosInVideoX = 100;
    s.astMouse[0].imgRight = 0;
    EXPECT_EQ(1u, VIO_LogicCtrlCalcMouseCoordinate(&s, 0, &r));  // a picture without width
    // The picture still has no width here, yet the answer is 0: an unknown screen is recognised
    // before the picture is judged. The 77 then shows that the result was left untouched.
    s.screenWidth = 0;
    r.left = 77;
    EXPECT_EQ(0u, VIO_LogicCtrlCalcMouseCoordinate(&s, 0, &r));  // the screen not known yet
    EXPECT_EQ(77, r.left);
    EXPECT_EQ(1u, VIO_LogicCtrlCalcMouseCoordinate(nullptr, 0, &r));
    // Index 4 is one past the last mouse. It is refused even though the screen is still unknown,
    // so the index is checked before that early success.
    EXPECT_EQ(1u, VIO_LogicCtrlCalcMouseCoordinate(&s, 4, &r));
    u32 size = 0;
    // The size follows the picture's width, as the table above shows: 16 up to 960, 32 from 961
    // and 64 for 2881. A width of 0 has no size and is refused.
    EXPECT_EQ(1u, GetMouseSize(0, &size));
    EXPECT_EQ(0u, GetMouseSize(3840, &size));
    EXPECT_EQ(64u, size);
}

// ---- showing and hiding ----

TEST(VioMouseShowTest, ADecodedStreamsCursorWaitsForItsFirstFormatReport)
{
    ExpectChildPasses([] {
        MouseDirect d;
        OpenAndReport(0, false);
        Layout(0, 0, { { 0, 540, 960, 540, 1, 0 } });
        ASSERT_EQ(0u, VIO_LogicCtrlSetDataAuxScreenInfo(1920, 1080));
        // Laying out and setting the screen may already have sent rectangles, so the updates are
        // counted from here.
        const size_t before = RectsOf(0).size();
        std::vector<u8> u = Update(7, 960, 540);
        EXPECT_EQ(0u, VIO_LogicCtrlUpdateMouseInfo(0, u.data()));
        std::vector<OsRect> got = RectsOf(0);
        ASSERT_EQ(before + 1, got.size());
        // The update is accepted and does reach the OS layer, but as a hide, because the stream
        // has no format yet.
        EXPECT_EQ(0u, got.back().show());
        EXPECT_EQ(0u, VioLogicCtrlIsMouseShown(0));

        // Opens the stream a second time, which answers 0 again, and now reports its format. The
        // layout is not rebuilt; the next update finds the stream ready by itself.
        OpenAndReport(0, true);
        EXPECT_EQ(0u, VIO_LogicCtrlUpdateMouseInfo(0, u.data()));
        got = RectsOf(0);
        ASSERT_EQ(before + 2, got.size());
        const OsRect &r = got.back();
        EXPECT_EQ(1u, r.show());
        EXPECT_EQ(16u, r.size());
        EXPECT_EQ(7u, r.w[12]);
        // The same numbers as the first geometry row: a square of 16 from 478 to 494 and from 808
        // to 824 on the output, and 478 and 268 inside the picture, whose top is at 540.
        EXPECT_EQ(478, r.at(13));
        EXPECT_EQ(808, r.at(14));
        EXPECT_EQ(494, r.at(15));
        EXPECT_EQ(824, r.at(16));
        EXPECT_EQ(478, r.at(17));
        EXPECT_EQ(268, r.at(18));
        EXPECT_EQ(1u, VioLogicCtrlIsMouseShown(0));
        EXPECT_EQ(kDecEng0, VioGetMouseInfo()->astMouse[0].DecID);

        // Cursor 0 hides every mouse; a cursor wholly past the screen is hidden too.
        for (const std::vector<u8> &next : { Update(0, 960, 540), Update(7, 1920 + 40, 540, 0, 0) }) {
            // The cursor is drawn again before each hide, so that the hide is a real change and
            // not a repeat. The temporary vector lives until the call has returned.
            EXPECT_EQ(0u, VIO_LogicCtrlUpdateMouseInfo(0, Update(7, 960, 540).data()));
            ASSERT_EQ(1u, RectsOf(0).back().show());
            EXPECT_EQ(0u, VIO_LogicCtrlUpdateMouseInfo(0, next.data()));
            EXPECT_EQ(0u, RectsOf(0).back().show());
            EXPECT_EQ(0u, VioLogicCtrlIsMouseShown(0));
        }

        // With the mouse switched off every update hides.
        VIO_MouseStateChanged(0);
        EXPECT_EQ(0u, VIO_LogicCtrlUpdateMouseInfo(0, Update(7, 960, 540).data()));
        EXPECT_EQ(0u, RectsOf(0).back().show());
        // Switching the mouse on does not redraw it here; the test sends another update and
        // expects that one to show it.
        VIO_MouseStateChanged(1);
        EXPECT_EQ(0u, VIO_LogicCtrlUpdateMouseInfo(0, Update(7, 960, 540).data()));
        EXPECT_EQ(1u, RectsOf(0).back().show());
    });
}

TEST(VioMouseShowTest, InAPictureInPictureTheMouseOverTheSmallPictureIsHidden)
{
    struct Case {
        const char *what;
        i16 x, y;
        u32 shown0;
    };
    // The small picture covers (1440, 810)..(1920, 1080) of output 0.
    const Case cases[] = {
        { "inside", 1800, 1000, 0 },
        { "on its corner", 1440, 810, 0 },
        { "left of it", 1400, 1000, 1 },
    };
    // Each position gets its own child and MouseDirect, so no rectangles or hide counts carry over
    // from the case before.
    for (const Case &c : cases) {
        ExpectChildPasses([c] {
            MouseDirect d;
            OpenAndReport(0, true);
            Layout(0, 1,
                   { { 0, 0, 1920, 1080, 1, 0 }, { 1440, 810, 480, 270, 0, 1 }, { 0, 0, 960, 540, 1, 0 } });
            // Of the three sub-pictures the first and third ask for a mouse, so mouse 1 belongs to
            // sub-picture 2 and not to the small picture.
            ASSERT_EQ(2u, VioGetMouseInfo()->ImgNum);
            ASSERT_EQ(0u, VIO_LogicCtrlSetDataAuxScreenInfo(1920, 1080));
            ASSERT_EQ(0u, VIO_LogicCtrlUpdateMouseInfo(0, Update(3, c.x, c.y, 0, 0).data()));
            // Picture 0 maps the screen one to one, so (1440, 810) lands exactly on the small
            // picture's corner and counts as covered, while x 1400 is 40 pixels clear of it.
            EXPECT_EQ(c.shown0, RectsOf(0).back().show()) << c.what;
            // The second mouse is judged on its own.
            EXPECT_EQ(1u, RectsOf(1).back().show()) << c.what;
            // Mouse 1's picture is half the screen's size, so (1800, 1000) falls at (900, 500),
            // away from the small picture, and the cursor is shown there.
            EXPECT_EQ(1u, VioLogicCtrlIsMouseShown(1));
        });
    }
}

TEST(VioMouseShowTest, SixMouseSubPicturesGiveFourRecords)
{
    ExpectChildPasses([] {
        MouseDirect d;
        OpenAndReport(0, true);
        std::vector<Sub> subs;
        // Six pictures of 320 fill the output's width of 1920. There is room for four mouse
        // records, so the last two get none; that is not an error, and Layout still succeeds.
        for (u32 j = 0; j < 6; j++) {
            subs.push_back({ j * 320, 0, 320, 180, 1, 0 });
        }
        Layout(0, 0, subs);
        const VioMouseState *s = VioGetMouseInfo();
        EXPECT_EQ(4u, s->ImgNum);
        for (u32 i = 0; i < 4; i++) {
            EXPECT_EQ(1u, s->astMouse[i].Enable);
            EXPECT_EQ(i, s->astMouse[i].BackImgIdx);
            EXPECT_EQ(i, s->astMouse[i].ImgID);
        }
        ASSERT_EQ(0u, VIO_LogicCtrlSetDataAuxScreenInfo(1920, 1080));
        ASSERT_EQ(0u, VIO_LogicCtrlUpdateMouseInfo(0, Update(3, 100, 100).data()));
        for (u32 i = 0; i < 4; i++) {
            EXPECT_EQ(1u, VioLogicCtrlIsMouseShown(i));
        }
        // No rectangle may go out for a fifth mouse.
        EXPECT_TRUE(RectsOf(4).empty());
    });
}

TEST(VioMouseShowTest, IdenticalHidesAreSentFiveTimesUntilTheMouseIsDrawnAgain)
{
    ExpectChildPasses([] {
        MouseDirect d;
        OneFullScreenMouse(0);
        std::vector<u8> shown = Update(3, 100, 100);
        std::vector<u8> hidden = Update(0, 100, 100);
        ASSERT_EQ(0u, VIO_LogicCtrlUpdateMouseInfo(0, shown.data()));
        // Counted after the first drawing, so the numbers below are the rectangles sent since
        // then.
        const size_t base = RectsOf(0).size();
        for (int i = 0; i < 8; i++) {
            ASSERT_EQ(0u, VIO_LogicCtrlUpdateMouseInfo(0, hidden.data()));
        }
        // Of eight equal hides the first five are sent and three are dropped.
        EXPECT_EQ(base + 5, RectsOf(0).size());
        ASSERT_EQ(0u, VIO_LogicCtrlUpdateMouseInfo(0, shown.data()));
        // The drawing itself is one more rectangle. It also starts the count of hides anew, so the
        // next eight add five again: 6 + 5 = 11.
        EXPECT_EQ(base + 6, RectsOf(0).size());
        for (int i = 0; i < 8; i++) {
            ASSERT_EQ(0u, VIO_LogicCtrlUpdateMouseInfo(0, hidden.data()));
        }
        EXPECT_EQ(base + 11, RectsOf(0).size());
    });
}

TEST(VioMouseShowTest, AMouseOnAnotherOutputThanTheDisplayOneGetsNothing)
{
    ExpectChildPasses([] {
        MouseDirect d;
        OneFullScreenMouse(1);
        ASSERT_EQ(1u, VioGetMouseInfo()->ImgNum);
        ASSERT_EQ(1u, VioGetMouseInfo()->astMouse[0].OutportNo);
        ASSERT_EQ(0u, VIO_LogicCtrlUpdateMouseInfo(0, Update(3, 100, 100).data()));
        ASSERT_EQ(0u, VIO_LogicCtrlUpdateMouseInfo(0, Update(0, 100, 100).data()));
        // Neither the drawing nor the hide went out, though both calls answered 0: the mouse is on
        // output 1 while the cursor's display is still output 0.
        EXPECT_TRUE(RectsOf(0).empty());
        // Shown on output 1, the same mouse is drawn.
        ASSERT_EQ(0u, VioLogicCtrlSetMouseDisplayId(1));
        ASSERT_EQ(0u, VIO_LogicCtrlUpdateMouseInfo(0, Update(3, 100, 100).data()));
        // The rectangles are filed under the mouse's image number, which is 0 for the first record
        // whatever output it is on.
        ASSERT_FALSE(RectsOf(0).empty());
        EXPECT_EQ(1u, RectsOf(0).back().show());
    });
}

TEST(VioMouseShowTest, TheScreenSizeAndTheMouseDisplayRefuseWhatTheyCannotUse)
{
    ExpectChildPasses([] {
        MouseDirect d;
        // The screen size refuses with 0xFFFFFFFF where the display number below refuses with 1,
        // so callers should compare with 0 and not with one error value.
        EXPECT_EQ(0xFFFFFFFFu, VIO_LogicCtrlSetDataAuxScreenInfo(0, 1080));
        EXPECT_EQ(0xFFFFFFFFu, VIO_LogicCtrlSetDataAuxScreenInfo(1920, 0));
        ASSERT_EQ(0u, VIO_LogicCtrlSetDataAuxScreenInfo(1280, 720));
        EXPECT_EQ(1280u, VioGetMouseInfo()->screenWidth);
        EXPECT_EQ(720u, VioGetMouseInfo()->screenHeight);
        EXPECT_EQ(0u, VioLogicCtrlSetMouseDisplayId(5));
        EXPECT_EQ(0u, VioLogicCtrlSetMouseDisplayId(0));
        EXPECT_EQ(1u, VioLogicCtrlSetMouseDisplayId(53));
        std::lock_guard<std::mutex> lock(g_mutex);
        // The OS layer gets a flag and not the output number: 5 arrives as 1 and 0 as 0. The
        // refused 53 leaves no entry.
        EXPECT_EQ((std::vector<u32>{ 1, 0 }), g_displays);
    });
}

TEST(VioMouseShowTest, AClosedDecoderPortsMouseIsHiddenAndTheStateCleared)
{
    ExpectChildPasses([] {
        MouseDirect d;
        OneFullScreenMouse(0);
        ASSERT_EQ(0u, VIO_LogicCtrlUpdateMouseInfo(0, Update(3, 100, 100).data()));
        ASSERT_EQ(1u, VioLogicCtrlIsMouseShown(0));
        // Takes the decoder's engine number (62), not the stream number. Besides sending the hide
        // it clears the records, so the cursor comes back only after the layout has been rebuilt.
        EXPECT_EQ(0u, VIO_LogicCtrlHideDecMouse(kDecEng0));
        EXPECT_EQ(0u, RectsOf(0).back().show());
        EXPECT_EQ(0u, VioGetMouseInfo()->Enable);
        EXPECT_EQ(0u, VioGetMouseInfo()->ImgNum);
        EXPECT_EQ(0u, VioLogicCtrlIsMouseShown(0));
        EXPECT_EQ(0u, VIO_LogicCtrlGetMouseRectInfo(0)->show);
        // There are rectangles for mice 0 to 3; index 4 gives a null pointer, which a caller has
        // to check.
        EXPECT_EQ(nullptr, VIO_LogicCtrlGetMouseRectInfo(4));
    });
}

// ---- the mouse messages ----

using viotest::DebugLogHas;

TEST(VioMouseMessageTest, TheLocalMouseRunsFromItsStartToItsStopWhateverTheOsLayerSays)
{
    ExpectChildPasses([] {
        MouseDirect d;
        // Every OS call fails from here on, to show that the running state follows the messages
        // and not the OS layer's answers.
        SetLocalResult(1);
        MouseDirect::Handle(VIO_E_MSG_LOCAL_MOUSE_START, 0, 200);
        EXPECT_TRUE(DebugLogHas("ERROR: Set OS_MouseStart[200] fail"));
        // Its queue stays while it runs.
        MouseDirect::Handle(VIO_E_MSG_DELETE_MOUSE_QUEHANDLE, 0, 5, 200);
        EXPECT_TRUE(DebugLogHas("ERROR: mouseStmNo[200] not stopped, queHandle[5]"));
        // The log keeps earlier lines, so this absence has to be checked now: the same line is
        // expected further down, after the stop.
        EXPECT_FALSE(DebugLogHas("ERROR: delete mouse[200] queHandle[5] fail"));
        MouseDirect::Handle(VIO_E_MSG_LOCAL_MOUSE_STOP, 0, 200);
        EXPECT_TRUE(DebugLogHas("ERROR: Set OS_MouseStop[200] fail"));
        // Stopped, the delete goes on (to the queue logic, a stand-in here).
        MouseDirect::Handle(VIO_E_MSG_DELETE_MOUSE_QUEHANDLE, 0, 5, 200);
        EXPECT_TRUE(DebugLogHas("ERROR: delete mouse[200] queHandle[5] fail"));
        SetLocalResult(0);
        MouseDirect::Handle(VIO_E_MSG_LOCAL_MOUSE_SHOW_ENABLE, 0, 200, 1);
        // The flag 2 reaches the OS layer as 0, as the expected "indep 200 0" shows; it is not
        // passed on as it stands.
        MouseDirect::Handle(VIO_E_MSG_LOCAL_MOUSE_SET_INDEPENDENT, 0, 200, 2);
        // Input 31 is a VIO number. It is translated to the OS layer's index first, so the
        // expected text is built with the same function.
        MouseDirect::Handle(VIO_E_MSG_LOCAL_MOUSE_ATTACH, 0, 200, 31);
        EXPECT_EQ((std::vector<std::string>{ "start 200", "stop 200", "show 200 1", "indep 200 0",
                                             "attach 200 " + std::to_string(VIO_GetInputIndexByVideo(31)) }),
                  LocalCalls());
    });
}

TEST(VioMouseMessageTest, TheLocalMouseParameterTakesOnlyItsEightBytes)
{
    ExpectChildPasses([] {
        MouseDirect d;
        // The wrong length comes first, so the one recorded call at the end must stem from the
        // 8-byte record.
        for (u32 len : { 12u, 8u }) {
            void *rec = VIO_McMntMemAllocMem(__func__, __LINE__, len);
            const VIO_S_MOUSE_PARAM p{ 30, 2 };
            std::memset(rec, 0, len);
            // The parameter fills the first 8 bytes. In the 12-byte record they are just as valid,
            // so the length alone causes the refusal.
            std::memcpy(rec, &p, sizeof(p));
            MouseDirect::Handle(VIO_E_MSG_LOCAL_MOUSE_SET_PARAM, 200, reinterpret_cast<uintptr_t>(rec), len);
        }
        EXPECT_TRUE(DebugLogHas("ERROR: param size[12] not equal to VIO_S_MOUSE_PARAM!"));
        EXPECT_EQ((std::vector<std::string>{ "param 200 30 2" }), LocalCalls());
        MouseDirect::Handle(VIO_E_MSG_LOCAL_MOUSE_SET_PARAM, 200, 0, 8);  // no record: nothing
        EXPECT_EQ(1u, LocalCalls().size());
    });
}

TEST(VioMouseMessageTest, CursorUpdatesReachTheLogicUnlessShortOrTheLocalMouseRuns)
{
    ExpectChildPasses([] {
        MouseDirect d;
        OpenAndReport(0, true);
        Layout(0, 0, { { 0, 0, 1920, 1080, 1, 0 } });
        MouseDirect::Handle(VIO_E_MSG_SET_SHARE_SCREEN_INFO, 0, 1920, 1080);
        ASSERT_EQ(1920u, VioGetMouseInfo()->screenWidth);
        MouseDirect::Handle(VIO_E_MSG_SET_SHARE_SCREEN_INFO, 0, 0, 1080);
        EXPECT_TRUE(DebugLogHas("ERROR: set data aux screen info error ! ScreenWidth[0] ScreenHeight[1080]"));
        const std::vector<u8> u = Update(3, 100, 100);
        auto post = [&u](u32 len) {
            // The buffer has its full size even when the message claims fewer bytes, so the
            // handler's judgement rests on the length it is told. A new buffer is taken for each
            // post because the handler gives it back.
            void *buf = JVQV_GetBuffer(JVQV_BUFFER_MSG, static_cast<u32>(u.size()));
            ASSERT_NE(nullptr, buf);
            std::memcpy(buf, u.data(), u.size());
            MouseDirect::Handle(VIO_E_MSG_UPDATE_MOUSE_INFO, 0, reinterpret_cast<uintptr_t>(buf), len);
        };
        // Shorter than its header: refused, nothing stored.
        post(20);
        EXPECT_EQ(0u, VioGetMouseInfo()->Enable);
        EXPECT_TRUE(RectsOf(0).empty() || RectsOf(0).back().show() == 0);
        post(static_cast<u32>(u.size()));
        EXPECT_EQ(1u, VioGetMouseInfo()->Enable);
        // The state must not keep a pointer into a buffer that has been returned.
        EXPECT_EQ(nullptr, VioGetMouseInfo()->pixels);  // the buffer went back
        ASSERT_EQ(1u, RectsOf(0).back().show());
        const size_t sent = RectsOf(0).size();
        // While the local mouse runs the remote cursor is left as it is.
        MouseDirect::Handle(VIO_E_MSG_LOCAL_MOUSE_START, 0, 200);
        post(static_cast<u32>(u.size()));
        // An unchanged count shows that the update was dropped altogether; it neither redrew the
        // cursor nor sent a hide.
        EXPECT_EQ(sent, RectsOf(0).size());
        // The mouse switched off by message: the next update hides.
        MouseDirect::Handle(VIO_E_MSG_LOCAL_MOUSE_STOP, 0, 200);
        // The state travels in the message's sub number: 0 is off, and the 1 below is on.
        MouseDirect::Handle(VIO_E_MSG_SET_MOUSE_STATE, 0);
        post(static_cast<u32>(u.size()));
        EXPECT_EQ(0u, RectsOf(0).back().show());
        MouseDirect::Handle(VIO_E_MSG_SET_MOUSE_STATE, 1);
        post(static_cast<u32>(u.size()));
        EXPECT_EQ(1u, RectsOf(0).back().show());
    });
}

// A cursor update posted as main control posts it: an engine buffer of type 1.
void PostUpdate(const std::vector<u8> &u, u32 len, u16 stm = 0)
{
    // Sized by the whole update and not by len, so that a short length can be tested without a
    // short buffer.
    void *buf = JVQV_GetBuffer(JVQV_BUFFER_MSG, static_cast<u32>(u.size()));
    ASSERT_NE(nullptr, buf);
    std::memcpy(buf, u.data(), u.size());
    MouseDirect::Handle(VIO_E_MSG_UPDATE_MOUSE_INFO, stm, reinterpret_cast<uintptr_t>(buf), len);
}

TEST(VioMouseMessageTest, RemoteMouseQueuesTakeThePositionsUntilTheCopyStops)
{
    ExpectChildPasses([] {
        MouseDirect d;
        // The queue server must be running before a queue can be made. The unique name keeps test
        // runs apart.
        ASSERT_NE(nullptr, OsShmAdvancedQueueServerInit(nuvi::testing::UniqueName("vmm").c_str()));
        OneFullScreenMouse(0);
        // Main control makes the queues; the VIO attaches them.
        const u32 q202 = viotest::MakeMouseQueue(8, false);
        const u32 q204 = viotest::MakeMouseQueue(8, false);
        MouseDirect::Handle(VIO_E_MSG_SET_LOCAL_MOUSE_QUEHANDLE, 0, q202, 202);
        MouseDirect::Handle(VIO_E_MSG_SET_LOCAL_MOUSE_QUEHANDLE, 0, q204, 204);
        std::vector<std::vector<u8>> sent;
        for (i16 x : { 100, 300, 500 }) {
            // Each update is kept, because the queue's content is compared with it further down.
            sent.push_back(Update(3, x, 200));
            PostUpdate(sent.back(), static_cast<u32>(sent.back().size()));
        }
        // Stream 202's queue was attached as well but gets no positions; they go to the one of
        // stream 204.
        EXPECT_TRUE(viotest::ReadQueue(q202).empty());
        const std::vector<std::vector<u8>> got = viotest::ReadQueue(q204);
        ASSERT_EQ(3u, got.size()) << viotest::DebugLines().back();
        for (size_t i = 0; i < got.size(); i++) {
            // The queue carries just the header with the position and the hot spot. The pixels
            // that follow it in the update are left out.
            EXPECT_EQ(std::vector<u8>(sent[i].begin(), sent[i].begin() + VIO_MOUSE_UPDATE_HEADER_LEN), got[i]);
        }
        EXPECT_EQ(1u, RectsOf(0).back().show());  // the cursor is placed as well
        // A short update is refused before it is copied.
        PostUpdate(Update(3, 700, 200), VIO_MOUSE_UPDATE_HEADER_LEN - 1);
        EXPECT_TRUE(viotest::ReadQueue(q204).empty());

        // Its delete is refused while the positions are copied.
        MouseDirect::Handle(VIO_E_MSG_DELETE_MOUSE_QUEHANDLE, 0, q204, 204);
        EXPECT_TRUE(DebugLogHas("ERROR: delete mouse[204] queHandle[" + std::to_string(q204) + "] fail"));
        EXPECT_TRUE(viotest::QueueExists(q204));
        VioStopCopyRemoteMousePosition();
        EXPECT_TRUE(DebugLogHas("INFO: VioCloseCopyRemoteMousePosition success"));
        PostUpdate(sent[0], static_cast<u32>(sent[0].size()));
        EXPECT_TRUE(viotest::ReadQueue(q204).empty());
        MouseDirect::Handle(VIO_E_MSG_DELETE_MOUSE_QUEHANDLE, 0, q204, 204);
        EXPECT_FALSE(viotest::QueueExists(q204));
    });
}

TEST(VioMouseMessageTest, AMouseQueueIsAttachedUnlessTheClientTakesBuffersByCallback)
{
    ExpectChildPasses([] {
        MouseDirect d;
        ASSERT_NE(nullptr, OsShmAdvancedQueueServerInit(nuvi::testing::UniqueName("vmm").c_str()));
        const u32 unknown = 0xdead;
        MouseDirect::Handle(VIO_E_MSG_SET_LOCAL_MOUSE_QUEHANDLE, 0, unknown, 203);
        EXPECT_TRUE(DebugLogHas("ERROR: OsShmAdvancedInitQueue LocalMouse[203] QueHandle[57005] fail"));
        // A handle that could not be attached is not stored either.
        EXPECT_EQ(0u, VioGetRemoteMouseQue());
        // With buffer callbacks the handle is taken as it is.
        g_useCallback = true;
        MouseDirect::Handle(VIO_E_MSG_SET_LOCAL_MOUSE_QUEHANDLE, 0, unknown, 203);
        EXPECT_EQ(unknown, VioGetRemoteMouseQue());
        // Number 205 is refused in this mode too, so that error comes from the mouse number and
        // not from the queue.
        MouseDirect::Handle(VIO_E_MSG_SET_LOCAL_MOUSE_QUEHANDLE, 0, unknown, 205);
        EXPECT_TRUE(DebugLogHas("ERROR: Set RemoteMouse[205] QueHandle[57005] fail"));
        // The local mouse's queue goes to the OS layer.
        MouseDirect::Handle(VIO_E_MSG_SET_LOCAL_MOUSE_QUEHANDLE, 0, 77, 200);
        // A single entry: the handles for 203 and 205 never reached the OS layer.
        EXPECT_EQ((std::vector<std::string>{ "que 200 77" }), LocalCalls());
        SetLocalResult(1);
        MouseDirect::Handle(VIO_E_MSG_SET_LOCAL_MOUSE_QUEHANDLE, 0, 78, 200);
        EXPECT_TRUE(DebugLogHas("ERROR: Set LocalMouse[200] QueHandle[78] fail"));
    });
}

TEST(VioMouseMessageTest, ARemoteMouseConnectMakesTheFirstZirInputItFeedsIndependent)
{
    ExpectChildPasses([] {
        MouseDirect d;
        // No record of main control's is open: each remote mouse shows decoder stream 0.
        for (u32 port = 52; port <= 60; port++) {
            g_inPortManager[port].info.videoPort = port;
            g_inPortManager[port].info.stmNo = 99;
        }
        // Output 0 shows inputs 55 and 57.
        VioVoInfo *vo = VIO_LogicCtrlGetVoInfoPtr(0);
        vo->Enable = 1;
        vo->VoSrcInfo.SubPicNum = 2;
        vo->VoSrcInfo.astSubPicSrc[0].CapHandle = 55;
        vo->VoSrcInfo.astSubPicSrc[1].CapHandle = 57;
        // Reads the two flags afresh at each check, since the messages change them in place.
        auto flags = [vo] {
            return std::vector<u32>{ vo->VoSrcInfo.astSubPicSrc[0].mouseIndepFlag,
                                     vo->VoSrcInfo.astSubPicSrc[1].mouseIndepFlag };
        };
        MouseDirect::Handle(VIO_E_MSG_REMOTE_MOUSE_CONNECT, 0, 201, 7);
        MouseDirect::Handle(VIO_E_MSG_REMOTE_MOUSE_CONNECT, 0, 200, 7);  // not a remote mouse
        EXPECT_EQ((std::vector<u32>{ 0, 0 }), flags());
        // Stream 0 feeds inputs 55 and 57: the first is taken.
        g_inPortManager[55].info.stmNo = 0;
        g_inPortManager[57].info.stmNo = 0;
        // A number that is not taken as a remote mouse leaves the flags alone even now that stream
        // 0 has matching inputs.
        MouseDirect::Handle(VIO_E_MSG_REMOTE_MOUSE_CONNECT, 0, 205, 7);
        EXPECT_EQ((std::vector<u32>{ 0, 0 }), flags());
        MouseDirect::Handle(VIO_E_MSG_REMOTE_MOUSE_CONNECT, 0, 201, 7);
        EXPECT_EQ((std::vector<u32>{ 1, 0 }), flags());
        // Its disconnect clears it again.
        MouseDirect::Handle(VIO_E_MSG_REMOTE_MOUSE_DISCONNECT, 0, 201, 55);
        EXPECT_EQ((std::vector<u32>{ 0, 0 }), flags());
    });
}

TEST(VioMouseMessageTest, WithoutARemoteMouseTheSubPicturesOfInput92CarryTheMouse)
{
    ExpectChildPasses([] {
        MouseDirect d;
        // The first sub-picture shows input 92 and the second input 0, so one of the two
        // qualifies.
        VIO_S_VO_MULTIPIC mp = viotest::Layout(0, { { 92, 0, 0, 960, 540 }, { 0, 960, 0, 960, 540 } });
        void *rec = VIO_McMntMemAllocMem(__func__, __LINE__, sizeof(mp));
        std::memcpy(rec, &mp, sizeof(mp));
        MouseDirect::Handle(VIO_E_MSG_SET_VO_SRC, 1, reinterpret_cast<uintptr_t>(rec), sizeof(mp));
        // The message set the source of output 1, and the cursor's display followed it there.
        EXPECT_EQ(1u, VioLogicCtrlGetMouseDisplayId());
        std::lock_guard<std::mutex> lock(g_mutex);
        EXPECT_EQ((std::vector<u32>{ 1 }), g_displays);  // once: one sub-picture was marked
    });
}

TEST(VioMouseMessageTest, TheRecorderMeasuresSixtyUpdatesAfterItsStart)
{
    ExpectChildPasses([] {
        MouseDirect d;
        OneFullScreenMouse(0);
        // Starts the recorder, so it has to come before the first update. What the command printed
        // is taken away next, so that it does not mix with the dump read below.
        ASSERT_EQ(0, viotest::RunVioCommand("show", { "16" }));
        (void)jvqvtest::TakeSshSends();
        // A start update, then 60 more every 25 ms: the last 1500 ms after the start.
        std::vector<u32> times{ 1000 };
        for (u32 i = 1; i <= 60; i++) {
            times.push_back(1000 + i * 25);
        }
        // One scripted time for each of the 61 updates, the first of them being the start at 1000.
        viotest::ScriptClock(times);
        for (u32 i = 0; i <= 60; i++) {
            ASSERT_EQ(0u, VIO_LogicCtrlUpdateMouseInfo(0, Update(3, static_cast<i16>(100 + i), 200).data()));
        }
        ASSERT_EQ(0, viotest::RunVioCommand("show", { "15" }));
        std::string text;
        for (const std::string &piece : jvqvtest::TakeSshSends()) {
            text += piece;
        }
        // 60 updates in 2500 - 1000 = 1500 ms make 60 / 1.5 = 40 a second. The rate must be the
        // last thing the dump prints.
        const std::string last = "g_mouseFrameRate = 40.000\r\n";
        ASSERT_GE(text.size(), last.size());
        EXPECT_EQ(last, text.substr(text.size() - last.size()));
        EXPECT_EQ(0u, text.find("mouse config info:\r\n"));
        // The state row: enabled, one mouse, cursor 3 of no known type, the screen and the last position.
        EXPECT_NE(std::string::npos, text.find("  1        1    3[  UNKNOWN]  1920   1080"));
        // The last of the 61 updates has x = 100 + 60 = 160 and y = 200.
        EXPECT_NE(std::string::npos, text.find("     160     200"));
        EXPECT_NE(std::string::npos, text.find("Show\r\n"));
    });
}

// The debug client's dumps beside the VIO task's cursor updates and layout
// changes (run under TSan).
TEST(VioMouseConcurrencyTest, DumpsRunBesideCursorUpdatesAndLayoutChanges)
{
    ExpectChildPasses([] {
        MouseDirect d;
        OpenAndReport(0, true);
        MouseDirect::Handle(VIO_E_MSG_SET_SHARE_SCREEN_INFO, 0, 1920, 1080);
        viotest::PostVoParam(0, viotest::OutputSet(1920, 1080, 60));
        // done and dumps are shared by reference with the reader threads, hence atomic. They are
        // declared before the threads and must outlive them.
        std::atomic<bool> done{ false };
        std::atomic<u32> dumps{ 0 };
        std::vector<std::thread> readers;
        const std::vector<std::vector<std::string>> commands = { { "show", "10" }, { "show", "15" },
                                                                 { "GetLastMsg", "0" } };
        for (const std::vector<std::string> &cmd : commands) {
            // From here to the joins no ASSERT may return from this function: destroying a thread
            // that has not been joined ends the process. The command is captured by value, so each
            // thread has its own copy.
            readers.emplace_back([&done, &dumps, cmd] {
                while (!done.load()) {
                    EXPECT_EQ(0, viotest::RunVioCommand(cmd[0].c_str(), { cmd[1] }, 1, 2));
                    dumps++;
                }
            });
        }
        VIO_S_VO_MULTIPIC full = viotest::Layout(0, { { 0, 0, 0, 1920, 1080 } });
        VIO_S_VO_MULTIPIC pip = viotest::Layout(VIO_E_CB_PIP, { { 0, 0, 0, 1920, 1080 }, { 0, 1440, 810, 480, 270 } });
        for (VIO_S_VO_MULTIPIC *mp : { &full, &pip }) {
            for (u32 j = 0; j < mp->udwMPicNum; j++) {
                mp->astMpSource[j].ucDecFlag = 1;
                mp->astMpSource[j].sourcePort = 0;
                // The first sub-picture carries the cursor, so in the picture in picture the small
                // one has no mouse of its own.
                mp->astMpSource[j].mouseIndepFlag = j == 0 ? 1 : 0;
            }
        }
        // Runs for at least 1000 rounds and until six dumps have finished, so that the two sides
        // really overlap even when the readers start late.
        for (u32 i = 0; i < 1000 || dumps.load() < 6; i++) {
            if (i % 50 == 0) {
                // The layout alternates every 50 rounds: full at 0, picture in picture at 50, full
                // again at 100. Each message gets its own copy of the layout in a new record.
                const VIO_S_VO_MULTIPIC &mp = (i / 50) % 2 == 0 ? full : pip;
                void *rec = VIO_McMntMemAllocMem(__func__, __LINE__, sizeof(mp));
                std::memcpy(rec, &mp, sizeof(mp));
                MouseDirect::Handle(VIO_E_MSG_SET_VO_SRC, 0, reinterpret_cast<uintptr_t>(rec), sizeof(mp));
                MouseDirect::Handle(VIO_E_MSG_SET_LOGIC_TIMEOUT);
            }
            // Every third update is a hide, which mixes drawing and hiding. x wraps at 1900, so it
            // stays on the 1920-wide screen and within an i16.
            const std::vector<u8> u = Update(i % 3 == 0 ? 0 : 3, static_cast<i16>(i % 1900), 540);
            PostUpdate(u, static_cast<u32>(u.size()));
        }
        // The readers loop until they see this, so it has to be set before the joins or they would
        // never return.
        done = true;
        for (std::thread &t : readers) {
            t.join();
        }
        (void)jvqvtest::TakeSshSends();
        // The passes drew the cursor, not only hid it.
        size_t shown = 0;
        for (const OsRect &r : RectsOf(0)) {
            // The show flag is 0 or 1, so the sum counts the rectangles that drew the cursor.
            shown += r.show();
        }
        EXPECT_GT(shown, 0u);
    });
}

}  // namespace
