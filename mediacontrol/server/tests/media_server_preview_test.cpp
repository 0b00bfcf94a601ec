// Stream preview and display against the stream test module, layout and
// application-platform requests against the device test module's layout
// media and without any layout module.
#include <string.h>

#include <string>
#include <vector>

#include "audio_server_fixture.h"
#include "media_json.h"
#include "media_server_internal.h"
#include "media_server_test_support.h"
#include "nuvi_om_config.h"
#include "nuvi_testing_services.h"
#include "nuvi_audio.h"
#include "nuvi_video.h"
#include "video_engine_standin.h"

namespace {

using srvtest::DeviceTestSet;
using srvtest::LogClear;
using srvtest::LogDump;
using srvtest::LogHas;
using srvtest::Reply;
using srvtest::SendAsync;
using srvtest::SendSync;
using srvtest::WaitLog;

const uint32_t kEnc = 0x4010000;
const uint32_t kDec = 0x4020000;
// An id that none of the tests using it creates, so each request with it exercises the failed
// lookup.
const uint32_t kNoStream = 0x4010003;

// Packs 32-bit words in host byte order without padding, the layout in which the requests here are
// sent. Words({1, 0}) gives 8 bytes.
std::string Words(std::initializer_list<uint32_t> words)
{
    std::string bytes;
    for (uint32_t w : words) {
        bytes.append(reinterpret_cast<const char*>(&w), sizeof(w));
    }
    return bytes;
}

// Sends and waits for the reply. An empty string goes out with length 0, which the requests
// without a payload use.
Reply Send(uint32_t id, const std::string& bytes)
{
    return SendSync(id, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// Reads a reply as 32-bit words. Bytes beyond the last full word are dropped, so a reply of 12
// bytes gives three words, and one of 3 bytes gives none and looks like an empty one.
std::vector<uint32_t> WordsOf(const Reply& reply)
{
    std::vector<uint32_t> out(reply.payload.size() / 4);
    // With no words the vector's data pointer may be null, and memcpy must not be given a null
    // pointer even for zero bytes.
    if (!out.empty()) {
        memcpy(out.data(), reply.payload.data(), out.size() * 4);
    }
    return out;
}

// Creates a stream and returns its id, or 0 on failure; callers test for 0 before using it. The
// answer is two words, the status and then the id.
uint32_t CreateStream(uint32_t type)
{
    Reply reply = Send(MEDIA_MSG_CREATE_STREAM, Words({type}));
    std::vector<uint32_t> answer = WordsOf(reply);
    // EXPECT rather than ASSERT, since a fatal assertion can be used only in functions that return
    // void. The size is therefore tested again before the words are read.
    EXPECT_EQ(2u, answer.size()) << LogDump();
    return answer.size() == 2 && answer[0] == 0 ? answer[1] : 0;
}

// Builds the record shared by the preview and the display requests. Only stream id, display id and
// scale mode vary; the fixed geometry reappears in the expected log lines as 10,20,640x360.
NuvzOrizaStreamPreviewParam Record(uint32_t streamId, uint64_t displayId, uint32_t scale)
{
    NuvzOrizaStreamPreviewParam p;
    // The record is sent byte by byte, so padding and unset fields must have defined contents.
    memset(&p, 0, sizeof(p));
    // The display batch takes the stream id from the first four bytes of reserved0. The single
    // preview request has the id in front of the record instead, so those tests pass 0 here.
    memcpy(p.reserved0, &streamId, sizeof(streamId));
    p.displayId = displayId;
    p.screenId = 1;
    p.displayFlag = 1;
    p.x = 10;
    p.y = 20;
    p.width = 640;
    p.height = 360;
    p.scaleMode = scale;
    return p;
}

// Stream id, a zero word, then the record, which thus begins at byte 8. The 48-byte record makes
// 56 bytes in all.
std::string PreviewPayload(uint32_t streamId, const NuvzOrizaStreamPreviewParam& p)
{
    std::string bytes = Words({streamId, 0});
    bytes.append(reinterpret_cast<const char*>(&p), sizeof(p));
    return bytes;
}

// Builds a count followed by that many records. With head 8 a zero word follows the count and the
// records begin at byte 8, as the display requests have it. With head 4 they follow the count
// directly, as in the view change request. A wrong head shifts every record by four bytes.
template <class R> std::string Batch(uint32_t head, const std::vector<R>& records)
{
    std::string bytes = Words({static_cast<uint32_t>(records.size())});
    if (head == 8) {
        bytes += Words({0});
    }
    for (const R& r : records) {
        bytes.append(reinterpret_cast<const char*>(&r), sizeof(r));
    }
    return bytes;
}

class PreviewTest : public srvtest::StreamServerTest {};

TEST_F(PreviewTest, StartPreviewAnswersRequestedSizeAndMapsScaleMode)
{
    InChild([] {
        uint32_t enc = CreateStream(kEnc);
        ASSERT_NE(0u, enc);
        struct Case {
            uint32_t scale;
            uint32_t seen;
        };
        // Values up to 4 arrive at the module unchanged and larger ones become 4, as 7 does here.
        // The display tests below rely on the same mapping when they send 9 and expect 4.
        for (Case c : {Case{0, 0}, Case{3, 3}, Case{4, 4}, Case{7, 4}}) {
            LogClear();
            Reply reply = Send(MEDIA_MSG_START_STREAM_PREVIEW, PreviewPayload(enc, Record(0, 5, c.scale)));
            // The answer is width, height and status, in that order.
            EXPECT_EQ((std::vector<uint32_t>{640, 360, 0}), WordsOf(reply)) << LogDump();
            char line[160];
            snprintf(line, sizeof(line),
                     "stream_test preview %#x surface 5 rect 10,20,640x360 scale %u mirror 1 display 0 mode 0 screen 1",
                     enc, c.seen);
            EXPECT_TRUE(LogHas(line)) << LogDump();
        }
    });
}

TEST_F(PreviewTest, StartPreviewRefusalsAnswerFailure)
{
    InChild([] {
        // A refusal keeps the three-word form, with zero size and the status -1 in the last word.
        const std::vector<uint32_t> failed = {0, 0, 0xFFFFFFFFu};
        Reply missing = Send(MEDIA_MSG_START_STREAM_PREVIEW, PreviewPayload(kNoStream, Record(0, 5, 0)));
        EXPECT_EQ(failed, WordsOf(missing));
        EXPECT_TRUE(LogHas("get stream[0x4010003] failed!"));
        std::string full = PreviewPayload(kNoStream, Record(0, 5, 0));
        // The full payload is 56 bytes, so 55 and 57 lie just either side of it and show that the
        // length must match exactly. Growing to 57 appends a zero byte.
        for (size_t len : {size_t(0), size_t(55), size_t(57)}) {
            std::string bytes = full;
            bytes.resize(len, '\0');
            EXPECT_EQ(failed, WordsOf(Send(MEDIA_MSG_START_STREAM_PREVIEW, bytes))) << len;
        }
        EXPECT_TRUE(LogHas("msg data is nullptr or dataLen [55] error"));
    });
}

TEST_F(PreviewTest, StopPreviewAlwaysAnswersZero)
{
    InChild([] {
        uint32_t enc = CreateStream(kEnc);
        EXPECT_EQ((std::vector<uint32_t>{0}), WordsOf(Send(MEDIA_MSG_STOP_STREAM_PREVIEW, Words({enc}))));
        char line[64];
        snprintf(line, sizeof(line), "stream_test stop preview %#x", enc);
        EXPECT_TRUE(LogHas(line));
        // The answer stays 0 although the stream does not exist; only the log line tells the two
        // outcomes apart.
        EXPECT_EQ((std::vector<uint32_t>{0}), WordsOf(Send(MEDIA_MSG_STOP_STREAM_PREVIEW, Words({kNoStream}))));
        EXPECT_TRUE(LogHas("get local preview stream failed!"));
        // Eight bytes where the request takes one word of four. This too is answered with 0 and
        // merely logged.
        EXPECT_EQ((std::vector<uint32_t>{0}), WordsOf(Send(MEDIA_MSG_STOP_STREAM_PREVIEW, Words({enc, 1}))));
        EXPECT_TRUE(LogHas("msg data is nullptr or dataLen[8] error"));
    });
}

TEST_F(PreviewTest, DisplayOfSecondStreamOnSameIdErasesTheFirst)
{
    InChild([] {
        uint32_t a = CreateStream(kEnc);
        uint32_t b = CreateStream(kEnc);
        ASSERT_NE(0u, b);
        // The module's screen has no output port: the views are set, the
        // submission fails.
        Reply first = Send(MEDIA_MSG_START_STREAMS_DISPLAY, Batch(8, std::vector<NuvzOrizaStreamPreviewParam>{Record(a, 5, 9)}));
        EXPECT_EQ((std::vector<uint32_t>{0xFFFFFFFFu}), WordsOf(first));
        EXPECT_TRUE(LogHas("info is null"));
        char line[160];
        snprintf(line, sizeof(line), "stream_test display %#x surface 5 rect 10,20,640x360 scale 4 mirror 1 display 1", a);
        EXPECT_TRUE(LogHas(line)) << LogDump();
        LogClear();
        (void)Send(MEDIA_MSG_START_STREAMS_DISPLAY, Batch(8, std::vector<NuvzOrizaStreamPreviewParam>{Record(b, 5, 0)}));
        // Display id 5 now belongs to the second stream, so the first one has to be taken off it.
        // Otherwise two streams would draw to the same display.
        snprintf(line, sizeof(line), "stream_test erase display %#x 5", a);
        EXPECT_TRUE(LogHas(line)) << LogDump();
        // Stream id 0: the map names b now.
        LogClear();
        // With stream id 0 the stream is looked up by display id 5. The erase line must name the
        // second stream, which proves that the map was updated by the second start.
        NuvzOrizaStreamStopDisplayParam stop = {0, 0, 5};
        // The temporary batch lives until the end of this statement, long enough for the send. Its
        // length is 8 bytes of head plus one 16-byte record, 24.
        ASSERT_EQ(OS_MSG_OK, SendAsync(MEDIA_MSG_STOP_STREAMS_DISPLAY, Batch(8, std::vector<NuvzOrizaStreamStopDisplayParam>{stop}).data(), 24));
        snprintf(line, sizeof(line), "stream_test erase display %#x 5", b);
        // An asynchronous send returns without an answer, so the test waits for the log line
        // instead of checking once.
        EXPECT_TRUE(WaitLog(line)) << LogDump();
    });
}

TEST_F(PreviewTest, StopDisplayCases)
{
    InChild([] {
        uint32_t enc = CreateStream(kEnc);
        // A display id never started resolves no stream: nothing is submitted.
        NuvzOrizaStreamStopDisplayParam unknown = {0, 0, 77};
        std::string bytes = Batch(8, std::vector<NuvzOrizaStreamStopDisplayParam>{unknown});
        ASSERT_EQ(OS_MSG_OK, SendAsync(MEDIA_MSG_STOP_STREAMS_DISPLAY, bytes.data(), static_cast<uint32_t>(bytes.size())));
        EXPECT_TRUE(WaitLog("get stream[0] failed!"));
        // In this fixture each submission fails and logs this line, so its absence shows that none
        // was tried. It is checked after the lookup failure has been logged, when the request has
        // been worked on.
        EXPECT_FALSE(LogHas("info is null"));
        // Display id 0 stops the preview.
        LogClear();
        // Here the stream id is given and the display id is 0, which selects the stop of the
        // preview rather than the erasing of a display.
        NuvzOrizaStreamStopDisplayParam preview = {enc, 0, 0};
        bytes = Batch(8, std::vector<NuvzOrizaStreamStopDisplayParam>{preview});
        ASSERT_EQ(OS_MSG_OK, SendAsync(MEDIA_MSG_STOP_STREAMS_DISPLAY, bytes.data(), static_cast<uint32_t>(bytes.size())));
        char line[64];
        snprintf(line, sizeof(line), "stream_test stop preview %#x", enc);
        EXPECT_TRUE(WaitLog(line));
        // Unlike the unknown id above, a stop that found its stream goes on to the submission,
        // which fails here for want of an output port.
        EXPECT_TRUE(WaitLog("info is null"));
    });
}

TEST_F(PreviewTest, BatchCountsThatDoNotFitAreRefused)
{
    InChild([] {
        struct Case {
            uint32_t id;
            std::string bytes;
        };
        // In turn: a count of 1 without a record, a huge count with room for one 48-byte record, a
        // payload shorter than the count itself, a count of 2 with 8 bytes of records, and again
        // less than a count. The count must be checked against the real length before any record
        // is read.
        const std::vector<Case> cases = {
            {MEDIA_MSG_START_STREAMS_DISPLAY, Words({1, 0})},
            {MEDIA_MSG_START_STREAMS_DISPLAY, Words({0xFFFFFFFFu, 0}) + std::string(48, '\0')},
            {MEDIA_MSG_START_STREAMS_DISPLAY, std::string(3, '\0')},
            {MEDIA_MSG_NOTIFY_VIEW_CHANGE, Words({2}) + std::string(8, '\0')},
            {MEDIA_MSG_NOTIFY_VIEW_CHANGE, std::string(2, '\0')},
        };
        for (const Case& c : cases) {
            EXPECT_EQ((std::vector<uint32_t>{0xFFFFFFFFu}), WordsOf(Send(c.id, c.bytes))) << c.bytes.size();
        }
        // A refused batch must have no partial effect, so the module may not have seen even a
        // record that did fit.
        EXPECT_FALSE(LogHas("stream_test display"));
        EXPECT_FALSE(LogHas("stream_test flush"));
    });
}

TEST_F(PreviewTest, ViewChangeRefreshesOnlyViewType0x101InOrder)
{
    InChild([] {
        // The middle record names the same stream as the last but has type 0x100 and is skipped.
        // If it were taken, 0x4020001 would appear twice in the line below.
        std::vector<NuvzOrizaLayoutViewType> views = {{0x4020000, 0x101}, {0x4020001, 0x100}, {0x4020001, 0x101}};
        EXPECT_EQ((std::vector<uint32_t>{0}), WordsOf(Send(MEDIA_MSG_NOTIFY_VIEW_CHANGE, Batch(4, views))));
        // The first value is not taken from the records, since it is also there for an empty list.
        // The two streams of type 0x101 follow it in the order sent.
        EXPECT_TRUE(LogHas("stream_test flush display 0x4020000 0x4020000 0x4020001")) << LogDump();
        LogClear();
        // A count of 0 is valid: it is answered with 0 and still leads to a flush, with no streams
        // listed.
        EXPECT_EQ((std::vector<uint32_t>{0}), WordsOf(Send(MEDIA_MSG_NOTIFY_VIEW_CHANGE, Words({0}))));
        EXPECT_TRUE(LogHas("stream_test flush display 0x4020000")) << LogDump();
        (void)kDec;
    });
}

TEST(PreviewCheckTest, GeometryPassesInSingleProcessMode)
{
    NuvzOrizaStreamPreviewParam p = Record(0, 1, 0);
    // Zero width and an odd height are passed on purpose; the check still returns MEDIA_SRV_OK in
    // this mode.
    p.width = 0;
    p.height = 2161;
    EXPECT_EQ(MEDIA_SRV_OK, MediaSrvCheckPreviewParam(p));
}

// With the screen's output port and its display control, the views of the
// streams are submitted to the display.
TEST_F(PreviewTest, ViewsAreSubmittedToTheScreensDisplayControl)
{
    InChild([] {
        // The entry is looked up by name in the loaded module and cast, so the signature here has
        // to match the module's function exactly. Nothing checks it at build time.
        auto output = reinterpret_cast<void (*)(unsigned)>(
            srvtest::ModuleEntry("libnuvi_mcsrv_stream", "stream_test_screen_output"));
        ASSERT_NE(nullptr, output);
        // Gives the screen an output port whose display control answers 0. The same kind of
        // request failed with -1 in the tests above that lack this call.
        output(0);
        uint32_t enc = CreateStream(kEnc);
        ASSERT_NE(0u, enc);
        Reply start = Send(MEDIA_MSG_START_STREAMS_DISPLAY,
                           Batch(8, std::vector<NuvzOrizaStreamPreviewParam>{Record(enc, 5, 9)}));
        EXPECT_EQ((std::vector<uint32_t>{0}), WordsOf(start)) << LogDump();
        EXPECT_TRUE(LogHas("stream_test submit display"));
        EXPECT_FALSE(LogHas("info is null"));
        // The control's refusal is the answer.
        output(6);
        start = Send(MEDIA_MSG_START_STREAMS_DISPLAY,
                     Batch(8, std::vector<NuvzOrizaStreamPreviewParam>{Record(enc, 6, 9)}));
        EXPECT_EQ((std::vector<uint32_t>{6}), WordsOf(start)) << LogDump();
        // Stopping a display submits again.
        LogClear();
        // The control still refuses with 6, but an asynchronous stop has no answer, so only the
        // submission itself can be observed.
        NuvzOrizaStreamStopDisplayParam stop = {enc, 0, 5};
        std::string bytes = Batch(8, std::vector<NuvzOrizaStreamStopDisplayParam>{stop});
        ASSERT_EQ(OS_MSG_OK,
                  SendAsync(MEDIA_MSG_STOP_STREAMS_DISPLAY, bytes.data(), static_cast<uint32_t>(bytes.size())));
        EXPECT_TRUE(WaitLog("stream_test submit display")) << LogDump();
    });
}

// Runs with the device test module, which provides the layout media. NoLayoutTest below uses the
// stream fixture, where that interface is not found.
class LayoutTest : public srvtest::DeviceServerTest {};

// JSON requests must carry their NUL within the message length, which std::string::size() does not
// count. A request sent without it is treated as unterminated, as the forwarding test shows.
std::string Text(const std::string& text) { return text + std::string(1, '\0'); }

// The output policy follows the dual-screen key of the configuration; the
// key's range here is wider than the shipped one, so that a value beyond
// the five policies reaches media control's own range check.
class OutputPolicyTest : public srvtest::ServerTest {};

TEST_F(OutputPolicyTest, FollowsTheDualScreenKey)
{
    InChild([this] {
        // The file has to be in place before the configuration server starts and reads it, and the
        // client is initialised only after both servers run. The key begins with the value 1.
        nuvi::testing::StageConfigFiles(tmp, R"xml(<?xml version="1.0" encoding="UTF-8"?>
<ConfigTable version="1.0.0.1">
  <cfg name="MEDIACTRL.VO.DOUBLESCREENPOLICY" access="RW" range="[0,9]" group="mediactrl"><val>1</val></cfg>
</ConfigTable>
)xml");
        ASSERT_TRUE(nuvi::testing::StartLogServer());
        ASSERT_TRUE(nuvi::testing::StartConfigServer());
        ASSERT_EQ(0u, NuviOmConfigInit(0, MEDIA_SRV_PROC_NAME, "Mediactrl"));
        const struct {
            // 0, 3 and 4 are taken as they are. The configuration accepts 9 because of the widened
            // range, and media control then answers 1 in its place.
            const char* value;
            uint32_t policy;
        } cases[] = {{"0", 0}, {"3", 3}, {"4", 4}, {"9", 1}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.value);
            NuviOmConfigItem item{};
            ASSERT_EQ(0u, NuviOmConfigcopyStr2Key(&item.key, MEDIA_DOUBLE_SCREEN_POLICY_KEY));
            ASSERT_EQ(0u, NuviOmConfigcopyStr2Val(&item.value, c.value));
            // The key is changed while the server runs and the policy is asked for straight
            // afterwards, so an answer kept from an earlier case would fail the next one.
            ASSERT_EQ(0u, NuviOmConfigStringSet(&item));
            EXPECT_EQ((std::vector<uint32_t>{c.policy}), WordsOf(Send(MEDIA_MSG_OUTPUT_POLICY, "")));
        }
    }, true);
}

class NoLayoutTest : public srvtest::StreamServerTest {};

TEST_F(NoLayoutTest, RequestsFailOrAnswerEmpty)
{
    InChild([] {
        MediaJson result;
        Reply activity = Send(MEDIA_MSG_ACTIVITY_STATUS, Text("{\"a\":1}"));
        ASSERT_EQ(0, GetJsonValue(activity.payload.c_str(), result));
        // The cast makes the lookup use the const operator[], so reading a member cannot modify
        // the parsed value.
        EXPECT_EQ(-1, static_cast<const MediaJson&>(result)["result"].AsInt());
        EXPECT_TRUE(LogHas("Get layout interface error!"));
        EXPECT_EQ((std::vector<uint32_t>{0xFFFFFFFFu}), WordsOf(Send(MEDIA_MSG_HIDE_VIEW, Words({1, 1}))));
        // The answer here is a layout id, so failure is 0 and not -1 as it is for hiding a view or
        // freezing an application.
        EXPECT_EQ((std::vector<uint32_t>{0}), WordsOf(Send(MEDIA_MSG_REQUEST_LAYOUT, Text("{}"))));
        // Requests answered with text give an empty string, a lone NUL, so the receiver can always
        // read the payload as a C string.
        EXPECT_EQ(std::string(1, '\0'), Send(MEDIA_MSG_GET_SCREEN_INFO, "").payload);
        EXPECT_EQ(std::string(1, '\0'), Send(MEDIA_MSG_CAN_SWITCH, "").payload);
        EXPECT_EQ((std::vector<uint32_t>{0xFFFFFFFFu}), WordsOf(Send(MEDIA_MSG_FREEZE_SHARE_APP, Text("{}"))));
    });
}

TEST_F(LayoutTest, ForwardsToLayoutModule)
{
    InChild([] {
        // 0x77 is the layout id returned by the test module; the server has to pass it through.
        EXPECT_EQ((std::vector<uint32_t>{0x77}), WordsOf(Send(MEDIA_MSG_REQUEST_LAYOUT, Text("{\"x\":1}"))));
        EXPECT_TRUE(LogHas("device_test layout request {\"x\":1}"));
        // Not terminated within its length: layout id 0.
        EXPECT_EQ((std::vector<uint32_t>{0}), WordsOf(Send(MEDIA_MSG_REQUEST_LAYOUT, "{}")));
        EXPECT_EQ((std::vector<uint32_t>{0}), WordsOf(Send(MEDIA_MSG_HIDE_VIEW, Words({3, 1}))));
        EXPECT_TRUE(LogHas("device_test layout hide 0x3 1"));
        // One word where two are needed: the request is refused before it reaches the module.
        EXPECT_EQ((std::vector<uint32_t>{0xFFFFFFFFu}), WordsOf(Send(MEDIA_MSG_HIDE_VIEW, Words({3}))));
        EXPECT_EQ("{\"screens\":1}" + std::string(1, '\0'), Send(MEDIA_MSG_GET_SCREEN_INFO, "").payload);
        // CANCEL_LAYOUT: an empty answer, also for a wrong payload.
        Reply cancel = Send(MEDIA_MSG_CANCEL_LAYOUT, Words({1, 2}));
        // Checks separately that an answer came and that it is empty, since a missing reply would
        // show an empty payload as well.
        EXPECT_TRUE(cancel.answered);
        EXPECT_TRUE(cancel.payload.empty());
        // REPLACE_STRM needs both members.
        EXPECT_EQ((std::vector<uint32_t>{0xFFFFFFFFu}),
                  WordsOf(Send(MEDIA_MSG_REPLACE_STRM, Text("{\"streamId\":1}"))));
        EXPECT_EQ((std::vector<uint32_t>{0}),
                  WordsOf(Send(MEDIA_MSG_REPLACE_STRM, Text("{\"streamId\":1,\"replacedStrmId\":2}"))));
        EXPECT_TRUE(LogHas("ReplaceStream:streamId[0x1], replaced[0x2]"));
    });
}

TEST_F(LayoutTest, UpdateLayoutNeedingRefusedPermissionIsDropped)
{
    InChild([] {
        std::string update = Text("{\"viewId\":4,\"mode\":2,\"layoutInf\":{\"a\":1}}");
        // With this setting the module refuses the permission, and the update must stop before the
        // layout call. The value 2 further down grants it for the same text.
        DeviceTestSet("layout.permission", 1);
        ASSERT_EQ(OS_MSG_OK, SendAsync(MEDIA_MSG_UPDATE_LAYOUT, update.data(), static_cast<uint32_t>(update.size())));
        // Waiting for the refusal first gives the check below its meaning; straight after an
        // asynchronous send the update line would be absent in either case.
        EXPECT_TRUE(WaitLog("Get permision failed!"));
        EXPECT_FALSE(LogHas("device_test layout update"));
        DeviceTestSet("layout.permission", 2);
        ASSERT_EQ(OS_MSG_OK, SendAsync(MEDIA_MSG_UPDATE_LAYOUT, update.data(), static_cast<uint32_t>(update.size())));
        EXPECT_TRUE(WaitLog("device_test layout update 0x4 2"));
        DeviceTestSet("layout.permission", 0);
    });
}

TEST_F(LayoutTest, OpenApplicationNotifiesOnlyWhenAccepted)
{
    InChild([] {
        std::string open = Text("{\"packageName\":\"p\",\"className\":\"c\"}");
        ASSERT_EQ(OS_MSG_OK, SendAsync(MEDIA_MSG_OPEN_APPLICATION, open.data(), static_cast<uint32_t>(open.size())));
        EXPECT_TRUE(WaitLog("device_test layout open [p] [c]"));
        // The class name comes before the package name in this line, the reverse of the order in
        // the module's line and in the call.
        EXPECT_TRUE(WaitLog("try to open application c:p"));
        DeviceTestSet("layout.refuse", 1);
        // Called directly, because the message used above is asynchronous and would not bring the
        // refusal code back.
        EXPECT_EQ(MEDIA_OPEN_APPLICATION_REFUSED, MediaOpenApplication("p", "c"));
        DeviceTestSet("layout.refuse", 0);
    });
}

TEST_F(LayoutTest, CallStatusReachesLayoutAndMicrophone)
{
    InChild([] {
        struct Case {
            const char* sender;
            uint32_t id;
            const char* name;
            const char* module;
        };
        // The handlers are called with a hand-made block so that the test can choose the sender's
        // process name, on which the resulting status depends.
        TagMsgBlock start = srvtest::ServerBlock(MEDIA_MSG_NOTIFY_CALL_START, nullptr, 0);
        // This sender turns the call into THIRD_CONF, passed to the layout module as 2. Any other
        // name tried here gives IN_CONF.
        strncpy(start.sendProcName, "NuviUILogin", sizeof(start.sendProcName));
        EXPECT_EQ(0u, MediaSrvCallStartHandler(&start));
        EXPECT_TRUE(LogHas("call status change into THIRD_CONF"));
        EXPECT_TRUE(LogHas("device_test layout call status 2"));
        // strncpy fills the rest of the field with zeros, so nothing of the longer name before it
        // remains.
        strncpy(start.sendProcName, "Other", sizeof(start.sendProcName));
        EXPECT_EQ(0u, MediaSrvCallStartHandler(&start));
        EXPECT_TRUE(LogHas("call status change into IN_CONF"));
        TagMsgBlock end = srvtest::ServerBlock(MEDIA_MSG_NOTIFY_CALL_END, nullptr, 0);
        EXPECT_EQ(0u, MediaSrvCallEndHandler(&end));
        EXPECT_TRUE(LogHas("call status change into NOT_IN_CONF"));
        // A number without a name of its own is logged as UNKNOWN but still forwarded unchanged,
        // so the layout module sees 7.
        MediaSetCallStatus(7);
        EXPECT_TRUE(LogHas("call status change into UNKNOWN"));
        EXPECT_TRUE(LogHas("device_test layout call status 7"));
    });
}

TEST_F(LayoutTest, ActivityAndFreezeReachTheModule)
{
    InChild([] {
        Reply activity = Send(MEDIA_MSG_ACTIVITY_STATUS, Text("{\"a\":1}"));
        MediaJson result;
        ASSERT_EQ(0, GetJsonValue(activity.payload.c_str(), result));
        EXPECT_EQ(0, static_cast<const MediaJson&>(result)["result"].AsInt());
        // The package and class names are absent from the request and reach the module as empty
        // strings, which the empty brackets in the log show. True arrives as 1.
        EXPECT_EQ((std::vector<uint32_t>{0}), WordsOf(Send(MEDIA_MSG_FREEZE_SHARE_APP, Text("{\"isFreeze\":true}"))));
        EXPECT_TRUE(LogHas("device_test layout freeze [] [] 1"));
        EXPECT_TRUE(LogHas("start freeze share app : packageName[] className[]"));
        // Text that does not parse is answered with -1 and never gets to the module.
        EXPECT_EQ((std::vector<uint32_t>{0xFFFFFFFFu}), WordsOf(Send(MEDIA_MSG_FREEZE_SHARE_APP, Text("{bad"))));
        EXPECT_TRUE(LogHas("GetJsonValue failed"));
        // No answer for the surface text, even to a synchronous sender.
        Reply surface = SendSync(MEDIA_MSG_SET_SURFACE_VIEW_INFO, "{}", 3, 300);
        EXPECT_FALSE(surface.answered);
    });
}

TEST_F(LayoutTest, BufferQueueOfMissingStreamFailsTwice)
{
    InChild([] {
        // The answer has two words, and both are -1 on failure. A payload with one word instead of
        // two is answered in the same form.
        EXPECT_EQ((std::vector<uint32_t>{0xFFFFFFFFu, 0xFFFFFFFFu}),
                  WordsOf(Send(MEDIA_MSG_GET_BUFFER_QUEUE_FROM_DEVICE, Words({kNoStream, 0x1140000}))));
        EXPECT_TRUE(LogHas("query stream failed!"));
        EXPECT_EQ((std::vector<uint32_t>{0xFFFFFFFFu, 0xFFFFFFFFu}),
                  WordsOf(Send(MEDIA_MSG_GET_BUFFER_QUEUE_FROM_DEVICE, Words({kNoStream}))));
    });
}

// Mobile-host handles go to the video engine and then through the audio
// client to the audio server, which hands them to the audio engine.
class AndroidTest : public srvtest::StreamServerTest {};

// Engine ids of the audio server's MSG_SET_AUX_RESULT and MSG_SET_CONTEXT.
const u32 kEngineSetAuxResult = 1549;
const u32 kEngineSetContext = 1550;

// Lays out two 64-bit values as the 16 bytes in which the audio engine receives the handles.
std::string TwoWords(u64 first, u64 second)
{
    const u64 words[2] = {first, second};
    return std::string(reinterpret_cast<const char*>(words), sizeof(words));
}

TEST_F(AndroidTest, HandlesReachVideoThenAudio)
{
    // One call of the client library, with what the video engine answers and whether the audio
    // server is running.
    struct Case {
        const char* name;
        bool projection;
        uint32_t videoStatus;
        bool audioServer;   // false: the audio server is not there, the client's send fails
        const char* logged; // null: nothing logged; else the line without the status that ends it
    };
    // For each of the two calls: both steps succeed, the first step refuses, the second step
    // cannot be reached. The video engine is asked first, so an audio failure can show only when
    // the video status is 0.
    const Case cases[] = {
        {"context", false, 0, true, nullptr},
        {"context, video refuses", false, 7, true, "NuviVideoSetAndroidContext error, "},
        {"context, no audio server", false, 0, false, "NuviAudioSetAndroidContext error, "},
        {"projection", true, 0, true, nullptr},
        {"projection, video refuses", true, 3, true, "NuviVideoSetAndroidProjection error, "},
        {"projection, no audio server", true, 0, false, "NuviAudioSetAndroidProjection error, "},
    };
    InChild([&] {
        nuvi::video::VideoEngineStandin engine;
        nuvi::testing::AudioServerInProcess audio;
        srvtest::ClientLibrary client;
        auto context = client.Get<u32(u64, u64)>("NuvzOrizaSetAndroidContext");
        auto projection = client.Get<u32(int, u64)>("NuvzOrizaSetAndroidProjection");
        ASSERT_TRUE(context && projection);
        // All bytes of both handles differ, so swapped, shifted or cut values cannot compare equal
        // by accident.
        const u64 first = 0x1122334455667788ull;
        const u64 second = 0x99aabbccddeeff01ull;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            LogClear();
            engine.Reset();
            if (!c.audioServer) {
                audio.Stop();
            }
            const u16 id = c.projection ? NUVI_VIDEO_MSG_SET_ANDROID_MMEDIA_PROJECTION : NUVI_VIDEO_MSG_INIT_ANDROID_OBJECTS;
            const u16 otherId = c.projection ? NUVI_VIDEO_MSG_INIT_ANDROID_OBJECTS : NUVI_VIDEO_MSG_SET_ANDROID_MMEDIA_PROJECTION;
            nuvi::video::EngineAnswer answer;
            answer.status = static_cast<u16>(c.videoStatus);
            // The prepared status applies to the message this case uses; the count of the other
            // message is checked to be 0 further down.
            engine.SetAnswer(id, answer);
            // The projection takes a signed result code, and -1 is chosen because its widening to
            // 64 bits differs between the two engines.
            const u32 got = c.projection ? projection(-1, second) : context(first, second);
            // the video engine gets the request, refused or not; the handles travel in the head
            const std::vector<nuvi::video::EngineRequest> video = engine.RequestsOf(id);
            ASSERT_EQ(1u, video.size());
            EXPECT_TRUE(video[0].data.empty());
            // -1 arrives at the video engine as 64 one bits. The audio payload below has
            // 0xFFFFFFFF with a zero upper half instead.
            EXPECT_EQ(c.projection ? ~0ull : first, video[0].head.ulParam1);  // the result code widened with its sign
            // Of 0x99aabbccddeeff01 only 0xddeeff01 is left here; the audio engine still receives
            // all 64 bits.
            EXPECT_EQ(static_cast<u32>(second), video[0].head.ulParam2);      // the low 32 bits of the handle
            EXPECT_EQ(0u, engine.CountOf(otherId));
            if (c.videoStatus != 0) {
                // The video engine's status is returned as it is, and the audio step is skipped.
                EXPECT_EQ(c.videoStatus, got);
            } else if (!c.audioServer) {
                // Only a nonzero result is required, since the exact code of the failed send is
                // not fixed by this test.
                EXPECT_NE(0u, got) << LogDump();
            } else {
                EXPECT_EQ(0u, got) << LogDump();
                // both handles in the 16-byte payload; the result code as the client's unsigned word
                const u32 cmd = c.projection ? kEngineSetAuxResult : kEngineSetContext;
                // The control must have arrived at the audio engine before its payload is read
                // back.
                ASSERT_TRUE(audio.WaitForControls(cmd, 1));
                EXPECT_EQ(std::vector<std::string>{c.projection ? TwoWords(0xFFFFFFFFull, second) : TwoWords(first, second)},
                          audio.ControlExts(cmd));
            }
            if (c.logged != nullptr) {
                // the status as a signed number
                const std::string line = c.logged + std::to_string(static_cast<int>(got));
                EXPECT_TRUE(LogHas(line)) << line << "\n" << LogDump();
            }
            if (!c.audioServer) {
                // The next case expects a running server again, so the one stopped above is
                // restarted at the end of the same pass.
                audio.Start();
            }
            // only the one request, and only when the video step took it and the server is there
            EXPECT_EQ(c.audioServer && c.videoStatus == 0 ? 1u : 0u,
                      audio.ControlExts(kEngineSetAuxResult).size() + audio.ControlExts(kEngineSetContext).size());
            // Clears the recorded controls; otherwise the sum above would also count requests of
            // earlier cases.
            audio.Engine().Reset();
        }
    });
}

TEST_F(AndroidTest, PayloadsThatDoNotHoldBothSlotsAreRefused)
{
    InChild([] {
        nuvi::video::VideoEngineStandin engine;
        for (uint32_t id : {MEDIA_MSG_SET_ANDROID_CONTEXT, MEDIA_MSG_SET_ANDROID_PROJECTION}) {
            // Nothing, one slot, and one byte less than both slots, which need 16 bytes.
            for (uint32_t length : {0u, 8u, 15u}) {
                SCOPED_TRACE(std::to_string(id) + "/" + std::to_string(length));
                LogClear();
                engine.Reset();
                const std::string bytes(length, '\x01');
                EXPECT_EQ((std::vector<uint32_t>{0xFFFFFFFFu}), WordsOf(Send(id, bytes)));
                EXPECT_TRUE(LogHas("msg data is nullptr"));
                // Neither engine message may appear, so the length is checked before the first
                // step and not between the two.
                EXPECT_EQ(0u, engine.CountOf(NUVI_VIDEO_MSG_INIT_ANDROID_OBJECTS) +
                                  engine.CountOf(NUVI_VIDEO_MSG_SET_ANDROID_MMEDIA_PROJECTION));
            }
        }
    });
}

}  // namespace
