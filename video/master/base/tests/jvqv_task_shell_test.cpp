// The one task main: the order of a row's steps, what ends a task early,
// the task-list entry and the exit flag.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "jvqv_task_shell.h"
#include "jvqv_trace.h"
#include "nuvi_testing_services.h"

namespace {

using nuvi::testing::ExpectChildPasses;

std::vector<std::string> &Steps()
{
    static std::vector<std::string> steps;
    return steps;
}

void Announce() { Steps().push_back("announce"); }
void Enter() { Steps().push_back("enter"); }
bool Start() { Steps().push_back("init"); return true; }
bool Refuse() { Steps().push_back("init"); return false; }
void Listed() { Steps().push_back("listed"); }
void After(u32 loopResult) { Steps().push_back(loopResult != 0 ? "after:failed" : "after:0"); }

struct ShellCase {
    const char *name;
    bool queuesReady;
    bool waitForMain;
    bool refuseStart;
    bool unlisted;
    std::vector<std::string> steps;
    u32 counted;
};

TEST(JvqvTaskShellTest, StepsRunInTheirOrderAndARefusedStartEndsBeforeTheTaskList)
{
    // The loop's task is registered nowhere: its routine fails at once.
    const std::vector<std::string> whole = { "announce", "enter", "init", "listed", "after:failed" };
    const ShellCase cases[] = {
        { "a whole row", true, true, false, false, whole, 1 },
        { "a refused start", true, true, true, false, { "announce", "enter", "init" }, 0 },
        { "an unlisted task", true, true, false, true, whole, 0 },
        // The task that makes the queues does not wait for them.
        { "no wait without the queues", false, false, false, false, whole, 1 },
    };
    for (const ShellCase &c : cases) {
        ExpectChildPasses([&c] {
            if (c.queuesReady) {
                JvqvSetMsgQueInitOk();
            }
            u32 exitFlag = 7;
            JvqvTaskRow row = { .task = "NOTASK", .thread = "SHELL_TASK", .announce = Announce,
                                .beginLabel = "SHELL_Beg", .endLabel = "SHELL_End", .startText = "SHELL task start",
                                .enter = Enter, .exitFlag = &exitFlag, .waitForMain = c.waitForMain,
                                .init = c.refuseStart ? Refuse : Start, .unlisted = c.unlisted, .listed = Listed,
                                .loopFailText = "shell loop failed", .loopFailLevel = JVQV_TRACE_ERROR,
                                .afterLoop = After, .endText = "SHELL task end" };
            std::thread([&row] { EXPECT_EQ(nullptr, JvqvRunTask(row)); }).join();
            EXPECT_EQ(c.steps, Steps()) << c.name;
            EXPECT_EQ(0u, exitFlag) << c.name;
            EXPECT_EQ(c.counted, NuviVideoGetReadyCount(nullptr)) << c.name;
        });
    }
}

}  // namespace
