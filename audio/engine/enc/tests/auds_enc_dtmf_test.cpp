// DTMF sending of the encode sites over the real codec libraries and the
// real frame pipeline: in-band tones decoded by spandsp's DTMF receiver
// from the G.711 payloads that reach a real AUDSWH task loop, RFC 2833
// packets as tshark dissects them after loopback UDP, and the queues'
// limits.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <spandsp.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "acm_codec_types.h"
#include "acm_resample.h"
#include "aud_dyn_library.h"
#include "aud_log.h"
#include "aud_msg_test_support.h"
#include "auds_codec_stream_process.h"
#include "auds_enc_dtmf.h"
#include "auds_enc_pipeline.h"
#include "auds_enc_rtp.h"
#include "auds_enc_site.h"
#include "nuvi_testing.h"

namespace {

using audmsgtest::EngineTask;
using audmsgtest::Got;
using audmsgtest::InEngineProcess;
using audmsgtest::LogRecorder;

// The fatal assertion leaves only this function when it fails, so a caller goes on without the
// codec library and its later checks fail as well.
void LoadG711()
{
    ASSERT_EQ(DYN_LIB_OK, DynLibraryMgrCreate(AUD_ENC_TEST_LIB_DIR, "libnuvi_codec_g711.so"));
}

// Brings the process-wide encode state to a known start: the sites first, then the in-band and RFC
// 2833 queues of the sites below AUD_ENC_SITE_NUM. The queues are globals, so digits left by
// earlier code would otherwise show up in the counts. Info tracing is switched on because the
// tests match log lines.
void Fresh()
{
    AudEncInit();
    AudsSetTraceOn(AUD_TRACE_INFO, 1);
    for (u32 i = 0; i < AUD_ENC_SITE_NUM; i++) {
        AudInitDtmfInfo(i);
        AudInit2833Info(i);
    }
}

// Builds a dial request from a zeroed record. numLen is taken from the string even when that is
// longer than dialNum, and only the copy is clamped to the array, so the two can disagree.
AudDialNumInfo Dial(u32 site, const std::string &digits, u32 type, u32 pt = 101)
{
    AudDialNumInfo d;
    memset(&d, 0, sizeof(d));
    d.siteIndex = site;
    d.numLen = static_cast<u32>(digits.size());
    d.payloadType = pt;
    d.enDialUpType = type;
    memcpy(d.dialNum, digits.data(), std::min(digits.size(), sizeof(d.dialNum)));
    return d;
}

// The decoded digits of 8 kHz samples.
std::string Decode(const std::vector<i16> &pcm)
{
    // A null state makes spandsp allocate the receiver, and a null callback makes it collect
    // digits until dtmf_rx_get fetches them. A new receiver per call keeps digits of one check out
    // of the next.
    dtmf_rx_state_t *rx = dtmf_rx_init(nullptr, nullptr, nullptr);
    EXPECT_NE(nullptr, rx);
    if (rx == nullptr) {
        return "";
    }
    std::vector<i16> in(pcm);
    in.insert(in.end(), 800, 0); /* a quiet tail closes the last digit */
    // Feeds 20 ms blocks of 160 samples; the last block may be shorter, so its size is clamped to
    // what is left.
    for (size_t at = 0; at < in.size(); at += 160) {
        dtmf_rx(rx, in.data() + at, static_cast<int>(std::min<size_t>(160, in.size() - at)));
    }
    // The buffer is zeroed and one byte is held back from the fetch, so the result is terminated
    // however many digits arrive.
    char digits[128] = {};
    dtmf_rx_get(rx, digits, sizeof(digits) - 1);
    dtmf_rx_free(rx);
    return digits;
}

// Power of frequency f in samples at rate (Goertzel), per sample.
double Power(const i16 *p, size_t n, double f, double rate)
{
    // Dividing by n squared makes the result independent of the length: a sine of amplitude A at f
    // gives about A*A/4, so 8000 gives about 16,000,000. The tests compare only ratios of such
    // values, so no absolute scale matters.
    const double c = 2 * std::cos(2 * M_PI * f / rate);
    double s1 = 0, s2 = 0;
    for (size_t i = 0; i < n; i++) {
        const double s = p[i] + c * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return (s1 * s1 + s2 * s2 - c * s1 * s2) / static_cast<double>(n * n);
}

// Expands one G.711 u-law byte to a linear sample. The byte travels inverted, and the bias 0x84 is
// added before the shift and taken off after it. 0xFF inverts to 0x00 and gives 0x84 - 0x84 = 0;
// 0x00 inverts to 0xFF, so the magnitude is (120 + 132) << 7 = 32256 and the result is 132 - 32256
// = -32124.
int MuLaw(u8 code)
{
    code = static_cast<u8>(~code);
    const int sign = code & 0x80;
    const int exponent = (code >> 4) & 0x07;
    const int mantissa = code & 0x0F;
    const int magnitude = ((mantissa << 3) + 0x84) << exponent;
    return sign != 0 ? 0x84 - magnitude : magnitude - 0x84;
}

// Reads a big-endian field as RTP carries it. at() throws on a packet that is too short instead of
// reading past its end.
u16 Be16(const std::vector<u8> &p, size_t at)
{
    return static_cast<u16>(p.at(at) << 8 | p.at(at + 1));
}
u32 Be32(const std::vector<u8> &p, size_t at)
{
    return static_cast<u32>(Be16(p, at)) << 16 | Be16(p, at + 2);
}

// Picks the RTP packets out of a task's messages, in order of arrival. A message counts only if
// both its id and its exact record size match; others are skipped silently, so a wrongly sized
// record shows up as a missing packet.
std::vector<std::vector<u8>> Packets(const std::vector<Got> &got)
{
    std::vector<std::vector<u8>> out;
    for (const Got &g : got) {
        if (g.msg.msgId != MSG_ENC_STREAM || g.data.size() != AUD_RTP_STREAM_PKT_BYTES) {
            continue;
        }
        AudRtpStreamPkt rec;
        // The record is copied out of the byte buffer, which need not be aligned for it, and the
        // stated length is capped at 2000 bytes before it is used as a range.
        memcpy(&rec, g.data.data(), sizeof(rec));
        out.emplace_back(rec.packet, rec.packet + std::min(rec.length, 2000u));
    }
    return out;
}

// The packets that reached task since the last call (seen counts them).
std::vector<std::vector<u8>> NewPackets(EngineTask &task, size_t &seen)
{
    task.Drain();
    std::vector<std::vector<u8>> all = Packets(task.All());
    // All() is read again in full on each call, so the packets already reported are cut off the
    // front. The clamp keeps the start of the range within the vector when fewer packets are found
    // than seen states.
    std::vector<std::vector<u8>> fresh(all.begin() + static_cast<long>(std::min(seen, all.size())), all.end());
    seen = all.size();
    return fresh;
}

// A G.711 u-law site at 8 kHz fed 8 ms frames of a 1 kHz tone at 48 kHz
// through the frame pipeline, its start-up packets already gone.
struct PcmuSite {
    u32 index;
    AudEncSiteInfo *s;
    // Running sample number of the input tone. It carries on across frames and calls, so the sine
    // has no phase jump at a frame edge that would spread energy into other frequencies.
    u32 n = 0;
    // Order matters here: the encoder is added to the site before the hold is lifted and the
    // direct-encode stream is configured, and the stream's user is fetched only after that
    // configuration. The last step pushes 40 frames through, so callers start from steady output.
    explicit PcmuSite(u32 idx) : index(idx)
    {
        AudEncInfo info;
        memset(&info, 0, sizeof(info));
        info.siteIndex = idx;
        info.protocol = AUD_E_PROTOCOL_G711U;
        info.sampleRate = ACM_RATE_IDX_8K;
        info.chnNum = 1;
        info.bitRate = 64;
        s = AudEncGetSiteInfo(idx);
        EXPECT_EQ(0u, AudEncAddEncoderProc(&info, s, idx));
        s->HoldEnc = 0;
        AudsCodecStreamInfo stream = {AUDS_CODEC_ENC_PORT_BASE + idx, idx};
        EXPECT_EQ(0u, AudsCodecStreamUpdateConfig(&stream, AUDS_CODEC_DIRECT_ENCODE, 1));
        AudsCodecSiteUser *user = AudsCodecGetSiteUser(idx, AUDS_CODEC_DIRECT_ENCODE);
        EXPECT_NE(nullptr, user);
        // The count is cleared before Start is published with release order, so a thread that sees
        // Start set through an acquire load also sees the cleared count.
        user->StartCnt = 0;
        __atomic_store_n(&user->Start, static_cast<u8>(1), __ATOMIC_RELEASE);
        Packets(40);
    }
    // Switches the direct-encode stream off again with the same port and site pair that the
    // constructor used to switch it on.
    ~PcmuSite()
    {
        AudsCodecStreamInfo stream = {AUDS_CODEC_ENC_PORT_BASE + index, index};
        AudsCodecStreamUpdateConfig(&stream, AUDS_CODEC_DIRECT_ENCODE, 0);
    }
    // A copy would switch the same stream off a second time when destroyed, so copying is ruled
    // out.
    PcmuSite(const PcmuSite &) = delete;
    PcmuSite &operator=(const PcmuSite &) = delete;
    // Input frames until count more frames were encoded.
    void Packets(u32 count)
    {
        // Progress is measured by the site's own frame counter, because input and encoded frames
        // differ in size: 384 samples at 48 kHz are 8 ms and a frame is 20 ms, so 2.5 inputs make
        // one frame. For 30 frames 75 inputs are needed and the guard allows 100, which ends the
        // loop if the encoder stalls.
        const u32 until = s->InConfCnt + count;
        for (u32 guard = 0; s->InConfCnt < until && guard < count * 3 + 10; guard++) {
            std::vector<i16> f(384);
            for (u32 i = 0; i < f.size(); i++, n++) {
                f[i] = static_cast<i16>(8000 * std::sin(2 * M_PI * 1000.0 * n / 48000.0));
            }
            // The samples are passed as an integer address into f, which is destroyed at the end
            // of this pass, so the address is good only for the duration of the call.
            AudEncDataInfo d = {index, 384, AUD_TASK_AUDAM, 1, ACM_RATE_IDX_48K, reinterpret_cast<uintptr_t>(f.data())};
            AudEncProEncData(&d);
        }
        EXPECT_EQ(until, s->InConfCnt);
    }
};

// Declared early because the in-band test runs the ffmpeg decoder before the definition further
// down.
std::string RunProgram(const char *program, const std::vector<std::string> &args);

// ---- the tone table ----

TEST(EncDtmfTest, EveryKeyToneDecodesAsItsKeyAndIsQuietInItsSecondHalf)
{
    // The string is in the index order of the tone table: '*' is tone 14 and '#' is tone 15. RFC
    // 2833 numbers its events differently, with '#' as 11.
    const std::string keys = "0123456789ABCD*#";
    for (u32 t = 0; t < AUD_DTMF_TONE_NUM; t++) {
        const i16 *tone = GetKeyTones(t);
        ASSERT_NE(nullptr, tone);
        // The key lookup must return the very pointer that the index lookup gives, not just equal
        // samples.
        const i16 *byKey = nullptr;
        ASSERT_EQ(0u, AudGetDtmfCode(keys[t], &byKey));
        EXPECT_EQ(tone, byKey);
        std::vector<i16> pcm(tone, tone + AUD_DTMF_TONE_SAMPLES);
        EXPECT_EQ(std::string(1, keys[t]), Decode(pcm)) << keys[t];
        // The ramps start and end at zero, the second 100 ms is silence.
        EXPECT_EQ(0, tone[0]);
        EXPECT_TRUE(std::all_of(tone + 800, tone + AUD_DTMF_TONE_SAMPLES, [](i16 v) { return v == 0; })) << keys[t];
        const i16 peak = *std::max_element(tone, tone + 800);
        EXPECT_GT(peak, 14000);
        EXPECT_LE(peak, 17928);
    }
    EXPECT_EQ(nullptr, GetKeyTones(16));
    LogRecorder log;
    for (char bad : {'E', 'a', '\0', '+'}) {
        // Starts null so that the check below can tell that a refused key leaves the output
        // pointer untouched. Lower-case letters count as unknown keys.
        const i16 *tone = nullptr;
        EXPECT_EQ(AUD_DTMF_ERR_PARAM, AudGetDtmfCode(bad, &tone)) << bad;
        EXPECT_EQ(nullptr, tone);
    }
    EXPECT_EQ(4u, log.Matching("There is no Dtmf Key Num").size());
}

// ---- in-band ----

TEST(EncDtmfTest, InBandDigitsReplaceTheInputAndDecodeFromThePcmuPayloads)
{
    InEngineProcess([] {
        LoadG711();
        Fresh();
        EngineTask swh("AUDSWH");
        PcmuSite site(4);
        // The packets of the site's 40 start-up frames are taken here and dropped, so the later
        // indexes start at the first tone frame.
        size_t seen = 0;
        NewPackets(swh, seen);
        AudDialNumInfo dial = Dial(4, "0*9", AUD_DTMF_DIAL_INBAND);
        // The digits are queued before EncStatus is set, since that flag makes the following
        // frames draw from the queue. It drops back to 0 with the last tone: 3 digits of 1600
        // samples at 160 per frame are 30 frames.
        ASSERT_EQ(0u, AudSaveDtmfNo(&dial));
        site.s->EncStatus = 1;
        // Three tones of ten 20 ms frames each, then the input again.
        site.Packets(30);
        EXPECT_EQ(0u, site.s->EncStatus);
        EXPECT_EQ(30u, site.s->getDtmfCodeCnt);
        EXPECT_EQ(0u, g_dtmfInfo[4].active);
        site.Packets(5);
        std::vector<std::vector<u8>> got = NewPackets(swh, seen);
        ASSERT_EQ(35u, got.size());
        std::vector<i16> pcm;
        for (size_t k = 0; k < got.size(); k++) {
            // A 12-byte RTP header and one u-law byte for each of the 160 samples of 20 ms at 8
            // kHz.
            ASSERT_EQ(12u + 160u, got[k].size());
            double energy = 0;
            for (size_t i = 12; i < got[k].size(); i++) {
                const int v = MuLaw(got[k][i]);
                energy += static_cast<double>(v) * v;
                if (k < 30) {
                    pcm.push_back(static_cast<i16>(v));
                }
            }
            const double rms = std::sqrt(energy / 160);
            // Ten packets make up one key: 0 to 4 hold the tone and 5 to 9 its silent half, then
            // the pattern repeats. The remaining packets, including the five after the digits,
            // must be loud; the 1 kHz input alone has an RMS of about 5657.
            if (k < 30 && k % 10 >= 5) {
                EXPECT_LT(rms, 10.0) << "packet " << k << " should be quiet";
            } else {
                EXPECT_GT(rms, 3000.0) << "packet " << k;
            }
        }
        EXPECT_EQ("0*9", Decode(pcm));
        // ffmpeg's decoding of the same payloads.
        if (!std::string(NUVI_FFMPEG_PATH).empty()) {
            // Decoding with ffmpeg repeats the digit check without the local u-law expansion, so
            // an error shared by that helper and the encoder cannot hide. It runs only where a
            // program path is configured.
            nuvi::testing::TempDir dir;
            const std::string raw = dir.file("pcmu.raw");
            FILE *f = fopen(raw.c_str(), "wb");
            ASSERT_NE(nullptr, f);
            for (size_t k = 0; k < 30; k++) {
                fwrite(got[k].data() + 12, 1, 160, f);
            }
            fclose(f);
            const std::string out =
                RunProgram(NUVI_FFMPEG_PATH, {"-v", "error", "-f", "mulaw", "-ar", "8000", "-ac", "1", "-i", raw, "-f",
                                              "s16le", "-acodec", "pcm_s16le", "-"});
            ASSERT_EQ(30u * 160u * 2u, out.size());
            std::vector<i16> decoded(out.size() / 2);
            memcpy(decoded.data(), out.data(), out.size());
            EXPECT_EQ("0*9", Decode(decoded));
        }
        // The input tone is back: 1 kHz, no DTMF frequency.
        std::vector<i16> after;
        // The last of the five packets after the digits is used, well clear of the change from
        // tone to input.
        for (size_t i = 12; i < got[34].size(); i++) {
            after.push_back(static_cast<i16>(MuLaw(got[34][i])));
        }
        EXPECT_GT(Power(after.data(), after.size(), 1000, 8000), 20 * Power(after.data(), after.size(), 697, 8000));
    });
}

TEST(EncDtmfTest, InBandAt48kHzResamplesEachFrameIntoEveryChannel)
{
    InEngineProcess([] {
        Fresh();
        LogRecorder log;
        AudEncSiteInfo *s = AudEncGetSiteInfo(6);
        // The site is filled in by hand rather than through AudEncAddEncoderProc, so
        // AudEncGetDtmfCode is exercised alone, without the frame pipeline or a codec.
        memset(s, 0, sizeof(*s));
        s->InUse = 1;
        s->SiteIndex = 6;
        s->EncProtocol = AUD_ENC_PROT_G7221C;
        s->EncSampleRate = ACM_RATE_IDX_48K;
        s->EncChnNum = 2;
        s->SendFrameLen = 960;
        s->dtmfSrcHandle = AcmSrc_Create(1, ACM_RATE_IDX_8K, ACM_RATE_IDX_48K, 32, 2);
        ASSERT_NE(nullptr, s->dtmfSrcHandle);
        AudDialNumInfo dial = Dial(6, "#", AUD_DTMF_DIAL_INBAND);
        ASSERT_EQ(0u, AudSaveDtmfNo(&dial));
        s->EncStatus = 1;
        std::vector<i16> frames;
        for (u32 k = 0; k < 10; k++) {
            EXPECT_EQ(1u, s->EncStatus) << k;
            // Two channels of 960 samples lie one after the other, not interleaved. The fill value
            // 1234 exposes a frame that was left unwritten: in the silent half it would break the
            // limit of 200 checked below.
            std::vector<i16> frame(2 * 960, 1234);
            ASSERT_EQ(0u, AudEncGetDtmfCode(s, frame.data())) << k;
            EXPECT_TRUE(std::equal(frame.begin(), frame.begin() + 960, frame.begin() + 960)) << k;
            frames.insert(frames.end(), frame.begin(), frame.begin() + 960);
        }
        EXPECT_EQ(0u, s->EncStatus);
        EXPECT_EQ(10u, s->getDtmfCodeCnt);
        EXPECT_TRUE(log.Matching("Src Process DTMF Failed").empty());
        // '#': 941 and 1477 Hz in the tone half, far above a key it is not.
        const i16 *tone = frames.data() + 960;
        // Frame 0 is skipped because it holds the start ramp; frames 1 to 3 lie wholly inside the
        // tone, which covers frames 0 to 4.
        const double row = Power(tone, 3 * 960, 941, 48000);
        const double col = Power(tone, 3 * 960, 1477, 48000);
        EXPECT_GT(row, 100 * Power(tone, 3 * 960, 697, 48000));
        EXPECT_GT(col, 100 * Power(tone, 3 * 960, 1209, 48000));
        double quiet = 0;
        // The silence begins with frame 5, but the check starts at frame 6 to leave room for the
        // tail of the resampler.
        for (size_t i = 6 * 960; i < frames.size(); i++) {
            quiet = std::max(quiet, std::fabs(static_cast<double>(frames[i])));
        }
        EXPECT_LT(quiet, 200.0);
        // The test created the resampler, so it must delete it before the site is wiped, or the
        // only handle to it is lost.
        AcmSrc_Del(s->dtmfSrcHandle);
        memset(s, 0, sizeof(*s));
    });
}

TEST(EncDtmfTest, InBandQueueHolds64AndRefusesBadRequests)
{
    InEngineProcess([] {
        Fresh();
        LogRecorder log;
        const std::string sixtyFour(64, '5');
        AudDialNumInfo full = Dial(3, sixtyFour, AUD_DTMF_DIAL_INBAND);
        ASSERT_EQ(0u, AudSaveDtmfNo(&full));
        EXPECT_EQ(64u, g_dtmfInfo[3].dialNumLen);
        EXPECT_EQ(1u, g_dtmfInfo[3].active);
        // A 65th while they are pending: refused, nothing queued.
        AudDialNumInfo one = Dial(3, "1", AUD_DTMF_DIAL_INBAND);
        // A full in-band queue answers 0, just as success does; only the unchanged count and the
        // log line show that the digit was dropped. The RFC 2833 queue returns an error in the
        // same situation.
        EXPECT_EQ(0u, AudSaveDtmfNo(&one));
        EXPECT_EQ(64u, g_dtmfInfo[3].dialNumLen);
        EXPECT_EQ(1u, log.Matching("m_stDtmfInfo.dialNum[64] is full.").size());

        struct Case {
            const char *name;
            AudDialNumInfo dial;
            u32 result;
            const char *line;
        };
        AudDialNumInfo tooMany = Dial(2, "1", AUD_DTMF_DIAL_INBAND);
        // The length is overwritten because Dial would take it from the one-character string.
        tooMany.numLen = 65;
        const Case cases[] = {
            {"65 digits", tooMany, AUD_DTMF_ERR_PARAM, "numLen(65) is invalid!"},
            {"site 64", Dial(64, "1", AUD_DTMF_DIAL_INBAND), AUD_DTMF_ERR_PARAM,
             "para dialNumInfoPtr->siteIndex[64] is invalid."},
            {"unknown key", Dial(2, "12E", AUD_DTMF_DIAL_INBAND), AUD_DTMF_ERR_CODE, "Get dtmf code failed, lRet = "},
        };
        for (const Case &c : cases) {
            log.Clear();
            EXPECT_EQ(c.result, AudSaveDtmfNo(&c.dial)) << c.name;
            EXPECT_EQ(1u, log.Matching(c.line).size()) << c.name;
            // Every refused request must leave site 2's queue empty. For "12E" this shows that the
            // keys are checked before anything is kept: the valid '1' and '2' are not queued
            // either.
            EXPECT_EQ(0u, g_dtmfInfo[2].dialNumLen) << c.name;
            EXPECT_EQ(0u, g_dtmfInfo[2].active) << c.name;
        }
        EXPECT_EQ(AUD_DTMF_ERR_NULL, AudSaveDtmfNo(nullptr));
        // 'A'..'D' are in-band keys.
        AudDialNumInfo letters = Dial(2, "ABCD", AUD_DTMF_DIAL_INBAND);
        EXPECT_EQ(0u, AudSaveDtmfNo(&letters));
        EXPECT_EQ(4u, g_dtmfInfo[2].dialNumLen);
        // Site creation clears the queues.
        EXPECT_EQ(AUD_DTMF_ERR_PARAM, AudInitDtmfInfo(30));
        EXPECT_EQ(AUD_DTMF_ERR_PARAM, AudInit2833Info(30));
        EXPECT_EQ(0u, AudInitDtmfInfo(3));
        EXPECT_EQ(0u, g_dtmfInfo[3].dialNumLen);
        // The digit refused before is accepted now and is the only one in the queue, so clearing
        // also removed the full state.
        EXPECT_EQ(0u, AudSaveDtmfNo(&one));
        EXPECT_EQ(1u, g_dtmfInfo[3].dialNumLen);
    });
}

TEST(EncDtmfTest, FetchAcrossToneEndsAndItsParameterChecks)
{
    InEngineProcess([] {
        Fresh();
        LogRecorder log;
        i16 buf[AUD_DTMF_TONE_SAMPLES];
        // Starts at a value that is neither 0 nor 1, so it cannot pass for a result by accident.
        u32 done = 7;
        struct Bad {
            u32 site;
            u32 count;
            bool nullOut;
            u32 result;
            const char *line;
        };
        // 1601 is one sample more than a whole tone, and 30 is a site index the fetch refuses.
        const Bad bad[] = {
            {1, 0, false, AUD_DTMF_ERR_PARAM, "Parameter samplesLen(0) is invalide."},
            {1, 1601, false, AUD_DTMF_ERR_PARAM, "Parameter samplesLen(1601) is invalide."},
            {30, 160, false, AUD_DTMF_ERR_PARAM, "siteIndex(30) is invalid!"},
            {1, 160, true, AUD_DTMF_ERR_NULL, "outBuf"},
        };
        for (const Bad &b : bad) {
            log.Clear();
            EXPECT_EQ(b.result, AudGetDtmfData(b.site, b.count, b.nullOut ? nullptr : buf, &done)) << b.line;
            EXPECT_EQ(1u, log.Matching(b.line).size()) << b.line;
        }
        // Nothing queued: done, nothing written.
        buf[0] = 99;
        // With an empty queue the fetch succeeds, reports done and leaves the buffer alone, so a
        // caller's own samples survive.
        EXPECT_EQ(0u, AudGetDtmfData(1, 160, buf, &done));
        EXPECT_EQ(1u, done);
        EXPECT_EQ(99, buf[0]);
        // Two tones in fetches of 150: the fetch that crosses into the second
        // tone continues it; the one crossing the end of the last tone ends
        // the queue with the rest quiet.
        AudDialNumInfo dial = Dial(1, "12", AUD_DTMF_DIAL_INBAND);
        ASSERT_EQ(0u, AudSaveDtmfNo(&dial));
        std::vector<i16> all;
        u32 fetches = 0;
        do {
            // Fetch 11 covers samples 1500 to 1649, which is 100 of the first tone and 50 of the
            // second. Fetch 22 starts at 3150, takes the last 50 samples and fills 100 with zeros,
            // then reports done. The limit of 100 stops the loop if done never comes.
            ASSERT_EQ(0u, AudGetDtmfData(1, 150, buf, &done));
            all.insert(all.end(), buf, buf + 150);
            fetches++;
        } while (done == 0 && fetches < 100);
        EXPECT_EQ(22u, fetches); /* ceil(3200 / 150) */
        const i16 *one = GetKeyTones(1);
        const i16 *two = GetKeyTones(2);
        EXPECT_TRUE(std::equal(one, one + 1600, all.begin()));
        EXPECT_TRUE(std::equal(two, two + 1600, all.begin() + 1600));
        EXPECT_TRUE(std::all_of(all.begin() + 3200, all.end(), [](i16 v) { return v == 0; }));
        EXPECT_EQ(0u, g_dtmfInfo[1].active);
        EXPECT_EQ(1u, log.Matching("All data is send, m_stDtmfInfo is reset.").size());
    });
}

// ---- RFC 2833 ----

// Sends datagrams over loopback UDP and writes what arrived as a pcap.
std::string ThroughLoopback(const std::vector<std::vector<u8>> &packets, const std::string &pcap, u16 *portOut)
{
    // Returns an empty string on success, otherwise the name of the step that failed. The port in
    // addr is zero, so the kernel picks a free one and getsockname reads it back for the sender,
    // the capture and the caller.
    int rx = socket(AF_INET, SOCK_DGRAM, 0);
    int tx = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t alen = sizeof(addr);
    if (rx < 0 || tx < 0 || bind(rx, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0 ||
        getsockname(rx, reinterpret_cast<sockaddr *>(&addr), &alen) != 0) {
        return "socket";
    }
    const u16 port = ntohs(addr.sin_port);
    FILE *f = fopen(pcap.c_str(), "wb");
    if (f == nullptr) {
        return "fopen";
    }
    // The pcap file header, written in host byte order, which a reader recognises from the magic
    // number. On a little-endian host 0x00040002 lays down version 2, then 4. Link type 101 means
    // raw IP, so the records need no Ethernet header.
    const u32 global[6] = {0xA1B2C3D4u, 0x00040002u, 0, 0, 65535, 101};
    fwrite(global, 4, 6, f);
    u32 t = 0;
    for (const std::vector<u8> &p : packets) {
        // One datagram is sent and received before the next goes out, so the capture keeps the
        // order of the list and the socket buffer cannot overflow.
        if (sendto(tx, p.data(), p.size(), 0, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) !=
            static_cast<ssize_t>(p.size())) {
            return "sendto";
        }
        pollfd pfd{rx, POLLIN, 0};
        if (poll(&pfd, 1, 5000) != 1) {
            return "poll";
        }
        std::vector<u8> d(4096);
        const ssize_t n = recv(rx, d.data(), d.size(), 0);
        if (n <= 0) {
            return "recv";
        }
        d.resize(static_cast<size_t>(n));
        // What recv returns has no headers, so 20 bytes of IPv4 and 8 of UDP are rebuilt in front
        // of it. Bytes not set below stay zero, including the UDP checksum, which in IPv4 means
        // that none was computed.
        std::vector<u8> ip(28 + d.size(), 0);
        ip[0] = 0x45;
        ip[2] = static_cast<u8>(ip.size() >> 8);
        ip[3] = static_cast<u8>(ip.size());
        ip[8] = 64;
        ip[9] = 17;
        ip[12] = 127;
        ip[15] = 1;
        ip[16] = 127;
        ip[19] = 1;
        // The header checksum is summed while its own two bytes are still zero, then the carries
        // are folded in and the result inverted. With a 16-byte payload the total length is 44 and
        // the sum 0x1833F; folding gives 0x8340 and inverting 0x7CBF.
        u32 sum = 0;
        for (int i = 0; i < 20; i += 2) {
            sum += static_cast<u32>(ip[i] << 8 | ip[i + 1]);
        }
        sum = (sum & 0xFFFF) + (sum >> 16);
        sum = ~((sum & 0xFFFF) + (sum >> 16)) & 0xFFFF;
        ip[10] = static_cast<u8>(sum >> 8);
        ip[11] = static_cast<u8>(sum);
        // The receiver's port is used as both source and destination, so a dissector rule for that
        // one port matches the packets.
        ip[20] = ip[22] = static_cast<u8>(port >> 8);
        ip[21] = ip[23] = static_cast<u8>(port);
        ip[24] = static_cast<u8>((8 + d.size()) >> 8);
        ip[25] = static_cast<u8>(8 + d.size());
        memcpy(ip.data() + 28, d.data(), d.size());
        // The timestamp is the packet's number in whole seconds, not its arrival time. Captured
        // and original length are equal because nothing is cut off.
        const u32 rec[4] = {t++, 0, static_cast<u32>(ip.size()), static_cast<u32>(ip.size())};
        fwrite(rec, 4, 4, f);
        fwrite(ip.data(), 1, ip.size(), f);
    }
    fclose(f);
    close(tx);
    close(rx);
    *portOut = port;
    return "";
}

// Runs program with args and returns what it wrote to stdout; a failed run
// fails the test.
std::string RunProgram(const char *program, const std::vector<std::string> &args)
{
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    // This check is not fatal: after a failed run the caller still gets whatever output was
    // collected.
    EXPECT_TRUE(nuvi::testing::RunProgram(argv, &out)) << program;
    return out;
}

std::string Tshark(const std::vector<std::string> &args)
{
    return RunProgram(NUVI_TSHARK_PATH, args);
}

// Splits at newlines without adding an empty entry for a final one: "a\nb\n" gives two lines. A
// last line with no newline is kept, since substr clamps the oversized count to the end of the
// text.
std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        out.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
}

TEST(EncDtmfTest, Rfc2833DigitsAreSixEventPacketsEachAndVoicePausesMeanwhile)
{
    InEngineProcess([] {
        LoadG711();
        Fresh();
        LogRecorder log;
        EngineTask swh("AUDSWH");
        PcmuSite site(5);
        size_t seen = 0;
        std::vector<std::vector<u8>> voice = NewPackets(swh, seen);
        ASSERT_FALSE(voice.empty());
        // Sequence number and clock of the last voice packet are the base for the checks below,
        // because events and voice share one RTP stream.
        const u16 lastVoiceSeq = Be16(voice.back(), 2);
        const u32 lastVoiceTs = Be32(voice.back(), 4);
        AudDialNumInfo dial = Dial(5, "1", AUD_DTMF_DIAL_2833, 101);
        ASSERT_EQ(0u, AudPro2833DtmfInfo(&dial));
        site.s->NeedSend2833Pkt = 1;
        // A second request, made while the first is pending, adds to the same queue, so the digits
        // go out as 1, # and 0.
        AudDialNumInfo more = Dial(5, "#0", AUD_DTMF_DIAL_2833, 101);
        ASSERT_EQ(0u, AudPro2833DtmfInfo(&more));
        site.Packets(18);
        EXPECT_EQ(0u, site.s->NeedSend2833Pkt);
        EXPECT_EQ(18u, site.s->snd2833RtpSucTimes);
        site.Packets(2);
        // The frame of the last event packet sends its voice too.
        std::vector<std::vector<u8>> got = NewPackets(swh, seen);
        // 20 frames give 21 packets: 18 events, the voice of the 18th frame that goes out along
        // with the last event, and the voice of two more frames.
        ASSERT_EQ(21u, got.size());
        const u8 events[3] = {1, 11, 0};
        for (u32 k = 0; k < 18; k++) {
            const std::vector<u8> &p = got[k];
            ASSERT_EQ(16u, p.size()) << k;
            const u32 j = k % 6;
            EXPECT_EQ(0x80, p[0]);
            // The marker bit is set on the first three packets of a digit and clear on the last
            // three.
            EXPECT_EQ((j < 3 ? 0x80 : 0x00) | 101, p[1]) << k;
            EXPECT_EQ(static_cast<u16>(lastVoiceSeq + 1 + k), Be16(p, 2)) << k;
            // The six packets of a digit share the timestamp of its first frame, as RFC 2833
            // requires of one event. The offsets are therefore 160 for packets 0 to 5, 1120 for 6
            // to 11 and 2080 for 12 to 17.
            EXPECT_EQ(lastVoiceTs + 160 * (k / 6 * 6 + 1), Be32(p, 4)) << k;
            EXPECT_EQ(0x56781234u, Be32(p, 8));
            EXPECT_EQ(events[k / 6], p[12]) << k;
            // The top bit marks the end of the event and the low bits hold volume 3. The duration
            // grows 160, 320, 480 and then stays at 640 in three end packets, so losing one of
            // these does not lose the end.
            EXPECT_EQ((j < 3 ? 0x00 : 0x80) | 3, p[13]) << k;
            EXPECT_EQ(j < 3 ? 160 * (j + 1) : 640u, Be16(p, 14)) << k;
        }
        // Voice again, its sequence and clock after the events'.
        EXPECT_EQ(12u + 160u, got[18].size());
        EXPECT_EQ(static_cast<u16>(lastVoiceSeq + 19), Be16(got[18], 2));
        EXPECT_EQ(lastVoiceTs + 160 * 19, Be32(got[18], 4));
        EXPECT_EQ(18u, log.Matching("2833 Packet: site[5] DigitChar[] pt[101]").size());

        ASSERT_FALSE(std::string(NUVI_TSHARK_PATH).empty()) << "tshark, the dissecting peer, is missing";
        nuvi::testing::TempDir dir;
        const std::string pcap = dir.file("rtpevent.pcap");
        u16 port = 0;
        ASSERT_EQ("", ThroughLoopback(got, pcap, &port));
        // The -d options tell tshark to read the chosen port as RTP and payload type 101 as
        // telephone events, since neither can be deduced from the packets alone.
        const std::vector<std::string> dissect = {
            "-n", "-r", pcap, "-d", "udp.port==" + std::to_string(port) + ",rtp", "-d", "rtp.pt==101,rtpevent"};
        std::vector<std::string> malformed = dissect;
        malformed.insert(malformed.end(), {"-Y", "_ws.malformed", "-T", "fields", "-e", "frame.number"});
        EXPECT_EQ("", Tshark(malformed));
        std::vector<std::string> query = dissect;
        query.insert(query.end(), {"-Y", "rtpevent", "-T", "fields", "-E", "separator=,", "-e", "rtp.marker", "-e",
                                   "rtpevent.event_id", "-e", "rtpevent.end_of_event", "-e", "rtpevent.volume", "-e",
                                   "rtpevent.duration"});
        const std::vector<std::string> lines = Lines(Tshark(query));
        ASSERT_EQ(18u, lines.size());
        for (u32 k = 0; k < 18; k++) {
            const u32 j = k % 6;
            // For k = 7, the second packet of '#', the expected line is "1,11,0,3,320": marker,
            // event, end bit, volume and duration.
            const std::string want = std::string(j < 3 ? "1," : "0,") + std::to_string(events[k / 6]) + "," +
                                     (j < 3 ? "0" : "1") + ",3," + std::to_string(j < 3 ? 160 * (j + 1) : 640u);
            EXPECT_EQ(want, lines[k]) << k;
        }
    });
}

TEST(EncDtmfTest, Rfc2833RefusalsAndAnInvalidDigitEndTheEvents)
{
    InEngineProcess([] {
        LoadG711();
        Fresh();
        LogRecorder log;
        EngineTask swh("AUDSWH");
        struct Case {
            const char *name;
            AudDialNumInfo dial;
            const char *line;
        };
        AudDialNumInfo tooMany = Dial(7, "1", AUD_DTMF_DIAL_2833);
        tooMany.numLen = 65;
        const Case cases[] = {
            {"in-band type", Dial(7, "1", AUD_DTMF_DIAL_INBAND), "Invalid Dial Type, enDialUpType[0x0]"},
            {"site 30", Dial(30, "1", AUD_DTMF_DIAL_2833), "siteIndex(30) is invalid!"},
            {"65 digits", tooMany, "numLen(65) is invalid!"},
        };
        for (const Case &c : cases) {
            log.Clear();
            EXPECT_EQ(AUD_DTMF_ERR_PARAM, AudPro2833DtmfInfo(&c.dial)) << c.name;
            EXPECT_EQ(1u, log.Matching(c.line).size()) << c.name;
            EXPECT_EQ(0u, g_2833DtmfInfo[7].dialNumLen) << c.name;
        }
        // 63 queued; one more is refused.
        AudDialNumInfo many = Dial(7, std::string(63, '3'), AUD_DTMF_DIAL_2833);
        // 63 digits are the most this queue is shown to take: the 64th is refused with an error,
        // whereas the in-band queue holds 64.
        ASSERT_EQ(0u, AudPro2833DtmfInfo(&many));
        AudDialNumInfo one = Dial(7, "4", AUD_DTMF_DIAL_2833);
        EXPECT_EQ(AUD_DTMF_ERR_PARAM, AudPro2833DtmfInfo(&one));
        EXPECT_EQ(1u, log.Matching("2833 Buff Is Full, Send Failed! existNum[] CurInNum[1]").size());
        EXPECT_EQ(63u, g_2833DtmfInfo[7].dialNumLen);

        // "1A": the first digit's six packets, then 'A' ends the events and
        // voice goes on.
        PcmuSite site(8);
        size_t seen = 0;
        NewPackets(swh, seen);
        AudDialNumInfo letter = Dial(8, "1A", AUD_DTMF_DIAL_2833);
        // 'A' passes when the request is queued and is refused only when its turn to be sent
        // comes, unlike in-band keys, which are checked on queuing.
        ASSERT_EQ(0u, AudPro2833DtmfInfo(&letter));
        site.s->NeedSend2833Pkt = 1;
        log.Clear();
        // Nine frames give eight packets: six events for '1', none for the frame that meets 'A'
        // and resets the queue, then two of voice.
        site.Packets(9);
        EXPECT_EQ(0u, site.s->NeedSend2833Pkt);
        EXPECT_EQ(0u, g_2833DtmfInfo[8].active);
        EXPECT_EQ(1u, log.Matching("Invalid DTMF Char,digitChar[], Reset Dtmf Num").size());
        std::vector<std::vector<u8>> got = NewPackets(swh, seen);
        ASSERT_EQ(8u, got.size());
        for (u32 k = 0; k < 6; k++) {
            EXPECT_EQ(16u, got[k].size()) << k;
        }
        EXPECT_EQ(172u, got[6].size());
        // The refused frame still moved the stream's sequence on.
        EXPECT_EQ(static_cast<u16>(Be16(got[5], 2) + 2), Be16(got[6], 2));

        // The flag set with nothing queued (a refused request): voice goes on.
        site.s->NeedSend2833Pkt = 1;
        log.Clear();
        site.Packets(3);
        EXPECT_EQ(0u, site.s->NeedSend2833Pkt);
        EXPECT_EQ(1u, log.Matching("Don't Send 2833 DTMF Num").size());
        got = NewPackets(swh, seen);
        // Three frames give two packets, because the first is spent on finding the queue empty and
        // clearing the flag.
        EXPECT_EQ(2u, got.size());
    });
}

}  // namespace
