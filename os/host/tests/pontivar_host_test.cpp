// The service host as a program: it boots the services of a signed boot
// file in a staged tree of its own, and a stop signal ends it with code 0
// while the services still run, without tearing the process's state down
// under them.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "nuvi_testing.h"

namespace {

using nuvi::testing::ReadFile;
using nuvi::testing::RunProgram;
using nuvi::testing::TempDir;
using nuvi::testing::WaitFor;

std::string BinaryDir()
{
    const char *dir = getenv("NUVI_TEST_BINARY_DIR");
    return dir != nullptr ? dir : "";
}

// An install tree in root: the host program copied into bin/, the build's
// library folder as lib/, the configuration root of the sources as config/
// with its boot file signed with the build's key.
bool MakeInstall(const std::string &root)
{
    const char *key = getenv("NUVI_BOOT_SIGNING_KEY");
    if (key == nullptr) {
        return false;
    }
    for (const char *sub : { "/bin", "/stage" }) {
        if (mkdir((root + sub).c_str(), 0750) != 0) {
            return false;
        }
    }
    const std::string boot = root + "/config/os/bootfile";
    return RunProgram({ "cp", "-r", NUVI_SOURCE_CONFIG_DIR, root + "/config" }) &&
           RunProgram({ "cp", BinaryDir() + "/bin/pontivar_host", root + "/bin/pontivar_host" }) &&
           symlink(nuvi::testing::BuildLibDir().c_str(), (root + "/lib").c_str()) == 0 &&
           RunProgram({ "openssl", "pkeyutl", "-sign", "-rawin", "-inkey", key, "-in", boot, "-out", boot + ".sig" });
}

TEST(ServiceHost, AStopSignalEndsItWithCodeZeroWhileTheServicesRun)
{
    TempDir dir;
    const std::string root = dir.path();
    ASSERT_TRUE(MakeInstall(root));
    const std::string out = dir.file("out");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        FILE *f = freopen(out.c_str(), "w", stdout);
        if (f == nullptr || dup2(fileno(stdout), STDERR_FILENO) < 0) {
            _exit(127);
        }
        const std::string host = root + "/bin/pontivar_host";
        const std::string stage = root + "/stage";
        execl(host.c_str(), host.c_str(), "--stage", stage.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    const bool up = WaitFor([&] { return ReadFile(out).find("running") != std::string::npos; },
                            std::chrono::seconds(30));
    EXPECT_TRUE(up) << ReadFile(out);
    ASSERT_EQ(0, kill(pid, SIGTERM));
    int status = 0;
    const bool ended = WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(30));
    if (!ended) {
        (void)kill(pid, SIGKILL);
        (void)waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(ended) << ReadFile(out);
    const std::string text = ReadFile(out);
    EXPECT_TRUE(WIFEXITED(status)) << text;
    EXPECT_EQ(0, WIFEXITED(status) ? WEXITSTATUS(status) : -1) << text;
    EXPECT_NE(std::string::npos, text.find("stopping on signal 15")) << text;
    EXPECT_EQ(std::string::npos, text.find("ThreadSanitizer")) << text;
}

}  // namespace
