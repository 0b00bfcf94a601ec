// Virtual devices: the camera format limits and requests of the event
// handler, the status of the devices, and the device lookups and controls
// when no media-control server answers.
//
// Each case runs in a forked child (the client's global state exists once
// per process). The first cases start the client without a session, so
// every request to the endpoint fails and the picture-switch function is
// called; the last ones bring the real media-control server up in the child
// with the device test module, whose named microphones ("mic.named") are
// the virtual audio devices, and read what reached the module.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "pc_media_vdev.h"
#include "media_server.h"
#include "nuvi_testing.h"
#include "nuvi_testing_services.h"
#include "pc_media_test_support.h"
#include "pc_test_support.h"

namespace {

using nuvi::testing::ExpectChildPasses;
using pc_test::StartClient;

constexpr auto kBound = std::chrono::seconds(20);

// Counts across a whole case, so the loop below compares against a value read before each open
// rather than against a fixed number.
std::atomic<int> g_pictureSwitches{0};

u32 CountPictureSwitch(void)
{
    g_pictureSwitches.fetch_add(1);
    return 0;
}

// Sizes are fitted to what the client accepts: 3840x2160 becomes 1920x1080, and 1000x800 and
// 3840x600 both become 1280x720, while 1280x1024 stays as it is. The frame rate passes through
// unchanged, even at 60.
TEST(CameraOpened, TheFormatIsLimitedAndASecondOpenOfTheStoredFormatRequestsNothing)
{
    struct Case {
        i64 width, height;
        u32 fps;
        const char *stored;  // the "same format" line a repeat of the limited format logs
    };
    const Case cases[] = {
        {3840, 2160, 30, "same format, width 1920 height 1080 fps 30, no need update"},
        {1280, 1024, 25, "same format, width 1280 height 1024 fps 25, no need update"},
        {1000, 800, 15, "same format, width 1280 height 720 fps 15, no need update"},
        {3840, 600, 20, "same format, width 1280 height 720 fps 20, no need update"},
        {1920, 1080, 60, "same format, width 1920 height 1080 fps 60, no need update"},
    };
    ExpectChildPasses([&cases] {
        ASSERT_NE(StartClient(), nullptr);
        SetSwitchPicFunc(CountPictureSwitch);
        ProjectionVDevManager *manager = ProjectionVDevManager::GetInst();
        ProjectionVDevicesEvent *events = manager->GetDevicesEventHander();
        for (const Case &c : cases) {
            int before = g_pictureSwitches.load();
            // Resetting the status each round makes the OPENING check below prove that this open
            // set it, not the round before.
            manager->GetCamera()->SetStatus(PC_VDEV_STATUS_OFF);
            events->OnCameraOpened(c.width, c.height, c.fps);
            EXPECT_TRUE(events->CameraOpened());
            EXPECT_EQ(manager->GetCamera()->GetStatus(), PC_VDEV_STATUS_OPENING);
            // No session: the request fails and the picture is shown.
            EXPECT_EQ(g_pictureSwitches.load(), before + 1);
            // Derives the limited format from the expected log line so the two cannot disagree.
            // Skipping "same format, " and cutting at ", no need" turns the first case into "width
            // 1920 height 1080 fps 30".
            std::string limited = c.stored + std::strlen("same format, ");
            limited = limited.substr(0, limited.find(", no need"));
            i64 w = 0, h = 0;
            u32 f = 0;
            ASSERT_EQ(std::sscanf(limited.c_str(), "width %ld height %ld fps %u", &w, &h, &f), 3);
            events->OnCameraOpened(w, h, f);
            // The count stays at before + 1 because the limited format equals the stored one, so
            // the repeat makes no request that could fail and switch the picture. This also shows
            // that the limited size was stored, not the requested one.
            EXPECT_EQ(g_pictureSwitches.load(), before + 1) << c.stored;
            EXPECT_TRUE(pc_test::WaitClientLog(c.stored, kBound));
        }
    });
}

// Width and rate are each tried as zero with the other values valid, so each check is exercised by
// itself.
TEST(CameraOpened, AZeroSizeOrRateIsRefusedAndClosingClearsTheFormat)
{
    ExpectChildPasses([] {
        ASSERT_NE(StartClient(), nullptr);
        SetSwitchPicFunc(CountPictureSwitch);
        ProjectionVDevManager *manager = ProjectionVDevManager::GetInst();
        ProjectionVDevicesEvent *events = manager->GetDevicesEventHander();
        events->OnCameraOpened(0, 720, 30);
        events->OnCameraOpened(1280, 720, 0);
        // A refused open must stop before the request; without a session, a request would fail and
        // raise this count.
        EXPECT_EQ(g_pictureSwitches.load(), 0);
        EXPECT_EQ(manager->GetCamera()->GetStatus(), PC_VDEV_STATUS_OFF);
        EXPECT_TRUE(pc_test::WaitClientLog("invalid param, width 0 height 720 fps 30", kBound));

        events->OnCameraOpened(1280, 720, 30);
        EXPECT_EQ(g_pictureSwitches.load(), 1);
        // Puts the camera in a status other than ACTIVE, so the check after the close shows that
        // closing moved it there.
        manager->GetCamera()->SetStatus(PC_VDEV_STATUS_REMOTE_CAM);
        events->OnCameraClosed();
        EXPECT_FALSE(events->CameraOpened());
        EXPECT_EQ(manager->GetCamera()->GetStatus(), PC_VDEV_STATUS_ACTIVE);
        // The format was cleared: the same open requests again.
        events->OnCameraOpened(1280, 720, 30);
        EXPECT_EQ(g_pictureSwitches.load(), 2);
    });
}

// Update must leave the recorded open and closed states as they were: the microphone stays open,
// the speaker closed, and the camera, which no event touched, closed.
TEST(DeviceEvents, UpdateReplaysWhatLocalSoftwareOpened)
{
    ExpectChildPasses([] {
        ASSERT_NE(StartClient(), nullptr);
        ProjectionVDevManager *manager = ProjectionVDevManager::GetInst();
        ProjectionVDevicesEvent *events = manager->GetDevicesEventHander();
        events->OnMicrophoneOpened();
        events->OnSpeakerClosed();
        EXPECT_TRUE(events->MicrophoneOpened());
        EXPECT_FALSE(events->SpeakerOpened());
        EXPECT_EQ(manager->Update(), 0u);
        EXPECT_TRUE(events->MicrophoneOpened());
        EXPECT_FALSE(events->SpeakerOpened());
        EXPECT_FALSE(events->CameraOpened());
    });
}

TEST(VirtualDevicesWithoutServer, LookupsFindNothingAndControlsFail)
{
    ExpectChildPasses([] {
        ASSERT_NE(StartClient(), nullptr);
        EXPECT_EQ(GetSupportVideoVirtualDevice(PC_VDEV_TYPE_CAMERA_OUT), PC_VDEV_NONE);
        EXPECT_EQ(GetSupportAudioVirtualDevice(PC_VDEV_TYPE_MIC, "NuviDovi"), PC_VDEV_NONE);
        EXPECT_EQ(GetSupportAudioVirtualDevice(PC_VDEV_TYPE_MIC, nullptr), PC_VDEV_NONE);
        // The buffer starts non-empty so that the empty string below proves a failed lookup clears
        // it instead of leaving old text behind.
        char name[8] = "x";
        EXPECT_EQ(GetDeviceNameByDeviceId(0x10e0001u, name, sizeof(name)), 1u);
        EXPECT_STREQ(name, "");
        EXPECT_FALSE(isDeviceConnect(0, 0x10e0001u));
        EXPECT_EQ(EnableVirtualDevice(0x10e0001u), 1u);
        EXPECT_EQ(DisableVirtualDevice(0x10e0001u), 1u);
        EXPECT_EQ(SwitchUltrasoundScan(1), 1u);
        EXPECT_TRUE(pc_test::WaitClientLog("get ultrasound scan mic failed", kBound));

        ProjectionVDevManager *manager = ProjectionVDevManager::GetInst();
        // Init succeeds even though no device can be found. Its disabling work ends on its own
        // time, so the log line is awaited before the devices' state is checked.
        EXPECT_EQ(manager->Init(), 0u);
        EXPECT_TRUE(pc_test::WaitClientLog("DisableDeviceAsync finished", kBound));
        EXPECT_EQ(manager->GetCamera()->GetDeviceId(), PC_VDEV_NONE);
        EXPECT_EQ(manager->ActiveSpeaker(), 1u);
        EXPECT_EQ(manager->GetAudioShareDevice()->GetStatus(), PC_VDEV_STATUS_OFF);
        EXPECT_EQ(manager->ActiveMic(), 1u);
        // The microphone's Disable always ends off.
        manager->GetMic()->SetStatus(PC_VDEV_STATUS_ACTIVE);
        EXPECT_EQ(manager->GetMic()->Disable(), 0u);
        EXPECT_EQ(manager->GetMic()->GetStatus(), PC_VDEV_STATUS_OFF);
        // A failed switch leaves the audio share device as it was.
        manager->GetAudioShareDevice()->SetStatus(PC_VDEV_STATUS_ACTIVE);
        EXPECT_EQ(manager->GetAudioShareDevice()->Disable(), 1u);
        EXPECT_EQ(manager->GetAudioShareDevice()->GetStatus(), PC_VDEV_STATUS_ACTIVE);
        EXPECT_EQ(manager->Uninit(), 0u);
        EXPECT_TRUE(pc_test::WaitClientLog("[DOVI++] Zir device [manager]: Uninit Ok", kBound));
    });
}

// ---- against the real media-control server ----

// The microphone operations that reached the device test module, queries left out.
std::vector<std::string> DeviceLines()
{
    std::vector<std::string> out;
    for (const std::string &line : pc_test::ServerLogLines("device_test mic ")) {
        // The first three are matched anywhere in the line, but "open " only at its start, since
        // rfind with position 0 looks nowhere else.
        if (line.find("SerializeInfo") == std::string::npos && line.find("GetDeviceIds") == std::string::npos &&
            line.find("GetSelectedMic") == std::string::npos && line.rfind("open ", 0) != 0) {
            // ServerLogLines cut the whole "device_test mic " prefix, so "mic " is put back:
            // "device_test mic mute 0x10e0004 1" ends as "mic mute 0x10e0004 1".
            out.push_back("mic " + line);
        }
    }
    return out;
}

// The assertion leaves only this helper, so a case continues after a failed setting, with the
// setting's name in the failure message.
void DeviceSet(const char *name, unsigned value)
{
    ASSERT_TRUE(pc_test::SetDeviceTestSetting(name, value)) << name;
}

// The server is brought up by InChild rather than SetUp, because SetUp would run in the parent,
// outside the forked process that body uses.
class VirtualDevicesOnServer : public ::testing::Test {
protected:
    nuvi::testing::TempDir tmp;

    // body runs in a child whose process is "MediaCtlSrvPro" with the server
    // up and the device test module loaded.
    void InChild(const std::function<void()> &body)
    {
        ExpectChildPasses([&] {
            // If a call hangs, SIGALRM ends the child after 120 seconds, so the case fails instead
            // of blocking the run.
            alarm(120);
            std::string error;
            ASSERT_TRUE(nuvi::testing::PrepareServiceRoots(tmp, "MediaCtlSrvPro", nullptr, &error)) << error;
            std::filesystem::create_directories(tmp.file("cfg/mediacontrol/library"));
            // The list must exist before MediaInitialize, which brings the module in;
            // SetDeviceTestSetting works only on a module that is already loaded.
            nuvi::testing::WriteFile(tmp.file("cfg/mediacontrol/library/library.xml"),
                                     "<libs><lib>libnuvi_mcsrv_device</lib></libs>");
            // Recording has to begin before the server starts, or the registration line awaited
            // below could be logged unseen.
            pc_test::RecordServerLog();
            ASSERT_EQ(MediaSrvMsgInit(), 0u);
            ASSERT_TRUE(nuvi::testing::WaitFor([] { return pc_test::ServerLogHas("task:MediaCtlSrvTask reg succeed!"); }));
            ASSERT_EQ(MediaInitialize("./"), 0u);
            ASSERT_TRUE(IsInitialized());
            // Drops the start-up lines, so DeviceLines reports only what body caused.
            pc_test::ClearServerLog();
            body();
        });
    }
};

// Ids the device module gives its named microphones; the lookups below tie them to "Pontivar",
// "NuviDovi" and "NuviUltra Scan".
constexpr u32 kPontivarMic = 0x10e0003u;
constexpr u32 kDoviMic = 0x10e0004u;
constexpr u32 kUltraMic = 0x10e0005u;

TEST_F(VirtualDevicesOnServer, AudioDevicesAreFoundByAPartOfTheirName)
{
    InChild([] {
        // Without names no device matches.
        EXPECT_EQ(GetSupportAudioVirtualDevice(PC_VDEV_TYPE_MIC, "NuviDovi"), PC_VDEV_NONE);
        DeviceSet("mic.named", 1);
        EXPECT_EQ(GetSupportAudioVirtualDevice(PC_VDEV_TYPE_MIC, "NuviDovi"), kDoviMic);
        EXPECT_EQ(GetSupportAudioVirtualDevice(PC_VDEV_TYPE_MIC, "Pontivar"), kPontivarMic);
        // "Pontivar" is also a part of this longer name, yet the lookup above must still return
        // 0x10e0003; only the longer text selects 0x10e0006.
        EXPECT_EQ(GetSupportAudioVirtualDevice(PC_VDEV_TYPE_MIC, "PontivarKey"), 0x10e0006u);
        EXPECT_EQ(GetSupportAudioVirtualDevice(PC_VDEV_TYPE_MIC, "NuviMissing"), PC_VDEV_NONE);
        // A type without devices of this module.
        EXPECT_EQ(GetSupportVideoVirtualDevice(PC_VDEV_TYPE_CAMERA_OUT), PC_VDEV_NONE);

        char name[32] = {0};
        EXPECT_EQ(GetDeviceNameByDeviceId(kUltraMic, name, sizeof(name)), 0u);
        EXPECT_STREQ(name, "NuviUltra Scan");
        // Five bytes hold four characters and the terminator, so "NuviUltra Scan" is cut to "Nuvi"
        // and the call still reports success.
        char small[5] = {0};
        EXPECT_EQ(GetDeviceNameByDeviceId(kUltraMic, small, sizeof(small)), 0u);
        EXPECT_STREQ(small, "Nuvi");
        // name still holds "NuviUltra Scan" from the first lookup, so the empty string shows that
        // the failure cleared it.
        EXPECT_EQ(GetDeviceNameByDeviceId(0x10e0001u, name, sizeof(name)), 1u);  // no "deviceName"
        EXPECT_STREQ(name, "");

        EXPECT_TRUE(isDeviceConnect(0, kDoviMic));
        DeviceSet("mic.named", 1 + 2);  // the second named one unplugged
        EXPECT_FALSE(isDeviceConnect(0, kDoviMic));
        EXPECT_TRUE(isDeviceConnect(0, kPontivarMic));
        EXPECT_FALSE(isDeviceConnect(0, 0x10e0001u));  // no "plugStatus"
    });
}

// Enabling sends activate and then mute; disabling sends the same two in reverse, with value 0. In
// each direction a failing first step must keep the second from being sent.
TEST_F(VirtualDevicesOnServer, EnableAndDisableSendTheirStepsInOrderAndStopAtAFailure)
{
    InChild([] {
        EXPECT_EQ(EnableVirtualDevice(kDoviMic), 0u);
        EXPECT_EQ(DisableVirtualDevice(kDoviMic), 0u);
        EXPECT_EQ(DeviceLines(), (std::vector<std::string>{"mic activate 0x10e0004 1", "mic mute 0x10e0004 1",
                                                           "mic mute 0x10e0004 0", "mic activate 0x10e0004 0"}));
        pc_test::ClearServerLog();
        // The module still logs the request it fails, so the list holds the activate line, and the
        // absence of a mute line shows where enabling stopped.
        DeviceSet("ActivateMic.result", 1);
        EXPECT_EQ(EnableVirtualDevice(kDoviMic), 1u);
        EXPECT_EQ(DeviceLines(), std::vector<std::string>{"mic activate 0x10e0004 1"});
        pc_test::ClearServerLog();
        // Activation is restored so that mute, the first step of disabling, is the only one to
        // fail; no "activate 0" may follow it.
        DeviceSet("ActivateMic.result", 0);
        DeviceSet("SetMicMute.result", 1);
        EXPECT_EQ(DisableVirtualDevice(kDoviMic), 1u);
        EXPECT_EQ(DeviceLines(), std::vector<std::string>{"mic mute 0x10e0004 0"});
    });
}

// Unlike EnableVirtualDevice, the scan switch sends activation only, with no mute step. The first
// call finds no device and so adds no line to the list compared at the end.
TEST_F(VirtualDevicesOnServer, UltrasoundScanActivatesItsMicrophone)
{
    InChild([] {
        EXPECT_EQ(SwitchUltrasoundScan(1), 1u);  // not found without names
        DeviceSet("mic.named", 1);
        EXPECT_EQ(SwitchUltrasoundScan(1), 0u);
        EXPECT_EQ(SwitchUltrasoundScan(0), 0u);
        EXPECT_EQ(DeviceLines(),
                  (std::vector<std::string>{"mic activate 0x10e0005 1", "mic activate 0x10e0005 0"}));
    });
}

// One device is followed through its states in a single child, so each expectation depends on the
// calls before it, and the log is compared only once, near the end.
TEST_F(VirtualDevicesOnServer, TheAudioShareDeviceFollowsTheSharePolicy)
{
    InChild([] {
        ProjectionVDevManager *manager = ProjectionVDevManager::GetInst();
        ProjectionAudioShareDevice *share = manager->GetAudioShareDevice();
        EXPECT_EQ(manager->ActiveSpeaker(), 1u);  // no "NuviDovi" device yet
        EXPECT_EQ(share->GetDeviceId(), PC_VDEV_NONE);
        DeviceSet("mic.named", 1);
        EXPECT_EQ(manager->ActiveSpeaker(), 0u);
        EXPECT_EQ(share->GetDeviceId(), kDoviMic);
        EXPECT_EQ(share->GetStatus(), PC_VDEV_STATUS_ACTIVE);
        EXPECT_EQ(manager->DeactiveSpeaker(), 0u);
        EXPECT_EQ(share->GetStatus(), PC_VDEV_STATUS_ACTIVE);  // Deactive keeps the status
        // Because DeactiveSpeaker left the status ACTIVE, Enable returns success early, although
        // the microphone was just deactivated in the module.
        EXPECT_EQ(share->Enable(), 0u);                        // already active: nothing sent
        // EnableMic is the second step of Disable, so the deactivation before it still reaches the
        // module and appears in the log although the call fails.
        DeviceSet("EnableMic.result", 1);
        EXPECT_EQ(share->Disable(), 1u);
        EXPECT_EQ(share->GetStatus(), PC_VDEV_STATUS_ACTIVE);  // a failed step changes nothing
        DeviceSet("EnableMic.result", 0);
        EXPECT_EQ(share->Disable(), 0u);
        EXPECT_EQ(share->GetStatus(), PC_VDEV_STATUS_OFF);
        // In order: ActiveSpeaker sends the first line, DeactiveSpeaker the second, Enable none,
        // the failed Disable the next two and the successful Disable the last two. The first
        // ActiveSpeaker found no device and sent nothing.
        EXPECT_EQ(DeviceLines(),
                  (std::vector<std::string>{"mic activate 0x10e0004 1", "mic activate 0x10e0004 0",
                                            "mic activate 0x10e0004 0", "mic enable 0x10e0004 0",
                                            "mic activate 0x10e0004 0", "mic enable 0x10e0004 0"}));
        // Unload forgets the device, so the next use looks it up again.
        EXPECT_EQ(share->Unload(), 0u);
        // With the names gone, a fresh lookup finds nothing. The status is OFF by now, so Enable
        // cannot return early, and its failure shows that the old id is no longer used.
        DeviceSet("mic.named", 0);
        EXPECT_EQ(share->Enable(), 1u);
    });
}

}  // namespace
