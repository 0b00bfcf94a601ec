// The encode sites' RTP send path over the real codec-manager encoder (PCM
// and G.711 through the codec library), handing its stream records to real
// AUDSWH and AUDDEC task loops of the test process; tshark dissects the
// packets after they crossed loopback UDP.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "acm_encoder.h"
#include "aud_dyn_library.h"
#include "aud_msg_test_support.h"
#include "auds_sd_locn_data.h"
#include "aud_xml_cfg.h"
#include "auds_enc_rtp.h"
#include "jvq_zoveve.h"
#include "auds_enc_site.h"
#include "nuvi_testing.h"

namespace {

using audmsgtest::EngineTask;
using audmsgtest::Got;
using audmsgtest::InEngineProcess;
using audmsgtest::LogRecorder;

// Stands in for the encoder manager's allocator with the C heap; the name and number arguments are
// ignored. Release is its counterpart, and Site hands both to AcmEnc_Create, so they must stay on
// the same heap.
void *Alloc(u32 size, const char *, u32)
{
    return malloc(size);
}
void Release(void *p, const char *, u32)
{
    free(p);
}

// A record as it reached a task.
struct Sent {
    // The encode site's index for records sent to AUDSWH; for a looped site it is the decode
    // channel the loop points at.
    u32 channel;
    std::vector<u8> packet;
};

// Filters got down to one message id and unpacks each record. Bad records fail the test through
// EXPECT, which doesn't stop the function, so each one must also be made harmless here: a record
// of the wrong size is skipped before the memcpy, and the length is clamped to 2000 before the
// packet bytes are copied.
std::vector<Sent> Records(const std::vector<Got> &got, u16 msgId)
{
    std::vector<Sent> out;
    for (const Got &g : got) {
        if (g.msg.msgId != msgId) {
            continue;
        }
        EXPECT_TRUE(g.hasData);
        EXPECT_EQ(AUD_RTP_STREAM_PKT_BYTES, g.data.size());
        if (g.data.size() != AUD_RTP_STREAM_PKT_BYTES) {
            continue;
        }
        AudRtpStreamPkt rec;
        // Copied into a local record because the byte vector gives no promise of the struct's
        // alignment.
        memcpy(&rec, g.data.data(), sizeof(rec));
        EXPECT_LE(rec.length, AUD_RTP_PKT_MAX_BYTES);
        out.push_back(Sent{rec.channel, std::vector<u8>(rec.packet, rec.packet + std::min(rec.length, 2000u))});
    }
    return out;
}

// The records of msgId that reached task since the last call (seen counts them).
std::vector<Sent> NewRecords(EngineTask &task, u16 msgId, size_t &seen)
{
    // All() keeps what earlier drains delivered, so a position in its filtered list is enough to
    // tell old records from new ones. The caller must pass the same seen, starting at 0, and the
    // same msgId each time. The min keeps the start iterator inside the list.
    task.Drain();
    std::vector<Sent> all = Records(task.All(), msgId);
    std::vector<Sent> fresh(all.begin() + static_cast<long>(std::min(seen, all.size())), all.end());
    seen = all.size();
    return fresh;
}

u16 Be16(const std::vector<u8> &p, size_t at)
{
    // Reads network order: the bytes 0x02, 0xBC give 0x02BC = 700. at() throws on a short packet
    // instead of reading past its end.
    return static_cast<u16>(p.at(at) << 8 | p.at(at + 1));
}
u32 Be32(const std::vector<u8> &p, size_t at)
{
    return static_cast<u32>(Be16(p, at)) << 16 | Be16(p, at + 2);
}

// A site with a real encoder: PCM (18) or G.711 u-law (0), mono, 20 ms.
struct Site {
    // Points into the engine's own site table, which owns the record; only the encoder behind
    // encHandle belongs to this object.
    AudEncSiteInfo *s;
    // Fills the site record by hand instead of sending MSG_ADD_ENCODER, so a test controls every
    // field. The zeroing comes first, which leaves each switch off, the sequence number and time
    // stamp at 0 and the drop counter at 0. frameLen is both the encoder's frame length and the
    // time stamp step. An input gain of 8192 passes samples unchanged.
    Site(u32 index, u32 protocol, u32 frameLen, u32 channels = 1)
    {
        s = AudEncGetSiteInfo(index);
        memset(s, 0, sizeof(*s));
        s->InUse = 1;
        s->SiteIndex = index;
        s->EncProtocol = protocol;
        s->EncChnNum = channels;
        s->PTVal = protocol == AUD_E_PROTOCOL_PCM ? 116 : 0;
        s->TimeStampOffset = frameLen;
        s->inputGain = 8192;
        ACM_S_ENC_PARA p;
        memset(&p, 0, sizeof(p));
        p.ulFrameLen = frameLen;
        p.enAllocMemMode = ACM_ALLOC_MEM_BY_MANAGER;
        p.pfMalloc = Alloc;
        p.pfFree = Release;
        p.stEncInfo.enProtocol = protocol;
        p.stEncInfo.enSampleRate = ACM_RATE_IDX_8K;
        p.stEncInfo.enTrack = channels;
        p.stEncInfo.enBitrate = 64;
        p.stEncInfo.ulSubFrameNum = 1;
        u32 err = 0;
        s->encHandle = AcmEnc_Create(&p, &err);
        // gtest's ASSERT macros return from a void function and can't be used in a constructor, so
        // a failed creation is only recorded and the test body still runs.
        EXPECT_NE(nullptr, s->encHandle) << err;
    }
    ~Site()
    {
        // The encoder must be deleted before the record is cleared, because the handle is stored
        // in the record. The clearing then returns the site to the unused state, so the same index
        // can be built again in the next round of a loop.
        AcmEnc_Delete(static_cast<ACM_S_ENC_OBJ *>(s->encHandle));
        memset(s, 0, sizeof(*s));
    }
    // A copy would delete the same encoder a second time in its destructor.
    Site(const Site &) = delete;
    Site &operator=(const Site &) = delete;
    // Sends count frames of a 1 kHz tone; every result 0.
    void Frames(u32 count, u32 samples = 160)
    {
        // The sample index runs on over the frames, so a mono tone has no phase jump between them;
        // at 8 kHz one period is 8 samples, and 160 samples hold 20 whole periods. The index
        // starts again at 0 with every call.
        for (u32 k = 0; k < count; k++) {
            std::vector<i16> frame(samples * s->EncChnNum);
            for (u32 i = 0; i < frame.size(); i++) {
                frame[i] = static_cast<i16>(8000 * std::sin(2 * M_PI * 1000 * (k * samples + i) / 8000.0));
            }
            // A failure leaves Frames only; the calling test goes on and fails at its own checks
            // of the records.
            ASSERT_EQ(0u, AudEncUnQZALD(s, frame.data(), samples)) << k;
        }
    }
};

// Has to run before a G.711 Site is built, as the codec comes from this library; the PCM tests do
// without it. A failed ASSERT returns from this function only.
void LoadG711()
{
    ASSERT_EQ(DYN_LIB_OK, DynLibraryMgrCreate(AUD_RTP_TEST_LIB_DIR, "libnuvi_codec_g711.so"));
}

// ---- the voice path ----

TEST(EncRtpTest, FirstSentPacketIsSequence25AndSequenceAndTimeStampStepByTheFrame)
{
    InEngineProcess([] {
        LoadG711();
        LogRecorder log;
        EngineTask swh("AUDSWH");
        Site site(2, AUD_E_PROTOCOL_G711U, 160);
        // A site starts with a run of 25 frames that are encoded and numbered but not handed over.
        // Of 30 frames, numbers 0 to 24 are held back and 25 to 29 reach the task, hence the 5
        // records below.
        site.Frames(30);
        const std::vector<Sent> got = Records(swh.Drain(), MSG_ENC_STREAM);
        ASSERT_EQ(5u, got.size());
        for (u32 k = 0; k < got.size(); k++) {
            const std::vector<u8> &p = got[k].packet;
            EXPECT_EQ(2u, got[k].channel);
            // G.711 makes one byte per sample, so 160 samples follow the 12-byte header.
            ASSERT_EQ(12u + 160u, p.size());
            EXPECT_EQ(0x80, p[0]) << "version 2, X clear";
            EXPECT_EQ(0, p[1]);
            EXPECT_EQ(25u + k, Be16(p, 2));
            // The time stamp is advanced before it is written: the first frame carries 160, and
            // the packet with sequence 25 carries 26 * 160 = 4160.
            EXPECT_EQ((26u + k) * 160u, Be32(p, 4));
            EXPECT_EQ(0x56781234u, Be32(p, 8));
        }
        // A held-back frame counts as a success too, so this is 30 and not 5, while ulDropPktNum
        // stops at 25.
        EXPECT_EQ(30u, site.s->SndRtpSucTimes);
        EXPECT_EQ(25u, site.s->ulDropPktNum);
        // The first-packet line belongs to sequence 0, which is one of the frames that never reach
        // the task.
        EXPECT_EQ(1u, log.Matching("Site[2] Send First Rtp Pkt,sn[0]").size());
    });
}

// One frame through the path per case: what the site's switches do to it.
struct VoiceCase {
    // One row of the table. setup is a plain function pointer, so its lambdas can't capture
    // anything; they change only the site they are given and process-wide state. length is the
    // size of the whole packet with header and extension, and head may be shorter than the packet
    // but not longer.
    const char *what;
    void (*setup)(AudEncSiteInfo *s);
    u32 length;
    std::vector<u8> head;  // the bytes from offset 0 that the case fixes
};

TEST(EncRtpTest, SiteSwitchesShapeTheVoicePacket)
{
    // The heads share a base: sequence 0x0019 = 25 and time stamp 0x1040 = 4160 = 26 * 160. An
    // extension sets the X bit, which turns 0x80 into 0x90, and its length field counts 32-bit
    // words after its own 4-byte head. One word therefore adds 8 bytes and three words add 16.
    const std::vector<VoiceCase> cases = {
        {"both extensions off", [](AudEncSiteInfo *) {}, 12 + 160, {0x80, 0x00, 0x00, 0x19}},
        {"send level on: 8-byte extension",
         [](AudEncSiteInfo *s) {
             // The ring holds 0, -1, -2 and so on while SendVolIdx stays 0. Index 0 reads slot 2,
             // so the level byte is -2, which is 0xFE in the expected head.
             s->volumeEnable = 1;
             for (u32 i = 0; i < 11; i++) {
                 s->SendVolRing[i] = -static_cast<i32>(i);
             }
         },
         12 + 8 + 160,
         {0x90, 0x00, 0x00, 0x19, 0x00, 0x00, 0x10, 0x40, 0x56, 0x78,
          0x12, 0x34, 0x10, 0x00, 0x00, 0x01, 0x91, 0x01, 0xFE, 0x00}},
        {"direction and level: 16-byte extension",
         [](AudEncSiteInfo *s) {
             // With index 1 the level comes from slot 1: -7 is 0xF9. The angle 0x0123 goes out
             // high byte first. Three elements of 4 bytes each, the last one padded, give the word
             // count 3 in the extension's head.
             s->volumeEnable = 1;
             s->doaEnable = 1;
             s->SendVolIdx = 1;
             s->SendVolRing[1] = -7;
             __atomic_store_n(&g_sdlocnAngle, 0x0123, __ATOMIC_RELAXED);
         },
         12 + 16 + 160,
         {0x90, 0x00, 0x00, 0x19, 0x00, 0x00, 0x10, 0x40, 0x56, 0x78, 0x12, 0x34, 0x10, 0x00,
          0x00, 0x03, 0x80, 0x02, 0x00, 0x01, 0x81, 0x02, 0x01, 0x23, 0x91, 0x01, 0xF9, 0x00}},
        {"level mask replaces the level",
         [](AudEncSiteInfo *s) {
             // The ring is all zero here, so the 0x5A in the level byte can only come from the
             // mask.
             s->volumeEnable = 1;
             s->sendVolMask = 0x5A;
         },
         12 + 8 + 160,
         {0x90, 0x00, 0x00, 0x19, 0x00, 0x00, 0x10, 0x40, 0x56, 0x78,
          0x12, 0x34, 0x10, 0x00, 0x00, 0x01, 0x91, 0x01, 0x5A, 0x00}},
        {"payload mask test mode: the length, then the mask",
         [](AudEncSiteInfo *s) {
             // The payload after the 20 bytes of header and extension is overwritten: its first
             // byte is 0xA0 = 160, the payload length, and the bytes after it are the mask.
             s->volumeEnable = 1;
             s->sendDataMask = 0x33;
         },
         12 + 8 + 160,
         {0x90, 0x00, 0x00, 0x19, 0x00, 0x00, 0x10, 0x40, 0x56, 0x78, 0x12, 0x34,
          0x10, 0x00, 0x00, 0x01, 0x91, 0x01, 0x00, 0x00, 0xA0, 0x33, 0x33}},
        {"non-standard FEC extension, version 2",
         [](AudEncSiteInfo *s) {
             // Here the RTP header takes its sequence number from uwRtpSeqExt, 700 = 0x02BC, with
             // a time stamp of 160. The site's ordinary number 25 and time stamp 4160 move into
             // the extension, next to the payload type 8. Two words plus the 4-byte head make the
             // 12 added bytes.
             s->bUseFecEnc = 1;
             s->FecVer = 2;
             s->PTVal = 8;
             s->uwRtpSeqExt = 700;
         },
         12 + 12 + 160,
         {0x90, 0x08, 0x02, 0xBC, 0x00, 0x00, 0x00, 0xA0, 0x56, 0x78, 0x12, 0x34,
          0x51, 0x5A, 0x00, 0x02, 0x68, 0x08, 0x00, 0x19, 0x00, 0x00, 0x10, 0x40}},
        {"non-standard FEC extension, version 1 little-endian",
         [](AudEncSiteInfo *s) {
             // Carries the same values as version 2, but the extension's 16-bit and 32-bit fields
             // have their low byte first: 2 becomes 02 00, 25 becomes 19 00 and 4160 becomes 40 10
             // 00 00. The RTP header itself stays in network order.
             s->bUseFecEnc = 1;
             s->FecVer = 1;
             s->uwRtpSeqExt = 700;
         },
         12 + 12 + 160,
         {0x90, 0x00, 0x02, 0xBC, 0x00, 0x00, 0x00, 0xA0, 0x56, 0x78, 0x12, 0x34,
          0x5A, 0x51, 0x02, 0x00, 0x68, 0x00, 0x19, 0x00, 0x40, 0x10, 0x00, 0x00}},
    };
    InEngineProcess([&cases] {
        LoadG711();
        EngineTask swh("AUDSWH");
        // The task outlives the loop and keeps the records of all earlier cases, so seen has to
        // live outside the loop as well.
        size_t seen = 0;
        for (const VoiceCase &c : cases) {
            // Built anew for each case; its destructor clears the record, so no switch of one case
            // reaches the next.
            Site site(4, AUD_E_PROTOCOL_G711U, 160);
            // Puts the site where 25 held-back frames would have left it, so that one frame is
            // enough to get a packet with sequence 25. This is done before setup so that a case
            // can override any of the values.
            site.s->ulDropPktNum = 25;
            site.s->RtpSeq = 25;
            site.s->TimeStamp = 25 * 160;
            c.setup(site.s);
            site.Frames(1);
            const std::vector<Sent> got = NewRecords(swh, MSG_ENC_STREAM, seen);
            ASSERT_EQ(1u, got.size()) << c.what;
            const std::vector<u8> &p = got[0].packet;
            // Must stop the test on a mismatch, since the next line builds an iterator as far as
            // the head's size into the packet.
            ASSERT_EQ(c.length, p.size()) << c.what;
            EXPECT_EQ(c.head, std::vector<u8>(p.begin(), p.begin() + static_cast<long>(c.head.size()))) << c.what;
        }
        // The angle is a global of the process and not a field of the site, so clearing the site
        // doesn't reset it.
        __atomic_store_n(&g_sdlocnAngle, 0, __ATOMIC_RELAXED);
    });
}

TEST(EncRtpTest, LevelSlotFollowsTheRingIndex)
{
    struct Case {
        u32 idx;
        u32 slot;
    };
    // A local record without an encoder will do, because the extension builder is called directly
    // and no frame is encoded.
    AudEncSiteInfo s;
    memset(&s, 0, sizeof(s));
    s.volumeEnable = 1;
    for (u32 i = 0; i < 11; i++) {
        s.SendVolRing[i] = static_cast<i32>(100 + i);
    }
    // The slot read is (2 - idx + 11) mod 11 in the ring of 11: idx 2 gives 0, idx 3 wraps to 10
    // and idx 10 gives 3. Each slot holds 100 plus its number, so the level byte, the third of the
    // element after its id and length, tells which slot was read.
    for (const Case c : {Case{0, 2}, Case{1, 1}, Case{2, 0}, Case{3, 10}, Case{10, 3}}) {
        s.SendVolIdx = c.idx;
        AudRtp5285Ext ext;
        AudEncBuild5285Ext(&s, &ext);
        EXPECT_EQ(1u, ext.words) << c.idx;
        EXPECT_EQ(100 + c.slot, ext.elem[2]) << c.idx;
    }
}

TEST(EncRtpTest, ExtensionThatWouldPassTheLimitIsNotAdded)
{
    AudEncSiteInfo s;
    memset(&s, 0, sizeof(s));
    s.volumeEnable = 1;
    std::vector<u8> pkt(AUD_RTP_PKT_MAX_BYTES, 0xAB);
    pkt[0] = 0x80;
    // The two lengths are tried on either side of the limit for the 8-byte level extension. When
    // it doesn't fit, the call still returns 0 and leaves the length and the first byte untouched,
    // so the packet goes out without the extension.
    for (u32 length : {1923u, 1924u}) {
        u32 len = length;
        EXPECT_EQ(0u, AudEncAdd5285ExtToRtpHead(&s, pkt.data(), &len));
        if (length + 8 <= AUD_RTP_EXT_MAX_BYTES) {
            EXPECT_EQ(length + 8, len);
            EXPECT_EQ(0x90, pkt[0]);
            // Clears the X bit that the call has set, so the next round starts from a plain
            // header.
            pkt[0] = 0x80;
        } else {
            EXPECT_EQ(length, len);
            EXPECT_EQ(0x80, pkt[0]);
        }
    }
    // The FEC extension needs 12 bytes, and 1989 + 12 = 2001 is one byte too many. Unlike the
    // level extension this one is reported as an error, but it leaves the packet as it was too.
    u32 len = 1989;
    EXPECT_EQ(AUD_RTP_ERR_LENGTH, AudEncAddFECUnStdToRtp(&s, pkt.data(), &len));
    EXPECT_EQ(1989u, len);
    EXPECT_EQ(0x80, pkt[0]);
}

TEST(EncRtpTest, InputGainMuteAndPendingEventsOnAPcmSite)
{
    InEngineProcess([] {
        EngineTask swh("AUDSWH");
        Site site(5, AUD_E_PROTOCOL_PCM, 4);
        site.s->ulDropPktNum = 25;
        std::vector<i16> frame = {1000, -1000, 2000, 32767};
        // 8192 is unity, so 4096 halves every sample: 1000 becomes 500 = 0x01F4 and -1000 becomes
        // -500 = 0xFE0C. PCM payload goes out low byte first, which gives F4 01 0C FE in the
        // expected bytes; 32767 becomes 16383 = 0x3FFF.
        site.s->inputGain = 4096;
        ASSERT_EQ(0u, AudEncUnQZALD(site.s, frame.data(), 4));
        site.s->inputGain = 8192;
        site.s->inputMute = 1;
        // Refilled so that the muted call surely gets non-zero input, whatever the call before did
        // to the buffer.
        frame = {1000, -1000, 2000, 32767};
        ASSERT_EQ(0u, AudEncUnQZALD(site.s, frame.data(), 4));
        site.s->inputMute = 0;
        // While an event is pending the voice frame is swallowed: the call returns 0, but no
        // record is sent and RtpSeq stays at 2. That leaves two records from three calls.
        site.s->NeedSend2833Pkt = 1;
        ASSERT_EQ(0u, AudEncUnQZALD(site.s, frame.data(), 4));
        const std::vector<Sent> got = Records(swh.Drain(), MSG_ENC_STREAM);
        ASSERT_EQ(2u, got.size());
        const std::vector<u8> half = {0xF4, 0x01, 0x0C, 0xFE, 0xE8, 0x03, 0xFF, 0x3F};
        EXPECT_EQ(half, std::vector<u8>(got[0].packet.begin() + 12, got[0].packet.end()));
        EXPECT_EQ(std::vector<u8>(8, 0), std::vector<u8>(got[1].packet.begin() + 12, got[1].packet.end()));
        EXPECT_EQ(116, got[1].packet[1]);
        EXPECT_EQ(2u, site.s->RtpSeq) << "the suppressed frame uses no sequence number";
    });
}

// ---- refusals and failures ----

TEST(EncRtpTest, PcmFrameLargerThanTheRecordIsRefusedBeforeEncoding)
{
    InEngineProcess([] {
        EngineTask swh("AUDSWH");
        Site site(6, AUD_E_PROTOCOL_PCM, 480, 3);
        site.s->ulDropPktNum = 25;
        // 480 samples * 3 channels * 2 bytes = 2880 bytes, more than the 2000 a record can carry.
        std::vector<i16> frame(480 * 3, 7);
        EXPECT_EQ(AUD_RTP_ERR_TOO_LARGE, AudEncUnQZALD(site.s, frame.data(), 480));
        // 1926 payload bytes fit the record but not the 1932-byte packet limit.
        std::vector<i16> over(321 * 3, 7);
        // 321 * 3 * 2 = 1926, and the 12-byte header brings it to 1938. This is a different check
        // with a different code from the one above, and neither refusal sends a record or counts
        // as a success.
        EXPECT_EQ(AUD_RTP_ERR_LENGTH, AudEncUnQZALD(site.s, over.data(), 321));
        EXPECT_EQ(0u, Records(swh.Drain(), MSG_ENC_STREAM).size());
        EXPECT_EQ(0u, site.s->SndRtpSucTimes);
    });
}

TEST(EncRtpTest, HandOverRefusals)
{
    InEngineProcess([] {
        EngineTask swh("AUDSWH");
        Site site(7, AUD_E_PROTOCOL_PCM, 4);
        AudRtpStreamPkt rec;
        memset(&rec, 0, sizeof(rec));
        EXPECT_EQ(AUD_RTP_ERR_NULL, AudSndRtpPkt(nullptr, &rec, sizeof(rec)));
        EXPECT_EQ(AUD_RTP_ERR_NULL, AudSndRtpPkt(site.s, nullptr, sizeof(rec)));
        // One byte over the most a packet may have; the length inside the record is checked apart
        // from the size argument, which is right in this call.
        rec.length = 2001;
        EXPECT_EQ(AUD_RTP_ERR_TOO_LARGE, AudSndRtpPkt(site.s, &rec, sizeof(rec)));
        rec.length = 12;
        // The size argument has to cover the whole record, even for a 12-byte packet.
        EXPECT_EQ(AUD_RTP_ERR_TOO_LARGE, AudSndRtpPkt(site.s, &rec, sizeof(rec) - 1));
        EXPECT_EQ(0u, AudSndRtpPkt(site.s, &rec, sizeof(rec)));
        const std::vector<Sent> got = Records(swh.Drain(), MSG_ENC_STREAM);
        ASSERT_EQ(1u, got.size());
        // The record was zeroed, so channel 7 was filled in by AudSndRtpPkt from the site; a
        // caller need not set it.
        EXPECT_EQ(7u, got[0].channel);
    });
}

TEST(EncRtpTest, FailedHandOverIsCountedAndTheSiteGoesOn)
{
    InEngineProcess([] {
        LogRecorder log;
        Site site(8, AUD_E_PROTOCOL_PCM, 4);
        // Without this the frame would be one of the 25 held-back ones, which return 0 and never
        // reach the send.
        site.s->ulDropPktNum = 25;
        std::vector<i16> frame(4, 1);
        // No AUDSWH task: the send fails.
        EXPECT_EQ(AUD_RTP_ERR_SEND, AudEncUnQZALD(site.s, frame.data(), 4));
        EXPECT_EQ(1u, site.s->SndRtpFailTimes);
        EXPECT_EQ(0u, site.s->SndRtpSucTimes);
        EXPECT_FALSE(log.Matching("AudSndRtpPkt() failed!").empty());
        // The task is started only now, so the first call had nobody to send to and the second
        // has. The failed packet took number 0 and the next one carries 1, so a receiver sees the
        // loss as a gap.
        EngineTask swh("AUDSWH");
        EXPECT_EQ(0u, AudEncUnQZALD(site.s, frame.data(), 4));
        const std::vector<Sent> got = Records(swh.Drain(), MSG_ENC_STREAM);
        ASSERT_EQ(1u, got.size());
        EXPECT_EQ(1u, Be16(got[0].packet, 2)) << "the failed packet used its number";
    });
}

// ZovEVE's codec callbacks for a sending side of the test's own.
u32 TestCodec(u32, ZovEVECodecInfo *info)
{
    memset(info, 0, sizeof(*info));
    snprintf(info->acName, sizeof(info->acName), "opus");
    info->ulSampleFreq = 48000;
    info->ulBitRate = 64000;
    info->ulPacketDuration = 960;
    return 0;
}
u32 TestTime(void)
{
    // A clock that stands still, so nothing in the result depends on how fast the test runs.
    return 0;
}

// A ZovEVE site packs each packet as redundant audio: the RED payload type
// in the header, then the primary block's header with the site's own
// payload type and the payload (the first ten, which fill ZovEVE's
// history, are not sent). Without its sending side nothing is sent and the
// missing part is named.
TEST(EncRtpTest, ZovEveSitesSendRedundantAudio)
{
    InEngineProcess([] {
        for (const bool withSide : {true, false}) {
            SCOPED_TRACE(withSide ? "with its sending side" : "without it");
            LogRecorder log;
            EngineTask swh("AUDSWH");
            Site site(9, AUD_E_PROTOCOL_PCM, 4);
            site.s->ulDropPktNum = 25;
            site.s->ZovEVEEnable = 1;
            // The sending side is built inside this buffer, so the buffer has to live as long as
            // the site can use the handle.
            std::vector<u8> memory(JVQ_ZOVEVE_MEM_BYTES);
            ZovEVEInstance *side = nullptr;
            if (withSide) {
                const ZovEVEInitParam init = {9, 0, TestCodec, TestCodec, TestTime, nullptr, memory.data(), 0};
                ASSERT_EQ(0u, JVQ_ZovEVE_Send_Init(&side, &init));
                ASSERT_EQ(0u, JVQ_ZovEVE_SetRedPt(side, 127));
            }
            site.s->zovEveHandle = side;
            // ZovEVE packs redundant audio once its history holds ten packets.
            std::vector<i16> frame(4, 1);
            u32 ret = 0;
            for (int n = 0; n < 11; n++) {
                // Only the last result is kept. With the sending side, that is the call whose
                // packet goes out; without it, the last call fails like any other would.
                ret = AudEncUnQZALD(site.s, frame.data(), 4);
            }
            const std::vector<Sent> got = Records(swh.Drain(), MSG_ENC_STREAM);
            // memory is declared after site and is therefore freed first; clearing the handle
            // keeps the site from holding a pointer into freed memory.
            site.s->zovEveHandle = nullptr;
            if (!withSide) {
                EXPECT_EQ(AUD_RTP_ERR_SEND, ret);
                EXPECT_FALSE(log.Matching("has no ZovEVE sending side").empty());
                EXPECT_TRUE(got.empty());
                continue;
            }
            EXPECT_EQ(0u, ret);
            ASSERT_EQ(1u, got.size());
            // Needs more than the 12-byte header and the one-byte primary block header, so that
            // some payload is there and byte 12 can be read.
            ASSERT_GT(got[0].packet.size(), 13u);
            // The mask removes the marker bit, which shares the byte with the payload type.
            EXPECT_EQ(127u, got[0].packet[1] & 0x7Fu);
            EXPECT_EQ(site.s->PTVal & 0x7Fu, got[0].packet[12]) << "primary block header: F 0, the site's type";
        }
    });
}

TEST(EncRtpTest, FecPacketOutChecksAndSends)
{
    InEngineProcess([] {
        EngineTask swh("AUDSWH");
        Site site(10, AUD_E_PROTOCOL_PCM, 4);
        std::vector<u8> fec(40, 0x11);
        fec[0] = 0x00;  // the version is forced to 2
        fec[1] = 120;
        // On a little-endian host the bytes 00 05 are the number 0x0500. The packet must leave
        // with 05 00, which Be16 reads as 0x0500 again; left unswapped it would read as 0x0005.
        fec[2] = 0x00;
        fec[3] = 0x05;  // host order: sequence 0x0500
        struct Case {
            const char *what;
            u32 site;
            u32 length;
            u32 code;
        };
        const std::vector<Case> cases = {
            {"site 30", 30, 40, AUD_RTP_ERR_LENGTH},
            {"site not in use", 11, 40, AUD_RTP_ERR_NULL},
            {"over 2000 bytes", 10, 2001, AUD_RTP_ERR_TOO_LARGE},
            {"shorter than a header", 10, 11, AUD_RTP_ERR_LENGTH},
            {"sent", 10, 40, 0},
        };
        // The over-long case needs a buffer that really has 2001 bytes, so it passes this one and
        // the others pass fec.
        std::vector<u8> big(2001, 0);
        for (const Case &c : cases) {
            const u8 *data = c.length > fec.size() ? big.data() : fec.data();
            EXPECT_EQ(c.code, AudEncFecOut(data, c.length, c.site, 0)) << c.what;
        }
        // FEC packets have a success counter of their own, and the four refusals leave it alone.
        EXPECT_EQ(1u, site.s->SndFecSucTimes);
        const std::vector<Sent> got = Records(swh.Drain(), MSG_ENC_STREAM);
        ASSERT_EQ(1u, got.size());
        ASSERT_EQ(40u, got[0].packet.size());
        EXPECT_EQ(0x80, got[0].packet[0]);
        EXPECT_EQ(120, got[0].packet[1]);
        EXPECT_EQ(0x0500u, Be16(got[0].packet, 2)) << "host order turned to network order";
    });
}

// ---- where the records go ----

TEST(EncRtpTest, LoopedSiteSendsToTheDecodeTask)
{
    InEngineProcess([] {
        EngineTask swh("AUDSWH");
        EngineTask dec("AUDDEC");
        Site site(0, AUD_E_PROTOCOL_PCM, 4);
        site.s->ulDropPktNum = 25;
        // The loop changes three things about the record: it goes to AUDDEC instead of AUDSWH, its
        // message id is MSG_RTP_DATA, and its channel is loopDstChannel 3 in place of the site's
        // index 0.
        site.s->inLoop = 1;
        site.s->loopDstChannel = 3;
        std::vector<i16> frame(4, 1);
        ASSERT_EQ(0u, AudEncUnQZALD(site.s, frame.data(), 4));
        const std::vector<Got> all = dec.Drain();
        const std::vector<Sent> got = Records(all, MSG_RTP_DATA);
        ASSERT_EQ(1u, got.size());
        EXPECT_EQ(3u, got[0].channel);
        EXPECT_EQ("AUDAM", all.at(0).sendTask);
        EXPECT_EQ(0u, Records(swh.Drain(), MSG_ENC_STREAM).size());
    });
}

TEST(EncRtpTest, PcmTransportPacketLeavesAsTwoPieces)
{
    InEngineProcess([] {
        EngineTask swh("AUDSWH");
        // A process-wide setting, switched on for the one frame and set back right after it.
        AudmGetSysXmlInfo()->terminal.sClient = 1;
        Site site(12, AUD_E_PROTOCOL_PCM, 500);
        site.s->ulDropPktNum = 25;
        site.s->RtpSeq = 0x0102;
        std::vector<i16> frame(500);
        for (u32 i = 0; i < 500; i++) {
            frame[i] = static_cast<i16>(i);
        }
        ASSERT_EQ(0u, AudEncUnQZALD(site.s, frame.data(), 500));
        AudmGetSysXmlInfo()->terminal.sClient = 0;
        const std::vector<Sent> got = Records(swh.Drain(), MSG_ENC_STREAM);
        ASSERT_EQ(2u, got.size());
        std::vector<u8> data;
        for (u32 k = 0; k < 2; k++) {
            const std::vector<u8> &p = got[k].packet;
            EXPECT_EQ(12u, got[k].channel);
            // 500 samples are 1000 bytes, and with the 12-byte header copy 1012, so each half is
            // 506. In front of it stand 12 bytes of RTP header and a 16-byte extension: a 4-byte
            // head and three words.
            ASSERT_EQ(28u + 506u, p.size());
            EXPECT_EQ(0x90, p[0]);
            // The marker bit is set on the second piece only, which tells a receiver that the data
            // is complete.
            EXPECT_EQ(k == 0 ? 116 : 0x80 | 116, p[1]);
            // The extension carries the payload type and the sequence number 0x0102 in network
            // order, the same in both pieces.
            EXPECT_EQ((std::vector<u8>{0xBE, 0xDE, 0x00, 0x03, 0x1A, 116, 0x01, 0x02}),
                      std::vector<u8>(p.begin() + 12, p.begin() + 20));
            data.insert(data.end(), p.begin() + 28, p.end());
        }
        // The data of the pieces: a host-order copy of the header, then the samples.
        ASSERT_EQ(1012u, data.size());
        EXPECT_EQ(0x90, data[0]);
        // In the header copy the sequence number 0x0102 is in host order, low byte first, in
        // contrast to the extension above.
        EXPECT_EQ(0x02, data[2]);
        EXPECT_EQ(0x01, data[3]);
        for (u32 i = 0; i < 500; i++) {
            ASSERT_EQ(i, static_cast<u32>(data[12 + 2 * i] | data[13 + 2 * i] << 8)) << i;
        }
    });
}

// ---- on the wire ----

// Writes raw IPv4/UDP packets into a pcap file.
void WritePcap(const std::string &path, u16 port, const std::vector<std::vector<u8>> &datagrams)
{
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    const u32 global[6] = {0xA1B2C3D4u, 0x00040002u, 0, 0, 65535, 101};
    // The file header is written in three parts because its version is two 16-bit fields between
    // 32-bit ones: 4 + 4 + 16 = 24 bytes. All are in host byte order, which a reader finds out
    // from the magic number. Link type 101 means that each record begins at the IP header.
    fwrite(global, 1, 4, f);
    const u16 ver[2] = {2, 4};
    fwrite(ver, 2, 2, f);
    fwrite(&global[2], 4, 4, f);
    u32 t = 0;
    for (const std::vector<u8> &d : datagrams) {
        // 20 bytes of IPv4 header and 8 of UDP come before the data, so a 172-byte RTP packet
        // gives 200 bytes in total. Bytes not set below stay 0, among them the UDP checksum, which
        // in IPv4 means that none was computed.
        std::vector<u8> ip(28 + d.size(), 0);
        ip[0] = 0x45;
        const u16 total = static_cast<u16>(ip.size());
        ip[2] = static_cast<u8>(total >> 8);
        ip[3] = static_cast<u8>(total);
        ip[8] = 64;
        ip[9] = 17;
        ip[12] = 127;
        ip[15] = 1;
        ip[16] = 127;
        ip[19] = 1;
        // The header checksum needs all other header fields in place and its own two bytes still
        // 0. The carries above 16 bits are folded back in twice, since the first fold can make a
        // new carry, and the result is inverted.
        u32 sum = 0;
        for (int i = 0; i < 20; i += 2) {
            sum += static_cast<u32>(ip[i] << 8 | ip[i + 1]);
        }
        sum = (sum & 0xFFFF) + (sum >> 16);
        sum = ~((sum & 0xFFFF) + (sum >> 16)) & 0xFFFF;
        ip[10] = static_cast<u8>(sum >> 8);
        ip[11] = static_cast<u8>(sum);
        // Source and destination get the same port; the test later names that port to have the
        // datagrams read as RTP.
        ip[20] = static_cast<u8>(port >> 8);
        ip[21] = static_cast<u8>(port);
        ip[22] = static_cast<u8>(port >> 8);
        ip[23] = static_cast<u8>(port);
        const u16 udpLen = static_cast<u16>(8 + d.size());
        ip[24] = static_cast<u8>(udpLen >> 8);
        ip[25] = static_cast<u8>(udpLen);
        memcpy(ip.data() + 28, d.data(), d.size());
        // The packets are stamped one second apart, and the stored and original lengths are equal
        // because nothing is cut off.
        const u32 rec[4] = {t++, 0, static_cast<u32>(ip.size()), static_cast<u32>(ip.size())};
        fwrite(rec, 4, 4, f);
        fwrite(ip.data(), 1, ip.size(), f);
    }
    fclose(f);
}

// Runs tshark with args and returns what it wrote to stdout; a failed run
// fails the test.
std::string Tshark(const std::vector<std::string> &args)
{
    std::vector<std::string> argv{NUVI_TSHARK_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    // A failed run is recorded and the function still returns whatever output there was, so the
    // caller's own checks run as well.
    EXPECT_TRUE(nuvi::testing::RunProgram(argv, &out)) << "tshark";
    return out;
}

TEST(EncRtpTest, TsharkDissectsThePacketsAfterLoopbackUdp)
{
    // A missing tshark fails the test instead of skipping it.
    ASSERT_FALSE(std::string(NUVI_TSHARK_PATH).empty()) << "tshark, the dissecting peer, is missing";
    InEngineProcess([] {
        std::vector<Sent> records;
        LoadG711();
        EngineTask swh("AUDSWH");
        Site plain(13, AUD_E_PROTOCOL_G711U, 160);
        // 35 frames less the 25 held back leave 10 packets per site, 20 in all. The plain site
        // sends first, so records 0 to 9 have no extension and 10 to 19 have one.
        plain.Frames(35);
        Site ext(14, AUD_E_PROTOCOL_G711U, 160);
        ext.s->volumeEnable = 1;
        ext.s->doaEnable = 1;
        ext.Frames(35);
        records = Records(swh.Drain(), MSG_ENC_STREAM);
        ASSERT_EQ(20u, records.size());

        // Over loopback UDP: what arrives is what tshark reads.
        int rx = socket(AF_INET, SOCK_DGRAM, 0);
        int tx = socket(AF_INET, SOCK_DGRAM, 0);
        ASSERT_GE(rx, 0);
        ASSERT_GE(tx, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system choose a free port, so parallel runs don't collide; getsockname
        // then reads the chosen port back into addr, which is both the send address and the port
        // in the capture.
        ASSERT_EQ(0, bind(rx, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)));
        socklen_t alen = sizeof(addr);
        ASSERT_EQ(0, getsockname(rx, reinterpret_cast<sockaddr *>(&addr), &alen));
        std::vector<std::vector<u8>> datagrams;
        for (const Sent &r : records) {
            ASSERT_EQ(static_cast<ssize_t>(r.packet.size()), sendto(tx, r.packet.data(), r.packet.size(), 0,
                                                                    reinterpret_cast<sockaddr *>(&addr), sizeof(addr)));
            // Each packet is received before the next is sent, which keeps the order and can't
            // overflow the socket's buffer. The 5-second limit turns a lost datagram into a
            // failure instead of a hang.
            pollfd pfd{rx, POLLIN, 0};
            ASSERT_EQ(1, poll(&pfd, 1, 5000));
            // Larger than any packet the path sends, so recv can't cut one short.
            std::vector<u8> buf(4096);
            const ssize_t n = recv(rx, buf.data(), buf.size(), 0);
            ASSERT_GT(n, 0);
            buf.resize(static_cast<size_t>(n));
            datagrams.push_back(buf);
        }
        close(tx);
        close(rx);
        const u16 port = ntohs(addr.sin_port);
        nuvi::testing::TempDir dir;
        const std::string pcap = dir.file("rtp.pcap");
        WritePcap(pcap, port, datagrams);
        const std::vector<std::string> dissect = {"-n", "-r", pcap, "-d", "udp.port==" + std::to_string(port) + ",rtp"};
        std::vector<std::string> malformed = dissect;
        malformed.insert(malformed.end(), {"-Y", "_ws.malformed || _ws.expert.severity >= warning", "-T", "fields",
                                           "-e", "frame.number"});
        // The filter lets through only packets that are malformed or have a remark of warning
        // level or above, so empty output is the good result.
        EXPECT_EQ("", Tshark(malformed));
        std::vector<std::string> query = dissect;
        query.insert(query.end(), {"-Y", "rtp", "-T", "fields", "-E", "separator=,", "-e", "rtp.ssrc", "-e", "rtp.seq",
                                   "-e", "rtp.timestamp", "-e", "rtp.ext", "-e", "rtp.ext.len", "-e", "rtp.payload"});
        const std::string fields = Tshark(query);
        std::vector<std::string> lines;
        size_t at = 0;
        while (at < fields.size()) {
            const size_t end = fields.find('\n', at);
            lines.push_back(fields.substr(at, end - at));
            // Accepts a last line without a newline: find gives npos, the rest is taken as one
            // line and the loop ends.
            at = end == std::string::npos ? fields.size() : end + 1;
        }
        ASSERT_EQ(20u, lines.size()) << fields;
        // The extension's length is where tshark finds the 160 payload bytes.
        for (u32 k = 0; k < 20; k++) {
            // Both sites start at sequence 25, so the count restarts after the first ten lines.
            // For k = 12 the number is 27 and the time stamp 28 * 160 = 4480. Without an extension
            // its length field is empty; with one it is 3 words.
            const u32 seq = 25 + k % 10;
            const std::string want = "0x56781234," + std::to_string(seq) + "," + std::to_string((seq + 1) * 160) +
                                     (k < 10 ? ",0,," : ",1,3,");
            // rfind with position 0 can match only at the start, so this checks the line's prefix.
            EXPECT_EQ(0u, lines[k].rfind(want, 0)) << lines[k];
            // The payload is the last field asked for, so it follows the last comma. It is printed
            // as hex digits, two per byte, so 160 bytes give 320 once any colons are gone.
            const size_t comma = lines[k].rfind(',');
            std::string payload = lines[k].substr(comma + 1);
            payload.erase(std::remove(payload.begin(), payload.end(), ':'), payload.end());
            EXPECT_EQ(320u, payload.size()) << lines[k];
        }
    });
}

}  // namespace
