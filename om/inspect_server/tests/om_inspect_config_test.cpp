// Tests of the inspection server's configuration reader, its log-collection
// copies with their watchdog and the system-log backup, on real files in a
// temporary folder.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "inspect_config_internal.h"
#include "inspect_server_internal.h"
#include "nuvi_testing.h"
#include "om_cust_util.h"
#include "os_timer.h"

namespace {

namespace fs = std::filesystem;
using nuvi::testing::ExpectChildPasses;
using nuvi::testing::FileExists;
using nuvi::testing::ReadFile;
using nuvi::testing::TempDir;
using nuvi::testing::WriteFile;

// ---- captured server log ----

std::mutex g_logMutex;
std::vector<std::string> g_logLines;

void CaptureLog(u8 level, const char *src, const char *text)
{
    (void)level;
    (void)src;
    std::lock_guard<std::mutex> guard(g_logMutex);
    g_logLines.emplace_back(text);
}

size_t CountLog(const std::string &text)
{
    std::lock_guard<std::mutex> guard(g_logMutex);
    return (size_t)std::count(g_logLines.begin(), g_logLines.end(), text);
}

bool HasLogPrefix(const std::string &prefix)
{
    std::lock_guard<std::mutex> guard(g_logMutex);
    return std::any_of(g_logLines.begin(), g_logLines.end(),
                       [&](const std::string &line) { return line.rfind(prefix, 0) == 0; });
}

std::vector<std::string> LogLines()
{
    std::lock_guard<std::mutex> guard(g_logMutex);
    return g_logLines;
}

class LoggedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        {
            std::lock_guard<std::mutex> guard(g_logMutex);
            g_logLines.clear();
        }
        InspectSetLogObserverForTest(CaptureLog);
    }
    void TearDown() override { InspectSetLogObserverForTest(nullptr); }
};

std::string Masked(const std::string &path)
{
    return SafeTool::TransferSafePath(path);
}

void SetMtime(const std::string &path, time_t seconds)
{
    const struct timespec times[2] = { { seconds, 0 }, { seconds, 0 } };
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

time_t Mtime(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mtime : -1;
}

std::set<std::string> Names(const std::string &dir)
{
    std::set<std::string> names;
    if (!fs::exists(dir)) {
        return names;
    }
    for (const auto &e : fs::directory_iterator(dir)) {
        names.insert(e.path().filename().string());
    }
    return names;
}

// Entries of a folder in the order the file system lists them.
std::vector<std::string> ListingOrder(const std::string &dir)
{
    std::vector<std::string> names;
    DIR *d = opendir(dir.c_str());
    for (struct dirent *e; d != nullptr && (e = readdir(d)) != nullptr;) {
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) {
            names.emplace_back(e->d_name);
        }
    }
    if (d != nullptr) {
        closedir(d);
    }
    return names;
}

// ======================================================================
// Configuration
// ======================================================================

// Loads a configuration file (none when content is null) in a forked child,
// because the manager and the built-in tables serve one load per process,
// and hands the manager to check.
void LoadInChild(const char *content, const std::function<void(InspectConfigMgr &)> &check,
                 const char *dataRoot = "/dr")
{
    TempDir cfg;
    if (content != nullptr) {
        fs::create_directories(cfg.path() + "/om");
        WriteFile(cfg.path() + "/om/inspect_config.xml", content);
    }
    ExpectChildPasses([&] {
        setenv("NUVI_DATA_ROOT", dataRoot, 1);
        ASSERT_EQ(NuviOmCustUtilSetCfgPath(cfg.path().c_str(), (u32)cfg.path().size()), 0u);
        InspectConfigMgr *mgr = InspectConfigMgr::GetInstance();
        ASSERT_NE(mgr, nullptr);
        mgr->InitInspectConfig();
        check(*mgr);
    });
}

class ConfigLoad : public LoggedTest {};

TEST_F(ConfigLoad, NoFileGivesBuiltInItemsAndNoCollectionEntries)
{
    LoadInChild(nullptr, [](InspectConfigMgr &mgr) {
        std::vector<tagNuviOmInspectionItem> items = mgr.GetInspectItemList();
        ASSERT_EQ(items.size(), 25u);
        EXPECT_STREQ(items[0].name, "bsp_mainboard_ft");
        EXPECT_STREQ(items[0].level, "error");
        EXPECT_EQ(items[0].feature, 1);
        EXPECT_STREQ(items[7].name, "camera_image_inversion_ft");
        EXPECT_STREQ(items[7].level, "warn");
        EXPECT_STREQ(items[24].name, "conf_ldapserver_ft");
        EXPECT_EQ(items[24].feature, 0);
        EXPECT_TRUE(mgr.GetLogCollectList().empty());
        EXPECT_TRUE(HasLogPrefix("xml read err, error code : "));
        EXPECT_EQ(CountLog("use default config InspectItemList."), 1u);

        // The table served the first load: a second one appends nothing.
        mgr.InitInspectConfig();
        EXPECT_EQ(mgr.GetInspectItemList().size(), 25u);
    });
}

TEST_F(ConfigLoad, DocumentShapeDecidesBetweenFileAndBuiltInTables)
{
    struct Case {
        const char *content;
        size_t items;
        size_t entries;
        const char *log;
    };
    const Case cases[] = {
        { "", 25, 0, nullptr },                                      // empty file: parse failure
        { "<cfg><DiagnoseList>", 25, 0, nullptr },                   // not well-formed
        { "<!-- only a comment -->", 25, 20, "xmlDocGetRootElement fail" },
        { "<cfg/>", 0, 0, "there is no [DiagnoseList] in config." },
        { "<cfg/>", 0, 0, "there is no [LogCollect] in config." },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.content);
        LoadInChild(c.content, [&](InspectConfigMgr &mgr) {
            EXPECT_EQ(mgr.GetInspectItemList().size(), c.items);
            EXPECT_EQ(mgr.GetLogCollectList().size(), c.entries);
            if (c.log != nullptr) {
                EXPECT_EQ(CountLog(c.log), 1u);
            } else {
                EXPECT_TRUE(HasLogPrefix("xml read err, error code : "));
            }
        });
    }
}

TEST_F(ConfigLoad, OversizedFileIsRefusedBeforeItIsRead)
{
    const std::string xml = "<cfg>" + std::string(INSPECT_CONFIG_MAX_FILE_SIZE, ' ') + "</cfg>";
    LoadInChild(xml.c_str(), [](InspectConfigMgr &mgr) {
        EXPECT_EQ(mgr.GetInspectItemList().size(), 25u);
        EXPECT_TRUE(HasLogPrefix("xml read err, error code : "));
    });
}

TEST_F(ConfigLoad, ItemsFollowTheAttributeRules)
{
    const std::string name32(32, 'n');
    const std::string xml = "<cfg><DiagnoseList>"
                            "<Other name=\"skipped\" level=\"error\" isSync=\"true\"/>"
                            "<DiagnoseItem name=\"a\" level=\"error\" isSync=\"true\"/>"
                            "<Whatever name=\"b\" level=\"warn\" isSync=\"TRUE\"/>"
                            "<DiagnoseItem name=\"c\" level=\"12345678\" isSync=\"1\"/>"
                            "<DiagnoseItem name=\"" +
                            name32 +
                            "\" level=\"warn\"/>"
                            "</DiagnoseList></cfg>";
    LoadInChild(xml.c_str(), [](InspectConfigMgr &mgr) {
        std::vector<tagNuviOmInspectionItem> items = mgr.GetInspectItemList();
        ASSERT_EQ(items.size(), 4u);
        EXPECT_STREQ(items[0].name, "a");
        EXPECT_STREQ(items[0].level, "error");
        EXPECT_EQ(items[0].feature, 1);
        EXPECT_STREQ(items[1].name, "b");
        EXPECT_EQ(items[1].feature, 0);
        EXPECT_STREQ(items[2].name, "c");
        EXPECT_STREQ(items[2].level, "");  // 8 characters do not fit
        EXPECT_EQ(items[2].feature, 0);
        EXPECT_STREQ(items[3].name, "");  // 32 characters do not fit
        EXPECT_STREQ(items[3].level, "warn");
        EXPECT_EQ(items[3].feature, 0);
        EXPECT_TRUE(HasLogPrefix("config file value [level] strcpy_s err, ret "));
        EXPECT_TRUE(HasLogPrefix("config file value [name] strcpy_s err, ret "));
        EXPECT_EQ(CountLog("config file value [isSync] get err."), 1u);
    });
}

TEST_F(ConfigLoad, ManyItemsAreAllRead)
{
    std::string xml = "<cfg><DiagnoseList>";
    for (int i = 0; i < 300; i++) {
        xml += "<DiagnoseItem name=\"item" + std::to_string(i) + "\" level=\"warn\" isSync=\"true\"/>";
    }
    xml += "</DiagnoseList></cfg>";
    LoadInChild(xml.c_str(), [](InspectConfigMgr &mgr) {
        std::vector<tagNuviOmInspectionItem> items = mgr.GetInspectItemList();
        ASSERT_EQ(items.size(), 300u);
        EXPECT_STREQ(items[0].name, "item0");
        EXPECT_STREQ(items[299].name, "item299");
    });
}

TEST_F(ConfigLoad, TimeoutTakesOnlyShortDecimalDigits)
{
    struct Case {
        const char *attr;  // the timeout attribute as written, or none
        u32 timeout;
        const char *log;
    };
    const Case cases[] = {
        { "timeout=\"0012\"", 12, nullptr },
        { "timeout=\"999999999\"", 999999999, nullptr },
        { "timeout=\"-1\"", 0, "String2Uint32 err,[-1] is not digit." },
        { "timeout=\"1.5\"", 0, "String2Uint32 err,[1.5] is not digit." },
        { "timeout=\"\"", 0, "TransUint32Attr [timeout] parse err." },
        { "timeout=\"1234567890\"", 0, "TransUint32Attr [timeout] parse err." },
        { "", 0, "config file value [timeout] get err." },
    };
    std::string xml = "<cfg><LogCollect>";
    for (const Case &c : cases) {
        xml += std::string("<Log srcPath=\"/s\" dstPath=\"/d\" isFolder=\"true\" ") + c.attr + "/>";
    }
    xml += "</LogCollect></cfg>";
    LoadInChild(xml.c_str(), [&](InspectConfigMgr &mgr) {
        std::vector<InspectOneDiagFile> entries = mgr.GetLogCollectList();
        ASSERT_EQ(entries.size(), std::size(cases));
        for (size_t i = 0; i < entries.size(); i++) {
            SCOPED_TRACE(cases[i].attr);
            EXPECT_EQ(entries[i].timeout, cases[i].timeout);
            if (cases[i].log != nullptr) {
                EXPECT_GE(CountLog(cases[i].log), 1u);
            }
        }
    });
}

TEST_F(ConfigLoad, EntriesChooseTheirCopyOperation)
{
    const char *xml = "<cfg><LogCollect>"
                      "<Other srcPath=\"/skipped\" dstPath=\"/d0\" timeout=\"1\" isFolder=\"true\"/>"
                      "<Log srcPath=\"/s1\" dstPath=\"/d1\" timeout=\"1\" isFolder=\"true\"/>"
                      "<Any srcPath=\"/s2\" dstPath=\"/d2\" timeout=\"1\" isFolder=\"false\"/>"
                      "<Log srcPath=\"/s3\" dstPath=\"/d3\" timeout=\"1\"/>"
                      "<Log srcPath=\"/data/log/tessalogs\" dstPath=\"/d4\" timeout=\"1\" isFolder=\"false\"/>"
                      "<Log srcPath=\"/data/log/tessalogs/\" dstPath=\"/d5\" timeout=\"1\" isFolder=\"true\"/>"
                      "<Log srcPath=\"/s6\" dstPath=\"/d6\" timeout=\"1\" isFolder=\"True\"/>"
                      "</LogCollect></cfg>";
    LoadInChild(xml, [](InspectConfigMgr &mgr) {
        std::vector<InspectOneDiagFile> entries = mgr.GetLogCollectList();
        const InspectCopyFunc expected[] = { InspectCopyDirFile, InspectCopyFile, InspectCopyFile,
                                             InspectCopyTessalogsFile, InspectCopyDirFile, InspectCopyFile };
        ASSERT_EQ(entries.size(), std::size(expected));
        for (size_t i = 0; i < entries.size(); i++) {
            SCOPED_TRACE(entries[i].srcPath);
            EXPECT_EQ(entries[i].copyFunc, expected[i]);
        }
        EXPECT_STREQ(entries[0].srcPath, "/s1");
        EXPECT_STREQ(entries[0].dstPath, "/d1");
        EXPECT_EQ(CountLog("config file value [isFolder] get err."), 1u);
    });
}

TEST_F(ConfigLoad, CollectionPathsAreResolvedAgainstTheDataRoot)
{
    const char *xml = "<cfg><LogCollect>"
                      "<Log srcPath=\"/data/x\" dstPath=\"/data/inspect/diag/log/x\" timeout=\"1\"/>"
                      "<Log srcPath=\"data/log/faultlog\" dstPath=\"/data\" timeout=\"1\"/>"
                      "<Log srcPath=\"/splash2/recovery\" dstPath=\"/database/y\" timeout=\"1\"/>"
                      "</LogCollect></cfg>";
    LoadInChild(xml, [](InspectConfigMgr &mgr) {
        std::vector<InspectOneDiagFile> entries = mgr.GetLogCollectList();
        ASSERT_EQ(entries.size(), 3u);
        EXPECT_STREQ(entries[0].srcPath, "/dr/x");
        EXPECT_STREQ(entries[0].dstPath, "/dr/inspect/diag/log/x");
        EXPECT_STREQ(entries[1].srcPath, "/dr/log/faultlog");
        EXPECT_STREQ(entries[1].dstPath, "/dr");
        EXPECT_STREQ(entries[2].srcPath, "/splash2/recovery");
        EXPECT_STREQ(entries[2].dstPath, "/database/y");
    });
    // The built-in table goes through the same mapping, its relative row included.
    LoadInChild("<!-- none -->", [](InspectConfigMgr &mgr) {
        std::vector<InspectOneDiagFile> entries = mgr.GetLogCollectList();
        ASSERT_EQ(entries.size(), 20u);
        EXPECT_STREQ(entries[0].srcPath, "/dr/nuvilog");
        EXPECT_STREQ(entries[0].dstPath, "/dr/inspect/diag/log/nuvilog");
        EXPECT_EQ(entries[0].timeout, 5u);
        EXPECT_EQ(entries[1].copyFunc, InspectCopyTessalogsFile);
        EXPECT_STREQ(entries[3].srcPath, "/log/reliability/boot_fail/uploading");
        EXPECT_EQ(entries[12].copyFunc, InspectCopyFile);
        EXPECT_STREQ(entries[19].srcPath, "/dr/log/faultlog");
        EXPECT_EQ(entries[19].timeout, 20u);
    });
}

// The installed configuration describes the same items and entries as the
// built-in tables.
TEST_F(ConfigLoad, ShippedFileMatchesTheBuiltInTables)
{
    const fs::path shipped = fs::path(NUVI_SOURCE_DIR) / "config/om/inspect_config.xml";
    ASSERT_TRUE(fs::exists(shipped)) << shipped;
    LoadInChild(ReadFile(shipped.string()).c_str(), [](InspectConfigMgr &mgr) {
        InspectConfigMgr builtIn;
        builtIn.InitInspectItemList(nullptr);
        builtIn.InitLogCollectList(nullptr);
        const std::vector<tagNuviOmInspectionItem> items = mgr.GetInspectItemList();
        const std::vector<tagNuviOmInspectionItem> defaults = builtIn.GetInspectItemList();
        ASSERT_EQ(items.size(), defaults.size());
        for (size_t i = 0; i < items.size(); i++) {
            EXPECT_EQ(std::memcmp(&items[i], &defaults[i], sizeof(items[i])), 0) << defaults[i].name;
        }
        const std::vector<InspectOneDiagFile> entries = mgr.GetLogCollectList();
        const std::vector<InspectOneDiagFile> rows = builtIn.GetLogCollectList();
        ASSERT_EQ(entries.size(), rows.size());
        for (size_t i = 0; i < entries.size(); i++) {
            EXPECT_STREQ(entries[i].srcPath, rows[i].srcPath);
            EXPECT_STREQ(entries[i].dstPath, rows[i].dstPath);
            EXPECT_EQ(entries[i].timeout, rows[i].timeout) << rows[i].srcPath;
            EXPECT_EQ(entries[i].copyFunc, rows[i].copyFunc) << rows[i].srcPath;
        }
    });
}

TEST(ConfigTransferTest, IsAllNumAcceptsOnlyNonEmptyDigitText)
{
    const struct {
        const char *text;
        bool digits;
    } cases[] = { { "0", true }, { "0123456789", true }, { "", false }, { "12a", false },
                  { " 1", false }, { "-1", false }, { "+1", false } };
    for (const auto &c : cases) {
        EXPECT_EQ(ConfigTransfer::IsAllNum(c.text), c.digits) << "[" << c.text << "]";
    }
}

// ======================================================================
// Path safety
// ======================================================================

TEST(SafeToolTest, MaskKeepsOnlyTheLastEightCharacters)
{
    const struct {
        const char *path;
        const char *masked;
    } cases[] = { { "", "****" },
                  { "12345678", "****" },
                  { "a12345678", "****12345678" },
                  { "/data/x/log.txt", "****/log.txt" } };
    for (const auto &c : cases) {
        EXPECT_EQ(SafeTool::TransferSafePath(c.path), c.masked) << c.path;
    }
}

TEST(SafeToolTest, DangerCharactersAreFound)
{
    for (char ch : std::string("|;&$><`\n!")) {
        EXPECT_TRUE(SafeTool::IsContainDangerChar(std::string("a") + ch + "b")) << (int)ch;
    }
    EXPECT_FALSE(SafeTool::IsContainDangerChar("/data/a b-c_d.e+f(g)"));
    EXPECT_FALSE(SafeTool::IsContainDangerChar(""));
}

// ======================================================================
// Folder helpers
// ======================================================================

class CollectHelpers : public LoggedTest {
protected:
    TempDir dir;
};

TEST_F(CollectHelpers, MkdirMultiCreatesEveryMissingLevel)
{
    EXPECT_EQ(InspectMkdirMulti(nullptr), 1);
    EXPECT_EQ(CountLog("null path!"), 1u);

    const std::string deep = dir.path() + "/a/b/c";
    EXPECT_EQ(InspectMkdirMulti(deep.c_str()), 0);
    EXPECT_TRUE(InspectIsDir(deep.c_str()));
    EXPECT_EQ(InspectMkdirMulti(deep.c_str()), 0);  // exists already

    WriteFile(dir.file("plain"), "x");
    EXPECT_NE(InspectMkdirMulti((dir.file("plain") + "/sub").c_str()), 0);
}

TEST_F(CollectHelpers, RemoveDirFileRemovesTreesButNeverEntersLinks)
{
    const std::string keep = dir.path() + "/keep";
    fs::create_directories(keep);
    WriteFile(keep + "/precious", "x");
    const std::string tree = dir.path() + "/tree";
    fs::create_directories(tree + "/sub");
    WriteFile(tree + "/sub/f", "x");
    fs::create_directory_symlink(keep, tree + "/link");

    EXPECT_EQ(InspectRemoveDirFile(tree.c_str()), 0);
    EXPECT_FALSE(fs::exists(tree));
    EXPECT_TRUE(FileExists(keep + "/precious"));

    EXPECT_EQ(InspectRemoveDirFile(tree.c_str()), 1);
    EXPECT_EQ(CountLog("null path!"), 1u);
}

TEST_F(CollectHelpers, ChangeFileTimeCopiesTimesUnlessRefused)
{
    WriteFile(dir.file("src"), "x");
    WriteFile(dir.file("dst"), "y");
    SetMtime(dir.file("src"), 1000000);
    EXPECT_EQ(InspectChangeFileTime(dir.file("src").c_str(), dir.file("dst").c_str()), 0);
    EXPECT_EQ(Mtime(dir.file("dst")), 1000000);

    EXPECT_EQ(InspectChangeFileTime(dir.file("src").c_str(), dir.file("missing").c_str()), 0);
    EXPECT_EQ(InspectChangeFileTime(dir.file("src").c_str(), dir.file("a;b").c_str()), 1);
    EXPECT_EQ(CountLog("file path contains danger char, skip!"), 1u);
}

// ======================================================================
// Copies
// ======================================================================

class CollectCopy : public LoggedTest {
protected:
    TempDir dir;
    std::string src = dir.path() + "/src";
    std::string dst = dir.path() + "/out/dst";
    CollectConfig config;

    void SetUp() override
    {
        LoggedTest::SetUp();
        fs::create_directories(src);
        config.running = true;
    }

    std::string StopLine(const std::string &from, const std::string &to)
    {
        return "collection stopped by timer, [" + Masked(from) + "]->[" + Masked(to) + "] timeout.";
    }
};

TEST_F(CollectCopy, FolderCopyReplacesTheDestinationWithTheTreeAndItsTimes)
{
    WriteFile(src + "/a.log", "alpha");
    fs::create_directories(src + "/sub");
    WriteFile(src + "/sub/b.log", "beta");
    SetMtime(src + "/a.log", 1500000000);
    fs::create_directories(dst);
    WriteFile(dst + "/stale", "old");

    InspectCopyDirFile(src.c_str(), dst.c_str(), &config);

    EXPECT_EQ(Names(dst), (std::set<std::string>{ "a.log", "sub" }));
    EXPECT_EQ(ReadFile(dst + "/a.log"), "alpha");
    EXPECT_EQ(ReadFile(dst + "/sub/b.log"), "beta");
    EXPECT_EQ(Mtime(dst + "/a.log"), 1500000000);
    EXPECT_TRUE(config.running) << "without a watchdog the copy leaves running set";
}

TEST_F(CollectCopy, WatchdogEndsWithAnEarlyFinishedCopy)
{
    WriteFile(src + "/a.log", "alpha");
    config.startWatchdog = true;
    config.timeout = 60;

    InspectCopyDirFile(src.c_str(), dst.c_str(), &config);

    EXPECT_EQ(ReadFile(dst + "/a.log"), "alpha");
    EXPECT_FALSE(config.running);
    EXPECT_FALSE(config.startWatchdog);
}

TEST_F(CollectCopy, RunningClearOnEntryCopiesNothing)
{
    WriteFile(src + "/a.log", "alpha");
    fs::create_directories(dst);
    WriteFile(dst + "/stale", "old");
    config.running = false;

    InspectCopyDirFile(src.c_str(), dst.c_str(), &config);

    EXPECT_TRUE(fs::is_directory(dst));
    EXPECT_TRUE(Names(dst).empty());
    EXPECT_EQ(CountLog(StopLine(src, dst)), 1u);
}

// Every source entry is a FIFO, so the copy blocks inside whichever entry it
// reaches first until the test has seen the watchdog clear running; the
// time-out of 0 then stops the copy at the next entry it reads.
TEST_F(CollectCopy, TimeoutZeroStopsAtTheNextEntry)
{
    const std::vector<std::string> fifos = { src + "/p1", src + "/p2", src + "/p3" };
    for (const std::string &f : fifos) {
        ASSERT_EQ(mkfifo(f.c_str(), 0600), 0);
    }
    config.startWatchdog = true;
    config.timeout = 0;
    std::atomic<bool> done{ false };
    std::thread copier([&] {
        InspectCopyDirFile(src.c_str(), dst.c_str(), &config);
        done = true;
    });
    EXPECT_TRUE(nuvi::testing::WaitFor([&] {
        if (!config.running.load()) {
            for (const std::string &f : fifos) {  // release a blocked reader
                int fd = open(f.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    close(fd);
                }
            }
        }
        return done.load();
    }));
    copier.join();

    EXPECT_LE(Names(dst).size(), 1u);
    EXPECT_EQ(CountLog(StopLine(src, dst)), 1u);
    EXPECT_FALSE(config.running);
    EXPECT_FALSE(config.startWatchdog);
}

TEST_F(CollectCopy, MissingSourceLeavesAnEmptyDestinationAndNoWatchdog)
{
    fs::create_directories(dst);
    WriteFile(dst + "/stale", "old");
    config.startWatchdog = true;
    config.timeout = 5;

    InspectCopyDirFile((src + "/none").c_str(), dst.c_str(), &config);

    EXPECT_TRUE(fs::is_directory(dst));
    EXPECT_TRUE(Names(dst).empty());
    EXPECT_EQ(CountLog("open dir fail!"), 1u);
    EXPECT_TRUE(config.startWatchdog);
    EXPECT_TRUE(config.running);
}

TEST_F(CollectCopy, OverlongEntryPathEndsTheWalk)
{
    const std::string longName(255, 'L');
    for (const char *name : { "a1", "a2", "a3" }) {
        WriteFile(src + "/" + name, name);
    }
    WriteFile(src + "/" + longName, "long");
    ASSERT_GE(src.size() + 1 + longName.size(), 256u);

    InspectCopyDirFile(src.c_str(), dst.c_str(), &config);

    std::set<std::string> expected;
    for (const std::string &name : ListingOrder(src)) {
        if (name == longName) {
            break;
        }
        expected.insert(name);
    }
    EXPECT_EQ(Names(dst), expected);
}

TEST_F(CollectCopy, DangerousNameIsCopiedWithoutItsTimes)
{
    WriteFile(src + "/a;b", "semi");
    SetMtime(src + "/a;b", 1000000);

    InspectCopyDirFile(src.c_str(), dst.c_str(), &config);

    EXPECT_EQ(ReadFile(dst + "/a;b"), "semi");
    EXPECT_NE(Mtime(dst + "/a;b"), 1000000);
    const std::vector<std::string> lines = LogLines();
    const auto refused = std::find(lines.begin(), lines.end(), "file path contains danger char, skip!");
    const auto failed = std::find(lines.begin(), lines.end(),
                                  "change file [" + Masked(src + "/a;b") + "]->[" + Masked(dst + "/a;b") +
                                      "] time fail");
    ASSERT_NE(refused, lines.end());
    ASSERT_NE(failed, lines.end());
    EXPECT_LT(refused - lines.begin(), failed - lines.begin());
}

TEST_F(CollectCopy, UnreadableSourceFileIsReportedWithoutTimeMessage)
{
    const std::string sock = src + "/sock";
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    struct sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(sock.size(), sizeof(addr.sun_path));
    std::strcpy(addr.sun_path, sock.c_str());
    ASSERT_EQ(bind(fd, (struct sockaddr *)&addr, sizeof(addr)), 0);

    InspectCopyDirFile(src.c_str(), dst.c_str(), &config);
    close(fd);

    EXPECT_EQ(CountLog("copy file [" + Masked(sock) + "]->[" + Masked(dst + "/sock") + "] fail!"), 1u);
    EXPECT_FALSE(HasLogPrefix("change file"));
}

TEST_F(CollectCopy, LinksAreFollowedOnlyInsideTheSourceTree)
{
    const std::string outside = dir.path() + "/outside";
    fs::create_directories(outside);
    WriteFile(outside + "/secret", "secret");
    WriteFile(src + "/inner.log", "inner");
    fs::create_directory_symlink(outside, src + "/out_dir");
    fs::create_symlink(outside + "/secret", src + "/out_file");
    fs::create_symlink(src + "/inner.log", src + "/in_file");

    InspectCopyDirFile(src.c_str(), dst.c_str(), &config);

    EXPECT_EQ(Names(dst), (std::set<std::string>{ "inner.log", "in_file" }));
    EXPECT_EQ(ReadFile(dst + "/in_file"), "inner");
}

TEST_F(CollectCopy, SingleFileCopyCreatesTheParentFolders)
{
    WriteFile(src + "/one.db", "db");
    const std::string to = dir.path() + "/x/y/one.db";

    InspectCopyFile((src + "/one.db").c_str(), to.c_str(), &config);
    EXPECT_EQ(ReadFile(to), "db");

    // A folder given as the source is copied as a folder.
    InspectCopyFile(src.c_str(), (dir.path() + "/z/tree").c_str(), &config);
    EXPECT_EQ(ReadFile(dir.path() + "/z/tree/one.db"), "db");
}

TEST_F(CollectCopy, SingleFileCopyNeedsASlashInTheDestination)
{
    WriteFile(src + "/one.db", "db");
    const fs::path cwd = fs::current_path();
    fs::current_path(dir.path());

    InspectCopyFile((src + "/one.db").c_str(), "plain.db", &config);
    fs::current_path(cwd);

    EXPECT_EQ(CountLog("strrchr fail!"), 1u);
    EXPECT_FALSE(FileExists(dir.file("plain.db")));
}

TEST_F(CollectCopy, WatchdogClearsRunningWhenTheCopyEnds)
{
    config.timeout = 60;
    std::atomic<bool> done{ false };
    std::thread watchdog([&] {
        CollectTimer(&config);
        done = true;
    });
    config.running = false;
    EXPECT_TRUE(nuvi::testing::WaitFor([&] { return done.load(); }));
    watchdog.join();
    EXPECT_FALSE(config.running);
}

// ======================================================================
// System-log backup
// ======================================================================

const std::string kPrefix = INSPECT_TESSALOG_CAPTURE_PREFIX;

class TessalogBackup : public LoggedTest {
protected:
    TempDir dir;
    std::string src = dir.path() + "/log/tessalogs";
    std::string dst = dir.path() + "/inspect/diag/log/tessalogs";

    void SetUp() override
    {
        LoggedTest::SetUp();
        setenv("NUVI_DATA_ROOT", dir.path().c_str(), 1);
        fs::create_directories(src);
        fs::create_directories(dst);
        InspectSetTessalogBackupListForTest({});
    }
    void TearDown() override
    {
        InspectSetTessalogBackupListForTest({});
        unsetenv("NUVI_DATA_ROOT");
        LoggedTest::TearDown();
    }

    // A capture file in the source with the given content and age.
    std::string Capture(int n, const std::string &content, time_t mtime)
    {
        const std::string name = kPrefix + std::to_string(n);
        WriteFile(src + "/" + name, content);
        SetMtime(src + "/" + name, mtime);
        return name;
    }
};

TEST_F(TessalogBackup, ListingSeparatesCaptureFilesFromOthers)
{
    WriteFile(src + "/" + kPrefix + "1", "c");
    WriteFile(src + "/x" + kPrefix + "2", "o");
    WriteFile(src + "/other", "o");

    EXPECT_EQ(InspectListTessalogFiles(src, true), (std::vector<std::string>{ kPrefix + "1" }));
    std::vector<std::string> others = InspectListTessalogFiles(src, false);
    std::sort(others.begin(), others.end());
    EXPECT_EQ(others, (std::vector<std::string>{ ".", "..", "other", "x" + kPrefix + "2" }));

    EXPECT_TRUE(InspectListTessalogFiles(src + "/none", true).empty());
    EXPECT_EQ(CountLog("Failed to open destination directory: " + src + "/none"), 1u);
}

TEST_F(TessalogBackup, SortOrdersByModificationTimeOldestFirst)
{
    for (const auto &[name, t] : std::vector<std::pair<std::string, time_t>>{ { "b", 300 }, { "a", 100 }, { "c", 200 } }) {
        WriteFile(src + "/" + name, name);
        SetMtime(src + "/" + name, t);
    }
    std::vector<std::string> names = { "b", "a", "c" };
    InspectSortByModifyTime(names, src);
    EXPECT_EQ(names, (std::vector<std::string>{ "a", "c", "b" }));
}

TEST_F(TessalogBackup, StepKeepsTheTwoNewestBackUnlessForced)
{
    struct Case {
        int files;
        bool forced;
        size_t copied;  // the oldest ones
    };
    const Case cases[] = { { 3, false, 1 }, { 2, false, 0 }, { 2, true, 2 }, { 4, true, 4 } };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.files) + (c.forced ? " forced" : ""));
        fs::remove_all(src);
        fs::remove_all(dst);
        fs::create_directories(src);
        fs::create_directories(dst);
        InspectSetTessalogBackupListForTest({});
        std::vector<std::string> byAge;
        for (int i = 0; i < c.files; i++) {
            byAge.push_back(Capture(i, "data" + std::to_string(i), 1000 + i));
        }

        InspectBackupTessalogFiles(src, dst, c.forced);

        const std::vector<std::string> expected(byAge.begin(), byAge.begin() + (std::ptrdiff_t)c.copied);
        EXPECT_EQ(InspectTessalogBackupListForTest(), expected);
        EXPECT_EQ(Names(dst), std::set<std::string>(expected.begin(), expected.end()));
        for (const std::string &name : expected) {
            EXPECT_EQ(Mtime(dst + "/" + name), Mtime(src + "/" + name));
        }
    }
}

TEST_F(TessalogBackup, ChangedSizeDropsTheCopyAndSameSizeKeepsIt)
{
    const std::string grown = Capture(1, "grown-now", 1000);
    const std::string same = Capture(2, "NEW", 900);
    WriteFile(dst + "/" + grown, "grown");
    WriteFile(dst + "/" + same, "old");
    InspectSetTessalogBackupListForTest({ same, grown });

    InspectBackupTessalogFiles(src, dst, false);

    // The grown file is the only candidate: removed at once, not copied yet.
    EXPECT_FALSE(FileExists(dst + "/" + grown));
    EXPECT_EQ(ReadFile(dst + "/" + same), "old");
    EXPECT_EQ(InspectTessalogBackupListForTest(), (std::vector<std::string>{ same }));
    EXPECT_EQ(CountLog("Remove updated file [" + grown + "]"), 1u);
}

TEST_F(TessalogBackup, BackupIsBoundToTheNewestFiles)
{
    // 200 files already backed up, loaded at start in time order.
    for (int i = 0; i < 200; i++) {
        const std::string name = kPrefix + "old" + std::to_string(i);
        WriteFile(dst + "/" + name, "x");
        SetMtime(dst + "/" + name, 10000 + i);
    }
    ASSERT_TRUE(InspectPrepareTessalogBackupDir(true));
    std::vector<std::string> loaded = InspectTessalogBackupListForTest();
    ASSERT_EQ(loaded.size(), 200u);
    EXPECT_EQ(loaded.front(), kPrefix + "old0");
    EXPECT_EQ(loaded.back(), kPrefix + "old199");

    for (int i = 0; i < 3; i++) {
        Capture(i, "new", 20000 + i);
    }
    InspectBackupTessalogFiles(src, dst, false);

    std::vector<std::string> list = InspectTessalogBackupListForTest();
    ASSERT_EQ(list.size(), 150u);
    EXPECT_EQ(list.front(), kPrefix + "old51");
    EXPECT_EQ(list.back(), kPrefix + "0");
    EXPECT_FALSE(FileExists(dst + "/" + kPrefix + "old50"));
    EXPECT_TRUE(FileExists(dst + "/" + kPrefix + "old51"));
    EXPECT_EQ(Names(dst).size(), 150u);
    EXPECT_EQ(CountLog("Del file [" + Masked(dst + "/" + kPrefix + "old0") + "]"), 1u);
}

TEST_F(TessalogBackup, MirrorReplacesTheOtherFilesOnly)
{
    WriteFile(dst + "/stale.txt", "old");
    WriteFile(dst + "/" + kPrefix + "1", "keep");
    WriteFile(src + "/current.txt", "now");
    SetMtime(src + "/current.txt", 1000000);
    fs::create_directories(src + "/folder");

    InspectSyncTessalogOtherFiles(src, dst);

    const std::set<std::string> names = Names(dst);
    EXPECT_EQ(names.count("stale.txt"), 0u);
    EXPECT_EQ(ReadFile(dst + "/" + kPrefix + "1"), "keep");
    EXPECT_EQ(ReadFile(dst + "/current.txt"), "now");
    EXPECT_EQ(Mtime(dst + "/current.txt"), 1000000);
    EXPECT_EQ(CountLog("Copy file folder fail"), 1u);
}

TEST_F(TessalogBackup, SystemLogEntryIsAPlainFolderCopyOnThisPlatform)
{
    EXPECT_FALSE(InspectIsNeedBackupTessalog());
    Capture(1, "c1", 1000);
    Capture(2, "c2", 1001);
    WriteFile(src + "/other", "o");
    const std::string to = dir.path() + "/collected";
    CollectConfig config;
    config.running = true;
    config.startWatchdog = true;
    config.timeout = 5;

    InspectCopyTessalogsFile(src.c_str(), to.c_str(), &config);

    EXPECT_EQ(Names(to), (std::set<std::string>{ kPrefix + "1", kPrefix + "2", "other" }));
    EXPECT_FALSE(config.running);
    EXPECT_FALSE(InspectTessalogTimerExistsForTest());
}

TEST_F(TessalogBackup, SystemLogEntryWithBackupForcesAStepAndRestartsTheTimer)
{
    ExpectChildPasses([&] {
        ASSERT_EQ(OsTmrManagerInit(1, 0, 0), 0);
        InspectSetNeedBackupTessalogForTest(true);
        fs::remove_all(dst);
        const std::string c1 = Capture(1, "c1", 1000);
        const std::string c2 = Capture(2, "c2", 1001);
        WriteFile(src + "/other", "o");
        CollectConfig config;

        InspectCopyTessalogsFile(src.c_str(), dst.c_str(), &config);

        EXPECT_EQ(Names(dst), (std::set<std::string>{ c1, c2, "other" }));
        EXPECT_EQ(InspectTessalogBackupListForTest(), (std::vector<std::string>{ c1, c2 }));
        EXPECT_TRUE(InspectTessalogTimerExistsForTest());
        EXPECT_EQ(CountLog("create BackupTessalogTimer succ"), 1u);
        EXPECT_EQ(CountLog("InspectCopyTessalogsFile end"), 1u);
        InspectDeleteBackupTessalogTimer();
        EXPECT_FALSE(InspectTessalogTimerExistsForTest());
    });
}

}  // namespace
