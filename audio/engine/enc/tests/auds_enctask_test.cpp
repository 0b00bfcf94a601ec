// Encode sites and the encode frame pipeline over the real codec libraries:
// creation, refusals and deletion, derived frame values, FEC and bandwidth,
// and frames from the pipeline's entry to the stream records that reach a
// real AUDSWH task loop.
#include <gtest/gtest.h>

#include <atomic>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "acm_codec_types.h"
#include "acm_encoder.h"
#include "aud_dyn_library.h"
#include "aud_log.h"
#include "aud_msg_test_support.h"
#include "auds_codec_stream_process.h"
#include "auds_enc_pipeline.h"
#include "auds_enc_rtp.h"
#include "auds_enc_site.h"
#include "jvq_zoveve.h"

namespace {

using audmsgtest::EngineTask;
using audmsgtest::Got;
using audmsgtest::InEngineProcess;
using audmsgtest::LogRecorder;

// Loads the codec libraries by file name from the test library directory. A fatal assertion
// returns from this helper alone, so after a failed load the calling test body goes on, and the
// message names the library that did not load.
void LoadCodecs()
{
    for (const char *lib : {"libnuvi_codec_g711.so", "libnuvi_codec_g722.so", "libnuvi_codec_opus.so"}) {
        ASSERT_EQ(DYN_LIB_OK, DynLibraryMgrCreate(AUD_ENC_TEST_LIB_DIR, lib)) << lib;
    }
}

// The engine state every case starts from: sites cleared, traces on.
void Fresh()
{
    // The order of the three calls is free of the sites a case adds later, but the whole function
    // has to run before the first add: clearing afterwards would wipe the site under test. Loops
    // over cases call it once per case so that one index can be used again.
    AudEncInit();
    AudEncResetFecCounters();
    AudsSetTraceOn(AUD_TRACE_INFO, 1);
}

// Builds a creation request with everything not named here set to zero, so FEC, ZovEVE and the
// time-stamp flag are off until a test switches them on. The rate is an index, not a frequency: 0
// is 8 kHz, 1 is 16 kHz, 3 is 32 kHz and 5 is 48 kHz. The bit rate is in kbps.
AudEncInfo Request(u32 site, u32 protocol, u32 rate, u32 channels, u32 kbps)
{
    AudEncInfo info;
    memset(&info, 0, sizeof(info));
    info.siteIndex = site;
    // Opus gets payload type 111, which later turns up in the codec description and in the site
    // report. The other protocols get 0 here, and tests that need another type overwrite the
    // field.
    info.PTVal = protocol == AUD_E_PROTOCOL_OPUS ? 111 : 0;
    info.protocol = protocol;
    info.sampleRate = rate;
    info.chnNum = channels;
    info.bitRate = kbps;
    return info;
}

// The encode stream of a site added and started, as the control messages do.
void StartStream(u32 site)
{
    // The stream of a site is addressed by the encode port base plus the site index, and the same
    // sum is expected back as the port in bandwidth messages and reports.
    AudsCodecStreamInfo stream = {AUDS_CODEC_ENC_PORT_BASE + site, site};
    ASSERT_EQ(0u, AudsCodecStreamUpdateConfig(&stream, AUDS_CODEC_DIRECT_ENCODE, 1));
    // The user is looked up after the configuration call that switches the stream on. The
    // assertion keeps a null user from being written through below.
    AudsCodecSiteUser *user = AudsCodecGetSiteUser(site, AUDS_CODEC_DIRECT_ENCODE);
    ASSERT_NE(nullptr, user);
    // The count goes to zero before the start flag is raised. The release store publishes that
    // order, so a thread that sees the flag through an acquire load also sees the cleared count.
    // Clearing it makes the start gate drop its frames again, also on a site that has already been
    // running.
    user->StartCnt = 0;
    __atomic_store_n(&user->Start, static_cast<u8>(1), __ATOMIC_RELEASE);
}

// Switches the stream off with the same port and index that switched it on. Afterwards a bandwidth
// report for the site fails, which the bandwidth tests use on purpose. The site and its encoder
// stay until they are deleted.
void StopStream(u32 site)
{
    AudsCodecStreamInfo stream = {AUDS_CODEC_ENC_PORT_BASE + site, site};
    AudsCodecStreamUpdateConfig(&stream, AUDS_CODEC_DIRECT_ENCODE, 0);
}

// Planar frames of a 1 kHz tone at 48 kHz, 8 ms.
struct Tone {
    // Running sample position. It carries the phase from one frame to the next, so consecutive
    // frames join into one unbroken sine; restarting at zero could put a step at a frame border
    // and upset the zero-crossing count.
    u32 n = 0;
    // Returns one frame with the channels one after the other, not interleaved, and with the same
    // signal in each. For 384 samples and two channels, sample i of the second channel is at 384 +
    // i. The amplitude has to stay within the 16-bit range because the product is cast without
    // clamping.
    std::vector<i16> Next(u32 samples, u32 channels, double amp = 8000)
    {
        std::vector<i16> f(static_cast<size_t>(samples) * channels);
        for (u32 i = 0; i < samples; i++) {
            // The divisor is fixed at 48000, so one cycle takes 48 samples. The tone is 1 kHz only
            // for sites fed with rate index 5, the default in Post.
            const i16 v = static_cast<i16>(amp * std::sin(2 * M_PI * 1000.0 * (n + i) / 48000.0));
            for (u32 c = 0; c < channels; c++) {
                f[c * samples + i] = v;
            }
        }
        n += samples;
        return f;
    }
};

// Hands one planar frame to the pipeline by a direct call on the test's own thread, which is why
// the tests can look at the site's counters right after it.
void Post(u32 site, std::vector<i16> &frame, u32 samples, u32 channels, u32 rate = 5)
{
    // The descriptor holds the address of the samples as an integer, not a copy, so the vector
    // must live and keep its storage until the call below returns. The sample count is per
    // channel: a stereo frame of 384 has 768 values behind the pointer.
    AudEncDataInfo d = {site, samples, AUD_TASK_AUDAM, channels, rate, reinterpret_cast<uintptr_t>(frame.data())};
    AudEncProEncData(&d);
}

struct Packet {
    u32 channel;
    std::vector<u8> bytes;
};

// Picks the stream records out of what a task received and keeps their order. Other messages, such
// as site reports, are passed over without a failure, so a caller that expects packets has to
// check the count itself.
std::vector<Packet> Packets(const std::vector<Got> &got)
{
    std::vector<Packet> out;
    for (const Got &g : got) {
        if (g.msg.msgId != MSG_ENC_STREAM || g.data.size() != AUD_RTP_STREAM_PKT_BYTES) {
            continue;
        }
        // The message data is a plain byte vector, so the record is copied into a proper object
        // instead of being read through a cast pointer.
        AudRtpStreamPkt rec;
        memcpy(&rec, g.data.data(), sizeof(rec));
        // The length comes from the record itself; the cap of 2000 bounds the copy when that
        // length is larger.
        out.push_back(Packet{rec.channel, std::vector<u8>(rec.packet, rec.packet + std::min(rec.length, 2000u))});
    }
    return out;
}

// The one bandwidth report that reached the master control: {port, kbps}.
void ExpectOneBandwidth(const std::vector<Got> &got, u32 port, u32 kbps)
{
    // The exact count is the point of the check: a second message would mean that an unchanged
    // bandwidth was sent again. Being fatal, it also guards the accesses to the first element
    // below.
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(MSG_ENCODE_BANDWIDTH, got[0].msg.msgId);
    ASSERT_EQ(8u, got[0].data.size());
    u32 words[2];
    memcpy(words, got[0].data.data(), sizeof(words));
    EXPECT_EQ(port, words[0]);
    EXPECT_EQ(kbps, words[1]);
}

// G.711 mu-law to linear.
int MuLaw(u8 code)
{
    // Mu-law bytes are transmitted inverted, so the bits are flipped before the fields are split.
    // Byte 0xFF becomes 0 and decodes to 0x84 - 0x84 = 0.
    code = static_cast<u8>(~code);
    const int sign = code & 0x80;
    const int exponent = (code >> 4) & 0x07;
    const int mantissa = code & 0x0F;
    // The bias 0x84 is added before the shift and taken off after it. Byte 0x80 flips to 0x7F,
    // exponent 7 and mantissa 15, so (120 + 132) << 7 = 32256 and the result is 32124. Byte 0x00
    // has the sign bit set after flipping and gives -32124.
    const int magnitude = ((mantissa << 3) + 0x84) << exponent;
    return sign != 0 ? 0x84 - magnitude : magnitude - 0x84;
}

// Reads a 16-bit value in network byte order, so bytes 0x12 0x34 give 0x1234. The checked access
// throws on a packet that is too short instead of reading past its end.
u16 Be16(const std::vector<u8> &p, size_t at)
{
    return static_cast<u16>(p.at(at) << 8 | p.at(at + 1));
}

// ---- creation over the real codec libraries ----

struct CreateCase {
    const char *name;
    u32 protocol;
    u32 rate;
    u32 channels;
    u32 kbps;
    u32 timestampFlag;
    // Samples per channel in one encoded frame, counted at the encoder's rate.
    u32 frameLen;
    // Advance of the RTP time stamp per packet. It follows the RTP clock of the protocol, which
    // can differ from the sampling rate.
    u32 tsStep;
    float timeLen;
    // Whether a second resampler for DTMF is expected. In the table it is absent for the two 8 kHz
    // G.711 sites and present for the rest.
    bool dtmfSrc;
};

TEST(EncSiteTest, CreationWithEachProtocolOverTheCodecLibraries)
{
    InEngineProcess([] {
        LoadCodecs();
        // Lengths follow from rate and duration: 20 ms is 160 samples at 8 kHz, 320 at 16 kHz and
        // 960 at 48 kHz, while the PCM site uses 10 ms and so 480. G.722 samples at 16 kHz but its
        // RTP clock runs at 8 kHz, hence 320 samples and a step of 160. For Opus at 16 kHz the
        // time-stamp flag decides between the 48 kHz clock, step 960, and its own rate, step 320.
        const CreateCase cases[] = {
            {"g711u", AUD_E_PROTOCOL_G711U, 0, 1, 64, 0, 160, 160, 20.0f, false},
            {"g711a", 1, 0, 1, 64, 0, 160, 160, 20.0f, false},
            {"g722 64k", AUD_E_PROTOCOL_G722_64K, 1, 1, 64, 0, 320, 160, 20.0f, true},
            {"opus 48k stereo", AUD_E_PROTOCOL_OPUS, 5, 2, 64, 0, 960, 960, 20.0f, true},
            {"opus 16k 48k clock", AUD_E_PROTOCOL_OPUS, 1, 1, 32, 1, 320, 960, 20.0f, true},
            {"opus 16k own clock", AUD_E_PROTOCOL_OPUS, 1, 1, 32, 0, 320, 320, 20.0f, true},
            {"pcm 48k", 18, 5, 1, 768, 0, 480, 480, 10.0f, true},
        };
        for (const CreateCase &c : cases) {
            SCOPED_TRACE(c.name);
            Fresh();
            AudEncInfo info = Request(3, c.protocol, c.rate, c.channels, c.kbps);
            info.lTimestampFlag = c.timestampFlag;
            AudEncSiteInfo *s = AudEncGetSiteInfo(3);
            ASSERT_EQ(0u, AudEncAddEncoderProc(&info, s, 3));
            EXPECT_EQ(1u, s->InUse);
            // A new site is on hold and encodes nothing until the hold is lifted. Tests that want
            // packets from the pipeline clear this field themselves.
            EXPECT_EQ(1u, s->HoldEnc);
            EXPECT_NE(nullptr, s->encHandle);
            EXPECT_NE(nullptr, s->srcHandle);
            EXPECT_EQ(c.dtmfSrc, s->dtmfSrcHandle != nullptr);
            EXPECT_EQ(c.frameLen, s->SendFrameLen);
            EXPECT_EQ(c.tsStep, s->TimeStampOffset);
            EXPECT_FLOAT_EQ(c.timeLen, s->SendTimeLen);
            // Gains are in Q13, so 8192 is a factor of one. Level 50 goes with that neutral value.
            EXPECT_EQ(8192u, s->inputGain);
            EXPECT_EQ(8192u, s->volumeGainValue);
            EXPECT_EQ(50u, s->volumeGainLevel);
            // The remembered bandwidth starts at the site's own bit rate, so a first report of
            // that same value counts as unchanged and sends nothing.
            EXPECT_EQ(c.kbps, s->lastBandWidth);
            EXPECT_EQ(5u, s->volInfo[0].frames);
            EXPECT_EQ(5u, s->volInfo[2].frames);
            AudioMsg del = audmsgtest::Plain(MSG_DEL_ENCODER, 3);
            EXPECT_EQ(0u, AudEncDelEncoder(&del));
            EXPECT_EQ(0u, s->InUse);
            EXPECT_EQ(nullptr, s->encHandle);
        }
    });
}

// Frame length and time-stamp step of the protocols no codec library here
// serves: the values are derived before any encoder is made.
TEST(EncSiteTest, DerivedFrameValuesOfTheOtherProtocols)
{
    struct Case {
        u32 protocol, rate, winType, subFrames;
        u32 frameLen, tsStep;
    };
    // For protocol 9 the step covers all subframes of a packet: 480 samples times 2 subframes is
    // 960, and 512 times 1 is 512. Window type 1 selects 480 and 0 selects 512. Protocols 11, 7
    // and 12 are expected to leave both values at zero.
    const Case cases[] = {
        {9, 5, 1, 2, 480, 960},  {9, 5, 0, 1, 512, 512},  {11, 5, 0, 0, 0, 0},  {13, 3, 0, 0, 640, 640},
        {16, 5, 0, 0, 960, 960}, {7, 0, 0, 0, 0, 0},      {12, 5, 0, 0, 0, 0},  {8, 0, 0, 0, 160, 160},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.protocol);
        // A bare zeroed record on the stack is enough, because the two calculations are driven by
        // the protocol, the rate, the window type and the subframe count. No library or engine
        // process is needed.
        AudEncSiteInfo s;
        memset(&s, 0, sizeof(s));
        s.EncProtocol = c.protocol;
        s.EncSampleRate = c.rate;
        s.enWinType = c.winType;
        s.ulSubFrameNum = c.subFrames;
        AudEncCalcSendFrameLen(&s);
        AudEncCalcTimeStampOffset(&s);
        EXPECT_EQ(c.frameLen, s.SendFrameLen);
        EXPECT_EQ(c.tsStep, s.TimeStampOffset);
    }
}

TEST(EncSiteTest, PacketTimeOverride)
{
    struct Case {
        u32 protocol, rate, forty, result, frameLen, tsStep;
    };
    // With the flag set, G.711 goes from 160 samples to 320, which is 40 ms at 8 kHz, and G.722
    // doubles both its length and its step. With the flag clear the 20 ms values stay. Opus
    // refuses the change, and its 960 and 960 must be left as they were.
    const Case cases[] = {
        {AUD_E_PROTOCOL_G711U, 0, 1, 0, 320, 320},
        {AUD_E_PROTOCOL_G711U, 0, 0, 0, 160, 160},
        {AUD_E_PROTOCOL_G722_64K, 1, 1, 0, 640, 320},
        {AUD_E_PROTOCOL_OPUS, 5, 1, AUD_ENC_ERR_NA, 960, 960},
    };
    for (const Case &c : cases) {
        AudEncSiteInfo s;
        memset(&s, 0, sizeof(s));
        s.EncProtocol = c.protocol;
        s.EncSampleRate = c.rate;
        // Both values have to be derived before the override, which then adjusts or keeps them. On
        // a record that is still zero the refused Opus case could not show that nothing was
        // changed.
        AudEncCalcSendFrameLen(&s);
        AudEncCalcTimeStampOffset(&s);
        EXPECT_EQ(c.result, AudEncSetPackTimeLen(&s, c.forty)) << c.protocol;
        EXPECT_EQ(c.frameLen, s.SendFrameLen) << c.protocol;
        EXPECT_EQ(c.tsStep, s.TimeStampOffset) << c.protocol;
    }
}

TEST(EncSiteTest, AddOnAUsedSiteIsRefusedAndChangesNothing)
{
    InEngineProcess([] {
        LoadCodecs();
        Fresh();
        LogRecorder log;
        AudEncInfo info = Request(4, AUD_E_PROTOCOL_G711U, 0, 1, 64);
        AudEncSiteInfo *s = AudEncGetSiteInfo(4);
        ASSERT_EQ(0u, AudEncAddEncoderProc(&info, s, 4));
        // These two fields are moved off the values left by creation. If the refused add
        // initialised the site again before noticing that it is used, the byte comparison would
        // show it.
        s->HoldEnc = 0;
        s->RtpSeq = 77;
        // Takes the whole record as bytes, handles included, so that a replaced encoder or
        // resampler pointer is caught as well as a changed setting.
        std::vector<u8> before(reinterpret_cast<u8 *>(s), reinterpret_cast<u8 *>(s) + sizeof(*s));
        AudEncInfo other = Request(4, AUD_E_PROTOCOL_OPUS, 5, 2, 64);
        EXPECT_NE(0u, AudEncAddEncoderProc(&other, s, 4));
        EXPECT_EQ(1u, log.Matching("Site Has In Conf, can't Add Enc Again! inUse[1] siteIndex[4]").size());
        EXPECT_EQ(0, memcmp(before.data(), s, sizeof(*s)));
        AudioMsg del = audmsgtest::Plain(MSG_DEL_ENCODER, 4);
        EXPECT_EQ(0u, AudEncDelEncoder(&del));
    });
}

// The sites in use are published after every add, failed add and delete,
// and while any is in use the open hook (the capture road's wake) is called.
TEST(EncSiteTest, SitesInUseArePublishedAndAnOpenSiteCallsTheHook)
{
    InEngineProcess([] {
        LoadCodecs();
        Fresh();
        // The hook is a lambda without captures, so its counter has to be static to be reachable.
        // The store on the next line is needed because a static keeps its value if the test is
        // repeated in one process.
        static std::atomic<int> hooks{0};
        hooks.store(0);
        AudEncSetSitesOpenHook([] { hooks.fetch_add(1); });
        EXPECT_EQ(0u, AudEncSitesInUse());
        AudEncInfo first = Request(4, AUD_E_PROTOCOL_G711U, 0, 1, 64);
        ASSERT_EQ(0u, AudEncAddEncoderProc(&first, AudEncGetSiteInfo(4), 4));
        EXPECT_EQ(1u, AudEncSitesInUse());
        EXPECT_EQ(1, hooks.load());
        AudEncInfo refused = Request(5, AUD_E_PROTOCOL_OPUS, 3, 1, 32);
        // Rate index 3 is 32 kHz, which ZovEVE does not take, so this add fails after a valid
        // request for another site has succeeded. The published count must stay at 1.
        refused.ZovEVEEnable = 1;
        EXPECT_NE(0u, AudEncAddEncoderProc(&refused, AudEncGetSiteInfo(5), 5));
        EXPECT_EQ(1u, AudEncSitesInUse()) << "a failed add leaves its site free";
        AudEncInfo second = Request(6, AUD_E_PROTOCOL_OPUS, 5, 1, 32);
        ASSERT_EQ(0u, AudEncAddEncoderProc(&second, AudEncGetSiteInfo(6), 6));
        EXPECT_EQ(2u, AudEncSitesInUse());
        AudioMsg del = audmsgtest::Plain(MSG_DEL_ENCODER, 4);
        EXPECT_EQ(0u, AudEncDelEncoder(&del));
        EXPECT_EQ(1u, AudEncSitesInUse());
        // The number of calls so far is recorded, not asserted, so the check below is only about
        // what the last release adds.
        const int calls = hooks.load();
        // Releases the site directly, without a delete message, and takes the count from 1 to 0.
        // The text attached to the hook check is printed on failure and describes the fault, not
        // the expected behaviour.
        AudEncReleaseSite(6);
        EXPECT_EQ(0u, AudEncSitesInUse());
        EXPECT_EQ(calls, hooks.load()) << "the hook is called with no site in use";
        AudEncSetSitesOpenHook(nullptr);
    });
}

// A ZovEVE site at a rate ZovEVE does not take fails the creation by name
// and leaves the site free; a bad sample-rate index leaves it used without
// an encoder.
// A request for the XOR FEC gets a site with its FEC encoder.
TEST(EncSiteTest, FailedCreations)
{
    InEngineProcess([] {
        LoadCodecs();
        struct Case {
            const char *name;
            u32 zovEve, useFec, fecVer, rate;
            const char *line;
            u32 inUseAfter;
        };
        // The two rows differ in how far the creation got. The ZovEVE refusal ends with the site
        // free, while rate index 9 ends with the site marked as used and with no encoder or
        // resampler.
        const Case cases[] = {
            {"zoveve at 32 kHz", 1, 0, 2, 3, "ZovEVE Unsurport SampleRate", 0},
            {"rate index", 0, 0, 2, 9, "Invalid Enc SampleRate", 1},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            Fresh();
            LogRecorder log;
            AudEncInfo info = Request(5, AUD_E_PROTOCOL_OPUS, c.rate, 1, 32);
            info.ZovEVEEnable = c.zovEve;
            info.bUseFecEnc = c.useFec;
            info.FecVer = c.fecVer;
            AudEncSiteInfo *s = AudEncGetSiteInfo(5);
            EXPECT_NE(0u, AudEncAddEncoderProc(&info, s, 5));
            EXPECT_EQ(1u, log.Matching(c.line).size());
            EXPECT_EQ(c.inUseAfter, s->InUse);
            EXPECT_EQ(nullptr, s->encHandle);
            EXPECT_EQ(nullptr, s->srcHandle);
            // A site left in use blocks even a valid G.711 request. It takes a delete message to
            // free it, and the deletion has to succeed although there is no encoder to close.
            if (c.inUseAfter != 0) {
                AudEncInfo again = Request(5, AUD_E_PROTOCOL_G711U, 0, 1, 64);
                EXPECT_NE(0u, AudEncAddEncoderProc(&again, s, 5));
                AudioMsg del = audmsgtest::Plain(MSG_DEL_ENCODER, 5);
                EXPECT_EQ(0u, AudEncDelEncoder(&del));
                EXPECT_EQ(0u, s->InUse);
            }
        }
        Fresh();
        AudEncInfo fec = Request(5, AUD_E_PROTOCOL_OPUS, 5, 1, 32);
        fec.bUseFecEnc = 1;
        // Version 2 together with the use flag asks for the XOR FEC; version 3 is the one that
        // selects FEC3 on a ZovEVE site.
        fec.FecVer = 2;
        AudEncSiteInfo *s = AudEncGetSiteInfo(5);
        EXPECT_EQ(0u, AudEncAddEncoderProc(&fec, s, 5));
        EXPECT_EQ(1u, s->InUse);
        EXPECT_NE(nullptr, s->fecEncHandle);
        AudioMsg del = audmsgtest::Plain(MSG_DEL_ENCODER, 5);
        EXPECT_EQ(0u, AudEncDelEncoder(&del));
        EXPECT_EQ(0u, s->InUse);
        EXPECT_EQ(nullptr, s->fecEncHandle);
    });
}


// A ZovEVE site gets its sending side at creation (FEC3 with FEC version 3)
// and gives it back when deleted; its packets leave as redundant audio of
// the RED payload type whose primary block is the site's own.
TEST(EncSiteTest, ZovEveSitesHaveASendingSide)
{
    InEngineProcess([] {
        LoadCodecs();
        struct Case {
            const char *name;
            u32 useFec, fecVer, fec3Used;
        };
        // FEC3 needs both the use flag and version 3. The first row has neither and is expected to
        // run on redundant audio alone.
        const Case cases[] = {{"redundant audio", 0, 2, 0}, {"FEC3", 1, 3, 1}};
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            Fresh();
            AudEncInfo info = Request(5, AUD_E_PROTOCOL_OPUS, 5, 1, 64);
            info.PTVal = 116;
            info.RedPT = 127;
            info.ZovEVEEnable = 1;
            info.bUseFecEnc = c.useFec;
            info.FecVer = c.fecVer;
            AudEncSiteInfo *s = AudEncGetSiteInfo(5);
            ASSERT_EQ(0u, AudEncAddEncoderProc(&info, s, 5));
            auto *handle = static_cast<ZovEVEInstance *>(s->zovEveHandle);
            // The handle is stored untyped in the site. This check must be fatal, since the calls
            // below work on the instance.
            ASSERT_NE(nullptr, handle);
            EXPECT_EQ(c.fec3Used, JVQ_ZovEVE_GetFec3EncodeIsUsed(handle));
            // Starts at a value other than the expected 127, so the check proves that the call has
            // written the payload type.
            u8 pt = 0;
            EXPECT_EQ(0u, JVQ_ZovEVE_GetRedPt(handle, &pt));
            EXPECT_EQ(127u, pt);
            AudioMsg del = audmsgtest::Plain(MSG_DEL_ENCODER, 5);
            EXPECT_EQ(0u, AudEncDelEncoder(&del));
            EXPECT_EQ(nullptr, s->zovEveHandle);
            // Deletion clears the setup memory as well as the handle; looking at the handle alone
            // would miss a block that was left behind.
            EXPECT_EQ(nullptr, s->zovEveSetup.memory);
        }
    });
}

TEST(EncSiteTest, ZovEVEIgnoredWhenSwitchedOffGlobally)
{
    InEngineProcess([] {
        LoadCodecs();
        Fresh();
        // The switch is global, not per site, so it is turned on again at the end. The checks in
        // between are non-fatal, which lets the body reach that line even when one of them fails.
        AudEncSetNeateEnable(0);
        AudEncInfo info = Request(6, AUD_E_PROTOCOL_OPUS, 5, 1, 32);
        info.ZovEVEEnable = 1;
        AudEncSiteInfo *s = AudEncGetSiteInfo(6);
        EXPECT_EQ(0u, AudEncAddEncoderProc(&info, s, 6));
        // The request is not refused: the site is created as a plain Opus site and its own ZovEVE
        // flag is cleared.
        EXPECT_EQ(0u, s->ZovEVEEnable);
        AudEncSetNeateEnable(1);
    });
}

TEST(EncSiteTest, DeletionSendsAZeroReportToTheSwitchAndRefusesAFreeSite)
{
    InEngineProcess([] {
        LoadCodecs();
        Fresh();
        // The receiving task is set up before the site is added, so it is there to catch whatever
        // creation and deletion send to the switch.
        EngineTask swh("AUDSWH");
        AudEncInfo info = Request(7, AUD_E_PROTOCOL_G711U, 0, 1, 64);
        ASSERT_EQ(0u, AudEncAddEncoderProc(&info, AudEncGetSiteInfo(7), 7));
        AudioMsg del = audmsgtest::Plain(MSG_DEL_ENCODER, 7);
        EXPECT_EQ(0u, AudEncDelEncoder(&del));
        // The two refusals differ. Site 7 is a valid index that is now free and gives the null
        // error, while 30 is beyond the last index, 29, and gives the parameter error.
        EXPECT_EQ(AUD_ENC_ERR_NULL, AudEncDelEncoder(&del));
        AudioMsg bad = audmsgtest::Plain(MSG_DEL_ENCODER, 30);
        EXPECT_EQ(AUD_ENC_ERR_PARAM, AudEncDelEncoder(&bad));
        std::vector<Got> got = swh.Drain();
        // Three delete calls were made and one message arrived, so the refused ones sent nothing.
        ASSERT_EQ(1u, got.size());
        EXPECT_EQ(MSG_RESET_ENC_INFO, got[0].msg.msgId);
        EXPECT_EQ(7u, got[0].msg.uwSubMsgID);
        EXPECT_EQ(static_cast<u32>(AUD_TASK_AUDAM), got[0].msg.taskId);
        ASSERT_EQ(sizeof(AudEncReportInfo), got[0].data.size());
        AudEncReportInfo rec;
        memcpy(&rec, got[0].data.data(), sizeof(rec));
        // The site index is still filled in, so the receiver can tell which site to clear; the
        // fields checked after it are zero.
        EXPECT_EQ(7u, rec.siteIndex);
        EXPECT_EQ(0u, rec.protocol);
        EXPECT_EQ(0u, rec.packetsSent);
    });
}

TEST(EncSiteTest, ConfSiteParamsAndSendMask)
{
    InEngineProcess([] {
        LoadCodecs();
        Fresh();
        // Both start at 99, a value that no request here uses, so the later 1 and 64 must have
        // been written by the query.
        u32 rate = 99, kbps = 99;
        EXPECT_EQ(AUD_ENC_ERR_NULL, AudGetConfSiteEncParamInfo(&rate, &kbps));
        EXPECT_EQ(AUD_ENC_ERR_NULL, AudGetConfSiteEncParamInfo(nullptr, &kbps));
        AudEncInfo info = Request(1, AUD_E_PROTOCOL_G722_64K, 1, 1, 64);
        ASSERT_EQ(0u, AudEncAddEncoderProc(&info, AudEncGetSiteInfo(1), 1));
        EXPECT_EQ(0u, AudGetConfSiteEncParamInfo(&rate, &kbps));
        EXPECT_EQ(1u, rate);
        EXPECT_EQ(64u, kbps);

        // The second argument selects the mask: 0 is the data mask and 1 the volume mask, and 2 is
        // rejected. Two different patterns show that neither call touches the other mask.
        EXPECT_EQ(0u, AudEncSetSendMask(1, 0, 0x5A));
        EXPECT_EQ(0u, AudEncSetSendMask(1, 1, 0x0F));
        EXPECT_EQ(0x5A, AudEncGetSiteInfo(1)->sendDataMask);
        EXPECT_EQ(0x0F, AudEncGetSiteInfo(1)->sendVolMask);
        EXPECT_EQ(AUD_ENC_ERR_PARAM, AudEncSetSendMask(1, 2, 1));
        // An index beyond the sites is a parameter error, while site 2 below is in range but free
        // and gives the null error. The plain lookup reports the bad index as a null pointer.
        EXPECT_EQ(AUD_ENC_ERR_PARAM, AudEncSetSendMask(30, 0, 1));
        EXPECT_EQ(AUD_ENC_ERR_NULL, AudEncSetSendMask(2, 0, 1));
        EXPECT_EQ(nullptr, AudEncGetSiteInfo(30));
    });
}

// The codec description ZovEVE reads and the bit-rate change it makes.
TEST(EncSiteTest, ZovEVECodecCallbacks)
{
    InEngineProcess([] {
        LoadCodecs();
        Fresh();
        AudEncInfo info = Request(12, AUD_E_PROTOCOL_OPUS, 5, 1, 32);
        ASSERT_EQ(0u, AudEncAddEncoderProc(&info, AudEncGetSiteInfo(12), 12));
        AudEncZovEVECodec codec;
        ASSERT_EQ(0u, AudEncGetSendCodec(12, &codec));
        EXPECT_STREQ("opus", codec.name);
        EXPECT_EQ(111u, codec.payloadType);
        EXPECT_EQ(48000u, codec.sampleRate);
        // The site was created with one channel, yet the description says two. Opus is announced
        // over RTP as a 48 kHz, two-channel codec whatever it really carries.
        EXPECT_EQ(2u, codec.channels);
        EXPECT_EQ(32000u, codec.bitRate);
        EXPECT_EQ(960u, codec.frameSamples);
        // ZovEVE counts in bits per second and the site in kbps, so 48000 set here is stored as
        // 48, just as the site's 32 was read as 32000.
        codec.bitRate = 48000;
        EXPECT_EQ(0u, AudEncSetSendCodec(12, &codec));
        EXPECT_EQ(48u, AudEncGetSiteInfo(12)->EncRate);
        // The description is reused for the failing calls: site 13 is free and 30 is out of range.
        // A null description is refused even on the valid site, with the value 1.
        EXPECT_NE(0u, AudEncGetSendCodec(13, &codec));
        EXPECT_NE(0u, AudEncGetSendCodec(30, &codec));
        EXPECT_NE(0u, AudEncSetSendCodec(13, &codec));
        EXPECT_EQ(1u, AudEncSetSendCodec(12, nullptr));
    });
}

// ---- bandwidth and FEC ----

TEST(EncSiteTest, NeededBandwidth)
{
    struct Case {
        u32 protocol, kbps, channels, enable, mode, want;
    };
    // With FEC off, the mode is ignored and Opus needs 24 kbps times 2 channels, 48. With FEC on,
    // that base of 48 grows to 96 in mode 0, 80 in mode 1 and 72 in mode 2. In mode 3 a base of 25
    // gives 34, which is 4/3 of it, 33.3, rounded up.
    const Case cases[] = {
        {AUD_E_PROTOCOL_OPUS, 24, 2, 0, 1, 48}, {9, 48, 1, 0, 1, 64},        {AUD_E_PROTOCOL_OPUS, 24, 2, 1, 0, 96},
        {AUD_E_PROTOCOL_OPUS, 24, 2, 1, 1, 80}, {AUD_E_PROTOCOL_OPUS, 24, 2, 1, 2, 72},
        {AUD_E_PROTOCOL_OPUS, 25, 1, 1, 3, 34},
    };
    for (const Case &c : cases) {
        AudEncSiteInfo s;
        memset(&s, 0, sizeof(s));
        s.EncProtocol = c.protocol;
        s.EncRate = c.kbps;
        s.EncChnNum = c.channels;
        s.bEnableFec = c.enable;
        s.FecMakeMode = c.mode;
        u32 got = 0;
        EXPECT_EQ(0u, AudEncCalcRdncBW(&s, &got));
        EXPECT_EQ(c.want, got) << c.mode;
    }
    AudEncSiteInfo s;
    memset(&s, 0, sizeof(s));
    s.bEnableFec = 1;
    // A mode outside the known ones must fail instead of yielding some bandwidth.
    s.FecMakeMode = 7;
    u32 got = 0;
    EXPECT_NE(0u, AudEncCalcRdncBW(&s, &got));
}

TEST(EncSiteTest, BandwidthReportGoesToTheMasterControlOnlyWhenItChanges)
{
    InEngineProcess([] {
        LoadCodecs();
        Fresh();
        EngineTask mctrl("AUDMCTRL");
        AudEncInfo info = Request(8, AUD_E_PROTOCOL_G711U, 0, 1, 64);
        AudEncSiteInfo *s = AudEncGetSiteInfo(8);
        ASSERT_EQ(0u, AudEncAddEncoderProc(&info, s, 8));
        StartStream(8);
        // Equal to the value stored at creation, so the call succeeds without sending. The next
        // one, 107, is sent and remembered, which leaves one message in total.
        EXPECT_EQ(0u, AudEncReportBandWidth(s, 64));
        EXPECT_EQ(0u, AudEncReportBandWidth(s, 107));
        EXPECT_EQ(107u, s->lastBandWidth);
        ExpectOneBandwidth(mctrl.Drain(), AUDS_CODEC_ENC_PORT_BASE + 8, 107);
        StopStream(8);
        // With the stream stopped the report fails and 107 stays the remembered value, so 50 is
        // not taken for a bandwidth the master control has been told about.
        EXPECT_NE(0u, AudEncReportBandWidth(s, 50));
        EXPECT_EQ(107u, s->lastBandWidth);
    });
}

// After each ZovEVE pack the site reports the bandwidth its RED depth needs
// (48 kHz: 64 without redundancy, else 96; 16 kHz: 32, 64, 96), capped by
// the ZovEVE maximum rate, and only when it changed; the packed packets of
// an Opus site report it themselves.
TEST(EncSiteTest, ZovEveBandwidthFollowsTheRedDepth)
{
    InEngineProcess([] {
        LoadCodecs();
        struct Case {
            u32 rate, depth;
            i32 maxRate;
            u32 kbps;  // 0: the site's bit rate again, nothing sent
        };
        // The need is compared with the 64 kbps the site starts from, so 48 kHz at depth 0 and 16
        // kHz at depth 1 send nothing. The maximum rate is in bits per second: at 48 kHz and depth
        // 2 the need of 96 is cut to 80 by 80000, and at 16 kHz to 40 by 40000.
        const Case cases[] = {
            {5, 0, 128000, 0}, {5, 1, 128000, 96}, {5, 3, 128000, 96}, {5, 2, 80000, 80},
            {1, 0, 128000, 32}, {1, 1, 128000, 0}, {1, 2, 128000, 96}, {1, 2, 40000, 40},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << "rate " << c.rate << " depth " << c.depth << " max " << c.maxRate);
            Fresh();
            EngineTask mctrl("AUDMCTRL");
            AudEncInfo info = Request(6, AUD_E_PROTOCOL_OPUS, c.rate, 1, 64);
            info.PTVal = 116;
            info.RedPT = 127;
            info.ZovEVEEnable = 1;
            info.zovEveParams.startRate = 64000;
            info.zovEveParams.minRate = 16000;
            info.zovEveParams.maxRate = c.maxRate;
            AudEncSiteInfo *s = AudEncGetSiteInfo(6);
            ASSERT_EQ(0u, AudEncAddEncoderProc(&info, s, 6));
            StartStream(6);
            ASSERT_EQ(0u, JVQ_ZovEVE_SetRedDepth(static_cast<ZovEVEInstance *>(s->zovEveHandle), c.depth, 1));
            EXPECT_EQ(0u, AudEncReportBandWidthZovEVE(s));
            // The second call is deliberate: the value is now the remembered one, so it must
            // succeed and add no message.
            EXPECT_EQ(0u, AudEncReportBandWidthZovEVE(s));
            const std::vector<Got> got = mctrl.Drain();
            if (c.kbps == 0) {
                EXPECT_TRUE(got.empty());
                EXPECT_EQ(64u, s->lastBandWidth);
            } else {
                ExpectOneBandwidth(got, AUDS_CODEC_ENC_PORT_BASE + 6, c.kbps);
                EXPECT_EQ(c.kbps, s->lastBandWidth);
            }
            // The stream is stopped and the site deleted before the next case, which uses the same
            // index with other settings.
            StopStream(6);
            AudioMsg del = audmsgtest::Plain(MSG_DEL_ENCODER, 6);
            EXPECT_EQ(0u, AudEncDelEncoder(&del));
        }
        // Without a ZovEVE side, or without a stream user, nothing is reported.
        Fresh();
        AudEncInfo info = Request(6, AUD_E_PROTOCOL_OPUS, 5, 1, 64);
        info.ZovEVEEnable = 1;
        info.RedPT = 127;
        info.zovEveParams.maxRate = 128000;
        AudEncSiteInfo *s = AudEncGetSiteInfo(6);
        ASSERT_EQ(0u, AudEncAddEncoderProc(&info, s, 6));
        ASSERT_EQ(0u, JVQ_ZovEVE_SetRedDepth(static_cast<ZovEVEInstance *>(s->zovEveHandle), 2, 1));
        {
            LogRecorder log;
            // The stream of site 6 was stopped by the last case and has not been started again, so
            // the site has no stream user. The failure is logged and the remembered 64 is kept.
            EXPECT_NE(0u, AudEncReportBandWidthZovEVE(s));
            EXPECT_EQ(1u, log.Matching("siteUserPtr").size());
            EXPECT_EQ(64u, s->lastBandWidth);
        }
        // The pointer is set aside and put back because the deletion at the end needs it to
        // release the sending side.
        void *side = s->zovEveHandle;
        s->zovEveHandle = nullptr;
        EXPECT_NE(0u, AudEncReportBandWidthZovEVE(s));
        EXPECT_EQ(AUD_ENC_ERR_NULL, AudEncReportBandWidthZovEVE(nullptr));
        s->zovEveHandle = side;

        // The packed packets report it: RED depth 2 at 48 kHz needs 96.
        EngineTask mctrl("AUDMCTRL");
        EngineTask swh("AUDSWH");
        StartStream(6);
        // The send path holds back its first packets and counts them here. Setting the count ahead
        // keeps the few packets of this short run from being swallowed by that start-up phase.
        s->ulDropPktNum = 25;
        // ZovEVE packs once its history holds ten packets.
        Tone tone;
        u32 ret = 0;
        for (int n = 0; n < 12; n++) {
            std::vector<i16> frame = tone.Next(960, 1);
            // Passes whole 960-sample frames straight to the encoding step, without the start gate
            // and the input buffers of the pipeline. The result of the last call is the one
            // checked, when the history already holds ten packets.
            ret = AudEncUnQZALD(s, frame.data(), 960);
        }
        EXPECT_EQ(0u, ret);
        EXPECT_FALSE(Packets(swh.Drain()).empty());
        // Several packs may have been made by now, but the bandwidth changed once, from 64 to 96,
        // so one message is expected.
        ExpectOneBandwidth(mctrl.Drain(), AUDS_CODEC_ENC_PORT_BASE + 6, 96);
        StopStream(6);
        AudioMsg del = audmsgtest::Plain(MSG_DEL_ENCODER, 6);
        EXPECT_EQ(0u, AudEncDelEncoder(&del));
    });
}

// A site that does not use the XOR FEC has its encoder switched by no loss report.
TEST(EncSiteTest, LossReportsOnASiteNotUsingFec)
{
    InEngineProcess([] {
        LoadCodecs();
        Fresh();
        AudEncInfo info = Request(9, AUD_E_PROTOCOL_G711U, 0, 1, 64);
        ASSERT_EQ(0u, AudEncAddEncoderProc(&info, AudEncGetSiteInfo(9), 9));
        // The FEC encoder exists although the request did not ask for FEC. The handle therefore
        // does not tell whether a site uses it; the flag on the next line does.
        EXPECT_NE(nullptr, AudEncGetSiteInfo(9)->fecEncHandle);
        EXPECT_EQ(0u, AudEncGetSiteInfo(9)->bUseFecEnc);
        AudEncRemoteLoss loss = {9, 10.0f};
        // The refusals are graded: a used site without FEC is not applicable, a free site 10 gives
        // the null error, index 30 the parameter error, and a null report the null error again.
        EXPECT_EQ(AUD_ENC_ERR_NA, AudEncSetFec(&loss));
        loss.siteIndex = 10;
        EXPECT_EQ(AUD_ENC_ERR_NULL, AudEncSetFec(&loss));
        loss.siteIndex = 30;
        EXPECT_EQ(AUD_ENC_ERR_PARAM, AudEncSetFec(&loss));
        EXPECT_EQ(AUD_ENC_ERR_NULL, AudEncSetFec(nullptr));
    });
    // The mode depends on the loss alone, so no site or engine process is needed. The border is at
    // 4 percent and belongs to the upper side: 4.0 gives mode 1 and 3.99 gives mode 4.
    const struct {
        float loss;
        u32 mode;
    } modes[] = {{60.0f, 1}, {5.0f, 1}, {4.0f, 1}, {3.99f, 4}, {0.0f, 4}};
    for (const auto &m : modes) {
        EXPECT_EQ(m.mode, AudEncCalcFecMakeMode(m.loss)) << m.loss;
    }
}

// ---- the frame pipeline ----

TEST(EncPipelineTest, ChannelAdapters)
{
    struct Case {
        u32 site, data;
        std::vector<i16> in, want;
    };
    // Samples are planar. Three channels into two adds the middle one to both sides at full
    // weight: 1 + 10 = 11 and 30000 + 10 = 30010. Two into three moves the right channel to the
    // third plane and puts the scaled sum in the middle: (8192 + 20000) * 5799 / 8192 = 19956.
    // Sums are clamped, so 30000 + 10000 becomes 32767.
    const Case cases[] = {
        {1, 2, {30000, -30000, 1, 10000, -10000, 2}, {32767, -32768, 3}},
        {1, 3, {100, 200, 300, 10, 20, 30, 1, 2, 3}, {111, 222, 333}},
        {2, 1, {1000, -8192}, {1000, -8192, 1000, -8192}},
        {2, 3, {1, 2, 10, 20, 30000, 30000}, {11, 22, 30010, 30020}},
        {3, 1, {8192, -8192}, {8192, -8192, 5799, -5799, 8192, -8192}},
        {3, 2, {8192, 0, 20000, 0}, {8192, 0, 19956, 0, 20000, 0}},
        {2, 2, {1, 2, 3, 4}, {1, 2, 3, 4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.data) + "->" + std::to_string(c.site));
        std::vector<i16> planes(c.in);
        planes.resize(6, 0);
        const u32 n = static_cast<u32>(c.in.size() / c.data);
        // The table has a row of three for each site channel count, and the data channel count
        // picks the column. Two site channels fed with three data channels is entry 1 * 3 + 2 = 5.
        // The adapter works in place on the planes.
        ASSERT_EQ(0u, m_apfnEncTrackAdapter[(c.site - 1) * 3 + (c.data - 1)](planes.data(), n));
        planes.resize(c.want.size());
        EXPECT_EQ(c.want, planes);
    }
}

TEST(EncPipelineTest, SendLevelOfAnEnergy)
{
    // Levels are ten times the decimal logarithm of the energy over 1258925412. A tenth of that is
    // -10 and a half is -3. An energy of 2e9 lies above the reference and is clamped to 0, and 78
    // comes out at -72, the same level the pipeline shows for silence.
    EXPECT_EQ(0, AudEncCalcVolumeByEgy(2e9));
    EXPECT_EQ(-72, AudEncCalcVolumeByEgy(78.0));
    EXPECT_EQ(-10, AudEncCalcVolumeByEgy(1258925412.0 / 10.0));
    EXPECT_EQ(-3, AudEncCalcVolumeByEgy(1258925412.0 / 2.0));
}

// A running G.711 site fed by 8 ms, 48 kHz frames.
struct RunningSite {
    u32 index;
    AudEncSiteInfo *s;
    Tone tone;
    // Adds the site, lifts the hold that creation leaves and starts the stream, so what still
    // stands between a frame and the encoder is the start gate. Any protocol can be passed, not
    // just G.711. There is no destructor: the site and its stream stay in use after the object is
    // gone.
    RunningSite(u32 idx, u32 protocol, u32 rate, u32 channels, u32 kbps) : index(idx)
    {
        AudEncInfo info = Request(idx, protocol, rate, channels, kbps);
        s = AudEncGetSiteInfo(idx);
        EXPECT_EQ(0u, AudEncAddEncoderProc(&info, s, idx));
        s->HoldEnc = 0;
        StartStream(idx);
    }
    // Posts frames that carry the tone on from the previous call. The default of 384 samples is 8
    // ms at 48 kHz. The first three frames after a start are used up by the gate, so the tests
    // post those separately before they count anything.
    void Frames(u32 count, u32 channels = 1, u32 samples = 384, double amp = 8000)
    {
        for (u32 k = 0; k < count; k++) {
            std::vector<i16> f = tone.Next(samples, channels, amp);
            Post(index, f, samples, channels);
        }
    }
};

// A total delay asked for a site's ZovEVE from another thread is taken by
// the site's next frame on the encode task, once; a site without ZovEVE
// drops it; a site beyond 29 keeps none.
TEST(EncPipelineTest, AnAskedZovEveDelayIsTakenByTheSitesNextFrame)
{
    InEngineProcess([] {
        LoadCodecs();
        Fresh();
        EngineTask swh("AUDSWH");
        EngineTask mctrl("AUDMCTRL");
        AudEncInfo info = Request(5, AUD_E_PROTOCOL_OPUS, 5, 1, 64);
        info.PTVal = 116;
        info.RedPT = 127;
        info.ZovEVEEnable = 1;
        AudEncSiteInfo *s = AudEncGetSiteInfo(5);
        ASSERT_EQ(0u, AudEncAddEncoderProc(&info, s, 5));
        StartStream(5);
        ASSERT_NE(nullptr, s->zovEveHandle);
        Tone tone;
        // Posts one mono frame by hand, since this site is set up without the helper and so has
        // not been taken off hold. The asked delay is picked up all the same.
        auto frame = [&tone](u32 site) {
            std::vector<i16> f = tone.Next(384, 1);
            Post(site, f, 384, 1);
        };
        for (u32 i = 0; i < AUD_ENC_START_DROP; i++) {
            frame(5);  // the start gate's frames reach no encoding
        }
        // The value is parked for the site, and zero means that nothing is waiting. The next frame
        // collects it, which is why it reads 240 before the frame and 0 after.
        AudEncAskZovEveDelay(5, 240);
        EXPECT_EQ(240u, AudEncZovEveDelayAsked(5)) << "nothing is set before the site's frame";
        frame(5);
        EXPECT_EQ(0u, AudEncZovEveDelayAsked(5));
        StopStream(5);
        AudioMsg del = audmsgtest::Plain(MSG_DEL_ENCODER, 5);
        EXPECT_EQ(0u, AudEncDelEncoder(&del));
        // Without ZovEVE the asked delay is taken and dropped.
        RunningSite plain(7, AUD_E_PROTOCOL_G711U, 0, 1, 64);
        plain.Frames(AUD_ENC_START_DROP);
        AudEncAskZovEveDelay(7, 100);
        plain.Frames(1);
        EXPECT_EQ(0u, AudEncZovEveDelayAsked(7));
        // The index is outside the 30 sites, so the request must be ignored without touching
        // another site's value, and asking for it reads as nothing waiting.
        AudEncAskZovEveDelay(30, 100);
        EXPECT_EQ(0u, AudEncZovEveDelayAsked(30));
    });
}

TEST(EncPipelineTest, FramesBecomePacketsAfterTheStartGate)
{
    InEngineProcess([] {
        LoadCodecs();
        Fresh();
        LogRecorder log;
        EngineTask swh("AUDSWH");
        RunningSite site(2, AUD_E_PROTOCOL_G711U, 0, 1, 64);
        // These are taken by the start gate: nothing reaches the input buffer, and each one leaves
        // a log line.
        site.Frames(3);
        EXPECT_EQ(0u, site.s->WritePos);
        EXPECT_EQ(3u, log.Matching("Abandon sending, site start cnt:").size());
        // 64 samples at 8 kHz per input frame, 160 per packet: 5 frames
        // make 2 packets, 100 frames 40.
        site.Frames(100);
        // The site runs at 8 kHz, so 384 samples become 64, and 100 frames are 6400, which is
        // exactly 40 packets of 160 with a remainder of 0.
        EXPECT_EQ(100u * 64u % 160u, site.s->WritePos);
        EXPECT_EQ(40u, site.s->InConfCnt);
        EXPECT_EQ(40u, site.s->SndRtpSucTimes);
        std::vector<Packet> got = Packets(swh.Drain());
        // The send path keeps its start-up packets (it owns that count).
        ASSERT_EQ(40u - std::min(40u, site.s->ulDropPktNum), got.size());
        u16 prev = 0;
        for (size_t k = 0; k < got.size(); k++) {
            EXPECT_EQ(2u, got[k].channel);
            // An RTP header of 12 bytes, then 20 ms of mu-law at one byte per sample.
            ASSERT_EQ(12u + 160u, got[k].bytes.size());
            const u16 seq = Be16(got[k].bytes, 2);
            if (k != 0) {
                // The cast back to 16 bits lets the sequence number wrap from 65535 to 0 without
                // failing. The first packet has no predecessor, so its own number is left open.
                EXPECT_EQ(static_cast<u16>(prev + 1), seq);
            }
            prev = seq;
        }
        // The payloads decode to the 1 kHz tone: two zero crossings per ms.
        ASSERT_GE(got.size(), 4u);
        std::vector<int> pcm;
        // The first packet is left out and the payloads of the rest are joined into one signal.
        // That works because the packets were just shown to follow one another without a gap.
        for (size_t k = 1; k < got.size(); k++) {
            for (size_t i = 12; i < got[k].bytes.size(); i++) {
                pcm.push_back(MuLaw(got[k].bytes[i]));
            }
        }
        u32 crossings = 0;
        int peak = 0;
        for (size_t i = 1; i < pcm.size(); i++) {
            // Counts changes between negative and non-negative samples. At 8 samples per ms, ten
            // payloads would be 1600 samples or 200 ms and should show about 400 changes; the
            // tolerance of 4 covers the ends of the signal.
            crossings += (pcm[i - 1] < 0) != (pcm[i] < 0) ? 1u : 0u;
            peak = std::max(peak, std::abs(pcm[i]));
        }
        const double ms = pcm.size() / 8.0;
        EXPECT_NEAR(2.0 * ms, crossings, 4.0);
        // The tone has an amplitude of 8000. The wide limits leave room for resampling and mu-law
        // steps but catch a wrong gain or a clipped signal.
        EXPECT_GT(peak, 6000);
        EXPECT_LT(peak, 10000);
        // A new start drops three frames again.
        StartStream(2);
        const u32 before = site.s->WritePos;
        site.Frames(3);
        EXPECT_EQ(before, site.s->WritePos);
    });
}

TEST(EncPipelineTest, AFrameThatWouldOverflowTheBuffersIsDroppedWholeAndCounted)
{
    InEngineProcess([] {
        LoadCodecs();
        Fresh();
        EngineTask swh("AUDSWH");
        RunningSite site(3, AUD_E_PROTOCOL_OPUS, 5, 1, 32);
        site.Frames(3);
        // Leaves room for 383 samples, one less than the frame needs. The marker in the last slot
        // would be overwritten by a copy that stored the part that fits.
        site.s->WritePos = AUD_ENC_IN_BUF_SAMPLES - 383;
        site.s->inBuf[0][AUD_ENC_IN_BUF_SAMPLES - 1] = 1234;
        site.Frames(1);
        EXPECT_EQ(1u, site.s->InDataBufFull);
        EXPECT_EQ(1234, site.s->inBuf[0][AUD_ENC_IN_BUF_SAMPLES - 1]);
        // Exactly full is taken: one 960-sample frame comes out.
        site.s->WritePos = AUD_ENC_IN_BUF_SAMPLES - 384;
        site.Frames(1);
        EXPECT_EQ(1u, site.s->InDataBufFull);
        // The 384 samples filled the buffer to its end, then one encoded frame took 960 out again.
        // The drop counter stays at 1 from the earlier frame.
        EXPECT_EQ(AUD_ENC_IN_BUF_SAMPLES - 960u, site.s->WritePos);
        EXPECT_EQ(1u, site.s->InConfCnt);
    });
}

TEST(EncPipelineTest, AHeldSiteConsumesItsInputAndEncodesNothing)
{
    InEngineProcess([] {
        LoadCodecs();
        Fresh();
        EngineTask swh("AUDSWH");
        RunningSite site(4, AUD_E_PROTOCOL_OPUS, 5, 1, 32);
        // The helper has lifted the hold, so it is put back here.
        site.s->HoldEnc = 1;
        // Three frames go to the gate and 100 remain: 38400 samples, or 40 frames of 960. Each is
        // counted as held instead of encoded, and taking them out keeps the buffer from filling up
        // while the site is on hold.
        site.Frames(103);
        EXPECT_LT(site.s->WritePos, 960u);
        EXPECT_EQ(0u, site.s->InDataBufFull);
        EXPECT_EQ(40u, site.s->HoldTims);
        EXPECT_EQ(0u, site.s->InConfCnt);
        EXPECT_TRUE(Packets(swh.Drain()).empty());
    });
}

TEST(EncPipelineTest, ChannelMismatchIsAdaptedOnceAndCounted)
{
    InEngineProcess([] {
        LoadCodecs();
        Fresh();
        EngineTask swh("AUDSWH");
        RunningSite site(5, AUD_E_PROTOCOL_PCM, 5, 3, 768);
        // The gate is passed with frames of the right channel count, so the mismatch counter can
        // be checked against one single wrong frame.
        site.Frames(3, 3);
        // Mono into a three-channel site: (x, x * 0.708, x) in buffers 0, 1, 2.
        site.Frames(1, 1);
        EXPECT_EQ(1u, site.s->EncErrChnNumCnt);
        // No encoded frame has been taken out yet, as the PCM site needs 480 samples, so the
        // adapted input can still be read from the start of the buffers.
        ASSERT_EQ(384u, site.s->WritePos);
        for (u32 i = 0; i < 384; i++) {
            const i16 x = site.s->inBuf[0][i];
            ASSERT_EQ(x, site.s->inBuf[2][i]);
            // Integer arithmetic as in the adapter, truncating toward zero; 5799 / 8192 is about
            // 0.708. Fatal checks in the loop stop at the first wrong sample instead of reporting
            // hundreds.
            ASSERT_EQ(static_cast<i16>(x * 5799 / 8192), site.s->inBuf[1][i]);
        }
        // Stereo into a mono site is summed once, saturated.
        RunningSite mono(6, AUD_E_PROTOCOL_OPUS, 5, 1, 32);
        mono.Frames(3);
        std::vector<i16> f(2 * 384, 0);
        for (u32 i = 0; i < 384; i++) {
            f[i] = 100;
            f[384 + i] = 30000;
        }
        Post(6, f, 384, 2);
        // A sum of 30100 stays within range, so mixing a second time would show. The following
        // frame adds 30000 to 30000 and must clamp at 32767; it is stored from position 384,
        // behind the first.
        EXPECT_EQ(100 + 30000, mono.s->inBuf[0][0]);
        f.assign(2 * 384, 30000);
        Post(6, f, 384, 2);
        EXPECT_EQ(32767, mono.s->inBuf[0][384]);
        // A count out of range is dropped.
        std::vector<i16> g(4 * 384, 1);
        Post(6, g, 384, 4);
        // Two frames of 384 are in the buffer, less than the 960 that Opus takes, and the frame
        // with four channels has added nothing.
        EXPECT_EQ(768u, mono.s->WritePos);
    });
}

TEST(EncPipelineTest, GainsMetersAndSendLevels)
{
    InEngineProcess([] {
        LoadCodecs();
        Fresh();
        EngineTask swh("AUDSWH");
        RunningSite site(7, AUD_E_PROTOCOL_OPUS, 5, 2, 64);
        site.Frames(3, 2);
        site.Frames(250, 2, 384, 16000);
        EXPECT_GT(site.s->volInfo[0].volLevel, 0);
        // The two channels of a stereo site sit in slots 0 and 2, and the middle slot 1 stays
        // silent.
        EXPECT_EQ(site.s->volInfo[0].volLevel, site.s->volInfo[2].volLevel);
        EXPECT_EQ(0, site.s->volInfo[1].volLevel);
        EXPECT_LT(site.s->lVolAvg, 0);
        // The 250 frames are counted without the three that the gate dropped. One statistic is
        // made for five frames, hence 50 below.
        EXPECT_EQ(250u, site.s->VolFrameCnt);
        EXPECT_EQ(50u, site.s->VolStatCnt);
        EXPECT_EQ(2u, site.s->VolSlotWrite);
        // A 16000-amplitude sine: energy 1.28e8, about -10 dB.
        const i32 loud = site.s->SendVolRing[(site.s->SendVolIdx + 10) % 11];
        // The index points at the next slot of the 11-entry ring, so adding 10 modulo 11 steps
        // back to the newest level. With an index of 0 that is entry 10. Halving 16000 squared
        // gives the energy of the sine, and its level is about -9.9.
        EXPECT_GE(loud, -11);
        EXPECT_LE(loud, -9);

        // Send gain level 0 silences channel 0; only with volumeEnable.
        site.s->volumeGainLevel = 0;
        site.Frames(1, 2, 384, 16000);
        // Level 0 without the enable flag must change nothing, so the level equals the one
        // measured before.
        EXPECT_EQ(loud, site.s->SendVolRing[(site.s->SendVolIdx + 10) % 11]);
        site.s->volumeEnable = 1;
        site.Frames(1, 2, 384, 16000);
        EXPECT_EQ(-72, site.s->SendVolRing[(site.s->SendVolIdx + 10) % 11]);
        // Level 25 halves (Q13 4096).
        site.s->volumeGainLevel = 25;
        site.s->volumeGainValue = 4096;
        site.Frames(1, 2, 384, 16000);
        const i32 half = site.s->SendVolRing[(site.s->SendVolIdx + 10) % 11];
        // Half the amplitude is about 6 dB less; one step either way allows for rounding to whole
        // numbers.
        EXPECT_GE(half, loud - 7);
        EXPECT_LE(half, loud - 5);
        // SpkMute zeroes the frame for meters and buffers.
        site.s->volumeEnable = 0;
        site.s->SpkMute = 1;
        const u32 at = site.s->WritePos;
        site.Frames(1, 2, 384, 16000);
        EXPECT_EQ(-72, site.s->SendVolRing[(site.s->SendVolIdx + 10) % 11]);
        // The position falls when an encoded frame is taken out, and then the old position no
        // longer marks the new samples. Here the earlier frames leave 192 samples and this one
        // raises it to 576, so the first and last muted samples are checked.
        if (site.s->WritePos > at) {
            EXPECT_EQ(0, site.s->inBuf[0][at]);
            EXPECT_EQ(0, site.s->inBuf[2][site.s->WritePos - 1]);
        }
    });
}

TEST(EncPipelineTest, ReportsEvery125FramesToTheSwitchAndNoneForSiteZero)
{
    InEngineProcess([] {
        LoadCodecs();
        Fresh();
        LogRecorder log;
        EngineTask swh("AUDSWH");
        RunningSite site(9, AUD_E_PROTOCOL_OPUS, 5, 1, 32);
        RunningSite loop(0, AUD_E_PROTOCOL_OPUS, 5, 1, 32);
        site.Frames(3);
        loop.Frames(3);
        // 2.5 input frames per encoded frame: 125 encoded frames from 313.
        site.Frames(313);
        loop.Frames(313);
        EXPECT_EQ(125u, site.s->InConfCnt);
        EXPECT_EQ(125u, loop.s->InConfCnt);
        // For site 0 the report falls due at the same count but is booked as failed, and the
        // switch sees a single report, that of site 9.
        EXPECT_EQ(1u, loop.s->reportFailed);
        EXPECT_EQ(0u, loop.s->reportOk);
        EXPECT_EQ(1u, site.s->reportOk);
        EXPECT_EQ(0u, site.s->reportFailed);
        std::vector<Got> reports;
        // The same task also receives the stream packets, so the reports are sorted out by message
        // id.
        for (const Got &g : swh.Drain()) {
            if (g.msg.msgId == MSG_REPORT_ENC_INFO) {
                reports.push_back(g);
            }
        }
        ASSERT_EQ(1u, reports.size());
        EXPECT_EQ(9u, reports[0].msg.uwSubMsgID);
        EXPECT_EQ(static_cast<u32>(AUD_TASK_AUDAM), reports[0].msg.taskId);
        // The record's size is pinned to 48 bytes, as its receiver gets it as raw bytes.
        ASSERT_EQ(48u, reports[0].data.size());
        AudEncReportInfo rec;
        memcpy(&rec, reports[0].data.data(), sizeof(rec));
        EXPECT_EQ(AUDS_CODEC_ENC_PORT_BASE + 9, rec.codecPort);
        EXPECT_EQ(9u, rec.siteIndex);
        EXPECT_EQ(static_cast<u32>(AUD_E_PROTOCOL_OPUS), rec.protocol);
        EXPECT_EQ(5u, rec.sampleRate);
        EXPECT_EQ(32u, rec.bitRate);
        EXPECT_EQ(1u, rec.chnNum);
        EXPECT_EQ(111u, rec.ptVal);
        // Each metered input frame stands for 8 ms, so 313 frames are 2504 ms.
        EXPECT_EQ(site.s->VolFrameCnt * 8, rec.activeTime);
        // One less than the 125 encoded frames, since the report is put together before the packet
        // of the current frame is counted as sent.
        EXPECT_EQ(124u, rec.packetsSent);
        EXPECT_GT(rec.sndMeanSpeechLevel, 0);
        // The statistics lines at 50 and 100 encoded frames.
        EXPECT_EQ(2u, log.Matching("ES[9, ").size());
        EXPECT_EQ(1u, log.Matching("ES[9, 100] PT[111] Mt[0]").size());

        char text[1024];
        // Returns the length of the text without its terminator. A site with no report to print
        // gives all ones, and a buffer too small for the text gives 0, so a caller has to tell
        // three outcomes apart.
        const u32 len = AudEncPrintNewestReportInfo(9, text, sizeof(text));
        EXPECT_EQ(strlen(text), len);
        EXPECT_NE(nullptr, strstr(text, "*** site[9] reported packet net info ***"));
        EXPECT_NE(nullptr, strstr(text, "| lastBandWidth     : 32 kbps\n"));
        EXPECT_EQ(0xFFFFFFFFu, AudEncPrintNewestReportInfo(0, text, sizeof(text)));
        EXPECT_EQ(0u, AudEncPrintNewestReportInfo(9, text, 10));
    });
}

// Opus: the first three encoded frames are made of zeroed samples; a
// 10 ms input gives one encoded frame every second input frame.
TEST(EncPipelineTest, OpusFrom10msInput)
{
    InEngineProcess([] {
        LoadCodecs();
        Fresh();
        EngineTask swh("AUDSWH");
        RunningSite site(10, AUD_E_PROTOCOL_OPUS, 5, 1, 32);
        // These three 10 ms frames go to the start gate, so the loop begins with an empty buffer.
        site.Frames(3, 1, 480);
        for (u32 k = 0; k < 10; k++) {
            site.Frames(1, 1, 480);
            // A 20 ms Opus frame needs 960 samples, two inputs of 480. Integer division gives 0
            // after the first frame, 1 after the second and 5 after the tenth.
            EXPECT_EQ((k + 1) / 2, site.s->InConfCnt) << k;
        }
    });
}

TEST(EncPipelineTest, BadDescriptorsAreDropped)
{
    InEngineProcess([] {
        LoadCodecs();
        Fresh();
        LogRecorder log;
        // A null descriptor and a site index of 30 are each refused with one log line, before any
        // site is touched.
        AudEncProEncData(nullptr);
        EXPECT_EQ(1u, log.Matching("encDataInfoPtr is NULL").size());
        std::vector<i16> f(384);
        Post(30, f, 384, 1);
        EXPECT_EQ(1u, log.Matching("Invalid Site Index, Pro Enc Failed! ulSiteIndex[30]").size());
        // A stream that is not started takes nothing.
        AudEncInfo info = Request(11, AUD_E_PROTOCOL_OPUS, 5, 1, 32);
        ASSERT_EQ(0u, AudEncAddEncoderProc(&info, AudEncGetSiteInfo(11), 11));
        // Four frames are one more than the start gate drops, so an empty buffer afterwards shows
        // that the stopped stream, not the gate, kept them out.
        Post(11, f, 384, 1);
        Post(11, f, 384, 1);
        Post(11, f, 384, 1);
        Post(11, f, 384, 1);
        EXPECT_EQ(0u, AudEncGetSiteInfo(11)->WritePos);
        // Too many samples for the buffers.
        StartStream(11);
        // Uses up the gate, so that the oversized frame below is turned away for its size.
        for (int k = 0; k < 3; k++) {
            Post(11, f, 384, 1);
        }
        // One sample more than a buffer holds. The vector really has that many values, so the
        // sample count in the descriptor is true, and the frame is dropped whole, with nothing
        // stored.
        std::vector<i16> big(AUD_ENC_IN_BUF_SAMPLES + 1);
        Post(11, big, AUD_ENC_IN_BUF_SAMPLES + 1, 1);
        EXPECT_EQ(0u, AudEncGetSiteInfo(11)->WritePos);
    });
}

} // namespace
