// Cursor and UVC operations against the engine stand-in: the mode, head and
// data of every request, the refusals made before sending and how each
// member reports a failed request.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "video_client_fixture.h"

namespace {

using namespace video_client_test;

// Checks the mouse and UVC calls of the client with four tables: requests sent, stream numbers
// returned by the open calls, calls that send nothing, and engine failures. A table test resets
// `engine_` before a row when it needs that row's request alone, and scripts an answer only where
// the reply matters. The head in a row is written as message id, sub id, first parameter and
// second parameter. The ids are plain numbers in the first two tables, so changing a message
// constant makes a row fail.
class VideoCursorUvcTest : public VideoClientTest {};

// One call and the complete request it should cause. Where the stream number goes depends on the
// operation: RemoteMouseStart(3) puts it in the sub id, {60, 3, 0, 0}, while UvcStartStream(2)
// puts it in the first parameter, {53, 0, 2, 0}.
struct SendCase {
    const char *name;
    std::function<u32()> call;
    u32 kind; // 0 asynchronous, 1 synchronous
    Head head;
    // Compared as a whole, so an empty vector means that the request must carry no data beyond its
    // head.
    std::vector<u8> data;
};

TEST_F(VideoCursorUvcTest, RequestsCarryTheirModeHeadAndData)
{
    const NuviVideoPicBaseParam area = {0, 0, 1280, 720};
    const NuviVideoMouseParam mouse = {30, 2};
    NuviVideoUvcParam uvc{};
    uvc.inEngNo = 4;
    uvc.width = 1920;
    uvc.isSvc = 1;
    // Gives the reserved bytes different non-zero values, so the 64-byte comparison also proves
    // that they reach the engine and are not cleared on the way.
    for (size_t i = 0; i < sizeof(uvc.reserved); ++i) {
        uvc.reserved[i] = static_cast<u8>(0xC0 + i);
    }
    // A byte pattern stands in for a filled record, because the row only asks whether the block
    // arrives unchanged.
    const std::vector<u8> encEx = Pattern(NUVI_VIDEO_ENC_PARAM_EX_LEN, 9);

    const std::vector<SendCase> cases = {
        {"RemoteMouseConnect", [] { return NuviVideoRemoteMouseConnect(3, 12); }, 1, {59, 3, 12, 0}, {}},
        {"RemoteMouseSetQueHandle", [] { return NuviVideoRemoteMouseSetQueHandle(3, 0x7788); }, 1,
         {58, 3, 0x7788, 0}, {}},
        {"RemoteMouseStart names the stream in the sub id", [] { return NuviVideoRemoteMouseStart(3); }, 1,
         {60, 3, 0, 0}, {}},
        {"RemoteMouseStop", [] { return NuviVideoRemoteMouseStop(3); }, 1, {61, 3, 0, 0}, {}},
        {"RemoteMouseClose", [] { return NuviVideoRemoteMouseClose(3); }, 1, {62, 3, 0, 0}, {}},
        {"RemoteMouseSetBackgroundArea", [&] { return NuviVideoRemoteMouseSetBackgroundArea(3, &area); }, 1,
         {130, 0, 3, 0}, BytesOf(&area, 16)},
        {"LocalMouseShowEnable", [] { return NuviVideoLocalMouseShowEnable(6, true); }, 1, {127, 0, 6, 1}, {}},
        {"LocalMouseSetQueHandle", [] { return NuviVideoLocalMouseSetQueHandle(6, 0x99); }, 1, {128, 6, 0x99, 0},
         {}},
        {"LocalMouseSetIndependent", [] { return NuviVideoLocalMouseSetIndependent(6, true); }, 1,
         {124, 0, 6, 1}, {}},
        {"LocalMouseSetParam", [&] { return NuviVideoLocalMouseSetParam(6, &mouse); }, 1, {125, 0, 6, 0},
         BytesOf(&mouse, 8)},
        {"LocalMouseSetParam without a record sends the head alone",
         [] { return NuviVideoLocalMouseSetParam(6, nullptr); }, 1, {125, 0, 6, 0}, {}},
        {"LocalMouseStart", [] { return NuviVideoLocalMouseStart(6); }, 1, {122, 6, 0, 0}, {}},
        {"LocalMouseStop", [] { return NuviVideoLocalMouseStop(6); }, 1, {123, 6, 0, 0}, {}},
        {"LocalMouseClose", [] { return NuviVideoLocalMouseClose(6); }, 1, {129, 6, 0, 0}, {}},
        {"LocalMouseAttach names stream and port in the parameters",
         [] { return NuviVideoLocalMouseAttach(3, 9); }, 1, {126, 0, 3, 9}, {}},
        {"UvcInit", [] { return NuviVideoUvcInit(); }, 0, {48, 0, 0, 0}, {}},
        {"UvcDeinit", [] { return NuviVideoUvcDeinit(); }, 0, {49, 0, 0, 0}, {}},
        {"UvcSetStmParam carries the engine's bytes", [&] { return NuviVideoUvcSetStmParam(2, &uvc); }, 1,
         {51, 0, 2, 0}, BytesOf(&uvc, 64)},
        {"UvcSetStmParamEx",
         [&] {
             return NuviVideoUvcSetStmParamEx(2, reinterpret_cast<const NuviVideoEncParamEx *>(encEx.data()));
         },
         1, {52, 0, 2, 0}, encEx},
        {"UvcStartStream", [] { return NuviVideoUvcStartStream(2); }, 1, {53, 0, 2, 0}, {}},
        {"UvcStopStream", [] { return NuviVideoUvcStopStream(2); }, 1, {54, 0, 2, 0}, {}},
        {"UvcClose", [] { return NuviVideoUvcClose(2); }, 1, {55, 0, 2, 0}, {}},
        {"UvcForceKeyFrame of stream 7", [] { return NuviVideoUvcForceKeyFrame(7); }, 1, {131, 0, 7, 0}, {}},
    };
    for (const SendCase &c : cases) {
        // Drops the previous row's requests, so the wait and the lookup below concern this call
        // alone.
        engine_.Reset();
        EXPECT_EQ(0u, c.call()) << c.name;
        // Asynchronous requests reach the stand-in after the call returned.
        ASSERT_TRUE(engine_.WaitForRequests(c.head.msgId, 1, 5000)) << c.name;
        const nuvi::video::EngineRequest r = Only(c.head.msgId);
        ExpectHead(r, c.head, c.name);
        // Separates the two send modes: only UvcInit and UvcDeinit are expected as asynchronous
        // here, and the other rows are synchronous.
        EXPECT_EQ(c.kind, r.kind) << c.name;
        EXPECT_EQ(c.data, r.data) << c.name;
    }
}

// The call takes the result pointer as an argument, so the loop can pass its own variable and
// check what was written to it.
struct OpenCase {
    const char *name;
    std::function<u32(u32 *)> call;
    Head head;
};

// The stream number comes from the engine's 4-byte reply, not from a counter in the client.
// RemoteMouseOpen also sends its flag as the first parameter, 1 for true and 0 for false; the
// other two opens send zeros.
TEST_F(VideoCursorUvcTest, OpenOperationsAnswerTheEnginesStreamNumber)
{
    const std::vector<OpenCase> cases = {
        {"RemoteMouseOpen", [](u32 *no) { return NuviVideoRemoteMouseOpen(true, no); }, {56, 0, 1, 0}},
        {"RemoteMouseOpen flag 0", [](u32 *no) { return NuviVideoRemoteMouseOpen(false, no); }, {56, 0, 0, 0}},
        {"LocalMouseOpen", [](u32 *no) { return NuviVideoLocalMouseOpen(no); }, {121, 0, 0, 0}},
        {"UvcOpen", [](u32 *no) { return NuviVideoUvcOpen(no); }, {50, 0, 0, 0}},
    };
    for (const OpenCase &c : cases) {
        engine_.Reset();
        // Four different bytes, so a reply copied in part or in the wrong order could not equal
        // this value. `got` starts at 0 for the same reason: an untouched result fails.
        const u32 stmNo = 0x0B0C0D0E;
        engine_.SetAnswer(c.head.msgId, Reply(0, BytesOf(&stmNo, 4)));
        u32 got = 0;
        EXPECT_EQ(0u, c.call(&got)) << c.name;
        EXPECT_EQ(stmNo, got) << c.name;
        const nuvi::video::EngineRequest r = Only(c.head.msgId);
        ExpectHead(r, c.head, c.name);
        EXPECT_EQ(1u, r.kind) << c.name;
        EXPECT_TRUE(r.data.empty()) << c.name;
    }
}

// `want` is the value returned without the engine's help: an error code for a refused argument, or
// 0 for an operation that has no effect.
struct RefusalCase {
    const char *name;
    std::function<u32()> call;
    u32 want;
};

// Two kinds of call share the table. The first seven rows are refusals: a missing pointer gives 1,
// and a key frame for stream 8 gives 11, although stream 7 is accepted in the table of sent
// requests. The last four report success without contacting the engine, even when
// LocalMouseSetShowArea gets a null area.
TEST_F(VideoCursorUvcTest, RefusalsSendNothing)
{
    const std::vector<RefusalCase> cases = {
        {"UvcForceKeyFrame of stream 8", [] { return NuviVideoUvcForceKeyFrame(8); }, 11},
        {"RemoteMouseOpen without a result", [] { return NuviVideoRemoteMouseOpen(true, nullptr); }, 1},
        {"LocalMouseOpen without a result", [] { return NuviVideoLocalMouseOpen(nullptr); }, 1},
        {"UvcOpen without a result", [] { return NuviVideoUvcOpen(nullptr); }, 1},
        {"RemoteMouseSetBackgroundArea without an area",
         [] { return NuviVideoRemoteMouseSetBackgroundArea(3, nullptr); }, 1},
        {"UvcSetStmParam without a record", [] { return NuviVideoUvcSetStmParam(2, nullptr); }, 1},
        {"UvcSetStmParamEx without a record", [] { return NuviVideoUvcSetStmParamEx(2, nullptr); }, 1},
        {"RemoteMouseSetIndependent does nothing", [] { return NuviVideoRemoteMouseSetIndependent(3, true); }, 0},
        {"RemoteMouseAttach does nothing", [] { return NuviVideoRemoteMouseAttach(3, 9); }, 0},
        {"RemoteMouseForwardEnable does nothing", [] { return NuviVideoRemoteMouseForwardEnable(3, true); }, 0},
        {"LocalMouseSetShowArea does nothing", [] { return NuviVideoLocalMouseSetShowArea(6, nullptr); }, 0},
    };
    // There is no reset in the loop, so the check after it covers all rows together.
    for (const RefusalCase &c : cases) {
        EXPECT_EQ(c.want, c.call()) << c.name;
    }
    EXPECT_TRUE(engine_.Requests().empty());
}

// `want` is what the caller sees when the engine answers with status 5: that same 5, or 1 for
// operations that replace the status.
struct FailureCase {
    const char *name;
    u16 msgId;
    std::function<u32()> call;
    u32 want;
};

TEST_F(VideoCursorUvcTest, FailedRequestsReportTheirStatusOrOne)
{
    // A recognisable value shared by the two open rows. It must survive both failures, which the
    // last line of the test checks.
    u32 no = 0xA5A5A5A5u;
    const std::vector<FailureCase> cases = {
        {"RemoteMouseOpen", NUVI_VIDEO_MSG_OPEN_MOUSE_PORT, [&] { return NuviVideoRemoteMouseOpen(true, &no); }, 5},
        {"RemoteMouseStart", NUVI_VIDEO_MSG_MOUSE_START, [] { return NuviVideoRemoteMouseStart(3); }, 5},
        {"LocalMouseShowEnable", NUVI_VIDEO_MSG_LOCAL_MOUSE_SHOW_ENABLE,
         [] { return NuviVideoLocalMouseShowEnable(6, false); }, 5},
        {"UvcStartStream", NUVI_VIDEO_MSG_START_UVC_STREAM, [] { return NuviVideoUvcStartStream(2); }, 5},
        {"UvcSetStmParam", NUVI_VIDEO_MSG_SET_UVC_PARAM,
         [] {
             const NuviVideoUvcParam uvc{};
             return NuviVideoUvcSetStmParam(2, &uvc);
         },
         5},
        {"UvcOpen reports 1", NUVI_VIDEO_MSG_OPEN_UVC_PORT, [&] { return NuviVideoUvcOpen(&no); }, 1},
        {"UvcForceKeyFrame reports 1", NUVI_VIDEO_MSG_UVC_REQ_I_FRAME, [] { return NuviVideoUvcForceKeyFrame(0); },
         1},
    };
    for (const FailureCase &c : cases) {
        engine_.Reset();
        // The answer is status 5 with no data. UvcStartStream hands the 5 on, while UvcOpen and
        // UvcForceKeyFrame turn it into 1.
        engine_.SetAnswer(c.msgId, Reply(5));
        EXPECT_EQ(c.want, c.call()) << c.name;
        // Exactly one request shows that a failed status does not make the client send again.
        EXPECT_EQ(1u, engine_.CountOf(c.msgId)) << c.name;
    }
    EXPECT_EQ(0xA5A5A5A5u, no);
}

}  // namespace
