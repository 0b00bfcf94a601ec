// Client log: the line format and its fields, prefixes by type, the size rule
// at open, folder and file modes, and whole lines from concurrent threads.
// The log opens during static initialisation below a temporary HOME
// (test_home.h); cases that need another starting file run this program
// again with a prepared HOME.

#include "test_home.h"
// HOME has to point at the temporary folder before any path is worked out, because kLogFile below
// is a namespace-scope constant built from LOG_FILE_PATH before main runs. Moving this line below
// such constants could bind them to another HOME.
TEST_HOME_PREINIT();

#include <sys/stat.h>
#include <sys/wait.h>

#include <ctime>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QDate>
#include <QThread>
#include <gtest/gtest.h>

#include "client_log.h"
#include "gui_test_support.h"
#include "nuvi_testing.h"
#include "os_tombstone.h"

namespace {

using nuvi::testing::FileSize;
using nuvi::testing::ReadFile;

const std::string kLogFile = LOG_FILE_PATH.toStdString();
// The pattern fixes one finished line: prefix by type, time with milliseconds after a colon,
// decimal thread id, then file, line and function. The handler puts a space after the text, so the
// pattern ends in a space. A '.' does not match a line end, so a message with an inner line break
// would not fit.
const std::regex kLinePattern(
    R"(^(Debug: |INFO: |Error: |Critical Error: |Fatal Error: )\[\d{4}/\d\d/\d\d \d\d:\d\d:\d\d:\d{3}\]\[\d+\]\[.*:\d+ .*\]--> .* $)");

// The mask drops the file type bits and keeps the permission, setuid, setgid and sticky bits. A
// path that can't be read gives 0, so a missing folder fails a comparison with 0750 instead of
// passing unnoticed.
unsigned ModeOf(const std::string &path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777u) : 0u;
}

// getline drops each line end, so text ending in one gives no extra empty entry, and empty text
// gives an empty list. A last line without its end is still returned.
std::vector<std::string> SplitLines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Lines the handler wrote after SetUp.
class ClientLogTest : public ::testing::Test {
protected:
    // The log file is shared by the whole process, so each test remembers the size at its start
    // and looks just at what follows. Tests that log in a loop move mark_ forward themselves
    // before each message.
    void SetUp() override { mark_ = FileSize(kLogFile); }

    std::vector<std::string> NewLines() const
    {
        const std::string all = ReadFile(kLogFile);
        // A negative mark counts as 0, so the whole file is read. The file must not shrink after
        // the mark was taken, since substr throws when it starts past the end.
        return SplitLines(all.substr(static_cast<size_t>(mark_ < 0 ? 0 : mark_)));
    }

    long mark_ = 0;
};

TEST_F(ClientLogTest, OpensBelowTheTestHomeBeforeMain)
{
    const std::string home = getenv("HOME");
    // rfind with position 0 is a prefix test. With the variable set, HOME must lie at or below
    // that folder; without it, the check asks for no more than an absolute path.
    EXPECT_EQ(home.rfind(getenv(TEST_HOME_ENV) != nullptr ? getenv(TEST_HOME_ENV) : "/", 0), 0u);
    EXPECT_NE(home.find("nuvi-home-"), std::string::npos) << home;
    EXPECT_EQ(kLogFile, home + "/.log/com.varnok.pontivar/nuvilog/Pontivar.log");
    EXPECT_TRUE(nuvi::testing::FileExists(kLogFile));
}

TEST_F(ClientLogTest, LineCarriesDateTimeThreadFileLineFunctionAndText)
{
    // The date is taken on both sides of the call because midnight may pass in between; either one
    // is accepted.
    const QDate before = QDate::currentDate();
    QMessageLogContext context("/src/client/bridge/share_event_handler.cpp", 88,
                               "virtual void ShareEventHandler::OnConnectResult(DeviceInfo*)", "default");
    // The text holds "%1", a QString::arg placeholder. It must come out unchanged, which would
    // fail if the message were put in before a later arg call.
    logMessageHandler(QtInfoMsg, context, QStringLiteral("connect result 100%1 done"));
    const QDate after = QDate::currentDate();

    const std::vector<std::string> lines = NewLines();
    ASSERT_EQ(lines.size(), 1u);
    const std::string &line = lines[0];
    EXPECT_TRUE(std::regex_match(line, std::regex(R"(^INFO: \[\d{4}/\d\d/\d\d \d\d:\d\d:\d\d:\d{3}\]\[\d+\]\[.+:\d+ OnConnectResult\]--> .* $)")))
        << line;
    const std::string thread = std::to_string(reinterpret_cast<quintptr>(QThread::currentThreadId()));
    EXPECT_NE(line.find("][" + thread + "][share_event_handler.cpp:88 OnConnectResult]--> connect result 100%1 done "),
              std::string::npos)
        << line;
    // "INFO: [" is 7 characters long, so the date's 10 characters start at index 7.
    const std::string date = line.substr(7, 10);
    EXPECT_TRUE(date == before.toString("yyyy/MM/dd").toStdString() || date == after.toString("yyyy/MM/dd").toStdString())
        << date;
}

TEST_F(ClientLogTest, FileAndFunctionFieldsAreCut)
{
    struct Case {
        const char *file;
        const char *function;
        const char *expected;  // "[file:line function]"
    };
    // The file field keeps what follows the last slash of either kind. The function field starts
    // after the last "::" and ends at a following parenthesis. When the last "::" is inside the
    // parameter list, as in "std::string)", the field is therefore "string)"; without any "::" the
    // return type stays, as in "int main". Null pointers give empty fields, and a byte that is not
    // UTF-8 becomes U+FFFD.
    const Case cases[] = {
        { "a/b/c.cpp", "virtual void ShareEventHandler::OnConnectResult(DeviceInfo*)", "[c.cpp:7 OnConnectResult]" },
        { "C:\\src\\win.cpp", "virtual void ShareEventHandler::OnDiscoverFailed(ShareAppErr, std::string)",
          "[win.cpp:7 string)]" },
        { "plain.cpp", "int main(int, char**)", "[plain.cpp:7 int main]" },
        { "a\\b/mixed.cpp", "void ns::Cls::run() const", "[mixed.cpp:7 run]" },
        { "dir/", "void Cls::noParens", "[:7 noParens]" },
        { nullptr, nullptr, "[:7 ]" },
        { "src/d\xc3\xa9j\xc3\xa0.cpp", "void Cls::\xc3\xa9t\xc3\xa9()", "[d\xc3\xa9j\xc3\xa0.cpp:7 \xc3\xa9t\xc3\xa9]" },
        { "bad\xff.cpp", "void \xfe::f()", "[bad\xef\xbf\xbd.cpp:7 f]" },
    };
    for (const Case &c : cases) {
        mark_ = FileSize(kLogFile);
        QMessageLogContext context(c.file, 7, c.function, "default");
        logMessageHandler(QtDebugMsg, context, QStringLiteral("m"));
        const std::vector<std::string> lines = NewLines();
        ASSERT_EQ(lines.size(), 1u) << c.expected;
        EXPECT_NE(lines[0].find(std::string(c.expected) + "--> m "), std::string::npos) << lines[0];
    }
}

// Every byte of a line but its time: line numbers at the ends of their
// range, messages of every UTF-16 shape and length, a '%', an inner line end.
TEST_F(ClientLogTest, WholeLineBytes)
{
    const std::string thread = std::to_string(reinterpret_cast<quintptr>(QThread::currentThreadId()));
    const std::string longAscii(700, 'a');  // past the reused buffer's first size
    // A high surrogate with no partner has no UTF-8 form of its own, so the expected bytes are
    // taken from Qt's own conversion instead of being spelled out.
    const QString lone = QString(QChar(0xd800)) + QStringLiteral("x");
    struct Case {
        QtMsgType type;
        int line;
        QString message;
        std::string expected;  // the line after "[<time>]"
    };
    // A null message leaves two spaces after the arrow: the one before the text and the one after
    // it. The smallest int is written as a subtraction because 2147483648 does not fit an int, and
    // its negation would be a wider type that braces refuse to narrow.
    const Case cases[] = {
        { QtInfoMsg, 88, QStringLiteral("plain 100% done"), "[share.cpp:88 Run]--> plain 100% done \n" },
        { QtDebugMsg, 0, QString(), "[share.cpp:0 Run]-->  \n" },
        { QtWarningMsg, -1, QStringLiteral("neg"), "[share.cpp:-1 Run]--> neg \n" },
        { QtCriticalMsg, 2147483647, QStringLiteral("max"), "[share.cpp:2147483647 Run]--> max \n" },
        { QtFatalMsg, -2147483647 - 1, QStringLiteral("min"), "[share.cpp:-2147483648 Run]--> min \n" },
        { QtInfoMsg, 1, QString::fromUtf8("caf\xc3\xa9 \xf0\x9f\x98\x80 end"),
          "[share.cpp:1 Run]--> caf\xc3\xa9 \xf0\x9f\x98\x80 end \n" },
        { QtInfoMsg, 1, QString::fromStdString(longAscii) + QString::fromUtf8("\xc3\xa9"),
          "[share.cpp:1 Run]--> " + longAscii + "\xc3\xa9 \n" },
        { QtInfoMsg, 1, QString::fromStdString(longAscii), "[share.cpp:1 Run]--> " + longAscii + " \n" },
        { QtInfoMsg, 1, QStringLiteral("two\nlines"), "[share.cpp:1 Run]--> two\nlines \n" },
        { QtInfoMsg, 1, lone, "[share.cpp:1 Run]--> " + lone.toUtf8().toStdString() + " \n" },
    };
    const std::map<int, std::string> prefixes = {
        { QtDebugMsg, "Debug: " },   { QtInfoMsg, "INFO: " },           { QtWarningMsg, "Error: " },
        { QtCriticalMsg, "Critical Error: " }, { QtFatalMsg, "Fatal Error: " },
    };
    const std::regex time(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d:\d{3})");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected.substr(0, 60));
        mark_ = FileSize(kLogFile);
        QMessageLogContext context("src/share.cpp", c.line, "void Share::Run()", "default");
        // The handler is called directly, so the fatal row just writes its line; the abort that
        // follows a fatal message is done by Qt's own logging path, not entered here.
        logMessageHandler(c.type, context, c.message);
        // The raw bytes are compared instead of NewLines(), because the "two\nlines" message would
        // be split there and the final line end would be lost.
        const std::string written = ReadFile(kLogFile).substr(static_cast<size_t>(mark_));
        const std::string head = prefixes.at(c.type) + "[";
        // The time takes 23 characters: 10 for the date, a space, and 12 for hh:mm:ss:zzz. The
        // length is asserted first so that the substr calls below stay within the text.
        ASSERT_GT(written.size(), head.size() + 23);
        EXPECT_EQ(written.substr(0, head.size()), head);
        EXPECT_TRUE(std::regex_match(written.substr(head.size(), 23), time)) << written.substr(0, 60);
        EXPECT_EQ(written.substr(head.size() + 23), "][" + thread + "]" + c.expected);
    }
}

// The handler keeps the zone between lines; a changed TZ shows in the next line.
TEST_F(ClientLogTest, TimeFollowsAChangedZone)
{
    const char *saved = getenv("TZ");
    // The value is copied because setenv may invalidate what getenv returned; afterwards the
    // pointer serves just to tell whether TZ was set.
    const std::string restore = saved != nullptr ? saved : "";
    const auto localMinute = []() {
        // localtime_r is not required to notice a changed TZ, so the zone is reloaded explicitly
        // before the expected time is formed.
        tzset();
        const time_t now = time(nullptr);
        struct tm local {};
        localtime_r(&now, &local);
        char text[32];
        strftime(text, sizeof text, "%Y/%m/%d %H:%M", &local);
        return std::string(text);
    };
    // POSIX zone offsets count from local time to UTC, so the sign looks reversed: at 12:00 UTC,
    // "AAA-05:30" shows 17:30 and "BBB+03" shows 09:00. Ending on UTC0 again also covers a return
    // to an earlier zone.
    const char *zones[] = { "UTC0", "AAA-05:30", "BBB+03", "UTC0" };
    QMessageLogContext context("zone.cpp", 1, "void zone()", "default");
    for (const char *zone : zones) {
        SCOPED_TRACE(zone);
        setenv("TZ", zone, 1);
        mark_ = FileSize(kLogFile);
        const std::string before = localMinute();
        logMessageHandler(QtInfoMsg, context, QStringLiteral("zoned"));
        const std::string after = localMinute();
        const std::vector<std::string> lines = NewLines();
        ASSERT_EQ(lines.size(), 1u);
        // After the 7 characters of "INFO: [" come 16 for date, hour and minute. Seconds are left
        // out, and a minute that rolls over during the call is covered by the before and after
        // values.
        const std::string minute = lines[0].substr(7, 16);
        EXPECT_TRUE(minute == before || minute == after) << lines[0] << " / " << before;
    }
    // TZ belongs to the whole process, so later tests would otherwise run in the last zone of the
    // list. A variable that was unset is removed again.
    if (saved != nullptr) {
        setenv("TZ", restore.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

TEST_F(ClientLogTest, PrefixFollowsTheMessageType)
{
    const std::map<int, std::string> prefixes = {
        { QtDebugMsg, "Debug: [" },       { QtInfoMsg, "INFO: [" },
        { QtWarningMsg, "Error: [" },     { QtCriticalMsg, "Critical Error: [" },
        { QtFatalMsg, "Fatal Error: [" },
    };
    QMessageLogContext context("f.cpp", 1, "void f()", "default");
    for (const auto &p : prefixes) {
        mark_ = FileSize(kLogFile);
        logMessageHandler(static_cast<QtMsgType>(p.first), context, QStringLiteral("typed"));
        const std::vector<std::string> lines = NewLines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind(p.second, 0), 0u) << lines[0];
    }
    mark_ = FileSize(kLogFile);
    // A value outside the known message types must write nothing at all, not a line with an empty
    // prefix.
    logMessageHandler(static_cast<QtMsgType>(99), context, QStringLiteral("unknown type"));
    EXPECT_TRUE(NewLines().empty());
}

TEST_F(ClientLogTest, QtMessagesReachTheFileThroughTheInstalledHandler)
{
    QtMessageHandler previous = qInstallMessageHandler(logMessageHandler);
    // This must stay directly above the qWarning call, since the expected line number is counted
    // from here. Qt fills in file, line and function in debug builds or when QT_MESSAGELOGCONTEXT
    // is defined; the check below depends on it.
    const int line = __LINE__ + 1;
    qWarning("through qWarning %d", 5);
    qInstallMessageHandler(previous);

    const std::vector<std::string> lines = NewLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("Error: [", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("[client_log_test.cpp:" + std::to_string(line) + " TestBody]--> through qWarning 5 "),
              std::string::npos)
        << lines[0];
}

TEST_F(ClientLogTest, FolderAndFileModes)
{
    EXPECT_EQ(ModeOf(LOG_DIR_PATH.toStdString()), 0750u);
    EXPECT_EQ(ModeOf(LOG_ROOT_PATH.toStdString()), 0750u);
    // The folder modes above are expected from opening the log alone, while the file's mode is
    // checked after this explicit call.
    setLogFilePermission();
    EXPECT_EQ(ModeOf(kLogFile), 0640u);
}

TEST_F(ClientLogTest, ConcurrentThreadsWriteWholeLines)
{
    constexpr int kThreads = 4;
    constexpr int kLines = 400;
    const std::string body(3000, 'b');  // longer than one stdio buffer
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value because the loop goes on changing it. The body is
        // captured by reference, which holds because all threads are joined before it goes out of
        // scope.
        threads.emplace_back([t, &body]() {
            QMessageLogContext context("worker.cpp", 10 + t, "void Worker::run()", "default");
            for (int i = 0; i < kLines; ++i) {
                logMessageHandler(QtInfoMsg, context, QString::fromStdString("t" + std::to_string(t) + " " + body));
            }
        });
    }
    for (std::thread &th : threads) {
        th.join();
    }
    std::map<int, int> counts;
    for (const std::string &line : NewLines()) {
        ASSERT_TRUE(std::regex_match(line, kLinePattern)) << line.substr(0, 200);
        std::smatch m;
        ASSERT_TRUE(std::regex_search(line, m, std::regex(R"(\[worker\.cpp:(\d+) run\]--> t(\d+) (b+) $)")))
            << line.substr(0, 200);
        EXPECT_EQ(std::stoi(m[1]) - 10, std::stoi(m[2]));
        EXPECT_EQ(m[3].length(), body.size());
        ++counts[std::stoi(m[2])];
    }
    // All four threads must appear with 400 lines each, so lost lines are noticed as well as torn
    // ones.
    ASSERT_EQ(counts.size(), static_cast<size_t>(kThreads));
    for (const auto &c : counts) {
        EXPECT_EQ(c.second, kLines) << "thread " << c.first;
    }
}

// Opening the log pointed the OS layer's crash records into its folder.
TEST(ClientLogCrash, CrashRecordLandsInTheLogFolder)
{
    const std::string record = LOG_DIR_PATH.toStdString() + "/" OS_TOMBSTONE_FILE_NAME;
    // The record must not exist yet, otherwise the text found below could come from something
    // other than this child's crash.
    ASSERT_FALSE(nuvi::testing::FileExists(record));
    // The crash happens in a child process, so the abort does not end the test run.
    const int status = nuvi::testing::RunInChild([]() {
        OsRegisterSignalHandle();
        abort();
    });
    // The child may die from the signal or exit with an error after recording it; both count, and
    // just a clean exit fails.
    EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0)) << status;
    EXPECT_NE(ReadFile(record).find("Received signal 6"), std::string::npos) << ReadFile(record);
}

// Runs only as the child of SizeRuleAtOpen: the log was opened from the
// prepared HOME before main; one line goes in.
TEST(ClientLogChild, WritesOneLine)
{
    // A normal run has no prepared HOME, so the case skips itself there; SizeRuleAtOpen sets the
    // variable when it starts the child.
    if (getenv(TEST_HOME_ENV) == nullptr) {
        GTEST_SKIP() << "child case";
    }
    QMessageLogContext context("child.cpp", 3, "void child()", "default");
    logMessageHandler(QtInfoMsg, context, QStringLiteral("child line"));
}

TEST(ClientLogOpen, SizeRuleAtOpen)
{
    struct Case {
        long existing;  // -1: no file
        bool appended;
    };
    // The limit is inclusive: a file of exactly CLIENT_LOG_MAX_APPEND_SIZE bytes is continued,
    // while one byte more makes the log start over. The last row has neither file nor folders, so
    // opening must create them.
    const Case cases[] = { { CLIENT_LOG_MAX_APPEND_SIZE, true },
                           { CLIENT_LOG_MAX_APPEND_SIZE + 1L, false },
                           { 100, true },
                           { -1, false } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.existing);
        nuvi::testing::TempDir home;
        const std::string root = home.path() + "/.log/com.varnok.pontivar";
        const std::string dir = root + "/nuvilog";
        const std::string file = dir + "/Pontivar.log";
        if (c.existing >= 0) {
            std::filesystem::create_directories(dir);
            // The folders are opened up to everyone first, so the 0750 found at the end can't be
            // left over from their creation.
            std::filesystem::permissions(root, std::filesystem::perms::all);
            std::filesystem::permissions(dir, std::filesystem::perms::all);
            std::ofstream(file, std::ios::binary) << std::string(static_cast<size_t>(c.existing), 'x');
            ASSERT_EQ(FileSize(file), c.existing);
        }
        // The log is opened before main, so each starting file needs a new process; the filter
        // limits it to the one case that writes a line.
        const int status = gui_test::RunSelf({ "--gtest_filter=ClientLogChild.WritesOneLine" },
                                             { { TEST_HOME_ENV, home.path() } });
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

        const std::string content = ReadFile(file);
        const size_t kept = c.appended ? static_cast<size_t>(c.existing) : 0u;
        // A skipped child case also exits with 0, so the exit status alone does not prove that a
        // line was written; the file must have grown past the kept part.
        ASSERT_GT(content.size(), kept);
        // The filler is all 'x', so the first other character marks where new output starts. With
        // 100 existing bytes it is the 'I' of "INFO: " at index 100; after a restart it is at
        // index 0.
        EXPECT_EQ(content.find_first_not_of('x'), kept);
        const std::vector<std::string> lines = SplitLines(content.substr(kept));
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(std::regex_match(lines[0], kLinePattern)) << lines[0];
        EXPECT_NE(lines[0].find("[child.cpp:3 void child]--> child line "), std::string::npos);
        // Modes are set on existing folders too.
        EXPECT_EQ(ModeOf(dir), 0750u);
        EXPECT_EQ(ModeOf(root), 0750u);
    }
}

}  // namespace
