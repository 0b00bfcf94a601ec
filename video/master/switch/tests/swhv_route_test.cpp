// The routing messages, the channel control messages and the packet report,
// sent to the switch's handler as main control and VLCM send them, over a
// shared-memory queue.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "nuvi_testing.h"
#include "swhv_test_support.h"

namespace {

using swtest::Deal;
using swtest::Route;

// The length can be set apart from the record so that a test can send a record cut short. Error
// codes come back as int, which is why the tests cast codes such as 0x8000007 before comparing.
int Add(const SWHV_ADD_ROUTER &r, u32 len = sizeof(SWHV_ADD_ROUTER)) { return swtest::AddRoute(r, len); }

int Del(u8 strm, u8 isLocOrRem, u8 dir) { return swtest::DelRoute(strm, isLocOrRem, dir); }

using swtest::ShmQueue;

// Each test starts from an empty routing table.
class SwhvRouteTest : public ::testing::Test {
protected:
    // The switch has to be set up before its handler can take the message. Clearing the table here
    // as well as in TearDown covers routes left by other tests in the same process.
    void SetUp() override
    {
        swtest::InitSwitchOnce();
        ASSERT_EQ(0, Deal(TASKIDX_VCTL, SWITCH_MSG_DEL_ALL_VIDEO, 0, 0, 0));
    }
    void TearDown() override { EXPECT_EQ(0, Deal(TASKIDX_VCTL, SWITCH_MSG_DEL_ALL_VIDEO, 0, 0, 0)); }
};

TEST_F(SwhvRouteTest, ASendStreamIsRoutedFromItsLocalToItsRemoteChannel)
{
    // The queue's id travels in the remote add, which binds it to stream 96; the local add needs
    // none.
    ShmQueue shm(300);
    ASSERT_EQ(0, Add(Route(0, 1, 96, 16000)));
    ASSERT_EQ(0, Add(Route(1, 1, 96, 16000, shm.id)));
    // The switch message packs both ends into one parameter: the source stream in byte 0 and its
    // side in byte 1, the destination stream in byte 3 and its side in byte 4. Here that reads as
    // stream 96, side 0 (local), to stream 96, side 1 (remote).
    ASSERT_EQ(0, Deal(TASKIDX_VCTL, SWITCH_MSG_VIDEO_SWITCH, 0,
                      96u | (0u << 8) | (96ull << 24) | (1ull << 32), 0));
    // The table was empty, so the channel numbers are known beforehand: the local stream gets 45
    // and the remote one 0.
    const SWHV_CHAN_INFO_S *loc = SWHV_GetSwhvChanInfoByChanNo(45);
    EXPECT_EQ(96u, loc->stmNO);
    EXPECT_EQ(1u, loc->udwSndChanStatus);
    EXPECT_EQ(20000u, loc->udwSendBandLimit);
    EXPECT_EQ(250u * 64, loc->udwBand);  // 16000 / 64 buffers
    const u32 rem = SWHV_GetRemChanNoByStreamNo(96);
    ASSERT_EQ(0u, rem);
    EXPECT_EQ(shm.id, SwhvGetShareQHandleByStmNo(96));
    // The link is kept at the destination: the remote channel's record names 45 as its source.
    EXPECT_EQ(45u, SWHV_GetSwhvChanInfoByChanNo(rem)->stSrcChan.udwSrcSwhvChanNo);
    EXPECT_EQ(1u, SWHV_GetSwhvChanInfoByChanNo(rem)->udwSndChanStatus);

    // 200 packets in video-to-switch buffers, as VLCM reports them (the stream's counters run on across routes).
    NuviVideoSwhvQue was{};
    ASSERT_EQ(0u, SwhvGetNuviVideoSwhvQue(96, &was));
    const u32 okWas = loc->stCnt.RtnClearBufOk;
    SwhvV2SAllocFunc alloc = SwhGetV2SAllocEmptyVideoBufFunc(0);
    for (u32 i = 0; i < 200; ++i) {
        u8 *b = static_cast<u8 *>(alloc(2048));
        ASSERT_NE(nullptr, b);
        // The dirty buffer isn't null, so a null check alone would not notice that the allocator
        // had handed it out.
        ASSERT_NE(SWHV_GetVidToSwhDirtyBuf(), b);
        // The fill value and the sequence number are both the packet's index, so a mixed-up packet
        // shows in its header and in its payload. The fill goes first because it also covers the
        // header bytes set after it.
        std::memset(b, static_cast<int>(i), 1200);
        b[0] = 0x80;
        b[2] = static_cast<u8>(i >> 8);
        b[3] = static_cast<u8>(i);
        // The reported length counts 12 bytes of trailer behind the 1200 bytes of packet; the
        // reader below gets 1200. The stream number sits in the second byte of the message
        // parameter.
        ASSERT_EQ(0, Deal(TASKIDX_VLCM, SWHV_MSG_H323_PACKET, 96 << 8, reinterpret_cast<u64>(b), 1200 + 12)) << i;
    }
    NuviVideoSwhvQue q{};
    ASSERT_EQ(0u, SwhvGetNuviVideoSwhvQue(96, &q));
    EXPECT_EQ(was.allocCnt + 200, q.allocCnt);
    EXPECT_EQ(was.writeCnt + 200, q.writeCnt);  // OS mode: the reader owns them
    EXPECT_EQ(0u, q.queFreeBuffCnt);
    EXPECT_EQ(okWas + 200, loc->stCnt.RtnClearBufOk);
    // The packets still wait in the shared-memory queue, yet no video buffer is out on loan: a
    // buffer is free again once its report has been handled.
    EXPECT_EQ(0u, SWHV_GetV2SDataChanInfoByChanNO(0)->udwChanBalance);
    OsShmBuffer *got[256] = {};
    ASSERT_EQ(200u, OsShmAdvancedReadBulkQueue(shm.id, 0, got, 256));
    for (u32 i = 0; i < 200; ++i) {
        ASSERT_EQ(1200u, got[i]->dataLen);
        EXPECT_EQ(static_cast<u8>(i), got[i]->pData[3]);
        EXPECT_EQ(static_cast<u8>(i), got[i]->pData[500]);
        (void)OsShmAdvancedMemFreeBuffer(got[i]);
    }

    // Reports too short to hold the trailer and an RTP header send nothing and give their buffers back.
    const u32 ok = loc->stCnt.RtnClearBufOk;
    // Length 5 is less than the trailer, and 20 leaves 8 bytes where an RTP header needs 12. A
    // report of the full 2048 is refused too.
    for (u32 len : { 5u, 20u, 2048u }) {
        void *b = alloc(2048);
        EXPECT_EQ(1, Deal(TASKIDX_VLCM, SWHV_MSG_H323_PACKET, 96 << 8, reinterpret_cast<u64>(b), len)) << len;
    }
    EXPECT_EQ(ok + 3, loc->stCnt.RtnClearBufOk);
    EXPECT_EQ(0u, OsShmAdvancedReadBulkQueue(shm.id, 0, got, 256));
    EXPECT_EQ(1, Deal(TASKIDX_VLCM, SWHV_MSG_H323_PACKET, 95 << 8, 0, 100));
}

TEST_F(SwhvRouteTest, AddsAreCheckedAndAReceiveUpdateMovesTheBand)
{
    // A null record is refused even though a length is given with it.
    EXPECT_EQ(static_cast<int>(0x8000000u), Deal(TASKIDX_VCTL, SWITCH_MSG_ADD_VIDEO_CHAN, 3, 0, 24));
    EXPECT_EQ(static_cast<int>(0x8000000u), Add(Route(1, 0, 3, 1280), 20));  // short record
    SWHV_ADD_ROUTER bad = Route(0, 1, 96, 1000);
    bad.StmType = 3;
    EXPECT_EQ(1, Add(bad));
    EXPECT_EQ(static_cast<int>(0x8000007u), Add(Route(0, 1, 95, 1000)));  // not a local send stream

    ASSERT_EQ(0, Add(Route(1, 0, 3, 1280)));
    const u32 chan = SWHV_GetRemChanNoByStreamNo(3);
    ASSERT_LT(chan, 45u);
    SWHV_CHAN_INFO_S *c = SWHV_GetSwhvChanInfoByChanNo(chan);
    EXPECT_EQ(1280u, c->udwBand);
    // Adding a stream that is already routed updates its channel instead of taking another. The
    // queue follows the band at one buffer for each 64: 768 leaves 12 buffers, and 2048 raises it
    // to 32.
    EXPECT_EQ(0, Add(Route(1, 0, 3, 768)));
    EXPECT_EQ(768u, c->udwBand);
    EXPECT_EQ(12u, SWHV_GetSwhvToVidEmptyQueueByNo(chan)->udwInQueue);
    EXPECT_EQ(0, Add(Route(1, 0, 3, 2048)));
    EXPECT_EQ(2048u, c->udwBand);
    EXPECT_EQ(32u, SWHV_GetSwhvToVidEmptyQueueByNo(chan)->udwInQueue);
    EXPECT_EQ(static_cast<int>(0x8000000u), Add(Route(1, 0, 3, 8001)));
    EXPECT_EQ(8001u, c->stRecvAttrib.udwBandWidth);  // attributes replaced before the refusal
    EXPECT_EQ(2048u, c->udwBand);

    // Deleting the receive side retires the stream and frees the channel.
    EXPECT_EQ(0, Del(3, 1, 0));
    // All bits set is the answer for a stream that has no channel, since 0 is a valid channel
    // number.
    EXPECT_EQ(0xFFFFFFFFu, SWHV_GetRemChanNoByStreamNo(3));
    EXPECT_EQ(2000u, SwhGetBufPoolFreeCount(SwhGetSwhToVidBufPoolHandle()));
    // The first delete removed the route, so a repeat is an error and not a silent success.
    EXPECT_EQ(static_cast<int>(0x8000002u), Del(3, 1, 0));
}

TEST_F(SwhvRouteTest, ASwitchBetweenDifferentStreamTypesLinksNothing)
{
    ASSERT_EQ(0, Add(Route(0, 1, 97, 1000)));
    SWHV_ADD_ROUTER aux = Route(1, 1, 97, 1000);
    // The two ends carry the same stream number and differ in type, so the type alone is what
    // stops the link.
    aux.StmType = 2;
    ASSERT_EQ(0, Add(aux));
    EXPECT_EQ(1, Deal(TASKIDX_VCTL, SWITCH_MSG_VIDEO_SWITCH, 0, 97u | (97ull << 24) | (1ull << 32), 0));
    // The remote channel exists but still has no source; the refused switch left its record as it
    // was.
    EXPECT_EQ(0xFFFFFFFFu, SWHV_GetSwhvChanInfoByChanNo(SWHV_GetRemChanNoByStreamNo(97))->stSrcChan.udwSrcSwhvChanNo);
    // Stream 98 was not added, so here the source end is missing altogether.
    EXPECT_EQ(1, Deal(TASKIDX_VCTL, SWITCH_MSG_VIDEO_SWITCH, 0, 98u | (97ull << 24) | (1ull << 32), 0));
    EXPECT_EQ(35u, SWHV_GetVidFormat4CBB(44));
    EXPECT_EQ(3u, SWHV_GetVidFormat4CBB(3));
}

TEST_F(SwhvRouteTest, ARemoteAddOfAStreamBoundToAnotherQueueLeavesItWithout)
{
    ASSERT_EQ(0, Add(Route(1, 0, 4, 1000, 0x1234)));
    EXPECT_EQ(0x1234u, SwhvGetShareQHandleByStmNo(4));
    // The second add still answers 0, but the stream ends up with neither queue: the handle is
    // cleared, not replaced.
    ASSERT_EQ(0, Add(Route(1, 0, 4, 1000, 0x5678)));
    EXPECT_EQ(0u, SwhvGetShareQHandleByStmNo(4));
}

// A control message's P1: {isLocOrRem, coder id, value}, and bytes 3..7 that are only traced.
u64 CtrlP1(u8 isLocOrRem, u8 value)
{
    // With side 1 and value 5 this gives 0xA5A5A5A5A5050701: the side in the lowest byte, then the
    // coder id 7, then the value. The A5 bytes would show up if the handler used them as part of
    // the value.
    return isLocOrRem | (7u << 8) | (static_cast<u64>(value) << 16) | (0xA5A5A5A5A5ull << 24);
}

TEST_F(SwhvRouteTest, ControlMessagesChangeTheRecordOfTheStreamsChannel)
{
    ASSERT_EQ(0, Add(Route(1, 0, 3, 1280)));
    ASSERT_EQ(0, Add(Route(0, 1, 96, 1000)));
    SWHV_CHAN_INFO_S *rem = SWHV_GetSwhvChanInfoByChanNo(SWHV_GetRemChanNoByStreamNo(3));
    SWHV_CHAN_INFO_S *loc = SWHV_GetSwhvChanInfoByChanNo(SWHV_GetLocChanNoByStreamNo(96));
    ASSERT_NE(nullptr, rem);
    ASSERT_NE(nullptr, loc);
    // The field points into the live channel record, so the table can be built only after both
    // routes exist and their channels have been looked up.
    struct Case {
        u16 id;
        u8 isLocOrRem;
        u16 strm;
        u8 value;
        u32 *field;
    } cases[] = {
        { SWITCH_MSG_MODIFY_ENC_SEC_CAP, 0, 96, 3, &loc->udwEcCap },
        { SWITCH_MSG_MODIFY_DEC_SEC_CAP, 1, 3, 4, &rem->udwEcCap },
        { SWITCH_MSG_MODIFY_DEC_VID_PT, 1, 3, 5, &rem->stSendAttrib.udwVidPT },
        { SWITCH_MSG_MODIFY_DEC_VID_PT, 0, 96, 6, &loc->stSendAttrib.udwVidPT },
        { SWITCH_MSG_UPDATE_FRAME_RATE, 1, 3, 25, &rem->udwFrameRate },
        { SWITCH_MSG_UPDATE_FRAME_RATE, 0, 96, 30, &loc->udwFrameRate },
    };
    for (const Case &c : cases) {
        *c.field = 0;  // the frame rate outlives a route
        // The counter runs on across messages, so each pass compares it with its own starting
        // value and expects the two refusals to add 2.
        const u32 failed = g_ulSwhvtest[55];
        // A stream not routed, or routed on the other side, is refused and changes nothing.
        EXPECT_EQ(1, Deal(TASKIDX_VCTL, c.id, 5, CtrlP1(c.isLocOrRem, c.value), 0)) << std::hex << c.id;
        // Flipping the side asks, for instance, for stream 96 as a remote stream while it is
        // routed as a local one.
        EXPECT_EQ(1, Deal(TASKIDX_VCTL, c.id, c.strm, CtrlP1(c.isLocOrRem ^ 1, c.value), 0)) << std::hex << c.id;
        EXPECT_EQ(failed + 2, g_ulSwhvtest[55]);
        // This has to be checked before the valid message is sent, because that message sets the
        // field.
        EXPECT_EQ(0u, *c.field) << std::hex << c.id;
        EXPECT_EQ(0, Deal(TASKIDX_VCTL, c.id, c.strm, CtrlP1(c.isLocOrRem, c.value), 0)) << std::hex << c.id;
        EXPECT_EQ(c.value, *c.field) << std::hex << c.id;
    }
    // The newest log line belongs to the last message sent, so the expected text depends on the
    // frame rate case of stream 96, value 30, staying last in the table.
    SWHV_LOG_RECORD_S line{};
    ASSERT_EQ(0u, SWHV_GetVidLogLine(SWHV_GetVidLogCount() - 1, &line));
    EXPECT_STREQ("INFO: Update framerate[30] strmNO[96] isLocOrRem[0]", line.szText);
}

TEST_F(SwhvRouteTest, AProtocolChangeSwitchesTheChannelsDecoderOffAroundIt)
{
    ASSERT_EQ(0, Add(Route(1, 0, 3, 1280)));
    const u32 chan = SWHV_GetRemChanNoByStreamNo(3);
    SWHV_CHAN_INFO_S *c = SWHV_GetSwhvChanInfoByChanNo(chan);
    ASSERT_NE(nullptr, c);
    void *dec = c->pstSecRstRcvHandle;
    ASSERT_NE(nullptr, dec) << "a remote channel gets its restore decoder";
    // Asks the decoder itself each time, through its control operation, so the checks see the
    // decoder's state and not the channel record's copy.
    auto config = [dec] {
        tagEcDecStatus st{};
        EXPECT_EQ(0u, g_ecDecIntfcFxns.EcDecControl(dec, ECDEC_GET_CONFIGINFO, &st));
        return st;
    };
    // Writing 2 into the record by hand makes the next message one that changes nothing.
    c->stSendAttrib.udwVidPT = 2;
    EXPECT_EQ(0, Deal(TASKIDX_VCTL, SWITCH_MSG_MODIFY_DEC_VID_PT, 3, CtrlP1(1, 2), 0));
    EXPECT_EQ(2u, config().udwVidPtl) << "the same protocol leaves the decoder alone";

    // Off, protocol, on: the decoder ends open with the new protocol.
    EXPECT_EQ(0, Deal(TASKIDX_VCTL, SWITCH_MSG_MODIFY_DEC_VID_PT, 3, CtrlP1(1, 5), 0));
    // The open flag matters as much as the protocol: a decoder switched off for the change and not
    // switched on again would also report 5.
    EXPECT_EQ(5u, config().udwVidPtl);
    EXPECT_EQ(1u, config().udwOpenFlag);
    EXPECT_EQ(0x10000 + chan, config().udwChanNo);
    EXPECT_EQ(5u, c->stSendAttrib.udwVidPT);

    // Without a decoder only the record changes.
    c->pstSecRstRcvHandle = nullptr;
    // The decoder can still be reached through the local pointer, which shows that it stays at 5
    // while the record moves to 7.
    EXPECT_EQ(0, Deal(TASKIDX_VCTL, SWITCH_MSG_MODIFY_DEC_VID_PT, 3, CtrlP1(1, 7), 0));
    EXPECT_EQ(7u, c->stSendAttrib.udwVidPT);
    EXPECT_EQ(5u, config().udwVidPtl);
    // Put the decoder back into the record before TearDown deletes the route.
    c->pstSecRstRcvHandle = dec;
}

}  // namespace

namespace {

// A conversion object whose process operation records what it was handed.
std::vector<std::vector<u8>> g_converted;
// The answer Convert gives for the next packet. A test that sets it puts it back to 0, as it
// outlives the test.
u32 g_convertResult = 0;
u32 Convert(H263PLUSVSH263_OBJ *, u8 *rtp, i32 length)
{
    // The bytes are copied because the packet belongs to the caller. The length must not be
    // negative, or the range would end before it starts.
    g_converted.emplace_back(rtp, rtp + length);
    return g_convertResult;
}

}  // namespace

// The source's conversion channel: an existing handle stays as it is; an
// H.263 source gets none while the component is not there; a packet goes
// to a conversion object's process operation, its refusal and bad input
// answering 1.
TEST_F(SwhvRouteTest, TheSourcesConversionHandleAndAPacketHandedToIt)
{
    // The process operation is the one entry filled in; the others stay null, so the object can
    // serve just for handing packets over.
    H263PLUSVSH263_FXNS fxns{};
    fxns.fH263PlusVsH263ProcessRtpData = Convert;
    H263PLUSVSH263_OBJ obj{ &fxns };

    // Channel 3's record is filled in directly, without a route. It gets a pointer to an object on
    // this test's stack, so the pointer has to be out of the record before the test ends.
    SWHV_CHAN_INFO_S *src = SWHV_GetSwhvChanInfoByChanNo(3);
    src->udwStmType = 1;
    src->stRecvAttrib.udwVidPT = 1;
    src->pstH263PlusVsH263SndHandle = &obj;
    EXPECT_EQ(0u, SWHV_CreateH263PlusVsH263Chn(1, 0, src));
    EXPECT_EQ(&obj, src->pstH263PlusVsH263SndHandle);
    src->pstH263PlusVsH263SndHandle = nullptr;
    // With the handle cleared, a new one is really asked for. The answer is still 0, so a caller
    // must look at the handle itself to learn whether there is a conversion.
    EXPECT_EQ(0u, SWHV_CreateH263PlusVsH263Chn(1, 0, src));
    EXPECT_EQ(nullptr, src->pstH263PlusVsH263SndHandle);
    EXPECT_NE(0u, SwhGetH263PlusVsH263BufPoolHandle());
    EXPECT_EQ(&obj, SWHV_ProcInitH263PlusVsH263Handle(3, 1, 0, 0, 1, &obj));
    (void)SWHV_InitOneSwhvChanlInfo(3);

    u8 pkt[20] = { 0x80, 34 };
    g_converted.clear();
    // Null object, null packet and zero length are refused before the object's operation runs,
    // which the empty record list confirms.
    EXPECT_EQ(1u, SWHV_SendToH263PlusVsH263Proc(nullptr, pkt, sizeof(pkt)));
    EXPECT_EQ(1u, SWHV_SendToH263PlusVsH263Proc(&obj, nullptr, sizeof(pkt)));
    EXPECT_EQ(1u, SWHV_SendToH263PlusVsH263Proc(&obj, pkt, 0));
    EXPECT_TRUE(g_converted.empty());
    EXPECT_EQ(0u, SWHV_SendToH263PlusVsH263Proc(&obj, pkt, sizeof(pkt)));
    g_convertResult = 5;
    // The operation's own answer is not passed on: 5 comes back as 1.
    EXPECT_EQ(1u, SWHV_SendToH263PlusVsH263Proc(&obj, pkt, 12));
    g_convertResult = 0;
    // The refused packet is recorded as well, so the refusal came from the operation and not from
    // a check before it.
    ASSERT_EQ(2u, g_converted.size());
    EXPECT_EQ(std::vector<u8>(pkt, pkt + 20), g_converted[0]);
    EXPECT_EQ(12u, g_converted[1].size());
    EXPECT_EQ(0u, SWHV_TRACEH263PlusVsH263CBB("chan %d", 3));
    EXPECT_EQ(1u, SWHV_TRACEH263PlusVsH263CBB(nullptr));
}
