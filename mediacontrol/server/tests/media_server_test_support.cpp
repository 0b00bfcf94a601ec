// Shared pieces of the server tests (see the header).
#include "media_server_test_support.h"

#include <dlfcn.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "media_logger.h"
#include "media_stream.h"
#include "media_sync_callback.h"
#include "media_server_internal.h"
#include "nuvi_testing_services.h"

namespace srvtest {

namespace {

// Runs test bodies in forked children that have the server task up, and gives them ways to talk to
// it and see what it did. A child prepares its folders, installs the log sink, starts the message
// system, waits for the task's registration line, optionally initialises the server with modules,
// clears the log and then runs the body. What the server does comes back as sync replies, as log
// lines in g_lines or as broadcast events in g_events. Other threads fill both vectors, so each
// has its own mutex, which must not be held while waiting for more input.
std::mutex g_logMutex;
std::vector<std::string> g_lines; // guarded by g_logMutex

// Stores "function: text" and drops the level and the other arguments, so a search can match on
// the function name as well as on the message.
void Record(MediaLogger::Level, const char* function, const char*, int, const char* text)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_lines.push_back(std::string(function) + ": " + text);
}

} // namespace

// Must run before MediaSrvMsgInit: the children wait for the registration line, which would be
// lost if it were logged before the sink was in place.
void LogStart() { MediaLogger::LogInit(Record); }

void LogClear()
{
    /* The dispatcher may still log after its handler has answered: let the
     * dispatch in hand end first (the count is odd while one runs). */
    (void)nuvi::testing::WaitFor([] { return MediaSrvMsgCount() % 2 == 0; }, std::chrono::seconds(2));
    // Taken only after the wait: Record needs the same mutex, so holding it earlier would block a
    // dispatcher that is still logging and keep the count odd. If the two seconds run out, the
    // lines are cleared anyway.
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_lines.clear();
}

// Looks at the lines present now, without waiting; the text must lie within a single line. To
// check that a line is absent, first make sure the work that could log it has finished.
bool LogHas(const std::string& text)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    for (const auto& line : g_lines) {
        if (line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

bool WaitLog(const std::string& text)
{
    // LogHas locks for one scan at a time, so Record can add lines between polls.
    return nuvi::testing::WaitFor([&] { return LogHas(text); });
}

std::string LogDump()
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    std::string all;
    for (const auto& line : g_lines) {
        all += line + "\n";
    }
    return all;
}

// Copies the names with their terminators but keeps the caller's data pointer, so the buffer must
// stay alive at least until the send returns.
TagMsgBlock ServerBlock(uint32_t id, const void* data, uint32_t length)
{
    TagMsgBlock block;
    // Zeroes the fields not set below, such as pid, which a test may then fill in itself.
    memset(&block, 0, sizeof(block));
    memcpy(block.recvProcName, MEDIA_SRV_PROC_NAME, sizeof(MEDIA_SRV_PROC_NAME));
    memcpy(block.recvTaskName, MEDIA_SRV_TASK_NAME, sizeof(MEDIA_SRV_TASK_NAME));
    block.msgId = id;
    block.data = const_cast<void*>(data);
    block.dataLen = length;
    return block;
}

// Reports the send status and the presence of an answer separately, so a test can tell an empty
// answer from none at all.
Reply SendSync(uint32_t id, const void* data, uint32_t length, uint32_t timeoutMs)
{
    TagMsgBlock block = ServerBlock(id, data, length);
    TagMsgBlock* response = nullptr;
    Reply reply;
    reply.status = OsMsgSynSend(&block, &response, timeoutMs);
    if (response != nullptr) {
        reply.answered = true;
        if (response->data != nullptr && response->dataLen != 0) {
            // Copies by length, so zero bytes inside the answer survive; this has to happen before
            // the response is freed.
            reply.payload.assign(static_cast<const char*>(response->data), response->dataLen);
        }
        (void)OsMsgSynRespFree(response);
    }
    return reply;
}

// The result covers the send alone; what the server made of the message has to be read from the
// log or the last message id.
uint32_t SendAsync(uint32_t id, const void* data, uint32_t length)
{
    TagMsgBlock block = ServerBlock(id, data, length);
    return OsMsgAsynSend(&block);
}

void ServerTest::InChild(const std::function<void()>& body, bool initialise)
{
    nuvi::testing::ExpectChildPasses([&] {
        // SIGALRM ends the process by default, so a child that hangs dies after 120 seconds
        // instead of stalling the whole run.
        alarm(120);
        std::string error;
        ASSERT_TRUE(nuvi::testing::PrepareServiceRoots(tmp, MEDIA_SRV_PROC_NAME, nullptr, &error)) << error;
        if (initialise) {
            // One module that is not there: bring-up completes without modules.
            std::filesystem::create_directories(tmp.file("cfg/mediacontrol/library"));
            nuvi::testing::WriteFile(tmp.file("cfg/mediacontrol/library/library.xml"),
                                     "<libs><lib>libnuvi_mediacontrol_absent</lib></libs>");
        }
        LogStart();
        ASSERT_EQ(0u, MediaSrvMsgInit());
        // Holds back the steps that follow until the task is registered and can receive requests.
        ASSERT_TRUE(WaitLog("task:MediaCtlSrvTask reg succeed!")) << LogDump();
        if (initialise) {
            ASSERT_EQ(0u, MediaInitialize("./"));
            ASSERT_TRUE(IsInitialized());
        }
        // Drops the start-up lines, so the body's log checks cannot be met by them.
        LogClear();
        body();
    });
}

void OnTask(const std::function<void()>& fn)
{
    SyncCallback callback;
    callback.SetCallback([fn] { fn(); });
    // A failed ASSERT returns from this function only; the caller's body goes on unless it checks
    // for a fatal failure.
    ASSERT_EQ(SYNC_CALLBACK_RAN, callback.Run());
}

// A forked child with the server up and the modules of libs loaded through
// the library list; ready checks what the modules must have made.
static void ModuleChild(nuvi::testing::TempDir& tmp, const std::vector<std::string>& libs,
                        const std::function<void()>& ready, const std::function<void()>& body,
                        const std::function<void()>& before = {})
{
    nuvi::testing::ExpectChildPasses([&] {
        alarm(120);
        std::string error;
        ASSERT_TRUE(nuvi::testing::PrepareServiceRoots(tmp, MEDIA_SRV_PROC_NAME, nullptr, &error)) << error;
        std::filesystem::create_directories(tmp.file("cfg/mediacontrol/library"));
        // Keeps the order of libs: {"a", "b"} gives <libs><lib>a</lib><lib>b</lib></libs>.
        std::string list = "<libs>";
        for (const std::string& lib : libs) {
            list += "<lib>" + lib + "</lib>";
        }
        nuvi::testing::WriteFile(tmp.file("cfg/mediacontrol/library/library.xml"), list + "</libs>");
        LogStart();
        ASSERT_EQ(0u, MediaSrvMsgInit());
        ASSERT_TRUE(WaitLog("task:MediaCtlSrvTask reg succeed!")) << LogDump();
        // The hook runs after the task is registered and before MediaInitialize loads the modules;
        // an empty function is skipped.
        if (before) {
            before();
            // An ASSERT inside before leaves just that function, so the failure is looked up here
            // to stop the child.
            if (::testing::Test::HasFatalFailure()) {
                return;
            }
        }
        ASSERT_EQ(0u, MediaInitialize("./"));
        ASSERT_TRUE(IsInitialized());
        ready();
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
        LogClear();
        body();
    });
}

void StreamServerTest::InChild(const std::function<void()>& body)
{
    // Finding this group shows that the module really loaded and registered its streams, which a
    // successful MediaInitialize does not prove by itself.
    ModuleChild(
        tmp, {"libnuvi_mcsrv_stream"},
        [] { ASSERT_NE(nullptr, MediaStreamGroup::GetGroup(0x4010000)) << LogDump(); }, // VIDEO_ENC
        body);
}

void DeviceServerTest::InChild(const std::function<void()>& body, const std::vector<std::string>& libs)
{
    ModuleChild(
        tmp, libs, [] { ASSERT_NE(nullptr, ZOriza::GetMedia(0x10e0000)) << LogDump(); }, // the microphones
        body);
}

void ModuleServerTest::InChild(const std::vector<std::string>& libs, const std::function<void()>& before,
                               const std::function<void()>& body)
{
    // Passes an empty ready check, so a test that depends on a module must confirm its presence
    // itself.
    ModuleChild(tmp, libs, [] {}, body, before);
}

void* ModuleEntry(const char* library, const char* entry)
{
    std::string path = MediaLibraryFolder() + "/" + library + ".so";
    // RTLD_NOLOAD yields a handle only if the library is already in the process, so this cannot
    // hide a failed load by loading the module now. It still adds a reference, which the dlclose
    // below gives back.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(nullptr, handle) << "module not loaded: " << path;
    if (handle == nullptr) {
        return nullptr;
    }
    void* function = dlsym(handle, entry);
    dlclose(handle); // the server's own handle keeps the module loaded
    EXPECT_NE(nullptr, function) << entry;
    return function;
}

void DeviceTestSet(const char* name, unsigned value)
{
    auto set = reinterpret_cast<DeviceTestSetFunc>(ModuleEntry("libnuvi_mcsrv_device", DEVICE_TEST_SET_ENTRY));
    // On null, ModuleEntry has already recorded the failure and the setting is skipped.
    if (set != nullptr) {
        set(name, value);
    }
}

ClientLibrary::ClientLibrary()
{
    Dl_info info;
    // Any address inside the wanted library would do: dladdr maps it to the file that contains it,
    // and the client is looked for in the same folder.
    void* anchor = reinterpret_cast<void*>(&MediaStreamGroup::GetGroup);
    if (dladdr(anchor, &info) != 0 && info.dli_fname != nullptr) {
        std::string folder = std::filesystem::path(info.dli_fname).parent_path().string();
        // RTLD_LOCAL keeps the client's symbols from resolving references in libraries loaded
        // later. If the open fails, handle_ stays null and Get returns null.
        handle_ = dlopen((folder + "/libnuvi_mediacontrol_client.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    }
}

// Function pointers obtained through Get must not be used after this, as the library may be
// unloaded.
ClientLibrary::~ClientLibrary()
{
    if (handle_ != nullptr) {
        dlclose(handle_);
    }
}

namespace {

// An array rather than a pointer, so that sizeof in StartWatcher covers the whole name and its
// terminator.
const char kWatchTask[] = "mcSrvWatch";
const NuvzOrizaEvent kMarker = NUVI_MEDIA_EVT_SCREENSHOT_STATUS; // never sent by the server itself

std::mutex g_watchMutex;
std::vector<std::string> g_events; // payloads received, guarded by g_watchMutex

// Runs on the thread started by StartWatcher. A block without data is stored as an empty string,
// so its arrival still counts.
uint32_t WatchHandler(TagMsgBlock* block)
{
    if (block->msgId == MEDIA_SRV_EVENT_MSG) {
        std::lock_guard<std::mutex> lock(g_watchMutex);
        g_events.emplace_back(static_cast<const char*>(block->data), block->data != nullptr ? block->dataLen : 0);
    }
    return 0;
}

} // namespace

// The value's four bytes in the machine's own order; on a little-endian CPU, Word(1) is 01 00 00
// 00.
std::string Word(uint32_t value) { return std::string(reinterpret_cast<const char*>(&value), sizeof(value)); }

std::string Header(NuvzOrizaEvent event, uint32_t length) { return Word(static_cast<uint32_t>(event)) + Word(length); }

void StartWatcher()
{
    // The task has to exist before the thread runs it by name and before the subscription names it
    // as receiver. The thread is detached and lives until the child exits.
    ASSERT_EQ(OS_MSG_OK, OsMsgRegTask(kWatchTask, 0, WatchHandler));
    std::thread([] { (void)OsMsgTaskRoutineByName(kWatchTask); }).detach();
    OsMsgSubscribeEntry entry;
    memset(&entry, 0, sizeof(entry));
    entry.eventId = MEDIA_SRV_EVENT_MSG;
    memcpy(entry.procName, MEDIA_SRV_PROC_NAME, sizeof(MEDIA_SRV_PROC_NAME));
    memcpy(entry.taskName, MEDIA_SRV_TASK_NAME, sizeof(MEDIA_SRV_TASK_NAME));
    memcpy(entry.recvTaskName, kWatchTask, sizeof(kWatchTask));
    ASSERT_EQ(OS_MSG_OK, OsMsgSubscribeEvent(&entry, 1));
}

std::vector<std::string> Collect(const std::function<void()>& action)
{
    {
        // The inner block frees the mutex before action runs; otherwise WatchHandler could not
        // store what the action causes.
        std::lock_guard<std::mutex> lock(g_watchMutex);
        g_events.clear();
    }
    action();
    MediaSrvNotifySubscriber(kMarker, nullptr, 0);
    const std::string marker = Header(kMarker, 0);
    bool arrived = nuvi::testing::WaitFor([&] {
        std::lock_guard<std::mutex> lock(g_watchMutex);
        // The marker is sent last, so seeing it at the end means the earlier events are in. It is
        // the 8-byte header alone, as its length is 0.
        return !g_events.empty() && g_events.back() == marker;
    });
    EXPECT_TRUE(arrived) << "marker event not received";
    std::lock_guard<std::mutex> lock(g_watchMutex);
    std::vector<std::string> before = g_events;
    if (!before.empty()) {
        before.pop_back();
    }
    return before;
}

} // namespace srvtest
