// The microphone module with device selection and mute-all switched on:
// the default input is activated while nothing is selected, the volume goes
// to the selected input, and every input but the speakerphone is muted.
#define MIC_TEST_CAPABILITIES \
    "<caps><is_support_select_audio_device capability=\"1\"/><is_support_mute_all_devices capability=\"1\"/></caps>"
#include "mic_test_support.h"

namespace {

TEST_F(MicTest, WithoutASelectionTheDefaultInputFollowsTheCall)
{
    manager_->SetCallStatus(1);
    manager_->SetCallStatus(0);
    EXPECT_EQ(0u, manager_->ActivateDevice(MIC_INVALID_ID, true));
    ASSERT_TRUE(WaitCalls(MSG_ACTIVATE_DEVICE, 3));
    EXPECT_EQ((std::vector<std::string>{Args(kMicPort, 1), Args(kMicPort, 0), Args(kMicPort, 1)}),
              Calls(MSG_ACTIVATE_DEVICE));
    EXPECT_EQ(3u, Logged("mic not selected, activate default! port[0xaa000101]"));
    // with a selection the default is left alone
    ASSERT_EQ(0u, manager_->SelectMic(0x10E0002u));
    EXPECT_EQ(0u, manager_->ActivateDevice(MIC_INVALID_ID, true));
    Drain();
    EXPECT_EQ(3u, Calls(MSG_ACTIVATE_DEVICE).size());
}

TEST_F(MicTest, WithoutADefaultInputActivationIsOnlyLogged)
{
    devices_[0].isDefault = false;
    AnswerDevices(devices_);
    manager_->onBootEvent();
    manager_->SetCallStatus(1);
    EXPECT_EQ(1u, Logged("activate default mic failed"));
    Drain();
    EXPECT_TRUE(Calls(MSG_ACTIVATE_DEVICE).empty());
    manager_->SetCallStatus(0);
}

TEST_F(MicTest, VolumeGoesToTheInputNamedByTheSelectionKey)
{
    ASSERT_EQ(0u, MediaConfigSetValue(MIC_KEY_SELECT_NAME, "USB Mic"));
    EXPECT_EQ(0u, manager_->SetVolume(40));
    ASSERT_TRUE(WaitCalls(MSG_SET_IN_DEVICE_GAIN, 1));
    EXPECT_EQ((std::vector<std::string>{Args(kMicPort, 40)}), Calls(MSG_SET_IN_DEVICE_GAIN));
    EXPECT_EQ(1u, Logged("mic update device[USB Mic] connectState[1] micInput[1] audioPortId[0xaa000101]"));
    // the client refuses a gain above 100
    EXPECT_EQ(MIC_FAIL, manager_->SetVolume(101));
    EXPECT_EQ(1u, Logged("NuviAudioSetInDeviceGain failed ret[1]"));
    ASSERT_EQ(0u, MediaConfigSetValue(MIC_KEY_SELECT_NAME, "nothing"));
    EXPECT_EQ(MIC_FAIL, manager_->SetVolume(40));
    EXPECT_EQ(1u, Logged("invalid portId!"));
    ASSERT_EQ(0u, MediaConfigSetValue(MIC_KEY_SELECT_NAME, ""));
}

TEST_F(MicTest, MuteAllMutesEveryInputButTheSpeakerphone)
{
    ASSERT_EQ(0u, manager_->SetMicMute(MIC_MEDIA_ID, true));
    ASSERT_TRUE(WaitCalls(MSG_IN_DEVICE_MUTE, 3));
    Drain();
    EXPECT_EQ((std::vector<std::string>{Args(kMicPort, 1), Args(kLinePort, 1), Args(kLoosePort, 1)}),
              Calls(MSG_IN_DEVICE_MUTE));
    // line-in is not muted on its own then
    ASSERT_EQ(0u, MediaConfigSetValue(MIC_KEY_LINEIN_TYPE, "2"));
    manager_->OnValueChange(MIC_KEY_LINEIN_TYPE, "2");
    Drain();
    EXPECT_EQ(3u, Calls(MSG_IN_DEVICE_MUTE).size());
    ASSERT_EQ(0u, MediaConfigSetValue(MIC_KEY_LINEIN_TYPE, "0"));
}

} // namespace
