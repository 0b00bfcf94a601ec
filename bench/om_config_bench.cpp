// Configuration string reads through the client against a server task in
// this program that answers every read with a fixed value. A bare
// synchronous round trip of the same 1160-byte request runs beside it as the
// floor that the message system sets: a caller without the client would
// send that message himself.
//
// Then the real server with its store on: durable sets through the client
// (each one timed until the update task has written it and its digest; and a
// burst timed until its last value is in the database), and
// the store's full flush of 5000 items beside the sqlite3 tool inserting the
// same 5000 rows in one transaction from a prepared SQL file, the way a
// developer fills an SQLite database without the store.
//
// The read and its floor, and the flush and the tool, are interleaved
// repetition by repetition (bench_pair.h). Every read's value is checked;
// before each flush or tool run the table is emptied, and after it the rows
// are counted and the last row's value read back.
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "bench_main.h"
#include "bench_pair.h"
#include "config_server_internal.h"
#include "config_sql.h"
#include "config_xml.h"
#include "nuvi_om_config.h"
#include "om_config_server.h"
#include "om_config_server_common.h"
#include "om_config_store.h"
#include "om_cust_util.h"

extern char **environ;

namespace {

const char kValue[] = "1920x1080";

u32 ServerHandler(TagMsgBlock *b)
{
    if (b->kind == OS_MSG_KIND_SYN_REQ) {
        u32 st = 0;
        ResMsg(b, const_cast<char *>(kValue), sizeof(kValue), &st);
    }
    return 0;
}

bool StartServerOnce()
{
    static const bool started = [] {
        if (OsMsgInit(NUVI_OM_CONFIG_SERVER_PROC) != 0 ||
            OsMsgRegTask(NUVI_OM_CONFIG_SERVER_TASK, 0, ServerHandler) != 0) {
            return false;
        }
        std::thread([] { OsMsgTaskRoutineByName(NUVI_OM_CONFIG_SERVER_TASK); }).detach();
        return true;
    }();
    return started;
}

constexpr int kReadsPerRepetition = 2000;

using Clock = std::chrono::steady_clock;

bool ValueIs(const char *text, size_t length, std::string *error)
{
    if (length != sizeof(kValue) - 1 || memcmp(text, kValue, length) != 0) {
        *error = "the value read is \"" + std::string(text, std::min<size_t>(length, 64)) + "\"";
        return false;
    }
    return true;
}

// String reads through the client (A) against the bare synchronous round
// trip of the same request (B).
void BM_ConfigStringGetVsBareSyn(benchmark::State &state)
{
    if (!StartServerOnce()) {
        state.SkipWithError("server did not start");
        return;
    }
    bench::Pair pair;
    pair.nameA = "client";
    pair.a = [](bench::Figures *figures, std::string *error) {
        return bench::TimedCalls(
            kReadsPerRepetition,
            [](std::string *why) {
                NuviOmConfigItem item{};
                NuviOmConfigcopyStr2Key(&item.key, "VIDEO.OUTPUT_RESOLUTION");
                if (NuviOmConfigStringGet(&item) != 0) {
                    *why = "read failed";
                    return false;
                }
                return ValueIs(item.value.text, std::min<size_t>(item.value.length, sizeof(item.value.text)), why);
            },
            "us_per_call", figures, error);
    };
    pair.nameB = "bare";
    pair.b = [](bench::Figures *figures, std::string *error) {
        NuviOmConfigItem item{};
        NuviOmConfigcopyStr2Key(&item.key, "VIDEO.OUTPUT_RESOLUTION");
        return bench::TimedCalls(
            kReadsPerRepetition,
            [&](std::string *why) {
                TagMsgBlock msg{};
                msg.msgId = NUVI_OM_CONFIG_STRINGGET;
                strcpy(msg.recvProcName, NUVI_OM_CONFIG_SERVER_PROC);
                strcpy(msg.recvTaskName, NUVI_OM_CONFIG_SERVER_TASK);
                msg.data = &item;
                msg.dataLen = sizeof(item);
                TagMsgBlock *resp = nullptr;
                if (OsMsgSynSend(&msg, &resp, NUVI_OM_CONFIG_TIMEOUT_MS) != 0 || resp == nullptr) {
                    *why = "send failed";
                    return false;
                }
                const bool ok = resp->dataLen >= 1 &&
                                ValueIs(static_cast<const char *>(resp->data), resp->dataLen - 1, why);
                OsMsgSynRespFree(resp);
                return ok;
            },
            "us_per_call", figures, error);
    };
    for (auto _ : state) {
        (void)bench::RunPair(state, pair);
    }
}
BENCHMARK(BM_ConfigStringGetVsBareSyn)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---- the real server ----

const int kFlushItems = 5000;

std::string BenchRoot()
{
    static const std::string root = [] {
        char tmpl[] = "/tmp/nuvi_config_bench.XXXXXX";
        const char *dir = mkdtemp(tmpl);
        return std::string(dir != nullptr ? dir : "");
    }();
    return root;
}

void WriteText(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::trunc);
    out << text;
}

std::string ReadText(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string VerifyPath()
{
    return BenchRoot() + "/store/data/db/config_verify.txt";
}

// The fake task above gives way to the real server on the same address.
bool StartRealServerOnce()
{
    static const bool started = [] {
        std::string root = BenchRoot();
        if (root.empty() || !StartServerOnce()) {
            return false;
        }
        for (const char *d : { "/cfg", "/cfg/om", "/store", "/data", "/mnt" }) {
            (void)mkdir((root + d).c_str(), 0700);
        }
        WriteText(root + "/cfg/om/config_capability.xml",
                  "<ConfigCapability><UseDB>true</UseDB></ConfigCapability>");
        WriteText(root + "/cfg/om/config_default.xml",
                  "<ConfigTable version=\"1\"><cfg name=\"BENCH.VALUE\" range=\"[0,2000000000]\"><val>0</val></cfg>"
                  "<cfg name=\"BENCH.OTHER\"><val>x</val></cfg></ConfigTable>");
        setenv("NUVI_DATA_ROOT", (root + "/data").c_str(), 1);
        setenv("NUVI_MNT_ROOT", (root + "/mnt").c_str(), 1);
        std::string cfg = root + "/cfg/";
        std::string store = root + "/store/";
        (void)NuviOmCustUtilSetCfgPath(cfg.c_str(), (u32)cfg.size() + 1);
        (void)NuviOmCustUtilSetStoragePath(store.c_str(), (u32)store.size() + 1);
        if (chdir(root.c_str()) != 0 || OsMsgUnregTask(nullptr, 0, NUVI_OM_CONFIG_SERVER_TASK) != 0) {
            return false;
        }
        std::thread([] { NuviConfigTaskMain(nullptr); }).detach();
        char version[64];
        for (int i = 0; i < 5000; i++) {
            if (NuviOmConfigGetVersion(version, sizeof(version)) == 0) {
                return g_pMgr != nullptr && g_pMgr->m_initialised;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }();
    return started;
}

// One set through the client, timed until the update task has stored it
// (the digest file changes once the working database holds the value; the
// master copy follows it).
void BM_ConfigSetDurable(benchmark::State &state)
{
    if (!StartRealServerOnce()) {
        state.SkipWithError("real server did not start");
        return;
    }
    static u32 next = 0;
    double answeredSeconds = 0;
    for (auto _ : state) {
        std::string before = ReadText(VerifyPath());
        NuviOmConfigItem item{};
        NuviOmConfigcopyStr2Key(&item.key, "BENCH.VALUE");
        NuviOmConfigsetUintValue(&item.value, ++next);
        auto start = std::chrono::steady_clock::now();
        if (NuviOmConfigStringSet(&item) != 0) {
            state.SkipWithError("set failed");
            return;
        }
        auto answered = std::chrono::steady_clock::now();
        int spins = 0;
        while (ReadText(VerifyPath()) == before) {
            if (++spins > 100000) {
                state.SkipWithError("the store never took the value");
                return;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        auto stored = std::chrono::steady_clock::now();
        answeredSeconds += std::chrono::duration<double>(answered - start).count();
        state.SetIterationTime(std::chrono::duration<double>(stored - start).count());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["answer_us"] = benchmark::Counter(answeredSeconds * 1e6 / (double)state.iterations());
}
BENCHMARK(BM_ConfigSetDurable)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

// The value of one row of the working database, read over a connection of its own.
std::string StoredValue(void *db, const char *name)
{
    void *stmt = nullptr;
    std::string value;
    if (Sqlite3PrepareV2(db, "SELECT value FROM Tblconfig WHERE name = ?;", -1, &stmt, nullptr) == OM_CONFIG_SQLITE_OK &&
        Sqlite3BindText(stmt, 1, name, -1, nullptr) == OM_CONFIG_SQLITE_OK && Sqlite3Step(stmt) == OM_CONFIG_SQLITE_ROW) {
        const unsigned char *text = Sqlite3ColumnText(stmt, 0);
        value = text != nullptr ? reinterpret_cast<const char *>(text) : "";
    }
    (void)Sqlite3Finalize(stmt);
    return value;
}

// A burst of sets through the client, timed from the first request until the
// last value is in the working database: sets per second with every change
// written through the update task.
void BM_ConfigSetBurstStored(benchmark::State &state)
{
    if (!StartRealServerOnce()) {
        state.SkipWithError("real server did not start");
        return;
    }
    const int burst = static_cast<int>(state.range(0));
    std::string bak = BenchRoot() + "/store/data/db/config_bak.db";
    CSQLOpt reader;
    void *db = nullptr;
    if (reader.config_initsql(bak.c_str(), &db) != 0) {
        state.SkipWithError("cannot read the store");
        return;
    }
    static u32 next = 1000000;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < burst; i++) {
            NuviOmConfigItem item{};
            NuviOmConfigcopyStr2Key(&item.key, "BENCH.VALUE");
            NuviOmConfigsetUintValue(&item.value, ++next);
            if (NuviOmConfigStringSet(&item) != 0) {
                state.SkipWithError("set failed");
                (void)Sqlite3Close(db);
                return;
            }
        }
        const std::string last = std::to_string(next);
        int spins = 0;
        while (StoredValue(db, "BENCH.VALUE") != last) {
            if (++spins > 100000) {
                state.SkipWithError("the store never took the last value");
                (void)Sqlite3Close(db);
                return;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    (void)Sqlite3Close(db);
    state.SetItemsProcessed(state.iterations() * burst);
}
BENCHMARK(BM_ConfigSetBurstStored)->Arg(2000)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// ---- 5000 rows: the store's flush beside the sqlite3 tool ----

std::string RowName(int i)
{
    return "BENCH.ITEM" + std::to_string(i);
}

// One statement on db; for a query, the first column of its first row.
bool Sql(void *db, const char *statement, std::string *column)
{
    void *stmt = nullptr;
    bool ok = Sqlite3PrepareV2(db, statement, -1, &stmt, nullptr) == OM_CONFIG_SQLITE_OK;
    if (ok) {
        const int step = Sqlite3Step(stmt);
        ok = step == OM_CONFIG_SQLITE_ROW || step == OM_CONFIG_SQLITE_DONE;
        if (column != nullptr) {
            const unsigned char *text = step == OM_CONFIG_SQLITE_ROW ? Sqlite3ColumnText(stmt, 0) : nullptr;
            *column = text != nullptr ? reinterpret_cast<const char *>(text) : "";
        }
    }
    (void)Sqlite3Finalize(stmt);
    return ok;
}

// The table of the database at path emptied (before a repetition), or its
// rows checked (after one): kFlushItems of them, the last with its value.
bool TableStep(const std::string &path, bool empty, std::string *error)
{
    CSQLOpt reader;
    void *db = nullptr;
    if (reader.config_initsql(path.c_str(), &db) != 0) {
        *error = "cannot open " + path;
        return false;
    }
    bool ok = true;
    if (empty) {
        ok = Sql(db, "DELETE FROM Tblconfig;", nullptr);
        if (!ok) {
            *error = "cannot empty " + path;
        }
    } else {
        std::string count;
        const std::string last = RowName(kFlushItems - 1);
        ok = Sql(db, "SELECT count(*) FROM Tblconfig;", &count) && count == std::to_string(kFlushItems) &&
             StoredValue(db, last.c_str()) == "value-" + std::to_string(kFlushItems - 1);
        if (!ok) {
            *error = path + " holds " + count + " rows or a wrong last value";
        }
    }
    (void)Sqlite3Close(db);
    return ok;
}

bool RunSqlite(const std::string &db, const std::string &sqlFile)
{
    std::string read = ".read " + sqlFile;
    const char *argv[] = { "sqlite3", db.c_str(), read.c_str(), nullptr };
    pid_t pid = 0;
    if (posix_spawnp(&pid, "sqlite3", nullptr, nullptr, const_cast<char *const *>(argv), environ) != 0) {
        return false;
    }
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// One timed step between emptying the table at path and checking it.
bool FlushRepetition(const std::string &path, const std::function<bool()> &step, bench::Figures *figures,
                     std::string *error)
{
    if (!TableStep(path, true, error)) {
        return false;
    }
    const Clock::time_point start = Clock::now();
    if (!step()) {
        *error = "the write failed";
        return false;
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (!TableStep(path, false, error)) {
        return false;
    }
    (*figures)["ms"] = ms;
    return true;
}

// The store's flush of kFlushItems items (A) against the sqlite3 tool with
// the same rows in one transaction (B).
void BM_StoreFlushVsSqliteCli(benchmark::State &state)
{
    std::string root = BenchRoot();
    if (root.empty() || SqlLiteLibInit(NuviOmConfigGetDbLibraryName()) != 0) {
        state.SkipWithError("no SQLite");
        return;
    }
    std::string dir = root + "/flush";
    (void)mkdir(dir.c_str(), 0700);
    DBObj paths{};
    snprintf(paths.dbPath, sizeof(paths.dbPath), "%s/master.db", dir.c_str());
    snprintf(paths.dbBakPath, sizeof(paths.dbBakPath), "%s/working.db", dir.c_str());
    CSQLOpt sql;
    if (sql.config_initsql(&paths) != 0 || sql.sqlite3_createTable(CONFIG_SQL_WORKING) != 0) {
        state.SkipWithError("store did not open");
        return;
    }
    std::map<std::string, CConfigInfo> items;
    std::map<std::string, CConfigInfo *> pointers;
    for (int i = 0; i < kFlushItems; i++) {
        CConfigInfo &item = items[RowName(i)];
        item.name = RowName(i);
        item.values.emplace_back("value-" + std::to_string(i));
        pointers[item.name] = &item;
    }
    std::string cli = root + "/cli";
    (void)mkdir(cli.c_str(), 0700);
    const std::string db = cli + "/cli.db";
    const std::string create = cli + "/create.sql";
    WriteText(create, "CREATE TABLE IF NOT EXISTS Tblconfig(name VARCHAR(255) PRIMARY KEY NOT NULL, value TEXT NOT NULL);\n");
    if (!RunSqlite(db, create)) {
        state.SkipWithError("sqlite3 tool missing");
        return;
    }
    const std::string rows = cli + "/rows.sql";
    std::string sqlText = "BEGIN;\n";
    for (int i = 0; i < kFlushItems; i++) {
        sqlText += "INSERT OR REPLACE INTO Tblconfig (name,value) VALUES('" + RowName(i) + "','value-" +
                   std::to_string(i) + "');\n";
    }
    sqlText += "COMMIT;\n";
    WriteText(rows, sqlText);
    bench::Pair pair;
    pair.nameA = "store";
    pair.a = [&](bench::Figures *figures, std::string *error) {
        return FlushRepetition(
            paths.dbBakPath, [&] { return sql.sqlite3_flushAllItems(CONFIG_SQL_WORKING, pointers) == 0; }, figures,
            error);
    };
    pair.nameB = "sqlite3";
    pair.b = [&](bench::Figures *figures, std::string *error) {
        return FlushRepetition(
            db, [&] { return RunSqlite(db, rows); }, figures, error);
    };
    for (auto _ : state) {
        (void)bench::RunPair(state, pair);
    }
}
BENCHMARK(BM_StoreFlushVsSqliteCli)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The tool with an empty file: its start-up and open alone.
void BM_SqliteCliEmpty(benchmark::State &state)
{
    std::string root = BenchRoot();
    std::string dir = root + "/cli";
    (void)mkdir(dir.c_str(), 0700);
    std::string db = dir + "/empty.db";
    std::string sqlFile = dir + "/empty.sql";
    WriteText(sqlFile, "");
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (!RunSqlite(db, sqlFile)) {
            state.SkipWithError("sqlite3 failed");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_SqliteCliEmpty)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    const int result = bench::RunBenchmarks(argc, argv);
    // The temporary roots go with the program; the server's threads stop with it.
    std::error_code ec;
    if (!BenchRoot().empty()) {
        std::filesystem::remove_all(BenchRoot(), ec);
    }
    return result;
}
