// Tests of the log client against a fake log server: the test process takes
// the logical process name "omlog" and registers "omLogTask" and
// "omLogInitTask" itself. The client's state is process-wide, so every case
// runs in a forked child.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdarg.h>
#include <time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "nuvi_testing.h"
#include "nuvi_testing_msg.h"
#include "om_log_client.h"
#include "om_log_force.h"
#include "os_log.h"
#include "os_msg.h"

using nuvi::testing::ExpectChildPasses;
using nuvi::testing::TempDir;
using nuvi::testing::WaitFor;

// The run-time clock of the process, with an offset a test can move forward;
// it stands in for the OS layer's clock so inhibition times can pass.
static std::atomic<u32> g_clockOffset{ 0 };
// Returns milliseconds of the monotonic clock plus the test's offset. The sum is cut to 32 bits,
// so it wraps after about 49.7 days. The default visibility lets the dynamic linker bind calls
// from other modules to this definition.
extern "C" __attribute__((visibility("default"))) u32 OsGetSysRunTime(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<u32>(ts.tv_sec * 1000u + ts.tv_nsec / 1000000u) + g_clockOffset.load();
}

// Counts the bounded formatter's calls made by the calling thread while counting is
// on, then formats as the platform's own does.
static thread_local bool t_countFormats = false;
// Thread-local like the switch above, so formatting done meanwhile by a server loop or a flush
// thread does not change the count of the thread under test.
static thread_local int t_formats = 0;
// Passes every argument through unchanged and reads nothing from the va_list itself, because a
// va_list can be walked only once.
extern "C" __attribute__((visibility("default"))) int vsnprintf_s(char *dest, size_t destMax, size_t count,
                                                                 const char *fmt, va_list ap)
{
    using Fn = int (*)(char *, size_t, size_t, const char *, va_list);
    // RTLD_NEXT looks for the next definition after this one in the search order; a call by plain
    // name would come back here and recurse. The static local is looked up once, even when threads
    // race for the first call.
    static const Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "vsnprintf_s"));
    if (t_countFormats) {
        t_formats++;
    }
    return real(dest, destMax, count, fmt, ap);
}

namespace {

// One received message, copied out of its block so that a test can look at it after the handler
// has returned. The task name tells which of the two server tasks got it. The data string holds
// raw bytes and may contain zeros.
struct Seen {
    std::string task;
    u32 msgId;
    u32 kind;
    std::string data;
};

// How a synchronous request is treated: Normal sends a proper payload, Empty answers at once with
// no bytes, and None leaves the caller to run into its timeout.
enum class Answer { Normal, Empty, None };

// The fake log server: records every message; answers synchronous requests.
struct FakeServer {
    std::mutex m;
    std::vector<Seen> seen;
    // The mutex covers the list of messages, not the answer settings. A test therefore sets these
    // before it makes the request that reads them.
    Answer regAnswer = Answer::Normal;
    Answer createAnswer = Answer::Normal;
    u16 createId = 300;

    // Takes a snapshot under the lock, so callers can walk it while the handler goes on appending.
    // The order is the order of arrival.
    std::vector<Seen> Copy()
    {
        std::lock_guard<std::mutex> lock(m);
        return seen;
    }
    size_t CountId(u32 id)
    {
        size_t n = 0;
        for (const Seen &s : Copy()) {
            n += s.msgId == id ? 1 : 0;
        }
        return n;
    }
    // Keeps only payloads that are exactly one record long, which leaves out messages of another
    // shape. The bytes are copied into a real PlogRecord because string storage promises no
    // alignment for it.
    std::vector<PlogRecord> Records(u32 id)
    {
        std::vector<PlogRecord> out;
        for (const Seen &s : Copy()) {
            if (s.msgId == id && s.data.size() == sizeof(PlogRecord)) {
                PlogRecord r;
                std::memcpy(&r, s.data.data(), sizeof(r));
                out.push_back(r);
            }
        }
        return out;
    }
    // Returns the fill count of each batch message in order of arrival, for example { 400, 400 }.
    std::vector<u32> BatchCounts()
    {
        std::vector<u32> out;
        for (const Seen &s : Copy()) {
            if (s.msgId == PLOG_MSG_RECORD_MODULE_LOG) {
                // A batch message has the full structure size however few records it holds, so the
                // count field alone tells how many slots are used.
                EXPECT_EQ(sizeof(PlogRecordBatch), s.data.size());
                u32 count;
                std::memcpy(&count, s.data.data() + offsetof(PlogRecordBatch, count), sizeof(count));
                out.push_back(count);
            }
        }
        return out;
    }
    // Waits for a debug record with this text (the sentinel that ends a sequence).
    bool WaitText(u32 id, const std::string &text)
    {
        // Each poll takes a new snapshot. Tests write the sentinel last and then check that
        // earlier records are absent, which relies on messages reaching a task in the order they
        // were sent.
        return WaitFor([&] {
            for (const PlogRecord &r : Records(id)) {
                if (text == r.text) {
                    return true;
                }
            }
            return false;
        });
    }
};

// A global because the handler gets only the message block and no context pointer. It is set
// before any server task starts and points to a local of InChild.
FakeServer *g_server = nullptr;

// Runs on the loop threads of both server tasks. The message is recorded before the answer goes
// out, so once a synchronous client call has been answered, the test finds its request in the list
// without waiting.
u32 Handle(TagMsgBlock *b)
{
    FakeServer &s = *g_server;
    {
        std::lock_guard<std::mutex> lock(s.m);
        Seen seen{ b->recvTaskName, b->msgId, b->kind,
                   b->data != nullptr ? std::string(static_cast<const char *>(b->data), b->dataLen) : "" };
        s.seen.push_back(seen);
    }
    // Only synchronous requests have a caller waiting; log records end here.
    if (b->kind != OS_MSG_KIND_SYN_REQ) {
        return 0;
    }
    // Just registration and log creation can be made to fail; other synchronous requests get the
    // normal answer.
    Answer a = b->msgId == PLOG_MSG_REG_MODULE_NAME ? s.regAnswer
             : b->msgId == PLOG_MSG_CREATE_LOG      ? s.createAnswer
                                                    : Answer::Normal;
    if (a == Answer::None) {
        return 0;
    }
    // Unlike no answer, this wakes the caller immediately, with fewer bytes than it needs.
    if (a == Answer::Empty) {
        OsMsgSynSendResp(b, nullptr, 0);
        return 0;
    }
    if (b->msgId == PLOG_MSG_REG_MODULE_NAME) {
        // The one-byte module id that the client must put into its records; the record tests
        // compare moduleId with this 7.
        u8 id = 7;
        OsMsgSynSendResp(b, &id, 1);
    } else if (b->msgId == PLOG_MSG_CREATE_LOG) {
        OsMsgSynSendResp(b, &s.createId, sizeof(s.createId));
    } else {
        // A four-byte zero for the remaining requests. The version test depends on this length.
        u32 status = 0;
        OsMsgSynSendResp(b, &status, sizeof(status));
    }
    return 0;
}

// A registered server task with its loop thread.
struct ServerTask : nuvi::testing::TaskLoop {
    // Both tasks use the same handler and the same FakeServer, so two threads may enter it at
    // once. Tests end a task by letting the object go out of scope.
    explicit ServerTask(const char *name) : TaskLoop(name, Handle) {}
};

// An array rather than a pointer, so sizeof gives the length with the terminator: 25 characters
// plus one is 26.
const char kFile[] = "modules/audio/src/dsp.txt";

// Passes the path length as one byte, terminator included, so kFile must stay below 256 bytes.
// __LINE__ becomes the line where the macro is used.
#define GENERAL(level, type, ...) \
    NuviOmLogGeneralLogRecord((level), (type), kFile, (u8)sizeof(kFile), __LINE__, __VA_ARGS__)

class OmLogClientTest : public ::testing::Test {
protected:
    // Created in the parent for each test; the forked child uses the same directory as its log
    // path.
    TempDir tmp;

    // Runs body in a child that is process "omlog" with both server tasks.
    void InChild(const std::function<void(FakeServer &)> &body, bool withTasks = true)
    {
        ExpectChildPasses([&] {
            // SIGALRM ends the child after 120 seconds, so a hang shows up as a failed test and
            // does not block the run.
            alarm(120);
            ASSERT_EQ(0u, OsSetLogPath(tmp.path().c_str(), static_cast<u32>(tmp.path().size())));
            // The child has to take the server's process name before the tasks are registered,
            // since the client addresses its messages to that process.
            ASSERT_EQ(0u, OsMsgInit(PLOG_SERVER_PROC_NAME));
            // Declared before the tasks and so destroyed after them: the handler uses it for as
            // long as a loop runs.
            FakeServer server;
            g_server = &server;
            // Without the tasks the body decides itself which of them exist and from when, which
            // is how the send failures are produced.
            if (withTasks) {
                ServerTask task(PLOG_SERVER_TASK_NAME);
                ServerTask init(PLOG_SERVER_INIT_TASK_NAME);
                body(server);
            } else {
                body(server);
            }
        });
    }
    // Passes the length without the terminator. A failed ASSERT leaves only this helper; the
    // calling test goes on.
    static void Init(const char *name = "modA")
    {
        ASSERT_EQ(0u, NuviOmLogClientInit(name, static_cast<u32>(std::strlen(name))));
    }
};

// ---- registration ----

TEST_F(OmLogClientTest, InitRefusesBadNamesWith6AndStillSendsRecords)
{
    InChild([](FakeServer &server) {
        const std::string n32(32, 'm');
        const std::string n31(31, 'm');
        // The rows are a null name, an empty one, a length one too small, one too large, a name of
        // 32 characters, and a real name with length 0. The length must match the string exactly.
        struct Case {
            const char *name;
            u32 length;
        } cases[] = { { nullptr, 4 }, { "", 0 }, { "modA", 3 }, { "modA", 5 }, { n32.c_str(), 32 }, { "modA", 0 } };
        for (const Case &c : cases) {
            EXPECT_EQ(NUVI_OM_LOG_INVALID_NAME, NuviOmLogClientInit(c.name, c.length)) << c.length;
        }
        // The names are refused inside the client, before a request is sent.
        EXPECT_EQ(0u, server.CountId(PLOG_MSG_REG_MODULE_NAME));
        GENERAL(3, NUVI_OM_LOG_TYPE_SYSTEM, "after a failed init");
        EXPECT_TRUE(server.WaitText(PLOG_MSG_RECORD_SYSTEM, "after a failed init"));
        // 31 characters is the longest name accepted, and the earlier refusals do not stand in its
        // way.
        EXPECT_EQ(0u, NuviOmLogClientInit(n31.c_str(), 31));
    });
}

TEST_F(OmLogClientTest, RegistrationSendsTheNameToTheInitTask)
{
    InChild([](FakeServer &server) {
        Init("modA");
        auto seen = server.Copy();
        // No wait is needed: registration is synchronous and the handler records before it
        // answers.
        ASSERT_EQ(1u, seen.size());
        EXPECT_EQ(PLOG_SERVER_INIT_TASK_NAME, seen[0].task);
        EXPECT_EQ(PLOG_MSG_REG_MODULE_NAME, seen[0].msgId);
        EXPECT_EQ(OS_MSG_KIND_SYN_REQ, seen[0].kind);
        // The length 5 takes in the literal's terminating zero: the client is given 4 characters
        // but sends the terminator too.
        EXPECT_EQ(std::string("modA", 5), seen[0].data);
        Init("modB");  // a second service of the process registers too
        EXPECT_EQ(2u, server.CountId(PLOG_MSG_REG_MODULE_NAME));
    });
}

TEST_F(OmLogClientTest, EmptyRegistrationAnswerGives30)
{
    InChild([](FakeServer &server) {
        server.regAnswer = Answer::Empty;
        // The answer arrives but lacks the one byte of module id, which gives a different code
        // from a request that failed or timed out.
        EXPECT_EQ(NUVI_OM_LOG_ANSWER_SHORT, NuviOmLogClientInit("modA", 4));
    });
}

TEST_F(OmLogClientTest, RegistrationToAMissingTaskGives29)
{
    InChild(
        [](FakeServer &) {
            ServerTask task(PLOG_SERVER_TASK_NAME);  // no init task: the send fails
            EXPECT_EQ(NUVI_OM_LOG_SEND_FAIL, NuviOmLogClientInit("modA", 4));
        },
        false);
}

TEST_F(OmLogClientTest, RegistrationWithoutAnswerTimesOutWith29)
{
    InChild([](FakeServer &server) {
        server.regAnswer = Answer::None;
        EXPECT_EQ(NUVI_OM_LOG_SEND_FAIL, NuviOmLogClientInit("modA", 4));  // after the 10 s wait
        // The request went out once; a timeout does not make the client send it again.
        EXPECT_EQ(1u, server.CountId(PLOG_MSG_REG_MODULE_NAME));
    });
}

TEST_F(OmLogClientTest, WithoutInitRecordsAreDroppedAndCallsFail)
{
    InChild([](FakeServer &server) {
        GENERAL(3, NUVI_OM_LOG_TYPE_SYSTEM, "dropped");
        u16 id = 1;
        // These values pass the parameter check elsewhere, so the error below comes from the
        // missing init and not from the configuration.
        PlogNamedLogConfig cfg{ 256, 3, 1048576, "PontivarSdk.log" };
        EXPECT_EQ(NUVI_OM_LOG_ERR, NuviOmLogCreateLog(&cfg, &id));
        EXPECT_EQ(NUVI_OM_LOG_ERR, NuviOmLogCacheToFile());
        EXPECT_EQ(NUVI_OM_LOG_NOT_SUPPORT, NuviOmLogDelAllLog());
        Init();
        // Unregistering brings back the state before init, in which records are dropped.
        NuviOmLogClientUnInit();
        GENERAL(3, NUVI_OM_LOG_TYPE_SYSTEM, "dropped too");
        EXPECT_EQ(1u, server.Copy().size());  // only the registration
    });
}

// ---- records ----

TEST_F(OmLogClientTest, GeneralRecordsCarryTheirFieldsAndIds)
{
    InChild([](FakeServer &server) {
        Init();
        // Types 0 to 3 are the fixed logs. Their message ids follow one another, so type 2 arrives
        // as PLOG_MSG_RECORD_OPER + 2.
        for (u16 type = 0; type <= 3; type++) {
            NuviOmLogGeneralLogRecord(2, type, kFile, (u8)sizeof(kFile), 40 + type, "text %u", (unsigned)type);
        }
        // Five messages: the registration and one record for each of the four types.
        ASSERT_TRUE(WaitFor([&] { return server.Copy().size() == 5; }));
        for (u16 type = 0; type <= 3; type++) {
            auto recs = server.Records(PLOG_MSG_RECORD_OPER + type);
            ASSERT_EQ(1u, recs.size()) << type;
            const PlogRecord &r = recs[0];
            EXPECT_EQ(7u, r.moduleId);  // the id the registration answered
            EXPECT_EQ(2u, r.level);
            EXPECT_EQ(type, r.type);
            EXPECT_EQ(40u + type, r.line);
            EXPECT_STREQ("dsp.txt", r.fileName);
            EXPECT_EQ(std::string("text ") + std::to_string(type), r.text);
            EXPECT_EQ(std::strlen(r.text), r.textLength);
            EXPECT_EQ(static_cast<u32>(getpid()), r.pid);
            EXPECT_NE(0u, r.tid);
            // The time stamp is in seconds since 1970, so any current date passes; a run-time
            // counter that starts at boot would not.
            EXPECT_GT(r.seconds, 1600000000u);
            const u8 *raw = reinterpret_cast<const u8 *>(&r);
            // Bytes 1 to 32 of the record must reach the server as zeros.
            for (size_t i = 1; i < 33; i++) {
                EXPECT_EQ(0u, raw[i]) << i;
            }
        }
    });
}

// The caller's text is formatted once per record, on every path; the record
// still carries it whole.
TEST_F(OmLogClientTest, EachRecordIsFormattedOnce)
{
    InChild([](FakeServer &server) {
        Init();
        // One row for each way to write a record. The literal %% in the first must come out as a
        // single % sign, since the formatted text is not used as a format again.
        struct Case {
            const char *what;
            std::function<void()> write;
            u32 msgId;
            std::string text;
        };
        const Case cases[] = {
            { "general", [] { GENERAL(3, NUVI_OM_LOG_TYPE_SYSTEM, "general %d%%", 42); }, PLOG_MSG_RECORD_SYSTEM,
              "general 42%" },
            { "storm", [] { NuviOmLogStormLogRecord(4, NUVI_OM_LOG_TYPE_DEBUG, kFile, (u8)sizeof(kFile), 5, "storm %s", "x"); },
              PLOG_MSG_RECORD_DEBUG, "storm x" },
            { "named", [] { NuviOmLogModuleLogRecord(3, 300, kFile, (u8)sizeof(kFile), 9, "named %u", 7u); },
              PLOG_MSG_RECORD_MODULE_LOG, "named 7" },
        };
        for (const Case &c : cases) {
            // Reset for each row, and counting is on just around the write, so formatting done by
            // the test itself stays out of the count.
            t_formats = 0;
            t_countFormats = true;
            c.write();
            t_countFormats = false;
            EXPECT_EQ(1, t_formats) << c.what;
        }
        EXPECT_TRUE(server.WaitText(PLOG_MSG_RECORD_SYSTEM, "general 42%"));
        EXPECT_TRUE(server.WaitText(PLOG_MSG_RECORD_DEBUG, "storm x"));
        // the flush thread sends the named record within 3 s
        EXPECT_TRUE(WaitFor([&] { return !server.BatchCounts().empty(); }));
        for (const Seen &s : server.Copy()) {
            if (s.msgId == PLOG_MSG_RECORD_MODULE_LOG) {
                const PlogRecordBatch *b = reinterpret_cast<const PlogRecordBatch *>(s.data.data());
                // One named record was written in this child, so the batch holds one although its
                // structure has room for many.
                ASSERT_EQ(1u, b->count);
                EXPECT_STREQ("named 7", b->records[0].text);
                EXPECT_EQ(7u, b->records[0].textLength);
            }
        }
    });
}

// The process and thread ids of a record are the writer's: another thread's
// record has its own thread id, and a forked child's records have the child's ids.
TEST_F(OmLogClientTest, RecordsCarryTheWritersProcessAndThreadIds)
{
    InChild(
        [](FakeServer &) {
            // Fills a record directly, without a message or registration, so the ids can be
            // compared on whichever thread or process calls the lambda.
            auto ids = [] {
                PlogRecord r{};
                EXPECT_EQ(0u, AddLogBaseInfo(&r, 3, NUVI_OM_LOG_TYPE_SYSTEM, kFile, (u8)sizeof(kFile), 1));
                return std::make_pair(r.pid, r.tid);
            };
            const auto mine = std::make_pair(static_cast<u32>(getpid()), static_cast<u32>(gettid()));
            EXPECT_EQ(mine, ids());
            // The second call repeats the check for a thread that has already asked once.
            EXPECT_EQ(mine, ids());
            std::pair<u32, u32> other;
            u32 otherTid = 0;
            std::thread([&] {
                // Both values are written on the new thread and read after join, so they need no
                // lock.
                other = ids();
                otherTid = static_cast<u32>(gettid());
            }).join();
            EXPECT_EQ(std::make_pair(mine.first, otherTid), other);
            // The child starts with a copy of the parent's memory, including anything the client
            // remembered about ids, and must still report its own.
            pid_t child = fork();
            if (child == 0) {
                const auto childIds = std::make_pair(static_cast<u32>(getpid()), static_cast<u32>(gettid()));
                // _exit skips the exit handlers and buffered output inherited from the parent; the
                // result travels in the exit code, 0 for a match.
                _exit(ids() == childIds && childIds != mine ? 0 : 1);
            }
            int status = -1;
            ASSERT_EQ(child, waitpid(child, &status, 0));
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            // The child's ids must not have changed what the parent reports.
            EXPECT_EQ(mine, ids());
        },
        false);
}

TEST_F(OmLogClientTest, FileNamesAreCutToTheirBaseName)
{
    InChild([](FakeServer &server) {
        Init();
        // The lengths cover both habits: 26 counts the terminator of a 25-character path, while 8
        // for "file.txt" does not. Slash and backslash both end a directory part, a path with
        // nothing after its slash is refused, and the 42-character name keeps its first 31
        // characters.
        struct Case {
            const char *file;
            u8 length;
            const char *stored;  // null: refused
        } cases[] = { { "modules/audio/src/dsp.txt", 26, "dsp.txt" }, { "dir\\file.txt", 13, "file.txt" },
                      { "file.txt", 8, "file.txt" },                 { "logs/", 6, nullptr },
                      { "a_very_long_source_file_name_of_40_chars.c", 43, "a_very_long_source_file_name_of" } };
        for (const Case &c : cases) {
            NuviOmLogGeneralLogRecord(3, NUVI_OM_LOG_TYPE_SECURITY, c.file, c.length, 1, "%s", c.file);
        }
        GENERAL(3, NUVI_OM_LOG_TYPE_SECURITY, "end");
        ASSERT_TRUE(server.WaitText(PLOG_MSG_RECORD_SECURITY, "end"));
        auto recs = server.Records(PLOG_MSG_RECORD_SECURITY);
        // Four stored rows plus the closing record; the refused path leaves none.
        ASSERT_EQ(5u, recs.size());
        size_t i = 0;
        for (const Case &c : cases) {
            // The record index moves on only for stored rows, which keeps rows and records in
            // step.
            if (c.stored != nullptr) {
                EXPECT_STREQ(c.stored, recs[i].fileName) << c.file;
                EXPECT_STREQ(c.file, recs[i].text);
                i++;
            }
        }
    });
}

TEST_F(OmLogClientTest, LongTextIsCutTo399Characters)
{
    InChild([](FakeServer &server) {
        Init();
        const std::string longText(450, 'x');
        GENERAL(3, NUVI_OM_LOG_TYPE_SECURITY, "%s", longText.c_str());
        ASSERT_TRUE(WaitFor([&] { return server.Records(PLOG_MSG_RECORD_SECURITY).size() == 1; }));
        auto r = server.Records(PLOG_MSG_RECORD_SECURITY)[0];
        EXPECT_EQ(std::string(399, 'x'), r.text);
        // The length counts the characters kept, not the 450 passed in.
        EXPECT_EQ(399u, r.textLength);
    });
}

TEST_F(OmLogClientTest, LevelThresholdsAndTypeRefusals)
{
    InChild([](FakeServer &server) {
        Init();
        // With the default levels, types 0 and 1 let through levels up to 3, and types 2 and 3
        // levels up to 4. Types 4 and 255 are neither fixed logs nor named ones, whose ids start
        // at 256, so they are refused at any level.
        struct Case {
            u8 level;
            u16 type;
            bool sent;
        } cases[] = {
            { 3, 0, true },  { 4, 0, false }, { 3, 1, true },  { 4, 1, false }, { 4, 2, true },
            { 5, 2, false }, { 4, 3, true },  { 5, 3, false }, { 3, 4, false }, { 3, 255, false },
        };
        int n = 0;
        for (const Case &c : cases) {
            NuviOmLogGeneralLogRecord(c.level, c.type, kFile, (u8)sizeof(kFile), 1, "case %d", n++);
        }
        // Level 0 passes every threshold. Once this record has arrived, a row missing from the
        // list was not sent.
        GENERAL(0, NUVI_OM_LOG_TYPE_SECURITY, "end");
        ASSERT_TRUE(server.WaitText(PLOG_MSG_RECORD_SECURITY, "end"));
        std::vector<std::string> texts;
        for (const Seen &s : server.Copy()) {
            // The registration is also in the list; its payload has another size and must not be
            // read as a record.
            if (s.data.size() == sizeof(PlogRecord)) {
                texts.push_back(reinterpret_cast<const PlogRecord *>(s.data.data())->text);
            }
        }
        // The counter starts again so that each row rebuilds the text it was written with.
        n = 0;
        for (const Case &c : cases) {
            std::string t = "case " + std::to_string(n++);
            bool found = std::find(texts.begin(), texts.end(), t) != texts.end();
            EXPECT_EQ(c.sent, found) << t;
        }
        EXPECT_EQ(NUVI_OM_LOG_NOT_SUPPORT, NuviOmLogSetSysLogLevel(2));
        // The refused call leaves the level at its default of 3.
        EXPECT_EQ(3u, GetSysLogLevel());
        EXPECT_EQ(NUVI_OM_LOG_INVALID_LOG_LEVEL, SetOperLogLevel(5));
    });
}

TEST_F(OmLogClientTest, ForcedLevelIsTakenOnce)
{
    InChild([this](FakeServer &server) {
        // The forced values are handed over before init, which is when the client picks them up.
        NuviOmLogForceProperties props;
        std::memset(&props, 0, sizeof(props));
        props.logLevel = 2;
        // The copy stops one byte short of the field, and the memset before it supplies the
        // terminator.
        std::strncpy(props.logDir, tmp.path().c_str(), sizeof(props.logDir) - 1);
        ASSERT_EQ(0u, NuviOmLogForceSetProperties(&props));
        Init();
        // Level 3 would pass by default but lies above the forced 2, so only the warning after it
        // is sent.
        GENERAL(3, NUVI_OM_LOG_TYPE_OPERATION, "oper info");
        GENERAL(2, NUVI_OM_LOG_TYPE_OPERATION, "oper warning");
        ASSERT_TRUE(server.WaitText(PLOG_MSG_RECORD_OPER, "oper warning"));
        EXPECT_EQ(1u, server.Records(PLOG_MSG_RECORD_OPER).size());
        // One forced level applies to all the log kinds, not only to the operation log tested
        // above.
        EXPECT_EQ(2u, GetSysLogLevel());
        EXPECT_EQ(2u, GetModuleLogLevel());
        EXPECT_EQ(2u, GetDebugLogLevel());
    });
}

TEST_F(OmLogClientTest, ModuleRecordsAreCheckedAndCarryTheirModuleByte)
{
    InChild([](FakeServer &server) {
        Init();
        NuviOmLogModuleLogRecord(3, 300, kFile, (u8)sizeof(kFile), 9, "named");
        // 255 is one below the lowest id of a named log. This call and the next two are dropped
        // without being queued.
        NuviOmLogModuleLogRecord(3, 255, kFile, (u8)sizeof(kFile), 9, "id too low");
        NuviOmLogModuleLogRecord(5, 300, kFile, (u8)sizeof(kFile), 9, "level 5");
        NuviOmLogModuleLogRecord(3, 300, nullptr, 4, 9, "no file");
        // A general record with the id of a named log is queued like a module record and is not
        // sent on its own.
        GENERAL(3, 300, "general to a named log");
        // the 3-second flush thread sends the queued records
        std::vector<PlogRecord> sent;
        // The flush may run between the two writes and split them over two batches, so the records
        // are gathered across batches. The list is cleared for each poll because the snapshot
        // starts from the beginning again.
        ASSERT_TRUE(WaitFor([&] {
            sent.clear();
            for (const Seen &s : server.Copy()) {
                if (s.msgId == PLOG_MSG_RECORD_MODULE_LOG) {
                    const PlogRecordBatch *b = reinterpret_cast<const PlogRecordBatch *>(s.data.data());
                    for (u32 i = 0; i < b->count && i < PLOG_BATCH_RECORDS; i++) {
                        sent.push_back(b->records[i]);
                    }
                    if (b->count < PLOG_BATCH_RECORDS) {
                        EXPECT_EQ(0u, b->records[b->count].line);  // unused slots stay zero
                    }
                }
            }
            return sent.size() >= 2;
        }));
        ASSERT_EQ(2u, sent.size());
        EXPECT_EQ(0u, GetLogNodeCount());
        EXPECT_STREQ("named", sent[0].text);
        EXPECT_EQ(300u, sent[0].type);
        // A module record carries the low byte of its log id plus one: 300 + 1 = 301, and 301 -
        // 256 = 45. The general record below carries the registered id 7 instead.
        EXPECT_EQ(static_cast<u8>(301), sent[0].moduleId);
        EXPECT_STREQ("general to a named log", sent[1].text);
        EXPECT_EQ(7u, sent[1].moduleId);
    });
}

TEST_F(OmLogClientTest, StormRecordsLoseControlCharactersAndOtherTypes)
{
    InChild([](FakeServer &server) {
        Init();
        // The literal is split after \x01 because the c that follows is a hex digit and would join
        // the escape. Formatting comes before filtering, so the \x7f that arrives through %s is
        // removed as well.
        NuviOmLogStormLogRecord(3, NUVI_OM_LOG_TYPE_DEBUG, kFile, (u8)sizeof(kFile), 1, "a\tb\x01" "c\n%s", "d\x7f");
        // The storm call does not take the system type, so nothing may arrive under that message
        // id.
        NuviOmLogStormLogRecord(3, NUVI_OM_LOG_TYPE_SYSTEM, kFile, (u8)sizeof(kFile), 2, "system");
        NuviOmLogStormLogRecord(3, NUVI_OM_LOG_TYPE_DEBUG, kFile, (u8)sizeof(kFile), 3, "end");
        ASSERT_TRUE(server.WaitText(PLOG_MSG_RECORD_DEBUG, "end"));
        auto recs = server.Records(PLOG_MSG_RECORD_DEBUG);
        ASSERT_EQ(2u, recs.size());
        EXPECT_STREQ("abcd", recs[0].text);
        EXPECT_EQ(4u, recs[0].textLength);
        EXPECT_EQ(0u, server.CountId(PLOG_MSG_RECORD_SYSTEM));
        // The general call does no such filtering: the tab reaches the server.
        NuviOmLogGeneralLogRecord(3, NUVI_OM_LOG_TYPE_DEBUG, kFile, (u8)sizeof(kFile), 4, "a\tb");
        ASSERT_TRUE(server.WaitText(PLOG_MSG_RECORD_DEBUG, "a\tb"));
    });
}

// ---- storm filter ----

TEST_F(OmLogClientTest, StormHoldsBackRepeatsOfOnePositionThenStartsAfresh)
{
    InChild([](FakeServer &server) {
        Init();
        auto storm = [](const char *file, u32 line, const char *text) {
            NuviOmLogStormLogRecord(4, NUVI_OM_LOG_TYPE_DEBUG, file, (u8)(std::strlen(file) + 1), line, "%s", text);
        };
        // Five records from one position pass with the default settings, so "rep 6" and "rep 7"
        // are held back.
        for (int i = 1; i <= 7; i++) {
            storm("a.c", 10, ("rep " + std::to_string(i)).c_str());
        }
        storm("b.c", 10, "other file");  // same line, other file: its own entry
        storm("a.c", 11, "other line");
        ASSERT_TRUE(server.WaitText(PLOG_MSG_RECORD_DEBUG, "other line"));
        std::vector<std::string> texts;
        for (const PlogRecord &r : server.Records(PLOG_MSG_RECORD_DEBUG)) {
            texts.push_back(r.text);
        }
        EXPECT_EQ((std::vector<std::string>{ "rep 1", "rep 2", "rep 3", "rep 4", "rep 5", "other file",
                                             "other line" }),
                  texts);
        // still inhibited a while later; free again after the inhibition time
        g_clockOffset += 600000;
        storm("a.c", 10, "held");
        g_clockOffset += 1200001;
        storm("a.c", 10, "afresh");
        ASSERT_TRUE(server.WaitText(PLOG_MSG_RECORD_DEBUG, "afresh"));
        // "afresh" already counts as the first of the new window, so "again 1" to "again 4" fill
        // it up to five and "again 5" is held.
        for (int i = 1; i <= 5; i++) {
            storm("a.c", 10, ("again " + std::to_string(i)).c_str());
        }
        storm("a.c", 11, "end");
        ASSERT_TRUE(server.WaitText(PLOG_MSG_RECORD_DEBUG, "end"));
        texts.clear();
        for (const PlogRecord &r : server.Records(PLOG_MSG_RECORD_DEBUG)) {
            texts.push_back(r.text);
        }
        EXPECT_EQ(texts.end(), std::find(texts.begin(), texts.end(), "held"));
        EXPECT_NE(texts.end(), std::find(texts.begin(), texts.end(), "again 4"));  // a new window of five
        EXPECT_EQ(texts.end(), std::find(texts.begin(), texts.end(), "again 5"));
    });
}

TEST_F(OmLogClientTest, StormWindowRestartsAfterTheMonitorTime)
{
    InChild([](FakeServer &server) {
        Init();
        for (int i = 1; i <= 8; i++) {
            NuviOmLogStormLogRecord(4, NUVI_OM_LOG_TYPE_DEBUG, "w.c", 4, 5, "w %d", i);
            // Calls fall at 0, 700 and 1400 ms, and the fourth at 2100 ms is past the window and
            // opens a new one. No window gets more than three of the eight calls, below the limit
            // of five, while a window that never ended would hold back the sixth.
            g_clockOffset += 700;  // spread over more than the 2000 ms window
        }
        ASSERT_TRUE(server.WaitText(PLOG_MSG_RECORD_DEBUG, "w 8"));
        EXPECT_EQ(8u, server.Records(PLOG_MSG_RECORD_DEBUG).size());
    });
}

TEST_F(OmLogClientTest, StormParametersAreRangeChecked)
{
    // Each refused row puts one value a single step outside its range: inhibition 600000 to
    // 3600000 ms, monitor time 1000 to 5000 ms, repeats 3 to 10, entries 256 to 1024. The last row
    // holds the four lowest accepted values.
    struct Case {
        u32 inhibition, monitor, repeat, entries, result;
    } cases[] = {
        { 599999, 2000, 5, 1024, 13 }, { 600000, 999, 5, 1024, 13 }, { 600000, 1000, 11, 1024, 13 },
        { 600000, 1000, 3, 1025, 13 }, { 3600001, 2000, 5, 1024, 13 }, { 600000, 5001, 5, 1024, 13 },
        { 600000, 1000, 2, 1024, 13 }, { 600000, 1000, 3, 255, 13 },   { 600000, 1000, 3, 256, 0 },
    };
    for (const Case &c : cases) {
        // The call works without registration or a server.
        EXPECT_EQ(c.result, NuviOmLogSetStormLogPara(c.inhibition, c.monitor, c.repeat, c.entries))
            << c.inhibition << " " << c.monitor << " " << c.repeat << " " << c.entries;
    }
}

TEST_F(OmLogClientTest, StormEntryLimitDropsNewPositions)
{
    InChild([](FakeServer &server) {
        Init();
        // 256 is the smallest entry limit allowed, and the 5000 ms monitor time is the longest.
        ASSERT_EQ(0u, NuviOmLogSetStormLogPara(600000, 5000, 3, 256));
        for (u32 line = 1; line <= 257; line++) {
            NuviOmLogStormLogRecord(4, NUVI_OM_LOG_TYPE_DEBUG, "lim.c", 6, line, "line %u", line);
        }
        NuviOmLogStormLogRecord(4, NUVI_OM_LOG_TYPE_DEBUG, "lim.c", 6, 1, "known");
        ASSERT_TRUE(server.WaitText(PLOG_MSG_RECORD_DEBUG, "known"));
        auto recs = server.Records(PLOG_MSG_RECORD_DEBUG);
        // 256 first records plus "known". The dropped line would have made it 258.
        EXPECT_EQ(257u, recs.size());
        EXPECT_STREQ("line 256", recs[255].text);
    });
}

// ---- named logs ----

TEST_F(OmLogClientTest, CreateLogChecksItsParameters)
{
    InChild([](FakeServer &server) {
        Init();
        // The accepted rows touch the limits: record size 128 to 512, 2 to 9 files, file size
        // 524288 to 10485760, and a name of 8 to 31 characters with its suffix. The part before
        // the suffix may hold letters, digits and underscores, and the suffix must be exactly
        // ".log" in lower case.
        struct Case {
            u32 maxSize, fileNum, fileSize;
            const char *name;
            u32 result;
        } cases[] = {
            { 256, 3, 1048576, "PontivarSdk.log", 0 },
            { 128, 2, 524288, "abcd.log", 0 },
            { 512, 9, 10485760, "a_name_of_thirty_one_chars7.log", 0 },
            { 127, 3, 1048576, "PontivarSdk.log", 25 },
            { 513, 3, 1048576, "PontivarSdk.log", 25 },
            { 256, 1, 1048576, "PontivarSdk.log", 25 },
            { 256, 10, 1048576, "PontivarSdk.log", 25 },
            { 256, 3, 524287, "PontivarSdk.log", 25 },
            { 256, 3, 10485761, "PontivarSdk.log", 25 },
            { 256, 3, 1048576, "abc.log", 25 },
            { 256, 3, 1048576, "", 25 },
            { 256, 3, 1048576, "my-log.log", 25 },
            { 256, 3, 1048576, "my log.log", 25 },
            { 256, 3, 1048576, "module.txt", 25 },
            { 256, 3, 1048576, "module.log.bak", 25 },
            { 256, 3, 1048576, "modulelog", 25 },
            { 256, 3, 1048576, "module.lo", 25 },
            { 256, 3, 1048576, "module.logs", 25 },
            { 256, 3, 1048576, "module.LOG", 25 },
            { 256, 3, 1048576, "module.l_g", 25 },
            { 256, 3, 1048576, "module..log", 25 },
            { 256, 3, 1048576, "modul\xe9.log", 25 },
            { 256, 3, 1048576, "a_name_of_thirty_two_chars_8.log", 25 },
            { 0, 0, 0, "PontivarSdk.log", 25 },
            { 256, 3, 1048576, ".abcdefg.log", 25 },
        };
        for (const Case &c : cases) {
            PlogNamedLogConfig cfg;
            std::memset(&cfg, 0, sizeof(cfg));
            cfg.maxRecordLength = c.maxSize;
            cfg.fileNum = c.fileNum;
            cfg.fileSize = c.fileSize;
            // The copy is bounded by the field and adds no terminator; for shorter names the
            // memset above has put it there.
            std::memcpy(cfg.logName, c.name, std::min(std::strlen(c.name), sizeof(cfg.logName)));
            // 1 is no id the server would answer, so an untouched value shows up after a refusal.
            u16 id = 1;
            EXPECT_EQ(c.result, NuviOmLogCreateLog(&cfg, &id)) << c.name;
            EXPECT_EQ(c.result == 0 ? 300u : 1u, id) << c.name;
        }
        PlogNamedLogConfig unterminated{ 256, 3, 1048576, {} };
        // A name that fills the field without a terminator must be refused, which means the check
        // may not read past the field's end.
        std::memset(unterminated.logName, 'a', sizeof(unterminated.logName));
        u16 id = 1;
        EXPECT_EQ(25u, NuviOmLogCreateLog(&unterminated, &id));
        EXPECT_EQ(25u, NuviOmLogCreateLog(nullptr, &id));
        PlogNamedLogConfig good{ 256, 3, 1048576, "PontivarSdk.log" };
        // A missing place for the id has its own result, 1, apart from the 25 for a bad
        // configuration.
        EXPECT_EQ(1u, NuviOmLogCreateLog(&good, nullptr));
        // Only the three accepted rows reached the server; the client turns down the others
        // itself.
        EXPECT_EQ(3u, server.CountId(PLOG_MSG_CREATE_LOG));
        for (const Seen &s : server.Copy()) {
            if (s.msgId == PLOG_MSG_CREATE_LOG) {
                EXPECT_EQ(PLOG_SERVER_TASK_NAME, s.task);
                EXPECT_EQ(sizeof(PlogNamedLogConfig), s.data.size());
            }
        }
    });
}

TEST_F(OmLogClientTest, FailedCreateRequestIsReportedAndLeavesTheId)
{
    InChild([](FakeServer &server) {
        Init();
        PlogNamedLogConfig cfg{ 256, 3, 1048576, "PontivarSdk.log" };
        u16 id = 1;
        server.createAnswer = Answer::Empty;
        EXPECT_EQ(NUVI_OM_LOG_ANSWER_SHORT, NuviOmLogCreateLog(&cfg, &id));
        EXPECT_EQ(1u, id);
        server.createAnswer = Answer::Normal;
        // The server's answer is checked as well: 255 is one below the range of named logs, and
        // the caller's id stays as it was. 256, tried next, is the first valid one.
        server.createId = 255;
        EXPECT_EQ(NUVI_OM_LOG_INVALID_LOG_ID, NuviOmLogCreateLog(&cfg, &id));
        EXPECT_EQ(1u, id);
        server.createId = 256;
        EXPECT_EQ(0u, NuviOmLogCreateLog(&cfg, &id));
        EXPECT_EQ(256u, id);
    });
}

TEST_F(OmLogClientTest, FailedCreateSendIsReported)
{
    InChild(
        [](FakeServer &) {
            {
                // The init task lives just long enough to register. The other server task is never
                // started, so the create request below has no receiver.
                ServerTask init(PLOG_SERVER_INIT_TASK_NAME);
                Init();
            }
            PlogNamedLogConfig cfg{ 256, 3, 1048576, "PontivarSdk.log" };
            u16 id = 1;
            EXPECT_EQ(NUVI_OM_LOG_SEND_FAIL, NuviOmLogCreateLog(&cfg, &id));
            EXPECT_EQ(1u, id);
        },
        false);
}

TEST_F(OmLogClientTest, SaveAndVersionRequests)
{
    InChild([](FakeServer &server) {
        Init();
        // 100 is neither a fixed log nor a named one. 0 and 300 are accepted and account for the
        // two requests counted below.
        EXPECT_EQ(NUVI_OM_LOG_INVALID_LOG_ID, NuviOmLogSaveCreateLog(100));
        EXPECT_EQ(0u, NuviOmLogSaveCreateLog(0));
        EXPECT_EQ(0u, NuviOmLogSaveCreateLog(300));
        EXPECT_EQ(2u, server.CountId(PLOG_MSG_SAVE_BY_ID));
        EXPECT_EQ(0u, NuviOmLogCacheToFile());
        EXPECT_EQ(1u, server.CountId(PLOG_MSG_SAVE_LOG));
        char small[4];
        EXPECT_EQ(NUVI_OM_LOG_NULL_PTR, NuviOmLogGetVersion(nullptr, 4));
        // The fake server's answer fills all four bytes, and the client wants a buffer larger than
        // the answer.
        EXPECT_EQ(NUVI_OM_LOG_VERSION_ERR, NuviOmLogGetVersion(small, sizeof(small)));  // 4-byte answer
        char buf[8];
        EXPECT_EQ(0u, NuviOmLogGetVersion(buf, sizeof(buf)));
        EXPECT_EQ(NUVI_OM_LOG_NOT_SUPPORT, NuviOmLogQuery());
    });
}

// ---- cache ----

PlogRecord NamedRecord(u32 line)
{
    // Cleared first so that each byte sent is defined. The line number doubles as a sequence
    // number with which tests check order and completeness.
    PlogRecord r;
    std::memset(&r, 0, sizeof(r));
    r.type = 300;
    r.level = 3;
    r.line = line;
    std::snprintf(r.text, sizeof(r.text), "rec %u", line);
    return r;
}

TEST_F(OmLogClientTest, CacheFlushesAt320)
{
    InChild([](FakeServer &server) {
        // There is no Init here: the cache takes records without registration, and 319 of them
        // stay queued.
        for (u32 i = 1; i <= 319; i++) {
            PlogRecord r = NamedRecord(i);
            ASSERT_EQ(0u, SendLogToCaChe(&r));
        }
        EXPECT_EQ(319u, GetLogNodeCount());
        EXPECT_TRUE(server.BatchCounts().empty());
        // The 320th record triggers the send within the call itself, so the count is 0 on return,
        // while the arrival at the server still has to be waited for.
        PlogRecord r = NamedRecord(320);
        ASSERT_EQ(0u, SendLogToCaChe(&r));
        EXPECT_EQ(0u, GetLogNodeCount());
        ASSERT_TRUE(WaitFor([&] { return server.BatchCounts().size() == 1; }));
        EXPECT_EQ(std::vector<u32>{ 320 }, server.BatchCounts());
        // The cache checks the level itself and refuses 5 with 1.
        r.level = 5;
        EXPECT_EQ(1u, SendLogToCaChe(&r));
    });
}

TEST_F(OmLogClientTest, FailedBatchSendKeepsRecordsAndBatchesHold400)
{
    InChild(
        [](FakeServer &server) {
            // From the 320th record on, calls try to flush and fail, yet they report success
            // because the record itself was queued.
            for (u32 i = 1; i <= 1000; i++) {
                PlogRecord r = NamedRecord(i);
                ASSERT_EQ(0u, SendLogToCaChe(&r));  // no server task: every flush fails
            }
            EXPECT_EQ(1000u, GetLogNodeCount());
            // From here on sends succeed, and the next records set off the flush of what has piled
            // up.
            ServerTask task(PLOG_SERVER_TASK_NAME);
            for (u32 i = 1001; i <= 1002; i++) {
                PlogRecord r = NamedRecord(i);
                ASSERT_EQ(0u, SendLogToCaChe(&r));
            }
            // Two full batches have gone: 1002 - 2 * 400 = 202.
            EXPECT_EQ(202u, GetLogNodeCount());
            ASSERT_TRUE(WaitFor([&] { return server.BatchCounts().size() == 2; }));
            EXPECT_EQ((std::vector<u32>{ 400, 400 }), server.BatchCounts());
            // Runs on across both batches, so it proves that records 1 to 800 arrive in order,
            // with none lost or repeated by the failed sends.
            u32 expected = 1;
            for (const Seen &s : server.Copy()) {
                const PlogRecordBatch *b = reinterpret_cast<const PlogRecordBatch *>(s.data.data());
                for (u32 i = 0; i < b->count; i++) {
                    EXPECT_EQ(expected++, b->records[i].line);
                }
            }
        },
        false);
}

TEST_F(OmLogClientTest, CacheRefusesThe2501stRecord)
{
    InChild(
        [](FakeServer &) {
            // With no server task nothing drains the queue, so it grows to its limit of 2500.
            for (u32 i = 1; i <= 2500; i++) {
                PlogRecord r = NamedRecord(i);
                ASSERT_EQ(0u, SendLogToCaChe(&r));
            }
            PlogRecord r = NamedRecord(2501);
            // The new record is refused and the queued ones stay; none is pushed out to make room.
            EXPECT_EQ(1u, SendLogToCaChe(&r));
            EXPECT_EQ(2500u, GetLogNodeCount());
        },
        false);
}

// ---- threads ----

// Services register, unregister, change levels and storm parameters and write
// records of every kind from their own threads, all at once (ThreadSanitizer
// checks these paths). Records written while no table is set are dropped; the
// client still works for everyone afterwards.
TEST_F(OmLogClientTest, ManyThreadsInitWriteAndChangeSettingsAtOnce)
{
    InChild([](FakeServer &server) {
        constexpr int kRounds = 150;
        std::atomic<bool> go{ false };
        std::atomic<int> created{ 0 };
        std::vector<std::thread> threads;
        // Holds each thread until all have been created, so that their work overlaps.
        auto start = [&] {
            while (!go.load()) {
                std::this_thread::yield();
            }
        };
        for (int s = 0; s < 3; ++s) {
            // s is captured by value because the loop variable changes while the threads run.
            threads.emplace_back([&, s] {
                const std::string name = "svc" + std::to_string(s);
                start();
                // A tenth of the rounds, 15 per service, as each registration waits for an answer
                // from the server.
                for (int i = 0; i < kRounds / 10; ++i) {
                    (void)NuviOmLogClientInit(name.c_str(), static_cast<u32>(name.size()));
                    // Service 0 unregisters after rounds 2, 5, 8, 11 and 14. The last is its final
                    // round, so the client may be left unregistered when the threads end.
                    if (s == 0 && i % 3 == 2) {
                        NuviOmLogClientUnInit();
                    }
                }
            });
        }
        for (int w = 0; w < 3; ++w) {
            threads.emplace_back([&, w] {
                start();
                for (int i = 0; i < kRounds; ++i) {
                    // Level and type take the same value from 0 to 3 in each round.
                    GENERAL(static_cast<u8>(i % 4), static_cast<u16>(i % 4), "writer %d record %d", w, i);
                    NuviOmLogStormLogRecord(4, NUVI_OM_LOG_TYPE_DEBUG, kFile, (u8)sizeof(kFile),
                                            static_cast<u32>(1000 + i % 7), "storm %d", i);
                    NuviOmLogModuleLogRecord(3, 300, kFile, (u8)sizeof(kFile), 9, "named %d %d", w, i);
                }
            });
        }
        threads.emplace_back([&] {
            start();
            for (int i = 0; i < kRounds; ++i) {
                (void)SetOperLogLevel(static_cast<u32>(i % 5));
                (void)SetDebugLogLevel(static_cast<u32>(4 - i % 5));
                (void)SetSysLogLevel(3);
                SetModuleID(static_cast<u8>(i % 2));
                (void)NuviOmLogSetStormLogPara(600000u + static_cast<u32>(i), 2000, 5, 1024);
                (void)GetSysLogLevel();
                (void)GetLogNodeCount();
            }
            // The loop ends on arbitrary values. These put back the module id and the levels that
            // the checks after the join expect.
            SetModuleID(0);
            (void)SetOperLogLevel(3);
            (void)SetDebugLogLevel(4);
        });
        threads.emplace_back([&] {
            PlogNamedLogConfig config{ 512, 3, 524288, "PontivarSdk.log" };
            start();
            for (int i = 0; i < kRounds / 10; ++i) {
                u16 id = 0;
                if (NuviOmLogCreateLog(&config, &id) == 0 && id == 300) {
                    created++;
                }
            }
        });
        go = true;
        // The threads use locals of this body by reference, so they must be finished before the
        // checks and before the body returns.
        for (std::thread &t : threads) {
            t.join();
        }
        // Needed because service 0 may have been the last to change the registration.
        Init();
        GENERAL(3, NUVI_OM_LOG_TYPE_SYSTEM, "after the threads");
        EXPECT_TRUE(server.WaitText(PLOG_MSG_RECORD_SYSTEM, "after the threads"));
        EXPECT_EQ(3u, GetSysLogLevel());
        EXPECT_EQ(3u, GetOperLogLevel());
        // Three services with 15 rounds each, plus the Init just above, make at most 46 requests.
        EXPECT_LE(server.CountId(PLOG_MSG_REG_MODULE_NAME), static_cast<size_t>(3 * (kRounds / 10) + 1));
        EXPECT_GE(server.CountId(PLOG_MSG_REG_MODULE_NAME), 1u);
        // the named records that were queued all reach the server
        EXPECT_TRUE(WaitFor([] { return GetLogNodeCount() == 0; }, std::chrono::seconds(15)));
        u16 id = 0;
        PlogNamedLogConfig config{ 512, 3, 524288, "PontivarSdk.log" };
        // Log creation must still work after the threads, with the id the server has answered
        // throughout.
        EXPECT_EQ(0u, NuviOmLogCreateLog(&config, &id));
        EXPECT_EQ(300u, id);
    });
}

}  // namespace
