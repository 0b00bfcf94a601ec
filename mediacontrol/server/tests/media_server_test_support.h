// Shared pieces of the server tests: fixtures that run each case in a
// forked child whose message system is "MediaCtlSrvPro" with the server task
// started (and, for streams, the stream test module loaded), a recording log
// sink, senders of requests to the task and a way to run code on it.
#ifndef MEDIA_SERVER_TEST_SUPPORT_H
#define MEDIA_SERVER_TEST_SUPPORT_H

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/modules/device_test_module.h"
#include "media_server_internal.h"
#include "nuvi_testing.h"

namespace srvtest {

// Lines logged through MediaLogger in this process since the last Clear.
void LogStart();
void LogClear();
bool LogHas(const std::string& text);
// Waits (bounded) until a line containing text was logged.
bool WaitLog(const std::string& text);
std::string LogDump();

// The answer to a synchronous request.
struct Reply {
    uint32_t status = 0xFFFFFFFFu; // OsMsgSynSend's result
    bool answered = false;
    std::string payload;
};

// A block addressed to the server task.
TagMsgBlock ServerBlock(uint32_t id, const void* data, uint32_t length);
Reply SendSync(uint32_t id, const void* data, uint32_t length, uint32_t timeoutMs = MEDIA_SRV_SYNC_CALL_WAIT_MS);
uint32_t SendAsync(uint32_t id, const void* data, uint32_t length);

class ServerTest : public ::testing::Test {
protected:
    nuvi::testing::TempDir tmp;

    // Runs body in a forked child with the message system, the log sink and
    // the server task; initialise: also bring the server up (no modules).
    void InChild(const std::function<void()>& body, bool initialise);
};

// Runs fn on the server task (through SyncCallback), where streams live.
void OnTask(const std::function<void()>& fn);

class StreamServerTest : public ::testing::Test {
protected:
    nuvi::testing::TempDir tmp;

    // A forked child with the server up and the stream test module
    // (libnuvi_mcsrv_stream) loaded.
    void InChild(const std::function<void()>& body);
};

// A forked child with the server up and the device test module
// (libnuvi_mcsrv_device) loaded; libs lists the modules to load, in order
// (the stream test module may come first: its media then stay its own).
class DeviceServerTest : public ::testing::Test {
protected:
    nuvi::testing::TempDir tmp;

    void InChild(const std::function<void()>& body,
                 const std::vector<std::string>& libs = {"libnuvi_mcsrv_device"});
};

// A forked child with the server up and the modules of libs loaded through
// its library list; before runs once the message system is up, ahead of
// the loading (to start what the modules talk to at load).
class ModuleServerTest : public ::testing::Test {
protected:
    nuvi::testing::TempDir tmp;

    void InChild(const std::vector<std::string>& libs, const std::function<void()>& before,
                 const std::function<void()>& body);
};

// An exported function of a loaded module (library name without ".so"), or
// null with a failure added.
void* ModuleEntry(const char* library, const char* entry);

// Sets a named setting of the loaded device test module (see
// modules/device_test_module.h).
void DeviceTestSet(const char* name, unsigned value);

// Events the server task broadcasts, as a task of this process subscribed
// to them receives them (the client's notification task subscribes alike).
std::string Word(uint32_t value);
// An event buffer's head: the event and the length that follows.
std::string Header(NuvzOrizaEvent event, uint32_t length);
// Registers and runs the watching task and subscribes it.
void StartWatcher();
// Runs action, then sends a marker event and waits for it: everything the
// action sent has arrived by then. Returns what arrived before the marker.
std::vector<std::string> Collect(const std::function<void()>& action);

// The client library, opened beside the server's libraries so that a test
// calls the server the way a client does (the test program holds the
// server's sources, so it cannot link the client).
class ClientLibrary {
public:
    ClientLibrary();
    ~ClientLibrary();
    ClientLibrary(const ClientLibrary&) = delete;
    ClientLibrary& operator=(const ClientLibrary&) = delete;

    // The function name, or null (dlerror() says why).
    template <typename F> F* Get(const char* name) const
    {
        return handle_ != nullptr ? reinterpret_cast<F*>(dlsym(handle_, name)) : nullptr;
    }

private:
    void* handle_ = nullptr;
};

} // namespace srvtest

#endif // MEDIA_SERVER_TEST_SUPPORT_H
