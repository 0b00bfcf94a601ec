// Shared pieces of the client tests: a fixture that runs each case in a
// forked child whose message system is set up as "MediaCtlSrvPro" (the
// message system and the client's state are process-wide), builders and
// readers of payload bytes and JSON texts, the table runner of request
// cases, and the check that a refused call sent nothing.
#ifndef MEDIA_CLIENT_FIXTURE_H
#define MEDIA_CLIENT_FIXTURE_H

#include <gtest/gtest.h>

#include <string.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "media_client.h"
#include "media_json.h"
#include "media_server_task.h"
#include "nuvi_testing.h"
#include "os_log.h"

namespace mctest {

class ChildTest : public ::testing::Test {
protected:
    nuvi::testing::TempDir tmp;

    void InChild(const std::function<void()> &body, bool initMessageSystem = true)
    {
        nuvi::testing::ExpectChildPasses([&] {
            alarm(120);
            ASSERT_EQ(0u, OsSetLogPath(tmp.path().c_str(), static_cast<u32>(tmp.path().size())));
            if (initMessageSystem) {
                ASSERT_EQ(0u, OsMsgInit(MEDIA_CLI_SRV_PROC_NAME));
            }
            body();
        });
    }
};

// Little-endian u32 at offset, or false when the bytes end before it.
inline bool WordAt(const std::string &bytes, size_t offset, u32 &out)
{
    if (offset > bytes.size() || bytes.size() - offset < sizeof(u32)) {
        return false;
    }
    memcpy(&out, bytes.data() + offset, sizeof(u32));
    return true;
}

// STREAM_SET_PARAM payload: u32 stream id, u32 media type, u32 n, n bytes of
// text whose last byte is the NUL.
struct SetParamPayload {
    u32 streamId = 0;
    u32 mediaType = 0;
    u32 length = 0;
    std::string text;  // without the NUL
};

inline bool ParseSetParam(const std::string &bytes, SetParamPayload &out)
{
    if (!WordAt(bytes, 0, out.streamId) || !WordAt(bytes, 4, out.mediaType) || !WordAt(bytes, 8, out.length)) {
        return false;
    }
    if (out.length == 0 || bytes.size() - 12 != out.length || bytes.back() != '\0') {
        return false;
    }
    out.text.assign(bytes, 12, out.length - 1);
    return true;
}

// STREAM_CONTROL payload: u32 stream id, u32 n, n bytes of text with its NUL.
struct ControlPayload {
    u32 streamId = 0;
    u32 length = 0;
    std::string text;  // without the NUL
};

inline bool ParseControl(const std::string &bytes, ControlPayload &out)
{
    if (!WordAt(bytes, 0, out.streamId) || !WordAt(bytes, 4, out.length)) {
        return false;
    }
    if (out.length == 0 || bytes.size() - 8 != out.length || bytes.back() != '\0') {
        return false;
    }
    out.text.assign(bytes, 8, out.length - 1);
    return true;
}

// The i-th request must be a STREAM_SET_PARAM to control mediaType of stream.
inline SetParamPayload SetParamAt(ServerTask &server, size_t i, u32 stream, u32 mediaType)
{
    SetParamPayload p;
    EXPECT_TRUE(server.WaitRequests(i + 1));
    std::vector<Request> requests = server.Requests();
    if (requests.size() <= i) {
        ADD_FAILURE() << "no request " << i;
        return p;
    }
    EXPECT_EQ(static_cast<u32>(MEDIA_MSG_STREAM_SET_PARAM), requests[i].msgId);
    EXPECT_EQ(OS_MSG_KIND_ASYN, requests[i].kind);
    EXPECT_TRUE(ParseSetParam(requests[i].payload, p)) << requests[i].payload.size();
    EXPECT_EQ(stream, p.streamId);
    EXPECT_EQ(mediaType, p.mediaType);
    return p;
}

// ---- bytes and texts ----

inline std::string Bytes(const void *data, size_t size)
{
    return std::string(static_cast<const char *>(data), size);
}

// The text with its NUL, as a request or reply carries it.
inline std::string Text(const std::string &text)
{
    return text + std::string(1, '\0');
}

inline MediaJson Parsed(const std::string &text)
{
    MediaJson json;
    EXPECT_EQ(0, GetJsonValue(text, json)) << text;
    return json;
}

// A JSON payload: text whose only NUL is its last byte.
inline bool PayloadJson(const std::string &payload, MediaJson &json)
{
    if (payload.empty() || payload.find('\0') != payload.size() - 1) {
        return false;
    }
    return GetJsonValue(payload.substr(0, payload.size() - 1), json) == 0;
}

// ---- result cases ----

// One call and the result it must give.
struct ResultCase {
    const char *what;
    std::function<long long()> call;
    long long result;
};

// One synchronous call, the data its server answers with and the result it must give.
struct ReplyCase {
    const char *what;
    std::function<long long()> call;
    u32 msgId;
    std::string reply;
    long long result;
};

// One reply to a call that copies a record out, the result it must give and
// whether the record reaches the caller.
struct RecordReplyCase {
    const char *what;
    std::string reply;
    u32 result;
    bool copied;
};

// ---- request cases ----

// One call and the one request it must send to "MediaCtlSrvTask".
struct CallCase {
    const char *what;
    std::function<long long()> call;
    u32 msgId;
    bool sync;
    std::string payload;  // the bytes sent, unless json is set
    std::string json;     // the JSON text sent (whole payload)
    std::string reply;    // synchronous calls: the reply's data
    long long result;
};

inline void RunCallCases(ServerTask &server, const std::vector<CallCase> &cases)
{
    for (const CallCase &c : cases) {
        if (c.sync) {
            server.SetAnswer(c.msgId, Answer{ c.reply, 0 });
        }
        const size_t before = server.Requests().size();
        EXPECT_EQ(c.result, c.call()) << c.what;
        ASSERT_TRUE(server.WaitRequests(before + 1)) << c.what;
        std::vector<Request> requests = server.Requests();
        ASSERT_EQ(before + 1, requests.size()) << c.what;
        const Request &r = requests.back();
        EXPECT_EQ(c.msgId, r.msgId) << c.what;
        EXPECT_EQ(c.sync ? OS_MSG_KIND_SYN_REQ : OS_MSG_KIND_ASYN, r.kind) << c.what;
        EXPECT_EQ(MEDIA_CLI_SRV_TASK_NAME, r.recvTask) << c.what;
        if (c.json.empty()) {
            EXPECT_EQ(c.payload, r.payload) << c.what;
        } else {
            MediaJson sent;
            ASSERT_TRUE(PayloadJson(r.payload, sent)) << c.what << ": " << r.payload;
            EXPECT_EQ(Parsed(c.json), sent) << c.what << ": " << r.payload;
        }
    }
}

// ---- nothing sent ----

// A request sent after refused calls: the server's queue keeps the order, so
// it must be the first request since the calls began.
struct Marker {
    u32 msgId;
    std::string payload;         // what it carries
    std::string reply;           // its answer, when it is synchronous
    std::function<bool()> send;  // sends it; true when the call reports success
};

// The server had seen `before` requests when the refused calls began.
inline void ExpectMarkerNext(ServerTask &server, size_t before, const Marker &marker, const char *what)
{
    server.SetAnswer(marker.msgId, Answer{ marker.reply, 0 });
    EXPECT_TRUE(marker.send()) << what;
    ASSERT_TRUE(server.WaitRequests(before + 1)) << what;
    std::vector<Request> requests = server.Requests();
    ASSERT_EQ(before + 1, requests.size()) << what;
    EXPECT_EQ(marker.msgId, requests.back().msgId) << what;
    EXPECT_EQ(marker.payload, requests.back().payload) << what;
}

// Runs call, which must send nothing.
inline void ExpectNothingSent(ServerTask &server, const Marker &marker, const char *what,
                              const std::function<void()> &call)
{
    const size_t before = server.Requests().size();
    call();
    ExpectMarkerNext(server, before, marker, what);
}

}  // namespace mctest

#endif  // MEDIA_CLIENT_FIXTURE_H
