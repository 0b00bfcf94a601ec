// The wired source manager against real media objects in the registry:
// wired input devices with their port records, a mutual-exclusion device
// that answers the ports of a group from the process-wide port list, and
// two source devices observing the manager. The two source keys come from
// the real configuration server, started once for the program in a
// temporary folder; every case leaves the registry empty.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media_config.h"
#include "media_device.h"
#include "media_device_notify.h"
#include "media_logger.h"
#include "media_module_interfaces.h"
#include "media_parameters.h"
#include "nuvi_om_config.h"
#include "nuvi_testing.h"
#include "nuvi_testing_services.h"
#include "om_log_client.h"
#include "os_msg.h"
#include "wired_source_manager.h"

namespace {

using nuvi::testing::TempDir;
using nuvi::testing::WaitFor;
using nuvi::testing::WriteFile;

// Both names serve twice in this file: as the source type handed to the manager's calls, and as
// the ownerId with which main_ and aux_ listen to it.
const MediaDeviceType MAIN = DEVICE_VIDEO_SOURCE;
const MediaDeviceType AUX = DEVICE_PRESENTATION_SOURCE;
// Text rather than a number because the configuration client stores text. SetKeys compares it with
// the integer it reads back, so a key must be plain decimal: "255" passes, while "0255" would come
// back as "255" and fail. It equals the default of both keys in kDefaults and the top of their
// range.
const char kAuto[] = "255";

// ---------------------------------------------------------------- log sink

struct LogLine {
    bool trace; // from the trace channel (LogPrint lines reach it too)
    std::string text;
};

// Guards g_lines. The recorders and the readers below take it, so a line logged on another thread,
// such as one of the servers', cannot disturb a count in progress.
std::mutex g_logMutex;
std::vector<LogLine> g_lines;

void RecordLog(MediaLogger::Level, const char*, const char*, int, const char* text)
{
    std::lock_guard<std::mutex> guard(g_logMutex);
    g_lines.push_back({false, text});
}

// Kept apart by the trace flag because a line that reaches both channels is stored twice. Counting
// one channel at a time lets a test expect 1 for a line logged once.
void RecordTrace(MediaLogger::Level, const char*, const char*, int, const char* text)
{
    std::lock_guard<std::mutex> guard(g_logMutex);
    g_lines.push_back({true, text});
}

// Counts whole-line matches on one channel since the last ClearLog, so a second identical event in
// the same test shows as 2, not 1. Some tests rely on that running total.
size_t Logged(const std::string& text, bool trace = false)
{
    std::lock_guard<std::mutex> guard(g_logMutex);
    return static_cast<size_t>(std::count_if(g_lines.begin(), g_lines.end(), [&](const LogLine& line) {
        return line.trace == trace && line.text == text;
    }));
}

std::vector<std::string> LoggedStartingWith(const std::string& prefix)
{
    std::lock_guard<std::mutex> guard(g_logMutex);
    std::vector<std::string> found;
    for (const LogLine& line : g_lines) {
        // rfind with position 0 can match at the start of the line only, so this is a prefix test.
        // Trace copies are skipped, or a line sent to both channels would be listed twice. The
        // result keeps the order of logging, which the table test compares.
        if (!line.trace && line.text.rfind(prefix, 0) == 0) {
            found.push_back(line.text);
        }
    }
    return found;
}

// Counts add up across the rows of a table-driven test, so loops that check a count for a repeated
// message call this at the end of a row.
void ClearLog()
{
    std::lock_guard<std::mutex> guard(g_logMutex);
    g_lines.clear();
}

// ---------------------------------------------------------------- services

const char kDefaults[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<ConfigTable version="1.0.0.1">
  <cfg name="MEDIACTRL.VI.MAINSTREAMSRC" access="RW" range="[0,255]" group="mediactrl"><val>255</val></cfg>
  <cfg name="MEDIACTRL.VI.AUXSTREAMSRC" access="RW" range="[0,255]" group="mediactrl"><val>255</val></cfg>
</ConfigTable>
)xml";

// The log server's types, each in its own folder.
std::string LogConfig()
{
    std::string types;
    for (const char* type : {"operation", "system", "security", "debug", "secufunc", "running", "except", "critical"}) {
        // Builds one element per type with its own folder, for instance a debug element whose
        // folderName is /debug. The leading std::string makes the plus signs join text; two plain
        // character pointers could not be added.
        types += std::string("<") + type + "><cacheSize>262144</cacheSize><fileSize>1048576</fileSize>" +
                 "<fileNum>2</fileNum><folderName>/" + type + "</folderName></" + type + ">";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<logCnfigData><logBaseInfo>" + types +
           "</logBaseInfo><modules><log><name>OmConfig.log</name><maxSize>512</maxSize><fileNum>2</fileNum>"
           "<fileSize>1048576</fileSize></log></modules></logCnfigData>\n";
}

// The log and configuration servers on threads of this process, as the
// service boot runs them, with their roots in one temporary folder.
class Services : public ::testing::Environment {
public:
    // The order matters: the recorders go in before the servers start, mkdir makes one level at a
    // time so cfg comes before cfg/om, and the three files must exist before the servers that use
    // them run. A failed ASSERT leaves this method at once, and GoogleTest then runs none of the
    // tests.
    void SetUp() override
    {
        MediaLogger::LogInit(RecordLog);
        MediaLogger::TraceInit(RecordTrace);
        MediaLogger::TraceSwitch(true);
        tmp_ = std::make_unique<TempDir>();
        ASSERT_EQ(0, mkdir(tmp_->file("cfg").c_str(), 0700));
        ASSERT_EQ(0, mkdir(tmp_->file("cfg/om").c_str(), 0700));
        WriteFile(tmp_->file("cfg/om/config_default.xml"), kDefaults);
        WriteFile(tmp_->file("cfg/om/log_config.xml"), LogConfig());
        WriteFile(tmp_->file("cfg/om/config_capability.xml"),
                  "<ConfigCapability><UseDB>false</UseDB><InnerModel>test</InnerModel></ConfigCapability>");
        std::string error;
        ASSERT_TRUE(nuvi::testing::PrepareServiceRoots(*tmp_, "sysctrl", nullptr, &error)) << error;
        ASSERT_TRUE(nuvi::testing::StartLogServer());
        ASSERT_TRUE(nuvi::testing::StartConfigServer());
    }
    // Leaves the temporary tree before dropping it, so the process does not keep a removed folder
    // as its working directory.
    void TearDown() override
    {
        (void)chdir("/");
        tmp_.reset();
    }

private:
    // Held by pointer because the Services object is built during static initialization; the
    // folder is made only when SetUp runs and goes in TearDown.
    std::unique_ptr<TempDir> tmp_;
};

std::string Hex(unsigned value)
{
    char text[16];
    // The # flag adds the 0x prefix for non-zero values only: 0x1030000 prints with it, while zero
    // prints as a bare 0. The longest 32-bit result takes 11 bytes with its terminator.
    snprintf(text, sizeof(text), "%#x", value);
    return text;
}

// ---------------------------------------------------------------- media

// A wired input device whose ports are described by device-info JSON; it
// tells its device-notify observers about plug and format events.
class WiredDevice : public MediaDevice {
public:
    WiredDevice(unsigned type, const std::string& name) : MediaDevice(static_cast<int>(type), name) {}

    // Index picks the port's place in the device id: on an HDMI device, index 0 gives 0x1030000
    // and index 1 gives 0x1030100. Port(0, 1, "A", 6, 7) describes video port 1 named A, stream
    // type 6, group 7, with notification on. The name goes into the JSON unescaped, so it must
    // hold no quote or backslash. Group 0 is used here for a port without a group.
    PortInfo* Port(unsigned index, unsigned videoPort, const std::string& name, unsigned streamType,
                   unsigned group = 0, bool needNotify = true)
    {
        PortInfo* port = AddDevicePort(GenerateDeviceId(index, 0));
        port->UpdateDeviceInfo("{\"videoPort\":" + std::to_string(videoPort) + ",\"deviceName\":\"" + name +
                               "\",\"streamType\":" + std::to_string(streamType) +
                               ",\"mutexGroup\":" + std::to_string(group) +
                               ",\"needNotify\":" + (needNotify ? "true" : "false") + "}");
        return port;
    }
    // The observers are called on the caller's thread before this returns, so a test can look at
    // the recorded events right after it.
    void Plug(unsigned deviceId, unsigned state)
    {
        Each([&](MediaDeviceNotify& n) { n.OnDevPlugin(*this, deviceId, PortLinkState(state)); });
    }
    void Resolution(unsigned deviceId, unsigned width, unsigned height, unsigned fps)
    {
        MediaResolution resolution;
        resolution.width = width;
        resolution.height = height;
        Each([&](MediaDeviceNotify& n) { n.OnDevResolution(*this, deviceId, std::make_pair(resolution, fps)); });
    }

private:
    // Calls the observers in their current order while holding the subject's lock. The mutex is
    // recursive, so a callback on this thread may lock it again. The walk uses a copy of the list,
    // because the manager reorders observers during an event and a change to the list being walked
    // could invalidate the loop. A callback must not destroy an observer that is still to be
    // called.
    template <class Call> void Each(Call call)
    {
        std::lock_guard<std::recursive_mutex> guard(Subject<ZOriza>::GetLock());
        std::vector<Observer<ZOriza>*> observers = GetObservers();
        for (Observer<ZOriza>* observer : observers) {
            // The static_cast below checks nothing at run time, so this filter is what keeps
            // observers of another kind from being treated as MediaDeviceNotify.
            if (observer->GetObserverType() == 0) {
                call(*static_cast<MediaDeviceNotify*>(observer));
            }
        }
    }
};

// The mutual-exclusion device: the ports of a group, from every device.
class MutexDevice : public MutexInterface, public Media {
public:
    MutexDevice() : Media(DEVICE_MUTEXC, "device_mutex") {}
    MediaInterface::AsInterface* Interfaces() override { return static_cast<MutexInterface*>(this); }
    // Scans the process-wide list, so the result includes the port whose group was asked for and
    // ports of other devices, in the list's order. Group 0 would match the ports that have no
    // group. The pointers are borrowed and last only as long as their devices.
    std::list<PortInfo*> GetMutexPorts(unsigned groupId) override
    {
        std::list<PortInfo*> ports;
        for (PortInfo* port : MediaDevice::g_RegisterInfo) {
            if (port->GetGroupId() == groupId) {
                ports.push_back(port);
            }
        }
        return ports;
    }
};

// A source device's view of the manager: every notification it gets, as
// "tag:what:detail", in one list shared by both source devices.
class SourceObserver : public MediaDeviceNotify {
public:
    // Keeps a reference to the shared list, which must outlive the observer. Writing into one list
    // is what makes the order between the two source devices visible.
    SourceObserver(const std::string& tag, std::vector<std::string>& events) : tag_(tag), events_(events) {}

    void OnWiredSourceChange(MediaDeviceType type) override
    {
        events_.push_back(tag_ + ":change:" + Hex(type));
        // The event is recorded before the hook runs. The test for an empty hook is needed because
        // calling an empty std::function throws.
        if (onChange) {
            onChange();
        }
    }
    void OnWireSourceListChange(MediaDeviceType type) override { events_.push_back(tag_ + ":list:" + Hex(type)); }
    void OnDevPlugin(ZOriza&, unsigned deviceId, PortLinkState state) override
    {
        events_.push_back(tag_ + ":plugin:" + Hex(deviceId) + ":" + std::to_string(state));
    }
    void OnDevResolution(ZOriza&, unsigned deviceId, std::pair<MediaResolution, unsigned> format) override
    {
        events_.push_back(tag_ + ":resolution:" + Hex(deviceId) + ":" + std::to_string(format.first.width) + "x" +
                          std::to_string(format.first.height) + "@" + std::to_string(format.second));
    }

    // Runs inside the notification, while the manager's call is still in progress, so a test can
    // see port states at that moment and not only after the call has returned.
    std::function<void()> onChange;

private:
    const std::string tag_;
    std::vector<std::string>& events_;
};

// Expected events when both source devices hear the same thing. It fits only while nothing has
// reordered them: after a plug event of a stream type 0 port main hears first, so the device event
// tests spell out their order themselves.
std::vector<std::string> Both(const std::string& what, MediaDeviceType type)
{
    // The auxiliary source device joins first; with equal priorities it hears first.
    return {"aux:" + what + ":" + Hex(type), "main:" + what + ":" + Hex(type)};
}

// Joins the expectations of two notifications in sequence. Both source devices must hear the first
// one before either hears the second.
std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// In these tests 0 is a free port, 1 a port held by MAIN and 2 a port held by AUX. The cast lets
// the tests compare states with plain unsigned numbers.
unsigned StateOf(const PortInfo* port) { return static_cast<unsigned>(port->GetStreamState()); }

std::vector<std::string> Names(const std::list<PortInfo*>& ports)
{
    std::vector<std::string> names;
    for (PortInfo* port : ports) {
        // A null entry turns into text, so it shows up as a mismatch in the comparison and does
        // not crash the test.
        names.push_back(port != nullptr ? port->GetDeviceName() : "<null>");
    }
    return names;
}

typedef std::vector<std::string> Strings;

// ---------------------------------------------------------------- fixture

class WiredSource : public ::testing::Test {
protected:
    // The configuration server lives for the whole program and keeps what an earlier case wrote,
    // so both keys go back to automatic first. The log is emptied afterwards, which drops lines
    // caused by those writes.
    void SetUp() override
    {
        SetKeys(kAuto, kAuto);
        ClearLog();
    }
    void TearDown() override { ReleaseAll(); }

    // Reads each key back so that a test does not go on with a value the manager would not see. A
    // failed ASSERT leaves only this helper; the calling test continues, with the failure
    // recorded.
    static void SetKeys(const std::string& mainKey, const std::string& auxKey)
    {
        ASSERT_EQ(0u, MediaConfigSetValue(WIRED_SOURCE_MAIN_KEY, mainKey));
        ASSERT_EQ(0u, MediaConfigSetValue(WIRED_SOURCE_AUX_KEY, auxKey));
        ASSERT_EQ(mainKey, std::to_string(MediaConfigGetIntValue(WIRED_SOURCE_MAIN_KEY)));
        ASSERT_EQ(auxKey, std::to_string(MediaConfigGetIntValue(WIRED_SOURCE_AUX_KEY)));
    }

    // A device for Register to enter into the registry, which frees it.
    static WiredDevice* Device(unsigned type, const std::string& name) { return new WiredDevice(type, name); }
    void Register(Media* media)
    {
        // From here the registry owns the object. The type is remembered for ReleaseAll; it may be
        // listed twice, when a second device takes the slot, or be gone already, when a test
        // released it, so the later release must cope with an id that has no object.
        Media::RegisterMedia(*media, Parameters());
        ids_.push_back(media->Type());
    }
    void RegisterMutex() { Register(new MutexDevice()); }

    // Loads the manager and lets both source devices observe it.
    WiredSourceInterface* Load()
    {
        ModuleInterface::LoadInf load;
        // EXPECT is used in this method because a fatal ASSERT cannot leave a function that
        // returns a value. Callers get null when the manager is missing and assert on it.
        EXPECT_EQ(0, WiredSourceLoader::WireSourceModuleLoad(&load));
        manager_ = Media::GetRegisterMedia(DEVICE_WIRED_SOURCE);
        EXPECT_NE(manager_, nullptr);
        if (manager_ == nullptr) {
            return nullptr;
        }
        MediaObserverInfo::ObserverInfo info;
        info.flexible = true;
        info.ownerId = AUX;
        // AUX listens before MAIN, and Both depends on that order. Swapping the two calls would
        // break the expected events of most selection tests.
        aux_.Listen(*manager_, info);
        info.ownerId = MAIN;
        main_.Listen(*manager_, info);
        return MediaInterface::InterfaceCast<WiredSourceInterface>(manager_);
    }

    void ReleaseAll()
    {
        // The manager goes first, so the devices are then released without it reacting to the loss
        // of their ports. Loops call this between rows and TearDown calls it again, so the lists
        // are emptied below; otherwise a device in replaced_ would be deleted twice.
        Media::ForceRelease(DEVICE_WIRED_SOURCE);
        for (int id : ids_) {
            Media::ForceRelease(id);
        }
        for (WiredDevice* device : replaced_) {
            delete device;
        }
        ids_.clear();
        replaced_.clear();
        manager_ = nullptr;
        events.clear();
    }

    // Must stay declared before main_ and aux_, which hold references to it: members are built in
    // this order and destroyed in reverse.
    std::vector<std::string> events;
    SourceObserver main_{"main", events};
    SourceObserver aux_{"aux", events};
    Media* manager_ = nullptr;
    std::vector<int> ids_;
    std::vector<WiredDevice*> replaced_; // out of the registry: the test frees them
};

// ---------------------------------------------------------------- loading

TEST_F(WiredSource, LoadRegistersOnceAndUnloadShutsDown)
{
    // A null load record is refused before anything is registered.
    EXPECT_EQ(-1, WiredSourceLoader::WireSourceModuleLoad(nullptr));
    EXPECT_EQ(nullptr, Media::GetRegisterMedia(DEVICE_WIRED_SOURCE));

    ModuleInterface::LoadInf load;
    // The entry put in beforehand shows that loading appends its type to the list and leaves what
    // was there.
    load.types.push_back(-1);
    ASSERT_EQ(0, WiredSourceLoader::WireSourceModuleLoad(&load));
    EXPECT_EQ(std::vector<int>({-1, static_cast<int>(DEVICE_WIRED_SOURCE)}), load.types);
    Media* manager = Media::GetRegisterMedia(DEVICE_WIRED_SOURCE);
    ASSERT_NE(nullptr, manager);
    EXPECT_EQ("device_wired_source", manager->Name());
    EXPECT_NE(nullptr, MediaInterface::InterfaceCast<WiredSourceInterface>(manager));

    // A second load fails without side effects: the type list does not grow and the registered
    // manager is still the same object.
    EXPECT_EQ(-1, WiredSourceLoader::WireSourceModuleLoad(&load));
    EXPECT_EQ(2u, load.types.size());
    EXPECT_EQ(manager, Media::GetRegisterMedia(DEVICE_WIRED_SOURCE));

    // Observers and watched devices outlive the manager without a trace of it.
    aux_.Listen(*manager, MediaObserverInfo::ObserverInfo());
    WiredDevice* hdmi = Device(DEVICE_HDMI_IN, "hdmi");
    PortInfo* port = hdmi->Port(0, 1, "HDMI1", 0);
    Register(hdmi);
    WiredSourceLoader::WireSourceModuleUnload(DEVICE_WIRED_SOURCE);
    EXPECT_EQ(nullptr, Media::GetRegisterMedia(DEVICE_WIRED_SOURCE));
    EXPECT_EQ(1u, Logged("DEVICE_WIRED_SOUCE deregister success."));
    // The device still exists after the manager is gone. Had the manager stayed among its
    // observers, this event would go to a freed object; an empty event list also shows that
    // nothing was passed on to aux_.
    hdmi->Plug(port->GetDeviceId(), 1);
    EXPECT_TRUE(events.empty());

    // Unloading with no manager registered logs success again. The expected 2 includes the line of
    // the first unload.
    WiredSourceLoader::WireSourceModuleUnload(DEVICE_WIRED_SOURCE);
    EXPECT_EQ(2u, Logged("DEVICE_WIRED_SOUCE deregister success."));
}

// Devices registered before the manager join in a fixed type order, later
// ones in registration order; ports of stream type 3 or without
// notification stay out.
TEST_F(WiredSource, TableTakesTheWiredPortsOfEveryWatchedDevice)
{
    // The four ports expected in the table have types 0, 2, 4 and 5, which are open to MAIN, so
    // asking for MAIN's candidates shows the whole table. The devices are registered in an order
    // that differs from the expected one, so the fixed type order is really tested.
    WiredDevice* camera = Device(DEVICE_CAMERA, "camera");
    camera->Port(0, 1, "CAM", 0);
    camera->Port(1, 2, "CAM-unused", 3);
    WiredDevice* usb = Device(DEVICE_USB_IN, "usb");
    usb->Port(0, 3, "USB", 2);
    WiredDevice* typec = Device(DEVICE_TYPE_C, "typec");
    typec->Port(0, 4, "TYPEC", 4);
    typec->Port(1, 5, "TYPEC-silent", 4, 0, false);
    WiredDevice* hdmi = Device(DEVICE_HDMI_IN, "hdmi");
    hdmi->Port(0, 6, "HDMI", 5);
    Register(camera);
    Register(usb);
    Register(typec);
    Register(hdmi);

    WiredSourceInterface* ws = Load();
    ASSERT_NE(nullptr, ws);
    EXPECT_EQ(Strings({"HDMI", "TYPEC", "CAM", "USB"}), Names(ws->GetWiredSourceDevices(MAIN)));
    // Exactly four lines: CAM-unused and TYPEC-silent are turned away on entry, not merely hidden
    // when the candidates are read.
    EXPECT_EQ(Strings({"Add HDMI into WiredsrcManager", "Add TYPEC into WiredsrcManager",
                       "Add CAM into WiredsrcManager", "Add USB into WiredsrcManager"}),
              LoggedStartingWith("Add "));

    // Devices registered later, and media of other types, which add nothing.
    ReleaseAll();
    WiredDevice* hdmi2 = Device(DEVICE_HDMI_IN, "hdmi");
    hdmi2->Port(0, 6, "HDMI", 2);
    WiredDevice* camera2 = Device(DEVICE_CAMERA, "camera");
    camera2->Port(0, 1, "CAM", 2);
    // The manager is loaded before any device is registered, so the table starts empty. The camera
    // is then registered ahead of HDMI, the reverse of the type order, and comes first in the
    // result.
    ws = Load();
    ASSERT_NE(nullptr, ws);
    EXPECT_TRUE(ws->GetWiredSourceDevices(MAIN).empty());
    Register(camera2);
    RegisterMutex();
    Register(hdmi2);
    EXPECT_EQ(Strings({"CAM", "HDMI"}), Names(ws->GetWiredSourceDevices(AUX)));
}

// ---------------------------------------------------------------- availability

TEST_F(WiredSource, AvailabilityFollowsTheStreamType)
{
    struct Case {
        unsigned streamType;
        unsigned state; // stream state before the manager sees the port
        bool main;
        bool aux;
    };
    // Type 0 is open to MAIN only, type 1 to AUX only, and 2, 4 and 5 to both. Types 6 and 7 are
    // shared: both may take them while free, but state 1 leaves them to MAIN and state 2 to AUX.
    // Types 3, 8 and 200 are offered to neither.
    const Case cases[] = {
        {0, 0, true, false}, {1, 0, false, true}, {2, 0, true, true},  {4, 0, true, true},
        {5, 0, true, true},  {6, 0, true, true},  {6, 1, true, false}, {6, 2, false, true},
        {7, 0, true, true},  {7, 1, true, false}, {7, 2, false, true}, {3, 0, false, false},
        {8, 0, false, false}, {200, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("stream type " + std::to_string(c.streamType) + " state " + std::to_string(c.state));
        WiredDevice* hdmi = Device(DEVICE_HDMI_IN, "hdmi");
        PortInfo* port = hdmi->Port(0, 1, "HDMI1", c.streamType);
        // Set before the device is registered and the manager loaded, so the first table already
        // has to take the state into account.
        port->SetStreamState(PortInfo::StreamState(c.state), true);
        Register(hdmi);
        WiredSourceInterface* ws = Load();
        ASSERT_NE(nullptr, ws);
        EXPECT_EQ(c.main ? Strings({"HDMI1"}) : Strings(), Names(ws->GetWiredSourceDevices(MAIN)));
        EXPECT_EQ(c.aux ? Strings({"HDMI1"}) : Strings(), Names(ws->GetWiredSourceDevices(AUX)));
        // Needed in each row: a second load is refused while a manager is registered, and the next
        // row registers a new HDMI device.
        ReleaseAll();
    }
}

// ---------------------------------------------------------------- selection

TEST_F(WiredSource, SetSourceDeviceOccupiesReleasesAndNotifies)
{
    struct Case {
        MediaDeviceType type;
        unsigned state;
        const char* label;
    };
    const Case cases[] = {{MAIN, 1, "MAIN"}, {AUX, 2, "AUX"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        WiredDevice* hdmi = Device(DEVICE_HDMI_IN, "hdmi");
        PortInfo* a = hdmi->Port(0, 1, "A", 2);
        PortInfo* b = hdmi->Port(1, 2, "B", 2);
        Register(hdmi);
        WiredSourceInterface* ws = Load();
        ASSERT_NE(nullptr, ws);

        ws->SetSourceDevice(c.type, a);
        EXPECT_EQ(c.state, StateOf(a));
        EXPECT_EQ(a, ws->GetCurDevice(c.type));
        EXPECT_EQ(1u, Logged(std::string("occupy A by ") + c.label + "."));
        EXPECT_EQ(Both("change", c.type), events);

        events.clear();
        // Choosing the current source again stops early: the trace line appears, the occupy count
        // stays at 1 and nobody is notified.
        ws->SetSourceDevice(c.type, a);
        EXPECT_EQ(1u, Logged("no need to update!", true));
        EXPECT_EQ(1u, Logged(std::string("occupy A by ") + c.label + "."));
        EXPECT_EQ(c.state, StateOf(a));
        EXPECT_TRUE(events.empty());

        // The new source is occupied and the old one free by the time the
        // source devices hear of it.
        unsigned aAtNotify = 99;
        unsigned bAtNotify = 99;
        main_.onChange = [&] {
            aAtNotify = StateOf(a);
            bAtNotify = StateOf(b);
        };
        ws->SetSourceDevice(c.type, b);
        // The hook refers to locals of this row by reference, so it is removed before they go out
        // of scope.
        main_.onChange = nullptr;
        EXPECT_EQ(0u, aAtNotify);
        EXPECT_EQ(c.state, bAtNotify);
        EXPECT_EQ(b, ws->GetCurDevice(c.type));
        EXPECT_EQ(Both("change", c.type), events);
        ReleaseAll();
        // Without this, the second row would find two "no need to update!" lines where it expects
        // one.
        ClearLog();
    }
}

TEST_F(WiredSource, SetSourceDeviceOfAnotherTypeRecordsNothing)
{
    WiredDevice* hdmi = Device(DEVICE_HDMI_IN, "hdmi");
    PortInfo* a = hdmi->Port(0, 1, "A", 2);
    Register(hdmi);
    WiredSourceInterface* ws = Load();
    ASSERT_NE(nullptr, ws);

    // With a type that is neither source, the log text names AUX, yet no port is occupied and no
    // current source is recorded. The change notification still goes out and carries the type as
    // given.
    ws->SetSourceDevice(DEVICE_CAMERA, a);
    EXPECT_EQ(1u, Logged("occupy A by AUX."));
    EXPECT_EQ(0u, StateOf(a));
    EXPECT_EQ(nullptr, ws->GetCurDevice(MAIN));
    EXPECT_EQ(nullptr, ws->GetCurDevice(AUX));
    EXPECT_EQ(Both("change", DEVICE_CAMERA), events);

    events.clear();
    // A null target ends the call after the log line: no state changes hands and no event is sent.
    ws->SetSourceDevice(MAIN, nullptr);
    EXPECT_EQ(1u, Logged("targetDevice nullptr"));
    EXPECT_TRUE(events.empty());
}

// Ports of one mutual-exclusion group share the occupation: the previous
// source (with its group) is released before the new one is occupied.
TEST_F(WiredSource, SwitchingWithinAMutexGroupReleasesBeforeOccupying)
{
    RegisterMutex();
    WiredDevice* hdmi = Device(DEVICE_HDMI_IN, "hdmi");
    PortInfo* a = hdmi->Port(0, 1, "A", 6, 7);
    WiredDevice* typec = Device(DEVICE_TYPE_C, "typec");
    PortInfo* b = typec->Port(0, 2, "B", 6, 7);
    PortInfo* other = typec->Port(1, 3, "C", 6, 8);
    Register(hdmi);
    Register(typec);
    WiredSourceInterface* ws = Load();
    ASSERT_NE(nullptr, ws);

    // A and B sit on different devices but share group 7, so taking A marks B as well. C is in
    // group 8 and stays free.
    ws->SetSourceDevice(MAIN, a);
    EXPECT_EQ(1u, StateOf(a));
    EXPECT_EQ(1u, StateOf(b));
    EXPECT_EQ(0u, StateOf(other));

    // This pins the order of steps. Occupying B first and then releasing A would clear the whole
    // group, B included, and leave both at 0; both at 1 means the release came first.
    ws->SetSourceDevice(MAIN, b);
    EXPECT_EQ(1u, StateOf(a));
    EXPECT_EQ(1u, StateOf(b));

    // Releasing frees the ports of the group but does not forget the selection, so GetCurDevice
    // still answers B.
    ws->ReleaseCurDevice(PortInfo::StreamState(1), b);
    EXPECT_EQ(0u, StateOf(a));
    EXPECT_EQ(0u, StateOf(b));
    EXPECT_EQ(b, ws->GetCurDevice(MAIN));
}

TEST_F(WiredSource, MissingMutexDeviceOnlyLogs)
{
    WiredDevice* hdmi = Device(DEVICE_HDMI_IN, "hdmi");
    PortInfo* a = hdmi->Port(0, 1, "A", 6, 7);
    PortInfo* b = hdmi->Port(1, 2, "B", 6, 7);
    Register(hdmi);
    WiredSourceInterface* ws = Load();
    ASSERT_NE(nullptr, ws);

    ws->SetSourceDevice(AUX, a); // clears MAIN on the group, then occupies it
    EXPECT_EQ(2u, StateOf(a));
    EXPECT_EQ(0u, StateOf(b));
    // Each group step looks for the mutual-exclusion device once: one miss while clearing MAIN,
    // one while occupying for AUX. The state of A itself is set even so, while B, reachable only
    // through the group, stays at 0.
    EXPECT_EQ(2u, Logged("no such mutex type media"));
    // MAIN's candidates would take the aux source's group: nothing is added.
    EXPECT_EQ(Strings({"B"}), Names(ws->GetAvailableDevices(MAIN)));
    EXPECT_EQ(3u, Logged("no such mutex type media"));
    // With a null port, releasing only logs.
    ws->ReleaseCurDevice(PortInfo::StreamState(2), nullptr);
    EXPECT_EQ(1u, Logged("device is nullptr"));
}

TEST_F(WiredSource, SharedPortTakenByAuxIsOfferedToAuxOnlyUntilReleased)
{
    WiredDevice* hdmi = Device(DEVICE_HDMI_IN, "hdmi");
    PortInfo* shared = hdmi->Port(0, 1, "SHARED", 6);
    hdmi->Port(1, 2, "MAINONLY", 0);
    Register(hdmi);
    WiredSourceInterface* ws = Load();
    ASSERT_NE(nullptr, ws);
    EXPECT_EQ(Strings({"SHARED", "MAINONLY"}), Names(ws->GetWiredSourceDevices(MAIN)));

    ws->SetSourceDevice(AUX, shared);
    EXPECT_EQ(Strings({"MAINONLY"}), Names(ws->GetWiredSourceDevices(MAIN)));
    EXPECT_EQ(Strings({"SHARED"}), Names(ws->GetWiredSourceDevices(AUX)));
    // Taking the shared port removes it from MAIN's candidates, so MAIN's list change is reported
    // before AUX's source change. AUX's own candidates stay the same, so no list event is sent for
    // AUX.
    EXPECT_EQ(Concat(Both("list", MAIN), Both("change", AUX)), events);

    events.clear();
    ws->ReleaseCurDevice(PortInfo::StreamState(2), shared);
    EXPECT_EQ(0u, StateOf(shared));
    EXPECT_EQ(Strings({"SHARED", "MAINONLY"}), Names(ws->GetWiredSourceDevices(MAIN)));
    EXPECT_EQ(Strings({"SHARED"}), Names(ws->GetWiredSourceDevices(AUX)));
    EXPECT_EQ(Both("list", MAIN), events);
    EXPECT_EQ(shared, ws->GetCurDevice(AUX));

    // Taking a port that AUX holds as MAIN clears AUX first.
    shared->SetStreamState(PortInfo::StreamState(2), true);
    // AUX's hold was put on the port directly, past the manager. The result must be 1 alone, with
    // nothing left of the 2.
    ws->SetSourceDevice(MAIN, shared);
    EXPECT_EQ(1u, StateOf(shared));
}

TEST_F(WiredSource, GetCurDeviceAnswersOnlyTheTwoSourceTypes)
{
    WiredDevice* hdmi = Device(DEVICE_HDMI_IN, "hdmi");
    PortInfo* a = hdmi->Port(0, 1, "A", 2);
    PortInfo* b = hdmi->Port(1, 2, "B", 2);
    Register(hdmi);
    WiredSourceInterface* ws = Load();
    ASSERT_NE(nullptr, ws);
    EXPECT_EQ(nullptr, ws->GetCurDevice(MAIN));
    ws->SetSourceDevice(MAIN, a);
    ws->SetSourceDevice(AUX, b);
    struct Case {
        MediaDeviceType type;
        PortInfo* expected;
    };
    // The manager's own type and type 0 are asked too, so an unknown type gets null and not one of
    // the two sources.
    const Case cases[] = {{MAIN, a}, {AUX, b}, {DEVICE_CAMERA, nullptr}, {DEVICE_WIRED_SOURCE, nullptr},
                          {MediaDeviceType(0), nullptr}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, ws->GetCurDevice(c.type)) << Hex(c.type);
    }
}

// ---------------------------------------------------------------- candidates

// When the other stream is automatic and its source is a shared port, that
// source's mutual-exclusion group joins the candidates.
TEST_F(WiredSource, AvailableDevicesAddTheOtherSourcesGroupWhenItIsAutomatic)
{
    struct Case {
        const char* name;
        MediaDeviceType asked;
        const char* mainKey;
        const char* auxKey;
        unsigned policy;
        const char* otherSource; // becomes the other stream's current source
        Strings expected;
    };
    // p1 (6, group 5), p2 (0, group 5), p3 (7, group 5), p5 (6, no group),
    // p4 (2, no group), in table order.
    const Case cases[] = {
        {"aux automatic", MAIN, kAuto, kAuto, 255, "p1", {"p2", "p5", "p4", "p1", "p3"}},
        {"aux configured", MAIN, kAuto, "9", 255, "p1", {"p2", "p5", "p4"}},
        {"aux without group", MAIN, kAuto, kAuto, 255, "p5", {"p1", "p2", "p3", "p4", "p5"}},
        {"aux not shared", MAIN, kAuto, kAuto, 255, "p4", {"p1", "p2", "p3", "p5", "p4"}},
        {"main automatic", AUX, kAuto, kAuto, 255, "p3", {"p5", "p4", "p1", "p3"}},
        {"main by policy", AUX, kAuto, kAuto, 4, "p3", {"p5", "p4"}},
        {"main configured", AUX, "9", kAuto, 255, "p3", {"p5", "p4"}},
        {"other type", DEVICE_CAMERA, kAuto, kAuto, 255, "p1", {"p5", "p4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegisterMutex();
        WiredDevice* hdmi = Device(DEVICE_HDMI_IN, "hdmi");
        std::map<std::string, PortInfo*> ports;
        ports["p1"] = hdmi->Port(0, 1, "p1", 6, 5);
        ports["p2"] = hdmi->Port(1, 2, "p2", 0, 5);
        WiredDevice* typec = Device(DEVICE_TYPE_C, "typec");
        ports["p3"] = typec->Port(0, 3, "p3", 7, 5);
        WiredDevice* usb = Device(DEVICE_USB_IN, "usb");
        ports["p4"] = usb->Port(0, 4, "p4", 2);
        WiredDevice* camera = Device(DEVICE_CAMERA, "camera");
        ports["p5"] = camera->Port(0, 5, "p5", 6);
        // USB is registered before the camera, but the table follows the fixed type order, which
        // is why p5 stands before p4 in the expected lists.
        for (WiredDevice* device : {hdmi, typec, usb, camera}) {
            Register(device);
        }
        WiredSourceInterface* ws = Load();
        ASSERT_NE(nullptr, ws);
        SetKeys(c.mainKey, c.auxKey);
        ws->UpdateSourcePolicy(MAIN, c.policy);
        // The stream that was not asked about gets the source. A misspelled name would make the
        // map yield null, which SetSourceDevice only logs, so the row would run with no other
        // source.
        ws->SetSourceDevice(c.asked == AUX ? MAIN : AUX, ports[c.otherSource]);
        EXPECT_EQ(c.expected, Names(ws->GetAvailableDevices(c.asked)));
        ReleaseAll();
        // The keys outlive the manager that ReleaseAll just removed, so they are reset separately.
        SetKeys(kAuto, kAuto);
    }
}

// ---------------------------------------------------------------- configuration

TEST_F(WiredSource, UpdateSourceListOccupiesTheConfiguredPorts)
{
    struct Case {
        const char* mainKey;
        const char* auxKey;
        MediaDeviceType policyType;
        unsigned policy;
        unsigned sharedBefore; // stream state of p2 before the update
        unsigned p1, p2, p3;   // stream states after
    };
    // p1: video port 1, type 2; p2: 2, type 6; p3: 3, type 0.
    const Case cases[] = {
        {kAuto, kAuto, MAIN, 255, 0, 0, 0, 0},
        {"1", kAuto, MAIN, 255, 0, 1, 0, 0},
        {kAuto, "2", MAIN, 255, 0, 0, 2, 0},
        {"1", "2", MAIN, 255, 0, 1, 2, 0},
        {kAuto, kAuto, MAIN, 3, 0, 0, 0, 1},
        {"3", kAuto, MAIN, 1, 0, 0, 0, 1},
        {kAuto, kAuto, AUX, 1, 0, 0, 0, 0},
        {"2", kAuto, MAIN, 255, 2, 0, 1, 0},
        {kAuto, "2", MAIN, 255, 1, 0, 2, 0},
        {"9", "9", MAIN, 255, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("main ") + c.mainKey + " aux " + c.auxKey + " policy " + std::to_string(c.policy));
        WiredDevice* hdmi = Device(DEVICE_HDMI_IN, "hdmi");
        PortInfo* p1 = hdmi->Port(0, 1, "p1", 2);
        PortInfo* p2 = hdmi->Port(1, 2, "p2", 6);
        WiredDevice* typec = Device(DEVICE_TYPE_C, "typec");
        PortInfo* p3 = typec->Port(0, 3, "p3", 0);
        Register(hdmi);
        Register(typec);
        WiredSourceInterface* ws = Load();
        ASSERT_NE(nullptr, ws);
        // Written after the load, so the manager's table does not know of it until
        // UpdateSourceList runs.
        p2->SetStreamState(PortInfo::StreamState(c.sharedBefore), true);
        SetKeys(c.mainKey, c.auxKey);
        ws->UpdateSourcePolicy(c.policyType, c.policy);
        ws->UpdateSourceList();
        EXPECT_EQ(c.p1, StateOf(p1));
        EXPECT_EQ(c.p2, StateOf(p2));
        EXPECT_EQ(c.p3, StateOf(p3));
        // Occupying a configured port only marks its state; it does not become the current source,
        // which only SetSourceDevice sets in these tests.
        EXPECT_EQ(nullptr, ws->GetCurDevice(MAIN));
        EXPECT_EQ(nullptr, ws->GetCurDevice(AUX));
        ReleaseAll();
        SetKeys(kAuto, kAuto);
    }
}

TEST_F(WiredSource, UpdateSourceListLeavesTheCurrentSourceAndRefreshesTheTable)
{
    WiredDevice* hdmi = Device(DEVICE_HDMI_IN, "hdmi");
    PortInfo* p1 = hdmi->Port(0, 1, "p1", 2);
    PortInfo* p2 = hdmi->Port(1, 2, "p2", 6);
    Register(hdmi);
    WiredSourceInterface* ws = Load();
    ASSERT_NE(nullptr, ws);

    // Automatic everywhere: nothing is occupied, the table follows the ports.
    p2->SetStreamState(PortInfo::StreamState(2), true);
    ws->UpdateSourceList();
    EXPECT_EQ(0u, StateOf(p1));
    EXPECT_EQ(Strings({"p1"}), Names(ws->GetWiredSourceDevices(MAIN)));
    EXPECT_EQ(Both("list", MAIN), events);
    p2->SetStreamState(PortInfo::StreamState(2), false);

    // The configured port is the current main source already: left alone.
    ws->SetSourceDevice(MAIN, p1);
    // Leaves p1 free while it is still the current main source. If the update did not skip it, key
    // 1 would set its state back to 1, so the 0 below proves the skip.
    ws->ReleaseCurDevice(PortInfo::StreamState(1), p1);
    SetKeys("1", kAuto);
    ws->UpdateSourceList();
    EXPECT_EQ(0u, StateOf(p1));
    SetKeys("2", kAuto);
    // Port 2 is not the current source, so it is occupied, while the selection stays on p1.
    ws->UpdateSourceList();
    EXPECT_EQ(1u, StateOf(p2));
    EXPECT_EQ(p1, ws->GetCurDevice(MAIN));
}

// The candidate lists are compared by the device ids they hold, in any order.
TEST_F(WiredSource, OnlyAChangedSetOfCandidatesIsAListChange)
{
    // A second HDMI device takes the first one's slot: the table then holds
    // two ports for each of the device ids 0x1030000 and 0x1030100.
    WiredDevice* first = Device(DEVICE_HDMI_IN, "hdmi");
    PortInfo* a0 = first->Port(0, 1, "a0", 6);
    PortInfo* a1 = first->Port(1, 2, "a1", 6);
    WiredDevice* second = Device(DEVICE_HDMI_IN, "hdmi");
    PortInfo* b0 = second->Port(0, 3, "b0", 6);
    PortInfo* b1 = second->Port(1, 4, "b1", 6);
    Register(first);
    WiredSourceInterface* ws = Load();
    ASSERT_NE(nullptr, ws);
    Register(second);
    // The registry now holds the second device under this type and no longer frees the first one.
    // It is handed to replaced_ before the next ASSERT, so it is freed even if that one fails.
    replaced_.push_back(first);
    ASSERT_EQ(Strings({"a0", "a1", "b0", "b1"}), Names(ws->GetWiredSourceDevices(MAIN)));

    struct Step {
        unsigned a0, a1, b0, b1; // stream states
        Strings mainCandidates;
        bool reported;
    };
    // The states are only 0 and 2, so AUX may take all four ports throughout and only MAIN's list
    // can change. The first two rows offer MAIN the ids 0x1030000 and 0x1030100, first as a0 and
    // b1, then as a1 and b0, so the second reports nothing. Row four keeps one port but moves from
    // 0x1030000 to 0x1030100, which counts as a change.
    const Step steps[] = {
        {0, 2, 2, 0, {"a0", "b1"}, true},  // fewer
        {2, 0, 0, 2, {"a1", "b0"}, false}, // the same ids in the other order
        {2, 2, 0, 2, {"b0"}, true},        // fewer
        {2, 0, 2, 2, {"a1"}, true},        // as many, another id
        {2, 0, 2, 2, {"a1"}, false},       // unchanged
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(::testing::PrintToString(s.mainCandidates));
        PortInfo* ports[] = {a0, a1, b0, b1};
        unsigned states[] = {s.a0, s.a1, s.b0, s.b1};
        for (int i = 0; i < 4; i++) {
            // State 3 with false clears both holds left by the previous step, so the next line
            // starts from 0. Without it a port going from 2 to 0 would keep its old hold.
            ports[i]->SetStreamState(PortInfo::StreamState(3), false);
            ports[i]->SetStreamState(PortInfo::StreamState(states[i]), true);
        }
        events.clear();
        ws->UpdateSourceList();
        EXPECT_EQ(s.mainCandidates, Names(ws->GetWiredSourceDevices(MAIN)));
        EXPECT_EQ(s.reported ? Both("list", MAIN) : Strings(), events);
    }
}

TEST_F(WiredSource, UpdateAutoSourceListNotifiesOnlyWhenBothSourcesAreAutomatic)
{
    struct Case {
        const char* mainKey;
        const char* auxKey;
        unsigned policy;
        bool notified;
    };
    // One configured key on either side is enough to silence the call, and so is a policy for
    // MAIN, even with both keys automatic. The last row differs from the first only in that
    // policy.
    const Case cases[] = {
        {kAuto, kAuto, 255, true}, {"1", kAuto, 255, false}, {kAuto, "1", 255, false}, {kAuto, kAuto, 1, false}};
    // One manager serves the whole loop, with no devices registered. Each row sets both keys and
    // the policy again, so nothing carries over from the row before.
    WiredSourceInterface* ws = Load();
    ASSERT_NE(nullptr, ws);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mainKey) + "/" + c.auxKey + "/" + std::to_string(c.policy));
        SetKeys(c.mainKey, c.auxKey);
        ws->UpdateSourcePolicy(MAIN, c.policy);
        events.clear();
        ws->UpdateAutoSourceList(AUX);
        EXPECT_EQ(c.notified ? Both("change", AUX) : Strings(), events);
    }
}

// ---------------------------------------------------------------- device events

// A plug or format event of a watched port reorders the source devices by
// the port's stream type, then reaches them in that order.
TEST_F(WiredSource, DeviceEventsReachTheSourceDevicesInStreamTypeOrder)
{
    struct Case {
        unsigned streamType;
        const char* before; // who hears first before the event
        const char* first;  // who hears this event first
    };
    // Types 0, 2, 4 and 6 put main first and 1, 5 and 7 put aux first; these rows start from the
    // opposite order, so only a real reordering passes. Types 3 and 8 must keep the order they
    // find, whichever it is for type 3.
    const Case cases[] = {
        {0, "aux", "main"}, {2, "aux", "main"}, {4, "aux", "main"}, {6, "aux", "main"},
        {1, "main", "aux"}, {5, "main", "aux"}, {7, "main", "aux"},
        {3, "main", "main"}, {3, "aux", "aux"},  {8, "aux", "aux"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("stream type " + std::to_string(c.streamType) + " after " + c.before);
        WiredDevice* hdmi = Device(DEVICE_HDMI_IN, "hdmi");
        PortInfo* mainFirst = hdmi->Port(0, 1, "ref-main", 0);
        PortInfo* auxFirst = hdmi->Port(1, 2, "ref-aux", 1);
        PortInfo* port = hdmi->Port(2, 3, "port", c.streamType);
        Register(hdmi);
        ASSERT_NE(nullptr, Load());
        // The two reference ports have types 0 and 1, so an event from one of them sets a known
        // order. Its own events are then thrown away.
        hdmi->Plug((std::string(c.before) == "main" ? mainFirst : auxFirst)->GetDeviceId(), 1);
        events.clear();

        hdmi->Plug(port->GetDeviceId(), 1);
        std::string other = std::string(c.first) == "main" ? "aux" : "main";
        std::string plugin = ":plugin:" + Hex(port->GetDeviceId()) + ":1";
        EXPECT_EQ(Strings({c.first + plugin, other + plugin}), events);
        bool supported = c.streamType != 3 && c.streamType != 8;
        // An unsupported type is logged, but the event itself still reaches both source devices,
        // as the check above requires.
        EXPECT_EQ(supported ? 0u : 1u, Logged("no support streamtype " + std::to_string(c.streamType)));
        ReleaseAll();
        ClearLog();
    }
}

TEST_F(WiredSource, DeviceEventsOfUnknownPortsKeepTheOrderAndPassTheData)
{
    WiredDevice* hdmi = Device(DEVICE_HDMI_IN, "hdmi");
    PortInfo* auxFirst = hdmi->Port(0, 1, "ref-aux", 1);
    Register(hdmi);
    ASSERT_NE(nullptr, Load());
    hdmi->Resolution(auxFirst->GetDeviceId(), 1920, 1080, 60);
    EXPECT_EQ(Strings({"aux:resolution:0x1030000:1920x1080@60", "main:resolution:0x1030000:1920x1080@60"}), events);

    events.clear();
    // No port has this id, so there is no stream type to sort by. The order left by the previous
    // event stays, and the id and state 0 are passed on unchanged.
    hdmi->Plug(0x1030500, 0);
    EXPECT_EQ(1u, Logged("get MediaDevice failed, devid:0x1030500"));
    EXPECT_EQ(Strings({"aux:plugin:0x1030500:0", "main:plugin:0x1030500:0"}), events);
}

// ---------------------------------------------------------------- lifetime

// A watched device released while the manager lives takes its ports out of
// the table and out of the current sources.
TEST_F(WiredSource, ReleasedDeviceLeavesNoPortBehind)
{
    WiredDevice* hdmi = Device(DEVICE_HDMI_IN, "hdmi");
    PortInfo* gone = hdmi->Port(0, 1, "GONE", 2);
    WiredDevice* typec = Device(DEVICE_TYPE_C, "typec");
    PortInfo* stays = typec->Port(0, 2, "STAYS", 2);
    Register(hdmi);
    Register(typec);
    WiredSourceInterface* ws = Load();
    ASSERT_NE(nullptr, ws);
    ws->SetSourceDevice(MAIN, gone);
    ws->SetSourceDevice(AUX, stays);
    // Printing gives text only when both sources are set. Checking it here shows that the empty
    // text after the release comes from losing the main source.
    ASSERT_FALSE(manager_->PrintDeviceInfo().empty());

    // This frees the device, so the pointer gone must not be used from here on.
    Media::ForceRelease(DEVICE_HDMI_IN);
    EXPECT_EQ(nullptr, ws->GetCurDevice(MAIN));
    EXPECT_EQ(stays, ws->GetCurDevice(AUX));
    EXPECT_EQ(Strings({"STAYS"}), Names(ws->GetWiredSourceDevices(MAIN)));
    EXPECT_EQ(Strings({"STAYS"}), Names(ws->GetAvailableDevices(AUX)));
    EXPECT_EQ("", manager_->PrintDeviceInfo());

    events.clear();
    ws->SetSourceDevice(MAIN, stays);
    EXPECT_EQ(stays, ws->GetCurDevice(MAIN));
    EXPECT_EQ(Both("change", MAIN), events);
    // Nothing is compared afterwards: the call walks the table once more, and a port left over
    // from the freed device would be touched here.
    ws->UpdateSourceList();
}

// ---------------------------------------------------------------- printing

TEST_F(WiredSource, PrintDeviceInfoShowsTheSourcesAndTheTable)
{
    WiredDevice* hdmi = Device(DEVICE_HDMI_IN, "hdmi");
    PortInfo* m = hdmi->Port(0, 1, "HDMI1", 0);
    PortInfo* a = hdmi->Port(1, 2, "HDMI2", 6);
    // Too long for the buffer that formats a line, so it exercises the failure path of the
    // printing.
    std::string longName(300, 'x');
    PortInfo* wide = hdmi->Port(2, 3, longName, 1);
    Register(hdmi);
    WiredSourceInterface* ws = Load();
    ASSERT_NE(nullptr, ws);

    EXPECT_EQ("", manager_->PrintDeviceInfo());
    ws->SetSourceDevice(MAIN, m);
    // One source is not enough: the text stays empty until AUX has one as well.
    EXPECT_EQ("", manager_->PrintDeviceInfo());
    ws->SetSourceDevice(AUX, a);
    // HDMI2 is a shared port held by AUX, so both its availability and its state are 2. The
    // oversized third port costs only its own row, which becomes the error line, and the rest of
    // the text is kept.
    EXPECT_EQ("curMainSource: HDMI1                deviceId:  0x1030000 \n"
              "curAuxSource: HDMI2                deviceId:  0x1030100 \n"
              "deviceName: HDMI1                avaliableDevice: 1        streamState: 1        streamType: 0       \n"
              "deviceName: HDMI2                avaliableDevice: 2        streamState: 2        streamType: 6       \n"
              "sprintf_s error\n",
              manager_->PrintDeviceInfo());

    // As a current source the same name also belongs in the header, and there the failure replaces
    // the whole text.
    ws->SetSourceDevice(AUX, wide);
    EXPECT_EQ("Get device Info failed!", manager_->PrintDeviceInfo());
}

// Registered during static initialization, which is before RUN_ALL_TESTS and therefore early
// enough for SetUp to run ahead of the first test. GoogleTest takes ownership of the object, so
// nothing here may delete it. The variable exists only for the call in its initializer.
[[maybe_unused]] ::testing::Environment* const g_services = ::testing::AddGlobalTestEnvironment(new Services());

} // namespace
