// Device queries, the device table, capability queries and speaker modes
// through the server task, against the device test module.
#include <string.h>

#include <filesystem>
#include <string>
#include <vector>

#include "media.h"
#include "media_capability.h"
#include "media_json.h"
#include "media_module_interfaces.h"
#include "media_server_test_support.h"

namespace {

using srvtest::DeviceServerTest;
using srvtest::LogDump;
using srvtest::LogHas;
using srvtest::OnTask;
using srvtest::Reply;
using srvtest::SendSync;

// The word with every bit set. It is the result word of a failed information answer, and the whole
// answer when a device type query arrives malformed.
const uint32_t kFail = 0xFFFFFFFFu;
// A device id is its type plus a small number in the low bits, so the microphones under 0x10e0000
// are 0x10e0001 and 0x10e0002. The tests below write such ids out as literals.
const uint32_t kMic = 0x10e0000u;
const uint32_t kSpeaker = 0x10f0000u;
const uint32_t kCamera = 0x1010000u;
const uint32_t kHdmiIn = 0x1030000u;
const uint32_t kOpsIn = 0x10a0000u;
const uint32_t kScreen = 0x1050000u;
const uint32_t kWhiteBoard = 0x1070000u;
const uint32_t kTransfer = 0x1140000u;

// Reads one word in host byte order, using memcpy so the offset need not be aligned. A word that
// does not fit entirely in the bytes reads as 0, so a check against 0 alone cannot tell a zero
// word from a missing one; check the payload size too where that matters.
uint32_t WordAt(const std::string& bytes, size_t offset)
{
    uint32_t word = 0;
    if (offset + sizeof(word) <= bytes.size()) {
        memcpy(&word, bytes.data() + offset, sizeof(word));
    }
    return word;
}

// Packs the words back to back in host byte order, the same layout WordAt reads. Words({kMic,
// 8192}) gives 8 bytes, the type first and the length after it. It serves both for building
// requests and for comparing whole answers.
std::string Words(std::initializer_list<uint32_t> words)
{
    std::string out;
    for (uint32_t w : words) {
        out.append(reinterpret_cast<const char*>(&w), sizeof(w));
    }
    return out;
}

// An empty payload goes out as a null pointer with size 0, so the "no payload" cases test a
// message that carries no buffer at all.
Reply Ask(uint32_t id, const std::string& payload)
{
    return SendSync(id, payload.empty() ? nullptr : payload.data(), static_cast<uint32_t>(payload.size()));
}

// An information answer: result, length, the whole buffer.
struct Info {
    // Both words start at 0, and 0 is also the success result, so tests look at the length, the
    // data or the JSON as well as at the result.
    uint32_t result = 0;
    uint32_t length = 0;
    std::string data;
    std::string text; // up to the first NUL
    MediaJson json;
};

// Splits an answer into its two header words and the buffer behind them. Only EXPECT checks are
// used, since ASSERT cannot return from a function that yields a value; after a short answer the
// caller goes on with zeros and empty strings. The parse result is dropped on purpose, because
// some valid answers hold an empty text, which tests check through the text field.
Info ReadInfo(const Reply& reply)
{
    Info info;
    EXPECT_TRUE(reply.answered);
    EXPECT_GE(reply.payload.size(), 8u);
    info.result = WordAt(reply.payload, 0);
    info.length = WordAt(reply.payload, 4);
    if (reply.payload.size() > 8) {
        info.data = reply.payload.substr(8);
        info.text = std::string(info.data.c_str());
        (void)GetJsonValue(info.text, info.json);
    }
    return info;
}

// Also returns true when from is at or past the end, so a truncated buffer would pass. Check the
// size first, as the callers below do.
bool AllZero(const std::string& bytes, size_t from)
{
    for (size_t i = from; i < bytes.size(); i++) {
        if (bytes[i] != '\0') {
            return false;
        }
    }
    return true;
}

// Compares the whole payload: exactly 8 bytes, kFail and then length 0. A failure that still
// carried a buffer, or that echoed the requested length, would not match.
void ExpectFailureRecord(const Reply& reply, const std::string& what)
{
    EXPECT_TRUE(reply.answered) << what;
    EXPECT_EQ(Words({kFail, 0}), reply.payload) << what << "\n" << LogDump();
}

class DeviceQueryTest : public DeviceServerTest {};

TEST_F(DeviceQueryTest, ModuleRegistersTheCoreMedia)
{
    InChild([] {
        OnTask([] {
            for (uint32_t type : {kMic, kSpeaker, kCamera, kHdmiIn, kOpsIn, kScreen, 0x10b0000u}) {
                EXPECT_NE(nullptr, ZOriza::GetMedia(static_cast<int>(type))) << std::hex << type;
            }
        });
    });
}

// Beside the stream module, the media it registered stay its own.
TEST_F(DeviceQueryTest, LoadsBesideTheStreamModule)
{
    InChild(
        [] {
            OnTask([] {
                // The microphone must still be found with the stream module loaded first. The next
                // check casts the media at 0x10b0000, a type the device module registers when
                // loaded alone, and expects it not to offer the stream interface.
                EXPECT_NE(nullptr, ZOriza::GetMedia(static_cast<int>(kMic)));
                EXPECT_EQ(nullptr, MediaInterface::InterfaceCast<VideoSouceManagerInterface>(
                                       ZOriza::GetMedia(0x10b0000)));
            });
        },
        {"libnuvi_mcsrv_stream", "libnuvi_mcsrv_device"});
}

TEST_F(DeviceQueryTest, MicrophoneSummaryFillsTheWholeBuffer)
{
    InChild([] {
        // 8192 is the largest length accepted here; the refusal cases below show 8193 being turned
        // down.
        Info info = ReadInfo(Ask(MEDIA_MSG_DEVICES_INFO, Words({kMic, 8192})));
        EXPECT_EQ(0u, info.result) << LogDump();
        EXPECT_EQ(8192u, info.length);
        // The answer is as long as the requested buffer, not as long as the text. This has to stop
        // the test on a mismatch, because the zero check at the end would accept a short buffer.
        ASSERT_EQ(8192u, info.data.size());
        EXPECT_EQ("MIC", info.json["typeName"].AsString()) << info.text;
        EXPECT_EQ(0u, info.json["mediaType"].AsUInt());
        EXPECT_EQ(0u, info.json["IOType"].AsUInt());
        EXPECT_EQ(kMic, info.json["deviceType"].AsUInt());
        EXPECT_EQ(2u, info.json["deviceNum"].AsUInt());
        EXPECT_EQ(0x10e0001u, info.json["selectedDeviceId"].AsUInt());
        // The entries are indexed next, so a wrong size ends the test here.
        ASSERT_EQ(2u, info.json["deviceInfo"].Size());
        EXPECT_EQ(0x10e0001u, info.json["deviceInfo"][0]["deviceId"].AsUInt());
        EXPECT_EQ(0x10e0002u, info.json["deviceInfo"][1]["deviceId"].AsUInt());
        EXPECT_TRUE(AllZero(info.data, info.text.size())) << "bytes after the text";
    });
}

TEST_F(DeviceQueryTest, SummariesOfSpeakerCameraTransferAndDeviceText)
{
    InChild([] {
        Info speaker = ReadInfo(Ask(MEDIA_MSG_DEVICES_INFO, Words({kSpeaker, 4096})));
        EXPECT_EQ(0u, speaker.result);
        EXPECT_EQ("SPEAKER", speaker.json["typeName"].AsString());
        EXPECT_EQ(1u, speaker.json["IOType"].AsUInt());
        // The selected speaker is the second one, 0x10f0002, while the microphone summary selects
        // its first. An answer that simply took the first device would pass there and fail here.
        EXPECT_EQ(0x10f0002u, speaker.json["selectedDeviceId"].AsUInt());

        Info camera = ReadInfo(Ask(MEDIA_MSG_DEVICES_INFO, Words({kCamera, 4096})));
        EXPECT_EQ(0u, camera.result);
        EXPECT_EQ("CAMERA", camera.json["typeName"].AsString());
        EXPECT_EQ(1u, camera.json["mediaType"].AsUInt());
        EXPECT_EQ(2u, camera.json["deviceNum"].AsUInt());
        EXPECT_EQ(0x1010002u, camera.json["deviceInfo"][1]["deviceId"].AsUInt());

        Info transfer = ReadInfo(Ask(MEDIA_MSG_DEVICES_INFO, Words({kTransfer, 4096})));
        EXPECT_EQ(0u, transfer.result) << LogDump();
        // 18087936 is kTransfer in decimal: 0x1140000 = 276 * 65536.
        EXPECT_EQ(18087936u, transfer.json["deviceType"].AsUInt());
        EXPECT_EQ(2u, transfer.json["mediaType"].AsUInt());
        EXPECT_EQ(2u, transfer.json["IOType"].AsUInt());
        // A type with no devices is still a success: result 0 and a summary with a device count of
        // 0.
        EXPECT_EQ(0u, transfer.json["deviceNum"].AsUInt());
        EXPECT_TRUE(transfer.json["typeName"].IsString());

        // The device's own text, unchanged.
        Info hdmi = ReadInfo(Ask(MEDIA_MSG_DEVICES_INFO, Words({kHdmiIn, 4096})));
        EXPECT_EQ(0u, hdmi.result);
        // The log entry shows that the text came from the device's own SerializeInfo.
        EXPECT_TRUE(LogHas("device_test device 0x1030000 SerializeInfo")) << LogDump();
        EXPECT_EQ(0x1030001u, hdmi.json["deviceInfo"][0]["deviceId"].AsUInt()) << hdmi.text;
    });
}

TEST_F(DeviceQueryTest, DevicesInfoRefusals)
{
    InChild([] {
        // The request must be exactly two words, type and length, with the length from 1 to 8192.
        // The 4-byte and 12-byte cases sit one word to either side of that size. A text that does
        // not fit, as with a 16-byte buffer, is refused and not cut short.
        struct Case {
            const char* what;
            std::string payload;
        } cases[] = {
            {"length 0", Words({kMic, 0})},
            {"length 8193", Words({kMic, 8193})},
            {"12-byte payload", Words({kMic, 8192, 0})},
            {"4-byte payload", Words({kMic})},
            {"no payload", ""},
            {"type not in the list", Words({kWhiteBoard, 8192})},
            {"listed type without a manager", Words({0x1090000u, 8192})},
            {"text longer than the buffer", Words({kMic, 16})},
        };
        for (const Case& c : cases) {
            ExpectFailureRecord(Ask(MEDIA_MSG_DEVICES_INFO, c.payload), c.what);
        }
    });
}

TEST_F(DeviceQueryTest, DevicesInfoById)
{
    InChild([] {
        // A screen id whose text is empty answers an empty string.
        Info screen = ReadInfo(Ask(MEDIA_MSG_DEVICES_INFO_ID, Words({0x1050003u, 64})));
        EXPECT_EQ(0u, screen.result) << LogDump();
        EXPECT_EQ(64u, screen.length);
        // An empty text is not an error: the result stays 0 and the full 64-byte length is
        // reported. A failure would have given kFail and length 0.
        EXPECT_TRUE(screen.text.empty());
        EXPECT_TRUE(LogHas("device_test device 0x1050000 SerializeInfo 0x1050003")) << LogDump();

        Info mic = ReadInfo(Ask(MEDIA_MSG_DEVICES_INFO_ID, Words({0x10e0002u, 512})));
        EXPECT_EQ(0u, mic.result);
        // The answer for an id is the single device's object, with deviceId at the top level. The
        // summary by type keeps it inside the deviceInfo array.
        EXPECT_EQ(0x10e0002u, mic.json["deviceId"].AsUInt()) << mic.text;

        Info camera = ReadInfo(Ask(MEDIA_MSG_DEVICES_INFO_ID, Words({0x1010001u, 512})));
        EXPECT_EQ(0u, camera.result);
        EXPECT_EQ(0x1010001u, camera.json["deviceId"].AsUInt()) << camera.text;

        // The first two cases have a known type but no such device; the third, 0x1070001, has a
        // type that is not served at all. Both kinds give the same failure record, as do bad
        // lengths, a missing length word and an 8-byte buffer too small for the text.
        struct Case {
            const char* what;
            std::string payload;
        } cases[] = {
            {"unknown microphone", Words({0x10e0009u, 512})},
            {"unknown speaker", Words({0x10f0009u, 512})},
            {"type not in the map", Words({0x1070001u, 512})},
            {"length 0", Words({0x10e0001u, 0})},
            {"length 8193", Words({0x10e0001u, 8193})},
            {"short payload", Words({0x10e0001u})},
            {"text longer than the buffer", Words({0x10e0001u, 8})},
        };
        for (const Case& c : cases) {
            ExpectFailureRecord(Ask(MEDIA_MSG_DEVICES_INFO_ID, c.payload), c.what);
        }
    });
}

// Builds the fixed 136-byte request: word 0 is the count, words 1 to 32 are the type slots, word
// 33 is the length. ByType({kMic, kScreen}, 2, 8192) fills words 1 and 2 and leaves 3 to 32 zero.
// The count is passed apart from the types so that a case can claim 33 types while giving one.
std::string ByType(std::vector<uint32_t> types, uint32_t count, uint32_t length)
{
    std::vector<uint32_t> words(34, 0);
    words[0] = count;
    // Types past the 32nd are dropped, which keeps them from overwriting the length in word 33.
    for (size_t i = 0; i < types.size() && i < 32; i++) {
        words[1 + i] = types[i];
    }
    words[33] = length;
    return std::string(reinterpret_cast<const char*>(words.data()), words.size() * sizeof(uint32_t));
}

TEST_F(DeviceQueryTest, DevicesInfoByType)
{
    InChild([] {
        // A portless screen drops out; the microphones stay.
        Info both = ReadInfo(Ask(MEDIA_MSG_DEVICE_INFO_TYPE, ByType({kMic, kScreen}, 2, 8192)));
        EXPECT_EQ(0u, both.result) << LogDump();
        EXPECT_EQ(8192u, both.length);
        ASSERT_TRUE(both.json.IsArray()) << both.text;
        // Two types were asked for and one entry comes back, yet the result is 0. A caller has to
        // match entries by deviceType, not by their position in the request.
        ASSERT_EQ(1u, both.json.Size());
        EXPECT_EQ(kMic, both.json[0]["deviceType"].AsUInt());
        ASSERT_EQ(2u, both.json[0]["deviceInfo"].Size());
        EXPECT_EQ(0x10e0002u, both.json[0]["deviceInfo"][1]["deviceId"].AsUInt());
        EXPECT_TRUE(LogHas("get port fail")) << LogDump();

        Info cameras = ReadInfo(Ask(MEDIA_MSG_DEVICE_INFO_TYPE, ByType({kCamera, kSpeaker}, 2, 8192)));
        EXPECT_EQ(0u, cameras.result);
        ASSERT_EQ(2u, cameras.json.Size()) << cameras.text;
        EXPECT_EQ(0x1010002u, cameras.json[0]["deviceInfo"][1]["deviceId"].AsUInt());
        EXPECT_EQ(kSpeaker, cameras.json[1]["deviceType"].AsUInt());

        // Asking for no types succeeds with an empty text, not with an empty JSON array.
        Info none = ReadInfo(Ask(MEDIA_MSG_DEVICE_INFO_TYPE, ByType({}, 0, 16)));
        EXPECT_EQ(0u, none.result);
        EXPECT_EQ(16u, none.length);
        EXPECT_TRUE(none.text.empty());

        // One byte short of the 136-byte request. With the 137-byte case below it pins the size
        // check from both sides.
        std::string shortPayload = ByType({kMic}, 1, 64).substr(0, 135);
        // An unknown type is treated more strictly than a screen without a port: the screen is
        // left out, while kWhiteBoard makes the request fail even though kMic alone would succeed.
        // The length 0x80000000 is negative when read as a signed 32-bit value, and 0x500000 is 5
        // MiB.
        struct Case {
            const char* what;
            std::string payload;
        } cases[] = {
            {"unknown type fails the whole request", ByType({kMic, kWhiteBoard}, 2, 8192)},
            {"count above the 32 slots", ByType({kMic}, 33, 8192)},
            {"length 0", ByType({kMic}, 1, 0)},
            {"negative length", ByType({kMic}, 1, 0x80000000u)},
            {"buffer larger than one answer carries", ByType({kMic}, 1, 0x500000u)},
            {"135-byte payload", shortPayload},
            {"137-byte payload", ByType({kMic}, 1, 64) + "x"},
            {"text longer than the buffer", ByType({kMic}, 1, 20)},
        };
        for (const Case& c : cases) {
            ExpectFailureRecord(Ask(MEDIA_MSG_DEVICE_INFO_TYPE, c.payload), c.what);
        }
    });
}

TEST_F(DeviceQueryTest, AvailableDevices)
{
    InChild([] {
        // The order matters: the server answers types in this order, which is not numeric
        // (0x1180000 stands before 0x1040000, and the screen comes last). The array is filtered
        // below into the expected answer, so it has to match the server's list.
        const uint32_t listed[] = {kCamera, kHdmiIn, kOpsIn, 0x1090000u, 0x1180000u, 0x1040000u, kMic, kSpeaker, kScreen};
        std::vector<uint32_t> present;
        // Which of the listed types exist depends on what is registered, so the expected set is
        // looked up on the task and not fixed here.
        OnTask([&] {
            for (uint32_t type : listed) {
                if (ZOriza::GetMedia(static_cast<int>(type)) != nullptr) {
                    present.push_back(type);
                }
            }
        });
        // Six of the listed types are the ones ModuleRegistersTheCoreMedia requires: camera, HDMI,
        // OPS, microphone, speaker and screen.
        ASSERT_GE(present.size(), 6u);

        Reply number = Ask(MEDIA_MSG_DEVICE_AVAILABLE_NUM, "");
        EXPECT_EQ(Words({static_cast<uint32_t>(present.size())}), number.payload);

        // The request is the maximum number of types. The answer is a count followed by that many
        // slots, so a maximum of 2 gives three words, and a maximum of 0 just the count.
        EXPECT_EQ(Words({2, kCamera, kHdmiIn}), Ask(MEDIA_MSG_DEVICE_GET_AVAILABLE_TYPE, Words({2})).payload);
        EXPECT_EQ(Words({0}), Ask(MEDIA_MSG_DEVICE_GET_AVAILABLE_TYPE, Words({0})).payload);
        // The two high bits are not part of the count.
        EXPECT_EQ(Words({2, kCamera, kHdmiIn}),
                  Ask(MEDIA_MSG_DEVICE_GET_AVAILABLE_TYPE, Words({0x40000002u})).payload);
        // Here the count is huge even without the two high bits: 0x3FFFFFFF * 4 bytes is
        // 0xFFFFFFFC, far over the buffer limit. The refusal is a single zero word, the same
        // answer a maximum of 0 gets.
        EXPECT_EQ(Words({0}), Ask(MEDIA_MSG_DEVICE_GET_AVAILABLE_TYPE, Words({0x3FFFFFFFu})).payload);
        // 8 MiB: within the 10 MiB buffer limit, but more than one answer carries.
        Reply large = Ask(MEDIA_MSG_DEVICE_GET_AVAILABLE_TYPE, Words({0x200000u}));
        EXPECT_TRUE(large.answered);
        EXPECT_EQ(Words({0}), large.payload);
        // The request must be exactly one word; two words or none give the same zero count.
        EXPECT_EQ(Words({0}), Ask(MEDIA_MSG_DEVICE_GET_AVAILABLE_TYPE, Words({2, 2})).payload);
        EXPECT_EQ(Words({0}), Ask(MEDIA_MSG_DEVICE_GET_AVAILABLE_TYPE, "").payload);

        // A larger maximum: the count, the types in list order, zeros after.
        Reply all = Ask(MEDIA_MSG_DEVICE_GET_AVAILABLE_TYPE, Words({12}));
        // The size follows the maximum, not the number found: one count word and 12 slots make 52
        // bytes. The exact size is needed before the zero check on the unused slots means
        // anything.
        ASSERT_EQ(13u * 4u, all.payload.size());
        EXPECT_EQ(present.size(), WordAt(all.payload, 0));
        for (size_t i = 0; i < present.size(); i++) {
            EXPECT_EQ(present[i], WordAt(all.payload, 4 + 4 * i)) << i;
        }
        EXPECT_TRUE(AllZero(all.payload, 4 + 4 * present.size()));
    });
}

TEST_F(DeviceQueryTest, DeviceTypeOfAnId)
{
    InChild([] {
        EXPECT_EQ(Words({kSpeaker}), Ask(MEDIA_MSG_DEVICE_TYPE_ID, Words({0x10f0001u})).payload);
        // Two different negative answers: 0 for a well-formed id whose type is unknown, kFail for
        // a payload that is not exactly one word.
        EXPECT_EQ(Words({0}), Ask(MEDIA_MSG_DEVICE_TYPE_ID, Words({0x1070001u})).payload);
        EXPECT_EQ(Words({kFail}), Ask(MEDIA_MSG_DEVICE_TYPE_ID, Words({0x10f0001u, 0})).payload);
        EXPECT_EQ(Words({kFail}), Ask(MEDIA_MSG_DEVICE_TYPE_ID, "").payload);
    });
}

TEST_F(DeviceQueryTest, DumpHasOneBlockPerManagerInIdOrder)
{
    InChild([] {
        std::string dump;
        OnTask([&] { dump = MediaPrintDevicesInfo(); });
        // The whole block header is matched, including the line breaks and the type in unpadded
        // hex, so a change to the dump's layout shows up here.
        const std::string mic = "\r\n---------------- [DEVICE_MIC] ----------------\r\nDEVICE_MIC: 0x10e0000\r\n";
        const std::string speaker = "\r\n---------------- [DEVICE_SPEAKER] ----------------\r\nDEVICE_SPEAKER: 0x10f0000\r\n";
        size_t micAt = dump.find(mic);
        size_t speakerAt = dump.find(speaker);
        ASSERT_NE(std::string::npos, micAt) << dump;
        ASSERT_NE(std::string::npos, speakerAt) << dump;
        EXPECT_LT(micAt, speakerAt);
        // This also covers a missing camera block: find would return npos, the largest size_t, and
        // the comparison would fail.
        EXPECT_LT(dump.find("[DEVICE_CAMERA]"), micAt);
        // Not registered: no block.
        EXPECT_EQ(std::string::npos, dump.find("[DEVICE_TYPE_C]"));
    });
}

// Calls the printers directly on hand-made blocks, so it needs no server fixture.
TEST(DeviceTable, LogPrinters)
{
    uint32_t word = 0x10e0000u;
    TagMsgBlock block = srvtest::ServerBlock(MEDIA_MSG_DEVICES_INFO, &word, sizeof(word));
    EXPECT_EQ("DeviceType:0x10e0000", MediaCmdDeviceInfoParams(&block));
    EXPECT_EQ("DeviceId:0x10e0000", MediaCmdDeviceInfoByIdParams(&block));
    // The block refers to this variable, so changing it changes what the printer reads, and the
    // expected text becomes 7. The variable has to outlive the block.
    word = 7;
    block.msgId = MEDIA_MSG_DEVICE_GET_AVAILABLE_TYPE;
    EXPECT_EQ("available device num:7", MediaCmdDevAvailableNumParams(&block));
    TagMsgBlock empty = srvtest::ServerBlock(MEDIA_MSG_DEVICES_INFO, nullptr, 0);
    EXPECT_EQ("data is null", MediaCmdDeviceInfoParams(&empty));
    EXPECT_EQ("data is null", MediaCmdDeviceInfoByIdParams(&empty));
    // Too short to hold the word.
    TagMsgBlock shortBlock = srvtest::ServerBlock(MEDIA_MSG_DEVICES_INFO, &word, 2);
    EXPECT_EQ("data is null", MediaCmdDeviceInfoParams(&shortBlock));
}

// ---- capabilities and speaker modes ----

class DeviceCapsTest : public DeviceServerTest {};

// A refusal and a plain "no" are both the word 0. The size check is what catches an answer with no
// data, which WordAt would also read as 0.
uint32_t BusinessCap(const std::string& payload)
{
    Reply reply = Ask(MEDIA_MSG_AUDIO_BUSINESS_CAP, payload);
    EXPECT_EQ(4u, reply.payload.size());
    return WordAt(reply.payload, 0);
}

TEST_F(DeviceCapsTest, AudioBusinessCapabilities)
{
    InChild([] {
        // The microphone supports 0, 1 and 6; the current source is a camera;
        // the second speaker is the plugged submix device.
        const struct {
            // Pairs a business type with the expected answer. Type 3 is answered 1 although the
            // microphone does not list it, and 4, 5 and 0xFFFFFFFF are answered 0.
            uint32_t type;
            uint32_t answer;
        } cases[] = {{0, 1}, {1, 1}, {2, 0}, {3, 1}, {6, 1}, {4, 0}, {5, 0}, {0xFFFFFFFFu, 0}};
        for (const auto& c : cases) {
            EXPECT_EQ(c.answer, BusinessCap(Words({c.type}))) << c.type;
        }
        EXPECT_TRUE(LogHas("businessId = 4 not found ")) << LogDump();

        // An HDMI source: no acoustic baffle, though the microphone could.
        srvtest::DeviceTestSet("source.device", 0x1030001u);
        EXPECT_EQ(0u, BusinessCap(Words({0})));
        srvtest::DeviceTestSet("source.device", 0);
        // Type 0 depends on the source as well as on the microphone. With no current source it is
        // answered 0, and the log line tells this case from the HDMI one above.
        EXPECT_EQ(0u, BusinessCap(Words({0})));
        EXPECT_TRUE(LogHas("get GetCurSourceInfo empty"));
        // A camera source without the microphone's support.
        srvtest::DeviceTestSet("source.device", 0x1010001u);
        srvtest::DeviceTestSet("mic.caps", 0x2);
        // The value 0x2 has bit 1 set and bit 0 clear, which matches the answers: 0 for type 0
        // even with a camera source, and 1 for type 1.
        EXPECT_EQ(0u, BusinessCap(Words({0})));
        EXPECT_EQ(1u, BusinessCap(Words({1})));

        // A malformed payload asks nothing.
        srvtest::LogClear();
        EXPECT_EQ(0u, BusinessCap(Words({1}).substr(0, 2)));
        EXPECT_EQ(0u, BusinessCap(Words({1, 1})));
        EXPECT_EQ(0u, BusinessCap(""));
        // The log was cleared just before these three requests; without that, entries from the
        // valid requests above would make this check fail.
        EXPECT_FALSE(LogHas("device_test mic GetAudioBusinessCap")) << LogDump();
    });
}

TEST_F(DeviceCapsTest, DoviAndOutputCapabilitiesFollowTheCapabilityFile)
{
    InChild([this] {
        // The order is fixed: directory, then file, then MediaCapabilityInit, and only then the
        // queries, which depend on what was loaded.
        std::filesystem::create_directories(tmp.file("cfg/mediacontrol/capability"));
        nuvi::testing::WriteFile(tmp.file("cfg/" MEDIA_CAPABILITY_FILE),
                                 "<caps><is_support_dovi capability=\"1\"/>"
                                 "<output_policy_clone capability=\"1\"/></caps>");
        ASSERT_TRUE(MediaCapabilityInit(0));
        EXPECT_EQ(Words({1}), Ask(MEDIA_MSG_DOVI_CAP, "").payload);
        NuvzOrizaOutputCapabilities caps;
        memset(&caps, 0, sizeof(caps));
        OnTask([&] { MediaGetOutputCapabilities(caps); });
        // The file names one output policy, and just the byte at index 2 is set. The memset above
        // keeps stale stack bytes from passing as an answer.
        const uint8_t expected[5] = {0, 0, 1, 0, 0};
        EXPECT_EQ(0, memcmp(expected, caps.supported, sizeof(expected)));
    });
}

TEST_F(DeviceCapsTest, DoviIsOffWithoutTheCapability)
{
    // No capability file is written here, and the answer is still a normal one-word 0.
    InChild([] { EXPECT_EQ(Words({0}), Ask(MEDIA_MSG_DOVI_CAP, "").payload); });
}

TEST_F(DeviceCapsTest, VideoCapabilityAnswersEightWords)
{
    InChild([] {
        Reply reply = Ask(MEDIA_MSG_VIDEO_CAP, std::string(32, '\0'));
        EXPECT_TRUE(reply.answered) << LogDump();
        EXPECT_EQ(32u, reply.payload.size());
        // Slot 6 is the client's own.
        EXPECT_EQ(0u, WordAt(reply.payload, 24));
    });
}

// One decoded entry of the speaker mode list. In the answer an entry takes 536 bytes: two words,
// four single bytes, 512 bytes of name, then three words (8 + 4 + 512 + 12).
struct ModeEntry {
    uint32_t mode;
    uint32_t port;
    uint8_t flag;
    uint8_t attr[2];
    uint8_t extra;
    std::string name;
    uint32_t cap;
    uint32_t gain[2];
};

// Entries follow the count word, so entry 1 starts at 4 + 536 = 540 and its name at 552. WordAt
// checks its bounds, but the single bytes and the name are read directly, so the caller must first
// assert the full size of 17156 bytes.
ModeEntry ReadMode(const std::string& list, uint32_t index)
{
    const size_t at = 4 + 536 * static_cast<size_t>(index);
    ModeEntry e;
    e.mode = WordAt(list, at);
    e.port = WordAt(list, at + 4);
    e.flag = static_cast<uint8_t>(list[at + 8]);
    e.attr[0] = static_cast<uint8_t>(list[at + 9]);
    e.attr[1] = static_cast<uint8_t>(list[at + 10]);
    e.extra = static_cast<uint8_t>(list[at + 11]);
    // Copies up to the first NUL in the 512-byte name field.
    e.name = std::string(list.c_str() + at + 12);
    e.cap = WordAt(list, at + 524);
    e.gain[0] = WordAt(list, at + 528);
    e.gain[1] = WordAt(list, at + 532);
    return e;
}

TEST_F(DeviceCapsTest, SpeakerModeListCopiesTheModesFieldByField)
{
    InChild([] {
        Reply reply = Ask(MEDIA_MSG_GET_SPEAKER_MODE, "");
        // 4 + 32 * 536 = 17156: the answer has room for 32 entries however many are in use.
        ASSERT_EQ(17156u, reply.payload.size()) << LogDump();
        EXPECT_EQ(3u, WordAt(reply.payload, 0));
        // An entry past the first is read so that a wrong entry size shows up. The module numbers
        // modes from 1 but names them from 0, so entry 1 has mode 2 and the name "mode 1".
        ModeEntry second = ReadMode(reply.payload, 1);
        EXPECT_EQ(2u, second.mode);
        EXPECT_EQ(0x11u, second.port);
        EXPECT_EQ(1u, second.flag);
        EXPECT_EQ(0x03u, second.attr[0]); // 0x0103, low byte first
        EXPECT_EQ(0x01u, second.attr[1]);
        EXPECT_EQ(0x31u, second.extra);
        EXPECT_EQ("mode 1", second.name);
        EXPECT_EQ(101u, second.cap);
        EXPECT_EQ(201u, second.gain[0]);
        EXPECT_EQ(301u, second.gain[1]);
        EXPECT_EQ("mode 2", ReadMode(reply.payload, 2).name);
        // The unused entries begin at byte 4 + 3 * 536 = 1612.
        EXPECT_TRUE(AllZero(reply.payload, 4 + 3 * 536)) << "entries 3..31";
    });
}

TEST_F(DeviceCapsTest, SpeakerModeListFailures)
{
    InChild([] {
        // More modes than the list holds: the first 32, and a count of 32.
        srvtest::DeviceTestSet("spk.modes", 40);
        Reply many = Ask(MEDIA_MSG_GET_SPEAKER_MODE, "");
        ASSERT_EQ(17156u, many.payload.size());
        EXPECT_EQ(32u, WordAt(many.payload, 0));
        // The last entry that fits, index 31, carries mode 32, so the list is cut at the end and
        // keeps its order.
        EXPECT_EQ(32u, ReadMode(many.payload, 31).mode);

        // A name that does not fit, a refused list: an answer without data.
        srvtest::DeviceTestSet("spk.modes", 3);
        srvtest::DeviceTestSet("spk.modes.long", 2);
        Reply longName = Ask(MEDIA_MSG_GET_SPEAKER_MODE, "");
        EXPECT_TRUE(longName.answered);
        // One name that is too long drops the whole list; no partial list is sent.
        EXPECT_TRUE(longName.payload.empty());
        EXPECT_TRUE(LogHas("strcpy out put name failed")) << LogDump();

        // Module settings last from one request to the next. The long name is switched off so that
        // the next failure can come only from the refused list.
        srvtest::DeviceTestSet("spk.modes.long", 0);
        srvtest::DeviceTestSet("spk.modes.fail", 5);
        Reply refused = Ask(MEDIA_MSG_GET_SPEAKER_MODE, "");
        EXPECT_TRUE(refused.answered);
        EXPECT_TRUE(refused.payload.empty());
        EXPECT_TRUE(LogHas("get speaker mode list failed[5]!")) << LogDump();
    });
}

TEST_F(DeviceCapsTest, SetSpeakerModeTakesTheHeaderWords)
{
    InChild([] {
        TagMsgBlock block = srvtest::ServerBlock(MEDIA_MSG_SET_SPEAKER_MODE, nullptr, 0);
        // This message has no payload; its two arguments travel in the header, one in option and
        // one in the first four bytes of reserved. The log line "2 5" shows both arriving, in that
        // order.
        block.option = 2;
        const uint32_t mode = 5;
        memcpy(block.reserved, &mode, sizeof(mode));
        // The send is asynchronous and brings no answer back, so the log is the only sign that the
        // call was made, and the test has to wait for it.
        ASSERT_EQ(static_cast<uint32_t>(OS_MSG_OK), OsMsgAsynSend(&block));
        EXPECT_TRUE(srvtest::WaitLog("device_test speaker SetSpeakeOutputMode 2 5")) << LogDump();

        srvtest::DeviceTestSet("spk.mode.fail", 7);
        // The same block is sent again. The device's error code 7 is seen only in the log, since
        // the sender still gets OS_MSG_OK.
        ASSERT_EQ(static_cast<uint32_t>(OS_MSG_OK), OsMsgAsynSend(&block));
        EXPECT_TRUE(srvtest::WaitLog("set mode failed:7")) << LogDump();
    });
}

// The client library reads what the server answers.
TEST_F(DeviceCapsTest, ClientCallsReadTheAnswers)
{
    InChild([] {
        srvtest::ClientLibrary client;
        auto info = client.Get<u32(u32, char*, u32)>("NuvzOrizaGetDevicesInfo");
        auto types = client.Get<u32(u32, u32*)>("NuvzOrizaGetAvailableDeviceType");
        auto typeOf = client.Get<NuvzOrizaDeviceType(u32)>("NuvzOrizaDeviceIdType");
        auto modes = client.Get<u32(NuvzOrizaSpeakerModeInfoList*)>("NuvzOrizaGetSpeakerModeList");
        auto business = client.Get<bool(u32)>("NuvzOrizaGetAudioBusinessIsSupported");
        // A symbol that could not be found would be a null function pointer, so the test stops
        // here before calling one.
        ASSERT_TRUE(info && types && typeOf && modes && business) << dlerror();

        // Filled with 'x' so that the terminating NUL has to come from the answer and not from a
        // zeroed buffer.
        std::vector<char> text(8192, 'x');
        EXPECT_EQ(0u, info(kMic, text.data(), 8192));
        EXPECT_NE(std::string::npos, std::string(text.data()).find("\"MIC\""));
        // One more than the accepted length, and one more than the buffer holds; the call must
        // fail and not write that much.
        EXPECT_EQ(kFail, info(kMic, text.data(), 8193));

        // Two slots, matching the maximum of 2 passed in the next call.
        u32 found[2] = {0, 0};
        EXPECT_EQ(2u, types(2, found));
        EXPECT_EQ(kCamera, found[0]);
        EXPECT_EQ(kHdmiIn, found[1]);
        EXPECT_EQ(kSpeaker, typeOf(0x10f0001u));

        NuvzOrizaSpeakerModeInfoList list;
        memset(&list, 0, sizeof(list));
        EXPECT_EQ(0u, modes(&list));
        EXPECT_EQ(3u, list.count);
        EXPECT_TRUE(business(6));
        EXPECT_FALSE(business(2));
    });
}

} // namespace
