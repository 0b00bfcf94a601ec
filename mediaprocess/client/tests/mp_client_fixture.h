// Shared pieces of the media-process client tests: each case runs in a
// forked child whose message system is named "MediaProcess" (the message
// system and the client's event task are process-wide), with the recording
// server task standing in for "MediaProcTask".
#ifndef MP_CLIENT_FIXTURE_H
#define MP_CLIENT_FIXTURE_H

#include <gtest/gtest.h>

#include <string.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "media_server_task.h"
#include "mediaprocess_client.h"
#include "nuvi_testing.h"
#include "os_log.h"

namespace mptest {

class ChildTest : public ::testing::Test {
protected:
    nuvi::testing::TempDir tmp;

    void InChild(const std::function<void()> &body)
    {
        nuvi::testing::ExpectChildPasses([&] {
            alarm(120);
            ASSERT_EQ(0u, OsSetLogPath(tmp.path().c_str(), static_cast<u32>(tmp.path().size())));
            ASSERT_EQ(0u, OsMsgInit(MP_PROCESS_NAME));
            body();
        });
    }
};

// The bytes of a record.
template <typename T>
std::string Bytes(const T &record)
{
    return std::string(reinterpret_cast<const char *>(&record), sizeof(record));
}

inline bool AllZero(const void *p, size_t n)
{
    const unsigned char *b = static_cast<const unsigned char *>(p);
    for (size_t i = 0; i < n; ++i) {
        if (b[i] != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace mptest

#endif  // MP_CLIENT_FIXTURE_H
