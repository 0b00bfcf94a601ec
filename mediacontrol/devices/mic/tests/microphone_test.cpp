// The microphone module against the real audio client and the real audio
// server's control task with the engine stand-in: the stand-in answers the
// device queries from records made here, and what reaches the engine (ids,
// arguments, payloads, order) is checked. Capabilities: only projection
// inputs report abnormal audio (type 1); device selection and mute-all are
// off (mic_caps_test.cpp has them on).
#define MIC_TEST_CAPABILITIES "<caps><config_audio_output capability=\"1\"/></caps>"
#include "mic_test_support.h"

namespace {

// ---------------------------------------------------------------- module and table

TEST(MicModule, QueryLoadAndUnloadRegisterTheManagerOnce)
{
    g_audio->Engine().Reset();
    ModuleInterface::ModuleInf info;
    ASSERT_EQ(0, nuvi_mediacontrol_module_query(MEDIA_CORE_API_VERSION, &info));
    EXPECT_EQ(std::vector<int>{static_cast<int>(MIC_MEDIA_ID)}, info.types);
    ClearLog();
    ModuleInterface::LoadInf load;
    ASSERT_EQ(0, nuvi_mediacontrol_module_load(&load));
    EXPECT_EQ(1u, Logged("microphone register successful!"));
    ZOriza* media = ZOriza::GetMedia(static_cast<int>(MIC_MEDIA_ID));
    ASSERT_NE(nullptr, media);
    EXPECT_EQ(MIC_MEDIA_NAME, media->Name());
    EXPECT_NE(nullptr, MediaInterface::InterfaceCast<MicManagerInterface>(media));
    ModuleInterface::LoadInf again;
    EXPECT_EQ(-1, nuvi_mediacontrol_module_load(&again));
    EXPECT_EQ(1u, Logged("microphone has been registed!"));
    EXPECT_TRUE(again.types.empty());
    nuvi_mediacontrol_module_unload(static_cast<int>(MIC_MEDIA_ID));
    EXPECT_EQ(1u, Logged("DEVICE_MIC deregister success."));
    EXPECT_EQ(nullptr, ZOriza::GetMedia(static_cast<int>(MIC_MEDIA_ID)));
}

TEST_F(MicTest, EnumerationNumbersDevicesAfterTheMediaIdAndMapsOnlyPlugManagedPorts)
{
    EXPECT_EQ((std::vector<unsigned>{0x10E0001u, 0x10E0002u, 0x10E0003u, 0x10E0004u}), Ids());
    // the table came from one count, one list query and a status query per device
    EXPECT_EQ((std::vector<std::string>{Args(0, 0), Args(2, 4)}), Calls(MSG_SYS_GET_DEVICE_CAPS));
    EXPECT_EQ(4u, Calls(MSG_GET_INPUT_DEV_STATUS).size());

    MicInfo info;
    ASSERT_EQ(0u, manager_->GetMicrophoneInfo(0x10E0001u, info));
    EXPECT_EQ("USB Mic", info.deviceName);
    EXPECT_EQ(kMicPort, info.portId);
    EXPECT_EQ(1u, info.plugStatus);
    EXPECT_EQ(0x34u, info.volume);
    EXPECT_TRUE(info.isDefault);
    EXPECT_EQ((std::vector<std::pair<uint32_t, std::string>>{{7, "left"}, {8, "right"}}), info.subDevices);
    EXPECT_EQ(MIC_FAIL, manager_->GetMicrophoneInfo(MIC_MEDIA_ID, info));
    EXPECT_EQ(1u, Logged("no such device id[0x10e0000]"));

    EXPECT_EQ(kLinePort, manager_->GetPortId(MIC_NAME_LINE_IN));
    EXPECT_EQ(MIC_INVALID_ID, manager_->GetPortId("nothing"));
    EXPECT_EQ(2u, manager_->GetMicInfo(MediaAudInputDev(0)).size());
    EXPECT_EQ(1u, manager_->GetMicInfo(MediaAudInputDev(10)).size());

    // the loose device is listed but has no port-map entry
    const MediaJson loose = Json(manager_->SerializeInfo(0x10E0004u));
    EXPECT_EQ("Loose", loose["deviceName"].AsString());
    EXPECT_EQ(0u, loose["enablePlug"].AsUInt());
    EXPECT_EQ(MIC_FAIL, manager_->EnableDevice(0x10E0004u, true));
    EXPECT_EQ(1u, Logged("can not find valid portId by deviceId 0x10e0004"));
    EXPECT_EQ(MIC_FAIL, manager_->ActivateDevice(0x10E0004u, true));
    EXPECT_EQ(1u, Logged("get portId from deviceId 0x10e0004 failed"));
    EXPECT_EQ(0u, manager_->SelectMic(0x10E0004u));
    EXPECT_EQ(MIC_INVALID_ID, manager_->GetSelectedMic());
    Drain();
    EXPECT_TRUE(Calls(MSG_IN_DEVICE_SWITCH).empty());
    EXPECT_TRUE(Calls(MSG_ACTIVATE_DEVICE).empty());
    // the next call start activates the stored port directly
    manager_->SetCallStatus(1);
    ASSERT_TRUE(WaitCalls(MSG_ACTIVATE_DEVICE, 1));
    EXPECT_EQ((std::vector<std::string>{Args(kLoosePort, 1)}), Calls(MSG_ACTIVATE_DEVICE));
}

TEST_F(MicTest, SerializeInfoDescribesOneMicrophone)
{
    const MediaJson json = Json(manager_->SerializeInfo(0x10E0001u));
    EXPECT_EQ(0x10E0001u, json["deviceId"].AsUInt());
    EXPECT_EQ(kMicPort, json["groupId"].AsUInt());
    EXPECT_EQ("USB Mic", json["deviceName"].AsString());
    EXPECT_EQ(1u, json["plugStatus"].AsUInt());
    EXPECT_TRUE(json["isDefault"].AsBool());
    EXPECT_EQ(0x34, json["volume"].AsInt());
    EXPECT_EQ(0, json["isSelected"].AsInt());
    EXPECT_EQ(0, json["isBusy"].AsInt());
    EXPECT_EQ(2u, json["subDeviceNum"].AsUInt());
    EXPECT_EQ("right", json["subDevices"][1]["subDeviceName"].AsString());
    EXPECT_FALSE(Json(manager_->SerializeInfo(0x10E0002u)).IsMember("subDevices"));
    ASSERT_EQ(0u, manager_->SelectMic(0x10E0001u));
    EXPECT_EQ(1, Json(manager_->SerializeInfo(0x10E0001u))["isSelected"].AsInt());
    EXPECT_EQ("", manager_->SerializeInfo(0x10E00FFu));
    EXPECT_EQ(1u, Logged("no such device id[0x10e00ff]"));
}

TEST_F(MicTest, SubDevicesBeyondThirtyTwoStopTheCopy)
{
    devices_[0].subNum = 40;
    AnswerDevices(devices_);
    manager_->onBootEvent();
    MicInfo info;
    ASSERT_EQ(0u, manager_->GetMicrophoneInfo(0x10E0001u, info));
    EXPECT_EQ(32u, info.subDevices.size());
    EXPECT_EQ(1u, Logged("out of ranger, index: 32"));
}

TEST_F(MicTest, BootAndAudioServerRestartNumberTheTableAgain)
{
    manager_->OnAudioServerStart();
    EXPECT_EQ((std::vector<unsigned>{0x10E0001u, 0x10E0002u, 0x10E0003u, 0x10E0004u}), Ids());
    // a failed count leaves the table empty
    g_audio->Stop();
    manager_->onBootEvent();
    g_audio->Start();
    EXPECT_TRUE(Ids().empty());
    EXPECT_EQ(1u, Logged("NuviAudioGetInputDevNums error"));
}

// Without an audio engine the audio server answers the device queries at
// once with its status: no inputs, and no query error on every restart.
TEST_F(MicTest, WithoutAnAudioEngineThereAreNoInputsAndNoErrors)
{
    ASSERT_EQ(4u, Ids().size());
    g_audio->StartWithoutEngine();
    u32 count = 7;
    EXPECT_EQ(AUD_ERR_NO_ENGINE, NuviAudioGetInputDevNums(&count));
    for (int i = 0; i < 3; i++) {
        manager_->OnAudioServerStart();
    }
    g_audio->Start();
    EXPECT_TRUE(Ids().empty());
    EXPECT_EQ(0u, Logged("NuviAudioGetInputDevNums error"));
    EXPECT_EQ(0u, Logged("NuviAudioGetInputDevCaps error"));
}

// ---------------------------------------------------------------- mute

TEST_F(MicTest, SecondMuteOfTheManagerIdNeedsNothing)
{
    ASSERT_EQ(0u, manager_->SetMicMute(MIC_MEDIA_ID, true));
    EXPECT_EQ("1", MediaConfigGetValue(MIC_KEY_MUTE));
    EXPECT_EQ(1u, Logged("mic unmute(0) or mute(1) succeed 1"));
    ASSERT_EQ(1u, observer_.micStates.size());
    EXPECT_EQ(std::make_pair(MIC_MEDIA_ID, 1u), observer_.micStates[0]);
    // the mute targets: microphone inputs, never the speakerphone
    ASSERT_TRUE(WaitCalls(MSG_IN_DEVICE_MUTE, 2));
    Drain();
    EXPECT_EQ((std::vector<std::string>{Args(kMicPort, 1), Args(kLoosePort, 1)}), Calls(MSG_IN_DEVICE_MUTE));

    ClearLog();
    EXPECT_EQ(0u, manager_->SetMicMute(MIC_MEDIA_ID, true));
    EXPECT_EQ(1u, Logged("no need to set mic mute[1]"));
    EXPECT_EQ(1u, observer_.micStates.size());
    Drain();
    EXPECT_EQ(2u, Calls(MSG_IN_DEVICE_MUTE).size());
}

TEST_F(MicTest, MuteOfADeviceMutesItFirst)
{
    ASSERT_EQ(0u, manager_->SetMicMute(0x10E0002u, true));
    ASSERT_TRUE(WaitCalls(MSG_IN_DEVICE_MUTE, 3));
    Drain();
    EXPECT_EQ((std::vector<std::string>{Args(kLinePort, 1), Args(kMicPort, 1), Args(kLoosePort, 1)}),
              Calls(MSG_IN_DEVICE_MUTE));
    EXPECT_EQ(1u, Logged("mute mic: dev[0x10e0002] port[0xaa000102] succeed!"));
    // an unknown device is only logged; the manager's state still changes
    ClearLog();
    EXPECT_EQ(0u, manager_->SetMicMute(0x10E00FFu, false));
    EXPECT_EQ(1u, Logged("mic:devId[0x10e00ff] not find!"));
    EXPECT_EQ("0", MediaConfigGetValue(MIC_KEY_MUTE));
}

// ---------------------------------------------------------------- selection and calls

TEST_F(MicTest, SelectionOutsideACallIsOnlyRememberedUntilTheCallStarts)
{
    ASSERT_EQ(0u, manager_->SelectMic(0x10E0001u));
    EXPECT_EQ(0x10E0001u, manager_->GetSelectedMic());
    Drain();
    EXPECT_TRUE(Calls(MSG_ACTIVATE_DEVICE).empty());
    manager_->SetCallStatus(1);
    manager_->SetCallStatus(2);  // still in a call: nothing
    ASSERT_EQ(0u, manager_->SelectMic(0x10E0002u));  // in a call: old off, new on
    manager_->SetCallStatus(0);
    ASSERT_TRUE(WaitCalls(MSG_ACTIVATE_DEVICE, 4));
    Drain();
    EXPECT_EQ((std::vector<std::string>{Args(kMicPort, 1), Args(kMicPort, 0), Args(kLinePort, 1), Args(kLinePort, 0)}),
              Calls(MSG_ACTIVATE_DEVICE));
    EXPECT_EQ(MIC_FAIL, manager_->SelectMic(0x10E00FFu));
    EXPECT_EQ(1u, Logged("not found mic: devId[0x10e00ff]"));
}

TEST_F(MicTest, SelectingNoneDeactivatesTheSelectionAndFails)
{
    ASSERT_EQ(0u, manager_->SelectMic(0x10E0001u));
    EXPECT_EQ(MIC_FAIL, manager_->SelectMic(MIC_INVALID_ID));
    EXPECT_EQ(MIC_INVALID_ID, manager_->GetSelectedMic());
    ASSERT_TRUE(WaitCalls(MSG_ACTIVATE_DEVICE, 1));
    EXPECT_EQ((std::vector<std::string>{Args(kMicPort, 0)}), Calls(MSG_ACTIVATE_DEVICE));
    EXPECT_EQ(1u, Logged("deactivate port[0xaa000101]"));
}

TEST_F(MicTest, SelectionByNameFollowsTheKey)
{
    ASSERT_EQ(0u, MediaConfigSetValue(MIC_KEY_SELECT_NAME, MIC_NAME_LINE_IN));
    manager_->OnValueChange(MIC_KEY_SELECT_NAME, MIC_NAME_LINE_IN);
    EXPECT_EQ(0x10E0002u, manager_->GetSelectedMic());
    EXPECT_EQ(1u, Logged("select new mic[LINE IN]"));
    manager_->SelectMic(std::string("nothing"));
    EXPECT_EQ(MIC_INVALID_ID, manager_->GetSelectedMic());
}

TEST_F(MicTest, EnableAndActivateReachTheEngineWithTheirPorts)
{
    EXPECT_EQ(0u, manager_->EnableDevice(0x10E0001u, true));
    EXPECT_EQ(0u, manager_->ActivateDevice(0x10E0002u, true));
    EXPECT_EQ(0u, manager_->ActivateDevice(std::string(MIC_NAME_LINE_IN), false));
    EXPECT_EQ(MIC_FAIL, manager_->ActivateDevice(std::string("nothing"), false));
    EXPECT_EQ(1u, Logged("get portId from name [nothing] failed"));
    ASSERT_TRUE(WaitCalls(MSG_ACTIVATE_DEVICE, 2));
    EXPECT_EQ((std::vector<std::string>{Args(kMicPort, 1)}), Calls(MSG_IN_DEVICE_SWITCH));
    EXPECT_EQ((std::vector<std::string>{Args(kLinePort, 1), Args(kLinePort, 0)}), Calls(MSG_ACTIVATE_DEVICE));
    EXPECT_EQ(1u, Logged("NuviAudioSwitchInDevice succeed, portId 0xaa000101, enable true"));
}

TEST_F(MicTest, LocalLoopConnectsAndDisconnectsTheAutoMicrophone)
{
    devices_[3].name = MIC_NAME_AUTOMIC;
    AnswerDevices(devices_);
    manager_->onBootEvent();
    EXPECT_EQ(0u, manager_->LocalLoop(1));
    EXPECT_EQ(0u, manager_->LocalLoop(0));
    ASSERT_TRUE(WaitCalls(MSG_DEV_STREAM_DISCONNECT, 1));
    EXPECT_EQ((std::vector<std::string>{Args(kLoosePort, 0)}), Calls(MSG_DEV_STREAM_CONNECT));
    EXPECT_EQ((std::vector<std::string>{Args(kLoosePort, 0)}), Calls(MSG_DEV_STREAM_DISCONNECT));
    // without that device the client refuses the invalid port
    devices_.pop_back();
    AnswerDevices(devices_);
    manager_->onBootEvent();
    EXPECT_NE(0u, manager_->LocalLoop(1));
    EXPECT_EQ(1u, Logged("LocalLoop, set loop failed! 0x1"));
}

TEST_F(MicTest, VolumeWithoutTheSelectCapabilityChangesNothing)
{
    EXPECT_EQ(0u, manager_->SetVolume(40));
    Drain();
    EXPECT_TRUE(Calls(MSG_SET_IN_DEVICE_GAIN).empty());
}

TEST_F(MicTest, PrintDeviceInfoListsEveryMicrophoneAndItsSubDevices)
{
    const std::string text = manager_->PrintDeviceInfo();
    EXPECT_NE(std::string::npos, text.find("name: USB Mic             \ndeviceId:   0x10e0001  phyId: 2852126977"))
        << text;
    EXPECT_NE(std::string::npos, text.find("subDeviceId: 8          subDeviceName: right")) << text;
    EXPECT_NE(std::string::npos, text.find("name: Loose")) << text;
}

// ---------------------------------------------------------------- configuration

TEST_F(MicTest, MuteKeyChangesMuteTheTargetsAndTellTheObservers)
{
    ASSERT_EQ(0u, MediaConfigSetValue(MIC_KEY_MUTE, "1"));
    manager_->OnValueChange(MIC_KEY_MUTE, "1");
    EXPECT_EQ(1u, Logged("MIC_MUTE state = 1"));
    EXPECT_EQ((std::vector<std::pair<unsigned, unsigned>>{{MIC_MEDIA_ID, 1}}), observer_.micStates);
    ASSERT_TRUE(WaitCalls(MSG_IN_DEVICE_MUTE, 2));
    // the manager's state follows the key: muting again needs nothing
    EXPECT_EQ(0u, manager_->SetMicMute(MIC_MEDIA_ID, true));
    EXPECT_EQ(1u, Logged("no need to set mic mute[1]"));
    // line-in follows its type while muted
    ASSERT_EQ(0u, MediaConfigSetValue(MIC_KEY_LINEIN_TYPE, "2"));
    manager_->OnValueChange(MIC_KEY_LINEIN_TYPE, "2");
    EXPECT_EQ(1u, Logged("MIC_AUDIOIN_LINEINTYPE type = 2"));
    Drain();
    const std::vector<std::string> mutes = Calls(MSG_IN_DEVICE_MUTE);
    ASSERT_EQ(3u, mutes.size());
    EXPECT_EQ(Args(kLinePort, 1), mutes[2]);
    EXPECT_EQ(1u, Logged("mic update device[LINE IN] connectState[0] micInput[0] audioPortId[0xaa000102]"));
}

TEST_F(MicTest, AMutedConfigurationMutesAtRegistration)
{
    Release({MIC_MEDIA_ID});
    ASSERT_EQ(0u, MediaConfigSetValue(MIC_KEY_MUTE, "1"));
    g_audio->Engine().Reset();
    AnswerDevices(devices_);
    ModuleInterface::LoadInf load;
    ASSERT_EQ(0, nuvi_mediacontrol_module_load(&load));
    manager_ = dynamic_cast<MicrophoneManager*>(Media::GetRegisterMedia(static_cast<int>(MIC_MEDIA_ID)));
    ASSERT_NE(nullptr, manager_);
    ASSERT_TRUE(WaitCalls(MSG_IN_DEVICE_MUTE, 2));
    EXPECT_EQ((std::vector<std::string>{Args(kMicPort, 1), Args(kLoosePort, 1)}), Calls(MSG_IN_DEVICE_MUTE));
    observer_.Listen(*manager_, MediaObserverInfo::ObserverInfo());
}

// ---------------------------------------------------------------- events

TEST_F(MicTest, RealVolumeHasAnElementPerChannelUpToTheHighest)
{
    std::string data(20 + 2 * 264, '\0');
    Put(data, 12, 2);
    // group 0: channels 3 and 1; group 1: channel 5
    Put(data, 20, 2);
    Put(data, 24, 3);
    Put(data, 28, 1);
    Put(data, 24 + 128, 30);
    Put(data, 28 + 128, 10);
    Put(data, 20 + 264, 1);
    Put(data, 24 + 264, 5);
    Put(data, 24 + 264 + 128, 50);
    manager_->NotifyEvent(MIC_EVENT_REAL_VOLUME, &data[0]);
    ASSERT_EQ(1u, observer_.volumes.size());
    EXPECT_EQ((std::vector<int>{0, 10, 0, 30, 0, 50}), observer_.volumes[0]);
    manager_->NotifyEvent(MIC_EVENT_REAL_VOLUME, nullptr);
    EXPECT_EQ(1u, Logged("eventData is null"));
}

TEST_F(MicTest, DeviceListChangesAddAndRemoveWithNotifications)
{
    InDev added;
    added.port = 0xAA000105u;
    added.name = "Headset";
    devices_.push_back(added);
    AnswerDevices(devices_);
    uint8_t change[8] = {1, 1, 0, 0};
    memcpy(change + 4, &added.port, 4);
    manager_->NotifyEvent(MIC_EVENT_DEVICE_LIST, change);
    EXPECT_EQ((std::vector<unsigned>{0x10E0001u, 0x10E0002u, 0x10E0003u, 0x10E0004u, 0x10E0005u}), Ids());
    const std::vector<std::string> queries = Calls(MSG_SYS_GET_DEVICE_CAPS);
    ASSERT_EQ(3u, queries.size());
    EXPECT_EQ(Args(4, added.port), queries[2]);
    change[1] = 0;
    manager_->NotifyEvent(MIC_EVENT_DEVICE_LIST, change);
    EXPECT_EQ(4u, Ids().size());
    EXPECT_EQ((std::vector<std::string>{"0x10e0005 1 1 Headset", "0x10e0005 0 0 Headset"}), observer_.plugins);
    EXPECT_EQ(1u, Logged("delete mic[0xaa000105]"));
    // removing an unknown port only logs
    manager_->NotifyEvent(MIC_EVENT_DEVICE_LIST, change);
    EXPECT_EQ(1u, Logged("portId[0xaa000105] not exist"));
    EXPECT_EQ(2u, observer_.plugins.size());
}

TEST_F(MicTest, DefaultDeviceAndGainChangesUpdateTheTable)
{
    u32 port = kLinePort;
    manager_->NotifyEvent(MIC_EVENT_DEFAULT_CHANGE, &port);
    MicInfo info;
    ASSERT_EQ(0u, manager_->GetMicrophoneInfo(0x10E0002u, info));
    EXPECT_TRUE(info.isDefault);
    ASSERT_EQ(0u, manager_->GetMicrophoneInfo(0x10E0001u, info));
    EXPECT_FALSE(info.isDefault);
    EXPECT_EQ((std::vector<std::pair<unsigned, unsigned>>{{0, 0x10E0002u}}), observer_.defaults);
    devices_[0].gain = 0x77;
    AnswerDevices(devices_);
    port = kMicPort;
    manager_->NotifyEvent(MIC_EVENT_GAIN_CHANGE, &port);
    ASSERT_EQ(0u, manager_->GetMicrophoneInfo(0x10E0001u, info));
    EXPECT_EQ(0x77u, info.volume);
    port = kLoosePort;
    manager_->NotifyEvent(MIC_EVENT_DEFAULT_CHANGE, &port);
    EXPECT_EQ(1u, Logged("portId[0xaa000104] not exist"));
    EXPECT_EQ(1u, observer_.defaults.size());
}

TEST_F(MicTest, PortStateEventsUpdateThePlugStatusOfMappedPortsOnly)
{
    u32 state[3] = {kLinePort, 1, 9};
    manager_->RecvAudPortState(1, state);
    MicInfo info;
    ASSERT_EQ(0u, manager_->GetMicrophoneInfo(0x10E0002u, info));
    EXPECT_EQ(1u, info.plugStatus);
    EXPECT_EQ((std::vector<std::string>{"0x10e0002 1 9 LINE IN"}), observer_.plugins);
    manager_->RecvAudPortState(2, state);
    EXPECT_EQ(1u, Logged("Microphone receivce error eventId[2]"));
    manager_->RecvAudPortState(1, nullptr);
    EXPECT_EQ(1u, Logged("eventData is null"));
    state[0] = kLoosePort;
    manager_->RecvAudPortState(1, state);
    EXPECT_EQ(1u, Logged("no such mic id[0xaa000104]"));
    EXPECT_EQ(1u, observer_.plugins.size());
}

// ---------------------------------------------------------------- control

TEST_F(MicTest, ControlStatesAndAvailability)
{
    ZOrizaControl* opened = manager_->OpenControlById(0x10E0001u);
    ASSERT_NE(nullptr, opened);
    auto* control = dynamic_cast<Microphone*>(opened);
    ASSERT_NE(nullptr, control);
    EXPECT_NE(nullptr, MediaInterface::InterfaceCast<MicrophoneInterface>(opened));
    EXPECT_EQ(ZOrizaControl::CREATED, control->ControlStatus());
    EXPECT_EQ("", control->Print());
    control->OnStop(nullptr);  // never started
    EXPECT_EQ(1u, Logged("Microphone have been stop."));
    EXPECT_EQ(ZOrizaControl::CREATED, control->ControlStatus());
    control->OnStart(nullptr);
    control->OnStart(nullptr);
    EXPECT_EQ(1u, Logged("The Microphone is started."));
    EXPECT_EQ(ZOrizaControl::RUNNING, control->ControlStatus());
    EXPECT_EQ(1, Json(manager_->SerializeInfo(0x10E0001u))["isBusy"].AsInt());
    control->OnStop(nullptr);
    EXPECT_EQ(ZOrizaControl::STOPPED, control->ControlStatus());
    EXPECT_EQ(0, Json(manager_->SerializeInfo(0x10E0001u))["isBusy"].AsInt());
    EXPECT_EQ((std::vector<std::pair<unsigned, unsigned>>{{0x10E0001u, 1}, {0x10E0001u, 0}}), observer_.availability);
    manager_->OnControlStatusUpdate(0x7777);
    EXPECT_EQ(1u, Logged("control [0x7777] is null."));
    manager_->CloseControl(*opened);
    EXPECT_TRUE(manager_->GetController().empty());
}

// ---------------------------------------------------------------- capabilities

TEST_F(MicTest, CapabilityIsSentOnlyWhenItsEffectiveValueChanges)
{
    Drain();
    const size_t before = Calls(MSG_SET_AUDIO_CAP).size();  // the source types, when a source exists
    manager_->EnableAudioCap(AudioCapabilityType(4), false);
    manager_->EnableAudioCap(AudioCapabilityType(4), false);
    manager_->EnableAudioCap(AudioCapabilityType(5), true);  // the first refresh always sends
    manager_->EnableAudioCap(AudioCapabilityType(5), true);
    manager_->EnableAudioCap(AudioCapabilityType(11), true);  // no such type
    Drain();
    const std::vector<std::string> calls = Calls(MSG_SET_AUDIO_CAP);
    EXPECT_EQ((std::vector<std::string>{Args(4, 0), Args(5, 1)}),
              std::vector<std::string>(calls.begin() + static_cast<long>(before), calls.end()));
    EXPECT_EQ(1u, Logged("switch cap 4 into close"));
    EXPECT_EQ(1u, Logged("switch cap 5 into open"));
}

TEST_F(MicTest, ARejectedCapabilityRefreshIsRetried)
{
    g_audio->Stop();
    manager_->EnableAudioCap(AudioCapabilityType(3), false);
    EXPECT_EQ(0u, manager_->GetCapabilityControl(3).applied);
    EXPECT_TRUE(LoggedStartingWith("switch cap 3 into close failed, ret "));
    g_audio->Start();
    manager_->EnableAudioCap(AudioCapabilityType(3), false);
    Drain();
    EXPECT_EQ((std::vector<std::string>{Args(3, 0)}), Calls(MSG_SET_AUDIO_CAP));
    EXPECT_EQ(1u, manager_->GetCapabilityControl(3).applied);
    EXPECT_EQ(1u, Logged("switch cap 3 into close"));
}

TEST_F(MicTest, BusinessCapabilitiesComeFromTheCapabilityRecordAndEvents)
{
    uint32_t record[11] = {5, 1, 0, 0, 0, 0, 0, 1, 1, 0, 0};
    g_audio->Engine().SetAnswer(Engine(MSG_GET_AUDIO_CAP), 0, 0, record, sizeof(record));
    manager_->onBootEvent();
    EXPECT_EQ(1u, Logged("NuviAudioGetCapability ret 0 AcousticBaffle[5], muteDetect[1], waterMark[1], aiDenoise[1]"));
    EXPECT_TRUE(manager_->GetAudioBusinessCap(0));
    EXPECT_FALSE(manager_->GetAudioBusinessCap(1));
    EXPECT_TRUE(manager_->GetAudioBusinessCap(2));
    EXPECT_TRUE(manager_->GetAudioBusinessCap(6));
    EXPECT_FALSE(manager_->GetAudioBusinessCap(9));  // slot 1
    uint32_t event[3] = {0, 0, 1};
    manager_->BusinessNotifyEvent(13, event);
    EXPECT_FALSE(manager_->GetAudioBusinessCap(0));
    EXPECT_TRUE(manager_->GetAudioBusinessCap(9));
    ASSERT_EQ(8u, observer_.business.size());
    EXPECT_EQ(1u, Json(observer_.business[1])["event"].AsUInt());
    EXPECT_EQ(1, Json(observer_.business[1])["cap"].AsInt());
    EXPECT_EQ(1u, Logged("m_audioSupportCap[1]=1"));
    // with no observers nothing changes
    observer_.Quit(*manager_);
    uint32_t other[3] = {0, 1, 0};
    manager_->BusinessNotifyEvent(13, other);
    EXPECT_EQ(1u, Logged("empty Observers"));
    EXPECT_TRUE(manager_->GetAudioBusinessCap(9));
    observer_.Listen(*manager_, MediaObserverInfo::ObserverInfo());
}

TEST_F(MicTest, DetectionEventsBecomeBusinessJson)
{
    Recorder other(6);  // not a microphone observer type
    other.Listen(*manager_, MediaObserverInfo::ObserverInfo());
    uint32_t word = 0x2A;
    manager_->AcousticBaffleNotify(12, &word);
    manager_->RecvMuteDetection(11, &word);
    manager_->RecvHowling(14, &word);
    char code[] = "ABCD1234";
    manager_->AudioProjectionFindNotify(21, code);
    ASSERT_EQ(4u, observer_.business.size());
    EXPECT_EQ(0u, Json(observer_.business[0])["event"].AsUInt());
    EXPECT_EQ(0x2Au, Json(observer_.business[0])["data"].AsUInt());
    EXPECT_EQ(1u, Json(observer_.business[1])["event"].AsUInt());
    EXPECT_EQ(0x2Au, Json(observer_.business[1])["data"].AsUInt());
    EXPECT_EQ(5u, Json(observer_.business[2])["event"].AsUInt());
    EXPECT_EQ(4u, Json(observer_.business[3])["event"].AsUInt());
    EXPECT_EQ("ABCD1234", Json(observer_.business[3])["projectionCode"].AsString());
    // howling and the projection code go to every observer
    ASSERT_EQ(2u, other.business.size());
    EXPECT_EQ(5u, Json(other.business[0])["event"].AsUInt());
    EXPECT_EQ(4u, Json(other.business[1])["event"].AsUInt());
    // refused events
    manager_->RecvMuteDetection(12, &word);
    manager_->RecvHowling(14, nullptr);
    manager_->AcousticBaffleNotify(12, nullptr);
    EXPECT_EQ(1u, Logged("Microphone receivce error eventId[12]"));
    EXPECT_EQ(1u, Logged("Microphone receivce error eventId[14]"));
    EXPECT_EQ(1u, Logged("eventData is null"));
    EXPECT_EQ(4u, observer_.business.size());
    other.Quit(*manager_);
    observer_.Quit(*manager_);
    manager_->RecvMuteDetection(11, &word);
    manager_->RecvHowling(14, &word);
    EXPECT_EQ(2u, Logged("Not found mic observers."));
    observer_.Listen(*manager_, MediaObserverInfo::ObserverInfo());
}

TEST_F(MicTest, SpeakerphoneDevicesComeFromTheTypecAndOpsMediaOnce)
{
    TestDevice* typec = Register(new TestDevice(DEVICE_TYPE_C));
    typec->Port(DEVICE_TYPE_C | 0x200u, "Type-C", 0);
    manager_->OnDeviceInitialized();
    EXPECT_EQ(1u, Logged("can not support device ops"));
    manager_->OnDeviceInitialized();
    EXPECT_EQ(1u, Logged("No need initialized."));
    // the known device is available once shown and permitted; linked, it connects
    u32 linked[3] = {kPhonePort, 1, 0};
    manager_->RecvAudPortState(1, linked);
    EXPECT_EQ(0u, manager_->SwitchLumoAudio(0x41A0000, DEVICE_TYPE_C | 0x200u, true));
    EXPECT_EQ(0u, manager_->SwitchLumoAudio(static_cast<int>(DEVICE_UVC_OUT), DEVICE_TYPE_C | 0x200u, true));
    ASSERT_TRUE(WaitCalls(MSG_DEV_STREAM_CONNECT, 1));
    EXPECT_EQ(1u, Logged("enable lumo audio[aa000103]"));
    Release({DEVICE_TYPE_C});
}

TEST_F(MicTest, ProjectionCodeGoesToTheUltrasonicBeacon)
{
    EXPECT_EQ(0u, manager_->SetProjectionCode("ABCD1234"));
    ASSERT_TRUE(g_audio->WaitForControls(Engine(MSG_SET_ULTRA_PROJECTION_INFO), 1));
    const std::string payload = g_audio->ControlExts(Engine(MSG_SET_ULTRA_PROJECTION_INFO))[0];
    ASSERT_EQ(16u, payload.size());
    EXPECT_EQ(1, payload[0]);
    EXPECT_EQ("ABCD1234", payload.substr(1, 8));
    EXPECT_EQ(1u, Logged("set project code ret 0"));
}

// ---------------------------------------------------------------- capture callbacks

std::vector<std::pair<int, void*>> g_captured;  // server-task test only: (callback, data)
void CaptureA(void* data) { g_captured.push_back({1, data}); }
void CaptureB(void* data) { g_captured.push_back({2, data}); }

typedef int (*Forwarder)(void*);

struct AioPayload {
    u32 port;
    uint64_t words[3];
};

AioPayload ReadAio(const std::string& payload)
{
    AioPayload aio{};
    EXPECT_EQ(32u, payload.size());
    if (payload.size() == 32) {
        memcpy(&aio.port, payload.data(), 4);
        memcpy(aio.words, payload.data() + 8, 24);
    }
    return aio;
}

MediaAudioCallbackParam Param(unsigned deviceId, u32 a, u32 b, u32 c)
{
    MediaAudioCallbackParam param{};
    param.deviceId = deviceId;
    const u32 words[3] = {a, b, c};
    memcpy(param.reserved, words, sizeof(words));
    return param;
}

TEST_F(MicTest, EachMicrophoneRegistrationKeepsItsOwnCaptureCallback)
{
    g_captured.clear();
    ASSERT_EQ(0u, manager_->SetAudioCallback(Param(0x10E0001u, 1, 2, 3), CaptureA));
    ASSERT_EQ(0u, manager_->SetAudioCallback(Param(0x10E0002u, 4, 5, 6), CaptureB));
    const u32 cmd = Engine(MSG_SET_AIO_CALLBACK);
    ASSERT_TRUE(g_audio->WaitForControls(cmd, 2));
    const AioPayload a = ReadAio(g_audio->ControlExts(cmd)[0]);
    const AioPayload b = ReadAio(g_audio->ControlExts(cmd)[1]);
    EXPECT_EQ(kMicPort, a.port);
    EXPECT_EQ(1ull | (2ull << 32), a.words[0]);
    EXPECT_EQ(3ull, a.words[1]);
    EXPECT_EQ(kLinePort, b.port);
    ASSERT_NE(a.words[2], b.words[2]);
    auto forwardA = reinterpret_cast<Forwarder>(static_cast<uintptr_t>(a.words[2]));
    auto forwardB = reinterpret_cast<Forwarder>(static_cast<uintptr_t>(b.words[2]));
    int first = 0;
    int second = 0;
    EXPECT_EQ(0, forwardA(&first));
    EXPECT_EQ(0, forwardB(&second));
    EXPECT_EQ((std::vector<std::pair<int, void*>>{{1, &first}, {2, &second}}), g_captured);

    // a null callback leaves that registration without one; the other stays
    EXPECT_EQ(MIC_FAIL, manager_->SetAudioCallback(Param(0x10E0001u, 0, 0, 0), nullptr));
    EXPECT_EQ(1u, Logged("callback is nullptr, device[0x10e0001]"));
    EXPECT_EQ(-1, forwardA(&first));
    EXPECT_EQ(0, forwardB(&second));
    EXPECT_EQ(MIC_FAIL, manager_->SetAudioCallback(Param(0x10E00FFu, 0, 0, 0), CaptureA));
    EXPECT_EQ(1u, Logged("device[0x10e00ff] not find"));
    EXPECT_EQ(-1, forwardA(&first));
    EXPECT_EQ(3u, g_captured.size());
    (void)manager_->SetAudioCallback(Param(0x10E0002u, 0, 0, 0), nullptr);
}

// ---------------------------------------------------------------- speakerphone

TEST_F(MicTest, SpeakerphoneConnectsOnlyWhileLinkedAndADeviceIsShownAndPermitted)
{
    const unsigned typec = DEVICE_TYPE_C | 0x100u;
    const unsigned ops = DEVICE_OPS_IN | 0x100u;
    const int showing = 0x41A0000;
    const int permission = static_cast<int>(DEVICE_UVC_OUT);
    EXPECT_EQ(MIC_FAIL, manager_->SwitchLumoAudio(showing, DEVICE_CAMERA | 1u, true));
    EXPECT_EQ(1u, Logged("type[0x1010000] isn't LumoAduioType"));
    EXPECT_EQ(0u, manager_->SwitchLumoAudio(showing, typec, true));
    // available but not linked: the choice is new, the speakerphone stays off
    EXPECT_EQ(0u, manager_->SwitchLumoAudio(permission, typec, true));
    Drain();
    EXPECT_TRUE(Calls(MSG_DEV_STREAM_CONNECT).empty());
    EXPECT_EQ(1u, Calls(MSG_DEV_STREAM_DISCONNECT).size());
    u32 linked[3] = {kPhonePort, 1, 0};
    manager_->RecvAudPortState(1, linked);
    ASSERT_TRUE(WaitCalls(MSG_DEV_STREAM_CONNECT, 1));
    EXPECT_EQ((std::vector<std::string>{Args(kPhonePort, 0)}), Calls(MSG_DEV_STREAM_CONNECT));
    // revoking one device's permission clears every permission
    EXPECT_EQ(0u, manager_->SwitchLumoAudio(showing, ops, true));
    EXPECT_EQ(0u, manager_->SwitchLumoAudio(permission, ops, true));
    Drain();
    EXPECT_EQ(2u, Logged("old state[1], new state[1],old deviceId[0x1090100], new deviceId[0x1090100]"));
    EXPECT_EQ(0u, manager_->SwitchLumoAudio(permission, ops, false));
    ASSERT_TRUE(WaitCalls(MSG_DEV_STREAM_DISCONNECT, 2));
    EXPECT_EQ((std::vector<std::string>{Args(kPhonePort, 0), Args(kPhonePort, 0)}), Calls(MSG_DEV_STREAM_DISCONNECT));
    EXPECT_EQ(1u, Calls(MSG_DEV_STREAM_CONNECT).size());
}

TEST_F(MicTest, VirtualMicrophonePortsAreThoseOfTheVirtualDevices)
{
    devices_[3].name = "Pontivar";
    AnswerDevices(devices_);
    manager_->onBootEvent();
    EXPECT_EQ(kLoosePort, manager_->GetAvailableVirtualMicPortId(0x10E0004u));
    EXPECT_EQ(MIC_INVALID_ID, manager_->GetAvailableVirtualMicPortId(0x10E0001u));
    EXPECT_EQ(MIC_INVALID_ID, manager_->GetAvailableVirtualMicPortId(0x10E00FFu));
}

TEST_F(MicTest, TheCameraAsVideoSourceOpensTheSourceCapabilities)
{
    TestDevice* camera = Register(new TestDevice(DEVICE_CAMERA));
    TestDevice* hdmi = Register(new TestDevice(DEVICE_HDMI_IN));
    PortInfo* cam = camera->Port(DEVICE_CAMERA | 0x100u, "Camera", 1);
    hdmi->Port(DEVICE_HDMI_IN | 0x100u, "HDMI", 1);
    TestVideoSource* source = new TestVideoSource();
    source->current = cam;
    Register(source);  // the manager joins it and reads its current source
    source->Change(DEVICE_HDMI_IN | 0x100u);
    source->Change(DEVICE_HDMI_IN | 0x100u);  // unchanged: nothing sent
    source->Change(0x1990100u);              // no such media
    Drain();
    EXPECT_EQ((std::vector<std::string>{Args(1, 1), Args(0, 1), Args(1, 0), Args(0, 0)}), Calls(MSG_SET_AUDIO_CAP));
    EXPECT_EQ(1u, Logged("init capability, enable[1]"));
    EXPECT_EQ(1u, Logged("get ZOrizaDevice error"));
    // a disabled type stays closed whatever the source
    manager_->EnableAudioCap(AudioCapabilityType(0), false);
    source->Change(DEVICE_CAMERA | 0x100u);
    Drain();
    const std::vector<std::string> calls = Calls(MSG_SET_AUDIO_CAP);
    EXPECT_EQ((std::vector<std::string>{Args(1, 1)}), std::vector<std::string>(calls.begin() + 4, calls.end()));
    Release({DEVICE_VIDEO_SOURCE, DEVICE_HDMI_IN, DEVICE_CAMERA});
}

class ProjectionTest : public MicTest {
protected:
    void SetUp() override
    {
        InDev hdmiAudio;
        hdmiAudio.type = 1;
        hdmiAudio.port = kHdmiAudioPort;
        hdmiAudio.name = "HDMI Audio";
        hdmiAudio.connect = 0;
        devices_.push_back(hdmiAudio);
        MicTest::SetUp();
        speaker_ = Register(new TestSpeaker());
        SpkInfo hdmiOutput;  // the HDMI output is connected
        hdmiOutput.plugStatus = 1;
        hdmiOutput.audioDevType = 1;
        speaker_->table[0x10F0001u] = hdmiOutput;
        hdmi_ = Register(new TestDevice(DEVICE_HDMI_IN));
        hdmi_->Port(kHdmiPort, "HDMI Audio", 0);
        manager_->onBootEvent();
        ClearLog();
    }
    void TearDown() override
    {
        ASSERT_EQ(0u, MediaConfigSetValue(MIC_KEY_OUTPUT_MODE, "0"));
        Release({DEVICE_HDMI_IN, DEVICE_SPEAKER});
        MicTest::TearDown();
    }
    void AudioPlug(unsigned state)
    {
        u32 status[3] = {kHdmiAudioPort, state, 0};
        manager_->RecvAudPortState(1, status);
    }

    static constexpr u32 kHdmiAudioPort = 0xAA000106u;
    static constexpr unsigned kHdmiPort = DEVICE_HDMI_IN | 0x100u;
    TestSpeaker* speaker_ = nullptr;
    TestDevice* hdmi_ = nullptr;
};

TEST_F(ProjectionTest, AbnormalAudioOfAProjectionInputIsReportedOncePerPlug)
{
    hdmi_->Plug(kHdmiPort, 1);
    AudioPlug(1);
    ASSERT_EQ(1u, observer_.plugStates.size());
    const MediaJson json = Json(observer_.plugStates[0].substr(2));
    EXPECT_EQ("0", observer_.plugStates[0].substr(0, 1));
    EXPECT_EQ(0x10E0005u, json["deviceId"].AsUInt());
    EXPECT_EQ(1u, json["plugStatus"].AsUInt());
    EXPECT_EQ(1, json["abnormalType"].AsInt());
    AudioPlug(1);  // reported already
    EXPECT_EQ(1u, observer_.plugStates.size());
    hdmi_->Plug(kHdmiPort, 1);  // a new plug clears the mark
    AudioPlug(1);
    EXPECT_EQ(2u, observer_.plugStates.size());
    AudioPlug(0);  // unplugged audio is not abnormal
    EXPECT_EQ(2u, observer_.plugStates.size());
}

TEST_F(ProjectionTest, OutputModeThreeOnlyReportsAndDoesNotMark)
{
    ASSERT_EQ(0u, MediaConfigSetValue(MIC_KEY_OUTPUT_MODE, "3"));
    manager_->OnValueChange(MIC_KEY_OUTPUT_MODE, "3");
    hdmi_->Plug(kHdmiPort, 1);
    AudioPlug(1);
    EXPECT_TRUE(observer_.plugStates.empty());
    ASSERT_EQ(0u, MediaConfigSetValue(MIC_KEY_OUTPUT_MODE, "0"));
    manager_->OnValueChange(MIC_KEY_OUTPUT_MODE, "0");
    AudioPlug(1);  // not marked: reported now
    EXPECT_EQ(1u, observer_.plugStates.size());
}

TEST_F(ProjectionTest, PlugAtBootCountsAsReportedAndTheHdmiOutputMustBeConnected)
{
    hdmi_->Plug(kHdmiPort, 1);
    manager_->onBootEvent();  // plugged at boot: marked as reported
    AudioPlug(1);
    EXPECT_TRUE(observer_.plugStates.empty());
    hdmi_->Plug(kHdmiPort, 1);
    speaker_->table[0x10F0001u].plugStatus = 0;
    AudioPlug(1);
    EXPECT_TRUE(observer_.plugStates.empty());
    Release({DEVICE_SPEAKER});
    AudioPlug(1);
    EXPECT_EQ(1u, Logged("no such media, DEVICE_SPEAKER"));
    speaker_ = Register(new TestSpeaker());
}

TEST_F(ProjectionTest, TypecCaptureDevicesFeedTheSubmixOutput)
{
    InDev typec;
    typec.type = 3;
    typec.port = 0xAA000107u;
    typec.name = "Capture";
    devices_.push_back(typec);
    AnswerDevices(devices_);
    manager_->onBootEvent();
    u32 status[3] = {typec.port, 1, 0};
    manager_->RecvAudPortState(1, status);
    status[1] = 0;
    manager_->RecvAudPortState(1, status);
    EXPECT_EQ((std::vector<std::string>{"0xaa000107 add", "0xaa000107 remove"}), speaker_->submix);
    MicInfo info;
    ASSERT_EQ(0u, manager_->GetMicrophoneInfo(0x10E0006u, info));
    EXPECT_EQ(0u, info.plugStatus);
}

} // namespace

// A count no device table can have (a server without its engine answers
// all ones) is refused: no table is asked for and none is kept.
TEST_F(MicTest, AnImpossibleInputCountIsRefused)
{
    for (u32 count : {MIC_MAX_DEVICES + 1, 0xFFFFFFFFu}) {
        SCOPED_TRACE(count);
        g_audio->Engine().Reset();
        g_audio->Engine().SetArgAnswer(Engine(MSG_SYS_GET_DEVICE_CAPS), 0, NAE_STANDIN_ANY_ARG, 0, 0, &count,
                                       sizeof(count));
        ClearLog();
        manager_->OnAudioServerStart();
        EXPECT_EQ(1u, Logged("NuviAudioGetInputDevNums error"));
        EXPECT_TRUE(Ids().empty());
        EXPECT_EQ((std::vector<std::string>{Args(0, 0)}), Calls(MSG_SYS_GET_DEVICE_CAPS));
    }
}
