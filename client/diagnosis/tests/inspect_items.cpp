#include "inspect_items.h"

#include <dirent.h>
#include <string.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "nuvi_testing.h"
#include "om_inspect_client.h"
#include "om_inspect_server.h"

namespace diag_test {

namespace {

std::mutex g_lock;
ItemAnswer g_ultrasound;
ItemAnswer g_multicast;
std::atomic<int> g_ultrasoundRequests{0};

// "running" makes the server wait for a later result, which never comes
// (the items are registered without a time-out).
u32 Answer(const ItemAnswer &a, tagNuviOmInspectionResult *r)
{
    if (a.mode == ItemAnswer::kNever) {
        strcpy(r->state, "running");
        return 0;
    }
    strcpy(r->state, "success");
    strncpy(r->text, a.text.c_str(), sizeof(r->text) - 1);
    return 0;
}

u32 UltrasoundHandler(const char *, u32, tagNuviOmInspectionResult *r)
{
    ++g_ultrasoundRequests;
    std::lock_guard<std::mutex> hold(g_lock);
    return Answer(g_ultrasound, r);
}

u32 MulticastHandler(const char *, u32, tagNuviOmInspectionResult *r)
{
    std::lock_guard<std::mutex> hold(g_lock);
    return Answer(g_multicast, r);
}

bool Register(const char *name, NuviOmInspectHandler handler)
{
    NuviOmInspectItem item{};
    strcpy(item.name, name);
    item.handler = handler;
    item.timeout = 0;
    return NuviOmInspectRegHandler(&item, 1) == 0u;
}

}  // namespace

bool StartInspection()
{
    static const bool up = [] {
        std::thread([] { NuviInspectTaskMain(nullptr); }).detach();
        if (!nuvi::testing::WaitFor([] { return NuviOmInspectGetServerState("probe", 6) == INSPECT_STATE_IDLE; })) {
            return false;
        }
        return NuviOmInspectClientInit("diagtest") == 0u && Register("aud_ultraSoundHighFreExist_ft", UltrasoundHandler) &&
               Register("dp_client_multicast_detect_ft", MulticastHandler);
    }();
    return up;
}

void SetUltrasoundAnswer(const ItemAnswer &answer)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_ultrasound = answer;
}

void SetMulticastAnswer(const ItemAnswer &answer)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_multicast = answer;
}

bool ReleaseUltrasound()
{
    tagNuviOmInspectionResult r{};
    strcpy(r.name, "aud_ultraSoundHighFreExist_ft");
    strcpy(r.state, "success");
    strcpy(r.text, "released");
    return NuviOmInspectSendResult(&r) == 0u;
}

int UltrasoundRequests()
{
    return g_ultrasoundRequests;
}

int ThreadCount()
{
    int n = 0;
    DIR *dir = opendir("/proc/self/task");
    if (dir == nullptr) {
        return -1;
    }
    while (dirent *e = readdir(dir)) {
        if (e->d_name[0] != '.') {
            ++n;
        }
    }
    closedir(dir);
    return n;
}

int ThreadsNamed(const std::string &prefix)
{
    int n = 0;
    DIR *dir = opendir("/proc/self/task");
    if (dir == nullptr) {
        return -1;
    }
    while (dirent *e = readdir(dir)) {
        if (e->d_name[0] == '.') {
            continue;
        }
        const std::string comm =
            nuvi::testing::ReadFile(std::string("/proc/self/task/") + e->d_name + "/comm");
        if (comm.compare(0, prefix.size(), prefix) == 0) {
            ++n;
        }
    }
    closedir(dir);
    return n;
}

}  // namespace diag_test
