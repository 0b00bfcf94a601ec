// Fixture of the client tests against the engine stand-in: the message
// system of the media-control server's process, where the stand-in's task
// runs too, a fresh stand-in per test, record bytes, scripted answers and
// checks of what the stand-in received.
#ifndef VIDEO_CLIENT_FIXTURE_H
#define VIDEO_CLIENT_FIXTURE_H

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "nuvi_video.h"
#include "os_msg.h"
#include "video_engine_standin.h"

namespace video_client_test {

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

inline Bytes BytesOf(const void *data, size_t len)
{
    const u8 *p = static_cast<const u8 *>(data);
    return Bytes(p, p + len);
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

// len bytes of the same pattern.
inline Bytes Pattern(size_t len, u8 seed)
{
    Bytes v(len);
    for (size_t i = 0; i < len; ++i) {
        v[i] = static_cast<u8>(seed + i * 7);
    }
    return v;
}

// An answer with this status and these reply bytes.
inline EngineAnswer Reply(u16 status, Bytes bytes = {})
{
    EngineAnswer a;
    a.status = status;
    a.reply = std::move(bytes);
    return a;
}

// The head fields a request must carry.
struct Head {
    u16 msgId;
    u16 sub;
    u64 param1;
    u32 param2;
};

// What one operation must have sent.
struct Sent {
    u16 msgId;
    u32 kind;  // 0 asynchronous, 1 synchronous
    u16 sub;
    u64 param1;
    u32 param2;
    Bytes data;
};

// A read of size bytes that answers message msgId; call gets the buffer.
struct ReadCase {
    const char *name;
    u16 msgId;
    u32 size;
    std::function<u32(void *)> call;
};

class VideoClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Once per program.
        static const u32 init = OsMsgInit(NUVI_VIDEO_DEFAULT_PROC_NAME);
        ASSERT_EQ(0u, init);
    }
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
        if (r.head.usMsgID != want.msgId || r.kind != want.kind || r.head.usSubMsgID != want.sub ||
            r.head.ulParam1 != want.param1 || r.head.ulParam2 != want.param2 || r.head.ulSenderPid != 0) {
            return ::testing::AssertionFailure()
                   << "id " << r.head.usMsgID << " kind " << r.kind << " sub " << r.head.usSubMsgID << " p1 "
                   << r.head.ulParam1 << " p2 " << r.head.ulParam2;
        }
        if (r.data != want.data) {
            return ::testing::AssertionFailure() << "data of " << r.data.size() << " bytes, " << want.data.size()
                                                 << " expected";
        }
        return ::testing::AssertionSuccess();
    }

    // The one request of msgId; a failure when there is not exactly one.
    EngineRequest Only(u16 msgId)
    {
        const std::vector<EngineRequest> got = engine_.RequestsOf(msgId);
        EXPECT_EQ(1u, got.size()) << "msg " << msgId;
        return got.empty() ? EngineRequest{} : got.back();
    }

    static void ExpectHead(const EngineRequest &r, const Head &want, const std::string &what)
    {
        EXPECT_EQ(want.msgId, r.head.usMsgID) << what;
        EXPECT_EQ(want.sub, r.head.usSubMsgID) << what;
        EXPECT_EQ(want.param1, r.head.ulParam1) << what;
        EXPECT_EQ(want.param2, r.head.ulParam2) << what;
        EXPECT_EQ(0u, r.head.ulSenderPid) << what;
    }

    // Each read copies a whole reply; a reply one byte short or over, or any
    // of the engine statuses (status, expected result), leaves the caller's
    // buffer as it was.
    void ExpectWholeRepliesOnly(const std::vector<ReadCase> &cases,
                                const std::vector<std::pair<u16, u32>> &statuses)
    {
        for (const ReadCase &c : cases) {
            const Bytes reply = Pattern(c.size, 1);
            const Bytes untouched(c.size, 0xAA);
            Bytes longer = reply;
            longer.push_back(9);
            struct Answer {
                std::string what;
                EngineAnswer answer;
                u32 expected;
                const Bytes &buffer;
            };
            std::vector<Answer> answers = {
                {"whole reply", Reply(0, reply), 0, reply},
                {"one byte short", Reply(0, Bytes(reply.begin(), reply.end() - 1)), 1, untouched},
                {"one byte over", Reply(0, longer), 1, untouched},
            };
            for (const auto &st : statuses) {
                answers.push_back({"status " + std::to_string(st.first), Reply(st.first), st.second, untouched});
            }
            for (const Answer &a : answers) {
                engine_.SetAnswer(c.msgId, a.answer);
                Bytes buffer = untouched;
                EXPECT_EQ(a.expected, c.call(buffer.data())) << c.name << ", " << a.what;
                EXPECT_EQ(a.buffer, buffer) << c.name << ", " << a.what;
            }
        }
    }

    VideoEngineStandin engine_;
};

}  // namespace video_client_test

#endif  // VIDEO_CLIENT_FIXTURE_H
