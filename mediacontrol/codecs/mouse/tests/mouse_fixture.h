// Fixture of the mouse codec tests: the engine stand-in with scripted port
// numbers, the media logger's lines, the order of what reached the engine,
// and peer controls of a chosen media id for the queue connections.
#ifndef MOUSE_FIXTURE_H
#define MOUSE_FIXTURE_H

#include <string>
#include <vector>

#include "codec_log_lines.h"
#include "codec_peers.h"
#include "media.h"
#include "media_control.h"
#include "nuvi_video.h"
#include "video_client_fixture.h"

namespace mouse_test {

using codec_test::Logged;
using video_client_test::Reply;

// Engine numbers the stand-in hands out.
const u32 kLocalMouseNo = 7;
const u32 kRemoteMouseNo = 3;

class MouseTest : public video_client_test::VideoClientTest {
protected:
    void SetUp() override
    {
        VideoClientTest::SetUp();
        codec_test::LogLines::Start();
        ScriptOpens();
    }

    // After a Reset, the open requests answer the fixed numbers again.
    void ScriptOpens()
    {
        engine_.SetAnswer(NUVI_VIDEO_MSG_OPEN_LOCAL_MOUSE, Reply(0, video_client_test::BytesOf(kLocalMouseNo)));
        engine_.SetAnswer(NUVI_VIDEO_MSG_OPEN_MOUSE_PORT, Reply(0, video_client_test::BytesOf(kRemoteMouseNo)));
    }

    // The ids of the requests so far, in arrival order.
    std::vector<u16> Sent() const
    {
        std::vector<u16> ids;
        for (const video_client_test::EngineRequest& r : engine_.Requests()) {
            ids.push_back(r.head.usMsgID);
        }
        return ids;
    }

    // Forgets the requests and keeps the scripted open numbers.
    void ForgetRequests()
    {
        engine_.Reset();
        ScriptOpens();
    }
};

// A control of a media with any id: the far side of a queue connection.
class PeerMedia : public Media {
public:
    explicit PeerMedia(int id) : Media(id, "MousePeer") {}
};

using codec_test::PeerControl;

}  // namespace mouse_test

#endif  // MOUSE_FIXTURE_H
