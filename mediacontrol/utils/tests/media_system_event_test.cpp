// Tests of the system events and device-management hooks. Events are
// delivered through the device-management client's own dispatch to its
// callback list (NotifyCallBackProcess), from a thread standing in for the
// client's; listeners run on the server task stand-in. The set-up flag is
// process-wide and one-way, so every test runs in a child of its own.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media_services_support.h"
#include "media_system_event.h"
#include "nuvi_testing.h"
#include "om_devm_client.h"

namespace {

using mc_test::Count;
using mc_test::LogText;
using mc_test::Server;
using mc_test::StageRoot;
using mc_test::StartServices;
using nuvi::testing::ExpectChildPasses;
using nuvi::testing::TempDir;

// Events no one else sends in these tests (the client itself reports
// address changes as event 113).
const uint32_t kEventA = 40;
const uint32_t kEventB = 41;
const uint32_t kEventNobody = 42;

// Delivers one event as the client does, from a thread of its own.
void Deliver(uint32_t event, void *data = nullptr)
{
    std::thread([&] { NotifyCallBackProcess(event, 7, 8, data); }).join();
}

uint16_t StartSystemEvents(const TempDir &tmp)
{
    uint16_t logId = StartServices(tmp, false);
    EXPECT_EQ(0u, MediaSystemEventInit("MediaCtlSrvPro", 0, logId));
    return logId;
}

class RecordingListener : public SystemEventListener {
public:
    struct Call {
        std::string name;
        uint32_t event;
        void *data;
        std::thread::id thread;
    };

    RecordingListener(const std::string &name, std::vector<Call> &calls, std::mutex &lock)
        : name_(name), calls_(calls), lock_(lock)
    {
    }
    void OnSystemEvent(uint32_t event, void *data) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        calls_.push_back({ name_, event, data, std::this_thread::get_id() });
    }

private:
    const std::string name_;
    std::vector<Call> &calls_;
    std::mutex &lock_;
};

TEST(MediaSystemEventTest, ForwardersRefuseUntilDeviceManagementIsSetUp)
{
    TempDir tmp;
    StageRoot(tmp);
    ExpectChildPasses([&] {
        uint16_t logId = StartSystemEvents(tmp);
        char package[32] = "unchanged";
        auto callAll = [&package] {
            return std::vector<uint32_t>{ MediaDevmLowPwrGetWakeLockPkgName(package), MediaDevmLowPwrAddKeyEvent(),
                                          MediaDevmLowPwrWakeup(), MediaDevmLowPwrGetCurState(nullptr),
                                          MediaDevmLcdSetMonitorParam(1, 2) };
        };
        EXPECT_EQ(std::vector<uint32_t>(5, MEDIA_DEVM_NOT_SETUP), callAll());

        Deliver(MEDIA_DEVM_EVENT_SETUP);  // nobody subscribed: the flag is set all the same
        EXPECT_EQ(std::vector<uint32_t>(5, 0u), callAll());
        EXPECT_STREQ("unchanged", package);

        std::string log = LogText(tmp, logId);
        EXPECT_EQ(5u, Count(log, "MediaDevmGetIsSetUp is not true!")) << log;
        EXPECT_EQ(1u, Count(log, "MediaDevmSetIsSetUp setup:1.")) << log;
        EXPECT_EQ(6u, Count(log, "SystemEventListener")) << log;
    });
}

TEST(MediaSystemEventTest, ListenersAreToldOnTheServerTaskInSubscriptionOrder)
{
    TempDir tmp;
    StageRoot(tmp);
    ExpectChildPasses([&] {
        StartSystemEvents(tmp);
        std::mutex lock;
        std::vector<RecordingListener::Call> calls;
        RecordingListener a("a", calls, lock);
        RecordingListener b("b", calls, lock);
        RecordingListener c("c", calls, lock);
        MediaSubscribeSystemEvent(kEventA, b);
        MediaSubscribeSystemEvent(kEventA, a);
        MediaSubscribeSystemEvent(kEventA, b);  // once only
        MediaSubscribeSystemEvent(kEventB, c);
        MediaSubscribeSystemEvent(MEDIA_DEVM_EVENT_SETUP, c);
        int data = 0;

        Deliver(kEventA, &data);
        Deliver(kEventNobody, &data);
        Deliver(kEventB);
        Deliver(MEDIA_DEVM_EVENT_SETUP, &data);

        std::lock_guard<std::mutex> guard(lock);
        ASSERT_EQ(4u, calls.size());
        const std::vector<std::pair<std::string, uint32_t>> expected = {
            { "b", kEventA }, { "a", kEventA }, { "c", kEventB }, { "c", MEDIA_DEVM_EVENT_SETUP }
        };
        for (size_t i = 0; i < calls.size(); i++) {
            EXPECT_EQ(expected[i].first, calls[i].name) << i;
            EXPECT_EQ(expected[i].second, calls[i].event) << i;
            EXPECT_EQ(Server().Id(), calls[i].thread) << i;
        }
        EXPECT_EQ(&data, calls[0].data);
        EXPECT_EQ(&data, calls[1].data);
        EXPECT_EQ(nullptr, calls[2].data);
    });
}

TEST(MediaSystemEventTest, ALeftOrDestroyedListenerIsToldNothing)
{
    TempDir tmp;
    StageRoot(tmp);
    ExpectChildPasses([&] {
        StartSystemEvents(tmp);
        std::mutex lock;
        std::vector<RecordingListener::Call> calls;
        RecordingListener a("a", calls, lock);
        RecordingListener stays("stays", calls, lock);
        MediaSubscribeSystemEvent(kEventA, a);
        MediaSubscribeSystemEvent(kEventB, a);
        MediaSubscribeSystemEvent(kEventB, stays);
        {
            RecordingListener gone("gone", calls, lock);
            MediaSubscribeSystemEvent(kEventA, gone);
            MediaSubscribeSystemEvent(kEventNobody, gone);
        }
        MediaUnsubscribeSystemEvent(a);

        Deliver(kEventA);
        Deliver(kEventB);
        Deliver(kEventNobody);

        std::lock_guard<std::mutex> guard(lock);
        ASSERT_EQ(1u, calls.size());
        EXPECT_EQ("stays", calls[0].name);
    });
}

}  // namespace
