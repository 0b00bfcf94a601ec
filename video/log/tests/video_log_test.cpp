// Video trace library: level, trace lines, the trace-level command, the ssh
// forwarders and the private logs.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "jvqv_trace.h"
#include "nuvi_testing.h"
#include "nuvi_testing_services.h"
#include "om_log_client.h"

namespace {

using nuvi::testing::BuildLibDir;
using nuvi::testing::ExpectChildPasses;
using nuvi::testing::ReadFile;
using nuvi::testing::TempDir;
using nuvi::testing::Count;

const char kSshLibrary[] = "libnuvi_om_ssh_client.so";
const char kUsage[] = "example:\njvqv trace error|warning|info|debug|all|off\n";
// Matches what JVQV_GetLogTimeAndTid builds: the constant 0 padded to five places, then a month
// from 01 to 12, which would catch a month left counting from 0.
const std::regex kPrefix(R"(    0 (0[1-9]|1[0-2])-\d\d \d\d:\d\d:\d\d\.\d\d\d)");

std::string Repeat(char c, size_t n) { return std::string(n, c); }

TEST(VideoTraceLevel, StartsOffAndIsSharedAcrossThreads)
{
    // Holds only while no earlier test in this process has left another level behind, which is why
    // the tests that change the shared level put it back to off.
    EXPECT_EQ(JVQV_TRACE_OFF, JVQV_GetVideoTracLevel());
    std::vector<std::thread> threads;
    for (u32 t = 0; t < 4; t++) {
        threads.emplace_back([t] {
            for (int i = 0; i < 1000; i++) {
                JVQV_SetVideoTracLevel(t + 1);
                u32 seen = JVQV_GetVideoTracLevel();
                // Another thread may set its own level between the two calls, so the test can ask
                // only for one of the four values written, not for this thread's own.
                EXPECT_TRUE(seen >= 1 && seen <= 4) << seen;
            }
        });
    }
    for (auto &t : threads) {
        t.join();
    }
    JVQV_SetVideoTracLevel(JVQV_TRACE_DEBUG);
    // With the writers joined the exact value can be checked.
    EXPECT_EQ(JVQV_TRACE_DEBUG, JVQV_GetVideoTracLevel());
    JVQV_SetVideoTracLevel(JVQV_TRACE_OFF);
}

TEST(VideoTraceTime, PrefixAndTimeStampHaveTheirFixedShape)
{
    char buf[64];
    JVQV_GetLogTimeAndTid(buf, sizeof(buf));
    EXPECT_TRUE(std::regex_match(buf, kPrefix)) << buf;
    JVQV_GetLogTime(buf, sizeof(buf));
    EXPECT_TRUE(std::regex_match(buf, std::regex(R"((0[1-9]|1[0-2])-\d\d \d\d:\d\d:\d\d\.\d\d\d)"))) << buf;

    // too small for the whole text: empty, nothing written past len
    for (u32 len : {1u, 5u, 12u}) {
        SCOPED_TRACE(len);
        memset(buf, 'x', sizeof(buf));
        JVQV_GetLogTimeAndTid(buf, len);
        EXPECT_EQ('\0', buf[0]);
        // The byte just behind the allowed length must keep its fill, which shows that neither the
        // clearing nor the formatting went past len.
        EXPECT_EQ('x', buf[len]);
        memset(buf, 'x', sizeof(buf));
        JVQV_GetLogTime(buf, len);
        EXPECT_EQ('\0', buf[0]);
        EXPECT_EQ('x', buf[len]);
    }
    // A null buffer is accepted and ignored; returning at all is the check.
    JVQV_GetLogTimeAndTid(nullptr, 64);
    JVQV_GetLogTime(nullptr, 64);
}

TEST(VideoTracePrint, PrintsOneLineOfOneTo255Characters)
{
    struct Case {
        std::string text;
        bool printed;
    };
    // 255 and 256 sit on both sides of the limit set by the 256-byte text buffer and its
    // terminator.
    const Case cases[] = {{"hello", true}, {Repeat('a', 255), true}, {Repeat('b', 256), false}, {"", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.size());
        ::testing::internal::CaptureStdout();
        JVQV_Print("VDM", "%s", c.text.c_str());
        // printf may still hold the line in its buffer, so it is flushed before the capture ends.
        fflush(stdout);
        std::string out = ::testing::internal::GetCapturedStdout();
        if (!c.printed) {
            EXPECT_EQ("", out);
            continue;
        }
        std::smatch m;
        // The name and the 424 are constants in JVQV_Print, so they can be matched literally. The
        // two groups pick out the prefix and the text.
        ASSERT_TRUE(std::regex_match(out, m, std::regex(R"(\[([^\]]*)\] <VDM><JVQV_Print><424>: (a*|hello)\n)")))
            << out;
        EXPECT_TRUE(std::regex_match(m[1].str(), kPrefix)) << m[1];
        EXPECT_EQ(c.text, m[2].str());
    }
}

TEST(VideoTraceSlots, SlotsOutsideZeroToThreeAreRefused)
{
    // The null name is refused before the log service is asked, so the test needs no server.
    EXPECT_EQ(1u, NuviVideoPrivateLogInit(nullptr, 0));
    ::testing::internal::CaptureStdout();
    // JVQV_LOG_SLOTS is the first index past the end.
    EXPECT_EQ(1u, NuviVideoPrivateLogInit("Video.log", JVQV_LOG_SLOTS));
    (void)::testing::internal::GetCapturedStdout();
    // Valid indexes give 0 too, as no log exists in this process: the tests that make logs do so
    // in child processes.
    for (i32 index : {-1, 0, 1, 3, 4, 1000}) {
        EXPECT_EQ(0u, NuviVideoGetPrivateLogId(index)) << index;
    }
}

// ---- a copy of the library in a folder of its own ----

template <typename F>
void Bind(void *handle, const char *name, F &fn)
{
    fn = reinterpret_cast<F>(dlsym(handle, name));
    // A failed ASSERT leaves just this function. Load goes on to the next name, and the
    // ASSERT_NO_FATAL_FAILURE around Load then ends the test.
    ASSERT_NE(nullptr, reinterpret_cast<void *>(fn)) << name;
}

// The copy has its own level, slots and ssh table. With withClient, the
// recording client lies beside it. Copies stay loaded.
class CopiedTrace : public ::testing::Test {
protected:
    // Builds the folder, opens the copy and binds its exports. It does not load the client into
    // the library; that waits for initSsh, so a test can look at the state before it.
    void Load(bool withClient)
    {
        namespace fs = std::filesystem;
        const std::string lib = BuildLibDir();
        // A separate file at another path makes the loader map a second instance with statics of
        // its own, instead of returning the one linked into the test.
        fs::copy_file(lib + "/libnuvi_video_log.so", dir_.file("libnuvi_video_log.so"));
        if (withClient) {
            // The recording client carries the real client's file name, since the library looks
            // for exactly that name beside itself.
            fs::copy_file(lib + "/video_log_test/" + kSshLibrary, dir_.file(kSshLibrary));
            // Opened from the same path the library will use, so both share one instance and the
            // test can read the calls that the library caused.
            client_ = dlopen(dir_.file(kSshLibrary).c_str(), RTLD_NOW | RTLD_LOCAL);
            ASSERT_NE(nullptr, client_) << dlerror();
            Bind(client_, "TestSshCount", count_);
            Bind(client_, "TestSshCall", call_);
            Bind(client_, "TestSshReset", reset_);
        }
        void *log = dlopen(dir_.file("libnuvi_video_log.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(nullptr, log) << dlerror();
        Bind(log, "JVQV_Trace", trace);
        Bind(log, "JVQV_GetVideoTracLevel", getLevel);
        Bind(log, "JVQV_SetVideoTracLevel", setLevel);
        Bind(log, "JVQVSetTraceLevel", command);
        Bind(log, "NuviVideoLogInitSshFuns", initSsh);
        Bind(log, "NuviVideoLogSshInit", sshInit);
        Bind(log, "NuviVideoLogSshRegisterCmd", sshRegister);
        Bind(log, "NuviVideoLogSshSend", sshSend);
        Bind(log, "NuviVideoLogSshTracePrintf", sshPrintf);
        Bind(log, "NuviVideoLogSshTraceSwitch", sshSwitch);
        Bind(log, "PrintNuviVideoInitTime", initTime);
        Bind(log, "NuviVideoPrivateLogInit", logInit);
        Bind(log, "NuviVideoGetPrivateLogId", logId);
        // Proves the symbols came from the copy. If they resolved to the linked library, the tests
        // would change the level and slots shared by the whole process.
        ASSERT_NE(reinterpret_cast<void *>(trace), reinterpret_cast<void *>(&JVQV_Trace));
    }

    // Calls the client saw since the last look, then forgets them.
    std::vector<std::string> Calls()
    {
        std::vector<std::string> out;
        // Without a client there is no recorder to ask, and an empty list is the right answer.
        if (count_ == nullptr) {
            return out;
        }
        char buf[4096];
        for (u32 i = 0; i < count_(); i++) {
            call_(i, buf, sizeof(buf));
            out.emplace_back(buf);
        }
        // Forgetting the calls lets each check compare against exactly what happened since the one
        // before.
        reset_();
        return out;
    }

    // Declared from the header's prototypes, so a changed signature carries over to the pointers
    // bound by name, where the loader itself checks no types.
    decltype(&JVQV_Trace) trace = nullptr;
    decltype(&JVQV_GetVideoTracLevel) getLevel = nullptr;
    decltype(&JVQV_SetVideoTracLevel) setLevel = nullptr;
    decltype(&JVQVSetTraceLevel) command = nullptr;
    decltype(&NuviVideoLogInitSshFuns) initSsh = nullptr;
    decltype(&NuviVideoLogSshInit) sshInit = nullptr;
    decltype(&NuviVideoLogSshRegisterCmd) sshRegister = nullptr;
    decltype(&NuviVideoLogSshSend) sshSend = nullptr;
    decltype(&NuviVideoLogSshTracePrintf) sshPrintf = nullptr;
    decltype(&NuviVideoLogSshTraceSwitch) sshSwitch = nullptr;
    decltype(&PrintNuviVideoInitTime) initTime = nullptr;
    decltype(&NuviVideoPrivateLogInit) logInit = nullptr;
    decltype(&NuviVideoGetPrivateLogId) logId = nullptr;

private:
    TempDir dir_;
    void *client_ = nullptr;
    u32 (*count_)() = nullptr;
    void (*call_)(u32, char *, u32) = nullptr;
    void (*reset_)() = nullptr;
};

class TraceWithClient : public CopiedTrace {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(Load(true));
        // The recording client answers 7, so 0 here shows that the library has not loaded it
        // although it already lies in the folder.
        EXPECT_EQ(0u, sshInit("VIDEO", 2));  // nothing loaded yet
        initSsh();
        // Throws away whatever was recorded during set-up, so each test starts with an empty list.
        Calls();
    }
};

TEST_F(TraceWithClient, MessagesPassByLevelWithTheirLevelsLineFormat)
{
    // tag is the level word expected in the line.
    struct Case {
        u32 current;
        u32 level;
        const char *tag;  // null: dropped
    };
    // The rows at the edges: level 5 passes at current 0, level 6 exceeds current 5, and level 7
    // passes the comparison at the highest current level but has no line layout. Level 0 has no
    // layout either.
    const Case cases[] = {
        {0, 1, nullptr},  {0, 5, "Any"},      {3, 4, nullptr}, {3, 3, "Info"},  {3, 1, "Error"},
        {2, 2, "Warn"},   {4, 4, "Debug"},    {5, 4, "Debug"}, {4, 0, nullptr}, {5, 6, nullptr},
        {0, 0, nullptr},  {0xffffffffu, 7, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "current " << c.current << " level " << c.level);
        trace(c.current, c.level, "JVQV", "OpenVi", 77, "port %u open", 10u);
        std::vector<std::string> calls = Calls();
        if (c.tag == nullptr) {
            // calls[0] is evaluated only when the check fails, and then the list has an entry.
            EXPECT_TRUE(calls.empty()) << calls[0];
            continue;
        }
        ASSERT_EQ(1u, calls.size());
        std::smatch m;
        // The recorded "%s" in front shows that the client gets the finished line as an argument
        // and not as a format.
        ASSERT_TRUE(std::regex_match(calls[0], m,
                                     std::regex(R"(TracePrintf %s\|\[([^\]]*)\] (\w+): <JVQV><OpenVi><77>: port 10 open)")))
            << calls[0];
        EXPECT_TRUE(std::regex_match(m[1].str(), kPrefix)) << m[1];
        EXPECT_EQ(c.tag, m[2].str());
    }
}

TEST_F(TraceWithClient, TextsOfOneTo255CharactersPass)
{
    struct Case {
        size_t length;
        bool passed;
    };
    // Besides the limit itself, 1000 stands for texts far beyond it and 0 for the empty text,
    // which is dropped as well.
    for (const Case &c : {Case{1, true}, Case{255, true}, Case{256, false}, Case{1000, false}, Case{0, false}}) {
        SCOPED_TRACE(c.length);
        std::string text = Repeat('z', c.length);
        trace(JVQV_TRACE_ANY, JVQV_TRACE_ERROR, "JVQV", "F", 1, "%s", text.c_str());
        std::vector<std::string> calls = Calls();
        ASSERT_EQ(c.passed ? 1u : 0u, calls.size());
        if (c.passed) {
            EXPECT_NE(std::string::npos, calls[0].find("<JVQV><F><1>: " + text));
            // The text must be the very end of the call, so neither a lost character nor an added
            // newline goes unnoticed.
            EXPECT_EQ(calls[0].size() - text.size(), calls[0].rfind(text));
        }
    }
    // A null format drops the line even though the level would let it pass.
    trace(JVQV_TRACE_ANY, JVQV_TRACE_ERROR, "JVQV", "F", 1, nullptr);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(TraceWithClient, TraceLevelCommandSetsTheLevelAndAnswersTheShell)
{
    struct Case {
        std::vector<const char *> words;
        u32 level;  // expected afterwards; the level before is 2
        const char *reply;
    };
    // A refused command must leave level 2 in place. The "Warning" row also ends at 2, so there
    // the reply is what shows that the word was taken.
    const Case cases[] = {
        {{"Debug"}, 4, "jvqv debug trace on\n"},
        {{"dEbUg"}, 4, "jvqv debug trace on\n"},
        {{"DEBUG"}, 4, "jvqv debug trace on\n"},
        {{"error"}, 1, "jvqv error trace on\n"},
        {{"Warning"}, 2, "jvqv warning trace on\n"},
        {{"info"}, 3, "jvqv info trace on\n"},
        {{"ALL"}, 5, "jvqv all trace on\n"},
        {{"off"}, 0, "jvqv trace off\n"},
        {{"verbose"}, 2, kUsage},
        {{"debugs"}, 2, kUsage},
        {{""}, 2, kUsage},
        {{"debug", "info"}, 2, kUsage},
        {{}, 2, kUsage},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.words.empty() ? std::string("(none)") : std::string(c.words[0]) + " x" +
                                                                   std::to_string(c.words.size()));
        // Set anew for each row, as the row before may have changed it.
        setLevel(JVQV_TRACE_WARNING);
        std::vector<char *> argv;
        for (const char *w : c.words) {
            argv.push_back(const_cast<char *>(w));
        }
        // The closing null also keeps data() from being null for the row without words. That row
        // therefore tests argc 0, not the null argv tried after the loop.
        argv.push_back(nullptr);
        EXPECT_EQ(0u, command(static_cast<u32>(c.words.size()), argv.data(), 21, 34));
        EXPECT_EQ(c.level, getLevel());
        std::vector<std::string> calls = Calls();
        ASSERT_EQ(1u, calls.size());
        // The length is that of the text without its terminator: "jvqv trace off" and its newline
        // make 15. The two ids must come through unchanged and in order.
        EXPECT_EQ("Send 21 34 " + std::to_string(strlen(c.reply)) + " " + c.reply, calls[0]);
    }

    setLevel(JVQV_TRACE_INFO);
    // With a null argv the command fails, keeps the level and sends nothing to the shell.
    EXPECT_EQ(1u, command(1, nullptr, 21, 34));
    EXPECT_EQ(JVQV_TRACE_INFO, getLevel());
    EXPECT_TRUE(Calls().empty());
    setLevel(JVQV_TRACE_OFF);
}

TEST_F(TraceWithClient, ForwardersHandTheClientItsArguments)
{
    // 7 is the recording client's own answer, handed back unchanged.
    EXPECT_EQ(7u, sshInit("VIDEO", 2));
    int table = 0;
    char record[756] = {};
    // The flag is wider than 16 bits on purpose, to show in the expected call that its upper part
    // is cut off.
    EXPECT_EQ(0u, sshRegister(&table, record, 3, 0x12345));
    // The length decides, not the terminator: just "hello" of the longer text arrives.
    sshSend(5, 6, "hello there", 5);
    sshSend(5, 6, "never", -1);
    // Length 0 is a valid call and reaches the client, unlike the negative one before it.
    sshSend(5, 6, "", 0);
    // With no such export the pointer stays null; the forwarder still returns 0 and no call is
    // recorded.
    EXPECT_EQ(0u, sshSwitch(5, 1));  // the client lacks it
    sshPrintf(nullptr);
    // A format that yields no characters makes no call, just as a null format does.
    sshPrintf("%s", "");
    sshPrintf("%d-%s", 42, "x");
    std::vector<std::string> calls = Calls();
    char registered[128];
    snprintf(registered, sizeof(registered), "RegisterCmd %p %p 3 0x2345", static_cast<void *>(&table),
             static_cast<void *>(record));
    std::vector<std::string> expected = {"Init VIDEO", registered, "Send 5 6 5 hello", "Send 5 6 0 ",
                                         "TracePrintf %s|42-x"};
    // Comparing the whole list checks the order too, and that the refused calls left no entry.
    EXPECT_EQ(expected, calls);

    // one forwarded line holds at most 2047 characters
    std::string big = Repeat('q', 3000);
    // 3000 characters overrun the 2048-byte line buffer, so the line arrives cut, where a trace
    // text over its limit would not arrive at all.
    sshPrintf("%s", big.c_str());
    calls = Calls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ("TracePrintf %s|" + Repeat('q', 2047), calls[0]);
}

TEST_F(TraceWithClient, StartUpTimeIsAnInfoTrace)
{
    // The copy's own level decides here, because PrintNuviVideoInitTime uses the process-wide
    // level and has no level parameter.
    setLevel(JVQV_TRACE_INFO);
    initTime("vdm");
    // Ignored without a line, which is why one call is expected for the two.
    initTime(nullptr);
    std::vector<std::string> calls = Calls();
    ASSERT_EQ(1u, calls.size());
    // The name is padded to ten places, seven spaces before "vdm". Seconds run from 0 to 59, and
    // milliseconds have no leading zeros.
    EXPECT_TRUE(std::regex_search(
        calls[0], std::regex(R"(\] Info: <JVQV><PrintNuviVideoInitTime><317>: NuviVideoInitTimeInfo m:\[       vdm\] )"
                             R"(cur sec:\[([0-5]?\d)\] cur msec:\[\d{1,3}\]$)")))
        << calls[0];
    // Info is 3 and warning is 2, so the same call is now filtered out.
    setLevel(JVQV_TRACE_WARNING);
    initTime("vdm");
    EXPECT_TRUE(Calls().empty());
    setLevel(JVQV_TRACE_OFF);
}

// The client is found only beside the library: the copy alone loads none,
// though a bare name would find the one this process has loaded already.
TEST_F(CopiedTrace, WithoutTheClientBesideItEverythingIsANoOp)
{
    // Loaded first as a bait: a library that searched by bare name would now find this client.
    void *real = dlopen((BuildLibDir() + "/" + kSshLibrary).c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, real) << dlerror();
    // RTLD_NOLOAD returns a handle only for something already loaded, which confirms that the bait
    // works.
    void *byName = dlopen(kSshLibrary, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(nullptr, byName);
    if (byName != nullptr) {
        // A successful RTLD_NOLOAD open also counts as a reference and has to be given back.
        dlclose(byName);
    }
    ASSERT_NO_FATAL_FAILURE(Load(false));
    initSsh();
    const std::string longName = Repeat('n', 17);  // the real client refuses it with 1
    // The real client would answer 1 to this name, so 0 proves that no client was reached.
    EXPECT_EQ(0u, sshInit(longName.c_str(), 2));
    EXPECT_EQ(0u, sshRegister(nullptr, nullptr, 1, 1));
    sshSend(1, 2, "x", 1);
    EXPECT_EQ(0u, sshSwitch(1, 1));
    setLevel(JVQV_TRACE_ANY);
    // Passes the level filter and is fully formatted, then ends at the null client pointer.
    trace(JVQV_TRACE_ANY, JVQV_TRACE_ANY, "JVQV", "F", 1, "nowhere");
    char word[] = "debug";
    char *argv[] = {word, nullptr};
    // The reply has nowhere to go, yet the command still succeeds and sets the level.
    EXPECT_EQ(0u, command(1, argv, 1, 2));
    EXPECT_EQ(JVQV_TRACE_DEBUG, getLevel());
    dlclose(real);
}

// The library in the build's folder loads the real client beside it.
TEST(VideoTraceSsh, TheRealClientIsLoadedFromTheLibraryFolder)
{
    const std::string longName = Repeat('n', 17);
    // Before the load the forwarder answers 0 whatever the name is. This uses the linked library,
    // so no earlier test in this process may have loaded its client.
    EXPECT_EQ(0u, NuviVideoLogSshInit(longName.c_str(), 2));
    NuviVideoLogInitSshFuns();
    // The same name now gives 1, an answer that can only come from the client itself.
    EXPECT_EQ(1u, NuviVideoLogSshInit(longName.c_str(), 2));
    EXPECT_EQ(0u, NuviVideoLogSshInit("VIDEO", 2));
    NuviVideoLogInitSshFuns();  // again: still loaded
    // The second load closed the first handle; a refusal shows that the client still answers
    // afterwards.
    EXPECT_EQ(1u, NuviVideoLogSshInit(longName.c_str(), 2));
    JVQV_TRACE(JVQV_TRACE_ANY, "dropped by the client");
}

// ---- private logs against the real log server ----

const char kClient[] = "VideoLogTest";

// A log server with its own folders, and the ids of the two logs. tmp holds the server's files, so
// the fixture must live as long as the logs are read.
struct LogFixture {
    TempDir tmp;
    u16 video = 0;
    u16 dot = 0;

    // The server must run before JvqvLogInit, which fails without it, and the client must be set
    // up before logs can be made. With createLogs false the slots stay empty, so records are held.
    void Start(bool createLogs = true)
    {
        nuvi::testing::StageConfigFiles(tmp, ReadFile(NUVI_SOURCE_DIR "/config/om/config_default.xml"));
        std::string error;
        ASSERT_TRUE(nuvi::testing::PrepareServiceRoots(tmp, "VIDEO", nullptr, &error)) << error;
        ASSERT_TRUE(nuvi::testing::StartLogServer());
        ASSERT_EQ(0u, JvqvLogInit(kClient));
        if (!createLogs) {
            return;
        }
        ASSERT_EQ(0u, NuviVideoPrivateLogInit("Video.log", JVQV_LOG_SLOT_VIDEO));
        ASSERT_EQ(0u, NuviVideoPrivateLogInit("VideoDot.log", JVQV_LOG_SLOT_DOT));
        video = NuviVideoGetPrivateLogId(JVQV_LOG_SLOT_VIDEO);
        dot = NuviVideoGetPrivateLogId(JVQV_LOG_SLOT_DOT);
    }

    // Text of a log once a fresh marker has reached its file.
    std::string Text(u16 logId, const char *name)
    {
        std::string text;
        // Records reach the file with a delay, so the helper waits for a marker written after them
        // before it returns the text.
        EXPECT_TRUE(nuvi::testing::LogTextOnceWritten(tmp.file("logs"), logId, name, &text))
            << "marker never reached " << name;
        return text;
    }
};

TEST(VideoPrivateLog, LogsAreCreatedInTheirSlotsAndTakeRecords)
{
    // Slot ids, held records and the log client belong to the process. In a child they vanish with
    // it and leave other tests their empty slots.
    ExpectChildPasses([] {
        LogFixture f;
        ASSERT_NO_FATAL_FAILURE(f.Start());
        EXPECT_GE(f.video, NUVI_OM_LOG_NAMED_LOG_MIN_ID);
        EXPECT_GE(f.dot, NUVI_OM_LOG_NAMED_LOG_MIN_ID);
        EXPECT_NE(f.video, f.dot);
        // Slot 2 was given no log and must not pick up an id from its neighbours.
        EXPECT_EQ(0u, NuviVideoGetPrivateLogId(2));

        struct Case {
            std::string name;
            const char *printed;
        };
        // 28 + 4 characters fill the field exactly and are refused by the service; 29 + 4 make 33
        // and fail in the library's own length check.
        const Case cases[] = {
            // 32 characters fill the record's field without a terminator; the log service refuses that
            {Repeat('a', 28) + ".log", "init private log fail, ret = "},
            {Repeat('b', 29) + ".log", "private log memcpy_s fail\n"},
            {"bad/name.log", "init private log fail, ret = "},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            ::testing::internal::CaptureStdout();
            // Slot 3 is otherwise unused here, so the failures cannot disturb the two working
            // logs.
            EXPECT_EQ(1u, NuviVideoPrivateLogInit(c.name.c_str(), 3));
            fflush(stdout);
            std::string out = ::testing::internal::GetCapturedStdout();
            EXPECT_NE(std::string::npos, out.find(c.printed)) << out;
        }
        // A failed creation must not leave an id behind.
        EXPECT_EQ(0u, NuviVideoGetPrivateLogId(3));

        JVQV_LOG(JVQV_LOG_ERROR, "vi port %u lost", 12u);
        std::string text = f.Text(f.video, "Video.log");
        EXPECT_NE(std::string::npos, text.find("vi port 12 lost")) << text;
    });
}

// The engine's tasks log before the private-log thread has made the logs:
// those records are held and reach the file first, in order, when the log is
// made; past the bound a slot counts what it could not hold.
TEST(VideoPrivateLog, RecordsFromBeforeTheLogIsMadeReachItWhenItIs)
{
    ExpectChildPasses([] {
        LogFixture f;
        ASSERT_NO_FATAL_FAILURE(f.Start(false));
        for (u32 i = 0; i < 3; ++i) {
            JVQV_LOG(JVQV_LOG_INFO, "early video record %u", i);
        }
        // Three more than a slot holds, so exactly three must be counted as lost.
        for (u32 i = 0; i < JVQV_LOG_HELD_MAX + 3; ++i) {
            // The full stop ends the number, so a search for "record 1." does not also find
            // "record 10.".
            JVQV_SLOT_LOG(JVQV_LOG_SLOT_DOT, JVQV_LOG_INFO, "early dot record %u.", i);
        }
        ASSERT_EQ(0u, NuviVideoPrivateLogInit("Video.log", JVQV_LOG_SLOT_VIDEO));
        ASSERT_EQ(0u, NuviVideoPrivateLogInit("VideoDot.log", JVQV_LOG_SLOT_DOT));
        // The slot has its id by now, so this record is written directly and must still come after
        // the held ones.
        JVQV_LOG(JVQV_LOG_INFO, "later video record");

        const std::string video = f.Text(NuviVideoGetPrivateLogId(JVQV_LOG_SLOT_VIDEO), "Video.log");
        size_t at = 0;
        for (const char *line :
             {"early video record 0", "early video record 1", "early video record 2", "later video record"}) {
            // Each search starts where the last line was found, so a line that comes too early
            // counts as not found.
            const size_t found = video.find(line, at);
            ASSERT_NE(std::string::npos, found) << line << " (in order)\n" << video;
            at = found;
        }
        // Held records are written once and then dropped from the slot.
        EXPECT_EQ(1u, Count(video, "early video record 0")) << video;

        const std::string dot = f.Text(NuviVideoGetPrivateLogId(JVQV_LOG_SLOT_DOT), "VideoDot.log");
        EXPECT_EQ(JVQV_LOG_HELD_MAX, Count(dot, "early dot record ")) << dot;
        // Numbers start at 0, so JVQV_LOG_HELD_MAX - 1 is the last one that fits. The slot keeps
        // the earliest records and loses the newest.
        EXPECT_EQ(1u, Count(dot, "early dot record " + std::to_string(JVQV_LOG_HELD_MAX - 1) + "."));
        EXPECT_EQ(0u, Count(dot, "early dot record " + std::to_string(JVQV_LOG_HELD_MAX) + "."));
        EXPECT_EQ(1u, Count(dot, "3 records from before the log was made are lost")) << dot;
    });
}

// A forked child makes its own logs: none of what its parent held goes
// into them.
TEST(VideoPrivateLog, AForkedChildWritesNoneOfWhatItsParentHeld)
{
    // The outer child plays the parent, so the record it holds does not stay in the test process
    // for later tests.
    ExpectChildPasses([] {
        // No log has been made here, so the record stays in memory and would pass to the next
        // child if the fork handler did not clear it.
        JVQV_LOG(JVQV_LOG_INFO, "held by the parent");
        ExpectChildPasses([] {
            LogFixture f;
            // Making the logs writes out whatever the slots hold; an uncleared record would reach
            // the file at this point.
            ASSERT_NO_FATAL_FAILURE(f.Start());
            JVQV_LOG(JVQV_LOG_INFO, "the child's own record");
            const std::string video = f.Text(f.video, "Video.log");
            EXPECT_NE(std::string::npos, video.find("the child's own record")) << video;
            EXPECT_EQ(0u, Count(video, "held by the parent")) << video;
        });
    });
}

TEST(VideoPrivateLog, LogInitFailsWithoutTheLogService)
{
    // This child starts no log server, so the log client has nothing to connect to.
    ExpectChildPasses([] {
        ::testing::internal::CaptureStdout();
        u32 rc = JvqvLogInit(kClient);
        fflush(stdout);
        std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(1u, rc);
        // The code after 0x is left open, as just the return value 1 is fixed.
        EXPECT_NE(std::string::npos, out.find("video log init fail, ret = 0x")) << out;
    });
}

TEST(VideoPrivateLog, DotCountersAreWrittenInFullGroupsOfFive)
{
    ExpectChildPasses([] {
        LogFixture f;
        ASSERT_NO_FATAL_FAILURE(f.Start());
        std::vector<u32> counters;
        for (u32 i = 0; i < 12; i++) {
            // Each value is 100 plus its index, so a counter printed under the wrong index shows
            // at once.
            counters.push_back(100 + i);
        }
        struct Case {
            bool absent;
            u32 count;
            std::vector<std::string> lines;  // in order, between the case's markers
        };
        // 7 leaves a remainder of two, 10 divides evenly, and 4 is less than one group, which
        // leaves the begin and end lines alone. A count of 0 and a null pointer are refused alike.
        const Case cases[] = {
            {false, 7,
             {"print Dot begin! bufferlen[7]", "t[  0]=     100 t[  1]=     101 t[  2]=     102 t[  3]=     103 "
                                               "t[  4]=     104",
              "print Dot end!"}},
            {false, 10,
             {"print Dot begin! bufferlen[10]", "t[  0]=     100", "t[  5]=     105 t[  6]=     106 t[  7]=     107 "
                                                                  "t[  8]=     108 t[  9]=     109",
              "print Dot end!"}},
            {false, 4, {"print Dot begin! bufferlen[4]", "print Dot end!"}},
            {false, 0, {"ulSwhvtest is null!"}},
            {true, 5, {"ulSwhvtest is null!"}},
        };
        for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
            // The markers cut the log into one part per case, since similar lines appear in
            // several cases.
            JVQV_SLOT_LOG(JVQV_LOG_SLOT_DOT, JVQV_LOG_INFO, "case %zu begins", i);
            NuviVideoPrintfDot(cases[i].absent ? nullptr : counters.data(), cases[i].count);
        }
        // Closes the last case, which would otherwise have no end to search for.
        JVQV_SLOT_LOG(JVQV_LOG_SLOT_DOT, JVQV_LOG_INFO, "case %zu begins", sizeof(cases) / sizeof(cases[0]));
        std::string text = f.Text(f.dot, "VideoDot.log");
        for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
            SCOPED_TRACE(i);
            size_t from = text.find("case " + std::to_string(i) + " begins");
            size_t to = text.find("case " + std::to_string(i + 1) + " begins");
            ASSERT_NE(std::string::npos, from);
            ASSERT_NE(std::string::npos, to);
            std::string part = text.substr(from, to - from);
            size_t at = 0;
            for (const std::string &line : cases[i].lines) {
                at = part.find(line, at);
                ASSERT_NE(std::string::npos, at) << line << "\n" << part;
            }
            // One line for each full group: 7 gives one, 10 gives two, 4 gives none.
            EXPECT_EQ(cases[i].count >= 5 && !cases[i].absent ? cases[i].count / 5 : 0, Count(part, "t[  0]=") +
                                                                                              Count(part, "t[  5]="))
                << part;
            // Index 10 would start a third group, which none of the counts reaches.
            EXPECT_EQ(0u, Count(part, "t[ 10]=")) << part;
        }
        // One from the zero count and one from the null pointer.
        EXPECT_EQ(2u, Count(text, "ulSwhvtest is null!")) << text;
    });
}

TEST(VideoPrivateLog, TraceLevelCommandLinesReachTheVideoLog)
{
    ExpectChildPasses([] {
        LogFixture f;
        ASSERT_NO_FATAL_FAILURE(f.Start());
        char debug[] = "Debug";
        char other[] = "loud";
        char *one[] = {debug, nullptr};
        char *two[] = {debug, other, nullptr};
        EXPECT_EQ(0u, JVQVSetTraceLevel(1, one, 1, 2));
        // Two words are refused although the first is valid, so the level stays at debug from the
        // call before.
        EXPECT_EQ(0u, JVQVSetTraceLevel(2, two, 1, 2));
        EXPECT_EQ(1u, JVQVSetTraceLevel(1, nullptr, 1, 2));
        EXPECT_EQ(JVQV_TRACE_DEBUG, JVQV_GetVideoTracLevel());
        JVQV_SetVideoTracLevel(JVQV_TRACE_OFF);
        std::string text = f.Text(f.video, "Video.log");
        EXPECT_EQ(1u, Count(text, "Command executed successfully: jvqv trace debug")) << text;
        // The two-word call and the null argv log the same failure line, though they return 0 and
        // 1.
        EXPECT_EQ(2u, Count(text, "Command executed failed: jvqv trace")) << text;
    });
}

// The copy alone, with its own video log: one warning per load attempt.
TEST_F(CopiedTrace, AMissingClientIsLoggedAsAWarning)
{
    ExpectChildPasses([this] {
        LogFixture f;
        // The linked library's slots stay empty; the copy has slots of its own, and its video log
        // is made below through logInit.
        ASSERT_NO_FATAL_FAILURE(f.Start(false));
        ASSERT_NO_FATAL_FAILURE(Load(false));
        ASSERT_EQ(0u, logInit("Video.log", JVQV_LOG_SLOT_VIDEO));
        initSsh();
        std::string text = f.Text(logId(JVQV_LOG_SLOT_VIDEO), "Video.log");
        EXPECT_EQ(1u, Count(text, "Loading SSH failed, ")) << text;
        // The loader's error text names the file it could not open, so the warning tells which
        // library was looked for.
        EXPECT_NE(std::string::npos, text.find(kSshLibrary)) << text;
    });
}

}  // namespace
