/*
 * UVC output streams in a booted engine over the fixture plug-in: start and
 * stop from VIO's messages, forced I frames by keyFramerate, slice sizes by
 * the MTU, the refusals, and the pictures of the stream's output image.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "codec_enc_booted.h"
#include "codec_test_support.h"
#include "jvqv_codec_uvc.h"
#include "nuvi_testing_services.h"

using enctest::Booted;
using enctest::Create;
using enctest::g_now;
using enctest::kFixtureXml;
using enctest::Link;
using enctest::Peek;
using enctest::Poke;
using enctest::Rec;
using enctest::TestClock;
using nuvi::testing::ExpectChildPasses;

namespace {

const char kEnc[] = "libnuvi_test_codec_enc.so";

// A request that the codec accepts; the tests change single fields of it. Some values reach the
// encoder converted: media type 3 becomes codec type 2, level 3 becomes 16, and bit rate 2000
// gives a maximum of 3000000, one and a half times the rate in bits per second.
vioUvcParam H264Stream(u32 stmNo, u32 outImgNo)
{
    vioUvcParam p{};
    p.isEnabled = 1;
    p.uvcStmNo = stmNo;
    p.outImgNo = outImgNo;
    p.uvcPortType = 1;
    p.uvcMediaType = 3;
    p.channelNo = 4;
    p.framerate = 30;
    p.width = 1280;
    p.height = 720;
    p.bitrate = 2000;
    p.keyFramerate = 30;
    p.profile = 66;
    p.level = 3;
    p.multiSlice = 1;
    return p;
}

// The result tells only that the message was sent. A start that the codec refuses also returns 0,
// so a test has to call SyncCodec and then look at the stream's active flag or the plug-in's call
// log.
u32 Start(Booted &b, const vioUvcParam &p) { return b.SendToCodec(VIDEO_START_UVC, &p, sizeof(p)); }

// Counts occurrences that do not overlap, as the search resumes behind each match. The text
// searched for must not be empty, or the position would not advance.
size_t Count(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) {
        n++;
    }
    return n;
}

TEST(CodecUvc, StartedStreamForcesIdrByKeyFramerateAndTakesItsImagesPictures)
{
    ExpectChildPasses([] {
        Booted b(kFixtureXml);
        (void)codectest::FixtureCalls(kEnc);
        ASSERT_EQ(0u, Start(b, H264Stream(0, 31)));
        ASSERT_TRUE(b.SyncCodec());
        JVQV_CODEC_UVC_INFO_S *u = JvqvCodecGetUvcMgnt(0);
        ASSERT_EQ(1u, u->active);
        // The first entry of the stream's write queue information follows its life: 1 while the
        // stream is active and 0 after the stop at the end.
        EXPECT_EQ(1u, JvqvCodecGetUvcWriteQueueInfo(0)[0]);
        // A reference into the live stream record, not a copy. The checks after the modify message
        // read the new rates through it.
        const NuviVideoCodecEncParam &e = u->encParams.encParam;
        EXPECT_EQ(15u, e.channelId);
        EXPECT_EQ(2u, e.codecType);
        // The limit is the MTU less 70 bytes: 1200 - 70 = 1130.
        EXPECT_EQ(1130u, e.h264Param.maxSliceSize) << "MTU 1200";
        EXPECT_EQ(1u, e.h264Param.sliceMode);
        EXPECT_EQ(16u, e.h264Param.level);
        EXPECT_EQ(3000000u, e.publicParam.maxBitRate);
        EXPECT_EQ(10, e.publicParam.qpMinI);
        EXPECT_EQ(15, e.publicParam.qpMaxI);
        // Reading the log also clears it, so each later comparison sees only the calls made since
        // the one before.
        EXPECT_EQ("creEnc(15,2);updateEnc(15,2);", codectest::FixtureCalls(kEnc));
        NuviVideoCodecImgInfo pic{};
        // With a key frame interval of 30, 61 pictures are the fewest that show three forced
        // frames: pictures 1, 31 and 61.
        for (u32 i = 0; i < 61; i++) {
            ASSERT_EQ(0u, b.SendPicture(31, 0, &pic, 0, JVQV_MSG_UVC_IMG));
        }
        ASSERT_EQ(0u, b.SendPicture(32, 0, &pic, 0, JVQV_MSG_UVC_IMG));  // another image: not this stream's
        // Waits for 62 releases: the 61 pictures of this stream and the one for image 32. The
        // latter must be given back too, although it is not counted in ulImgNum or encoded.
        ASSERT_TRUE(nuvi::testing::WaitFor([] { return enctest::ReleasedPictures().size() == 62; }));
        EXPECT_EQ(61u, u->stStat.ulImgNum);
        /* The picture calls: "[forceIdr;]updateEnc(15,2);encImage(15,2);" each. */
        const std::string calls = codectest::FixtureCalls(kEnc);
        EXPECT_EQ(61u, Count(calls, "encImage(15,2);"));
        std::vector<u32> forced;
        size_t pos = 0;
        // Cuts the log at each encImage call. The text between two of them belongs to the later
        // picture, so a forceIdr found there is that picture's. Continuing at end + 1 keeps the
        // search from finding the same call again.
        for (u32 i = 1; i <= 61; i++) {
            const size_t end = calls.find("encImage(15,2);", pos);
            ASSERT_NE(std::string::npos, end);
            if (calls.substr(pos, end - pos).find("forceIdr") != std::string::npos) {
                forced.push_back(i);
            }
            pos = end + 1;
        }
        EXPECT_EQ((std::vector<u32>{ 1, 31, 61 }), forced);
        EXPECT_TRUE(enctest::AllBuffersBack(JVQV_CODEC_BUF_IMG_HEADER));

        /* A modify changes the rates in place and pushes them; an I-frame
         * request reaches the plug-in as a forced IDR. */
        vioUvcParam m = H264Stream(0, 31);
        m.isNeedUpdate = 1;
        m.bitrate = 3000;
        m.framerate = 25;
        m.keyFramerate = 10;
        ASSERT_EQ(0u, b.SendToCodec(VIDEO_MODIFY_UVC_PARAMS, &m, sizeof(m)));
        ASSERT_EQ(0u, b.SendValue(VIDEO_UVC_REQ_I_FRAME, 0, 0, 0));
        ASSERT_TRUE(b.SyncCodec());
        EXPECT_EQ(3000u, e.publicParam.bitRate);
        EXPECT_EQ(4500000u, e.publicParam.maxBitRate);
        EXPECT_EQ(25u, e.publicParam.frameRate);
        EXPECT_EQ(10u, u->keyFramerate);
        // The first update comes from the modify message; the forced IDR and the second update
        // come from the I-frame request. There is no creEnc, so the encoder was kept.
        EXPECT_EQ("updateEnc(15,2);forceIdr;updateEnc(15,2);", codectest::FixtureCalls(kEnc));

        /* A second start is refused; stop frees the stream. */
        ASSERT_EQ(0u, Start(b, H264Stream(0, 31)));
        ASSERT_EQ(0u, b.SendValue(VIDEO_STOP_UVC, 0, 0, 0));
        ASSERT_TRUE(b.SyncCodec());
        // The lone delete also proves the refusal of the second start: a creEnc or a further
        // update would stand in front of it.
        EXPECT_EQ("delEnc(15,2);", codectest::FixtureCalls(kEnc));
        EXPECT_EQ(0u, u->active);
        EXPECT_EQ(0u, JvqvCodecGetUvcWriteQueueInfo(0)[0]);
    });
}

TEST(CodecUvc, SliceSizeFollowsTheMtuAndBadStartsAreRefused)
{
    ExpectChildPasses([] {
        Booted b(kFixtureXml);
        // The slice size is the MTU less 70, held between 200 and 1400: 1500 gives 1430 and is cut
        // to 1400, 1470 gives exactly 1400, 270 gives exactly 200, and 200 gives 130 and is raised
        // to 200.
        struct Case {
            u16 mtu;
            u32 slice;
        } cases[] = { { 1500, 1400 }, { 1470, 1400 }, { 270, 200 }, { 200, 200 } };
        u32 n = 1;
        for (const Case &c : cases) {
            // The MTU goes out before the start, because the stream takes its slice size from the
            // value in force when it starts. Each case uses a new stream, 1 to 4, with images 41
            // to 44, so the earlier ones may stay active.
            ASSERT_EQ(0u, b.SendValue(VIDEO_UVC_SET_MTU, c.mtu, 0, 0));
            ASSERT_EQ(0u, Start(b, H264Stream(n, 40 + n)));
            ASSERT_TRUE(b.SyncCodec());
            ASSERT_EQ(1u, JvqvCodecGetUvcMgnt(n)->active) << c.mtu;
            EXPECT_EQ(c.slice, JvqvCodecGetUvcMgnt(n)->encParams.encParam.h264Param.maxSliceSize) << c.mtu;
            n++;
        }
        /* Stream 8, H.263 and port type 3 are refused; the buffers come back. */
        vioUvcParam p = H264Stream(8, 50);
        ASSERT_EQ(0u, Start(b, p));
        p = H264Stream(6, 51);
        p.uvcMediaType = 2;
        ASSERT_EQ(0u, Start(b, p));
        p = H264Stream(7, 52);
        p.uvcPortType = 3;
        ASSERT_EQ(0u, Start(b, p));
        ASSERT_TRUE(b.SyncCodec());
        EXPECT_EQ(0u, JvqvCodecGetUvcMgnt(6)->active);
        EXPECT_EQ(0u, JvqvCodecGetUvcMgnt(7)->active);
        EXPECT_EQ(nullptr, JvqvCodecGetUvcMgnt(8));
        /* An SVC stream with the private protocol lowers the policy's I-frame QPs by 5. */
        ASSERT_EQ(0u, b.SendValue(VIDEO_STOP_UVC, 0, 1, 0));
        ASSERT_EQ(0u, b.SendValue(VIDEO_UVC_NOTIFY_PRI_PROTO, 0, 1, 0));
        p = H264Stream(1, 41);
        p.isSvc = 1;
        ASSERT_EQ(0u, Start(b, p));
        // The notification is switched off again before stream 6 starts, so that stream shows the
        // ordinary limits to compare with. This relies on the messages being handled in the order
        // sent.
        ASSERT_EQ(0u, b.SendValue(VIDEO_UVC_NOTIFY_PRI_PROTO, 0, 0, 0));
        p = H264Stream(6, 46);
        ASSERT_EQ(0u, Start(b, p));
        ASSERT_TRUE(b.SyncCodec());
        const NuviVideoCodecPublicParam &svc = JvqvCodecGetUvcMgnt(1)->encParams.encParam.publicParam;
        const NuviVideoCodecPublicParam &plain = JvqvCodecGetUvcMgnt(6)->encParams.encParam.publicParam;
        EXPECT_EQ(10, plain.qpMinI);
        EXPECT_EQ(15, plain.qpMaxI);
        EXPECT_EQ(plain.qpMinP, svc.qpMinP);
        EXPECT_NE(10, svc.qpMinI);
    });
}

/* The H.264 output callback keeps the parameter sets and counts frames. */
TEST(CodecUvc, OutputKeepsParameterSetsAndCountsFrames)
{
    ExpectChildPasses([] {
        Booted b(kFixtureXml);
        ASSERT_EQ(0u, Start(b, H264Stream(0, 31)));
        ASSERT_TRUE(b.SyncCodec());
        // An Annex B buffer with two units: 8 bytes with header 0x67 (type 7, SPS) and 6 bytes
        // with header 0x68 (type 8, PPS). The lengths checked below, 8 and 6, include the
        // four-byte start codes.
        std::vector<u8> sets = { 0, 0, 0, 1, 0x67, 0x42, 0x00, 0x1f, 0, 0, 0, 1, 0x68, 0xce };
        std::vector<u8> idr = { 0, 0, 0, 1, 0x65, 0x88 };
        std::vector<u8> longSps(4 + 48, 0x11);
        longSps[0] = longSps[1] = longSps[2] = 0;
        longSps[3] = 1;
        longSps.insert(longSps.end(), { 0, 0, 0, 1, 0x68, 0xce });
        struct Case {
            std::vector<u8> *data;
            u32 type;
        } cases[] = { { &sets, 3 }, { &idr, 2 }, { &idr, 0 }, { &longSps, 3 } };
        for (const Case &c : cases) {
            NuviVideoCodecEncStreamInfo s{};
            s.pStmBuffer = c.data->data();
            s.stmBuffSize = c.data->size();
            s.eFrameType = c.type;
            (void)OutputUvcH264StmCallback(15, &s, 0);
        }
        // The callback was run directly on this thread, so the counters can be read without a
        // sync.
        const JVQV_CODEC_UVC_INFO_S *u = JvqvCodecGetUvcMgnt(0);
        EXPECT_EQ(4u, u->stStat.ulEncOkCount);
        EXPECT_EQ(2u, u->stStat.ulEncSendStmOut);
        EXPECT_EQ(1u, u->stStat.ulIFrameRealNum);
        EXPECT_EQ(1u, u->stStat.ulPFrameNum);
        EXPECT_EQ(8u, u->stH264Ps.udwSpsLen) << "a 52-byte SPS leaves the cache";
        EXPECT_EQ(6u, u->stH264Ps.udwPpsLen);
        EXPECT_TRUE(enctest::AllBuffersBack(JVQV_CODEC_BUF_ENC_STM));
    });
}

}  // namespace
