// Stream parameters, stream commands, crypto, source switching and the
// device parameter setters, through the server task against the stream test
// module, whose controls log every call they get as "stream_test ...".
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <string>
#include <vector>

#include "media_json.h"
#include "media_server_test_support.h"
#include "media_stream.h"

namespace {

// The data root's media folder, made when missing (as a real path).
std::string MediaDir()
{
    // NUVI_DATA_ROOT has to be set before this runs, since a std::string cannot be built from a
    // null getenv result. The folder is created first because canonical fails on a path that does
    // not exist. The resolved form matters: the tests look for this exact string in the log, so a
    // symbolic link in the data root would otherwise make the comparison fail.
    std::string dir = std::string(getenv("NUVI_DATA_ROOT")) + "/media";
    std::filesystem::create_directories(dir);
    return std::filesystem::canonical(dir).string();
}

// A picture in the media folder.
std::string MediaPic(const char* name)
{
    // The file really exists after this call, which the picture path check of the virtual input
    // needs, but its content is just the word "picture". Calling it twice with one name rewrites
    // the same file and gives the same path, so a table row can use it both in the request text
    // and in the expected log line.
    std::string path = MediaDir() + "/" + name;
    nuvi::testing::WriteFile(path, "picture");
    return path;
}

using srvtest::LogDump;
using srvtest::LogHas;
using srvtest::OnTask;
using srvtest::Reply;
using srvtest::SendAsync;
using srvtest::SendSync;
using srvtest::WaitLog;

// The failure answer expected of the server calls in these tests. It differs from the 0xDEADBEEF
// that AnswerOf gives for a missing answer, so a refused request and an unanswered one cannot be
// mixed up.
const uint32_t kAllOnes = 0xFFFFFFFFu;
// JsonOfSize counts characters without the NUL, so JsonOfSize(kMaxText - 1) is the longest text
// taken (10239 + 1 = 10240), and JsonOfSize(kMaxText) is one byte over, which the handlers log as
// 10241.
const uint32_t kMaxText = 10240; // NUL included

// Stream types of the test module's groups.
const uint32_t kVideoEnc = 0x4010000;
const uint32_t kVideoDec = 0x4020000;
const uint32_t kPresentationEnc = 0x4030000;
const uint32_t kAudEnc = 0x4070000;
const uint32_t kAudDec = 0x4080000;
const uint32_t kMouseEncStream = 0x40b0000;
const uint32_t kMouseDecStream = 0x40d0000;

// Media types.
const uint32_t kCamera = 0x1010000;
const uint32_t kAiOut = 0x1020000;
const uint32_t kScreen = 0x1050000;
const uint32_t kWhiteBoard = 0x1070000;
const uint32_t kVideoSource = 0x10b0000;
const uint32_t kPresentSource = 0x10c0000;
const uint32_t kThirdIn = 0x10d0000;
const uint32_t kEptz = 0x1110000;
const uint32_t kVirtualIn = 0x1130000;
const uint32_t kTransfer = 0x1140000;
const uint32_t kScreenIn = 0x1170000;
const uint32_t kCamOut = 0x11a0000;
const uint32_t kAudioEncoder = 0x2000000;
const uint32_t kAudioDecoder = 0x2010000;
const uint32_t kEncoder = 0x2020000;
const uint32_t kDecoder = 0x2030000;
const uint32_t kMouseDecoder = 0x2040000;
const uint32_t kMouseEncoder = 0x2050000;
const uint32_t kAudioOther = 0x2060000;
const uint32_t kRtp = 0x3000000;

// Matches the way the server and the test module print ids: lower case, 0x in front and no leading
// zeros. Zero is the exception, as %#x prints it as a plain "0". The longest result is 0x plus
// eight digits and the NUL, 11 of the 16 bytes.
std::string Hex(uint32_t value)
{
    char text[16];
    snprintf(text, sizeof(text), "%#x", value);
    return text;
}

// Packs the words in the machine's own byte order with no gaps, as they lie in a request.
// Words({enc, 0}) is therefore eight bytes, and appending text to the result puts it directly
// behind the last word.
std::string Words(std::initializer_list<uint32_t> words)
{
    std::string bytes;
    for (uint32_t w : words) {
        bytes.append(reinterpret_cast<const char*>(&w), sizeof(w));
    }
    return bytes;
}

// An empty payload is sent as a null pointer with length 0, not as a pointer to an empty buffer,
// so the "no payload" rows reach the null check of a handler.
Reply Send(uint32_t id, const std::string& payload)
{
    return SendSync(id, payload.empty() ? nullptr : payload.data(), static_cast<uint32_t>(payload.size()));
}

// The one answer word of a synchronous request, 0xDEADBEEF when there was none.
uint32_t AnswerOf(const Reply& reply)
{
    // The marker also stays in place when an answer came back that is not exactly four bytes long,
    // so a reply of the wrong shape fails a comparison with 0 as well as one with kAllOnes.
    uint32_t value = 0xDEADBEEFu;
    if (reply.answered && reply.payload.size() == 4) {
        memcpy(&value, reply.payload.data(), 4);
    }
    return value;
}

uint32_t Ask(uint32_t id, const std::string& payload) { return AnswerOf(Send(id, payload)); }

// The id of a created stream, 0 when creation failed.
uint32_t CreateFrom(uint32_t msg, std::initializer_list<uint32_t> words)
{
    // The answer holds two words, the status and then the stream id. The status is preset to all
    // ones so that a missing answer, or one that is not eight bytes long, counts as a failed
    // creation. A function that returns a value cannot use ASSERT, so the failure is recorded here
    // and the caller has to stop on the 0.
    Reply reply = Send(msg, Words(words));
    uint32_t answer[2] = {kAllOnes, 0};
    if (reply.payload.size() == 8) {
        memcpy(answer, reply.payload.data(), 8);
    }
    EXPECT_EQ(0u, answer[0]) << LogDump();
    return answer[0] == 0 ? answer[1] : 0;
}

uint32_t Create(uint32_t streamType) { return CreateFrom(MEDIA_MSG_CREATE_STREAM, {streamType}); }
// A stream whose first control is a control of sourceType.
uint32_t CreateOn(uint32_t sourceType, uint32_t streamType)
{
    return CreateFrom(MEDIA_MSG_CREATE_STREAM_FROM_SRC, {sourceType, streamType});
}

// Creation reports failure as id 0 and lets the test run on. Wrapping this in ASSERT_TRUE ends the
// test body before a 0 is used as a stream id, which would bury the real cause under later
// failures.
bool AllMade(std::initializer_list<uint32_t> ids)
{
    for (uint32_t id : ids) {
        if (id == 0) {
            return false;
        }
    }
    return true;
}

// Besides reading the state, this serves as a fence: the request is synchronous, so its answer
// shows that the asynchronous requests queued before it were handled. For that use the id may be 0
// and the answer is ignored.
uint32_t State(uint32_t streamId) { return Ask(MEDIA_MSG_STREAM_GET_STATE, Words({streamId})); }

void Start(uint32_t streamId)
{
    // The start request is asynchronous and its acceptance says nothing about the stream, so the
    // state is polled until it is RUNNING. A failed ASSERT here leaves just this helper; the
    // calling test carries on with a stream that may not run.
    ASSERT_EQ(OS_MSG_OK, SendAsync(MEDIA_MSG_STREAM_START, &streamId, sizeof(streamId)));
    ASSERT_TRUE(nuvi::testing::WaitFor([&] { return State(streamId) == ZOrizaStream::RUNNING; }));
}

// A STREAM_SET_PARAM or STREAM_CONTROL payload: the head words, the text
// length (NUL included) and the text.
std::string TextPayload(std::initializer_list<uint32_t> head, const std::string& text)
{
    // For example, a head of two words and the text "{}" give 8 + 4 + 3 = 15 bytes with a length
    // word of 3. The length is always the true one; tests that need a wrong length alter the
    // finished bytes or build them with Words.
    std::string bytes = Words(head);
    uint32_t n = static_cast<uint32_t>(text.size() + 1);
    bytes.append(reinterpret_cast<const char*>(&n), 4);
    bytes.append(text.c_str(), text.size() + 1);
    return bytes;
}

// STREAM_SET_PARAM is asynchronous: a synchronous request behind it comes
// back only after it was handled.
void SetParamAsync(const std::string& payload)
{
    ASSERT_EQ(OS_MSG_OK, SendAsync(MEDIA_MSG_STREAM_SET_PARAM, payload.data(), static_cast<uint32_t>(payload.size())));
    (void)State(0);
}

uint32_t Control(uint32_t streamId, const std::string& text)
{
    return Ask(MEDIA_MSG_STREAM_CONTROL, TextPayload({streamId}, text));
}

// The STREAM_SET_PARAMETERS payload as the client sends it: the stream id,
// the text with its NUL and eight zero bytes.
uint32_t SetParameters(uint32_t streamId, const std::string& text)
{
    // The nine zero bytes are the text's NUL and the eight of padding, so "{}" makes 4 + 2 + 9 =
    // 15 bytes. Unlike TextPayload there is no length word: the server has to find the end of the
    // text by its NUL.
    std::string bytes = Words({streamId}) + text + std::string(9, '\0');
    return Ask(MEDIA_MSG_STREAM_SET_PARAMETERS, bytes);
}

// Calls the setter directly on the server task, past the payload checks of the STREAM_SET_PARAM
// request, and gets back the result which that request does not answer. The lambda writes ret by
// reference, so OnTask must have finished it before this function returns; the marker stays if it
// was not run.
uint32_t SetParamOnTask(uint32_t streamId, uint32_t mediaType, const std::string& text)
{
    uint32_t ret = 0xDEADBEEFu;
    OnTask([&] { ret = MediaStreamSetParam(streamId, static_cast<int>(mediaType), text.c_str()); });
    return ret;
}

// A valid JSON object text of exactly size bytes.
std::string JsonOfSize(size_t size)
{
    // The frame {"pad":""} is ten characters long, and position 8 lies between the two quotes of
    // the value. For 10240 bytes, 10230 letters are inserted there. A size below 10 must not be
    // asked for, because the unsigned subtraction would wrap to a huge count.
    std::string text = "{\"pad\":\"\"}";
    text.insert(8, size - text.size(), 'x');
    return text;
}

class StreamParamTest : public srvtest::StreamServerTest {};

// ---- names and the history flag ----

TEST(DeviceTypeNames, NamesFromTheTableAndUnknownOtherwise)
{
    // The names are compared letter for letter, so respelling one in the table breaks this test.
    // 0x1010001 is the camera type plus one and still unknown, which shows that the whole value is
    // looked up and not just its upper bits.
    struct Case {
        int type;
        const char* name;
    } cases[] = {
        {0, "DEVICE_INVAILD"},          {0x1010000, "DEVICE_CAMERA"},     {0x1070000, "DEVICE_WB"},
        {0x1080000, "DEVICE_AI_IN"},    {0x10d0000, "DEVICE_3RD_IN"},     {0x1110000, "DEVICE_ETPZ"},
        {0x1120000, "DEVICE_WIRLESS_IN"}, {0x1180000, "DEVICE_USB_IN"},   {0x1190000, "UNKNOWN_DEVICE_TYPE"},
        {0x11a0000, "UNKNOWN_DEVICE_TYPE"}, {0x1010001, "UNKNOWN_DEVICE_TYPE"}, {0x1830000, "UNKNOWN_DEVICE_TYPE"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.name, PrintfDeviceType(c.type)) << Hex(static_cast<uint32_t>(c.type));
    }
}

TEST(StreamSetParamHistory, OnlyTheCursorBackgroundIsLeftOut)
{
    EXPECT_FALSE(MediaStreamIsRecordSetParam(static_cast<int>(kMouseDecoder)));
    EXPECT_TRUE(MediaStreamIsRecordSetParam(static_cast<int>(kRtp)));
    EXPECT_TRUE(MediaStreamIsRecordSetParam(static_cast<int>(kMouseEncoder)));

    // The decision for a request rests on the media type in its second word. A request too short
    // to hold that word, whether empty or with a stream id alone, is still recorded: being left
    // out needs a readable cursor background type.
    struct Case {
        const char* name;
        std::string payload;
        bool record;
    } cases[] = {
        {"cursor background", TextPayload({1, kMouseDecoder}, "{}"), false},
        {"rtp", TextPayload({1, kRtp}, "{}"), true},
        {"no payload", "", true},
        {"stream id only", Words({1}), true},
    };
    for (const Case& c : cases) {
        // An empty payload is passed as a null pointer here too, so the check has to cope with a
        // request block that carries no data at all.
        TagMsgBlock block = srvtest::ServerBlock(MEDIA_MSG_STREAM_SET_PARAM,
                                                 c.payload.empty() ? nullptr : c.payload.data(),
                                                 static_cast<uint32_t>(c.payload.size()));
        EXPECT_EQ(c.record, MediaCmdIsRecordStreamSetParam(block)) << c.name;
    }
}

// ---- the setter table ----

TEST_F(StreamParamTest, SetParamRoutesEachMediaTypeToItsSetter)
{
    InChild([] {
        // Some setters need a particular control in the stream. The first six streams get theirs
        // from the stream type; the six made with CreateOn name their source, because a
        // whiteboard, application, virtual input, audio input, camera or screen input control has
        // to be there to be found.
        uint32_t enc = Create(kVideoEnc);
        uint32_t dec = Create(kVideoDec);
        uint32_t audEnc = Create(kAudEnc);
        uint32_t audDec = Create(kAudDec);
        uint32_t mouseEnc = Create(kMouseEncStream);
        uint32_t mouseDec = Create(kMouseDecStream);
        uint32_t board = CreateOn(kWhiteBoard, kPresentationEnc);
        uint32_t app = CreateOn(kThirdIn, kPresentationEnc);
        uint32_t virtualIn = CreateOn(kVirtualIn, kVideoEnc);
        uint32_t ai = CreateOn(kAiOut, kAudEnc);
        uint32_t camera = CreateOn(kCamera, kVideoEnc);
        uint32_t screenIn = CreateOn(kScreenIn, kVideoEnc);
        ASSERT_TRUE(
            AllMade({enc, dec, audEnc, audDec, mouseEnc, mouseDec, board, app, virtualIn, ai, camera, screenIn}));

        // The reached text is written without the "stream_test " in front, which the loop adds. An
        // empty one means that no module call is expected and skips that check.
        struct Case {
            uint32_t stream;
            uint32_t type;
            std::string text;
            uint32_t result;
            std::string reached; // what the module logs
        } cases[] = {
            {enc, kEncoder, "{\"bitRate\":100}", 0, "codec update 0x2020000 stream " + Hex(enc)},
            {dec, kDecoder, "{\"payload\":106}", 0, "codec update 0x2030000 stream " + Hex(dec)},
            {audEnc, kAudioEncoder, "{\"codecType\":\"OPUS\"}", 0, "audio update " + Hex(audEnc)},
            {audDec, kAudioDecoder, "{\"codecType\":\"G711\"}", 0, "audio update " + Hex(audDec)},
            {mouseEnc, kMouseEncoder, "{\"shape\":1}", 0, "mouse update " + Hex(mouseEnc)},
            {mouseDec, kMouseDecoder, "{\"background\":2}", 0,
             "set parameters " + Hex(mouseDec) + " {\"background\":2}"},
            {enc, kRtp, "{\"payload\":97}", 0, "rtp update " + Hex(enc)},
            {enc, kEptz, "{\"zoom\":3}", 0, "set parameters " + Hex(enc) + " {\"zoom\":3}"},
            {enc, kTransfer, "{\"queue\":4}", 0, "set parameters " + Hex(enc) + " {\"queue\":4}"},
            {enc, kPresentSource, "{\"present\":5}", 0, "set parameters " + Hex(enc) + " {\"present\":5}"},
            {board, kWhiteBoard, "{\"pen\":6}", 0, "whiteboard param {\"pen\":6}"},
            {app, kThirdIn, "{\"task\":7}", 0, "app param {\"task\":7}"},
            {virtualIn, kVirtualIn, "{\"picPath\":\"" + MediaPic("p8.png") + "\"}", 0,
             "virtual image 9 " + MediaPic("p8.png")},
            {ai, kAiOut, "{\"queueId\":9}", 0, "ai queue 0x9"},
            {screenIn, kScreenIn, "{\"screenId\":1}", 0, "screen in source 1"},
            {camera, kCamera, "{\"queueId\":10}", 0, "capture queue 10"},
            // No module registers the further audio type: its control is never found.
            {audEnc, kAudioOther, "{\"codecType\":\"X\"}", kAllOnes, ""},
            // A raw record that the stream refuses.
            {mouseDec, kMouseDecoder, "{\"refuse\":1}", kAllOnes,
             "set parameters " + Hex(mouseDec) + " {\"refuse\":1}"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(Hex(c.type) + " " + c.text);
            // Several rows log similar lines, so the log is emptied before each row; otherwise a
            // line left by an earlier row could satisfy the check of a later one.
            srvtest::LogClear();
            EXPECT_EQ(c.result, SetParamOnTask(c.stream, c.type, c.text)) << LogDump();
            if (!c.reached.empty()) {
                EXPECT_TRUE(LogHas("stream_test " + c.reached)) << LogDump();
            }
            if (c.result != 0) {
                // A failure can come from two places: the setter was found and returned an error,
                // or the stream was not found and no setter ran. Either line is accepted for a
                // failing row.
                EXPECT_TRUE(LogHas("set param func run failed:0xffffffff!") ||
                            LogHas("get inst failed! inst is null")) << LogDump();
            }
        }
        // The log is cleared at the start of a row and not at its end, so it still holds the lines
        // of the last row. That row is the refused cursor background, whose setter ran and failed.
        // A row added behind it changes what this line checks.
        EXPECT_TRUE(LogHas("set param func run failed:0xffffffff!"));

        srvtest::LogClear();
        // Repeats the call for the unregistered audio type on its own, because the loop looked for
        // the general failure line and this one looks for the line of the audio setter itself.
        EXPECT_EQ(kAllOnes, SetParamOnTask(audEnc, kAudioOther, "{}"));
        EXPECT_TRUE(LogHas("stream audio set param failed:")) << LogDump();
    });
}

TEST_F(StreamParamTest, SetParamRefusesUnknownTypesStreamsAndMissingText)
{
    InChild([] {
        uint32_t enc = Create(kVideoEnc);
        ASSERT_NE(0u, enc);
        // A device type with no setter, the stream's own screen among them.
        for (uint32_t type : {kScreen, kCamOut, kVideoSource, 0x2070000u, 0x2020001u, 0u}) {
            // The type has to match an entry exactly: 0x2020001 is the encoder type plus one and
            // finds nothing. The absent "stream_test" line shows that the refusal comes before the
            // stream's controls are touched. For type 0 the expected text is "devType:0!", since
            // Hex gives no 0x for zero.
            srvtest::LogClear();
            EXPECT_EQ(kAllOnes, SetParamOnTask(enc, type, "{}"));
            EXPECT_TRUE(LogHas("cannot find devType:" + Hex(type) + "!")) << LogDump();
            EXPECT_FALSE(LogHas("stream_test")) << LogDump();
        }
        srvtest::LogClear();
        // Here enc is the one stream this test made, so enc + 1 stands for an id without a stream.
        // The type is one that has a setter, which leaves the missing stream as the reason for the
        // refusal.
        EXPECT_EQ(kAllOnes, SetParamOnTask(enc + 1, kRtp, "{}"));
        EXPECT_TRUE(LogHas("get inst failed! inst is null, streamId " + Hex(enc + 1) + " devType 0x3000000"))
            << LogDump();

        // SetParamOnTask takes a std::string and cannot pass a null text, so the call is made
        // directly. The result starts at 0, so the all ones must come from the call.
        uint32_t ret = 0;
        OnTask([&] { ret = MediaStreamSetParam(enc, static_cast<int>(kRtp), nullptr); });
        EXPECT_EQ(kAllOnes, ret);
        EXPECT_TRUE(LogHas("check failed, cause paramData is null!"));
    });
}

// ---- the STREAM_SET_PARAM request ----

TEST_F(StreamParamTest, SetParamRequestChecksItsPayload)
{
    InChild([] {
        uint32_t mouseDec = Create(kMouseDecStream);
        ASSERT_NE(0u, mouseDec);
        // The good request has the stream id at byte 0, the media type at 4, the text length at 8
        // and the text from 12. {"bg":1} has 8 characters, so the length word is 9 and the whole
        // request is 21 bytes. The bad requests below each spoil one part of this form.
        std::string good = TextPayload({mouseDec, kMouseDecoder}, "{\"bg\":1}");
        // The NUL is overwritten and not removed, so the length word still agrees with the size of
        // the request and the refusal has to come from the check of the text's end.
        std::string noNul = good;
        noNul.back() = '}';
        std::string longer = good + "x";
        std::string lenLies = good;
        // Byte 8 is the low byte of the length word on a little-endian machine, so this raises the
        // announced length from 9 to 10 while the request stays 21 bytes long.
        lenLies[8] = static_cast<char>(lenLies[8] + 1);
        // The length word says 0 and no text follows, so the 12 bytes are consistent in
        // themselves. The request passes the length comparison and is refused for its empty text.
        std::string zero = Words({mouseDec, kMouseDecoder, 0});
        // The request is 14 bytes long and announces 4294967288 bytes of text. Added to the 12
        // bytes of the head in 32 bits, that wraps around to 4, so a handler that compares such a
        // sum with the real size could take the length for a small one.
        std::string huge = Words({mouseDec, kMouseDecoder, 0xFFFFFFF8u}) + "{}";
        std::string tooLong = TextPayload({mouseDec, kMouseDecoder}, JsonOfSize(kMaxText));

        struct Case {
            const char* name;
            std::string payload;
            std::string log;
        } cases[] = {
            {"no payload", "", "msg data is nullptr or dataLen[0] error"},
            {"head cut", Words({mouseDec, kMouseDecoder}), "msg data is nullptr or dataLen[8] error"},
            {"byte after the text", longer, "msg dataLen[" + std::to_string(longer.size()) + "] error!"},
            {"length word too big", lenLies, "msg dataLen[" + std::to_string(lenLies.size()) + "] error!"},
            {"length word wraps", huge, "msg dataLen[14] error! realLen[4294967288]"},
            {"empty text", zero, "payload paramData error, dataLen[0] error"},
            {"no NUL", noNul, "payload paramData error"},
            {"over 10240 bytes", tooLong, "payload paramData error, dataLen[10241] error"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            srvtest::LogClear();
            // SetParamAsync passes the data pointer of a string, which is not null even for an
            // empty one. This row sends a real null pointer instead and then uses the same state
            // request as a fence before the log is read.
            if (c.payload.empty()) {
                ASSERT_EQ(OS_MSG_OK, SendAsync(MEDIA_MSG_STREAM_SET_PARAM, nullptr, 0));
                (void)State(0);
            } else {
                SetParamAsync(c.payload);
            }
            EXPECT_TRUE(LogHas(c.log)) << LogDump();
            EXPECT_FALSE(LogHas("stream_test set parameters")) << LogDump();
        }

        // Exactly 10240 bytes with the NUL are taken, and so is a small text.
        for (const std::string& payload : {TextPayload({mouseDec, kMouseDecoder}, JsonOfSize(kMaxText - 1)), good}) {
            srvtest::LogClear();
            SetParamAsync(payload);
            EXPECT_TRUE(LogHas("stream_test set parameters " + Hex(mouseDec))) << LogDump();
        }
        // An asynchronous request: even a synchronous sender gets no answer.
        Reply reply = SendSync(MEDIA_MSG_STREAM_SET_PARAM, good.data(), static_cast<uint32_t>(good.size()), 300);
        EXPECT_FALSE(reply.answered);
    });
}

// ---- STREAM_CONTROL and the command table ----

TEST_F(StreamParamTest, ControlRequestChecksItsPayloadAndCommand)
{
    InChild([] {
        uint32_t enc = Create(kVideoEnc);
        ASSERT_NE(0u, enc);
        // The stream has to run, because forceIframe on a stream that is merely created fails with
        // the same all ones. With a running stream, the refusals below can be put down to the
        // payload or the command.
        Start(enc);
        std::string good = TextPayload({enc}, "{\"cmd\":\"forceIframe\"}");
        std::string longer = good + "x";
        // Drops the NUL but keeps the length word that counts it, so the request is one byte
        // shorter than it claims. The noNul request below has the right size and the wrong last
        // byte instead.
        std::string shorter = good.substr(0, good.size() - 1);
        std::string noNul = good;
        noNul.back() = ' ';
        // The rows go through the checks from the outside in: size of the request, length word,
        // text, JSON, the cmd member and at last the stream. In the wrapping row, 0xFFFFFFFC plus
        // the 8 bytes of the head gives 4 in 32 bits, while the request is 10 bytes long.
        struct Case {
            const char* name;
            std::string payload;
            std::string log;
        } cases[] = {
            {"no payload", "", "msg data is nullptr or dataLen[0] error!"},
            {"id only", Words({enc}), "msg data is nullptr or dataLen[4] error!"},
            {"byte after the text", longer, "msg dataLen[" + std::to_string(longer.size()) + "] error!"},
            {"text cut", shorter, "msg dataLen[" + std::to_string(shorter.size()) + "] error!"},
            {"wrapping length", Words({enc, 0xFFFFFFFCu}) + "{}", "msg dataLen[10] error!"},
            {"empty text", Words({enc, 0}), "payload ctrData error, dataLen[0]!"},
            {"no NUL", noNul, "payload ctrData error"},
            {"over 10240 bytes", TextPayload({enc}, JsonOfSize(kMaxText)), "payload ctrData error, dataLen[10241]!"},
            {"not JSON", TextPayload({enc}, "{\"cmd\":"), "GetJsonValue failed"},
            {"no cmd", TextPayload({enc}, "{\"command\":\"forceIframe\"}"), "No cmd!"},
            {"unknown stream", TextPayload({enc + 1}, "{\"cmd\":\"forceIframe\"}"),
             "get stream error streamId[" + Hex(enc + 1) + "]"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            srvtest::LogClear();
            EXPECT_EQ(kAllOnes, Ask(MEDIA_MSG_STREAM_CONTROL, c.payload));
            EXPECT_TRUE(LogHas(c.log)) << LogDump();
            EXPECT_FALSE(LogHas("stream_test codec key frame")) << LogDump();
        }

        // Names are compared case-sensitively; an unknown name fails silently.
        for (const char* name : {"ForceIframe", "forceiframe", "FORCEIFRAME", "forceIframe ", "setdefaultimage", ""}) {
            // The stream exists and runs and the text is valid JSON, so the name alone decides.
            // The name with a blank at its end shows that the whole text has to match and not just
            // its beginning.
            SCOPED_TRACE(name);
            srvtest::LogClear();
            EXPECT_EQ(kAllOnes, Control(enc, std::string("{\"cmd\":\"") + name + "\"}"));
            EXPECT_FALSE(LogHas("stream_test")) << LogDump();
            EXPECT_FALSE(LogHas("get stream error")) << LogDump();
        }
        EXPECT_EQ(kAllOnes, Control(enc, "{\"cmd\":7}")); // not a text: no name matches

        // Sent last on the same stream, to show that it still takes the command: the refusals
        // above were caused by their requests and left the stream usable.
        srvtest::LogClear();
        EXPECT_EQ(0u, Ask(MEDIA_MSG_STREAM_CONTROL, good));
        EXPECT_TRUE(LogHas("stream_test codec key frame " + Hex(enc))) << LogDump();
    });
}

TEST_F(StreamParamTest, ForceIframeNeedsARunningOrSuspendedEncoderStream)
{
    InChild([] {
        uint32_t enc = Create(kVideoEnc);
        uint32_t dec = Create(kVideoDec);
        ASSERT_TRUE(AllMade({enc, dec}));
        const std::string cmd = "{\"cmd\":\"forceIframe\"}";

        // A new stream is READY, neither running nor suspended, so the command must be turned down
        // before it reaches the encoder control. The missing module line checks exactly that.
        EXPECT_EQ(static_cast<uint32_t>(ZOrizaStream::READY), State(enc));
        EXPECT_EQ(kAllOnes, Control(enc, cmd));
        EXPECT_TRUE(LogHas("stream is not running or suspend"));
        EXPECT_FALSE(LogHas("stream_test codec key frame"));

        Start(enc);
        srvtest::LogClear();
        EXPECT_EQ(0u, Control(enc, cmd));
        EXPECT_TRUE(LogHas("stream_test codec key frame " + Hex(enc))) << LogDump();

        // The module's key-frame request fails; the answer is 0 all the same.
        ASSERT_EQ(0u, Ask(MEDIA_MSG_SUSPEND_STREAM, Words({enc})));
        ASSERT_EQ(static_cast<uint32_t>(ZOrizaStream::SUSPEND), State(enc));
        srvtest::LogClear();
        EXPECT_EQ(0u, Control(enc, cmd));
        EXPECT_TRUE(LogHas("stream_test codec key frame " + Hex(enc))) << LogDump();

        // The decoder stream is started first so that its state is no reason to refuse. What
        // remains is that it has no video encoder control, which is the line expected below.
        Start(dec);
        srvtest::LogClear();
        EXPECT_EQ(kAllOnes, Control(dec, cmd));
        EXPECT_TRUE(LogHas("get video encoder control failed!")) << LogDump();
    });
}

TEST_F(StreamParamTest, MediaPictureModeReadsTopLevelStateOnARunningDecoder)
{
    InChild([] {
        uint32_t dec = Create(kVideoDec);
        ASSERT_NE(0u, dec);
        srvtest::LogClear();
        EXPECT_EQ(kAllOnes, Control(dec, "{\"cmd\":\"setMediaPictureMode\",\"state\":1}"));
        EXPECT_TRUE(LogHas("stream is not running")) << LogDump();
        Start(dec);

        // The state is read beside cmd and not inside param, the reverse of flowControlReq. A
        // value of 2 reaches the control as mode 0: it is neither refused nor passed on as 2.
        struct Case {
            std::string text;
            uint32_t result;
            const char* log;
        } cases[] = {
            {"{\"cmd\":\"setMediaPictureMode\",\"state\":1}", 0, "stream_test codec picture mode 1"},
            {"{\"cmd\":\"setMediaPictureMode\",\"state\":0}", 0, "stream_test codec picture mode 0"},
            {"{\"cmd\":\"setMediaPictureMode\",\"state\":2}", 0, "stream_test codec picture mode 0"},
            {"{\"cmd\":\"setMediaPictureMode\",\"param\":{\"state\":1}}", kAllOnes, "No state param!"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text);
            srvtest::LogClear();
            EXPECT_EQ(c.result, Control(dec, c.text));
            EXPECT_TRUE(LogHas(c.log)) << LogDump();
        }

        // The encoder stream is running, so the state check that stopped the new decoder above
        // does not apply, and the missing video decoder control is what fails the command.
        uint32_t enc = Create(kVideoEnc);
        Start(enc);
        srvtest::LogClear();
        EXPECT_EQ(kAllOnes, Control(enc, "{\"cmd\":\"setMediaPictureMode\",\"state\":1}"));
        EXPECT_TRUE(LogHas("get video decoder control failed!")) << LogDump();
    });
}

TEST_F(StreamParamTest, FlowControlRequestsGoToTheChannelAndTheManager)
{
    InChild([] {
        uint32_t enc = Create(kVideoEnc);
        uint32_t mouseDec = Create(kMouseDecStream); // no RTP channel
        ASSERT_TRUE(AllMade({enc, mouseDec}));
        // No stream is started in this test, so flow control has to work on streams that are
        // merely created. The list entries name streams 1, 2 and 3, which need not exist, and are
        // logged in order of stream id: 3 then 2 comes out as 0x2=20 0x3=30.
        struct Case {
            uint32_t stream;
            std::string text;
            uint32_t result;
            std::string log;
        } cases[] = {
            {enc, "{\"cmd\":\"flowControlReq\",\"param\":{\"bitrate\":512}}", 0,
             "stream_test rtp flow " + Hex(enc) + " 512"},
            {enc, "{\"cmd\":\"flowControlReq\",\"param\":{}}", kAllOnes, "No bitrate param!"},
            {enc, "{\"cmd\":\"flowControlReq\",\"bitrate\":512}", kAllOnes, "No bitrate param!"},
            {mouseDec, "{\"cmd\":\"flowControlReq\",\"param\":{\"bitrate\":512}}", kAllOnes, "get rtpChannel failed!"},
            // A later entry for the same stream wins.
            {enc, "{\"cmd\":\"multiFlowControlReq\",\"param\":[{\"streamId\":1,\"bitrate\":100},"
                  "{\"streamId\":1,\"bitrate\":200}]}",
             0, "stream_test rtp multi flow 0x1=200"},
            {enc, "{\"cmd\":\"multiFlowControlReq\",\"param\":[{\"streamId\":3,\"bitrate\":30},"
                  "{\"streamId\":2,\"bitrate\":20}]}",
             0, "stream_test rtp multi flow 0x2=20 0x3=30"},
            // Not an array: an empty request.
            {enc, "{\"cmd\":\"multiFlowControlReq\",\"param\":{\"streamId\":1,\"bitrate\":100}}", 0,
             "RequestMultiFlowControl: stream_test rtp multi flow\n"},
            {enc, "{\"cmd\":\"multiFlowControlReq\"}", kAllOnes, "No bitrate param!"},
            // The named stream only has to exist.
            {enc + 1, "{\"cmd\":\"multiFlowControlReq\",\"param\":[]}", kAllOnes, "get stream error"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text);
            srvtest::LogClear();
            EXPECT_EQ(c.result, Control(c.stream, c.text));
            // Searches the dumped log text itself because one row expects a line end: "multi flow"
            // followed directly by a newline proves that the request to the manager held no
            // entries.
            EXPECT_NE(std::string::npos, LogDump().find(c.log)) << LogDump();
            if (c.result != 0) {
                EXPECT_FALSE(LogHas("stream_test rtp")) << LogDump();
            }
        }
        srvtest::LogClear();
        // The table checked that 200 arrives for stream 1. This repeats the request to check the
        // other half, that the value 100 it replaced is not handed on as well.
        EXPECT_EQ(0u, Control(enc, "{\"cmd\":\"multiFlowControlReq\",\"param\":[{\"streamId\":1,\"bitrate\":100},"
                                   "{\"streamId\":1,\"bitrate\":200}]}"));
        EXPECT_FALSE(LogHas("0x1=100"));
    });
}

TEST_F(StreamParamTest, FreezeVideoInReachesTheDecoderInput)
{
    InChild([] {
        uint32_t dec = Create(kVideoDec);
        uint32_t enc = Create(kVideoEnc);
        ASSERT_TRUE(AllMade({dec, enc}));
        // The module numbers a decoder's input engine 40 + its control slot.
        unsigned engine = 0;
        OnTask([&] {
            // The engine number is worked out from the live control, so the test does not depend
            // on which slot the decoder got. The low byte of the control id is the slot: an id
            // ending in 0x02 gives engine 42. The stream is looked up on the server task, as
            // elsewhere in these tests.
            engine = 40 + (ZOrizaStream::QueryStreamById(dec)->GetController(kDecoder)->GetControlId() & 0xffu);
        });
        // The two digits that the rows add are isFreeze and then isIFrameDefreeze. The first two
        // rows use opposite values, so swapping the two members on the way would be noticed.
        const std::string freeze = "stream_test decin freeze " + std::to_string(engine);
        struct Case {
            uint32_t stream;
            std::string param;
            uint32_t result;
            std::string log;
        } cases[] = {
            {dec, "{\"isFreeze\":true,\"isIFrameDefreeze\":false}", 0, freeze + " 1 0"},
            {dec, "{\"isFreeze\":false,\"isIFrameDefreeze\":true}", 0, freeze + " 0 1"},
            {dec, "{\"isIFrameDefreeze\":true}", kAllOnes, "MediaCmdStreamFreezeVideoDecoder: No freeze!"},
            {dec, "{\"isFreeze\":true}", kAllOnes, "MediaCmdStreamFreezeVideoDecoder: No frame defreeze!"},
            {dec, "", kAllOnes, "MediaCmdStreamFreezeVideoDecoder: No param!"},
            {enc, "{\"isFreeze\":true,\"isIFrameDefreeze\":false}", kAllOnes,
             "MediaCmdStreamFreezeVideoDecoder: No stream decoder!"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.param);
            srvtest::LogClear();
            // An empty param leaves the member out altogether and does not send an empty one: the
            // text is then {"cmd":"freezeVideoIn"}, which has to fail with "No param!".
            std::string text = "{\"cmd\":\"freezeVideoIn\"" + (c.param.empty() ? "" : ",\"param\":" + c.param) + "}";
            EXPECT_EQ(c.result, Control(c.stream, text));
            EXPECT_TRUE(LogHas(c.log)) << LogDump();
            if (c.result != 0) {
                EXPECT_FALSE(LogHas("stream_test decin freeze")) << LogDump();
            }
        }
    });
}

TEST_F(StreamParamTest, PassThroughCommandsAndTheirStreamTypes)
{
    InChild([] {
        uint32_t enc = Create(kVideoEnc);
        uint32_t present = Create(kPresentationEnc);
        uint32_t mouseEnc = Create(kMouseEncStream);
        ASSERT_TRUE(AllMade({enc, present, mouseEnc}));
        // These commands reach the stream as a raw record, so the module's answer decides: the
        // "refuse" member makes it fail and the command fails with it. enableAudioAux and
        // showEncMouse look at the stream type first, and the rows give each of them one stream
        // that fits and one that does not.
        struct Case {
            uint32_t stream;
            std::string text;
            uint32_t result;
            std::string log;
        } cases[] = {
            {enc, "{\"cmd\":\"cameraPreview\",\"param\":{\"on\":1}}", 0, "set parameters " + Hex(enc)},
            {enc, "{\"cmd\":\"setVideoLoopStream\",\"param\":[1]}", 0, "set parameters " + Hex(enc)},
            {enc, "{\"cmd\":\"snapshot\",\"refuse\":1}", kAllOnes, "set parameters " + Hex(enc)},
            {present, "{\"cmd\":\"enableAudioAux\",\"param\":{\"on\":true}}", 0, "set parameters " + Hex(present)},
            {enc, "{\"cmd\":\"enableAudioAux\",\"param\":{\"on\":true}}", kAllOnes, "stream type[0x4010000] invalid"},
            {mouseEnc, "{\"cmd\":\"showEncMouse\",\"param\":{\"show\":1}}", 0, "set parameters " + Hex(mouseEnc)},
            {present, "{\"cmd\":\"showEncMouse\",\"param\":{\"show\":1}}", kAllOnes, "stream type[0x4030000] invalid"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text);
            srvtest::LogClear();
            EXPECT_EQ(c.result, Control(c.stream, c.text));
            EXPECT_TRUE(LogHas(c.log)) << LogDump();
        }
        // The module gets the whole command text.
        srvtest::LogClear();
        EXPECT_EQ(0u, Control(enc, "{\"cmd\":\"snapshot\",\"param\":{\"path\":\"a\"}}"));
        EXPECT_TRUE(LogHas("set parameters " + Hex(enc) + " {\"cmd\":\"snapshot\",\"param\":{\"path\":\"a\"}}"))
            << LogDump();
        srvtest::LogClear();
        // The table above does not check that a command refused for its stream type stays away
        // from the module. This call does, by expecting no module line at all.
        EXPECT_EQ(kAllOnes, Control(enc, "{\"cmd\":\"showEncMouse\"}"));
        EXPECT_FALSE(LogHas("stream_test")) << LogDump();
    });
}

TEST_F(StreamParamTest, CaptureResolutionFollowsTheStreamSource)
{
    InChild([] {
        // The camera stream is its own capture device, while the video source stream stands in
        // front of another source and has to be asked which one. It starts out with a camera
        // selected. The selections made below stay in force, so the order of the steps in this
        // test matters.
        uint32_t camera = CreateOn(kCamera, kVideoEnc);
        uint32_t videoSource = CreateOn(kVideoSource, kVideoEnc);
        uint32_t screen = Create(kVideoEnc);
        uint32_t dec = Create(kVideoDec);
        ASSERT_TRUE(AllMade({camera, videoSource, screen, dec}));
        const std::string cmd = "{\"cmd\":\"setCaptureResolution\",\"param\":{\"width\":1280,\"height\":720}}";

        EXPECT_EQ(0u, Control(camera, cmd));
        EXPECT_TRUE(LogHas("stream_test capture resolution 0x1010000 1280x720")) << LogDump();

        // A video source that selects a camera passes it on.
        srvtest::LogClear();
        EXPECT_EQ(0u, Control(videoSource, cmd));
        EXPECT_TRUE(LogHas("stream_test capture resolution 0x1010000 1280x720")) << LogDump();

        // ...one that selects a virtual input has no capture.
        ASSERT_EQ(0u, SetParameters(videoSource, "{\"selectSource\":" + std::to_string(kVirtualIn) + "}"));
        srvtest::LogClear();
        EXPECT_EQ(kAllOnes, Control(videoSource, cmd));
        // Two lines belong to this failure: the lookup says why there is no capture device, and
        // the command then reports that it got none. Checking both tells this case from a
        // selection of nothing, which logs "GetSource failed!".
        EXPECT_TRUE(LogHas("source is virtual!")) << LogDump();
        EXPECT_TRUE(LogHas("get capture failed!")) << LogDump();
        EXPECT_FALSE(LogHas("stream_test capture resolution")) << LogDump();

        // ...and one that selects nothing neither.
        ASSERT_EQ(0u, SetParameters(videoSource, "{\"selectSource\":0}"));
        srvtest::LogClear();
        EXPECT_EQ(kAllOnes, Control(videoSource, cmd));
        EXPECT_TRUE(LogHas("GetSource failed!")) << LogDump();

        // The last two rows differ in what is missing: a param without height fails while its
        // values are read, whereas width and height beside cmd fail earlier because there is no
        // param member.
        struct Case {
            uint32_t stream;
            std::string text;
            const char* log;
        } cases[] = {
            {screen, cmd, "get capture failed!"}, // a screen is no capture device
            {dec, cmd, "stream type[0x4020000] invalid"},
            {camera, "{\"cmd\":\"setCaptureResolution\",\"param\":{\"width\":1280}}", "json err"},
            {camera, "{\"cmd\":\"setCaptureResolution\",\"width\":1280,\"height\":720}", "No param!"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text);
            srvtest::LogClear();
            EXPECT_EQ(kAllOnes, Control(c.stream, c.text));
            EXPECT_TRUE(LogHas(c.log)) << LogDump();
            EXPECT_FALSE(LogHas("stream_test capture resolution")) << LogDump();
        }
    });
}

TEST_F(StreamParamTest, DefaultImageGoesToTheVirtualCameraOutput)
{
    InChild([] {
        uint32_t camOut = CreateOn(kCamOut, kVideoEnc);
        uint32_t enc = Create(kVideoEnc);
        ASSERT_TRUE(AllMade({camOut, enc}));
        // The result is 0, the module's own status (1 for the empty path) or all ones for requests
        // that fail before the module is asked. A filePath that is a number is treated like a
        // missing one. The picture named here is not created by the test, as the module's control
        // just logs the path.
        struct Case {
            uint32_t stream;
            std::string param;
            uint32_t result;
            const char* log;
        } cases[] = {
            {camOut, "{\"filePath\":\"/img/none.dat\"}", 0, "stream_test cam out image /img/none.dat"},
            // The module refuses with its own status, which is passed on.
            {camOut, "{\"filePath\":\"\"}", 1, "set cam out failed!"},
            {camOut, "{\"filePath\":5}", kAllOnes, "No filePath!"},
            {camOut, "{}", kAllOnes, "No filePath!"},
            {camOut, "", kAllOnes, "No param!"},
            {enc, "{\"filePath\":\"/img/none.dat\"}", kAllOnes, "No stream cam out!"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.param);
            srvtest::LogClear();
            std::string text = "{\"cmd\":\"SetDefaultImage\"" + (c.param.empty() ? "" : ",\"param\":" + c.param) + "}";
            EXPECT_EQ(c.result, Control(c.stream, text));
            EXPECT_TRUE(LogHas(c.log)) << LogDump();
        }
    });
}

// ---- STREAM_SET_PARAMETERS ----

TEST_F(StreamParamTest, SetParametersRequestHandsARawRecordToTheStream)
{
    InChild([] {
        uint32_t enc = Create(kVideoEnc);
        ASSERT_NE(0u, enc);
        EXPECT_EQ(0u, SetParameters(enc, "{\"mode\":1}"));
        EXPECT_TRUE(LogHas("set param for streamId[" + Hex(enc) + "]"));
        EXPECT_TRUE(LogHas("stream_test set parameters " + Hex(enc) + " {\"mode\":1}")) << LogDump();

        // The eight zero bytes of padding are left out along with the NUL. If they were kept, the
        // first of them would end the text and the request would be a good one.
        std::string noNul = Words({enc}) + "{\"mode\":1}";
        // With no length word, the size limit applies to the text up to its first NUL. The text of
        // a single NUL passes the handler's checks and is refused further down, by the stream, so
        // its expected line is that of the failed call.
        struct Case {
            const char* name;
            std::string payload;
            const char* log;
        } cases[] = {
            {"no payload", "", "msg data is nullptr"},
            {"id only", Words({enc}), "msg data is nullptr"},
            {"no NUL", noNul, "payload paramData error"},
            {"empty text", Words({enc}) + std::string(1, '\0'), "call func failed"}, // not JSON for the module
            {"over 10240 bytes", Words({enc}) + JsonOfSize(kMaxText) + std::string(9, '\0'), "payload paramData error"},
            {"unknown stream", Words({enc + 1}) + "{}" + std::string(9, '\0'), "get inst failed! inst is null"},
            {"refused by the stream", Words({enc}) + "{\"refuse\":1}" + std::string(9, '\0'), "call func failed, ret:"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            srvtest::LogClear();
            EXPECT_EQ(kAllOnes, Ask(MEDIA_MSG_STREAM_SET_PARAMETERS, c.payload));
            EXPECT_TRUE(LogHas(c.log)) << LogDump();
        }
        // Exactly 10240 bytes with the NUL, without the padding, are taken.
        srvtest::LogClear();
        // The padding is not required: a request of 4 + 10239 + 1 bytes ends with the text's NUL
        // and is accepted. It also marks the upper limit, as one more character gives the refused
        // row above.
        EXPECT_EQ(0u, Ask(MEDIA_MSG_STREAM_SET_PARAMETERS, Words({enc}) + JsonOfSize(kMaxText - 1) + '\0'));
        EXPECT_TRUE(LogHas("stream_test set parameters " + Hex(enc))) << LogDump();
    });
}

// ---- source switching ----

TEST_F(StreamParamTest, UpdateSourceAnswersTheStreamsDecision)
{
    InChild([] {
        uint32_t enc = Create(kVideoEnc);
        uint32_t other = Create(kVideoEnc);
        ASSERT_TRUE(AllMade({enc, other}));
        // The request must be exactly two words long, so both 4 and 12 bytes are refused. The
        // missing stream is enc + 2, because a second stream of the same type exists here and
        // could have the next id. The source 0x1010001 is expected to arrive whole, with its
        // lowest bit.
        struct Case {
            const char* name;
            uint32_t msg;
            std::string payload;
            uint32_t answer;
            std::string log;
        } cases[] = {
            {"device", MEDIA_MSG_UPDATE_SOURCE, Words({enc, kCamera | 1}), 0,
             "stream_test update source " + Hex(enc) + " to 0x1010001"},
            {"device refused", MEDIA_MSG_UPDATE_SOURCE, Words({enc, 0x1990001}), kAllOnes, "update source failed!"},
            {"no such stream", MEDIA_MSG_UPDATE_SOURCE, Words({enc + 2, kCamera}), kAllOnes,
             "inst is null, streamId:" + Hex(enc + 2) + "!"},
            {"short", MEDIA_MSG_UPDATE_SOURCE, Words({enc}), kAllOnes, "msd data is nullptr or dataLen[4] error"},
            {"long", MEDIA_MSG_UPDATE_SOURCE, Words({enc, kCamera, 0}), kAllOnes,
             "msd data is nullptr or dataLen[12] error"},
            {"stream", MEDIA_MSG_UPDATE_SOURCE_BY_STREAM_ID, Words({enc, other}), 0,
             "stream_test update source " + Hex(enc) + " to stream " + Hex(other)},
            {"itself", MEDIA_MSG_UPDATE_SOURCE_BY_STREAM_ID, Words({enc, enc}), kAllOnes,
             "update source by streamId failed!"},
            {"stream short", MEDIA_MSG_UPDATE_SOURCE_BY_STREAM_ID, "", kAllOnes,
             "msd data is nullptr or dataLen[0] error"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            srvtest::LogClear();
            EXPECT_EQ(c.answer, Ask(c.msg, c.payload));
            EXPECT_TRUE(LogHas(c.log)) << LogDump();
            if (c.answer != 0) {
                // A refusal has to be logged as one of two kinds: the stream's update was called
                // and failed, or the payload was rejected before any call.
                EXPECT_TRUE(LogHas("call func failed, ret:0xffffffff!") || LogHas("msd data is nullptr"));
            }
        }
    });
}

// ---- crypto ----

TEST_F(StreamParamTest, CryptoRequestReachesTheChannelAndWipesTheKeys)
{
    InChild([] {
        uint32_t enc = Create(kVideoEnc);
        ASSERT_NE(0u, enc);
        // The stream id and the crypto record together are 2156 bytes, which the expected texts of
        // 2155 and 2157 rely on. If the size of the record changes, those two numbers have to
        // change with it.
        const uint32_t full = 4 + sizeof(NuvzOrizaServerCryptoParam);
        struct Case {
            const char* name;
            uint32_t streamId;
            uint32_t length;
            const char* log;
        } cases[] = {
            {"short", enc, full - 1, "cryptoInfo is nullptr or dataLen[2155] error"},
            {"long", enc, full + 1, "cryptoInfo is nullptr or dataLen[2157] error"},
            {"no such stream", enc + 1, full, "get inst failed! inst is null"},
            {"stream", enc, full, "stream_test rtp crypto "},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // The request as the message system hands it to the handler.
            std::vector<unsigned char> payload(c.length, 0x5a);
            // The id is written over the first four of the 0x5a bytes. The filler must not be
            // zero, or the check for wiped bytes below would pass without any wiping.
            memcpy(payload.data(), &c.streamId, 4);
            srvtest::LogClear();
            // The handler is called directly because the test has to look at the request's bytes
            // afterwards. The block therefore has to refer to this payload buffer, which lives
            // until the checks after the call.
            OnTask([&] {
                TagMsgBlock block = srvtest::ServerBlock(MEDIA_MSG_CRYPTO_SET_PARAM, payload.data(), c.length);
                (void)MediaSrvSetCryptoParamHandler(&block);
            });
            EXPECT_TRUE(LogHas(c.log)) << LogDump();
            // The whole request has to be zero, the stream id included. This holds for the rows
            // that fail too: a request of the wrong size or for a missing stream may carry keys
            // just as a good one does.
            EXPECT_EQ(std::vector<unsigned char>(c.length, 0), payload) << "key bytes left in the request";
        }
        srvtest::LogClear();
        // The request without data goes through the real message path, where no buffer needs
        // looking at. It is asynchronous, so the log line is waited for and not read at once.
        EXPECT_EQ(OS_MSG_OK, SendAsync(MEDIA_MSG_CRYPTO_SET_PARAM, nullptr, 0));
        EXPECT_TRUE(WaitLog("cryptoInfo is nullptr or dataLen[0] error")) << LogDump();
    });
}

// ---- device setters ----

struct DeviceCase {
    std::string text;
    // Compared with what MediaStreamSetParam returns on the server task: 0 or all ones in the rows
    // of this document.
    uint32_t result;
    // Pieces of log lines that must all be present after the call, in no particular order.
    std::vector<std::string> logged;
    // Pieces that must be absent. The bare "stream_test" is the strongest form: it demands that no
    // control of the module was called.
    std::vector<std::string> notLogged;
};

// The rows run one after another on the same stream, so what one row sets is still there for the
// next, while the log starts empty for each. The checks are EXPECTs, so a failing row does not
// keep the later ones from running.
void RunDeviceCases(uint32_t streamId, uint32_t mediaType, const std::vector<DeviceCase>& cases)
{
    for (const DeviceCase& c : cases) {
        SCOPED_TRACE(c.text);
        srvtest::LogClear();
        EXPECT_EQ(c.result, SetParamOnTask(streamId, mediaType, c.text)) << LogDump();
        for (const std::string& line : c.logged) {
            EXPECT_TRUE(LogHas(line)) << line << "\n" << LogDump();
        }
        for (const std::string& line : c.notLogged) {
            EXPECT_FALSE(LogHas(line)) << line << "\n" << LogDump();
        }
    }
}

TEST_F(StreamParamTest, ScreenInSwitchesScreensAdaptsAndFiltersWindows)
{
    InChild([] {
        uint32_t screenIn = CreateOn(kScreenIn, kVideoEnc);
        ASSERT_NE(0u, screenIn);
        const std::string filter = "stream_test screen in filter";
        // The screen is switched before the adapt mode is set, and a failed switch ends the
        // request: with screen 9 the adapt mode is not touched. A missing adaptMode is logged and
        // is no failure. Window handles are wider than 32 bits, as 4294967296 has to arrive as
        // 0x100000000, and num must equal the length of the list.
        RunDeviceCases(screenIn, kScreenIn, {
            {"{\"screenId\":1}", 0, {"stream_test screen in source 1", "no adaptMode"}, {"capture adapt mode"}},
            {"{\"screenId\":1,\"adaptMode\":2}", 0,
             {"stream_test screen in source 1", "stream_test capture adapt mode 2"}, {}},
            {"{\"screenId\":9,\"adaptMode\":2}", kAllOnes, {"ScreenIn update screenId failed"}, {"capture adapt mode"}},
            {"{\"addFilterWindow\":{\"num\":2,\"winHandle\":[17,34]}}", 0, {filter + " add 2 0x11 0x22"}, {}},
            {"{\"delFilterWindow\":{\"num\":1,\"winHandle\":[4294967296]}}", 0, {filter + " del 1 0x100000000"}, {}},
            // The manager refuses an empty list.
            {"{\"delFilterWindow\":{\"num\":0,\"winHandle\":[]}}", kAllOnes, {"ScreenIn del filter window failed"}, {}},
            // Without both inner members the request is ignored.
            {"{\"addFilterWindow\":{\"num\":2}}", kAllOnes, {}, {filter}},
            {"{\"screenId\":1,\"addFilterWindow\":{\"winHandle\":[1]}}", 0, {"stream_test screen in source 1"},
             {filter}},
            {"{}", kAllOnes, {}, {"stream_test"}},
            {"[1,", kAllOnes, {"GetJsonValue failed!"}, {"stream_test"}},
            // A number is never taken for the address of a window list.
            {"{\"addFilterWindow\":{\"num\":1,\"winHandle\":140737488355328}}", kAllOnes,
             {"winHandle is not a list of num[1] windows"}, {filter}},
            {"{\"addFilterWindow\":{\"num\":3,\"winHandle\":[1,2]}}", kAllOnes,
             {"winHandle is not a list of num[3] windows"}, {filter}},
            {"{\"delFilterWindow\":{\"num\":1,\"winHandle\":[1,2]}}", kAllOnes,
             {"winHandle is not a list of num[1] windows"}, {filter}},
            {"{\"addFilterWindow\":{\"num\":2,\"winHandle\":[5,\"6\"]}}", kAllOnes, {"winHandle[1] is not a window"},
             {filter}},
            {"{\"addFilterWindow\":{\"num\":1,\"winHandle\":[0]}}", kAllOnes, {"winHandle[0] is not a window"},
             {filter}},
            // Add is applied, then a bad delete refuses the whole request.
            {"{\"addFilterWindow\":{\"num\":1,\"winHandle\":[7]},\"delFilterWindow\":{\"num\":2,\"winHandle\":[7]}}",
             kAllOnes, {filter + " add 1 0x7"}, {filter + " del"}},
        });

        // The adapt mode needs a screen-in source; a camera source is not asked as one.
        uint32_t camera = CreateOn(kCamera, kVideoEnc);
        ASSERT_NE(0u, camera);
        // The camera stream takes the screenId, and the request fails afterwards at the adapt
        // mode. A failure result therefore does not mean that nothing was changed.
        RunDeviceCases(camera, kScreenIn, {
            {"{\"screenId\":1,\"adaptMode\":2}", kAllOnes, {"stream_test screen in source 1", "screenInSrc is nullptr"},
             {"capture adapt mode"}},
        });
        srvtest::LogClear();
        MediaJson parsed;
        ASSERT_EQ(0, GetJsonValue("{\"adaptMode\":3}", parsed));
        uint32_t ret = 0;
        // Calls the adapt mode setter by itself, with JSON parsed beforehand, to show that it
        // works without a screenId in the request. The looked-up stream is dereferenced unchecked,
        // so it has to exist still; the lookup and the use stay together on the server task.
        OnTask([&] {
            ret = MediaDeviceSetAdaptMode(*ZOrizaStream::QueryStreamById(screenIn), parsed);
        });
        EXPECT_EQ(0u, ret);
        EXPECT_TRUE(LogHas("stream_test capture adapt mode 3"));
    });
}

TEST_F(StreamParamTest, CameraAndVirtualInSetters)
{
    InChild([] {
        uint32_t camera = CreateOn(kCamera, kVideoEnc);
        uint32_t virtualIn = CreateOn(kVirtualIn, kVideoEnc);
        uint32_t screen = Create(kVideoEnc);
        ASSERT_TRUE(AllMade({camera, virtualIn, screen}));
        // The queue id is passed on as an unsigned number, so -1 reaches the module as 4294967295,
        // and the module refuses it. That row therefore has both a module line and a failure,
        // while the last two fail before the module is called.
        RunDeviceCases(camera, kCamera, {
            {"{\"queueId\":5}", 0, {"stream_test capture queue 5", "set queueid success!"}, {}},
            {"{\"queueId\":-1}", kAllOnes, {"stream_test capture queue 4294967295", "set ai queue failed!"}, {}},
            {"{\"queue\":5}", kAllOnes, {"param has no queueId."}, {"stream_test"}},
            {"queueId", kAllOnes, {"GetJsonValue failed!"}, {"stream_test"}},
        });
        // The picture comes from a screen here, so the stream has no camera control to hand the
        // queue to.
        RunDeviceCases(screen, kCamera, {
            {"{\"queueId\":5}", kAllOnes, {"get controller failed, deviceType:0x1010000"}, {"stream_test"}},
        });

        // The source device is optional: without it the image alone is set. 16842753 is 0x1010001
        // in decimal, as JSON has no hexadecimal numbers. Of the refused paths, the one through
        // a.png treats a plain file as a folder and cannot be resolved, while the media folder's
        // ".." does exist but resolves to the data root above it.
        RunDeviceCases(virtualIn, kVirtualIn, {
            {"{\"picPath\":\"" + MediaPic("a.png") + "\"}", 0,
             {"stream_test virtual image 9 " + MediaPic("a.png"), "set virtual succeed! streamId " + Hex(virtualIn)},
             {"virtual source device"}},
            {"{\"picPath\":\"" + MediaPic("b.png") + "\",\"sourceDeviceId\":16842753}", 0,
             {"stream_test virtual image 9 " + MediaPic("b.png"), "stream_test virtual source device 0x1010001"}, {}},
            // Pictures outside the media folders, or missing, are never handed on.
            {"{\"picPath\":\"/etc/hostname\"}", kAllOnes, {"path is outside the media folders"}, {"stream_test"}},
            {"{\"picPath\":\"" + MediaPic("a.png") + "/../../../cfg/x\"}", kAllOnes, {"path cannot be resolved"},
             {"stream_test"}},
            {"{\"picPath\":\"" + MediaDir() + "/..\"}", kAllOnes, {"path is outside the media folders"},
             {"stream_test"}},
            {"{\"sourceDeviceId\":1}", kAllOnes, {"param has no picPath."}, {"stream_test"}},
            {"{\"picPath\":7}", kAllOnes, {"param has no picPath."}, {"stream_test"}},
            {"", kAllOnes, {"GetJsonValue failed!"}, {"stream_test"}},
        });
        // A source that is no virtual input is not asked as one.
        RunDeviceCases(camera, kVirtualIn, {
            {"{\"picPath\":\"/pics/a.png\"}", kAllOnes, {"get virtual interface failed!"}, {"stream_test"}},
        });
    });
}

TEST_F(StreamParamTest, WhiteBoardAppAndAiOutSetters)
{
    InChild([] {
        uint32_t board = CreateOn(kWhiteBoard, kVideoEnc);
        uint32_t app = CreateOn(kThirdIn, kVideoEnc);
        uint32_t ai = CreateOn(kAiOut, kVideoEnc);
        uint32_t screen = Create(kVideoEnc);
        ASSERT_TRUE(AllMade({board, app, ai, screen}));
        // A whiteboard text goes two ways, to the whiteboard control and to the stream as
        // parameters, and both lines are expected. A text cut short is refused before either of
        // them gets it.
        RunDeviceCases(board, kWhiteBoard, {
            {"{\"pen\":3}", 0,
             {"stream_test whiteboard param {\"pen\":3}", "stream_test set parameters " + Hex(board),
              "set param succeed! deviceType:DEVICE_WB, streamId " + Hex(board) + "."},
             {}},
            {"{\"pen\":", kAllOnes, {"InitMembers failed, deviceType DEVICE_WB, streamId " + Hex(board) + "."},
             {"stream_test"}},
        });
        // The application control refuses; its result is not passed on.
        RunDeviceCases(app, kThirdIn, {
            {"{\"task\":1}", 0, {"stream_test app param {\"task\":1}"}, {}},
            {"{", kAllOnes, {"InitMembers failed, deviceType DEVICE_3RD_IN, streamId " + Hex(app) + "."},
             {"stream_test"}},
        });
        // Both members are optional: an empty object still calls the control, with queue
        // 0xffffffff and frame rate 0 as the defaults. Just a text that is not JSON is refused.
        RunDeviceCases(ai, kAiOut, {
            {"{}", 0, {"stream_test ai queue 0xffffffff", "stream_test ai frame rate 0", "set ai queue success!"}, {}},
            {"{\"queueId\":3,\"frameRate\":15}", 0, {"stream_test ai queue 0x3", "stream_test ai frame rate 15"}, {}},
            {"}", kAllOnes, {"GetJsonValue failed!"}, {"stream_test"}},
        });
        // The screen stream has none of the three controls, so the empty object, which the audio
        // input setter accepts above, fails here at the lookup of the control.
        RunDeviceCases(screen, kWhiteBoard, {
            {"{}", kAllOnes, {"get controller failed, deviceType:DEVICE_WB, streamId " + Hex(screen) + "."}, {}},
        });
        RunDeviceCases(screen, kThirdIn, {{"{}", kAllOnes, {"get controller failed, deviceType:DEVICE_3RD_IN"}, {}}});
        RunDeviceCases(screen, kAiOut, {{"{}", kAllOnes, {"get controller failed, deviceType:DEVICE_AI_OUT"}, {}}});
    });
}

TEST_F(StreamParamTest, EptzParametersFitTheBufferOrLeaveItUntouched)
{
    InChild([] {
        uint32_t enc = Create(kVideoEnc);
        ASSERT_NE(0u, enc);
        char buffer[256];
        uint32_t ret = 0;
        // The buffer is refilled with 0x7f before each call, so a byte written by the call stands
        // out, and a text left by an earlier call cannot pass for a new one. The length is given
        // separately from the true buffer size so that smaller sizes can be claimed.
        auto get = [&](int length) {
            memset(buffer, 0x7f, sizeof(buffer));
            OnTask([&] { ret = MediaGetEptzParam(*ZOrizaStream::QueryStreamById(enc), 0, buffer, length); });
        };
        get(sizeof(buffer));
        // No parameters were set on the stream so far, so there is nothing to hand out and even a
        // large enough buffer gets a failure. This check has to stay ahead of the setter call
        // below.
        EXPECT_EQ(kAllOnes, ret);
        EXPECT_TRUE(LogHas("param is nullptr!"));

        ASSERT_EQ(0u, SetParamOnTask(enc, kEptz, "{\"zoom\":2}"));
        std::string expected;
        // The expected text is taken from the stream's own record, so the test does not fix how
        // the JSON is laid out, just that the caller receives the same text.
        OnTask([&] { expected = ZOrizaStream::QueryStreamById(enc)->GetParameters()->ToJson(); });
        ASSERT_FALSE(expected.empty());

        get(sizeof(buffer));
        EXPECT_EQ(0u, ret);
        EXPECT_EQ(expected, std::string(buffer));

        // A length equal to the text is one too short because the NUL needs room as well: a text
        // of 20 characters takes 21 bytes. The -1 checks that a negative length is not turned into
        // a huge unsigned one.
        for (int length : {4, static_cast<int>(expected.size()), 0, -1}) {
            SCOPED_TRACE(length);
            srvtest::LogClear();
            get(length);
            EXPECT_EQ(kAllOnes, ret);
            EXPECT_TRUE(LogHas("json string length greater than datalen"));
            // Compares all 256 bytes, not just the claimed length, so a shortened text or a lone
            // NUL written before the refusal would be found.
            EXPECT_EQ(std::string(sizeof(buffer), '\x7f'), std::string(buffer, sizeof(buffer)));
        }
        get(static_cast<int>(expected.size() + 1));
        // One byte more than the refused length is the exact fit. Reading the buffer back as a C
        // string below depends on the NUL having been written into that last byte, since the
        // filler behind it is not zero.
        EXPECT_EQ(0u, ret);
        EXPECT_EQ(expected, std::string(buffer));
    });
}

} // namespace
