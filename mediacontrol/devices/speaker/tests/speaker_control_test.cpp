// The speaker control: its states inside a stream and how it makes its
// device busy.
#include <gtest/gtest.h>

#include "media_json.h"
#include "media_modules.h"
#include "media_parameters.h"
#include "speaker_test_support.h"

namespace {

using namespace spk_test;

extern "C" int nuvi_mediacontrol_module_load(ModuleInterface::LoadInf* load);

// The single output device set up in Load answers to the module's own media id, so the same number
// opens the control and selects the device description.
const unsigned kDeviceId = SPEAKER_MEDIA_ID;

// The output device is set before the module is loaded, so it is known when the manager starts.
// Callers must check the result for null.
SpeakerManager* Load(Rig& rig)
{
    OutDevice device;
    device.port = 0xBB000101u;
    device.name = "A";
    rig.SetOutputDevices({device});
    ModuleInterface::LoadInf load;
    EXPECT_EQ(0, nuvi_mediacontrol_module_load(&load));
    return dynamic_cast<SpeakerManager*>(Media::GetRegisterMedia(static_cast<int>(SPEAKER_MEDIA_ID)));
}

// Reads the busy flag from the device description that clients see, so the tests cover the
// reported value and not an inner field.
int Busy(SpeakerManager& manager)
{
    MediaJson json;
    EXPECT_EQ(0, GetJsonValue(manager.SerializeInfo(kDeviceId), json));
    return json["isBusy"].AsInt();
}

// Walks one control through created, running and stopped, repeating Start and Stop to show that
// the second call only logs and changes neither state nor busy flag.
TEST(SpeakerControl, StartsStopsAndMakesItsDeviceBusyWhileStarted)
{
    InChild([](Rig& rig) {
        SpeakerManager* manager = Load(rig);
        ASSERT_NE(nullptr, manager);
        MediaControl* control = manager->OpenControlById(kDeviceId);
        ASSERT_NE(nullptr, control);
        EXPECT_NE(nullptr, MediaInterface::InterfaceCast<SpeakerInterface>(control));
        EXPECT_EQ(ZOrizaControl::CREATED, control->ControlStatus());
        EXPECT_EQ("", control->Print());
        Parameters ignored;
        // Setting empty parameters must leave the device idle; only Start makes it busy.
        control->SetParam(ignored);
        EXPECT_EQ(0, Busy(*manager));

        // Drops earlier messages so that the counts below cover only these Start and Stop calls.
        ClearLogs();
        control->Start();
        EXPECT_EQ(ZOrizaControl::RUNNING, control->ControlStatus());
        EXPECT_EQ(1, Busy(*manager));
        control->Start();
        EXPECT_EQ(ZOrizaControl::RUNNING, control->ControlStatus());
        // The count is 1 because the first Start succeeds silently and only the repeated one logs
        // the error.
        EXPECT_EQ(1u, CountLog("The Speaker is started.", MediaLogger::LEVEL_ERROR));

        control->Stop();
        EXPECT_EQ(ZOrizaControl::STOPPED, control->ControlStatus());
        EXPECT_EQ(0, Busy(*manager));
        control->Stop();
        EXPECT_EQ(ZOrizaControl::STOPPED, control->ControlStatus());
        EXPECT_EQ(1u, CountLog("Speaker have been stop.", MediaLogger::LEVEL_WARNING));
        manager->CloseControl(*control);
        // Closing must also take the control out of the manager's list.
        EXPECT_TRUE(manager->GetController().empty());
    });
}

// Stop before any Start logs the same warning as a repeated Stop, but the state stays CREATED and
// doesn't move to STOPPED.
TEST(SpeakerControl, StoppingANewControlWarnsAndKeepsItCreated)
{
    InChild([](Rig& rig) {
        SpeakerManager* manager = Load(rig);
        ASSERT_NE(nullptr, manager);
        MediaControl* control = manager->OpenControlById(kDeviceId);
        ASSERT_NE(nullptr, control);
        control->Stop();
        EXPECT_EQ(ZOrizaControl::CREATED, control->ControlStatus());
        EXPECT_EQ(1u, CountLog("Speaker have been stop.", MediaLogger::LEVEL_WARNING));
        manager->CloseControl(*control);
    });
}

}  // namespace
