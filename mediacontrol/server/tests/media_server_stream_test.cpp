// Stream creation and life cycle through the server task, against the
// stream test module (groups VIDEO_ENC, VIDEO_DEC and MOUSE_DEC).
#include <dlfcn.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "media.h"
#include "media_server_test_support.h"
#include "media_stream.h"
#include "media_sync_callback.h"
#include "nuvi_testing_services.h"

namespace {

using srvtest::ClientLibrary;

using srvtest::LogDump;
using srvtest::LogHas;
using srvtest::OnTask;
using srvtest::Reply;
using srvtest::SendAsync;
using srvtest::SendSync;
using srvtest::StreamServerTest;
using srvtest::WaitLog;

// Marks a refusal in the answers: a refused create carries it in both words and a refused free in
// its single word. The tests also use it as an id that names no stream.
const uint32_t kAllOnes = 0xFFFFFFFFu;
// In all these values the low 16 bits are zero, which leaves room to OR in a device number:
// kScreen | 5 is 0x1050005. The digit in bits 24 to 27 is the class that MediaClass returns, 4 for
// stream types and 1 for the screen.
const uint32_t kEnc = 0x4010000;
const uint32_t kDec = 0x4020000;
const uint32_t kMouseDec = 0x40d0000;
const uint32_t kScreen = 0x1050000;
const uint32_t kEncoder = 0x2020000;
const uint32_t kDecoder = 0x2030000;
const uint32_t kRtp = 0x3000000;

// Builds a request payload by copying each word's memory in host byte order, so Words({kEnc, 0})
// is 8 bytes long.
std::string Words(std::initializer_list<uint32_t> words)
{
    std::string bytes;
    for (uint32_t w : words) {
        // The explicit length matters: values such as 0x4010000 contain zero bytes, which a
        // C-string append would take as the end.
        bytes.append(reinterpret_cast<const char*>(&w), sizeof(w));
    }
    return bytes;
}

// An empty payload goes out as a null pointer with length 0, so the "empty" cases reach the
// server's null data check and not merely its length check.
Reply Send(uint32_t id, const std::string& payload)
{
    return SendSync(id, payload.empty() ? nullptr : payload.data(), static_cast<uint32_t>(payload.size()));
}

// The single answer word of a request about one stream.
uint32_t AskWord(uint32_t id, uint32_t streamId)
{
    // The checks are EXPECT and not ASSERT because a gtest ASSERT returns without a value, which a
    // function returning uint32_t cannot do.
    Reply reply = Send(id, Words({streamId}));
    EXPECT_TRUE(reply.answered);
    EXPECT_EQ(4u, reply.payload.size());
    // Stays in place when the answer has the wrong size. It is neither 0 nor all ones, so a caller
    // comparing with either of those fails as well instead of passing by accident.
    uint32_t value = 0xDEADBEEFu;
    if (reply.payload.size() == 4) {
        memcpy(&value, reply.payload.data(), 4);
    }
    return value;
}

// Besides reading the state this acts as a barrier: the request waits for its answer and queues
// behind messages sent earlier, so a State call after SendAsync sees the effect of that message.
// An id that names no stream gives 0.
uint32_t State(uint32_t streamId) { return AskWord(MEDIA_MSG_STREAM_GET_STATE, streamId); }

// Creates through a request; the id, or 0 when the answer was {-1, -1}.
uint32_t Create(uint32_t id, std::initializer_list<uint32_t> words)
{
    // A clean refusal returns 0 without failing the test, so callers that need the stream must
    // assert a nonzero id themselves.
    Reply reply = Send(id, Words(words));
    EXPECT_TRUE(reply.answered);
    EXPECT_EQ(8u, reply.payload.size());
    if (reply.payload.size() != 8) {
        return 0;
    }
    uint32_t answer[2];
    memcpy(answer, reply.payload.data(), 8);
    // A nonzero first word has to come with all ones in both words; a mixed answer such as {-1,
    // id} is reported here.
    if (answer[0] != 0) {
        EXPECT_EQ(kAllOnes, answer[0]);
        EXPECT_EQ(kAllOnes, answer[1]);
        return 0;
    }
    return answer[1];
}

// Holds plain values copied out of a stream and no pointers to it, so it can still be read after
// the stream is freed. With found false the other fields keep their defaults.
struct Chain {
    bool found = false;
    int type = 0;
    std::vector<uint32_t> media;
    uint32_t sourceDevice = 0;
    size_t observers = 0;
};

// The stream is looked up and read on the server task, and its pointer never leaves the lambda.
// The lambda fills a local by reference that is returned right afterwards, so this relies on
// OnTask coming back only once the lambda has run.
Chain ChainOf(uint32_t streamId)
{
    Chain chain;
    OnTask([&] {
        ZOrizaStream* stream = ZOrizaStream::QueryStreamById(streamId);
        if (stream == nullptr) {
            return;
        }
        chain.found = true;
        chain.type = stream->StreamType();
        for (ZOrizaControl* control : stream->GetController()) {
            chain.media.push_back(static_cast<uint32_t>(control->MediaType()));
        }
        // A stream without a source control yields 0, which differs from every device id the tests
        // expect here.
        chain.sourceDevice = stream->SourceControl() != nullptr ? stream->SourceControl()->GetDeviceId() : 0;
        chain.observers = static_cast<MediaStream*>(stream)->GetObservers().size();
    });
    return chain;
}

// The text is either "no one" or the creator's name followed by two tabs and "createTime: ".
// Because the time varies, callers test for a prefix with find(...) == 0.
std::string CreatorOf(uint32_t streamId)
{
    std::string text;
    OnTask([&] { text = MediaGetStreamCreator(streamId); });
    return text;
}

size_t LogCount(const std::string& text)
{
    std::string all = LogDump();
    size_t count = 0;
    // The search resumes one character after each hit, so the loop ends when no further match is
    // found. An empty text would match at every position and is not meant to be passed.
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) {
        count++;
    }
    return count;
}

// Matches the form of the ids in the log lines: 0x4010000 becomes "0x4010000". The longest result,
// "0xffffffff", takes 11 bytes with its terminator and fits the buffer. Zero prints as a bare "0",
// because %#x adds no prefix to it.
std::string Hex(uint32_t value)
{
    char text[16];
    snprintf(text, sizeof(text), "%#x", value);
    return text;
}

// ---- names ----

TEST(StreamNames, TypeNamesAndMediaClass)
{
    // Names go by exact value. 0x4010001 differs from VIDEO_ENC only in its low bits and is
    // already UNKNOWN, so a stream id has to be reduced to its type before it is looked up.
    struct Case {
        int type;
        const char* name;
    } cases[] = {
        {0x4010000, "VIDEO_ENC"},      {0x4020000, "VIDEO_DEC"},  {0x40a0000, "AUD_PLAY"},
        {0x4060000, "PRESENTATION_DATA_DEC"}, {0x4170000, "SNPSHOT"}, {0x4220000, "VIDEO_TRANSPORT"},
        {0x4110000, "WB_SHARE"},       {0x40b0000, "MOUSE_ENC"},  {0x40c0000, "UNKNOWN"},
        {0x4010001, "UNKNOWN"},        {0, "UNKNOWN"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.name, PrintfStreamType(c.type)) << Hex(static_cast<uint32_t>(c.type));
    }
    // Only the class digit survives: 0x1050003 loses both the kind of device (0x50000) and the
    // device number (3).
    EXPECT_EQ(0x1000000u, MediaClass(0x1050003));
    EXPECT_EQ(0x2000000u, MediaClass(0x2030000));
    EXPECT_EQ(0x3000000u, MediaClass(0x3000000));
    EXPECT_EQ(0x4000000u, MediaClass(0x34010002)); // generation bits are not class bits
}

// ---- the creator list ----

TEST(StreamCreators, KeepsAtMost33RecordsAndFreesTheOldestMatch)
{
    // The arithmetic below needs a creator list that starts empty; a record left over from
    // elsewhere would shift which id gets pushed out.
    nuvi::testing::ExpectChildPasses([] {
        // 34 saves go into 33 places, so exactly one record, that of id 1, is dropped and 2 to 34
        // remain.
        for (unsigned id = 1; id <= 34; id++) {
            MediaSaveStreamCreator(id, "proc" + std::to_string(id));
        }
        EXPECT_EQ("no one", MediaGetStreamCreator(1)); // pushed out by the 34th
        EXPECT_EQ(0u, MediaGetStreamCreator(2).find("proc2\t\tcreateTime: "));
        EXPECT_EQ(0u, MediaGetStreamCreator(34).find("proc34\t\tcreateTime: "));
        MediaSaveStreamCreator(35, "x"); // pushes out 2
        EXPECT_EQ("no one", MediaGetStreamCreator(2));
        EXPECT_NE("no one", MediaGetStreamCreator(3));

        // The list now holds ids 3 to 35 and is full. The two saves for 77 therefore push out 3
        // and 4, which is what the last two checks look at.
        MediaSaveStreamCreator(77, "first");
        MediaSaveStreamCreator(77, "second");
        // Saving an id again adds a second record and does not replace the first; a lookup returns
        // the older one.
        EXPECT_EQ(0u, MediaGetStreamCreator(77).find("first"));
        // Each call removes one record, the oldest of that id, so two calls are needed before 77
        // reads "no one".
        MediaFreeStreamCreator(77);
        EXPECT_EQ(0u, MediaGetStreamCreator(77).find("second"));
        MediaFreeStreamCreator(77);
        EXPECT_EQ("no one", MediaGetStreamCreator(77));
        MediaFreeStreamCreator(77); // nothing left: no effect
        EXPECT_EQ("no one", MediaGetStreamCreator(4)); // pushed out by the two of 77
        EXPECT_NE("no one", MediaGetStreamCreator(5));
    });
}

// ---- creation ----

TEST_F(StreamServerTest, EachCreatePathBuildsItsChain)
{
    InChild([] {
        // A first stream on device 5 of the screen that the forks copy.
        uint32_t base = Create(MEDIA_MSG_CREATE_STREAM_FROM_DEVICE_ID, {kEnc, kScreen | 5});
        ASSERT_NE(0u, base) << LogDump();

        // One row per create request, with the words to send and what the resulting stream must
        // look like.
        struct Case {
            const char* name;
            uint32_t msg;
            // The order of the words depends on the request. With a device id the stream type
            // comes first and the device second; from a source it is source, then type; for both
            // forks it is what to copy, then the new type.
            std::vector<uint32_t> words;
            uint32_t type;
            // The media types of the controls in the order GetController returns them, compared as
            // a whole, so a missing, extra or reordered control fails.
            std::vector<uint32_t> chain;
            uint32_t sourceDevice;
            // Part of the line the request must log. The fork row looks for its type in decimal:
            // 67174400 is 0x4010000.
            const char* log;
        } cases[] = {
            {"plain", MEDIA_MSG_CREATE_STREAM, {kEnc}, kEnc, {kScreen, kEncoder, kRtp}, kScreen, "create:VIDEO_ENC"},
            {"decoder", MEDIA_MSG_CREATE_STREAM, {kDec}, kDec, {kDecoder, kScreen, kRtp}, kDecoder, "create:VIDEO_DEC"},
            {"device id", MEDIA_MSG_CREATE_STREAM_FROM_DEVICE_ID, {kEnc, kScreen | 3}, kEnc,
             {kScreen, kEncoder, kRtp}, kScreen | 3, "from:0x1050003"},
            {"from source", MEDIA_MSG_CREATE_STREAM_FROM_SRC, {kDecoder, kEnc}, kEnc, {kDecoder, kEncoder, kRtp},
             kDecoder, "from:0x2030000"},
            {"fork", MEDIA_MSG_CREATE_FORK_STREAM, {kEnc, kEnc}, kEnc, {kScreen, kEncoder, kRtp}, kScreen | 5,
             "from:67174400"},
            {"fork from id", MEDIA_MSG_CREATE_FORK_STREAM_FROM_STREAM_ID, {base, kDec}, kDec, {kDecoder, kScreen, kRtp},
             kDecoder, "from stm:"},
        };
        // Each row's stream is freed at the end of its pass, so base is the only encoder stream
        // when the fork row runs. The device number 5 expected there can then come from base
        // alone, since a plain create gives the screen without a number.
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            srvtest::LogClear();
            Reply reply = SendSync(c.msg, c.words.data(), static_cast<uint32_t>(c.words.size() * 4));
            ASSERT_TRUE(reply.answered);
            ASSERT_EQ(8u, reply.payload.size());
            uint32_t answer[2];
            memcpy(answer, reply.payload.data(), 8);
            EXPECT_EQ(0u, answer[0]);
            uint32_t id = answer[1];
            // Drops the generation in the top four bits and the slot in the low 16, leaving the
            // type: 0x34010002 would give 0x4010000.
            EXPECT_EQ(c.type, id & 0x0fff0000u);
            EXPECT_EQ(0x4000000u, MediaClass(id));
            Chain chain = ChainOf(id);
            ASSERT_TRUE(chain.found);
            EXPECT_EQ(static_cast<int>(c.type), chain.type);
            EXPECT_EQ(c.chain, chain.media);
            EXPECT_EQ(c.sourceDevice, chain.sourceDevice);
            EXPECT_EQ(1u, chain.observers); // the server's stream observer, and only it
            EXPECT_EQ(c.type, AskWord(MEDIA_MSG_STREAM_GET_TYPE, id));
            EXPECT_EQ(0u, CreatorOf(id).find(std::string(MEDIA_SRV_PROC_NAME) + "\t\tcreateTime: "));
            EXPECT_TRUE(LogHas(c.log)) << LogDump();
            EXPECT_EQ(0u, AskWord(MEDIA_MSG_FREE_STREAM, id)); // keeps the groups from filling up
        }
    });
}

TEST_F(StreamServerTest, RefusedCreationAnswersAllOnesAndLeavesNoRecord)
{
    InChild([] {
        // Created and freed at once to obtain an id that was really issued but no longer names a
        // stream; the freed-id row and the final creator check use it.
        uint32_t gone = Create(MEDIA_MSG_CREATE_STREAM, {kEnc});
        ASSERT_NE(0u, gone);
        ASSERT_EQ(0u, AskWord(MEDIA_MSG_FREE_STREAM, gone));
        // Fill the decoder group (2 slots) so that its factory refuses.
        ASSERT_NE(0u, Create(MEDIA_MSG_CREATE_STREAM, {kDec}));
        ASSERT_NE(0u, Create(MEDIA_MSG_CREATE_STREAM, {kDec}));

        // The rows cover refusals by the length check and refusals further in, where the length is
        // right but the group, device or forked stream is not usable. Both kinds must give the
        // same answer, so only the log line tells them apart.
        struct Case {
            const char* name;
            uint32_t msg;
            std::string payload;
            std::string log;
        } cases[] = {
            {"no group", MEDIA_MSG_CREATE_STREAM, Words({0x4090000}), "inst is null, stream:0x4090000!"},
            {"group full", MEDIA_MSG_CREATE_STREAM, Words({kDec}), "inst is null, stream:0x4020000!"},
            {"empty", MEDIA_MSG_CREATE_STREAM, "", "msg data is nullptr or dataLen[0] error"},
            {"short", MEDIA_MSG_CREATE_STREAM, "abc", "msg data is nullptr or dataLen[3] error"},
            {"long", MEDIA_MSG_CREATE_STREAM, Words({kEnc, 0}), "msg data is nullptr or dataLen[8] error"},
            {"device short", MEDIA_MSG_CREATE_STREAM_FROM_DEVICE_ID, Words({kEnc}),
             "msg data is nullptr or dataLen[4] error"},
            {"device long", MEDIA_MSG_CREATE_STREAM_FROM_DEVICE_ID, Words({kEnc, kScreen, 0}),
             "msg data is nullptr or dataLen[12] error"},
            {"device of another type", MEDIA_MSG_CREATE_STREAM_FROM_DEVICE_ID, Words({kEnc, kEncoder | 1}),
             "call CreateStreamFromDeivceId failed"},
            {"fork of a type without streams", MEDIA_MSG_CREATE_FORK_STREAM, Words({kMouseDec, kEnc}),
             "inst is null, fork:0x40d0000, stream:0x4010000!"},
            {"fork short", MEDIA_MSG_CREATE_FORK_STREAM, Words({kEnc}), "msg data is nullptr or dataLen[4] error"},
            {"source not registered", MEDIA_MSG_CREATE_STREAM_FROM_SRC, Words({0x1990000, kEnc}),
             "inst is null, stream:0x4010000, dev:0x1990000"},
            {"source long", MEDIA_MSG_CREATE_STREAM_FROM_SRC, std::string(9, 'x'),
             "msg data is nullptr or dataLen[9] error"},
            {"fork from a freed id", MEDIA_MSG_CREATE_FORK_STREAM_FROM_STREAM_ID, Words({gone, kEnc}),
             "inst is null, forkId: " + Hex(gone) + ", stream:0x4010000!"},
            {"fork from id short", MEDIA_MSG_CREATE_FORK_STREAM_FROM_STREAM_ID, "ab",
             "msg data is nullptr or dataLen[2] error"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            srvtest::LogClear();
            Reply reply = Send(c.msg, c.payload);
            ASSERT_TRUE(reply.answered);
            // Comparing the whole payload checks the length too: exactly 8 bytes, all of them
            // 0xff.
            EXPECT_EQ(Words({kAllOnes, kAllOnes}), reply.payload);
            EXPECT_TRUE(WaitLog(c.log)) << LogDump();
        }
        // Nothing was created by the refusals: the freed slot is the only one left.
        OnTask([] {
            // Most rows ask for an encoder stream, so one left behind by a refusal would show up
            // here. The two decoders are those that filled the group.
            EXPECT_EQ(0u, ZOrizaStream::GetStream(kEnc).size());
            EXPECT_EQ(2u, ZOrizaStream::GetStream(kDec).size());
        });
        EXPECT_EQ("no one", CreatorOf(gone));
    });
}

// A create request whose answer cannot be delivered (sent without waiting)
// leaves no stream behind.
TEST_F(StreamServerTest, UndeliverableCreateAnswerFreesTheStream)
{
    InChild([] {
        // The base stream is an encoder while every row creates a decoder, so the decoder count in
        // the loop sees only what the rows leave behind.
        uint32_t base = Create(MEDIA_MSG_CREATE_STREAM, {kEnc});
        ASSERT_NE(0u, base);
        struct Case {
            uint32_t msg;
            std::string payload;
            const char* log;
        } cases[] = {
            {MEDIA_MSG_CREATE_STREAM, Words({kDec}), "resp create stream error, free stream 0x"},
            {MEDIA_MSG_CREATE_STREAM_FROM_DEVICE_ID, Words({kDec, 0}), "resp create stream error, free stream 0x"},
            {MEDIA_MSG_CREATE_FORK_STREAM, Words({kEnc, kDec}), "resp fork stream error, free stream 0x"},
            {MEDIA_MSG_CREATE_STREAM_FROM_SRC, Words({kDecoder, kDec}), "resp create src stm error, free stream 0x"},
            {MEDIA_MSG_CREATE_FORK_STREAM_FROM_STREAM_ID, Words({base, kDec}),
             "resp create stream from id error, free 0x"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.log);
            srvtest::LogClear();
            // Sending without waiting gives the server nobody to answer. The stream is created
            // first and the failure shows only when the answer is sent, which is why it has to be
            // freed again.
            ASSERT_EQ(OS_MSG_OK, SendAsync(c.msg, c.payload.data(), static_cast<uint32_t>(c.payload.size())));
            EXPECT_TRUE(WaitLog(c.log)) << LogDump();
            EXPECT_TRUE(WaitLog(" free")); // the free follows the line
            OnTask([] { EXPECT_EQ(0u, ZOrizaStream::GetStream(kDec).size()); });
        }
        // Two of the rows forked from base; freeing their copies must leave base itself alone.
        EXPECT_EQ(kEnc, AskWord(MEDIA_MSG_STREAM_GET_TYPE, base));
    });
}

// ---- life cycle ----

TEST_F(StreamServerTest, StartStopSuspendFreeAndTheStateAnswers)
{
    InChild([] {
        uint32_t id = Create(MEDIA_MSG_CREATE_STREAM, {kEnc});
        ASSERT_NE(0u, id);
        // Lines logged by the test module's controls. Counting them shows whether a request
        // reached the controls, which the state alone cannot show for a second start of a running
        // stream.
        const std::string started = "stream_test start " + Hex(id);
        const std::string stopped = "stream_test stop " + Hex(id);
        EXPECT_EQ(static_cast<uint32_t>(ZOrizaStream::READY), State(id));

        ASSERT_EQ(OS_MSG_OK, SendAsync(MEDIA_MSG_STREAM_START, &id, sizeof(id)));
        // The start is sent without waiting, so its result can be seen only by asking for the
        // state until it changes.
        EXPECT_TRUE(nuvi::testing::WaitFor([&] { return State(id) == ZOrizaStream::RUNNING; }));
        // A running stream is not started again.
        ASSERT_EQ(OS_MSG_OK, SendAsync(MEDIA_MSG_STREAM_START, &id, sizeof(id)));
        EXPECT_EQ(static_cast<uint32_t>(ZOrizaStream::RUNNING), State(id)); // the queue is in order
        EXPECT_EQ(1u, LogCount(started)) << LogDump();

        EXPECT_EQ(0u, AskWord(MEDIA_MSG_SUSPEND_STREAM, id));
        EXPECT_EQ(static_cast<uint32_t>(ZOrizaStream::SUSPEND), State(id));
        EXPECT_TRUE(LogHas("suspend stream succeed, streamId:" + Hex(id) + "!"));
        ASSERT_EQ(OS_MSG_OK, SendAsync(MEDIA_MSG_STREAM_START, &id, sizeof(id)));
        EXPECT_EQ(static_cast<uint32_t>(ZOrizaStream::RUNNING), State(id));
        // Leaving SUSPEND goes through a real start, unlike the repeated start above: the count
        // rises from 1 to 2.
        EXPECT_EQ(2u, LogCount(started));

        EXPECT_EQ(0u, AskWord(MEDIA_MSG_STREAM_STOP, id));
        EXPECT_EQ(static_cast<uint32_t>(ZOrizaStream::STOP), State(id));
        // The count is 1 after a suspend and a stop, so the suspend did not log a stop of its own.
        EXPECT_EQ(1u, LogCount(stopped));

        // Freeing a running stream stops it first.
        ASSERT_EQ(OS_MSG_OK, SendAsync(MEDIA_MSG_STREAM_START, &id, sizeof(id)));
        EXPECT_EQ(static_cast<uint32_t>(ZOrizaStream::RUNNING), State(id));
        EXPECT_EQ(0u, AskWord(MEDIA_MSG_FREE_STREAM, id));
        EXPECT_EQ(2u, LogCount(stopped));
        EXPECT_TRUE(LogHas("streamId:" + Hex(id) + " free"));
        EXPECT_FALSE(ChainOf(id).found);
        EXPECT_EQ("no one", CreatorOf(id));

        // The id now names no stream.
        srvtest::LogClear();
        // For the getters 0 means that there is no such stream. Stop and suspend also answer 0
        // when they succeed, so of these requests only the free reports the missing stream in its
        // answer.
        EXPECT_EQ(0u, State(id));
        EXPECT_TRUE(LogHas("get inst failed! inst is null"));
        EXPECT_EQ(0u, AskWord(MEDIA_MSG_STREAM_GET_TYPE, id));
        EXPECT_EQ(0u, AskWord(MEDIA_MSG_GET_STREAM_DEVICE_TYPE, id));
        EXPECT_EQ(0u, AskWord(MEDIA_MSG_STREAM_STOP, id));
        EXPECT_EQ(0u, AskWord(MEDIA_MSG_SUSPEND_STREAM, id));
        EXPECT_EQ(kAllOnes, AskWord(MEDIA_MSG_FREE_STREAM, id));
        EXPECT_TRUE(LogHas("inst is null, streamId:" + Hex(id) + "!"));
        ASSERT_EQ(OS_MSG_OK, SendAsync(MEDIA_MSG_STREAM_START, &id, sizeof(id)));
        // A start sent this way has no answer, so the log is the only sign of failure. This line
        // prints the id in decimal, unlike the hexadecimal ones above.
        EXPECT_TRUE(WaitLog("call func failed, streamId:" + std::to_string(id)));
    });
}

// A stream that does not run after its start (a control of it refused) is
// a failed start; the next start that runs is not.
TEST_F(StreamServerTest, AStartThatLeavesTheStreamStoppedFails)
{
    InChild([] {
        // The entry is looked up by name and cast, so the compiler cannot check the signature; it
        // has to be kept in step with the module's function by hand.
        auto refuse = reinterpret_cast<void (*)(unsigned)>(
            srvtest::ModuleEntry("libnuvi_mcsrv_stream", "stream_test_refuse_starts"));
        ASSERT_NE(nullptr, refuse);
        uint32_t id = Create(MEDIA_MSG_CREATE_STREAM, {kEnc});
        ASSERT_NE(0u, id);
        // Arms a refusal for one start only: the next start fails, and the one after it runs.
        refuse(1);
        ASSERT_EQ(OS_MSG_OK, SendAsync(MEDIA_MSG_STREAM_START, &id, sizeof(id)));
        EXPECT_TRUE(WaitLog("call func failed, streamId:" + std::to_string(id) + ", ret:0xffffffff!")) << LogDump();
        EXPECT_TRUE(LogHas("start failed:0x3, streamId:" + Hex(id))) << LogDump();
        EXPECT_EQ(static_cast<uint32_t>(ZOrizaStream::STOP), State(id));

        uint32_t result = 0;
        // Calls the function directly on the server task, because the start message brings back no
        // result to compare.
        OnTask([&] { result = MediaStreamStart(id); });
        EXPECT_EQ(0u, result);
        EXPECT_EQ(static_cast<uint32_t>(ZOrizaStream::RUNNING), State(id));
        // A refusal is armed again, so a start that reached the controls would fail. The result 0
        // and the still single "start failed:" line show that a running stream's controls are not
        // asked at all.
        refuse(1);
        OnTask([&] { result = MediaStreamStart(id); });
        EXPECT_EQ(0u, result) << "a running stream is not started again";
        EXPECT_EQ(1u, LogCount("start failed:")) << LogDump();
    });
}

// A decode stream that started waits in CREATE for its first picture with
// its controls running: that start succeeded. One that left a control not
// running did not.
TEST_F(StreamServerTest, AStartThatWaitsForAFirstPictureWithItsControlsRunningSucceeds)
{
    // The rows differ in whether one control is left not running, and that alone must decide the
    // result.
    struct Case {
        const char *name;
        int leaveOne;
        uint32_t result;
    };
    const Case cases[] = {
        {"every control running", 0, MEDIA_SRV_OK},
        {"a control not running", 1, MEDIA_SRV_FAIL},
    };
    InChild([&cases] {
        auto waiting = reinterpret_cast<void (*)(unsigned, int)>(
            srvtest::ModuleEntry("libnuvi_mcsrv_stream", "stream_test_waiting_starts"));
        ASSERT_NE(nullptr, waiting);
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            // The streams are not freed between rows. The decoder group has 2 slots, so a third
            // row would first need a free.
            uint32_t id = Create(MEDIA_MSG_CREATE_STREAM, {kDec});
            ASSERT_NE(0u, id);
            // The log is not cleared between rows, so the check below compares with this starting
            // count: the first row must add 0 lines and the second 1.
            const size_t failed = LogCount("start failed:");
            waiting(1, c.leaveOne);
            uint32_t result = 0;
            OnTask([&] { result = MediaStreamStart(id); });
            EXPECT_EQ(c.result, result) << LogDump();
            // Both rows end in CREATE, so the state cannot tell a good start from a failed one;
            // the start has to look at the controls.
            EXPECT_EQ(static_cast<uint32_t>(ZOrizaStream::CREATE), State(id));
            EXPECT_EQ(failed + (c.result == MEDIA_SRV_OK ? 0 : 1), LogCount("start failed:")) << LogDump();
            if (c.result != MEDIA_SRV_OK) {
                EXPECT_TRUE(LogHas("start failed:0x1, streamId:" + Hex(id))) << LogDump();
            }
        }
    });
}

TEST_F(StreamServerTest, StaleIdDoesNotReachTheStreamInItsSlot)
{
    InChild([] {
        uint32_t old = Create(MEDIA_MSG_CREATE_STREAM, {kDec});
        ASSERT_NE(0u, old);
        ASSERT_EQ(0u, AskWord(MEDIA_MSG_FREE_STREAM, old));
        uint32_t fresh = Create(MEDIA_MSG_CREATE_STREAM, {kDec});
        ASSERT_NE(0u, fresh);
        // The low 16 bits are the slot. The first free slot is handed out again, so the ids differ
        // only above it, and a lookup by slot alone would reach the wrong stream.
        ASSERT_EQ(old & 0xffffu, fresh & 0xffffu); // the same slot, another generation
        ASSERT_NE(old, fresh);

        EXPECT_EQ(0u, State(old));
        EXPECT_EQ(0u, AskWord(MEDIA_MSG_STREAM_GET_TYPE, old));
        EXPECT_EQ(0u, AskWord(MEDIA_MSG_STREAM_STOP, old));
        EXPECT_EQ(kAllOnes, AskWord(MEDIA_MSG_FREE_STREAM, old));
        ASSERT_EQ(OS_MSG_OK, SendAsync(MEDIA_MSG_STREAM_START, &old, sizeof(old)));
        // The stale start sits ahead of this request in the queue, so READY shows that it was
        // handled and did not start the stream now in the slot.
        EXPECT_EQ(static_cast<uint32_t>(ZOrizaStream::READY), State(fresh));
        EXPECT_EQ(kDec, AskWord(MEDIA_MSG_STREAM_GET_TYPE, fresh));
        // Never issued: an unknown type and a slot beyond the table.
        EXPECT_EQ(0u, State(0x14030000));
        // Keeps the type and generation of the live stream and changes only the slot, to 7 in a
        // group of 2, so the refusal can come only from the slot.
        EXPECT_EQ(0u, State((fresh & 0xffff0000u) | 7u));
        EXPECT_EQ(kAllOnes, AskWord(MEDIA_MSG_FREE_STREAM, kAllOnes));
    });
}

TEST_F(StreamServerTest, MalformedStreamIdRequestsAreRefused)
{
    InChild([] {
        uint32_t id = Create(MEDIA_MSG_CREATE_STREAM, {kEnc});
        ASSERT_NE(0u, id);
        // What counts as a refusal differs by message: all ones for the free, 0 for the others.
        struct Case {
            uint32_t msg;
            uint32_t refusal; // the answer word of a refused request
        } cases[] = {
            {MEDIA_MSG_STREAM_STOP, 0},         {MEDIA_MSG_SUSPEND_STREAM, 0},
            {MEDIA_MSG_FREE_STREAM, kAllOnes},  {MEDIA_MSG_STREAM_GET_STATE, 0},
            {MEDIA_MSG_STREAM_GET_TYPE, 0},     {MEDIA_MSG_GET_STREAM_DEVICE_TYPE, 0},
        };
        const std::string idBytes = Words({id});
        // No data, one byte short, twice the right size, and far too long. The 8-byte payload
        // begins with a valid id, so a check that only asked for at least 4 bytes would act on the
        // stream.
        const std::string payloads[] = {"", idBytes.substr(0, 3), idBytes + idBytes, std::string(4096, '\0')};
        for (const Case& c : cases) {
            for (const std::string& payload : payloads) {
                SCOPED_TRACE(Hex(c.msg) + " length " + std::to_string(payload.size()));
                srvtest::LogClear();
                Reply reply = Send(c.msg, payload);
                ASSERT_TRUE(reply.answered);
                EXPECT_EQ(Words({c.refusal}), reply.payload);
                EXPECT_TRUE(LogHas("msg data is nullptr or dataLen[" + std::to_string(payload.size()) + "] error"))
                    << LogDump();
            }
        }
        for (const std::string& payload : payloads) {
            ASSERT_EQ(OS_MSG_OK, SendAsync(MEDIA_MSG_STREAM_START, payload.empty() ? nullptr : payload.data(),
                                           static_cast<uint32_t>(payload.size())));
        }
        // The stream is still there and none of it ran.
        EXPECT_EQ(static_cast<uint32_t>(ZOrizaStream::READY), State(id));
        EXPECT_EQ(kEnc, AskWord(MEDIA_MSG_STREAM_GET_TYPE, id));
        // The log was last cleared before the final request of the loop, so this covers the
        // malformed starts sent after it: none reached a control.
        EXPECT_FALSE(LogHas("stream_test"));
    });
}

TEST_F(StreamServerTest, SourceDeviceTypeIsAnsweredOnlyForDeviceSources)
{
    InChild([] {
        uint32_t enc = Create(MEDIA_MSG_CREATE_STREAM_FROM_DEVICE_ID, {kEnc, kScreen | 2});
        uint32_t dec = Create(MEDIA_MSG_CREATE_STREAM, {kDec});
        ASSERT_NE(0u, enc);
        ASSERT_NE(0u, dec);
        // The answer is the kind of device without its number: the stream was made from 0x1050002
        // and the answer is 0x1050000.
        EXPECT_EQ(kScreen, AskWord(MEDIA_MSG_GET_STREAM_DEVICE_TYPE, enc));
        EXPECT_EQ(0u, AskWord(MEDIA_MSG_GET_STREAM_DEVICE_TYPE, dec)); // source is a decoder (class 2)
        EXPECT_TRUE(LogHas("Get type:0x2030000 is not device!"));
        // An unknown id gets the same 0 as a source that is not a device; the two cases differ
        // only in the log line.
        EXPECT_EQ(0u, AskWord(MEDIA_MSG_GET_STREAM_DEVICE_TYPE, 0x14030000));
        EXPECT_TRUE(LogHas("Get stream is null! streamId:0x14030000."));
    });
}

// ---- conference streams of one client ----

TEST_F(StreamServerTest, FreeByClientFreesOnlyThatClientsConferenceStreams)
{
    InChild([] {
        // The four streams separate the two conditions for being freed. enc and dec meet both,
        // mouse has the client's record but the wrong type, and other has the right type but no
        // record of the client.
        uint32_t enc = Create(MEDIA_MSG_CREATE_STREAM, {kEnc});
        uint32_t dec = Create(MEDIA_MSG_CREATE_STREAM, {kDec});
        uint32_t mouse = Create(MEDIA_MSG_CREATE_STREAM, {kMouseDec});
        uint32_t other = Create(MEDIA_MSG_CREATE_STREAM, {kEnc});
        ASSERT_TRUE(enc != 0 && dec != 0 && mouse != 0 && other != 0);
        ASSERT_EQ(OS_MSG_OK, SendAsync(MEDIA_MSG_STREAM_START, &enc, sizeof(enc)));
        ASSERT_EQ(static_cast<uint32_t>(ZOrizaStream::RUNNING), State(enc));
        // The conference client's records; other and the first records stay the test's own.
        OnTask([&] {
            MediaSaveStreamCreator(enc, "NuviUIConf");
            MediaSaveStreamCreator(dec, "NuviUIConf");
            MediaSaveStreamCreator(mouse, "NuviUIConf");
        });

        // Another client name frees nothing, even where its records match.
        OnTask([] { MediaFreeSpecificTypeStream(MEDIA_SRV_PROC_NAME); });
        // A part of the real client name, which shows that names are compared whole.
        OnTask([] { MediaFreeSpecificTypeStream("UIConf"); });
        for (uint32_t id : {enc, dec, mouse, other}) {
            EXPECT_TRUE(ChainOf(id).found) << Hex(id);
        }

        srvtest::LogClear();
        OnTask([] { MediaFreeSpecificTypeStream("NuviUIConf"); });
        EXPECT_FALSE(ChainOf(enc).found);
        EXPECT_FALSE(ChainOf(dec).found);
        EXPECT_TRUE(ChainOf(mouse).found); // not a conference type
        EXPECT_TRUE(ChainOf(other).found); // not the client's
        // enc was running, so freeing it by client also has to stop it first, as a single free
        // does.
        EXPECT_TRUE(LogHas("stream_test stop " + Hex(enc)));
        EXPECT_TRUE(LogHas("free stream[" + Hex(enc) + "] success!"));
        EXPECT_TRUE(LogHas("free stream[" + Hex(dec) + "] success!"));
        // The oldest record of each freed id went; the client's own is next.
        EXPECT_EQ(0u, CreatorOf(enc).find("NuviUIConf"));
        EXPECT_EQ(0u, CreatorOf(mouse).find(MEDIA_SRV_PROC_NAME));

        // A second call finds the freed ids gone and skips them.
        srvtest::LogClear();
        // The client's records for enc and dec are still in the list although their streams are
        // gone, so this call meets ids that no longer resolve. It must not log a failure for them.
        OnTask([] { MediaFreeSpecificTypeStream("NuviUIConf"); });
        EXPECT_FALSE(LogHas("fail!"));
        EXPECT_TRUE(ChainOf(mouse).found);
    });
}

// ---- real client calls in the same process ----

// The client library, opened from the folder of the object-model library.
TEST_F(StreamServerTest, ClientCallsDriveTheStreams)
{
    InChild([] {
        // The function pointers below point into this library, so the object has to outlive their
        // last use; it lives until the end of the lambda.
        ClientLibrary client;
        auto create = client.Get<u32(u32, u32*)>("NuvzOrizaCreateStream");
        // Takes the device before the stream type, the reverse of the word order in the matching
        // message.
        auto fromDevice = client.Get<u32(u32, u32, u32*)>("NuvzOrizaCreateStreamFromDeviceId");
        auto start = client.Get<u32(u32)>("NuvzOrizaStartStream");
        auto state = client.Get<NuvzOrizaStreamState(u32)>("NuvzOrizaGetStreamState");
        auto type = client.Get<NuvzOrizaStreamType(u32)>("NuvzOrizaGetStreamType");
        auto source = client.Get<NuvzOrizaDeviceType(u32)>("NuvzOrizaGetStreamSourceDeviceType");
        auto release = client.Get<u32(u32)>("NuvzOrizaFreeStream");
        ASSERT_TRUE(create && fromDevice && start && state && type && source && release) << dlerror();

        // Starts as all ones so that an id the call never wrote is noticed: masked, it would give
        // 0x0fff0000 and not the encoder type.
        u32 id = kAllOnes;
        ASSERT_EQ(0u, fromDevice(kScreen, kEnc, &id)) << LogDump();
        EXPECT_EQ(kEnc, id & 0x0fff0000u);
        EXPECT_EQ(NUVZ_STREAM_STATE_READY, state(id));
        EXPECT_EQ(0u, start(id));
        EXPECT_TRUE(nuvi::testing::WaitFor([&] { return state(id) == NUVZ_STREAM_STATE_RUNNING; }));
        EXPECT_EQ(static_cast<NuvzOrizaStreamType>(kEnc), type(id));
        EXPECT_EQ(kScreen, source(id));
        EXPECT_EQ(0u, release(id));
        // After the free the client reports its own invalid state for the id, where the server's
        // answer word is 0.
        EXPECT_EQ(NUVZ_STREAM_STATE_INVAILD, state(id));
        EXPECT_NE(0u, release(id));

        u32 none = 0;
        EXPECT_NE(0u, create(0x4090000, &none)); // no group of that type
        u32 dec = 0;
        ASSERT_EQ(0u, create(kDec, &dec));
        // The decoder stream's source is not a device, so the client passes on 0 just as the
        // server answers it.
        EXPECT_EQ(0u, source(dec));
        EXPECT_EQ(0u, release(dec));
    });
}

} // namespace
