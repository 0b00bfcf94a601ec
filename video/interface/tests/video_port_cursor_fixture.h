// Fixture of the port, camera, cursor and UVC operation tests: the message
// system of this process and a fresh engine stand-in per test, with helpers
// that read back what the stand-in recorded.
#ifndef VIDEO_PORT_CURSOR_FIXTURE_H
#define VIDEO_PORT_CURSOR_FIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "nuvi_video.h"
#include "os_msg.h"
#include "video_engine_standin.h"

namespace videotest {

using nuvi::video::EngineAnswer;
using nuvi::video::EngineRequest;
using nuvi::video::VideoEngineStandin;

// The head fields a request must carry.
struct Head {
    u16 msgId;
    u16 sub;
    u64 param1;
    u32 param2;
};

inline std::vector<u8> Bytes(const void *data, size_t len)
{
    const u8 *p = static_cast<const u8 *>(data);
    return std::vector<u8>(p, p + len);
}

// An answer with status 0 and these reply bytes.
inline EngineAnswer Reply(const std::vector<u8> &bytes, u16 status = 0)
{
    EngineAnswer a;
    a.status = status;
    a.reply = bytes;
    return a;
}

inline EngineAnswer Status(u16 status)
{
    EngineAnswer a;
    a.status = status;
    return a;
}

inline std::vector<u8> Pattern(size_t len, u8 seed)
{
    std::vector<u8> v(len);
    for (size_t i = 0; i < len; ++i) {
        v[i] = static_cast<u8>(seed + i * 7);
    }
    return v;
}

class VideoOpsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Once per program: the message system of the media-control server's
        // process, where the engine stand-in's task runs too.
        static const u32 init = OsMsgInit(NUVI_VIDEO_DEFAULT_PROC_NAME);
        ASSERT_EQ(0u, init);
    }

    void SetUp() override
    {
        engine = std::make_unique<VideoEngineStandin>();
        ASSERT_TRUE(engine->Running());
    }

    void TearDown() override { engine.reset(); }

    // The one request of msgId; a failure when there is not exactly one.
    EngineRequest Only(u16 msgId)
    {
        const std::vector<EngineRequest> got = engine->RequestsOf(msgId);
        EXPECT_EQ(1u, got.size()) << "msg " << msgId;
        return got.empty() ? EngineRequest{} : got.back();
    }

    static void ExpectHead(const EngineRequest &r, const Head &want, const std::string &what)
    {
        EXPECT_EQ(want.msgId, r.head.msgId) << what;
        EXPECT_EQ(want.sub, r.head.uwSubMsgID) << what;
        EXPECT_EQ(want.param1, r.head.ulParam1) << what;
        EXPECT_EQ(want.param2, r.head.ulParam2) << what;
        EXPECT_EQ(0u, r.head.senderTaskId) << what;
    }

    std::unique_ptr<VideoEngineStandin> engine;
};

}  // namespace videotest

#endif  // VIDEO_PORT_CURSOR_FIXTURE_H
