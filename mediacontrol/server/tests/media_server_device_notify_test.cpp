// Device listening and the device, UVC-out, speaker and microphone
// observers: which managers each observer joins, and the event and payload
// that each report turns into at a subscribed task; the layout module's
// interface as the server finds and calls it.
#include <stdio.h>
#include <string.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media.h"
#include "media_device.h"
#include "media_parameters.h"
#include "media_server_test_support.h"

namespace {

using srvtest::Collect;
using srvtest::DeviceServerTest;
using srvtest::Header;
using srvtest::LogClear;
using srvtest::LogDump;
using srvtest::LogHas;
using srvtest::OnTask;
using srvtest::ServerTest;
using srvtest::StartWatcher;
using srvtest::Word;

const char kWatchTask[] = "mcDevWatch";
const NuvzOrizaEvent kMarker = NUVI_MEDIA_EVT_SCREENSHOT_STATUS; // never sent by the server itself
// Devices of this type are numbered from here upwards, and the event texts show such numbers in
// decimal: 0x1180000 is 18350080, so port 0x1180001 appears as "18350081" in the expected texts
// below.
const unsigned kUsbIn = 0x1180000;
// All 32 bits set. It serves both as the device id that stands for no device, printed as
// 4294967295 in event texts, and as the result of layout operations that a module does not
// implement.
const unsigned kNone = 0xFFFFFFFFu;

// The buffer of a text event: the text, its NUL, and the length n + 1.
std::string TextEvent(NuvzOrizaEvent event, const std::string& text)
{
    // The length counts the terminator, so "{}" is announced as 3 bytes and an empty text still
    // travels as one NUL byte with length 1. A report that sends an empty text therefore differs
    // from a report that sends nothing, and the cases below rely on that difference.
    return Header(event, static_cast<uint32_t>(text.size() + 1)) + text + std::string(1, '\0');
}

// The buffer of a binary event: the length is exactly the number of bytes and no NUL follows.
// Comparing against this form instead of the text form shows whether the server added a
// terminator.
std::string BinaryEvent(NuvzOrizaEvent event, const std::string& bytes)
{
    return Header(event, static_cast<uint32_t>(bytes.size())) + bytes;
}

// The styled text of a flat object (tab-indented); members given in sorted order,
// values as JSON literals.
std::string Styled(const std::vector<std::pair<std::string, std::string>>& members)
{
    // Nothing is sorted or quoted here. The members come out in the caller's order, and a string
    // value has to bring its own quotes, as "\"usb mic\"" does. Two members such as deviceId 6 and
    // state 1 give four lines: the opening brace, the first member with a comma, the second
    // without one, and the closing brace with a newline. The comparison is by exact text, so a
    // member out of order fails the test.
    std::string text = "{\n";
    for (size_t i = 0; i < members.size(); i++) {
        text += "\t\"" + members[i].first + "\" : " + members[i].second + (i + 1 < members.size() ? ",\n" : "\n");
    }
    return text + "}\n";
}

// What a case expects: no event, or exactly one buffer.
std::vector<std::string> One(const std::string& buffer) { return {buffer}; }
// Compares equal to a collection in which no event arrived; the counterpart of One for reports
// that must stay silent.
const std::vector<std::string> kNothing;

// The observers of a media of the given type, read on the server task.
std::vector<Observer<ZOriza>*> ObserversOf(unsigned type)
{
    // Filled through a reference from the lambda, so OnTask has to finish the lambda before it
    // returns. The result is empty both when the media is not registered and when it has no
    // observers; a test that expects an empty list has to make sure itself that the media is
    // there.
    std::vector<Observer<ZOriza>*> out;
    OnTask([&] {
        Media* media = Media::GetRegisterMedia(static_cast<int>(type));
        if (media == nullptr) {
            return;
        }
        // The observer list belongs to the media's subject part and is guarded by that part's
        // lock. The pointers are copied out while it is held, so the caller can walk its own
        // vector afterwards without the lock, as long as the observers themselves stay alive.
        std::lock_guard<std::recursive_mutex> lock(media->Subject<ZOriza>::GetLock());
        out = media->GetObservers();
    });
    return out;
}

// The observers of that type of a media, as its manager selects them.
template <class T> std::vector<T*> ObserversOfType(unsigned media, int observerType)
{
    // The type number is the sole evidence for the static_cast: the caller has to name the class
    // that belongs to observerType, such as MicrophoneNotify for 2 or SpeakerNotify for 1. Passing
    // the common Observer base as the template type is right for whatever number is asked.
    // Observers with another number are skipped before the cast.
    std::vector<T*> out;
    for (Observer<ZOriza>* observer : ObserversOf(media)) {
        if (observer->GetObserverType() == observerType) {
            out.push_back(static_cast<T*>(observer));
        }
    }
    return out;
}

size_t Count(const std::string& all, const std::string& text)
{
    // The search resumes one character after the last hit, not after its end, so overlapping
    // matches count too: "aa" is found twice in "aaa". The log lines searched here do not overlap
    // themselves, so the result is the number of such lines.
    size_t count = 0;
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) {
        count++;
    }
    return count;
}

// ---- media registered by the tests themselves, on the server task ----

void Register(Media* media)
{
    // Registration goes through the server task, like the lookups in ObserversOf, so the test
    // thread does not change the registry itself. The tests pass objects made with new and do not
    // delete them afterwards; where a media has to go again, they call Media::ForceRelease with
    // its type.
    OnTask([media] { Media::RegisterMedia(*media, Parameters()); });
}

// A media with a type and a name and nothing else. It overrides neither Interfaces nor any device
// function, so it shows how the server treats a registered media that lacks the interface being
// looked for.
class PlainMedia : public Media {
public:
    explicit PlainMedia(unsigned type) : Media(static_cast<int>(type), "TestPlain") {}
};

// The video source: its current source is the port of current (none for 0).
class TestVideoSource : public MediaDevice, public VideoSouceManagerInterface {
public:
    // The port is created through the device base, which is complete by the time the constructor
    // body runs, and the same pointer is what GetCurSourceInfo hands out. With current equal to 0
    // no port is added and the source reports a null port.
    explicit TestVideoSource(unsigned current) : MediaDevice(DEVICE_VIDEO_SOURCE, "TestVideoSource")
    {
        port_ = current != 0 ? AddDevicePort(current) : nullptr;
    }
    // The cast matters because the class has two bases: it yields the address of the interface
    // part, which is what a lookup by interface needs. The other test media below do the same with
    // their own interfaces.
    MediaInterface::AsInterface* Interfaces() override { return static_cast<VideoSouceManagerInterface*>(this); }
    PortInfo* GetCurSourceInfo() override { return port_; }

private:
    PortInfo* port_;
};

// A virtual-image manager that answers the same image type for whatever device it is asked about
// and remembers the last device id. Since asked_ starts at 0, finding another value there proves
// that the server really asked.
class TestVirtualImages : public Media, public VirtualImageManagerInterface {
public:
    explicit TestVirtualImages(unsigned type) : Media(DEVICE_VIRTUAL_IN, "TestVirtualImages"), type_(type) {}
    MediaInterface::AsInterface* Interfaces() override { return static_cast<VirtualImageManagerInterface*>(this); }
    unsigned GetImageType(unsigned deviceId) override
    {
        asked_ = deviceId;
        return type_;
    }
    unsigned asked_ = 0;

private:
    // The fixed answer of GetImageType. The availability test uses 0, for which the event gains a
    // virtual id, and 1, for which it does not.
    const unsigned type_;
};

// A layout module that implements only what the framework requires.
class BareLayout : public Media, public LayoutInterface {
public:
    BareLayout() : Media(DEVICE_DISPLAY, "TestBareLayout") {}
    MediaInterface::AsInterface* Interfaces() override { return static_cast<LayoutInterface*>(this); }
    void DisplayDestroyLink(unsigned, unsigned) override {}
    void DisplayFirstFrame(const DisplayWinInfo&) override {}
};

// A layout module that records what it is asked and raises its events to
// its observers of type 0, as the display's layout does.
class RecordingLayout : public BareLayout {
public:
    // The answers of this class are chosen to be told apart from the defaults of the interface:
    // layout id 0x21, result 5 from HideView, and false from OpenApplication where the default is
    // true. A test that sees them knows that the call reached this object.
    unsigned RequestLayout(const std::string& layout, unsigned& layoutId) override
    {
        calls.push_back("RequestLayout " + layout);
        layoutId = 0x21;
        return 0;
    }
    unsigned HideView(unsigned viewId, bool hidden) override
    {
        // std::to_string has no overload for bool, so hidden is promoted to int and recorded as
        // "1" or "0": HideView(7, true) leaves "HideView 7 1".
        calls.push_back("HideView " + std::to_string(viewId) + " " + std::to_string(hidden));
        return 5;
    }
    std::string GetScreenInfo() override { return "{\"screens\":2}"; }
    void ContentTimerTimeout(const LayoutContentTimer& timer) override
    {
        calls.push_back("ContentTimerTimeout " + std::to_string(timer.type) + " " + std::to_string(timer.contentId) +
                        " " + std::to_string(timer.viewId) + " " + std::to_string(timer.value));
    }
    bool OpenApplication(const std::string& packageName, const std::string& className) override
    {
        calls.push_back("OpenApplication " + packageName + " " + className);
        return false;
    }
    void Raise(int event, const std::string& text)
    {
        // Works in two steps: the observers of type 0 are collected under the subject's lock, then
        // called after the inner block has released it. No callback thus runs while the list is
        // locked. The event is an int so that tests can also raise numbers outside the known
        // events, such as 10 and -1.
        std::vector<MediaDeviceNotify*> observers;
        {
            std::lock_guard<std::recursive_mutex> lock(Subject<ZOriza>::GetLock());
            for (Observer<ZOriza>* observer : GetObservers()) {
                // The type number is checked first because the cast below is unchecked. An
                // observer with another number would be a different class, and calling
                // OnLayoutEvent through the wrong pointer would be undefined behaviour.
                if (observer->GetObserverType() == 0) {
                    observers.push_back(static_cast<MediaDeviceNotify*>(observer));
                }
            }
        }
        for (MediaDeviceNotify* observer : observers) {
            observer->OnLayoutEvent(static_cast<LayoutInterface::Event>(event), text);
        }
    }
    // The recorded requests in the order they came, with their arguments as text. GetScreenInfo
    // answers without leaving an entry here.
    std::vector<std::string> calls;
};

class DeviceNotifyTest : public ServerTest {};

// ---- listening ----

TEST_F(DeviceNotifyTest, ListeningWithOnlyAudioAndScreenLogsEachAbsentManager)
{
    InChild(
        [] {
            // Three media are present and the rest are missing on purpose. The log is cleared
            // after the registrations, so the lines counted below come from the listening call
            // alone.
            Register(new PlainMedia(DEVICE_MIC));
            Register(new PlainMedia(DEVICE_SPEAKER));
            Register(new PlainMedia(DEVICE_SCREEN));
            LogClear();
            OnTask([] { MediaStreamListenDevice(); });
            std::string log = LogDump();
            // Written as numbers because the log prints the type in hexadecimal with %#x, for
            // example "mediaType:0x1160000". Each one has to be logged exactly once, and the total
            // of 15 below equals the length of this list, so no further type was reported as
            // missing.
            const unsigned absent[] = {0x1160000, 0x10c0000, 0x10b0000, 0x1030000, 0x1090000,
                                       0x1180000, 0x10a0000, 0x1120000, 0x1040000, 0x1010000,
                                       0x1840000, 0x1130000, 0x1170000, 0x11a0000, 0x1060000};
            for (unsigned type : absent) {
                char line[64];
                snprintf(line, sizeof(line), "media is null, mediaType:%#x", type);
                EXPECT_EQ(1u, Count(log, line)) << line << "\n" << log;
            }
            EXPECT_EQ(15u, Count(log, "media is null, mediaType:"));
            EXPECT_TRUE(LogHas("register device notify call back!")) << log;
            EXPECT_TRUE(LogHas("mic media listen succeed")) << log;
            EXPECT_TRUE(LogHas("speaker media listen succeed")) << log;
            EXPECT_FALSE(LogHas("uvac manager listen succeed")) << log;

            auto mic = ObserversOf(DEVICE_MIC);
            auto speaker = ObserversOf(DEVICE_SPEAKER);
            ASSERT_EQ(1u, mic.size());
            ASSERT_EQ(1u, speaker.size());
            // The observer accessors return pointers to derived classes. They are converted to the
            // common base before comparing, because the list holds base pointers and the
            // conversion may shift the address.
            EXPECT_EQ(static_cast<Observer<ZOriza>*>(MediaSrvMicrophoneObserver()), mic[0]);
            EXPECT_EQ(2, mic[0]->GetObserverType());
            EXPECT_EQ(static_cast<Observer<ZOriza>*>(MediaSrvSpeakerObserver()), speaker[0]);
            EXPECT_EQ(1, speaker[0]->GetObserverType());
            // The screen was registered above, so the empty list means that nothing was attached
            // to it, not that the media is missing.
            EXPECT_TRUE(ObserversOf(DEVICE_SCREEN).empty());
        },
        true);
}

TEST_F(DeviceNotifyTest, DisplayAndUvcOutAreListenedOnceEach)
{
    InChild(
        [] {
            Register(new BareLayout());
            Register(new PlainMedia(DEVICE_UVC_OUT));
            LogClear();
            // Listening is started twice in a row. The lists checked below must still hold one
            // observer each; a second entry would make every report of that manager arrive twice.
            OnTask([] {
                MediaStreamListenDevice();
                MediaStreamListenDevice();
            });
            EXPECT_TRUE(LogHas("uvac manager listen succeed")) << LogDump();
            EXPECT_FALSE(LogHas("mediaType:0x1060000")) << LogDump();
            auto display = ObserversOf(DEVICE_DISPLAY);
            ASSERT_EQ(1u, display.size());
            EXPECT_EQ(static_cast<Observer<ZOriza>*>(MediaSrvDeviceObserver()), display[0]);
            EXPECT_EQ(0, display[0]->GetObserverType());
            auto uvc = ObserversOf(DEVICE_UVC_OUT);
            ASSERT_EQ(1u, uvc.size());
            EXPECT_EQ(static_cast<Observer<ZOriza>*>(MediaSrvUvacObserver()), uvc[0]);
            EXPECT_EQ(3, uvc[0]->GetObserverType());
        },
        true);
}

TEST_F(DeviceServerTest, BringUpAttachesTheObserversToTheModulesManagers)
{
    InChild([] {
        // These managers come from the loaded modules, not from the test. Filtering by type 0
        // leaves out observers that belong to other uses of the same media, so the single entry
        // left must be the device observer.
        for (unsigned type : {0x1010000u, 0x1030000u, 0x10a0000u, 0x10b0000u, kUsbIn}) {
            auto observers = ObserversOfType<Observer<ZOriza>>(type, 0);
            ASSERT_EQ(1u, observers.size()) << std::hex << type;
            EXPECT_EQ(static_cast<Observer<ZOriza>*>(MediaSrvDeviceObserver()), observers[0]);
        }
        EXPECT_EQ(1u, ObserversOfType<MicrophoneNotify>(DEVICE_MIC, 2).size());
        // Together with the line above, this shows that the microphone manager carries no speaker
        // observer; the speaker manager is checked the other way round. The audio managers pick
        // their observers by these numbers, so a swap would leave reports undelivered.
        EXPECT_TRUE(ObserversOfType<MicrophoneNotify>(DEVICE_MIC, 1).empty());
        EXPECT_EQ(1u, ObserversOfType<SpeakerNotify>(DEVICE_SPEAKER, 1).size());
        EXPECT_TRUE(ObserversOfType<SpeakerNotify>(DEVICE_SPEAKER, 2).empty());
        EXPECT_TRUE(ObserversOfType<Observer<ZOriza>>(DEVICE_SCREEN, 0).empty()); // not a port manager
    });
}

TEST_F(DeviceServerTest, NotifyDeviceInitializedReachesTheManagerOrLogsItsAbsence)
{
    InChild([] {
        OnTask([] { NotifyDeviceInitialized(static_cast<int>(kUsbIn)); });
        EXPECT_TRUE(LogHas("device_test usb in OnDeviceInitialized")) << LogDump();
        // The second half needs a type without a media. If the running set of modules provides UVC
        // out, there is no absence to test and the check is left out.
        if (ZOriza::GetMedia(DEVICE_UVC_OUT) == nullptr) {
            OnTask([] { NotifyDeviceInitialized(DEVICE_UVC_OUT); });
            EXPECT_TRUE(LogHas("no such media 0x1150000")) << LogDump();
        }
    });
}

// ---- device observer ----

TEST_F(DeviceServerTest, PlugAndResolutionOfATestManagerReachASubscriber)
{
    InChild([] {
        StartWatcher();
        ZOrizaDevice* usb = MediaInterface::DeviceInterfaceCast<ZOrizaDevice>(ZOriza::GetMedia(kUsbIn));
        ASSERT_NE(nullptr, usb);
        const std::string plug = Styled({{"deviceId", "18350081"}, {"plugStatus", "1"}});
        const std::string resolution = Styled({{"deviceId", "18350082"}, {"height", "1080"}, {"width", "1920"}});
        // A report together with the complete list of buffers it may cause, so an unexpected
        // additional event fails the case just as a missing one does. The two reports treat an
        // empty device text differently: for port 0x1180009 the plug report sends nothing, while
        // the resolution report sends an event whose text is just the terminating NUL.
        struct Case {
            const char* name;
            std::function<void()> report;
            std::vector<std::string> expected;
        } cases[] = {
            {"plug of a port", [&] { usb->RecvPluginEvent(0x1180001u); },
             One(TextEvent(NUVI_MEDIA_EVT_PORT_PLUG_STATE, plug))},
            {"plug with an empty device text", [&] { usb->RecvPluginEvent(0x1180009u); }, kNothing},
            {"resolution of a port", [&] { usb->RecvResolutionEvent(0x1180002u); },
             One(TextEvent(NUVI_MEDIA_EVT_PORT_RESOLUTION, resolution))},
            {"resolution with an empty device text", [&] { usb->RecvResolutionEvent(0x1180009u); },
             One(TextEvent(NUVI_MEDIA_EVT_PORT_RESOLUTION, ""))},
        };
        for (const Case& c : cases) {
            // The manager reports from its own monitor thread.
            auto got = Collect([&] { std::thread(c.report).join(); });
            EXPECT_EQ(c.expected, got) << c.name;
        }
    });
}

// The callback runs on the client's side while the test thread polls the list, so both take this
// lock for each access.
std::mutex g_clientMutex;
std::vector<std::pair<NuvzOrizaEvent, std::string>> g_clientEvents; // guarded by g_clientMutex

void ClientCallback(NuvzOrizaEvent event, void* data)
{
    std::lock_guard<std::mutex> lock(g_clientMutex);
    // The payload is read as a C string, which relies on the terminator that text events carry. A
    // null payload is recorded as "(none)", since building a std::string from a null pointer is
    // undefined.
    g_clientEvents.emplace_back(event, data != nullptr ? static_cast<const char*>(data) : "(none)");
}

TEST_F(DeviceServerTest, PlugOfATestManagerReachesTheClientsCallback)
{
    InChild([] {
        srvtest::ClientLibrary client;
        auto setCallback = client.Get<void(NuvzOrizaEventCallback)>("MediaCliSetCallBackFunc");
        auto initMsgData = client.Get<int()>("MediaClientInitMsgData");
        ASSERT_NE(nullptr, setCallback) << dlerror();
        ASSERT_NE(nullptr, initMsgData) << dlerror();
        // Set before the client subscribes, so the callback is already in place when the first
        // event can arrive.
        setCallback(ClientCallback);
        // The client's notification task subscribes to the server's events.
        ASSERT_EQ(0, initMsgData()) << LogDump();
        ZOrizaDevice* usb = MediaInterface::DeviceInterfaceCast<ZOrizaDevice>(ZOriza::GetMedia(kUsbIn));
        ASSERT_NE(nullptr, usb);
        std::thread([&] { usb->RecvPluginEvent(0x1180002u); }).join();
        const std::string plug = Styled({{"deviceId", "18350082"}, {"plugStatus", "1"}});
        // Delivery crosses from the server to the client's notification task, so the test polls
        // instead of looking once. The lock is taken anew for each look, which lets the callback
        // add entries in between. Other events in the list are tolerated; one plug event with
        // exactly this text is enough.
        EXPECT_TRUE(nuvi::testing::WaitFor([&] {
            std::lock_guard<std::mutex> lock(g_clientMutex);
            for (const auto& event : g_clientEvents) {
                if (event.first == NUVI_MEDIA_EVT_PORT_PLUG_STATE && event.second == plug) {
                    return true;
                }
            }
            return false;
        })) << "plug event not delivered to the client";
    });
}

TEST_F(DeviceServerTest, PlugAndResolutionReportsOfOtherTypesSendNothing)
{
    InChild([] {
        StartWatcher();
        // The observer is called directly here, with the media passed in, because these managers
        // would not necessarily raise such reports themselves.
        MediaDeviceNotifyImpl* observer = MediaSrvDeviceObserver();
        struct Case {
            const char* name;
            unsigned type;
            unsigned port;
            // The expected line shows the type in decimal: 17694720 is 0x10e0000, the microphone.
            // A null pointer means that the log is not checked for that case, not that it must be
            // empty.
            const char* log; // expected error line, or none
        } cases[] = {
            {"microphone: no device interface", DEVICE_MIC, 0x10e0001u, "get MediaDevice failed, devType:17694720"},
            {"screen: not a reported type", DEVICE_SCREEN, 0x1050001u, nullptr},
            {"camera: its device text is empty", DEVICE_CAMERA, 0x1010001u, nullptr},
        };
        for (const Case& c : cases) {
            ZOriza* media = ZOriza::GetMedia(static_cast<int>(c.type));
            ASSERT_NE(nullptr, media) << c.name;
            LogClear();
            auto plug = Collect([&] { observer->OnDevPlugin(*media, c.port, static_cast<PortLinkState>(1)); });
            EXPECT_TRUE(plug.empty()) << c.name;
            if (c.log != nullptr) {
                EXPECT_TRUE(LogHas(c.log)) << c.name << "\n" << LogDump();
            }
        }
        // The camera is not among the resolution types; the screen neither.
        for (unsigned type : {DEVICE_CAMERA, DEVICE_SCREEN, DEVICE_MIC}) {
            ZOriza* media = ZOriza::GetMedia(static_cast<int>(type));
            auto got = Collect([&] { observer->OnDevResolution(*media, 1, {}); });
            EXPECT_TRUE(got.empty()) << std::hex << type;
        }
    });
}

TEST_F(DeviceNotifyTest, EachDeviceReportBecomesItsEvent)
{
    InChild(
        [] {
            StartWatcher();
            MediaDeviceNotifyImpl* device = MediaSrvDeviceObserver();
            PlainMedia* camera = new PlainMedia(DEVICE_CAMERA);
            Register(camera);
            const std::string camText = "{\"camera\":\"inner\"}";
            // Each entry holds a report, the full list of expected buffers and optionally a log
            // line. The muted cases pass port 0x1010001 but expect device id 6, so the id in that
            // event is not the port number. The reason 4000000000 lies above 2147483647 and would
            // turn negative if it were handled as a signed 32-bit number. The pass-through texts
            // must arrive byte for byte, including an empty one.
            struct Case {
                const char* name;
                std::function<void()> report;
                std::vector<std::string> expected;
                const char* log;
            } cases[] = {
                {"source change", [&] { device->OnSourceChange(*camera, 1, 2); },
                 One(TextEvent(NUVI_MEDIA_EVT_SOURCE_CHANGE, Styled({{"deviceType", "16842752"}}))),
                 "Notify source change :{"},
                {"muted", [&] { device->OnMute(*camera, 0x1010001u, true); },
                 One(TextEvent(NUVI_MEDIA_EVT_DEVICE_MUTED, Styled({{"deviceId", "6"}, {"state", "1"}}))), nullptr},
                {"unmuted", [&] { device->OnMute(*camera, 0x1010001u, false); },
                 One(TextEvent(NUVI_MEDIA_EVT_DEVICE_MUTED, Styled({{"deviceId", "6"}, {"state", "0"}}))), nullptr},
                {"camera access forbidden", [&] { device->OnRecvErrorEvent(0x1010002u, 4000000000u); },
                 One(TextEvent(NUVI_MEDIA_EVT_CAMERA_ACCESS_FORBIDDEN,
                               Styled({{"deviceId", "16842754"}, {"reason", "4000000000"}}))),
                 "NotifyCameraAccessForbidden deviceId[0x1010002] reason[4000000000]"},
                {"port event", [&] { device->OnRecvPortEvent("{\"port\":1}"); },
                 One(TextEvent(NUVI_MEDIA_EVT_VIDEO_NOTIFY, "{\"port\":1}")), "Notify port event:{\"port\":1}."},
                {"capability update", [&] { device->OnVideoCapbilityUpdateEvent(); },
                 One(TextEvent(NUVI_MEDIA_EVT_VIDEO_NOTIFY, Styled({{"event", "3"}}))), "Notify capbility change:{"},
                {"inner camera", [&] { device->OnInnerCameratEvent(camText); },
                 One(TextEvent(NUVI_MEDIA_EVT_INNER_CAMERA_EVENT, camText)), "Notify inner camera event:"},
                {"stream operation", [&] { device->OnLayoutStreamOperation("{\"op\":\"hold\"}"); },
                 One(TextEvent(NUVI_MEDIA_EVT_CREATE_AND_HOLD_STREAM, "{\"op\":\"hold\"}")),
                 "Notify displayCap change :{\"op\":\"hold\"}."},
                {"empty pass-through text", [&] { device->OnRecvPortEvent(""); },
                 One(TextEvent(NUVI_MEDIA_EVT_VIDEO_NOTIFY, "")), nullptr},
                {"DOVI request", [&] { MediaSrvUvacObserver()->UvacDoviEventNotify(0x1150001u, 2, true); },
                 One(TextEvent(NUVI_MEDIA_EVT_DOVI_REQUEST,
                               Styled({{"data", "1"}, {"deviceId", "18153473"}, {"type", "2"}}))),
                 "Notify REQUEST DOVI :{"},
                {"DOVI release", [&] { MediaSrvUvacObserver()->UvacDoviEventNotify(0x1150001u, 0, false); },
                 One(TextEvent(NUVI_MEDIA_EVT_DOVI_REQUEST,
                               Styled({{"data", "0"}, {"deviceId", "18153473"}, {"type", "0"}}))),
                 nullptr},
                {"reports without an event", [&] {
                     // Five reports share one collection that must stay empty, so a single event
                     // from one of them fails the case, though the message does not say which of
                     // the five sent it.
                     device->OnDevUpdate(*camera, 1, 2);
                     device->OnWiredSourceChange(DEVICE_CAMERA);
                     device->OnWireSourceListChange(DEVICE_CAMERA);
                     MediaSrvUvacObserver()->UvcCameraStatusNotify(true);
                     MediaSrvUvacObserver()->UvacSourceChangeNotify(DEVICE_CAMERA, DEVICE_SCREEN);
                 },
                 kNothing, nullptr},
            };
            for (const Case& c : cases) {
                // Cleared per case, because several reports log similar lines and an earlier case
                // could otherwise satisfy the check.
                LogClear();
                EXPECT_EQ(c.expected, Collect(c.report)) << c.name;
                if (c.log != nullptr) {
                    EXPECT_TRUE(LogHas(c.log)) << c.name << "\n" << LogDump();
                }
            }
        },
        true);
}

TEST_F(DeviceNotifyTest, AvailabilityNamesTheMainSourceAndItsVirtualImage)
{
    InChild(
        [] {
            StartWatcher();
            MediaDeviceNotifyImpl* device = MediaSrvDeviceObserver();
            PlainMedia* hdmi = new PlainMedia(DEVICE_HDMI_IN);
            Register(hdmi);
            // The same report is repeated while the surroundings change step by step: no video
            // source, then a source without an image manager, then image types 0 and 1.
            // Differences between the collected events therefore come from the registered media
            // and not from the arguments.
            auto report = [&] { device->OnAvailability(*hdmi, 0x1030001u, static_cast<PortInfo::Availability>(2)); };

            // No video source: both ids are all ones, so no virtual id.
            LogClear();
            EXPECT_EQ(One(TextEvent(NUVI_MEDIA_EVT_PORT_AVAILABILITY,
                                    Styled({{"deviceId", "16973825"},
                                            {"mainSourceId", "4294967295"},
                                            {"state", "2"}}))),
                      Collect(report));
            EXPECT_TRUE(LogHas("videoSource is nullptr")) << LogDump();

            // A current source but no open control: the control's id (all
            // ones) differs, and the virtual-image manager decides.
            Register(new TestVideoSource(0x1010001u));
            // The text without a virtual id. Port 0x1010001 appears as 16842753 and the HDMI port
            // 0x1030001 as 16973825. It is expected twice: with no image manager, and with a
            // manager that answers type 1.
            const std::string plain =
                Styled({{"deviceId", "16973825"}, {"mainSourceId", "16842753"}, {"state", "2"}});
            EXPECT_EQ(One(TextEvent(NUVI_MEDIA_EVT_PORT_AVAILABILITY, plain)), Collect(report)) << "no image manager";

            auto* images = new TestVirtualImages(0);
            Register(images);
            EXPECT_EQ(One(TextEvent(NUVI_MEDIA_EVT_PORT_AVAILABILITY,
                                    Styled({{"deviceId", "16973825"},
                                            {"mainSourceId", "16842753"},
                                            {"mainSourceVirtualId", "4294967295"},
                                            {"state", "2"}}))),
                      Collect(report));
            // The manager was asked about the all-ones id, not about the current source 0x1010001.
            // The value is read before the release below, after which the pointer is not used
            // again.
            EXPECT_EQ(kNone, images->asked_);
            // Makes room for the next manager of the same type, so that the answer 1 and not the
            // earlier 0 is what the last report meets.
            OnTask([] { Media::ForceRelease(DEVICE_VIRTUAL_IN); });

            Register(new TestVirtualImages(1));
            EXPECT_EQ(One(TextEvent(NUVI_MEDIA_EVT_PORT_AVAILABILITY, plain)), Collect(report)) << "image type 1";
        },
        true);
}

// ---- layout events ----

std::string LayoutText(unsigned mode, const std::string& grid)
{
    // The grid is spliced in directly after the mode, so it has to be empty or start with a comma.
    // LayoutText(768, "") gives an object whose foregroundLayout holds just the mode 768.
    return "{\"primaryScreen\":{\"foregroundLayout\":{\"mode\":" + std::to_string(mode) + grid + "}}}";
}

// Two rows with one cell each. The first cell is 1920 wide, the second 3840 at x 5 and y 6. The
// second is the one that breaks a left-right layout, and its odd position lets the log check tell
// which cell was found.
const std::string kFullWidthGrid =
    ",\"gridLayout\":[[{\"content\":{\"scaleSize\":{\"x\":0,\"y\":0,\"width\":1920,\"height\":1080}}}],"
    "[{\"content\":{\"scaleSize\":{\"x\":5,\"y\":6,\"width\":3840,\"height\":2160}}}]]";
// One row with two cells of width 1920. The first carries an unrelated member beside its content
// and the second has no position or height; neither may make the check fail.
const std::string kHalfWidthGrid =
    ",\"gridLayout\":[[{\"content\":{\"scaleSize\":{\"x\":0,\"y\":0,\"width\":1920,\"height\":1080}},"
    "\"other\":1},{\"content\":{\"scaleSize\":{\"width\":1920}}}]]";

// The check answers false in a single case: mode 768 with a cell of width 3840. Everything it
// cannot judge counts as valid, including missing members, rows of the wrong kind and text that
// does not parse, so a layout is held back just for a violation that was actually found. It needs
// no running server, hence the plain TEST.
TEST(CheckLRModeWidthIsVaild, OnlyALeftRightLayoutWithAFullWidthCellFails)
{
    struct Case {
        const char* name;
        std::string text;
        bool valid;
    } cases[] = {
        {"left-right, full-width cell", LayoutText(768, kFullWidthGrid), false},
        {"left-right, half-width cells", LayoutText(768, kHalfWidthGrid), true},
        {"other mode, full-width cell", LayoutText(1792, kFullWidthGrid), true},
        {"left-right without grid", LayoutText(768, ""), true},
        {"left-right, empty grid", LayoutText(768, ",\"gridLayout\":[]"), true},
        {"left-right, rows that are no arrays", LayoutText(768, ",\"gridLayout\":[1,\"a\",{}]"), true},
        {"cell without content", LayoutText(768, ",\"gridLayout\":[[{}]]"), true},
        {"no mode", "{\"primaryScreen\":{\"foregroundLayout\":{\"gridLayout\":[]}}}", true},
        {"no foreground layout", "{\"primaryScreen\":{}}", true},
        {"no primary screen", "{}", true},
        {"not an object", "[768]", true},
        {"truncated", LayoutText(768, kFullWidthGrid).substr(0, 60), true},
        {"malformed", "{\"primaryScreen\":", true},
        {"empty", "", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.valid, CheckLRModeWidthIsVaild(c.text)) << c.name;
    }
}

TEST_F(DeviceNotifyTest, LayoutEventsOfTheDisplayAreForwardedUnderTheirEvents)
{
    InChild(
        [] {
            StartWatcher();
            auto* layout = new RecordingLayout();
            Register(layout);
            // Has to come after the registration: listening attaches the device observer to the
            // display that is present at that moment, and Raise reaches nobody without it.
            OnTask([] { MediaStreamListenDevice(); });
            const std::string text = "{\"layout\":\"any\"}";
            // The position in this table is the number of the layout event, so the order matters:
            // Raise(1, text) must arrive as NUVI_MEDIA_EVT_LAYOUT_SURFACE_DISPLAY. Entry 6 is
            // given by its number, 28.
            const NuvzOrizaEvent mapped[] = {
                NUVI_MEDIA_EVT_LAYOUT_CHANGE,      NUVI_MEDIA_EVT_LAYOUT_SURFACE_DISPLAY,
                NUVI_MEDIA_EVT_LAYOUT_VIEW_UPDATE, NUVI_MEDIA_EVT_AVAILABLE_LAYOUT,
                NUVI_MEDIA_EVT_PREVIEW,            NUVI_MEDIA_EVT_CONTENT_UPDATE,
                static_cast<NuvzOrizaEvent>(28),   NUVI_MEDIA_EVT_OPEN_APPLICATION,
                NUVI_MEDIA_EVT_LAYOUT_FROZEN,      NUVI_MEDIA_EVT_CHECK_FILE_RESULT,
            };
            for (int event = 0; event < 10; event++) {
                EXPECT_EQ(One(TextEvent(mapped[event], text)), Collect([&] { layout->Raise(event, text); }))
                    << "layout event " << event;
            }

            // The numbers just outside the table on both sides, past 9 and below 0. Both must be
            // logged and dropped, not used as an index.
            for (int event : {10, -1}) {
                LogClear();
                EXPECT_TRUE(Collect([&] { layout->Raise(event, text); }).empty()) << event;
                EXPECT_TRUE(LogHas("unsupport event type[" + std::to_string(event) + "]!")) << LogDump();
            }

            // The surface display of a left-right layout with a full-width cell is dropped.
            LogClear();
            // The filter needs three things together: event 1, mode 768 and a full-width cell. The
            // steps below change one of them at a time. The same text raised as event 0 passes,
            // and so does event 1 with mode 1792.
            std::string lr = LayoutText(768, kFullWidthGrid);
            EXPECT_TRUE(Collect([&] { layout->Raise(1, lr); }).empty());
            EXPECT_TRUE(LogHas("x[5] y[6] width[3840] height[2160] doesn't fit LR mode")) << LogDump();
            // Other layout events with that text, and another mode, pass.
            EXPECT_EQ(One(TextEvent(NUVI_MEDIA_EVT_LAYOUT_CHANGE, lr)), Collect([&] { layout->Raise(0, lr); }));
            std::string pip = LayoutText(1792, kFullWidthGrid);
            EXPECT_EQ(One(TextEvent(NUVI_MEDIA_EVT_LAYOUT_SURFACE_DISPLAY, pip)),
                      Collect([&] { layout->Raise(1, pip); }));
        },
        true);
}

// ---- speaker and microphone observers ----

std::string Bytes(std::initializer_list<int> values)
{
    // Builds the string byte by byte, so zeros inside it are kept, where a C string would end at
    // the first one. Values above 127 keep their bit pattern through the cast: 0xFF becomes the
    // byte FF whether char is signed or not.
    std::string out;
    for (int v : values) {
        out.push_back(static_cast<char>(v));
    }
    return out;
}

TEST_F(DeviceNotifyTest, EachSpeakerAndMicrophoneReportBecomesItsEvent)
{
    InChild(
        [] {
            StartWatcher();
            SpeakerNotifyImpl* speaker = MediaSrvSpeakerObserver();
            MicrophoneNotifyImpl* mic = MediaSrvMicrophoneObserver();
            // Written out by hand because Styled handles flat objects and this one holds an array
            // of objects. The negative level -3 must stay negative in the text.
            const std::string levels = "{\n\t\"outputVol\" : \n\t[\n\t\t{\n\t\t\t\"volume\" : 10\n\t\t},\n"
                                       "\t\t{\n\t\t\t\"volume\" : -3\n\t\t}\n\t]\n}\n";
            const std::string inLevels = "{\n\t\"inputVol\" : \n\t[\n\t\t{\n\t\t\t\"volume\" : 0\n\t\t}\n\t]\n}\n";
            std::string micName = "usb mic";
            // The diagnose events are two 32-bit numbers with the low byte first: play type 0 is
            // sent as 4, play type 1 as 1, followed by 1 for started or 0 for stopped. Play type 2
            // has no counterpart and is logged instead. A speaker state of 7 goes out as 7, while
            // the microphone turns it into 1. An empty list of levels sends no event at all,
            // unlike an empty text in the device reports above.
            struct Case {
                const char* name;
                std::function<void()> report;
                std::vector<std::string> expected;
                const char* log;
            } cases[] = {
                {"speaker levels", [&] { speaker->OnRealVolumeNotify({10, -3}); },
                 One(TextEvent(NUVI_MEDIA_EVT_SPEAKER_VOLUME, levels)), nullptr},
                {"no speaker levels", [&] { speaker->OnRealVolumeNotify({}); }, kNothing, nullptr},
                {"microphone levels", [&] { mic->OnRealVolumeNotify({0}); },
                 One(TextEvent(NUVI_MEDIA_EVT_MIC_VOLUME, inLevels)), nullptr},
                {"no microphone levels", [&] { mic->OnRealVolumeNotify({}); }, kNothing, nullptr},
                {"speaker test starts",
                 [&] { speaker->OnDiagnoseStatusChange(static_cast<SpeakerOpt::PlayType>(0), true); },
                 One(BinaryEvent(NUVI_MEDIA_EVT_SPEAKER_DIAGNOSE, Bytes({4, 0, 0, 0, 1, 0, 0, 0}))),
                 "notify type [4] diagnose status [1]"},
                {"other diagnose stops",
                 [&] { speaker->OnDiagnoseStatusChange(static_cast<SpeakerOpt::PlayType>(1), false); },
                 One(BinaryEvent(NUVI_MEDIA_EVT_SPEAKER_DIAGNOSE, Bytes({1, 0, 0, 0, 0, 0, 0, 0}))),
                 "notify type [1] diagnose status [0]"},
                {"unknown play type",
                 [&] { speaker->OnDiagnoseStatusChange(static_cast<SpeakerOpt::PlayType>(2), true); }, kNothing,
                 "diagnose type [2] is invalid"},
                {"speaker state 7 passes unchanged", [&] { speaker->OnSpeakerStateNotify(1, 7); },
                 One(TextEvent(NUVI_MEDIA_EVT_DEVICE_MUTED, Styled({{"deviceId", "5"}, {"state", "7"}}))), nullptr},
                {"microphone state 7 is sent as 1", [&] { mic->OnMicStateNotify(1, 7); },
                 One(TextEvent(NUVI_MEDIA_EVT_DEVICE_MUTED, Styled({{"deviceId", "4"}, {"state", "1"}}))), nullptr},
                {"microphone state 0", [&] { mic->OnMicStateNotify(1, 0); },
                 One(TextEvent(NUVI_MEDIA_EVT_DEVICE_MUTED, Styled({{"deviceId", "4"}, {"state", "0"}}))), nullptr},
                {"speaker plug",
                 [&] { speaker->OnDevPlugin(0x10f0002u, static_cast<PortInfo::LinkState>(1), 1, "hdmi out"); },
                 One(TextEvent(NUVI_MEDIA_EVT_PORT_PLUG_STATE, Styled({{"deviceId", "17760258"},
                                                                       {"deviceName", "\"hdmi out\""},
                                                                       {"isUsed", "1"},
                                                                       {"plugStatus", "1"}}))),
                 nullptr},
                {"microphone plug",
                 [&] { mic->OnDevPlugin(0x10e0002u, static_cast<PortInfo::LinkState>(0), 0, micName); },
                 One(TextEvent(NUVI_MEDIA_EVT_PORT_PLUG_STATE, Styled({{"deviceId", "17694722"},
                                                                       {"deviceName", "\"usb mic\""},
                                                                       {"isUsed", "0"},
                                                                       {"plugStatus", "0"}}))),
                 nullptr},
                {"microphone plug text", [&] { mic->OnMicPlugStateNotify(9, "{\"mic\":1}"); },
                 One(TextEvent(NUVI_MEDIA_EVT_PORT_PLUG_STATE, "{\"mic\":1}")), nullptr},
                {"speaker default", [&] { speaker->OnDefaultDevChange(2, 0x10f0001u); },
                 One(TextEvent(NUVI_MEDIA_EVT_DEVICE_DEFAULT_CHANGE,
                               Styled({{"deviceId", "17760257"}, {"type", "2"}}))),
                 nullptr},
                {"microphone default", [&] { mic->OnDefaultDevChange(1, 0x10e0001u); },
                 One(TextEvent(NUVI_MEDIA_EVT_DEVICE_DEFAULT_CHANGE,
                               Styled({{"deviceId", "17694721"}, {"type", "1"}}))),
                 nullptr},
                {"microphone availability",
                 [&] { mic->OnAvailability(0x10e0001u, static_cast<PortInfo::Availability>(3)); },
                 One(TextEvent(NUVI_MEDIA_EVT_PORT_AVAILABILITY, Styled({{"deviceId", "17694721"}, {"state", "3"}}))),
                 nullptr},
                {"speaker business", [&] { speaker->OnAudioBusinessNotify("{\"b\":1}"); },
                 One(TextEvent(NUVI_MEDIA_EVT_AUDIO_BUSINESS, "{\"b\":1}")), nullptr},
                {"microphone business", [&] { mic->OnAudioBusinessNotify("{\"b\":2}"); },
                 One(TextEvent(NUVI_MEDIA_EVT_AUDIO_BUSINESS, "{\"b\":2}")), nullptr},
                {"speaker volume change", [&] { speaker->OnSpeakerVolumeChange("{\"v\":3}"); },
                 One(TextEvent(NUVI_MEDIA_EVT_SPEAKER_VOLUME_CHANGE, "{\"v\":3}")), nullptr},
                {"audio server start", [&] { speaker->OnAudioServerStartNotify(); },
                 One(TextEvent(NUVI_MEDIA_EVT_SERVICE_STATUS, Styled({{"module", "1"}, {"southernStart", "1"}}))),
                 nullptr},
            };
            for (const Case& c : cases) {
                LogClear();
                // The audio managers report from their own threads.
                EXPECT_EQ(c.expected, Collect([&] { std::thread(c.report).join(); })) << c.name;
                if (c.log != nullptr) {
                    EXPECT_TRUE(LogHas(c.log)) << c.name << "\n" << LogDump();
                }
            }
        },
        true);
}

TEST_F(DeviceNotifyTest, RtpAndCodecReportsBecomeTheirEvents)
{
    InChild(
        [] {
            StartWatcher();
            // Zeros at the start and in the middle, and a last byte above 127. A copy that treated
            // the data as text would lose part of it, so the full five bytes show that the given
            // length decides.
            const std::string hid = Bytes({0, 1, 2, 0, 0xFF});
            // The HID cases compare with the binary form, so an added terminator would fail them.
            // Length 0 with a null pointer still produces an event, which consists of the header
            // alone; it is not treated as nothing to send.
            struct Case {
                const char* name;
                std::function<void()> report;
                std::vector<std::string> expected;
            } cases[] = {
                {"HID bytes unchanged, no terminator", [&] { MediaSrvRtpObserver()->OnHidNotify(hid.data(), 5); },
                 One(BinaryEvent(NUVI_MEDIA_EVT_HID_REPORT, hid))},
                {"HID of length 0", [&] { MediaSrvRtpObserver()->OnHidNotify(nullptr, 0); },
                 One(Header(NUVI_MEDIA_EVT_HID_REPORT, 0))},
                {"codec resources", [&] { MediaSrvVideoCodecObserver()->OnCodecResrcInsufficientNotify("{\"r\":1}"); },
                 One(TextEvent(NUVI_MEDIA_EVT_VIDEO_NOTIFY, "{\"r\":1}"))},
                {"encoder status", [&] { MediaSrvVideoCodecObserver()->OnEncoderStatusNotify("{\"e\":2}"); },
                 One(TextEvent(NUVI_MEDIA_EVT_ENCODER_STATUS, "{\"e\":2}"))},
            };
            for (const Case& c : cases) {
                EXPECT_EQ(c.expected, Collect(c.report)) << c.name;
            }
            EXPECT_EQ(4, MediaSrvRtpObserver()->GetObserverType());
            EXPECT_EQ(5, MediaSrvVideoCodecObserver()->GetObserverType());
        },
        true);
}

TEST_F(DeviceNotifyTest, SpeakerModeChangeIsAFlat536ByteRecord)
{
    InChild(
        [] {
            StartWatcher();
            SpkModeInfo info;
            // Each field gets a different value, so a swapped or shifted field shows up in the
            // comparison. 0xFFFFFFF6 is the bit pattern of -10 and 0xBEEF has two different bytes,
            // which makes the byte order visible.
            info.outputMode = 0x01020304u;
            info.outputPort = 0x11;
            info.modeFlag = 0xA5;
            info.modeAttr = 0xBEEF;
            info.modeExtra = 0x7E;
            info.devCap = 0x55667788u;
            info.gainFirst = 0xFFFFFFF6u;
            info.gainSecond = 12;
            struct Case {
                size_t nameLength;
                bool sent;
            } cases[] = {{0, true}, {9, true}, {511, true}, {512, false}, {2000, false}};
            // The name field has 512 bytes including its terminator. 511 characters plus the NUL
            // fill it exactly; 512 leave no room for the NUL, so the whole event is withheld
            // instead of being sent with a shortened name.
            for (const Case& c : cases) {
                info.name = std::string(c.nameLength, 'n');
                LogClear();
                auto got = Collect([&] { MediaSrvSpeakerObserver()->OnSpeakerModeChange(info); });
                if (!c.sent) {
                    EXPECT_TRUE(got.empty()) << c.nameLength;
                    EXPECT_TRUE(LogHas("strcpy out put name failed[")) << LogDump();
                    // The expected record is built just for names that fit. With 2000 characters
                    // the replacement below would make the name longer than its 512 bytes and the
                    // record longer than 536.
                    continue;
                }
                std::string name(512, '\0');
                // As many NULs are replaced as the name has characters, so the field stays 512
                // bytes long and the rest is zero. Bytes left over from an earlier, longer name
                // would fail the comparison.
                name.replace(0, c.nameLength, info.name);
                // The layout without padding: two 32-bit words, then one byte, a 16-bit value sent
                // as EF BE, and another byte; 12 bytes so far. The 512-byte name ends at 524, and
                // three more words bring the total to 536.
                std::string record = Word(0x01020304u) + Word(0x11) + Bytes({0xA5, 0xEF, 0xBE, 0x7E}) + name +
                                     Word(0x55667788u) + Word(0xFFFFFFF6u) + Word(12);
                ASSERT_EQ(536u, record.size());
                EXPECT_EQ(One(BinaryEvent(NUVI_MEDIA_EVT_SPEAKER_MODE_CHANGE, record)), got) << c.nameLength;
            }
        },
        true);
}

TEST_F(DeviceServerTest, AudioManagersReachTheirObserversByType)
{
    InChild([] {
        StartWatcher();
        // As the managers select their observers: microphone operations only
        // on type 2, speaker operations only on type 1.
        auto mics = ObserversOfType<MicrophoneNotify>(DEVICE_MIC, 2);
        auto speakers = ObserversOfType<SpeakerNotify>(DEVICE_SPEAKER, 1);
        ASSERT_EQ(1u, mics.size());
        ASSERT_EQ(1u, speakers.size());
        // The observers are taken from the managers' own lists this time, so the event proves the
        // whole way from manager to subscriber. As before, the port does not appear in the text:
        // 0x10e0001 is reported as device 4 with state 7 turned into 1, and 0x10f0001 as device 5
        // with state 7 kept.
        EXPECT_EQ(One(TextEvent(NUVI_MEDIA_EVT_DEVICE_MUTED, Styled({{"deviceId", "4"}, {"state", "1"}}))),
                  Collect([&] { mics[0]->OnMicStateNotify(0x10e0001u, 7); }));
        EXPECT_EQ(One(TextEvent(NUVI_MEDIA_EVT_DEVICE_MUTED, Styled({{"deviceId", "5"}, {"state", "7"}}))),
                  Collect([&] { speakers[0]->OnSpeakerStateNotify(0x10f0001u, 7); }));
    });
}

TEST(DeviceObserverBases, CarryTheirTypesAndDoNothing)
{
    // The bases broadcast nothing: without a message system any send would
    // fail and be logged, and nothing is logged here.
    srvtest::LogStart();
    // Drops whatever was logged before, because the final check demands a completely empty log.
    srvtest::LogClear();
    // Instances of the bases themselves, not the server's observers derived from them. The type
    // numbers 0 to 3 are set here already, so a derived observer that does not change them is
    // selected correctly by the managers.
    SpeakerNotify speaker;
    MicrophoneNotify mic;
    UvcNotify uvc;
    MediaDeviceNotify device;
    EXPECT_EQ(1, speaker.GetObserverType());
    EXPECT_EQ(2, mic.GetObserverType());
    EXPECT_EQ(3, uvc.GetObserverType());
    EXPECT_EQ(0, device.GetObserverType());
    std::string name = "n";
    speaker.OnRealVolumeNotify({1});
    speaker.OnDiagnoseStatusChange(static_cast<SpeakerOpt::PlayType>(0), true);
    speaker.OnAudioServerStartNotify();
    speaker.OnSpeakerModeChange(SpkModeInfo());
    mic.OnMicStateNotify(0, 7);
    mic.OnDevPlugin(1, static_cast<PortInfo::LinkState>(1), 0, name);
    uvc.UvacDoviEventNotify(1, 1, true);
    device.OnVideoCapbilityUpdateEvent();
    device.OnLayoutEvent(static_cast<LayoutInterface::Event>(0), "{}");
    EXPECT_EQ("", LogDump());
}

// ---- layout module interface ----

TEST_F(DeviceNotifyTest, TheLayoutInterfaceIsFoundOnlyOnADisplayThatProvidesIt)
{
    InChild(
        [] {
            EXPECT_EQ(nullptr, MediaSrvLayoutInterface()) << "no layout module";
            Register(new PlainMedia(DEVICE_DISPLAY));
            EXPECT_EQ(nullptr, MediaSrvLayoutInterface()) << "a display without the interface";
            // Takes the plain display away before the recording layout is registered under the
            // same type.
            OnTask([] { Media::ForceRelease(DEVICE_DISPLAY); });

            auto* layout = new RecordingLayout();
            Register(layout);
            LayoutInterface* found = MediaSrvLayoutInterface();
            // Compared as interface pointers: the layout object has a media base and an interface
            // base, and the lookup must return the address of the latter for the calls below to
            // work.
            ASSERT_EQ(static_cast<LayoutInterface*>(layout), found);
            unsigned id = 0;
            EXPECT_EQ(0u, found->RequestLayout("{\"l\":1}", id));
            EXPECT_EQ(0x21u, id);
            EXPECT_EQ(5u, found->HideView(7, true));
            EXPECT_EQ("{\"screens\":2}", found->GetScreenInfo());
            // Four different values, one of them negative, so that the recorded text "1 2 3 -4"
            // shows that no field was mixed up on the way.
            LayoutContentTimer timer;
            timer.type = 1;
            timer.contentId = 2;
            timer.viewId = 3;
            timer.value = -4;
            found->ContentTimerTimeout(timer);
            EXPECT_FALSE(found->OpenApplication("pkg", "cls"));
            EXPECT_EQ((std::vector<std::string>{"RequestLayout {\"l\":1}", "HideView 7 1",
                                                "ContentTimerTimeout 1 2 3 -4", "OpenApplication pkg cls"}),
                      layout->calls);
        },
        true);
}

TEST(LayoutInterface, OperationsAModuleLacksRefuse)
{
    // Lives on the stack and is not registered, since the defaults are called directly and no
    // server is involved.
    BareLayout layout;
    LayoutInterface& api = layout;
    // Starts at a value other than 0, so the check after the refused request shows that the output
    // was left untouched and not merely set to zero.
    unsigned id = 9;
    EXPECT_EQ(kNone, api.RequestLayout("{}", id));
    EXPECT_EQ(9u, id);
    EXPECT_FALSE(api.CanSwitchScreen());
    EXPECT_EQ(kNone, api.HideView(1, true));
    EXPECT_EQ(kNone, api.ReturnHomeView());
    EXPECT_EQ(kNone, api.ReturnApplicationView("p", "c", 1));
    EXPECT_EQ(kNone, api.AttachContent2Layout(1, 2, 3, true, 4));
    EXPECT_EQ("", api.GetScreenInfo());
    EXPECT_EQ(kNone, api.MaximizeView(1));
    EXPECT_EQ(kNone, api.SetSurfaceViewInfo("{}"));
    EXPECT_EQ(kNone, api.ActivityStatus("{}"));
    EXPECT_EQ("", api.GetAvailableInfo());
    EXPECT_FALSE(api.RequestPermission(0));
    EXPECT_FALSE(api.NeedsPermission(1, "{}"));
    EXPECT_EQ("", api.DumpLayout());
    EXPECT_EQ(kNone, api.FreezeShareApp("p", "c", true));
    // Here true is the refusal, the opposite of the other bool operations above, which refuse with
    // false. A module that does open the application has to return false, as RecordingLayout does.
    EXPECT_TRUE(api.OpenApplication("p", "c")) << "refused";
}

} // namespace
