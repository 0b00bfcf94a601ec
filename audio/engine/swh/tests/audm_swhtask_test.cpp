// The switch task over the real message system: the forward records on
// their own, then the real AUDSWH task loop in a forked "AUDIO_MAIN" child,
// fed by a real encode site, handing packets to the server's stream read
// callback (NAEOnData) and to test AUDCTRL and AUDMCTRL tasks.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "acm_encoder.h"
#include "aud_log.h"
#include "aud_msg_test_support.h"
#include "aud_xml_cfg.h"
#include "audm_swhtask.h"
#include "auds_enc_rtp.h"
#include "auds_enc_site.h"
#include "nae_ctrl.h"
#include "nae_stream.h"
#include "nuvi_testing.h"

namespace {

// The engine interface's streams, as the entry hands them to the switch.
const AudSwhStreams kSwhStreams = {NAEOnData, AudSwhStopSendStream, AudSetOutStreamStart};

using audmsgtest::EngineTask;
using audmsgtest::Got;
using audmsgtest::InEngineProcess;
using audmsgtest::LogRecorder;

constexpr u32 kRcv = AUD_SWH_DIRECT_RCV;
constexpr u32 kSnd = AUD_SWH_DIRECT_SND;
constexpr u32 kRtp = AUD_SWH_TYPE_RTP;
constexpr u32 kRtcp = AUD_SWH_TYPE_RTCP;

// What a forward target was handed.
struct Handed {
    // The channel the target was called with, except in Reader, which stores the stream index
    // here.
    u32 channel;
    std::vector<u8> data;
};
// Grows with each Target call. The fixture clears it before a test; a test that looks at index 0
// in several rounds has to clear it itself.
std::vector<Handed> g_handed;
// What Target returns after recording the packet; nonzero plays a target that refuses.
u32 g_targetResult = 0;

// Copies the bytes at once, because a gathered packet lies in the record's buffer, which the next
// pieces overwrite. A plain function with globals, since AudSwhSendFn has no context argument.
u32 Target(u32 channel, const void *data, u32 length)
{
    const u8 *p = static_cast<const u8 *>(data);
    g_handed.push_back(Handed{channel, std::vector<u8>(p, p + length)});
    return g_targetResult;
}

// A PCM piece: 28-byte transport header (marker bit as asked), then data.
std::vector<u8> Piece(const std::vector<u8> &data, bool last)
{
    // Bytes 2 to 27 stay zero: the forward reads just the marker of this head and drops the rest.
    std::vector<u8> p(AUD_SWH_PCM_PIECE_HEAD, 0);
    p[0] = 0x90;
    // 0xF4 for the last piece, 0x74 for an earlier one.
    p[1] = static_cast<u8>((last ? 0x80 : 0) | 116);
    p.insert(p.end(), data.begin(), data.end());
    return p;
}

// Data of the pieces of one packet: a host-order RTP header copy, then payload.
std::vector<u8> PcmData(u32 payloadBytes)
{
    // The first 12 bytes are what RebuildPcmHeader rewrites in place once they have been gathered
    // at the buffer start.
    std::vector<u8> d(12 + payloadBytes);
    d[0] = 0x92;  // version 2, X set, CSRC count 2
    d[1] = 116;
    const u32 ssrc = 0x56781234u;
    // Stored in host order on purpose. A little-endian machine holds 34 12 78 56 here, and the
    // rebuilt header must show 56 78 12 34.
    memcpy(&d[8], &ssrc, 4);
    for (u32 i = 12; i < d.size(); i++) {
        // A changing pattern, so that payload shifted by a few bytes at the seam between two
        // pieces does not compare equal.
        d[i] = static_cast<u8>(i * 7);
    }
    return d;
}

// Takes the direction before the type, while AudmSwhForwardStreamData takes the type first;
// swapped arguments would compile and pick another record.
u32 Forward(u32 direct, u32 type, u32 channel, const std::vector<u8> &p, u32 pcm, AudSwhSendFn fn = Target)
{
    return AudmSwhForwardStreamData(type, direct, channel, p.data(), static_cast<u32>(p.size()), fn, pcm);
}

// Resets just the target's globals. The forward records are static and live on between tests, so a
// test resets the record it uses and keeps to a channel of its own.
class ForwardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_handed.clear();
        g_targetResult = 0;
    }
};

// Checks lookup, reset and forward against the same bounds: the first and last valid indexes pass,
// and one step beyond each limit is refused.
TEST_F(ForwardTest, RecordIndexesAndReset)
{
    struct Case {
        u32 direct, type, channel;
        bool valid;
    };
    // {1, 5, 29} is the last valid record; each of the three invalid rows breaks one index and
    // keeps the other two in range.
    const Case cases[] = {{0, 0, 0, true},  {1, 5, 29, true}, {2, 1, 1, false},
                          {0, 6, 1, false}, {1, 1, 30, false}};
    for (const Case &c : cases) {
        EXPECT_EQ(c.valid, AudSwhGetStreamForwardRecord(c.direct, c.type, c.channel) != nullptr) << c.channel;
        EXPECT_EQ(c.valid ? 0u : AUD_SWH_ERR_INDEX, AudSwhResetStreamForwardRecord(c.direct, c.type, c.channel));
        if (c.valid) {
            EXPECT_EQ(AUD_SWH_BUF_BYTES, AudSwhGetStreamForwardRecord(c.direct, c.type, c.channel)->BufLen);
        }
    }
    // The packet itself is acceptable, so the index is the one thing that can be refused, and the
    // target must not be reached.
    const std::vector<u8> p(10, 1);
    EXPECT_EQ(AUD_SWH_ERR_INDEX, Forward(kSnd, 6, 1, p, 0));
    EXPECT_EQ(AUD_SWH_ERR_INDEX, Forward(2, kRtp, 1, p, 0));
    EXPECT_EQ(AUD_SWH_ERR_INDEX, Forward(kSnd, kRtp, 30, p, 0));
    EXPECT_TRUE(g_handed.empty());
}

// Depends on no other test in this process resetting send RTP channel 17. With BufLen 0 even one
// byte is too much, as 0 + 1 > 0.
TEST_F(ForwardTest, ARecordNeverResetRefusesEveryPacket)
{
    AudSwhForwardRecord *r = AudSwhGetStreamForwardRecord(kSnd, kRtp, 17);
    ASSERT_EQ(0u, r->BufLen);
    // Counters are compared with this copy rather than with fixed numbers, so the test also holds
    // when it is repeated in one process.
    const AudSwhForwardRecord before = *r;
    const std::vector<u8> p(1, 1);
    // The size check comes before the gathering, so the one-byte PCM piece yields an overflow too
    // and not the copy error of a piece that is too short.
    for (u32 pcm : {0u, 1u}) {
        EXPECT_EQ(AUD_SWH_ERR_OVERFLOW, Forward(kSnd, kRtp, 17, p, pcm));
    }
    EXPECT_EQ(before.PutBufFull + 2, r->PutBufFull);
    EXPECT_EQ(before.PutFailed + 2, r->PutFailed);
    EXPECT_EQ(0u, r->PutSuccess);
    EXPECT_TRUE(g_handed.empty());
}

// A packet of exactly 4096 bytes still passes and one of 4097 does not. Four forwards cover a
// taking target, a refusing one, a null one and an overflow.
TEST_F(ForwardTest, WholePacketsAreCountedAndHandedOn)
{
    ASSERT_EQ(0u, AudSwhResetStreamForwardRecord(kRcv, kRtcp, 3));
    AudSwhForwardRecord *r = AudSwhGetStreamForwardRecord(kRcv, kRtcp, 3);
    const std::vector<u8> p(AUD_SWH_BUF_BYTES, 9);
    EXPECT_EQ(0u, Forward(kRcv, kRtcp, 3, p, 0));
    g_targetResult = 5;
    EXPECT_EQ(0u, Forward(kRcv, kRtcp, 3, p, 0)) << "a refusing target is counted, not returned";
    EXPECT_EQ(AUD_SWH_ERR_INDEX, Forward(kRcv, kRtcp, 3, p, 0, nullptr));
    const std::vector<u8> big(AUD_SWH_BUF_BYTES + 1, 9);
    EXPECT_EQ(AUD_SWH_ERR_OVERFLOW, Forward(kRcv, kRtcp, 3, big, 0));
    // The refused packet is among the two, because Target records it before returning 5.
    ASSERT_EQ(2u, g_handed.size());
    EXPECT_EQ(3u, g_handed[0].channel);
    EXPECT_EQ(p, g_handed[0].data);
    // Counted before the target is called, so the refused packet and the one without a target are
    // included; the overflow is not.
    EXPECT_EQ(3u, r->PutSuccess);
    EXPECT_EQ(1u, r->SendSuccess);
    // One from the refusing target and one from the null target.
    EXPECT_EQ(2u, r->SendFailed);
    EXPECT_EQ(1u, r->PutBufFull);
    // The size is stored before the check, so it shows the packet that overflowed.
    EXPECT_EQ(AUD_SWH_BUF_BYTES + 1, r->PktSize);
}

// 12 header bytes and 988 of payload make 1000, split into two pieces of 500. The piece heads must
// be gone from the result and the RTP header rebuilt.
TEST_F(ForwardTest, PcmPiecesAreGatheredIntoOnePacket)
{
    ASSERT_EQ(0u, AudSwhResetStreamForwardRecord(kRcv, kRtp, 4));
    AudSwhForwardRecord *r = AudSwhGetStreamForwardRecord(kRcv, kRtp, 4);
    const std::vector<u8> data = PcmData(988);
    const std::vector<u8> first(data.begin(), data.begin() + 500);
    const std::vector<u8> second(data.begin() + 500, data.end());
    // The second round shows that the buffer starts empty again while sequence and time stamp run
    // on: 1 and 480, then 2 and 960.
    for (u32 round = 1; round <= 2; round++) {
        EXPECT_EQ(0u, Forward(kRcv, kRtp, 4, Piece(first, false), 1));
        // Nothing may be handed on before the piece with the marker.
        EXPECT_TRUE(g_handed.empty());
        EXPECT_EQ(round, r->notCompleted);
        EXPECT_EQ(0u, Forward(kRcv, kRtp, 4, Piece(second, true), 1));
        ASSERT_EQ(1u, g_handed.size());
        const std::vector<u8> &out = g_handed[0].data;
        ASSERT_EQ(1000u, out.size());
        EXPECT_EQ(0x82, out[0]) << "version 2, CSRC count kept, extension cleared";
        EXPECT_EQ(0x80 | 116, out[1]);
        EXPECT_EQ(round, static_cast<u32>(out[2] << 8 | out[3]));
        EXPECT_EQ(480u * round, static_cast<u32>(out[4] << 24 | out[5] << 16 | out[6] << 8 | out[7]));
        EXPECT_EQ((std::vector<u8>{0x56, 0x78, 0x12, 0x34}), std::vector<u8>(out.begin() + 8, out.begin() + 12));
        // Compared from byte 12, since the header in front was rewritten.
        EXPECT_TRUE(std::equal(data.begin() + 12, data.end(), out.begin() + 12));
        g_handed.clear();
    }
    EXPECT_EQ(0u, r->WritePos);
    EXPECT_EQ(2u, r->SendSuccess);
}

// Follows one record through a piece that is too short, an overflow and a recovery; no reset in
// between, so each step starts from what the last one left.
TEST_F(ForwardTest, PcmGatheringFailures)
{
    ASSERT_EQ(0u, AudSwhResetStreamForwardRecord(kRcv, kRtp, 5));
    AudSwhForwardRecord *r = AudSwhGetStreamForwardRecord(kRcv, kRtp, 5);
    // A piece shorter than its transport header.
    const std::vector<u8> shortPiece(AUD_SWH_PCM_PIECE_HEAD - 1, 0x80);
    // 27 bytes, one less than the head. Nothing is stored, so the gathering below starts at 0.
    EXPECT_EQ(AUD_SWH_ERR_COPY, Forward(kRcv, kRtp, 5, shortPiece, 1));
    EXPECT_EQ(1u, r->PutFailed);
    // Pieces that pass the buffer drop what was gathered and the piece.
    const std::vector<u8> chunk(2000, 3);
    // Sizes count with the head: 2028 fits, 2000 + 2028 = 4028 fits, and 4000 + 2028 = 6028 passes
    // 4096.
    EXPECT_EQ(0u, Forward(kRcv, kRtp, 5, Piece(chunk, false), 1));
    EXPECT_EQ(0u, Forward(kRcv, kRtp, 5, Piece(chunk, false), 1));
    EXPECT_EQ(AUD_SWH_ERR_OVERFLOW, Forward(kRcv, kRtp, 5, Piece(chunk, true), 1));
    EXPECT_EQ(0u, r->WritePos);
    EXPECT_EQ(1u, r->PutBufFull);
    // 32 bytes in one marked piece. An equal size at the target shows that none of the 4000
    // dropped bytes is left in front.
    const std::vector<u8> small = PcmData(20);
    EXPECT_EQ(0u, Forward(kRcv, kRtp, 5, Piece(small, true), 1));
    ASSERT_EQ(1u, g_handed.size());
    EXPECT_EQ(small.size(), g_handed[0].data.size()) << "a fresh packet after the overflow";
}

// ---- the task ----

// The real AUDSWH: its handler registered, its entry on a thread.
class SwhTask {
public:
    SwhTask()
    {
        // Handler and streams are set up before the thread starts, so the task loop does not run
        // without them.
        EXPECT_EQ(0u, OsMsgRegTask("AUDSWH", 0, AudSwhMsgHandler));
        // As the entry wires it: the server's send streams reach the engine interface.
        AudSwhSetStreams(&kSwhStreams);
        thread_ = std::thread([] { (void)AudSwhTaskEntry(nullptr); });
    }
    // The join waits for AudSwhTaskEntry to return, so the task is unregistered first; joining
    // before that would leave the loop with nothing to end it.
    ~SwhTask()
    {
        (void)OsMsgUnregTask(nullptr, 0, "AUDSWH");
        thread_.join();
    }
    SwhTask(const SwhTask &) = delete;
    SwhTask &operator=(const SwhTask &) = delete;

private:
    std::thread thread_;
};

// The synchronous stop request of AUDMCTRL; the switch answers it (0) even
// when the stop fails. Every message sent before it has been handled then.
u32 StopRequest(u32 channel, u32 type)
{
    // The message is labelled as coming from AUDMCTRL, and the call blocks until the switch has
    // answered.
    AudioMsg msg{};
    msg.taskId = AUD_TASK_AUDMCTRL;
    msg.msgId = static_cast<u16>(AUD_MSG_STOP_SEND_STREAM);
    msg.sdwParam1 = channel;
    msg.sdwParam2 = type;
    TagMsgBlock *response = nullptr;
    const u32 ret = AudioTransferSynMsg(AUD_MSG_PROC_NAME, AUD_TASK_AUDSWH, &msg, &response, 0);
    // A response handed back belongs to the caller and has to be freed here; the pointer stays
    // null when none came. The return value tells whether the exchange worked, not whether a
    // stream was stopped.
    if (response != nullptr) {
        OsMsgSynRespFree(response);
    }
    return ret;
}

// Waits until the switch has worked off what was sent before. Channel 99 matches no send stream of
// these tests, so nothing is stopped, but the request does count as a received message.
void Barrier()
{
    EXPECT_EQ(0u, StopRequest(99, 1));
}

// What the server's stream read callback received.
struct Reader {
    // Guards both lists, which the callback fills while the test thread waits on the condition
    // variable.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Handed> got;  // channel: the stream index
    // Runs in step with got: entry k is the type of packet k.
    std::vector<u32> types;
};

// Copies the packet while the callback runs and does not rely on the pointer later. The
// notification comes after the lock is released, so the woken test can take the mutex at once.
i32 OnRead(void *context, u32 type, u32 streamIndex, const void *data, u32 length)
{
    auto *r = static_cast<Reader *>(context);
    const u8 *p = static_cast<const u8 *>(data);
    {
        std::lock_guard<std::mutex> lock(r->mutex);
        r->got.push_back(Handed{streamIndex, std::vector<u8>(p, p + length)});
        r->types.push_back(type);
    }
    r->changed.notify_all();
    return 0;
}

// A send rtp stream in use at the first free slot, as the codec open makes it.
NAEStream *SendStream(u32 type, u32 streamIndex)
{
    NAEStream *stream = NAEStreamCreate(NAE_STREAM_RTP, NAE_STREAM_SEND);
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value. A
    // failed creation therefore returns null, which the callers assert on.
    EXPECT_NE(nullptr, stream);
    if (stream != nullptr) {
        NAEStreamAttr attr{};
        attr.type = NAE_STREAM_RTP;
        attr.direction = NAE_STREAM_SEND;
        attr.protocol = NAE_STREAM_PCM_PROTOCOL;
        attr.streamIndex = streamIndex;
        NAEStreamInit(stream, &attr);
        if (type == NAE_STREAM_RTCP) {
            // The RTCP stream has to sit at the slot of its RTP stream, since the slot serves as
            // the channel of both.
            NAEStream *rtcp = NAEStreamEntry(NAE_STREAM_SEND, NAE_STREAM_RTCP, stream->slot);
            NAEStreamInit(rtcp, &attr);
        }
    }
    return stream;
}

// Alloc and Release are handed to the encoder as a pair: memory from malloc goes back through
// free.
void *Alloc(u32 size, const char *, u32)
{
    return malloc(size);
}
void Release(void *p, const char *, u32)
{
    free(p);
}

// An encode site over the real PCM encoder, past its start gate.
struct Site {
    // Points into the engine's own site table and is not owned; just the encoder behind encHandle
    // is created and deleted here.
    AudEncSiteInfo *s;
    Site(u32 index, u32 frameLen)
    {
        s = AudEncGetSiteInfo(index);
        // Starts from zero, so fields not set below hold no values from an earlier use of the
        // site.
        memset(s, 0, sizeof(*s));
        s->InUse = 1;
        s->SiteIndex = index;
        s->EncProtocol = AUD_E_PROTOCOL_PCM;
        s->EncChnNum = 1;
        s->PTVal = 116;
        s->TimeStampOffset = frameLen;
        s->inputGain = 8192;
        s->ulDropPktNum = 25;
        ACM_S_ENC_PARA p;
        memset(&p, 0, sizeof(p));
        p.ulFrameLen = frameLen;
        p.enAllocMemMode = ACM_ALLOC_MEM_BY_MANAGER;
        // Both callbacks must be set before AcmEnc_Create, which gets them through this structure.
        p.pfMalloc = Alloc;
        p.pfFree = Release;
        p.stEncInfo.enProtocol = AUD_E_PROTOCOL_PCM;
        p.stEncInfo.enSampleRate = ACM_RATE_IDX_8K;
        p.stEncInfo.enTrack = 1;
        p.stEncInfo.enBitrate = 64;
        p.stEncInfo.ulSubFrameNum = 1;
        u32 err = 0;
        s->encHandle = AcmEnc_Create(&p, &err);
        EXPECT_NE(nullptr, s->encHandle) << err;
    }
    ~Site()
    {
        // The encoder goes first: the memset below wipes encHandle, and the encoder could no
        // longer be reached.
        AcmEnc_Delete(static_cast<ACM_S_ENC_OBJ *>(s->encHandle));
        memset(s, 0, sizeof(*s));
    }
    // A copy would delete the same encoder a second time.
    Site(const Site &) = delete;
    Site &operator=(const Site &) = delete;
};

// The data of MSG_RTP_DATA / MSG_RTCP_STREAM: {channel, length, packet}.
struct Block;
// Declared ahead with Block still incomplete, which is enough for a return type; the definition
// follows the full struct.
std::vector<Block> Blocks(const std::vector<Got> &all, u16 msgId);
struct Block {
    u32 channel;
    u32 length;
    std::vector<u8> packet;
};
std::vector<Block> Blocks(const std::vector<Got> &all, u16 msgId)
{
    std::vector<Block> out;
    for (const Got &g : all) {
        // Skips other messages and those too short for the two head words, which the copies below
        // read without a further check.
        if (g.msg.msgId != msgId || !g.hasData || g.data.size() < 8) {
            continue;
        }
        Block b{};
        memcpy(&b.channel, g.data.data(), 4);
        memcpy(&b.length, g.data.data() + 4, 4);
        // Takes the bytes that really arrived, not the claimed length, so a test can compare the
        // two.
        b.packet.assign(g.data.begin() + 8, g.data.end());
        out.push_back(b);
    }
    return out;
}

// The blocks of msgId that reached task since the last call (seen counts them).
std::vector<Block> NewBlocks(EngineTask &task, u16 msgId, size_t &seen)
{
    // Drain fetches what is waiting; All then gives the whole history, from which the blocks
    // already seen are cut off. Each message id needs its own counter.
    task.Drain();
    std::vector<Block> all = Blocks(task.All(), msgId);
    // The min keeps the start inside the list. With seen 1 and two blocks in total, the second one
    // is returned.
    std::vector<Block> fresh(all.begin() + static_cast<long>(std::min(seen, all.size())), all.end());
    seen = all.size();
    return fresh;
}

// Takes one PCM frame through the full circle: encoder, switch, server callback, then back through
// the receive record as one MSG_RTP_DATA. The body runs in a child process, so tasks, streams and
// counters start afresh.
TEST(SwhTaskTest, PcmPacketFromAnEncodeSiteReachesTheServerAsPiecesAndComesBackWhole)
{
    InEngineProcess([] {
        EngineTask ctrl("AUDCTRL");
        SwhTask swh;
        Reader reader;
        ASSERT_EQ(0, NAESetStreamReadCallback(OnRead, &reader));
        NAEStream *stream = SendStream(NAE_STREAM_RTP, 7);
        ASSERT_NE(nullptr, stream);
        // Two numbers name this stream: the engine knows it by its slot, the server by stream
        // index 7.
        const u32 channel = stream->slot;
        // Needed before the first packet, which the record would otherwise refuse as an overflow.
        ASSERT_EQ(0u, AudSwhResetStreamForwardRecord(kSnd, kRtp, channel));
        // Send streams start stopped until the switch is told to start them.
        AudioMsg start{};
        start.msgId = static_cast<u16>(MSG_OUT_STREAM_START);
        start.sdwParam1 = channel;
        start.sdwParam2 = 1;
        ASSERT_EQ(0u, AudioAsynTransferMasterMsg(0, AUD_TASK_AUDAM, AUD_TASK_AUDSWH, &start, 0));
        // This setting belongs to the whole process, so it is switched on for the encode call
        // alone and put back right after it.
        AudmGetSysXmlInfo()->terminal.sClient = 1;
        Site site(channel, 500);
        std::vector<i16> frame(500);
        for (u32 i = 0; i < 500; i++) {
            // Reaches 499 * 3 = 1497, well inside 16 bits.
            frame[i] = static_cast<i16>(i * 3);
        }
        // 500 samples are 1000 bytes; with a 12-byte header copy that makes 1012, which must
        // arrive as two pieces of 506 data bytes.
        ASSERT_EQ(0u, AudEncUnQZALD(site.s, frame.data(), 500));
        AudmGetSysXmlInfo()->terminal.sClient = 0;
        std::vector<Handed> got;
        {
            std::unique_lock<std::mutex> lock(reader.mutex);
            // The predicate also covers pieces that came in before the wait began; the time limit
            // turns a lost piece into a failure instead of a hang.
            ASSERT_TRUE(reader.changed.wait_for(lock, std::chrono::seconds(10), [&] { return reader.got.size() >= 2; }));
            got = reader.got;
            EXPECT_EQ((std::vector<u32>{NAE_STREAM_RTP, NAE_STREAM_RTP}), reader.types);
        }
        ASSERT_EQ(2u, got.size());
        for (u32 k = 0; k < 2; k++) {
            EXPECT_EQ(7u, got[k].channel) << "the stream's index";
            ASSERT_EQ(28u + 506u, got[k].data.size());
            // Just the second piece carries the marker that ends the packet.
            EXPECT_EQ(k == 0 ? 116 : 0x80 | 116, got[k].data[1]);
        }
        const AudSwhForwardRecord *snd = AudSwhGetStreamForwardRecord(kSnd, kRtp, channel);
        // The forward counts a packet as sent after its target returns, so the reader can wake
        // before the last count. Only after the barrier are the numbers settled.
        Barrier();
        EXPECT_EQ(2u, snd->PutSuccess);
        EXPECT_EQ(2u, snd->SendSuccess);
        EXPECT_EQ(2u, AudSwhGetEncStreamCount());

        // Written back as two pieces of 500 data bytes: one 1000-byte packet.
        ASSERT_EQ(0u, AudSwhResetStreamForwardRecord(kRcv, kRtp, channel));
        std::vector<u8> data;
        // Drops both 28-byte heads and joins the data to 1012 bytes. The resize then keeps 1000:
        // the header copy and 988 bytes of payload.
        for (const Handed &h : got) {
            data.insert(data.end(), h.data.begin() + 28, h.data.end());
        }
        data.resize(1000);
        const std::vector<u8> first(data.begin(), data.begin() + 500);
        const std::vector<u8> second(data.begin() + 500, data.end());
        // Runs on the test thread with the real receive target. The forward returns 0 even when
        // the target refuses, so the proof is the message that arrives at AUDCTRL.
        EXPECT_EQ(0u, Forward(kRcv, kRtp, channel, Piece(first, false), 1, AusSwhRecvDecoderPkt));
        EXPECT_EQ(0u, Forward(kRcv, kRtp, channel, Piece(second, true), 1, AusSwhRecvDecoderPkt));
        const std::vector<Got> all = ctrl.Drain();
        const std::vector<Block> blocks = Blocks(all, MSG_RTP_DATA);
        ASSERT_EQ(1u, blocks.size());
        EXPECT_EQ("AUDMCTRL", all.at(0).sendTask);
        EXPECT_EQ(channel, blocks[0].channel);
        EXPECT_EQ(1000u, blocks[0].length);
        ASSERT_EQ(1000u, blocks[0].packet.size());
        EXPECT_EQ(0x80 | 116, blocks[0].packet[1]);
        // One of the two pieces lacked the marker.
        EXPECT_EQ(1u, AudSwhGetStreamForwardRecord(kRcv, kRtp, channel)->notCompleted);
        (void)NAESetStreamReadCallback(nullptr, nullptr);
    });
}

// Sends one RTP record, the same RTCP packet plain and padded, and one RTP record with an
// impossible length. The first three must come back as receive messages, the last must vanish.
TEST(SwhTaskTest, ChannelZeroIsLoopedBackToTheCodecCpu)
{
    InEngineProcess([] {
        EngineTask ctrl("AUDCTRL");
        EngineTask mctrl("AUDMCTRL");
        SwhTask swh;
        // The loop passes the send records of channel 0, so both must be usable before the first
        // message.
        ASSERT_EQ(0u, AudSwhResetStreamForwardRecord(kSnd, kRtp, 0));
        ASSERT_EQ(0u, AudSwhResetStreamForwardRecord(kSnd, kRtcp, 0));
        AudRtpStreamPkt record{};
        record.channel = 0;
        record.length = 172;
        memset(record.packet, 0x5A, record.length);
        AudioMsg msg{};
        msg.msgId = static_cast<u16>(MSG_ENC_STREAM);
        msg.sdwParam1 = reinterpret_cast<uintptr_t>(&record);
        // The message carries the whole record; how much of it is packet is told by record.length.
        msg.sdwParam2 = sizeof(record);
        ASSERT_EQ(0u, AudsSendDataMsgToAudSwh(&msg, AUD_TASK_AUDAM));
        // An RTCP packet of AUDAM's, as {channel, length, packet}.
        u8 rtcp[8 + 40] = {};
        // Channel 0 and packet length 40, the two words in front of the packet.
        const u32 head[2] = {0, 40};
        memcpy(rtcp, head, 8);
        memset(rtcp + 8, 0x81, 40);
        AudioMsg r{};
        r.msgId = static_cast<u16>(AUDM_MSG_RTCP_STREAM);
        r.sdwParam1 = reinterpret_cast<uintptr_t>(rtcp);
        r.sdwParam2 = sizeof(rtcp);
        ASSERT_EQ(0u, AudsSendDataMsgToAudSwh(&r, AUD_TASK_AUDAM));
        // The same as a decode site sends it: padded to 128 bytes, the
        // padding in the high byte of the sub id.
        u8 padded[128] = {};
        memcpy(padded, rtcp, sizeof(rtcp));
        AudioMsg p = r;
        p.sdwParam1 = reinterpret_cast<uintptr_t>(padded);
        p.sdwParam2 = sizeof(padded);
        // 128 - 48 = 80 bytes of padding, so the sub id is 0x5000. Taking 80 off again leaves the
        // 8 head bytes and the 40 of the packet.
        p.uwSubMsgID = static_cast<u16>((sizeof(padded) - sizeof(rtcp)) << 8);
        ASSERT_EQ(0u, AudsSendDataMsgToAudSwh(&p, AUD_TASK_AUDAM));
        // A record claiming more than its packet area.
        record.length = AUD_RTP_PKT_MAX_BYTES + 1;
        // The message still points at the same record and takes the new length along. It counts as
        // an encoder message below but adds no packet.
        ASSERT_EQ(0u, AudsSendDataMsgToAudSwh(&msg, AUD_TASK_AUDAM));
        Barrier();
        // One packet passes this record twice, the second time from inside its own send, which
        // works because the record's lock is recursive.
        const AudSwhForwardRecord *rec = AudSwhGetStreamForwardRecord(kSnd, kRtp, 0);
        EXPECT_EQ(2u, rec->PutSuccess) << "once on the way in, once back into the receive path";
        EXPECT_EQ(2u, rec->SendSuccess);
        EXPECT_EQ(2u, AudSwhGetEncStreamCount());
        const std::vector<Block> rtp = Blocks(ctrl.Drain(), MSG_RTP_DATA);
        ASSERT_EQ(1u, rtp.size());
        EXPECT_EQ(0u, rtp[0].channel);
        EXPECT_EQ(172u, rtp[0].length);
        EXPECT_EQ(std::vector<u8>(172, 0x5A), rtp[0].packet);
        const std::vector<Block> back = Blocks(mctrl.Drain(), MSG_RTCP_STREAM);
        // The plain and the padded packet; both must come out with exactly 40 bytes.
        ASSERT_EQ(2u, back.size());
        for (const Block &b : back) {
            EXPECT_EQ(40u, b.length);
            EXPECT_EQ(std::vector<u8>(40, 0x81), b.packet);
        }
    });
}

// Tries both receive targets at their limits: 1 and 4088 bytes pass for RTP, 0 and 4089 do not,
// and for RTCP 1016 passes and 1017 does not.
TEST(SwhTaskTest, ReceiveTargetsCheckTheirLengths)
{
    InEngineProcess([] {
        EngineTask ctrl("AUDCTRL");
        EngineTask mctrl("AUDMCTRL");
        LogRecorder log;
        // One byte longer than the largest RTP packet, so the source covers even the longest
        // length in the table.
        const std::vector<u8> p(AUD_SWH_RTP_MAX_BYTES + 1, 1);
        struct Case {
            const char *name;
            bool rtcp;
            u32 length;
            bool sent;
        };
        const Case cases[] = {
            {"rtp 0", false, 0, false},         {"rtp 1", false, 1, true},
            {"rtp 4088", false, 4088, true},    {"rtp 4089", false, 4089, false},
            {"rtcp 1016", true, 1016, true},    {"rtcp 1017", true, 1017, false},
        };
        // One counter per message id, because NewBlocks counts within the history of a single id.
        size_t seenRtp = 0;
        size_t seenRtcp = 0;
        for (const Case &c : cases) {
            const u32 ret = c.rtcp ? AusSwhRecvRtcpPkt(2, p.data(), c.length) : AusSwhRecvDecoderPkt(2, p.data(), c.length);
            EXPECT_EQ(c.sent, ret == 0) << c.name;
            const std::vector<Block> got = c.rtcp ? NewBlocks(mctrl, MSG_RTCP_STREAM, seenRtcp)
                                                  : NewBlocks(ctrl, MSG_RTP_DATA, seenRtp);
            // A refused length must leave no message behind, not just return an error.
            ASSERT_EQ(c.sent ? 1u : 0u, got.size()) << c.name;
            if (c.sent) {
                EXPECT_EQ(c.length, got[0].packet.size()) << c.name;
                EXPECT_EQ(2u, got[0].channel) << c.name;
            }
        }
        // From the lengths 0 and 4089. The RTCP target reports its refusal with another text.
        EXPECT_EQ(2u, log.Matching("Invalid Rtp Pkt, Size[").size());
        EXPECT_EQ(0u, AudSwhIsMyMsg());
    });
}

// What the event callback received.
struct Events {
    std::mutex mutex;
    std::vector<NAEEvent> got;
    // The bytes of each event, in step with got. The copied NAEEvent still holds the raiser's data
    // pointer, so the tests compare this copy instead.
    std::vector<std::vector<u8>> data;
};

void OnEvent(const NAEEvent *event, void *context)
{
    auto *e = static_cast<Events *>(context);
    std::lock_guard<std::mutex> lock(e->mutex);
    e->got.push_back(*event);
    const u8 *p = static_cast<const u8 *>(event->data);
    // A length of zero or below gives an empty entry, so the two lists stay in step.
    e->data.emplace_back(p, p + (event->dataLen > 0 ? event->dataLen : 0));
}

// Sends encoder reports of 48 bytes and decoder reports of 56. A report with the right size and a
// channel from 1 to 29 is stored and raised as an event; the others are only logged.
TEST(SwhTaskTest, ReportsOfChannelsOneTo29AreKeptAndRaised)
{
    InEngineProcess([] {
        SwhTask swh;
        LogRecorder log;
        Events events;
        ASSERT_EQ(0, NAESubscribe(OnEvent, &events));
        struct Case {
            const char *name;
            bool enc;
            u32 channel;
            u32 length;
            bool kept;
        };
        // Channels 0 and 30 lie just outside the range. The last two rows use a valid channel with
        // the size of the other kind of report.
        const Case cases[] = {
            {"encoder 5", true, 5, 48, true},        {"decoder 29", false, 29, 56, true},
            {"encoder 0", true, 0, 48, false},       {"encoder 30", true, 30, 48, false},
            {"decoder 0", false, 0, 56, false},      {"decoder 30", false, 30, 56, false},
            {"encoder of 56 bytes", true, 6, 56, false}, {"decoder of 48 bytes", false, 7, 48, false},
        };
        for (const Case &c : cases) {
            log.Clear();
            std::vector<u8> data(c.length);
            for (u32 i = 0; i < c.length; i++) {
                data[i] = static_cast<u8>(i + 1);
            }
            // Differs from the channel in its high byte, so mixing up the two words would show.
            // Channel 5 gives port 0xAB000005 and the event value 0xAB00000500000005.
            const u32 port = 0xAB000000u | c.channel;
            memcpy(&data[4], &port, 4);
            memcpy(&data[8], &c.channel, 4);
            AudioMsg msg{};
            msg.msgId = static_cast<u16>(c.enc ? MSG_REPORT_ENC_INFO : MSG_REPORT_DEC_INFO);
            msg.sdwParam1 = reinterpret_cast<uintptr_t>(data.data());
            msg.sdwParam2 = c.length;
            // Encoder reports are sent as from AUDAM, decoder reports as from AUDDEC.
            if (c.enc) {
                ASSERT_EQ(0u, AudsSendDataMsgToAudSwh(&msg, AUD_TASK_AUDAM)) << c.name;
            } else {
                ASSERT_EQ(0u, AudsTransferMsg(AUD_TASK_AUDDEC, AUD_TASK_AUDSWH, &msg, 1)) << c.name;
            }
            // Without it the check for no event could pass simply because the report had not been
            // handled yet.
            Barrier();
            std::lock_guard<std::mutex> lock(events.mutex);
            ASSERT_EQ(c.kept ? 1u : 0u, events.got.size()) << c.name;
            if (c.kept) {
                EXPECT_EQ(c.enc ? NAE_EVENT_ENC_CHANNEL_STATUS : NAE_EVENT_DEC_CHANNEL_STATUS, events.got[0].type);
                EXPECT_EQ(0u, events.got[0].subType);
                EXPECT_EQ(static_cast<u64>(port) << 32 | c.channel, events.got[0].value) << c.name;
                EXPECT_EQ(data, events.data[0]) << c.name;
                const void *store = c.enc ? static_cast<const void *>(AudSwhGetEncReport(c.channel))
                                          : static_cast<const void *>(AudSwhGetDecReport(c.channel));
                EXPECT_EQ(0, memcmp(store, data.data(), c.length)) << c.name;
            } else if (c.length == (c.enc ? 48u : 56u)) {
                EXPECT_EQ(1u, log.Matching("invalid report info msg, channel[" + std::to_string(c.channel)).size())
                    << c.name;
            } else {
                EXPECT_EQ(1u, log.Matching(c.enc ? "encReportParamsPtr" : "decReportParamsPtr").size()) << c.name;
            }
            // Emptied so that index 0 is the event of the next case.
            events.got.clear();
            events.data.clear();
        }
        (void)NAESubscribe(nullptr, nullptr);
    });
}

// Covers the synchronous stop, the start that undoes it and messages the switch does not know. The
// exact message count at the end depends on each message sent above it.
TEST(SwhTaskTest, StopRequestsAreAnsweredAndUnknownMessagesIgnored)
{
    InEngineProcess([] {
        SwhTask swh;
        LogRecorder log;
        // Switched on before the first request, so that the trace of its answer is recorded.
        AudmSetTraceOn(AUD_TRACE_INFO, 1);
        NAEStream *stream = SendStream(NAE_STREAM_RTP, 0);
        ASSERT_NE(nullptr, stream);
        EXPECT_EQ(0u, StopRequest(stream->slot, NAE_STREAM_RTP));
        // An atomic load, as the switch task changes the flag on its own thread.
        EXPECT_EQ(1u, stream->sendStopped.load());
        EXPECT_EQ(0u, StopRequest(99, NAE_STREAM_RTP)) << "answered although the stop fails";
        // The task traces each answer after sending it.
        EXPECT_TRUE(nuvi::testing::WaitFor(
            [&log] { return log.Matching("OsMsgSynSendResp respRet:0x0").size() >= 2; }));
        // The wait above accepts two or more; this pins it to one trace per request.
        EXPECT_EQ(2u, log.Matching("OsMsgSynSendResp respRet:0x0").size());

        AudioMsg plain{};
        plain.msgId = 77;
        // The same unknown id from four senders. Each must lead to a different one of the four log
        // texts checked below, once.
        ASSERT_EQ(0u, AudioAsynTransferMasterMsg(0, AUD_TASK_AUDTIMER, AUD_TASK_AUDSWH, &plain, 0));
        ASSERT_EQ(0u, AudioAsynTransferMasterMsg(0, AUD_TASK_AUDAM, AUD_TASK_AUDSWH, &plain, 0));
        ASSERT_EQ(0u, AudioAsynTransferMasterMsg(0, AUD_TASK_AUDDEC, AUD_TASK_AUDSWH, &plain, 0));
        ASSERT_EQ(0u, AudioAsynTransferMasterMsg(0, AUD_TASK_AUDMCTRL, AUD_TASK_AUDSWH, &plain, 0));
        // MSG_OUT_STREAM_START from AUDAM resumes the stopped stream.
        AudioMsg start{};
        start.msgId = static_cast<u16>(MSG_OUT_STREAM_START);
        start.sdwParam1 = stream->slot;
        start.sdwParam2 = 1;
        ASSERT_EQ(0u, AudioAsynTransferMasterMsg(0, AUD_TASK_AUDAM, AUD_TASK_AUDSWH, &start, 0));
        // The start is sent without waiting, so the flag and the logs are read after the switch
        // has caught up.
        Barrier();
        EXPECT_EQ(0u, stream->sendStopped.load());
        EXPECT_EQ(1u, log.Matching("AudSwhMsgHandler() rcv invalid msg. udwTaskID(").size());
        EXPECT_EQ(1u, log.Matching("AudSwhTsk rcv invalid msg, msgid:[77]").size());
        EXPECT_EQ(1u, log.Matching("AudSwhTsk rcv invalid msg[77]").size());
        EXPECT_EQ(1u, log.Matching("AudSwhTsk rcv invalid ctrl msg.").size());
        // Two stop requests, four unknown messages, the start and the barrier. Another message in
        // this test changes the number.
        EXPECT_EQ(8u, AudSwhGetMsgCount());
        // Passes when the handler returns 1 for a null message: the expression is then 0,
        // otherwise 1.
        EXPECT_EQ(0u, AudSwhMsgHandler(nullptr) == 1u ? 0u : 1u);
    });
}

}  // namespace
