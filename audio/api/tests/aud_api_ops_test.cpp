// The client operations against the scripted "AUDIOCTRL": what each sends,
// the handle checks, the codec check, the stream-connection rules and the
// exact-size rule of synchronous answers.
#include <cstring>
#include <functional>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "aud_server_script.h"
#include "nuvi_testing.h"

namespace aud_api_test {
namespace {

// The four bytes of v in memory order, the form in which a synchronous answer carries a single u32
// such as a port.
Bytes Word(u32 v)
{
    Bytes b(4);
    memcpy(b.data(), &v, 4);
    return b;
}

// A capability answer with the given protocols supported.
Bytes Capability(std::initializer_list<u32> protocols)
{
    // After a 4-byte head come records of 40 bytes, one for each protocol id, and a first word of
    // 1 marks the protocol as supported. Id 16, for example, sets the word at 4 + 40 * 16 = 644.
    // The highest id that fits in the 776 bytes is 19, whose word ends at 768.
    Bytes cap(NUVI_AUDIO_CODEC_CAP_SIZE, 0);
    for (u32 id : protocols) {
        u32 one = 1;
        memcpy(cap.data() + 4 + 40 * id, &one, 4);
    }
    return cap;
}

// Runs the real client layer against the scripted server in the same process. Replies are queued
// before the operation that consumes them, and what was sent is read back afterwards by message
// id.
class AudApiOpsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(0u, NuviAudioClientInit());
        ASSERT_EQ(0u, NuviAudioWaitForClientReady());
        // Drops the search and connect messages of the start, so that a test sees only what it
        // causes itself.
        server_.Clear();
    }
    void TearDown() override { NuviAudioClientUninit(); }

    // The last message of task "API" with this id since the last Clear.
    Received LastApi(u16 msgId)
    {
        // The layer's own messages, such as heartbeats, reach the same server, so the id alone is
        // not enough to pick out an operation.
        auto match = [msgId](const Received &r) { return r.head.taskId == kAudTaskApi && r.head.msgId == msgId; };
        EXPECT_TRUE(server_.WaitFor([&](const std::vector<Received> &g) {
            for (const Received &r : g) {
                if (match(r)) {
                    return true;
                }
            }
            return false;
        })) << msgId;
        // The wait above ends at the first match, so a test that sends the same id twice clears in
        // between or waits for both. After a timeout the result is a zeroed record without data,
        // and the test goes on with a failure noted.
        Received last{};
        for (const Received &r : server_.Messages()) {
            if (match(r)) {
                last = r;
            }
        }
        return last;
    }
    // Counts what has arrived so far and does not wait. Tests call it after LastApi has seen the
    // last expected message, to show that refused calls sent nothing.
    size_t ApiCount()
    {
        size_t n = 0;
        for (const Received &r : server_.Messages()) {
            n += r.head.taskId == kAudTaskApi ? 1 : 0;
        }
        return n;
    }

    // Being a member, it exists before SetUp starts the layer and is destroyed only after TearDown
    // has stopped it.
    ScriptedServer server_;
};

TEST_F(AudApiOpsTest, ReceiveChannelCreatesTakeOnlyReceiveHandles)
{
    // Slots 1 to 29 are the valid range of a handle's low part. Each create takes one queued
    // answer, in order.
    for (u32 slot = 1; slot <= 29; ++slot) {
        server_.QueueReply(Word(0xAA000000u | slot));
    }
    // The thirtieth answer names no channel: the create returns 1 but still stores the answer in
    // the caller's port.
    server_.QueueReply(Word(NUVI_AUDIO_INVALID_PORT));
    for (u32 slot = 1; slot <= 29; ++slot) {
        u32 port = 0;
        ASSERT_EQ(0u, NuviAudioCreateRcvChannel(&port)) << slot;
        EXPECT_EQ(0xAA000000u | slot, port);
    }
    u32 port = 0;
    EXPECT_EQ(1u, NuviAudioCreateRcvChannel(&port));
    EXPECT_EQ(NUVI_AUDIO_INVALID_PORT, port);
    Received r = LastApi(141);
    EXPECT_TRUE(r.sync);
    EXPECT_EQ(1u, NuviAudioCreateRcvChannel(nullptr));

    // a receive handle answered to a send create is refused but kept
    server_.QueueReply(Word(0xAA000001u));
    EXPECT_EQ(1u, NuviAudioCreateSendChannel(&port));
    EXPECT_EQ(0xAA000001u, port);
    server_.QueueReply(Word(0xBB000002u));
    EXPECT_EQ(0u, NuviAudioCreateSendChannel(&port));
    EXPECT_EQ(0xBB000002u, port);
}

TEST_F(AudApiOpsTest, SynchronousAnswerMustHaveTheExactSize)
{
    struct Case {
        size_t len;
        u32 result;
    };
    for (const Case &c : {Case{3, 1u}, Case{5, 1u}, Case{0, 1u}, Case{4, 0u}}) {
        Bytes reply(c.len, 0);
        if (c.len == 4) {
            // An answer of the right length must also be a receive handle for the create to give
            // 0, so this case carries one.
            reply = Word(0xAA000003u);
        }
        server_.QueueReply(reply);
        u32 port = 0;
        EXPECT_EQ(c.result, NuviAudioCreateRcvChannel(&port)) << c.len;
    }
}

// The server's status answer in place of an answer: the operations that
// wait for one give its status, whatever length they expect; 16 bytes
// without the mark are a malformed answer.
TEST_F(AudApiOpsTest, AStatusAnswerGivesTheServersStatus)
{
    // One answer serves all the cases below, so the message id in its third word does not have to
    // match the operation that was waiting.
    const AudStatusAnswer status = {AUD_STATUS_ANSWER_MARK, AUD_ERR_NO_ENGINE, MSG_SYS_GET_DEVICE_CAPS, 0};
    const Bytes answer(reinterpret_cast<const u8 *>(&status), reinterpret_cast<const u8 *>(&status + 1));
    u8 record[NUVI_AUDIO_DEV_IN_CAPS_SIZE];
    struct Case {
        const char *name;
        std::function<u32()> call;
    };
    const Case cases[] = {
        {"device count", [] { u32 n = 0; return NuviAudioGetInputDevNums(&n); }},
        {"device records", [&record] { return NuviAudioGetInputDevCaps(1, record); }},
        {"encoder parameters", [&record] { return NuviAudioGetEncParamInfo(0xBB000001u, record); }},
        {"answer word", [] { return NuviAudioStopSendStream(0xBB000001u); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server_.QueueReply(answer);
        EXPECT_EQ(AUD_ERR_NO_ENGINE, c.call());
        Bytes unmarked = answer;
        // Inverting the first byte changes the mark whatever its value is, while the length and
        // the status word stay as they were. The result then falls back to the plain 1.
        unmarked[0] ^= 0xFF;
        server_.QueueReply(unmarked);
        EXPECT_EQ(1u, c.call());
    }
}

TEST_F(AudApiOpsTest, HandleChecksOfTheChannelOperations)
{
    struct Case {
        u32 port;
        bool send;  // passes the send check
    };
    // The top byte gives the direction and the low part the slot: 0x1D is slot 29, the last one,
    // while 0x1E and 0 are out of range. The 0xFF in 0xBBFF0001 lies between the two and is not
    // checked. A plain 1 passes as a send handle, but 0 does not.
    const Case cases[] = {
        {1u, true}, {0xBB00001Du, true}, {0u, false}, {0xBB00001Eu, false}, {0xBB000000u, false},
        {0xBBFF0001u, true}, {0xAA000001u, false},
    };
    for (const Case &c : cases) {
        server_.Clear();
        EXPECT_EQ(c.send ? 0u : 1u, NuviAudioStartSendStream(c.port)) << std::hex << c.port;
        if (c.send) {
            Received r = LastApi(69);
            // The casts sign-extend the handle as the client does: 0xBB00001D becomes
            // 0xFFFFFFFFBB00001D, while 1 stays 1.
            EXPECT_EQ(static_cast<u64>(static_cast<i64>(static_cast<i32>(c.port))), r.head.sdwParam1);
            EXPECT_EQ(1u, r.head.sdwParam2);
        }
    }
    server_.Clear();
    // 1000 is the highest accepted value, as the call two lines below shows.
    EXPECT_EQ(1u, NuviAudioSetJitNum(0xAA000001u, 1001));
    EXPECT_EQ(1u, NuviAudioStartRcvStream(0xAA00001Eu));
    EXPECT_EQ(0u, NuviAudioSetJitNum(0xAA000001u, 1000));
    Received r = LastApi(72);
    EXPECT_EQ(0xFFFFFFFFAA000001ull, r.head.sdwParam1);  // handles travel sign-extended
    EXPECT_EQ(1000u, r.head.sdwParam2);
    // The two refused calls above must not have reached the server.
    EXPECT_EQ(1u, ApiCount());
}

TEST_F(AudApiOpsTest, CodecCheckUsesTheCachedCapability)
{
    // Supports ids 13 and 16 only. The first codec call fetches this answer, and the later checks
    // in the test rely on it.
    server_.QueueReply(Capability({13, 16}));
    NuviAudioCodecParam g719 = {};
    g719.codec = 16;
    g719.sample = 48000;
    g719.chnl = 1;
    g719.rate = 64000;
    g719.pt = 100;
    ASSERT_EQ(0u, NuviAudioSetSendCodec(0xBB000001u, &g719));
    Received r = LastApi(148);
    // A 4-byte port followed by the 72-byte codec record. Here the port is a plain u32, not the
    // sign-extended form used in the parameter words.
    ASSERT_EQ(76u, r.data.size());
    u32 port = 0;
    memcpy(&port, r.data.data(), 4);
    EXPECT_EQ(0xBB000001u, port);
    EXPECT_EQ(0, memcmp(&g719, r.data.data() + 4, sizeof(g719)));

    server_.Clear();
    NuviAudioCodecParam refused = g719;
    // Rates are checked per codec: 32000 is refused for codec 16 but accepted for codec 13 below.
    refused.rate = 32000;
    EXPECT_EQ(1u, NuviAudioSetSendCodec(0xBB000001u, &refused));
    NuviAudioCodecParam unsupported = g719;
    unsupported.codec = 17;  // opus, not in the capability
    EXPECT_EQ(1u, NuviAudioSetSendCodec(0xBB000001u, &unsupported));
    NuviAudioCodecParam g7221c = {};
    g7221c.codec = 13;
    g7221c.chnl = 1;
    g7221c.rate = 32000;
    EXPECT_EQ(0u, NuviAudioSetRcvCodec(0xAA000002u, &g7221c));
    g7221c.g7221CCode = 2;
    EXPECT_EQ(1u, NuviAudioSetRcvCodec(0xAA000002u, &g7221c));
    // the capability was asked for once only
    (void)LastApi(149);
    // The accepted receive codec is the only message since Clear. Each of the three refused calls,
    // or a second capability query, would have raised the count.
    EXPECT_EQ(1u, ApiCount());
}

TEST_F(AudApiOpsTest, StreamConnectionRules)
{
    struct Case {
        u32 src;
        u32 dst;
        u32 result;
    };
    // A plain 1 counts as a send channel, as in the handle checks, so the first pair has two send
    // sides. Destination 0 is accepted from either kind of channel, but not from a handle that is
    // neither.
    const Case cases[] = {
        {0xBB000001u, 1u, 1u},          // same direction
        {0xBB000001u, 0u, 0u},          // send channel to the main output
        {0xAA000003u, 0u, 0u},          // receive channel to local playback
        {0xAA000003u, 0xBB000002u, 0u}, // input to a send channel
        {0xAA000003u, 0xAA000004u, 1u}, // two receive channels
        {0x12000001u, 0u, 1u},          // neither side
    };
    for (const Case &c : cases) {
        server_.Clear();
        EXPECT_EQ(c.result, NuviAudioStreamConnect(c.src, c.dst)) << std::hex << c.src << " " << c.dst;
        // A refused connection sends nothing, so waiting for message 22 would only time out.
        if (c.result == 0) {
            Received r = LastApi(22);
            EXPECT_EQ(static_cast<u64>(static_cast<i64>(static_cast<i32>(c.dst))), r.head.sdwParam2);
        }
    }
}

TEST_F(AudApiOpsTest, ShutdownPromptSendsTwoMessages)
{
    ASSERT_EQ(0u, NuviAudioPlayCompound(83, 0));
    ASSERT_TRUE(server_.WaitFor([](const std::vector<Received> &g) { return g.size() >= 2; }));
    std::vector<Received> got;
    for (const Received &r : server_.Messages()) {
        // Heartbeats of the layer may be among the messages and do not count here.
        if (r.head.taskId == kAudTaskApi) {
            got.push_back(r);
        }
    }
    ASSERT_EQ(2u, got.size());
    // The order matters: the prompt request with its index comes first, then message 1.
    EXPECT_EQ(14u, got[0].head.msgId);
    EXPECT_EQ(83u, got[0].head.sdwParam1);
    EXPECT_EQ(1u, got[1].head.msgId);
    EXPECT_EQ(1u, NuviAudioPlayCompound(1, 3));
}

TEST_F(AudApiOpsTest, ServerNameTravelsWithItsTerminator)
{
    EXPECT_EQ(1u, NuviAudioSetServerName(nullptr));
    // 63 characters and the terminator need 64 bytes, one more than NUVI_AUDIO_SERVER_NAME_SIZE
    // allows; 62 characters just fit.
    EXPECT_EQ(1u, NuviAudioSetServerName(std::string(63, 'x').c_str()));
    EXPECT_EQ(0u, NuviAudioSetServerName(std::string(62, 'x').c_str()));
    ASSERT_EQ(0u, NuviAudioSetServerName("shm_audio"));
    // Both accepted names travel under id 152. Waiting for two messages keeps LastApi from
    // returning the long name.
    ASSERT_TRUE(server_.WaitFor([](const std::vector<Received> &g) { return g.size() >= 2; }));
    Received r = LastApi(152);
    // Nine characters and the terminator: only the used bytes are sent, not a fixed-size field.
    ASSERT_EQ(10u, r.data.size());
    EXPECT_STREQ("shm_audio", reinterpret_cast<const char *>(r.data.data()));
}

TEST_F(AudApiOpsTest, DataPayloadsOfTheDeviceAndChannelOperations)
{
    struct Dtmf {
        u32 numberLen;
        u32 pt;
        u32 dialUpType;
        char number[64];
    } dtmf = {3, 101, 1, "123"};
    ASSERT_EQ(0u, NuviAudioSendDtmf(&dtmf));
    Received r = LastApi(71);
    // The client puts two words of its own, 0 and 1, ahead of the caller's three, so the digits
    // start at offset 20.
    ASSERT_EQ(88u, r.data.size());
    u32 words[5];
    memcpy(words, r.data.data(), sizeof(words));
    EXPECT_EQ(0u, words[0]);
    EXPECT_EQ(1u, words[1]);
    EXPECT_EQ(3u, words[2]);
    EXPECT_EQ(101u, words[3]);
    EXPECT_EQ(1u, words[4]);
    EXPECT_EQ(0, memcmp("123", r.data.data() + 20, 3));
    // Offset 20 + 3: the byte after the last digit is zero.
    EXPECT_EQ(0u, r.data[23]);
    // One more than the number array can hold.
    dtmf.numberLen = 65;
    EXPECT_EQ(1u, NuviAudioSendDtmf(&dtmf));

    ASSERT_EQ(0u, NuviAudioSetProjectionCode("ABCDEFGH", 8));
    r = LastApi(126);
    // Byte 0 is a flag, the code follows from byte 1, and the word at offset 12 holds the code's
    // length plus one, here 8 + 1 = 9.
    ASSERT_EQ(16u, r.data.size());
    EXPECT_EQ(1u, r.data[0]);
    EXPECT_EQ(0, memcmp("ABCDEFGH", r.data.data() + 1, 8));
    u32 lenWord = 0;
    memcpy(&lenWord, r.data.data() + 12, 4);
    EXPECT_EQ(9u, lenWord);
    // The next message has the same id, and without this LastApi could return the previous one.
    server_.Clear();
    ASSERT_EQ(0u, NuviAudioSetProjectionCode("ABC", 3));
    r = LastApi(126);
    // A code of 3 characters is accepted, yet it travels with the flag at 0 and an empty code.
    EXPECT_EQ(0u, r.data[0]);
    EXPECT_EQ(0u, r.data[1]);
    EXPECT_EQ(1u, NuviAudioSetProjectionCode("ABCDEFGHIJ", 10));

    const u64 record[3] = {0x1111, 0x2222, 0x3333};
    ASSERT_EQ(0u, NuviAudioSetAioCallback(0xAA000001u, record));
    r = LastApi(63);
    // The caller's 24-byte record is copied behind the first 8 bytes.
    ASSERT_EQ(32u, r.data.size());
    EXPECT_EQ(0, memcmp(record, r.data.data() + 8, sizeof(record)));
    // A zero third word makes the record invalid, whatever the other two hold.
    const u64 noCallback[3] = {1, 2, 0};
    EXPECT_EQ(1u, NuviAudioSetAioCallback(0xAA000001u, noCallback));
    EXPECT_EQ(1u, NuviAudioSetAioCallback(0x12000000u, record));

    struct {
        u32 port;
        float loss;
    } loss = {0xBB000001u, 12.5f};
    ASSERT_EQ(0u, NuviAudioSetRemotePktLossInfo(&loss));
    r = LastApi(81);
    EXPECT_EQ(1u, r.head.uwSubMsgID);
    ASSERT_EQ(20u, r.data.size());
    loss.loss = 100.5f;
    EXPECT_EQ(1u, NuviAudioSetRemotePktLossInfo(&loss));

    EXPECT_EQ(1u, NuviAudioCorrectSDAngel(49.0f, 90.0f));
    EXPECT_EQ(1u, NuviAudioGetOutputModeList(nullptr, 1));
    u8 mode[528];
    EXPECT_EQ(1u, NuviAudioGetOutputModeList(mode, 0));
    EXPECT_EQ(1u, NuviAudioTtsWrite());
    EXPECT_STREQ("4.1.0.001", NuviAudioGetVersion());
}

TEST_F(AudApiOpsTest, GainRangeIsAskedOnceAndImmediateSwitchDoesNotWait)
{
    Bytes range(8);
    const u32 minMax[2] = {10, 90};
    memcpy(range.data(), minMax, 8);
    // Minimum first, then maximum. One answer is enough for both calls below, since the second
    // must not send message 91 again.
    server_.QueueReply(range);
    u32 lo = 0;
    u32 hi = 0;
    ASSERT_EQ(0u, NuviAudioGetOutDeviceGainRange(0, &lo, &hi));
    EXPECT_EQ(10u, lo);
    EXPECT_EQ(90u, hi);
    ASSERT_EQ(0u, NuviAudioGetOutDeviceGainRange(0, &lo, &hi));
    EXPECT_EQ(90u, hi);
    EXPECT_EQ(1u, server_.Count(91));

    ASSERT_EQ(0u, NuviAudioSwitchInDevice(0xAA000005u, 1));
    Received r = LastApi(32);
    EXPECT_EQ(1u, r.head.sdwParam2);
    // Switching the input takes handles of the 0xAA kind only.
    EXPECT_EQ(1u, NuviAudioSwitchInDevice(0xBB000005u, 1));
    EXPECT_EQ(0u, server_.Count(38));  // no status queries
}

TEST_F(AudApiOpsTest, WaterMarkTextsAreClassified)
{
    struct Case {
        const char *text;
        u32 type;
        u32 size;  // sent size
    };
    const Case cases[] = {
        {"10.0.0.1", 0, 9},         {"10.0.0.1:5060", 0, 9},  {"fe80::1", 1, 8},
        {"[fe80::1]:8080", 1, 8},   {"123456@host", 3, 12},    {"ab@host", 5, 8},
        {"room123456", 2, 11},      {"room", 4, 5},            {"10.0.0.1:70000", 4, 15},
    };
    for (const Case &c : cases) {
        server_.Clear();
        u32 size = static_cast<u32>(strlen(c.text) + 1);
        ASSERT_EQ(0u, NuviAudioSetWaterMark(0xAA000002u, c.text, size)) << c.text;
        Received r = LastApi(88);
        // Three words and a text field of 512 bytes, sent in full however short the text is.
        ASSERT_EQ(524u, r.data.size());
        u32 words[3];
        memcpy(words, r.data.data(), sizeof(words));
        EXPECT_EQ(0xAA000002u, words[0]);
        EXPECT_EQ(c.size, words[1]) << c.text;
        EXPECT_EQ(c.type, words[2]) << c.text;
        EXPECT_EQ(std::string(c.text).substr(0, c.size - 1), reinterpret_cast<const char *>(r.data.data() + 12));
    }
    // A size of 1 leaves room for the terminator only, and the smallest accepted size is 2. The
    // next two calls fail on a send handle and on a null text.
    EXPECT_EQ(1u, NuviAudioSetWaterMark(0xAA000002u, "x", 1));
    EXPECT_EQ(1u, NuviAudioSetWaterMark(0xBB000002u, "xy", 3));
    EXPECT_EQ(1u, NuviAudioSetWaterMark(0xAA000002u, nullptr, 3));
}

TEST_F(AudApiOpsTest, PromptFilesMustExistAndBeWav)
{
    nuvi::testing::TempDir tmp;
    const std::string wav = tmp.path() + "/ring.wav";
    const std::string mp3 = tmp.path() + "/ring.mp3";
    // A bare tag is enough content, because the cases below differ only in index, name and
    // existence.
    std::ofstream(wav) << "RIFF";
    std::ofstream(mp3) << "ID3";
    struct Record {
        u32 index;
        char path[256];
    };
    auto load = [](u32 index, const std::string &path) {
        Record rec = {};
        rec.index = index;
        // The record is zeroed and the copy stops one byte short, so the path keeps its terminator
        // even when it is cut at 255 characters.
        strncpy(rec.path, path.c_str(), sizeof(rec.path) - 1);
        return NuviAudioLoadCompound(&rec);
    };
    // Index 0 is refused even though the file itself is acceptable, as the load with index 3
    // shows.
    EXPECT_EQ(1u, load(0, wav));
    EXPECT_EQ(1u, load(3, mp3));
    EXPECT_EQ(1u, load(3, tmp.path() + "/missing.wav"));
    EXPECT_EQ(1u, NuviAudioLoadCompound(nullptr));
    ASSERT_EQ(0u, load(3, wav));
    Received r = LastApi(2);
    // The whole record travels: the 4-byte index and all 256 bytes of the path field.
    ASSERT_EQ(260u, r.data.size());
    EXPECT_STREQ(wav.c_str(), reinterpret_cast<const char *>(r.data.data() + 4));
    // None of the four refused loads sent a message.
    EXPECT_EQ(1u, ApiCount());
}

}  // namespace
}  // namespace aud_api_test
