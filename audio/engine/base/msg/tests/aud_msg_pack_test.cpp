// The engine message in the OS block: packing, parsing, the data getter,
// the sender check, the name tables and the trace printers. None of these
// needs the message system.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "aud_msg.h"
#include "aud_msg_id.h"
#include "aud_msg_test_support.h"
#include "aud_msg_trace.h"
#include "nuvi_testing.h"

namespace {

using audmsgtest::Line;
using audmsgtest::LogRecorder;
using audmsgtest::Plain;
using audmsgtest::WithData;

// Gives the block as raw bytes, so that the cases can check packed positions by offset instead of
// trusting the struct's named members.
const u8 *Bytes(const TagMsgBlock &block)
{
    return reinterpret_cast<const u8 *>(&block);
}

// Copies the word out with memcpy, because an offset in the block need not be a multiple of 8 and
// a direct u64 load there could be misaligned.
u64 U64At(const TagMsgBlock &block, u32 offset)
{
    u64 value = 0;
    std::memcpy(&value, Bytes(block) + offset, sizeof(value));
    return value;
}

u16 U16At(const TagMsgBlock &block, u32 offset)
{
    u16 value = 0;
    std::memcpy(&value, Bytes(block) + offset, sizeof(value));
    return value;
}

// The writing side of U64At: the parse cases use it to plant the two parameter words at their
// offsets before the block is read.
void PutU64(TagMsgBlock &block, u32 offset, u64 value)
{
    std::memcpy(reinterpret_cast<u8 *>(&block) + offset, &value, sizeof(value));
}

// The whole field is cleared first, so a shorter name ends in zeros. The length is given apart
// from the text because a name of OS_MSG_NAME_LEN characters fills the field and leaves no
// terminator, which one parse case needs. A longer length would run past the field.
void SetName(char *field, const char *name, size_t len)
{
    std::memset(field, 0, OS_MSG_NAME_LEN);
    std::memcpy(field, name, len);
}

// Packs each message over a block prefilled with one byte value and reads the result back by
// offset. The fill tells a field that the packer wrote from one that it left alone.
TEST(AudioMsgPackTest, BlockFieldsOfPlainAndDataMessages)
{
    static const char kData[] = "0123456789abcdef0123";
    struct Case {
        const char *name;
        AudioMsg msg;
        u32 withData;
        u8 fill;         // what the block held before
        // With a fill of 0xFF, a plain message gives 0x9F: bits 5 and 6 are cleared and bit 4
        // stays set, while bit 7 and the low four bits survive. A data message gives 0x90, since
        // it clears the low four bits too.
        u8 channelByte;  // byte 92 after
        u8 sourceByte;   // byte 93
        u64 word108, word116;
        const void *data;
        u32 dataLen;
    };
    const AudioMsg plain = {AUD_TASK_AUDCTRL, MSG_SET_INPUT_GAIN, 0xBEEF, 0x1122334455667788ull, 0x99AABBCCDDEEFF00ull};
    // For a data message the first parameter is the address and the second the length. Packing
    // moves them to block.data and block.dataLen and leaves zeros in the parameter words, so the
    // address is not sent twice.
    const AudioMsg data = {AUD_TASK_API, MSG_CPU_CONFIG, 7, reinterpret_cast<uintptr_t>(kData), 20};
    // The source has one byte in the block, so 0x1234 arrives as 0x34 and the high part is lost
    // without an error.
    const AudioMsg wide = {0x1234, MSG_QUIT, 0, 1, 2};
    const std::vector<Case> cases = {
        {"plain message, zeroed block", plain, 0, 0x00, 0x10, AUD_TASK_AUDCTRL, plain.sdwParam1, plain.sdwParam2,
         nullptr, 0},
        {"plain message keeps the data bits", plain, 0, 0xFF, 0x9F, AUD_TASK_AUDCTRL, plain.sdwParam1, plain.sdwParam2,
         nullptr, 0},
        {"data message clears the data bits and the words", data, 1, 0xFF, 0x90, AUD_TASK_API, 0, 0, kData, 20},
        {"data message, zeroed block", data, 1, 0x00, 0x10, AUD_TASK_API, 0, 0, kData, 20},
        {"a source id above 255 keeps its low byte", wide, 0, 0x00, 0x10, 0x34, 1, 2, nullptr, 0},
    };
    for (const Case &c : cases) {
        TagMsgBlock block;
        // The fill covers data, dataLen and flag as well. In the 0xFF rows the expected null, 0
        // and 0 therefore show that the packer writes these fields for a plain message too.
        std::memset(&block, c.fill, sizeof(block));
        AudioMsgToOsMsg(&c.msg, &block, c.withData);
        EXPECT_EQ(c.msg.msgId, block.msgId) << c.name;
        EXPECT_EQ(0u, block.flag) << c.name;
        EXPECT_EQ(c.channelByte, Bytes(block)[AUD_BLOCK_CHANNEL_BYTE]) << c.name;
        EXPECT_EQ(c.sourceByte, Bytes(block)[AUD_BLOCK_SOURCE_BYTE]) << c.name;
        EXPECT_EQ(c.msg.uwSubMsgID, U16At(block, AUD_BLOCK_SUB_OFFSET)) << c.name;
        EXPECT_EQ(c.word108, U64At(block, AUD_BLOCK_PARAM1_OFFSET)) << c.name;
        EXPECT_EQ(c.word116, U64At(block, AUD_BLOCK_PARAM2_OFFSET)) << c.name;
        EXPECT_EQ(c.data, block.data) << c.name;
        EXPECT_EQ(c.dataLen, block.dataLen) << c.name;
        // The message system's own fields stay as they were.
        EXPECT_EQ(c.fill, Bytes(block)[0]) << c.name;
        EXPECT_EQ(c.fill, Bytes(block)[offsetof(TagMsgBlock, reserved) + OS_MSG_SYN_SEQ_OFFSET]) << c.name;
    }

    TagMsgBlock untouched;
    std::memset(&untouched, 0x5A, sizeof(untouched));
    TagMsgBlock copy = untouched;
    // A null message must leave the block byte for byte as it was. The null block in the last call
    // has nothing to compare; it is enough that the call returns.
    AudioMsgToOsMsg(nullptr, &copy, 0);
    EXPECT_EQ(0, std::memcmp(&copy, &untouched, sizeof(copy)));
    AudioMsgToOsMsg(&plain, nullptr, 0);
}

TEST(AudioMsgPackTest, SynchronousRequestBlock)
{
    TagMsgBlock block;
    // Starting from 0xFF shows that the two cpu ids are really set to 0 and not just found that
    // way.
    std::memset(&block, 0xFF, sizeof(block));
    AudioMsg msg = Plain(MSG_SYS_GET_DEVICE_CAPS, 5, 6);
    // The source travels in the message's own taskId here, as this packer takes no source
    // argument.
    msg.taskId = AUD_TASK_API;
    ASSERT_EQ(0u, AudioTranComMsgToMsgBlock(&msg, &block, OS_MSG_KIND_SYN_REQ, 0));
    EXPECT_EQ(OS_MSG_KIND_SYN_REQ, block.kind);
    EXPECT_EQ(0u, block.sendCpuId);
    EXPECT_EQ(0u, block.recvCpuId);
    // The mask is needed because the other bits of this byte may still hold the 0xFF fill.
    EXPECT_EQ(AUD_BLOCK_CHANNEL_ENGINE, Bytes(block)[AUD_BLOCK_CHANNEL_BYTE] & AUD_BLOCK_CHANNEL_MASK);
    EXPECT_EQ(AUD_TASK_API, Bytes(block)[AUD_BLOCK_SOURCE_BYTE]);
    EXPECT_EQ(5u, U64At(block, AUD_BLOCK_PARAM1_OFFSET));

    LogRecorder log;
    EXPECT_EQ(AUD_MSG_ERR_NULL_MSG, AudioTranComMsgToMsgBlock(nullptr, &block, OS_MSG_KIND_SYN_REQ, 0));
    EXPECT_EQ(1u, log.Matching("[AudioTranComMsgToMsgBlock] PQX_NULL_PTR").size());
}

// Builds blocks by hand, without the packer, so that a mistake shared by packing and parsing
// cannot hide. The rows cover where the source comes from, how the id is narrowed and when the
// parameters are replaced by data.
TEST(AudioMsgParseTest, SourcesParametersAndData)
{
    static const char kPayload[] = "payload!";
    struct Case {
        const char *name;
        u8 sourceByte;
        const char *senderName;
        size_t senderLen;
        // The block's id has 32 bits and the parsed one 16: 0x123403E9 comes out as 0x03E9, with
        // the upper half dropped and no error.
        u32 blockMsgId;
        const void *data;
        u32 dataLen;
        u32 taskId;
        u16 msgId;
        u64 p1, p2;
    };
    // The two words differ in their high and low halves alike, so swapped parameters or a copy cut
    // to 32 bits fail the comparison.
    const u64 w1 = 0x0102030405060708ull, w2 = 0xA0B0C0D0E0F00010ull;
    const u64 payload = reinterpret_cast<uintptr_t>(kPayload);
    // A source byte other than 0 decides alone. With 0 the sender's task name is looked up, and a
    // name without a match, or one that fills its field without an end, gives AUD_TASK_BUTT while
    // the parse still succeeds.
    const std::vector<Case> cases = {
        {"source byte wins over the name", AUD_TASK_AUDAI, "AUDMCTRL", 8, MSG_QUIT, nullptr, 0, AUD_TASK_AUDAI,
         MSG_QUIT, w1, w2},
        {"source 0 is looked up by name", 0, "AUDMCTRL", 8, MSG_QUIT, nullptr, 0, AUD_TASK_AUDMCTRL, MSG_QUIT, w1, w2},
        {"source 0, the client task's name", 0, "client_task", 11, MSG_QUIT, nullptr, 0, AUD_TASK_CLIENT, MSG_QUIT, w1,
         w2},
        {"source 0, a name in no row", 0, "NOSUCHTASK", 10, MSG_QUIT, nullptr, 0, AUD_TASK_BUTT, MSG_QUIT, w1, w2},
        {"source 0, sixteen characters without an end", 0, "AUDMCTRLAUDMCTRL", 16, MSG_QUIT, nullptr, 0, AUD_TASK_BUTT,
         MSG_QUIT, w1, w2},
        {"only the low 16 bits of the id", AUD_TASK_CFG, "", 0, 0x123403E9u, nullptr, 0, AUD_TASK_CFG, 0x03E9, w1, w2},
        {"data: address and length", AUD_TASK_AUDCTRL, "", 0, MSG_CPU_CONFIG, kPayload, 8, AUD_TASK_AUDCTRL,
         MSG_CPU_CONFIG, payload, 8},
        {"data of length 0 is a message without data", AUD_TASK_AUDCTRL, "", 0, MSG_CPU_CONFIG, kPayload, 0,
         AUD_TASK_AUDCTRL, MSG_CPU_CONFIG, w1, w2},
    };
    for (const Case &c : cases) {
        TagMsgBlock block;
        std::memset(&block, 0, sizeof(block));
        reinterpret_cast<u8 *>(&block)[AUD_BLOCK_SOURCE_BYTE] = c.sourceByte;
        SetName(block.sendTaskName, c.senderName, c.senderLen);
        block.msgId = c.blockMsgId;
        // A value with both bytes in use, so that reading just one of them is noticed.
        const u16 sub = 0xFF97;
        std::memcpy(reinterpret_cast<u8 *>(&block) + AUD_BLOCK_SUB_OFFSET, &sub, sizeof(sub));
        PutU64(block, AUD_BLOCK_PARAM1_OFFSET, w1);
        PutU64(block, AUD_BLOCK_PARAM2_OFFSET, w2);
        block.data = const_cast<void *>(c.data);
        block.dataLen = c.dataLen;
        AudioMsg msg;
        // Prefilled with 0xEE, so that a field the parser forgets to write keeps a value that no
        // row expects.
        std::memset(&msg, 0xEE, sizeof(msg));
        ASSERT_EQ(0u, AudioParseOsMsgBlock(&block, &msg)) << c.name;
        EXPECT_EQ(c.taskId, msg.taskId) << c.name;
        EXPECT_EQ(c.msgId, msg.msgId) << c.name;
        EXPECT_EQ(sub, msg.uwSubMsgID) << c.name;
        EXPECT_EQ(c.p1, msg.sdwParam1) << c.name;
        EXPECT_EQ(c.p2, msg.sdwParam2) << c.name;
    }
    TagMsgBlock block{};
    AudioMsg msg{};
    // Either null pointer is refused with the same code, before the other argument matters.
    EXPECT_EQ(AUD_ENG_ERR_NULL_PTR, AudioParseOsMsgBlock(nullptr, &msg));
    EXPECT_EQ(AUD_ENG_ERR_NULL_PTR, AudioParseOsMsgBlock(&block, nullptr));
}

TEST(AudioMsgParseTest, ParseWithoutCheckZeroesAndTracesFailures)
{
    LogRecorder log;
    AudioMsg msg;
    // This variant returns no result, so the caller can tell a failure just from the zeroed
    // message and the trace. The 0xEE fill makes the zeroing visible.
    std::memset(&msg, 0xEE, sizeof(msg));
    AudioParseOsMsg(nullptr, &msg);
    const AudioMsg zero{};
    // The comparison spans the whole struct, not single fields, so none of the fill may be left.
    EXPECT_EQ(0, std::memcmp(&zero, &msg, sizeof(msg)));
    EXPECT_EQ(1u, log.Matching("AudioParseOsMsg failed, " + std::to_string(AUD_ENG_ERR_NULL_PTR)).size());

    TagMsgBlock block{};
    block.uid = static_cast<u32>(getuid()) + 1;  // no sender check here
    block.msgId = MSG_QUIT;
    AudioParseOsMsg(&block, &msg);
    EXPECT_EQ(MSG_QUIT, msg.msgId);
}

// The sender check compares the uid that the message system stamped with
// the process's own.
TEST(AudioMsgSenderCheckTest, ForeignUidIsRefusedAndNotParsed)
{
    LogRecorder log;
    TagMsgBlock block{};
    block.msgId = MSG_SET_INPUT_GAIN;
    SetName(block.sendProcName, "OTHERPROC", 9);
    SetName(block.sendTaskName, "ROGUE", 5);
    // With a source byte set, the sender's task name is not needed for the source, so the accepted
    // parse gives AUD_TASK_API although the block names "ROGUE".
    reinterpret_cast<u8 *>(&block)[AUD_BLOCK_SOURCE_BYTE] = AUD_TASK_API;

    block.uid = static_cast<u32>(getuid());
    EXPECT_EQ(0u, AudSecurityCheckForMsgSender(&block));
    AudioMsg msg{};
    EXPECT_EQ(0u, AudioParseOsMsgBlockSafely(&block, &msg));
    EXPECT_EQ(AUD_TASK_API, msg.taskId);
    // An accepted sender leaves no trace, so the count further down starts from an empty log.
    EXPECT_TRUE(log.Lines().empty());

    block.uid = static_cast<u32>(getuid()) + 1000;
    EXPECT_EQ(AUD_MSG_ERR_SENDER, AudSecurityCheckForMsgSender(&block));
    // Starts at zero and must still hold message id 0 after the refusal: the check comes before
    // the parse, and the block's content does not reach the caller.
    AudioMsg refused{};
    EXPECT_EQ(AUD_MSG_ERR_SENDER, AudioParseOsMsgBlockSafely(&block, &refused));
    EXPECT_EQ(0u, refused.msgId);
    const std::string text = "Permission deny! check uid[" + std::to_string(block.uid) + "] failed for msgid[" +
                             std::to_string(MSG_SET_INPUT_GAIN) + "] sender[OTHERPROC ROGUE]";
    // The check has refused this block twice by now, once directly and once through the safe
    // parse, yet one line is expected. A count per refusal would be wrong here.
    EXPECT_EQ(1u, log.Matching(text).size());

    EXPECT_EQ(AUD_ENG_ERR_NULL_PTR, AudSecurityCheckForMsgSender(nullptr));
    EXPECT_EQ(AUD_ENG_ERR_NULL_PTR, AudioParseOsMsgBlockSafely(nullptr, &msg));
}

// An engine run by a user other than root takes its own uid and uid 0, the
// in-process transport's stamp on what it delivers, and no other.
TEST(AudioMsgSenderCheckTest, AnotherUserTakesItsOwnUidAndTheTransportsStamp)
{
    // A process that gives up root cannot take it back, so the switch of user happens in a child
    // and the other tests keep their rights.
    nuvi::testing::ExpectChildPasses([] {
        if (getuid() == 0) {
            // The group must change first: once the user id is no longer root, setgid would be
            // refused.
            ASSERT_EQ(0, setgid(65534));
            ASSERT_EQ(0, setuid(65534));
        }
        // Read after the switch, and it must not be 0. Otherwise the rows for the own uid and for
        // uid 0 would test the same thing.
        const u32 own = static_cast<u32>(getuid());
        ASSERT_NE(0u, own);
        struct Case {
            u32 uid;
            u32 want;
        } cases[] = {{own, AUD_ENG_OK}, {0u, AUD_ENG_OK}, {own + 1, AUD_MSG_ERR_SENDER}, {0xFFFFFFFFu, AUD_MSG_ERR_SENDER}};
        for (const Case &c : cases) {
            TagMsgBlock block{};
            block.uid = c.uid;
            EXPECT_EQ(c.want, AudSecurityCheckForMsgSender(&block)) << c.uid;
        }
    });
}

// Data is handed out only at its exact length, and only data that came
// with the block the thread parsed last: parameters of a message without
// data that name an address are not data.
TEST(AudioMsgGetDataTest, OnlyDeliveredDataAtItsExactLength)
{
    // Both arrays take 24 bytes with their terminators. Their lengths cannot tell them apart, so
    // in the earlier-block row the getter has to notice the different address.
    static char payload[24] = "cpu record of 24 bytes!";
    static char other[24] = "another record, 24 byte";
    // Parses a block that is gone when the lambda returns. The getter then has just the message
    // and what the thread kept from its last parse to go by.
    auto parse = [](const void *data, u32 len, u64 p1, u64 p2) {
        TagMsgBlock block{};
        block.data = const_cast<void *>(data);
        block.dataLen = len;
        PutU64(block, AUD_BLOCK_PARAM1_OFFSET, p1);
        PutU64(block, AUD_BLOCK_PARAM2_OFFSET, p2);
        AudioMsg msg{};
        EXPECT_EQ(0u, AudioParseOsMsgBlock(&block, &msg));
        return msg;
    };
    const u64 address = reinterpret_cast<uintptr_t>(payload);
    struct Case {
        const char *name;
        // A function and not a ready message, because the outcome depends on which block was
        // parsed last. Messages made while the table was being built would all but one be stale by
        // the time of the lookup.
        std::function<AudioMsg()> parsed;  // parses its block right before the lookup
        u32 expected;
        const void *result;
    };
    // The plain row carries the payload's address and 24 in its parameters. After parsing it looks
    // just like the message of the first row, so the parameters alone cannot prove that data was
    // delivered.
    const std::vector<Case> cases = {
        {"exact length", [&] { return parse(payload, 24, 0, 0); }, 24, payload},
        {"one byte short", [&] { return parse(payload, 24, 0, 0); }, 23, nullptr},
        {"one byte over", [&] { return parse(payload, 24, 0, 0); }, 25, nullptr},
        {"plain message naming an address", [&] { return parse(nullptr, 0, address, 24); }, 24, nullptr},
        {"data of an earlier block",
         [&] {
             // The second parse replaces what the thread remembers. The first message still names
             // a valid address and the right length, but its lookup must give null.
             AudioMsg first = parse(payload, 24, 0, 0);
             (void)parse(other, 24, 0, 0);
             return first;
         },
         24, nullptr},
    };
    for (const Case &c : cases) {
        AudioMsg msg = c.parsed();
        EXPECT_EQ(c.result, AudioMsgGetData(&msg, c.expected)) << c.name;
    }

    // Another thread's parse does not hand this thread's data out there.
    AudioMsg mine = parse(payload, 24, 0, 0);
    // Starts non-null, so that the null seen afterwards must have come from the other thread's
    // lookup. The join comes before the read.
    void *seenThere = payload;
    std::thread([&] { seenThere = AudioMsgGetData(&mine, 24); }).join();
    EXPECT_EQ(nullptr, seenThere);
    // The lookup on the other thread must not have used up or cleared what this thread parsed.
    EXPECT_EQ(payload, AudioMsgGetData(&mine, 24));
    EXPECT_EQ(nullptr, AudioMsgGetData(nullptr, 24));
}

TEST(AudioMsgNamesTest, TaskNamesAndIds)
{
    // AUD_TASK_BUTT, the id after it and the largest u32 share the name "UNKNOW", so a caller can
    // print the result without a null check.
    const std::vector<std::pair<u32, const char *>> names = {
        {AUD_TASK_CLIENT, "client_task"},
        {AUD_TASK_AUDMCTRL, "AUDMCTRL"},
        {AUD_TASK_API, "API"},
        {AUD_TASK_AUDIOCTRL, "AUDIOCTRL"},
        {AUD_TASK_AUDIORECOVERY, "AUDIORECOVERY"},
        {AUD_TASK_AUDULTRASOUND, "AUDULTRASOUND"},
        {AUD_TASK_BUTT, "UNKNOW"},
        {34, "UNKNOW"},
        {0xFFFFFFFFu, "UNKNOW"},
    };
    for (const auto &[id, name] : names) {
        EXPECT_STREQ(name, AudGetTaskName(id)) << id;
    }
    // The reverse lookup wants the whole name in the same case: "audmctrl" and "AUDMCTRLX" both
    // miss. "UNKNOW" gives AUD_TASK_BUTT, the same answer as a miss.
    const std::vector<std::pair<const char *, u32>> ids = {
        {"AUDMCTRL", AUD_TASK_AUDMCTRL},
        {"client_task", AUD_TASK_CLIENT},
        {"AUDVQE", AUD_TASK_AUDVQE},
        {"UNKNOW", AUD_TASK_BUTT},
        {"audmctrl", AUD_TASK_BUTT},
        {"AUDMCTRLX", AUD_TASK_BUTT},
        {"", AUD_TASK_BUTT},
    };
    for (const auto &[name, id] : ids) {
        EXPECT_EQ(id, AudGetTaskIdByName(name)) << name;
    }
    EXPECT_EQ(AUD_TASK_BUTT, AudGetTaskIdByName(nullptr));
}

// The master and the engine have separate name tables. An id known to one gives the unknown name
// in the other, and some ids, such as 18 and AUD_MSG_STOP_SEND_STREAM, are in neither.
TEST(AudioMsgNamesTest, MessageAndOutputModeNames)
{
    struct Case {
        u32 id;
        const char *master;
        const char *engine;
    };
    const char *unknown = AUD_MSG_UNKNOWN_NAME;
    // MSG_DNN_DEREVERB_SET2 prints the same name as MSG_DNN_DEREVERB_SET, so a trace line does not
    // tell these two apart.
    const std::vector<Case> cases = {
        {0, "MSG_SLAVE_VERSION", unknown},
        {AUDM_MSG_HEART_BEAT_TIMER, "MSG_HEART_BEAT_TIMER", unknown},
        {MSG_SYS_DEV_LITS_CHANGE, "MSG_SYS_DEV_LITS_CHANGE", unknown},
        {18, unknown, unknown},
        {AUDM_MSG_MSC_DELAY_TEST, "MSG_MSC_DELAY_TEST", unknown},
        {37, unknown, unknown},
        {AUDM_E_MSG_LOCAL_VAD, "AUDM_E_MSG_LOCAL_VAD", unknown},
        {MSG_IS_HOWL, "MSG_IS_HOWL", unknown},
        {778, unknown, unknown},
        {MSG_QUIT, unknown, "MSG_QUIT"},
        {MSG_SYS_CHECK_ENGINE_READY, unknown, "MSG_SYS_CHECK_ENGINE_READY"},
        {AUD_MSG_STOP_SEND_STREAM, unknown, unknown},
        {MST_SET_ULTRASOUND_DETECT, unknown, "MST_SET_ULTRASOUND_DETECT"},
        {MSG_DNN_DEREVERB_SET, unknown, "MSG_DNN_DEREVERB_SET"},
        {MSG_DNN_DEREVERB_SET2, unknown, "MSG_DNN_DEREVERB_SET"},
        {MSG_HEART_BEAT_TIMER, unknown, "MSG_HEART_BEAT_TIMER"},
        {MSG_SET_AUDIOPROXY_TRACE_ENABLE, unknown, "MSG_SET_AUDIOPROXY_TRACE_ENABLE"},
        {3801, unknown, unknown},
        {70000, unknown, unknown},
    };
    for (const Case &c : cases) {
        EXPECT_STREQ(c.master, AudGetAudmMsgStr(c.id)) << c.id;
        EXPECT_STREQ(c.engine, AudGetAudsMsgStr(c.id)) << c.id;
    }
    const char *modes[] = {"AUTO", "Built-in Speaker", "USB", "LINE OUT", "HDMI", "BT", "UnknowMode", "UnknowMode"};
    // Modes 0 to 5 have names; 6 and 7 check the first values past the end of the table.
    for (u32 mode = 0; mode < 8; ++mode) {
        EXPECT_STREQ(modes[mode], AudGetAudsOutPutStr(mode)) << mode;
    }
    EXPECT_STREQ("UnknowMode", AudGetAudsOutPutStr(0xFFFFFFFFu));
}

TEST(AudioMsgNamesTest, DataMessages)
{
    for (u32 id : {MSG_CPU_CONFIG, MSG_RTCP_STREAM, MSG_FLASH_DATA, MSG_SET_AIO_CALLBACK, MSG_ADD_ENCODER}) {
        EXPECT_EQ(1u, AudCheckDataMsg(id)) << id;
    }
    // The master's AUDM_MSG_RTCP_STREAM is no data message although MSG_RTCP_STREAM is one, so the
    // ids must not be mixed. The casts give the braced list one element type.
    for (u32 id : {(u32)MSG_QUIT, (u32)AUDM_MSG_RTCP_STREAM, (u32)MSG_SET_INPUT_GAIN, 0u, 70000u}) {
        EXPECT_EQ(0u, AudCheckDataMsg(id)) << id;
    }
}

TEST(AudioTraceTest, LineFormKindAndLevels)
{
    LogRecorder log;
    // The sink's level is the trace level plus one, held at 4: level 0 becomes 1, 3 becomes 4, and
    // 9 also becomes 4.
    const std::vector<std::pair<u32, u32>> levels = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {9, 4}};
    for (const auto &[level, sinkLevel] : levels) {
        log.Clear();
        AudioTracePrintf("MOD", level, "/some/dir/aud_file.cpp", 42, "value=%d %s", 7, "x");
        std::vector<Line> lines = log.Lines();
        ASSERT_EQ(1u, lines.size()) << level;
        EXPECT_EQ(NAE_LOG_KIND_DEBUG_TRACE, lines[0].kind);
        EXPECT_EQ(sinkLevel, lines[0].level) << level;
        // The directory part of the path is dropped, and the module follows without a space before
        // the text.
        EXPECT_EQ("[aud_file.cpp:42][MOD]value=7 x", lines[0].text);
    }
    log.Clear();
    AudioInfoTrace("INF", "f.c", 1, "%s", "info");
    ASSERT_EQ(1u, log.Lines().size());
    // The information trace takes no level argument and lands at sink level 3, where trace level 2
    // lands as well.
    EXPECT_EQ(3u, log.Lines()[0].level);
    EXPECT_EQ("[f.c:1][INF]info", log.Lines()[0].text);

    log.Clear();
    // A null module, file or format drops the line without printing a part of it.
    AudioTracePrintf(nullptr, 0, "f.c", 1, "x");
    AudioTracePrintf("M", 0, nullptr, 1, "x");
    AudioTracePrintf("M", 0, "f.c", 1, nullptr);
    EXPECT_TRUE(log.Lines().empty());

    // The adapter's own trace prints errors and warnings only.
    for (u32 level = 0; level < 4; ++level) {
        AudMsgTracePrintf(level, "aud_msg.cpp", 3, "level %u", level);
    }
    std::vector<Line> own = log.Lines();
    ASSERT_EQ(2u, own.size());
    EXPECT_EQ("[aud_msg.cpp:3][AudMsg]level 0", own[0].text);
    EXPECT_EQ("[aud_msg.cpp:3][AudMsg]level 1", own[1].text);

}

// A line that would need more than 1023 characters is dropped, never cut.
TEST(AudioTraceTest, LongestLineAndOneMore)
{
    LogRecorder log;
    // The prefix is 10 characters long and counts towards the limit, so the line of 1023
    // characters carries a text of 1013.
    const std::string prefix = "[f.c:1][M]";
    for (size_t total : {size_t(1023), size_t(1024), size_t(3000)}) {
        log.Clear();
        // Sized so that prefix and text together come to exactly the wanted total, which puts 1023
        // and 1024 on the two sides of the limit.
        const std::string text(total - prefix.size(), 'a');
        AudioTracePrintf("M", 0, "f.c", 1, "%s", text.c_str());
        if (total <= AUD_LOG_LINE_MAX) {
            ASSERT_EQ(1u, log.Lines().size()) << total;
            EXPECT_EQ(prefix + text, log.Lines()[0].text);
        } else {
            EXPECT_TRUE(log.Lines().empty()) << total;
        }
    }
}

// AudioPeriodTrace takes a va_list, which needs a variadic function around it. The named call
// argument just anchors va_start and is not printed; the number in the text is the first variadic
// one, so callers pass the call number twice.
void PeriodCall(AudPeriodTraceCounter *counter, int call, ...)
{
    va_list args;
    va_start(args, call);
    AudioPeriodTrace("P", 2, "f.c", 1, "call %d", args, counter);
    va_end(args);
}

// Call n prints when n - 1 is a multiple of the period: with period 2 and 5 calls these are 1, 3
// and 5. A period of 0 or below prints the first call and then stays quiet.
TEST(AudioTraceTest, PeriodTracePrintsFirstThenOncePerPeriod)
{
    LogRecorder log;
    struct Case {
        i32 period;
        int calls;
        std::vector<int> printed;
    };
    const std::vector<Case> cases = {
        {3000, 6001, {1, 3001, 6001}}, {1000, 2001, {1, 1001, 2001}}, {1, 3, {1, 2, 3}}, {2, 5, {1, 3, 5}}, {0, 50, {1}}, {-4, 50, {1}},
    };
    for (const Case &c : cases) {
        log.Clear();
        // A fresh counter per row, as the rhythm lives in the counter. Just the period is set, and
        // the remaining state has to start at 0.
        AudPeriodTraceCounter counter = {c.period, 0, 0, 0};
        for (int call = 1; call <= c.calls; ++call) {
            PeriodCall(&counter, call, call);
        }
        std::vector<std::string> expected;
        for (int call : c.printed) {
            expected.push_back("[f.c:1][P]call " + std::to_string(call));
        }
        std::vector<std::string> got;
        for (const Line &line : log.Lines()) {
            got.push_back(line.text);
        }
        EXPECT_EQ(expected, got) << "period " << c.period;
        // Calls that print nothing are counted too, since the next print depends on them.
        EXPECT_EQ(c.calls, counter.totalCalls) << "period " << c.period;
        EXPECT_EQ(1, counter.printedOnce);
    }
    log.Clear();
    // Without a counter there is no rhythm to follow, so nothing is printed.
    PeriodCall(nullptr, 1, 1);
    EXPECT_TRUE(log.Lines().empty());
}

// The master's period trace: the counter's rhythm, while the level is on.
TEST(AudioTraceTest, MasterPeriodTraceFollowsItsLevelSwitch)
{
    LogRecorder log;
    // With period 2, three calls print the first and the third.
    AudPeriodTraceCounter counter = {2, 0, 0, 0};
    for (int call = 1; call <= 3; ++call) {
        AudmTraceInfoPeriodPrintf(&counter, AUD_TRACE_ERROR, "a/f.c", 5, "n %d", call);
    }
    std::vector<Line> lines = log.Lines();
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("[f.c:5][Audm]n 1", lines[0].text);
    EXPECT_EQ("[f.c:5][Audm]n 3", lines[1].text);
    EXPECT_EQ(NAE_LOG_KIND_DEBUG_TRACE, lines[0].kind);
    EXPECT_EQ(1u, lines[0].level);

    // Information is off at start: nothing prints and the counter stays.
    log.Clear();
    // Period 1 would print each call, so the silence that follows can come just from the level
    // being off.
    AudPeriodTraceCounter info = {1, 0, 0, 0};
    AudmTraceInfoPeriodPrintf(&info, AUD_TRACE_INFO, "f.c", 6, "info");
    EXPECT_TRUE(log.Lines().empty());
    // A suppressed call is not counted, so the first call after switching the level on is still
    // the counter's first and prints.
    EXPECT_EQ(0, info.totalCalls);
    AudmSetTraceOn(AUD_TRACE_INFO, 1);
    AudmTraceInfoPeriodPrintf(&info, AUD_TRACE_INFO, "f.c", 6, "info");
    // Switched off again before the assertion, because a failed ASSERT leaves the test at once and
    // the level would stay on for later tests.
    AudmSetTraceOn(AUD_TRACE_INFO, 0);
    ASSERT_EQ(1u, log.Lines().size());
    EXPECT_EQ("[f.c:6][Audm]info", log.Lines()[0].text);
    EXPECT_EQ(3u, log.Lines()[0].level);
}

// One call site met by several tasks at once keeps its counts.
TEST(AudioTraceTest, PeriodCounterSharedByThreads)
{
    LogRecorder log;
    // The four threads share this counter without a lock of their own, so the trace function has
    // to keep the count right: 4 times 5000 calls must add up to 20000.
    AudPeriodTraceCounter counter = {1000, 0, 0, 0};
    constexpr int kThreads = 4;
    constexpr int kCalls = 5000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kCalls; ++i) {
                PeriodCall(&counter, i, i);
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    // The joins have already ordered the threads' writes before this read, so a relaxed load is
    // enough.
    EXPECT_EQ(kThreads * kCalls, __atomic_load_n(&counter.totalCalls, __ATOMIC_RELAXED));
    const size_t printed = log.Lines().size();
    // The total is exact but the number of lines is not, as it depends on how the threads
    // interleave. The upper bound is 20000 / 1000 + 1 = 21.
    EXPECT_GE(printed, 2u);
    EXPECT_LE(printed, static_cast<size_t>(kThreads * kCalls / 1000 + 1));
}

}  // namespace
