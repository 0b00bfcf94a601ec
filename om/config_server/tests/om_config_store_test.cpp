// Run-time SQLite binding of the configuration store: loading by name,
// statements through the wrappers against real database files, and the
// failure values while the library is not bound.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "nuvi_testing.h"
#include "om_config_store.h"


namespace {

using nuvi::testing::TempDir;


constexpr int kOpenFlags = OM_CONFIG_SQLITE_OPEN_READWRITE | OM_CONFIG_SQLITE_OPEN_CREATE;

class ConfigStoreBinding : public ::testing::Test {
protected:
    void SetUp() override { SqlLiteLibUninit(); }
    void TearDown() override { SqlLiteLibUninit(); }

    // Every wrapper answers its failure value and does not reach SQLite.
    static void ExpectUnbound()
    {
        void *db = reinterpret_cast<void *>(0x1);  // never dereferenced while unbound
        void *stmt = nullptr;
        EXPECT_EQ(Sqlite3OpenV2("x.db", &db, kOpenFlags, nullptr), -1);
        EXPECT_STREQ(Sqlite3Errmsg(db), OM_CONFIG_SQLITE_ERRMSG_UNBOUND);
        EXPECT_EQ(Sqlite3Prepare(db, "SELECT 1;", -1, &stmt, nullptr), -1);
        EXPECT_EQ(Sqlite3PrepareV2(db, "SELECT 1;", -1, &stmt, nullptr), -1);
        EXPECT_EQ(stmt, nullptr);
        EXPECT_EQ(Sqlite3Finalize(db), -1);
        EXPECT_EQ(Sqlite3BindText(db, 1, "v", -1, nullptr), -1);
        EXPECT_EQ(Sqlite3Step(db), -1);
        EXPECT_EQ(Sqlite3ColumnText(db, 0), nullptr);
        Sqlite3Free(db);
        EXPECT_EQ(Sqlite3Exec(db, "SELECT 1;", nullptr, nullptr, nullptr), -1);
        EXPECT_EQ(Sqlite3NextStmt(db, nullptr), nullptr);
        EXPECT_EQ(Sqlite3Close(db), -1);
        EXPECT_EQ(Sqlite3Reset(db), -1);
    }
};

TEST_F(ConfigStoreBinding, BoundFunctionsRunStatementsOnARealFile)
{
    TempDir dir;
    const std::string file = dir.file("config_bak.db");
    ASSERT_EQ(SqlLiteLibInit(OM_CONFIG_SQLITE_LIBRARY_NAME), 0);
    EXPECT_EQ(SqlLiteLibInit(OM_CONFIG_SQLITE_LIBRARY_NAME), 0);  // already loaded

    void *db = nullptr;
    ASSERT_EQ(Sqlite3OpenV2(file.c_str(), &db, kOpenFlags, nullptr), OM_CONFIG_SQLITE_OK);
    ASSERT_NE(db, nullptr);
    char *err = nullptr;
    ASSERT_EQ(Sqlite3Exec(db,
                          "CREATE TABLE IF NOT EXISTS Tblconfig(name VARCHAR(255) PRIMARY KEY NOT NULL, "
                          "value TEXT NOT NULL)",
                          nullptr, nullptr, &err),
              OM_CONFIG_SQLITE_OK);
    Sqlite3Free(err);

    // A full-length value with quotes travels whole through bound parameters.
    const std::string value = "x'); DROP TABLE Tblconfig; --" + std::string(1023 - 29, 'v');
    ASSERT_EQ(value.size(), 1023u);
    void *stmt = nullptr;
    ASSERT_EQ(Sqlite3PrepareV2(db, "INSERT OR REPLACE INTO Tblconfig (name,value) VALUES(?,?);", -1, &stmt, nullptr),
              OM_CONFIG_SQLITE_OK);
    EXPECT_EQ(Sqlite3BindText(stmt, 1, "AUDIO.PARA.0", -1, nullptr), OM_CONFIG_SQLITE_OK);
    EXPECT_EQ(Sqlite3BindText(stmt, 2, value.c_str(), -1, nullptr), OM_CONFIG_SQLITE_OK);
    EXPECT_EQ(Sqlite3Step(stmt), OM_CONFIG_SQLITE_DONE);
    EXPECT_EQ(Sqlite3Reset(stmt), OM_CONFIG_SQLITE_OK);
    EXPECT_EQ(Sqlite3BindText(stmt, 1, "DB_VERSION", -1, nullptr), OM_CONFIG_SQLITE_OK);
    EXPECT_EQ(Sqlite3BindText(stmt, 2, "V1", -1, nullptr), OM_CONFIG_SQLITE_OK);
    EXPECT_EQ(Sqlite3Step(stmt), OM_CONFIG_SQLITE_DONE);
    EXPECT_EQ(Sqlite3Finalize(stmt), OM_CONFIG_SQLITE_OK);

    ASSERT_EQ(Sqlite3Prepare(db, "SELECT value FROM Tblconfig WHERE name = ?;", -1, &stmt, nullptr),
              OM_CONFIG_SQLITE_OK);
    EXPECT_EQ(Sqlite3BindText(stmt, 1, "AUDIO.PARA.0", -1, nullptr), OM_CONFIG_SQLITE_OK);
    ASSERT_EQ(Sqlite3Step(stmt), OM_CONFIG_SQLITE_ROW);
    const unsigned char *text = Sqlite3ColumnText(stmt, 0);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(text)), value);

    // An open statement keeps the connection busy until it is finalized; the
    // store finds it through the statement list.
    EXPECT_EQ(Sqlite3Close(db), OM_CONFIG_SQLITE_BUSY);
    EXPECT_EQ(Sqlite3NextStmt(db, nullptr), stmt);
    EXPECT_EQ(Sqlite3Finalize(stmt), OM_CONFIG_SQLITE_OK);
    EXPECT_EQ(Sqlite3NextStmt(db, nullptr), nullptr);
    EXPECT_EQ(Sqlite3Close(db), OM_CONFIG_SQLITE_OK);

    EXPECT_EQ(nuvi::testing::SqliteQuery(file, "SELECT name, length(value) FROM Tblconfig ORDER BY name;"),
              "AUDIO.PARA.0|1023\nDB_VERSION|2");
}

TEST_F(ConfigStoreBinding, ErrorsOfTheLibraryReachTheCaller)
{
    TempDir dir;
    ASSERT_EQ(SqlLiteLibInit(OM_CONFIG_SQLITE_LIBRARY_NAME), 0);
    void *db = nullptr;
    // A folder cannot be opened as a database file.
    EXPECT_NE(Sqlite3OpenV2(dir.path().c_str(), &db, kOpenFlags, nullptr), OM_CONFIG_SQLITE_OK);
    Sqlite3Close(db);

    db = nullptr;
    ASSERT_EQ(Sqlite3OpenV2(dir.file("a.db").c_str(), &db, kOpenFlags, nullptr), OM_CONFIG_SQLITE_OK);
    void *stmt = nullptr;
    EXPECT_NE(Sqlite3PrepareV2(db, "SELECT value FROM NoSuchTable;", -1, &stmt, nullptr), OM_CONFIG_SQLITE_OK);
    EXPECT_EQ(stmt, nullptr);
    EXPECT_NE(std::string(Sqlite3Errmsg(db)).find("NoSuchTable"), std::string::npos);
    EXPECT_EQ(Sqlite3Close(db), OM_CONFIG_SQLITE_OK);
}

TEST_F(ConfigStoreBinding, UnloadClearsEveryBinding)
{
    ExpectUnbound();  // never loaded
    ASSERT_EQ(SqlLiteLibInit(OM_CONFIG_SQLITE_LIBRARY_NAME), 0);
    EXPECT_EQ(SqlLiteLibUninit(), 0);
    ExpectUnbound();
    EXPECT_EQ(SqlLiteLibUninit(), 0);  // nothing loaded: still 0
    // Loading again after an unload binds again.
    ASSERT_EQ(SqlLiteLibInit(OM_CONFIG_SQLITE_LIBRARY_FALLBACK), 0);
    EXPECT_STRNE(Sqlite3Errmsg(nullptr), OM_CONFIG_SQLITE_ERRMSG_UNBOUND);
}

TEST_F(ConfigStoreBinding, FailedLoadBindsNothing)
{
    struct Case {
        const char *what;
        std::string name;
        bool nullName;
    };
    const std::vector<Case> cases = {
        {"null name", "", true},
        {"missing library", "libnuvi_no_such_library.so", false},
        // A real library without any of the thirteen symbols.
        {"library without the symbols", nuvi::testing::BuildLibDir() + "/libsecbnd.so", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SqlLiteLibInit(c.nullName ? nullptr : c.name.c_str()), -1);
        ExpectUnbound();
        // The failed load left nothing behind: a good name loads afterwards.
        ASSERT_EQ(SqlLiteLibInit(OM_CONFIG_SQLITE_LIBRARY_NAME), 0);
        EXPECT_STRNE(Sqlite3Errmsg(nullptr), OM_CONFIG_SQLITE_ERRMSG_UNBOUND);
        SqlLiteLibUninit();
    }
}

}  // namespace
