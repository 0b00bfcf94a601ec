// The endpoint's devices: the device capability text (40004) and the record
// it merges into, the conference control requests and the records the
// endpoint answers with, the conference state, the reverse-control input,
// the small requests sent while connected, and the DOVI requests and virtual
// camera source as far as this platform takes them.
//
// Tests of the session start the client in a forked child (its global state
// exists once per process) against the endpoint stand-in on a loopback
// address of the child's own.
#include <gtest/gtest.h>
#include <linux/input.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "pc_cfg.h"
#include "pc_devices.h"
#include "pc_media_face.h"
#include "pc_dispatch.h"
#include "pc_mirror.h"
#include "pc_msg.h"
#include "pc_session.h"
#include "endpoint_standin.h"
#include "nuvi_testing.h"
#include "pc_test_support.h"
#include "pontivar_client.h"
#include "pontivar_types.h"

#include <json/json.h>

namespace {

using Bytes = std::vector<uint8_t>;
using nuvi::testing::ExpectChildPasses;
using nuvi::testing::WaitFor;
using pc_test::Notify;
using pc_test::NotifyCapture;
using pc_test::Occurrences;
using pc_test::StartClient;

// Upper limit handed to the waits for log lines, frames and notifications, and to the session's
// own steps.
constexpr auto kBound = std::chrono::seconds(20);

// ---- The 40004 text ----

PontivarRemoteDevCapParse HeldRecord()
{
    // The held values are non-zero on purpose, so a case can tell a member that was overwritten or
    // reset from one left alone: maxVolume 5 surviving means the text did not touch it, 0 or 100
    // means it did. Zeroing the whole struct first also leaves rootType empty.
    PontivarRemoteDevCapParse r;
    std::memset(&r, 0, sizeof(r));
    r.cap.isSupportDOVI = 1;
    r.cap.DOVISwitchStatus = 1;
    r.cap.maxVolume = 5;
    r.cap.isSupportTranscode = 1;
    std::strcpy(r.cap.serialNumber, "SN-OLD");
    return r;
}

u32 Parse(const std::string &json, PontivarRemoteDevCapParse *r)
{
    // The length counts the terminating NUL, so "{}" is passed as 3, not 2.
    return ParseRemoteDevCapabilitysJsonString(json.c_str(), static_cast<u32>(json.size() + 1), r);
}

// One text and the check of the record after the merge. The check sees the capability part alone;
// rootType has a test of its own.
struct ParseCase {
    const char *name;
    std::string json;
    std::function<void(const PontivarRemoteDeviceCapabilitys &)> check;
};

// Merge rules of the text: a member that is missing keeps the held value, an unusable one is
// skipped without failing the rest, and the call still returns 0.
TEST(DeviceCapabilityText, MembersOfTheTextMergeIntoWhatTheRecordHeld)
{
    // 31 characters is the longest serial number taken over. One more, 32 with the added X, leaves
    // the held "SN-OLD" instead of storing a cut-off number.
    const std::string snr31(31, 'S');
    // An item name this long has to be skipped without ending the walk through the array.
    const std::string name64(64, 'C');
    // For transcoding, support and status fold into one flag: isSupport 1 with status 0, or with
    // no status, gives 0, while isSupport 1 with status 2 gives 1. The held flag is 1, so a 0
    // proves that the text overwrote it.
    const std::vector<ParseCase> cases = {
        {"object form, no controlCap",
         R"({"deviceCap":{"hasCamera":1,"MaxVolume":100}})",
         [](const PontivarRemoteDeviceCapabilitys &c) {
             EXPECT_EQ(c.hasCam, 1u);
             EXPECT_EQ(c.maxVolume, 100u);
             // The text has no controlCap, so the DOVI pair and the serial number must still be
             // the held ones.
             EXPECT_EQ(c.isSupportDOVI, 1u);
             EXPECT_EQ(c.DOVISwitchStatus, 1u);
             EXPECT_STREQ(c.serialNumber, "SN-OLD");
         }},
        {"object form, every member",
         R"({"deviceCap":{"hasCamera":1,"hasMic":1,"MaxVolume":21,"maxBrightness":255,"supportRTPPriority":1}})",
         [](const PontivarRemoteDeviceCapabilitys &c) {
             EXPECT_EQ(c.hasMic, 1u);
             EXPECT_EQ(c.maxVolume, 21u);
             EXPECT_EQ(c.maxBrightness, 255u);
             EXPECT_EQ(c.supportRTPPriority, 1u);
         }},
        {"object form, mistyped members skipped",
         R"({"deviceCap":{"hasCamera":"yes","MaxVolume":-3,"hasMic":1.5}})",
         [](const PontivarRemoteDeviceCapabilitys &c) {
             // "yes", -3 and 1.5 are each skipped on their own. The volume therefore stays at the
             // held 5, neither wrapped to a huge unsigned number nor set to 0, and the two flags
             // stay at the held 0.
             EXPECT_EQ(c.hasCam, 0u);
             EXPECT_EQ(c.maxVolume, 5u);
             EXPECT_EQ(c.hasMic, 0u);
         }},
        {"transcoding supported but switched off",
         R"({"controlCap":{"transCode":{"isSupport":1,"status":0}}})",
         [](const PontivarRemoteDeviceCapabilitys &c) { EXPECT_EQ(c.isSupportTranscode, 0u); }},
        {"transcoding without a status",
         R"({"controlCap":{"transCode":{"isSupport":1}}})",
         [](const PontivarRemoteDeviceCapabilitys &c) { EXPECT_EQ(c.isSupportTranscode, 0u); }},
        {"transcoding supported and on",
         R"({"controlCap":{"transCode":{"isSupport":1,"status":2}}})",
         [](const PontivarRemoteDeviceCapabilitys &c) { EXPECT_EQ(c.isSupportTranscode, 1u); }},
        {"DOVI off",
         R"({"controlCap":{"DOVI":{"isSupport":0,"status":0}}})",
         [](const PontivarRemoteDeviceCapabilitys &c) {
             // Both were held as 1, so an explicit 0 in the text does clear them; merging is not a
             // plain OR of old and new.
             EXPECT_EQ(c.isSupportDOVI, 0u);
             EXPECT_EQ(c.DOVISwitchStatus, 0u);
         }},
        {"DOVI status mistyped counts as off",
         R"({"controlCap":{"DOVI":{"isSupport":1,"status":"on"}}})",
         [](const PontivarRemoteDeviceCapabilitys &c) {
             EXPECT_EQ(c.isSupportDOVI, 1u);
             // Unlike a mistyped member of deviceCap, a mistyped status does not keep the held
             // value: it was 1 and "on" turns it to 0.
             EXPECT_EQ(c.DOVISwitchStatus, 0u);
         }},
        {"array form: an unknown name is skipped, the items after it apply",
         R"({"deviceCap":[{"capbilityName":"Speaker","isExists":true},{"capbilityName":"Camera","isExists":true},)"
         R"({"capbilityName":"Cameras","isExists":true},{"capbilityName":"volume","maxValue":21},)"
         R"({"capbilityName":"DOVI","isExists":false}]})",
         [](const PontivarRemoteDeviceCapabilitys &c) {
             // In the array form an item gives its value in isExists or maxValue depending on its
             // name: "volume" with maxValue 21 sets maxVolume, and DOVI with isExists false clears
             // the held 1. Speaker comes first, so these results show that an unknown name does
             // not stop the loop.
             EXPECT_EQ(c.hasCam, 1u);
             EXPECT_EQ(c.maxVolume, 21u);
             EXPECT_EQ(c.isSupportDOVI, 0u);
         }},
        {"array form: mistyped and nameless items skipped",
         R"({"deviceCap":[{"capbilityName":"Mic","isExists":1},{"isExists":true},7,)"
         R"({"capbilityName":")" + name64 + R"(","isExists":true},{"capbilityName":"isSupportTranscode","isExists":false}]})",
         [](const PontivarRemoteDeviceCapabilitys &c) {
             // isExists has to be a boolean: the number 1 does not turn the microphone on.
             EXPECT_EQ(c.hasMic, 0u);
             // This item is the last one, behind the nameless item, the bare 7 and the overlong
             // name. Its change from the held 1 to 0 proves that the bad items before it were
             // passed over singly.
             EXPECT_EQ(c.isSupportTranscode, 0u);
         }},
        {"deviceCap neither object nor array",
         R"({"deviceCap":"Camera","deviceSysInfo":{"SNR":"SN-NEW"}})",
         [](const PontivarRemoteDeviceCapabilitys &c) {
             EXPECT_EQ(c.hasCam, 0u);
             // The sections are independent: a deviceCap of the wrong type is ignored while
             // deviceSysInfo in the same text is still read.
             EXPECT_STREQ(c.serialNumber, "SN-NEW");
         }},
        {"serial number of 31 characters",
         R"({"deviceSysInfo":{"SNR":")" + snr31 + R"("}})",
         [snr31](const PontivarRemoteDeviceCapabilitys &c) { EXPECT_EQ(std::string(c.serialNumber), snr31); }},
        {"serial number too long is refused whole",
         R"({"deviceSysInfo":{"SNR":")" + snr31 + R"(X"}})",
         [](const PontivarRemoteDeviceCapabilitys &c) { EXPECT_STREQ(c.serialNumber, "SN-OLD"); }},
    };
    for (const ParseCase &tc : cases) {
        SCOPED_TRACE(tc.name);
        // A fresh record for each case, so no case sees what an earlier one merged.
        PontivarRemoteDevCapParse r = HeldRecord();
        ASSERT_EQ(Parse(tc.json, &r), 0u);
        tc.check(r.cap);
    }
}

TEST(DeviceCapabilityText, RootTypeIsKeptOnlyWhenItFits)
{
    PontivarRemoteDevCapParse r = HeldRecord();
    // 127 characters fit and 128 do not. A longer value is not shortened to fit: the field stays
    // empty as in the held record, and the call still succeeds.
    ASSERT_EQ(Parse(R"({"rootType":")" + std::string(127, 'r') + R"("})", &r), 0u);
    EXPECT_EQ(std::string(r.rootType), std::string(127, 'r'));
    PontivarRemoteDevCapParse s = HeldRecord();
    ASSERT_EQ(Parse(R"({"rootType":")" + std::string(128, 'r') + R"("})", &s), 0u);
    EXPECT_EQ(s.rootType[0], '\0');
}

TEST(DeviceCapabilityText, TextsThatAreNotAJsonObjectAreRefusedAndChangeNothing)
{
    // Besides the empty and the plain text, these are an array as root, an object lacking its last
    // closing brace, and a complete object with text after it. The last one fails only if the
    // parser insists on consuming the whole input.
    const std::vector<std::string> bad = {"", "not json", R"([{"hasCamera":1}])", R"({"deviceCap":{"hasCamera":1})",
                                          R"({"deviceCap":{"hasCamera":1}} trailing)"};
    for (const std::string &text : bad) {
        SCOPED_TRACE(text);
        PontivarRemoteDevCapParse r = HeldRecord();
        PontivarRemoteDevCapParse before = r;
        EXPECT_EQ(Parse(text, &r), 1u);
        // The whole record is compared, not single fields, so a parse that merged some members
        // before it failed would show here.
        EXPECT_EQ(std::memcmp(&r, &before, sizeof(r)), 0);
    }
    PontivarRemoteDevCapParse r = HeldRecord();
    // A null text is refused even with a non-zero length, and a zero length is refused even with a
    // valid text.
    EXPECT_EQ(ParseRemoteDevCapabilitysJsonString(nullptr, 10, &r), 1u);
    EXPECT_EQ(ParseRemoteDevCapabilitysJsonString("{}", 0, &r), 1u);
}

// ---- The 50001 text ----

Json::Value ParseJson(const char *text)
{
    Json::Value root;
    std::string errors;
    // EXPECT and not ASSERT, because ASSERT can only return from a void function. On bad text the
    // failure is recorded and the caller goes on with whatever root holds.
    EXPECT_TRUE(pc_test::ParseJson(text, &root, &errors)) << errors;
    return root;
}

ProjectionDoviReqInfo OpenRecord(u32 device)
{
    // The record is filled in completely whatever the device, so a part missing from the text was
    // left out by the text builder and not by the input.
    ProjectionDoviReqInfo r;
    std::memset(&r, 0, sizeof(r));
    r.device = device;
    r.requestCmd = PC_DOVI_REQ_OPEN;
    r.codecType = 1;
    r.width = 1280;
    r.height = 720;
    r.frameRate = 30;
    r.bandWidth = 4096;
    r.audioEncode = {4, 1, 48000, 0, 0, 1};
    r.audioDecode = {9, 2, 48000, 0, 1, 0};
    return r;
}

TEST(DoviRequestText, OpenCarriesThePartsOfItsDeviceOnly)
{
    // Which of the three capability parts the request has to contain for a device.
    struct Case {
        u32 device;
        bool video, audioEncode, audioDecode;
    };
    const Case cases[] = {
        {PC_DOVI_DEV_ALL, true, true, true},
        {PC_DOVI_DEV_CAMERA, true, false, false},
        {PC_DOVI_DEV_MIC, false, true, false},
        {PC_DOVI_DEV_SPEAKER, false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.device);
        ProjectionDoviReqInfo r = OpenRecord(c.device);
        char text[PC_DOVI_JSON_MAX + 1];
        ASSERT_EQ(ProjectionDoviMakeRequestJson(&r, 2224, text, sizeof(text)), 0u);
        // The request must be a single line of text.
        EXPECT_EQ(std::strchr(text, '\n'), nullptr) << "compact text";
        Json::Value root = ParseJson(text);
        EXPECT_EQ(root["rootType"].asString(), "DOVICapsReq");
        // The device number travels as cmdID, and the port comes from the argument, not from the
        // record.
        EXPECT_EQ(root["cmdID"].asUInt(), c.device);
        EXPECT_EQ(root["requestCmd"].asUInt(), 1u);
        EXPECT_EQ(root["DOVIPort"].asUInt(), 2224u);
        const Json::Value &caps = root["DOVICaps"];
        // Comparing with the expected flag checks both directions: a part that is wanted must be
        // there, and a part of another device must be absent.
        EXPECT_EQ(caps.isMember("videoEncode"), c.video);
        EXPECT_EQ(caps.isMember("audioEncode"), c.audioEncode);
        EXPECT_EQ(caps.isMember("audioDecode"), c.audioDecode);
        if (c.video) {
            EXPECT_EQ(caps["videoEncode"]["resolution"]["width"].asUInt(), 1280u);
            EXPECT_EQ(caps["videoEncode"]["resolution"]["height"].asUInt(), 720u);
            EXPECT_EQ(caps["videoEncode"]["bandWidth"].asUInt(), 4096u);
        }
        if (c.audioDecode) {
            const Json::Value &a = caps["audioDecode"];
            EXPECT_EQ(a["codecType"].asUInt(), 9u);
            EXPECT_EQ(a["channels"].asUInt(), 2u);
            EXPECT_EQ(a["isPCMData"].asUInt(), 1u);
            // Neither 64000 nor 116 appears in the record from OpenRecord, so the bitrate and the
            // payload are supplied by the text builder.
            EXPECT_EQ(a["bitrate"].asUInt(), 64000u);
            EXPECT_EQ(a["payload"].asUInt(), 116u);
        }
    }
}

TEST(DoviRequestText, CloseHasNoCapabilitiesAndASmallBufferIsRefused)
{
    ProjectionDoviReqInfo r = OpenRecord(PC_DOVI_DEV_CAMERA);
    // The record still holds video and audio values from OpenRecord; a close request has to ignore
    // them and write no DOVICaps at all.
    r.requestCmd = PC_DOVI_REQ_CLOSE;
    char text[PC_DOVI_JSON_MAX + 1];
    ASSERT_EQ(ProjectionDoviMakeRequestJson(&r, 2222, text, sizeof(text)), 0u);
    Json::Value root = ParseJson(text);
    EXPECT_EQ(root["requestCmd"].asUInt(), 0u);
    EXPECT_FALSE(root.isMember("DOVICaps"));

    char small[16];
    // Filled with 'x' so that the NUL found afterwards must have been written by the call. A
    // caller that overlooks the return value 1 then holds an empty string, not half a JSON text.
    std::memset(small, 'x', sizeof(small));
    EXPECT_EQ(ProjectionDoviMakeRequestJson(&r, 2222, small, sizeof(small)), 1u);
    EXPECT_EQ(small[0], '\0');
}

// ---- The client started, no session ----

bool LogShows(const std::string &what)
{
    // Waits for the line rather than reading the log once, so the line may still be on its way
    // when the call under test returns.
    return pc_test::WaitClientLog(what, kBound);
}

TEST(DoviOutsideASession, OpenRecordTakesTheLocalCapabilityWithinTheAskedSize)
{
    ExpectChildPasses([] {
        ASSERT_NE(StartClient(), nullptr);
        ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
        ASSERT_NE(cfg, nullptr);
        ProjectionDoviReqInfo r;
        // The local capability counts as known once mediaCapsAnswered is set. Until then opening
        // is refused, whatever size is asked.
        EXPECT_EQ(ProjectionDoviOpenDeviceConfig(PC_DOVI_DEV_CAMERA, &r, 1280, 720), 1u) << "no 31005 yet";

        // With no endpoint to negotiate with, the outcome of the negotiation is put straight into
        // the global configuration. The flag is set last, after the values it vouches for.
        cfg->commonVideoCaps = {1, 2, 3, 1920, 1080, 30, 8192, 1};
        cfg->currentAudio = {4, 1, 48000, 16, 0, 1};
        PcWordSet(cfg->mediaCapsAnswered, 1);
        ASSERT_EQ(ProjectionDoviOpenDeviceConfig(PC_DOVI_DEV_ALL, &r, 1280, 720), 0u);
        EXPECT_EQ(r.requestCmd, PC_DOVI_REQ_OPEN);
        // 1280x720 lies within the local 1920x1080, so the asked size is taken as it is.
        EXPECT_EQ(r.width, 1280u);
        EXPECT_EQ(r.height, 720u);
        EXPECT_EQ(r.bandWidth, PC_DOVI_BANDWIDTH_MAX);
        EXPECT_EQ(r.frameRate, 30u);
        // The one local audio record serves both directions: encode and decode are both filled
        // from currentAudio.
        EXPECT_EQ(r.audioEncode.codecType, 4u);
        EXPECT_EQ(r.audioDecode.zovEVE, 1u);

        // The asked 3840x2160 exceeds the capability, so the result falls back to the local
        // 1920x1080; asking for too much is not an error.
        ASSERT_EQ(ProjectionDoviOpenDeviceConfig(PC_DOVI_DEV_CAMERA, &r, 3840, 2160), 0u);
        EXPECT_EQ(r.width, 1920u);
        EXPECT_EQ(r.height, 1080u);
    });
}

TEST(DoviOutsideASession, OpenWhileMirroringIsReportedAndRefused)
{
    ExpectChildPasses([] {
        NotifyCapture *cap = StartClient();
        ASSERT_NE(cap, nullptr);
        // The status is set by hand; no mirroring is running in this child.
        SetZirStatus(PC_STATUS_MIRRORING);
        EXPECT_EQ(ProjectionDoviOpenDevice(PC_DOVI_DEV_CAMERA, 1280, 720), 1u);
        EXPECT_EQ(ProjectionDoviOpenDevice(PC_DOVI_DEV_SPEAKER, 0, 0), 1u);
        // Notifications may arrive after the calls have returned. Waiting for two before fetching
        // by index makes sure that both exist, in the order of the calls.
        ASSERT_TRUE(WaitFor([&] { return cap->Count(PONTIVAR_ON_ERROR_NOTIFY) >= 2; }, kBound));
        Notify cam = cap->Get(PONTIVAR_ON_ERROR_NOTIFY, 0);
        Notify spk = cap->Get(PONTIVAR_ON_ERROR_NOTIFY, 1);
        // The error number tells the kind of device, 35 for the camera and 36 for the speaker, and
        // the second parameter repeats the device that was asked for.
        EXPECT_EQ(cam.param1, 35u);
        EXPECT_EQ(cam.param2, PC_DOVI_DEV_CAMERA);
        EXPECT_EQ(spk.param1, 36u);
        EXPECT_EQ(spk.param2, PC_DOVI_DEV_SPEAKER);
        EXPECT_EQ(ProjectionDoviOpenDevice(3, 0, 0), 1u) << "no such device";
    });
}

// Starts at a value the test does not send, because the status it sends is 0 and could not be told
// from "never called" otherwise. It is a global because the callback is a lambda without captures,
// which cannot reach a local variable.
std::atomic<u32> g_cbStatus{0xFFFFFFFFu};

TEST(DoviOutsideASession, CameraSourceStaysWithoutMediaAndTheStatusCallbackIsCalledOnlyWhenRegistered)
{
    ExpectChildPasses([] {
        ASSERT_NE(StartClient(), nullptr);
        // Both directions of the switch fail, each with its own code: 1 because there is no
        // virtual camera to switch from, 8 because the decode channel does not open. The source is
        // read after each call, since a failed switch must not leave it half changed.
        EXPECT_EQ(SwitchVirtualCamToPic(), 1u) << "virtual camera not in use";
        EXPECT_EQ(ProjectionClientDoviCameraSource(), PC_DOVI_CAM_SRC_NONE);
        EXPECT_EQ(SwitchPicToVirtualCam(), 8u) << "decode channel cannot open";
        EXPECT_EQ(ProjectionClientDoviCameraSource(), PC_DOVI_CAM_SRC_NONE);
        // Closing an audio decoder that this test did not open counts as success.
        EXPECT_EQ(CloseMediaDecoder(PC_DOVI_KIND_AUDIO), 0u);
        EXPECT_EQ(ProjectionClientRequestDovi(), 1u) << "not connected";

        // Without a registered callback the call reports 1 and does nothing else. After
        // registration it returns 0, and the status is read back at once with no wait, so the
        // callback has to run inside the call.
        EXPECT_EQ(ProjectionClientDoviCallStatusCb(0), 1u);
        EXPECT_EQ(ProjectionClientDoviRegitsterStatusCb([](u32 s) { g_cbStatus.store(s); }), 0u);
        EXPECT_EQ(ProjectionClientDoviCallStatusCb(0), 0u);
        EXPECT_EQ(g_cbStatus.load(), 0u);
        EXPECT_TRUE(LogShows("ZirCM_OpenChannel fail: 0x1"));
        EXPECT_TRUE(LogShows("[DOVI] Camera status not active"));
    });
}

// Each refusal happens on this side, from the status or the length, without an endpoint being
// involved.
TEST(RequestsOutsideASession, AreRefusedLocally)
{
    ExpectChildPasses([] {
        ASSERT_NE(StartClient(), nullptr);
        u32 mode = 1;
        EXPECT_EQ(ProjectionClientSharePpt(PC_API_SHARING_PPT, &mode, sizeof(mode)), 1u);
        EXPECT_EQ(ProjectionClientSetMoveState(1), 1u);
        EXPECT_EQ(ProjectionClientAnnotInfo("pen", 3), 1u);
        u32 value = 1;
        // The length is right here, so the request gets as far as sending and fails there. Any
        // non-zero code is accepted.
        EXPECT_NE(ProjectionClientConferenceCtrlSet(PC_API_REMOTE_MIC_MUTE, &value, sizeof(value)), 0u)
            << "no channel to send on";
        // Eight bytes where four are needed. The same request with the right length failed just
        // above, so the 0 here shows that the length is checked before a send is tried.
        u64 wide = 1;
        EXPECT_EQ(ProjectionClientConferenceCtrlSet(PC_API_REMOTE_MIC_MUTE, &wide, sizeof(wide)), 0u)
            << "a wrong length is dropped without an error";
        // The log is read once without waiting, so the calls must have written their lines by the
        // time they return.
        std::string log = pc_test::ClientLogText();
        EXPECT_NE(log.find("forbiden send share ppt, status: 0"), std::string::npos);
        EXPECT_NE(log.find("forbiden set move state, status: 0"), std::string::npos);
        EXPECT_NE(log.find("need len 4, cur len 8"), std::string::npos);
    });
}

// ---- Against the endpoint stand-in ----

// The client connected to a stand-in of its own; the stand-in's first
// device record (sent with the media answer) already reported.
class Session : public pc_test::EndpointSession {
public:
    explicit Session(const std::string &deviceCaps = "") : EndpointSession(Options(deviceCaps)) {}

    // Tests ask for the capture after Connect has succeeded.
    NotifyCapture &cap() { return *capture(); }

private:
    // Static because it runs to produce the argument of the base class constructor, when no
    // Session object exists yet.
    static pc_test::SessionOptions Options(const std::string &deviceCaps)
    {
        pc_test::SessionOptions o;
        o.address = pc_test::OwnLoopback(0);
        o.deviceCapsJson = deviceCaps;
        o.password = "135790";
        o.bound = kBound;
        // The first device record is reported some time after the connection is up. Waiting for it
        // keeps it from turning up later, after a test has cleared the capture or counted the
        // records.
        o.waitDeviceRecord = true;
        return o;
    }
};

u32 WordAt(const std::vector<uint8_t> &body, size_t index)
{
    // A body too short for the word gives 0, so a caller expecting 0 should check the size as
    // well: index 0 needs 4 bytes, index 1 needs 8. The copy avoids reading a word from an
    // unaligned address.
    u32 v = 0;
    if (body.size() >= (index + 1) * 4) {
        std::memcpy(&v, body.data() + index * 4, 4);
    }
    return v;
}

Bytes Words(std::initializer_list<u32> words)
{
    Bytes out;
    for (u32 w : words) {
        for (int i = 0; i < 4; ++i) {
            // The bytes are produced by shifting, low byte first, so the result does not depend on
            // the host: 0x10001 becomes 01 00 01 00.
            out.push_back(static_cast<uint8_t>(w >> (8 * i)));
        }
    }
    return out;
}

// For the microphone and the speaker the value on the wire is the opposite of the argument: mute 1
// sends 0, and microphone mute 0 sends 1. The camera is not inverted, and any non-zero value is
// sent as 1, so 5 becomes 1.
TEST(ConferenceControl, EachRequestSendsItsTypeAndValue)
{
    // The call to make, and the type and value words its request must carry.
    struct Case {
        const char *name;
        std::function<u32()> call;
        u32 type;
        u32 value;
    };
    // Posts the raw word by its request number, which lets a case send a value such as 5.
    auto post = [](u32 id, u32 value) { return ProjectionClientPostApi(id, &value, sizeof(value), 1); };
    const std::vector<Case> cases = {
        {"mic mute on", [] { return PontivarSetRemoteMicMute(1); }, PC_CONF_CTRL_MIC_MUTE, 0},
        {"mic mute off", [] { return PontivarSetRemoteMicMute(0); }, PC_CONF_CTRL_MIC_MUTE, 1},
        {"camera mute with value 5", [post] { return post(PC_API_REMOTE_CAMERA_MUTE, 5); }, PC_CONF_CTRL_CAMERA_MUTE,
         1},
        {"camera unmute", [] { return PontivarSetRemoteCameraMute(0); }, PC_CONF_CTRL_CAMERA_MUTE, 0},
        {"speaker volume", [] { return PontivarSetRemoteSpeakerVolume(15); }, PC_CONF_CTRL_SPEAKER_VOLUME, 15},
        {"leave conference", [] { return PontivarLeaveConference(); }, PC_CONF_CTRL_LEAVE, 0},
        {"speaker mute on", [] { return PontivarSetRemoteSpeakerMute(1); }, PC_CONF_CTRL_SPEAKER_MUTE, 0},
        {"end conference", [] { return PontivarEndConference(); }, PC_CONF_CTRL_END, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ExpectChildPasses([&c] {
            Session s;
            ASSERT_TRUE(s.Connect());
            ASSERT_EQ(c.call(), 0u);
            endpoint::ControlFrame f;
            ASSERT_TRUE(s.ep().WaitFrame(PROJECTION_C_TCP_CLT_2_SRV_CONF_CTRL_SET_REQ, kBound, &f));
            // The request is five words, 20 bytes: the type is the first, the value the third, the
            // others are 0. Comparing the whole body also fixes its length.
            EXPECT_EQ(f.body, Words({c.type, 0, c.value, 0, 0}));
        });
    }
}

TEST(ConferenceControl, StatusQueryAndTheWrongLengthToTheSetHandler)
{
    ExpectChildPasses([] {
        Session s;
        ASSERT_TRUE(s.Connect());
        u64 wide = 1;
        // Returns 0 although nothing is sent, so the return value cannot prove the drop; the frame
        // count at the end does.
        EXPECT_EQ(ProjectionClientConferenceCtrlSet(PC_API_REMOTE_MIC_MUTE, &wide, sizeof(wide)), 0u);
        ASSERT_EQ(PontivarGetRemoteServiceStatus(), 0u);
        endpoint::ControlFrame f;
        ASSERT_TRUE(s.ep().WaitFrame(PROJECTION_C_TCP_CLT_2_SRV_CONF_CTRL_QUERY_REQ, kBound, &f));
        EXPECT_TRUE(f.body.empty());
        // That a frame was not sent can only be checked once everything sent before has arrived.
        // The fence goes out after the set call and marks that point.
        ASSERT_TRUE(s.SendFence());
        EXPECT_EQ(s.ep().FrameCount(PROJECTION_C_TCP_CLT_2_SRV_CONF_CTRL_SET_REQ), 0u);
    });
}

TEST(ConferenceControl, EndpointRecordsBecomeNotifications)
{
    ExpectChildPasses([] {
        Session s;
        ASSERT_TRUE(s.Connect());
        NotifyCapture &cap = s.cap();
        // Drops what the connection itself reported, so the waits below cannot be satisfied by an
        // older notification.
        cap.Clear();
        // Set result: microphone mute refused.
        ASSERT_TRUE(s.ep().SendPayload(endpoint::DataMessage(PROJECTION_C_TCP_SRV_2_CLT_CONF_CTRL_SET_RESULT,
                                                             Words({PC_CONF_CTRL_MIC_MUTE, 0, 0, 0, 0}))));
        ASSERT_TRUE(cap.WaitNotify(PONTIVAR_ON_ERROR_NOTIFY, kBound));
        // A refused microphone mute is reported as an error with the number 6, not as a
        // notification of its own kind.
        EXPECT_EQ(cap.Get(PONTIVAR_ON_ERROR_NOTIFY).param1, 6u);
        // Status record of 16 bytes: microphone on, camera off, volume 7, speaker on, chairman.
        Bytes status = Words({1, 7, 1, 1});
        ASSERT_TRUE(
            s.ep().SendPayload(endpoint::DataMessage(PROJECTION_C_TCP_SRV_2_CLT_CONF_CTRL_QUERY_RESULT, status)));
        ASSERT_TRUE(cap.WaitNotify(PONTIVAR_ON_REMOTE_SERVICE_STATUS, kBound));
        Notify n = cap.Get(PONTIVAR_ON_REMOTE_SERVICE_STATUS);
        // The size is checked before the copy, which would otherwise read past a shorter body.
        ASSERT_EQ(n.body.size(), sizeof(PontivarRemoteServiceStatus));
        PontivarRemoteServiceStatus st;
        std::memcpy(&st, n.body.data(), sizeof(st));
        // The endpoint says "on" and the application is told "muted", so the microphone's 1
        // arrives as isMute 0, and the speaker's likewise. The 7 in the second word becomes the
        // volume.
        EXPECT_EQ(st.isMute, 0u);
        EXPECT_EQ(st.isCameraMute, 0u);
        EXPECT_EQ(st.volume, 7u);
        EXPECT_EQ(st.isSpeakerMute, 0u);
        EXPECT_EQ(st.isChairman, 1u);
        // Update: the endpoint's volume changed to 9.
        ASSERT_TRUE(s.ep().SendPayload(endpoint::DataMessage(PROJECTION_C_TCP_SRV_2_CLT_CONF_CTRL_UPADTE,
                                                             Words({PC_CONF_CTRL_SPEAKER_VOLUME, 0, 9, 0, 0}))));
        ASSERT_TRUE(cap.WaitNotify(PONTIVAR_ON_REMOTE_SPEAKER_VOLUME_UPDATE, kBound));
        // The notification carries just the new value, taken from the third word of the update.
        EXPECT_EQ(WordAt(cap.Get(PONTIVAR_ON_REMOTE_SPEAKER_VOLUME_UPDATE).body, 0), 9u);
    });
}

TEST(ConferenceControl, ShortOversizedAndBodilessRecordsAreRefused)
{
    ExpectChildPasses([] {
        Session s;
        ASSERT_TRUE(s.Connect());
        NotifyCapture &cap = s.cap();
        cap.Clear();
        // Updates and set results are 20 bytes long, query results 16. The lengths here lie on
        // both sides: 19, 24, 4 and 21 for the first two, 12, 24 and 0 for the last. The two
        // parameter messages carry no body at all.
        const Bytes bad[] = {
            endpoint::DataMessage(PROJECTION_C_TCP_SRV_2_CLT_CONF_CTRL_UPADTE, Bytes(19, 0)),
            endpoint::DataMessage(PROJECTION_C_TCP_SRV_2_CLT_CONF_CTRL_UPADTE, Bytes(24, 0)),
            endpoint::DataMessage(PROJECTION_C_TCP_SRV_2_CLT_CONF_CTRL_SET_RESULT, Bytes(4, 0)),
            endpoint::DataMessage(PROJECTION_C_TCP_SRV_2_CLT_CONF_CTRL_SET_RESULT, Bytes(21, 0)),
            endpoint::DataMessage(PROJECTION_C_TCP_SRV_2_CLT_CONF_CTRL_QUERY_RESULT, Bytes(12, 0)),
            endpoint::DataMessage(PROJECTION_C_TCP_SRV_2_CLT_CONF_CTRL_QUERY_RESULT, Bytes(24, 0)),
            endpoint::DataMessage(PROJECTION_C_TCP_SRV_2_CLT_CONF_CTRL_QUERY_RESULT, Bytes()),
            endpoint::ParamMessage(PROJECTION_C_TCP_SRV_2_CLT_CONF_CTRL_QUERY_RESULT, 1, 2),
            endpoint::ParamMessage(PROJECTION_C_TCP_SRV_2_CLT_CONF_CTRL_SET_RESULT, 0, 0),
        };
        for (const Bytes &b : bad) {
            ASSERT_TRUE(s.ep().SendPayload(b));
        }
        // The fence makes sure that all of these messages were handled before the absence of
        // notifications is judged.
        ASSERT_TRUE(s.Fence());
        for (const Notify &n : cap.All()) {
            // The version result is the one notification let through. Any other id would mean that
            // one of the bad records was acted on.
            EXPECT_EQ(n.id, static_cast<u32>(PONTIVAR_ON_LATEST_VERSION_RESULT)) << "unexpected notify " << n.id;
        }
    });
}

PontivarRemoteDeviceCapabilitys LastDeviceRecord(NotifyCapture &cap)
{
    // Filled with 0xEE so that a missing or wrongly sized report does not look like a valid record
    // full of zeros.
    PontivarRemoteDeviceCapabilitys r;
    std::memset(&r, 0xEE, sizeof(r));
    size_t n = cap.Count(PONTIVAR_ON_REMOTE_DEV_CAPABILITYS_NOTIFY);
    if (n == 0) {
        // The function returns a value, so it cannot use ASSERT; it records the failure and hands
        // back the 0xEE pattern.
        ADD_FAILURE() << "no device record reported";
        return r;
    }
    Notify last = cap.Get(PONTIVAR_ON_REMOTE_DEV_CAPABILITYS_NOTIFY, n - 1);
    EXPECT_EQ(last.body.size(), sizeof(r));
    if (last.body.size() == sizeof(r)) {
        std::memcpy(&r, last.body.data(), sizeof(r));
    }
    return r;
}

bool SendDeviceText(Session &s, const std::string &text)
{
    // Counted before sending. The wait then needs a report beyond those already seen; otherwise
    // the one from the connection, or from an earlier text, would satisfy it at once.
    size_t seen = s.cap().Count(PONTIVAR_ON_REMOTE_DEV_CAPABILITYS_NOTIFY);
    return s.ep().SendPayload(endpoint::DataMessage(PROJECTION_C_TCP_CLT_2_SRV_REMOTE_DEV_CAP, endpoint::TextData(text))) &&
           s.cap().WaitNotify(PONTIVAR_ON_REMOTE_DEV_CAPABILITYS_NOTIFY, kBound, seen);
}

TEST(DeviceCapabilityMessage, EachMessageMergesIntoTheRecordAndIsReported)
{
    ExpectChildPasses([] {
        Session s;
        ASSERT_TRUE(s.Connect());
        PontivarRemoteDeviceCapabilitys first = LastDeviceRecord(s.cap());
        EXPECT_EQ(first.hasCam, 1u) << "the stand-in's own record";
        EXPECT_EQ(first.maxVolume, 100u);

        ASSERT_TRUE(SendDeviceText(s, R"({"rootType":"DeviceCaps","deviceCap":{"hasMic":0,"MaxVolume":21,)"
                                      R"("supportRTPPriority":1},"controlCap":{"DOVI":{"isSupport":1,"status":1},)"
                                      R"("transCode":{"isSupport":1,"status":1}},"deviceSysInfo":{"SNR":"210235-XY"}})"));
        PontivarRemoteDeviceCapabilitys r = LastDeviceRecord(s.cap());
        // hasCamera is missing from this text, so the 1 can only come from the merge with the
        // record reported at connection.
        EXPECT_EQ(r.hasCam, 1u) << "kept from the first record";
        EXPECT_EQ(r.maxVolume, 21u);
        EXPECT_EQ(r.isSupportDOVI, 1u);
        EXPECT_EQ(r.DOVISwitchStatus, 1u);
        EXPECT_EQ(r.DOVIDriverStatus, 0u) << "DOVI is not usable on this platform";
        EXPECT_EQ(r.isSupportTranscode, 1u);
        EXPECT_EQ(r.supportRTPPriority, 1u);
        EXPECT_STREQ(r.serialNumber, "210235-XY");
        tagProjectionCConnectCGlbMngrT *conn = ProjectionClientGetTcpClientGlbMngr();
        // The flag is kept twice, in the reported record and as a word of the connection's own
        // state, and the two must agree.
        EXPECT_EQ(PcWordGet(conn->supportRTPPriority), 1u);

        // Object form without "controlCap": DOVI stays, the RTP-priority flag is per message.
        ASSERT_TRUE(SendDeviceText(s, R"({"deviceCap":{"hasCamera":0,"MaxVolume":100}})"));
        r = LastDeviceRecord(s.cap());
        // An explicit 0 replaces the held 1, whereas leaving the member out, as in the message
        // before, kept it.
        EXPECT_EQ(r.hasCam, 0u);
        EXPECT_EQ(r.maxVolume, 100u);
        EXPECT_EQ(r.isSupportDOVI, 1u);
        EXPECT_EQ(r.DOVISwitchStatus, 1u);
        // The exception among the merged members: the message before set it to 1, this one does
        // not mention it, and it falls back to 0.
        EXPECT_EQ(r.supportRTPPriority, 0u);
        EXPECT_STREQ(r.serialNumber, "210235-XY");

        // A text that is not JSON still reports the record as it stood.
        ASSERT_TRUE(SendDeviceText(s, "<caps/>"));
        PontivarRemoteDeviceCapabilitys again = LastDeviceRecord(s.cap());
        // Even a text that cannot be parsed produces a report, and that report equals the previous
        // one byte for byte.
        EXPECT_EQ(std::memcmp(&again, &r, sizeof(r)), 0);
    });
}

// The receive thread merges each record while another thread clears the
// record (as "process" does on a disconnect) and reads it; every field goes
// through the record's lock. Under ThreadSanitizer a field read or written
// without it shows up as a race.
TEST(DeviceCapabilityMessage, MergeClearAndReadsOnOtherThreadsShareTheRecordsLock)
{
    ExpectChildPasses([] {
        Session s;
        ASSERT_TRUE(s.Connect());
        std::atomic<bool> stop{false};
        // Counts the completed turns of the other thread, to prove that it really ran alongside
        // the merges.
        std::atomic<u32> rounds{0};
        std::thread other([&] {
            while (!stop.load()) {
                // One writer and two readers of the record in each turn, against the merge done by
                // the receive thread.
                ProjectionClientResetDeviceCapbility();
                (void)IsSupportMirror();
                char serial[64];
                (void)ProjectionClientGetRemoteSerialNumber(serial, sizeof(serial));
                rounds.fetch_add(1);
            }
        });
        for (int i = 0; i < 10; ++i) {
            // Each send waits for its report, so ten merges have been completed when the loop
            // ends. What the record holds in between is not checked, since a clearing may fall
            // before or after any merge.
            ASSERT_TRUE(SendDeviceText(s, R"({"deviceCap":{"hasCamera":1,"MaxVolume":21},)"
                                          R"("controlCap":{"DOVI":{"isSupport":1,"status":1}},)"
                                          R"("deviceSysInfo":{"SNR":"210235-XY"}})"));
        }
        // Stopping is put off until the other thread has made more than ten turns; a thread
        // scheduled late would otherwise be stopped before it had done any work.
        ASSERT_TRUE(WaitFor([&] { return rounds.load() > 10; }));
        stop = true;
        other.join();
        // A clearing keeps the serial number and nothing of the devices.
        ProjectionClientResetDeviceCapbility();
        tagProjectionCConnectCGlbMngrT *conn = ProjectionClientGetTcpClientGlbMngr();
        // Which of the two threads touched the record last is not fixed, so the extra clearing
        // after the join gives a known end state. The fields are read directly here because the
        // other thread is gone.
        EXPECT_EQ(conn->remoteDevCap.isSupportDOVI, 0u);
        EXPECT_EQ(conn->remoteDevCap.hasCam, 0u);
        EXPECT_STREQ(conn->remoteDevCap.serialNumber, "210235-XY");
    });
}

TEST(DeviceCapabilityMessage, UnterminatedEmptyAndOversizedTextsAreRefused)
{
    ExpectChildPasses([] {
        Session s;
        ASSERT_TRUE(s.Connect());
        // The report from the connection is already counted, so the comparison at the end looks
        // for additional ones.
        size_t before = s.cap().Count(PONTIVAR_ON_REMOTE_DEV_CAPABILITYS_NOTIFY);
        // A text without its terminating NUL, an empty body and a message that has parameters in
        // place of a body. The first would be valid JSON if it were terminated.
        const Bytes bad[] = {
            endpoint::DataMessage(PROJECTION_C_TCP_CLT_2_SRV_REMOTE_DEV_CAP, Bytes({'{', '}'})),
            endpoint::DataMessage(PROJECTION_C_TCP_CLT_2_SRV_REMOTE_DEV_CAP, Bytes()),
            endpoint::ParamMessage(PROJECTION_C_TCP_CLT_2_SRV_REMOTE_DEV_CAP, 1, 1),
        };
        for (const Bytes &b : bad) {
            ASSERT_TRUE(s.ep().SendPayload(b));
        }
        ASSERT_TRUE(s.Fence());
        // The channel never carries a body this long; the handler refuses it all the same.
        Bytes big = endpoint::TextData(R"({"rootType":")" + std::string(8200, 'x') + R"("})");
        // Called directly, past the channel, and therefore on the test's own thread.
        ProjectionClientTcpRemoteDevCapbility(big.data(), static_cast<u32>(big.size()), 0, 0);
        ASSERT_TRUE(s.Fence());
        EXPECT_EQ(s.cap().Count(PONTIVAR_ON_REMOTE_DEV_CAPABILITYS_NOTIFY), before);
        // Four refusals leave four log lines: three from the messages sent and one from the direct
        // call.
        EXPECT_EQ(Occurrences(pc_test::ClientLogText(), "remote device capabilitys len:"), 4u);
    });
}

TEST(ConferenceState, IsReportedAndUpdatesTheMediaOnlyOnAChangeToNonZero)
{
    ExpectChildPasses([] {
        Session s;
        ASSERT_TRUE(s.Connect());
        NotifyCapture &cap = s.cap();
        cap.Clear();
        // The states sent are 1, 1 and 0. The first and the last are changes, the second repeats
        // the first, hence two notifications in all.
        ASSERT_TRUE(s.ep().SendPayload(endpoint::ParamMessage(PROJECTION_C_TCP_SRV_2_CLT_CONF_STATE, 1, 1)));
        ASSERT_TRUE(s.ep().SendPayload(endpoint::ParamMessage(PROJECTION_C_TCP_SRV_2_CLT_CONF_STATE, 1, 1)));
        ASSERT_TRUE(s.ep().SendPayload(endpoint::ParamMessage(PROJECTION_C_TCP_SRV_2_CLT_CONF_STATE, 0, 1)));
        ASSERT_TRUE(s.Fence());
        ASSERT_EQ(cap.Count(PONTIVAR_ON_CONFERENCE_STATE), 2u) << "the repeated state is not reported again";
        Notify on = cap.Get(PONTIVAR_ON_CONFERENCE_STATE, 0);
        Notify off = cap.Get(PONTIVAR_ON_CONFERENCE_STATE, 1);
        // Both parameters of the message are passed on as two words, the state first.
        EXPECT_EQ(on.body, Words({1, 1}));
        EXPECT_EQ(off.body, Words({0, 1}));
        EXPECT_EQ(PcWordGet(ProjectionClientGetTcpClientGlbMngr()->conferenceState), 0u);
        // The media channel is updated on the media worker.
        ASSERT_TRUE(ProjectionMediaWorker::Drain(pc_test::kMediaDrainMs));
        // Read after the worker has been drained; before that, the update might still be queued
        // and its line missing.
        std::string log = pc_test::ClientLogText();
        // Three messages, one update: the repeated 1 is no change, and the change to 0 is reported
        // but leaves the media channel alone.
        EXPECT_EQ(Occurrences(log, "pDestCaps isNeedDeleteEncoder"), 1u)
            << "only the change to 1 updates the media channel";
    });
}

TEST(ReverseControlInput, OutsideAShareWithReverseControlItReachesNoInputPath)
{
    ExpectChildPasses([] {
        Session s;
        ASSERT_TRUE(s.Connect());
        // The content does not matter here, since the message is turned away because of the state
        // before it is used as input.
        const Bytes input = endpoint::DataMessage(PROJECTION_C_TCP_SRV_2_CLT_HID_DATA, Bytes(204, 0x11));
        // Connected, no share.
        ASSERT_TRUE(s.ep().SendPayload(input));
        ASSERT_TRUE(s.Fence());
        // Sending, but the endpoint was never granted reverse control.
        SetZirStatus(PC_STATUS_SEND);
        ASSERT_TRUE(s.ep().SendPayload(input));
        ASSERT_TRUE(s.Fence());
        std::string log = pc_test::ClientLogText();
        // One refusal for each of the two attempts, so being in a share is not enough without the
        // grant.
        EXPECT_EQ(Occurrences(log, "reverse ctrl data refused"), 2u);
        // Puts the status back to what it was after connecting, before the session is taken down.
        SetZirStatus(PC_STATUS_CONNECT);
    });
}

TEST(ReverseControlInput, DuringAShareWithReverseControlGrantedItReachesTheInputPath)
{
    ExpectChildPasses([] {
        Session s;
        ASSERT_TRUE(s.Connect());
        // The share's state as a submitted share with the endpoint's grant leaves it.
        tagProjectionCConnectCGlbMngrT *conn = ProjectionClientGetTcpClientGlbMngr();
        // The test submits no real share, so the words a share would set are written by hand, and
        // the status follows once they are in place.
        PcWordSet(conn->submitDoneNext, 1);
        PcWordSet(conn->reverseCtrlRunning, 1);
        PcWordSet(conn->reverseCtrlGranted, 1);
        SetZirStatus(PC_STATUS_SEND);
        // Key A down: the input agent started by the client writes it to its device file.
        PontivarReverseCtrlEvent key;
        // The fields not set below stay 0. For a keyboard event the key code travels in y.
        std::memset(&key, 0, sizeof(key));
        key.type = PONTIVAR_RVRS_TYPE_KEYBOARD;
        key.y = KEY_A;
        const u8 *raw = reinterpret_cast<const u8 *>(&key);
        ASSERT_TRUE(s.ep().SendPayload(
            endpoint::DataMessage(PROJECTION_C_TCP_SRV_2_CLT_HID_DATA, Bytes(raw, raw + sizeof(key)))));
        // An empty body passes the state check but holds no event. It is logged as empty, not as
        // refused, which the two counts below tell apart.
        ASSERT_TRUE(s.ep().SendPayload(endpoint::DataMessage(PROJECTION_C_TCP_SRV_2_CLT_HID_DATA, Bytes())));
        ASSERT_TRUE(s.Fence());
        const std::string device = pc_test::TestRoot() + "/uinput";
        EXPECT_TRUE(nuvi::testing::WaitFor(
            [&] {
                const std::string events = nuvi::testing::ReadFile(device);
                // Moves on by one byte, not by one record, because the file is not assumed to hold
                // input events alone or to have them at multiples of their size. The bound is
                // written as a sum, since subtracting from a size smaller than one event would
                // wrap around.
                for (size_t at = 0; at + sizeof(input_event) <= events.size(); ++at) {
                    input_event ev;
                    // Copied out because the offset may not be aligned for the structure.
                    std::memcpy(&ev, events.data() + at, sizeof(ev));
                    // For a key event the value 1 means pressed; 0 would be the release.
                    if (ev.type == EV_KEY && ev.code == KEY_A && ev.value == 1) {
                        return true;
                    }
                }
                return false;
            },
            std::chrono::seconds(20)));
        std::string log = pc_test::ClientLogText();
        EXPECT_EQ(Occurrences(log, "reverse ctrl data empty"), 1u);
        EXPECT_EQ(Occurrences(log, "reverse ctrl data refused"), 0u);
        // Withdraws the grant and returns to the connected status before the session ends.
        PcWordSet(conn->reverseCtrlGranted, 0);
        SetZirStatus(PC_STATUS_CONNECT);
    });
}

TEST(RequestsWhileConnected, PresentationMoveAnnotationAndMulticast)
{
    ExpectChildPasses([] {
        Session s;
        ASSERT_TRUE(s.Connect());
        endpoint::Endpoint &ep = s.ep();
        u32 on = 0x10001;  // low 16 bits give the mode
        // Not zero as a whole word, yet 0x10000 has low 16 bits of 0, so it must switch the mode
        // off. A test of the full word against zero would get this wrong.
        u32 off = 0x10000;
        ASSERT_EQ(ProjectionClientPostApi(PC_API_SHARING_PPT, &on, sizeof(on), 0), 0u);
        endpoint::ControlFrame f;
        ASSERT_TRUE(ep.WaitFrame(PROJECTION_C_TCP_CLT_2_SRV_SHARING_PPT, kBound, &f));
        EXPECT_EQ(f.subId, 1u);
        EXPECT_TRUE(f.body.empty());
        ASSERT_EQ(ProjectionClientPostApi(PC_API_SHARING_PPT, &off, sizeof(off), 0), 0u);
        // The last argument skips the frame of the first request, which would otherwise be
        // returned again.
        ASSERT_TRUE(ep.WaitFrame(PROJECTION_C_TCP_CLT_2_SRV_SHARING_PPT, kBound, &f, 1));
        EXPECT_EQ(f.subId, 0u);

        EXPECT_EQ(ProjectionClientSetMoveState(1), 0u);
        ASSERT_TRUE(ep.WaitFrame(PROJECTION_C_TCP_CLT_2_SRV_FRAME_MOVE_STATE, kBound, &f));
        EXPECT_EQ(f.subId, 1u);
        EXPECT_TRUE(f.body.empty());

        EXPECT_EQ(ProjectionClientAnnotInfo("pen:red", 7), 0u);
        ASSERT_TRUE(ep.WaitFrame(PROJECTION_C_TCP_CLT_2_SRV_ANNOT_INFO, kBound, &f));
        // Seven characters are given but eight bytes are sent: the terminating NUL travels with
        // the text.
        EXPECT_EQ(f.body, Bytes({'p', 'e', 'n', ':', 'r', 'e', 'd', 0}));
        // The byte at index 3 is ':' and not NUL, so a length that ends inside the text is refused
        // rather than sent cut off.
        EXPECT_EQ(ProjectionClientAnnotInfo("pen:red", 3), 1u) << "the NUL must end the given length";

        // This request has no data, so a null pointer with length 0 is valid here.
        ASSERT_EQ(ProjectionClientPostApi(PC_API_MULTICAST_INSPECT, nullptr, 0, 1), 0u);
        ASSERT_TRUE(ep.WaitFrame(PROJECTION_C_TCP_CLT_2_SRV_MULTICAST_DETECT, kBound, &f));
        EXPECT_TRUE(f.body.empty());
    });
}

TEST(DoviWithAnEndpointThatOffersIt, OnThisPlatformNothingIsSentAndTheCameraIsDisabled)
{
    ExpectChildPasses([] {
        Session s(R"({"controlCap":{"DOVI":{"isSupport":1,"status":1}},"deviceSysInfo":{"SNR":"SN-1"}})");
        ASSERT_TRUE(s.Connect());
        // Confirms that the endpoint's offer was taken over, so the refusals below cannot be put
        // down to an endpoint without DOVI.
        ASSERT_EQ(LastDeviceRecord(s.cap()).isSupportDOVI, 1u);
        for (u32 device : {PC_DOVI_DEV_ALL, PC_DOVI_DEV_CAMERA, PC_DOVI_DEV_MIC, PC_DOVI_DEV_SPEAKER}) {
            EXPECT_EQ(ProjectionDoviOpenDevice(device, 1280, 720), 1u) << device;
        }
        EXPECT_EQ(ProjectionDoviCloseDevice(PC_DOVI_DEV_CAMERA), 1u);
        EXPECT_EQ(ProjectionDoviCloseDevice(PC_DOVI_DEV_MIC), 1u);
        // The same call returns 1 without a connection, so the result depends on the connection
        // and not on DOVI being usable.
        EXPECT_EQ(ProjectionClientRequestDovi(), 0u) << "connected: the media side's empty session";
        // The fence follows the attempts, so a request they had sent would have arrived before the
        // counts are taken.
        ASSERT_TRUE(s.SendFence());
        EXPECT_EQ(s.ep().FrameCount(PROJECTION_C_TCP_CLT_2_SRV_DOVI_DEVICE_REQ), 0u);
        EXPECT_EQ(s.ep().FrameCount(PROJECTION_C_TCP_CLT_2_SRV_TRUST_REQ), 0u);
        // Waiting for this line first means that the log read next already contains it.
        EXPECT_TRUE(LogShows("[DOVI] ProjectionClientDisableCamera failed, ret = 1"));
        std::string log = pc_test::ClientLogText();
        // One line for each of the four attempts to open a device.
        EXPECT_EQ(Occurrences(log, "Open failed, Reason: Not supported [40004] !"), 4u);
        EXPECT_EQ(Occurrences(log, "[DOVI] ProjectionClientDisableCamera failed"), 1u) << "only for the camera";
    });
}

}  // namespace
