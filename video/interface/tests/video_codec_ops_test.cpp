// Encoder and decoder operations against the engine stand-in: what each one
// sends, what it copies back, and what it refuses before sending.
#include <cstring>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "nuvi_video_codec.h"
#include "video_client_fixture.h"

using namespace video_client_test;

namespace {

// Runs encoder and decoder calls of the video client and compares the requests recorded by
// `engine_` with what the call should have sent. The constructor prepares parameter records that
// the client accepts, and the tests copy or send them, so a refusal can be traced to the one field
// a case changes. Most tests are tables of a name and a call, run in a loop that prints the name
// on failure. Calls that fill the caller's memory are checked by comparing bytes taken before and
// after.
class VideoCodecOpsTest : public VideoClientTest {
protected:
    VideoCodecOpsTest()
    {
        // The codec type is set after the fill because SetParam refuses the SVC software type, and
        // a filled-in value could be any number. The types used here, 4 for the encoder and 11 for
        // the decoder, are both accepted.
        enc_ = Patterned<NuviVideoEncParam>(1);
        enc_.codecType = 4;
        encEx_ = {};
        // These values must stay inside the ranges that SetParamEx checks. The three modes sit on
        // their highest accepted values (2, 4 and 4), and lineBdw lies between 64 and 50000. The
        // range test changes one field of a copy of this record, so an invalid value here would
        // spoil its rows that expect 0.
        encEx_.lineBdw = 2048;
        encEx_.FlowCtrlMode = 2;
        encEx_.rcMode = 4;
        encEx_.SkipFrame = 1;
        encEx_.enSurperFr = 1;
        encEx_.enAuxDelay = 1;
        encEx_.adaptMode = 4;
        dec_ = Patterned<NuviVideoDecParam>(2);
        dec_.codecType = 11;
        // The bytes all differ, so a shortened or reordered handle would show up when the sent
        // record is compared byte for byte.
        decEx_.winHandle = 0x1122334455667788ull;
        fec_.lossRate = 0.25f;
        fec_.constLostNum = 3;
    }

    NuviVideoEncParam enc_;
    NuviVideoEncParamEx encEx_;
    NuviVideoDecParam dec_;
    NuviVideoDecParamEx decEx_;
    NuviVideoFecParam fec_;
};

// Covers the accepted path of the operations. The expected request lists the message id, a 1, the
// 16-bit field, the two parameters and the data. Most calls put the stream number in the first
// parameter, and the queue handle or switch, if there is one, in the second.
// EncoderModifyFrameRate differs: 0x12345 is cut to 0x2345 in the 16-bit field, and the rate 25
// takes the first parameter.
TEST_F(VideoCodecOpsTest, EachOperationSendsItsMessage)
{
    u32 number = 0;
    NuviVideoEncParam encOut;
    NuviVideoEncParamEx encExOut;
    NuviVideoDecParam decOut;
    NuviVideoEncStatus encStatus;
    NuviVideoDecStatus decStatus;
    NuviVideoEncChrStatistics encStats;
    NuviVideoDecChrStatistics decStats;
    NuviVideoSpecEncStatus encList[2] = {};
    NuviVideoSpecDecStatus decList[2] = {};
    // The four entries carry different stream numbers, so a mix-up between entries, or between the
    // encoder and decoder lists, changes the compared bytes.
    encList[0].encStmNo = 3;
    encList[1].encStmNo = 4;
    decList[0].decStmNo = 5;
    decList[1].decStmNo = 6;
    // The bytes are taken before any call because the list operations write the reply over the
    // same array. Comparing with the array afterwards could hide a difference between what was
    // sent and what came back.
    const Bytes encListBytes = BytesOf(encList);
    const Bytes decListBytes = BytesOf(decList);

    // The calls capture the locals by reference and run only in the loop below, while the expected
    // bytes are copied into the table as it is built. Changing a record between the table and the
    // loop would therefore make the two disagree.
    struct Case {
        const char *name;
        std::function<u32()> call;
        Sent sent;
    } cases[] = {
        {"EncoderCreate", [&] { return NuviVideoEncoderCreate(&number); }, {NUVI_VIDEO_MSG_ENC_CREATE, 1, 0, 0, 0, {}}},
        {"EncoderDelete", [] { return NuviVideoEncoderDelete(5); }, {NUVI_VIDEO_MSG_ENC_DELETE, 1, 0, 5, 0, {}}},
        {"EncoderSetParam", [&] { return NuviVideoEncoderSetParam(5, &enc_); },
         {NUVI_VIDEO_MSG_SET_ENC_PARAM, 1, 0, 5, 0, BytesOf(enc_)}},
        {"EncoderSetQueHandle", [] { return NuviVideoEncoderSetQueHandle(5, 77); },
         {NUVI_VIDEO_MSG_SET_ENC_QUE_HANDLE, 1, 0, 5, 77, {}}},
        {"EncoderGetParam", [&] { return NuviVideoEncoderGetParam(0xFFFFFFFFu, &encOut); },
         {NUVI_VIDEO_MSG_GET_ENC_PARAM, 1, 0, 0xFFFFFFFFu, 0, {}}},
        {"EncoderStart", [] { return NuviVideoEncoderStart(5); }, {NUVI_VIDEO_MSG_ENC_START, 1, 0, 5, 0, {}}},
        {"EncoderStop", [] { return NuviVideoEncoderStop(5); }, {NUVI_VIDEO_MSG_ENC_STOP, 1, 0, 5, 0, {}}},
        {"EncoderSetFecParam", [&] { return NuviVideoEncoderSetFecParam(5, &fec_); },
         {NUVI_VIDEO_MSG_SET_ENC_FEC_PARAM, 1, 0, 5, 0, BytesOf(fec_)}},
        {"EncoderGetStatus", [&] { return NuviVideoEncoderGetStatus(5, &encStatus); },
         {NUVI_VIDEO_MSG_ENCODER_GET_STATUS, 1, 0, 5, 0, {}}},
        {"EncoderGetStatusInfos", [&] { return NuviVideoEncoderGetStatusInfos(2, encList, sizeof(encList)); },
         {NUVI_VIDEO_MSG_ENCODER_GET_ALL_STATUS, 1, 0, 2, 0, encListBytes}},
        {"EncoderGetChrStatistics", [&] { return NuviVideoEncoderGetChrStatistics(5, &encStats); },
         {NUVI_VIDEO_MSG_ENCODER_GET_CHR_STATISTICS, 1, 0, 5, 0, {}}},
        {"EncoderForceKeyFrame", [] { return NuviVideoEncoderForceKeyFrame(5); },
         {NUVI_VIDEO_MSG_ENC_FORCE_KEYFRAME, 1, 0, 5, 0, {}}},
        // The stream number travels in the 16-bit field: only its low bits.
        {"EncoderModifyFrameRate", [] { return NuviVideoEncoderModifyFrameRate(0x12345, 25); },
         {NUVI_VIDEO_MSG_ENC_MODIFY_FRAME_RATE, 1, 0x2345, 25, 0, {}}},
        {"EncoderSetParamEx", [&] { return NuviVideoEncoderSetParamEx(5, &encEx_); },
         {NUVI_VIDEO_MSG_SET_ENC_PARAM_EX, 1, 0, 5, 0, BytesOf(encEx_)}},
        {"EncoderGetParamEx", [&] { return NuviVideoEncoderGetParamEx(5, &encExOut); },
         {NUVI_VIDEO_MSG_GET_ENC_PARAM_EX, 1, 0, 5, 0, {}}},
        {"DecoderCreate", [&] { return NuviVideoDecoderCreate(&number); }, {NUVI_VIDEO_MSG_DEC_CREATE, 1, 0, 0, 0, {}}},
        {"DecoderDelete", [] { return NuviVideoDecoderDelete(6); }, {NUVI_VIDEO_MSG_DEC_DELETE, 1, 0, 6, 0, {}}},
        {"DecoderSetParam", [&] { return NuviVideoDecoderSetParam(6, &dec_); },
         {NUVI_VIDEO_MSG_SET_DEC_PARAM, 1, 0, 6, 0, BytesOf(dec_)}},
        {"DecoderSetParamEx", [&] { return NuviVideoDecoderSetParamEx(6, &decEx_); },
         {NUVI_VIDEO_MSG_SET_DEC_PARAMEX, 1, 0, 6, 0, BytesOf(decEx_)}},
        {"DecoderSetQueHandle", [] { return NuviVideoDecoderSetQueHandle(6, 88); },
         {NUVI_VIDEO_MSG_SET_DEC_QUE_HANDLE, 1, 0, 6, 88, {}}},
        {"DecoderGetParam", [&] { return NuviVideoDecoderGetParam(6, &decOut); },
         {NUVI_VIDEO_MSG_GET_DEC_PARAM, 1, 0, 6, 0, {}}},
        {"DecoderStart", [] { return NuviVideoDecoderStart(6); }, {NUVI_VIDEO_MSG_DEC_START, 1, 0, 6, 0, {}}},
        {"DecoderStop", [] { return NuviVideoDecoderStop(6); }, {NUVI_VIDEO_MSG_DEC_STOP, 1, 0, 6, 0, {}}},
        {"DecoderGetStatus", [&] { return NuviVideoDecoderGetStatus(6, &decStatus); },
         {NUVI_VIDEO_MSG_DECODER_GET_STATUS, 1, 0, 6, 0, {}}},
        {"DecoderGetStatusInfos", [&] { return NuviVideoDecoderGetStatusInfos(2, decList, sizeof(decList)); },
         {NUVI_VIDEO_MSG_DECODER_GET_ALL_STATUS, 1, 0, 2, 0, decListBytes}},
        {"DecoderGetChrStatistics", [&] { return NuviVideoDecoderGetChrStatistics(6, &decStats); },
         {NUVI_VIDEO_MSG_DECODER_GET_CHR_STATISTICS, 1, 0, 6, 0, {}}},
        {"DecoderSetAntiJitter on", [] { return NuviVideoDecoderSetAntiJitter(6, true); },
         {NUVI_VIDEO_MSG_SET_DEC_MOVE_STATE, 1, 0, 6, 1, {}}},
        {"DecoderSetAntiJitter off", [] { return NuviVideoDecoderSetAntiJitter(6, false); },
         {NUVI_VIDEO_MSG_SET_DEC_MOVE_STATE, 1, 0, 6, 0, {}}},
    };
    for (const Case &c : cases) {
        // Clears the requests of the previous row. Without it SentOnly would find more than the
        // one request this row expects.
        engine_.Reset();
        EXPECT_EQ(0u, c.call()) << c.name;
        EXPECT_TRUE(SentOnly(c.sent)) << c.name;
    }
}

// A read copies a whole reply; a reply of another length or a non-zero
// status leaves the caller's record as it was.
TEST_F(VideoCodecOpsTest, ReadsCopyOnlyAWholeReply)
{
    // A row gives the message id, the exact reply size in bytes and a call that takes an untyped
    // buffer, so one helper can test records of different types. The sizes are written as plain
    // numbers, not sizeof, so a change in a record's layout makes its row fail instead of quietly
    // moving the expectation with it.
    const std::vector<ReadCase> cases = {
        {"EncoderCreate", NUVI_VIDEO_MSG_ENC_CREATE, 4,
         [](void *b) { return NuviVideoEncoderCreate(static_cast<u32 *>(b)); }},
        {"EncoderGetParam", NUVI_VIDEO_MSG_GET_ENC_PARAM, 72,
         [](void *b) { return NuviVideoEncoderGetParam(1, static_cast<NuviVideoEncParam *>(b)); }},
        {"EncoderGetStatus", NUVI_VIDEO_MSG_ENCODER_GET_STATUS, 28,
         [](void *b) { return NuviVideoEncoderGetStatus(1, static_cast<NuviVideoEncStatus *>(b)); }},
        {"EncoderGetChrStatistics", NUVI_VIDEO_MSG_ENCODER_GET_CHR_STATISTICS, 104,
         [](void *b) { return NuviVideoEncoderGetChrStatistics(1, static_cast<NuviVideoEncChrStatistics *>(b)); }},
        {"EncoderGetParamEx", NUVI_VIDEO_MSG_GET_ENC_PARAM_EX, 24,
         [](void *b) { return NuviVideoEncoderGetParamEx(1, static_cast<NuviVideoEncParamEx *>(b)); }},
        {"DecoderCreate", NUVI_VIDEO_MSG_DEC_CREATE, 4,
         [](void *b) { return NuviVideoDecoderCreate(static_cast<u32 *>(b)); }},
        {"DecoderGetParam", NUVI_VIDEO_MSG_GET_DEC_PARAM, 32,
         [](void *b) { return NuviVideoDecoderGetParam(1, static_cast<NuviVideoDecParam *>(b)); }},
        {"DecoderGetStatus", NUVI_VIDEO_MSG_DECODER_GET_STATUS, 28,
         [](void *b) { return NuviVideoDecoderGetStatus(1, static_cast<NuviVideoDecStatus *>(b)); }},
        {"DecoderGetChrStatistics", NUVI_VIDEO_MSG_DECODER_GET_CHR_STATISTICS, 112,
         [](void *b) { return NuviVideoDecoderGetChrStatistics(1, static_cast<NuviVideoDecChrStatistics *>(b)); }},
    };
    ExpectWholeRepliesOnly(cases, {{8, 8}});
}

// The refusal code depends on the operation. A null pointer gives 1 for both Create calls and for
// the decoder's SetParam and SetParamEx, and 2 for the other calls here, including the encoder's
// SetParam. DecoderSetParam uses both codes: 1 for null and 2 for the SVC software codec.
TEST_F(VideoCodecOpsTest, RefusedArgumentsSendNothing)
{
    // Only the codec type differs from `enc_`, which EncoderSetParam accepts elsewhere, so the
    // refusal must come from that field. The decoder copy below works the same way.
    NuviVideoEncParam svcEnc = enc_;
    svcEnc.codecType = NUVI_VIDEO_ENC_SVC_SW;
    NuviVideoDecParam svcDec = dec_;
    svcDec.codecType = NUVI_VIDEO_DEC_SVC_SW;
    struct Case {
        const char *name;
        std::function<u32()> call;
        u32 expected;
    } cases[] = {
        {"encoder SVC software", [&] { return NuviVideoEncoderSetParam(1, &svcEnc); }, 2},
        {"decoder SVC software", [&] { return NuviVideoDecoderSetParam(1, &svcDec); }, 2},
        {"EncoderCreate null", [] { return NuviVideoEncoderCreate(nullptr); }, 1},
        {"EncoderSetParam null", [] { return NuviVideoEncoderSetParam(1, nullptr); }, 2},
        {"EncoderGetParam null", [] { return NuviVideoEncoderGetParam(1, nullptr); }, 2},
        {"EncoderSetFecParam null", [] { return NuviVideoEncoderSetFecParam(1, nullptr); }, 2},
        {"EncoderGetStatus null", [] { return NuviVideoEncoderGetStatus(1, nullptr); }, 2},
        {"EncoderGetStatusInfos null", [] { return NuviVideoEncoderGetStatusInfos(1, nullptr, 32); }, 2},
        {"EncoderGetChrStatistics null", [] { return NuviVideoEncoderGetChrStatistics(1, nullptr); }, 2},
        {"EncoderSetParamEx null", [] { return NuviVideoEncoderSetParamEx(1, nullptr); }, 2},
        {"EncoderGetParamEx null", [] { return NuviVideoEncoderGetParamEx(1, nullptr); }, 2},
        {"DecoderCreate null", [] { return NuviVideoDecoderCreate(nullptr); }, 1},
        {"DecoderSetParam null", [] { return NuviVideoDecoderSetParam(1, nullptr); }, 1},
        {"DecoderSetParamEx null", [] { return NuviVideoDecoderSetParamEx(1, nullptr); }, 1},
        {"DecoderGetParam null", [] { return NuviVideoDecoderGetParam(1, nullptr); }, 2},
        {"DecoderGetStatus null", [] { return NuviVideoDecoderGetStatus(1, nullptr); }, 2},
        {"DecoderGetStatusInfos null", [] { return NuviVideoDecoderGetStatusInfos(1, nullptr, 32); }, 2},
        {"DecoderGetChrStatistics null", [] { return NuviVideoDecoderGetChrStatistics(1, nullptr); }, 2},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.expected, c.call()) << c.name;
    }
    EXPECT_TRUE(engine_.Requests().empty());
}

// Each range bound of the extended encoder parameters, just inside and just outside.
TEST_F(VideoCodecOpsTest, ExtendedEncoderParametersAreRangeChecked)
{
    // `change` edits one field of a valid record, or two in the flag row. Only lineBdw is tested
    // at a lower bound: 63 is refused, 64 accepted. The modes are tested at their upper bounds
    // only.
    struct Case {
        const char *name;
        std::function<void(NuviVideoEncParamEx &)> change;
        u32 expected;
    } cases[] = {
        {"lineBdw 63", [](NuviVideoEncParamEx &p) { p.lineBdw = 63; }, 2},
        {"lineBdw 64", [](NuviVideoEncParamEx &p) { p.lineBdw = 64; }, 0},
        {"lineBdw 50000", [](NuviVideoEncParamEx &p) { p.lineBdw = 50000; }, 0},
        {"lineBdw 50001", [](NuviVideoEncParamEx &p) { p.lineBdw = 50001; }, 2},
        {"FlowCtrlMode 2", [](NuviVideoEncParamEx &p) { p.FlowCtrlMode = 2; }, 0},
        {"FlowCtrlMode 3", [](NuviVideoEncParamEx &p) { p.FlowCtrlMode = 3; }, 2},
        {"rcMode 4", [](NuviVideoEncParamEx &p) { p.rcMode = 4; }, 0},
        {"rcMode 5", [](NuviVideoEncParamEx &p) { p.rcMode = 5; }, 2},
        {"adaptMode 4", [](NuviVideoEncParamEx &p) { p.adaptMode = 4; }, 0},
        {"adaptMode 5", [](NuviVideoEncParamEx &p) { p.adaptMode = 5; }, 2},
        {"flag bytes as they are", [](NuviVideoEncParamEx &p) { p.SkipFrame = 7; p.enAuxDelay = 0xFF; }, 0},
    };
    for (const Case &c : cases) {
        engine_.Reset();
        // Starts again from the valid record, so a bad value from one row cannot cause the refusal
        // expected in the next.
        NuviVideoEncParamEx param = encEx_;
        c.change(param);
        EXPECT_EQ(c.expected, NuviVideoEncoderSetParamEx(9, &param)) << c.name;
        // An accepted record must reach the engine byte for byte. In the flag row SkipFrame stays
        // 7 and enAuxDelay stays 0xFF; turning them into 0 or 1 would fail here.
        if (c.expected == 0) {
            EXPECT_TRUE(SentOnly({NUVI_VIDEO_MSG_SET_ENC_PARAM_EX, 1, 0, 9, 0, BytesOf(param)})) << c.name;
        } else {
            EXPECT_TRUE(engine_.Requests().empty()) << c.name;
        }
    }
}

// The engine reads each entry's stream number and answers the same entries
// with the status filled in; the reply replaces the caller's array.
TEST_F(VideoCodecOpsTest, StatusListsTravelWholeAndComeBackInPlace)
{
    // Plays the engine for both list messages. One handler is enough because both entry types are
    // 32 bytes long, with the stream number in bytes 0 to 3 and the status record starting at byte
    // 4.
    auto fillIn = [](const EngineRequest &r) {
        EngineAnswer a;
        a.reply = r.data;
        // Visits whole entries only. With 192 bytes the offsets run 0, 32, up to 160, and with no
        // data the loop body never runs.
        for (size_t at = 0; at + 32 <= a.reply.size(); at += 32) {
            u32 stmNo;
            // Copies through memcpy because a byte buffer need not be aligned for a 32-bit read.
            memcpy(&stmNo, &a.reply[at], 4);
            const u32 firstWord = stmNo * 10;  // encoder: status word, decoder: width
            memcpy(&a.reply[at + 4], &firstWord, 4);
        }
        return a;
    };
    engine_.SetHandler(NUVI_VIDEO_MSG_ENCODER_GET_ALL_STATUS, fillIn);
    engine_.SetHandler(NUVI_VIDEO_MSG_DECODER_GET_ALL_STATUS, fillIn);

    NuviVideoSpecEncStatus enc[6] = {};
    NuviVideoSpecDecStatus dec[6] = {};
    // Encoder streams are numbered 1 to 6 and decoder streams 11 to 16, so the answers, ten times
    // those numbers, never coincide between the two lists.
    for (u32 i = 0; i < 6; ++i) {
        enc[i].encStmNo = i + 1;
        dec[i].decStmNo = i + 11;
    }
    // Six entries need 6 x 32 = 192 bytes, so 191 is one byte short and is refused.
    EXPECT_EQ(2u, NuviVideoEncoderGetStatusInfos(6, enc, 191));
    EXPECT_EQ(2u, NuviVideoDecoderGetStatusInfos(6, dec, 191));
    // 0x08000000 x 32 is 0x100000000, which becomes 0 in 32-bit arithmetic. A check done that way
    // would accept the 192-byte array for a huge count.
    EXPECT_EQ(2u, NuviVideoEncoderGetStatusInfos(0x08000000u, enc, 192));  // count x 32 beyond 32 bits
    EXPECT_TRUE(engine_.Requests().empty());

    // Must be taken before the call, which overwrites `enc` with the reply.
    const Bytes encSent = BytesOf(enc);
    EXPECT_EQ(0u, NuviVideoEncoderGetStatusInfos(6, enc, 192));
    EXPECT_TRUE(SentOnly({NUVI_VIDEO_MSG_ENCODER_GET_ALL_STATUS, 1, 0, 6, 0, encSent}));
    // Empties the record so that the decoder request stands alone for SentOnly. The handler is
    // registered again after the reset, because the decoder call needs its filled-in answer.
    engine_.Reset();
    engine_.SetHandler(NUVI_VIDEO_MSG_DECODER_GET_ALL_STATUS, fillIn);
    const Bytes decSent = BytesOf(dec);
    EXPECT_EQ(0u, NuviVideoDecoderGetStatusInfos(6, dec, 192));
    EXPECT_TRUE(SentOnly({NUVI_VIDEO_MSG_DECODER_GET_ALL_STATUS, 1, 0, 6, 0, decSent}));
    // Entry 0 shows the pattern: the encoder keeps stream 1 and gets status 10, while the decoder
    // entry for stream 11 gets width 110.
    for (u32 i = 0; i < 6; ++i) {
        EXPECT_EQ(i + 1, enc[i].encStmNo);
        EXPECT_EQ((i + 1) * 10, enc[i].status.status);
        EXPECT_EQ((i + 11) * 10, dec[i].status.width);
    }

    // A reply shorter than the entries sent is not copied.
    engine_.SetAnswer(NUVI_VIDEO_MSG_ENCODER_GET_ALL_STATUS, Reply(0, Bytes(160, 0xEE)));
    // The array now holds the earlier answers, so this copy detects even a partial overwrite. The
    // scripted reply is 160 bytes, five entries, against the 192 sent, and the call reports 1.
    const Bytes before = BytesOf(enc);
    EXPECT_EQ(1u, NuviVideoEncoderGetStatusInfos(6, enc, 192));
    EXPECT_EQ(before, BytesOf(enc));
}

}  // namespace
