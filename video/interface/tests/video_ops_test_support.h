// Support of the request-operation tests: the message system and the engine
// stand-in per test, record bytes, scripted answers and one check of what
// the engine received.
#ifndef VIDEO_OPS_TEST_SUPPORT_H
#define VIDEO_OPS_TEST_SUPPORT_H

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nuvi_video_msg.h"
#include "os_msg.h"
#include "video_engine_standin.h"

namespace video_ops_test {

using nuvi::video::EngineAnswer;
using nuvi::video::EngineRequest;
using nuvi::video::VideoEngineStandin;
using Bytes = std::vector<u8>;

template <typename T>
Bytes BytesOf(const T &record)
{
    const u8 *p = reinterpret_cast<const u8 *>(&record);
    return Bytes(p, p + sizeof(T));
}

// A record of type T filled with a repeating pattern that starts at seed.
template <typename T>
T Patterned(u8 seed)
{
    T record;
    u8 *p = reinterpret_cast<u8 *>(&record);
    for (size_t i = 0; i < sizeof(T); ++i) {
        p[i] = static_cast<u8>(seed + i * 7);
    }
    return record;
}

inline EngineAnswer Reply(u16 status, Bytes bytes = {})
{
    EngineAnswer a;
    a.status = status;
    a.reply = std::move(bytes);
    return a;
}

// What one operation must have sent.
struct Sent {
    u16 msgId;
    u32 kind;  // 0 asynchronous, 1 synchronous
    u16 sub;
    u64 param1;
    u32 param2;
    Bytes data;
};

class VideoOpsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(0u, OsMsgInit("MediaCtlSrvPro")); }
    void SetUp() override { ASSERT_TRUE(engine_.Running()); }

    // The only request the engine received is the expected one.
    ::testing::AssertionResult SentOnly(const Sent &want)
    {
        if (want.kind == 0 && !engine_.WaitForRequests(want.msgId, 1, 5000)) {
            return ::testing::AssertionFailure() << "no asynchronous request " << want.msgId;
        }
        std::vector<EngineRequest> got = engine_.Requests();
        if (got.size() != 1) {
            return ::testing::AssertionFailure() << got.size() << " requests";
        }
        const EngineRequest &r = got[0];
        if (r.head.msgId != want.msgId || r.kind != want.kind || r.head.uwSubMsgID != want.sub ||
            r.head.ulParam1 != want.param1 || r.head.ulParam2 != want.param2 || r.head.senderTaskId != 0) {
            return ::testing::AssertionFailure()
                   << "id " << r.head.msgId << " kind " << r.kind << " sub " << r.head.uwSubMsgID << " p1 "
                   << r.head.ulParam1 << " p2 " << r.head.ulParam2;
        }
        if (r.data != want.data) {
            return ::testing::AssertionFailure() << "data of " << r.data.size() << " bytes, " << want.data.size()
                                                 << " expected";
        }
        return ::testing::AssertionSuccess();
    }

    VideoEngineStandin engine_;
};

}  // namespace video_ops_test

#endif  // VIDEO_OPS_TEST_SUPPORT_H
