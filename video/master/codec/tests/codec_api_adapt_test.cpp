/*
 * The plug-in call adapter over the fixture plug-ins, with encoder and
 * decoder records of the test's own in the record look-ups.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "codec_test_support.h"
#include "jvqv_codec_api_adapt.h"
#include "jvqv_codec_dec.h"
#include "jvqv_codec_enc.h"
#include "jvqv_codec_uvc.h"
#include "jvqv_codec_wallpaper.h"

namespace {

using codectest::FixtureCalls;

// Drives the adapter through its public calls and checks two things: the returned code and the log
// of calls that the fixture plug-ins received. The tests write straight into the records the
// adapter looks up, so a field set here steers the next call. Reading a plug-in's log also empties
// it, so each expected string covers the calls since the previous read, and an empty string proves
// that the adapter stopped before the plug-in. Software-recreate requests arrive later through a
// callback and are collected under a mutex.
const char kEnc[] = "libnuvi_test_codec_enc.so";
const char kEncB[] = "libnuvi_test_codec_enc_b.so";
const char kDec[] = "libnuvi_test_codec_dec.so";

/* The software-recreate requests the encoder records ask for. */
std::mutex g_recreateMutex;
// Signalled on each recorded request, so a waiting test goes on as soon as the request arrives.
std::condition_variable g_recreateCv;
std::vector<u32> g_recreates;

void RecordRecreate(u32 streamNo)
{
    std::lock_guard<std::mutex> l(g_recreateMutex);
    g_recreates.push_back(streamNo);
    g_recreateCv.notify_all();
}

// Stands in for a callback swapped in too late: it records nothing, so a delayed call that used it
// would leave the list short.
void OtherRecreate(u32) {}

// Waits up to 10 seconds for n requests and returns a copy of the list. On a timeout it returns
// what is there, so the caller's comparison fails instead of the test hanging. With n = 0 the
// condition holds at once, which makes the call a snapshot without a wait.
std::vector<u32> WaitRecreates(size_t n)
{
    std::unique_lock<std::mutex> l(g_recreateMutex);
    g_recreateCv.wait_for(l, std::chrono::seconds(10), [n] { return g_recreates.size() >= n; });
    return g_recreates;
}

class CodecAdapt : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(codectest::InstallFixtureLoader(), 0u);
        for (const char *f : {kEnc, kEncB, kDec}) {
            // The result is dropped on purpose: the read empties the log of calls left by an
            // earlier test.
            FixtureCalls(f);
        }
        std::memset(static_cast<void *>(&enc_), 0, sizeof(enc_));
        std::memset(&dec_, 0, sizeof(dec_));
        std::lock_guard<std::mutex> l(g_recreateMutex);
        g_recreates.clear();
    }
    void TearDown() override
    {
        // Pending delayed calls are stopped before the records are cleared, so that none reaches a
        // later test's list. Tests without a pending call come through here too, so the stop must
        // accept having nothing to do.
        JVQV_CodeczOrizaStopDelayedCalls();
        std::memset(static_cast<void *>(&enc_), 0, sizeof(enc_));
        std::memset(&dec_, 0, sizeof(dec_));
    }
    // Sets the type in both places where the record holds it, plus the numbers and the recreate
    // callback. Other fields keep their values from earlier calls in the same test, so loops must
    // set the plug-in's answers again for each case.
    void Encoder(u32 type, u32 encNo)
    {
        enc_.udwCodecType = type;
        enc_.udwEncNo = encNo;
        enc_.encParams.encParam.channelId = kEncIdx;
        enc_.encParams.encParam.codecType = type;
        enc_.encParams.encParam.encCallback.recreateSwEnc = RecordRecreate;
    }
    static constexpr u32 kEncIdx = 3;
    static constexpr u32 kDecIdx = 5;
    // References to the live records, not copies, so writes here are what the adapter sees and its
    // own writes can be checked here.
    JVQV_CODEC_ENC_INFO_S &enc_ = *JVQV_CodecGetEncMgntByIdx(kEncIdx);
    NuviVideoDecAdaptInfo &dec_ = JVQV_CodecGetDecMgntByIdx(kDecIdx)->stDecAdaptInfo;
};

TEST_F(CodecAdapt, EncoderCallsReachThePluginOfTheirType)
{
    struct Case {
        const char *what;
        u32 type;
        u32 updateAsked;   /* the plug-in asks for an update after create */
        u32 createResult;  /* what the plug-in's create answers */
        u32 expected;
        const char *lib;
        const char *calls;
    } cases[] = {
        {"type 1", 1, 0, 0, 0, kEnc, "creEnc(3,1);"},
        {"an update asked for after create", 1, 1, 0, 0, kEnc, "creEnc(3,1);updateEnc(3,1);"},
        {"an update after a failed create, the create's result stands", 1, 1, 0xFFFFFFEC, 0xFFFFFFEC, kEnc,
         "creEnc(3,1);updateEnc(3,1);"},
        {"a failed type-1 create", 1, 0, 0xFFFFFFFF, 0xFFFFFFFF, kEnc, "creEnc(3,1);"},
        {"type 7 runs on the type-6 set", 7, 0, 0, 0, kEncB, "B:creEnc(3,7);"},
        {"type 6", 6, 0, 0, 0, kEncB, "B:creEnc(3,6);"},
        {"an unloaded type", 4, 0, 0, JVQV_CODEC_ERR_NO_FUN_SET, kEnc, ""},
        {"no plug-in type", 8, 0, 0, JVQV_CODEC_ERR_NO_FUN_SET, kEnc, ""},
    };
    for (const Case &c : cases) {
        Encoder(c.type, 2);
        enc_.encParams.encParam.publicParam.reserved1 = c.updateAsked;
        enc_.encParams.encParam.publicParam.reserved2 = c.createResult;
        // reserved1 and reserved2 are the test's controls over the fixture plug-in: whether it
        // asks for an update, and what its create returns.
        EXPECT_EQ(JVQV_CodeczOrizaCreEnc(kEncIdx), c.expected) << c.what;
        EXPECT_EQ(FixtureCalls(c.lib), c.calls) << c.what;
    }
    // The failed creates above are of type 1 and pass their result back; the same failure on type
    // 2 leads to a recreate request, as a later test shows.
    EXPECT_TRUE(WaitRecreates(0).empty());
    EXPECT_EQ(JVQV_CodeczOrizaCreEnc(12), JVQV_CODEC_ERR_NO_ENC_RECORD);
    EXPECT_EQ(JVQV_CodeczOrizaCreEnc(13), JVQV_CODEC_ERR_NO_FUN_SET);  /* UVC stream 0, not started: type 0 */
    EXPECT_EQ(JVQV_CodeczOrizaDelEnc(12), JVQV_CODEC_ERR_NO_ENC_RECORD);

    Encoder(1, 2);
    EXPECT_EQ(JVQV_CodeczOrizaDelEnc(kEncIdx), 0u);
    EXPECT_EQ(JVQV_CodeczOrizaEncParamUpdate(kEncIdx), 0u);
    EXPECT_EQ(FixtureCalls(kEnc), "delEnc(3,1);updateEnc(3,1);");
    /* The create copies the record's numbers into the plug-in block. */
    enc_.udwDeviceId = 41;
    enc_.stProcCfgInfo.udwStmType = 2;
    enc_.encParams.encParam.publicParam.reserved2 = 0;
    // The stream index of 2 comes from the encoder number given to Encoder above, while the device
    // and stream type come from the two fields just set.
    EXPECT_EQ(JVQV_CodeczOrizaCreEnc(kEncIdx), 0u);
    EXPECT_EQ(enc_.encParams.encStreamIndex, 2u);
    EXPECT_EQ(enc_.encParams.deviceId, 41u);
    EXPECT_EQ(enc_.encParams.encParam.streamType, 2u);
}

/* Only the software H.264 type has its bit rate capped before the create. */
TEST_F(CodecAdapt, SoftwareH264CreateCapsTheBitRate)
{
    // Each row is the type, the bit rate asked for and the bit rate expected afterwards. For type
    // 1, 20000 drops to 10000, 10000 stays at the limit and 9000 is not raised; types 2 and 6 keep
    // 20000.
    const u32 cases[][3] = {{1, 20000, 10000}, {1, 10000, 10000}, {1, 9000, 9000}, {2, 20000, 20000}, {6, 20000, 20000}};
    for (const auto &c : cases) {
        Encoder(c[0], 1);
        enc_.encParams.encParam.publicParam.bitRate = c[1];
        EXPECT_EQ(JVQV_CodeczOrizaCreEnc(kEncIdx), 0u) << c[0] << " " << c[1];
        // Read from the record itself, so the cap must be written back there and not just passed
        // to the plug-in.
        EXPECT_EQ(enc_.encParams.encParam.publicParam.bitRate, c[2]) << c[0] << " " << c[1];
    }
}

/* Encoder indexes 13 and 14 are UVC stream 0, 15 + n stream n; a create
 * always asks for the update after it. */
TEST_F(CodecAdapt, UvcStreamsRunOnTheirOwnPluginBlock)
{
    JVQV_CODEC_UVC_INFO_S &uvc0 = *JvqvCodecGetUvcMgnt(0);
    JVQV_CODEC_UVC_INFO_S &uvc2 = *JvqvCodecGetUvcMgnt(2);
    // The fixture clears its own encoder and decoder records but not these, so this test zeroes
    // them before and after. Another test relies on it, as it expects stream 0 to have type 0.
    std::memset(static_cast<void *>(&uvc0), 0, sizeof(uvc0));
    std::memset(static_cast<void *>(&uvc2), 0, sizeof(uvc2));
    uvc0.outImgNo = 31;
    uvc0.encParams.encParam.codecType = 1;
    uvc0.encParams.encParam.channelId = 40;
    uvc2.outImgNo = 33;
    uvc2.encParams.encParam.codecType = 2;
    uvc2.encParams.encParam.channelId = 42;
    struct Case {
        u32 encIdx;
        JVQV_CODEC_UVC_INFO_S *uvc;
        const char *calls;
    } cases[] = {
        {13, &uvc0, "creEnc(40,1);updateEnc(40,1);"},
        {14, &uvc0, "creEnc(40,1);updateEnc(40,1);"},
        {17, &uvc2, "creEnc(42,2);updateEnc(42,2);"},
    };
    for (const Case &c : cases) {
        // Cleared for each case because 13 and 14 share a record; otherwise the second create
        // would pass on values left by the first.
        c.uvc->encParams.deviceId = 0;
        c.uvc->encParams.encParam.encLocation = 0;
        EXPECT_EQ(JVQV_CodeczOrizaCreEnc(c.encIdx), 0u) << c.encIdx;
        EXPECT_EQ(FixtureCalls(kEnc), c.calls) << c.encIdx;
        EXPECT_EQ(c.uvc->encParams.deviceId, c.uvc->outImgNo) << c.encIdx;
        EXPECT_EQ(c.uvc->encParams.encParam.encLocation, 1u) << c.encIdx;
        EXPECT_EQ(c.uvc->encParams.encParam.updateRequest, 1u) << c.encIdx;
    }
    EXPECT_EQ(JVQV_CodeczOrizaEncParamUpdate(17), 0u);
    EXPECT_EQ(JVQV_CodeczOrizaReqIFrame(17), 0u);
    NuviVideoCodecImgInfo picture{};
    EXPECT_EQ(JVQV_CodeczOrizaEncOneImg(13, &picture), 0u);
    EXPECT_EQ(JVQV_CodeczOrizaDelEnc(14), 0u);
    // The I-frame request shows up as a forceIdr mark followed by an update, which is why
    // updateEnc appears twice for channel 42.
    EXPECT_EQ(FixtureCalls(kEnc), "updateEnc(42,2);forceIdr;updateEnc(42,2);encImage(40,1);delEnc(40,1);");
    /* Streams past the eighth have no record. */
    for (u32 idx : {23u, 0xFFFFFFFFu}) {
        // 23 is 15 + 8, the first index past streams 0 to 7, and 0xFFFFFFFF checks the far end of
        // the range. Create answers 1 here, whereas delete and encode answer with the
        // missing-record code.
        EXPECT_EQ(JVQV_CodeczOrizaCreEnc(idx), 1u) << idx;
        EXPECT_EQ(JVQV_CodeczOrizaDelEnc(idx), JVQV_CODEC_ERR_NO_ENC_RECORD) << idx;
        EXPECT_EQ(JVQV_CodeczOrizaEncOneImg(idx, &picture), JVQV_CODEC_ERR_NO_ENC_RECORD) << idx;
    }
    EXPECT_EQ(FixtureCalls(kEnc), "");
    std::memset(static_cast<void *>(&uvc0), 0, sizeof(uvc0));
    std::memset(static_cast<void *>(&uvc2), 0, sizeof(uvc2));
}

/* The web-camera snapshot encoder runs on the type-6 set with its own record. */
TEST_F(CodecAdapt, WebCameraSnapshotEncoder)
{
    NuviVideoEncAdaptInfo rec{};
    JvqvCodeczOrizaGetJpegEncoderParam(24, &rec);
    EXPECT_EQ(rec.encStreamIndex, 24u);
    EXPECT_EQ(rec.deviceId, 67u);
    EXPECT_EQ(rec.encParam.codecType, 6u);
    EXPECT_EQ(rec.encParam.channelId, 24u);
    EXPECT_EQ(rec.encParam.encLocation, 0u);
    EXPECT_EQ(rec.encParam.publicParam.width, 1920u);
    EXPECT_EQ(rec.encParam.publicParam.height, 1080u);
    EXPECT_EQ(rec.encParam.publicParam.frameRate, 1u);
    EXPECT_EQ(rec.encParam.publicParam.bitRate, 8000u);
    EXPECT_NE(rec.encParam.releaseInputBuffer, nullptr);
    EXPECT_EQ(rec.encParam.encCallback.encDataOutProcess, &JvqvCodeczOrizaOutputJpegStream);
    EXPECT_NE(rec.encParam.encCallback.codecCallback, nullptr);
    EXPECT_EQ(rec.encParam.encCallback.getClockTime, &JVQV_CLK_getltime);

    EXPECT_EQ(JvqvCodeczOrizaCreateWebCapEnc(0, 7), 0u);
    NuviVideoCodecImgInfo picture{};
    JVQV_ENC_IMG_HEADER_S header{};
    header.pOsImg = &picture;
    JVQV_S_MESSAGE msg{};
    // The message carries the header's address as an integer and the header points to the picture,
    // so both must stay alive during the call.
    msg.ulParam1 = reinterpret_cast<u64>(&header);
    EXPECT_EQ(JvqvCodecEncOneWebCapMjpegImg(&msg), 0u);
    EXPECT_EQ(JvqvCodeczOrizaDeleteWebCapEnc(), 0u);
    EXPECT_EQ(FixtureCalls(kEncB), "B:creEnc(24,6);B:encImage(24,6);B:delEnc(24,6);");
    // An address of 0 must be refused like a null message, and the empty log below shows that
    // neither reached the plug-in.
    msg.ulParam1 = 0;
    EXPECT_EQ(JvqvCodecEncOneWebCapMjpegImg(&msg), 1u);
    EXPECT_EQ(JvqvCodecEncOneWebCapMjpegImg(nullptr), 1u);
    EXPECT_EQ(FixtureCalls(kEncB), "");

    /* Encoded frames that cannot be JPEG pictures are refused before any buffer. */
    u8 data[4] = {0xff, 0xd8, 0xff, 0xd9};
    NuviVideoCodecEncStreamInfo stream{};
    // The refusals go one step at a time: no stream, a stream without a buffer, a buffer of size
    // 0, and then a size that is too large. The last must be refused on the size alone, as the
    // buffer really holds 4 bytes.
    EXPECT_EQ(JvqvCodeczOrizaOutputJpegStream(24, nullptr, 0), 1);
    EXPECT_EQ(JvqvCodeczOrizaOutputJpegStream(24, &stream, 0), 1);
    stream.pStmBuffer = data;
    EXPECT_EQ(JvqvCodeczOrizaOutputJpegStream(24, &stream, 0), 1);
    stream.stmBuffSize = 41943041;
    EXPECT_EQ(JvqvCodeczOrizaOutputJpegStream(24, &stream, 0), 1);
}

TEST_F(CodecAdapt, IFrameRequestsAndPictures)
{
    Encoder(1, 0);
    // Type 1 refuses the request without calling the plug-in, while type 2 sets forceIdr in the
    // record and sends an update.
    EXPECT_EQ(JVQV_CodeczOrizaReqIFrame(kEncIdx), 1u);
    EXPECT_EQ(FixtureCalls(kEnc), "");
    Encoder(2, 0);
    EXPECT_EQ(JVQV_CodeczOrizaReqIFrame(kEncIdx), 0u);
    EXPECT_EQ(enc_.encParams.encParam.publicParam.forceIdr, 1u);
    EXPECT_EQ(FixtureCalls(kEnc), "forceIdr;updateEnc(3,2);");

    struct Case {
        const char *what;
        u32 type;
        u32 pluginResult;
        const char *lib;
        const char *calls;
    } cases[] = {
        {"accepted", 1, 0, kEnc, "encImage(3,1);"},
        {"a result of 8 passes back", 1, 8, kEnc, "encImage(3,1);"},
        {"a failure passes back", 2, 0xFFFFFFEA, kEnc, "encImage(3,2);"},
        {"type 7 encodes on its own type, unloaded", 7, 0, kEncB, ""},
        {"no plug-in type takes the first of 6, 4, 2", 8, 0, kEncB, "B:encImage(3,8);"},
    };
    for (const Case &c : cases) {
        Encoder(c.type, 0);
        enc_.encParams.encParam.publicParam.reserved2 = c.pluginResult;
        NuviVideoCodecImgInfo picture{};
        // The type-7 row expects an error although its plug-in result is 0, because the picture
        // path looks up type 7 itself and finds no set. Create differs: there type 7 runs on the
        // type-6 set.
        const u32 expected = c.type == 7 ? JVQV_CODEC_ERR_NO_FUN_SET : c.pluginResult;
        EXPECT_EQ(JVQV_CodeczOrizaEncOneImg(kEncIdx, &picture), expected) << c.what;
        EXPECT_EQ(FixtureCalls(c.lib), c.calls) << c.what;
    }
    EXPECT_EQ(JVQV_CodeczOrizaEncTickOneSecond(kEncIdx), 0u);
    EXPECT_EQ(JVQV_CodeczOrizaEncTickOneSecond(12), JVQV_CODEC_ERR_NO_ENC_RECORD);
}

TEST_F(CodecAdapt, FailedHardwareCreateAsksForASoftwareEncoderLater)
{
    Encoder(2, 4);
    enc_.encParams.encParam.publicParam.reserved2 = 0xFFFFFFFF;
    // A failed type-2 create returns the pending code in place of the plug-in's 0xFFFFFFFF, and
    // the recreate request follows from the delayed call.
    EXPECT_EQ(JVQV_CodeczOrizaCreEnc(kEncIdx), JVQV_CODEC_ERR_SW_RECREATE_PENDING);
    /* The delayed call took its callback and stream number at the start. */
    enc_.encParams.encParam.encCallback.recreateSwEnc = OtherRecreate;
    enc_.encParams.encStreamIndex = 9;
    const std::vector<u32> got = WaitRecreates(1);
    // The request carries 96 plus the encoder number, so encoder 4 gives 100. Had the call read
    // the record late, the 9 written above would show or the list would stay empty.
    EXPECT_EQ(got, std::vector<u32>{96 + 4});

    /* Stopped before its delay: the call is not made. */
    Encoder(2, 5);
    enc_.encParams.encParam.publicParam.reserved2 = 0xFFFFFFFF;
    EXPECT_EQ(JVQV_CodeczOrizaCreEnc(kEncIdx), JVQV_CODEC_ERR_SW_RECREATE_PENDING);
    JVQV_CodeczOrizaStopDelayedCalls();
    EXPECT_EQ(WaitRecreates(0), std::vector<u32>{96 + 4});
}

// Starts at 99, which is no channel used here, so an unchanged value means that no report was
// made.
u32 g_recreateDone = 99;
u32 RecreateDone(u32 channel)
{
    g_recreateDone = channel;
    return 0;
}

TEST_F(CodecAdapt, DecoderCallsFollowTheRecordsCodecType)
{
    dec_.decParam.eCodecType = 3;
    dec_.decParam.uiChannelID = kDecIdx;
    dec_.decParam.decCallback.reportRecreateDone = RecreateDone;
    // The flag decides about the report: with false the value stays at 99, with true the callback
    // gets channel 5.
    EXPECT_EQ(JVQV_CodeczOrizaCreDec(kDecIdx, false), 0u);
    EXPECT_EQ(g_recreateDone, 99u);
    EXPECT_EQ(JVQV_CodeczOrizaCreDec(kDecIdx, true), 0u);
    EXPECT_EQ(dec_.decParam.timeStamp, 0xc0ffu);
    EXPECT_EQ(g_recreateDone, kDecIdx);
    u8 frame[4] = {0, 0, 0, 1};
    EXPECT_EQ(JVQV_CodeczOrizaDecOneStream(kDecIdx, frame, sizeof(frame), 1234), 0u);
    EXPECT_EQ(dec_.decParam.timeStamp, 1234u);
    // A null frame is refused before the plug-in, so the log below holds a single decStream.
    EXPECT_EQ(JVQV_CodeczOrizaDecOneStream(kDecIdx, nullptr, 4, 1), 1u);
    EXPECT_EQ(JVQV_CodeczOrizaPauseDec(kDecIdx), 0u);
    EXPECT_EQ(JVQV_UpdateDec(kDecIdx), 0u);
    EXPECT_EQ(JVQV_CodeczOrizaDelDec(kDecIdx), 0u);
    EXPECT_EQ(FixtureCalls(kDec), "creDec(5);creDec(5);decStream(5);pauseDec(5);updateDec(5);delDec(5);");

    /* Release picks the set by the picture's own codec type. */
    OS_S_VIDEO_CODEC_IMG_INFO picture{};
    // Picture and record number their codec types differently: a picture of type 5 reaches the
    // plug-in that a record of type 3 uses, while a record of type 5 has none loaded, as checked
    // further down.
    picture.codecType = 1;
    picture.decNo = 7;
    EXPECT_EQ(JVQV_CodeczOrizaDecRelaseDecBuff(&picture), 1u);
    picture.codecType = 5;
    EXPECT_EQ(JVQV_CodeczOrizaDecRelaseDecBuff(&picture), 0u);
    EXPECT_EQ(JVQV_CodeczOrizaDecRelaseDecBuff(nullptr), 0u);
    EXPECT_EQ(FixtureCalls(kDec), "relaseDec(7);");

    /* An unloaded type, a missing record, a wallpaper decoder without one. */
    dec_.decParam.eCodecType = 5;
    EXPECT_EQ(JVQV_CodeczOrizaCreDec(kDecIdx, false), 1u);
    EXPECT_EQ(JVQV_CodeczOrizaCreDec(kDecIdx + 1, false), 1u);
    // 28 is a wallpaper index with no decoder set, and 30 lies just past the two wallpaper
    // indexes.
    EXPECT_EQ(JVQV_CodeczOrizaCreDec(28, false), 1u);
    EXPECT_EQ(JVQV_CodeczOrizaCreDec(30, false), 1u);
    EXPECT_EQ(JVQV_CodeczOrizaPauseDec(28), 1u);
    EXPECT_EQ(FixtureCalls(kDec), "");
}

/* Decoder indexes 28 and 29 are the wallpaper decoders: create, decode and
 * delete reach them, pause and update do not; their time stamp is theirs. */
TEST_F(CodecAdapt, WallpaperDecodersFromIndex28)
{
    NuviVideoDecAdaptInfo wp{};
    wp.decParam.eCodecType = 3;
    wp.decParam.uiChannelID = 29;
    wp.decParam.timeStamp = 77;
    wp.decParam.decCallback.reportRecreateDone = RecreateDone;
    // Slot 1 is decoder index 28 + 1 = 29.
    JVQV_SetWallpaperDecMnt(1, &wp);
    // Reset because the decoder test may have left its channel here, which would hide a missing or
    // unwanted report.
    g_recreateDone = 99;
    EXPECT_EQ(JVQV_CodeczOrizaCreDec(29, true), 0u);
    EXPECT_EQ(g_recreateDone, 99u);  /* no recreate report for wallpaper decoders */
    u8 frame[4] = {0, 0, 0, 1};
    // Set again after the create, so the check below covers the decode alone: a plain decoder
    // would take the 1234.
    wp.decParam.timeStamp = 77;
    EXPECT_EQ(JVQV_CodeczOrizaDecOneStream(29, frame, sizeof(frame), 1234), 0u);
    EXPECT_EQ(wp.decParam.timeStamp, 77u);
    EXPECT_EQ(JVQV_CodeczOrizaPauseDec(29), 1u);
    EXPECT_EQ(JVQV_UpdateDec(29), 1u);
    EXPECT_EQ(JVQV_CodeczOrizaDelDec(29), 0u);
    EXPECT_EQ(FixtureCalls(kDec), "creDec(29);decStream(29);delDec(29);");
    // The slot is emptied before wp goes out of scope, so no later lookup can find a dead record.
    // The delete after it must then fail.
    JVQV_SetWallpaperDecMnt(1, nullptr);
    EXPECT_EQ(JVQV_CodeczOrizaDelDec(29), 1u);
}

}  // namespace
