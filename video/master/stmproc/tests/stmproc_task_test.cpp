// The three stream-processing tasks booted with the engine on a thread and
// spoken to by messages, with recording fakes for VCODEC, VCTL and the
// local-stream task VLCM.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "h263_pack.h"
#include "h263_processor.h"
#include "jvqv_mem_pool.h"
#include "jvqv_trace.h"
#include "jvqv_stmproc.h"
#include "nuvi_testing_services.h"
#include "rtp_test_ports.h"
#include "stmproc_booted.h"
#include "stmproc_test_support.h"

namespace {

using sptest::Booted;
using sptest::Bytes;
using sptest::Got;
using sptest::Of;
using sptest::WaitCount;

TEST(StmProcTaskTest, CreatedChannelsReachTheCodecWithFramesForTheIntervalAndOwnSsrcs)
{
    nuvi::testing::ExpectChildPasses([] {
    Booted e;
    for (u32 enc : {3u, 4u}) {
        tagJVQV_STMPROC_ENC_CONFIG_S c = e.Config(enc);
        ASSERT_EQ(0u, e.Send(TASKIDX_VCODEC, TASKIDX_VSPC, MSG_APP_STMPROC_M3_CREATE_ENC, &c, sizeof(c), 1));
    }
    ASSERT_TRUE(WaitCount("VCODEC", MSG_APP_STMPROC_M3_CREATE_ENC, 2));
    const Got create = Of("VCODEC", MSG_APP_STMPROC_M3_CREATE_ENC)[0];
    EXPECT_EQ(3, create.head.usSubMsgID);
    ASSERT_EQ(sizeof(tagJVQV_STMPROC_ENC_CONFIG_S), create.payload.size());
    tagJVQV_STMPROC_ENC_CONFIG_S seen{};
    std::memcpy(&seen, create.payload.data(), sizeof(seen));
    EXPECT_EQ(60u, seen.udwIFrameInterval);  // 2000 ms at 30 fps
    // Two channels, distinct non-zero SSRCs.
    const JVQV_STMPROC_SEND_CHN_S *a = JVQVStmProcGetOneSendChnMgnt(3), *b = JVQVStmProcGetOneSendChnMgnt(4);
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    EXPECT_NE(0u, a->udwSsrc);
    EXPECT_NE(a->udwSsrc, b->udwSsrc);

    // A create that replaces channel 3 starts afresh, though the byte where a delete
    // payload keeps its sequence (inside udwEnableTrans8x8Mode here) is set.
    tagJVQV_STMPROC_ENC_CONFIG_S again = e.Config(3);
    again.udwEnableTrans8x8Mode = 1;
    ASSERT_EQ(0u, e.Send(TASKIDX_VCODEC, TASKIDX_VSPC, MSG_APP_STMPROC_M3_CREATE_ENC, &again, sizeof(again), 1));
    ASSERT_TRUE(WaitCount("VCODEC", MSG_APP_STMPROC_M3_CREATE_ENC, 3));
    ASSERT_TRUE(WaitCount("VCODEC", MSG_APP_STMPROC_M3_DELETE_ENC, 1));
    const JVQV_STMPROC_SEND_CHN_S *renewed = JVQVStmProcGetOneSendChnMgnt(3);
    ASSERT_NE(nullptr, renewed);
    EXPECT_EQ(0u, renewed->udwOldSeqNo);
    EXPECT_NE(0u, renewed->udwSsrc);
    EXPECT_NE(b->udwSsrc, renewed->udwSsrc);

    });
}

TEST(StmProcTaskTest, BitRateReportsTheRateLessPacketOverheadAndAThirteenthCreateFails)
{
    nuvi::testing::ExpectChildPasses([] {
    Booted e;
    tagJVQV_STMPROC_ENC_CONFIG_S c = e.Config(1);
    c.udwMaxSliceSize = 500;
    ASSERT_EQ(0u, e.Send(TASKIDX_VCODEC, TASKIDX_VSPC, MSG_APP_STMPROC_M3_CREATE_ENC, &c, sizeof(c), 1));
    tagJVQV_STMPROC_ENC_PARAM_S p{};
    p.udwEncNo = 1;
    p.udwBitRate = 512000;
    ASSERT_EQ(0u, e.Send(TASKIDX_VCTL, TASKIDX_VSPC, MSG_APP_STMPROC_M3_SET_ENC_BAND_RATE, &p, sizeof(p), 1));
    // The create reported 2000000 less the headers of 500-byte packets; the bit rate follows.
    ASSERT_TRUE(WaitCount("VCTL", VID_SUB_UPDATE_ENC_PARAMS, 2));
    u32 words[4];
    for (const auto &[i, want] : {std::pair<size_t, u32>{0, 1800000}, {1, 460800}}) {
        const Got up = Of("VCTL", VID_SUB_UPDATE_ENC_PARAMS)[i];
        ASSERT_EQ(16u, up.payload.size());
        std::memcpy(words, up.payload.data(), sizeof(words));
        EXPECT_EQ(1u, words[0]);
        EXPECT_EQ(want, words[3]);
    }
    ASSERT_TRUE(WaitCount("VCODEC", MSG_STMPROC_M3_SET_SEC_ENC_PARAMS, 2));

    for (u32 enc = 2; enc <= 13; ++enc) {
        tagJVQV_STMPROC_ENC_CONFIG_S more = e.Config(enc);
        more.udwIFrameInterval = 1999;
        ASSERT_EQ(0u, e.Send(TASKIDX_VCODEC, TASKIDX_VSPC, MSG_APP_STMPROC_M3_CREATE_ENC, &more, sizeof(more), 1));
    }
    ASSERT_TRUE(WaitCount("VCODEC", MSG_APP_STMPROC_M3_CREATE_ENC, 12));
    // The 13th found no record; nothing more went to the codec.
    // A forward to the codec behind them: VSPC has taken every create before it.
    ASSERT_EQ(0u, e.Send(TASKIDX_VCTL, TASKIDX_VSPC, MSG_APP_STMPROC_CREATE_WP_DEC, nullptr, 0, JVQV_STMPROC_BUF_NONE));
    ASSERT_TRUE(WaitCount("VCODEC", MSG_APP_STMPROC_CREATE_WP_DEC, 1));
    EXPECT_EQ(12u, Of("VCODEC", MSG_APP_STMPROC_M3_CREATE_ENC).size());
    EXPECT_EQ(nullptr, JVQVStmProcGetOneSendChnMgnt(13));
    tagJVQV_STMPROC_ENC_CONFIG_S last{};
    std::memcpy(&last, Of("VCODEC", MSG_APP_STMPROC_M3_CREATE_ENC).back().payload.data(), sizeof(last));
    EXPECT_EQ(30u, last.udwIFrameInterval);  // 1999 ms
    });
}

// Message buffers of the size class of len the engine memory pool has
// handed out and not had back.
u32 BuffersOut(u32 len)
{
    MemItem *item = MemPool::GetInstance().Item(len);
    u32 blocks = 0, cached = 0;
    if (item != nullptr) {
        item->Counts(&blocks, &cached);
    }
    return blocks - cached;
}

// Message buffers come from the engine memory pool: an unknown id's payload
// goes back to it, and a refused send keeps none.
TEST(StmProcTaskTest, AnUnknownIdsPayloadGoesBackAtVspcAndVsps)
{
    nuvi::testing::ExpectChildPasses([] {
    Booted e;
    const u8 junk[32] = {1};
    const u32 before = BuffersOut(sizeof(junk));
    ASSERT_EQ(0u, e.Send(TASKIDX_VCODEC, TASKIDX_VSPC, 0x6099, junk, sizeof(junk), JVQV_BUFFER_MSG));
    ASSERT_EQ(0u, e.Send(TASKIDX_VCODEC, TASKIDX_VSPS, 0x6099, junk, sizeof(junk), JVQV_BUFFER_MSG));
    EXPECT_TRUE(nuvi::testing::WaitFor([&] { return BuffersOut(sizeof(junk)) == before; }))
        << BuffersOut(sizeof(junk)) - before << " payloads kept";
    // A receiver CPU above 6 is refused, its payload not kept.
    JVQV_STMPROC_MSG_S m{};
    m.udwBufId = JVQV_BUFFER_MSG;
    EXPECT_EQ(1u, JVQVStmProcAdaptSendMsg(&m, 7, junk, sizeof(junk)));
    EXPECT_EQ(before, BuffersOut(sizeof(junk)));
    });
}

// A create whose FEC set-up fails (an EC mode above 5) leaves its payload
// to the dispatcher, which hands it back: many failures in a row keep no
// message buffer (a kept one would stay out of the engine memory pool, which
// message buffers come from), and the next create works.
TEST(StmProcTaskTest, CreatesWhoseFecSetUpFailsHandTheirBufferBackEveryTime)
{
    nuvi::testing::ExpectChildPasses([] {
    Booted e;
    const u32 len = sizeof(tagJVQV_STMPROC_ENC_CONFIG_S);
    const u32 failures = 2 * MemItem::kCacheMax + 1;
    tagJVQV_STMPROC_ENC_CONFIG_S bad = e.Config(1);
    bad.udwSecCap = 6;
    u32 out = 0;
    for (u32 i = 0; i < failures; ++i) {
        ASSERT_EQ(0u, e.Send(TASKIDX_VCODEC, TASKIDX_VSPC, MSG_APP_STMPROC_M3_CREATE_ENC, &bad, sizeof(bad),
                             JVQV_BUFFER_MSG));
        ASSERT_TRUE(WaitCount("VCODEC", MSG_APP_STMPROC_M3_CREATE_ENC, i + 1));
        ASSERT_TRUE(e.SyncVspc());
        if (i == 0) {
            // What stays out after one failure: the buffers the fake tasks hold.
            ASSERT_TRUE(nuvi::testing::WaitFor([&] { return BuffersOut(len) <= 1; }));
            out = BuffersOut(len);
        }
    }
    EXPECT_TRUE(nuvi::testing::WaitFor([&] { return BuffersOut(len) <= out; }))
        << BuffersOut(len) << " buffers out after " << failures << " failed creates";
    tagJVQV_STMPROC_ENC_CONFIG_S good = e.Config(1);
    good.udwSecCap = 0;
    ASSERT_EQ(0u, e.Send(TASKIDX_VCODEC, TASKIDX_VSPC, MSG_APP_STMPROC_M3_CREATE_ENC, &good, sizeof(good),
                         JVQV_BUFFER_MSG));
    ASSERT_TRUE(WaitCount("VCODEC", MSG_APP_STMPROC_M3_CREATE_ENC, failures + 1));
    ASSERT_TRUE(e.SyncVspc());
    const JVQV_STMPROC_SEND_CHN_S *chn = JVQVStmProcGetOneSendChnMgnt(1);
    ASSERT_NE(nullptr, chn);
    EXPECT_EQ(0u, chn->stEncConfig.udwSecCap);
    EXPECT_TRUE(nuvi::testing::WaitFor([&] { return BuffersOut(len) <= out; }));
    });
}

}  // namespace

namespace {

using sptest::EncFrame;

u32 Be32(const Bytes &p, size_t at)
{
    return static_cast<u32>(p[at]) << 24 | static_cast<u32>(p[at + 1]) << 16 | static_cast<u32>(p[at + 2]) << 8 | p[at + 3];
}

TEST(StmProcTaskTest, EncodedFramesAtVspsReachVlcmAsPacketsWithTheirTrailer)
{
    nuvi::testing::ExpectChildPasses([] {
    Booted e;
    tagJVQV_STMPROC_ENC_CONFIG_S c = e.Config(2);
    ASSERT_EQ(0u, e.Send(TASKIDX_VCODEC, TASKIDX_VSPC, MSG_APP_STMPROC_M3_CREATE_ENC, &c, sizeof(c), 1));
    ASSERT_TRUE(WaitCount("VCODEC", MSG_APP_STMPROC_M3_CREATE_ENC, 1));
    const JVQV_STMPROC_SEND_CHN_S *chn = JVQVStmProcGetOneSendChnMgnt(2);
    ASSERT_NE(nullptr, chn);

    const Bytes sps = sptest::Nal(12, 0x67), pps = sptest::Nal(5, 0x68), idr = sptest::Nal(3000, 0x65),
                p1 = sptest::Nal(700, 0x41), p2 = sptest::Nal(600, 0x41);
    const Bytes frames[] = {EncFrame(2, 0, {sps, pps, idr}), EncFrame(2, 3000, {p1}), EncFrame(2, 6000, {p2})};
    for (const Bytes &f : frames) {
        ASSERT_EQ(0u, e.Send(TASKIDX_VCODEC, TASKIDX_VSPS, JVQV_STMPROC_MSG_ENC_RAW, f.data(),
                             static_cast<u32>(f.size()), JVQV_STMPROC_BUF_ENC_FRAME));
    }
    // The parameter sets, the IDR's three FU-A pieces and the first P frame.
    ASSERT_TRUE(WaitCount("VLCM", JVQV_STMPROC_MSG_SEND_RTP, 6));
    const std::vector<Got> got = Of("VLCM", JVQV_STMPROC_MSG_SEND_RTP);
    std::vector<Bytes> rtp;
    for (const Got &g : got) {
        EXPECT_EQ(static_cast<u32>(TASKIDX_VSPS), g.head.ulSenderPid);
        ASSERT_GT(g.payload.size(), 12u + JVQV_STMPROC_TRAILER_LEN);
        u32 trailer[3];
        std::memcpy(trailer, g.payload.data() + g.payload.size() - JVQV_STMPROC_TRAILER_LEN, sizeof(trailer));
        EXPECT_EQ(2u, trailer[0]);
        EXPECT_EQ(0u, trailer[1]);
        EXPECT_EQ(JVQV_STMPROC_TRAILER_END, trailer[2]);
        rtp.emplace_back(g.payload.begin(), g.payload.end() - JVQV_STMPROC_TRAILER_LEN);
    }
    for (size_t i = 0; i < rtp.size(); ++i) {
        EXPECT_EQ(96, rtp[i][1] & 0x7F);
        EXPECT_EQ(chn->udwSsrc, Be32(rtp[i], 8));
        if (i > 0) {
            EXPECT_EQ(static_cast<u16>((rtp[i - 1][2] << 8 | rtp[i - 1][3]) + 1), static_cast<u16>(rtp[i][2] << 8 | rtp[i][3]));
        }
    }
    // The units rebuilt from single, STAP-A and FU-A packets, with the stamp of each;
    // every packet of an access unit carries its stamp, only the last the marker.
    std::vector<Bytes> units;
    std::vector<u32> stamps;
    Bytes fu;
    for (size_t i = 0; i < rtp.size(); ++i) {
        const Bytes &pk = rtp[i];
        const u32 ts = Be32(pk, 4);
        const bool last = i + 1 == rtp.size() || Be32(rtp[i + 1], 4) != ts;
        if (i + 1 < rtp.size()) {  // the last one seen may not be its unit's end
            EXPECT_EQ(last, (pk[1] & 0x80) != 0) << "packet " << i;
        }
        const u8 type = pk[12] & 0x1F;
        if (type == 24) {
            for (size_t at = 13; at + 2 <= pk.size();) {
                const size_t n = static_cast<size_t>(pk[at] << 8 | pk[at + 1]);
                units.emplace_back(pk.begin() + static_cast<long>(at + 2), pk.begin() + static_cast<long>(at + 2 + n));
                stamps.push_back(ts);
                at += 2 + n;
            }
        } else if (type == 28) {
            if ((pk[13] & 0x80) != 0) {
                fu = {static_cast<u8>((pk[12] & 0xE0) | (pk[13] & 0x1F))};
            }
            fu.insert(fu.end(), pk.begin() + 14, pk.end());
            if ((pk[13] & 0x40) != 0) {
                units.push_back(fu);
                stamps.push_back(ts);
            }
        } else {
            units.emplace_back(pk.begin() + 12, pk.end());
            stamps.push_back(ts);
        }
    }
    const std::vector<Bytes> sent = {sps, pps, idr, p1};
    ASSERT_GE(units.size(), sent.size());
    units.resize(sent.size());
    EXPECT_EQ(sent, units);
    EXPECT_EQ(stamps[0], stamps[2]);
    EXPECT_NE(stamps[2], stamps[3]);
    });
}

// The encoder's state reports at VSPC (the plain and the zir encoder's) read
// the send channel's byte count, which VSPS's packer keeps, while frames are
// being packed on VSPS: each report carries a count that the frames before
// it made (whole frames of one size), the last one all of them. Under the
// race checker a report read outside the send channels' lock is a race
// with the packer.
TEST(StmProcTaskTest, StateReportsReadTheByteCountOfFramesPackedMeanwhile)
{
    const struct {
        const char *name;
        u16 id;
        u32 stmType;
        u32 words;
        u32 bytesAt;  // the word the byte count starts at
    } cases[] = {
        {"encoder", VID_SUB_REPORT_ENC_STATE, 0, JVQV_STMPROC_ENC_STATUS_WORDS, 24},
        {"zir encoder", VID_SUB_REPORT_ZIR_ENC_STATE, 2, JVQV_STMPROC_ZIR_STATUS_WORDS, 10},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        nuvi::testing::ExpectChildPasses([&c] {
        Booted e;
        tagJVQV_STMPROC_ENC_CONFIG_S config = e.Config(2);
        config.udwStmType = c.stmType;
        ASSERT_EQ(0u, e.Send(TASKIDX_VCODEC, TASKIDX_VSPC, MSG_APP_STMPROC_M3_CREATE_ENC, &config, sizeof(config), 1));
        ASSERT_TRUE(WaitCount("VCODEC", MSG_APP_STMPROC_M3_CREATE_ENC, 1));
        const Bytes frame = EncFrame(2, 0, {sptest::Nal(200, 0x41)});
        const u64 frameBytes = frame.size() - sizeof(JVQV_STMPROC_ENC_RAW_STM_S);
        std::vector<u32> report(c.words, 0);
        report[0] = 2;
        const u32 reportLen = static_cast<u32>(report.size() * sizeof(u32));
        constexpr u32 kRounds = 40;
        constexpr u32 kPerRound = 8;
        for (u32 round = 0; round < kRounds; ++round) {
            // Frames and reports go out from two threads at once, so that the
            // two tasks take them side by side.
            std::thread frames([&] {
                for (u32 i = 0; i < kPerRound; ++i) {
                    EXPECT_EQ(0u, e.Send(TASKIDX_VCODEC, TASKIDX_VSPS, JVQV_STMPROC_MSG_ENC_RAW, frame.data(),
                                         static_cast<u32>(frame.size()), JVQV_STMPROC_BUF_ENC_FRAME));
                }
            });
            for (u32 i = 0; i < kPerRound; ++i) {
                EXPECT_EQ(0u, e.Send(TASKIDX_VCODEC, TASKIDX_VSPC, c.id, report.data(), reportLen, 1));
            }
            frames.join();
            ASSERT_TRUE(WaitCount("VCTL", c.id, (round + 1) * kPerRound));
            ASSERT_TRUE(WaitCount("VLCM", JVQV_STMPROC_MSG_SEND_RTP, (round + 1) * kPerRound));
        }
        // Every frame is packed now: one more report carries all of them.
        ASSERT_EQ(0u, e.Send(TASKIDX_VCODEC, TASKIDX_VSPC, c.id, report.data(), reportLen, 1));
        ASSERT_TRUE(WaitCount("VCTL", c.id, kRounds * kPerRound + 1));
        u64 before = 0;
        for (const Got &g : Of("VCTL", c.id)) {
            ASSERT_EQ(reportLen, g.payload.size());
            u64 bytes = 0;
            std::memcpy(&bytes, g.payload.data() + c.bytesAt * sizeof(u32), sizeof(bytes));
            ASSERT_EQ(0u, bytes % frameBytes) << bytes;
            ASSERT_GE(bytes, before);
            before = bytes;
        }
        EXPECT_EQ(u64{kRounds} * kPerRound * frameBytes, before);
        });
    }
}

// An H.263 record: the codec's head with the picture behind it.
Bytes H263Record(u32 encNo, u32 ts, const Bytes &picture)
{
    Bytes rec(JVQV_STMPROC_H263_DATA_AT, 0);
    JVQV_STMPROC_H263_RAW_STM_S *head = reinterpret_cast<JVQV_STMPROC_H263_RAW_STM_S *>(rec.data());
    head->udwEncNo = encNo;
    head->udwTimeStamp = ts;
    head->udwDataLen = static_cast<u32>(picture.size());
    head->udwFrameStart = 1;
    head->udwFrameEnd = 1;
    rec.insert(rec.end(), picture.begin(), picture.end());
    return rec;
}

// The record's groups: the picture's GOBs with their end bits; a GOB longer
// than 1000 bytes is cut into groups of whole bytes, as an encoder's slices
// keep within a packet.
void GroupsOf(const Bytes &pic, JVQV_STMPROC_H263_RAW_STM_S *rec)
{
    constexpr u32 kGroupMax = 1000;
    H263StreamProcessor w;
    ASSERT_EQ(0u, w.InitH263Params());
    ASSERT_EQ(0u, w.CheckEncInfo(pic.data(), static_cast<u32>(pic.size())));
    const u32 n = w.m_countOfGobs;
    u32 prevBytes = 0;
    u32 k = 0;
    for (u32 g = 0; g < n; ++g) {
        const u32 end = g + 1 < n ? 8u * w.GetGobbufferArr()[g + 1] + w.GetGobBufStartBitArr()[g + 1]
                                  : 8u * static_cast<u32>(pic.size());
        while ((end + 7) / 8 - prevBytes > kGroupMax) {
            ASSERT_LT(k, 2048u);
            prevBytes += kGroupMax;
            rec->astGroup[k++] = {8u * prevBytes, {}, kGroupMax};
        }
        ASSERT_LT(k, 2048u);
        rec->astGroup[k++] = {end, {}, (end + 7) / 8 - prevBytes};
        prevBytes = (end + 7) / 8;
    }
    rec->GroupNumber = k;
}

// The packets as a capture file of IPv4/UDP datagrams to port.
void WritePcap(const std::string &file, const std::vector<Bytes> &packets, u16 port)
{
    Bytes out;
    auto le32 = [&out](u32 v) {
        for (int i = 0; i < 4; ++i) {
            out.push_back(static_cast<u8>(v >> (8 * i)));
        }
    };
    le32(0xa1b2c3d4);
    out.insert(out.end(), {2, 0, 4, 0});  // version 2.4
    le32(0);
    le32(0);
    le32(65535);
    le32(101);  // raw IP
    u32 n = 0;
    for (const Bytes &p : packets) {
        const u32 len = static_cast<u32>(p.size()) + 28;
        le32(n / 1000);
        le32(n % 1000 * 1000);
        ++n;
        le32(len);
        le32(len);
        u8 ip[20] = {0x45, 0, static_cast<u8>(len >> 8), static_cast<u8>(len), 0, 0, 0x40, 0, 64, 17, 0, 0,
                     127, 0, 0, 1, 127, 0, 0, 1};
        u32 sum = 0;
        for (int i = 0; i < 20; i += 2) {
            sum += static_cast<u32>(ip[i] << 8 | ip[i + 1]);
        }
        sum = (sum & 0xFFFF) + (sum >> 16);
        sum = ~((sum & 0xFFFF) + (sum >> 16)) & 0xFFFF;
        ip[10] = static_cast<u8>(sum >> 8);
        ip[11] = static_cast<u8>(sum);
        out.insert(out.end(), ip, ip + 20);
        const u32 udpLen = len - 20;
        out.insert(out.end(), {0x9c, 0x40, static_cast<u8>(port >> 8), static_cast<u8>(port),
                               static_cast<u8>(udpLen >> 8), static_cast<u8>(udpLen), 0, 0});
        out.insert(out.end(), p.begin(), p.end());
    }
    nuvi::testing::WriteFile(file, std::string(out.begin(), out.end()));
}

struct H263Run {
    u32 mode;  // 0: RFC 2190, 1: H.263+ from the record's groups
    u32 width, height;
    u32 cisco;  // mode 0's cutting variant
};

// An H.263 channel: its packets decode in ffmpeg as the clip, and tshark finds none malformed.
void H263ChannelDecodesAsTheClip(const H263Run &run)
{
    const u32 mode = run.mode;
    g_JvqvStmH263TermType = run.cisco;
    Booted e;
    const std::string clip = e.tmp.file("clip.h263");
    const std::string src = "testsrc2=size=" + std::to_string(run.width) + "x" + std::to_string(run.height) + ":rate=30";
    ASSERT_EQ(0, sptest::Run({"ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-f", "lavfi", "-i", src, "-t", "2",
                              "-c:v", "h263", "-b:v", "2M", "-ps", "600", "-f", "h263", clip}));
    const std::string d = nuvi::testing::ReadFile(clip);
    std::vector<size_t> starts;
    for (size_t i = 0; i + 2 < d.size(); ++i) {
        if (d[i] == 0 && d[i + 1] == 0 && (static_cast<u8>(d[i + 2]) & 0xFC) == 0x80) {
            starts.push_back(i);
        }
    }
    starts.push_back(d.size());
    ASSERT_EQ(61u, starts.size());

    tagJVQV_STMPROC_ENC_CONFIG_S c = e.Config(5);
    c.udwEncProto = 1;
    c.udwRTPPacketMode = mode;
    c.udwImgWidth = run.width;
    c.udwImgHeight = run.height;
    ASSERT_EQ(0u, e.Send(TASKIDX_VCODEC, TASKIDX_VSPC, MSG_APP_STMPROC_M3_CREATE_ENC, &c, sizeof(c), 1));
    ASSERT_TRUE(WaitCount("VCODEC", MSG_APP_STMPROC_M3_CREATE_ENC, 1));
    const JVQV_STMPROC_SEND_CHN_S *chn = JVQVStmProcGetOneSendChnMgnt(5);
    ASSERT_NE(nullptr, chn);
    ASSERT_NE(nullptr, chn->pH263PackHandle);
    EXPECT_NE(0u, chn->udwSsrc);
    auto markers = [] {
        size_t n = 0;
        for (const Got &g : Of("VLCM", JVQV_STMPROC_MSG_SEND_RTP)) {
            n += g.payload.size() > 1 && (g.payload[1] & 0x80) != 0 ? 1 : 0;
        }
        return n;
    };
    for (size_t i = 0; i + 1 < starts.size(); ++i) {
        const Bytes pic(d.begin() + static_cast<long>(starts[i]), d.begin() + static_cast<long>(starts[i + 1]));
        Bytes rec = H263Record(5, static_cast<u32>(i * 3000), pic);
        if (mode == 1) {
            GroupsOf(pic, reinterpret_cast<JVQV_STMPROC_H263_RAW_STM_S *>(rec.data()));
        }
        ASSERT_EQ(0u, e.Send(TASKIDX_VCODEC, TASKIDX_VSPS, JVQV_STMPROC_MSG_ENC_RAW, rec.data(),
                             static_cast<u32>(rec.size()), JVQV_STMPROC_BUF_ENC_FRAME));
        // One picture at a time, as the encoder hands them over; 60 pass through the 16 frame
        // buffers of the heap only when each went back.
        ASSERT_TRUE(nuvi::testing::WaitFor([&] { return markers() == i + 1; })) << "picture " << i;
    }
    const std::vector<Got> got = Of("VLCM", JVQV_STMPROC_MSG_SEND_RTP);
    if (mode == 1) {
        // A group above the 1500-byte staging limit is left out and the frame goes on.
        Bytes rec = H263Record(5, 61 * 3000, Bytes(1700, 0x5A));
        auto *head = reinterpret_cast<JVQV_STMPROC_H263_RAW_STM_S *>(rec.data());
        head->GroupNumber = 2;
        head->astGroup[0] = {1600 * 8, {}, 1600};
        head->astGroup[1] = {1700 * 8, {}, 100};
        ASSERT_EQ(0u, e.Send(TASKIDX_VCODEC, TASKIDX_VSPS, JVQV_STMPROC_MSG_ENC_RAW, rec.data(),
                             static_cast<u32>(rec.size()), JVQV_STMPROC_BUF_ENC_FRAME));
        ASSERT_TRUE(nuvi::testing::WaitFor([&] { return markers() == starts.size(); }));
        const Got last = Of("VLCM", JVQV_STMPROC_MSG_SEND_RTP).back();
        EXPECT_EQ(12u + 2u + 100u + JVQV_STMPROC_TRAILER_LEN, last.payload.size());
    }

    const u16 port = sptest::FreeUdpPort();
    const std::string pt = mode == 0 ? "34" : "101";
    const std::string sdp = "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=h263\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                            "m=video " + std::to_string(port) + " RTP/AVP " + pt + "\r\na=rtpmap:" + pt +
                            (mode == 0 ? " H263/90000\r\n" : " H263-1998/90000\r\n");
    nuvi::testing::WriteFile(e.tmp.file("h263.sdp"), sdp);
    std::thread reader([&] {
        sptest::Run({"ffmpeg", "-nostdin", "-protocol_whitelist", "file,udp,rtp", "-rw_timeout", "3000000",
                     "-buffer_size", "16777216", "-i", e.tmp.file("h263.sdp"), "-f", "framemd5", "-"},
                    e.tmp.file("got.md5"));
    });
    ASSERT_TRUE(nuvi::testing::WaitFor([&] { return sptest::UdpPortBound(port); })) << "ffmpeg did not bind";
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    u16 seq = 0;
    Bytes plus;
    std::vector<Bytes> wire;
    for (size_t i = 0; i < got.size(); ++i) {
        const Bytes &p = got[i].payload;
        ASSERT_GT(p.size(), 12u + 2u + JVQV_STMPROC_TRAILER_LEN);
        const size_t len = p.size() - JVQV_STMPROC_TRAILER_LEN;
        EXPECT_EQ(mode == 0 ? 34 : 101, p[1] & 0x7F);
        if (mode == 1) {
            ASSERT_LE(len, 12u + 2u + 1201u);
            // The payloads, with 00 00 put back where P is set, are the pictures' bits.
            if ((p[12] & 0x04) != 0) {
                plus.insert(plus.end(), {0, 0});
            }
            plus.insert(plus.end(), p.begin() + 14, p.begin() + static_cast<long>(len));
        }
        EXPECT_EQ(chn->udwSsrc, Be32(p, 8));
        const u16 s = static_cast<u16>(p[2] << 8 | p[3]);
        if (i > 0) {
            EXPECT_EQ(static_cast<u16>(seq + 1), s);
        }
        seq = s;
        // What ffmpeg has not read yet stays well inside its socket's buffer (a loaded machine starts it slowly).
        ASSERT_TRUE(nuvi::testing::WaitFor([&] { return sptest::UdpRxQueued(port) < 64 * 1024; }))
            << "ffmpeg stopped reading";
        ASSERT_EQ(static_cast<ssize_t>(len), sendto(fd, p.data(), len, 0, reinterpret_cast<sockaddr *>(&to), sizeof(to)));
        wire.emplace_back(p.begin(), p.begin() + static_cast<long>(len));
        if ((p[1] & 0x80) != 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));  // paced like a sender, not a wait
        }
    }
    close(fd);
    // ffmpeg ends the stream at the BYE, also over packets it has not read yet.
    ASSERT_TRUE(nuvi::testing::WaitFor([&] { return sptest::UdpRxQueued(port) == 0; })) << "ffmpeg stopped reading";
    ASSERT_TRUE(rtptest::SendRtcpBye(port)) << "ffmpeg's stream ends at a BYE behind the last packet";
    reader.join();
    ASSERT_EQ(0, sptest::Run({"ffmpeg", "-nostdin", "-i", clip, "-f", "framemd5", "-"}, e.tmp.file("want.md5")));
    const auto want = sptest::Md5Column(nuvi::testing::ReadFile(e.tmp.file("want.md5")));
    EXPECT_EQ(60u, want.size());
    EXPECT_EQ(want, sptest::Md5Column(nuvi::testing::ReadFile(e.tmp.file("got.md5"))));
    if (mode == 1) {
        // Each picture padded to whole bytes by at most seven zero bits: here the pictures end on bytes.
        EXPECT_EQ(Bytes(d.begin(), d.end()), plus);
    }
    WritePcap(e.tmp.file("sent.pcap"), wire, port);
    ASSERT_EQ(0, sptest::Run({"tshark", "-n", "-r", e.tmp.file("sent.pcap"), "-d",
                              "udp.port==" + std::to_string(port) + ",rtp", "-d", "rtp.pt==101,h263p", "-Y",
                              mode == 0 ? "h263" : "h263p", "-T", "fields", "-e", "frame.number"},
                             e.tmp.file("dissected.txt")));
    size_t dissected = 0;
    for (char ch : nuvi::testing::ReadFile(e.tmp.file("dissected.txt"))) {
        dissected += ch == '\n' ? 1 : 0;
    }
    EXPECT_EQ(wire.size(), dissected) << "every packet dissected as its payload format";
    ASSERT_EQ(0, sptest::Run({"tshark", "-n", "-r", e.tmp.file("sent.pcap"), "-d",
                              "udp.port==" + std::to_string(port) + ",rtp", "-d", "rtp.pt==101,h263p", "-Y",
                              "_ws.malformed || _ws.expert.severity >= warning", "-T", "fields", "-e", "frame.number"},
                             e.tmp.file("malformed.txt")));
    EXPECT_EQ("", nuvi::testing::ReadFile(e.tmp.file("malformed.txt")));
}

TEST(StmProcTaskTest, H263ChannelsPacketsDecodeInFfmpegAsTheClip)
{
    const H263Run runs[] = {
        {0, 352, 288, 0}, {0, 352, 288, 1}, {0, 176, 144, 0}, {0, 176, 144, 1}, {1, 352, 288, 0}, {1, 176, 144, 0},
    };
    for (const H263Run &run : runs) {
        SCOPED_TRACE(testing::Message() << "mode " << run.mode << ", " << run.width << "x" << run.height
                                        << ", variant " << run.cisco);
        nuvi::testing::ExpectChildPasses([run] { H263ChannelDecodesAsTheClip(run); });
    }
}

}  // namespace
