// Stream parameter queries ("STREAM_GET_PARAM", "STREAM_GET_PARAMETERS")
// through the server task, against the stream test module: the getter
// table, the combined document and the two handlers' checks.
#include <dlfcn.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "media.h"
#include "media_json.h"
#include "media_modules.h"
#include "media_parameters.h"
#include "media_server_test_support.h"
#include "media_stream.h"

namespace {

using srvtest::ClientLibrary;

using srvtest::LogDump;
using srvtest::LogClear;
using srvtest::LogHas;
using srvtest::OnTask;
using srvtest::Reply;
using srvtest::SendSync;
using srvtest::StreamServerTest;

// These five values are the stream types a create request takes. The tests query with the id from
// the create reply and never pass one of these constants as a stream id.
const uint32_t kEnc = 0x4010000;      // screen -> encoder -> RTP
const uint32_t kDec = 0x4020000;      // decoder -> screen -> RTP
const uint32_t kAudEnc = 0x4070000;   // audio encoder -> RTP
const uint32_t kAudDec = 0x4080000;   // audio decoder -> RTP
const uint32_t kMouseDec = 0x40d0000; // decoder -> screen, no RTP
// From here to kRtp and kT120 the values name what is read from a stream, the second word of a
// query. kTransfer, kThirdIn and kWhiteBoard also serve as the source in CreateFromSource, because
// reading those three types needs a stream that was built from that source.
const uint32_t kScreen = 0x1050000;
const uint32_t kAiOut = 0x1020000;
const uint32_t kWhiteBoard = 0x1070000;
const uint32_t kThirdIn = 0x10d0000;
const uint32_t kEptz = 0x1110000;
const uint32_t kTransfer = 0x1140000;
const uint32_t kAudioEncoder = 0x2000000;
const uint32_t kAudioDecoder = 0x2010000;
const uint32_t kEncoder = 0x2020000;
const uint32_t kDecoder = 0x2030000;
const uint32_t kRtp = 0x3000000;
const uint32_t kT120 = 0x3010000;
// The id lies in kEnc's range, with 3 in its low bits. The cases that query it create at most two
// kEnc streams of their own, or three in the ordering case; a case that adds more has to make sure
// this slot stays free.
const uint32_t kNoStream = 0x4010003; // a VIDEO_ENC slot nobody uses
// The reply adds 8 bytes in front of the buffer, so the largest one is 4194128 + 8 = 4194136
// bytes. A request for 4194129 must already be refused.
const uint32_t kMaxAnswer = 4194128;  // the message system's payload less the 8-byte head
// Layout: a 4-byte count, 100 entries of 8 bytes, then a 4-byte length at offset 804, so 4 + 800 +
// 4 = 808. The table has this size in every request, however many entries are used.
const uint32_t kParamsPayload = 808;

// The words are copied in memory order without padding or conversion, so three words give exactly
// the 12 bytes a single read expects. The malformed cases use two or four words to get 8 or 16
// bytes.
std::string Words(std::initializer_list<uint32_t> words)
{
    std::string bytes;
    for (uint32_t w : words) {
        bytes.append(reinterpret_cast<const char*>(&w), sizeof(w));
    }
    return bytes;
}

Reply Send(uint32_t id, const std::string& payload)
{
    // An empty string is sent as a null pointer with length 0, which is how the "no payload" cases
    // reach the handlers' null check.
    return SendSync(id, payload.empty() ? nullptr : payload.data(), static_cast<uint32_t>(payload.size()));
}

// Creates through a request; the id, or 0.
uint32_t Create(uint32_t msg, std::initializer_list<uint32_t> words)
{
    Reply reply = Send(msg, Words(words));
    // The status starts as a failure, so a reply that is not exactly two words fails the check
    // below and gives id 0, just as a refused create does.
    uint32_t answer[2] = {0xFFFFFFFFu, 0};
    if (reply.payload.size() == sizeof(answer)) {
        memcpy(answer, reply.payload.data(), sizeof(answer));
    }
    // The check does not stop the test. Callers therefore assert that the id is not 0 before they
    // use it.
    EXPECT_EQ(0u, answer[0]) << LogDump();
    return answer[0] == 0 ? answer[1] : 0;
}

uint32_t CreateStream(uint32_t type) { return Create(MEDIA_MSG_CREATE_STREAM, {type}); }
uint32_t CreateFromSource(uint32_t source, uint32_t type)
{
    return Create(MEDIA_MSG_CREATE_STREAM_FROM_SRC, {source, type});
}

// An answer of either request: empty, or {status, length, buffer}.
struct Answer {
    bool answered = false;
    size_t size = 0;
    // Preset to a failure so that a reply too short to hold a status cannot pass for success.
    uint32_t status = 0xFFFFFFFFu;
    uint32_t length = 0;
    std::string buffer;

    // A refusal is a reply with no bytes at all. A request that got no reply is not Empty, so a
    // lost request cannot pass for a refused one.
    bool Empty() const { return answered && size == 0; }
    // The buffer's text up to its NUL.
    std::string Text() const { return std::string(buffer.c_str(), strnlen(buffer.c_str(), buffer.size())); }
    // Checks that nothing stale is left behind the text. It holds for a buffer that is all zeros,
    // and also for one without a NUL, where no bytes remain to be checked.
    bool ZerosBehindText() const
    {
        size_t text = Text().size();
        return std::all_of(buffer.begin() + static_cast<long>(text), buffer.end(), [](char c) { return c == 0; });
    }
};

Answer Ask(uint32_t msg, const std::string& payload)
{
    Reply reply = Send(msg, payload);
    Answer answer;
    answer.answered = reply.answered;
    // The size counts the 8-byte head as well, so tests compare it with the requested length plus
    // 8, for example 308 for a length of 300.
    answer.size = reply.payload.size();
    if (reply.payload.size() >= 8) {
        memcpy(&answer.status, reply.payload.data(), 4);
        memcpy(&answer.length, reply.payload.data() + 4, 4);
        answer.buffer = reply.payload.substr(8);
    }
    return answer;
}

Answer GetParam(uint32_t streamId, uint32_t type, uint32_t length)
{
    return Ask(MEDIA_MSG_STREAM_GET_PARAM, Words({streamId, type, length}));
}

// The 808-byte request; count defaults to the number of entries.
std::string ParamsPayload(const std::vector<NuvzOrizaStreamParamType>& entries, uint32_t length,
                          int64_t count = -1)
{
    std::string bytes(kParamsPayload, '\0');
    // The count is 64 bits wide so that -1 can mean "use the entries" while 0xFFFFFFFFu still
    // arrives as 4294967295, which is positive and is sent as it stands. That lets a case claim a
    // count which does not match the table.
    uint32_t n = count < 0 ? static_cast<uint32_t>(entries.size()) : static_cast<uint32_t>(count);
    memcpy(&bytes[0], &n, 4);
    if (!entries.empty()) {
        // At most 100 entries are copied. A longer list would run over the length field at offset
        // 804 and past the end of the string.
        memcpy(&bytes[4], entries.data(), std::min<size_t>(entries.size(), 100) * sizeof(NuvzOrizaStreamParamType));
    }
    memcpy(&bytes[804], &length, 4);
    return bytes;
}

Answer GetParams(const std::vector<NuvzOrizaStreamParamType>& entries, uint32_t length = 65536)
{
    return Ask(MEDIA_MSG_STREAM_GET_PARAMETERS, ParamsPayload(entries, length));
}

MediaJson Parse(const std::string& text)
{
    MediaJson json;
    // A text that is not JSON fails the test but does not end it, so the caller goes on with
    // whatever value was parsed.
    EXPECT_EQ(0, GetJsonValue(text, json)) << text;
    return json;
}

// The elements of a combined document.
std::vector<MediaJson> Elements(const Answer& answer)
{
    std::vector<MediaJson> out;
    MediaJson doc = Parse(answer.Text());
    // This needs a real document. An answer without elements holds an empty text, which would fail
    // in Parse, so that case compares the raw buffer instead.
    const MediaJson& list = doc["parameters"];
    for (uint32_t i = 0; i < list.Size(); i++) {
        out.push_back(list[static_cast<int32_t>(i)]);
    }
    return out;
}

// The element of that stream and type, or an empty value.
MediaJson Element(const std::vector<MediaJson>& elements, uint32_t streamId, uint32_t type)
{
    // The first match wins, so a duplicate would go unnoticed here. The callers assert the number
    // of elements first.
    for (const MediaJson& e : elements) {
        if (e["streamId"].AsUInt() == streamId && e["mediaType"].AsUInt() == type) {
            return e;
        }
    }
    return MediaJson();
}

std::string Hex(uint32_t value)
{
    char text[16];
    // The "#" adds the 0x prefix, to match the way the server's log lines print ids and types.
    snprintf(text, sizeof(text), "%#x", value);
    return text;
}

std::string ShmServerName()
{
    std::string name;
    // The module is looked up on the server task, and the result comes back through the captured
    // reference, so the work has to be done before OnTask returns. The name stays empty when there
    // is no module manager, and the caller asserts on that.
    OnTask([&] {
        auto* modules = MediaInterface::InterfaceCast<ModuleInterface>(ZOriza::GetMedia(MEDIA_MODULE_MANAGER_ID));
        if (modules != nullptr) {
            name = modules->ShmServer();
        }
    });
    return name;
}

// Gives the stream a raw parameter text, which its GetParameters returns.
void SetStreamText(uint32_t streamId, const std::string& text)
{
    OnTask([&] {
        ZOrizaStream* stream = ZOrizaStream::QueryStreamById(streamId);
        // A failed assertion leaves only this lambda. The failure is recorded, but SetStreamText
        // returns to its caller as usual.
        ASSERT_NE(nullptr, stream);
        Parameters raw(text);
        ASSERT_EQ(0, stream->SetParameters(raw));
    });
}

// The server with the stream test module, in a forked child per case.
class StreamQueryTest : public StreamServerTest {};

// ---- single reads ----

TEST_F(StreamQueryTest, GetParamRefusesWithAnEmptyAnswer)
{
    InChild([] {
        uint32_t enc = CreateStream(kEnc);
        ASSERT_NE(0u, enc);
        // The first three payloads are 0, 8 and 16 bytes long against the 12 of a valid request.
        // The next group has the right size and a bad length; 0xFFFFFFFF is logged as -1 because
        // the length is printed signed. The rest pass both checks and fail in the lookup or in the
        // getter.
        struct Case {
            const char* what;
            std::string payload;
            const char* log;
        } cases[] = {
            {"no payload", "", "msg data is nullptr or dataLen[0] error!"},
            {"truncated", Words({enc, kTransfer}), "msg data is nullptr or dataLen[8] error!"},
            {"oversized", Words({enc, kTransfer, 64, 0}), "msg data is nullptr or dataLen[16] error!"},
            {"length 0", Words({enc, kAiOut, 0}), "malloc dataLen[0] error!"},
            {"length over 10 MiB", Words({enc, kAiOut, 10485761}), "malloc dataLen[10485761] error!"},
            // accepted by the 10 MiB bound, but no answer of that size fits one message
            {"length 10 MiB", Words({enc, kAiOut, 10485760}), "malloc dataLen[10485760] error!"},
            {"length past the message limit", Words({enc, kAiOut, kMaxAnswer + 1}), "malloc dataLen[4194129] error!"},
            {"negative length", Words({enc, kAiOut, 0xFFFFFFFFu}), "malloc dataLen[-1] error!"},
            {"unknown stream", Words({kNoStream, kAiOut, 64}),
             "get inst failed! streamId:0x4010003, devType:0x1020000."},
            {"type without getter", Words({enc, kScreen, 64}), "can not find devType:0x1050000"},
            {"no transfer control", Words({enc, kTransfer, 64}), "GetQueueId failed"},
            {"no 3rd-party control", Words({enc, kThirdIn, 64}), "get controller failed, deviceType:0x10d0000"},
        };
        for (const Case& c : cases) {
            // Cleared for each case, so that a line logged by an earlier one cannot satisfy this
            // check.
            LogClear();
            Answer answer = Ask(MEDIA_MSG_STREAM_GET_PARAM, c.payload);
            EXPECT_TRUE(answer.Empty()) << c.what << " size " << answer.size;
            EXPECT_TRUE(LogHas(c.log)) << c.what << "\n" << LogDump();
        }
        // the getter's failure is reported along the way
        EXPECT_TRUE(LogHas("MediaStreamGetParam failed:0xffffffff!"));
        // The log was last cleared before the final table entry, so these checks see only the
        // output of the "no 3rd-party control" case. A case appended to the table has to fail
        // inside a getter too, or they break.
        EXPECT_TRUE(LogHas("Call MediaStreamGetParamByStreamIdAndType failed!"));
        EXPECT_TRUE(LogHas("GetParam failed:0xffffffff!"));
    });
}

TEST_F(StreamQueryTest, GetParamAnswersTheWholeBufferUpToTheMessageLimit)
{
    InChild([] {
        // The stream has to come from the transfer source. A plain kEnc stream has no transfer
        // control, and its read ends in "GetQueueId failed".
        uint32_t enc = CreateFromSource(kTransfer, kEnc);
        ASSERT_NE(0u, enc);
        Answer big = GetParam(enc, kTransfer, kMaxAnswer);
        ASSERT_EQ(size_t{kMaxAnswer} + 8, big.size) << LogDump();
        EXPECT_EQ(0u, big.status);
        // The length echoes the requested size and not the length of the text, which is found by
        // its NUL.
        EXPECT_EQ(kMaxAnswer, big.length);
        std::string text = big.Text();
        EXPECT_TRUE(Parse(text).IsMember("queueId")) << text;
        EXPECT_TRUE(big.ZerosBehindText());

        // the copy rule: the text needs room for its NUL
        Answer tight = GetParam(enc, kTransfer, static_cast<uint32_t>(text.size()));
        // A buffer of exactly the text's length is refused outright; the text is not cut short to
        // make room for the NUL.
        EXPECT_TRUE(tight.Empty());
        EXPECT_TRUE(LogHas("json string length greater than datalen"));
        Answer fits = GetParam(enc, kTransfer, static_cast<uint32_t>(text.size() + 1));
        // The buffer is the text plus one NUL, and the head adds 8, so the reply is text.size() +
        // 9 bytes.
        ASSERT_EQ(text.size() + 9, fits.size);
        EXPECT_EQ(text + '\0', fits.buffer);
    });
}

TEST_F(StreamQueryTest, WhiteBoardReadAnswersAZeroBuffer)
{
    InChild([] {
        uint32_t board = CreateFromSource(kWhiteBoard, kEnc);
        ASSERT_NE(0u, board);
        Answer answer = GetParam(board, kWhiteBoard, 300);
        ASSERT_EQ(308u, answer.size) << LogDump();
        // An empty text still counts as success in a single read. The combined document drops the
        // same white board read, since an empty text is not JSON.
        EXPECT_EQ(0u, answer.status);
        EXPECT_EQ(300u, answer.length);
        EXPECT_EQ(std::string(300, '\0'), answer.buffer);
    });
}

TEST_F(StreamQueryTest, TransferReadNamesTheBufferPoolOnlyWithAnRtpChannel)
{
    InChild([] {
        struct Case {
            const char* what;
            uint32_t streamType;
            std::vector<std::string> members;
        } cases[] = {
            {"with RTP", kEnc, {"bufferPoolId", "queueId"}},
            {"without RTP", kMouseDec, {"queueId"}},
        };
        for (const Case& c : cases) {
            uint32_t id = CreateFromSource(kTransfer, c.streamType);
            ASSERT_NE(0u, id) << c.what;
            Answer answer = GetParam(id, kTransfer, 256);
            ASSERT_EQ(264u, answer.size) << c.what << LogDump();
            MediaJson json = Parse(answer.Text());
            // The whole list of names is compared, so an additional member fails the test as well
            // as a missing one.
            EXPECT_EQ(c.members, json.GetMemberNames()) << c.what;
            EXPECT_EQ(0x30u, json["queueId"].AsUInt()) << c.what;
            if (json.IsMember("bufferPoolId")) {
                EXPECT_EQ(0x77u, json["bufferPoolId"].AsUInt());
            }
        }
    });
}

TEST_F(StreamQueryTest, ThirdPartyReadGivesTheAppInfo)
{
    InChild([] {
        uint32_t app = CreateFromSource(kThirdIn, kEnc);
        ASSERT_NE(0u, app);
        Answer answer = GetParam(app, kThirdIn, 256);
        ASSERT_EQ(264u, answer.size) << LogDump();
        MediaJson json = Parse(answer.Text());
        EXPECT_EQ("com.example.board", json["packageName"].AsString());
        EXPECT_EQ("BoardActivity", json["className"].AsString());
        // A negative number shows that the task id keeps its sign on the way through the JSON
        // text.
        EXPECT_EQ(-7, json["taskId"].AsInt());
    });
}

TEST_F(StreamQueryTest, ServerNameReadNeedsRoomForItsNul)
{
    InChild([] {
        uint32_t enc = CreateStream(kEnc);
        ASSERT_NE(0u, enc);
        std::string name = ShmServerName();
        ASSERT_FALSE(name.empty());
        // Calling the getter directly allows a look at the buffer after a refusal, which an empty
        // reply could not show. With a name of 10 characters, a size of 10 is refused and 11
        // succeeds.
        OnTask([&] {
            std::vector<char> buffer(name.size() + 1, 'x');
            int exact = static_cast<int>(name.size());
            EXPECT_EQ(MEDIA_SRV_FAIL, MediaStreamGetParam(enc, kAiOut, buffer.data(), exact));
            EXPECT_EQ('x', buffer[0]); // nothing written
            EXPECT_EQ(MEDIA_SRV_OK, MediaStreamGetParam(enc, kAiOut, buffer.data(), exact + 1));
            EXPECT_EQ(name, std::string(buffer.data()));
        });
        EXPECT_TRUE(LogHas("json string length greater than datalen"));
        // plain text, not JSON
        Answer answer = GetParam(enc, kAiOut, 64);
        ASSERT_EQ(72u, answer.size);
        EXPECT_EQ(name, answer.Text());
    });
}

TEST_F(StreamQueryTest, QueriesRefuseNullBuffers)
{
    InChild([] {
        uint32_t enc = CreateStream(kEnc);
        ASSERT_NE(0u, enc);
        // These calls go straight to the query functions, because a request carries only a length
        // and so cannot express a null buffer.
        OnTask([&] {
            EXPECT_EQ(MEDIA_SRV_FAIL, MediaStreamGetParam(enc, kAiOut, nullptr, 64));
            NuvzOrizaStreamParamType entry = {enc, kRtp};
            char buffer[64];
            EXPECT_EQ(MEDIA_SRV_FAIL, MediaStreamGetParameters(nullptr, 1, buffer, sizeof(buffer)));
            // Entry and count are valid here, which leaves the null buffer as the reason for the
            // refusal.
            EXPECT_EQ(MEDIA_SRV_FAIL, MediaStreamGetParameters(&entry, 1, nullptr, 64));
        });
        EXPECT_TRUE(LogHas("check failed, cause paramData is null!"));
    });
}

// ---- the combined document ----

TEST_F(StreamQueryTest, GetParametersRefusesMalformedRequests)
{
    InChild([] {
        // A well-formed request of 808 bytes with no entries. The cases below cut it to 807 and
        // extend it to 809, so only the size is wrong.
        std::string good = ParamsPayload({}, 64);
        // The count is checked against the 100 entries of the table: 101 is refused, and
        // 0xFFFFFFFF is logged as 4294967295, so it is handled unsigned, unlike the length of a
        // single read.
        struct Case {
            const char* what;
            std::string payload;
            const char* log;
        } cases[] = {
            {"no payload", "", "msg data is nullptr or dataLen[0] error!"},
            {"single-read payload", Words({1, kRtp, 64}), "msg data is nullptr or dataLen[12] error!"},
            {"truncated", good.substr(0, 807), "msg data is nullptr or dataLen[807] error!"},
            {"oversized", good + '\0', "msg data is nullptr or dataLen[809] error!"},
            {"count 101", ParamsPayload({}, 64, 101), "entry count[101] error!"},
            {"count -1", ParamsPayload({}, 64, 0xFFFFFFFFu), "entry count[4294967295] error!"},
            {"length 0", ParamsPayload({}, 0), "malloc dataLen[0] error!"},
            {"length over 10 MiB", ParamsPayload({}, 10485761), "malloc dataLen[10485761] error!"},
            {"length past the message limit", ParamsPayload({}, kMaxAnswer + 1), "malloc dataLen[4194129] error!"},
        };
        for (const Case& c : cases) {
            LogClear();
            Answer answer = Ask(MEDIA_MSG_STREAM_GET_PARAMETERS, c.payload);
            EXPECT_TRUE(answer.Empty()) << c.what << " size " << answer.size;
            EXPECT_TRUE(LogHas(c.log)) << c.what << "\n" << LogDump();
        }
        // the full table of 100 entries is read (none resolves here)
        Answer full = Ask(MEDIA_MSG_STREAM_GET_PARAMETERS, ParamsPayload({}, 64, 100));
        // The table holds 100 zeroed entries. Entries that do not resolve are no error for the
        // request, so it is answered with 64 + 8 = 72 bytes. Together with the 101 case this pins
        // both sides of the count limit.
        EXPECT_EQ(72u, full.size);
    });
}

TEST_F(StreamQueryTest, GetParametersWithNoElementAnswersAnEmptyText)
{
    InChild([] {
        // Without elements no document is written, not even an empty list, so a length of 1 is
        // enough for the lone NUL.
        for (uint32_t length : {1u, 64u, kMaxAnswer}) {
            Answer answer = GetParams({}, length);
            ASSERT_EQ(size_t{length} + 8, answer.size) << length;
            EXPECT_EQ(0u, answer.status);
            EXPECT_EQ(length, answer.length);
            EXPECT_EQ(std::string(length, '\0'), answer.buffer) << length;
        }
    });
}

TEST_F(StreamQueryTest, GetParametersGivesOneRtpElementPerStreamWithTheManagersStatistics)
{
    InChild([] {
        uint32_t a = CreateStream(kEnc);
        uint32_t b = CreateStream(kDec);
        uint32_t mouse = CreateStream(kMouseDec);
        ASSERT_TRUE(a != 0 && b != 0 && mouse != 0);

        // The same pair twice must give a single element, and the log line below ends in 1, so the
        // repeat is not passed on to the statistics call either.
        Answer one = GetParams({{a, kRtp}, {a, kRtp}});
        ASSERT_EQ(65544u, one.size) << LogDump();
        std::vector<MediaJson> elements = Elements(one);
        ASSERT_EQ(1u, elements.size()) << one.Text();
        EXPECT_EQ(a, elements[0]["streamId"].AsUInt());
        EXPECT_EQ(static_cast<int>(kRtp), elements[0]["mediaType"].AsInt());
        // The expected bit rate is 3000 plus the low byte of the stream id; an id ending in 02
        // gives 3002.
        EXPECT_EQ(3000u + (a & 0xffu), elements[0]["param"]["realTimeStatis"]["bitRate"].AsUInt());
        EXPECT_TRUE(LogHas("stream_test rtp statistics 1"));

        LogClear();
        // Four entries are sent and two come back: one id is unknown and the mouse stream has no
        // RTP channel. Each is logged and skipped, and the remaining two are asked for in one
        // statistics call, hence the 2 in the log.
        Answer two = GetParams({{a, kRtp}, {kNoStream, kRtp}, {mouse, kRtp}, {b, kRtp}});
        elements = Elements(two);
        ASSERT_EQ(2u, elements.size()) << two.Text();
        EXPECT_EQ(3000u + (a & 0xffu), Element(elements, a, kRtp)["param"]["realTimeStatis"]["bitRate"].AsUInt());
        EXPECT_EQ(3000u + (b & 0xffu), Element(elements, b, kRtp)["param"]["realTimeStatis"]["bitRate"].AsUInt());
        EXPECT_TRUE(LogHas("stream_test rtp statistics 2"));
        EXPECT_TRUE(LogHas("get inst failed! streamId:0x4010003"));
        EXPECT_TRUE(LogHas("get rtp control failled! streamId:" + Hex(mouse)));
    });
}

TEST_F(StreamQueryTest, GetParametersGivesVideoCodecElementsWithTheManagersRealValues)
{
    InChild([] {
        uint32_t enc = CreateStream(kEnc);
        uint32_t dec = CreateStream(kDec);
        ASSERT_TRUE(enc != 0 && dec != 0);
        // decoder first: the encoder elements still come first
        Answer answer = GetParams({{dec, kDecoder}, {enc, kDecoder}, {enc, kEncoder}, {enc, kEncoder}});
        std::vector<MediaJson> elements = Elements(answer);
        // Four entries give two elements: the encoder stream has no decoder control, and the
        // second encoder entry repeats the first.
        ASSERT_EQ(2u, elements.size()) << answer.Text() << LogDump();
        EXPECT_EQ(enc, elements[0]["streamId"].AsUInt());
        EXPECT_EQ(kEncoder, elements[0]["mediaType"].AsUInt());
        EXPECT_EQ(30u, elements[0]["param"]["frameRate"].AsUInt());
        EXPECT_EQ(dec, elements[1]["streamId"].AsUInt());
        EXPECT_EQ(kDecoder, elements[1]["mediaType"].AsUInt());
        EXPECT_EQ(30u, elements[1]["param"]["frameRate"].AsUInt());
        EXPECT_TRUE(LogHas("stream_test codec real info 0x2020000 1"));
        EXPECT_TRUE(LogHas("stream_test codec real info 0x2030000 1"));
        EXPECT_TRUE(LogHas("get codec 0x2030000 control failled! streamId:" + Hex(enc)));
    });
}

TEST_F(StreamQueryTest, GetParametersOrdersElementsAndLeavesOutFailures)
{
    InChild([] {
        uint32_t enc = CreateStream(kEnc);
        // A stream type without RTP is used so that the transfer element holds only queueId, which
        // is checked at the end.
        uint32_t transfer = CreateFromSource(kTransfer, kMouseDec);
        uint32_t app = CreateFromSource(kThirdIn, kEnc);
        uint32_t board = CreateFromSource(kWhiteBoard, kEnc);
        ASSERT_TRUE(enc != 0 && transfer != 0 && app != 0 && board != 0);
        // RTP and the codec come last in the request on purpose, so an answer in plain request
        // order would fail. Four of the eight entries must drop out without affecting the others.
        Answer answer = GetParams({
            {app, kThirdIn},
            {board, kWhiteBoard}, // empty text: not JSON
            {enc, kAiOut},        // plain text: not JSON
            {kNoStream, kTransfer},
            {enc, kScreen},       // no getter
            {transfer, kTransfer},
            {enc, kEncoder},
            {enc, kRtp},
        });
        std::vector<MediaJson> elements = Elements(answer);
        ASSERT_EQ(4u, elements.size()) << answer.Text() << LogDump();
        // RTP elements come first, then codecs, then the other types in the order of the request,
        // which puts app before transfer.
        const uint32_t order[][2] = {{enc, kRtp}, {enc, kEncoder}, {app, kThirdIn}, {transfer, kTransfer}};
        for (size_t i = 0; i < 4; i++) {
            EXPECT_EQ(order[i][0], elements[i]["streamId"].AsUInt()) << i;
            EXPECT_EQ(order[i][1], elements[i]["mediaType"].AsUInt()) << i;
        }
        EXPECT_EQ("com.example.board", elements[2]["param"]["packageName"].AsString());
        EXPECT_EQ(std::vector<std::string>{"queueId"}, elements[3]["param"].GetMemberNames());
        EXPECT_TRUE(LogHas("GetJsonValue failed!"));
        EXPECT_TRUE(answer.ZerosBehindText());
    });
}

TEST_F(StreamQueryTest, GetParametersWritesTheDocumentOnlyWhenItFitsWithItsNul)
{
    InChild([] {
        uint32_t enc = CreateStream(kEnc);
        ASSERT_NE(0u, enc);
        // The first read, into the default 65536 bytes, measures the document. The later reads
        // depend on the same values coming back, as another digit in a statistic would shift the
        // limit.
        std::string text = GetParams({{enc, kRtp}}).Text();
        ASSERT_FALSE(text.empty()) << LogDump();
        uint32_t size = static_cast<uint32_t>(text.size());

        Answer tight = GetParams({{enc, kRtp}}, size);
        EXPECT_TRUE(tight.Empty());
        // Both numbers in the message are equal: the copy length leaves out the NUL, so a document
        // that exactly fills the buffer is still refused.
        EXPECT_TRUE(LogHas("copyLen:" + std::to_string(size) + " is error! maxDateLen:" + std::to_string(size) + "."));
        EXPECT_TRUE(LogHas("GetParams failed:0xffffffff!"));
        Answer fits = GetParams({{enc, kRtp}}, size + 1);
        ASSERT_EQ(size_t{size} + 9, fits.size);
        EXPECT_EQ(text + '\0', fits.buffer);
    });
}

// ---- the client's calls ----

TEST_F(StreamQueryTest, ClientReadsWhatTheServerAnswers)
{
    InChild([] {
        ClientLibrary client;
        // The two calls differ in their first arguments: the single read takes the stream id and
        // the type, the combined one takes the count and the entries.
        auto getParam = client.Get<u32(u32, u32, char*, u32)>("NuvzOrizaStreamGetParam");
        auto getParams = client.Get<u32(u32, const NuvzOrizaStreamParamType*, char*, u32)>(
            "NuvzOrizaStreamGetParameters");
        ASSERT_TRUE(getParam && getParams) << dlerror();
        uint32_t enc = CreateFromSource(kTransfer, kEnc);
        ASSERT_NE(0u, enc);

        // Filled with 'x' so that the text ends properly only if the call itself writes the NUL.
        std::vector<char> buffer(2048, 'x');
        ASSERT_EQ(0u, getParam(enc, kTransfer, buffer.data(), 2048)) << LogDump();
        EXPECT_EQ(0x77u, Parse(buffer.data())["bufferPoolId"].AsUInt());
        EXPECT_EQ(NUVI_MEDIA_FAIL, getParam(kNoStream, kTransfer, buffer.data(), 2048));
        EXPECT_EQ(NUVI_MEDIA_FAIL, getParam(enc, kTransfer, buffer.data(), 8)); // text does not fit

        const NuvzOrizaStreamParamType entries[] = {{enc, kRtp}, {enc, kTransfer}};
        ASSERT_EQ(0u, getParams(2, entries, buffer.data(), 2048)) << LogDump();
        MediaJson doc = Parse(buffer.data());
        EXPECT_EQ(2u, doc["parameters"].Size()) << buffer.data();
        // A refused combined read comes back as a response error, while the refused single reads
        // above give the general failure code.
        EXPECT_EQ(NUVI_MEDIA_ERR_RESPONSE, getParams(2, entries, buffer.data(), 16));
        // Zero entries is a successful call that leaves an empty string, so a client must not
        // expect a JSON document whenever the result is 0.
        ASSERT_EQ(0u, getParams(0, entries, buffer.data(), 2048));
        EXPECT_EQ('\0', buffer[0]);
    });
}

// ---- reads through the codec, channel and device functions ----

TEST_F(StreamQueryTest, SingleReadsReachTheCodecChannelAndDeviceFunctions)
{
    InChild([] {
        uint32_t enc = CreateStream(kEnc);
        uint32_t dec = CreateStream(kDec);
        uint32_t audEnc = CreateStream(kAudEnc);
        uint32_t audDec = CreateStream(kAudDec);
        ASSERT_TRUE(enc != 0 && dec != 0 && audEnc != 0 && audDec != 0);
        // The kEptz read returns the stream's own parameter text, so the text is set first to give
        // the "zoom" case something to find.
        SetStreamText(enc, "{\"zoom\":2}");
        // Each type is paired with a stream that has the matching part, since a codec read on the
        // wrong kind of stream finds no control.
        struct Case {
            uint32_t stream;
            uint32_t type;
            const char* member;
        } cases[] = {
            {enc, kEncoder, "frameRate"},     {dec, kDecoder, "frameRate"},
            {audEnc, kAudioEncoder, "realBitrate"}, {audDec, kAudioDecoder, "realBitrate"},
            {enc, kRtp, "realTimeStatis"},    {enc, kEptz, "zoom"},
        };
        for (const Case& c : cases) {
            Answer answer = GetParam(c.stream, c.type, 1024);
            ASSERT_EQ(1032u, answer.size) << Hex(c.type) << "\n" << LogDump();
            EXPECT_TRUE(Parse(answer.Text()).IsMember(c.member)) << Hex(c.type) << " " << answer.Text();
        }
        // no T.120 module here
        EXPECT_TRUE(GetParam(enc, kT120, 1024).Empty());
        EXPECT_TRUE(LogHas("get t120 interface failed!"));
    });
}

TEST_F(StreamQueryTest, GetParametersLeavesOutElementsOver2047Characters)
{
    InChild([] {
        uint32_t fits = CreateStream(kEnc);
        uint32_t over = CreateStream(kEnc);
        uint32_t audio = CreateStream(kAudEnc);
        ASSERT_TRUE(fits != 0 && over != 0 && audio != 0);
        // A styled text of exactly 2047 characters, and one more.
        auto textOf = [](size_t n) { return "{\"pad\":\"" + std::string(n, 'p') + "\"}"; };
        // The limit applies to the styled text, which has additional white space, so the overhead
        // is measured with an empty pad. Each further 'p' adds one character: an overhead of 20
        // would give n = 2027 and a text of exactly 2047.
        size_t styledLen = Parse(textOf(0)).ToStyledString().size();
        ASSERT_LT(styledLen, 2047u);
        size_t n = 2047 - styledLen;
        SetStreamText(fits, textOf(n));
        // One more character makes 2048, and with its NUL the text no longer fits into 2048 bytes.
        SetStreamText(over, textOf(n + 1));
        Answer answer = GetParams({{fits, kEptz}, {over, kEptz}, {audio, kAudioEncoder}});
        std::vector<MediaJson> elements = Elements(answer);
        // The entry that is too long sits between two good ones, so this also shows that the loop
        // carries on after a failure.
        ASSERT_EQ(2u, elements.size()) << LogDump();
        // The full pad length proves that the longest accepted text arrives uncut.
        EXPECT_EQ(n, Element(elements, fits, kEptz)["param"]["pad"].AsString().size());
        EXPECT_TRUE(Element(elements, audio, kAudioEncoder)["param"].IsMember("realBitrate"));
        EXPECT_TRUE(LogHas("json string length greater than datalen"));
    });
}

} // namespace
