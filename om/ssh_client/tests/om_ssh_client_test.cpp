// Debug-shell client: only the initialisation name is checked; the rest
// accepts its users' calls and drops them.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "nuvi_testing.h"
#include "om_ssh_client.h"

TEST(SshClient, InitChecksTheNameLength)
{
    const struct {
        const char *name;
        u32 expected;
    } cases[] = {
        { "svc", NUVI_SSH_OK },
        { "", NUVI_SSH_OK },
        { "abcdefghijklmnop", NUVI_SSH_OK },   // 16
        { "abcdefghijklmnopq", NUVI_SSH_ERR }, // 17
        { nullptr, NUVI_SSH_ERR },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.expected, NuviOmSshInit(c.name)) << (c.name != nullptr ? c.name : "(null)");
    }
}

TEST(SshClient, ServiceCallsRunUnchanged)
{
    int table[4] = {1, 2, 3, 4};
    NuviOmSshRegisterCmd(table, 4);
    NuviOmSshSend("reply %d", 1);
    NuviOmSshTracePrintf(1, "trace %s", "x");
    NuviOmSshTraceSwitch(1);
    ClientSendCmdRegMsg(table);
    EXPECT_EQ(0u, NuviOmSshRecv(table, 4));
    EXPECT_EQ(1u, NuviOmSshRecvPwd(table, 4));
    EXPECT_EQ(0u, NuviOmSshGetVersion());
    EXPECT_EQ(0u, NuviOmSshDeinit());
    EXPECT_EQ(NUVI_SSH_ERR, ClientMsgHandler(nullptr));
    EXPECT_EQ(NUVI_SSH_OK, ClientMsgHandler(reinterpret_cast<TagMsgBlock *>(table)));
}

TEST(SshClient, ResolvesByNameFromTheLibraryFolder)
{
    const std::string path = nuvi::testing::BuildLibDir() + "/libnuvi_om_ssh_client.so";
    void *lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, lib) << dlerror();
    auto init = reinterpret_cast<u32 (*)(const char *)>(dlsym(lib, "NuviOmSshInit"));
    ASSERT_NE(nullptr, init);
    EXPECT_EQ(0u, init("omconfig"));
    EXPECT_NE(nullptr, dlsym(lib, "NuviOmSshSend"));
    EXPECT_NE(nullptr, dlsym(lib, "NuviOmSshRegisterCmd"));
    dlclose(lib);
}
