// The decode task's handler on a real task loop of the engine's process:
// sites created and deleted by control messages, packets through the
// receive checks into the fixed jitter buffer, output ticks into the real
// node queues of the codec stream site.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <math.h>
#include <stddef.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <thread>
#include <random>
#include <string>
#include <vector>

#include "acm_codec_types.h"
#include "acm_decoder.h"
#include "acm_fjb.h"
#include "acm_queue.h"
#include "aud_common.h"
#include "aud_dec_far_end.h"
#include "aud_dyn_library.h"
#include "aud_log.h"
#include "aud_msg.h"
#include "aud_msg_id.h"
#include "aud_msg_test_support.h"
#include "aud_xml_cfg.h"
#include "auds_codec_stream_process.h"
#include "auds_dectask.h"
#include "auds_enc_rtp.h"
#include "auds_queue.h"
#include "jvq_jb.h"
#include "jvq_zoveve.h"
#include "os_time.h"

using audmsgtest::EngineTask;
using audmsgtest::Got;
using audmsgtest::InEngineProcess;
using audmsgtest::LogRecorder;
using namespace auddectest;

namespace {

// A looped site's packets come from the encode side as whole stream records,
// whose head the decode task reads as MSG_RTP_DATA's.
static_assert(offsetof(AudRtpStreamPkt, channel) == offsetof(AudDecRtpDataHead, siteIndex) &&
                  offsetof(AudRtpStreamPkt, length) == offsetof(AudDecRtpDataHead, pktSize) &&
                  offsetof(AudRtpStreamPkt, packet) == sizeof(AudDecRtpDataHead),
              "the stream record's head");

// These are the engine's own indices, not RTP payload types or hertz: A-law is protocol 1 here but
// payload type 8, and rate index 0 is 8 kHz.
constexpr u32 kPcma = 1;
constexpr u32 kG722 = 4;
constexpr u32 kRate8k = 0;
constexpr u32 kRate16k = 1;

// The real handler behind a task loop of the test process; Sync returns
// once every message sent before has been handled.
class DecTask {
public:
    // The handler's return value is ignored, so a test sees a refused message through the site's
    // state, the log or the messages sent on.
    DecTask()
        : task_("AUDDEC", 0, true, [](TagMsgBlock *block, const Got &) { (void)AudDecMsgHandler(block); })
    {
    }
    // Tests call this before they read a site record or a jitter buffer, because the handler
    // changes both on the task's own thread.
    void Sync() { (void)task_.Drain(); }

private:
    EngineTask task_;
};

// Sends a message without data in AUDCTRL's name. A failing ASSERT in this helper ends the helper
// and not the test that called it; the same holds for the other senders below.
void Ctrl(u16 msgId, u64 p1 = 0, u64 p2 = 0, u16 sub = 0)
{
    AudioMsg msg = audmsgtest::Plain(msgId, p1, p2, sub);
    ASSERT_EQ(0u, AudsTransferMsg(AUD_TASK_AUDCTRL, AUD_TASK_AUDDEC, &msg, 0));
}

// Sends a message with data, filled with zeros up to padTo. The number of fill bytes goes into the
// high byte of the sub id and sub into the low byte: 200 bytes padded to 256 with sub 1 give (56
// << 8) | 1 = 0x3801. So padTo must not be below size, the fill must stay under 256 bytes, and sub
// must fit in a byte.
void CtrlData(u16 msgId, const void *data, u32 size, u32 padTo, u16 sub = 0)
{
    std::string bytes(static_cast<const char *>(data), size);
    bytes.resize(padTo, '\0');
    AudioMsg msg = audmsgtest::WithData(msgId, bytes, static_cast<u16>(((padTo - size) << 8) | sub));
    ASSERT_EQ(0u, AudsTransferMsg(AUD_TASK_AUDCTRL, AUD_TASK_AUDDEC, &msg, 1));
}

// Gives the settings most sites here share. Fields not set stay zero, so FEC, its version and
// ZovEVE are off until a test turns them on in the returned copy.
AudDecParam Param(u32 site, u32 protocol, u32 rate, u32 pt, float packMs = 20.0f)
{
    AudDecParam p{};
    p.siteIndex = site;
    p.PTVal = pt;
    // The FEC and redundancy payload types must differ from the media types the tests use (0, 8,
    // 9, 96, 97 and 116), since the receive checks tell packets apart by payload type.
    p.FecDecRtpPt = 120;
    p.redPT = 127;
    p.protocol = protocol;
    p.sampleRate = rate;
    p.chnNum = 1;
    p.bitRate = 64;
    p.packTimeLen = packMs;
    p.enablePLC = 1;  // as the master control asks for every site
    return p;
}

// 256 bytes is also the size of the creation messages the decode task itself sends when it remakes
// a site; the adaptation tests check that size.
void Add(const AudDecParam &p)
{
    CtrlData(MSG_ADD_DECODER, &p, sizeof(p), 256);
}

// A site that plays: created, then the hold released.
void AddPlaying(const AudDecParam &p)
{
    Add(p);
    // No Sync is needed between the two messages: the task handles them in the order sent, so the
    // site exists when its hold is released.
    Ctrl(MSG_DEC_HOLD, p.siteIndex, 0);
}

// One RTP packet in parts, for Build to join. Tests fill it by position (sequence, time stamp,
// payload type, payload), so the order of the fields matters.
struct Rtp {
    u16 seq;
    u32 ts;
    u32 pt = 8;
    // 160 bytes are 20 ms of A-law at 8 kHz; 0xD5 decodes to +8, the smallest positive level.
    std::vector<u8> payload = std::vector<u8>(160, 0xD5);
    std::vector<u32> csrcs = {};
    std::vector<u8> ext = {};  // profile, length and elements, as sent
    u32 ssrc = 0x11223344;
};

// Writes the packet byte by byte in network order. Nothing is checked or corrected, which lets a
// test build malformed headers.
std::vector<u8> Build(const Rtp &r)
{
    std::vector<u8> p(12);
    // 0x80 is RTP version 2 and 0x10 the extension bit. The CSRC count has four bits, so more than
    // 15 entries would spill into the extension bit.
    p[0] = static_cast<u8>(0x80 | (r.ext.empty() ? 0 : 0x10) | r.csrcs.size());
    p[1] = static_cast<u8>(r.pt);
    p[2] = static_cast<u8>(r.seq >> 8);
    p[3] = static_cast<u8>(r.seq);
    for (int i = 0; i < 4; i++) {
        p[4 + i] = static_cast<u8>(r.ts >> (24 - 8 * i));
        p[8 + i] = static_cast<u8>(r.ssrc >> (24 - 8 * i));
    }
    for (u32 c : r.csrcs) {
        for (int i = 0; i < 4; i++) {
            p.push_back(static_cast<u8>(c >> (24 - 8 * i)));
        }
    }
    // The extension goes in as raw bytes, its length word included, so it can announce more than
    // it holds.
    p.insert(p.end(), r.ext.begin(), r.ext.end());
    p.insert(p.end(), r.payload.begin(), r.payload.end());
    return p;
}

// MSG_RTP_DATA from the switch task: {site, size, packet}; size as given.
void SendPacket(u32 site, const std::vector<u8> &pkt, u32 declared = UINT32_MAX)
{
    // The head is two 32-bit words in host order, site and size, and the packet follows at byte 8.
    std::string data(8, '\0');
    // UINT32_MAX stands for the true size. Another value is passed on as it is, so a message can
    // claim more bytes than it carries.
    const u32 head[2] = {site, declared == UINT32_MAX ? static_cast<u32>(pkt.size()) : declared};
    memcpy(&data[0], head, sizeof(head));
    data.append(reinterpret_cast<const char *>(pkt.data()), pkt.size());
    AudioMsg msg = audmsgtest::WithData(MSG_RTP_DATA, data);
    ASSERT_EQ(0u, AudsTransferMsg(AUD_TASK_AUDSWH, AUD_TASK_AUDDEC, &msg, 1));
}

// The tests count a tick as 8 ms, which is 384 samples at 48 kHz. A stream of 150 packets of 20 ms
// therefore takes 150 * 20 / 8 = 375 ticks.
void Tick()
{
    AudioMsg msg = audmsgtest::Plain(MSG_DEC_GET_DATA_TIMER);
    ASSERT_EQ(0u, AudsTransferMsg(AUD_TASK_AUDHALAO, AUD_TASK_AUDDEC, &msg, 0));
}

// Copies the messages with this id and keeps their order, so the result can be indexed as first,
// second and so on.
std::vector<Got> Of(const std::vector<Got> &all, u16 msgId)
{
    std::vector<Got> out;
    for (const Got &g : all) {
        if (g.msg.msgId == msgId) {
            out.push_back(g);
        }
    }
    return out;
}

// The messages a recording task got since the last call (seen counts
// them), after a barrier.
std::vector<Got> Fresh(EngineTask &task, size_t &seen)
{
    (void)task.Drain();
    std::vector<Got> out;
    const std::vector<Got> all = task.All();
    // The barrier leaves sentinels among the recorded messages; they are skipped here but still
    // counted in seen, which is an index into the whole record and not a count of what was
    // returned.
    for (size_t i = seen; i < all.size(); i++) {
        if (all[i].msg.msgId != audmsgtest::kSentinelId) {
            out.push_back(all[i]);
        }
    }
    seen = all.size();
    return out;
}

// Takes every packet out of a site's fixed jitter buffer: (sequence, time
// stamp, packet) in hand-out order. Only after DecTask::Sync.
struct Held {
    u16 seq;
    u32 ts;
    std::vector<u8> pkt;
};
// Empties the buffer from the test's thread. It works on the fixed jitter buffer, so the site must
// have been created with the adaptive one switched off.
std::vector<Held> TakeHeld(u32 site)
{
    std::vector<Held> out;
    AudioJitBuf *jb = static_cast<AudioJitBuf *>(AudDecGetSiteInfo(site)->jittBuffHandle);
    // The bound ends the loop even if the buffer went on reporting losses.
    for (int guard = 0; guard < 400; guard++) {
        u8 buf[2048];
        u32 len = 0;
        const u32 ret = AudioJitBufGetPacket(jb, buf, &len);
        if (ret == 0) {
            Held h{};
            h.seq = static_cast<u16>(buf[2] << 8 | buf[3]);  // network order, as the buffer holds it
            h.ts = static_cast<u32>(buf[4]) << 24 | static_cast<u32>(buf[5]) << 16 | static_cast<u32>(buf[6]) << 8 | buf[7];
            h.pkt.assign(buf, buf + len);
            out.push_back(h);
        } else if (ret != AUDIOJITBUF_ERR_LOST) {
            break;
        }
    }
    return out;
}

// The codec libraries the sites decode with, as the engine registers them.
class DecTaskTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The protocols of most tests decode through these three libraries; the AAC-LD test
        // registers one more for itself.
        for (const char *file : {"libnuvi_codec_g711.so", "libnuvi_codec_g722.so", "libnuvi_codec_opus.so"}) {
            ASSERT_EQ(DYN_LIB_OK, DynLibraryMgrCreate(AUD_DEC_TEST_LIB_DIR, file)) << file;
        }
    }
    static void TearDownTestSuite() { DynLibraryMgrDelete(); }
    void SetUp() override { ASSERT_EQ(0u, AudDecInit()); }
};

// ---- sites ----

TEST_F(DecTaskTest, NewSiteIsHeldUntilHoldZeroThenTakesPackets)
{
    InEngineProcess([] {
        ASSERT_EQ(0u, AudsInitSysQue());
        EngineTask ao("AUDAO");
        EngineTask mctrl("AUDMCTRL");
        DecTask dec;
        // Added without releasing the hold, so the three packets below meet a held site.
        Add(Param(1, kPcma, kRate8k, 8));
        for (u16 s = 1; s <= 3; s++) {
            SendPacket(1, Build(Rtp{s, s * 160u}));
        }
        // Packets and ticks are handled on the other thread, so the counters mean nothing before
        // this returns.
        dec.Sync();
        const AudDecSiteInfo *site = AudDecGetSiteInfo(1);
        EXPECT_EQ(1u, site->InUse);
        EXPECT_EQ(1u, site->holdDec);
        EXPECT_EQ(3u, site->holdCnt);
        EXPECT_EQ(0u, site->rcvPktCnt) << "held packets are dropped before any look";
        EXPECT_EQ(1u, site->enableAjb) << "an 8 kHz site takes the adaptive jitter buffer";
        EXPECT_NE(nullptr, site->acmAjbHandle);
        EXPECT_EQ(nullptr, site->jittBuffHandle);
        // 20 ms at 8 kHz: 8000 * 0.020 = 160 samples.
        EXPECT_EQ(160u, site->ulSendFrameLen);
        EXPECT_EQ(120u, site->FecDecRtpPt);
        const std::vector<Got> holds = Of(mctrl.Drain(), MSG_DEC_HOLD);
        ASSERT_EQ(1u, holds.size()) << "the creation asks the master control to release the hold";
        EXPECT_EQ(1u, holds[0].msg.sdwParam1);
        EXPECT_EQ(0u, holds[0].msg.sdwParam2);
        EXPECT_EQ(1u, Of(ao.Drain(), MSG_SET_AJB_ENABLE).size());

        // AUDMCTRL is a recorder here and answers nothing, so the test sends the release that the
        // creation asked for.
        Ctrl(MSG_DEC_HOLD, 1, 0);
        for (u16 s = 4; s <= 5; s++) {
            SendPacket(1, Build(Rtp{s, s * 160u}));
        }
        dec.Sync();
        EXPECT_EQ(0u, site->holdDec);
        // The count stays at the three packets of the hold, and the received count starts from the
        // release: packets 4 and 5 make two.
        EXPECT_EQ(3u, site->holdCnt);
        EXPECT_EQ(2u, site->rcvRtpPktCnt);
        EXPECT_EQ(5u, site->lastRcvSeq);
    });
}

TEST_F(DecTaskTest, AddingOnAUsedSiteLogsAndLeavesItRunning)
{
    InEngineProcess([] {
        ASSERT_EQ(0u, AudsInitSysQue());
        EngineTask ao("AUDAO");
        EngineTask mctrl("AUDMCTRL");
        DecTask dec;
        LogRecorder log;
        AddPlaying(Param(2, kPcma, kRate8k, 8));
        dec.Sync();
        void *jb = AudDecGetSiteInfo(2)->jittBuffHandle;
        // The second request differs in protocol and payload type, so a site that had been
        // overwritten would show it in the checks below.
        Add(Param(2, 0, kRate8k, 0));
        dec.Sync();
        EXPECT_EQ(1u, log.Matching("Site Has In Conf, can't Add Dec Again! inUse[1] siteIndex[2]").size());
        const AudDecSiteInfo *site = AudDecGetSiteInfo(2);
        EXPECT_EQ(kPcma, site->DecProtocol);
        EXPECT_EQ(8u, site->PTVal);
        EXPECT_EQ(0u, site->holdDec);
        EXPECT_EQ(jb, site->jittBuffHandle);
    });
}

TEST_F(DecTaskTest, DeletingASiteResetsItAndForwardsTheMessageToPlayback)
{
    InEngineProcess([] {
        ASSERT_EQ(0u, AudsInitSysQue());
        EngineTask ao("AUDAO");
        EngineTask mctrl("AUDMCTRL");
        EngineTask swh("AUDSWH");
        DecTask dec;
        AddPlaying(Param(3, kPcma, kRate8k, 8));
        // Three deletions are sent but site 3 is the one in use, so playback must hear of one
        // deletion and the switch of one reset.
        Ctrl(MSG_DEL_DECODER, 3);
        Ctrl(MSG_DEL_DECODER, 4);  // free: nothing forwarded
        Ctrl(MSG_DEL_DECODER, 30);
        dec.Sync();
        EXPECT_EQ(0u, AudDecGetSiteInfo(3)->InUse);
        EXPECT_EQ(0u, AudDecSitesInUse()) << "the output driver stops ticking";
        EXPECT_EQ(nullptr, AudDecGetSiteInfo(3)->jittBuffHandle);
        // Resetting a site does not mean zeroing it: its gain goes back to 8192.
        EXPECT_EQ(8192u, AudDecGetSiteInfo(3)->outGain);
        const std::vector<Got> all = ao.Drain();
        const std::vector<Got> del = Of(all, MSG_DEL_DECODER);
        ASSERT_EQ(1u, del.size());
        EXPECT_EQ(3u, del[0].msg.sdwParam1);
        // The sender is AUDDEC although the test sent its message as AUDCTRL, which shows that the
        // decode task passed the deletion on itself.
        EXPECT_EQ("AUDDEC", del[0].sendTask);
        EXPECT_EQ(1u, Of(all, MSG_MSC_RESET_WRT_POS).size());
        const std::vector<Got> reset = Of(swh.Drain(), MSG_RESET_DEC_INFO);
        ASSERT_EQ(1u, reset.size());
        ASSERT_TRUE(reset[0].hasData);
        // The switch gets a whole report structure with the site's number and protocol 0, so it
        // can overwrite what it held for the site.
        ASSERT_EQ(sizeof(AudDecReportInfo), reset[0].data.size());
        AudDecReportInfo report;
        memcpy(&report, reset[0].data.data(), sizeof(report));
        EXPECT_EQ(3u, report.siteIndex);
        EXPECT_EQ(0u, report.protocol);

        // The site can be created again.
        AddPlaying(Param(3, kPcma, kRate8k, 8));
        dec.Sync();
        EXPECT_EQ(1u, AudDecGetSiteInfo(3)->InUse);
        EXPECT_EQ(1u, AudDecSitesInUse());
    });
}

TEST_F(DecTaskTest, CreationFailuresLeaveTheSiteFree)
{
    InEngineProcess([] {
        ASSERT_EQ(0u, AudsInitSysQue());
        EngineTask ao("AUDAO");
        EngineTask mctrl("AUDMCTRL");
        DecTask dec;
        LogRecorder log;
        struct Case {
            const char *name;
            AudDecParam param;
            const char *line;
        };
        // Index 9 names no sample rate, so the creation stops before the site is marked as used.
        AudDecParam rate = Param(7, kPcma, 9, 8);
        const Case cases[] = {
            {"rate index", rate, "Invalid Sample Rate"},
        };
        for (const Case &c : cases) {
            Add(c.param);
            // Each case has to be handled before its site and its log line are looked at.
            dec.Sync();
            EXPECT_EQ(0u, AudDecGetSiteInfo(c.param.siteIndex)->InUse) << c.name;
            EXPECT_EQ(1u, log.Matching(c.line).size()) << c.name;
        }
        // Depth above 75 packets: the fixed jitter buffer refuses, the site
        // stays free.
        AudDecSetAjbSwitch(0);
        // The depth is the default plus the delay in packets: 50 + 1000 / 20 = 100, above the 75
        // the buffer takes. Both messages come before the creation, which reads them. 1000 ms is
        // the longest delay accepted; JitterDepthMessages shows 1001 refused.
        Ctrl(MSG_DEF_JIT_NUM, 50);
        Ctrl(MSG_JITT_CTRL, 0xAA000008u, 1000);
        Add(Param(8, kPcma, kRate8k, 8));
        dec.Sync();
        EXPECT_EQ(0u, AudDecGetSiteInfo(8)->InUse);
        EXPECT_EQ(0u, AudDecSitesInUse());
        EXPECT_EQ(1u, log.Matching("Create Jitter Buff Failed.").size());
        EXPECT_TRUE(Of(mctrl.Drain(), MSG_DEC_HOLD).empty()) << "no hold release for a failed site";
    });
}

// A site asking for the XOR FEC decoder gets one with it; a site asking for
// the ZovEVE receiver, which this engine lacks, is made as one whose
// receiver failed to start: it receives without it, its hold released as
// for any site.
TEST_F(DecTaskTest, SitesAskingForExtrasAreCreatedWithWhatTheEngineHas)
{
    InEngineProcess([] {
        ASSERT_EQ(0u, AudsInitSysQue());
        EngineTask ao("AUDAO");
        EngineTask mctrl("AUDMCTRL");
        DecTask dec;
        LogRecorder log;
        AudDecParam fec = Param(6, kPcma, kRate8k, 8);
        fec.useFecDec = 1;
        AudDecParam zov = Param(5, kPcma, kRate8k, 8);
        zov.zovEVEEnable = 1;
        // Each row carries its own check, run on the site after its creation. The common
        // expectations, that the site is in use and its release was requested once, stay in the
        // loop.
        const struct {
            const char *name;
            AudDecParam param;
            std::function<void(const AudDecSiteInfo &)> check;
        } rows[] = {
            {"XOR FEC", fec,
             [&log](const AudDecSiteInfo &site) {
                 EXPECT_NE(nullptr, site.acmFecDecHandle);
                 EXPECT_TRUE(log.Matching("XOR FEC decoder not created").empty());
             }},
            {"ZovEVE", zov,
             [&log](const AudDecSiteInfo &site) {
                 // The request set this flag; the site clears it when the receiver does not start,
                 // so later packets take the ordinary path.
                 EXPECT_EQ(0u, site.zovEVEEnable);
                 EXPECT_EQ(1u, log.Matching("AudDecZovEVEInit Failed. lRet:[1]").size());
             }},
        };
        for (const auto &row : rows) {
            SCOPED_TRACE(row.name);
            const u32 site = row.param.siteIndex;
            Add(row.param);
            dec.Sync();
            EXPECT_EQ(1u, AudDecGetSiteInfo(site)->InUse);
            row.check(*AudDecGetSiteInfo(site));
            EXPECT_EQ(1u, Of(mctrl.Drain(), MSG_DEC_HOLD).size());
            // Deleting at the end of each row also runs the teardown with and without the FEC
            // decoder.
            Ctrl(MSG_DEL_DECODER, site);
            dec.Sync();
            EXPECT_EQ(0u, AudDecGetSiteInfo(site)->InUse);
        }
    });
}

// A pcm site always takes the adaptive jitter buffer; once its packets are
// played the buffer asks for concealment, and the PCM decoder reads the
// concealment instance after the loss word the decode hands it.
TEST_F(DecTaskTest, PcmSiteConcealsItsLostFramesAtTheOutputTick)
{
    InEngineProcess([] {
        ASSERT_EQ(0u, AudsInitSysQue());
        EngineTask ao("AUDAO");
        EngineTask mctrl("AUDMCTRL");
        DecTask dec;
        AudDecSetAjbSwitch(0);  // the pcm site ignores it
        // Protocol 18 is pcm and rate index 5 is 48 kHz.
        AddPlaying(Param(4, 18, 5, 116));
        dec.Sync();
        const AudDecSiteInfo *s = AudDecGetSiteInfo(4);
        ASSERT_EQ(1u, s->InUse);
        ASSERT_EQ(1u, s->enableAjb);
        ASSERT_NE(nullptr, s->acmAjbHandle);
        for (u32 k = 0; k < 8; k++) {
            Rtp r{static_cast<u16>(k + 1), k * 960, 116};
            // 20 ms of 16-bit mono at 48 kHz is 960 samples or 1920 bytes, which matches the time
            // stamp step of 960.
            r.payload = std::vector<u8>(1920, 0x10);
            SendPacket(4, Build(r));
        }
        // Eight packets hold 160 ms, which is 20 ticks of sound. The other 60 of the 80 ticks find
        // nothing new to play, and that is where the concealed frames come from.
        for (u32 t = 0; t < 80; t++) {
            Tick();
        }
        dec.Sync();
        EXPECT_GT(s->GoodPktCnt, 0u);
        EXPECT_GT(s->BadPktCnt, 0u);
        // A decoded frame counts as either good or bad, so the two counts must add up to the
        // frames decoded.
        EXPECT_EQ(s->GoodPktCnt + s->BadPktCnt, s->decFrameCnt);
        EXPECT_EQ(1u, s->InUse);
    });
}

TEST_F(DecTaskTest, JitterDepthMessages)
{
    InEngineProcess([] {
        ASSERT_EQ(0u, AudsInitSysQue());
        EngineTask ao("AUDAO");
        EngineTask mctrl("AUDMCTRL");
        DecTask dec;
        AudDecSetAjbSwitch(0);  // the depth messages act on the fixed jitter buffer
        // 0 is raised to 1 and 80 is cut to 50. The last row sets the default back to 1, the value
        // that the depths below are worked out from.
        const struct {
            u64 value;
            u32 expect;
        } defs[] = {{0, 1}, {80, 50}, {7, 7}, {1, 1}};
        for (const auto &c : defs) {
            Ctrl(MSG_DEF_JIT_NUM, c.value);
            dec.Sync();
            EXPECT_EQ(c.expect, AudDecGetDefJitNum()) << c.value;
        }
        AddPlaying(Param(3, kPcma, kRate8k, 8));
        dec.Sync();
        // Reads the depth from the buffer itself, so the table checks what is in force and not
        // what was asked for. The site must exist and use the fixed buffer.
        auto depth = [](u32 site) {
            AudioJitBufStatus st{};
            EXPECT_EQ(0u, AudioJitBufGetStatus(static_cast<AudioJitBuf *>(AudDecGetSiteInfo(site)->jittBuffHandle), &st));
            return st.udwJitNum;
        };
        EXPECT_EQ(1u, depth(3));
        // The low digits of the port name the site. The first row is for site 0 and leaves site 3
        // alone, the second is over the 1000 ms limit, and the third gives 1 + 100 / 20 = 6
        // packets.
        const struct {
            u64 port;
            u64 delay;
            u32 depth;
        } jitt[] = {{0xAA000000u, 100, 1}, {0xAA000003u, 1001, 1}, {0xAA000003u, 100, 6}};
        for (const auto &c : jitt) {
            Ctrl(MSG_JITT_CTRL, c.port, c.delay);
            dec.Sync();
            EXPECT_EQ(c.depth, depth(3)) << std::hex << c.port << std::dec << " " << c.delay;
        }
        // A sync delay above 300 ms is refused; one for a free site is kept
        // for its creation: 100 + 60 ms at 20 ms per packet = 8 more.
        Ctrl(MSG_SYNC_VIDEO_DELAY, 9, 301);
        // 301 was refused just before, so 60 is the value that the site finds when it is created.
        Ctrl(MSG_SYNC_VIDEO_DELAY, 9, 60);
        Ctrl(MSG_JITT_CTRL, 0xAA000009u, 100);
        AddPlaying(Param(9, kPcma, kRate8k, 8));
        dec.Sync();
        EXPECT_EQ(60u, AudDecGetTaskWord(AUD_DEC_TW_SYNC_DELAY + 9));
        // The default packet and the eight from the delays: 1 + (100 + 60) / 20 = 9.
        EXPECT_EQ(9u, depth(9));
    });
}

// ---- receive checks ----

std::vector<u8> PrivateExt(u32 pt, u16 seq, u32 ts, bool network)
{
    // Four bytes of head and two 32-bit words, which is why the length field says 2: it counts the
    // words after the head.
    std::vector<u8> e(12);
    // The flag decides the byte order of all four numbers at once. Without it they are copied as
    // the machine holds them.
    const u16 profile = network ? htons(0x515A) : 0x515A;
    const u16 len = network ? htons(2) : 2;
    const u16 s = network ? htons(seq) : seq;
    const u32 t = network ? htonl(ts) : ts;
    memcpy(&e[0], &profile, 2);
    memcpy(&e[2], &len, 2);
    e[4] = 'h';
    // Payload type, sequence and time stamp repeat what an RTP header carries; the receiver puts
    // them in place of the header's own.
    e[5] = static_cast<u8>(pt);
    memcpy(&e[6], &s, 2);
    memcpy(&e[8], &t, 4);
    return e;
}

TEST_F(DecTaskTest, ReceiveChecks)
{
    InEngineProcess([] {
        ASSERT_EQ(0u, AudsInitSysQue());
        EngineTask ao("AUDAO");
        EngineTask mctrl("AUDMCTRL");
        EngineTask ctrl("AUDCTRL");
        EngineTask swh("AUDSWH");
        DecTask dec;
        AudDecSetAjbSwitch(0);  // packets are read back out of the fixed jitter buffer
        LogRecorder log;
        std::vector<u8> payload(160);
        // 7 is odd, so the 160 bytes are all different and a payload shifted by even one byte
        // would not compare equal.
        for (size_t i = 0; i < payload.size(); i++) {
            payload[i] = static_cast<u8>(i * 7);
        }

        {
            SCOPED_TRACE("an extension running past the end");
            // Each block below uses sites of its own, so its counters start at zero and do not
            // depend on the blocks before.
            AddPlaying(Param(1, kPcma, kRate8k, 8));
            Rtp r{10, 1600};
            // The length word 0x0060 announces 96 words or 384 bytes, but 4 bytes of extension and
            // 160 of payload follow the head.
            r.ext = {0x10, 0x00, 0x00, 0x60, 1, 2, 3, 4};  // 97 words announced
            SendPacket(1, Build(r));
            dec.Sync();
            // The log is emptied between two identical packets: both must be counted as dropped,
            // and the second must not log.
            log.Clear();
            SendPacket(1, Build(r));
            dec.Sync();
            EXPECT_EQ(2u, AudDecGetSiteInfo(1)->dropPktCnt);
            EXPECT_TRUE(log.Lines().empty()) << log.Lines().front().text;
            EXPECT_TRUE(TakeHeld(1).empty());
        }
        {
            SCOPED_TRACE("header lengths: short, longer than the message, CSRCs past the end");
            AddPlaying(Param(2, kPcma, kRate8k, 8));
            const std::vector<u8> good = Build(Rtp{1, 160});
            // One byte less than the fixed RTP header.
            SendPacket(2, std::vector<u8>(good.begin(), good.begin() + 11));
            // The head claims one byte more than the message holds.
            SendPacket(2, good, static_cast<u32>(good.size() + 1));
            Rtp csrc{2, 320};
            csrc.csrcs = {1, 2, 3};
            csrc.payload.clear();
            std::vector<u8> cut = Build(csrc);
            // Three CSRCs make the header 12 + 12 = 24 bytes long; at 20 the packet ends inside
            // the third one.
            cut.resize(20);
            SendPacket(2, cut);
            dec.Sync();
            EXPECT_EQ(3u, AudDecGetSiteInfo(2)->dropPktCnt);
            EXPECT_TRUE(TakeHeld(2).empty());
        }
        {
            SCOPED_TRACE("CSRCs are skipped: CC 2 gives the packet of CC 0");
            AddPlaying(Param(3, kPcma, kRate8k, 8));
            // The three packets share one payload and differ in what stands between header and
            // payload, so their stored forms must be alike.
            Rtp plain{100, 16000};
            plain.payload = payload;
            Rtp mixed = plain;
            mixed.seq = 101;
            mixed.ts = 16160;
            mixed.csrcs = {0xAAAA0001u, 0xBBBB0002u};
            Rtp both = plain;  // CSRCs and a standard extension
            both.seq = 102;
            both.ts = 16320;
            both.csrcs = {7, 8};
            // Profile 0x1000 with a length of one word, so four bytes of elements follow the head.
            both.ext = {0x10, 0x00, 0x00, 0x01, 0x91, 0x01, 0x2A, 0x00};
            SendPacket(3, Build(plain));
            SendPacket(3, Build(mixed));
            SendPacket(3, Build(both));
            SendPacket(3, Build(Rtp{103, 16480}));
            dec.Sync();
            const std::vector<Held> held = TakeHeld(3);
            ASSERT_GE(held.size(), 3u);
            for (size_t k = 0; k < 3; k++) {
                // What is kept is the 12-byte header and the payload; CSRCs and extension are
                // taken out before the packet is stored.
                ASSERT_EQ(12u + payload.size(), held[k].pkt.size()) << k;
                EXPECT_EQ(0, held[k].pkt[0] & 0x0F) << "no CSRC count left";
                EXPECT_TRUE(std::equal(payload.begin(), payload.end(), held[k].pkt.begin() + 12)) << k;
                EXPECT_EQ(100u + k, held[k].seq);
            }
        }
        {
            SCOPED_TRACE("testLossRate 25 drops every packet whose sequence mod 4 is 1");
            AddPlaying(Param(4, kPcma, kRate8k, 8));
            // The loss rate of 25 percent travels in the sub id. It is applied by sequence number
            // and not at random, so the result can be listed exactly.
            Ctrl(MSG_PLC_TEST, 4, 1, 25);
            // Of sequences 2 to 21 the numbers 5, 9, 13, 17 and 21 are dropped, which leaves 15
            // packets.
            for (u16 s = 2; s < 22; s++) {
                SendPacket(4, Build(Rtp{s, s * 160u}));
            }
            dec.Sync();
            std::vector<u16> seqs;
            for (const Held &h : TakeHeld(4)) {
                seqs.push_back(h.seq);
            }
            std::vector<u16> expect;
            for (u16 s = 2; s < 22; s++) {
                if (s % 4 != 1) {
                    expect.push_back(s);
                }
            }
            EXPECT_EQ(expect, seqs);
        }
        {
            SCOPED_TRACE("an unknown payload type counts; the 31st starts the adaptation");
            AddPlaying(Param(5, kPcma, kRate8k, 8));
            // Tells the site of a second codec with payload type 0, the one the site is to be
            // switched to when packets of that type keep coming.
            AudDecCodecCap cap{};
            cap.valid = 1;
            cap.param = Param(5, 0, kRate8k, 0);
            cap.capIndex = 4;
            CtrlData(MSG_ADD_CODEC_CAP, &cap, sizeof(cap), 256);
            dec.Sync();
            // The two counters skip what the creation of the sites sent, so later checks see the
            // messages of the adaptation.
            size_t ctrlSeen = 0;
            size_t mctrlSeen = 0;
            (void)Fresh(ctrl, ctrlSeen);
            (void)Fresh(mctrl, mctrlSeen);
            Rtp r{1, 160};
            r.pt = 0;
            // Thirty packets of the other type are one short of the adaptation.
            for (u16 s = 1; s <= 30; s++) {
                r.seq = s;
                SendPacket(5, Build(r));
            }
            // A packet of the site's FEC type ends the run of unknown ones, so the next thirty
            // count from zero again.
            Rtp fecPkt{31, 0};
            fecPkt.pt = 120;
            SendPacket(5, Build(fecPkt));  // FEC packets are not unknown
            dec.Sync();
            // The FEC packet passes the drop decision; without a FEC decoder
            // the media check drops it as well.
            EXPECT_EQ(31u, AudDecGetSiteInfo(5)->dropPktCnt);
            EXPECT_EQ(0u, AudDecGetSiteInfo(5)->rcvAdaptPktCnt) << "the FEC packet resets the run";
            EXPECT_EQ(1u, AudDecGetSiteInfo(5)->rcvFecPktCnt);
            for (u16 s = 32; s <= 61; s++) {
                r.seq = s;
                SendPacket(5, Build(r));
            }
            dec.Sync();
            // The count stands at its limit: 30 is not yet enough, and sequence 62 makes the 31st
            // in a row.
            EXPECT_EQ(30u, AudDecGetSiteInfo(5)->rcvAdaptPktCnt);
            EXPECT_TRUE(Of(Fresh(ctrl, ctrlSeen), MSG_ADD_DECODER).empty());
            r.seq = 62;
            SendPacket(5, Build(r));
            dec.Sync();
            // The run is cleared when the adaptation starts, so the next packet does not start it
            // again.
            EXPECT_EQ(0u, AudDecGetSiteInfo(5)->rcvAdaptPktCnt);
            EXPECT_EQ(1u, AudDecGetSiteInfo(5)->decAdaptCnt);
            // AUDCTRL is a recorder, so the request to delete and add the site is seen here but
            // not carried out; site 5 keeps its counters.
            const std::vector<Got> got = Fresh(ctrl, ctrlSeen);
            const std::vector<Got> del = Of(got, MSG_DEL_DECODER);
            const std::vector<Got> add = Of(got, MSG_ADD_DECODER);
            ASSERT_EQ(1u, del.size());
            EXPECT_EQ(5u, del[0].msg.sdwParam1);
            ASSERT_EQ(1u, add.size());
            ASSERT_TRUE(add[0].hasData);
            ASSERT_EQ(256u, add[0].data.size());
            AudDecParam p;
            memcpy(&p, add[0].data.data(), sizeof(p));
            // Type and protocol come from the codec registered above, while concealment stays on.
            EXPECT_EQ(0u, p.PTVal);
            EXPECT_EQ(0u, p.protocol);
            EXPECT_EQ(1u, p.enablePLC);
            EXPECT_EQ(1u, Of(Fresh(mctrl, mctrlSeen), MSG_DEC_HOLD).size());
        }
        {
            SCOPED_TRACE("a G.722 sequence wrap advances the time stamp by one frame");
            AddPlaying(Param(6, kG722, kRate16k, 9));
            // The sequence passes from 65535 to 0 in the middle, and the packets must still come
            // out in the order they were sent.
            const u16 seqs[] = {65533, 65534, 65535, 0, 1};
            u32 sentTs = 5;
            for (u16 s : seqs) {
                Rtp r{s, sentTs};
                r.pt = 9;
                // Steps of 1000 match no frame length, so the steps of 320 found below cannot have
                // come from the sender.
                sentTs += 1000;  // whatever the sender wrote
                SendPacket(6, Build(r));
            }
            dec.Sync();
            EXPECT_EQ(320u, AudDecGetSiteInfo(6)->ulSendFrameLen);
            const std::vector<Held> held = TakeHeld(6);
            ASSERT_EQ(5u, held.size());
            for (size_t k = 1; k < held.size(); k++) {
                EXPECT_EQ(seqs[k], held[k].seq);
                // 320 is 20 ms at 16 kHz, the frame length that the site worked out for itself.
                EXPECT_EQ(320u, held[k].ts - held[k - 1].ts) << "step " << k;
            }
        }
        {
            SCOPED_TRACE("the private extension: host order with FecVer 1, network order with 2");
            for (u32 ver : {1u, 2u}) {
                // Versions 1 and 2 use sites 8 and 9.
                AudDecParam p = Param(7 + ver, kPcma, kRate8k, 8);
                p.FecVer = ver;
                AddPlaying(p);
                for (u16 s = 40; s < 43; s++) {
                    // The header says 540 and upwards with a time stamp of 99, the extension says
                    // 40 and upwards with steps of 160. Which of them is found in the buffer shows
                    // whether the extension was read, and in the right byte order.
                    Rtp r{static_cast<u16>(s + 500), 99};
                    r.pt = 8;
                    r.payload = payload;
                    r.ext = PrivateExt(8, s, s * 160u, ver == 2);
                    SendPacket(7 + ver, Build(r));
                }
                dec.Sync();
                const std::vector<Held> held = TakeHeld(7 + ver);
                ASSERT_EQ(3u, held.size()) << ver;
                for (size_t k = 0; k < held.size(); k++) {
                    EXPECT_EQ(40u + k, held[k].seq) << ver;
                    EXPECT_EQ((40u + k) * 160u, held[k].ts) << ver;
                    EXPECT_EQ(12u + payload.size(), held[k].pkt.size()) << ver;
                }
                // One recovery is counted for each of the three packets.
                EXPECT_EQ(3u, AudDecGetSiteInfo(7 + ver)->extRecoverCnt);
            }
        }
        {
            SCOPED_TRACE("sizes at the FEC output check: 13 passes, 1933 is dropped");
            AddPlaying(Param(10, kPcma, kRate8k, 8));
            Rtp small{1, 160};
            small.payload = {0xD5};
            Rtp big{2, 320};
            // With the 12 bytes of header the packet is exactly 1933 bytes long.
            big.payload.assign(1933 - 12, 0xD5);
            SendPacket(10, Build(small));
            SendPacket(10, Build(big));
            SendPacket(10, Build(Rtp{3, 480}));
            dec.Sync();
            std::vector<u32> sizes;
            for (const Held &h : TakeHeld(10)) {
                sizes.push_back(static_cast<u32>(h.pkt.size()));
            }
            // 12 + 1 and 12 + 160 bytes. The big packet was not stored, so TakeHeld passes over
            // sequence 2 as a gap.
            EXPECT_EQ((std::vector<u32>{13, 172}), sizes);
        }
    });
}

// ---- output ----


// An A-law site on decode channel 1 started on its stream port; a 1 kHz
// tone in 20 ms packets, a table of which packets to lose and reorder.
TEST_F(DecTaskTest, LossAndReorderKeepOneFramePerTickAndLongLossMutes)
{
    InEngineProcess([] {
        ASSERT_EQ(0u, AudsInitSysQue());
        EngineTask ao("AUDAO");
        EngineTask mctrl("AUDMCTRL");
        EngineTask swh("AUDSWH");
        DecTask dec;
        AudDecSetAjbSwitch(0);  // the fixed jitter buffer of a site
        const u32 site = 1;
        const u32 port = AUDS_CODEC_DEC_PORT_BASE + site;
        const AudsCodecStreamInfo info{port, site};
        // The stream is described, started and connected to local play before the site is created,
        // so its decoded frames have a queue to go to from the first tick. These records are sent
        // without padding.
        CtrlData(MSG_DEC_SITE_STREAM_INFO, &info, sizeof(info), sizeof(info), 1);
        Ctrl(MSG_IN_STREAM_START, port, 1);
        Ctrl(MSG_DEV_STREAM_CONNECT, port, 0);  // to local play
        Ctrl(MSG_JITT_CTRL, port, 100);  // six packets deep: room for the reordering
        AudDecParam p = Param(site, kPcma, kRate8k, 8);
        AddPlaying(p);
        dec.Sync();
        ASSERT_EQ(1u, AudDecGetSiteInfo(site)->InUse);

        const u32 packets = 200;
        std::vector<std::vector<u8>> sent;
        i32 sourcePeak = 0;
        for (u32 k = 0; k < packets; k++) {
            Rtp r{static_cast<u16>(1000 + k), k * 160};
            for (u32 i = 0; i < 160; i++) {
                // The time runs on across packets. At 8 kHz a 1 kHz cycle is 8 samples, so a
                // packet holds 20 whole cycles and begins at phase zero; packets can therefore be
                // replayed later under new numbers without a jump in the wave.
                const double t = (k * 160.0 + i) / 8000.0;
                const i16 v = static_cast<i16>(lround(8000.0 * sin(2 * M_PI * 1000.0 * t)));
                r.payload[i] = AlawEncode(v);
                // The peak is taken after coding and decoding, because A-law rounding can lift a
                // sample slightly above the 8000 of the sine.
                sourcePeak = std::max(sourcePeak, abs(static_cast<i32>(AlawDecode(r.payload[i]))));
            }
            sent.push_back(Build(r));
        }
        // 10 % seeded loss, then swaps within 5 packets.
        std::mt19937 rng(143);
        std::vector<u32> order;
        for (u32 k = 0; k < packets; k++) {
            if (rng() % 10 != 0) {
                order.push_back(k);
            }
        }
        // Each full group of five is shuffled by itself, so a packet moves by at most four places.
        // A last group of fewer than five stays in order.
        for (size_t i = 0; i + 4 < order.size(); i += 5) {
            std::shuffle(order.begin() + static_cast<long>(i), order.begin() + static_cast<long>(i + 5), rng);
        }
        // Packets arrive on their 20 ms schedule (the shuffled slot's time),
        // ticks every 8 ms.
        const u32 ticks = packets * 20 / 8;
        size_t next = 0;
        size_t nodes = 0;
        size_t base = 0;
        const u32 kSettled = 60;
        i32 outPeak = 0;
        const u32 queue = Q_DEC_OUT01_AO_MATRIX_F + site;
        for (u32 t = 0; t < ticks; t++) {
            // The tenth that was lost leaves about nine packets for every 200 ms, so the slots are
            // widened by 10 / 9: slot 9 falls at 9 * 20 * 10 / 9 = 200 ms. Sent at plain 20 ms
            // steps the stream would end early.
            while (next < order.size() && next * 20 * 10 / 9 <= t * 8) {
                SendPacket(site, sent[order[next]]);
                next++;
            }
            Tick();
            // Finishing each tick before the next makes the run depend on counted ticks and not on
            // the clock of the machine.
            dec.Sync();
            for (const std::vector<i16> &n : TakeFrames(queue)) {
                nodes++;
                outPeak = std::max(outPeak, Peak(n));
            }
            // Once the jitter buffer has filled: one 384-sample frame per
            // tick (20 ms frames come out in bursts of two or three).
            if (t == kSettled) {
                base = nodes;
            } else if (t > kSettled) {
                // A 20 ms frame fills 2.5 nodes, so the count runs ahead of or behind the ticks by
                // a few nodes; 3 allows for that but not for a lasting drift.
                EXPECT_NEAR(static_cast<double>(t - kSettled), static_cast<double>(nodes - base), 3.0) << "tick " << t;
            }
        }
        EXPECT_GT(nodes, ticks / 2);
        EXPECT_LE(outPeak, sourcePeak) << "no frame louder than the source";
        EXPECT_GT(outPeak, sourcePeak / 2) << "the tone comes through";
        const AudDecSiteInfo *s = AudDecGetSiteInfo(site);
        // The lost packets were concealed and counted, but no run of them was long enough to mute
        // the site.
        EXPECT_GT(s->BadPktCnt, 0u);
        EXPECT_EQ(0u, s->bLongLost);

        // Nothing arrives: 31 lost frames in a row mute the site.
        for (u32 t = 0; t < 90 && s->continuousLostCnt <= 30; t++) {
            Tick();
            dec.Sync();
        }
        EXPECT_EQ(31u, s->continuousLostCnt);
        EXPECT_EQ(1u, s->bLongLost);
        (void)TakeFrames(queue);
        // The frames made before the muting were thrown away just above, so what the queue holds
        // now comes from these five ticks.
        for (u32 t = 0; t < 5; t++) {
            Tick();
        }
        dec.Sync();
        for (const std::vector<i16> &n : TakeFrames(queue)) {
            EXPECT_EQ(0, Peak(n)) << "muted";
        }
        // A good frame ends it (once the jitter buffer has refilled).
        for (u32 k = 0; k < 10; k++) {
            // Sequence and time stamp move on together, far beyond the last packet sent, as after
            // a long pause.
            Rtp r{static_cast<u16>(2000 + k), (2000 + k) * 160};
            // The first 12 bytes are the old header; Build writes a new one with the new sequence
            // number.
            r.payload = std::vector<u8>(sent[k].begin() + 12, sent[k].end());
            SendPacket(site, Build(r));
        }
        // Ends at the first tick after which the mute is gone, and 20 ticks are the limit for
        // that.
        for (u32 t = 0; t < 20 && s->bLongLost != 0; t++) {
            Tick();
            dec.Sync();
        }
        EXPECT_EQ(0u, s->bLongLost);
        EXPECT_EQ(0u, s->continuousLostCnt);
    });
}

TEST_F(DecTaskTest, ReportsEvery125TicksAndNeverForSiteZero)
{
    InEngineProcess([] {
        ASSERT_EQ(0u, AudsInitSysQue());
        EngineTask ao("AUDAO");
        EngineTask mctrl("AUDMCTRL");
        EngineTask swh("AUDSWH");
        DecTask dec;
        AddPlaying(Param(0, kPcma, kRate8k, 8));
        AddPlaying(Param(4, kPcma, kRate8k, 8));
        LogRecorder log;
        // 250 ticks are 2 s, two report periods of 125 ticks.
        for (u32 t = 0; t < 250; t++) {
            Tick();
        }
        dec.Sync();
        // Two sites in two periods make four lines; site 0 is logged although it sends no reports.
        EXPECT_EQ(4u, log.Matching("DS[").size()) << "the conference log at ticks 125 and 250 of each site";
        EXPECT_EQ(4u, log.Matching(" ajbinfo:lostRate[0.00] latelRt[0.00]").size())
            << "with the adaptive jitter buffer's line, zeros without one";
        const std::vector<Got> reports = Of(swh.Drain(), MSG_REPORT_DEC_INFO);
        // Both reports are site 4's.
        ASSERT_EQ(2u, reports.size());
        for (const Got &g : reports) {
            // The low byte of the sub id carries the site, the same number as in the data.
            EXPECT_EQ(4u, g.msg.uwSubMsgID & 0xFF);
            ASSERT_EQ(sizeof(AudDecReportInfo), g.data.size());
            AudDecReportInfo r;
            memcpy(&r, g.data.data(), sizeof(r));
            EXPECT_EQ(4u, r.siteIndex);
            EXPECT_EQ(kPcma, r.protocol);
            EXPECT_EQ(8u, r.ptVal);
            EXPECT_EQ(100u, r.pktLostRate) << "nothing received in the period";
        }
        // Site 0 counts a failed report in each period instead of sending one, and so has no
        // newest report to hand out below.
        EXPECT_EQ(2u, AudDecGetSiteInfo(0)->reportFailed);
        EXPECT_EQ(2u, AudDecGetSiteInfo(4)->reportOk);
        EXPECT_EQ(2u, AudDecGetTaskWord(AUD_DEC_TW_SITES_IN_USE));
        EXPECT_EQ(nullptr, AudDecGetNewestSiteReportStatus(0));
        ASSERT_NE(nullptr, AudDecGetNewestSiteReportStatus(4));
        EXPECT_EQ(4u, AudDecGetNewestSiteReportStatus(4)->siteIndex);
    });
}

// An AAC-LD stream whose step is not the site's frames per packet is told to
// the auto-mixer's encoder; a decoder that finds another rate in the stream
// than the site was made with re-creates the site once, with its settings.
TEST_F(DecTaskTest, AacLdStepNoticeAndDecoderSettingsRemakeTheSite)
{
    InEngineProcess([] {
        // Its decoder answers with 32 kHz while the site below is made for 48 kHz, and this
        // difference is what triggers the remake.
        ASSERT_EQ(DYN_LIB_OK, DynLibraryMgrCreate(AUD_DEC_TEST_AACLD_32K_DIR, "nuvi_test_acm_aacld.so"));
        ASSERT_EQ(0u, AudsInitSysQue());
        EngineTask ao("AUDAO");
        EngineTask mctrl("AUDMCTRL");
        EngineTask ctrl("AUDCTRL");
        EngineTask am("AUDAM");
        DecTask dec;
        LogRecorder log;
        AudDecParam p = Param(1, AUD_E_PROTOCOL_AAC_LD, ACM_RATE_IDX_48K, 96);
        p.aacldWinType = 1;  // 480 samples a frame
        p.subFrameNum = 2;
        p.enablePLC = 0;  // AAC-LD concealment needs the concealment engine
        AddPlaying(p);
        dec.Sync();
        ASSERT_EQ(1u, AudDecGetSiteInfo(1)->InUse);
        // The length is that of one frame; with two frames a packet the expected time stamp step
        // is 2 * 480 = 960.
        ASSERT_EQ(480u, AudDecGetSiteInfo(1)->ulSendFrameLen);
        const std::vector<u8> frame(120, 0x5A);
        // Steps 1920 (twice the site's 960), then 960.
        const u32 stamps[] = {0, 1920, 2880, 3840};
        for (u16 i = 0; i < 4; i++) {
            SendPacket(1, Build(Rtp{static_cast<u16>(i + 1), stamps[i], 96, frame}));
        }
        dec.Sync();
        const std::vector<Got> notices = Of(am.Drain(), MSG_AAC_LD_PKT_INFO);
        ASSERT_EQ(1u, notices.size()) << "only the step that differs, and only while the frame count is a multiple of 100";
        ASSERT_EQ(16u, notices[0].data.size());
        u32 info[4];
        // The four words are the site, the step found, the samples in a frame and the frames in a
        // packet.
        memcpy(info, notices[0].data.data(), sizeof(info));
        EXPECT_EQ(1u, info[0]);
        EXPECT_EQ(1920u, info[1]);
        EXPECT_EQ(480u, info[2]);
        EXPECT_EQ(2u, info[3]);
        // The notice goes out under AUDCTRL's task id, although the decode task sends it.
        EXPECT_EQ(AUD_TASK_AUDCTRL, notices[0].msg.taskId);

        // 30 ticks are 240 ms, enough for several frames to be decoded, and each shows the wrong
        // rate again. The site must still ask for its remake a single time.
        for (u32 t = 0; t < 30; t++) {
            Tick();
        }
        dec.Sync();
        const std::vector<Got> got = ctrl.Drain();
        const std::vector<Got> dels = Of(got, MSG_DEL_DECODER);
        const std::vector<Got> adds = Of(got, MSG_ADD_DECODER);
        ASSERT_EQ(1u, dels.size()) << "the site is made again once";
        EXPECT_EQ(1u, dels[0].msg.sdwParam1);
        ASSERT_EQ(1u, adds.size());
        ASSERT_EQ(256u, adds[0].data.size());
        AudDecParam again;
        memcpy(&again, adds[0].data.data(), sizeof(again));
        EXPECT_EQ(1u, again.siteIndex);
        EXPECT_EQ(static_cast<u32>(AUD_E_PROTOCOL_AAC_LD), again.protocol);
        // The rate is the one setting that changes; the others below must come back as the site
        // was given them.
        EXPECT_EQ(ACM_RATE_IDX_32K, again.sampleRate) << "the decoder's rate";
        EXPECT_EQ(1u, again.chnNum);
        EXPECT_EQ(2u, again.subFrameNum);
        EXPECT_EQ(1u, again.aacldWinType);
        EXPECT_EQ(96u, again.PTVal);
        EXPECT_EQ(0u, again.enablePLC);
        EXPECT_EQ(0.0f, again.packTimeLen) << "what the site does not give stays 0";
        // The site stays as it was, since AUDCTRL is a recorder here, and this mark is what shows
        // that it has already asked.
        EXPECT_EQ(1u, AudDecGetSiteInfo(1)->DecAdapat);
        EXPECT_EQ(1u, log.Matching("DecAdapt: siteIndex[1]").size());
        EXPECT_EQ(1u, log.Matching("Decoder Info: aacldWinType[0x1] decSampleRate[0x3] subFrameNum[2]").size());
    });
}

TEST_F(DecTaskTest, RtpCaptureStopsItselfAfter3000ArrivalsAndReportsPrint)
{
    InEngineProcess([] {
        ASSERT_EQ(0u, AudsInitSysQue());
        EngineTask ao("AUDAO");
        EngineTask mctrl("AUDMCTRL");
        EngineTask swh("AUDSWH");
        DecTask dec;
        AddPlaying(Param(4, kPcma, kRate8k, 8));
        std::vector<u8> zero(sizeof(AudDecRtpCapture), 0);
        // Writing a zeroed table resets the capture. The size has to match exactly, as the call
        // with one byte less shows.
        ASSERT_EQ(0u, AudSetDecRtpInfo(zero.data(), static_cast<u32>(zero.size())));
        EXPECT_EQ(1u, AudSetDecRtpInfo(zero.data(), static_cast<u32>(zero.size() - 1)));
        AudDecSetEnableRtp(1);
        // Five packets more than the table holds, to show that it stops and does not wrap round.
        for (u32 k = 0; k < 3005; k++) {
            SendPacket(4, Build(Rtp{static_cast<u16>(k + 1), k * 160}));
            if (k % 500 == 499) {
                dec.Sync();  // within the task's queue depth
            }
        }
        dec.Sync();
        std::vector<u8> got(sizeof(AudDecRtpCapture));
        ASSERT_EQ(0u, AudGetDecRtpInfo(got.data(), static_cast<u32>(got.size())));
        // cap points into got, so the second read below renews what it shows. got must not be
        // resized while cap is in use.
        const AudDecRtpCapture *cap = reinterpret_cast<const AudDecRtpCapture *>(got.data());
        EXPECT_EQ(3000u, cap->count);
        EXPECT_EQ(1u, cap->seq[0]);
        // The last entry is packet 3000; packets 3001 to 3005 left no trace.
        EXPECT_EQ(3000u, cap->seq[2999]);
        // Switched on again: nothing is recorded until the table is reset.
        AudDecSetEnableRtp(1);
        SendPacket(4, Build(Rtp{9000, 0}));
        dec.Sync();
        ASSERT_EQ(0u, AudGetDecRtpInfo(got.data(), static_cast<u32>(got.size())));
        EXPECT_EQ(3000u, cap->count);
        EXPECT_EQ(3000u, cap->seq[2999]);
        AudDecSetEnableRtp(0);

        // A report is made at the 125th tick; before that there would be nothing to print for site
        // 4.
        for (u32 t = 0; t < 125; t++) {
            Tick();
        }
        dec.Sync();
        AudStrBuff *text = AudStrBuffCreate(4096);
        ASSERT_NE(nullptr, text);
        EXPECT_EQ(0xFFFFFFFFu, AudDecPrintNewestReportInfo(0, text));
        EXPECT_EQ(0u, AudDecPrintNewestReportInfo(4, text));
        // Copied into a string before the buffer is destroyed below.
        const std::string printed = AudStrBufStr(text);
        EXPECT_NE(std::string::npos, printed.find("**** site[4] reported packet net info ****"));
        EXPECT_NE(std::string::npos, printed.find("jittPeriodLostRate"));
        AudStrBuffDestroy(text);
    });
}

// ---- a real far end ----

// ffmpeg's stream through the receive path and the output ticks into the
// site's local-play queue, once as sent and once with two CSRCs.
void RunRoad(const FarEnd &c)
{
    std::string dummy;
    // Both sites are fed from this one recording, so a difference between their outputs can only
    // come from the CSRCs.
    const std::vector<std::vector<u8>> stream = FfmpegStream(c);
    ASSERT_GT(stream.size(), 100u) << c.name;
    InEngineProcess([&] {
        ASSERT_EQ(0u, AudsInitSysQue());
        EngineTask ao("AUDAO");
        EngineTask mctrl("AUDMCTRL");
        EngineTask swh("AUDSWH");
        DecTask dec;
        for (u32 site : {1u, 2u}) {
            const u32 port = AUDS_CODEC_DEC_PORT_BASE + site;
            const AudsCodecStreamInfo info{port, site};
            // The order is that of a site in use: stream known, started and connected to local
            // play, then the decoder added and released.
            CtrlData(MSG_DEC_SITE_STREAM_INFO, &info, sizeof(info), sizeof(info), 1);
            Ctrl(MSG_IN_STREAM_START, port, 1);
            Ctrl(MSG_DEV_STREAM_CONNECT, port, 0);
            AudDecParam p = Param(site, c.protocol, c.rateIndex, c.pt);
            AddPlaying(p);
        }
        dec.Sync();
        ASSERT_EQ(1u, AudDecGetSiteInfo(1)->InUse) << c.name;
        // Indexed by the site number, so element 0 is not used.
        std::vector<i16> out[3];
        const u32 ticks = static_cast<u32>(stream.size()) * 20 / 8;
        size_t next = 0;
        size_t perTick[3] = {0, 0, 0};
        for (u32 t = 0; t < ticks; t++) {
            // Packet k is due at k * 20 ms and tick t stands for t * 8 ms: packet 1 goes out ahead
            // of tick 3, at 24 ms.
            while (next < stream.size() && next * 20 <= t * 8) {
                SendPacket(1, stream[next]);
                SendPacket(2, WithCsrcs(stream[next]));
                next++;
            }
            Tick();
            // The frames are taken out after each tick, so the queue does not fill up and the
            // largest burst of a tick can be seen.
            dec.Sync();
            for (u32 site : {1u, 2u}) {
                const std::vector<std::vector<i16>> nodes = TakeFrames(Q_DEC_OUT01_AO_MATRIX_F + site);
                perTick[site] = std::max(perTick[site], nodes.size());
                for (const std::vector<i16> &n : nodes) {
                    ASSERT_EQ(static_cast<size_t>(AUDS_CODEC_FRAME_SAMPLES), n.size());
                    out[site].insert(out[site].end(), n.begin(), n.end());
                }
            }
        }
        // At least half the ticks must have given a frame, which leaves room for the jitter buffer
        // to fill at the start.
        ASSERT_GT(out[1].size(), static_cast<size_t>(ticks / 2) * AUDS_CODEC_FRAME_SAMPLES) << c.name;
        EXPECT_LE(perTick[1], 3u) << "20 ms frames leave as bursts of at most three 8 ms nodes";
        // Compared sample for sample: the two sites saw the same payloads at the same ticks.
        EXPECT_EQ(out[1], out[2]) << c.name << ": CSRCs change nothing";
        // The steady part: after the start-up silence, before the end.
        const size_t skip = 40 * AUDS_CODEC_FRAME_SAMPLES;
        // Leaves more than one part of 40 frames, 320 ms, after one is cut off at each end.
        ASSERT_GT(out[1].size(), 3 * skip);
        const std::vector<i16> steady(out[1].begin() + static_cast<long>(skip), out[1].end() - static_cast<long>(skip));
        // Zeros make the checks below fail if Measure returns early for want of zero crossings.
        double hz = 0;
        double snr = 0;
        Measure(steady, &hz, &snr);
        EXPECT_NEAR(1000.0, hz, 2.0) << c.name;
        EXPECT_GE(snr, c.minSnr) << c.name;
    });
}


TEST_F(DecTaskTest, FfmpegAlawToneThroughTheDecodeRoad)
{
    // Fails the test instead of skipping it when ffmpeg is absent.
    ASSERT_TRUE(HaveFfmpeg()) << "ffmpeg, the far end, is missing";
    RunRoad(AlawFarEnd());
}

TEST_F(DecTaskTest, FfmpegOpusToneThroughTheDecodeRoad)
{
    ASSERT_TRUE(HaveFfmpeg()) << "ffmpeg, the far end, is missing";
    RunRoad(OpusFarEnd());
}


// ---- the jitter buffer a site takes ----

// Sites of 8, 16, 32 and 48 kHz take the adaptive jitter buffer while its
// switch is on, a pcm site always; an Opus site conceals through the AI
// model when the engine file asks for it, others through their decoder.
TEST_F(DecTaskTest, EachSiteTakesTheJitterBufferItsStreamAllows)
{
    InEngineProcess([] {
        ASSERT_EQ(0u, AudsInitSysQue());
        EngineTask ao("AUDAO");
        EngineTask mctrl("AUDMCTRL");
        DecTask dec;
        // In the last two rows the switch is off: the A-law site goes to the fixed buffer, the pcm
        // site keeps the adaptive one.
        const struct {
            const char *name;
            u32 protocol, rate, pt;
            u32 ajbSwitch;
            u8 aiplc;
            u32 enableAjb;
            u32 plcType;
        } rows[] = {
            {"A-law 8 kHz", kPcma, kRate8k, 8, 1, 0, 1, JVQ_JB_PLC_DECODER},
            {"G.722 16 kHz", kG722, kRate16k, 9, 1, 0, 1, JVQ_JB_PLC_DECODER},
            {"Opus 48 kHz", 17, 5, 97, 1, 0, 1, JVQ_JB_PLC_DECODER},
            {"Opus 48 kHz, AI concealment", 17, 5, 97, 1, 1, 1, JVQ_JB_PLC_AI},
            {"A-law, switch off", kPcma, kRate8k, 8, 0, 0, 0, 0},
            {"pcm 48 kHz, switch off", 18, 5, 116, 0, 0, 1, JVQ_JB_PLC_DECODER},
        };
        u32 site = 1;
        for (const auto &r : rows) {
            SCOPED_TRACE(r.name);
            // Both settings are read when a site is created, so they are set before the site is
            // added.
            AudDecSetAjbSwitch(r.ajbSwitch);
            AudmGetSysXmlInfo()->netAdapt.aiplc = r.aiplc;
            AddPlaying(Param(site, r.protocol, r.rate, r.pt));
            dec.Sync();
            const AudDecSiteInfo *s = AudDecGetSiteInfo(site);
            ASSERT_EQ(1u, s->InUse);
            EXPECT_EQ(r.enableAjb, s->enableAjb);
            // A site has one of the two buffers, never both: these two lines check the handles
            // against the same flag.
            EXPECT_EQ(r.enableAjb != 0, s->acmAjbHandle != nullptr);
            EXPECT_EQ(r.enableAjb == 0, s->jittBuffHandle != nullptr);
            if (r.enableAjb != 0) {
                // 99 is none of the expected types, so a call that wrote nothing would be noticed.
                u32 plc = 99;
                EXPECT_EQ(0, JVQ_JB_GetPlcType(static_cast<JbInstance *>(s->acmAjbHandle), &plc));
                EXPECT_EQ(r.plcType, plc);
                EXPECT_NE(nullptr, s->ajbCreateParam.pvMem);
            }
            Ctrl(MSG_DEL_DECODER, site);
            dec.Sync();
            // The record outlives the site, so s can still be read after the deletion to see that
            // handle and memory are gone.
            EXPECT_EQ(nullptr, s->acmAjbHandle);
            EXPECT_EQ(nullptr, s->ajbCreateParam.pvMem);
            site++;
        }
        // The setting is shared by the whole process, so it is put back after the last row.
        AudmGetSysXmlInfo()->netAdapt.aiplc = 0;
    });
}

// A ZovEVE site that a stream loop switches starts its receiver and its
// adaptive jitter buffer afresh; an 8 kHz site has no ZovEVE parameters, so
// its receiver never starts and it receives without it.
TEST_F(DecTaskTest, StreamLoopRestartsTheReceiverAndTheBuffer)
{
    InEngineProcess([] {
        ASSERT_EQ(0u, AudsInitSysQue());
        EngineTask ao("AUDAO");
        EngineTask mctrl("AUDMCTRL");
        EngineTask ctrl("AUDCTRL");
        DecTask dec;
        LogRecorder log;
        for (u32 site : {3u, 4u}) {
            const AudsCodecStreamInfo dinfo{AUDS_CODEC_DEC_PORT_BASE + site, site};
            CtrlData(MSG_DEC_SITE_STREAM_INFO, &dinfo, sizeof(dinfo), sizeof(dinfo), 1);
        }
        // Opus at 48 kHz, where the ZovEVE receiver can start; the A-law site below runs at 8 kHz,
        // where it cannot.
        AudDecParam zov = Param(3, 17, 5, 97);
        zov.zovEVEEnable = 1;
        AddPlaying(zov);
        AudDecParam narrow = Param(4, kPcma, kRate8k, 8);
        narrow.zovEVEEnable = 1;
        AddPlaying(narrow);
        dec.Sync();
        const AudDecSiteInfo *s = AudDecGetSiteInfo(3);
        ASSERT_NE(nullptr, s->zovEveHandle);
        EXPECT_EQ(0u, AudDecGetSiteInfo(4)->zovEVEEnable);
        EXPECT_EQ(nullptr, AudDecGetSiteInfo(4)->zovEveHandle);
        EXPECT_EQ(1u, log.Matching("ZovEVE Unsurport SampleRate:[8000]").size());
        // Remembered so that the restart can be shown to use the same memory again and not a new
        // block.
        const void *memory = s->zovEveRecvParams.pvMem;
        const AudsCodecStreamInfo einfo{AUDS_CODEC_ENC_PORT_BASE + 1, 1};
        // The call below changes the stream settings from the test's thread and does not pass
        // through the task's queue, so the task is brought to rest first.
        dec.Sync();
        ASSERT_EQ(0u, AudsCodecStreamUpdateConfig(&einfo, AUDS_CODEC_DIRECT_ENCODE, 1));
        // Joins encode stream 1 to the decode stream of site 3; the sub id 1 switches the loop on.
        Ctrl(MSG_STREAM_LOOP, AUDS_CODEC_ENC_PORT_BASE + 1, AUDS_CODEC_DEC_PORT_BASE + 3, 1);
        dec.Sync();
        EXPECT_EQ(1u, s->inLoop);
        EXPECT_EQ(1u, log.Matching("reset zoveve/ajb, for set[1] dec stream loop").size());
        EXPECT_EQ(1u, s->zovEVEEnable) << "the receiver started again";
        EXPECT_EQ(memory, s->zovEveRecvParams.pvMem) << "in the memory it had";
        EXPECT_TRUE(log.Matching("JVQ_ZovEVE_ResetFec3DecodeHandle failed").empty());
        Ctrl(MSG_DEL_DECODER, 3);
        Ctrl(MSG_DEL_DECODER, 4);
        dec.Sync();
        // The deletion frees the receiver's memory, which the loop had kept.
        EXPECT_EQ(nullptr, s->zovEveRecvParams.pvMem);
    });
}

// ---- ZovEVE sites ----

// The far end's ZovEVE sending side: Opus at 48 kHz, 20 ms packets.
u32 FarCodec(u32 channel, ZovEVECodecInfo *info)
{
    (void)channel;
    // The structure is cleared first so that fields not set here are zero.
    memset(info, 0, sizeof(*info));
    snprintf(info->acName, sizeof(info->acName), "opus");
    info->ulSampleFreq = 48000;
    info->ulBitRate = 64000;
    // Counted in samples: 960 at 48 kHz are 20 ms, the packet length ffmpeg was told to use.
    info->ulPacketDuration = 960;
    return 0;
}
// Accepts a codec change and does nothing with it: the media packets were recorded beforehand, so
// a new bit rate could not reach them.
u32 FarSetCodec(u32 channel, ZovEVECodecInfo *info)
{
    (void)channel;
    (void)info;
    return 0;
}
// Cut to 32 bits, so the value wraps round and is good for differences but not as an absolute
// time.
u32 FarNow()
{
    return static_cast<u32>(OsGetSystemTime());
}

// Wraps recorded media packets as a ZovEVE sender would, in redundant audio or in FEC3 according
// to the constructor's flag. The mode is fixed for the life of the object.
class FarZovEve {
public:
    explicit FarZovEve(bool fec3) : mem_(JVQ_ZOVEVE_MEM_BYTES), fec3_(fec3)
    {
        ZovEVEInitParam p{};
        p.uiChannel = 1;
        p.pfGetCodec = FarCodec;
        p.pfSetCodec = FarSetCodec;
        p.pfGetTime = FarNow;
        // The instance works in memory the object owns, so mem_ keeps its size and must outlive
        // every call on z_.
        p.pvMem = mem_.data();
        p.ucFec3 = fec3 ? 1 : 0;
        EXPECT_EQ(0u, JVQ_ZovEVE_Send_Init(&z_, &p));
        i32 params[JVQ_ZOVEVE_PARAM_WORDS] = {0, 64000, 7000, 120000, 960, 960, 0, 10, 950, 50};
        EXPECT_EQ(0u, JVQ_ZovEVE_SetParams(z_, params));
        // The same payload type as redPT in Param; with another one the site would not know the
        // redundant packets.
        EXPECT_EQ(0u, JVQ_ZovEVE_SetRedPt(z_, 127));
        // FEC3 needs an encoder handle of its own, which the destructor deletes again; redundant
        // audio needs no more than its depth.
        if (fec3) {
            EXPECT_EQ(0u, JVQ_ZovEVE_CreateFec3EncodeHandle(z_));
        } else {
            EXPECT_EQ(0u, JVQ_ZovEVE_SetRedDepth(z_, 2, 0));
        }
    }
    ~FarZovEve()
    {
        if (fec3_) {
            (void)JVQ_ZovEVE_DeleteFec3EncodeHandle(z_);
        }
    }
    // The packets one media packet leaves as.
    std::vector<std::vector<u8>> Pack(const std::vector<u8> &media)
    {
        // One media packet can leave as several in FEC3 mode, and a count of zero or less gives an
        // empty list. In redundant audio mode it leaves as exactly one.
        std::vector<std::vector<u8>> out;
        if (fec3_) {
            EXPECT_EQ(0u, JVQ_FEC3_Send_PackRTP(z_, media.data(), static_cast<i32>(media.size())));
            std::vector<Fec3FrPacket> frs(32);
            const i32 n = JVQ_ZovEVE_GetFec3EncodeOutToSend(z_, frs.data(), 32);
            for (i32 k = 0; k < n; k++) {
                out.emplace_back(frs[k].aucData, frs[k].aucData + frs[k].iLength);
            }
            return out;
        }
        // The packet grows in place, so the buffer has the largest size from the start. len goes
        // in as the media size and comes back as the size to send. The media packet must fit in
        // JVQ_ZOVEVE_MAX_PKT.
        std::vector<u8> buf(JVQ_ZOVEVE_MAX_PKT);
        memcpy(buf.data(), media.data(), media.size());
        i32 len = static_cast<i32>(media.size());
        const u32 r = JVQ_ZovEVE_Send_PackRTP(z_, buf.data(), &len, 1);
        EXPECT_TRUE(r == 0 || r == 6) << r;  // 6: the history is still filling
        buf.resize(static_cast<size_t>(len));
        out.push_back(buf);
        return out;
    }

private:
    std::vector<u8> mem_;
    // Set by the constructor. The object must not be copied: both copies would hold this pointer
    // and delete the same FEC3 handle.
    ZovEVEInstance *z_ = nullptr;
    bool fec3_;
};

// An Opus site with ZovEVE: ffmpeg's tone wrapped by a ZovEVE sender in
// redundant audio or FEC3, 10 % lost on the way, played in real time. The
// receiver repairs most of the loss before the adaptive jitter buffer, the
// tone comes out, and APP reports go to the switch task every 25 ticks.
TEST_F(DecTaskTest, ZovEveSitesRepairLossBeforeTheAdaptiveJitterBuffer)
{
    ASSERT_TRUE(HaveFfmpeg()) << "ffmpeg, the far end, is missing";
    // Recorded once, so both modes are judged on the same media packets.
    const std::vector<std::vector<u8>> stream = FfmpegStream(OpusFarEnd());
    ASSERT_GT(stream.size(), 100u);
    for (const bool fec3 : {false, true}) {
        SCOPED_TRACE(fec3 ? "FEC3" : "redundant audio");
        InEngineProcess([&] {
            ASSERT_EQ(0u, AudsInitSysQue());
            EngineTask ao("AUDAO");
            EngineTask mctrl("AUDMCTRL");
            EngineTask swh("AUDSWH");
            EngineTask am("AUDAM");
            DecTask dec;
            LogRecorder log;
            const u32 site = 1;
            const u32 port = AUDS_CODEC_DEC_PORT_BASE + site;
            const AudsCodecStreamInfo info{port, site};
            CtrlData(MSG_DEC_SITE_STREAM_INFO, &info, sizeof(info), sizeof(info), 1);
            Ctrl(MSG_IN_STREAM_START, port, 1);
            Ctrl(MSG_DEV_STREAM_CONNECT, port, 0);
            AudDecParam p = Param(site, 17, 5, 97);
            p.zovEVEEnable = 1;
            // Version 3 selects FEC3 on the receiving side and has to agree with the mode of the
            // sender below.
            p.FecVer = fec3 ? 3 : 0;
            AddPlaying(p);
            dec.Sync();
            const AudDecSiteInfo *s = AudDecGetSiteInfo(site);
            ASSERT_EQ(1u, s->InUse);
            ASSERT_EQ(1u, s->zovEVEEnable);
            ASSERT_NE(nullptr, s->zovEveHandle);
            ASSERT_NE(nullptr, s->acmAjbHandle);
            EXPECT_EQ(fec3 ? 1 : 0, s->zovEveRecvParams.ucFec3);

            FarZovEve far(fec3);
            std::mt19937 rng(fec3 ? 17 : 29);
            u32 wire = 0;
            u32 dropped = 0;
            std::vector<i16> out;
            size_t next = 0;
            const u32 ticks = static_cast<u32>(stream.size()) * 20 / 8;
            const auto start = std::chrono::steady_clock::now();
            for (u32 t = 0; t < ticks; t++) {
                // Sender and receiver measure time themselves, so this run has to keep real time.
                // Each tick waits for a moment counted from the start, so a late tick does not
                // push back the ones after it.
                std::this_thread::sleep_until(start + std::chrono::milliseconds(8 * t));
                while (next < stream.size() && next * 20 <= t * 8) {
                    for (const std::vector<u8> &pkt : far.Pack(stream[next])) {
                        wire++;
                        // The loss is drawn for each packet on the wire, after the wrapping, so
                        // repair packets are lost as well as media.
                        if (rng() % 10 == 0) {
                            dropped++;
                            continue;
                        }
                        SendPacket(site, pkt);
                    }
                    next++;
                }
                Tick();
                dec.Sync();
                for (const std::vector<i16> &n : TakeFrames(Q_DEC_OUT01_AO_MATRIX_F + site)) {
                    out.insert(out.end(), n.begin(), n.end());
                }
            }
            ASSERT_GT(dropped, 0u);
            // Holds for repair packets too: none that arrived was turned away by the receive
            // checks.
            EXPECT_EQ(wire - dropped, s->rcvRtpPktCnt) << "every packet that arrived went to the receiver";
            // Lost media the receiver could not rebuild is concealed by the
            // decoder: fewer frames than were lost on the wire.
            EXPECT_LT(s->BadPktCnt, dropped) << "repaired " << s->GoodPktCnt << " lost " << s->BadPktCnt;
            // At least 80 percent of the recorded packets must have been decoded as good frames.
            EXPECT_GT(s->GoodPktCnt, stream.size() * 8 / 10);
            ZovEVEDecStatus status{};
            ASSERT_EQ(0u, JVQ_ZovEVE_GetDecStatus(static_cast<ZovEVEInstance *>(s->zovEveHandle),
                                                  reinterpret_cast<u32 *>(&status)));
            EXPECT_GT(status.uiGapLoss, 0u) << "the receiver measured the loss";
            // This counter belongs to redundant audio, so it is not asked for in FEC3 mode.
            if (!fec3) {
                EXPECT_GT(status.uiRedToBuffer, 0u) << "redundant blocks filled gaps";
            }
            // The tone in every 100 ms after the first half second, but for
            // a few windows where a burst was beyond repair (or the test's
            // pacing slipped on a loaded machine); unrepaired, a tenth of
            // the packets lost would leave most windows broken.
            const size_t window = 4800;
            u32 windows = 0;
            u32 off = 0;
            // Starts at 5 * 100 ms, after the first half second; an incomplete window at the end
            // is left out.
            for (size_t at = 5 * window; at + window <= out.size(); at += window) {
                const std::vector<i16> w(out.begin() + static_cast<long>(at),
                                         out.begin() + static_cast<long>(at + window));
                u32 crossings = 0;
                for (size_t k = 1; k < w.size(); k++) {
                    // Counts sign changes in both directions, so a 1 kHz tone gives two per cycle
                    // and 200 in 100 ms.
                    crossings += ((w[k - 1] < 0) != (w[k] < 0)) ? 1u : 0u;
                }
                windows++;
                // Crossings times 5 is the frequency: 200 give 1000 Hz. Three too many or too few
                // are 15 Hz and still pass, four do not. The peak check catches windows that are
                // nearly silent.
                off += (fabs(crossings * 5.0 - 1000.0) > 15.0 || Peak(w) < 2000) ? 1u : 0u;
            }
            // The 3 s give about 30 windows, of which the first five are skipped.
            EXPECT_GT(windows, 20u);
            EXPECT_LE(off, 4u) << "of " << windows << " windows";
            // APP feedback: MSG_RTCP_STREAM {site, length, report} from the
            // auto-mixer's task id, as the switch takes the encode side's.
            u32 reports = 0;
            for (const Got &g : Of(swh.Drain(), AUDM_MSG_RTCP_STREAM)) {
                EXPECT_EQ(AUD_TASK_AUDAM, g.msg.taskId);
                // 8 bytes of head and at least 12 of report, the size of an RTCP APP packet
                // without data.
                ASSERT_GE(g.data.size(), 8u + 12u);
                u32 head[2];
                memcpy(head, g.data.data(), sizeof(head));
                EXPECT_EQ(site, head[0]);
                ASSERT_LE(8u + head[1], g.data.size());
                const u8 *rtcp = reinterpret_cast<const u8 *>(g.data.data()) + 8;
                EXPECT_EQ(2, rtcp[0] >> 6) << "RTCP version 2";
                EXPECT_EQ(JVQ_ZOVEVE_RTCP_APP, rtcp[1]);
                // RTCP gives its length in 32-bit words less one: a packet of 12 bytes says 2, and
                // 4 * (2 + 1) = 12.
                EXPECT_EQ(head[1], 4u * ((static_cast<u32>(rtcp[2]) << 8 | rtcp[3]) + 1u)) << "the length word";
                reports++;
            }
            EXPECT_GT(reports, 0u);
            // What the site counted as sent has all reached the switch.
            EXPECT_EQ(reports, s->rtcpSendCnt);
            // The conference log carries the receiver's figures.
            const std::vector<audmsgtest::Line> lines = log.Matching("DS[1, 250]");
            ASSERT_EQ(1u, lines.size());
            // The line is that of tick 250, by which time the receiver must have counted packets.
            EXPECT_EQ(std::string::npos, lines[0].text.find("rCnt[0]")) << lines[0].text;
            Ctrl(MSG_DEL_DECODER, site);
            dec.Sync();
            EXPECT_EQ(0u, s->InUse);
            EXPECT_EQ(nullptr, s->zovEveHandle);
        });
    }
}
}  // namespace
