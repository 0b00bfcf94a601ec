// The configuration store's connections and statements against real database
// files in a temporary folder, read back independently with the sqlite3
// command-line tool.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "config_sql.h"
#include "nuvi_testing.h"
#include "om_config_store.h"
#include "secbnd.h"

namespace {

using nuvi::testing::TempDir;


// The tool prints one row per line as name|value, and the fixed order lets tests compare against a
// literal such as "A|3\nB|2" whatever order the rows were written in. An empty table gives an
// empty string. Being a separate process, the tool sees only what has been committed to the file.
std::string Rows(const std::string &file)
{
    return nuvi::testing::SqliteQuery(file, "SELECT name, value FROM Tblconfig ORDER BY name;");
}

mode_t ModeOf(const std::string &path)
{
    // The mask drops the file type but keeps the setuid, setgid and sticky bits, so a comparison
    // with 0740 also notices a stray special bit. A path that cannot be examined gives 0, which
    // differs from the mode the test expects.
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// An item as the item table holds it: its name, count and current values.
std::unique_ptr<CConfigInfo> Item(const std::string &name, int count, const std::vector<std::string> &values)
{
    auto item = std::make_unique<CConfigInfo>();
    item->name = name;
    // The count is set on its own and not derived from the list, so a test can build an item that
    // claims more instances than it has values.
    item->count = count;
    for (const std::string &v : values) {
        // Each element is built from one text, which becomes both its current value and its
        // default; the flush test relies on the default staying "b" after the current value
        // changes.
        item->values.emplace_back(v);
    }
    return item;
}

DBObj Paths(const std::string &master, const std::string &working)
{
    // EXPECT is used because the fatal ASSERT macros need a function returning void. A path that
    // does not fit its buffer is reported here as a test failure.
    DBObj obj {};
    EXPECT_GE(sprintf_s(obj.dbPath, sizeof(obj.dbPath), "%s", master.c_str()), 0);
    EXPECT_GE(sprintf_s(obj.dbBakPath, sizeof(obj.dbBakPath), "%s", working.c_str()), 0);
    return obj;
}

// A store with both connections open on files under data/db of a fresh folder.
class ConfigSql : public ::testing::Test {
protected:
    // The library must be bound before anything is opened, and the tables need open connections,
    // so the order is fixed. A fatal failure here makes GoogleTest skip the test body, which lets
    // the tests use the store without checking it again.
    void SetUp() override
    {
        ASSERT_EQ(SqlLiteLibInit(OM_CONFIG_SQLITE_LIBRARY_NAME), 0);
        master_ = dir_.file("data/db/config.db");
        working_ = dir_.file("data/db/config_bak.db");
        DBObj obj = Paths(master_, working_);
        ASSERT_EQ(store_.config_initsql(&obj), 0);
        ASSERT_EQ(store_.sqlite3_createTable(CONFIG_SQL_WORKING), 0);
        ASSERT_EQ(store_.sqlite3_createTable(CONFIG_SQL_MASTER), 0);
    }

    // The two marker texts keep different failures apart: "<failed>" means the query reported an
    // error, while "<untouched>" would mean it reported success without writing to the buffer.
    std::string Query(const char *name)
    {
        char value[CONFIG_SQL_VALUE_SIZE] = "<untouched>";
        return store_.sqlite3_query(CONFIG_SQL_WORKING, name, value) == 0 ? value : "<failed>";
    }

    // Members are destroyed in reverse order, so the store goes before the folder object that its
    // database files lie under. Keep the folder declared first.
    TempDir dir_;
    std::string master_;
    std::string working_;
    CSQLOpt store_;
};

TEST(ConfigSqlOpen, MakesTheFolderWithItsParentsAndTheFiles)
{
    ASSERT_EQ(SqlLiteLibInit(OM_CONFIG_SQLITE_LIBRARY_NAME), 0);
    TempDir dir;
    // The umask takes bits away from the mode of every new folder, so it is pinned to make the
    // result predictable: 0740 has none of the bits in 022 and stays 0740, while a stricter 077
    // would leave 0700. It applies to the whole process and is therefore restored after the open.
    mode_t old = umask(022);
    CSQLOpt store;
    DBObj obj = Paths(dir.file("a/b/db/config.db"), dir.file("a/b/db/config_bak.db"));
    EXPECT_EQ(store.config_initsql(&obj), 0);
    umask(old);
    // Each level is checked by itself, since a parent made with a different mode would not show on
    // the innermost folder.
    for (const char *folder : { "a", "a/b", "a/b/db" }) {
        SCOPED_TRACE(folder);
        EXPECT_EQ(ModeOf(dir.file(folder)), 0740u);
    }
    ASSERT_NE(store.getDB(CONFIG_SQL_MASTER), nullptr);
    ASSERT_NE(store.getDB(CONFIG_SQL_WORKING), nullptr);
    EXPECT_NE(store.getDB(CONFIG_SQL_MASTER), store.getDB(CONFIG_SQL_WORKING));
    EXPECT_TRUE(store.sqlite3_isDbExist(CONFIG_SQL_WORKING));
    ASSERT_EQ(store.sqlite3_createTable(CONFIG_SQL_WORKING), 0);
    EXPECT_EQ(store.sqlite3_createTable(CONFIG_SQL_WORKING), 0);  // already there
    EXPECT_EQ(nuvi::testing::SqliteQuery(dir.file("a/b/db/config_bak.db"), "SELECT name FROM sqlite_master WHERE type='table';"),
              "Tblconfig");
    // No table was created through the master connection, so opening it is enough to put its file
    // on disk.
    EXPECT_TRUE(nuvi::testing::FileExists(dir.file("a/b/db/config.db")));
}

TEST(ConfigSqlOpen, RefusesPathsItCannotOpen)
{
    ASSERT_EQ(SqlLiteLibInit(OM_CONFIG_SQLITE_LIBRARY_NAME), 0);
    TempDir dir;
    // A regular file cannot have children, so making a folder beneath it fails whatever rights the
    // test runs with.
    nuvi::testing::WriteFile(dir.file("plain"), "x");
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0700), 0);
    // The expected codes separate two stages: -1 where no folder can be prepared from the path, -2
    // where the folder is there but the database itself cannot be opened.
    struct Case {
        const char *what;
        std::string path;
        int expected;
    };
    const std::vector<Case> cases = {
        { "no folder part", "config.db", -1 },
        { "longer than a path buffer", dir.file(std::string(300, 'p') + ".db"), -1 },
        { "folder under a plain file", dir.file("plain/db/config.db"), -1 },
        { "a folder is no database", dir.file("folder"), -2 },
    };
    CSQLOpt store;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        void *db = nullptr;
        // SQLite can hand out a handle even when an open fails, so the null check matters: the
        // caller must not receive a connection that never became usable.
        EXPECT_EQ(store.config_initsql(c.path.c_str(), &db), c.expected);
        EXPECT_EQ(db, nullptr);
    }
    void *db = nullptr;
    EXPECT_EQ(store.config_initsql(nullptr, &db), -1);
    EXPECT_EQ(store.config_initsql(dir.file("x.db").c_str(), nullptr), -1);
    EXPECT_EQ(store.config_initsql(static_cast<DBObj *>(nullptr)), -1);

    // A master copy that cannot be opened stops the open before the working file.
    DBObj obj = Paths(dir.file("plain/db/config.db"), dir.file("ok/config_bak.db"));
    EXPECT_EQ(store.config_initsql(&obj), -1);
    EXPECT_EQ(store.getDB(CONFIG_SQL_WORKING), nullptr);
    // Opening the working file would have created this folder first, so its absence shows that the
    // second open never began.
    EXPECT_FALSE(nuvi::testing::FileExists(dir.file("ok")));
}

TEST_F(ConfigSql, RowsAreInsertedReplacedUpdatedQueriedAndDeleted)
{
    EXPECT_EQ(store_.sqlite3_insert(CONFIG_SQL_WORKING, "A", "1"), 0);
    EXPECT_EQ(store_.sqlite3_insert(CONFIG_SQL_WORKING, "B", "2"), 0);
    EXPECT_EQ(store_.sqlite3_insert(CONFIG_SQL_WORKING, "A", "3"), 0);  // replaces
    // The tool finds the rows without any further call on the store, so a single insert is
    // committed by the time it returns.
    EXPECT_EQ(Rows(working_), "A|3\nB|2");
    EXPECT_EQ(Rows(master_), "");  // the other connection is untouched

    EXPECT_EQ(store_.sqlite3_update(CONFIG_SQL_WORKING, "B", "5"), 0);
    // The longer overload names the column to change; with "value" it has the same effect as the
    // short one.
    EXPECT_EQ(store_.sqlite3_update(CONFIG_SQL_WORKING, "A", "value", "6"), 0);
    EXPECT_EQ(store_.sqlite3_update(CONFIG_SQL_WORKING, "MISSING", "7"), 0);  // no row: nothing added
    EXPECT_EQ(Rows(working_), "A|6\nB|5");
    EXPECT_EQ(Query("A"), "6");
    // A missing name is an error only for a query. Update and delete answer 0 for it, so their
    // result does not tell whether a row was there.
    EXPECT_EQ(Query("MISSING"), "<failed>");

    EXPECT_EQ(store_.sqlite3_delete(CONFIG_SQL_WORKING, "A"), 0);
    EXPECT_EQ(store_.sqlite3_delete(CONFIG_SQL_WORKING, "A"), 0);  // already gone
    EXPECT_EQ(Rows(working_), "B|5");
    EXPECT_EQ(store_.sqlite3_deleteAll(CONFIG_SQL_WORKING), 0);
    EXPECT_EQ(Rows(working_), "");
}

TEST_F(ConfigSql, UpdateChangesOnlyTheValueColumn)
{
    ASSERT_EQ(store_.sqlite3_insert(CONFIG_SQL_WORKING, "A", "1"), 0);
    // SQL cannot bind a column name as a parameter, so the name has to be compared with what is
    // allowed. "name" is a real column but would rename the key, "VALUE" shows that the comparison
    // is case-sensitive although SQLite's own is not, and the third entry would smuggle in a
    // second assignment if it were pasted into the statement.
    for (const char *column : { "name", "VALUE", "value=value, name", "" }) {
        SCOPED_TRACE(column);
        EXPECT_EQ(store_.sqlite3_update(CONFIG_SQL_WORKING, "A", column, "2"), -1);
    }
    EXPECT_EQ(Rows(working_), "A|1");
}

TEST_F(ConfigSql, NamesAndValuesTravelAsTextsNotSql)
{
    // Pasted between quotes, this name would end the literal and drop the table. Bound as a
    // parameter it is an ordinary key that can be read back.
    const std::string name = "K'); DROP TABLE Tblconfig; --";
    const std::string value = "it's \"quoted\"; DELETE FROM Tblconfig; --";
    ASSERT_EQ(store_.sqlite3_insert(CONFIG_SQL_WORKING, "OTHER", "o"), 0);
    ASSERT_EQ(store_.sqlite3_insert(CONFIG_SQL_WORKING, name.c_str(), value.c_str()), 0);
    EXPECT_EQ(Query(name.c_str()), value);
    // Pasted into the statement, this value would end the literal and set every row to x, so OTHER
    // keeping "o" is the proof that it was bound.
    ASSERT_EQ(store_.sqlite3_update(CONFIG_SQL_WORKING, name.c_str(), "x' WHERE 1=1; --"), 0);
    EXPECT_EQ(Query("OTHER"), "o");
    // As SQL text the condition would hold for every row and empty the table. As a name it matches
    // nothing, so the call succeeds and both rows remain.
    EXPECT_EQ(store_.sqlite3_delete(CONFIG_SQL_WORKING, "x' OR '1'='1"), 0);
    EXPECT_EQ(nuvi::testing::SqliteQuery(working_, "SELECT count(*) FROM Tblconfig;"), "2");
    EXPECT_EQ(nuvi::testing::SqliteQuery(working_, "SELECT value FROM Tblconfig WHERE name = 'OTHER';"), "o");
}

TEST_F(ConfigSql, QueryReadsWholeValuesAndRefusesLongerOnes)
{
    // The buffer size counts the terminating zero. With 1024 bytes, a value of 1023 characters
    // just fits and one of 1024 is a byte too long.
    const std::string longest(CONFIG_SQL_VALUE_SIZE - 1, 'v');
    const std::string tooLong(CONFIG_SQL_VALUE_SIZE, 'w');
    ASSERT_EQ(store_.sqlite3_insert(CONFIG_SQL_WORKING, "LONGEST", longest.c_str()), 0);
    ASSERT_EQ(store_.sqlite3_insert(CONFIG_SQL_WORKING, "TOO_LONG", tooLong.c_str()), 0);
    EXPECT_EQ(Query("LONGEST"), longest);

    char value[CONFIG_SQL_VALUE_SIZE];
    // The buffer is filled beforehand so that the zero found at its start can only have been put
    // there by the failing query.
    memset(value, 'x', sizeof(value));
    EXPECT_EQ(store_.sqlite3_query(CONFIG_SQL_WORKING, "TOO_LONG", value), -1);
    EXPECT_EQ(value[0], '\0');  // nothing cut is handed out
    // The limit belongs to reading alone: insert stored all 1024 characters, and the refused query
    // did not alter them.
    EXPECT_EQ(nuvi::testing::SqliteQuery(working_, "SELECT length(value) FROM Tblconfig WHERE name = 'TOO_LONG';"), "1024");
}

TEST_F(ConfigSql, ReadAllGivesEveryRowAsMapAndAsText)
{
    ASSERT_EQ(store_.sqlite3_insert(CONFIG_SQL_WORKING, "A", "1"), 0);
    ASSERT_EQ(store_.sqlite3_insert(CONFIG_SQL_WORKING, "B", "2"), 0);

    // The leftover entry has to disappear, because the map form replaces what the caller passes
    // in.
    std::map<std::string, std::string> rows = { { "STALE", "x" } };
    ASSERT_EQ(store_.sqlite3_getAllItems(CONFIG_SQL_WORKING, rows), 0);
    EXPECT_EQ(rows, (std::map<std::string, std::string> { { "A", "1" }, { "B", "2" } }));

    // The text form appends instead, so the prefix survives. Rows follow each other as name:value
    // with nothing between them, giving "A:1B:2"; a caller who wants a fresh text must clear it
    // first.
    std::string text = "prefix|";
    ASSERT_EQ(store_.sqlite3_getAllItems(CONFIG_SQL_WORKING, text), 0);
    EXPECT_EQ(text, "prefix|A:1B:2");

    text.clear();
    // An empty table is a success with no rows, not a failure.
    ASSERT_EQ(store_.sqlite3_getAllItems(CONFIG_SQL_MASTER, text), 0);
    EXPECT_EQ(text, "");
}

TEST_F(ConfigSql, FlushWritesOneRowPerInstanceKey)
{
    // An item with several instances is stored under its name plus an index from 0, here
    // AUDIO.PARA.0 to AUDIO.PARA.2. An item with a count of 1 keeps its bare name, so VOLUME gets
    // no ".0".
    auto multi = Item("AUDIO.PARA", 3, { "a", "b", "c" });
    auto single = Item("VOLUME", 1, { "7" });
    // No item describes this row. It must outlive both flushes, which shows that a flush replaces
    // matching rows and does not empty the table first.
    ASSERT_EQ(store_.sqlite3_insert(CONFIG_SQL_WORKING, "UNKNOWN", "kept"), 0);
    std::map<std::string, CConfigInfo *> items = { { multi->name, multi.get() }, { single->name, single.get() } };

    ASSERT_EQ(store_.sqlite3_flushAllItems(CONFIG_SQL_WORKING, items), 0);
    EXPECT_EQ(Rows(working_), "AUDIO.PARA.0|a\nAUDIO.PARA.1|b\nAUDIO.PARA.2|c\nUNKNOWN|kept\nVOLUME|7");

    multi->values[1].value = "B";
    single->values[0].value = "8";
    ASSERT_EQ(store_.sqlite3_flushAllItems(CONFIG_SQL_WORKING, items), 0);
    EXPECT_EQ(Rows(working_), "AUDIO.PARA.0|a\nAUDIO.PARA.1|B\nAUDIO.PARA.2|c\nUNKNOWN|kept\nVOLUME|8");

    // The current value is written, not the default.
    EXPECT_EQ(multi->values[1].defaultValue, "b");
}

// A flush that SQLite refuses part-way leaves the table as it was and the
// connection outside any transaction.
TEST_F(ConfigSql, FailedFlushRollsBack)
{
    struct Case {
        const char *what;
        const char *refusedKey;  // a trigger makes SQLite refuse the insert of this key
        bool shortValues;        // an item whose count exceeds its values
        bool readerHoldsFile;    // a second connection reads inside a transaction: commit is busy
    };
    const std::vector<Case> cases = {
        { "one-value item refused", "B", false, false },
        { "instance of a multi-value item refused", "M.1", false, false },
        { "count exceeds the values", nullptr, true, false },
        { "commit cannot take the file", nullptr, false, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one table, so each starts by removing the rows of the case before it.
        ASSERT_EQ(store_.sqlite3_deleteAll(CONFIG_SQL_WORKING), 0);
        ASSERT_EQ(store_.sqlite3_insert(CONFIG_SQL_WORKING, "A", "old"), 0);
        const std::string before = Rows(working_);
        if (c.refusedKey != nullptr) {
            // RAISE(ABORT) undoes only the refused statement and leaves the surrounding
            // transaction open, so the flush has to roll back by itself. With B refused, the new
            // value of A must go back to "old"; with M.1 refused, M.0 must vanish as well.
            ASSERT_EQ(nuvi::testing::SqliteQuery(working_,
                                                 std::string("CREATE TRIGGER refuse BEFORE INSERT ON Tblconfig WHEN "
                                                             "NEW.name = '") +
                                                     c.refusedKey + "' BEGIN SELECT RAISE(ABORT, 'refused'); END;"),
                      "");
        }
        void *reader = nullptr;
        if (c.readerHoldsFile) {
            ASSERT_EQ(Sqlite3OpenV2(working_.c_str(), &reader, OM_CONFIG_SQLITE_OPEN_READWRITE, nullptr), 0);
            // A plain BEGIN takes no lock until the first read, so the SELECT is what makes this
            // connection hold the file. It keeps its shared lock until COMMIT, and a writer cannot
            // finish its own commit while that lock is held.
            ASSERT_EQ(Sqlite3Exec(reader, "BEGIN; SELECT count(*) FROM Tblconfig;", nullptr, nullptr, nullptr), 0);
        }

        auto a = Item("A", 1, { "new" });
        auto b = Item("B", 1, { "b" });
        // In the short case the item claims 3 instances but has values only for 0 and 1, so the
        // flush must fail instead of reading an element 2 that does not exist.
        auto m = Item("M", 3, c.shortValues ? std::vector<std::string> { "m0", "m1" }
                                            : std::vector<std::string> { "m0", "m1", "m2" });
        EXPECT_EQ(store_.sqlite3_flushAllItems(CONFIG_SQL_WORKING, { { "A", a.get() }, { "B", b.get() },
                                                                     { "M", m.get() } }),
                  -1);

        // The reader has to let go before the next steps, because dropping the trigger and
        // inserting a row both need to write to the file.
        if (reader != nullptr) {
            EXPECT_EQ(Sqlite3Exec(reader, "COMMIT;", nullptr, nullptr, nullptr), 0);
            EXPECT_EQ(Sqlite3Close(reader), 0);
        }
        // Only some cases create the trigger, hence IF EXISTS. Left in place, it would make the
        // next CREATE TRIGGER of the same name fail.
        nuvi::testing::SqliteQuery(working_, "DROP TRIGGER IF EXISTS refuse;");
        EXPECT_EQ(Rows(working_), before);
        // Not left inside the failed transaction: the next write is on disk at once.
        EXPECT_EQ(store_.sqlite3_insert(CONFIG_SQL_WORKING, "AFTER", "1"), 0);
        // Had the insert joined a transaction left open, it would still return 0 but the separate
        // process would not find the row.
        EXPECT_EQ(nuvi::testing::SqliteQuery(working_, "SELECT value FROM Tblconfig WHERE name = 'AFTER';"), "1");
    }
}

// A reader inside a transaction holds the file for a moment: the write waits
// for it instead of failing, so a reader is never taken for a damaged store.
TEST_F(ConfigSql, AWriteWaitsForAReaderThatLetsGo)
{
    void *reader = nullptr;
    ASSERT_EQ(Sqlite3OpenV2(working_.c_str(), &reader, OM_CONFIG_SQLITE_OPEN_READWRITE, nullptr), 0);
    ASSERT_EQ(Sqlite3Exec(reader, "BEGIN; SELECT count(*) FROM Tblconfig;", nullptr, nullptr, nullptr), 0);
    std::atomic<bool> writing { false };
    std::thread release([&] {
        // The thread waits for the flag so that its 50 ms begin when the insert is about to start.
        // Otherwise the reader could let go before the write was even attempted, and nothing would
        // be tested.
        while (!writing.load()) {
            std::this_thread::yield();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // well inside the store's busy wait
        EXPECT_EQ(Sqlite3Exec(reader, "COMMIT;", nullptr, nullptr, nullptr), 0);
    });
    writing = true;
    EXPECT_EQ(store_.sqlite3_insert(CONFIG_SQL_WORKING, "A", "1"), 0);
    // The reader connection is used by one thread at a time: opened here, committed in the other
    // thread, and closed only after the join.
    release.join();
    EXPECT_EQ(Sqlite3Close(reader), 0);
    EXPECT_EQ(Query("A"), "1");
}

// Each failure leaves its SQLite code behind, and the code tells a file held
// by another connection (wait) from a damaged file (rebuild) and from
// anything else.
TEST_F(ConfigSql, AFailureKeepsItsCodeAndTheCodeSaysBusyDamageOrNeither)
{
    enum Kind { kBusy, kDamage, kNeither };
    struct Case {
        const char *what;
        std::function<void()> arrange;  // makes the next insert of "A" fail
        Kind kind;
    };
    // The arranging lambdas capture this by reference, so the loop can see whether a case opened a
    // reader and release it afterwards.
    void *reader = nullptr;
    const Case cases[] = {
        { "a reader inside a transaction longer than the busy wait",
          [&] {
              ASSERT_EQ(Sqlite3OpenV2(working_.c_str(), &reader, OM_CONFIG_SQLITE_OPEN_READWRITE, nullptr), 0);
              ASSERT_EQ(Sqlite3Exec(reader, "BEGIN; SELECT count(*) FROM Tblconfig;", nullptr, nullptr, nullptr), 0);
          },
          kBusy },
        { "a row the table refuses",
          [&] {
              ASSERT_EQ(nuvi::testing::SqliteQuery(working_, "CREATE TRIGGER refuse BEFORE INSERT ON Tblconfig "
                                                             "BEGIN SELECT RAISE(ABORT, 'refused'); END;"),
                        "");
          },
          kNeither },
        { "a file that is no database", [&] { nuvi::testing::WriteFile(working_, std::string(4096, 'Z')); },
          kDamage },
    };
    // The damage case has to stay last: it overwrites the database file and nothing restores it,
    // while every round begins with an insert that must succeed.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(store_.sqlite3_insert(CONFIG_SQL_WORKING, "A", "1"), 0);
        // A success resets the stored code, so an error from the previous round cannot be mistaken
        // for the one about to be provoked.
        EXPECT_EQ(store_.lastError(CONFIG_SQL_WORKING), OM_CONFIG_SQLITE_OK);
        c.arrange();
        EXPECT_EQ(store_.sqlite3_insert(CONFIG_SQL_WORKING, "A", "2"), -1);
        // The code is fetched straight after the failing insert, because the next statement on the
        // connection replaces it.
        const int code = store_.lastError(CONFIG_SQL_WORKING);
        EXPECT_EQ(ConfigSqlIsBusy(code), c.kind == kBusy) << code;
        EXPECT_EQ(ConfigSqlIsDamage(code), c.kind == kDamage) << code;
        if (reader != nullptr) {
            EXPECT_EQ(Sqlite3Exec(reader, "COMMIT;", nullptr, nullptr, nullptr), 0);
            EXPECT_EQ(Sqlite3Close(reader), 0);
            reader = nullptr;
        }
        // The trigger refuses every insert, so it must be gone before the next round's first one.
        if (c.kind == kNeither) {
            EXPECT_EQ(nuvi::testing::SqliteQuery(working_, "DROP TRIGGER refuse;"), "");
        }
    }
    // No connection is neither: nothing of SQLite answered.
    ASSERT_EQ(store_.sqlite3_closedb(CONFIG_SQL_WORKING), 0);
    EXPECT_EQ(store_.sqlite3_insert(CONFIG_SQL_WORKING, "A", "3"), -1);
    EXPECT_FALSE(ConfigSqlIsBusy(store_.lastError(CONFIG_SQL_WORKING)));
    EXPECT_FALSE(ConfigSqlIsDamage(store_.lastError(CONFIG_SQL_WORKING)));
}

TEST_F(ConfigSql, CloseFinalizesStatementsStillOpen)
{
    // The statements below are prepared directly on the raw handle, without the store's knowledge.
    // SQLite refuses to close a connection that has unfinalized statements, so the close has to
    // find and finalize them itself.
    void *db = store_.getDB(CONFIG_SQL_WORKING);
    ASSERT_EQ(store_.sqlite3_insert(CONFIG_SQL_WORKING, "A", "1"), 0);
    // Two statements whose last step failed (finalizing them answers that
    // error) and one in the middle of its rows.
    for (int i = 0; i < 2; i++) {
        void *failed = nullptr;
        ASSERT_EQ(Sqlite3PrepareV2(db, "INSERT INTO Tblconfig (name,value) VALUES('A','x');", -1, &failed, nullptr), 0);
        // The name A already exists and this is a plain INSERT, not a replacing one, so the step
        // fails. Two such statements show that an error from finalizing the first does not stop
        // the close from reaching the others.
        EXPECT_NE(Sqlite3Step(failed), OM_CONFIG_SQLITE_DONE);
    }
    void *reading = nullptr;
    ASSERT_EQ(Sqlite3PrepareV2(db, "SELECT name FROM Tblconfig;", -1, &reading, nullptr), 0);
    // Getting a row and stepping no further leaves the statement active, which is the state the
    // close has to cope with.
    ASSERT_EQ(Sqlite3Step(reading), OM_CONFIG_SQLITE_ROW);

    EXPECT_EQ(store_.sqlite3_closedb(CONFIG_SQL_WORKING), 0);
    EXPECT_EQ(store_.getDB(CONFIG_SQL_WORKING), nullptr);
    EXPECT_FALSE(store_.sqlite3_isDbExist(CONFIG_SQL_WORKING));
    EXPECT_EQ(store_.sqlite3_closedb(CONFIG_SQL_WORKING), -1);
    EXPECT_TRUE(store_.sqlite3_isDbExist(CONFIG_SQL_MASTER));
}

TEST_F(ConfigSql, ReopenAfterCloseOpensOnlyTheWorkingFile)
{
    void *master = store_.getDB(CONFIG_SQL_MASTER);
    ASSERT_EQ(store_.sqlite3_insert(CONFIG_SQL_WORKING, "A", "1"), 0);
    ASSERT_EQ(store_.sqlite3_closedb(CONFIG_SQL_WORKING), 0);
    // Were the master copy opened again, SQLite would make its file anew.
    ASSERT_EQ(unlink(master_.c_str()), 0);

    DBObj obj = Paths(master_, working_);
    ASSERT_EQ(store_.config_initsql(&obj), 0);
    EXPECT_EQ(store_.getDB(CONFIG_SQL_MASTER), master);
    EXPECT_NE(store_.getDB(CONFIG_SQL_WORKING), nullptr);
    EXPECT_FALSE(nuvi::testing::FileExists(master_));
    // The row was written before the close, so reading it shows that the same file was opened
    // again with its contents kept.
    EXPECT_EQ(Query("A"), "1");

    // Both open: nothing to do.
    void *working = store_.getDB(CONFIG_SQL_WORKING);
    ASSERT_EQ(store_.config_initsql(&obj), 0);
    EXPECT_EQ(store_.getDB(CONFIG_SQL_WORKING), working);

    // deleteDB forgets a connection without closing it.
    store_.deleteDB(CONFIG_SQL_WORKING);
    EXPECT_EQ(store_.getDB(CONFIG_SQL_WORKING), nullptr);
    // The store has let go of the handle, so the test must close it; success shows that the
    // connection was still open.
    EXPECT_EQ(Sqlite3Close(working), OM_CONFIG_SQLITE_OK);
}

// Every operation of the store, each expected to fail with -1 (or false).
struct Operation {
    const char *what;
    // Returns true when the operation failed in the expected way, so callers can put one
    // EXPECT_TRUE around any entry.
    std::function<bool(CSQLOpt &)> fails;
};

std::vector<Operation> EveryOperation(bool which)
{
    // The buffer is static because the lambdas run after this function has returned; it also lets
    // the query lambda use it without a capture.
    static char value[CONFIG_SQL_VALUE_SIZE];
    return {
        { "create table", [which](CSQLOpt &s) { return s.sqlite3_createTable(which) == -1; } },
        { "insert", [which](CSQLOpt &s) { return s.sqlite3_insert(which, "A", "1") == -1; } },
        { "update", [which](CSQLOpt &s) { return s.sqlite3_update(which, "A", "1") == -1; } },
        { "update column", [which](CSQLOpt &s) { return s.sqlite3_update(which, "A", "value", "1") == -1; } },
        { "query", [which](CSQLOpt &s) { return s.sqlite3_query(which, "A", value) == -1; } },
        { "delete", [which](CSQLOpt &s) { return s.sqlite3_delete(which, "A") == -1; } },
        { "delete all", [which](CSQLOpt &s) { return s.sqlite3_deleteAll(which) == -1; } },
        { "read all into a map",
          [which](CSQLOpt &s) {
              std::map<std::string, std::string> rows;
              // Failure must also leave the output empty, so that a caller who ignores the code
              // does not work with partial rows.
              return s.sqlite3_getAllItems(which, rows) == -1 && rows.empty();
          } },
        { "read all into text",
          [which](CSQLOpt &s) {
              std::string text;
              return s.sqlite3_getAllItems(which, text) == -1 && text.empty();
          } },
        { "flush",
          [which](CSQLOpt &s) {
              auto item = Item("A", 2, { "1", "2" });
              return s.sqlite3_flushAllItems(which, { { "A", item.get() } }) == -1;
          } },
    };
}

TEST(ConfigSqlFailure, EveryOperationFailsWithoutAConnection)
{
    ASSERT_EQ(SqlLiteLibInit(OM_CONFIG_SQLITE_LIBRARY_NAME), 0);
    CSQLOpt store;
    // The selector is a plain bool, so these two values cover both connections.
    for (bool which : { CONFIG_SQL_WORKING, CONFIG_SQL_MASTER }) {
        for (const Operation &op : EveryOperation(which)) {
            SCOPED_TRACE(op.what);
            EXPECT_TRUE(op.fails(store));
        }
        EXPECT_FALSE(store.sqlite3_isDbExist(which));
        EXPECT_EQ(store.sqlite3_closedb(which), -1);
    }
}

TEST_F(ConfigSql, NullTextsAreRefused)
{
    char value[CONFIG_SQL_VALUE_SIZE];
    const bool w = CONFIG_SQL_WORKING;
    EXPECT_EQ(store_.sqlite3_insert(w, nullptr, "1"), -1);
    EXPECT_EQ(store_.sqlite3_insert(w, "A", nullptr), -1);
    EXPECT_EQ(store_.sqlite3_update(w, nullptr, "1"), -1);
    EXPECT_EQ(store_.sqlite3_update(w, "A", nullptr, "1"), -1);
    EXPECT_EQ(store_.sqlite3_update(w, "A", "value", nullptr), -1);
    EXPECT_EQ(store_.sqlite3_query(w, nullptr, value), -1);
    EXPECT_EQ(store_.sqlite3_query(w, "A", nullptr), -1);
    EXPECT_EQ(store_.sqlite3_delete(w, nullptr), -1);
    auto item = Item("A", 1, { "1" });
    // The valid item comes before the null one in key order, and the empty table checked next
    // shows that its row was not kept either.
    EXPECT_EQ(store_.sqlite3_flushAllItems(w, { { "A", item.get() }, { "B", nullptr } }), -1);
    EXPECT_EQ(Rows(working_), "");
}

TEST_F(ConfigSql, EveryOperationFailsWhileSqliteIsNotLoaded)
{
    // Unloading SQLite under open connections is for a throw-away process.
    nuvi::testing::ExpectChildPasses([this] {
        ASSERT_EQ(SqlLiteLibUninit(), 0);
        for (const Operation &op : EveryOperation(CONFIG_SQL_WORKING)) {
            SCOPED_TRACE(op.what);
            EXPECT_TRUE(op.fails(store_));
        }
        void *db = nullptr;
        EXPECT_NE(store_.config_initsql(dir_.file("data/db/other.db").c_str(), &db), 0);
        EXPECT_EQ(db, nullptr);
        EXPECT_EQ(store_.sqlite3_closedb(CONFIG_SQL_WORKING), -1);
        // The exit status carries the result to the parent process, so failed expectations in the
        // child have to be turned into a non-zero status here.
        _exit(::testing::Test::HasFailure() ? 1 : 0);  // no destructors on dangling connections
    });
}

TEST(ConfigSqlInstance, OneStoreThatLoadsSqlite)
{
    nuvi::testing::ExpectChildPasses([] {
        // SQLite is unbound first so that the binding found afterwards must come from GetInstance.
        ASSERT_EQ(SqlLiteLibUninit(), 0);
        CSQLOpt *first = CSQLOpt::GetInstance(OM_CONFIG_SQLITE_LIBRARY_NAME);
        ASSERT_NE(first, nullptr);
        // With no connection to ask, the message call serves as a probe: while the library is not
        // bound it answers one fixed text, so any other answer means that it is loaded.
        EXPECT_STRNE(Sqlite3Errmsg(nullptr), OM_CONFIG_SQLITE_ERRMSG_UNBOUND);
        EXPECT_EQ(CSQLOpt::GetInstance(OM_CONFIG_SQLITE_LIBRARY_NAME), first);
        // A library that cannot be loaded still gives the store; nothing runs.
        SqlLiteLibUninit();
        EXPECT_EQ(CSQLOpt::GetInstance("libnuvi_no_such_library.so"), first);
        EXPECT_EQ(first->getDB(CONFIG_SQL_WORKING), nullptr);
        EXPECT_STREQ(Sqlite3Errmsg(nullptr), OM_CONFIG_SQLITE_ERRMSG_UNBOUND);
    });
}

// Two threads share one store: single statements, flushes and a sequence
// held under the store's lock never meet inside one connection.
TEST_F(ConfigSql, TwoThreadsShareTheStoreConsistently)
{
    constexpr int kRounds = 40;
    // Long flushes keep a transaction open across many calls into SQLite.
    constexpr int kInstances = 100;
    auto worker = [this](int t, int *failures) {
        const std::string prefix = "T" + std::to_string(t);
        auto item = Item(prefix + ".FLUSH", kInstances, std::vector<std::string>(kInstances));
        for (int i = 0; i < kRounds; i++) {
            const std::string key = prefix + "." + std::to_string(i);
            // The thread number times 1000 keeps the values of the two threads apart: 1000 to 1039
            // for the first, 2000 to 2039 for the second.
            const std::string value = std::to_string(t * 1000 + i);
            item->values[0].value = value;
            // The second slot holds the key of the current round, so its final row tells which
            // flush came last.
            item->values[1].value = key;
            char read[CONFIG_SQL_VALUE_SIZE] = "";
            // The row has to exist before the update below, because updating a missing name
            // succeeds without adding anything.
            int rc = store_.sqlite3_insert(CONFIG_SQL_WORKING, key.c_str(), "x");
            // The codes are combined with OR, so one failure anywhere in the round leaves a
            // non-zero result.
            rc |= store_.sqlite3_flushAllItems(CONFIG_SQL_WORKING, { { item->name, item.get() } });
            {
                // Holding the lock makes the update and the query one step for the other thread.
                // The mutex is recursive, so calls made inside the block can take it again in the
                // same thread without deadlock.
                std::lock_guard<std::recursive_mutex> hold(store_.Lock());
                rc |= store_.sqlite3_update(CONFIG_SQL_WORKING, key.c_str(), value.c_str());
                rc |= store_.sqlite3_query(CONFIG_SQL_WORKING, key.c_str(), read);
            }
            if (rc != 0 || value != read) {
                (*failures)++;
            }
        }
    };
    // Each thread writes only its own counter, and both are read after the joins, so no atomics
    // are needed.
    int failures[2] = { 0, 0 };
    std::thread a(worker, 1, &failures[0]);
    std::thread b(worker, 2, &failures[1]);
    a.join();
    b.join();
    EXPECT_EQ(failures[0], 0);
    EXPECT_EQ(failures[1], 0);
    // Each thread leaves 40 single rows and 100 flushed ones, 280 for both. Repeated flushes
    // replace their rows and do not add to the count.
    EXPECT_EQ(nuvi::testing::SqliteQuery(working_, "SELECT count(*) FROM Tblconfig;"), std::to_string(2 * (kRounds + kInstances)));
    // Instance 1 holds the key from the last round, T2.39, which shows that the final flush was
    // not overwritten by an earlier one.
    EXPECT_EQ(nuvi::testing::SqliteQuery(working_, "SELECT value FROM Tblconfig WHERE name = 'T2.FLUSH.1';"),
              "T2." + std::to_string(kRounds - 1));
    EXPECT_EQ(nuvi::testing::SqliteQuery(working_, "SELECT value FROM Tblconfig WHERE name = 'T1.0';"), "1000");
}

}  // namespace
