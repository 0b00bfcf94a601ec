// NAEDebug and its module list, the debug output, the stream data callbacks
// and the stream stand-ins.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "aud_master_double.h"
#include "aud_msg_test_support.h"
#include "nae_ctrl.h"
#include "nuvi_testing.h"
#include "os_msg.h"

namespace {

using audmsgtest::EngineTask;
using audmsgtest::Got;
using audmsgtest::LogRecorder;

// The one handler this program links: records its arguments and answers as
// an unlinked handler does, so the tables still read as unlinked.
std::mutex g_micMutex;
std::vector<std::vector<std::string>> g_micCalls;  // guarded by g_micMutex

extern "C" i32 AudMicDbgGetMicStatus(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    std::vector<std::string> args;
    for (u32 i = 0; i < argc && argv != nullptr; i++) {
        args.emplace_back(argv[i]);
    }
    {
        std::lock_guard<std::mutex> lock(g_micMutex);
        g_micCalls.push_back(args);
    }
    AudioDebugSend(wordA, wordB, NAE_DEBUG_NOT_FOUND_TEXT, static_cast<u32>(sizeof(NAE_DEBUG_NOT_FOUND_TEXT) - 1));
    return 0;
}

struct Output {
    std::string text;
    u32 flag;
};

class OutputRecorder {
public:
    NAEDebugInfo Request(u32 module, const char *name, u32 index = 0)
    {
        NAEDebugInfo info{};
        info.moduleType = module;
        info.reserved = index;
        info.cmdName = name;
        info.context = this;
        info.output = &OutputRecorder::Take;
        return info;
    }
    std::vector<Output> lines;

private:
    static void Take(const char *text, u32 flag, void *context)
    {
        static_cast<OutputRecorder *>(context)->lines.push_back(Output{text, flag});
    }
};

TEST(NaeDebugTest, RunsANamedCommandOfAModule)
{
    audmdouble::SetReady(true);
    struct Case {
        const char *name;
        u32 module;
        const char *cmd;
        u32 index;
        i32 result;
        std::string output;  // "" for none
    };
    const std::string notFound = NAE_DEBUG_NOT_FOUND_TEXT;
    const std::vector<Case> cases = {
        {"module 3 has no table", 3, "GetVersion", 0, 0, notFound},
        {"module 0 has no table", 0, "GetVersion", 0, 0, notFound},
        {"module 8", 8, "GetVersion", 0, NAE_DEBUG_REFUSED, ""},
        {"module far beyond", 0xFFFFFFFFu, "GetVersion", 0, NAE_DEBUG_REFUSED, ""},
        {"master command not linked here", 5, "GetSysCfgInfo", 0, 0, notFound},
        {"slave command not linked here", 6, "ver", 0, 0, notFound},
        {"unknown name", 6, "NoSuchCommand", 0, 0, notFound},
        {"name case matters", 5, "getsyscfginfo", 0, 0, notFound},
        {"no name", 5, nullptr, 0, 0, notFound},
        {"index within the table", 7, "CheckUpChannel", 7, 0, notFound},
        {"index at the count", 7, "CheckUpChannel", 8, 0, notFound},
    };
    for (const Case &c : cases) {
        OutputRecorder out;
        NAEDebugInfo info = out.Request(c.module, c.cmd, c.index);
        EXPECT_EQ(c.result, NAEDebug(&info)) << c.name;
        if (c.output.empty()) {
            EXPECT_TRUE(out.lines.empty()) << c.name;
        } else {
            ASSERT_EQ(1u, out.lines.size()) << c.name;
            EXPECT_EQ(c.output, out.lines[0].text) << c.name;
            EXPECT_EQ(1u, out.lines[0].flag) << c.name;
        }
    }
}

TEST(NaeDebugTest, Refusals)
{
    LogRecorder log;
    EXPECT_EQ(NAE_DEBUG_REFUSED, NAEDebug(nullptr));
    OutputRecorder out;
    NAEDebugInfo info = out.Request(5, "GetSysCfgInfo");
    info.output = nullptr;
    EXPECT_EQ(NAE_DEBUG_REFUSED, NAEDebug(&info));
    EXPECT_EQ(1u, log.Matching("NAEDebug debug list with count: 8, not match with type: 5").size());

    audmdouble::SetReady(false);
    info = out.Request(5, "GetSysCfgInfo");
    EXPECT_EQ(NAE_DEBUG_REFUSED, NAEDebug(&info));
    EXPECT_TRUE(out.lines.empty());
    EXPECT_EQ(1u, log.Matching("NAEDebug wait for ready failed").size());
    audmdouble::SetReady(true);
}

// The output callback lives only while NAEDebug runs.
TEST(NaeDebugTest, OutputOnlyDuringTheRequest)
{
    LogRecorder log;
    OutputRecorder out;
    NAEDebugInfo info = out.Request(1, "GetVersion");
    EXPECT_EQ(0, NAEDebug(&info));
    EXPECT_EQ(1u, out.lines.size());
    AudioDebugSend(1, 2, "late line\r\n", 11);
    EXPECT_EQ(1u, out.lines.size());
    EXPECT_EQ(1u, log.Matching("NAEOnDebug null callback").size());
}

TEST(NaeDebugTest, ModuleListAndTables)
{
    EXPECT_EQ(nullptr, AudEngineGetDebugList(nullptr));
    u32 count = 0;
    const NAEDebugGetCommands *list = AudEngineGetDebugList(&count);
    ASSERT_NE(nullptr, list);
    ASSERT_EQ(NAE_DEBUG_MODULE_NUM, count);
    const u32 expected[NAE_DEBUG_MODULE_NUM] = {0, 5, 4, 0, 0, 13, 76, 8};
    for (u32 module = 0; module < count; module++) {
        if (expected[module] == 0) {
            EXPECT_EQ(nullptr, list[module]) << module;
            continue;
        }
        ASSERT_NE(nullptr, list[module]) << module;
        const NAEDebugCmd *table = nullptr;
        u32 n = 0;
        ASSERT_EQ(0, list[module](&table, &n)) << module;
        ASSERT_EQ(expected[module], n) << module;
        EXPECT_EQ(-1, list[module](nullptr, &n)) << module;
        EXPECT_EQ(-1, list[module](&table, nullptr)) << module;
        // every listed command is found by name; without its unit linked
        // it answers as an unknown command
        for (u32 i = 0; i < n; i++) {
            OutputRecorder out;
            NAEDebugInfo info = out.Request(module, table[i].name);
            EXPECT_EQ(0, NAEDebug(&info)) << table[i].name;
            ASSERT_EQ(1u, out.lines.size()) << table[i].name;
            EXPECT_EQ(NAE_DEBUG_NOT_FOUND_TEXT, out.lines[0].text) << table[i].name;
        }
    }
    const NAEDebugCmd *table = nullptr;
    u32 n = 99;
    EXPECT_EQ(0, AudsDebugTestGetCommands(&table, &n));
    EXPECT_EQ(0u, n);
    EXPECT_EQ(-1, AudsDebugTestGetCommands(nullptr, &n));
    for (u32 module = 0; module < count; module++) {
        EXPECT_NE(list[module], &AudsDebugTestGetCommands) << module;
    }
}

struct ReadCall {
    void *context;
    u32 type;
    u32 streamIndex;
    const void *data;
    u32 length;
};
std::mutex g_readMutex;
std::vector<ReadCall> g_reads;
std::atomic<int> g_writes{0};
std::atomic<int> g_torn{0};

i32 RecordRead(void *context, u32 type, u32 streamIndex, const void *data, u32 length)
{
    std::lock_guard<std::mutex> lock(g_readMutex);
    g_reads.push_back(ReadCall{context, type, streamIndex, data, length});
    return 5;
}

void CountWrite(void *context)
{
    if (context == &g_writes) {
        g_writes.fetch_add(1);
    }
}

int g_contextA;
int g_contextB;
i32 ReadA(void *context, u32, u32, const void *, u32)
{
    if (context != &g_contextA) {
        g_torn.fetch_add(1);
    }
    return 0;
}
i32 ReadB(void *context, u32, u32, const void *, u32)
{
    if (context != &g_contextB) {
        g_torn.fetch_add(1);
    }
    return 0;
}

TEST(NaeStreamCallbackTest, RegisteredCallbacksAreCalled)
{
    {
        std::lock_guard<std::mutex> lock(g_readMutex);
        g_reads.clear();
    }
    g_writes.store(0);
    EXPECT_EQ(0, NAESetStreamReadCallback(nullptr, nullptr));
    EXPECT_EQ(0, NAESetStreamWriteCallback(nullptr, nullptr));
    EXPECT_EQ(-1, NAEOnStramReadCallback(1, 2, "x", 1));
    NAEOnStramWriteCallback();

    int context = 0;
    const char packet[] = "rtp packet";
    EXPECT_EQ(0, NAESetStreamReadCallback(RecordRead, &context));
    EXPECT_EQ(0, NAEOnStramReadCallback(NAE_STREAM_RTP, 4, packet, sizeof(packet)));
    {
        std::lock_guard<std::mutex> lock(g_readMutex);
        ASSERT_EQ(1u, g_reads.size());
        EXPECT_EQ(&context, g_reads[0].context);
        EXPECT_EQ(NAE_STREAM_RTP, g_reads[0].type);
        EXPECT_EQ(4u, g_reads[0].streamIndex);
        EXPECT_EQ(packet, g_reads[0].data);
        EXPECT_EQ(sizeof(packet), g_reads[0].length);
    }
    EXPECT_EQ(0, NAESetStreamWriteCallback(CountWrite, &g_writes));
    NAEOnStramWriteCallback();
    EXPECT_EQ(1, g_writes.load());
    EXPECT_EQ(0, NAESetStreamReadCallback(nullptr, nullptr));
    EXPECT_EQ(0, NAESetStreamWriteCallback(nullptr, nullptr));
    EXPECT_EQ(-1, NAEOnStramReadCallback(1, 2, "x", 1));
}

// A callback always comes with its own context while another thread
// registers.
TEST(NaeStreamCallbackTest, NeverTornWhileReplaced)
{
    g_torn.store(0);
    std::atomic<bool> stop{false};
    std::thread registrar([&] {
        for (int i = 0; i < 20000; i++) {
            if (i % 2 == 0) {
                (void)NAESetStreamReadCallback(ReadA, &g_contextA);
            } else {
                (void)NAESetStreamReadCallback(ReadB, &g_contextB);
            }
        }
        stop.store(true);
    });
    int calls = 0;
    while (!stop.load()) {
        (void)NAEOnStramReadCallback(0, 0, nullptr, 0);
        calls++;
    }
    registrar.join();
    EXPECT_EQ(0, g_torn.load());
    EXPECT_GT(calls, 0);
    EXPECT_EQ(0, NAESetStreamReadCallback(nullptr, nullptr));
}

TEST(NaeGavletTest, ThereIsNoDiagnosticsServiceToReportTo)
{
    EXPECT_EQ(-1, AudReportErrorToGavlet());
}

}  // namespace

namespace {

AudSshDebugCmd DebugCmd(u32 module, const std::string &name, std::vector<std::string> args, i32 argc)
{
    AudSshDebugCmd cmd{};
    cmd.moduleType = module;
    memcpy(cmd.name, name.data(), std::min(name.size(), sizeof(cmd.name)));
    for (size_t i = 0; i < args.size() && i < AUD_SSH_DEBUG_ARG_NUM; i++) {
        memcpy(cmd.args[i], args[i].data(), std::min(args[i].size(), sizeof(cmd.args[i])));
    }
    cmd.argc = argc;
    return cmd;
}

}  // namespace

// A command record carried by a message runs the table's handler, on the
// receiving task's thread, with every field cut to its size.
TEST(NaeDebugTest, MessagePathRunsTheCommandOfTheRecord)
{
    EXPECT_EQ(0u, AudDbgTaskEntry());
    EXPECT_EQ(1u, AudDbgMsgHandler(nullptr));
    audmsgtest::InEngineProcess([] {
        std::mutex mutex;
        std::vector<u32> results;
        EngineTask dbg("AUDDBG", 0, true, [&](TagMsgBlock *block, const Got &) {
            const u32 ret = AudDbgMsgHandler(block);
            std::lock_guard<std::mutex> lock(mutex);
            results.push_back(ret);
        });
        struct Case {
            const char *name;
            u32 from;
            AudSshDebugCmd cmd;
            size_t length;                  // of the data sent
            std::vector<std::string> call;  // the handler's arguments; {"-"} for no call
            std::string line;               // a line on standard output, "" for none
        };
        const std::string full(40, 'G');
        const std::string longArg = "1234567890123456789X";
        const std::vector<Case> cases = {
            {"runs with its arguments", AUD_TASK_AUDCTRL, DebugCmd(7, "GetMicStatus", {"1", "abc"}, 2),
             sizeof(AudSshDebugCmd), {"1", "abc"}, "AudSshGetDebugInfo Get Cmd = GetMicStatus index = 6 ret = 0"},
            {"an argument is cut to its field", AUD_TASK_AUDCTRL, DebugCmd(7, "GetMicStatus", {longArg}, 1),
             sizeof(AudSshDebugCmd), {"1234567890123456789"}, "szCommand = GetMicStatus"},
            {"ten arguments", AUD_TASK_AUDCTRL, DebugCmd(7, "GetMicStatus", std::vector<std::string>(10, "7"), 10),
             sizeof(AudSshDebugCmd), std::vector<std::string>(10, "7"), "index = 6 ret = 0"},
            {"eleven arguments", AUD_TASK_AUDCTRL, DebugCmd(7, "GetMicStatus", {}, 11), sizeof(AudSshDebugCmd),
             {"-"}, "argc[11] out of 0..10"},
            {"a negative count", AUD_TASK_AUDCTRL, DebugCmd(7, "GetMicStatus", {}, -1), sizeof(AudSshDebugCmd),
             {"-"}, "argc[-1] out of 0..10"},
            {"a name filling its field", AUD_TASK_AUDCTRL, DebugCmd(7, full, {}, 0), sizeof(AudSshDebugCmd), {"-"},
             "not found in module[7]"},
            {"an empty slot", AUD_TASK_AUDCTRL, DebugCmd(3, "GetMicStatus", {}, 0), sizeof(AudSshDebugCmd), {"-"},
             "module[3] has no command table"},
            {"beyond the list", AUD_TASK_AUDCTRL, DebugCmd(8, "GetMicStatus", {}, 0), sizeof(AudSshDebugCmd), {"-"},
             "module[8] has no command table"},
            {"a short record", AUD_TASK_AUDCTRL, DebugCmd(7, "GetMicStatus", {}, 0), sizeof(AudSshDebugCmd) - 1,
             {"-"}, ""},
            {"a long record", AUD_TASK_AUDCTRL, DebugCmd(7, "GetMicStatus", {}, 0), sizeof(AudSshDebugCmd) + 1,
             {"-"}, ""},
            {"another sender", AUD_TASK_AUDAI, DebugCmd(7, "GetMicStatus", {}, 0), sizeof(AudSshDebugCmd), {"-"},
             "error msg. udwTaskID[4] uwMsgID[2900]."},
        };
        size_t sent = 0;
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            {
                std::lock_guard<std::mutex> lock(g_micMutex);
                g_micCalls.clear();
            }
            testing::internal::CaptureStdout();
            std::string data(reinterpret_cast<const char *>(&c.cmd), std::min(c.length, sizeof(c.cmd)));
            data.resize(c.length, '\0');
            AudioMsg msg = audmsgtest::WithData(2900, data);
            ASSERT_EQ(0u, AudsTransferMsg(c.from, AUD_TASK_AUDDBG, &msg, 1));
            ++sent;
            // the handler has returned once its result is in
            ASSERT_TRUE(nuvi::testing::WaitFor([&] {
                std::lock_guard<std::mutex> lock(mutex);
                return results.size() == sent;
            }));
            const std::string out = testing::internal::GetCapturedStdout();
            std::vector<std::vector<std::string>> calls;
            {
                std::lock_guard<std::mutex> lock(g_micMutex);
                calls = g_micCalls;
            }
            if (c.call == std::vector<std::string>{"-"}) {
                EXPECT_TRUE(calls.empty());
            } else {
                EXPECT_EQ(std::vector<std::vector<std::string>>{c.call}, calls);
            }
            if (c.line.empty()) {
                EXPECT_EQ("", out);
            } else {
                EXPECT_NE(std::string::npos, out.find(c.line)) << out;
            }
        }
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ(std::vector<u32>(cases.size(), 0u), results);
    });
}
