// The input choice rules: plug, resolution, user policy and the candidate
// order, on port records the test owns.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device_test_support.h"
#include "media_device_in.h"
#include "media_module_interfaces.h"

namespace {

using device_test::AllLogs;
using device_test::ClearLog;
using device_test::Logged;

// A port of a device type with its video port, link state and stream type.
std::unique_ptr<PortInfo> Port(unsigned type, unsigned videoPort, unsigned link, unsigned stream = 0)
{
    std::unique_ptr<PortInfo> port(new PortInfo(type | (videoPort << 8)));
    port->UpdateDeviceInfo("{\"videoPort\":" + std::to_string(videoPort) + ",\"linkState\":" + std::to_string(link) +
                           ",\"streamType\":" + std::to_string(stream) + "}");
    return port;
}

unsigned VideoPortOf(const PortInfo* port) { return port == nullptr ? 0xFFFFFFFFu : port->GetVideoPort(); }

TEST(DeviceInPolicy, WaitingForResolutionChoosesAPlugOnlyWhenItsSignalArrives)
{
    ClearLog();
    MediaDeviceInPolicy policy(MediaDeviceInPolicy::NO_PREFERENCE);
    auto current = Port(DEVICE_HDMI_IN, 1, 1);
    auto plugged = Port(DEVICE_HDMI_IN, 2, 1);
    policy.ForceUpdate(*current);
    policy.OnUserPolicyChange(254);
    ASSERT_TRUE(policy.IsAutoPolicy());
    policy.OnPlugin(*plugged);
    EXPECT_EQ(current.get(), policy.GetCurChoice());
    EXPECT_EQ(plugged->GetDeviceId(), policy.GetWaitResolutionDevice());
    EXPECT_EQ(1u, Logged("plugin device " + device_test::Hex(plugged->GetDeviceId()) + " wait for resolution"))
        << AllLogs();

    plugged->SetLinkState(PortInfo::LinkState(6));
    policy.OnResolution(*plugged);
    EXPECT_EQ(current.get(), policy.GetCurChoice());
    plugged->SetLinkState(PortInfo::LinkState(1));
    policy.OnResolution(*current); // not the awaited port
    EXPECT_EQ(current.get(), policy.GetCurChoice());
    policy.OnResolution(*plugged);
    EXPECT_EQ(plugged.get(), policy.GetCurChoice());
    EXPECT_EQ(0u, policy.GetWaitResolutionDevice());
}

TEST(DeviceInPolicy, APlugUnderAutomaticPolicyFollowsThePolicyType)
{
    const struct {
        MediaDeviceInPolicy::PolicyType type;
        bool chosen;
    } cases[] = {
        {MediaDeviceInPolicy::NO_PREFERENCE, true},
        {MediaDeviceInPolicy::MAIN_PREFERRED, true},
        {MediaDeviceInPolicy::AUX_PREFERRED, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        MediaDeviceInPolicy policy(c.type);
        auto current = Port(DEVICE_HDMI_IN, 1, 1);
        auto plugged = Port(DEVICE_HDMI_IN, 2, 1);
        policy.ForceUpdate(*current);
        policy.OnPlugin(*plugged);
        EXPECT_EQ(c.chosen ? plugged.get() : current.get(), policy.GetCurChoice());
    }
}

TEST(DeviceInPolicy, APlugWithoutChoiceOrUnderAUserChoiceChangesNothing)
{
    ClearLog();
    MediaDeviceInPolicy policy(MediaDeviceInPolicy::NO_PREFERENCE);
    auto plugged = Port(DEVICE_HDMI_IN, 2, 1);
    policy.OnPlugin(*plugged);
    EXPECT_EQ(nullptr, policy.GetCurChoice());
    EXPECT_EQ(1u, Logged("PLUGIN m_curChoice is nullptr")) << AllLogs();

    auto current = Port(DEVICE_HDMI_IN, 1, 1);
    policy.AddCandidateDevice(*current);
    policy.OnUserPolicyChange(1); // the user chose port 1
    EXPECT_FALSE(policy.IsAutoPolicy());
    policy.OnPlugin(*plugged);
    EXPECT_EQ(current.get(), policy.GetCurChoice());
}

TEST(DeviceInPolicy, ALinkedPriorityDeviceWinsEveryPlug)
{
    MediaDeviceInPolicy policy(MediaDeviceInPolicy::NO_PREFERENCE);
    auto current = Port(DEVICE_HDMI_IN, 1, 1);
    auto priority = Port(DEVICE_HDMI_IN, 3, 0);
    auto plugged = Port(DEVICE_HDMI_IN, 2, 1);
    policy.ForceUpdate(*current);
    policy.SetPriorityDevice(*priority);
    policy.OnPlugin(*plugged); // the priority port is down: the plug wins
    EXPECT_EQ(plugged.get(), policy.GetCurChoice());
    priority->SetLinkState(PortInfo::LinkState(1));
    policy.OnPlugin(*current);
    EXPECT_EQ(priority.get(), policy.GetCurChoice());
}

TEST(DeviceInPolicy, CandidatesAreUniqueByDeviceId)
{
    MediaDeviceInPolicy policy(MediaDeviceInPolicy::NO_PREFERENCE);
    auto a = Port(DEVICE_HDMI_IN, 1, 1);
    auto sameId = Port(DEVICE_HDMI_IN, 1, 0);
    auto b = Port(DEVICE_HDMI_IN, 2, 1);
    policy.AddCandidateDevice(*a);
    policy.AddCandidateDevice(*sameId);
    policy.AddCandidateDevice(*b);
    EXPECT_EQ((std::vector<PortInfo*>{a.get(), b.get()}), policy.GetCandidates());
    policy.DelCandidataDevice(*sameId);
    EXPECT_EQ((std::vector<PortInfo*>{b.get()}), policy.GetCandidates());
}

TEST(DeviceInPolicy, TheCandidateOrderDecidesTheForcedChoice)
{
    struct Candidate {
        unsigned type;
        unsigned videoPort;
        unsigned link;
        unsigned stream;
    };
    enum Extra { NONE, PRIORITY_ON_SECOND, PREVIOUS_SECOND, PREVIOUS_SECOND_KEEP_ORDER };
    const struct {
        const char* name;
        MediaDeviceInPolicy::PolicyType type;
        unsigned userPolicy;
        Extra extra;
        std::vector<Candidate> candidates;
        unsigned chosenPort;
    } cases[] = {
        {"equal ports: the lower video port", MediaDeviceInPolicy::NO_PREFERENCE, 255, NONE,
         {{DEVICE_HDMI_IN, 5, 1, 0}, {DEVICE_HDMI_IN, 2, 1, 0}}, 2},
        {"the user's port first", MediaDeviceInPolicy::NO_PREFERENCE, 5, NONE,
         {{DEVICE_HDMI_IN, 2, 1, 0}, {DEVICE_HDMI_IN, 5, 0, 0}}, 5},
        {"waiting for resolution: USB in first", MediaDeviceInPolicy::NO_PREFERENCE, 254, NONE,
         {{DEVICE_HDMI_IN, 2, 1, 0}, {DEVICE_USB_IN, 5, 0, 0}}, 5},
        {"a linked port before others", MediaDeviceInPolicy::NO_PREFERENCE, 255, NONE,
         {{DEVICE_HDMI_IN, 2, 2, 0}, {DEVICE_HDMI_IN, 5, 1, 0}}, 5},
        {"any state before a lost one", MediaDeviceInPolicy::NO_PREFERENCE, 255, NONE,
         {{DEVICE_HDMI_IN, 2, 0, 0}, {DEVICE_HDMI_IN, 5, 3, 0}}, 5},
        {"any state before no signal", MediaDeviceInPolicy::NO_PREFERENCE, 255, NONE,
         {{DEVICE_HDMI_IN, 2, 6, 0}, {DEVICE_HDMI_IN, 5, 3, 0}}, 5},
        {"the priority device", MediaDeviceInPolicy::NO_PREFERENCE, 255, PRIORITY_ON_SECOND,
         {{DEVICE_HDMI_IN, 2, 1, 0}, {DEVICE_HDMI_IN, 5, 1, 0}}, 5},
        {"the previous choice", MediaDeviceInPolicy::NO_PREFERENCE, 255, PREVIOUS_SECOND,
         {{DEVICE_HDMI_IN, 2, 1, 0}, {DEVICE_HDMI_IN, 5, 1, 0}}, 5},
        {"the previous choice ignored when keeping the order", MediaDeviceInPolicy::NO_PREFERENCE, 255,
         PREVIOUS_SECOND_KEEP_ORDER, {{DEVICE_HDMI_IN, 2, 1, 0}, {DEVICE_HDMI_IN, 5, 1, 0}}, 2},
        {"main preferred", MediaDeviceInPolicy::MAIN_PREFERRED, 255, NONE,
         {{DEVICE_HDMI_IN, 2, 1, 1}, {DEVICE_HDMI_IN, 5, 1, 0}}, 5},
        {"aux preferred", MediaDeviceInPolicy::AUX_PREFERRED, 255, NONE,
         {{DEVICE_HDMI_IN, 2, 1, 0}, {DEVICE_HDMI_IN, 5, 1, 1}}, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MediaDeviceInPolicy policy(c.type);
        std::vector<std::unique_ptr<PortInfo>> ports;
        for (const Candidate& candidate : c.candidates) {
            ports.push_back(Port(candidate.type, candidate.videoPort, candidate.link, candidate.stream));
            policy.AddCandidateDevice(*ports.back());
        }
        if (c.userPolicy != 255) {
            policy.OnUserPolicyChange(c.userPolicy);
        }
        if (c.extra == PRIORITY_ON_SECOND) {
            policy.SetPriorityDevice(*ports[1]);
        }
        if (c.extra == PREVIOUS_SECOND || c.extra == PREVIOUS_SECOND_KEEP_ORDER) {
            policy.ForceUpdate(*ports[1]);
        }
        policy.TriggerForcedUpdate(c.extra == PREVIOUS_SECOND_KEEP_ORDER);
        EXPECT_EQ(c.chosenPort, VideoPortOf(policy.GetCurChoice()));
    }
}

TEST(DeviceInPolicy, APlugOutReSortsAndAnEmptyListKeepsTheChoice)
{
    MediaDeviceInPolicy policy(MediaDeviceInPolicy::NO_PREFERENCE);
    auto gone = Port(DEVICE_HDMI_IN, 2, 1);
    auto left = Port(DEVICE_HDMI_IN, 5, 1);
    policy.TriggerForcedUpdate(false);
    EXPECT_EQ(nullptr, policy.GetCurChoice());
    policy.AddCandidateDevice(*gone);
    policy.AddCandidateDevice(*left);
    policy.TriggerUpdateWithRecommand(*gone);
    EXPECT_EQ(gone.get(), policy.GetCurChoice());
    gone->SetLinkState(PortInfo::LinkState(0));
    policy.OnPlugout(*gone);
    EXPECT_EQ(left.get(), policy.GetCurChoice());
}

TEST(DeviceInPolicy, AChoiceWithoutMediaOrStreamsIsNotInUse)
{
    ClearLog();
    MediaDeviceInPolicy policy(MediaDeviceInPolicy::NO_PREFERENCE);
    EXPECT_FALSE(policy.IsCurChoiceUsing());
    auto port = Port(DEVICE_HDMI_IN, 2, 1);
    policy.ForceUpdate(*port);
    EXPECT_FALSE(policy.IsCurChoiceUsing());
    EXPECT_EQ(1u, Logged("get media failed!")) << AllLogs();
}

} // namespace
