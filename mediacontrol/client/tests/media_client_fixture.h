// Shared pieces of the client request tests: a fixture that runs each case
// in a forked child whose message system is set up as "MediaCtlSrvPro"
// (the message system and the client's state are process-wide), and readers
// of the text payloads that STREAM_SET_PARAM and STREAM_CONTROL carry.
#ifndef MEDIA_CLIENT_FIXTURE_H
#define MEDIA_CLIENT_FIXTURE_H

#include <gtest/gtest.h>

#include <string.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "media_client.h"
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

}  // namespace mctest

#endif  // MEDIA_CLIENT_FIXTURE_H
