// The speaker manager against the real audio server and the engine
// stand-in: module entry points, the speaker table and its device ids,
// selection, gain, mute and the audio server's output events.
#include <gtest/gtest.h>

#include <string.h>

#include <filesystem>

#include "audio_msg.h"
#include "media_capability.h"
#include "media_config.h"
#include "media_json.h"
#include "media_modules.h"
#include "nuvi_audio.h"
#include "speaker_test_support.h"

namespace {

using namespace spk_test;

// Ports and device ids are separate number ranges that must not overlap here, because SetVolume
// takes an id it does not know as a device for a port.
const uint32_t kPortA = 0xBB000101u;
const uint32_t kPortB = 0xBB000102u;
const uint32_t kPortC = 0xBB000103u;
// The first device gets the media id itself and later ones count up from it, so the third device
// is 0x10F0002. Event and log texts below spell this value out and have to change with it.
const unsigned kFirstId = 0x10F0000u;

// C linkage makes these names refer to the module's entry points although they are declared inside
// an unnamed namespace. With C++ linkage they would be local to this file and fail to link.
extern "C" int nuvi_mediacontrol_module_query(const char* version, ModuleInterface::ModuleInf* info);
extern "C" int nuvi_mediacontrol_module_load(ModuleInterface::LoadInf* load);
extern "C" void nuvi_mediacontrol_module_unload(int id);

// Fields not set here keep the defaults of OutDevice, which describe a plugged-in device: a
// speaker built this way reports plugStatus 1. Tests that need another gain, mute or connect state
// change the result before loading.
OutDevice Device(uint32_t port, const std::string& name, uint32_t type = 1)
{
    OutDevice device;
    device.port = port;
    device.name = name;
    device.type = type;
    return device;
}

// The manager the module registered.
SpeakerManager* Registered()
{
    // The cast gives null when nothing is registered under the id or when the object is of another
    // class, so callers assert on the result before using it.
    return dynamic_cast<SpeakerManager*>(Media::GetRegisterMedia(static_cast<int>(SPEAKER_MEDIA_ID)));
}

// The device list has to be in place before the module is loaded, because the manager fills its
// table while loading. Failures are recorded with EXPECT, since the fatal ASSERT macros cannot be
// used in a function that returns a value. The caller therefore checks the pointer.
SpeakerManager* Load(Rig& rig, const std::vector<OutDevice>& devices)
{
    rig.SetOutputDevices(devices);
    ModuleInterface::LoadInf load;
    EXPECT_EQ(0, nuvi_mediacontrol_module_load(&load));
    EXPECT_EQ(std::vector<int>{static_cast<int>(SPEAKER_MEDIA_ID)}, load.types);
    return Registered();
}

// GetDeviceIds adds to the vector it is given, so this starts from an empty one to see nothing but
// the manager's own ids.
std::vector<unsigned> Ids(SpeakerManager& manager)
{
    std::vector<unsigned> ids;
    EXPECT_EQ(0u, manager.GetDeviceIds(ids));
    return ids;
}

// A parse failure is recorded together with the text, but the function still returns, and the
// checks that follow then run on whatever the parser left in the value.
MediaJson Json(const std::string& text)
{
    MediaJson json;
    EXPECT_EQ(0, GetJsonValue(text, json)) << text;
    return json;
}

TEST(SpeakerModule, QueryLoadAndUnload)
{
    InChild([](Rig& rig) {
        ModuleInterface::ModuleInf info;
        // The query reports the media type without registering anything: the load after it still
        // succeeds, while a load with a speaker already registered returns -1.
        EXPECT_EQ(0, nuvi_mediacontrol_module_query("media_core_api_1_0", &info));
        EXPECT_EQ(std::vector<int>{static_cast<int>(SPEAKER_MEDIA_ID)}, info.types);

        SpeakerManager* manager = Load(rig, {Device(kPortA, "Speaker A")});
        ASSERT_NE(nullptr, manager);
        EXPECT_TRUE(HasLog("speaker register succeed!"));
        EXPECT_TRUE(HasLog("speaker on register media succeed!"));
        EXPECT_EQ(SPEAKER_MEDIA_NAME, manager->Name());
        // The lookup by interface must end at the same object. The comparison converts manager to
        // its interface base first, so a different address of that base inside the object does no
        // harm.
        EXPECT_EQ(manager, MediaInterface::InterfaceCast<SpeakerManagerInterface>(
                               ZOriza::GetMedia(static_cast<int>(SPEAKER_MEDIA_ID))));

        // a second load is refused and leaves the list alone
        ModuleInterface::LoadInf again;
        EXPECT_EQ(-1, nuvi_mediacontrol_module_load(&again));
        EXPECT_TRUE(again.types.empty());
        EXPECT_TRUE(HasLog("speaker have been registered!"));

        // Unloading takes the manager out of the registry, so the lookup by media id gives null
        // afterwards. The log prints the id in hex without a prefix.
        nuvi_mediacontrol_module_unload(static_cast<int>(SPEAKER_MEDIA_ID));
        EXPECT_TRUE(HasLog("SpeakerManager deregister success.10f0000"));
        EXPECT_EQ(nullptr, ZOriza::GetMedia(static_cast<int>(SPEAKER_MEDIA_ID)));
    });
}

TEST(SpeakerTable, TwoDevicesGetConsecutiveIdsAndTheirRecords)
{
    InChild([](Rig& rig) {
        OutDevice a = Device(kPortA, "Speaker A");
        a.gain = 0x1234;  // volume is the low byte
        a.isDefault = true;
        a.subCount = 2;
        // The second device differs from the first in type, plug state and mute, so a record
        // filled from the wrong device shows up in the checks.
        OutDevice b = Device(kPortB, "HDMI", 9);
        b.connect = 0;
        b.isMute = true;
        SpeakerManager* manager = Load(rig, {a, b});
        ASSERT_NE(nullptr, manager);
        // The extra parentheses keep the commas inside the braces from being read as separators of
        // macro arguments. A vector with a single element does without them.
        EXPECT_EQ((std::vector<unsigned>{kFirstId, kFirstId + 1}), Ids(*manager));
        EXPECT_TRUE(HasLog(Format("speak register devId[%#x] audId[%#x] devType[%u], device[%s] connectState[%u]",
                                  kFirstId + 1, kPortB, 9u, "HDMI", 0u)));

        MediaJson first = Json(manager->SerializeInfo(kFirstId));
        EXPECT_EQ(kFirstId, first["deviceId"].AsUInt());
        // The record carries the port under groupId, while deviceId is the number the manager gave
        // out. Code that needs the port from the JSON has to read groupId.
        EXPECT_EQ(kPortA, first["groupId"].AsUInt());
        EXPECT_EQ("Speaker A", first["deviceName"].AsString());
        EXPECT_EQ(1u, first["plugStatus"].AsUInt());
        EXPECT_EQ(1u, first["enablePlug"].AsUInt());
        // Gain 0x1234 holds the volume in its low byte, 0x34 or 52. The higher byte must not leak
        // into the record.
        EXPECT_EQ(0x34, first["volume"].AsInt());
        EXPECT_TRUE(first["isDefault"].AsBool());
        EXPECT_FALSE(first["isMute"].AsBool());
        EXPECT_TRUE(first["isPhysicDevice"].AsBool());
        EXPECT_EQ(2u, first["subDeviceNum"].AsUInt());
        // Sub-device ids count from 1 while the names count from 0, so element 1 has id 2 and the
        // name sub1.
        EXPECT_EQ(2u, first["subDevices"][1]["subDeviceId"].AsUInt());
        EXPECT_EQ("sub1", first["subDevices"][1]["subDeviceName"].AsString());
        EXPECT_EQ(0, first["isSelected"].AsInt());
        EXPECT_EQ(0, first["isBusy"].AsInt());
        EXPECT_EQ(0, first["diagStatus"].AsInt());

        MediaJson second = Json(manager->SerializeInfo(kFirstId + 1));
        EXPECT_EQ(9, second["audioDevType"].AsInt());
        EXPECT_EQ(0u, second["plugStatus"].AsUInt());
        EXPECT_TRUE(second["isMute"].AsBool());
        // A device without sub-devices has no such member at all, not an empty array, so readers
        // have to test for the member first.
        EXPECT_FALSE(second.IsMember("subDevices"));

        // The lookup goes by device name. A miss gives SPEAKER_NO_PORT here, not the SPEAKER_FAIL
        // that lookups by id return.
        EXPECT_EQ(kPortB, manager->GetPortId("HDMI"));
        EXPECT_EQ(SPEAKER_NO_PORT, manager->GetPortId("nothing"));
        SpkInfo info;
        EXPECT_EQ(0u, manager->GetSpeakerInfo(kFirstId + 1, info));
        EXPECT_EQ(kPortB, info.portId);
        // An unknown id shows in two ways: GetSpeakerInfo returns SPEAKER_FAIL, and SerializeInfo,
        // which has no status to return, gives an empty string.
        EXPECT_EQ(SPEAKER_FAIL, manager->GetSpeakerInfo(kFirstId + 7, info));
        EXPECT_TRUE(HasLog(Format("no such id[0x%x]", kFirstId + 7)));
        EXPECT_EQ("", manager->SerializeInfo(kFirstId + 7));

        // ids already in the caller's vector are sorted together with the new ones
        std::vector<unsigned> ids = {0x10F0005u, 3u};
        EXPECT_EQ(0u, manager->GetDeviceIds(ids));
        EXPECT_EQ((std::vector<unsigned>{3u, kFirstId, kFirstId + 1, 0x10F0005u}), ids);
    });
}

TEST(SpeakerTable, MoreThan32SubDevicesKeep32AndLogOnce)
{
    InChild([](Rig& rig) {
        OutDevice a = Device(kPortA, "Many");
        a.subCount = 40;
        SpeakerManager* manager = Load(rig, {a});
        ASSERT_NE(nullptr, manager);
        SpkInfo info;
        ASSERT_EQ(0u, manager->GetSpeakerInfo(kFirstId, info)) << LogDump();
        EXPECT_EQ(32u, info.subDevices.size());
        // Indexes 0 to 31 are kept, so index 32 is the first one refused. It is logged once at
        // error level, and the device itself stays in the table with its first 32 entries.
        EXPECT_EQ(1u, CountLog("out of ranger, index: 32", MediaLogger::LEVEL_ERROR));
    });
}

TEST(SpeakerTable, AudioServerRestartEnumeratesAgainFromTheMediaId)
{
    InChild([](Rig& rig) {
        SpeakerManager* manager = Load(rig, {Device(kPortA, "A"), Device(kPortB, "B")});
        ASSERT_NE(nullptr, manager);
        // a device plugged in later takes the next id
        rig.SetOutputDevices({Device(kPortC, "C")});
        // Byte 1 tells an added device (1) from a removed one (0), and the port fills bytes 4 to
        // 7. Copying it with memcpy keeps the machine's own byte order and avoids an unaligned
        // write.
        uint8_t change[8] = {0, 1, 0, 0};
        memcpy(change + 4, &kPortC, 4);
        // The event names only a port; the rest of the description is read from the audio server,
        // so the new list has to be set before this call. That list holds C alone, yet A and B
        // stay: a change event touches just the port it names.
        manager->NotifyEvent(3, change);
        EXPECT_EQ((std::vector<unsigned>{kFirstId, kFirstId + 1, kFirstId + 2}), Ids(*manager));

        RecordingObserver observer;
        observer.Listen(*manager, MediaObserverInfo::ObserverInfo());
        // Loading the module has already sent tones, so the wait further down counts from this
        // number. A fixed total would be met too early or never.
        const size_t loads = rig.Got(MSG_FLASH_DATA).size();
        rig.Audio().Stop();
        rig.Audio().Start();
        // The client must be connected again before the manager is told of the start, because the
        // manager queries the devices within that call.
        ASSERT_TRUE(nuvi::testing::WaitFor([] { return NuviAudioCheckReady() == 1; }));
        rig.SetOutputDevices({Device(kPortC, "C"), Device(kPortA, "A")});
        // The table is rebuilt, not merged. Ids start again at the media id and follow the new
        // order, so kFirstId, which was A before, now means C. An id kept from before a restart
        // can therefore name another speaker.
        manager->OnAudioServerStart();
        EXPECT_EQ((std::vector<unsigned>{kFirstId, kFirstId + 1}), Ids(*manager));
        EXPECT_EQ(kPortC, Json(manager->SerializeInfo(kFirstId))["groupId"].AsUInt());
        EXPECT_EQ(kPortA, Json(manager->SerializeInfo(kFirstId + 1))["groupId"].AsUInt());
        // the tones are loaded again and the observers hear of the restart
        EXPECT_TRUE(rig.Audio().WaitForGot(MSG_FLASH_DATA, loads + SPEAKER_COMPOUND_COUNT));
        // The restart is the one event observers get. The speakers that come back are not reported
        // one by one, so an observer has to read the list again itself.
        EXPECT_EQ(std::vector<std::string>{"server start"}, observer.Events());
    });
}

// A count the client cannot read, and one that no answer could hold, both
// leave the table empty.
TEST(SpeakerTable, ABadCountLeavesTheTableEmpty)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> answer;  // the words the engine answers the count query with
    };
    // The first answer is 8 bytes long where a count takes 4. The second has the right length but
    // a number too large to accept. They fail different checks and must end the same way.
    const Case cases[] = {
        {"wrong length", {1, 1}},
        {"too many devices", {257}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Load expects success, and a second load on a registered manager is refused, so each case
        // needs an InChild run of its own.
        InChild([&](Rig& rig) {
            SpeakerManager* manager = Load(rig, {Device(kPortA, "A")});
            ASSERT_NE(nullptr, manager);
            // The bad answer is set after loading, so the table holds a speaker by then. The last
            // argument is a size in bytes, hence four times the number of words.
            rig.Audio().Engine().SetArgAnswer(EngineCmd(MSG_SYS_GET_DEVICE_CAPS), 1, NAE_STANDIN_ANY_ARG, 0, 0,
                                              c.answer.data(), static_cast<u32>(c.answer.size() * 4));
            // Booting reads the devices anew. The old entry for A must not survive the failed
            // count, or callers would go on using a speaker that nobody has confirmed.
            manager->onBootEvent();
            EXPECT_TRUE(Ids(*manager).empty());
            EXPECT_TRUE(HasLog("NuviAudioGetOutputDevNums error"));
        });
    }
}

// Without an audio engine the audio server answers the device queries at
// once with its status: the manager keeps an empty table and logs no query
// error, on every audio server start.
TEST(SpeakerTable, WithoutAnAudioEngineThereAreNoSpeakersAndNoErrors)
{
    InChild([](Rig& rig) {
        SpeakerManager* manager = Load(rig, {Device(kPortA, "A")});
        ASSERT_NE(nullptr, manager);
        // One speaker has to be there first; otherwise the empty table at the end would prove
        // nothing about the restart.
        ASSERT_EQ(1u, Ids(*manager).size());
        rig.Audio().StartWithoutEngine();
        u32 count = 7;
        // The client hands the server's status through as it is. The manager has to tell this one
        // from other failures, as it empties the table but logs no error for it.
        EXPECT_EQ(AUD_ERR_NO_ENGINE, NuviAudioGetOutputDevNums(&count));
        for (int i = 0; i < 3; i++) {
            manager->OnAudioServerStart();
        }
        EXPECT_TRUE(Ids(*manager).empty());
        EXPECT_FALSE(HasLog("NuviAudioGetOutputDevNums error"));
        EXPECT_FALSE(HasLog("NuviAudioGetOutputDevCaps error"));
        rig.Audio().Start();
    });
}

// ---- selection ----

TEST(SpeakerSelect, SelectingActivatesTheNewAndDeactivatesTheOld)
{
    InChild([](Rig& rig) {
        SpeakerManager* manager = Load(rig, {Device(kPortA, "A"), Device(kPortB, "B")});
        ASSERT_NE(nullptr, manager);
        // Before any selection the getter returns SPEAKER_FAIL, so this value stands for no
        // speaker selected as well as for an error.
        EXPECT_EQ(SPEAKER_FAIL, manager->GetSelectedSpeaker());
        EXPECT_EQ(0u, manager->SelectSpeaker(kFirstId));
        EXPECT_EQ(0u, manager->SelectSpeaker(kFirstId + 1));
        EXPECT_EQ(kFirstId + 1, manager->GetSelectedSpeaker());
        EXPECT_EQ(1, Json(manager->SerializeInfo(kFirstId + 1))["isSelected"].AsInt());
        // The manager returns before the engine has seen the messages, so the test waits for the
        // third call before it reads them.
        ASSERT_TRUE(rig.WaitForCalls(MSG_ACTIVATE_DEVICE, 3));
        const std::vector<EngineCall> calls = rig.Calls(MSG_ACTIVATE_DEVICE);
        ASSERT_EQ(3u, calls.size());
        // The ports have their top bit set and the engine's arguments are signed, so the port is
        // converted the same way before comparing. The expected order is A on, A off, B on: the
        // old speaker is switched off before the new one is switched on.
        EXPECT_EQ(static_cast<int32_t>(kPortA), calls[0].arg1);
        EXPECT_EQ(1, calls[0].arg2);
        EXPECT_EQ(static_cast<int32_t>(kPortA), calls[1].arg1);
        EXPECT_EQ(0, calls[1].arg2);
        EXPECT_EQ(static_cast<int32_t>(kPortB), calls[2].arg1);
        EXPECT_EQ(1, calls[2].arg2);

        // an unknown device changes nothing
        EXPECT_EQ(SPEAKER_FAIL, manager->SelectSpeaker(kFirstId + 5));
        EXPECT_TRUE(HasLog(Format("not found spk: devId[%#x]", kFirstId + 5)));
        EXPECT_EQ(kFirstId + 1, manager->GetSelectedSpeaker());
    });
}

TEST(SpeakerSelect, NoneDeactivatesClearsAndStillFails)
{
    InChild([](Rig& rig) {
        SpeakerManager* manager = Load(rig, {Device(kPortA, "A")});
        ASSERT_NE(nullptr, manager);
        ASSERT_EQ(0u, manager->SelectSpeaker(kFirstId));
        // SPEAKER_NO_PORT given as a device id means no speaker. The failing result does not mean
        // that nothing happened: the old port is switched off and the selection is gone.
        EXPECT_EQ(SPEAKER_FAIL, manager->SelectSpeaker(SPEAKER_NO_PORT));
        EXPECT_EQ(SPEAKER_FAIL, manager->GetSelectedSpeaker());
        EXPECT_TRUE(HasLog(Format("deactivate port[%#x]", kPortA)));
        ASSERT_TRUE(rig.WaitForCalls(MSG_ACTIVATE_DEVICE, 2));
        const std::vector<EngineCall> calls = rig.Calls(MSG_ACTIVATE_DEVICE);
        EXPECT_EQ(0, calls.back().arg2);
    });
}

// Two devices report one port; when it is removed, the other device stays
// in the table without a mapped port.
TEST(SpeakerSelect, ADeviceWithoutMappedPortFailsAndActivatesNothing)
{
    InChild([](Rig& rig) {
        // The ids are kFirstId for A, then kFirstId + 1 and kFirstId + 2 for the two devices on
        // port B. Removing the port takes the last of them and the port's mapping, which leaves
        // kFirstId + 1 listed but unreachable.
        SpeakerManager* manager = Load(rig, {Device(kPortA, "A"), Device(kPortB, "B1"), Device(kPortB, "B2")});
        ASSERT_NE(nullptr, manager);
        ASSERT_EQ(0u, manager->SelectSpeaker(kFirstId));
        uint8_t change[8] = {0, 0, 0, 0};
        memcpy(change + 4, &kPortB, 4);
        manager->NotifyEvent(3, change);
        ASSERT_EQ((std::vector<unsigned>{kFirstId, kFirstId + 1}), Ids(*manager));
        ASSERT_TRUE(rig.WaitForCalls(MSG_ACTIVATE_DEVICE, 1));

        // This failure differs from that of an unknown id, which leaves the current speaker alone.
        // Here the id is in the table, so the switch begins and A goes silent before it fails.
        EXPECT_EQ(SPEAKER_FAIL, manager->SelectSpeaker(kFirstId + 1));
        // the old speaker is deactivated, the new one is not activated
        ASSERT_TRUE(rig.WaitForCalls(MSG_ACTIVATE_DEVICE, 2));
        const std::vector<EngineCall> calls = rig.Calls(MSG_ACTIVATE_DEVICE);
        ASSERT_EQ(2u, calls.size());
        EXPECT_EQ(static_cast<int32_t>(kPortA), calls[1].arg1);
        EXPECT_EQ(0, calls[1].arg2);
    });
}

// ---- gain and mute ----

TEST(SpeakerVolume, TheIdIsADeviceIdOrElseAPort)
{
    InChild([](Rig& rig) {
        SpeakerManager* manager = Load(rig, {Device(kPortA, "A")});
        ASSERT_NE(nullptr, manager);
        // The volume comes first and the id second. Both are plain numbers, so the compiler does
        // not notice when they are swapped.
        EXPECT_EQ(0u, manager->SetVolume(40, kFirstId));
        // Port C belongs to no speaker in the table. The number is then sent on as a port without
        // being checked against the known devices.
        EXPECT_EQ(0u, manager->SetVolume(41, kPortC));
        // above the client's bound: refused before sending
        EXPECT_EQ(SPEAKER_FAIL, manager->SetVolume(101, kFirstId));
        EXPECT_TRUE(HasLog("NuviAudioSetOutDeviceGain failed ret[1]"));
        ASSERT_TRUE(rig.WaitForCalls(MSG_SET_OUT_DEVICE_GAIN, 2));
        // Three calls were made but two messages arrive, as 101 is turned down by the client
        // library and its error comes back as SPEAKER_FAIL.
        const std::vector<EngineCall> calls = rig.Calls(MSG_SET_OUT_DEVICE_GAIN);
        ASSERT_EQ(2u, calls.size());
        EXPECT_EQ(static_cast<int32_t>(kPortA), calls[0].arg1);
        EXPECT_EQ(40, calls[0].arg2);
        EXPECT_EQ(static_cast<int32_t>(kPortC), calls[1].arg1);
        EXPECT_EQ(41, calls[1].arg2);
    });
}

TEST(SpeakerMute, QuietIsWrittenAndReportedOncePerChange)
{
    InChild([](Rig& rig) {
        SpeakerManager* manager = Load(rig, {Device(kPortA, "A")});
        ASSERT_NE(nullptr, manager);
        RecordingObserver observer;
        observer.Listen(*manager, MediaObserverInfo::ObserverInfo());
        EXPECT_EQ(0u, manager->SetSpeakerMute(true, static_cast<SpeakerOpt::MuteType>(0)));
        EXPECT_EQ("1", MediaConfigGetValue(SPEAKER_KEY_QUIET));
        // Setting the state it already has still returns success, but it sends no second event.
        // Callers can repeat the call freely, while observers hear of changes alone.
        EXPECT_EQ(0u, manager->SetSpeakerMute(true, static_cast<SpeakerOpt::MuteType>(0)));
        EXPECT_TRUE(HasLog("no need to set speaker muter 1"));
        EXPECT_EQ(std::vector<std::string>{"state 0x10f0000 1"}, observer.Events());
        // key tones: the switch key, the status as the service gives it
        EXPECT_EQ(0u, manager->SetSpeakerMute(false, static_cast<SpeakerOpt::MuteType>(1)));
        EXPECT_EQ("0", MediaConfigGetValue(SPEAKER_KEY_KEYTONEMODE));
        EXPECT_TRUE(HasLog("KeyTone unmute(0) or mute(1) succeed 0"));
    });
}

// ---- events ----

TEST(SpeakerEvents, PortStateUpdatesThePlugStatusAndAlwaysNotifies)
{
    InChild([](Rig& rig) {
        SpeakerManager* manager = Load(rig, {Device(kPortA, "A")});
        ASSERT_NE(nullptr, manager);
        RecordingObserver observer;
        RecordingObserver other(5);  // every observer hears of port states
        observer.Listen(*manager, MediaObserverInfo::ObserverInfo());
        other.Listen(*manager, MediaObserverInfo::ObserverInfo());
        // The words are the port, the plug state and a value that is passed to the observers
        // untouched: {kPortA, 1, 7} becomes the event with 1 and 7. A is already plugged in, so no
        // plug-in is logged, but the event goes out.
        uint32_t same[3] = {kPortA, 1, 7};
        manager->RecvAudPortState(2, same);
        EXPECT_FALSE(HasLog("AudioOut[A] plug in."));
        // This time the state goes from 1 to 0, so it is logged and stored in the record as well
        // as reported.
        uint32_t out[3] = {kPortA, 0, 8};
        manager->RecvAudPortState(2, out);
        EXPECT_EQ(1u, CountLog("AudioOut[A] plug out."));
        EXPECT_EQ(0u, Json(manager->SerializeInfo(kFirstId))["plugStatus"].AsUInt());
        EXPECT_EQ((std::vector<std::string>{"plugin 0x10f0000 1 7 A", "plugin 0x10f0000 0 8 A"}), observer.Events());
        EXPECT_EQ(observer.Events(), other.Events());

        // other kinds and unknown ports change nothing
        manager->RecvAudPortState(1, out);
        EXPECT_TRUE(HasLog("speaker receive error eventId[1]"));
        uint32_t unknown[3] = {kPortC, 1, 0};
        manager->RecvAudPortState(2, unknown);
        EXPECT_TRUE(HasLog(Format("no such speaker id[%#x]", kPortC)));
        EXPECT_EQ(2u, observer.Events().size());
    });
}

TEST(SpeakerEvents, DeviceListChangesAddAndRemoveSpeakers)
{
    InChild([](Rig& rig) {
        SpeakerManager* manager = Load(rig, {Device(kPortA, "A")});
        ASSERT_NE(nullptr, manager);
        RecordingObserver observer;
        observer.Listen(*manager, MediaObserverInfo::ObserverInfo());
        // The new list leaves out A on purpose of the removal below: A stays in the table until an
        // event names its port, whatever the server's list says.
        rig.SetOutputDevices({Device(kPortB, "USB")});
        uint8_t add[8] = {0, 1, 0, 0};
        memcpy(add + 4, &kPortB, 4);
        manager->NotifyEvent(3, add);
        uint8_t remove[8] = {0, 0, 0, 0};
        memcpy(remove + 4, &kPortA, 4);
        // Removing A does not renumber the others, so the USB speaker keeps kFirstId + 1. The
        // repeated removal finds no entry and is logged without an event.
        manager->NotifyEvent(3, remove);
        manager->NotifyEvent(3, remove);  // no longer there
        EXPECT_TRUE(HasLog(Format("portId[%#x] not exist", kPortA)));
        EXPECT_EQ(std::vector<unsigned>{kFirstId + 1}, Ids(*manager));
        // A removal goes out as a plug event with state 0 and still carries the id and name, so
        // these have to be taken from the entry before it is erased.
        EXPECT_EQ((std::vector<std::string>{"plugin 0x10f0001 1 1 USB", "plugin 0x10f0000 0 0 A"}), observer.Events());
        EXPECT_TRUE(HasLog(Format("delete spk[%#x]", kPortA)));
    });
}

TEST(SpeakerEvents, GainDefaultAndVolumeEvents)
{
    InChild([](Rig& rig) {
        OutDevice a = Device(kPortA, "A");
        a.gain = 0x155;
        a.isMute = true;
        SpeakerManager* manager = Load(rig, {a, Device(kPortB, "B")});
        ASSERT_NE(nullptr, manager);
        RecordingObserver observer;
        observer.Listen(*manager, MediaObserverInfo::ObserverInfo());

        uint32_t port = kPortA;
        // The event holds nothing but the port. Volume and mute come from the device's own data,
        // where gain 0x155 gives 0x55 or 85 after the higher bits are dropped.
        manager->NotifyEvent(1, &port);
        ASSERT_EQ(1u, observer.Events().size());
        // the port id goes out under "deviceId"
        MediaJson gain = Json(observer.Events()[0].substr(strlen("gain ")));
        EXPECT_EQ(kPortA, gain["deviceId"].AsUInt());
        EXPECT_EQ(0x55, gain["volume"].AsInt());
        EXPECT_EQ(1, gain["type"].AsInt());
        EXPECT_TRUE(gain["isMute"].AsBool());
        EXPECT_EQ(0x55, Json(manager->SerializeInfo(kFirstId))["volume"].AsInt());

        port = kPortB;
        // Unlike the gain event, this one reports the device id and not the port. The flag has to
        // move in the records too, set on B and clear on A.
        manager->NotifyEvent(2, &port);
        EXPECT_EQ("default 1 0x10f0001", observer.Events().back());
        EXPECT_TRUE(Json(manager->SerializeInfo(kFirstId + 1))["isDefault"].AsBool());
        EXPECT_FALSE(Json(manager->SerializeInfo(kFirstId))["isDefault"].AsBool());

        // NotifyEvent takes a pointer to non-const data, hence the cast. The array itself is
        // const, so the handler may read the three words but must not write to them.
        const uint32_t levels[3] = {3, 2, 1};
        manager->NotifyEvent(0, const_cast<uint32_t*>(levels));
        EXPECT_EQ("volume 3 2 1", observer.Events().back());
        // A known event without data and an event number that is not handled are both dropped. The
        // count stays at 3: one gain, one default and one volume event.
        manager->NotifyEvent(0, nullptr);
        manager->NotifyEvent(9, &port);
        EXPECT_EQ(3u, observer.Events().size());
    });
}

TEST(SpeakerDebug, PrintDeviceInfoListsSpeakersAndSubDevices)
{
    InChild([](Rig& rig) {
        OutDevice a = Device(kPortA, "A");
        a.subCount = 1;
        SpeakerManager* manager = Load(rig, {a});
        ASSERT_NE(nullptr, manager);
        const std::string text = manager->PrintDeviceInfo();
        // The padding is part of the expected text: ids are left-aligned in fixed columns, so a
        // changed width in the printout breaks this search even when the values are right.
        EXPECT_NE(std::string::npos, text.find(Format("deviceId:   0x%-8x phyId: %-10u", kFirstId, kPortA))) << text;
        EXPECT_NE(std::string::npos, text.find(Format("subDeviceId: %-10u subDeviceName: %-30s\n", 1u, "sub0")));
    });
}

}  // namespace

namespace {

TEST(SpeakerDevices, EnableSwitchesTheDevicesPortAndOutputModesPassThrough)
{
    InChild([](Rig& rig) {
        SpeakerManager* manager = Load(rig, {Device(kPortA, "A")});
        ASSERT_NE(nullptr, manager);
        // The device id is turned into its port before the switch is sent. Unlike SetVolume, this
        // call does not take an unknown id for a port but fails, as ActivateDevice does below.
        EXPECT_EQ(0u, manager->EnableDevice(kFirstId, true));
        EXPECT_TRUE(HasLog(Format("NuviAudioSwitchOutDevice succeed, portId %#x, enable true", kPortA)));
        EXPECT_EQ(SPEAKER_FAIL, manager->EnableDevice(kFirstId + 3, true));
        EXPECT_TRUE(HasLog(Format("can not find valid portId by deviceId %#x", kFirstId + 3)));
        EXPECT_EQ(SPEAKER_FAIL, manager->ActivateDevice(kFirstId + 3, true));
        EXPECT_TRUE(HasLog(Format("get portId from deviceId %#x failed", kFirstId + 3)));
        ASSERT_TRUE(rig.WaitForCalls(MSG_OUT_DEVICE_SWITCH, 1));
        // The two failed calls above must not reach the engine, so the single switch message is
        // the one for port A.
        const std::vector<EngineCall> switches = rig.Calls(MSG_OUT_DEVICE_SWITCH);
        ASSERT_EQ(1u, switches.size());
        EXPECT_EQ(static_cast<int32_t>(kPortA), switches[0].arg1);
        EXPECT_EQ(1, switches[0].arg2);

        EXPECT_EQ(0u, manager->SetSpeakeOutputMode(1, 2));
        ASSERT_TRUE(rig.WaitForCalls(MSG_SET_OUTPUT_MODE, 1));
        // Both numbers reach the engine unchanged and in the same order.
        EXPECT_EQ(1, rig.Calls(MSG_SET_OUTPUT_MODE)[0].arg1);
        EXPECT_EQ(2, rig.Calls(MSG_SET_OUTPUT_MODE)[0].arg2);
        EXPECT_EQ(0u, manager->SetAudioAuxEnable(DEVICE_SPEAKER, 1, true));
    });
}

TEST(SpeakerEvents, AnOutputModeChangeCarriesTheRecordAndTheGainRange)
{
    InChild([](Rig& rig) {
        OutDevice a = Device(kPortA, "A");
        a.gain = 0x10A;
        SpeakerManager* manager = Load(rig, {a});
        ASSERT_NE(nullptr, manager);
        const uint32_t range[2] = {5, 90};
        rig.Audio().Engine().SetAnswer(EngineCmd(MSG_SYS_GET_VOLUME_RANGE), 0, 0, range, sizeof(range));
        RecordingObserver observer;
        observer.Listen(*manager, MediaObserverInfo::ObserverInfo());
        // The record is laid out by hand: three words in bytes 0 to 11, a 16-bit value at 12, the
        // name from 14 on and a single byte at 526. Starting from zeros also ends the name, since
        // only its 7 letters are copied.
        uint8_t record[528] = {};
        const uint32_t words[3] = {3, kPortA, 7};  // mode, port, a flag word that is not 1
        memcpy(record, words, sizeof(words));
        const uint16_t value = 0x0201;
        memcpy(record + 12, &value, 2);
        memcpy(record + 14, "Headset", 7);
        record[526] = 0x44;
        manager->NotifyEvent(4, record);
        // Most values come from the record, such as 68 for the byte 0x44. The last three do not:
        // 10 is the low byte of the device's gain 0x10A, and 5 and 90 are the volume range the
        // engine answers.
        EXPECT_EQ(std::vector<std::string>{"mode 3 0xbb000101 1 0x201 68 Headset 10 5 90"}, observer.Events());
        EXPECT_TRUE(HasLog("Notify output change"));
    });
}

}  // namespace

namespace {

// With selectable audio devices the volume goes to the speaker the
// selection key names, and a call without a selection activates the
// default speaker.
TEST(SpeakerSelectable, VolumeGoesToTheNamedSpeakerAndTheDefaultIsActivated)
{
    InChild([](Rig& rig) {
        // The file has to exist before MediaCapabilityInit reads it, and the capability has to be
        // known before the manager is loaded and used.
        std::filesystem::create_directories(ChildDir().file("cfg/mediacontrol/capability"));
        nuvi::testing::WriteFile(ChildDir().file("cfg/mediacontrol/capability/capability.xml"),
                                 "<capability><is_support_select_audio_device capability=\"1\"/></capability>");
        ASSERT_TRUE(MediaCapabilityInit(0));
        ASSERT_EQ(1, MediaGetCapability(SPEAKER_CAP_SELECT_DEVICE));
        OutDevice b = Device(kPortB, "B");
        b.isDefault = true;
        SpeakerManager* manager = Load(rig, {Device(kPortA, "A"), b});
        ASSERT_NE(nullptr, manager);

        // no name selected yet
        EXPECT_EQ(SPEAKER_FAIL, manager->SetVolume(30, kFirstId));
        EXPECT_TRUE(HasLog("invalid portId!"));
        ASSERT_EQ(0u, MediaConfigSetValue(SPEAKER_KEY_SELECT_NAME, "B"));
        // the audio server reports the new gain on the next read
        b.gain = 30;
        rig.SetOutputDevices({Device(kPortA, "A"), b});
        // The id passed is that of A, but the gain goes to B, whose name is in the key. Afterwards
        // the manager reads the device back, which is how 30 gets into the record.
        EXPECT_EQ(0u, manager->SetVolume(30, kFirstId));
        EXPECT_TRUE(HasLog(Format("set speaker volume portId[%#x] volume[%d]", kPortB, 30)));
        EXPECT_TRUE(HasLog(Format("speaker update device[%s] connectState[%u] audioPortId[%#x]", "B", 1u, kPortB)));
        EXPECT_EQ(30, Json(manager->SerializeInfo(kFirstId + 1))["volume"].AsInt());
        ASSERT_TRUE(rig.WaitForCalls(MSG_SET_OUT_DEVICE_GAIN, 1));
        EXPECT_EQ(static_cast<int32_t>(kPortB), rig.Calls(MSG_SET_OUT_DEVICE_GAIN)[0].arg1);

        // A name in the key does not count as a selection; that takes SelectSpeaker, which has not
        // run yet. So the call without a device falls back to B, the one marked as default.
        EXPECT_EQ(0u, manager->ActivateDevice(SPEAKER_NO_PORT, true));
        EXPECT_TRUE(HasLog(Format("spk not selected, activate default! port[%#x]", kPortB)));
        ASSERT_TRUE(rig.WaitForCalls(MSG_ACTIVATE_DEVICE, 1));
        EXPECT_EQ(static_cast<int32_t>(kPortB), rig.Calls(MSG_ACTIVATE_DEVICE)[0].arg1);
        // once a speaker is selected, the default is left alone
        ASSERT_EQ(0u, manager->SelectSpeaker(kFirstId));
        // The message from the first activation is still in the log, so without clearing it the
        // check below would find the old text and fail.
        ClearLogs();
        EXPECT_EQ(0u, manager->ActivateDevice(SPEAKER_NO_PORT, true));
        EXPECT_FALSE(HasLog(Format("spk not selected, activate default! port[%#x]", kPortB)));
    });
}

}  // namespace
