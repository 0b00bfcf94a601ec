/*
 * The node graph against the real video link library, which the engine
 * loads from its own folder: what a configuration pass makes, links,
 * unlinks and destroys, as the library itself tells it (its link list on
 * every bind, its encoder lookup, its builder records) and as "osv show"
 * prints it. The stand-in program keeps what only a call record shows.
 */
#include "osv_graph_base.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "jvqv_test_support.h"
#include "nuvi_testing_x11.h"
#include "nuvi_video_vlink_records.h"
#include "os_vid_api.h"
#include "os_vid_debug_cmd.h"
#include "os_vid_run_ctrl.h"
#include "os_vid_vlink_bind.h"

namespace {

using osvtest::GraphTestOn;
using osvtest::Vi;
using osvtest::Vo;

std::mutex g_traceLock;
std::string g_traced;  // guarded by g_traceLock

// Takes the library's trace channel 0 in place of the engine's ssh output,
// which drops it in a test program.
void CaptureTrace(const char *format, ...)
{
    char text[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    std::lock_guard<std::mutex> hold(g_traceLock);
    g_traced += text;
    g_traced += "\n";
}

// The engine's encoder side: frames refused (they go back to the screen's
// pool), encoders made.
u32 RefuseFrame(u32, u32, u32, void *) { return 0; }
u32 CreateEncoder(u32, u32, u32) { return 0; }

struct RealLink {
    static void Reset()
    {
        std::lock_guard<std::mutex> hold(g_traceLock);
        g_traced.clear();
    }
};

class VlinkGraphTest : public GraphTestOn<RealLink> {
protected:
    void SetUp() override
    {
        GraphTestOn::SetUp();
        ASSERT_TRUE(ScreenDisplay()) << "Xvfb did not start";
        ASSERT_EQ(OS_SetEncProcessBuffer(reinterpret_cast<void *>(&RefuseFrame)), 0u);
        ASSERT_EQ(OS_SetEncCreate(reinterpret_cast<void *>(&CreateEncoder)), 0u);
        ASSERT_EQ(Call<&NuviVideoRegisterTraceCallBack>(NUVI_VIDEO_LOG_TYPE_0, reinterpret_cast<void *>(&CaptureTrace)),
                  0);
        ASSERT_EQ(VlinkDebugSetTraceLevel(4), 0u);
        ResetLink();
    }

    void TearDown() override
    {
        (void)OSV_ClearAllPileLink();
        (void)VlinkDebugSetTraceLevel(0);
        VlinkRegisterOSVLinkTraceCallBack();
        GraphTestOn::TearDown();
    }

    // The screen input captures the first monitor of an X server of the program's own.
    static bool ScreenDisplay()
    {
        static nuvi::testing::Xvfb *x = new nuvi::testing::Xvfb("1920x1080");  // lives to the end
        return x->up() && setenv("DISPLAY", x->display().c_str(), 1) == 0;
    }

    // What the library traced since the last look.
    static std::string Traced()
    {
        std::lock_guard<std::mutex> hold(g_traceLock);
        std::string all;
        all.swap(g_traced);
        return all;
    }

    // What "osv" with these arguments printed for the debug-shell client.
    static std::string Shell(std::vector<std::string> args)
    {
        (void)jvqvtest::TakeSshSends();
        std::vector<char *> argv;
        for (std::string &a : args) {
            argv.push_back(&a[0]);
        }
        (void)OSV_DbgShow(static_cast<i32>(argv.size()), argv.data(), 1, 2);
        std::string all;
        for (const std::string &s : jvqvtest::TakeSshSends()) {
            all += s;
        }
        return all;
    }

    // The library refuses the frame of an encoder it does not hold.
    static bool HoldsEncoder(u32 imgNo)
    {
        auto *frame = static_cast<VlinkEncFrameRecord *>(std::calloc(1, sizeof(VlinkEncFrameRecord)));
        frame->imgNo = imgNo;
        return Call<&NuviVideoReleaseVEncFrame>(frame) == 0;
    }
};

TEST_F(VlinkGraphTest, EnableLinksTheLibrarysNodesThenAnIdenticalPassIsQuietThenDisableTearsDown)
{
    SetVi(99, Vi(90));
    SetVo(8, Vo(8, 8, {99}));
    ASSERT_EQ(Pass(), 0u);
    std::string text = Traced();
    EXPECT_NE(text.find("CREATE_VARIETY_NODE, nodeId 105"), std::string::npos) << text;
    EXPECT_NE(text.find("links: {SCREEN_90->(ENC_8) } "), std::string::npos) << text;
    EXPECT_TRUE(HoldsEncoder(8));

    SetVo(9, Vo(9, 9, {99}));
    ASSERT_EQ(Pass(), 0u);
    text = Traced();
    EXPECT_NE(text.find("links: {SCREEN_90->(ENC_8,ENC_9) } "), std::string::npos) << text;
    EXPECT_TRUE(HoldsEncoder(9));

    ASSERT_EQ(Pass(), 0u);
    text = Traced();
    EXPECT_EQ(text.find("CREATE_VARIETY_NODE"), std::string::npos) << text;
    EXPECT_EQ(text.find("links:"), std::string::npos) << text;

    tagOS_S_VO_PARAM off = Vo(8, 8);
    off.bEnable = 0;
    SetVo(8, off);
    ASSERT_EQ(Pass(), 0u);
    EXPECT_FALSE(HoldsEncoder(8));
    EXPECT_TRUE(HoldsEncoder(9));
    text = Traced();
    EXPECT_EQ(text.find("Delete Builder!"), std::string::npos) << text;  // the input still feeds 9

    off = Vo(9, 9);
    off.bEnable = 0;
    SetVo(9, off);
    ASSERT_EQ(Pass(), 0u);
    EXPECT_FALSE(HoldsEncoder(9));
    text = Traced();
    EXPECT_NE(text.find("Delete Builder! viNodeId[90]"), std::string::npos) << text;
    EXPECT_EQ(OsGetNodePropByIdx(105)->bOpen, 0u);

    // Built again from nothing.
    SetVo(8, Vo(8, 8, {99}));
    ASSERT_EQ(Pass(), 0u);
    EXPECT_NE(Traced().find("links: {SCREEN_90->(ENC_8) } "), std::string::npos);
    EXPECT_TRUE(HoldsEncoder(8));
}

TEST_F(VlinkGraphTest, ClearingAllLinksDeletesEveryNodeOfTheLibrary)
{
    // A screen input: a camera input needs a camera, which this machine lacks.
    SetVi(99, Vi(90));
    SetVo(8, Vo(8, 8, {99}));
    SetVo(9, Vo(9, 9, {99}));
    ASSERT_EQ(Pass(), 0u);
    std::string text = Traced();
    EXPECT_NE(text.find("links: {SCREEN_90->(ENC_8,ENC_9) } "), std::string::npos) << text;
    EXPECT_TRUE(HoldsEncoder(9));
    ASSERT_EQ(OSV_ClearAllPileLink(), 0u);
    EXPECT_FALSE(HoldsEncoder(9));
    text = Traced();
    EXPECT_NE(text.find("Delete Builder! viNodeId[90]"), std::string::npos) << text;
    for (u32 node : {105u, 118u, 119u}) {
        EXPECT_EQ(OsGetNodePropByIdx(node)->bOpen, 0u) << node;
    }
}

TEST_F(VlinkGraphTest, OsvShowPrintsTheGraphTheLibraryHolds)
{
    SetVi(99, Vi(90));
    SetVo(8, Vo(8, 8, {99}));
    SetVo(9, Vo(9, 9, {99}));
    ASSERT_EQ(Pass(), 0u);
    EXPECT_NE(Traced().find("links: {SCREEN_90->(ENC_8,ENC_9) } "), std::string::npos);
    std::string text = Shell({"1"});
    const std::string root = "\r\n105 (\x1b[1;32mCAST_IN_0\x1b[0m)\r\n";
    const std::string first = "        |-->118 (\x1b[1;35mENC_0\x1b[0m)\r\n";
    const std::string second = "        |-->119 (\x1b[1;32mENC_1\x1b[0m)\r\n";
    EXPECT_NE(text.find(root + first + second), std::string::npos) << text;

    text = Shell({"2"});
    EXPECT_NE(text.find("Id enNode  Open Update  Bind UnBind"), std::string::npos);
    size_t open = text.find("Show Opened Node");
    ASSERT_NE(open, std::string::npos) << text;
    std::string listed = text.substr(open);
    EXPECT_NE(listed.find("CAST_IN_0"), std::string::npos);
    EXPECT_NE(listed.find("ENC_0"), std::string::npos);
    EXPECT_NE(listed.find("ENC_1"), std::string::npos);
    EXPECT_EQ(listed.find("ENC_2"), std::string::npos);
}

}  // namespace
