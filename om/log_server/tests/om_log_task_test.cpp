// The log server as services meet it: its task main runs "omlog" in a child
// process, and records arrive through the real log client.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "nuvi_testing.h"
#include "om_cust_util.h"
#include "om_log_client.h"
#include "om_log_force.h"
#include "om_log_server.h"
#include "os_msg.h"
#include "os_sysctrl_interface.h"
#include "os_timer.h"

namespace {

using nuvi::testing::ExpectChildPasses;
using nuvi::testing::ReadFile;
using nuvi::testing::TempDir;
using nuvi::testing::WaitFor;
using nuvi::testing::WriteFile;

// The index is the log type: the tests use 0 for Oper, 1 for System and 3 for Debug. The order
// also fixes the order of the entries in ConfigXml, so moving a folder here changes both the
// configuration and what TypeDir(t) points to. The leading slash lets a folder be appended
// straight to LogRoot().
const char *const kFolders[8] = { "/oper", "/system", "/security", "/debug", "/secufunc", "/running", "/except", "/critical" };

// Limits of one log type, sizes in bytes. The defaults give a cache of 256 records (131072 / 512)
// and four files of 1 MiB; several tests rely on these numbers, so a changed default changes their
// expected counts.
struct TypeLimits {
    unsigned cacheSize = 131072;
    unsigned fileSize = 1048576;
    unsigned fileNum = 4;
};

// One entry of the modules element. The name comes first here but last in PlogNamedLogConfig, so
// the two initialisers list the same values in a different order.
struct NamedLog {
    std::string name;
    unsigned maxSize;
    unsigned fileNum;
    unsigned fileSize;
};

// Builds the configuration text by plain concatenation. Names go in unescaped, so they must not
// contain characters that mean something in XML. An empty list of logs leaves an empty modules
// element.
std::string ConfigXml(const TypeLimits &oper, const std::vector<NamedLog> &logs)
{
    std::string xml = "<?xml version=\"1.0\"?>\n<logCnfigData>\n<logBaseInfo>\n";
    for (int t = 0; t < 8; ++t) {
        // Type 0 alone takes the caller's limits. The other seven keep the defaults, so a test
        // with small Oper files does not also rotate its System files early.
        TypeLimits l = t == 0 ? oper : TypeLimits{};
        xml += "<t><cacheSize>" + std::to_string(l.cacheSize) + "</cacheSize><fileSize>" + std::to_string(l.fileSize) +
               "</fileSize><fileNum>" + std::to_string(l.fileNum) + "</fileNum><folderName>" + kFolders[t] +
               "</folderName></t>\n";
    }
    xml += "</logBaseInfo>\n<modules>\n";
    for (const NamedLog &n : logs) {
        xml += "<m><name>" + n.name + "</name><maxSize>" + std::to_string(n.maxSize) + "</maxSize><fileNum>" +
               std::to_string(n.fileNum) + "</fileNum><fileSize>" + std::to_string(n.fileSize) + "</fileSize></m>\n";
    }
    return xml + "</modules>\n</logCnfigData>\n";
}

// Returns the names sorted, since readdir promises no order and the tests address names by
// position. A folder that cannot be opened gives an empty list, the same as an empty folder.
std::vector<std::string> ListDir(const std::string &dir)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (struct dirent *e = readdir(d)) {
            // Without this check WalkFiles would follow "." into the same folder again and never
            // come to an end.
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
                names.push_back(e->d_name);
            }
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Splits at CRLF and returns the complete lines without it. A tail without CRLF is left out:
// "a\r\nb" gives one line, "a". A half-written line therefore shows up as a smaller count, and a
// block of filler without CRLF counts as no line.
std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    size_t pos;
    while ((pos = text.find("\r\n", start)) != std::string::npos) {
        lines.push_back(text.substr(start, pos - start));
        start = pos + 2;
    }
    return lines;
}

// Every file below root, relative to it.
void WalkFiles(const std::string &root, const std::string &rel, std::vector<std::string> &out)
{
    for (const std::string &name : ListDir(root + rel)) {
        std::string path = rel + "/" + name;
        struct stat st;
        // lstat does not follow links, so a symbolic link to a folder is listed as a file and not
        // entered. An entry whose status cannot be read is listed as well, so that it still
        // reaches the caller's check.
        if (lstat((root + path).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            WalkFiles(root, path, out);
        } else {
            out.push_back(path);
        }
    }
}

// An array and not a pointer, because the calls pass sizeof(kSrc), which counts the closing NUL.
// The written lines carry just the last path component, cfg_main.c.
const char kSrc[] = "services/config/cfg_main.c";

// A sink for service-control messages, standing in for the boot; its loop
// thread adds what the test thread reads.
struct ControlSink {
    // Guards List(). Both are function-local statics, which C++ initialises once even when two
    // threads get there first at the same time.
    static std::mutex &Lock()
    {
        static std::mutex lock;
        return lock;
    }
    // Hands out a reference to the shared list, so Lock() must be held for as long as the result
    // is used.
    static std::vector<OsSysctrlMsg> &List()
    {
        static std::vector<OsSysctrlMsg> seen;
        return seen;
    }
    // Returns a copy taken under the lock; the test thread can then look through it while the loop
    // thread goes on adding.
    static std::vector<OsSysctrlMsg> Seen()
    {
        std::lock_guard<std::mutex> guard(Lock());
        return List();
    }
    // Runs on the sink's loop thread. Messages with another id, or too short to hold an
    // OsSysctrlMsg, are passed over and still answered with 0.
    static u32 Handle(TagMsgBlock *b)
    {
        if (b->msgId == OS_SYSCTRL_MSG_CREATED && b->dataLen >= sizeof(OsSysctrlMsg)) {
            OsSysctrlMsg m;
            // Copied out bytewise, so nothing is assumed about the alignment of the message data,
            // and the list keeps its own copy once the block is gone.
            std::memcpy(&m, b->data, sizeof(m));
            std::lock_guard<std::mutex> guard(Lock());
            List().push_back(m);
        }
        return 0;
    }
};

// The server works inside the test's own child process, on a thread beside the test code. Settings
// that hold for a whole process, such as the time zone, the alarm and the forced log folder,
// therefore end with that child, while the files below tmp outlive it and can be read by the
// parent or by a second child.
class LogServerTask : public ::testing::Test {
protected:
    TempDir tmp;
    std::string sub;  // a folder below tmp that stands for the whole tree, when set

    std::string Base() const { return tmp.path() + sub; }
    // The server puts its own nuvilog folder below the forced log folder, so tests that prepare
    // files of an earlier run have to place them here and not directly in logs.
    std::string LogRoot() const { return Base() + "/logs/nuvilog"; }
    std::string TypeDir(int t) const { return LogRoot() + kFolders[t]; }

    // In a child: configuration root and forced log folder under tmp, the 10 ms
    // timer manager, the server's task main on its own thread; waits until the
    // registration of "config" is answered, unless the start is expected to fail.
    void Start(const std::string &xml, bool expectUp = true, bool tenMsTimers = true)
    {
        // Takes effect for local time conversions with the tzset call that follows. Both come
        // before the server thread starts, since changing the environment while another thread
        // reads it is not allowed.
        setenv("TZ", "UTC", 1);
        tzset();
        // A server that hangs would otherwise block the run: after 240 seconds SIGALRM ends the
        // child, as its default action does.
        alarm(240);
        std::string cfg = Base() + "/config";
        MakeDir(cfg);
        MakeDir(cfg + "/om");
        // An empty text leaves the configuration file out altogether, which is how a failed start
        // is brought about.
        if (!xml.empty()) {
            WriteFile(cfg + "/om/log_config.xml", xml);
        }
        // The path is passed with a closing slash, and the length counts that slash but not the
        // NUL: "/tmp/x/config" has 13 characters, so 14 is passed. This and the forced log folder
        // are set before the task main runs, because it needs them from its first steps on.
        ASSERT_EQ(0u, NuviOmCustUtilSetCfgPath((cfg + "/").c_str(), static_cast<u32>(cfg.size() + 1)));
        MakeDir(Base() + "/logs");
        NuviOmLogForceProperties props{};
        std::strcpy(props.logDir, (Base() + "/logs").c_str());
        ASSERT_EQ(0u, NuviOmLogForceSetProperties(&props));
        if (tenMsTimers) {
            ASSERT_EQ(0, OsTmrManagerInit(0, 10000, 0));
        }
        // Detached because nothing joins it: the thread ends with the child process at the latest.
        // Its arrival is seen through WaitUp or, for a failed start, through the control message.
        std::thread([] { NuviLogTaskMain(nullptr); }).detach();
        if (expectUp) {
            WaitUp();
        }
    }

    // Both tasks take messages once the registration and a version request are answered.
    static void WaitUp()
    {
        char version[16];
        // The server thread may not have its tasks ready yet, so failures are expected at first
        // and the pair is tried again. The && keeps the version request back until the
        // registration has worked. "config" becomes the module name in the lines, and 6 is its
        // length without NUL.
        ASSERT_TRUE(WaitFor([&] {
            return NuviOmLogClientInit("config", 6) == 0 && NuviOmLogGetVersion(version, sizeof(version)) == 0;
        }));
    }

    // Creates one level, so parents have to be made first. A folder that exists already is
    // accepted, because some tests lay out logs before Start makes it again.
    static void MakeDir(const std::string &path) { ASSERT_TRUE(mkdir(path.c_str(), 0700) == 0 || errno == EEXIST); }

    static void Oper(u8 level, const std::string &text, u32 line = 88)
    {
        NuviOmLogGeneralLogRecord(level, NUVI_OM_LOG_TYPE_OPERATION, kSrc, sizeof(kSrc), line, "%s", text.c_str());
    }

    // Tests read the files directly after this, so it counts on the request being answered once
    // the lines are in the file.
    static void Save() { ASSERT_EQ(0u, NuviOmLogCacheToFile()); }

    // Takes the last name in sorted order, which works while names grow with time and label. For
    // files of two runs within one second use NewestByLabel. An empty folder gives an empty path.
    std::string CurrentFile(int t) const
    {
        std::vector<std::string> names = ListDir(TypeDir(t));
        return names.empty() ? std::string() : TypeDir(t) + "/" + names.back();
    }
};

// Oper and System draw from one counter, Debug from none: the calls give Oper 1, System 2, Debug
// without a number, then Oper 3. A gap left by the Debug record would turn the last one into 4.
// The levels appear as words: 1 error, 2 warning, 3 info.
TEST_F(LogServerTask, RecordsBecomeLinesWithSequenceAcrossOperAndSystem)
{
    ExpectChildPasses([&] {
        Start(ConfigXml({}, {}));
        Oper(3, "started");
        NuviOmLogGeneralLogRecord(3, NUVI_OM_LOG_TYPE_SYSTEM, kSrc, sizeof(kSrc), 90, "sys one");
        NuviOmLogGeneralLogRecord(2, NUVI_OM_LOG_TYPE_DEBUG, kSrc, sizeof(kSrc), 91, "dbg");
        Oper(1, "second");
        Save();

        // Read inside the child, where client and server share one process, so this is the pid the
        // line has to carry. Read in the parent it would not match.
        std::string pid = std::to_string(getpid());
        std::vector<std::string> oper = Lines(ReadFile(CurrentFile(0)));
        ASSERT_EQ(2u, oper.size());
        const std::regex line(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\]\[info\]\[Oper\]\[config 1\]\[)" + pid +
                              R"(:\d+\]\[cfg_main\.c:88\]\[started\])");
        EXPECT_TRUE(std::regex_match(oper[0], line)) << oper[0];
        EXPECT_NE(std::string::npos, oper[1].find("[error][Oper][config 3]")) << oper[1];
        // Two line feeds in a row would mean that a blank line got between the records.
        EXPECT_EQ(std::string::npos, ReadFile(CurrentFile(0)).find("\n\n"));

        std::vector<std::string> sys = Lines(ReadFile(CurrentFile(1)));
        ASSERT_EQ(1u, sys.size());
        EXPECT_NE(std::string::npos, sys[0].find("[info][System][config 2]["));
        std::vector<std::string> dbg = Lines(ReadFile(CurrentFile(3)));
        ASSERT_EQ(1u, dbg.size());
        EXPECT_NE(std::string::npos, dbg[0].find("[warning][Debug][config]["));

        // nothing is written outside the forced log folder
        std::vector<std::string> files;
        WalkFiles(tmp.path(), "", files);
        for (const std::string &f : files) {
            // rfind with position 0 can match at the start only, so this is a prefix test.
            EXPECT_TRUE(f.rfind("/logs/nuvilog/", 0) == 0 || f == "/config/om/log_config.xml") << f;
        }
    });
}

// Writes well past the type's limit of 4 x 262144 = 1048576 bytes. The loop ends after 4195
// records (2097152 / 500, rounded up), and their text alone, 4195 x 380 = 1594100 bytes, does not
// fit, so old files must have gone. The limits are checked on the way too, since a breach between
// two rotations would not show at the end.
TEST_F(LogServerTask, RotationKeepsTheTypeWithinItsLimits)
{
    ExpectChildPasses([&] {
        TypeLimits oper;
        oper.fileSize = 262144;
        oper.fileNum = 4;
        Start(ConfigXml(oper, {}));
        const std::string text(380, 'r');
        u64 written = 0;
        int n = 0;
        while (written < 2u * 1024 * 1024) {
            Oper(3, text + std::to_string(n++));
            // A rounded line length that just steers the loop; the real sizes are taken from the
            // files.
            written += 500;
            // 200 records stay below the 205 at which a cache of 256 starts to save by itself, so
            // the check follows a save the test asked for.
            if (n % 200 == 0) {
                Save();
                std::vector<std::string> names = ListDir(TypeDir(0));
                u64 total = 0;
                for (const std::string &name : names) {
                    total += static_cast<u64>(nuvi::testing::FileSize(TypeDir(0) + "/" + name));
                }
                ASSERT_LE(names.size(), 4u);
                ASSERT_LE(total, 1048576u);
            }
        }
        Save();
        std::vector<std::string> names = ListDir(TypeDir(0));
        ASSERT_EQ(4u, names.size());
        // A closed name is logv102, 21 digits, an underscore and the record count in six digits;
        // the group picks out the count. The last four of the 21 digits are the file's label. The
        // current file has the same name without the count.
        const std::regex closed(R"(logv102\d{14}\d{3}\d{4}_(\d{6})\.dat)");
        int closedFiles = 0;
        for (const std::string &name : names) {
            std::smatch m;
            std::string path = TypeDir(0) + "/" + name;
            struct stat st;
            ASSERT_EQ(0, stat(path.c_str(), &st));
            if (std::regex_match(name, m, closed)) {
                closedFiles++;
                // The count in the name has to agree with the complete lines in the file. A closed
                // file is read-only (0400), while the current one stays writable for its owner
                // (0600).
                EXPECT_EQ(std::stoul(m[1]), Lines(ReadFile(path)).size()) << name;
                EXPECT_EQ(0400u, st.st_mode & 0777u) << name;
            } else {
                EXPECT_TRUE(std::regex_match(name, std::regex(R"(logv102\d{21}\.dat)"))) << name;
                EXPECT_EQ(0600u, st.st_mode & 0777u) << name;
            }
        }
        EXPECT_EQ(3, closedFiles);
    });
}

// A named log must stand in the configuration before a client can create it: PontivarSdk.log does
// and gets id 256, while Other.log does not and is refused. Creating the same log again gives the
// same id instead of a second log.
TEST_F(LogServerTask, NamedLogsAreCreatedOnceAndRotateByNumber)
{
    ExpectChildPasses([&] {
        Start(ConfigXml({}, { { "PontivarSdk.log", 512, 3, 524288 } }));
        PlogNamedLogConfig create{ 512, 3, 524288, "PontivarSdk.log" };
        u16 id = 0;
        ASSERT_EQ(0u, NuviOmLogCreateLog(&create, &id));
        EXPECT_EQ(256u, id);
        u16 again = 0;
        ASSERT_EQ(0u, NuviOmLogCreateLog(&create, &again));
        EXPECT_EQ(256u, again);
        PlogNamedLogConfig other{ 512, 3, 524288, "Other.log" };
        u16 none = 0;
        EXPECT_NE(0u, NuviOmLogCreateLog(&other, &none));

        // Sixteen chunks of 320 records with 390 characters each make at least 1996800 bytes, more
        // than the 3 x 524288 = 1572864 that three files can hold. All three files are thus filled
        // and the oldest content has to make way.
        const std::string text(390, 'n');
        for (int chunk = 0; chunk < 16; ++chunk) {
            for (int i = 0; i < 320; ++i) {  // a full batch goes out at once
                NuviOmLogModuleLogRecord(3, id, kSrc, sizeof(kSrc), 7, "%s", text.c_str());
            }
            // The save is asked for after the count is back to 0; records still waiting at that
            // moment could miss it.
            ASSERT_TRUE(WaitFor([] { return GetLogNodeCount() == 0; }));
            ASSERT_EQ(0u, NuviOmLogSaveCreateLog(id));
        }
        std::string dir = LogRoot() + "/logout";
        // Three names for a file number limit of 3: the plain name counts as one of them, so the
        // suffixes end at _2.
        EXPECT_EQ((std::vector<std::string>{ "PontivarSdk.log", "PontivarSdk_1.log", "PontivarSdk_2.log" }), ListDir(dir));
        struct stat st;
        ASSERT_EQ(0, stat((dir + "/PontivarSdk_2.log").c_str(), &st));
        EXPECT_EQ(0400u, st.st_mode & 0777u);
        std::vector<std::string> lines = Lines(ReadFile(dir + "/PontivarSdk_1.log"));
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(std::string::npos, lines[0].find("][cfg_main.c:7][" + text + "]")) << lines[0];
    });
}

// Seven records from one source line: the storm call lets five through and the general call all
// seven. The number in the text differs each time, so the repeats are not recognised by their
// finished text. The two loops use different source lines, 300 and 301, to keep them apart.
TEST_F(LogServerTask, StormPathHoldsBackRepeatsTheGeneralPathDoesNot)
{
    ExpectChildPasses([&] {
        Start(ConfigXml({}, {}));
        for (int i = 0; i < 7; ++i) {
            NuviOmLogStormLogRecord(4, NUVI_OM_LOG_TYPE_DEBUG, kSrc, sizeof(kSrc), 300, "storm %d", i);
        }
        for (int i = 0; i < 7; ++i) {
            NuviOmLogGeneralLogRecord(4, NUVI_OM_LOG_TYPE_DEBUG, kSrc, sizeof(kSrc), 301, "plain %d", i);
        }
        Save();
        std::string text = ReadFile(CurrentFile(3));
        auto count = [&](const char *what) {
            size_t n = 0;
            for (const std::string &l : Lines(text)) {
                // The comparison adds 0 or 1, so a line counts once however often the text occurs
                // in it.
                n += l.find(what) != std::string::npos;
            }
            return n;
        };
        EXPECT_EQ(5u, count("[storm "));
        EXPECT_EQ(7u, count("[plain "));
    });
}

TEST_F(LogServerTask, RequestsVersionDumpAndModuleList)
{
    ExpectChildPasses([&] {
        Start(ConfigXml({}, {}));
        char version[16] = {};
        ASSERT_EQ(0u, NuviOmLogGetVersion(version, sizeof(version)));
        EXPECT_STREQ("4.1.0.1", version);

        TagMsgBlock req{};
        req.msgId = PLOG_MSG_GET_VERSION;
        std::strcpy(req.recvProcName, PLOG_SERVER_PROC_NAME);
        std::strcpy(req.recvTaskName, PLOG_SERVER_TASK_NAME);
        TagMsgBlock *answer = nullptr;
        ASSERT_EQ(0u, OsMsgSynSend(&req, &answer, 10000));
        // The raw answer is built from dataLen and compared as a whole, so it has to be exactly
        // seven characters, with no closing NUL sent along. The client call above gives the same
        // version as a C string.
        EXPECT_EQ(std::string("4.1.0.1"), std::string(static_cast<const char *>(answer->data), answer->dataLen));
        OsMsgSynRespFree(answer);

        Oper(3, "for the dump");
        TagMsgBlock dump{};
        dump.msgId = PLOG_MSG_GET_DUMP;
        std::strcpy(dump.recvProcName, PLOG_SERVER_PROC_NAME);
        std::strcpy(dump.recvTaskName, PLOG_SERVER_TASK_NAME);
        ASSERT_EQ(0u, OsMsgSynSend(&dump, &answer, 10000));
        // The answer is copied into a string before the block is freed, since the checks below run
        // after that. Each answer has to be freed once, before the pointer is used for the next
        // request.
        std::string text(static_cast<const char *>(answer->data), answer->dataLen);
        OsMsgSynRespFree(answer);
        EXPECT_NE(std::string::npos, text.find("LOG Version:4.1.0.1\nLOG FileVersion:v102\n"));
        EXPECT_NE(std::string::npos, text.find("0) <operation> Newest Log:\n"));
        EXPECT_NE(std::string::npos, text.find("[for the dump]"));
        for (int t = 0; t < 8; ++t) {
            EXPECT_NE(std::string::npos, text.find(TypeDir(t))) << "no directory row for type " << t;
        }
        EXPECT_EQ(std::string::npos, text.find("1) <")) << "only the operation type has a newest line";

        // A second module, so that the list shows more than the one Start registered. The names
        // are expected in the order of their registration.
        ASSERT_EQ(0u, NuviOmLogClientInit("media", 5));
        PlogModuleList list{};
        TagMsgBlock mods{};
        mods.msgId = PLOG_MSG_GET_MODULES;
        std::strcpy(mods.recvProcName, PLOG_SERVER_PROC_NAME);
        std::strcpy(mods.recvTaskName, PLOG_SERVER_TASK_NAME);
        ASSERT_EQ(0u, OsMsgSynSend(&mods, &answer, 10000));
        // An ASSERT and not an EXPECT, because the memcpy below reads sizeof(list) bytes and must
        // not run on a shorter answer.
        ASSERT_EQ(sizeof(list), answer->dataLen);
        std::memcpy(&list, answer->data, sizeof(list));
        OsMsgSynRespFree(answer);
        EXPECT_EQ(2u, list.count);
        EXPECT_STREQ("config", list.names[0]);
        EXPECT_STREQ("media", list.names[1]);
    });
}

// Calls the handlers directly on the test thread instead of sending messages, which lets it choose
// the sender's uid and see the return code itself.
TEST_F(LogServerTask, DispatchRefusesUnknownIdsAndForeignSenders)
{
    ExpectChildPasses([&] {
        Start(ConfigXml({}, {}));
        struct Case {
            u32 id;
            u32 uid;
            u32 expected;
        };
        // Neither the server's own uid nor 0, which the last case shows to be accepted.
        const u32 foreign = static_cast<u32>(getuid()) + 4242u;
        // The last two cases differ in the uid alone, so the refusal of the first of them is due
        // to the sender. The four ids before them are refused even with uid 0.
        for (const Case &c : { Case{ 0x1110d, 0, 1 }, Case{ 0x11113, 0, 1 }, Case{ 0x11106, 0, 1 },
                               Case{ 0x11111, 0, 1 }, Case{ PLOG_MSG_GET_MODULES, foreign, 1 },
                               Case{ PLOG_MSG_GET_MODULES, 0, 0 } }) {
            TagMsgBlock b{};
            b.msgId = c.id;
            b.uid = c.uid;
            EXPECT_EQ(c.expected, PlogMsgProc(&b)) << std::hex << c.id;
        }
        TagMsgBlock reg{};
        reg.msgId = PLOG_MSG_REG_MODULE_NAME;
        reg.uid = foreign;
        char name[] = "intruder";
        reg.data = name;
        reg.dataLen = sizeof(name);
        // The sender is foreign here and the message otherwise complete. In the next call the
        // sender is 0 and the id is one this handler does not serve, so each refusal has one
        // cause.
        EXPECT_EQ(1u, PlogInitMsgProc(&reg));
        reg.msgId = PLOG_MSG_GET_VERSION;
        reg.uid = 0;
        EXPECT_EQ(1u, PlogInitMsgProc(&reg));
        EXPECT_EQ(49u, PlogMsgProc(nullptr));

        // short and line-0 records are dropped, the line-1 record is written
        PlogRecord r{};
        r.level = 3;
        r.type = 0;
        std::strcpy(r.fileName, "x.c");
        std::strcpy(r.text, "direct");
        r.textLength = 6;
        TagMsgBlock rec{};
        rec.msgId = PLOG_MSG_RECORD_OPER;
        rec.data = &r;
        rec.dataLen = sizeof(r) - 1;
        r.line = 1;
        EXPECT_EQ(50u, PlogMsgProc(&rec));
        rec.dataLen = sizeof(r);
        r.line = 0;
        EXPECT_EQ(51u, PlogMsgProc(&rec));
    });
}

TEST_F(LogServerTask, MissingConfigurationReportsAFailedStart)
{
    ExpectChildPasses([&] {
        // The receiver is set up before Start, because the server reports during its start and the
        // report needs a task to go to.
        ASSERT_EQ(0u, OsMsgInit(OS_SYSCTRL_NAME));
        ASSERT_EQ(0u, OsMsgRegTask(OS_SYSCTRL_NAME, 0, ControlSink::Handle));
        std::thread([] { OsMsgTaskRoutineByName(OS_SYSCTRL_NAME); }).detach();
        Start("", false);
        ASSERT_TRUE(WaitFor([] { return !ControlSink::Seen().empty(); }));
        // The report names the server, and a param of 0 stands for the failed start.
        EXPECT_STREQ("omlog", ControlSink::Seen()[0].name);
        EXPECT_EQ(0u, ControlSink::Seen()[0].param);
        // no task runs: a client's registration fails at once
        EXPECT_NE(0u, NuviOmLogClientInit("config", 6));
    });
}

TEST_F(LogServerTask, ForeignFilesDoNotStopTheStartAndSequenceIsRecovered)
{
    ExpectChildPasses([&] {
        // files left by an earlier run: a current Oper file with sequence 41, a foreign file, an empty one
        ASSERT_EQ(0, mkdir((tmp.path() + "/logs").c_str(), 0700));
        ASSERT_EQ(0, mkdir((tmp.path() + "/logs/nuvilog").c_str(), 0700));
        ASSERT_EQ(0, mkdir(TypeDir(0).c_str(), 0700));
        // This file is far from full, so the server goes on writing into it and takes its counter
        // from the last line: 41 is followed by 42, and the file ends with three lines.
        WriteFile(TypeDir(0) + "/logv102202401010000000000007.dat",
                  "[2024-01-01 00:00:00.000][info][Oper][config 40][1:2][a.c:1][x]\r\n"
                  "[2024-01-01 00:00:01.000][info][Oper][config 41][1:2][a.c:1][y]\r\n");
        WriteFile(TypeDir(0) + "/logbook.txt", "not a log file\n");
        WriteFile(TypeDir(0) + "/logv102202401010000000000003.dat", "");
        Start(ConfigXml({}, {}));

        Oper(3, "after restart");
        Save();
        std::vector<std::string> lines = Lines(ReadFile(TypeDir(0) + "/logv102202401010000000000007.dat"));
        ASSERT_EQ(3u, lines.size());
        EXPECT_NE(std::string::npos, lines[2].find("[config 42]")) << lines[2];
        // The empty log file is removed at the start, while the file with a foreign name is left
        // alone.
        EXPECT_EQ((std::vector<std::string>{ "logbook.txt", "logv102202401010000000000007.dat" }), ListDir(TypeDir(0)));
    });
}

// Sequence numbers in the lines of a file, in order.
std::vector<unsigned long> Sequences(const std::string &path)
{
    // Lines of other types carry no number and do not match, so they are skipped. The module name
    // is fixed to config, the one Start registers. Static, so the pattern is compiled once.
    static const std::regex seq(R"(\]\[(?:Oper|System)\]\[config (\d+)\]\[)");
    std::vector<unsigned long> out;
    for (const std::string &line : Lines(ReadFile(path))) {
        std::smatch m;
        if (std::regex_search(line, m, seq)) {
            out.push_back(std::stoul(m[1]));
        }
    }
    return out;
}

// The newest file of a type directory by its label: files of two runs within one
// second do not sort by name; labels of the high zone count as wrapped (older)
// beside labels of the low zone.
std::string NewestByLabel(const std::string &dir)
{
    // The map sorts by label, so its last entry is the highest one. Should two files share a
    // label, the name that sorts later is kept.
    std::map<unsigned, std::string> byLabel;
    for (const std::string &name : ListDir(dir)) {
        // An open name has 32 characters: 7 for logv102, 21 digits and 4 for .dat. The label is
        // the last four digits and starts at position 7 + 17 = 24. The length check also keeps
        // substr and stoul away from foreign names.
        if (name.size() >= 32 && name.compare(0, 7, "logv102") == 0) {
            byLabel[static_cast<unsigned>(std::stoul(name.substr(24, 4)))] = name;
        }
    }
    if (byLabel.empty()) {
        // Gives a path with no name behind the slash, which then fails the length check in
        // CloseCurrentFile.
        return dir + "/";
    }
    // Labels count as wrapped when there are some up to 3332 and some from 6666 on. With 9998,
    // 9999, 0 and 1 the loop steps back over 9999 and 9998 and ends at 1. It cannot run off the
    // map, because the lowest label is below 6666 whenever wrapped is true.
    const bool wrapped = byLabel.begin()->first <= 3332 && byLabel.rbegin()->first >= 6666;
    auto newest = byLabel.rbegin();
    while (wrapped && newest->first >= 6666) {
        ++newest;
    }
    return dir + "/" + newest->second;
}

// Moves the current file of a type directory to its closed name with its record
// count, read-only, as the server does when the file is full.
void CloseCurrentFile(const std::string &dir)
{
    const std::string path = NewestByLabel(dir);
    const std::string name = path.substr(dir.size() + 1);
    // A closed name has 39 characters, so a file that is closed already is stopped here and does
    // not get a second count.
    ASSERT_EQ(32u, name.size()) << name;
    // Room for the underscore, six digits and the NUL. A file with 25 lines gets "_000025", put
    // between the first 28 characters of the name and .dat.
    char count[8];
    std::snprintf(count, sizeof(count), "_%06zu", Lines(ReadFile(path)).size());
    const std::string closed = dir + "/" + name.substr(0, 28) + count + ".dat";
    ASSERT_EQ(0, rename(path.c_str(), closed.c_str()));
    ASSERT_EQ(0, chmod(closed.c_str(), 0400));
}

// Runs of the server one after the other on the same folders: the Oper and
// System sequence goes on from the newest files whether they are closed or not.
TEST_F(LogServerTask, SequenceGoesOnAfterARestart)
{
    struct Case {
        const char *what;
        TypeLimits oper;
        int operRecords;                                    // Oper records of the first run (with a System record after each tenth)
        std::function<void(const std::string &oper, const std::string &sys)> betweenRuns;  // the files at the restart
    };
    TypeLimits small;
    small.fileSize = 262144;
    const std::string line400(380, 's');
    const Case cases[] = {
        { "newest files open", {}, 25, [](const std::string &, const std::string &) {} },
        { "newest files closed", {}, 25,
          [](const std::string &oper, const std::string &sys) {
              CloseCurrentFile(oper);
              CloseCurrentFile(sys);
          } },
        { "closed newest file and an empty one after it", {}, 25,
          [](const std::string &oper, const std::string &sys) {
              CloseCurrentFile(oper);
              CloseCurrentFile(sys);
              // created at a rotation whose first line never reached it
              WriteFile(oper + "/logv102209912312359590000099.dat", "");
          } },
        { "several files of several days", small, 1500,
          [](const std::string &oper, const std::string &) {
              // a file of an earlier day whose label is older than the run's files
              const std::string old = oper + "/logv102202001010000000009990_000001.dat";
              // The high number is a trap: a server that looked for the largest sequence number in
              // all files would go on with 90001. Label 9990 lies beside the low labels of the run
              // and so counts as older.
              WriteFile(old, "[2020-01-01 00:00:00.000][info][Oper][config 90000][1:2][a.c:1][old]\r\n");
              chmod(old.c_str(), 0400);
              CloseCurrentFile(oper);
          } },
    };
    int run = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a tree of its own, so files of one case cannot feed the sequence of the
        // next.
        sub = "/case" + std::to_string(run++);
        MakeDir(Base());
        // Filled in the parent, from the files, because a variable changed in the first child
        // would not change here. The second child starts with a copy of the parent's memory and so
        // sees the value.
        unsigned long last = 0;
        ExpectChildPasses([&] {
            Start(ConfigXml(c.oper, {}));
            for (int i = 1; i <= c.operRecords; ++i) {
                // The long text is used with the small files: 1500 x 380 = 570000 bytes is more
                // than two files of 262144 hold, which guarantees a third.
                Oper(3, (c.oper.fileSize < 1048576 ? line400 : "") + std::to_string(i));
                if (i % 10 == 0) {
                    NuviOmLogGeneralLogRecord(3, NUVI_OM_LOG_TYPE_SYSTEM, kSrc, sizeof(kSrc), 90, "sys %d", i);
                }
            }
            Save();
        });
        for (int t : { 0, 1 }) {
            for (const std::string &name : ListDir(TypeDir(t))) {
                for (unsigned long seq : Sequences(TypeDir(t) + "/" + name)) {
                    last = std::max(last, seq < 90000 ? seq : 0);
                }
            }
        }
        // One counter serves both types and starts at 1, so the highest number equals the number
        // of records: 25 + 2 = 27, or 1500 + 150 = 1650. Any lost record at the end would show
        // here, before the restart is looked at.
        const unsigned long written = static_cast<unsigned long>(c.operRecords + c.operRecords / 10);
        ASSERT_EQ(written, last);
        if (c.oper.fileSize < 1048576) {
            ASSERT_GE(ListDir(TypeDir(0)).size(), 3u) << "the first run rotated its Oper files";
        }
        // Runs after the first child has ended, so no server has the files in use while they are
        // renamed.
        c.betweenRuns(TypeDir(0), TypeDir(1));

        ExpectChildPasses([&] {
            Start(ConfigXml(c.oper, {}));
            Oper(3, "after restart");
            NuviOmLogGeneralLogRecord(3, NUVI_OM_LOG_TYPE_SYSTEM, kSrc, sizeof(kSrc), 90, "sys after restart");
            Save();
            std::vector<unsigned long> oper = Sequences(NewestByLabel(TypeDir(0)));
            std::vector<unsigned long> sys = Sequences(NewestByLabel(TypeDir(1)));
            ASSERT_FALSE(oper.empty());
            ASSERT_FALSE(sys.empty());
            // With 27 as the last number the Oper record gets 28 and the System record 29, because
            // both types still share the counter after the restart.
            EXPECT_EQ(last + 1, oper.back());
            EXPECT_EQ(last + 2, sys.back());
        });
    }
}

TEST_F(LogServerTask, LinesLostAtCloseStayCachedUntilTheyAreWritten)
{
    ExpectChildPasses([&] {
        Start(ConfigXml({}, {}));
        Oper(3, "first");
        Save();
        std::string current = CurrentFile(0);
        // Kept because the unlink below takes the content away. It is put back later, so that the
        // result shows old and new lines together.
        std::string kept = ReadFile(current);
        // the disk fills up: the buffered lines fail only when the stream closes
        ASSERT_EQ(0, unlink(current.c_str()));
        // /dev/full can be opened but refuses written data with "no space left". The swap works by
        // path, so it counts on the server opening the file anew for a save.
        ASSERT_EQ(0, symlink("/dev/full", current.c_str()));
        Oper(3, "second");
        Oper(3, "third");
        EXPECT_NE(0u, NuviOmLogCacheToFile());
        // room again: the same lines are written once, in order
        ASSERT_EQ(0, unlink(current.c_str()));
        WriteFile(current, kept);
        Save();
        std::vector<std::string> lines = Lines(ReadFile(current));
        // Three lines mean that the failed save neither lost the two records nor wrote them twice.
        ASSERT_EQ(3u, lines.size());
        EXPECT_NE(std::string::npos, lines[1].find("[second]"));
        EXPECT_NE(std::string::npos, lines[2].find("[third]"));
    });
}

TEST_F(LogServerTask, FullFileWithoutRecordsIsClosedAndTheTypeGoesOn)
{
    ExpectChildPasses([&] {
        const std::string garbage = TypeDir(0) + "/logv102202401010000000000005.dat";
        ASSERT_EQ(0, mkdir((tmp.path() + "/logs").c_str(), 0700));
        ASSERT_EQ(0, mkdir(LogRoot().c_str(), 0700));
        ASSERT_EQ(0, mkdir(TypeDir(0).c_str(), 0700));
        // Exactly as long as the file size limit, so it is full at the start, and without a single
        // CRLF it holds no record. It is closed with the count 000000, and the next file takes
        // label 5 + 1 = 6.
        WriteFile(garbage, std::string(262144, 'g'));
        TypeLimits oper;
        oper.fileSize = 262144;
        Start(ConfigXml(oper, {}));
        Oper(3, "goes on");
        Save();
        std::vector<std::string> names = ListDir(TypeDir(0));
        ASSERT_EQ(2u, names.size());
        EXPECT_EQ("logv102202401010000000000005_000000.dat", names[0]);
        EXPECT_TRUE(std::regex_match(names[1], std::regex(R"(logv102\d{17}0006\.dat)"))) << names[1];
        EXPECT_NE(std::string::npos, ReadFile(TypeDir(0) + "/" + names[1]).find("[goes on]"));
    });
}

// A full file of an earlier run is counted line by line when it is closed: lines
// longer than a read are taken in pieces, a line that starts with NUL ends the
// file there, and everything after it is cut off.
TEST_F(LogServerTask, ClosingAFullFileCountsItsLinesAndCutsAtANulLine)
{
    ExpectChildPasses([&] {
        const std::string name = "logv102202401010000000000005.dat";
        const std::string rec = "[2024-01-01 00:00:00.000][info][Oper][config 3][1:2][a.c:1][x]\r\n";
        // Four records count: the two here, the one with a NUL further on in its line, and the one
        // after it. The two pieces of the long line are not records, and the record behind the NUL
        // line is cut off with the rest.
        std::string content = rec + rec;
        content += std::string(700, 'g') + "\r\n";                  // longer than one read: two pieces, neither a record
        // The NUL is built as std::string(1, '\0') because a literal starting with it would be
        // appended as an empty string. Here it stands inside the line and does not end the file.
        content += rec.substr(0, rec.size() - 2) + std::string(1, '\0') + "tail\r\n";  // a record, then NUL
        content += rec;
        const size_t cut = content.size();
        content += std::string(1, '\0') + "after the end\r\n";     // the file ends here
        content += rec;
        // Fills up to exactly 262144 bytes, less the two for CRLF. One byte fewer and the file
        // would not be full, so it would not be closed at the start.
        content += std::string(262144 - content.size() - 2, 'p') + "\r\n";
        ASSERT_EQ(262144u, content.size());
        MakeDir(Base() + "/logs");
        MakeDir(LogRoot());
        MakeDir(TypeDir(0));
        WriteFile(TypeDir(0) + "/" + name, content);
        TypeLimits oper;
        oper.fileSize = 262144;
        Start(ConfigXml(oper, {}));
        Oper(3, "next");
        Save();
        std::vector<std::string> names = ListDir(TypeDir(0));
        ASSERT_EQ(2u, names.size());
        EXPECT_EQ("logv102202401010000000000005_000004.dat", names[0]);
        EXPECT_EQ(cut, static_cast<size_t>(nuvi::testing::FileSize(TypeDir(0) + "/" + names[0])));
        EXPECT_EQ(content.substr(0, cut), ReadFile(TypeDir(0) + "/" + names[0]));
    });
}

TEST_F(LogServerTask, FullCacheDropsTheOldestRecordsAndKeepsOrder)
{
    ExpectChildPasses([&] {
        Start(ConfigXml({}, {}));  // 131072-byte caches: 256 records
        Oper(3, "first");
        Save();
        std::string current = CurrentFile(0);
        std::string kept = ReadFile(current);
        ASSERT_EQ(0, unlink(current.c_str()));
        ASSERT_EQ(0, symlink("/dev/full", current.c_str()));
        // While the path leads to /dev/full no save can empty the cache, not even the one that
        // starts at 80 percent. 300 records meet room for 256, so the oldest 44, n0 to n43, are
        // dropped.
        for (int i = 0; i < 300; ++i) {
            Oper(3, "n" + std::to_string(i));
        }
        EXPECT_NE(0u, NuviOmLogCacheToFile());
        ASSERT_EQ(0, unlink(current.c_str()));
        WriteFile(current, kept);
        Save();
        std::vector<std::string> lines = Lines(ReadFile(current));
        // The restored "first" line and the 256 cached records. The record at lines[1] is n44 and
        // the last one n299.
        ASSERT_EQ(257u, lines.size());
        for (int i = 0; i < 256; ++i) {
            EXPECT_NE(std::string::npos, lines[1 + i].find("[n" + std::to_string(44 + i) + "]")) << lines[1 + i];
        }
    });
}

// The files of an earlier run, labelled across the wrap of the file numbers.
TEST_F(LogServerTask, WrappedLabelsGiveTheOldestAndNewestFile)
{
    ExpectChildPasses([&] {
        MakeDir(tmp.path() + "/logs");
        MakeDir(LogRoot());
        MakeDir(TypeDir(0));
        const std::string old = "[2024-01-01 00:00:00.000][info][Oper][config 1][1:2][a.c:1][old]\r\n";
        // Closed files from before and after the wrap. Sorted by name 0000 would be the oldest,
        // though 9998 is.
        for (const char *label : { "9998", "9999", "0000" }) {
            std::string path = TypeDir(0) + "/logv10220240101000000000" + label + "_000001.dat";
            WriteFile(path, old);
            chmod(path.c_str(), 0400);
        }
        // the newest file is full
        WriteFile(TypeDir(0) + "/logv102202401010000000000001.dat", old + std::string(262144, 'x'));
        TypeLimits oper;
        oper.fileSize = 262144;
        Start(ConfigXml(oper, {}));
        Oper(3, "next");
        Save();
        std::vector<std::string> names = ListDir(TypeDir(0));
        ASSERT_EQ(4u, names.size());
        EXPECT_EQ("logv102202401010000000000000_000001.dat", names[0]);
        EXPECT_EQ("logv102202401010000000000001_000001.dat", names[1]);  // closed with its one record
        EXPECT_EQ("logv102202401010000000009999_000001.dat", names[2]);  // 9998 was the oldest
        // Its name starts with the present date, so it sorts behind the names from 2024 in spite
        // of its low label.
        EXPECT_TRUE(std::regex_match(names[3], std::regex(R"(logv102\d{17}0002\.dat)"))) << names[3];
    });
}

TEST_F(LogServerTask, CleanupRemovesFilesOlderThanThirtyDays)
{
    ExpectChildPasses([&] {
        Start(ConfigXml({}, {}));
        const time_t now = time(nullptr);
        struct Case {
            const char *name;
            time_t age;
            bool kept;
        };
        // 2592000 seconds are 30 days. A minute on either side leaves room for the time the test
        // takes between reading the clock and the cleanup. A negative age puts the file an hour
        // into the future, and it must stay.
        const Case cases[] = { { "old.dat", 2592000 + 60, false },
                               { "recent.dat", 2592000 - 60, true },
                               { "future.dat", -3600, true } };
        for (const Case &c : cases) {
            std::string path = TypeDir(3) + "/" + c.name;
            WriteFile(path, "x");
            // Access and modification time, set after the file is written because writing would
            // set them to the present again.
            struct timespec times[2] = { { now - c.age, 0 }, { now - c.age, 0 } };
            ASSERT_EQ(0, utimensat(AT_FDCWD, path.c_str(), times, 0));
        }
        TagMsgBlock msg{};
        msg.msgId = PLOG_MSG_TIMER_DEL_OLD;
        std::strcpy(msg.recvProcName, PLOG_SERVER_PROC_NAME);
        std::strcpy(msg.recvTaskName, PLOG_SERVER_TASK_NAME);
        // Sends the message of the cleanup timer by hand instead of waiting for it. The call does
        // not wait for the work, hence the version request behind it.
        ASSERT_EQ(0u, OsMsgAsynSend(&msg));
        char version[16];
        ASSERT_EQ(0u, NuviOmLogGetVersion(version, sizeof(version)));  // answered after the cleanup
        for (const Case &c : cases) {
            EXPECT_EQ(c.kept, nuvi::testing::FileExists(TypeDir(3) + "/" + c.name)) << c.name;
        }
    });
}

TEST_F(LogServerTask, QueryReturnsTheLargestSequenceNumbersFirst)
{
    ExpectChildPasses([&] {
        // The query and the wipe run on this thread: no save timer may touch the store meanwhile.
        Start(ConfigXml({}, {}), true, false);
        for (int i = 0; i < 25; ++i) {
            Oper(3, "q" + std::to_string(i));
        }
        NuviOmLogGeneralLogRecord(3, NUVI_OM_LOG_TYPE_SYSTEM, kSrc, sizeof(kSrc), 5, "other type");
        Save();  // the server is idle from here on
        PlogQueryRecord q{};
        std::memset(q.level, 4, sizeof(q.level));
        // Bit t selects type t, so bit 0 alone leaves out the System record written above.
        q.typeMask = 1u << 0;
        q.timeTo = 0xffffffffu;
        // Limits the returned lines, not the count: 25 records match and ten lines come back, q24
        // down to q15.
        q.maxNum = 10;
        char *text = nullptr;
        u32 length = 0;
        u32 count = 0;
        ASSERT_EQ(0u, QueryRecord(&q, PLOG_QUERY_IN_FILES, &text, &length, &count));
        EXPECT_EQ(25u, count);
        std::vector<std::string> lines = Lines(std::string(text, length));
        // The text is allocated by QueryRecord and handed over to the caller, who frees it with
        // PlogFree. This also holds for the later query that finds nothing.
        PlogFree(text);
        ASSERT_EQ(10u, lines.size());
        for (int i = 0; i < 10; ++i) {
            EXPECT_NE(std::string::npos, lines[i].find("[q" + std::to_string(24 - i) + "]")) << lines[i];
            EXPECT_NE(std::string::npos, lines[i].find("[Oper][config][")) << "sequence number cut out";
        }
        q.firstIndex = 10;
        EXPECT_NE(0u, QueryRecord(&q, PLOG_QUERY_IN_BOTH, &text, &length, &count));
        q.firstIndex = 0;
        // No record comes from this module. That is a success with count 0, not an error.
        std::strcpy(q.module, "media");
        ASSERT_EQ(0u, QueryRecord(&q, PLOG_QUERY_IN_BOTH, &text, &length, &count));
        EXPECT_EQ(0u, count);
        PlogFree(text);

        // wiping keeps the type files unless everything goes
        WriteFile(TypeDir(0) + "/stray.txt", "x");
        // With 0 the stray file goes and the type's log file stays; with 1 the folder is emptied.
        ASSERT_EQ(0u, CleanupAllLogFiles(0));
        std::vector<std::string> names = ListDir(TypeDir(0));
        ASSERT_EQ(1u, names.size());
        EXPECT_EQ(0u, names[0].rfind("logv102", 0));
        ASSERT_EQ(0u, CleanupAllLogFiles(1));
        EXPECT_TRUE(ListDir(TypeDir(0)).empty());
    });
}

TEST_F(LogServerTask, EightyPercentFullCacheSavesItsOldestFifth)
{
    ExpectChildPasses([&] {
        // Without the 10 ms timer manager the server's own 1 s manager makes its
        // save timer fire after 200 s: only the threshold saves here.
        Start(ConfigXml({}, {}), true, false);  // 131072-byte caches: 256 records
        char version[16];
        // 80 percent of 256 is 204.8, so 204 records stay in the cache and the 205th starts the
        // save. That save writes a fifth, 256 / 5 = 51 records, t0 to t50.
        for (int i = 0; i < 204; ++i) {
            Oper(3, "t" + std::to_string(i));
        }
        ASSERT_EQ(0u, NuviOmLogGetVersion(version, sizeof(version)));  // answered after the records
        // The folder is still empty, since a type's file does not appear before its first save.
        EXPECT_TRUE(ListDir(TypeDir(0)).empty());
        Oper(3, "t204");
        ASSERT_EQ(0u, NuviOmLogGetVersion(version, sizeof(version)));
        std::vector<std::string> lines = Lines(ReadFile(CurrentFile(0)));
        ASSERT_EQ(51u, lines.size());
        EXPECT_NE(std::string::npos, lines[0].find("[t0]"));
        EXPECT_NE(std::string::npos, lines[50].find("[t50]"));
        Save();
        // The remaining 154 records join the 51 already written, with none written twice.
        EXPECT_EQ(205u, Lines(ReadFile(CurrentFile(0))).size());
    });
}

}  // namespace
