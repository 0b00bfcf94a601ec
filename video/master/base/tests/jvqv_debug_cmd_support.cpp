// The ssh client library's registration and trace switch as this test
// program sees them, and the command runner.
#include "jvqv_debug_cmd_test.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>

#include "jvqv_trace.h"
#include "nuvi_video_vdm.h"

namespace {

std::mutex g_mutex;
std::vector<jvqvtest::Registration> g_regs;    // guarded by g_mutex
std::vector<std::pair<u32, u32>> g_switches;  // guarded by g_mutex
std::vector<jvqvtest::VdmAsked> g_vdmCalls;    // guarded by g_mutex
u32 g_vdmResult = 0;                           // guarded by g_mutex
std::string g_vdmAnswer;                       // guarded by g_mutex
std::string g_vdmError;                        // guarded by g_mutex

}  // namespace

namespace jvqvtest {

u32 Call(JvqvDbgHandler fn, std::vector<std::string> args)
{
    std::vector<char *> argv;
    for (std::string &a : args) {
        argv.push_back(&a[0]);
    }
    argv.push_back(nullptr);
    return fn(static_cast<u32>(args.size()), argv.data(), kConnA, kConnB);
}

u32 RunCmd(const char *word, std::vector<std::string> args)
{
    const JVQV_S_DBG_CMD *table = nullptr;
    u32 count = 0;
    JVQV_DEBUG_GetCommands(&table, &count);
    for (u32 i = 0; i < count; i++) {
        if (std::strcmp(table[i].word, word) == 0) {
            return Call(table[i].handler, std::move(args));
        }
    }
    ADD_FAILURE() << "no command " << word;
    return 0xFFFFFFFFu;
}

std::vector<Registration> TakeRegistrations()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    std::vector<Registration> out;
    out.swap(g_regs);
    return out;
}

std::vector<std::pair<u32, u32>> TakeTraceSwitches()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    std::vector<std::pair<u32, u32>> out;
    out.swap(g_switches);
    return out;
}

std::vector<VdmAsked> TakeVdmCalls()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    std::vector<VdmAsked> out;
    out.swap(g_vdmCalls);
    return out;
}

void SetVdmAnswer(u32 result, const std::string &answer, const std::string &error)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_vdmResult = result;
    g_vdmAnswer = answer;
    g_vdmError = error;
}

}  // namespace jvqvtest

u32 NuviVideoVdmGetExeCommand(const std::string &command, const std::vector<std::string> &params,
                              std::string &answer, std::string &error)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_vdmCalls.push_back({ command, params });
    answer = g_vdmAnswer;
    error = g_vdmError;
    return g_vdmResult;
}

extern "C" u32 NuviVideoLogSshRegisterCmd(const void *table, const void *moduleRecord, u32 count, u32 flag)
{
    const char *group = static_cast<const char *>(moduleRecord);
    if (group == nullptr || std::strcmp(group, "jvqv") != 0) {
        return 0;  // the other video groups
    }
    jvqvtest::Registration r{ table, std::vector<char>(group, group + sizeof(JVQV_S_DBG_GROUP)), count, flag };
    std::lock_guard<std::mutex> lock(g_mutex);
    g_regs.push_back(r);
    return 0;
}

extern "C" u32 NuviVideoLogSshTraceSwitch(u32 session, u32 on)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_switches.emplace_back(session, on);
    return 0;
}
