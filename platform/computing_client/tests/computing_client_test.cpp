// The computing client stand-in, opened by its absolute path as the init
// module opens it.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

#include "nuvi_computing_client.h"
#include "nuvi_testing.h"

namespace {

template <class Fn> Fn Symbol(void* handle, const char* name)
{
    return reinterpret_cast<Fn>(dlsym(handle, name));
}

TEST(ComputingClient, QueueInitRecordsTheServerName)
{
    const std::string path = nuvi::testing::BuildLibDir() + "/" NUVI_COMPUTING_CLIENT_LIBRARY;
    void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    ASSERT_NE(nullptr, handle) << dlerror();
    auto init = Symbol<NuviComputingQueueInitFunc>(handle, NUVI_COMPUTING_QUEUE_INIT_NAME);
    auto server = Symbol<NuviComputingStandinQueueServerFunc>(handle, NUVI_COMPUTING_STANDIN_QUEUE_SERVER_NAME);
    auto count = Symbol<NuviComputingStandinInitCountFunc>(handle, NUVI_COMPUTING_STANDIN_INIT_COUNT_NAME);
    ASSERT_NE(nullptr, init);
    ASSERT_NE(nullptr, server);
    ASSERT_NE(nullptr, count);

    EXPECT_STREQ("", server());
    EXPECT_EQ(1, init(nullptr));
    EXPECT_EQ(1, init(""));
    EXPECT_EQ(0u, count());
    EXPECT_EQ(0, init("MC"));
    EXPECT_STREQ("MC", server());
    EXPECT_EQ(1u, count());

    // A second open of the same path reaches the same instance.
    void* again = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    ASSERT_EQ(handle, again);
    EXPECT_STREQ("MC", Symbol<NuviComputingStandinQueueServerFunc>(again, NUVI_COMPUTING_STANDIN_QUEUE_SERVER_NAME)());
    dlclose(again);
    dlclose(handle);
}

}  // namespace
