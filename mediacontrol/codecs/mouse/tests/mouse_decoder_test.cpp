// The mouse decoder control and manager against the engine stand-in: the
// remote cursor's delayed start and its cancellation, the queues of a
// channel and of a transfer device, the background area, and the local
// cursor that one user at a time holds.
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media_logger.h"
#include "mouse_decoder.h"
#include "mouse_encoder.h"
#include "mouse_fixture.h"
#include "video_decoder.h"

using namespace mouse_test;
using video_client_test::BytesOf;
using video_client_test::EngineRequest;

namespace {

// Long enough that a start is still pending whenever the test acts.
const int32_t kPendingMs = 3600 * 1000;

// Gives each test a decoder opened through a manager, so creation and closing take the same path
// as for a real caller. The requests sent by that opening are forgotten in SetUp, so the counts in
// a test start from zero.
class MouseDecoderTest : public MouseTest {
protected:
    void SetUp() override
    {
        MouseTest::SetUp();
        ZOrizaControl* control = manager_.OpenControl(0);
        ASSERT_NE(nullptr, control);
        decoder_ = dynamic_cast<MouseDecoder*>(control);
        ASSERT_NE(nullptr, decoder_);
        ForgetRequests();
    }
    void TearDown() override
    {
        if (decoder_ != nullptr) {
            manager_.CloseControl(*decoder_);
        }
    }

    MouseDecoderManager manager_;
    // Belongs to manager_. A test that closes the control itself must set this to null, or
    // TearDown would close it a second time.
    MouseDecoder* decoder_ = nullptr;
};

TEST_F(MouseDecoderTest, CreateOpensARemoteMousePortAndDestroyClosesIt)
{
    EXPECT_EQ(kRemoteMouseNo, decoder_->GetInEngNo());
    EXPECT_EQ(ZOrizaControl::CREATED, decoder_->ControlStatus());
    EXPECT_EQ("mouseEngineNo: 3\r\n", decoder_->Print());
    manager_.CloseControl(*decoder_);
    decoder_ = nullptr;
    EXPECT_EQ(kRemoteMouseNo, Only(NUVI_VIDEO_MSG_CLOSE_MOUSE_PORT).head.usSubMsgID);

    // the port is opened without the flag
    ZOrizaControl* again = manager_.OpenControl(0);
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(0u, Only(NUVI_VIDEO_MSG_OPEN_MOUSE_PORT).head.ulParam1);
    manager_.CloseControl(*again);

    // A non-zero code from the engine makes the creation fail, and the manager then hands out no
    // control at all.
    engine_.SetAnswer(NUVI_VIDEO_MSG_OPEN_MOUSE_PORT, Reply(2));
    EXPECT_EQ(nullptr, manager_.OpenControl(0));
    EXPECT_TRUE(Logged("NuviVideoRemoteMouseOpen failed."));
}

TEST_F(MouseDecoderTest, RemoteCursorStartsAfterTheStartDelay)
{
    decoder_->OnStart(nullptr);
    // The state changes at once, while the engine hears of the start only when the timer fires.
    // That is why the request is waited for, for up to 5000 ms, and the state is not.
    EXPECT_EQ(ZOrizaControl::RUNNING, decoder_->ControlStatus());
    ASSERT_TRUE(engine_.WaitForRequests(NUVI_VIDEO_MSG_MOUSE_START, 1, 5000));
    EXPECT_EQ(kRemoteMouseNo, Only(NUVI_VIDEO_MSG_MOUSE_START).head.usSubMsgID);

    decoder_->OnStart(nullptr);  // already started: no second timer
    EXPECT_TRUE(Logged("Mouse decoder has been started."));

    decoder_->OnStop(nullptr);
    EXPECT_EQ(ZOrizaControl::STOPPED, decoder_->ControlStatus());
    EXPECT_EQ(kRemoteMouseNo, Only(NUVI_VIDEO_MSG_MOUSE_STOP).head.usSubMsgID);
    // This count also covers the second OnStart above: a second timer firing in the meantime would
    // have made it 2.
    EXPECT_EQ(1u, engine_.CountOf(NUVI_VIDEO_MSG_MOUSE_START));

    // A repeated stop is only logged. The count of stop requests stays at 1.
    decoder_->OnStop(nullptr);
    EXPECT_TRUE(Logged("Mouse decoder has been stopped."));
    EXPECT_EQ(1u, engine_.CountOf(NUVI_VIDEO_MSG_MOUSE_STOP));
}

TEST_F(MouseDecoderTest, StopOrDestroyBeforeTheDelayNeverStartsTheRemoteCursor)
{
    for (bool destroy : {false, true}) {
        {
            // Built directly and not through the manager, because the constructor takes the delay.
            // With 3600 * 1000 = 3,600,000 ms, one hour, the start is still pending when the test
            // stops or destroys the decoder. OnCreate and OnDestroy then have to be called by
            // hand.
            MouseDecoder decoder(manager_, kPendingMs);
            ASSERT_EQ(0, decoder.OnCreate());
            // Drops the open request and whatever the first round sent, so the counts of 1 and 0
            // below belong to this round alone.
            ForgetRequests();
            decoder.OnStart(nullptr);
            ASSERT_EQ(ZOrizaControl::RUNNING, decoder.ControlStatus());
            if (destroy) {
                decoder.OnDestroy();
                EXPECT_EQ(1u, engine_.CountOf(NUVI_VIDEO_MSG_CLOSE_MOUSE_PORT));
            } else {
                decoder.OnStop(nullptr);
                EXPECT_EQ(ZOrizaControl::STOPPED, decoder.ControlStatus());
                EXPECT_EQ(1u, engine_.CountOf(NUVI_VIDEO_MSG_MOUSE_STOP));
            }
        }
        // the timer's thread is gone: nothing can follow
        EXPECT_EQ(0u, engine_.CountOf(NUVI_VIDEO_MSG_MOUSE_START)) << (destroy ? "destroy" : "stop");
    }
}

TEST_F(MouseDecoderTest, StartAgainAfterAStopStartsTheCursorAgain)
{
    // This decoder's timer has an hour to run and is cancelled by the stop, so it adds no start
    // request. The counts 1 and 2 awaited below therefore come from decoder_ alone.
    MouseDecoder decoder(manager_, kPendingMs);
    ASSERT_EQ(0, decoder.OnCreate());
    decoder.OnStart(nullptr);
    decoder.OnStop(nullptr);
    decoder_->OnStart(nullptr);  // the manager's control, with the real delay
    ASSERT_TRUE(engine_.WaitForRequests(NUVI_VIDEO_MSG_MOUSE_START, 1, 5000));
    decoder_->OnStop(nullptr);
    decoder_->OnStart(nullptr);
    // Requests add up over the test, so the second start is seen as a total of 2. It proves that a
    // timer that has fired once, and was then stopped, can be armed again.
    ASSERT_TRUE(engine_.WaitForRequests(NUVI_VIDEO_MSG_MOUSE_START, 2, 5000));
    // No manager closes a decoder built on the stack, so the test gives its port back itself.
    decoder.OnDestroy();
}

TEST_F(MouseDecoderTest, RefusedStopKeepsTheDecoderRunning)
{
    MouseDecoder decoder(manager_, kPendingMs);
    ASSERT_EQ(0, decoder.OnCreate());
    decoder.OnStart(nullptr);
    // The 3 here is the engine's return code. The 3 in the log line below is the port number, and
    // the two are equal by chance.
    engine_.SetAnswer(NUVI_VIDEO_MSG_MOUSE_STOP, Reply(3));
    decoder.OnStop(nullptr);
    EXPECT_TRUE(Logged("NuviVideoRemoteMouseStop failed, mouseEngineNo 3."));
    // The state follows the engine's answer: a stop that was refused does not count as one.
    EXPECT_EQ(ZOrizaControl::RUNNING, decoder.ControlStatus());
    EXPECT_EQ(0u, engine_.CountOf(NUVI_VIDEO_MSG_MOUSE_START));  // the pending start was still dropped
    decoder.OnDestroy();
}

TEST_F(MouseDecoderTest, ChannelQueueFeedsTheRemoteCursor)
{
    // The id has low bits set beside the channel type, and the decoder must still take the peer
    // for a channel.
    PeerMedia channel(MEDIA_RTP_CHANNEL | 0x12);
    PeerControl peer(channel);
    std::vector<unsigned> one = {0x61};
    decoder_->ConnectQueue(one, peer);  // a channel gives two
    EXPECT_TRUE(Sent().empty());

    std::vector<unsigned> ids = {0x61, 0x62};
    decoder_->ConnectQueue(ids, peer);
    const EngineRequest r = Only(NUVI_VIDEO_MSG_SET_MOUSE_QUE_HANDLE);
    EXPECT_EQ(kRemoteMouseNo, r.head.usSubMsgID);
    // Of the two ids only the first, 0x61, is the one handed to the engine.
    EXPECT_EQ(0x61u, r.head.ulParam1);
    EXPECT_TRUE(Logged("remote mouse 3 connect queue 0x61"));

    // neither a channel nor a transfer device: nothing
    PeerMedia other(MEDIA_VIDEO_ENCODER);
    PeerControl stranger(other);
    decoder_->ConnectQueue(ids, stranger);
    // Still the one request from the channel, so the stranger's two ids led to nothing.
    EXPECT_EQ(1u, Sent().size());

    ForgetRequests();
    manager_.CloseControl(*decoder_);
    decoder_ = nullptr;
    // Closing the control gives back the queue it was connected to. The queue id travels in
    // ulParam2, while the connect carried it in ulParam1.
    EXPECT_EQ(0x61u, Only(NUVI_VIDEO_MSG_DESTROY_QUEUE).head.ulParam2);
}

TEST_F(MouseDecoderTest, TransferQueueIsTheLocalCursorsUntilDisconnected)
{
    PeerMedia transfer(DEVICE_TRANSFER);
    PeerControl peer(transfer);
    // One id is enough from a transfer device, where a channel needs two, so the refused case here
    // is the empty list.
    std::vector<unsigned> none;
    decoder_->ConnectQueue(none, peer);
    EXPECT_TRUE(Sent().empty());

    std::vector<unsigned> ids = {0x71};
    decoder_->ConnectQueue(ids, peer);
    // The kind of peer selects the message: a transfer device's queue goes out as the local mouse
    // queue, a channel's as the remote one. Both name the same port, 3.
    EngineRequest r = Only(NUVI_VIDEO_MSG_SET_LOCAL_MOUSE_QUE_HANDLE);
    EXPECT_EQ(kRemoteMouseNo, r.head.usSubMsgID);
    EXPECT_EQ(0x71u, r.head.ulParam1);
    EXPECT_TRUE(Logged("local mouse 3 connect queue 0x71"));

    // a running local queue is handed to the engine again on start
    decoder_->ActivateQueue(0x71, true);
    // Without this the request from ConnectQueue would still be recorded, and the one sent by
    // OnStart could not be told apart from it.
    ForgetRequests();
    decoder_->OnStart(nullptr);
    r = Only(NUVI_VIDEO_MSG_SET_LOCAL_MOUSE_QUE_HANDLE);
    EXPECT_EQ(0x71u, r.head.ulParam1);
    EXPECT_TRUE(Logged("local mouse 3 connect queue 0x71 success."));
    decoder_->OnStop(nullptr);

    // another queue or another peer does not disconnect it
    PeerMedia channel(MEDIA_RTP_CHANNEL);
    PeerControl channelPeer(channel);
    ForgetRequests();
    // Queue and peer must both match. The first call has the right peer with the wrong queue, the
    // second the right queue with the wrong peer, and neither may destroy 0x71.
    decoder_->DisconnectQueue(0x72, peer);
    decoder_->DisconnectQueue(0x71, channelPeer);
    EXPECT_EQ(0u, engine_.CountOf(NUVI_VIDEO_MSG_DESTROY_QUEUE));

    decoder_->DisconnectQueue(0x71, peer);
    EXPECT_EQ(0x71u, Only(NUVI_VIDEO_MSG_DESTROY_QUEUE).head.ulParam2);
    EXPECT_TRUE(Logged("local mouse 3 disconnect queue 0x71."));
    // The first disconnect cleared the stored id, so the same call now finds nothing and the queue
    // is not destroyed twice.
    decoder_->DisconnectQueue(0x71, peer);  // gone already
    EXPECT_EQ(1u, engine_.CountOf(NUVI_VIDEO_MSG_DESTROY_QUEUE));
}

TEST_F(MouseDecoderTest, StoppedLocalQueueIsNotHandedOverOnStart)
{
    PeerMedia transfer(DEVICE_TRANSFER);
    PeerControl peer(transfer);
    std::vector<unsigned> ids = {0x71};
    decoder_->ConnectQueue(ids, peer);
    decoder_->ActivateQueue(0x71, true);
    // The last call for a queue decides, so 0x71 counts as stopped when OnStart looks at it.
    // Activating 0x99 afterwards must not mark it as running again.
    decoder_->ActivateQueue(0x71, false);
    decoder_->ActivateQueue(0x99, true);  // not the local queue
    ForgetRequests();
    decoder_->OnStart(nullptr);
    EXPECT_EQ(0u, engine_.CountOf(NUVI_VIDEO_MSG_SET_LOCAL_MOUSE_QUE_HANDLE));
    decoder_->OnStop(nullptr);
}

TEST_F(MouseDecoderTest, SetParamSendsTheBackgroundArea)
{
    MouseCodecImpl p;
    // The record holds more than the area: frameRate is parsed too, but has no place in the
    // request checked below.
    ASSERT_EQ(0, p.InitMembers(R"({"x":16,"y":8,"width":1280,"height":720,"frameRate":30})"));
    decoder_->SetParam(p);
    const EngineRequest r = Only(NUVI_VIDEO_MSG_SET_REMOTE_MOUSE_BACKGRAND_AREA);
    // This message carries the port number in ulParam1, where the queue and start messages have it
    // in usSubMsgID.
    EXPECT_EQ(kRemoteMouseNo, r.head.ulParam1);
    NuviVideoPicBaseParam area{16, 8, 1280, 720};
    // Compares the raw bytes, so the order x, y, width, height and the field sizes are checked as
    // well as the values.
    EXPECT_EQ(BytesOf(area), r.data);
    // The area is also kept in the control, where GetCaptureArea reads it back without asking the
    // engine.
    MediaRect kept = decoder_->GetCaptureArea();
    EXPECT_EQ(1280, kept.width);
    EXPECT_EQ(8, kept.y);

    engine_.SetAnswer(NUVI_VIDEO_MSG_SET_REMOTE_MOUSE_BACKGRAND_AREA, Reply(4));
    decoder_->SetParam(p);
    EXPECT_TRUE(Logged("set mouse region failed. enginNo = 3."));

    // parameters from the server are not the decoder's
    EXPECT_EQ(0xFFFFFFFFu, decoder_->UpdateToMouseCodec(p));
    EXPECT_EQ(0xFFFFFFFFu, decoder_->ShowMouse(true));
    // The two requests are those of the two SetParam calls. The two refused calls above returned
    // without reaching the engine.
    EXPECT_EQ(2u, Sent().size());
}

TEST_F(MouseDecoderTest, ConnectCodecDrawsOverTheVideoDecodersStream)
{
    const u32 decoderNo = 5;
    // The creation reply carries 5 as the video decoder's number, so the 5 in the connect request
    // below can only have come from that control.
    engine_.SetAnswer(NUVI_VIDEO_MSG_DEC_CREATE, Reply(0, BytesOf(decoderNo)));
    VideoDecoderManager videoDecoders;
    ZOrizaControl* video = videoDecoders.OpenControl(0);
    ASSERT_NE(nullptr, video);
    ForgetRequests();

    EXPECT_EQ(0u, decoder_->ConnectCodec(*video));
    const EngineRequest r = Only(NUVI_VIDEO_MSG_MOUSE_CONNECT);
    EXPECT_EQ(kRemoteMouseNo, r.head.usSubMsgID);
    EXPECT_EQ(decoderNo, r.head.ulParam1);

    engine_.SetAnswer(NUVI_VIDEO_MSG_MOUSE_CONNECT, Reply(8));
    // An engine refusal is returned unchanged, here 8, while a control of the wrong kind gives
    // 0xFFFFFFFF. A caller can tell the two apart.
    EXPECT_EQ(8u, decoder_->ConnectCodec(*video));
    videoDecoders.CloseControl(*video);

    // a control that is no video codec
    MouseEncoderManager encoders;
    ZOrizaControl* mouse = encoders.OpenControl(0);
    ASSERT_NE(nullptr, mouse);
    // Opening the encoder sends a request of its own, which has to be dropped before Sent() can be
    // expected to be empty.
    ForgetRequests();
    EXPECT_EQ(0xFFFFFFFFu, decoder_->ConnectCodec(*mouse));
    EXPECT_TRUE(Logged("Get VideoCodecInterface failed."));
    EXPECT_TRUE(Sent().empty());
    encoders.CloseControl(*mouse);
}

// ---- the local cursor of the manager ----

std::mutex g_traceMutex;
// Filled by RecordTrace, a free function with no fixture to write to, and so shared by the tests.
// Hold g_traceMutex for every access.
std::vector<std::string> g_traces;

void RecordTrace(MediaLogger::Level, const char*, const char*, int, const char* text)
{
    std::lock_guard<std::mutex> guard(g_traceMutex);
    // Stores a copy of the text, so nothing depends on the logger's buffer once the callback
    // returns.
    g_traces.push_back(text);
}

// Drives the local cursor that belongs to the manager itself, through its interface and with no
// control open. Some refusals are looked for among the log lines with Logged, others in the trace
// callback's lines with Traced, so a new check has to use the one its message goes to.
class LocalMouseTest : public MouseTest {
protected:
    void SetUp() override
    {
        MouseTest::SetUp();
        {
            std::lock_guard<std::mutex> guard(g_traceMutex);
            // The list outlives a test, and a line left by an earlier one could satisfy Traced by
            // mistake. It is emptied before tracing is switched on.
            g_traces.clear();
        }
        MediaLogger::TraceInit(RecordTrace);
        MediaLogger::TraceSwitch(true);
        mouse_ = MediaInterface::InterfaceCast<MouseCodecManagerInterface>(&manager_);
        ASSERT_NE(nullptr, mouse_);
    }
    void TearDown() override { MediaLogger::TraceSwitch(false); }

    static bool Traced(const std::string& line)
    {
        std::lock_guard<std::mutex> guard(g_traceMutex);
        for (const std::string& t : g_traces) {
            // Compares the whole line, so a message that merely contains the text does not count.
            if (t == line) {
                return true;
            }
        }
        return false;
    }

    MouseDecoderManager manager_;
    MouseCodecManagerInterface* mouse_ = nullptr;
};

TEST_F(LocalMouseTest, SecondStartIsRefusedUntilTheCursorIsStopped)
{
    EXPECT_EQ(0u, mouse_->StartLocalMouse());
    // Starting is two steps: the open yields port number 7, and the start then names it.
    EXPECT_EQ((std::vector<u16>{NUVI_VIDEO_MSG_OPEN_LOCAL_MOUSE, NUVI_VIDEO_MSG_START_LOCAL_MOUSE}), Sent());
    EXPECT_EQ(kLocalMouseNo, Only(NUVI_VIDEO_MSG_START_LOCAL_MOUSE).head.usSubMsgID);
    EXPECT_TRUE(Logged("Start Local Mouse suceess localMouseStrNo = 7"));

    EXPECT_EQ(0xFFFFFFFFu, mouse_->StartLocalMouse());
    EXPECT_TRUE(Logged("mouse not free"));
    // The manager refuses the second start by itself, so the engine still has only the two
    // requests of the first.
    EXPECT_EQ(2u, Sent().size());

    ForgetRequests();
    // Stopping undoes both steps in reverse, and only after that is the cursor free for another
    // start.
    EXPECT_EQ(0u, mouse_->StopLocalMouse());
    EXPECT_EQ((std::vector<u16>{NUVI_VIDEO_MSG_STOP_LOCAL_MOUSE, NUVI_VIDEO_MSG_CLOSE_LOCAL_MOUSE}), Sent());
    EXPECT_EQ(kLocalMouseNo, Only(NUVI_VIDEO_MSG_CLOSE_LOCAL_MOUSE).head.usSubMsgID);
    EXPECT_TRUE(Logged("Stop localMouseStrNo = 7"));
    EXPECT_TRUE(Logged("close local mouse success."));

    EXPECT_EQ(0u, mouse_->StartLocalMouse());  // free again
}

TEST_F(LocalMouseTest, StopWithoutAStartIsRefused)
{
    EXPECT_EQ(0xFFFFFFFFu, mouse_->StopLocalMouse());
    EXPECT_TRUE(Traced("mouse not using"));
    EXPECT_TRUE(Sent().empty());
}

TEST_F(LocalMouseTest, CursorIsHeldFromASuccessfulOpenUntilASuccessfulStop)
{
    // a refused open leaves it free
    engine_.SetAnswer(NUVI_VIDEO_MSG_OPEN_LOCAL_MOUSE, Reply(2));
    EXPECT_EQ(0xFFFFFFFFu, mouse_->StartLocalMouse());
    EXPECT_TRUE(Logged("get mouseStrNo failed. ret = 2"));
    // The refused stop is the proof that the failed open left nothing held.
    EXPECT_EQ(0xFFFFFFFFu, mouse_->StopLocalMouse());
    EXPECT_TRUE(Traced("mouse not using"));

    // a refused start holds it all the same
    ScriptOpens();
    // The open now succeeds and only the start fails. The caller gets an error, yet the cursor
    // stays taken, so it has to be stopped before anyone can start it.
    engine_.SetAnswer(NUVI_VIDEO_MSG_START_LOCAL_MOUSE, Reply(3));
    EXPECT_EQ(0xFFFFFFFFu, mouse_->StartLocalMouse());
    EXPECT_TRUE(Logged("start Local Mouse. ret = 3"));
    codec_test::LogLines::Clear();
    EXPECT_EQ(0xFFFFFFFFu, mouse_->StartLocalMouse());
    EXPECT_TRUE(Logged("mouse not free"));

    // a refused stop keeps holding it
    engine_.SetAnswer(NUVI_VIDEO_MSG_STOP_LOCAL_MOUSE, Reply(4));
    EXPECT_EQ(0xFFFFFFFFu, mouse_->StopLocalMouse());
    EXPECT_TRUE(Logged("NuviVideoLocalMouseStop ret = 4"));
    // The log already holds a "mouse not free" from the earlier attempt, and without clearing it
    // the check below would pass whatever this start did.
    codec_test::LogLines::Clear();
    EXPECT_EQ(0xFFFFFFFFu, mouse_->StartLocalMouse());
    EXPECT_TRUE(Logged("mouse not free"));

    // Takes away the scripted refusals, so the stop that was refused before can succeed now.
    engine_.Reset();
    EXPECT_EQ(0u, mouse_->StopLocalMouse());
    EXPECT_TRUE(Logged("NuviVideoLocalMouseStop success"));
}

TEST_F(LocalMouseTest, EnableShowsAndDisableHidesAndCloses)
{
    EXPECT_EQ(0u, mouse_->EnableLocalMouse());
    // Enabling opens the port and shows the cursor but sends no start, unlike StartLocalMouse.
    EXPECT_EQ((std::vector<u16>{NUVI_VIDEO_MSG_OPEN_LOCAL_MOUSE, NUVI_VIDEO_MSG_LOCAL_MOUSE_SHOW_ENABLE}), Sent());
    EngineRequest show = Only(NUVI_VIDEO_MSG_LOCAL_MOUSE_SHOW_ENABLE);
    EXPECT_EQ(kLocalMouseNo, show.head.ulParam1);
    EXPECT_EQ(1u, show.head.ulParam2);

    ForgetRequests();
    EXPECT_EQ(0u, mouse_->DisableLocalMouse());
    // Hidden first and closed second, since the show message needs a port number that is still
    // open.
    EXPECT_EQ((std::vector<u16>{NUVI_VIDEO_MSG_LOCAL_MOUSE_SHOW_ENABLE, NUVI_VIDEO_MSG_CLOSE_LOCAL_MOUSE}), Sent());
    EXPECT_EQ(0u, Only(NUVI_VIDEO_MSG_LOCAL_MOUSE_SHOW_ENABLE).head.ulParam2);
    EXPECT_EQ(kLocalMouseNo, Only(NUVI_VIDEO_MSG_CLOSE_LOCAL_MOUSE).head.usSubMsgID);

    // closed: the number is forgotten
    ForgetRequests();
    (void)mouse_->CloseLocalMouse();
    // 0xFFFF in place of 7 shows that DisableLocalMouse reset the stored number. The result of the
    // call is dropped because only the number sent matters here.
    EXPECT_EQ(0xFFFFu, Only(NUVI_VIDEO_MSG_CLOSE_LOCAL_MOUSE).head.usSubMsgID);
}

TEST_F(LocalMouseTest, EngineRefusalsOfTheOverlay)
{
    // Each row names the request the engine refuses, the call that runs into it and the line it
    // logs. The member pointer lets one loop drive different operations.
    const struct {
        const char* name;
        u16 refused;
        unsigned (MouseCodecManagerInterface::*call)();
        const char* line;
    } cases[] = {
        {"enable: open", NUVI_VIDEO_MSG_OPEN_LOCAL_MOUSE, &MouseCodecManagerInterface::EnableLocalMouse,
         "get mouseStrNo failed. ret = 6"},
        {"enable: show", NUVI_VIDEO_MSG_LOCAL_MOUSE_SHOW_ENABLE, &MouseCodecManagerInterface::EnableLocalMouse,
         "enable local mouse failed.ret = 6"},
        {"disable: hide", NUVI_VIDEO_MSG_LOCAL_MOUSE_SHOW_ENABLE, &MouseCodecManagerInterface::DisableLocalMouse,
         "NuviVideoLocalMouseShowEnable failed.ret = 6"},
        {"disable: close", NUVI_VIDEO_MSG_CLOSE_LOCAL_MOUSE, &MouseCodecManagerInterface::DisableLocalMouse,
         "close local mouse failed.ret = 6"},
        {"close", NUVI_VIDEO_MSG_CLOSE_LOCAL_MOUSE, &MouseCodecManagerInterface::CloseLocalMouse,
         "close local mouse failed.ret = 6"},
    };
    for (const auto& c : cases) {
        // The last two rows expect the same line, so the last could pass on the text left by the
        // one before it.
        codec_test::LogLines::Clear();
        // A row needs the refusal of the previous one to be gone by now: "enable: show" gets as
        // far as the show request only if the open, refused one row earlier, succeeds again.
        ForgetRequests();
        engine_.SetAnswer(c.refused, Reply(6));
        // Whatever code the engine gives, here 6, the caller sees 0xFFFFFFFF. The code itself
        // appears in the log line.
        EXPECT_EQ(0xFFFFFFFFu, (mouse_->*c.call)()) << c.name;
        EXPECT_TRUE(Logged(c.line)) << c.name;
    }
}

TEST(MouseDecoderManagerTest, IdAndName)
{
    MouseDecoderManager manager;
    EXPECT_EQ(MEDIA_MOUSE_DECODER, manager.Type());
    EXPECT_EQ("MouseDecManager", manager.Name());
}

}  // namespace
