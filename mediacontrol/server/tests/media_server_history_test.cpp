// The message history, the notification history and their texts, the
// stream reports and the request printers. Each case runs in a forked
// child, so every history starts empty.
#include <string.h>

#include <string>
#include <vector>

#include "media_server_test_support.h"
#include "media_stream.h"

namespace {

using srvtest::LogDump;
using srvtest::LogHas;
using srvtest::OnTask;
using srvtest::Reply;
using srvtest::SendSync;
using srvtest::ServerTest;
using srvtest::StreamServerTest;

// Stream and device types sit in the upper bits and the number of a device in the lower ones:
// kScreen | 3 is 0x1050003, the id the tests below expect in the texts. The printers show kEnc as
// VIDEO_ENC.
const uint32_t kEnc = 0x4010000;
const uint32_t kScreen = 0x1050000;
// Compared byte for byte, trailing blanks included. In the message report this is the second line,
// after the one with msgNum and lastMsgId, so a report with no records has two lines.
const char kHeader[] =
    " No |      Time         |            Message Type           |         Caller       |          Params       \n";
// The notification report has no counter line, so this header is its first line and Event() can
// cut it off by length alone.
const char kEventHeader[] =
    " No |        Time        |        Event Type        |                 Params                 \n";

// Joins the words in host byte order, as a request struct of uint32_t fields would lie in memory.
// The result usually holds zero bytes, so use its size() and never treat it as a C string.
std::string Words(std::initializer_list<uint32_t> words)
{
    std::string bytes;
    for (uint32_t w : words) {
        bytes.append(reinterpret_cast<const char*>(&w), sizeof(w));
    }
    return bytes;
}

// A block as the dispatcher hands it to the history after the handler.
struct Block {
    // Owns the bytes that msg is built to point at. A Block must therefore outlive each use of msg
    // and must not be copied, since the copy's msg would still refer to the first Block's bytes.
    std::string payload;
    TagMsgBlock msg;
    Block(uint32_t id, const std::string& bytes, bool withData = true) : payload(bytes)
    {
        // &payload[0] is not null even for an empty string, so withData = false is the only way to
        // get a block with a null data pointer.
        msg = srvtest::ServerBlock(id, withData ? &payload[0] : nullptr, static_cast<uint32_t>(payload.size()));
        // Has to follow the assignment above, which replaces the whole of msg and would wipe the
        // name. RecordedRequestShowsNameCallerAndRowPrinter looks for this caller in the history
        // line.
        strncpy(msg.sendProcName, "HistCaller", sizeof(msg.sendProcName));
    }
};

// Sends a real create request through the server and returns the new stream id. The answer is two
// words, a status and the id.
uint32_t CreateStream(uint32_t type)
{
    Reply reply = SendSync(MEDIA_MSG_CREATE_STREAM, Words({type}).data(), 4);
    // Starts as a failed status with id 0, so a missing reply or one of the wrong size trips the
    // check below instead of reading short data. EXPECT does not stop the test: the caller then
    // goes on with id 0.
    uint32_t answer[2] = {1, 0};
    if (reply.payload.size() == 8) {
        memcpy(answer, reply.payload.data(), 8);
    }
    EXPECT_EQ(0u, answer[0]) << LogDump();
    return answer[1];
}

// Writes a history entry by calling the recorder directly, because requests sent with SendSync are
// not recorded in this setup. The handler does not run, so the payload need not describe a request
// that was really made.
void Record(uint32_t id, const std::string& payload)
{
    Block block(id, payload);
    // The lambda borrows the local block, so this relies on OnTask returning only after the lambda
    // has run.
    OnTask([&] { MediaSrvRecordMsg(&block.msg); });
}

// Steps on by one character after a hit, so overlapping matches would count too; "aa" is found
// twice in "aaa".
size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        count++;
    }
    return count;
}

// Splits at line ends and drops what follows the last one: "a\nb" gives only "a". A count of lines
// is thus a count of finished lines.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Layout: stream id, media type, text length with its NUL, then the text and the NUL. The 15
// characters of {"bitRate":512} give a length word of 16 and a payload of 12 + 16 = 28 bytes.
std::string SetParamPayload(uint32_t streamId, uint32_t mediaType, const std::string& text)
{
    return Words({streamId, mediaType, static_cast<uint32_t>(text.size() + 1)}) + text + std::string(1, '\0');
}

// ================= message history =================

TEST_F(ServerTest, MessageHistoryCountOutsideRangeIsRefused)
{
    InChild(
        [] {
            // The accepted counts are 1 to 200. These are the values just outside on both sides,
            // and a negative one.
            for (int count : {0, 201, -1}) {
                std::string text = MediaSrvPrintMsg(count);
                EXPECT_EQ(0u, text.find("msgNum: ")) << count;
                EXPECT_NE(std::string::npos, text.find(" lastMsgId: ")) << count;
                // The refusal must be the very end of the text, on a line of its own. Without a
                // match, npos + 1 wraps to 0, which cannot pass here because the text has to start
                // with the counters.
                EXPECT_EQ(text.size() - strlen("invalid msg number!"), text.find("\ninvalid msg number!") + 1)
                    << text;
            }
            std::string empty = MediaSrvPrintMsg(200);
            EXPECT_EQ(Lines(empty).size(), 2u) << empty;
            EXPECT_EQ(empty.size() - strlen(kHeader), empty.find(kHeader));
            // Detail slots are indexed 0 to 199, unlike the count above: 0 is valid here and 200
            // is not. Slot 0 of an empty history gives an empty text, not the refusal.
            for (int index : {-1, 200}) {
                EXPECT_EQ("invalid msg number!", MediaSrvPrintDetailMsg(index));
            }
            EXPECT_EQ("", MediaSrvPrintDetailMsg(0));
            EXPECT_EQ("", MediaSrvPrintAllDetailMsg());
        },
        true);
}

TEST_F(StreamServerTest, DispatchedRequestsAreCountedButNotRecordedInOneProcess)
{
    InChild([] {
        uint32_t streamId = CreateStream(kEnc);
        std::string text = MediaSrvPrintMsg(10);
        // The line end in the pattern pins the whole number; without it a longer id starting with
        // the same digits would match as well.
        EXPECT_NE(std::string::npos, text.find(" lastMsgId: " + std::to_string(MEDIA_MSG_CREATE_STREAM) + "\n"))
            << text;
        EXPECT_EQ(std::string::npos, text.find("msgNum: 0 ")) << text;
        EXPECT_EQ(2u, Lines(text).size()) << text; // summary and header only
        (void)streamId;
    });
}

TEST_F(StreamServerTest, RecordedRequestShowsNameCallerAndRowPrinter)
{
    InChild([] {
        uint32_t streamId = CreateStream(kEnc);
        Record(MEDIA_MSG_CREATE_STREAM, Words({kEnc}));
        Record(MEDIA_MSG_STREAM_START, Words({streamId}));
        Record(MEDIA_MSG_STREAM_GET_STATE, Words({streamId})); // a query: not recorded
        std::string text = MediaSrvPrintMsg(200);
        std::vector<std::string> lines = Lines(text);
        // ASSERT, because the lines are indexed next. Four lines are the counters, the header and
        // two records; a recorded query would make it five.
        ASSERT_EQ(4u, lines.size()) << text;
        // Newest first; the first record is slot 1.
        EXPECT_EQ(0u, lines[2].find("   2 ")) << lines[2];
        EXPECT_NE(std::string::npos, lines[2].find("STREAM_START")) << lines[2];
        char idType[64];
        // The payload holds only the stream id, so the type in this text has to come from looking
        // the stream up. For the create record the type is in the payload itself.
        snprintf(idType, sizeof(idType), "Id:%#x, Type:VIDEO_ENC", streamId);
        EXPECT_NE(std::string::npos, lines[2].find(idType)) << lines[2];
        EXPECT_EQ(0u, lines[3].find("   1 ")) << lines[3];
        EXPECT_NE(std::string::npos, lines[3].find("CREATE_STREAM")) << lines[3];
        EXPECT_NE(std::string::npos, lines[3].find("HistCaller")) << lines[3];
        EXPECT_NE(std::string::npos, lines[3].find("Type:VIDEO_ENC")) << lines[3];
        // count limits the walk.
        EXPECT_EQ(3u, Lines(MediaSrvPrintMsg(1)).size());
    });
}

TEST_F(StreamServerTest, FreedStreamPrintsUnknownType)
{
    InChild([] {
        uint32_t streamId = CreateStream(kEnc);
        // The stream is freed before the entry is recorded or printed, so a lookup of the id finds
        // no stream at either point and the type falls back to UNKNOWN.
        EXPECT_TRUE(SendSync(MEDIA_MSG_FREE_STREAM, Words({streamId}).data(), 4).answered);
        Record(MEDIA_MSG_FREE_STREAM, Words({streamId}));
        EXPECT_NE(std::string::npos, MediaSrvPrintMsg(1).find(", Type:UNKNOWN")) << MediaSrvPrintMsg(1);
    });
}

TEST_F(StreamServerTest, SetParamLeavesDetailRecordNamedByNumberAndType)
{
    InChild([] {
        uint32_t streamId = CreateStream(kEnc);
        const std::string json = "{\"bitRate\":512}";
        Record(MEDIA_MSG_STREAM_SET_PARAM, SetParamPayload(streamId, 0x2020000, json));
        std::string text = MediaSrvPrintMsg(5);
        // For a request with a detail record the Params column holds the detail slot number and
        // the stream type, here slot 1, in place of the parameters. The full text is read with
        // MediaSrvPrintDetailMsg(1).
        EXPECT_NE(std::string::npos, text.find(" 1 VIDEO_ENC\n")) << text;
        char expected[128];
        snprintf(expected, sizeof(expected), "Id:%#x\nType:VIDEO_ENC\ndevType:0x2020000\n%s", streamId, json.c_str());
        EXPECT_EQ(expected, MediaSrvPrintDetailMsg(1));
        std::string all = MediaSrvPrintAllDetailMsg();
        // The slot number is padded to four places, hence the run of blanks. Each entry has a
        // title line ending in the message name, then the detail text.
        EXPECT_EQ(0u, all.find("MediaMsgDetail:    1 ")) << all;
        EXPECT_NE(std::string::npos, all.find("STREAM_SET_PARAM\n" + std::string(expected))) << all;

        // The mouse-decoder filter keeps both rings as they are.
        Record(MEDIA_MSG_STREAM_SET_PARAM, SetParamPayload(streamId, 0x2040000, json));
        std::string after = MediaSrvPrintMsg(5);
        EXPECT_EQ(text.substr(text.find('\n')), after.substr(after.find('\n'))); // past the counters
        EXPECT_EQ(all, MediaSrvPrintAllDetailMsg());
    });
}

TEST_F(StreamServerTest, DetailRecordEdgesOfThePayload)
{
    InChild([] {
        // A payload of 6144 bytes is not rendered: the history says NULL.
        std::string big(6143, 'a');
        // 6143 characters and the NUL make exactly 6144 bytes, the smallest size refused. It gets
        // a history line but no detail slot, so the next record below still lands in detail slot
        // 1.
        Record(MEDIA_MSG_REQUEST_LAYOUT, big + std::string(1, '\0'));
        std::string text = MediaSrvPrintMsg(1);
        EXPECT_NE(std::string::npos, text.find(" NULL\n")) << text;
        EXPECT_EQ("", MediaSrvPrintDetailMsg(1));
        // A text without NUL is read no further than its payload.
        Record(MEDIA_MSG_REQUEST_LAYOUT, "abc");
        EXPECT_EQ("abc", MediaSrvPrintDetailMsg(1));
        // A set-param text too long for its 6144-byte buffer.
        uint32_t streamId = CreateStream(kEnc);
        // The payload is 12 + 6101 = 6113 bytes and passes the size limit. The Id, Type and
        // devType lines put before the text push the result over the buffer. The failure text is
        // stored as the detail, so slot 2 is used up.
        Record(MEDIA_MSG_STREAM_SET_PARAM, SetParamPayload(streamId, 0x2020000, std::string(6100, 'x')));
        EXPECT_EQ("get stream param failed!", MediaSrvPrintDetailMsg(2));
        // A preview record shorter than its 56 bytes reads zeros beyond it.
        Record(MEDIA_MSG_START_STREAM_PREVIEW, Words({streamId}));
        std::string preview = MediaSrvPrintDetailMsg(3);
        EXPECT_NE(std::string::npos, preview.find("\ndisplayId:0\nscale mode:0\nx:0\n")) << preview;
    });
}

TEST_F(StreamServerTest, RingKeepsTheNewest200)
{
    InChild([] {
        uint32_t streamId = CreateStream(kEnc);
        OnTask([&] {
            // Records i = 0 to 200, one more than the ring holds. The ids 0 to 199 serve as marks
            // that show which record sits in a line; only the last record uses a real stream.
            for (uint32_t i = 0; i < 201; i++) {
                Block block(MEDIA_MSG_STREAM_START, Words({i == 200 ? streamId : i}));
                MediaSrvRecordMsg(&block.msg);
            }
        });
        std::vector<std::string> lines = Lines(MediaSrvPrintMsg(200));
        // Counters, header and 200 records. The walk is newest first, so lines[2] is the last
        // record written and lines[201] the oldest one left.
        ASSERT_EQ(202u, lines.size());
        EXPECT_EQ(0u, lines[2].find("   1 ")) << lines[2]; // record 201 overwrote slot 1
        EXPECT_EQ(0u, lines[201].find("   2 ")) << lines[201];
        // Slot 2 holds the second record, i = 1, so its id is 0x1. The record with i = 0 was the
        // one overwritten.
        EXPECT_NE(std::string::npos, lines[201].find("Id:0x1,")) << lines[201];
    });
}

TEST_F(ServerTest, PrintfMsgDataBounds)
{
    InChild(
        [] {
            EXPECT_EQ("data is null", MediaCmdPrintfMsgData(nullptr));
            // The call gets no length, so the end is found by the NUL that std::string keeps
            // behind its characters. 6143 characters plus NUL fill a 6144-byte buffer; one more
            // character does not fit.
            std::string fits(6143, 'f');
            EXPECT_EQ(fits, MediaCmdPrintfMsgData(reinterpret_cast<unsigned char*>(&fits[0])));
            std::string over(6144, 'o');
            EXPECT_EQ("get device Type param failed!",
                      MediaCmdPrintfMsgData(reinterpret_cast<unsigned char*>(&over[0])));
        },
        false);
}

// ================= request printers and reports =================

TEST_F(StreamServerTest, RequestPrintersOfOneStreamId)
{
    InChild([] {
        uint32_t streamId = CreateStream(kEnc);
        // nullText is expected for a null block and for a block whose data pointer is null,
        // failText for data too short to hold the id. The texts differ between printers, so they
        // are listed per row.
        struct Case {
            const char* name;
            std::string (*printer)(const TagMsgBlock*);
            const char* nullText;
            const char* failText;
        } cases[] = {
            {"stop", MediaCmdStopStreamParams, "get stream param failed!", "get stream param failed!"},
            {"suspend", MediaCmdGetSuspendStreamParams, "data is null", "get input param failed!"},
            {"free", MediaCmdFreeStreamParams, "data is null", "get stream param failed!"},
            {"start", MediaCmdGetInputParams, "get input param failed!", "get input param failed!"},
            {"stop preview", MediaCmdStopStreamPreviewParams, "data is null", "get stream param failed!"},
            {"state", MediaCmdGetStreamStateParams, "data is null", "get stream param failed!"},
            {"type", MediaCmdGetStreamTypeParams, "data is null", "get stream param failed!"},
            {"dev type", MediaCmdGetStreamDevType, "data is null", "get stream type failed!"},
        };
        char live[64];
        snprintf(live, sizeof(live), "Id:%#x, Type:VIDEO_ENC", streamId);
        for (const Case& c : cases) {
            // Every block carries the same message id, whichever printer it goes to: the text
            // depends on the payload, not on the id.
            Block good(MEDIA_MSG_STREAM_STOP, Words({streamId}));
            // Only one stream exists in this child, so the next id belongs to none. The printer
            // still gives a line, with an unknown type, and not an error text.
            Block gone(MEDIA_MSG_STREAM_STOP, Words({streamId + 1}));
            Block none(MEDIA_MSG_STREAM_STOP, "", false);
            // Two bytes are less than the one word these printers read.
            Block shorter(MEDIA_MSG_STREAM_STOP, "ab");
            OnTask([&] {
                EXPECT_EQ(live, c.printer(&good.msg)) << c.name;
                EXPECT_NE(std::string::npos, c.printer(&gone.msg).find("Type:UNKNOWN")) << c.name;
                EXPECT_EQ(c.nullText, c.printer(&none.msg)) << c.name;
                EXPECT_EQ(c.nullText, c.printer(nullptr)) << c.name;
                EXPECT_EQ(c.failText, c.printer(&shorter.msg)) << c.name;
            });
        }
    });
}

TEST_F(StreamServerTest, RequestPrintersOfTwoWords)
{
    InChild([] {
        uint32_t streamId = CreateStream(kEnc);
        // Some first words are types and some are stream ids. MediaCmdForkStreamParams names the
        // type it is given, while MediaCmdForkStreamFromStreamIdParams looks up the stream; both
        // rows end in the same text.
        struct Case {
            std::string (*printer)(const TagMsgBlock*);
            std::string payload;
            std::string expected;
            const char* nullText;
        } cases[] = {
            {MediaCmdCreateStreamParams, Words({kEnc}), "Type:VIDEO_ENC", "msgData is nullptr!"},
            {MediaCmdCreateStreamFromDevicesId, Words({kEnc, kScreen | 3}), "Type:VIDEO_ENC, sourceDeviceId:0x1050003",
             "msgData is nullptr!"},
            {MediaCmdForkStreamParams, Words({kEnc, 0x4020000}), "forkType:VIDEO_ENC, Type:VIDEO_DEC", "data is null"},
            {MediaCmdCreateStreamForSourceParams, Words({0x2030000, kEnc}), "srcDevType:0x2030000, streamType:VIDEO_ENC",
             "data is null"},
            {MediaCmdForkStreamFromStreamIdParams, Words({streamId, 0x4020000}), "forkType:VIDEO_ENC, Type:VIDEO_DEC",
             "data is null"},
            {MediaCmdStreamUpdateSourceParams, Words({streamId, kScreen | 2}), "streamType:VIDEO_ENC, deviceId:0x1050002",
             "data is null"},
            {MediaCmdGetStreamParams, Words({streamId, 0x2020000, 100}), "", "data is null"},
        };
        char getParam[96];
        snprintf(getParam, sizeof(getParam), "Id:%#x, Type:VIDEO_ENC, devType:0x2020000", streamId);
        // This row needs the id handed out at run time, so its text is filled in here. The index
        // is tied to the order of the table: a row added before the last one moves it.
        cases[6].expected = getParam;
        for (const Case& c : cases) {
            Block good(MEDIA_MSG_CREATE_STREAM, c.payload);
            Block none(MEDIA_MSG_CREATE_STREAM, "", false);
            // Three bytes do not even fill the first word. The failure text is the same for all
            // rows, unlike the null texts.
            Block shorter(MEDIA_MSG_CREATE_STREAM, "abc");
            OnTask([&] {
                EXPECT_EQ(c.expected, c.printer(&good.msg));
                EXPECT_EQ(c.nullText, c.printer(&none.msg));
                EXPECT_EQ("get stream param failed!", c.printer(&shorter.msg)) << c.expected;
            });
        }
    });
}

TEST_F(StreamServerTest, PayloadPrintersReadTheirRecords)
{
    InChild([] {
        uint32_t streamId = CreateStream(kEnc);
        // The second word is the text length with its NUL: {"a":1} has 7 characters, so 8.
        std::string control = Words({streamId, 8}) + std::string("{\"a\":1}") + std::string(1, '\0');
        // Counted from 0: word 4 is the display id, 6 the screen id, 8 and 9 are x and y, 10 the
        // width, 11 the height and 12 the scale mode. The values differ so that a swapped field
        // shows; the printed text gives the height before the width.
        uint32_t preview[14] = {streamId, 0, 0, 0, 0x1060001, 0, 0x1050002, 0, 10, 20, 1920, 1080, 2, 0};
        std::string previewText;
        std::string controlText;
        OnTask([&] {
            controlText = MediaCmdStreamControlParams(reinterpret_cast<unsigned char*>(&control[0]));
            previewText = MediaCmdStartStreamPreviewParams(reinterpret_cast<unsigned char*>(preview));
            EXPECT_EQ("data is null", MediaCmdStreamControlParams(nullptr));
            EXPECT_EQ("data is null", MediaCmdStartStreamPreviewParams(nullptr));
            EXPECT_EQ("data is null", MediaCmdSetStreamParams(nullptr));
        });
        char expected[256];
        snprintf(expected, sizeof(expected), "Stream:%#x\nStreamType:VIDEO_ENC\n{\"a\":1}", streamId);
        EXPECT_EQ(expected, controlText);
        snprintf(expected, sizeof(expected),
                 "StreamId:%#x\nStreamType:VIDEO_ENC\ndisplayId:0x1060001\nscale mode:2\nx:10\ny:20\nheight:1080\n"
                 "width:1920\nscreenId:0x1050002",
                 streamId);
        EXPECT_EQ(expected, previewText);
    });
}

TEST_F(StreamServerTest, StreamReports)
{
    InChild([] {
        std::string info;
        std::string all;
        OnTask([&] {
            info = MediaPrintStreamInfo();
            all = MediaPrintAllStreamStatusInfo();
        });
        // With no streams both reports are empty, without even a title.
        EXPECT_EQ("", info);
        EXPECT_EQ("", all);

        uint32_t idle = CreateStream(kEnc);
        uint32_t running = CreateStream(kEnc);
        std::string one;
        std::string gone;
        std::string runningText;
        OnTask([&] {
            // The test streams leave their controls as they are: run one.
            ZOrizaStream* stream = ZOrizaStream::QueryStreamById(running);
            // ASSERT leaves only this inner lambda. The checks after OnTask still run, then
            // against reports that were not refreshed.
            ASSERT_NE(nullptr, stream);
            ASSERT_NE(nullptr, stream->SourceControl());
            // Start() is what turns the control status from [N] to [Y]. The idle stream is left
            // alone, so the two status texts below can be told apart.
            stream->SourceControl()->Start();
            info = MediaPrintStreamInfo();
            all = MediaPrintAllStreamStatusInfo();
            one = MediaPrintStreamStatusInfo(idle);
            runningText = MediaPrintStreamStatusInfo(running);
            // An id without a stream gives an empty text, not an error message.
            gone = MediaPrintStreamStatusInfo(running + 7);
        });
        // One section per stream, both titled with the type name. The report of all statuses
        // titles its sections with the stream id instead, as the last check shows.
        EXPECT_EQ(2u, CountOf(info, "\r\n---------------- [VIDEO_ENC] ----------------\r\n")) << info;
        char line[96];
        // The name is padded to 30 places, and the line ends at "creator: " so that the test does
        // not depend on the creator.
        snprintf(line, sizeof(line), "%-30s : %#x\r\ncreator: ", "VIDEO_ENC", idle);
        EXPECT_NE(std::string::npos, info.find(line)) << info;
        EXPECT_NE(std::string::npos, info.find("Stream Status: ")) << info;
        EXPECT_NE(std::string::npos, info.find("Controller: [")) << info;

        EXPECT_EQ(0u, one.find("VIDEO_ENC:\r\n")) << one;
        EXPECT_NE(std::string::npos, one.find("Control Status: [N] ControlId[")) << one;
        EXPECT_EQ(std::string::npos, one.find("[Y]")) << one;
        EXPECT_NE(std::string::npos, runningText.find("Control Status: [Y] ControlId[")) << runningText;
        EXPECT_EQ("", gone);

        char title[64];
        snprintf(title, sizeof(title), "\r\n---------------- [%#x] ----------------\r\nVIDEO_ENC:\r\n", running);
        EXPECT_NE(std::string::npos, all.find(title)) << all;
    });
}

// ================= notification history =================

// The newest entry's line, without its line end (a styled JSON part of a
// summary may hold line ends of its own).
std::string Event(NuvzOrizaEvent event, const std::string& json)
{
    RecordNotifyEvent(event, json.c_str(), static_cast<unsigned>(json.size() + 1));
    std::string text = MediaSrvPrintNotifyEvent(1);
    if (text.size() <= strlen(kEventHeader)) {
        return "no line";
    }
    return text.substr(strlen(kEventHeader), text.size() - strlen(kEventHeader) - 1);
}

// The summary column of the newest entry: "%4u %20s %25s %40s" puts it
// after the first 52 characters.
std::string Summary(NuvzOrizaEvent event, const std::string& json)
{
    std::string line = Event(event, json);
    return line.size() > 52 ? line.substr(52) : line;
}

// Removes leading blanks only. Trailing ones stay, and LayoutSummaries relies on that when it
// expects "3 ".
std::string Trim(const std::string& text)
{
    size_t start = text.find_first_not_of(' ');
    return start == std::string::npos ? "" : text.substr(start);
}

TEST_F(ServerTest, NotificationHistoryRecordsAndWraps)
{
    InChild(
        [] {
            for (int count : {0, 201}) {
                EXPECT_EQ("invalid msg number!", MediaSrvPrintNotifyEvent(count));
            }
            EXPECT_EQ(kEventHeader, MediaSrvPrintNotifyEvent(200));
            // A null payload of length 0 is still recorded; the line just has no summary.
            RecordNotifyEvent(static_cast<NuvzOrizaEvent>(12), nullptr, 0);
            std::vector<std::string> lines = Lines(MediaSrvPrintNotifyEvent(5));
            ASSERT_EQ(2u, lines.size());
            EXPECT_EQ(0u, lines[1].find("   1 ")) << lines[1];
            EXPECT_NE(std::string::npos, lines[1].find("SCREENSHOT_STATUS")) << lines[1];

            // Unrecorded and unknown events leave no entry.
            RecordNotifyEvent(static_cast<NuvzOrizaEvent>(14), "{}", 3);
            RecordNotifyEvent(static_cast<NuvzOrizaEvent>(99), "{}", 3);
            // Header and the first event only. The dropped events also took no slot, which the
            // slot numbers after the loop below depend on.
            EXPECT_EQ(2u, Lines(MediaSrvPrintNotifyEvent(200)).size());

            // Events 2 to 201 follow the one already there, so the last one overwrites slot 1.
            // Even numbers send 9 and odd ones 13, so event 201 must read SERVICE_STATUS and event
            // 2 MOUSE_DISPLAY.
            for (int i = 2; i <= 201; i++) {
                RecordNotifyEvent(static_cast<NuvzOrizaEvent>(i % 2 == 0 ? 9 : 13), nullptr, 0);
            }
            lines = Lines(MediaSrvPrintNotifyEvent(200));
            ASSERT_EQ(201u, lines.size());
            EXPECT_EQ(0u, lines[1].find("   1 ")) << lines[1]; // event 201 in slot 1
            EXPECT_NE(std::string::npos, lines[1].find("SERVICE_STATUS"));
            EXPECT_EQ(0u, lines[200].find("   2 ")) << lines[200]; // event 2, the oldest kept
            EXPECT_NE(std::string::npos, lines[200].find("MOUSE_DISPLAY"));
        },
        false);
}

TEST_F(ServerTest, DetailHistoryKeepsWholePayloads)
{
    InChild(
        [] {
            const std::string layout =
                "{\"primaryScreen\":{\"foregroundLayout\":{\"mode\":256,\"viewId\":7,\"content\":{\"viewInfo\":"
                "{\"streamId\":4259841,\"viewAttr\":{\"viewType\":257}}}}}}";
            std::string summary = Trim(Summary(static_cast<NuvzOrizaEvent>(5), layout));
            // The leading 1 is the detail slot that keeps the payload whole. The summary marks the
            // view as rmt_vid without its stream id; the log line has the id, 4259841 = 0x410001.
            EXPECT_EQ("1 [P]FULL viewId:0x7 rmt_vid", summary);
            EXPECT_EQ(layout, MediaSrvPrintEventDetail(1));
            EXPECT_TRUE(LogHas("layoutChange: [P]FULL rmt_vid:0x410001")) << LogDump();

            // A detail event without payload: empty summary, no detail entry.
            RecordNotifyEvent(static_cast<NuvzOrizaEvent>(29), nullptr, 0);
            std::vector<std::string> lines = Lines(MediaSrvPrintNotifyEvent(1));
            ASSERT_EQ(2u, lines.size());
            EXPECT_NE(std::string::npos, lines[1].find("OPEN_APPLICATION"));
            // OPEN_APPLICATION has 16 characters, so this says that nothing but blanks follows the
            // name.
            EXPECT_EQ(lines[1].find_last_not_of(' ') + 1, lines[1].find("OPEN_APPLICATION") + 16) << lines[1];
            EXPECT_EQ("", MediaSrvPrintEventDetail(2));

            // Takes detail slot 2, which shows that the event without payload used a history line
            // but no detail slot.
            Event(static_cast<NuvzOrizaEvent>(29), "{\"app\":1}");
            std::string all = MediaSrvPrintAllEventDetail();
            EXPECT_EQ(0u, all.find("MediaNotifyDetail:    2 ")) << all;
            // Newest first, and the payload is not followed by a line end: the next title starts
            // right behind the closing brace.
            EXPECT_NE(std::string::npos, all.find("OPEN_APPLICATION\n{\"app\":1}MediaNotifyDetail:    1 ")) << all;
            EXPECT_EQ(all.size() - layout.size(), all.rfind(layout));
        },
        false);
}

TEST_F(ServerTest, EventSummaries)
{
    InChild(
        [] {
            // The ids are decimal in the JSON and hex in the summary: 16842753 is 0x1010001 and
            // 17104899 is 0x1050003. A missing field is treated by event: 3 leaves out the stream
            // id and keeps the rate, while 25 without data has no summary at all.
            struct Case {
                int event;
                const char* json;
                const char* summary;
            } cases[] = {
                {3, "{\"streamId\":16842753,\"recvTotalBandwidth\":2048}", "strmId:0x1010001 rate:2048"},
                {3, "{\"recvTotalBandwidth\":5}", "rate:5"},
                {4, "{\"streamId\":16842753,\"status\":5}", "strmId:0x1010001 RUNNING"},
                {4, "{\"streamId\":16842753,\"status\":9}", "strmId:0x1010001 UNKNOWN(9)"},
                {10, "{\"deviceId\":17104899,\"deviceName\":\"hdmi\",\"plugStatus\":1,\"mainAuxType\":-1}",
                 "devId:0x1050003 hdmi IN type:-1"},
                {11, "{\"deviceId\":1,\"plugStatus\":0,\"format\":{\"width\":1920,\"height\":1080,\"fps\":30}}",
                 "devId:0x1 OUT w:1920 h:1080 fps:30"},
                {25, "{\"deviceId\":2,\"type\":3,\"data\":1}", "devId:0x2   type:3   data:1"},
                {25, "{\"deviceId\":2,\"type\":3}", ""},
                {24, "{\"type\":67174400,\"state\":1,\"deviceId\":17104896}",
                 "1 type:0x4010000 state:1 deviceId:0x1050000"},
                {3, "{\"streamId\":", ""},       // truncated JSON
                {4, "not json at all", ""},       // malformed
                {10, "[1,2,3]", ""},              // an array has no members
            };
            for (const Case& c : cases) {
                // Event 24 also keeps its payload whole: its detail slot leads.
                EXPECT_EQ(c.summary, Trim(Summary(static_cast<NuvzOrizaEvent>(c.event), c.json))) << c.json;
            }
        },
        false);
}

TEST_F(ServerTest, LayoutSummaries)
{
    InChild(
        [] {
            const std::string remote = "{\"content\":{\"viewInfo\":{\"streamId\":66,\"viewAttr\":{\"viewType\":257}}}}";
            const std::string none = "{\"content\":{\"viewInfo\":{\"streamId\":67,\"viewAttr\":{\"viewType\":0}}}}";
            // One row of two cells: the first shows remote stream 66, the second has view type 0.
            // The log line writes them as [1,1]RM:0x42 and [1,2]INV, row and column counted from
            // 1.
            const std::string gallery = "{\"mode\":1536,\"gridNum\":2,\"maxGridColumn\":2,\"maxGridRow\":1,"
                                        "\"gridLayout\":[[" + remote + "," + none + "]]}";
            const std::string content = "{\"config_remote\":{\"on\":true},\"layoutInfo\":{\"primaryScreen\":"
                                        "{\"foregroundLayout\":" + gallery + "},\"secondaryScreen\":"
                                        "{\"foregroundLayout\":{\"mode\":768,\"gridLayout\":[[{\"mode\":256},"
                                        "{\"mode\":3840}]]}}}}";
            std::string summary = Trim(Summary(static_cast<NuvzOrizaEvent>(27), content));
            // Only the start is compared, because the config_remote part that follows is styled
            // JSON and may run over several lines. The grid cells appear in the log line and not
            // in the summary.
            EXPECT_EQ(0u, summary.find("1 [P]GALLERY [S]LR FULL  USERDEFINE cfg_rmt:{")) << summary;
            EXPECT_TRUE(LogHas("contentUpdate: [P]GALLERY grid:[1,1]RM:0x42[1,2]INV[S]LR FULL  USERDEFINE"))
                << LogDump();

            // A grid that claims more cells than any layout has is walked only so far.
            const std::string huge = "{\"primaryScreen\":{\"foregroundLayout\":{\"mode\":1537,\"gridNum\":1,"
                                     "\"maxGridColumn\":4294967295,\"maxGridRow\":4294967295}}}";
            EXPECT_EQ("2 [P]MULTI_SPLIT", Trim(Summary(static_cast<NuvzOrizaEvent>(5), huge)));
            // Content update without layoutInfo summarises nothing.
            EXPECT_EQ("3 ", Trim(Summary(static_cast<NuvzOrizaEvent>(27), "{\"x\":1}")));
        },
        false);
}

TEST_F(ServerTest, BroadcastEventsEnterTheHistory)
{
    InChild(
        [] {
            const std::string json = "{\"streamId\":1,\"status\":3}";
            // Here the history is filled by the broadcast call itself and not by
            // RecordNotifyEvent() called from the test. The test registers no subscriber, so the
            // entry does not depend on one.
            MediaSrvNotifySubscriber(static_cast<NuvzOrizaEvent>(4), json.c_str(),
                                     static_cast<unsigned>(json.size() + 1));
            std::string text = MediaSrvPrintNotifyEvent(1);
            EXPECT_NE(std::string::npos, text.find("STREAM_RUN_STATUS")) << text;
            EXPECT_NE(std::string::npos, text.find("strmId:0x1 STOP")) << text;
        },
        true);
}

} // namespace
