// Tests of the configuration manager: start-up from the default file and
// the two database files, the flush and repair policy, reset, backup,
// export and the object helpers. Every case works on real roots in its own
// temporary folder (configuration root, storage root, data and mount roots)
// and on real SQLite files, read back with the sqlite3 tool; digests are
// recomputed with the openssl tool.
#include <gtest/gtest.h>
#include <dirent.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "config_mgr.h"
#include "config_sql.h"
#include "config_xml.h"
#include "nuvi_testing.h"
#include "nuvi_testing_msg.h"
#include "om_config_server_common.h"
#include "om_config_store.h"
#include "om_cust_util.h"
#include "os_msg.h"

using nuvi::testing::ExpectChildPasses;
using nuvi::testing::FileExists;
using nuvi::testing::RunProgram;
using nuvi::testing::TempDir;

namespace {

// AUDIO.VOLUME has a range; AUDIO.PARA two values; DEVM.MODEL is read-only;
// SEC.TOKEN encrypted; NET.IP reserved; WEB.HIDDEN not exportable.
const char kItems[] =
    "  <cfg name=\"audio.volume\" range=\"[0,100]\"><val>50</val></cfg>\n"
    "  <cfg name=\"AUDIO.PARA\" count=\"2\"><val>1</val><val>2</val></cfg>\n"
    "  <cfg name=\"AUDIO.NOTE\"><val>n</val></cfg>\n"
    "  <cfg name=\"DEVM.MODEL\" access=\"ro\"><val>M1</val></cfg>\n"
    "  <cfg name=\"SEC.TOKEN\" encrypted=\"true\"><val>c1pher</val></cfg>\n"
    "  <cfg name=\"NET.IP\" reserved=\"true\" range=\"ipv4\"><val>10.0.0.1</val></cfg>\n"
    "  <cfg name=\"WEB.HIDDEN\" exportable=\"false\"><val>h</val></cfg>\n";

// The version lands in the root's attribute, which a start compares with the stored DB_VERSION;
// passing other items replaces the whole kItems list rather than adding to it.
std::string DefaultXml(const std::string &version, const std::string &items = kItems)
{
    return "<?xml version=\"1.0\"?>\n<ConfigTable version=\"" + version + "\">\n" + items + "</ConfigTable>\n";
}

std::string Sql(const std::string &db, const std::string &statement)
{
    return nuvi::testing::SqliteQuery(db, statement);
}

// The name is pasted into the statement as it stands, so it must hold no single quote and must be
// the stored upper-case form, with the instance number for items of several values (AUDIO.PARA.1).
std::string Row(const std::string &db, const std::string &name)
{
    return Sql(db, "SELECT value FROM Tblconfig WHERE name='" + name + "';");
}


// Lists the damaged databases that a rebuild has set aside in dir; an empty result is how the
// cases show that no rebuild took place.
std::vector<std::string> ErrorCopies(const std::string &dir)
{
    std::vector<std::string> copies;
    for (const std::string &name : nuvi::testing::DirEntries(dir)) {
        // With position 0, rfind can match only at the start of the name, so this is a prefix test
        // that does not search the rest.
        if (name.rfind("config_err_", 0) == 0) {
            copies.push_back(name);
        }
    }
    return copies;
}

// Gives each case its own roots, its own working directory and a manager wired to its own store.
// The manager is driven without its tasks: Set queues a change and RunUpdateTask writes it, so a
// case decides exactly when the files change.
class ConfigMgrTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order matters: mkdir creates no parents, so cfg has to come before cfg/om.
        for (const char *dir : { "cfg", "cfg/om", "store", "data", "mnt", "work" }) {
            ASSERT_EQ(0, mkdir(tmp.file(dir).c_str(), 0755)) << dir;
        }
        const std::string cfg = tmp.file("cfg");
        const std::string store = tmp.file("store");
        // Both roots are set before WriteCapability below, which loads the capability from the
        // configuration root.
        ASSERT_EQ(0u, NuviOmCustUtilSetCfgPath(cfg.c_str(), static_cast<u32>(cfg.size())));
        ASSERT_EQ(0u, NuviOmCustUtilSetStoragePath(store.c_str(), static_cast<u32>(store.size())));
        setenv("NUVI_DATA_ROOT", tmp.file("data").c_str(), 1);
        setenv("NUVI_MNT_ROOT", tmp.file("mnt").c_str(), 1);
        // A working directory of its own shows that nothing is written there.
        ASSERT_NE(nullptr, getcwd(cwd, sizeof(cwd)));
        ASSERT_EQ(0, chdir(tmp.file("work").c_str()));
        ASSERT_EQ(0, SqlLiteLibInit(OM_CONFIG_SQLITE_LIBRARY_NAME));
        // A process-wide flag that an earlier case may have cleared; starting from true lets the
        // first-start case see that the start itself turned it off.
        g_configDbFound = true;
        WriteDefault("V1");
        WriteCapability("true");
    }
    // Undoes what outlives the fixture: the working directory and the two variables belong to the
    // process. The directory is left here, before the member tmp is destroyed.
    void TearDown() override
    {
        // The manager goes first because its m_sql is a plain pointer into the store that sql
        // owns.
        mgr.reset();
        sql.reset();
        ASSERT_EQ(0, chdir(cwd));
        unsetenv("NUVI_DATA_ROOT");
        unsetenv("NUVI_MNT_ROOT");
    }

    // The master copy, despite its plain name: a start falls back on it when the working database
    // is gone or damaged, and each written change refreshes it from the working file.
    std::string Db() const { return tmp.file("store/data/db/config.db"); }
    // The working database, despite the name: changes are written here first and then copied to
    // Db().
    std::string Bak() const { return tmp.file("store/data/db/config_bak.db"); }
    // Holds the SHA-256 of the working table as 64 hex digits, without a line end.
    std::string Verify() const { return tmp.file("store/data/db/config_verify.txt"); }
    std::string UserCsv() const { return tmp.file("store/data/db/config_user.csv"); }
    std::string DbDir() const { return tmp.file("store/data/db"); }

    void WriteDefault(const std::string &version, const std::string &items = kItems)
    {
        nuvi::testing::WriteFile(tmp.file("cfg/om/config_default.xml"), DefaultXml(version, items));
    }
    // Writes the switch and loads it at once, so the call has to come before Start() to affect
    // that start. The text is compared exactly: "true" turns the database on, "True" does not.
    void WriteCapability(const std::string &useDb)
    {
        nuvi::testing::WriteFile(tmp.file("cfg/om/config_capability.xml"),
                                 "<ConfigCapability><UseDB>" + useDb + "</UseDB></ConfigCapability>");
        ASSERT_EQ(0u, NuviOmConfigInitCapability());
    }

    // A fresh manager with its own store, as a restart of the server makes it.
    u32 Start()
    {
        // Same order as in TearDown: the old manager still points into the old store, so it must
        // be gone before the store is.
        mgr.reset();
        sql.reset();
        sql.reset(new CSQLOpt());
        mgr.reset(new nuvi_config_mgr());
        // Init() reads and writes the databases through m_sql, so the store has to be attached
        // before it runs.
        mgr->m_sql = sql.get();
        return mgr->Init();
    }
    // Ends the running manager and its store so that a case can edit, remove or damage the files
    // between two starts.
    void Stop()
    {
        mgr.reset();
        sql.reset();
    }

    // Reads the value the manager holds in memory, which can be ahead of the files until the queue
    // is written. EXPECT is used because gtest's ASSERT macros need a function that returns void.
    std::string Current(const std::string &key)
    {
        std::string value;
        EXPECT_EQ(0u, mgr->GetValue(key, value, false)) << key;
        return value;
    }
    // Changes the value in memory and queues a copy for the update task; the files stay as they
    // are until RunUpdateTask or the reboot handler. A failed ASSERT here ends only this helper,
    // not the case that called it.
    void Set(const std::string &key, const std::string &value)
    {
        std::vector<std::string> modules;
        ASSERT_EQ(0u, mgr->SetValue(key, value, modules)) << key;
    }
    // What the update task does with one queued change.
    void RunUpdateTask()
    {
        // One PopUpdate takes everything queued so far, so several Set calls need a single run. An
        // empty queue makes it return false, which fails here: call this only after a Set.
        ConfigItemCopies copies;
        ASSERT_TRUE(mgr->PopUpdate(copies));
        mgr->Flush2DBAndSaveVerifyInfo(ConfigItemPointers(copies));
    }

    // SHA-256 of the rows as the digest takes them, recomputed by the openssl tool.
    std::string TableDigest(const std::string &db)
    {
        // There is no ORDER BY, so the rows come in the order SQLite yields them, and the digest
        // depends on that order as well as on the content.
        std::string rows = Sql(db, "SELECT name || ':' || value FROM Tblconfig;");
        std::string text;
        for (char c : rows) {
            // The tool prints one row per line while the digest runs the rows together: "A:1" and
            // "B:2" become "A:1B:2". A line break inside a value would be dropped too, so this
            // suits only tables without one.
            if (c != '\n') {
                text.push_back(c);
            }
        }
        // Kept directly in the temporary folder, outside store, data and work, whose contents some
        // cases check.
        const std::string file = tmp.file("digest-input");
        nuvi::testing::WriteFile(file, text);
        std::string out;
        EXPECT_TRUE(RunProgram({ "openssl", "dgst", "-sha256", "-r", file }, &out));
        // With -r openssl prints the digest, a space and then the file name, so cutting at the
        // first space leaves the 64 hex digits.
        return out.substr(0, out.find(' '));
    }

    // Declared first and so destroyed last, after the store and the manager that use files below
    // it.
    TempDir tmp;
    char cwd[4096] = { 0 };
    // Declared before mgr because members are destroyed in reverse order: the manager goes before
    // the store it points to.
    std::unique_ptr<CSQLOpt> sql;
    std::unique_ptr<nuvi_config_mgr> mgr;
};

// ---- start-up ----

TEST_F(ConfigMgrTest, FirstStartWritesDefaultsMasterCopyAndDigest)
{
    ASSERT_EQ(0u, Start());
    EXPECT_EQ(INIT_FROM_DEFAULT, mgr->m_initState);
    // SetUp set the flag to true, so false here is the work of this start, which found neither
    // database.
    EXPECT_FALSE(g_configDbFound);
    ASSERT_TRUE(FileExists(Db()));
    ASSERT_TRUE(FileExists(Bak()));
    ASSERT_TRUE(FileExists(Verify()));
    EXPECT_EQ("V1", Row(Bak(), "DB_VERSION"));
    // The default file spells this item in lower case; the stored name is upper case.
    EXPECT_EQ("50", Row(Bak(), "AUDIO.VOLUME"));
    // An item with several values gets one row for each, numbered from 0, while an item with one
    // value keeps its bare name.
    EXPECT_EQ("1", Row(Bak(), "AUDIO.PARA.0"));
    EXPECT_EQ("2", Row(Bak(), "AUDIO.PARA.1"));
    // Seven items, of which AUDIO.PARA takes two rows, make eight; the DB_VERSION row is the
    // ninth.
    EXPECT_EQ("9", Sql(Bak(), "SELECT count(*) FROM Tblconfig;"));
    // The files are compared byte for byte, so the master has to be a copy of the working file and
    // not merely hold equal rows.
    EXPECT_EQ(nuvi::testing::ReadFile(Bak()), nuvi::testing::ReadFile(Db()));
    const std::string digest = nuvi::testing::ReadFile(Verify());
    EXPECT_EQ(64u, digest.size());
    // Checked twice: against the openssl tool for the digest's definition, and below against the
    // manager's own reading of the master.
    EXPECT_EQ(TableDigest(Bak()), digest);
    EXPECT_EQ(digest, mgr->CalDbSha256(CONFIG_SQL_MASTER));
}

TEST_F(ConfigMgrTest, OnlyTheMasterCopyStartsFromItsValues)
{
    ASSERT_EQ(0u, Start());
    Stop();
    // The value differs from the default of 50, so 70 after the restart can only come from the
    // master. The digest file still describes the old table, and the start takes the value all the
    // same.
    Sql(Db(), "UPDATE Tblconfig SET value='70' WHERE name='AUDIO.VOLUME';");
    ASSERT_EQ(0, unlink(Bak().c_str()));
    ASSERT_EQ(0u, Start());
    EXPECT_EQ(INIT_FROM_DB, mgr->m_initState);
    EXPECT_EQ("70", Current("AUDIO.VOLUME"));
    EXPECT_EQ("70", Row(Bak(), "AUDIO.VOLUME"));
}

TEST_F(ConfigMgrTest, OnlyTheWorkingDatabaseIsCopiedToTheMaster)
{
    ASSERT_EQ(0u, Start());
    Stop();
    // Only the working file gets 71 and the master, which still has 50, is removed; 71 in the new
    // master therefore shows the direction of the copy.
    Sql(Bak(), "UPDATE Tblconfig SET value='71' WHERE name='AUDIO.VOLUME';");
    ASSERT_EQ(0, unlink(Db().c_str()));
    ASSERT_EQ(0u, Start());
    EXPECT_EQ(INIT_FROM_DB, mgr->m_initState);
    EXPECT_EQ("71", Current("AUDIO.VOLUME"));
    EXPECT_EQ("71", Row(Db(), "AUDIO.VOLUME"));
    EXPECT_EQ(mgr->CalDbSha256(CONFIG_SQL_WORKING), mgr->CalDbSha256(CONFIG_SQL_MASTER));
}

// Each round stores 60 under V1, then restarts with the round's version and an upgrade file in
// place. With V1 the stored 60 stays; with V2 the file's 80 replaces it.
TEST_F(ConfigMgrTest, UpgradeFileAppliesOnlyAfterAVersionChange)
{
    struct Case {
        const char *version;
        i32 state;
        const char *volume;
        const char *para1;
    };
    const Case cases[] = {
        { "V1", INIT_FROM_DB, "60", "2" },          // same version: the file is not read
        { "V2", INIT_UPGRADE_DEGRADE, "80", "7" },  // changed: its valid values override the stored ones
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version);
        WriteDefault("V1");
        ASSERT_EQ(0u, Start());
        Set("AUDIO.VOLUME", "60");
        RunUpdateTask();
        Stop();
        nuvi::testing::WriteFile(tmp.file("cfg/om/update_new_value.ini"),
                                 "AUDIO.VOLUME,80,\nAUDIO.PARA.1,7,\nNET.IP,not-an-ip,\nGHOST.KEY,1,\n");
        WriteDefault(c.version);
        ASSERT_EQ(0u, Start());
        EXPECT_EQ(c.state, mgr->m_initState);
        EXPECT_EQ(c.volume, Current("AUDIO.VOLUME"));
        EXPECT_EQ(c.para1, Current("AUDIO.PARA.1"));
        EXPECT_EQ("10.0.0.1", Current("NET.IP"));
        // The stored version follows the default file, so the next start with the same file no
        // longer counts as a version change.
        EXPECT_EQ(c.version, Row(Bak(), "DB_VERSION"));
        EXPECT_EQ(c.volume, Row(Db(), "AUDIO.VOLUME"));
        Stop();
        // With both databases gone, the next round begins from the defaults again instead of from
        // this round's values.
        ASSERT_EQ(0, unlink(Db().c_str()));
        ASSERT_EQ(0, unlink(Bak().c_str()));
    }
}

TEST_F(ConfigMgrTest, StoredRowsThatFailTheirItemOrNameNoInstanceAreIgnored)
{
    ASSERT_EQ(0u, Start());
    Stop();
    // Both files get the same edits, so the result does not depend on which one the start reads.
    for (const std::string &db : { Db(), Bak() }) {
        Sql(db, "UPDATE Tblconfig SET value='500' WHERE name='AUDIO.VOLUME';"
                "UPDATE Tblconfig SET value='abc' WHERE name='AUDIO.NOTE';"
                "INSERT INTO Tblconfig VALUES('AUDIO.PARA.7','9');"
                "INSERT INTO Tblconfig VALUES('GHOST.KEY','g');");
    }
    ASSERT_EQ(0u, Start());
    EXPECT_EQ(INIT_FROM_DB, mgr->m_initState);
    EXPECT_EQ("50", Current("AUDIO.VOLUME"));  // out of [0,100]: the default stays
    EXPECT_EQ("abc", Current("AUDIO.NOTE"));
    // The start also puts the default back into the table: the stored 500 is replaced by 50, while
    // the rows that match no item are left alone.
    EXPECT_EQ("50", Row(Bak(), "AUDIO.VOLUME"));
    EXPECT_EQ("g", Row(Bak(), "GHOST.KEY"));  // kept untouched
    EXPECT_EQ("9", Row(Bak(), "AUDIO.PARA.7"));
}

// The error-copy counter is process-wide: the cases that rebuild run in a child.
TEST_F(ConfigMgrTest, DamagedWorkingDatabaseIsKeptAsideAndRebuiltFromTheMaster)
{
    ExpectChildPasses([this] {
        ASSERT_EQ(0u, Start());
        // 33 differs from the default of 50, so finding it after the damage shows a rebuild from
        // the master rather than from the default file.
        Set("AUDIO.VOLUME", "33");
        RunUpdateTask();
        Stop();
        // These bytes lack the header that begins each SQLite file, so the file exists but cannot
        // be read as a database.
        const std::string garbage(3000, '\x5a');
        nuvi::testing::WriteFile(Bak(), garbage);
        ASSERT_EQ(0u, Start());
        EXPECT_EQ(INIT_FROM_DB, mgr->m_initState);
        EXPECT_EQ("33", Current("AUDIO.VOLUME"));
        EXPECT_EQ("33", Row(Bak(), "AUDIO.VOLUME"));
        std::vector<std::string> copies = ErrorCopies(DbDir());
        ASSERT_EQ(1u, copies.size());
        // The digits in the name change from run to run, so only the length is compared: 11
        // characters of prefix, 14 digits and 3 for ".db" make 28.
        EXPECT_EQ(strlen("config_err_20240305140709.db"), copies[0].size());
        // The set-aside file has to be the damaged one unchanged, byte for byte, and not a copy of
        // the rebuilt database.
        EXPECT_EQ(garbage, nuvi::testing::ReadFile(DbDir() + "/" + copies[0]));
        EXPECT_EQ(TableDigest(Bak()), nuvi::testing::ReadFile(Verify()));
    });
}

// A working database that another connection holds (an exclusive lock, as
// a backup or the sqlite3 tool takes it) is no damage: start-up waits for it
// and never rebuilds it from the master copy. Held through every wait, it
// stops the start (14) and stays as it was; let go meanwhile, the start
// goes on with its values.
TEST_F(ConfigMgrTest, AWorkingDatabaseHeldByAnotherConnectionIsWaitedForAndNeverRebuilt)
{
    struct Case {
        const char *what;
        bool letGoDuringStart;
    };
    const Case cases[] = {
        { "held through the waits", false },
        { "let go while start-up waits", true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string &file : { Db(), Bak(), Verify() }) {
            (void)unlink(file.c_str());  // each case from a first start
        }
        ASSERT_EQ(0u, Start());
        Stop();
        // Only the working database has this value: a rebuild from the master would lose it.
        Sql(Bak(), "UPDATE Tblconfig SET value='71' WHERE name='AUDIO.VOLUME';");
        // Makes sure the two files differ: 71 after the start then means the working file was
        // used, and 50 would mean a rebuild from the master.
        ASSERT_EQ("50", Row(Db(), "AUDIO.VOLUME"));
        const std::string before = nuvi::testing::ReadFile(Bak());
        void *holder = nullptr;
        // A second connection in the same process, separate from the store's own; the EXCLUSIVE
        // transaction keeps other connections from reading or writing until letGo commits it.
        ASSERT_EQ(OM_CONFIG_SQLITE_OK, Sqlite3OpenV2(Bak().c_str(), &holder, OM_CONFIG_SQLITE_OPEN_READWRITE, nullptr));
        ASSERT_EQ(OM_CONFIG_SQLITE_OK, Sqlite3Exec(holder, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr));
        // The pointer is captured by value and may be closed only once, so each case calls this
        // exactly once: the waiting thread in one, the test body in the other.
        auto letGo = [holder] {
            EXPECT_EQ(OM_CONFIG_SQLITE_OK, Sqlite3Exec(holder, "COMMIT;", nullptr, nullptr, nullptr));
            EXPECT_EQ(OM_CONFIG_SQLITE_OK, Sqlite3Close(holder));
        };
        // Stays without a thread in the first case; joinable() below tells the two cases apart.
        std::thread holding;
        if (c.letGoDuringStart) {
            holding = std::thread([&] {
                // Longer than one busy wait of the store, shorter than all of them.
                EXPECT_FALSE(nuvi::testing::WaitFor([&] { return !ErrorCopies(DbDir()).empty(); },
                                                    std::chrono::milliseconds(2000)));
                letGo();
            });
        }
        // The result is kept rather than asserted at once: an ASSERT would return while the thread
        // is still running, and destroying a joinable std::thread ends the process.
        const u32 rc = Start();
        if (holding.joinable()) {
            holding.join();
        }
        EXPECT_TRUE(ErrorCopies(DbDir()).empty());
        if (!c.letGoDuringStart) {
            EXPECT_EQ(CONFIG_DB_OPEN_ERR, rc);
            // Compared inside EXPECT_TRUE so that a failure prints the short message and not two
            // binary files.
            EXPECT_TRUE(before == nuvi::testing::ReadFile(Bak())) << "the working file changed";
            letGo();
            ASSERT_EQ(0u, Start());  // the next start finds it free
        } else {
            EXPECT_EQ(0u, rc);
        }
        // Both cases meet here after a successful start: the first through its second attempt, the
        // other through the one that waited.
        EXPECT_EQ(INIT_FROM_DB, mgr->m_initState);
        EXPECT_EQ("71", Current("AUDIO.VOLUME"));
        EXPECT_EQ("71", Row(Bak(), "AUDIO.VOLUME"));
        // The start also brings the master up to date, so the 71 that only the working file had is
        // now in both.
        EXPECT_EQ("71", Row(Db(), "AUDIO.VOLUME"));
        EXPECT_TRUE(ErrorCopies(DbDir()).empty());
        Stop();
    }
}

TEST_F(ConfigMgrTest, ErrorCopiesStopAfterElevenInOneRun)
{
    ExpectChildPasses([this] {
        ASSERT_EQ(0u, Start());
        // Rebuilds within one second write one name; remove each copy to count them.
        int saved = 0;
        // Fourteen rounds go past the limit, so the last ones show that a rebuild still succeeds
        // when it no longer keeps a copy.
        for (int i = 0; i < 14; i++) {
            ASSERT_EQ(0u, mgr->RestoreDatabase());
            for (const std::string &name : ErrorCopies(DbDir())) {
                saved++;
                ASSERT_EQ(0, unlink((DbDir() + "/" + name).c_str()));
            }
        }
        // The counter lets one more copy through than the constant says, hence the added 1.
        EXPECT_EQ(static_cast<int>(CONFIG_ERR_COPY_MAX) + 1, saved);
        EXPECT_EQ("50", Row(Bak(), "AUDIO.VOLUME"));
    });
}

TEST_F(ConfigMgrTest, DatabaseOffServesDefaultsAndWritesNoFile)
{
    WriteCapability("True");  // exact comparison: off
    ASSERT_EQ(0u, Start());
    EXPECT_EQ("50", Current("AUDIO.VOLUME"));
    Set("AUDIO.VOLUME", "51");
    EXPECT_EQ("51", Current("AUDIO.VOLUME"));
    // With the database off these calls report success but do nothing: the export leaves its
    // argument as it was, and the checks below find no file or folder under any root.
    EXPECT_EQ(0u, mgr->BackUp());
    EXPECT_EQ(0u, mgr->Recoverable());
    std::string text = "unchanged";
    EXPECT_EQ(0u, mgr->ExportFile(text));
    EXPECT_EQ("unchanged", text);
    EXPECT_EQ(0u, mgr->SaveConfigFile());
    mgr->DevCtrlEventRebootHandler();
    EXPECT_TRUE(nuvi::testing::DirEntries(tmp.file("store")).empty());
    EXPECT_TRUE(nuvi::testing::DirEntries(tmp.file("data")).empty());
    EXPECT_TRUE(nuvi::testing::DirEntries(tmp.file("work")).empty());
}

TEST_F(ConfigMgrTest, DefaultFileFailuresStopTheStart)
{
    struct Case {
        const char *text;
        u32 code;
    };
    // In turn: no file at all, a tag cut off in the middle, and a version made of a blank only,
    // which counts as no version.
    const Case cases[] = {
        { nullptr, CONFIG_XML_LOAD_FAILED },
        { "<ConfigTable version=\"V1\"><cfg", CONFIG_XML_NOT_WELL_FORMED },
        { "<ConfigTable version=\" \"></ConfigTable>", CONFIG_XML_NO_VERSION },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        // The result is ignored because the file may already be missing, as it is after the first
        // case.
        unlink(tmp.file("cfg/om/config_default.xml").c_str());
        if (c.text != nullptr) {
            nuvi::testing::WriteFile(tmp.file("cfg/om/config_default.xml"), c.text);
        }
        EXPECT_EQ(c.code, Start());
        // The default file is checked before any database is made, so a failed start leaves no
        // working file behind.
        EXPECT_FALSE(FileExists(Bak()));
    }
}

// ---- changes ----

TEST_F(ConfigMgrTest, AChangeReachesBothFilesAndTheDigest)
{
    ASSERT_EQ(0u, Start());
    // A row missing from the table (an item the database does not know yet) is stored too.
    ASSERT_EQ(0, mgr->DeleteItemFromDb("AUDIO.PARA.1"));
    Set("AUDIO.PARA.1", "5");
    Set("AUDIO.VOLUME", "77");
    RunUpdateTask();  // both changes in one write
    ConfigItemCopies none;
    // One pop took both changes, so nothing is left in the queue.
    EXPECT_FALSE(mgr->PopUpdate(none));
    EXPECT_EQ("5", Row(Bak(), "AUDIO.PARA.1"));
    EXPECT_EQ("77", Row(Bak(), "AUDIO.VOLUME"));
    EXPECT_EQ(nuvi::testing::ReadFile(Bak()), nuvi::testing::ReadFile(Db()));
    const std::string digest = nuvi::testing::ReadFile(Verify());
    EXPECT_EQ(TableDigest(Bak()), digest);
    // The master connection reads the refreshed file, not the one it replaced.
    EXPECT_EQ(digest, mgr->CalDbSha256(CONFIG_SQL_MASTER));
}

TEST_F(ConfigMgrTest, TheUpdateTaskWritesTheValuesOfItsCopy)
{
    ASSERT_EQ(0u, Start());
    Set("AUDIO.VOLUME", "61");
    ConfigItemCopies first;
    ASSERT_TRUE(mgr->PopUpdate(first));
    Set("AUDIO.VOLUME", "62");  // a later change on the message task
    // The queue holds copies, not references to the live items, so the change to 62 cannot reach a
    // map already taken.
    EXPECT_EQ("61", first.at("AUDIO.VOLUME").values[0].value);
    // Maps queued while a write runs are taken together; the newest copy of an item wins.
    Set("AUDIO.PARA.1", "5");
    Set("AUDIO.VOLUME", "63");
    ConfigItemCopies second;
    // Three changes are waiting: 62, the second AUDIO.PARA value and 63. They merge into one map
    // keyed by item name, in which 63 replaces 62.
    ASSERT_TRUE(mgr->PopUpdate(second));
    EXPECT_EQ("63", second.at("AUDIO.VOLUME").values[0].value);
    // The map is keyed by item, not by row: AUDIO.PARA.1 is found as the second value of
    // AUDIO.PARA.
    EXPECT_EQ("5", second.at("AUDIO.PARA").values[1].value);
    EXPECT_FALSE(mgr->PopUpdate(second));
    // Memory already holds 63, yet 61 has to arrive in the table: the write uses the map it is
    // given and never looks at the current values.
    mgr->Flush2DBAndSaveVerifyInfo(ConfigItemPointers(first));
    EXPECT_EQ("61", Row(Bak(), "AUDIO.VOLUME"));
}

TEST_F(ConfigMgrTest, RebootHandlerWritesEveryCurrentValue)
{
    ASSERT_EQ(0u, Start());
    Set("AUDIO.VOLUME", "64");  // queued, not yet written
    // No PopUpdate comes before this: the handler writes the values in memory, so a change still
    // waiting in the queue is not lost at a reboot.
    mgr->DevCtrlEventRebootHandler();
    EXPECT_EQ("64", Row(Bak(), "AUDIO.VOLUME"));
    EXPECT_EQ("64", Row(Db(), "AUDIO.VOLUME"));
}

TEST_F(ConfigMgrTest, AMissingWorkingFileIsRebuiltBeforeAChangeIsWritten)
{
    ASSERT_EQ(0u, Start());
    // The file is removed under a running manager. On Linux a connection that is already open
    // would go on with the nameless file, so the write has to notice that the path is gone.
    ASSERT_EQ(0, unlink(Bak().c_str()));
    Set("AUDIO.VOLUME", "65");
    RunUpdateTask();
    EXPECT_EQ("65", Row(Bak(), "AUDIO.VOLUME"));
    // Only the volume was changed; the version row shows that the whole table was rebuilt and not
    // just the changed item.
    EXPECT_EQ("V1", Row(Bak(), "DB_VERSION"));
    EXPECT_EQ(nuvi::testing::ReadFile(Bak()), nuvi::testing::ReadFile(Db()));
}

TEST_F(ConfigMgrTest, NoReaderSeesTheMasterClosedWhileItIsRefreshed)
{
    ASSERT_EQ(0u, Start());
    std::atomic<bool> done{ false };
    // An empty digest is what CalDbSha256 gives when the master cannot be read, so each one
    // counted is a moment in which the reader found it closed.
    std::atomic<int> emptyDigests{ 0 };
    std::thread reader([&] {
        while (!done.load()) {
            if (mgr->CalDbSha256(CONFIG_SQL_MASTER).empty()) {
                emptyDigests++;
            }
        }
    });
    // Each round refreshes the master once while the reader keeps asking; the values run from 10
    // to 14, and the last is checked at the end.
    for (int i = 0; i < 5; i++) {
        Set("AUDIO.VOLUME", std::to_string(10 + i));
        RunUpdateTask();
    }
    // Has to come before join, since the reader leaves its loop only on this flag. A failed ASSERT
    // in Set or RunUpdateTask leaves just that helper, so these two lines are still reached.
    done = true;
    reader.join();
    EXPECT_EQ(0, emptyDigests.load());
    EXPECT_EQ("14", Row(Db(), "AUDIO.VOLUME"));
}

// ---- reset, backup, export ----

TEST_F(ConfigMgrTest, ResetKeepsReservedItemsAndRemovesMasterAndBackup)
{
    ASSERT_EQ(0u, Start());
    Set("NET.IP", "10.0.0.2");
    Set("AUDIO.VOLUME", "70");
    RunUpdateTask();
    ASSERT_EQ(0u, mgr->BackUp());
    ASSERT_EQ(0u, mgr->Recoverable());
    EXPECT_EQ(0u, mgr->Reset());
    // NET.IP is reserved and keeps its changed address, while the volume goes from 70 back to its
    // default of 50.
    EXPECT_EQ("10.0.0.2", Current("NET.IP"));
    EXPECT_EQ("50", Current("AUDIO.VOLUME"));
    EXPECT_EQ("50", Row(Bak(), "AUDIO.VOLUME"));
    EXPECT_FALSE(FileExists(Db()));
    EXPECT_FALSE(FileExists(UserCsv()));
    EXPECT_EQ(CONFIG_NO_BACKUP, mgr->Recoverable());
    // Nothing recreates an empty master until the next change copies the working file.
    EXPECT_TRUE(mgr->CalDbSha256(CONFIG_SQL_MASTER).empty());
    // Checked after the digest call on purpose: opening a missing database can create an empty
    // file, and the read must not have done so.
    EXPECT_FALSE(FileExists(Db()));
    Set("AUDIO.NOTE", "after");
    RunUpdateTask();
    EXPECT_EQ(nuvi::testing::ReadFile(Bak()), nuvi::testing::ReadFile(Db()));
    EXPECT_EQ("after", Row(Db(), "AUDIO.NOTE"));
}

// A reset is a change like any other: the digest follows the working
// database, so the next start finds it matching.
TEST_F(ConfigMgrTest, ResetRecordsTheDigestOfTheResetTable)
{
    ASSERT_EQ(0u, Start());
    Set("AUDIO.VOLUME", "70");
    RunUpdateTask();
    ASSERT_EQ(0u, mgr->Reset());
    // Makes sure the table really changed; otherwise an old digest would still match and the
    // checks below would prove nothing.
    ASSERT_EQ("50", Row(Bak(), "AUDIO.VOLUME"));
    EXPECT_EQ(TableDigest(Bak()), nuvi::testing::ReadFile(Verify()));
    EXPECT_EQ(mgr->CalDbSha256(CONFIG_SQL_WORKING), nuvi::testing::ReadFile(Verify()));
}

// A table write that SQLite refuses fails the reset; it is no damage, and the
// master copy and the user backup, all that is left to go back to, stay.
TEST_F(ConfigMgrTest, AResetWhoseTableWriteFailsReportsIt)
{
    ASSERT_EQ(0u, Start());
    Set("AUDIO.VOLUME", "70");
    RunUpdateTask();
    ASSERT_EQ(0u, mgr->BackUp());
    // The trigger makes SQLite abort the insert of this one row. The rest of the file stays
    // intact, so the failure looks like a refused write and not like a broken database.
    Sql(Bak(), "CREATE TRIGGER refuse BEFORE INSERT ON Tblconfig WHEN NEW.name = 'AUDIO.VOLUME' "
               "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    EXPECT_EQ(CONFIG_DB_WRITE_ERR, mgr->Reset());
    // The old 70 is still there, so the failed write left this row as it was.
    EXPECT_EQ("70", Row(Bak(), "AUDIO.VOLUME"));
    EXPECT_TRUE(ErrorCopies(DbDir()).empty());
    EXPECT_TRUE(FileExists(Db()));
    EXPECT_TRUE(FileExists(UserCsv()));
    // The digest file still describes the table from before the reset, which the master holds
    // unchanged.
    EXPECT_EQ(mgr->CalDbSha256(CONFIG_SQL_MASTER), nuvi::testing::ReadFile(Verify()));
}

TEST_F(ConfigMgrTest, CopyDefaultToCurrentListsWhatChanged)
{
    ASSERT_EQ(0u, Start());
    Set("AUDIO.PARA.1", "9");
    Set("NET.IP", "10.0.0.3");
    std::map<std::string, std::string> changed;
    // The map lists changed rows by name with the default now in force, not the value that was
    // replaced: AUDIO.PARA.1 went from 9 to 2. Called this way, the reserved NET.IP goes back as
    // well.
    EXPECT_EQ(0u, mgr->CopyDefault2Current(changed, true));
    const std::map<std::string, std::string> want{ { "AUDIO.PARA.1", "2" }, { "NET.IP", "10.0.0.1" } };
    EXPECT_EQ(want, changed);
    // The map still holds the two entries of the first call; it ends up empty because the call
    // clears it and finds nothing left to change.
    EXPECT_EQ(0u, mgr->CopyDefault2Current(changed, true));
    EXPECT_TRUE(changed.empty());
}

TEST_F(ConfigMgrTest, BackupHoldsWritableUnencryptedValuesWithoutLineBreaks)
{
    ASSERT_EQ(0u, Start());
    // Written as it stands, this value would start a second line that reads like a record for
    // SEC.TOKEN.
    Set("AUDIO.NOTE", "a\nSEC.TOKEN,planted");
    Set("WEB.HIDDEN", "x\ry");
    ASSERT_EQ(0u, mgr->BackUp());
    // AUDIO.NOTE and WEB.HIDDEN are left out whole because of their line breaks, DEVM.MODEL
    // because it is read-only and SEC.TOKEN because it is encrypted.
    EXPECT_EQ("AUDIO.PARA.0,1,\nAUDIO.PARA.1,2,\nAUDIO.VOLUME,50,\nNET.IP,10.0.0.1,\n",
              nuvi::testing::ReadFile(UserCsv()));
    // A second backup replaces the file whole.
    Set("AUDIO.NOTE", "plain");
    ASSERT_EQ(0u, mgr->BackUp());
    // AUDIO.NOTE is back now that its value is plain; WEB.HIDDEN still holds its carriage return
    // and stays out.
    EXPECT_EQ("AUDIO.NOTE,plain,\nAUDIO.PARA.0,1,\nAUDIO.PARA.1,2,\nAUDIO.VOLUME,50,\nNET.IP,10.0.0.1,\n",
              nuvi::testing::ReadFile(UserCsv()));
}

TEST_F(ConfigMgrTest, ABackupThatCannotBeWrittenReportsAFileError)
{
    ASSERT_EQ(0u, Start());
    // A regular file can neither be opened for writing at this name nor be renamed over the
    // folder, so the write fails whatever rights the test runs with.
    ASSERT_EQ(0, mkdir(UserCsv().c_str(), 0755));  // the backup's own name is taken by a folder
    EXPECT_EQ(CONFIG_FILE_ERR, mgr->BackUp());
}

TEST_F(ConfigMgrTest, ExportAndDiagnosisCopyLeaveOutHiddenAndEncryptedItems)
{
    ASSERT_EQ(0u, Start());
    Set("AUDIO.VOLUME", "42");
    std::string text;
    ASSERT_EQ(0u, mgr->ExportFile(text));
    ASSERT_EQ(0u, mgr->SaveConfigFile());
    const std::string diag = tmp.file("data/inspect/diag/log/config.xml");
    ASSERT_TRUE(FileExists(diag));
    // The exported text and the diagnosis file must pass the same checks, so that neither can leak
    // what the other leaves out.
    for (const std::string &doc : { text, nuvi::testing::ReadFile(diag) }) {
        ConfigItemMap items;
        std::string version;
        // Reading the text back with the parser of the default file shows that an export has the
        // same format and can be loaded again.
        ASSERT_EQ(0u, CConfigXml::GetInstance()->ParseCfgFile(doc.c_str(), version, items));
        EXPECT_EQ("V1", version);
        std::set<std::string> names;
        for (const auto &kv : items) {
            names.insert(kv.first);
        }
        // SEC.TOKEN and WEB.HIDDEN are missing. Unlike in the backup, the read-only DEVM.MODEL is
        // included.
        EXPECT_EQ((std::set<std::string>{ "AUDIO.NOTE", "AUDIO.PARA", "AUDIO.VOLUME", "DEVM.MODEL", "NET.IP" }), names);
        EXPECT_EQ("42", items.at("AUDIO.VOLUME")->values[0].value);
        // The map holds plain pointers, so its items have to be released explicitly.
        ConfigFreeItems(items);
        // The set of names would miss the encrypted text if it stood elsewhere in the document, so
        // the whole text is searched.
        EXPECT_EQ(std::string::npos, doc.find("c1pher"));
    }
    EXPECT_EQ(std::set<std::string>{ "WEB.HIDDEN" }, mgr->m_nonExportable);
    // The export's side copy is kept below the storage root, not in the working directory.
    EXPECT_EQ(text, nuvi::testing::ReadFile(tmp.file("store/data/db/GenerateXmlFile.xml")));
    EXPECT_TRUE(nuvi::testing::DirEntries(tmp.file("work")).empty());
}

TEST_F(ConfigMgrTest, ImportErrorNamesTheLastInvalidItem)
{
    ASSERT_EQ(0u, Start());
    ConfigItemMap items;
    std::string version;
    EXPECT_EQ(CONFIG_XML_INVALID_ITEM,
              CConfigXml::GetInstance()->ParseCfgFile(
                  DefaultXml("V1", "<cfg name=\"bad.item\" count=\"501\"><val>1</val></cfg>").c_str(), version, items));
    // Called after the failed parse too, to release whatever items the parser had already put into
    // the map.
    ConfigFreeItems(items);
    std::string key = "before";
    // The parser was called directly and not through this manager, so the name reaches it by way
    // of the shared CConfigXml instance. It comes back in upper case and overwrites the old
    // content of key.
    EXPECT_EQ(0u, mgr->ImportFileErr(key));
    EXPECT_EQ("BAD.ITEM", key);
}

// ---- object helpers ----

TEST_F(ConfigMgrTest, GetKeysMatchesAnItemOrTheItemsBelowAPrefix)
{
    ASSERT_EQ(0u, Start());
    struct Case {
        const char *key;
        std::set<std::string> want;
    };
    // The key may be in any case, and a prefix has to end at a dot: "audio" finds three items and
    // "AUDI" none. An instance such as AUDIO.PARA.1 is not an item, and an empty key does not mean
    // all items.
    const Case cases[] = {
        { "audio", { "AUDIO.NOTE", "AUDIO.PARA", "AUDIO.VOLUME" } },
        { "audio.para", { "AUDIO.PARA" } },
        { "AUDI", {} },
        { "AUDIO.PARA.1", {} },
        { "", {} },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.want, mgr->GetKeys(c.key)) << c.key;
    }
}

TEST(ConfigMgrObject, ModuleTableHoldsTheKnownModulesInUpperCase)
{
    nuvi_config_mgr mgr;
    mgr.InitModule();
    // An exact count, so adding or removing a module means changing this number as well.
    EXPECT_EQ(42u, mgr.m_modules.size());
    for (const char *name : { "PONTIVAR", "CONF", "NUVIMEETING", "REMOTECONTROL", "INSPECT", "NMS" }) {
        EXPECT_EQ(1u, mgr.m_modules.count(name)) << name;
    }
    // The lookup itself is case-sensitive: a caller has to convert a name to upper case first.
    EXPECT_EQ(0u, mgr.m_modules.count("Pontivar"));
    EXPECT_EQ(0u, mgr.m_modules.count("NOBODY"));
}

TEST(ConfigMgrObject, PackageDataPutsANameFieldInFront)
{
    nuvi_config_mgr mgr;
    const char payload[] = "abcd";
    u32 outLen = 0;
    u8 *buf = static_cast<u8 *>(mgr.PackageData("AUDIO", const_cast<char *>(payload), 4, outLen));
    ASSERT_NE(nullptr, buf);
    // A name field of 16 bytes plus the 4 bytes of payload gives 20. The 5 letters of the name are
    // followed by 11 zero bytes, and the payload starts at offset 16.
    EXPECT_EQ(20u, outLen);
    EXPECT_EQ(std::string("AUDIO", 5), std::string(reinterpret_cast<char *>(buf), 5));
    EXPECT_EQ(std::string(11, '\0'), std::string(reinterpret_cast<char *>(buf) + 5, 11));
    EXPECT_EQ("abcd", std::string(reinterpret_cast<char *>(buf) + 16, 4));
    // The buffer belongs to the caller and is released with free, not delete.
    free(buf);

    // Fifteen characters are the longest name, since the field keeps one byte for the closing
    // zero. A null payload of length 0 is accepted and leaves the name field alone.
    buf = static_cast<u8 *>(mgr.PackageData(std::string(15, 'n'), nullptr, 0, outLen));
    ASSERT_NE(nullptr, buf);
    EXPECT_EQ(16u, outLen);
    free(buf);
    // A marker value: the refused 16-character name must leave the length untouched as well as
    // return null.
    outLen = 7;
    EXPECT_EQ(nullptr, mgr.PackageData(std::string(16, 'n'), const_cast<char *>(payload), 4, outLen));
    EXPECT_EQ(7u, outLen);
}

TEST(ConfigMgrObject, RootPathsFollowTheirVariables)
{
    struct Case {
        const char *value;  // null: unset
        const char *data;
        const char *mnt;
    };
    // An empty variable counts as unset and gives the built-in root; any other value replaces only
    // the /data or /mnt in front.
    const Case cases[] = {
        { nullptr, "/data/inspect/diag/log/config.xml", "/mnt/reserved3/log/web_session_mode.txt" },
        { "", "/data/inspect/diag/log/config.xml", "/mnt/reserved3/log/web_session_mode.txt" },
        { "/r", "/r/inspect/diag/log/config.xml", "/r/reserved3/log/web_session_mode.txt" },
    };
    for (const Case &c : cases) {
        if (c.value == nullptr) {
            unsetenv("NUVI_DATA_ROOT");
            unsetenv("NUVI_MNT_ROOT");
        } else {
            setenv("NUVI_DATA_ROOT", c.value, 1);
            setenv("NUVI_MNT_ROOT", c.value, 1);
        }
        EXPECT_EQ(c.data, ConfigDataRootPath(CONFIG_DIAG_FILE));
        EXPECT_EQ(c.mnt, ConfigMntRootPath(CONFIG_WEB_SESSION_MARKER));
    }
    // The variables belong to the process, so they are removed for the tests that follow.
    unsetenv("NUVI_DATA_ROOT");
    unsetenv("NUVI_MNT_ROOT");
}

// The number of messages received so far, raised on the task's thread and polled by the test.
std::atomic<int> g_updateMsgs{ 0 };
TagMsgBlock g_lastUpdate;

// Runs on the task's thread. The block is copied before the counter goes up, so a test that has
// seen the new count can read g_lastUpdate without a lock.
u32 CaptureUpdate(TagMsgBlock *block)
{
    g_lastUpdate = *block;
    g_updateMsgs++;
    return 0;
}

TEST(ConfigMgrObject, OwnTaskMessagesCarryIdAndServiceWords)
{
    ExpectChildPasses([] {
        ASSERT_EQ(0u, OsMsgInit(CONFIG_SERVER_PROC));
        nuvi::testing::TaskLoop task(CONFIG_UPDATE_TASK, CaptureUpdate);
        nuvi_config_mgr mgr;
        u32 words[3] = { 11, 22, 33 };
        // Three words go out: their number arrives in flag, the first word in option, and the
        // other two in the reserved bytes.
        ASSERT_EQ(0u, mgr.ConfigAsynSendMsgtoThread(0x42, nullptr, 0, words, 3, CONFIG_UPDATE_TASK));
        ASSERT_TRUE(nuvi::testing::WaitFor([] { return g_updateMsgs.load() == 1; }));
        EXPECT_EQ(0x42u, g_lastUpdate.msgId);
        EXPECT_EQ(3u, g_lastUpdate.flag);
        EXPECT_EQ(11u, g_lastUpdate.option);
        u32 rest[2];
        // The bytes are copied out rather than read through a cast pointer, which avoids relying
        // on the alignment of the reserved field.
        memcpy(rest, g_lastUpdate.reserved, sizeof(rest));
        EXPECT_EQ(22u, rest[0]);
        EXPECT_EQ(33u, rest[1]);
        // The service words end with the reserved bytes: 16 fit, 17 do not.
        u32 many[17] = { 0 };
        // One word goes into option and the other 15 take 60 reserved bytes; a seventeenth word
        // would need 64.
        EXPECT_EQ(0u, mgr.ConfigAsynSendMsgtoThread(1, nullptr, 0, many, 16, CONFIG_UPDATE_TASK));
        EXPECT_NE(0u, mgr.ConfigAsynSendMsgtoThread(1, nullptr, 0, many, 17, CONFIG_UPDATE_TASK));
        EXPECT_NE(0u, mgr.ConfigAsynSendMsgtoThread(1, nullptr, 0, nullptr, 0, nullptr));
        ASSERT_TRUE(nuvi::testing::WaitFor([] { return g_updateMsgs.load() == 2; }));
    });
}

// ---- the process-wide manager ----

TEST_F(ConfigMgrTest, GetInstanceCreatesAndStartsOneManager)
{
    ExpectChildPasses([this] {
        // Run in a child because the manager this creates belongs to the whole process and would
        // otherwise stay for later cases.
        nuvi_config_mgr *first = nuvi_config_mgr::GetInstance();
        ASSERT_NE(nullptr, first);
        EXPECT_TRUE(first->m_initialised);
        EXPECT_EQ(first, nuvi_config_mgr::GetInstance());
        EXPECT_TRUE(FileExists(Bak()));
        EXPECT_EQ("50", Row(Bak(), "AUDIO.VOLUME"));
    });
}

TEST_F(ConfigMgrTest, AFailedStartKeepsAnUninitialisedManager)
{
    ASSERT_EQ(0, unlink(tmp.file("cfg/om/config_default.xml").c_str()));
    ExpectChildPasses([] {
        nuvi_config_mgr *mgr = nuvi_config_mgr::GetInstance();
        ASSERT_NE(nullptr, mgr);
        EXPECT_FALSE(mgr->m_initialised);
        // The failed manager is kept: a second call returns the same object instead of making a
        // new one, so callers have to look at m_initialised.
        EXPECT_EQ(mgr, nuvi_config_mgr::GetInstance());
        nuvi_config_mgr other;
        nuvi_config_mgr::SetInstance(&other);
        EXPECT_EQ(&other, nuvi_config_mgr::GetInstance());
        // Puts the first manager back before other, a local object, is destroyed, so that the
        // instance never points to a dead one.
        nuvi_config_mgr::SetInstance(mgr);
    });
}

}  // namespace
