// Device control commands, device callbacks, image verification and the
// master/slave messages, through the server task against the device test
// module, whose media log every call they get as "device_test ...".
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "media_capability.h"
#include "media_server_test_support.h"

namespace {

using srvtest::DeviceTestSet;
using srvtest::LogClear;
using srvtest::LogDump;
using srvtest::LogHas;
using srvtest::OnTask;
using srvtest::SendSync;

// Doubles as the failure answer of the handlers called directly and of image verification. The
// helpers below start from or return kAllOnes - 1 instead, so a handler that never ran or an
// answer of the wrong size cannot pass for an expected refusal.
const uint32_t kAllOnes = 0xFFFFFFFFu;
// Shared by unknown commands, absent fields, bad payload sizes and several folded module failures.
// Because one code covers them all, many cases also name a log line to pin down which refusal took
// place.
const uint32_t kParamErr = 16010004u;
const uint32_t kNotJson = 16010006u;
// A device id is its type plus a small number in the low bits: the log expected for kScreen1 names
// type 0x1050000 for id 0x1050001. Tests that hide a manager or control by type pass the bare
// type.
const uint32_t kMic1 = 0x10e0001u;
const uint32_t kSpk1 = 0x10f0001u;
const uint32_t kScreen1 = 0x1050001u;
const uint32_t kCamOut1 = 0x11a0001u;

// The # flag writes the 0x prefix that the logged ids carry, so the result can be spliced into an
// expected line. The longest text, "0xffffffff", takes 11 bytes with its NUL and fits the buffer.
std::string Hex(uint32_t value)
{
    char text[16];
    snprintf(text, sizeof(text), "%#x", value);
    return text;
}

// Copies the raw bytes in the machine's own order, as the receiving side reads them. The explicit
// length matters: built as a C string, a value such as 1 would end at its first zero byte.
std::string Word(uint32_t value) { return std::string(reinterpret_cast<const char*>(&value), sizeof(value)); }

// {id, stated length, text bytes}; the text's NUL is added by the caller.
std::string HeadAndText(uint32_t first, uint32_t stated, const std::string& bytes)
{
    // The stated length is taken as given and never compared with the bytes, so a test can build a
    // head that disagrees with its text.
    return Word(first) + Word(stated) + bytes;
}

// The answered word, or kAllOnes - 1 when the answer is not one word.
uint32_t Answer(const srvtest::Reply& reply)
{
    // The size is checked before the copy, so an empty or longer answer is reported as kAllOnes -
    // 1 and the memcpy always has its four bytes.
    if (!reply.answered || reply.payload.size() != sizeof(uint32_t)) {
        return kAllOnes - 1;
    }
    uint32_t value = 0;
    memcpy(&value, reply.payload.data(), sizeof(value));
    return value;
}

uint32_t Control(uint32_t id, const std::string& text)
{
    // The stated length counts the NUL. For "{}" it is 3, and the whole payload is 4 + 4 + 3 = 11
    // bytes.
    std::string payload = HeadAndText(id, static_cast<uint32_t>(text.size() + 1), text + '\0');
    return Answer(SendSync(MEDIA_MSG_DEVICE_CONTROL, payload.data(), static_cast<uint32_t>(payload.size())));
}

// Runs a handler on the server task with a block from the given CPU and pid.
uint32_t OnTaskHandle(uint32_t (*handler)(TagMsgBlock*), uint32_t id, const std::string& payload, uint32_t cpu = 0,
                      uint32_t pid = static_cast<uint32_t>(getpid()))
{
    // The lambda writes through references to this frame and result is read straight after, so
    // this relies on OnTask returning only once the lambda has run. The default pid is evaluated
    // at each call and is therefore that of the calling process, which the callback handlers
    // compare with their own.
    uint32_t result = kAllOnes - 1;
    OnTask([&] {
        // An empty payload becomes a null pointer with length 0, which is how the "no payload"
        // cases reach a handler.
        TagMsgBlock block = srvtest::ServerBlock(id, payload.empty() ? nullptr : payload.data(),
                                                 static_cast<uint32_t>(payload.size()));
        block.sendCpuId = cpu;
        block.pid = pid;
        result = handler(&block);
    });
    return result;
}

// The data root's media folder, made when missing (as a real path).
std::string MediaDir()
{
    // NUVI_DATA_ROOT must be set before this runs, since a std::string cannot be built from a null
    // pointer.
    std::string dir = std::string(getenv("NUVI_DATA_ROOT")) + "/media";
    // Has to come before canonical, which throws for a path that does not exist. It does nothing
    // when the folder is already there, so repeated calls are fine.
    std::filesystem::create_directories(dir);
    // The server hands modules the resolved path, so expected log lines must be built from a
    // resolved one too. With a symlink in the data root's own path, the two texts would otherwise
    // differ.
    return std::filesystem::canonical(dir).string();
}

std::string MediaFile(const char* name)
{
    std::string path = MediaDir() + "/" + name;
    nuvi::testing::WriteFile(path, "data");
    return path;
}

// One control command with its expected answer and traces. The setting members come last and have
// defaults, so most cases leave them out. The bare text "device_test" in notLogged matches the
// start of each module line and so means that no module was reached.
struct ControlCase {
    uint32_t id;
    std::string text;
    uint32_t result;
    std::vector<std::string> logged;    // lines that must appear
    std::vector<std::string> notLogged; // lines that must not
    const char* setting = nullptr;      // a module setting for this case
    unsigned value = 0;
};

void RunControlCases(const std::vector<ControlCase>& cases)
{
    for (const ControlCase& c : cases) {
        // Set before the log is cleared, so whatever the setting itself might log is not counted
        // for the case.
        if (c.setting != nullptr) {
            DeviceTestSet(c.setting, c.value);
        }
        LogClear();
        // EXPECT rather than ASSERT, so a failing case still gets to the reset below and the
        // remaining cases run with clean settings.
        EXPECT_EQ(c.result, Control(c.id, c.text)) << c.text << "\n" << LogDump();
        for (const std::string& line : c.logged) {
            EXPECT_TRUE(LogHas(line)) << c.text << " lacks: " << line << "\n" << LogDump();
        }
        for (const std::string& line : c.notLogged) {
            EXPECT_FALSE(LogHas(line)) << c.text << " has: " << line << "\n" << LogDump();
        }
        // Zero is the neutral value for results and for "hide" alike. Without this step a forced
        // result of 7, or a hidden manager, would carry over into the cases that follow.
        if (c.setting != nullptr) {
            DeviceTestSet(c.setting, 0);
        }
    }
}

class DeviceCtrlTest : public srvtest::DeviceServerTest {};

// Names are case sensitive: "SetMicMute" is refused although "setMicMute" works. Text that does
// not parse gets kNotJson, while JSON with an absent, non-string or unknown cmd gets kParamErr.
// The forced result 7 shows that this command hands the manager's answer back unchanged.
TEST_F(DeviceCtrlTest, DispatchFindsTheCommandByItsExactName)
{
    InChild([] {
        RunControlCases({
            {kMic1, R"({"cmd":"setMicMute","isMute":true})", 0, {"device_test mic mute 0x10e0001 1"}, {}},
            // The manager's own result is the answer.
            {kMic1, R"({"cmd":"setMicMute","isMute":false})", 7, {"device_test mic mute 0x10e0001 0"}, {},
             "SetMicMute.result", 7},
            {kMic1, R"({"cmd":"SetMicMute","isMute":true})", kParamErr, {}, {"device_test"}},
            {kMic1, R"({"cmd":"setMicMute"})", kParamErr, {"isMute is not in json"}, {"device_test"}},
            {kMic1, "not json", kNotJson, {"GetJsonValue failed, ret:"}, {"device_test"}},
            {kMic1, "{}", kParamErr, {"No cmd!"}, {"device_test"}},
            {kMic1, R"({"cmd":7})", kParamErr, {}, {"device_test"}},
        });
    });
}

// A deviceId inside params overrides the id of the message: sent to 0x10f0001 with deviceId 5, the
// speaker manager sees 0x5. A screen has a manager but no volume, so it answers 0 and does
// nothing, whereas an id without a manager is refused. The volume must sit inside params; at the
// top level it counts as absent.
TEST_F(DeviceCtrlTest, SetVolumeReachesOnlyAudioManagers)
{
    InChild([] {
        RunControlCases({
            {kSpk1, R"({"cmd":"setVolume","params":{"volume":30}})", 0,
             {"device_test speaker volume 30 0x10f0001"}, {}},
            {kSpk1, R"({"cmd":"setVolume","params":{"volume":30,"deviceId":5}})", 0,
             {"device_test speaker volume 30 0x5"}, {}},
            {kMic1, R"({"cmd":"setVolume","params":{"volume":12}})", 0, {"device_test mic volume 12"}, {}},
            // The managers' results are not passed on.
            {kMic1, R"({"cmd":"setVolume","params":{"volume":12}})", 0, {"device_test mic volume 12"}, {},
             "SetMicVolume.result", 9},
            {kScreen1, R"({"cmd":"setVolume","params":{"volume":30}})", 0, {}, {"device_test"}},
            {0x1fe0001u, R"({"cmd":"setVolume","params":{"volume":30}})", kParamErr,
             {"get media failed, devType:0x1fe0000"}, {"device_test"}},
            {kSpk1, R"({"cmd":"setVolume","volume":30})", kParamErr, {"volume is not in json"}, {"device_test"}},
        });
    });
}

// Unlike setMicMute, these commands fold a module's failure into kParamErr: a forced 4 from the
// camera output is answered as kParamErr, and the 4 survives only in the log. A type the command
// does not support gets the same code, told apart by its "invalid type" line.
TEST_F(DeviceCtrlTest, DeviceCommandsGoByTheDeviceTypeOfTheId)
{
    InChild([] {
        RunControlCases({
            {kSpk1, R"({"cmd":"enableDevice","enable":true})", 0,
             {"device_test speaker enable 0x10f0001 1", "enable speaker success, target device[0x10f0001]"}, {}},
            {kMic1, R"({"cmd":"enableDevice","enable":false})", 0, {"device_test mic enable 0x10e0001 0"}, {}},
            {kCamOut1, R"({"cmd":"enableDevice","enable":true})", 0, {"device_test camout enable 0x11a0001 1"}, {}},
            {kCamOut1, R"({"cmd":"enableDevice","enable":true})", kParamErr, {"EnableDevice failed, ret:4"}, {},
             "camout.result", 4},
            {kScreen1, R"({"cmd":"enableDevice","enable":true})", kParamErr,
             {"invalid type 0x1050000 of id 0x1050001"}, {"device_test"}},
            {kSpk1, R"({"cmd":"activateDevice","enable":true})", 0, {"device_test speaker activate 0x10f0001 1"}, {}},
            {kMic1, R"({"cmd":"activateDevice","enable":true})", 0,
             {"activate mic success, target device[0x10e0001]"}, {}},
            {kScreen1, R"({"cmd":"activateDevice","enable":true})", kParamErr, {"invalid type 0x1050000"}, {}},
            {kSpk1, R"({"cmd":"selectDevice"})", 0, {"device_test speaker select 0x10f0001"}, {}},
            {kMic1, R"({"cmd":"selectDevice"})", kParamErr, {"SelectMic failed, ret:3"}, {}, "SelectMic.result", 3},
            {kScreen1, R"({"cmd":"selectDevice"})", kParamErr, {"invalid type 0x1050000"}, {"device_test"}},
            {kSpk1, R"({"cmd":"setSpeakerMute","isMute":true})", 0, {"device_test speaker mute 1 0"}, {}},
        });
    });
}

// The path is optional and reaches the module as an empty text when left out. When given, it is
// resolved first and then compared with the media folders, which gives two different refusals:
// "cannot be resolved" for a file that does not exist, and "outside the media folders" for one
// that exists elsewhere.
TEST_F(DeviceCtrlTest, CompoundSoundTakesOnlyMediaFolderPaths)
{
    InChild([] {
        std::string inside = MediaFile("ring.wav");
        // The link's name lies inside the media folder but its target does not, so a check on the
        // unresolved text would let it through. The expected "outside" message needs a target that
        // exists, as a dangling link could not be resolved. create_symlink throws if the name is
        // taken, so the data root must be fresh.
        std::filesystem::create_symlink("/etc/hostname", MediaDir() + "/escape.wav");
        // Wraps a params object into the full command. The cases that splice in a path end their
        // raw string on the opening quote and add the closing one by hand; the path is not
        // escaped, so it must hold no quotes or backslashes.
        auto play = [](const std::string& params) {
            return R"({"cmd":"speakerPlayCompound","params":)" + params + "}";
        };
        RunControlCases({
            {kSpk1, play(R"({"playFileName":2,"cycle":1})"), 0, {"device_test speaker play 2 1 []"}, {}},
            {kSpk1, play(R"({"playFileName":2,"cycle":3,"path":")" + inside + "\"}"), 0,
             {"device_test speaker play 2 3 [" + inside + "]"}, {}},
            {kSpk1, play(R"({"playFileName":2,"cycle":4})"), kParamErr,
             {"cycle type value [4] is out of valid type range [0 - 3]"}, {"device_test"}},
            {kSpk1, play(R"({"playFileName":2,"cycle":-1})"), kParamErr, {"out of valid type range"}, {"device_test"}},
            {kSpk1, play(R"({"cycle":1})"), kParamErr, {"playFileName not in json"}, {"device_test"}},
            {kSpk1, R"({"cmd":"speakerPlayCompound"})", kParamErr, {"params not in json"}, {"device_test"}},
            {kSpk1, play(R"({"playFileName":2,"cycle":1,"path":"/etc/hostname"})"), kParamErr,
             {"path is outside the media folders"}, {"device_test"}},
            {kSpk1, play(R"({"playFileName":2,"cycle":1,"path":")" + MediaDir() + "/escape.wav\"}"), kParamErr,
             {"path is outside the media folders"}, {"device_test"}},
            {kSpk1, play(R"({"playFileName":2,"cycle":1,"path":")" + MediaDir() + "/../media/none\"}"), kParamErr,
             {"path cannot be resolved"}, {"device_test"}},
            {kSpk1, play(R"({"playFileName":2,"cycle":1})"), kParamErr, {"play compound failed!"}, {},
             "PlayCompound.result", 1},
            {kSpk1, R"({"cmd":"speakerStopCompound"})", 0, {"device_test speaker stop compound"}, {}},
        });
    });
}

// What happens to a module's result differs by command: the camera's 9 and the mouse's 4 are
// answered as they are, while the wallpaper's 2 becomes kParamErr. The "hide" setting takes a
// device type and makes its manager unavailable, which these commands must answer with kParamErr
// rather than by using a null manager.
TEST_F(DeviceCtrlTest, ManagerCommandsReachTheirModules)
{
    InChild([] {
        // Some values are chosen to expose a conversion. Window id 1099511627776 is 2 to the power
        // 40, so cutting it to 32 bits would log 0. Device 17 appears as 0x11, and -2 must keep
        // its sign. Half screen state 1 turns into 1 and state 2 into 0. A camera command with id
        // 0 falls back to 0x1010000.
        RunControlCases({
            {0, R"({"cmd":"cameraCtrl","zoom":3})", 0,
             {"devType[0x1010000] deviceId 0x1010000", "device_test camera param 0x1010000 zoom 3"}, {}},
            {0x1010002u, R"({"cmd":"cameraCtrl","zoom":1})", 9, {"device_test camera param 0x1010002 zoom 1"}, {},
             "camera.result", 9},
            {0, R"({"cmd":"cameraCtrl","refuse":1})", kParamErr, {"init camera parameters failed!"}, {"device_test"}},
            {0x1010001u, R"({"cmd":"cameraMirror","isMirror":true})", 0,
             {"device_test camera mirror 0x1010000 0x1010001 1"}, {}},
            {0, R"({"cmd":"wallpapeprLoadfiled","leftFileName":"l.png"})", 0, {"device_test wallpaper [l.png] []"}, {}},
            {0, R"({"cmd":"wallpapeprLoadfiled"})", kParamErr, {"SetWallpaperInfo failed"}, {}, "wallpaper.result", 2},
            {0, R"({"cmd":"wallpapeprLoadfiled"})", kParamErr, {"wallpaper is null!"}, {"device_test"}, "hide",
             0x1100000u},
            {0, R"({"cmd":"doviCtrl","ctrlParam":-2,"deviceId":17,"type":3})", 0,
             {"device_test uvc dovi 0x11 -2 3"}, {}},
            {0, R"({"cmd":"doviCtrl","ctrlParam":1,"deviceId":17})", kParamErr,
             {"type is not in json"}, {"device_test"}},
            {0x10c0001u, R"({"cmd":"updatePresentationSource"})", 0, {"device_test presentation update 0x10c0001"}, {}},
            {0x10c0001u, R"({"cmd":"updatePresentationSource"})", kParamErr, {}, {"device_test"}, "hide", 0x10c0000u},
            {0x1030001u, R"({"cmd":"videoSourceUpdate"})", kParamErr, {"VideoSourceUpdate failed, ret:-1"}, {}},
            {0, R"({"cmd":"videoSourceCtrl","params":{"state":2}})", kParamErr, {}, {}},
            {0, R"({"cmd":"enableHalfScreen","state":1})", 0, {"device_test display half 1"}, {}},
            {0, R"({"cmd":"enableHalfScreen","state":2})", 0, {"device_test display half 0"}, {}},
            {0, R"({"cmd":"enableHalfScreen","state":1})", kParamErr, {"displayinterface is null"}, {"device_test"},
             "hide", 0x1060000u},
            {0, R"({"cmd":"enableDoviSr","param":{"isEnable":true}})", 0,
             {"device_test mic audio cap 1 0", "device_test mic audio cap 10 0", "device_test display dovisr 1"}, {}},
            {0, R"({"cmd":"enableDoviSr","param":{}})", kParamErr, {"No isEnable!"}, {"device_test"}},
            {0, R"({"cmd":"setProjectionCode","params":{"projectionCode":"c0de"}})", 0,
             {"device_test mic projection code [c0de]"}, {}},
            {0, R"({"cmd":"setProjectionCode","params":{}})", kParamErr, {"no projectionCode!"}, {"device_test"}},
            {0, R"({"cmd":"notifyWindowDestroyed","windowId":1099511627776})", 0,
             {"device_test screen window destroyed 1099511627776"}, {}},
            {0, R"({"cmd":"showMouse","show":true})", 0, {"device_test mouse start local"}, {}},
            {0, R"({"cmd":"showMouse","show":false})", 4, {"device_test mouse stop local"}, {}, "mouse.result", 4},
            {0, R"({"cmd":"showMouse"})", kParamErr, {"params not in json"}, {"device_test"}},
            {0, R"({"cmd":"enableDirector","enable":true})", 0, {}, {}},
            {0, R"({"cmd":"InitializeDevice"})", 0, {"initialize device."}, {}},
            {0, R"({"cmd":"twoStageDial","params":{"pt":101,"type":"dial_x","numbers":"123"}})", kParamErr,
             {"no correct type value.", "GetTwoStageDialInfo failed !"}, {}},
        });
        // No code text reaches the server's own log lines.
        LogClear();
        ASSERT_EQ(0u, Control(0, R"({"cmd":"setProjectionCode","params":{"projectionCode":"s3cr3t"}})"));
        std::string log = LogDump();
        // The test module's own line holds the code once, and that is the hit expected here. The
        // second search starts one character later and must find nothing, which shows that no
        // other line repeats the code.
        size_t at = log.find("s3cr3t");
        // Must stay ahead of the next search: npos + 1 wraps to 0, which would search the whole
        // log again.
        ASSERT_NE(std::string::npos, at);
        EXPECT_EQ(std::string::npos, log.find("s3cr3t", at + 1)) << log;
    });
}

// Dialling goes to an existing stream, so this test names the stream library as well as the device
// one for its child. "dial_2833" reaches the stream as type 1 and "dial_dtmf" as type 0, with the
// digits passed as one string.
TEST_F(DeviceCtrlTest, TwoStageDialSendsTheDigitsInOrder)
{
    InChild([] {
        uint32_t stream = 0;
        // The id is filled in by the server, so the expected line is built from it instead of a
        // constant. Creation runs on the server task, like the other direct calls into the server
        // in these tests.
        OnTask([&] { ASSERT_EQ(0u, MediaCreateStream(0x4070000, stream)); });
        LogClear();
        EXPECT_EQ(0u, Control(0, R"({"cmd":"twoStageDial","params":{"pt":101,"type":"dial_2833","numbers":"1#9"}})"));
        EXPECT_TRUE(LogHas("stream_test audio dtmf " + Hex(stream) + " [1#9] pt 101 type 1")) << LogDump();
        EXPECT_EQ(0u, Control(0, R"({"cmd":"twoStageDial","params":{"pt":0,"type":"dial_dtmf","numbers":"*"}})"));
        EXPECT_TRUE(LogHas("[*] pt 0 type 0")) << LogDump();
        EXPECT_EQ(kParamErr, Control(0, R"({"cmd":"twoStageDial","params":{"pt":0,"type":"dial_dtmf"}})"));
        EXPECT_TRUE(LogHas("numbers not in json"));
    }, {"libnuvi_mcsrv_stream", "libnuvi_mcsrv_device"});
}

// Each payload breaks one size rule. The command text has 34 characters, so a stated 34 leaves its
// NUL uncounted and a stated 200 runs far past the 35 bytes present. Seven bytes cannot hold the
// two words of the head.
TEST_F(DeviceCtrlTest, MalformedControlPayloadsAreRefused)
{
    InChild([] {
        const std::string text = R"({"cmd":"setMicMute","isMute":true})";
        struct Case {
            const char* name;
            std::string payload;
        } cases[] = {
            {"no payload", ""},
            {"short head", std::string(7, '\0')},
            {"stated beyond the payload", HeadAndText(kMic1, 200, text + '\0')},
            {"stated without its NUL", HeadAndText(kMic1, static_cast<uint32_t>(text.size()), text + '\0')},
            {"stated zero", HeadAndText(kMic1, 0, text + '\0')},
            {"oversized", HeadAndText(kMic1, 10241, std::string(10240, ' ') + '\0')},
        };
        // The oversized payload states its true length, so only its size is at fault. Its blanks
        // are not JSON either, so the answer kParamErr instead of kNotJson points to a refusal
        // before parsing.
        for (const Case& c : cases) {
            LogClear();
            srvtest::Reply reply = SendSync(MEDIA_MSG_DEVICE_CONTROL, c.payload.empty() ? nullptr : c.payload.data(),
                                            static_cast<uint32_t>(c.payload.size()));
            EXPECT_EQ(kParamErr, Answer(reply)) << c.name;
            EXPECT_FALSE(LogHas("device_test")) << c.name << "\n" << LogDump();
        }
    });
}

// Goes through the exported client function instead of a hand-built message, so the payload layout
// used by Control is checked against what the client really sends. The answers must come back with
// the same codes, including the separate one for text that is not JSON.
TEST_F(DeviceCtrlTest, ClientControlCallsAgreeWithTheServer)
{
    InChild([] {
        srvtest::ClientLibrary client;
        // The pointer belongs to the loaded library, so client has to stay in scope for as long as
        // control is called.
        auto control = client.Get<u32(u32, const char*)>("NuvzOrizaDeviceControl");
        ASSERT_NE(nullptr, control) << dlerror();
        EXPECT_EQ(0u, control(kSpk1, R"({"cmd":"setVolume","params":{"volume":30}})"));
        EXPECT_TRUE(LogHas("device_test speaker volume 30 0x10f0001"));
        EXPECT_EQ(kParamErr, control(kSpk1, R"({"cmd":"SetVolume"})"));
        EXPECT_EQ(kNotJson, control(kSpk1, "volume"));
    });
}

// The word in the head is a device type here, not a device id, and the text is a bare command
// instead of JSON. It is compared whole: one trailing blank is enough for a refusal.
TEST_F(DeviceCtrlTest, ControlByTypeRunsOnlyTheDisplaysLowPowerSleep)
{
    InChild([] {
        struct Case {
            uint32_t type;
            std::string text;
            uint32_t result;
        } cases[] = {
            {0x1060000u, "lowPwrSleep", 0},
            {0x1060000u, "lowPwrSleep ", kAllOnes},
            {0x1050000u, "lowPwrSleep", kAllOnes},
        };
        for (const Case& c : cases) {
            LogClear();
            std::string payload = HeadAndText(c.type, static_cast<uint32_t>(c.text.size() + 1), c.text + '\0');
            // The handler is called directly because this message sends no answer; its return
            // value can be seen in no other way.
            EXPECT_EQ(c.result, OnTaskHandle(MediaSrvDeviceControlByTypeHandler, MEDIA_MSG_DEVICE_CTRL_TYPE, payload))
                << c.text;
            // Checks both directions at once: the sleep must run when the result is 0 and must not
            // run when the command is refused.
            EXPECT_EQ(c.result == 0, LogHas("device_test layout low power sleep")) << c.text;
        }
        // As a client sends it: no answer, the sleep runs.
        LogClear();
        std::string payload = HeadAndText(0x1060000u, 12, std::string("lowPwrSleep") + '\0');
        ASSERT_EQ(0u, srvtest::SendAsync(MEDIA_MSG_DEVICE_CTRL_TYPE, payload.data(),
                                         static_cast<uint32_t>(payload.size())));
        // SendAsync does not wait for the handler, so the log has to be polled. A plain LogHas
        // could look before the sleep has run.
        EXPECT_TRUE(srvtest::WaitLog("device_test layout low power sleep"));
        // States 40 bytes while only the 11 characters of the text follow, without a NUL.
        EXPECT_EQ(kAllOnes, OnTaskHandle(MediaSrvDeviceControlByTypeHandler, MEDIA_MSG_DEVICE_CTRL_TYPE,
                                         HeadAndText(0x1060000u, 40, "lowPwrSleep")));
        std::string fail;
        // The result is carried out as text. The empty start value equals no number, so a lambda
        // that did not run would fail the check below.
        OnTask([&] { fail = std::to_string(MediaDeviceControlByType(0x1060000u, nullptr)); });
        EXPECT_EQ(std::to_string(kAllOnes), fail);
    });
}

// Recording is the default: whenever the payload is absent, cut short or not JSON, the answer
// stays true. Only a command that can be read and is updatePresentationSource is left out.
TEST_F(DeviceCtrlTest, PresentationSourceUpdatesStayOutOfTheRecord)
{
    InChild([] {
        struct Case {
            const char* name;
            std::string payload;
            bool record;
        } cases[] = {
            {"no payload", "", true},
            {"other command", HeadAndText(kMic1, 20, std::string(R"({"cmd":"setVolume"})") + '\0'), true},
            {"presentation", HeadAndText(0, 36, std::string(R"({"cmd":"updatePresentationSource"})") + '\0'), false},
            {"not json", HeadAndText(0, 4, std::string("abc") + '\0'), true},
            {"head only", HeadAndText(0, 0, ""), true},
            {"text without NUL", HeadAndText(0, 36, R"({"cmd":"updatePresentationSource"})"), true},
        };
        for (const Case& c : cases) {
            const void* data = c.payload.empty() ? nullptr : c.payload.data();
            TagMsgBlock block =
                srvtest::ServerBlock(MEDIA_MSG_DEVICE_CONTROL, data, static_cast<uint32_t>(c.payload.size()));
            EXPECT_EQ(c.record, MediaCmdIsRecordDeviceControl(block)) << c.name;
        }
        // The formatter receives a bare pointer and no size, so it depends on what the payload
        // itself says. The id is printed in hex on a line of its own, with the text below it.
        std::string payload = HeadAndText(kMic1, 3, std::string("{a}") + '\0');
        EXPECT_EQ("DeviceId:0x10e0001\n{a}",
                  MediaCmdDeviceControlParams(reinterpret_cast<unsigned char*>(&payload[0])));
        EXPECT_EQ("data is null", MediaCmdDeviceControlParams(nullptr));
    });
}

// ---- callbacks ----

std::atomic<int> g_videoCalls{0};
// Atomic because the callbacks run on the server's side while the test thread reads the counts.
// The counters are not reset, so the expected numbers add up over a test: the video test expects 1
// and later 2.
std::atomic<int> g_audioCalls{0};
void VideoFrame(uint32_t, unsigned int, void*) { g_videoCalls++; }
void AudioData(void*) { g_audioCalls++; }

std::string VideoCallbackPayload(uint32_t deviceId, MediaVideoCallback callback)
{
    // Id at 0, a zero word at 4, the function pointer at 8: 16 bytes in all, with pointers of 8
    // bytes. The pointer has meaning only in the process that made it, which is why the handlers
    // compare the sender's pid.
    std::string payload = Word(deviceId) + Word(0) + std::string(8, '\0');
    memcpy(&payload[8], &callback, sizeof(callback));
    return payload;
}

std::string AudioCallbackPayload(uint32_t deviceId, MediaAudioCallback callback)
{
    // The 4 bytes of the id and 11 zeros put 0x5a at offset 15, right before the pointer at 16,
    // for 24 bytes in all. The module logs that byte as "5a", which proves it is read from the
    // right place.
    std::string payload = Word(deviceId) + std::string(11, '\0') + '\x5a' + std::string(8, '\0');
    memcpy(&payload[16], &callback, sizeof(callback));
    return payload;
}

// A refusal takes two forms here. A microphone has a manager but takes no video callback, so it
// answers 0 and nothing happens, while an id without a manager, a short payload or a foreign pid
// gives kAllOnes.
TEST_F(DeviceCtrlTest, VideoCallbacksGoToScreensAndExternalCaptures)
{
    InChild([] {
        // As a client sends it.
        std::string screen = VideoCallbackPayload(kScreen1, VideoFrame);
        ASSERT_EQ(0u, srvtest::SendAsync(MEDIA_MSG_SET_VIDEO_CALLBACK, screen.data(), 16));
        EXPECT_TRUE(srvtest::WaitLog("device_test screen callback 0x1050001 set")) << LogDump();
        EXPECT_EQ(1, g_videoCalls.load());

        struct Case {
            const char* name;
            std::string payload;
            uint32_t pid;
            uint32_t result;
            const char* reached; // module line, or null for none
        } cases[] = {
            {"external", VideoCallbackPayload(0x1190001u, VideoFrame), 0, 0, "device_test external callback 0x1190001"},
            {"microphone", VideoCallbackPayload(kMic1, VideoFrame), 0, 0, nullptr},
            {"no manager", VideoCallbackPayload(0x1fe0001u, VideoFrame), 0, kAllOnes, nullptr},
            {"15 bytes", VideoCallbackPayload(kScreen1, VideoFrame).substr(0, 15), 0, kAllOnes, nullptr},
            {"other process", VideoCallbackPayload(kScreen1, VideoFrame), static_cast<uint32_t>(getpid()) + 1,
             kAllOnes, nullptr},
        };
        for (const Case& c : cases) {
            LogClear();
            // A pid of 0 in the table stands for this process. The foreign sender is simply this
            // pid plus 1, a value that is sure to differ.
            uint32_t pid = c.pid != 0 ? c.pid : static_cast<uint32_t>(getpid());
            EXPECT_EQ(c.result, OnTaskHandle(MediaSrvSetVideoCallbackHandler, MEDIA_MSG_SET_VIDEO_CALLBACK, c.payload,
                                             0, pid)) << c.name;
            EXPECT_EQ(c.reached != nullptr, LogHas("device_test")) << c.name << "\n" << LogDump();
            if (c.reached != nullptr) {
                EXPECT_TRUE(LogHas(c.reached)) << c.name;
            }
        }
        // Reads what the last case left behind, since the log is cleared only at the start of each
        // round. The "other process" case therefore has to stay last in the table.
        EXPECT_TRUE(LogHas("send task pid is not same witch local!"));
        // One call came from the screen at the start and one from the external capture; the
        // refused cases added none.
        EXPECT_EQ(2, g_videoCalls.load());
    });
}

// A speaker is refused with kAllOnes here, unlike the microphone in the video test, which answers
// 0. The type alone does not decide either: 0x10e0009 shares its type with kMic1 and is still
// refused.
TEST_F(DeviceCtrlTest, AudioCallbacksGoOnlyToMicrophones)
{
    InChild([] {
        std::string mic = AudioCallbackPayload(kMic1, AudioData);
        ASSERT_EQ(0u, srvtest::SendAsync(MEDIA_MSG_SET_AUDIO_CALLBACK, mic.data(), 24));
        EXPECT_TRUE(srvtest::WaitLog("device_test mic audio callback 0x10e0001 5a set")) << LogDump();
        EXPECT_EQ(1, g_audioCalls.load());

        LogClear();
        EXPECT_EQ(kAllOnes, OnTaskHandle(MediaSrvSetAudioCallbackHandler, MEDIA_MSG_SET_AUDIO_CALLBACK,
                                         AudioCallbackPayload(kSpk1, AudioData)));
        EXPECT_TRUE(LogHas("MediaSetAudioCallback for device 0x10f0001"));
        // Nothing after the first line: no error, nothing reaches a module.
        EXPECT_FALSE(LogHas("get media error")) << LogDump();
        EXPECT_FALSE(LogHas("device_test")) << LogDump();

        EXPECT_EQ(kAllOnes, OnTaskHandle(MediaSrvSetAudioCallbackHandler, MEDIA_MSG_SET_AUDIO_CALLBACK,
                                         AudioCallbackPayload(0x10e0009u, AudioData)));
        // One byte short of the 24, so the pointer would be incomplete.
        EXPECT_EQ(kAllOnes, OnTaskHandle(MediaSrvSetAudioCallbackHandler, MEDIA_MSG_SET_AUDIO_CALLBACK,
                                         AudioCallbackPayload(kMic1, AudioData).substr(0, 23)));
        LogClear();
        // The same bytes that were accepted at the start, now under another pid, so the pid is the
        // sole reason for the refusal.
        EXPECT_EQ(kAllOnes, OnTaskHandle(MediaSrvSetAudioCallbackHandler, MEDIA_MSG_SET_AUDIO_CALLBACK, mic, 0,
                                         static_cast<uint32_t>(getpid()) + 1));
        EXPECT_FALSE(LogHas("device_test")) << LogDump();
        EXPECT_EQ(1, g_audioCalls.load());
    });
}

std::string VerifyPayload(uint32_t stated, const std::string& pathBytes)
{
    // A block of 28 bytes comes before the stated length, which puts the path at offset 32.
    // Marking its first and last byte makes the module log "req 1122", so a shifted or shortened
    // block would show.
    std::string requirement(28, '\0');
    requirement[0] = '\x11';
    requirement[27] = '\x22';
    return requirement + Word(stated) + pathBytes;
}

uint32_t Verify(const std::string& payload)
{
    return Answer(SendSync(MEDIA_MSG_VERIFG_IMAGE, payload.empty() ? nullptr : payload.data(),
                           static_cast<uint32_t>(payload.size())));
}

std::string VerifyPath(const std::string& path)
{
    return VerifyPayload(static_cast<uint32_t>(path.size() + 1), path + '\0');
}

// Two places are accepted: the media folder and the shipped resources under share/resource. As
// with compound sounds the resolved path decides, so "/./" in a path is harmless while a link to a
// file elsewhere is refused.
TEST_F(DeviceCtrlTest, ImageVerificationTakesOnlyMediaFolderPictures)
{
    InChild([this] {
        std::string picture = MediaFile("pic.png");
        std::filesystem::create_directories(tmp.file("share/resource"));
        nuvi::testing::WriteFile(tmp.file("share/resource/default.png"), "data");
        std::string shipped = std::filesystem::canonical(tmp.file("share/resource/default.png")).string();
        std::filesystem::create_symlink("/etc/hostname", MediaDir() + "/link.png");
        // A result of 6 differs from both 0 and kAllOnes, so an answer of 6 can only have come
        // from the module. It stays set for the refusals below, where reaching the module would
        // show at once.
        DeviceTestSet("image.result", 6);

        EXPECT_EQ(6u, Verify(VerifyPath(picture)));
        EXPECT_TRUE(LogHas("device_test image verify " + picture + " req 1122")) << LogDump();
        EXPECT_EQ(6u, Verify(VerifyPath(shipped)));
        EXPECT_EQ(6u, Verify(VerifyPath(MediaDir() + "/./pic.png")));
        EXPECT_TRUE(LogHas("device_test image verify " + picture));

        // The head takes 28 + 4 = 32 bytes, so 31 is one too few. "climbing out" names a folder
        // that exists and resolves to the data root, one level above the media folder, so it fails
        // for its place and not for being absent.
        struct Case {
            const char* name;
            std::string payload;
        } refused[] = {
            {"31 bytes", VerifyPath(picture).substr(0, 31)},
            {"no payload", ""},
            {"stated without its NUL", VerifyPayload(static_cast<uint32_t>(picture.size()), picture + '\0')},
            {"stated beyond the payload", VerifyPayload(static_cast<uint32_t>(picture.size() + 50), picture + '\0')},
            {"oversized", VerifyPayload(10241, std::string(10240, 'a') + '\0')},
            {"outside", VerifyPath("/etc/hostname")},
            {"link out", VerifyPath(MediaDir() + "/link.png")},
            {"missing", VerifyPath(MediaDir() + "/none.png")},
            {"climbing out", VerifyPath(MediaDir() + "/..")},
        };
        for (const Case& c : refused) {
            LogClear();
            EXPECT_EQ(kAllOnes, Verify(c.payload)) << c.name;
            EXPECT_FALSE(LogHas("device_test")) << c.name << "\n" << LogDump();
        }
        // The picture is the one accepted above, so the refusal now comes from the hidden manager
        // and not from the path.
        DeviceTestSet("hide", 0x1130000u);
        EXPECT_EQ(kAllOnes, Verify(VerifyPath(picture)));
        EXPECT_TRUE(LogHas("Get VirtualImageManagerInterface failed!"));
    });
}

// An unavailable presentation source is not an error for this notice: both the direct call and the
// handler then answer 0. When the source is there, its own result is passed on, as the forced 8
// shows.
TEST_F(DeviceCtrlTest, AuxSourceNoticeReachesThePresentationSource)
{
    InChild([] {
        std::string both = Word(1) + Word(2);
        ASSERT_EQ(0u, srvtest::SendAsync(MEDIA_MSG_AUX_SOURCE_DELAY_NOTIFY, both.data(), 8));
        EXPECT_TRUE(srvtest::WaitLog("device_test presentation aux 0x1 0x2"));
        EXPECT_EQ(kAllOnes, OnTaskHandle(MediaSrvAuxSourceDelayNotifyHandler, MEDIA_MSG_AUX_SOURCE_DELAY_NOTIFY,
                                         both.substr(0, 7)));
        DeviceTestSet("aux.result", 8);
        uint32_t result = 0;
        OnTask([&] { result = MediaAuxSourceDelayNotify(3, 4); });
        EXPECT_EQ(8u, result);
        DeviceTestSet("hide", 0x10c0000u);
        // The variable still holds 8 from the call before, so the 0 checked next must have been
        // written by this call.
        OnTask([&] { result = MediaAuxSourceDelayNotify(3, 4); });
        EXPECT_EQ(0u, result);
        EXPECT_EQ(0u, OnTaskHandle(MediaSrvAuxSourceDelayNotifyHandler, MEDIA_MSG_AUX_SOURCE_DELAY_NOTIFY, both));
    });
}

// The sending CPU picks the role: 2 is handled as the slave and 1 as the master, while 3 is
// ignored with answer 0. Text of the wrong length is also answered with 0 and only logged; a text
// without its NUL is what gives kAllOnes.
TEST_F(DeviceCtrlTest, UvcInfoFollowsTheSendersRole)
{
    InChild([] {
        auto uvc = [](const std::string& text, uint32_t cpu) {
            LogClear();
            return OnTaskHandle(MediaSrvDevUvcInfoHandler, MEDIA_MSG_DEVICE_UVC_INFO, text, cpu);
        };
        EXPECT_EQ(0u, uvc(std::string("abcd") + '\0', 2));
        // Checked right after a message whose text was too short to use: the slave must count as
        // ready once it has sent something, whatever the length.
        EXPECT_EQ(1, MediaGetCapability("is_slave_chip_ready"));
        EXPECT_TRUE(LogHas("Wrong slave uvc info len[5]")) << LogDump();
        EXPECT_EQ(0u, uvc(std::string("slave-ok") + '\0', 2));
        EXPECT_TRUE(LogHas("device_test uvc slave info [slave-ok] 9"));
        EXPECT_EQ(0u, uvc(std::string("master-1") + '\0', 1));
        EXPECT_TRUE(LogHas("device_test uvc master info [master-1] 9")) << LogDump();
        EXPECT_EQ(0u, uvc(std::string("abc") + '\0', 1));
        EXPECT_TRUE(LogHas("Wrong master uvc info len[4]"));
        // From here on, info sent by CPU 1 is passed on as slave info. "master-2" is 8 characters
        // plus the NUL, which gives the logged length 9.
        DeviceTestSet("uvc.slave", 1);
        EXPECT_EQ(0u, uvc(std::string("master-2") + '\0', 1));
        EXPECT_TRUE(LogHas("device_test uvc slave info [master-2] 9"));
        EXPECT_EQ(0u, uvc(std::string("other-cpu") + '\0', 3));
        EXPECT_FALSE(LogHas("device_test uvc")) << LogDump();
        EXPECT_EQ(kAllOnes, uvc("no-nul", 2));
        EXPECT_TRUE(LogHas("msg json data error."));
        EXPECT_FALSE(LogHas("device_test"));
    });
}

// CPU 2 sends no payload and makes the server sync its current video source, whereas CPU 1 must
// send the source as one whole word. Another CPU, such as 0, gets answer 0 and nothing reaches the
// module.
TEST_F(DeviceCtrlTest, VideoSourceInfoSyncsSlaveAndMaster)
{
    InChild([] {
        // Clears the log on each call, so the checks that follow speak for the latest call alone.
        auto info = [](const std::string& payload, uint32_t cpu) {
            LogClear();
            return OnTaskHandle(MediaSrvDevVideoSourceInfoHandler, MEDIA_MSG_DEVICE_VIDEOSOURCE_INFO, payload, cpu);
        };
        EXPECT_EQ(0u, info("", 2));
        EXPECT_TRUE(LogHas("sync videoSource:0x1010001")) << LogDump();
        // A source of 0 means there is nothing to sync: the answer is still 0, but the sync line
        // must be absent.
        DeviceTestSet("source.device", 0);
        EXPECT_EQ(0u, info("", 2));
        EXPECT_FALSE(LogHas("sync videoSource"));
        EXPECT_EQ(0u, info(Word(0x1030001u), 1));
        EXPECT_TRUE(LogHas("device_test mscin source 0x1030001")) << LogDump();
        EXPECT_EQ(kAllOnes, info(Word(0x1030001u).substr(0, 3), 1));
        EXPECT_EQ(kAllOnes, info("", 1));
        EXPECT_FALSE(LogHas("device_test mscin"));
        EXPECT_EQ(0u, info(Word(0x1030001u), 0));
        EXPECT_FALSE(LogHas("device_test mscin"));
    });
}

} // namespace
