/*
 * A small RTP channel module for the video stream tests: media 0x3000000
 * whose controls implement RtpInterface and tell the test's hook of every
 * call a stream makes on them ("create", "direction 1", "queue 0x5101",
 * "connect 0x5101,0x77 peer 0x2020000", "start", "activate 0x5101 1", ...).
 * The test switches failures on with test_rtp_set.
 */
#include <stdio.h>

#include <atomic>
#include <new>
#include <string>
#include <vector>

#include "media.h"
#include "media_control.h"
#include "media_module_interfaces.h"
#include "media_modules.h"
#include "media_parameters.h"

typedef void (*TestRtpHook)(unsigned controlId, const char* event);

namespace {

const int kRtpChannel = 0x3000000;
const unsigned kBufferPool = 0x77;
const unsigned kFirstQueue = 0x5100;
const int kSlots = 4;

std::atomic<TestRtpHook> g_hook{nullptr};
std::atomic<int> g_createFails{0};
std::atomic<int> g_queueFails{0};
std::atomic<int> g_startFails{0};
std::atomic<int> g_noInterface{0};
std::atomic<int> g_iframeResult{0};
std::atomic<unsigned> g_queues{kFirstQueue};

void Tell(unsigned controlId, const std::string& event)
{
    TestRtpHook hook = g_hook.load();
    if (hook != nullptr) {
        hook(controlId, event.c_str());
    }
}

std::string Hex(unsigned value)
{
    char text[16];
    snprintf(text, sizeof(text), "%#x", value);
    return text;
}

class TestRtpControl : public MediaControl, public RtpInterface {
public:
    explicit TestRtpControl(ZOriza& owner) : MediaControl(owner, kSlots) {}

    MediaInterface::AsInterface* Interfaces() override
    {
        return g_noInterface.load() != 0 ? nullptr : static_cast<RtpInterface*>(this);
    }
    int OnCreate() override
    {
        if (g_createFails.load() != 0) {
            return -1;
        }
        SetStatus(CREATED);
        Tell(GetControlId(), "create");
        return 0;
    }
    void OnDestroy() override { Tell(GetControlId(), "destroy"); }
    void OnStart(MediaStream*) override
    {
        if (g_startFails.load() != 0) {
            Tell(GetControlId(), "start refused");
            return;
        }
        SetStatus(RUNNING);
        Tell(GetControlId(), "start");
    }
    void OnStop(MediaStream*) override
    {
        SetStatus(STOPPED);
        Tell(GetControlId(), "stop");
    }
    void SetParam(Parameters&) override {}
    int CreateQueue(unsigned& queueId) override
    {
        if (g_queueFails.load() != 0) {
            Tell(GetControlId(), "queue refused");
            return -1;
        }
        queueId = ++g_queues;
        Tell(GetControlId(), "queue " + Hex(queueId));
        return 0;
    }
    void DestoryQueue(unsigned queueId) override { Tell(GetControlId(), "destroy queue " + Hex(queueId)); }
    void ActivateQueue(unsigned queueId, bool active) override
    {
        Tell(GetControlId(), "activate " + Hex(queueId) + (active ? " 1" : " 0"));
    }
    void ConnectQueue(std::vector<unsigned>& queues, MediaControl& peer) override
    {
        std::string ids;
        for (unsigned id : queues) {
            ids += (ids.empty() ? "" : ",") + Hex(id);
        }
        Tell(GetControlId(), "connect " + ids + " peer " + Hex(static_cast<unsigned>(peer.MediaType())));
    }

    void SetDirection(RtpParameters::Dir direction) override
    {
        Tell(GetControlId(), "direction " + std::to_string(static_cast<int>(direction)));
    }
    void SetChannType(RtpParameters::ChannelType type) override
    {
        Tell(GetControlId(), "type " + std::to_string(static_cast<int>(type)));
    }
    int RequestIframe() override
    {
        Tell(GetControlId(), "iframe request");
        return g_iframeResult.load();
    }
    unsigned GetBufferPool() override { return kBufferPool; }
};

class TestRtpMedia : public Media {
public:
    TestRtpMedia() : Media(kRtpChannel, "StreamVideoTestRtp") {}
    MediaControl* CreateControl(unsigned) override { return new (std::nothrow) TestRtpControl(*this); }
    void DestoryControl(MediaControl& control) override { delete &control; }
};

} // namespace

/* Test settings: "create_fails", "queue_fails", "start_fails", "no_interface",
 * "iframe_result"; anything else resets them all. */
extern "C" NUVI_API void test_rtp_set(const char* key, int value)
{
    const std::string name = key == nullptr ? "" : key;
    if (name == "create_fails") {
        g_createFails = value;
    } else if (name == "queue_fails") {
        g_queueFails = value;
    } else if (name == "start_fails") {
        g_startFails = value;
    } else if (name == "no_interface") {
        g_noInterface = value;
    } else if (name == "iframe_result") {
        g_iframeResult = value;
    } else {
        g_createFails = g_queueFails = g_startFails = g_noInterface = g_iframeResult = 0;
    }
}

extern "C" NUVI_API void test_rtp_hook(TestRtpHook hook) { g_hook = hook; }

extern "C" NUVI_API int nuvi_mediacontrol_module_query(const char*, ModuleInterface::ModuleInf* info)
{
    if (info == nullptr) {
        return -1;
    }
    info->types.push_back(kRtpChannel);
    return 0;
}

extern "C" NUVI_API int nuvi_mediacontrol_module_load(ModuleInterface::LoadInf* load)
{
    TestRtpMedia* media = new (std::nothrow) TestRtpMedia();
    if (load == nullptr || media == nullptr) {
        delete media;
        return -1;
    }
    Media::RegisterMedia(*media, Parameters());
    load->types.push_back(kRtpChannel);
    return 0;
}

extern "C" NUVI_API void nuvi_mediacontrol_module_unload(int id)
{
    Media* media = Media::GetRegisterMedia(id);
    if (media != nullptr) {
        media->Shutdown();
    }
}
