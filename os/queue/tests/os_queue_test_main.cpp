// Test environment of the queue tests: the OS log goes to a temporary
// folder, so no test writes below the data root.
#include <gtest/gtest.h>

#include <dirent.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <memory>
#include <sstream>

#include "nuvi_testing.h"
#include "os_log.h"
#include "queue_test_util.h"

namespace qtest {
namespace {

std::unique_ptr<nuvi::testing::TempDir> g_logDir;

class LogEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        g_logDir = std::make_unique<nuvi::testing::TempDir>();
        ASSERT_EQ(0u, OsSetLogPath(g_logDir->path().c_str(), static_cast<u32>(g_logDir->path().size())));
    }
    void TearDown() override { g_logDir.reset(); }
};

const auto *g_env = ::testing::AddGlobalTestEnvironment(new LogEnvironment);

}  // namespace

std::string Base(const char *tag)
{
    return nuvi::testing::UniqueName(tag);
}

std::vector<std::string> ShmEntries(const std::string &prefix)
{
    return nuvi::testing::ShmEntries(prefix);
}

bool LogHas(const std::string &text)
{
    const std::string path = g_logDir->file("os_log");
    return nuvi::testing::WaitFor(
        [&] { return nuvi::testing::ReadFile(path).find(text) != std::string::npos; });
}

std::vector<std::string> LogLinesAfterSync(const std::string &marker, const std::string &text)
{
    (void)OsLogPrintf(OS_LOG_LEVEL_ERROR, "TEST", "%s", marker.c_str());
    std::vector<std::string> lines;
    if (!LogHas(marker)) {
        return lines;
    }
    std::istringstream in(nuvi::testing::ReadFile(g_logDir->file("os_log")));
    for (std::string line; std::getline(in, line);) {
        if (line.find(text) != std::string::npos) {
            lines.push_back(line);
        }
    }
    return lines;
}

long RegionSize(const std::string &fullName)
{
    return nuvi::testing::FileSize("/dev/shm/" + fullName);
}

int ThreadId()
{
    return static_cast<int>(syscall(SYS_gettid));
}

bool WaitUntilSleeping(int tid)
{
    const std::string path = "/proc/self/task/" + std::to_string(tid) + "/stat";
    return nuvi::testing::WaitFor([&] {
        std::string stat = nuvi::testing::ReadFile(path);
        size_t end = stat.rfind(')');
        return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] == 'S';
    });
}

cpu_set_t PinToOneProcessor()
{
    cpu_set_t old;
    CPU_ZERO(&old);
    (void)sched_getaffinity(0, sizeof(old), &old);
    for (int cpu = 0; cpu < CPU_SETSIZE; cpu++) {
        if (CPU_ISSET(cpu, &old)) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            (void)sched_setaffinity(0, sizeof(one), &one);
            break;
        }
    }
    return old;
}

}  // namespace qtest
