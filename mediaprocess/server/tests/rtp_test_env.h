// Shared by the RTP stack's test programs: a forked child that is process
// "MediaProcess" with its log and storage in a temporary folder, the
// key-management stand-in for the random tags of the handles and the
// instance table started; and a recursive lock for the instances.
#ifndef RTP_TEST_ENV_H
#define RTP_TEST_ENV_H

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <memory>
#include <thread>

#include "keym_server.h"
#include "nuvi_testing.h"
#include "om_cust_util.h"
#include "om_keym_client.h"
#include "os_log.h"
#include "os_msg.h"
#include "rtp_instance.h"

namespace rtp_test {

// Runs fn in a child with the stack started.
inline void WithStackChild(const std::function<void()> &fn)
{
    nuvi::testing::TempDir tmp;
    nuvi::testing::ExpectChildPasses([&] {
        alarm(240);
        ASSERT_EQ(0u, OsSetLogPath(tmp.path().c_str(), static_cast<u32>(tmp.path().size())));
        ASSERT_EQ(0u, OsMsgInit("MediaProcess"));
        ASSERT_EQ(0u, NuviOmCustUtilSetStoragePath(tmp.path().c_str(), static_cast<u32>(tmp.path().size() + 1)));
        std::thread([] { KeymServerTaskMain(nullptr); }).detach();
        char version[32];
        ASSERT_TRUE(nuvi::testing::WaitFor([&] { return NuviOmKeymGetVersion(version, sizeof(version)) == 0; }));
        ASSERT_EQ(0u, RtpInit());
        fn();
    });
}

// The OS layer's log of a test program that forks no child goes to a
// temporary folder.
class LogEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        dir_ = std::make_unique<nuvi::testing::TempDir>();
        ASSERT_EQ(0u, OsSetLogPath(dir_->path().c_str(), static_cast<u32>(dir_->path().size())));
    }
    void TearDown() override { dir_.reset(); }

private:
    std::unique_ptr<nuvi::testing::TempDir> dir_;
};

struct Lock {
    OsMutex mutex{};   // marker 0: never mistaken for a static initialiser
    Lock() { EXPECT_EQ(0, OsMutexInitRecursive(&mutex)); }
    ~Lock() { (void)OsMutexDestroy(&mutex); }
};

}  // namespace rtp_test

#endif /* RTP_TEST_ENV_H */
