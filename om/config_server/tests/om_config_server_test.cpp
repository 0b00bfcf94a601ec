// The configuration server as the boot runs it: its task main on a thread of
// a forked child whose message system is named "sysctrl", roots in a
// temporary folder, the real configuration client as the caller and the
// sqlite3 tool reading the store back. Raw requests check the handlers'
// rules on sizes and answers; fake "omlog" and "ominspect" tasks stand for
// the services whose restarts the heartbeat task follows.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "config_server_internal.h"
#include "om_config_store.h"
#include "nuvi_om_config.h"
#include "nuvi_testing.h"
#include "nuvi_testing_msg.h"
#include "om_config_server.h"
#include "om_cust_util.h"
#include "om_inspect_protocol.h"
#include "om_log_client.h"

// Each test body runs in a forked child that prepares folders and the message system, starts the
// server's task main on a detached thread, and polls with version requests until it answers. The
// body then drives the server through client calls (Set, Get, Module) or hand-built messages
// (Raw). Notifications arrive on another thread, which appends them to one locked list that the
// bodies poll. Memory starts fresh in each child, but the files in the fixture's folder stay, so
// several InServer calls in one test act as restarts on the same store.
extern char **environ;

namespace {

using nuvi::testing::ExpectChildPasses;
using nuvi::testing::RunProgram;
using nuvi::testing::TempDir;
using nuvi::testing::WaitFor;

const char kBootProc[] = "sysctrl";   // the name the boot gives the message system
// A dropped request uses up the whole timeout before Raw returns, so each dropped row of the
// request table adds this much to the test's run time.
const u32 kShortWaitMs = 300;         // for requests that must get no answer

// The tests lean on these items by number. AUDIO holds four items that make 4 + 1 + 1 + 1 = 7
// records, and VIDEO.MODE has the instances 0 to 2. The single value of AUDIO.PARA is the default
// of its other instances as well: AUDIO.PARA.1 and AUDIO.PARA.2 read as 1. Adding an item under
// AUDIO or changing a count breaks the size checks further down.
std::string Defaults(const std::string &version)
{
    // The raw string needs its own delimiter: the range [4,6) is followed by a quote, and that
    // pair of characters would end a plain raw string early.
    return R"xml(<?xml version="1.0" encoding="UTF-8"?>
<ConfigTable version=")xml" + version + R"xml(">
  <cfg name="AUDIO.PARA" count="4" range="[0,100]"><val>1</val></cfg>
  <cfg name="AUDIO.LEVEL" range="[4,6)"><val>4</val></cfg>
  <cfg name="AUDIO.RO" access="ro"><val>x</val></cfg>
  <cfg name="AUDIO.GUARD" range="[0,9]"><val>0</val></cfg>
  <cfg name="UI.THEME" group="look"><val>light</val></cfg>
  <cfg name="VIDEO.MODE" count="3" group="display"><val>a</val><val>b</val><val>c</val></cfg>
  <cfg name="DEVM.WIFI.AP.PASSWORD" encrypted="true" exportable="false"><val>secret</val></cfg>
</ConfigTable>
)xml";
}

// ---- records ----

template <typename T> std::string Bytes(const T &v)
{
    // Takes the record as it lies in memory, padding included, so the string's size is the
    // record's size. That lets a test cut off one byte with substr or append a tail and send a
    // payload of an exact wrong length. T has to be a plain record without pointers to owned data.
    return std::string(reinterpret_cast<const char *>(&v), sizeof(v));
}

// EXPECT is used here, and not ASSERT, because an ASSERT returns without a value and does not
// compile in a function that returns one. A read passes no value and leaves the text empty for the
// client to fill.
NuviOmConfigItem Item(const std::string &key, const std::string &value = "")
{
    NuviOmConfigItem item{};
    EXPECT_EQ(0u, NuviOmConfigcopyStr2Key(&item.key, key.c_str()));
    EXPECT_EQ(0u, NuviOmConfigcopyStr2Val(&item.value, value.c_str()));
    return item;
}

NuviOmConfigKey Key(const std::string &key)
{
    NuviOmConfigKey k{};
    EXPECT_EQ(0u, NuviOmConfigcopyStr2Key(&k, key.c_str()));
    return k;
}

// The names must fit the record's arrays together with their NUL, since strcpy checks no bounds.
// The record starts zeroed, so the bytes after each name are NUL, and the length fields count the
// name without its NUL.
std::string WatchReq(const std::string &key, const std::string &module)
{
    NuviOmConfigWatchReq r{};
    std::strcpy(r.key, key.c_str());
    r.keyLength = static_cast<u8>(key.size());
    std::strcpy(r.moduleName, module.c_str());
    r.moduleNameLength = static_cast<u8>(module.size());
    return Bytes(r);
}

// ---- raw requests to MSG_TASK ----

struct Answer {
    u32 rc = 0;          // the send's result
    bool empty = true;   // answered without payload
    std::string data;
};

// Sends a hand-built message past the client library, so sizes and sender names the client would
// not produce can be tried. An answer without payload gives rc 0 with empty set, while no answer
// at all shows only in rc; the request table depends on that difference.
Answer Raw(u32 id, const std::string &payload, u32 timeoutMs = NUVI_OM_CONFIG_TIMEOUT_MS,
           const char *senderProc = nullptr)
{
    TagMsgBlock m{};
    m.msgId = id;
    std::strcpy(m.recvProcName, NUVI_OM_CONFIG_SERVER_PROC);
    std::strcpy(m.recvTaskName, NUVI_OM_CONFIG_SERVER_TASK);
    // Posing as another process matters for notifications: the server skips the writer's module,
    // so a write under a foreign name is how a module of this process gets to hear of a change.
    if (senderProc != nullptr) {
        std::strcpy(m.sendProcName, senderProc);
    }
    // An empty string still has a non-null data pointer, so the null is set by hand to make the
    // message carry really nothing.
    m.data = payload.empty() ? nullptr : const_cast<char *>(payload.data());
    m.dataLen = static_cast<u32>(payload.size());
    TagMsgBlock *resp = nullptr;
    Answer a;
    a.rc = OsMsgSynSend(&m, &resp, timeoutMs);
    if (a.rc == 0 && resp != nullptr) {
        // The payload is copied out before the response is freed, so the Answer stays valid on its
        // own.
        if (resp->data != nullptr && resp->dataLen != 0) {
            a.empty = false;
            a.data.assign(static_cast<const char *>(resp->data), resp->dataLen);
        }
        OsMsgSynRespFree(resp);
    }
    return a;
}

// Either code means that no answer came within the given time, which is how a dropped request
// looks to the sender.
bool TimedOut(const Answer &a)
{
    return a.rc == OS_MSG_ERR_TIMEOUT || a.rc == OS_MSG_ERR_ADP_TIMEOUT;
}

// Gives all ones when the send failed or the answer is not exactly four bytes. A missing answer
// therefore cannot pass for 0 or for one of the expected codes.
u32 Status(const Answer &a)
{
    u32 v = 0xFFFFFFFFu;
    if (a.rc == 0 && a.data.size() == sizeof(v)) {
        std::memcpy(&v, a.data.data(), sizeof(v));
    }
    return v;
}

// ---- notifications ----

struct Note {
    std::string module;
    int call;            // one number per callback invocation
    std::string key;
    // Number of the instance, counted from 0, or NUVI_OM_CONFIG_NO_INDEX for an item with a single
    // value.
    u32 index;
    std::string value;
};

// Guards g_notes and g_calls, which the notification callbacks fill while the test's own thread
// reads. The list is not cleared within a body, so sizes add up: a test that waits for 1 after its
// first write waits for 2 after the second.
std::mutex g_noteLock;
std::vector<Note> g_notes;
int g_calls = 0;

// Flattens one notification into one note per value, all with the same call number. A batch that
// changes AUDIO.PARA.0 and AUDIO.PARA.1 and arrives in one callback gives two notes with equal
// call; two callbacks would give different numbers. Names and texts are copied, so no note depends
// on the callback's data afterwards.
void Record(const char *module, void *data)
{
    auto *set = static_cast<NuviOmConfigCollections *>(data);
    std::lock_guard<std::mutex> lock(g_noteLock);
    ++g_calls;
    for (u32 i = 0; i < set->count; i++) {
        const NuviOmConfigCollection &e = set->entries[i];
        for (u32 j = 0; j < e.valueCount; j++) {
            g_notes.push_back({ module, g_calls, e.name, e.values[j].index, e.values[j].value.text });
        }
    }
}

// Returns a copy in order of arrival, so the caller can look at it without the lock. The name is
// the label the callback passes to Record, such as "AUDIO", and not the lower-case name given to
// Module.
std::vector<Note> NotesOf(const std::string &module)
{
    std::lock_guard<std::mutex> lock(g_noteLock);
    std::vector<Note> out;
    for (const Note &n : g_notes) {
        if (n.module == module) {
            out.push_back(n);
        }
    }
    return out;
}

// Registers a module of the configuration client with its recorder; a
// synchronous request of the same thread afterwards makes sure the server
// has handled the (asynchronous) registration.
void Module(const char *proc, const char *name, NuviOmConfigNotifyFunc fn)
{
    // An ASSERT in this helper leaves only the helper, and the calling test goes on; a failed
    // setup then shows up again in later checks.
    ASSERT_EQ(0u, NuviOmConfigInit(0, proc, name));
    NuviOmConfigNotifyCallback(fn, name);
    // The client task registers itself on its own thread; notifications sent
    // before it is there are lost.
    ASSERT_TRUE(WaitFor([] {
        // The probe is repeated until the send succeeds, which takes a client task that is there
        // to receive it.
        TagMsgBlock m{};
        m.msgId = 0x7777; // ignored by the client task
        std::strcpy(m.recvProcName, "probe");
        std::strcpy(m.recvTaskName, NUVI_OM_CONFIG_CLIENT_TASK);
        return OsMsgAsynSend(&m) == 0;
    }));
    char version[64];
    ASSERT_EQ(0u, NuviOmConfigGetVersion(version, sizeof(version)));
}

// The callbacks ignore their three numbers, and nothing in the data is used to tell the modules
// apart, so each module has its own function that adds its label.
void AudioNote(u32, u32, u32, void *d) { Record("AUDIO", d); }
void UiNote(u32, u32, u32, void *d) { Record("UI", d); }
void VideoNote(u32, u32, u32, void *d) { Record("VIDEO", d); }

// ---- client shorthands ----

u32 Set(const std::string &key, const std::string &value)
{
    // A fresh item is built for each call because a successful set wipes the one it was given.
    NuviOmConfigItem item = Item(key, value);
    return NuviOmConfigStringSet(&item);
}

// An error comes back as its number in angle brackets, for example "<9>" for an unknown key. It
// can be compared like a value, and a failed read shows its code in the test output.
std::string Get(const std::string &key, bool wantDefault = false)
{
    NuviOmConfigItem item = Item(key);
    u32 rc = wantDefault ? NuviOmConfigStringGetDefault(&item) : NuviOmConfigStringGet(&item);
    return rc == 0 ? std::string(item.value.text) : "<" + std::to_string(rc) + ">";
}

// The sqlite3 tool ends its output with a newline, which has to go before a comparison. Only line
// ends at the back are removed, so spaces that belong to the value stay.
std::string Trim(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) {
        s.pop_back();
    }
    return s;
}


// ---- the sqlite3 tool inside a read transaction ----

// The sqlite3 tool on a database file, holding a read transaction (and with
// it the file's shared lock) from Hold() until Release().
class SqliteReader {
public:
    explicit SqliteReader(std::string db) : db_(std::move(db)) {}
    // Covers the case where a test leaves before Release. The process id is still set then, so the
    // tool is killed and reaped and its lock goes with it; after Release it is -1 and nothing is
    // killed.
    ~SqliteReader()
    {
        CloseInput();
        if (out_ != -1) {
            close(out_);
        }
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            (void)waitpid(pid_, nullptr, 0);
        }
    }
    SqliteReader(const SqliteReader &) = delete;
    SqliteReader &operator=(const SqliteReader &) = delete;

    // True once the tool has read inside its open transaction.
    bool Hold()
    {
        int in[2];
        int out[2];
        // The close-on-exec flag keeps the pipe's original descriptors out of the tool; only the
        // copies made on its standard input and output survive. Otherwise the tool would hold the
        // write end of its own input and not see the end of it when this side closes.
        if (pipe2(in, O_CLOEXEC) != 0) {
            return false;
        }
        if (pipe2(out, O_CLOEXEC) != 0) {
            close(in[0]);
            close(in[1]);
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        const char *argv[] = { "sqlite3", db_.c_str(), nullptr };
        int rc = posix_spawnp(&pid_, "sqlite3", &actions, nullptr, const_cast<char *const *>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        // This side gives up the tool's ends. With out[1] still open here, a tool that died early
        // would not produce an end of file on out_.
        close(in[0]);
        close(out[1]);
        // Both descriptors are stored before the result is checked, so the destructor closes them
        // also when the tool could not be started.
        in_ = in[1];
        out_ = out[0];
        if (rc != 0) {
            // After a failed spawn the id has no defined value; -1 keeps the destructor from
            // sending a signal to some other process.
            pid_ = -1;
            return false;
        }
        // The count comes back only once the tool holds its read lock.
        if (!Send("BEGIN; SELECT count(*) FROM Tblconfig;\n")) {
            return false;
        }
        // In SQLite a plain BEGIN takes no lock yet; the first read does. So the SELECT is what
        // takes the shared lock, and its printed count is the proof that the lock is held. Ten
        // seconds without output count as a failure.
        pollfd p{ out_, POLLIN, 0 };
        char line[64];
        return poll(&p, 1, 10000) == 1 && read(out_, line, sizeof(line)) > 0;
    }
    // Ends the transaction and the tool; true when it ended well.
    bool Release()
    {
        // The input is closed before the wait because the tool ends only when its input does; the
        // other way round, waitpid would block. The result is true only if the commit was sent and
        // the tool left with exit status 0.
        bool sent = Send("COMMIT;\n");
        CloseInput();
        int status = -1;
        bool ended = pid_ > 0 && waitpid(pid_, &status, 0) == pid_;
        // The process is reaped by now and its id may be given to another, so it is forgotten
        // before the destructor could use it.
        pid_ = -1;
        return sent && ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    // A short write counts as a failure, so a statement that was cut in half is not taken for
    // sent.
    bool Send(const std::string &text)
    {
        return in_ != -1 && write(in_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }
    void CloseInput()
    {
        if (in_ != -1) {
            close(in_);
            in_ = -1;
        }
    }

    std::string db_;
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
};

// ---- the server in a child ----

class ConfigServer : public ::testing::Test {
protected:
    // One folder per test, shared by all children of that test. A second InServer finds what the
    // first one left on disk, which is what the restart tests are built on.
    TempDir tmp;

    std::string CfgRoot() const { return tmp.file("cfg"); }
    // SetUp creates only the "store" folder; data/db below it has to come from the server.
    std::string DbDir() const { return tmp.file("store") + "/data/db"; }
    std::string Master() const { return DbDir() + "/config.db"; }
    // Mind the names: config_bak.db is the working database that the server writes and checks, and
    // config.db is the master copy from which a damaged working file is rebuilt.
    std::string Working() const { return DbDir() + "/config_bak.db"; }
    std::string Verify() const { return DbDir() + "/config_verify.txt"; }

    void SetUp() override
    {
        // The parent folder "cfg" has to come before "cfg/om", since mkdir creates one level only.
        for (const char *d : { "cfg", "cfg/om", "store", "data", "mnt" }) {
            ASSERT_EQ(0, mkdir(tmp.file(d).c_str(), 0700)) << d;
        }
        WriteDefaults("2.0");
        WriteCapability("true");
    }
    // Called again between two InServer calls to act as a software update: the store stays, and
    // only the version of the default file differs.
    void WriteDefaults(const std::string &version)
    {
        nuvi::testing::WriteFile(CfgRoot() + "/om/config_default.xml", Defaults(version));
    }
    // Has to be called before the server starts to have an effect on that start. With "false" the
    // server keeps no database files.
    void WriteCapability(const std::string &useDb)
    {
        nuvi::testing::WriteFile(CfgRoot() + "/om/config_capability.xml",
                                 "<ConfigCapability><UseDB>" + useDb +
                                     "</UseDB><InnerModel>test</InnerModel></ConfigCapability>");
    }

    // Roots, the message system as the boot sets it up, the task main on a
    // thread; returns once the server answers.
    void Prepare()
    {
        // A child that hangs is ended by SIGALRM after two minutes and fails its test rather than
        // blocking the run. An alarm is not inherited over fork, so each child sets its own.
        alarm(120);
        // Files that are opened by a relative path land in the temporary folder.
        ASSERT_EQ(0, chdir(tmp.path().c_str()));
        setenv("NUVI_DATA_ROOT", tmp.file("data").c_str(), 1);
        setenv("NUVI_MNT_ROOT", tmp.file("mnt").c_str(), 1);
        // The roots are passed with a closing slash, and the lengths count the NUL, hence size() +
        // 1. All roots are set before the server's thread starts, so its start-up already sees the
        // temporary folders.
        std::string cfg = CfgRoot() + "/";
        std::string store = tmp.file("store") + "/";
        ASSERT_EQ(0u, NuviOmCustUtilSetCfgPath(cfg.c_str(), static_cast<u32>(cfg.size() + 1)));
        ASSERT_EQ(0u, NuviOmCustUtilSetStoragePath(store.c_str(), static_cast<u32>(store.size() + 1)));
        ASSERT_EQ(0u, OsMsgInit(kBootProc));
    }
    static void WaitUp()
    {
        // Only a running server task can answer the version request, so the first success marks
        // the end of the start-up. The tests that start the server by their own means call this
        // too.
        char version[64];
        ASSERT_TRUE(WaitFor([&] { return NuviOmConfigGetVersion(version, sizeof(version)) == 0; }));
    }
    template <typename Body> void InServer(Body body)
    {
        // Nothing joins the server's thread; it lives until the child ends. Server state and notes
        // kept in memory are therefore gone after the body, and a following InServer starts from
        // the files alone.
        ExpectChildPasses([&] {
            Prepare();
            // A failed ASSERT inside Prepare returns only from Prepare. Without this check the
            // server would start on half-set roots, perhaps outside the temporary folder.
            ASSERT_FALSE(HasFatalFailure());
            std::thread([] { NuviConfigTaskMain(nullptr); }).detach();
            WaitUp();
            ASSERT_FALSE(HasFatalFailure());
            body();
        });
    }
    // One value of the store as the sqlite3 tool reads it; "<none>" when it
    // cannot. The tool reads a byte copy: its shared lock on the file itself
    // would make a write of the server that meets it fail, and the server
    // takes a failed write for a damaged database.
    std::string Row(const std::string &db, const std::string &name)
    {
        const std::string copy = tmp.file("peek.db");
        nuvi::testing::WriteFile(copy, nuvi::testing::ReadFile(db));
        std::string out;
        bool ok = RunProgram({ "sqlite3", copy, "SELECT value FROM Tblconfig WHERE name='" + name + "';" }, &out);
        (void)unlink(copy.c_str());
        return ok ? Trim(out) : "<none>";
    }
    std::vector<std::string> ErrorCopies() const
    {
        std::vector<std::string> copies;
        for (const std::string &name : nuvi::testing::DirEntries(DbDir())) {
            // rfind with position 0 matches only at the start of the name, so this is a prefix
            // test. An empty result means that no database was set aside as damaged.
            if (name.rfind(CONFIG_ERR_COPY_PREFIX, 0) == 0) {
                copies.push_back(name);
            }
        }
        return copies;
    }
    // The digest file names the working database or the master copy, as the
    // start-up check computes them (in a child: the store is process-wide).
    void ExpectDigestNamesADatabase(const std::string &when)
    {
        ExpectChildPasses([&] {
            // Prepare is not called in this child, so the store path has to be set again here. No
            // message system and no server task are needed for computing the digests.
            const std::string store = tmp.file("store") + "/";
            ASSERT_EQ(0u, NuviOmCustUtilSetStoragePath(store.c_str(), static_cast<u32>(store.size() + 1)));
            // The SQLite library has to be loaded before the manager opens a database, and the
            // manager needs its m_sql and its paths before InitCurrentDB.
            ASSERT_EQ(0, SqlLiteLibInit(OM_CONFIG_SQLITE_LIBRARY_NAME));
            CSQLOpt sql;
            nuvi_config_mgr mgr;
            mgr.m_sql = &sql;
            mgr.InitPath();
            ASSERT_EQ(0u, mgr.InitCurrentDB()) << when;
            const std::string saved = nuvi::testing::ReadFile(Verify());
            const std::string working = mgr.CalDbSha256(CONFIG_SQL_WORKING);
            const std::string master = mgr.CalDbSha256(CONFIG_SQL_MASTER);
            // One match is enough. There is a single digest for two files, so when a kill leaves
            // the two with different contents, at most one of them can fit.
            EXPECT_TRUE(saved == working || saved == master)
                << when << ": digest " << saved << ", working " << working << ", master " << master;
        });
    }
    // Both databases hold value under name.
    ::testing::AssertionResult Stored(const std::string &name, const std::string &value)
    {
        // A set is acknowledged before its value is on disk, so the files are polled until both
        // hold it. On failure the message adds both values and the folder's listing, which shows
        // whether a database was missing or set aside.
        if (WaitFor([&] { return Row(Working(), name) == value && Row(Master(), name) == value; })) {
            return ::testing::AssertionSuccess();
        }
        std::string files;
        (void)RunProgram({ "ls", DbDir() }, &files);
        return ::testing::AssertionFailure() << name << ": working " << Row(Working(), name) << ", master "
                                             << Row(Master(), name) << "; files: " << files;
    }
};

// ================================================================ store

TEST_F(ConfigServer, FirstStartBuildsTheStoreWithTheFileVersion)
{
    InServer([&] {
        // Checked without waiting: both files have to exist by the time the server answers its
        // first request. The digest file may come a little later and is polled.
        EXPECT_TRUE(nuvi::testing::FileExists(Working()));
        EXPECT_TRUE(nuvi::testing::FileExists(Master()));
        EXPECT_TRUE(WaitFor([&] { return nuvi::testing::FileSize(Verify()) > 0; }));
        EXPECT_EQ("2.0", Row(Working(), CONFIG_DB_VERSION_KEY));
        EXPECT_EQ("2.0", Row(Master(), CONFIG_DB_VERSION_KEY));
        // Each instance has a row of its own, named by the item and its number, so VIDEO.MODE.1
        // holds the second of the three defaults.
        EXPECT_EQ("b", Row(Master(), "VIDEO.MODE.1"));
        Answer v = Raw(NUVI_OM_CONFIG_GETVERSION, "");
        ASSERT_EQ(0u, v.rc);
        // The length 8 is given because the answer includes the NUL: seven characters and one more
        // byte. Built from the pointer alone, the string would stop at seven and not match.
        EXPECT_EQ(std::string("4.1.0.1\0", 8), v.data);
    });
}

TEST_F(ConfigServer, WithoutTheStoreValuesLiveInMemoryOnly)
{
    WriteCapability("false");
    InServer([&] {
        EXPECT_EQ(0u, Set("UI.THEME", "dark"));
        EXPECT_EQ("dark", Get("UI.THEME"));
        // With nothing to write to, a flush still has to be answered with success.
        EXPECT_EQ(0u, NuviOmConfigFlush());
        EXPECT_FALSE(nuvi::testing::FileExists(Working()));
        EXPECT_FALSE(nuvi::testing::FileExists(Master()));
    });
}

TEST_F(ConfigServer, SetReachesBothDatabasesAndTheWatchersButNotTheWriter)
{
    InServer([&] {
        // "UI" lives in the process the message system stamps on this
        // program's requests, so it counts as the writer.
        // "VIDEO", second in name order of the same process, is not the writer.
        Module(kBootProc, "ui", UiNote);
        Module(kBootProc, "video", VideoNote);
        Module("AUDIO_MAIN", "audio", AudioNote);
        ASSERT_EQ(0u, NuviOmConfigWatch("AUDIO.PARA", 10, "audio"));
        ASSERT_EQ(0u, NuviOmConfigWatch("AUDIO.PARA", 10, "ui"));
        ASSERT_EQ(0u, NuviOmConfigWatch("AUDIO.PARA", 10, "video"));

        // This request carries the name of the boot process. UI is taken for the writer and
        // skipped, while AUDIO and VIDEO each get a note.
        ASSERT_EQ(0u, Set("AUDIO.PARA.2", "7"));
        EXPECT_EQ("7", Get("AUDIO.PARA.2"));
        EXPECT_TRUE(Stored("AUDIO.PARA.2", "7"));
        ASSERT_TRUE(WaitFor([] { return !NotesOf("AUDIO").empty(); }));
        Note n = NotesOf("AUDIO")[0];
        // The note splits the name that was written: AUDIO.PARA.2 arrives as key AUDIO.PARA with
        // index 2.
        EXPECT_EQ("AUDIO.PARA", n.key);
        EXPECT_EQ(2u, n.index);
        EXPECT_EQ("7", n.value);
        ASSERT_TRUE(WaitFor([] { return !NotesOf("VIDEO").empty(); }));
        EXPECT_EQ(2u, NotesOf("VIDEO")[0].index);

        // A write from another process reaches UI; it is the first UI hears of.
        NuviOmConfigItem item = Item("AUDIO.PARA.3", "8");
        EXPECT_EQ(0u, Status(Raw(NUVI_OM_CONFIG_STRINGSET, Bytes(item), NUVI_OM_CONFIG_TIMEOUT_MS, "OTHER_PROC")));
        ASSERT_TRUE(WaitFor([] { return !NotesOf("UI").empty(); }));
        // Index 3 in UI's very first note shows that the earlier write of instance 2 was not sent
        // to it late either.
        EXPECT_EQ(3u, NotesOf("UI")[0].index);
        EXPECT_TRUE(WaitFor([] { return NotesOf("AUDIO").size() == 2; }));

        // The same value again changes nothing and tells nobody.
        EXPECT_EQ(0u, Set("AUDIO.PARA.3", "8"));
        ASSERT_EQ(0u, Status(Raw(NUVI_OM_CONFIG_STRINGSET, Bytes(Item("AUDIO.PARA.0", "9")), 5000, "OTHER_PROC")));
        ASSERT_TRUE(WaitFor([] { return NotesOf("UI").size() == 2; }));
        EXPECT_EQ(0u, NotesOf("UI")[1].index);
    });
}

TEST_F(ConfigServer, WritesAreCheckedByTheItemAndItsCustomChecker)
{
    InServer([&] {
        // No callback is given; the module is registered only so that a checker can be attached to
        // it.
        Module("DEVM_PROC", "devm", nullptr);
        NuviOmConfigKey keys[1] = { Key("AUDIO.GUARD") };
        ASSERT_EQ(0u, NuviOmConfigRegisterChecker(
                          keys, 1,
                          [](const NuviOmConfigKey *, const NuviOmConfigVal *v, u32 n) -> u32 {
                              // Refuses just the text "3". The 5 is an arbitrary code that must
                              // come back unchanged as the result of the set, which shows that the
                              // refusal came from here and not from the item's own rules.
                              return n == 1 && std::strcmp(v[0].text, "3") == 0 ? 5u : 0u;
                          },
                          "devm"));
        char version[64];
        ASSERT_EQ(0u, NuviOmConfigGetVersion(version, sizeof(version))); // after the registration

        // The rows pair both sides of each rule. The range [4,6) excludes 6 and admits 5;
        // AUDIO.PARA has four instances, so number 4 is the first one too many. For AUDIO.GUARD, 3
        // lies inside [0,9] and is stopped by the checker, 4 passes both, and 10 fails the range.
        struct Case {
            const char *key;
            const char *value;
            u32 want;
        } cases[] = {
            { "AUDIO.LEVEL", "6", CONFIG_INVALID_VALUE }, { "AUDIO.LEVEL", "5", 0 },
            { "AUDIO.RO", "y", CONFIG_READ_ONLY },        { "NO.SUCH.KEY", "1", CONFIG_INVALID_KEY },
            { "AUDIO.PARA.4", "1", CONFIG_INVALID_KEY },  { "AUDIO.GUARD", "3", 5 },
            { "AUDIO.GUARD", "4", 0 },                    { "AUDIO.GUARD", "10", CONFIG_INVALID_VALUE },
        };
        for (const Case &c : cases) {
            EXPECT_EQ(c.want, Set(c.key, c.value)) << c.key << "=" << c.value;
        }
        // Each item must show the last accepted value: AUDIO.LEVEL keeps 5 although 6 was tried,
        // and AUDIO.GUARD keeps 4 although 10 was tried after it.
        EXPECT_EQ("5", Get("AUDIO.LEVEL"));
        EXPECT_EQ("x", Get("AUDIO.RO"));
        EXPECT_EQ("4", Get("AUDIO.GUARD"));
    });
}

TEST_F(ConfigServer, NewVersionAppliesTheUpgradeValuesAndTheSameVersionIgnoresThem)
{
    InServer([&] {
        ASSERT_EQ(0u, Set("UI.THEME", "dark"));
        ASSERT_TRUE(Stored("UI.THEME", "dark"));
    });
    nuvi::testing::WriteFile(CfgRoot() + "/om/update_new_value.ini", "AUDIO.PARA.1,55,\n");
    InServer([&] {
        EXPECT_EQ("1", Get("AUDIO.PARA.1"));
        EXPECT_EQ("dark", Get("UI.THEME"));
    });
    // The update file was already there during the second start, but the version was still 2.0 and
    // AUDIO.PARA.1 stayed at 1. Only the step to 3.0 brings in 55. The user's "dark" has to
    // survive both restarts.
    WriteDefaults("3.0");
    InServer([&] {
        EXPECT_EQ("55", Get("AUDIO.PARA.1"));
        EXPECT_EQ("dark", Get("UI.THEME"));
        EXPECT_TRUE(Stored("AUDIO.PARA.1", "55"));
    });
}

TEST_F(ConfigServer, DamagedWorkingDatabaseIsKeptAsideAndRebuiltFromTheMaster)
{
    InServer([&] {
        ASSERT_EQ(0u, Set("UI.THEME", "dark"));
        ASSERT_TRUE(Stored("UI.THEME", "dark"));
    });
    // Written between two children, while no server has the file open. The content has no SQLite
    // header, so the next start cannot take it for a database.
    nuvi::testing::WriteFile(Working(), std::string(4096, 'Z'));
    InServer([&] {
        EXPECT_EQ("dark", Get("UI.THEME"));
        EXPECT_TRUE(Stored("UI.THEME", "dark"));
        std::vector<std::string> kept;
        std::string out;
        ASSERT_TRUE(RunProgram({ "ls", DbDir() }, &out));
        // Collects the names from the listing: each one runs from the prefix to the end of its
        // line, and stepping pos by one keeps find from returning the same match again.
        for (size_t pos = 0; (pos = out.find("config_err_", pos)) != std::string::npos; pos++) {
            kept.push_back(out.substr(pos, out.find('\n', pos) - pos));
        }
        ASSERT_EQ(1u, kept.size()) << out;
        EXPECT_EQ(".db", kept[0].substr(kept[0].size() - 3));
        // The file set aside must hold the damaged bytes unchanged, so that they can still be
        // examined.
        EXPECT_EQ(std::string(4096, 'Z'), nuvi::testing::ReadFile(DbDir() + "/" + kept[0]));
    });
}

// A stream of sets, the service killed with SIGKILL in the middle of it at
// a different moment each round, and a restart: the digest names one of the
// two databases whatever the moment, and every value acknowledged a second
// before the kill is served after the restart.
TEST_F(ConfigServer, AKillDuringAStreamOfSetsLeavesAMatchingDigestAndLosesNoAcknowledgedValue)
{
    using Clock = std::chrono::steady_clock;
    // The number n of a set picks its key by n modulo 4. For instance, 1000002 leaves 2 and goes
    // to VIDEO.MODE.1. The parent uses the same rule to tell which key an acknowledgement belongs
    // to.
    const char *const keys[] = { "UI.THEME", "VIDEO.MODE.0", "VIDEO.MODE.1", "VIDEO.MODE.2" };
    const size_t keyCount = sizeof(keys) / sizeof(keys[0]);
    // Each delay has to be longer than the settled second, or no acknowledgement would be old
    // enough to check. The shortest, 1200 ms, leaves about 200 ms of old ones, roughly a hundred
    // sets at one per 2 ms.
    const int killAfterMs[] = { 1200, 1370, 1610, 1880, 2290 };  // after the first acknowledgement
    const auto settled = std::chrono::seconds(1);
    for (size_t round = 0; round < sizeof(killAfterMs) / sizeof(killAfterMs[0]); round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        // The child writes whole four-byte numbers, far below the size up to which a pipe write is
        // atomic, so the parent does not see parts of a number.
        int acks[2];
        ASSERT_EQ(0, pipe2(acks, O_CLOEXEC));
        // A bare fork, because the parent itself has to choose the moment of the kill and the
        // child is not meant to end on its own.
        pid_t pid = fork();
        ASSERT_NE(-1, pid);
        if (pid == 0) {
            // The service and a client setting values as fast as it answers;
            // each acknowledged number goes to the parent.
            close(acks[0]);
            Prepare();
            if (HasFatalFailure()) {
                // Returning instead would let the child run on through the parent's part of the
                // test and its reporting.
                _exit(1);
            }
            std::thread([] { NuviConfigTaskMain(nullptr); }).detach();
            WaitUp();
            if (HasFatalFailure()) {
                _exit(1);
            }
            // One set every 2 ms: the store's writer, one write per set, keeps
            // up on a busy machine, so "a second before" stays within what it
            // has written (as fast as the service answers, it falls behind
            // for as long as the stream lasts).
            auto next = std::chrono::steady_clock::now();
            // Each round has its own million: round 0 counts from 1000000, round 1 from 2000000. A
            // greater number thus means a later set across rounds too, and a value left over from
            // an earlier round cannot satisfy the check of a later one.
            for (u32 n = static_cast<u32>(round + 1) * 1000000u;; n++) {
                // The schedule is absolute: after a slow set the next ones follow at once until
                // the plan is met again, so the average rate stays at one per 2 ms.
                next += std::chrono::milliseconds(2);
                std::this_thread::sleep_until(next);
                // The number is reported only after the set returned 0, so the parent learns of
                // acknowledged values alone.
                if (Set(keys[n % keyCount], "v" + std::to_string(n)) == 0 &&
                    write(acks[1], &n, sizeof(n)) != static_cast<ssize_t>(sizeof(n))) {
                    _exit(1);
                }
            }
        }
        // With this copy of the write end open, the parent's read would not see the end of file if
        // the child died early.
        close(acks[1]);
        // The newest number of each key that was acknowledged a second before the kill.
        std::map<std::string, u32> due;
        // The time is taken when the parent reads the number, which is after the service
        // acknowledged it. An entry that counts as one second old here is at least that old for
        // the service.
        std::vector<std::pair<Clock::time_point, u32>> seen;
        Clock::time_point first{};
        Clock::time_point bound = Clock::now() + std::chrono::seconds(30);
        // Until the first acknowledgement the kill is set to the 30 second bound, which leaves the
        // service time to start; the first one then fixes the real moment.
        Clock::time_point killAt = bound;
        for (Clock::time_point now = Clock::now(); now < killAt && now < bound; now = Clock::now()) {
            pollfd p{ acks[0], POLLIN, 0 };
            // The wait is cut into steps of 20 ms so that the loop looks at the clock also when no
            // numbers arrive.
            if (poll(&p, 1, 20) == 1) {
                u32 n = 0;
                if (read(acks[0], &n, sizeof(n)) != static_cast<ssize_t>(sizeof(n))) {
                    break;  // the child ended by itself
                }
                now = Clock::now();
                if (seen.empty()) {
                    first = now;
                    killAt = first + std::chrono::milliseconds(killAfterMs[round]);
                }
                seen.emplace_back(now, n);
            }
        }
        // This succeeds also if the child has already ended, since it has not been reaped yet. The
        // WIFSIGNALED check on its status is what tells the two cases apart.
        ASSERT_EQ(0, kill(pid, SIGKILL));
        const Clock::time_point killed = Clock::now();
        int status = 0;
        ASSERT_EQ(pid, waitpid(pid, &status, 0));
        close(acks[0]);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the service ended before the kill, status " << status;
        ASSERT_FALSE(seen.empty()) << "no set was acknowledged";
        for (const auto &ack : seen) {
            if (ack.first + settled <= killed) {
                // The entries are in order of arrival and a later one overwrites an earlier one,
                // so each key ends up with its newest number that was at least a second old.
                due[keys[ack.second % keyCount]] = ack.second;
            }
        }
        ASSERT_FALSE(due.empty()) << seen.size() << " sets, none a second before the kill";

        // Has to run before the restart below, because a starting server may repair or rewrite the
        // files, and the state right after the kill would be lost.
        ExpectDigestNamesADatabase("after kill " + std::to_string(round));
        InServer([&] {
            for (const auto &d : due) {
                std::string got = Get(d.first);
                // Looks for the leading v first: an error such as "<9>" or the default "light"
                // would otherwise go into stoul, which yields a wrong number or throws.
                ASSERT_EQ('v', got.empty() ? '\0' : got[0]) << d.first << " = " << got;
                // Greater is fine as well, since sets from the last second before the kill may
                // have reached the store too.
                EXPECT_GE(std::stoul(got.substr(1)), d.second) << d.first;
            }
            EXPECT_TRUE(ErrorCopies().empty());
        });
        if (HasFailure()) {
            break;  // a child forked after a failure would fail as well
        }
    }
}

// A reader holding the working file (a backup, the sqlite3 tool) longer than
// the store's busy wait only delays a write: no damage handling, and the
// value lands once the reader lets go.
TEST_F(ConfigServer, AReaderHoldingTheWorkingFileDelaysAWriteAndIsNoDamage)
{
    InServer([&] {
        ASSERT_EQ(0u, Set("UI.THEME", "dark"));
        ASSERT_TRUE(Stored("UI.THEME", "dark"));
        // Unlike Row, this opens the working file itself and no copy, because its lock is what the
        // server's write has to run into.
        SqliteReader reader(Working());
        ASSERT_TRUE(reader.Hold());
        // The set is answered and the new value is served although the file is locked, so neither
        // waits for the disk.
        ASSERT_EQ(0u, Set("UI.THEME", "blue"));
        EXPECT_EQ("blue", Get("UI.THEME"));
        // Well past the store's busy wait the write still waits, and nothing was rebuilt.
        EXPECT_FALSE(WaitFor([&] { return !ErrorCopies().empty() || Row(Working(), "UI.THEME") == "blue"; },
                             std::chrono::milliseconds(2500)));
        EXPECT_TRUE(reader.Release());
        EXPECT_TRUE(Stored("UI.THEME", "blue"));
        EXPECT_TRUE(ErrorCopies().empty());
        // g_pMgr is the running server's own manager in this process. The digest file is polled,
        // as it may be written a moment after the databases.
        EXPECT_TRUE(WaitFor([&] { return nuvi::testing::ReadFile(Verify()) == g_pMgr->CalDbSha256(CONFIG_SQL_WORKING); }));
    });
}

// A flush is answered once every value accepted before it is in the store,
// also when the write waits for a reader of the working file; a store-less
// server answers at once.
TEST_F(ConfigServer, FlushAnswersOnceAcceptedValuesAreStored)
{
    InServer([&] {
        ASSERT_EQ(0u, Set("UI.THEME", "dark"));
        ASSERT_TRUE(Stored("UI.THEME", "dark"));
        SqliteReader reader(Working());
        ASSERT_TRUE(reader.Hold());
        ASSERT_EQ(0u, Set("UI.THEME", "blue"));
        // The flush needs its own thread: its answer waits for the write, the write waits for the
        // reader, and the reader is released only by this thread in the next line.
        std::future<u32> flushed = std::async(std::launch::async, [] { return NuviOmConfigFlush(); });
        EXPECT_TRUE(reader.Release());
        EXPECT_EQ(0u, flushed.get());
        // Read once and without polling on purpose. After the flush has been answered, both files
        // must already hold the value.
        EXPECT_EQ("blue", Row(Working(), "UI.THEME"));
        EXPECT_EQ("blue", Row(Master(), "UI.THEME"));
        // Nothing queued: answered as well.
        EXPECT_EQ(0u, NuviOmConfigFlush());
    });
}

// ============================================================ requests

TEST_F(ConfigServer, RequestsThatDoNotFitTheirOperation)
{
    InServer([&] {
        const std::string key129 = Bytes(Key("UI.THEME"));
        // Long enough to be handled, but with no end to its text: the server has to answer it with
        // an empty reply instead of dropping it or reading on.
        const std::string noNul(NUVI_OM_CONFIG_KEY_SIZE + 1, 'K');
        // Four outcomes a sender can see: no answer until the timeout, an answer without payload,
        // an answer with some payload, or a four-byte result code.
        enum Want { kDropped, kEmpty, kData, kStatus };
        // Many rows sit right at a size limit. A key needs 129 bytes, so 128 is dropped; an item
        // is tried with 1159, one byte too few. A watch record has 258 bytes and may carry a tail
        // of up to 128: 257 and 387 are refused with 15, and 258 and 386 pass. In the multi-get
        // row the two bytes after the whole key are ignored.
        struct Case {
            const char *what;
            u32 id;
            std::string payload;
            Want want;
            u32 status;
        } cases[] = {
            { "get of 128 bytes", NUVI_OM_CONFIG_STRINGGET, key129.substr(0, 128), kDropped, 0 },
            { "get of 129 bytes", NUVI_OM_CONFIG_STRINGGET, key129, kData, 0 },
            { "get without NUL", NUVI_OM_CONFIG_STRINGGET, noNul, kEmpty, 0 },
            { "get without payload", NUVI_OM_CONFIG_STRINGGET, "", kEmpty, 0 },
            { "attribute of 128", NUVI_OM_CONFIG_GETATTRIBUTE, key129.substr(0, 128), kDropped, 0 },
            { "mget of 128", NUVI_OM_CONFIG_STRINGMGET, key129.substr(0, 128), kDropped, 0 },
            { "mget with a tail", NUVI_OM_CONFIG_STRINGMGET, key129 + "xy", kData, 0 },
            { "collection of 128", NUVI_OM_CONFIG_GET, key129.substr(0, 128), kDropped, 0 },
            { "set of 1159", NUVI_OM_CONFIG_STRINGSET, Bytes(Item("UI.THEME", "x")).substr(0, 1159), kDropped, 0 },
            { "mset of 1159", NUVI_OM_CONFIG_STRINGMSET, Bytes(Item("UI.THEME", "x")).substr(0, 1159), kDropped, 0 },
            { "set without payload", NUVI_OM_CONFIG_STRINGSET, "", kStatus, NUVI_OM_CONFIG_NULL_PTR },
            { "watch without payload", NUVI_OM_CONFIG_WATCH, "", kStatus, NUVI_OM_CONFIG_NULL_PTR },
            { "watch of 257", NUVI_OM_CONFIG_WATCH, WatchReq("UI.THEME", "UI").substr(0, 257), kStatus, 15 },
            { "watch of 387", NUVI_OM_CONFIG_WATCH, WatchReq("UI.THEME", "UI") + std::string(129, '\0'), kStatus, 15 },
            { "watch of 386", NUVI_OM_CONFIG_WATCH, WatchReq("UI.THEME", "UI") + std::string(128, '\0'), kStatus, 0 },
            { "unwatch of 258", NUVI_OM_CONFIG_UNWATCH, WatchReq("UI.THEME", "UI"), kStatus, 0 },
            { "watch of an unknown module", NUVI_OM_CONFIG_WATCH, WatchReq("UI.THEME", "NOBODY"), kStatus,
              CONFIG_INVALID_MODULE },
            { "watch with names without NUL", NUVI_OM_CONFIG_WATCH, std::string(300, 'W'), kStatus,
              CONFIG_INVALID_MODULE },
            { "import without payload", NUVI_OM_CONFIG_IMPORT, "", kStatus, NUVI_OM_CONFIG_NULL_PTR },
            { "unknown id", 0xA000, key129, kDropped, 0 },
            { "custom-check id", NUVI_OM_CONFIG_CUSTOMCHECK, key129, kDropped, 0 },
            { "notification id", NUVI_OM_CONFIG_NOTIFY, key129, kDropped, 0 },
            { "registration (no answer)", NUVI_OM_CONFIG_INIT, std::string(68, 'R'), kDropped, 0 },
            { "checker of 257", NUVI_OM_CONFIG_REGCHECKER, std::string(257, 'C'), kDropped, 0 },
            { "version with a payload", NUVI_OM_CONFIG_GETVERSION, key129, kData, 0 },
        };
        for (const Case &c : cases) {
            // Only rows that expect silence use the short wait; the others get the normal time, so
            // that a slow machine does not make an answered request look dropped.
            Answer a = Raw(c.id, c.payload, c.want == kDropped ? kShortWaitMs : NUVI_OM_CONFIG_TIMEOUT_MS);
            switch (c.want) {
            case kDropped:
                EXPECT_TRUE(TimedOut(a)) << c.what << " rc 0x" << std::hex << a.rc;
                break;
            case kEmpty:
                EXPECT_EQ(0u, a.rc) << c.what;
                EXPECT_TRUE(a.empty) << c.what;
                break;
            case kData:
                EXPECT_EQ(0u, a.rc) << c.what;
                EXPECT_FALSE(a.empty) << c.what;
                break;
            case kStatus:
                EXPECT_EQ(c.status, Status(a)) << c.what;
                break;
            }
        }
        // Nothing refused above changed a value, and the server still serves.
        EXPECT_EQ("light", Get("UI.THEME"));
        Answer mget = Raw(NUVI_OM_CONFIG_STRINGMGET, key129 + Bytes(Key("VIDEO.MODE.2")));
        // A multi-get answers with bare values, one after the other in the order of the keys asked
        // for, so the second key's value starts one value size into the data.
        ASSERT_EQ(2 * sizeof(NuviOmConfigVal), mget.data.size());
        NuviOmConfigVal second{};
        std::memcpy(&second, mget.data.data() + sizeof(NuviOmConfigVal), sizeof(second));
        EXPECT_STREQ("c", second.text);
        EXPECT_EQ(1u, second.length);
    });
}

TEST_F(ConfigServer, RegistrationKeepsTheFirstRecordOfAName)
{
    InServer([&] {
        ModuleInfo first{};
        std::strcpy(first.name, "AUDIO");
        std::strcpy(first.procName, "AUDIO_MAIN");
        std::strcpy(first.taskName, NUVI_OM_CONFIG_CLIENT_TASK);
        // Same name, but a task that does not exist. If this later record replaced the first one,
        // the notification at the end of the test would go nowhere and its wait would fail.
        ModuleInfo moved = first;
        std::strcpy(moved.taskName, "NoSuchTask");
        std::string shortReg = Bytes(first).substr(0, 67);
        for (const std::string &p : { shortReg, Bytes(first), Bytes(moved) }) {
            TagMsgBlock m{};
            m.msgId = NUVI_OM_CONFIG_INIT;
            std::strcpy(m.recvProcName, NUVI_OM_CONFIG_SERVER_PROC);
            std::strcpy(m.recvTaskName, NUVI_OM_CONFIG_SERVER_TASK);
            m.data = const_cast<char *>(p.data());
            m.dataLen = static_cast<u32>(p.size());
            ASSERT_EQ(0u, OsMsgAsynSend(&m));
        }
        // The client module of that name gets the notification at the first
        // address; "AI" watches without any registration and is passed over.
        Module("AUDIO_MAIN", "audio", AudioNote);
        // The watch is accepted although no module of that name has registered, whereas the
        // request table shows NOBODY being refused. The following set thus meets a watcher without
        // an address and still has to reach AUDIO.
        ASSERT_EQ(0u, Status(Raw(NUVI_OM_CONFIG_WATCH, WatchReq("UI.THEME", "AI"))));
        ASSERT_EQ(0u, NuviOmConfigWatch("UI.THEME", 8, "audio"));
        ASSERT_EQ(0u, Set("UI.THEME", "dark"));
        ASSERT_TRUE(WaitFor([] { return !NotesOf("AUDIO").empty(); }));
        EXPECT_EQ("UI.THEME", NotesOf("AUDIO")[0].key);
        EXPECT_EQ(NUVI_OM_CONFIG_NO_INDEX, NotesOf("AUDIO")[0].index);
    });
}

TEST_F(ConfigServer, BatchWritesNotifyEachModuleOnceWithItsKeys)
{
    InServer([&] {
        Module("AUDIO_MAIN", "audio", AudioNote);
        Module("VIDEO_MAIN", "video", VideoNote);
        Module(kBootProc, "ui", UiNote);
        // The name is that of a whole subtree, so this watch covers all instances of AUDIO.PARA.
        // The length leaves out the NUL.
        ASSERT_EQ(0u, NuviOmConfigWatch("AUDIO", 5, "audio"));
        ASSERT_EQ(0u, NuviOmConfigWatch("VIDEO.MODE", 10, "video"));
        ASSERT_EQ(0u, NuviOmConfigWatch("VIDEO.MODE", 10, "ui"));

        // AUDIO.PARA.0 appears twice on purpose. Four items thus make three changes: two for AUDIO
        // and one for VIDEO.
        NuviOmConfigItem items[4] = { Item("AUDIO.PARA.0", "5"), Item("AUDIO.PARA.1", "6"),
                                      Item("VIDEO.MODE.2", "z"), Item("AUDIO.PARA.0", "9") };
        ASSERT_EQ(0u, NuviOmConfigStringMset(items, 4));
        EXPECT_EQ("5", Get("AUDIO.PARA.0")); // a key given twice keeps its first value
        ASSERT_TRUE(WaitFor([] { return NotesOf("AUDIO").size() == 2 && NotesOf("VIDEO").size() == 1; }));
        std::vector<Note> audio = NotesOf("AUDIO");
        // Equal call numbers show that both changes came in a single notification.
        EXPECT_EQ(audio[0].call, audio[1].call);
        EXPECT_EQ("AUDIO.PARA", audio[0].key);
        EXPECT_EQ(0u, audio[0].index);
        EXPECT_EQ(1u, audio[1].index);
        EXPECT_EQ("6", audio[1].value);
        Note video = NotesOf("VIDEO")[0];
        EXPECT_EQ("VIDEO.MODE", video.key);
        EXPECT_EQ(2u, video.index);

        // A strict batch with one refused key changes nothing.
        NuviOmConfigItem bad[2] = { Item("AUDIO.PARA.2", "50"), Item("AUDIO.LEVEL", "9") };
        // The first item would be fine, as 50 lies in [0,100]; the 9 is outside [4,6) and takes
        // the whole batch down. AUDIO.PARA.2 therefore still reads as its default 1.
        EXPECT_EQ(CONFIG_INVALID_VALUE, NuviOmConfigStringMset(bad, 2));
        EXPECT_EQ("1", Get("AUDIO.PARA.2"));
        EXPECT_TRUE(Stored("VIDEO.MODE.2", "z"));
        // UI watches VIDEO.MODE but lives in the process that wrote the batch, so it must not have
        // been told.
        EXPECT_TRUE(NotesOf("UI").empty() || NotesOf("UI")[0].key != "VIDEO.MODE");
    });
}

TEST_F(ConfigServer, ExportImportRoundTripAndImportErrors)
{
    InServer([&] {
        Module("AUDIO_MAIN", "audio", AudioNote);
        ASSERT_EQ(0u, NuviOmConfigWatch("UI.THEME", 8, "audio"));
        char *text = nullptr;
        u32 len = 0;
        ASSERT_EQ(0u, NuviOmConfigExport(&text, &len));
        // The reported length counts the closing NUL, which must not become part of the string.
        // The buffer belongs to the caller and is released with free.
        std::string exported(text, len - 1);
        free(text);
        EXPECT_NE(std::string::npos, exported.find("UI.THEME"));
        EXPECT_EQ(std::string::npos, exported.find("secret")); // not exportable

        ASSERT_EQ(0u, Set("UI.THEME", "dark"));
        ASSERT_TRUE(WaitFor([] { return NotesOf("AUDIO").size() == 1; }));
        // The document was exported while the theme was still "light", so the import undoes the
        // set in between. It has to tell the watcher just as a set does.
        ASSERT_EQ(0u, NuviOmConfigImport(exported.c_str(), static_cast<u32>(exported.size())));
        EXPECT_EQ("light", Get("UI.THEME"));
        ASSERT_TRUE(WaitFor([] { return NotesOf("AUDIO").size() == 2; }));
        EXPECT_EQ("light", NotesOf("AUDIO")[1].value);
        EXPECT_TRUE(Stored("UI.THEME", "light"));

        // Cut off in the middle of an attribute, so it cannot be parsed. The import has to fail as
        // a whole and leave the current values alone.
        const std::string broken = "<ConfigTable version=\"2.0\"><cfg name=";
        EXPECT_NE(0u, NuviOmConfigImport(broken.c_str(), static_cast<u32>(broken.size())));
        EXPECT_EQ("light", Get("UI.THEME"));
        char err[128];
        NuviOmConfigImportErrBuf buf{ err, sizeof(err) };
        EXPECT_EQ(0u, NuviOmConfigGetImportErr(&buf));
        // A document without its NUL is read only up to the payload's end.
        EXPECT_NE(0u, Status(Raw(NUVI_OM_CONFIG_IMPORT, std::string(64, '<'))));
    });
}

TEST_F(ConfigServer, ResetBackupAndRestore)
{
    InServer([&] {
        ASSERT_EQ(0u, Set("UI.THEME", "dark"));
        EXPECT_EQ(CONFIG_NO_BACKUP, NuviOmConfigRecoverable());
        EXPECT_EQ(CONFIG_NO_BACKUP, NuviOmConfigRestore());
        ASSERT_EQ(0u, NuviOmConfigBackup());
        EXPECT_TRUE(nuvi::testing::FileExists(DbDir() + "/config_user.csv"));
        EXPECT_EQ(0u, NuviOmConfigRecoverable());
        ASSERT_EQ(0u, NuviOmConfigReset());
        EXPECT_EQ("light", Get("UI.THEME"));
        // The digest follows the reset table, so the next start raises no alarm.
        EXPECT_EQ(nuvi::testing::ReadFile(Verify()), g_pMgr->CalDbSha256(CONFIG_SQL_WORKING));
        // The reset also drops the user backup.
        EXPECT_EQ(CONFIG_NO_BACKUP, NuviOmConfigRecoverable());

        ASSERT_EQ(0u, Set("UI.THEME", "blue"));
        ASSERT_EQ(0u, NuviOmConfigBackup());
        ASSERT_EQ(0u, Set("UI.THEME", "green"));
        // Registered only after the sets, so that the module's first note can come from nothing
        // but the restore.
        Module("AUDIO_MAIN", "audio", AudioNote);
        ASSERT_EQ(0u, NuviOmConfigWatch("UI.THEME", 8, "audio"));
        // The backup was taken at "blue" and the current value is "green": the restore has to
        // bring back the former, tell the watcher and reach both databases.
        ASSERT_EQ(0u, NuviOmConfigRestore());
        EXPECT_EQ("blue", Get("UI.THEME"));
        ASSERT_TRUE(WaitFor([] { return !NotesOf("AUDIO").empty(); }));
        EXPECT_EQ("blue", NotesOf("AUDIO")[0].value);
        EXPECT_TRUE(Stored("UI.THEME", "blue"));
    });
}

TEST_F(ConfigServer, AttributesAndCollectionAnswers)
{
    InServer([&] {
        ASSERT_EQ(0u, Set("VIDEO.MODE.1", "x"));
        NuviOmConfigKey mode = Key("VIDEO.MODE");
        tagNuviOmConfigAttribute attr{};
        ASSERT_EQ(0u, NuviOmConfigGetAttribute(&mode, &attr));
        EXPECT_EQ(1u, attr.isInstance);
        EXPECT_EQ(0u, attr.encrypted);
        EXPECT_EQ(2u, attr.validCount);
        EXPECT_STREQ("DISPLAY", attr.group); // attribute values are read in upper case
        NuviOmConfigKey pwd = Key("DEVM.WIFI.AP.PASSWORD");
        ASSERT_EQ(0u, NuviOmConfigGetAttribute(&pwd, &attr));
        EXPECT_EQ(1u, attr.encrypted);
        NuviOmConfigKey unknown = Key("NO.SUCH");
        EXPECT_EQ(NUVI_OM_CONFIG_NO_ANSWER, NuviOmConfigGetAttribute(&unknown, &attr));

        // A subtree answer: one record per instance, the instance number in
        // the lowest byte only (a one-value item's -1 becomes 0xFF).
        struct Case {
            const char *prefix;
            const char *key;
            std::vector<u32> indexes;
        } cases[] = { { "VIDEO", "VIDEO.MODE", { 0, 1, 2 } }, { "UI", "UI.THEME", { 0xFF } } };
        for (const Case &c : cases) {
            // The answer is a plain row of records. VIDEO gives three with the indexes 0, 1 and 2,
            // and UI gives one whose index reads 0xFF.
            Answer a = Raw(NUVI_OM_CONFIG_GET, Bytes(Key(c.prefix)));
            ASSERT_EQ(c.indexes.size() * sizeof(NuviOmConfigItemWithIndex), a.data.size()) << c.key;
            for (size_t i = 0; i < c.indexes.size(); i++) {
                NuviOmConfigItemWithIndex r{};
                std::memcpy(&r, a.data.data() + i * sizeof(r), sizeof(r));
                EXPECT_STREQ(c.key, r.item.key.name);
                EXPECT_EQ(c.indexes[i], r.index) << c.key << " " << i;
            }
        }
        EXPECT_TRUE(Raw(NUVI_OM_CONFIG_GET, Bytes(Key("VIDEO.MODE"))).empty); // a name is no subtree
        Answer prefix = Raw(NUVI_OM_CONFIG_GETDEFAULT, Bytes(Key("AUDIO")));
        // Seven records: the four instances of AUDIO.PARA and one each for LEVEL, RO and GUARD.
        EXPECT_EQ((4 + 1 + 1 + 1) * sizeof(NuviOmConfigItemWithIndex), prefix.data.size());
        // A prefix has to end where a part of the name ends; AUDI is only the beginning of AUDIO
        // and matches nothing.
        EXPECT_TRUE(Raw(NUVI_OM_CONFIG_GET, Bytes(Key("AUDI"))).empty);
    });
}

// ================================================== client calls

TEST_F(ConfigServer, ClientReadsCurrentDefaultAndInstanceValues)
{
    InServer([&] {
        ASSERT_EQ(0u, Set("VIDEO.MODE.0", "q"));
        EXPECT_EQ("q", Get("VIDEO.MODE.0"));
        // The default is kept apart from the current value, so the set above does not change it.
        EXPECT_EQ("a", Get("VIDEO.MODE.0", true));
        EXPECT_EQ("q", Get("VIDEO.MODE")); // instance 0
        // An instance beyond the count and a name that does not exist give the same code, 9.
        EXPECT_EQ("<9>", Get("VIDEO.MODE.3"));
        EXPECT_EQ("<9>", Get("NO.SUCH"));

        NuviOmConfigItem items[3] = { Item("UI.THEME"), Item("VIDEO.MODE.2"), Item("AUDIO.LEVEL") };
        ASSERT_EQ(0u, NuviOmConfigStringMget(items, 3));
        EXPECT_STREQ("light", items[0].value.text);
        EXPECT_STREQ("c", items[1].value.text);
        EXPECT_STREQ("4", items[2].value.text);
        ASSERT_EQ(0u, NuviOmConfigStringMgetDefault(items, 2));
        NuviOmConfigItem withUnknown[2] = { Item("UI.THEME"), Item("NO.SUCH") };
        // A single unknown key leaves the whole batch without an answer; the known one is not
        // delivered alone.
        EXPECT_EQ(NUVI_OM_CONFIG_NO_ANSWER, NuviOmConfigStringMget(withUnknown, 2));
        EXPECT_EQ(NUVI_OM_CONFIG_INVALID_PARAM, NuviOmConfigStringMget(items, 0));

        NuviOmConfigKey mode = Key("VIDEO.MODE");
        NuviOmConfigVal *vals = nullptr;
        u32 count = 0;
        // The call allocates the array and the caller frees it, once per successful call. Current
        // and default values are fetched into the same pointer, so the first array is released
        // before the second call.
        ASSERT_EQ(0u, NuviOmConfigStringInstGet(&mode, &vals, &count));
        ASSERT_EQ(3u, count);
        EXPECT_STREQ("q", vals[0].text);
        EXPECT_STREQ("c", vals[2].text);
        free(vals);
        ASSERT_EQ(0u, NuviOmConfigStringInstGetDefault(&mode, &vals, &count));
        EXPECT_STREQ("a", vals[0].text);
        free(vals);
        NuviOmConfigKey single = Key("UI.THEME");
        // An item with one value has no list of instances to return.
        EXPECT_EQ(NUVI_OM_CONFIG_NO_ANSWER, NuviOmConfigStringInstGet(&single, &vals, &count));

        NuviOmConfigCollections *set = nullptr;
        NuviOmConfigKey video = Key("VIDEO");
        ASSERT_EQ(0u, NuviOmConfigGet(&video, &set));
        ASSERT_EQ(1u, set->count);
        EXPECT_STREQ("VIDEO.MODE", set->entries[0].name);
        ASSERT_EQ(3u, set->entries[0].valueCount);
        EXPECT_EQ(2u, set->entries[0].values[2].index);
        // A collection has nested lists, so it goes back through the library's own release call
        // and not through free.
        NuviOmConfigFreeCollections(set);
        set = nullptr;
        NuviOmConfigKey audio = Key("AUDIO");
        ASSERT_EQ(0u, NuviOmConfigGetDefault(&audio, &set));
        // Here the values are grouped by item: AUDIO has four entries, although the raw answer for
        // the same subtree has seven records.
        EXPECT_EQ(4u, set->count);
        NuviOmConfigFreeCollections(set);
    });
}

TEST_F(ConfigServer, ClientWritesSingleInstanceAndCollectionValues)
{
    InServer([&] {
        const NuviOmConfigItem zero{};
        NuviOmConfigItem item = Item("UI.THEME", "dark");
        ASSERT_EQ(0u, NuviOmConfigStringSet(&item));
        // A successful set wipes the caller's item completely, key and value. Code that wants to
        // set the same item again has to fill it anew.
        EXPECT_EQ(0, std::memcmp(&zero, &item, sizeof(item)));
        EXPECT_EQ("dark", Get("UI.THEME"));

        NuviOmConfigKey mode = Key("VIDEO.MODE");
        NuviOmConfigVal vals[4]{};
        const char *texts[4] = { "a2", "b2", "c2", "d2" };
        for (int i = 0; i < 4; i++) {
            NuviOmConfigcopyStr2Val(&vals[i], texts[i]);
        }
        ASSERT_EQ(0u, NuviOmConfigStringInstSet(&mode, vals, 3));
        EXPECT_EQ("b2", Get("VIDEO.MODE.1"));
        // One instance too many refuses the whole batch.
        NuviOmConfigcopyStr2Val(&vals[0], "a3");
        // VIDEO.MODE has three instances, so the fourth value has no place. The new text for
        // instance 0 must not get through either, and it still reads "a2".
        EXPECT_EQ(CONFIG_INVALID_KEY, NuviOmConfigStringInstSet(&mode, vals, 4));
        EXPECT_EQ("a2", Get("VIDEO.MODE.0"));

        NuviOmConfigValWithIndex wi[1]{};
        NuviOmConfigcopyStr2Val(&wi[0].value, "zz");
        wi[0].index = 2;
        NuviOmConfigCollection entry{};
        std::strcpy(entry.name, "VIDEO.MODE");
        // Length of the name without its NUL.
        entry.length = 10;
        entry.valueCount = 1;
        entry.values = wi;
        NuviOmConfigCollections set{ 1, &entry };
        ASSERT_EQ(0u, NuviOmConfigSetCollections(&set));
        EXPECT_EQ("zz", Get("VIDEO.MODE.2"));
        // There is no instance 7 in an item of three, so the collection is refused as an invalid
        // key.
        wi[0].index = 7;
        EXPECT_EQ(CONFIG_INVALID_KEY, NuviOmConfigSetCollections(&set));
        EXPECT_TRUE(Stored("VIDEO.MODE.2", "zz"));
    });
}

TEST_F(ConfigServer, ClientNotificationsAndCheckers)
{
    InServer([&] {
        Module("AUDIO_MAIN", "audio", AudioNote);
        ASSERT_EQ(0u, NuviOmConfigWatch("VIDEO", 5, "audio"));
        EXPECT_EQ(CONFIG_INVALID_KEY, NuviOmConfigWatch("NOPE", 4, "audio"));
        NuviOmConfigKey mode = Key("VIDEO.MODE");
        NuviOmConfigVal vals[2]{};
        NuviOmConfigcopyStr2Val(&vals[0], "m0");
        NuviOmConfigcopyStr2Val(&vals[1], "m1");
        ASSERT_EQ(0u, NuviOmConfigStringInstSet(&mode, vals, 2));
        ASSERT_TRUE(WaitFor([] { return NotesOf("AUDIO").size() == 2; }));
        std::vector<Note> n = NotesOf("AUDIO");
        EXPECT_EQ(n[0].call, n[1].call);
        EXPECT_EQ("m1", n[1].value);
        ASSERT_EQ(0u, NuviOmConfigUnwatch("VIDEO", 5, "audio"));
        // A silent change followed by a watched one. If the unwatched key were still reported, its
        // note would come third, before the one for UI.THEME.
        ASSERT_EQ(0u, Set("VIDEO.MODE.0", "m9"));
        ASSERT_EQ(0u, NuviOmConfigWatch("UI.THEME", 8, "audio"));
        ASSERT_EQ(0u, Set("UI.THEME", "dark"));
        ASSERT_TRUE(WaitFor([] { return NotesOf("AUDIO").size() == 3; }));
        EXPECT_EQ("UI.THEME", NotesOf("AUDIO")[2].key); // nothing about the unwatched key

        // The checker is registered for the item VIDEO.MODE as a whole, yet it has to be asked for
        // a write to the single instance VIDEO.MODE.1 too.
        NuviOmConfigKey keys[2] = { Key("UI.THEME"), Key("VIDEO.MODE") };
        ASSERT_EQ(0u, NuviOmConfigRegisterChecker(
                          keys, 2,
                          [](const NuviOmConfigKey *k, const NuviOmConfigVal *v, u32) -> u32 {
                              return std::strcmp(v[0].text, "no") == 0 && k->name[0] != '\0' ? 7u : 0u;
                          },
                          "audio"));
        EXPECT_EQ(7u, Set("UI.THEME", "no"));
        EXPECT_EQ(7u, Set("VIDEO.MODE.1", "no"));
        EXPECT_EQ(0u, Set("UI.THEME", "yes"));
        EXPECT_EQ("yes", Get("UI.THEME"));
    });
}

TEST_F(ConfigServer, ClientWholeStoreCalls)
{
    InServer([&] {
        char version[64];
        ASSERT_EQ(0u, NuviOmConfigGetVersion(version, sizeof(version)));
        EXPECT_STREQ(NUVI_OM_CONFIG_VERSION, version);
        char *data = nullptr;
        u32 len = 0;
        ASSERT_EQ(0u, NuviOmConfigExport(&data, &len));
        EXPECT_EQ(std::strlen(data) + 1, len);
        std::string doc(data);
        free(data);
        EXPECT_EQ(0u, NuviOmConfigImport(doc.c_str(), static_cast<u32>(doc.size())));
        // A length that does not fit the document is refused as a wrong parameter, although the
        // same text was imported just before.
        EXPECT_EQ(NUVI_OM_CONFIG_INVALID_PARAM, NuviOmConfigImport(doc.c_str(), 3));
        // The order matters: the check and the restore both need the backup, and the reset comes
        // last because it drops it.
        EXPECT_EQ(0u, NuviOmConfigBackup());
        EXPECT_EQ(0u, NuviOmConfigRecoverable());
        EXPECT_EQ(0u, NuviOmConfigRestore());
        EXPECT_EQ(0u, NuviOmConfigReset());
    });
}

// =================================================== task and hooks

// Fake peers: the log server's registration task and the inspection server.
std::atomic<int> g_logRegistrations{ 0 };
// Guards g_inspectSeen, which the fake server's task fills while the test's thread counts.
std::mutex g_inspectLock;
std::vector<std::pair<u32, std::string>> g_inspectSeen;

u32 FakeLogInit(TagMsgBlock *b)
{
    if (b->msgId == PLOG_MSG_REG_MODULE_NAME) {
        g_logRegistrations++;
    }
    // A synchronous request has to be answered, or the server under test would wait for its reply
    // until the timeout.
    if (b->kind == OS_MSG_KIND_SYN_REQ) {
        u32 ok = 0;
        OsMsgSynSendResp(b, &ok, sizeof(ok));
    }
    return 0;
}

u32 FakeInspectServer(TagMsgBlock *b)
{
    std::lock_guard<std::mutex> lock(g_inspectLock);
    // Keeps the message id and the text at the start of the payload, which is where the item's
    // name stands in the messages counted below.
    g_inspectSeen.emplace_back(b->msgId, b->data != nullptr ? std::string(static_cast<const char *>(b->data)) : "");
    return 0;
}

size_t InspectSeen(u32 id)
{
    std::lock_guard<std::mutex> lock(g_inspectLock);
    size_t n = 0;
    for (const auto &s : g_inspectSeen) {
        n += s.first == id && s.second == CONFIG_INSPECT_ITEM_NAME ? 1 : 0;
    }
    return n;
}

// Poses as a service by putting its name into the sender fields. The message goes to the heartbeat
// task, which is separate from the task that takes the requests.
void SendHeartBeat(const char *fromProc, u32 id)
{
    TagMsgBlock m{};
    m.msgId = id;
    std::strcpy(m.sendProcName, fromProc);
    std::strcpy(m.sendTaskName, fromProc);
    std::strcpy(m.recvProcName, NUVI_OM_CONFIG_SERVER_PROC);
    std::strcpy(m.recvTaskName, CONFIG_HB_TASK);
    ASSERT_EQ(0u, OsMsgAsynSend(&m));
}

// Runs the item as the inspection server does; the state text of the result.
std::string RunInspectItem()
{
    // The request is a fixed part and a text behind it. The text "{}" takes 3 bytes with its NUL,
    // which is both the extra size here and the length written into the request. The zero fill
    // ends the item's name.
    std::string req(INSPECT_RUN_REQ_FIXED_LEN + 3, '\0');
    std::strcpy(&req[0], CONFIG_INSPECT_ITEM_NAME);
    u32 n = 3;
    std::memcpy(&req[INSPECT_RUN_REQ_LEN_OFFSET], &n, sizeof(n));
    std::memcpy(&req[INSPECT_RUN_REQ_TEXT_OFFSET], "{}", 3);
    TagMsgBlock m{};
    m.msgId = INSPECT_MSG_RUN_ITEM;
    std::strcpy(m.recvProcName, INSPECT_SERVER_PROC_NAME);
    std::strcpy(m.recvTaskName, INSPECT_CLIENT_TASK_NAME);
    m.data = &req[0];
    m.dataLen = static_cast<u32>(req.size());
    TagMsgBlock *resp = nullptr;
    std::string state = "<no answer>";
    if (OsMsgSynSend(&m, &resp, NUVI_OM_CONFIG_TIMEOUT_MS) == 0 && resp != nullptr) {
        if (resp->data != nullptr && resp->dataLen == sizeof(tagNuviOmInspectionResult)) {
            auto *r = static_cast<const tagNuviOmInspectionResult *>(resp->data);
            // The state may fill its array without a NUL, so the length is limited to the array's
            // size.
            state.assign(r->state, strnlen(r->state, sizeof(r->state)));
        }
        OsMsgSynRespFree(resp);
    }
    return state;
}

TEST_F(ConfigServer, HeartbeatRenewsTheLogAndInspectionRegistrations)
{
    // InServer cannot be used: the fake peers must be there before the server starts, or its first
    // registrations would be lost. They in turn need the message system, so they come after
    // Prepare.
    ExpectChildPasses([&] {
        Prepare();
        ASSERT_FALSE(HasFatalFailure());
        nuvi::testing::TaskLoop log(PLOG_SERVER_INIT_TASK_NAME, FakeLogInit);
        nuvi::testing::TaskLoop inspect(INSPECT_SERVER_TASK_NAME, FakeInspectServer);
        std::thread([] { NuviConfigTaskMain(nullptr); }).detach();
        WaitUp();
        ASSERT_FALSE(HasFatalFailure());
        // Checked without waiting, as the registration with the log has to be done before the
        // server answers requests. The one with the inspection server may come later and is
        // polled.
        EXPECT_EQ(1, g_logRegistrations.load());
        ASSERT_TRUE(WaitFor([] { return InspectSeen(INSPECT_MSG_REG_ITEM) == 1; }));

        // Other messages and other senders change nothing; the last one is
        // the restart of the log service.
        SendHeartBeat("omlog", CONFIG_SERVICE_STARTED_EVENT + 1);
        SendHeartBeat("somebody", CONFIG_SERVICE_STARTED_EVENT);
        SendHeartBeat("omlog", CONFIG_SERVICE_STARTED_EVENT);
        ASSERT_TRUE(WaitFor([] { return g_logRegistrations.load() >= 2; }));
        SendHeartBeat("ominspect", CONFIG_SERVICE_STARTED_EVENT);
        ASSERT_TRUE(WaitFor([] { return InspectSeen(INSPECT_MSG_REG_ITEM) == 2; }));
        // After the restart of the inspection service the item is taken back once and then
        // registered again, which gives one message of the first kind and two of the second.
        EXPECT_EQ(1u, InspectSeen(INSPECT_MSG_UNREG_ITEM));
        // The exact count shows that the wrong event, the unknown sender and the inspection
        // restart did not cause a registration with the log.
        EXPECT_EQ(2, g_logRegistrations.load());

        // After the inspection restart the item still runs and saves the file.
        EXPECT_EQ("success", RunInspectItem());
        std::string saved = nuvi::testing::ReadFile(tmp.file("data") + "/" + CONFIG_DIAG_FILE);
        EXPECT_NE(std::string::npos, saved.find("UI.THEME"));
        EXPECT_EQ(std::string::npos, saved.find("secret"));

        // Senders are checked before anything else.
        TagMsgBlock forged{};
        forged.msgId = CONFIG_SERVICE_STARTED_EVENT;
        // Any user id other than this process's own will do.
        forged.uid = static_cast<u32>(getuid()) + 4242u;
        std::strcpy(forged.sendProcName, "omlog");
        // The handlers are called directly, because a real send may fill in the sender's id
        // itself. Event and name are the ones that normally renew the log registration, so only
        // the user id can be the reason for the refusal, and the count below must stay at 2.
        EXPECT_EQ(NUVI_OM_CONFIG_INVALID_LEN, HeartBeatMsgHander(&forged));
        EXPECT_EQ(NUVI_OM_CONFIG_INVALID_LEN, NuviOmUpdateMsgProcess(&forged));
        forged.msgId = NUVI_OM_CONFIG_STRINGGET;
        EXPECT_EQ(NUVI_OM_CONFIG_INVALID_LEN, NuviOmMsgProcess(&forged));
        EXPECT_EQ(NUVI_OM_CONFIG_INVALID_LEN, HeartBeatMsgHander(nullptr));
        EXPECT_EQ(2, g_logRegistrations.load());
    });
}

TEST_F(ConfigServer, InspectionItemReportsAFailedSave)
{
    InServer([&] {
        // A file where the diagnosis folder should be makes the save fail.
        nuvi::testing::WriteFile(tmp.file("data") + "/inspect", "not a folder");
        EXPECT_EQ("fail", RunInspectItem());
    });
}

std::mutex g_replyLock;
std::vector<std::string> g_replies;

// Stands in for the function that sends a reply to the debug console. It goes by the given length,
// so an empty reply is recorded as an entry of its own.
void CaptureReply(void *, void *, const char *text, u32 length)
{
    std::lock_guard<std::mutex> lock(g_replyLock);
    g_replies.emplace_back(text, length);
}

std::vector<std::string> Command(std::vector<std::string> args)
{
    {
        // The lock is held only for the clearing. CaptureReply takes the same mutex while the
        // command runs, so keeping it any longer would block the reply.
        std::lock_guard<std::mutex> lock(g_replyLock);
        g_replies.clear();
    }
    std::vector<char *> argv;
    // The arguments are taken by value because the command wants writable strings; the pointers
    // stay valid as long as args does.
    for (std::string &a : args) {
        argv.push_back(&a[0]);
    }
    // The command returns 0 also when it refuses its input; the difference shows only in the
    // replies.
    EXPECT_EQ(0, TestNuviOmConfigGet(static_cast<int>(argv.size()), argv.empty() ? nullptr : argv.data(), nullptr,
                                     nullptr));
    std::lock_guard<std::mutex> lock(g_replyLock);
    return g_replies;
}

TEST_F(ConfigServer, DebugCommandNeverShowsAnEncryptedValue)
{
    InServer([&] {
        ASSERT_EQ(0u, Set("UI.THEME", "dark"));
        ConfigSshSendFn saved = g_dynLibSshSend;
        g_dynLibSshSend = CaptureReply;
        const std::string count = "Invalid input param count";
        const std::string param = "Invalid param, please check debug param";
        // Exactly two arguments are accepted. "0" asks for the current value and "1" for the
        // default, hence "dark" and "light" for the same item, and a name in lower case is found
        // as well. An encrypted item gives two replies, the refusal and an empty one.
        struct Case {
            std::vector<std::string> args;
            std::vector<std::string> want;
        } cases[] = {
            { {}, { count } },
            { { "0" }, { count } },
            { { "0", "UI.THEME", "x" }, { count } },
            { { "2", "UI.THEME" }, { param } },
            { { "00", "UI.THEME" }, { param } },
            { { "a", "UI.THEME" }, { param } },
            { { "0", "UI.THEME" }, { "dark" } },
            { { "1", "ui.theme" }, { "light" } },
            { { "0", "VIDEO.MODE.2" }, { "c" } },
            { { "0", "NO.SUCH" }, { "Invalid input item name, please check debug item name" } },
            { { "0", "DEVM.WIFI.AP.PASSWORD" }, { "View is not supported", "" } },
            { { "1", "DEVM.WIFI.AP.PASSWORD" }, { "View is not supported", "" } },
        };
        for (const Case &c : cases) {
            std::vector<std::string> got = Command(c.args);
            EXPECT_EQ(c.want, got) << (c.args.empty() ? "(none)" : c.args[0]) << " " << c.args.size();
            for (const std::string &r : got) {
                EXPECT_EQ(std::string::npos, r.find("secret"));
            }
        }
        g_dynLibSshSend = nullptr;
        EXPECT_TRUE(Command({ "0", "UI.THEME" }).empty()); // nothing to reply through
        g_dynLibSshSend = saved;
    });
}

// The service library as the boot loads it: no handler name of it is
// visible to the loader, and its own handlers serve the requests.
TEST_F(ConfigServer, ServiceLibraryKeepsItsHandlerNamesInside)
{
    const std::string lib = nuvi::testing::BuildLibDir();
    ExpectChildPasses([&] {
        Prepare();
        ASSERT_FALSE(HasFatalFailure());
        // The message library is loaded first and with global visibility, so its symbols can serve
        // the libraries loaded after it. RTLD_NOW makes an unresolved name fail right here and not
        // in the middle of the test.
        void *msg = dlopen((lib + "/libnuvi_os_msg.so").c_str(), RTLD_NOW | RTLD_GLOBAL);
        ASSERT_NE(nullptr, msg) << dlerror();
        const std::string serverPath = lib + "/libnuvi_om_config_server.so";
        void *server = dlopen(serverPath.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(nullptr, server) << dlerror();
        char serverReal[PATH_MAX];
        ASSERT_NE(nullptr, realpath(serverPath.c_str(), serverReal));

        for (const char *name : { "MsgInit", "NuviOmSshInit", "InitMsgBlock", "InitNotifyMsgBlock", "Notify",
                                  "GetModuleName", "Item2Index", "NuviOmMsgProcess", "MsgStrGet", "MsgCheckNull",
                                  "HeartBeatMsgHander", "NuviOmUpdateMsgProcess", "g_moduleInfo", "g_pMgr" }) {
            // A lookup through this handle also searches the libraries the server depends on.
            // Finding a name is therefore no failure yet; what counts is which file it comes from.
            void *sym = dlsym(server, name);
            if (sym == nullptr) {
                continue;
            }
            Dl_info info{};
            ASSERT_NE(0, dladdr(sym, &info)) << name;
            char real[PATH_MAX];
            // Both paths are resolved, so a symbolic link or a relative part cannot make the same
            // file look like two.
            ASSERT_NE(nullptr, realpath(info.dli_fname, real)) << name;
            EXPECT_STRNE(serverReal, real) << name << " is exported by the server";
        }
        // The message system's own MsgInit is the one the loader sees.
        EXPECT_EQ(dlsym(msg, "MsgInit"), dlsym(server, "MsgInit"));

        // Taken from the loaded library, because the test program has a NuviConfigTaskMain of its
        // own and calling that would not test the library's handlers.
        auto main = reinterpret_cast<void *(*)(void *)>(dlsym(server, "NuviConfigTaskMain"));
        ASSERT_NE(nullptr, main);
        std::thread([main] { main(nullptr); }).detach();
        WaitUp();
        ASSERT_FALSE(HasFatalFailure());
        // A registration (0x10001) handled by the server's own handler makes
        // the later notification reach the module.
        Module("AUDIO_MAIN", "audio", AudioNote);
        ASSERT_EQ(0u, NuviOmConfigWatch("UI.THEME", 8, "audio"));
        ASSERT_EQ(0u, Set("UI.THEME", "dark"));
        ASSERT_TRUE(WaitFor([] { return !NotesOf("AUDIO").empty(); }));
        EXPECT_EQ("dark", NotesOf("AUDIO")[0].value);
    });
}

} // namespace
