/*
 * The wallpaper decoders in a booted engine: an x265 clip pair set through
 * VCODEC, position 1's decoder in the real H.265 plug-in fed one frame per
 * decode request, its pictures handed over on port 55 with one format
 * report to VCTL; the frame table's 500-frame bound, the same paths set
 * twice, the restart at frame 1, and paths outside the picture folders.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <atomic>
#include <mutex>
#include <thread>

#include "codec_clip_support.h"
#include "codec_enc_booted.h"
#include "jvqv_codec_api_adapt.h"
#include "jvqv_codec_wallpaper.h"
#include "om_cust_util.h"

using enctest::Booted;
using enctest::Of;
using enctest::Peek;
using nuvi::testing::ExpectChildPasses;
using Bytes = std::vector<u8>;

namespace {

// Names a decoder plug-in for codec type 3 alone and no encoder, so the wallpaper decoders here
// have one library to load.
std::string DecXml()
{
    return "<codecLibs><codecLib cpuId=\"1\"><dec><lib codecType=\"3\">libnuvi_video_h264sd.so</lib></dec>"
           "</codecLib></codecLibs>";
}

// A folder that already exists is fine, which is why the mkdir result is dropped. The tests call
// this after the engine is booted and put their clips here, because paths outside the picture
// folders are refused.
std::string PictureDir()
{
    const std::string dir = std::string(NuviOmCustUtilGetCfgPath()) + "/picture";
    (void)mkdir(dir.c_str(), 0755);
    return dir;
}

/* The message payload: two 256-byte path slots. */
Bytes Paths(const std::string &left, const std::string &right)
{
    // Zero fill ends both paths, since the copies bring no terminator of their own. A path must
    // therefore be shorter than its 256-byte slot; nothing here checks the length.
    Bytes b(2 * JVQV_CODEC_WP_PATH_LEN, 0);
    std::memcpy(b.data(), left.data(), left.size());
    std::memcpy(b.data() + JVQV_CODEC_WP_PATH_LEN, right.data(), right.size());
    return b;
}

/* A stream of n frames that only the frame cutter reads: parameter sets, then first slices. */
std::string SyntheticClip(u32 frames)
{
    std::string s;
    for (u32 type : {32u, 33u, 34u}) {
        // The explicit length 4 is needed because the start code begins with zero bytes, which
        // would end a plain C string. An H.265 unit type sits one bit up in the first header byte,
        // hence the shift; 32, 33 and 34 are VPS, SPS and PPS.
        s += std::string("\0\0\0\1", 4) + static_cast<char>(type << 1) + '\1' + std::string(6, 'p');
    }
    for (u32 i = 0; i < frames; i++) {
        // Type 19 is an IDR picture and 1 an ordinary trailing one. The top bit of 0xC0 is the
        // flag for the first slice of a picture, which makes each unit a frame of its own. The
        // letter changes from frame to frame, so neighbouring frames can be told apart by their
        // bytes.
        s += std::string("\0\0\0\1", 4) + static_cast<char>((i == 0 ? 19 : 1) << 1) + '\1' + '\xC0' +
             std::string(5, static_cast<char>('a' + i % 26));
    }
    return s;
}

// Holds values copied out of a picture record, because the record itself goes back to the plug-in
// before the test looks at them.
struct HandOver {
    u32 imgType, port, codecType, frameRate;
};
std::mutex g_lock;
std::vector<HandOver> g_handOvers;               // guarded by g_lock
std::vector<OS_S_VIDEO_CODEC_IMG_INFO *> g_held; // guarded by g_lock
/* The OS side: takes each picture and gives it back later, from the test's thread. */
u32 Record(u32 imgType, u32 port, void *picture)
{
    auto *img = static_cast<OS_S_VIDEO_CODEC_IMG_INFO *>(picture);
    std::lock_guard<std::mutex> lock(g_lock);
    // A null picture is logged with codec type 99, so it fails the type check in the test and does
    // not crash here. It still counts as a hand-over but is not kept for return.
    g_handOvers.push_back({imgType, port, img != nullptr ? img->codecType : 99, img != nullptr ? img->frameRate : 0});
    if (img != nullptr) {
        g_held.push_back(img);
    }
    return 0;
}
/* Gives the pictures taken so far back to the plug-in; the pictures handed over. */
size_t HandOvers()
{
    std::vector<OS_S_VIDEO_CODEC_IMG_INFO *> back;
    size_t n = 0;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        // The swap empties g_held, so a picture is given back once. The pictures are returned
        // after the lock is released, so the plug-in is not called while Record could need the
        // same lock.
        back.swap(g_held);
        n = g_handOvers.size();
    }
    for (OS_S_VIDEO_CODEC_IMG_INFO *img : back) {
        EXPECT_EQ(1u, JVQV_CodeczOrizaDecRelaseDecBuff(img)) << "the plug-in of the picture record takes it back";
    }
    // The total since the process began, not the size of this batch, as g_handOvers is not
    // cleared.
    return n;
}

/* One decode request as VDECSTM handles it. */
u32 DecodeRequest(u32 loc, u64 continueFlag)
{
    // Calls the handler directly on the test's thread, in place of a queued message. The position
    // travels in the sub-message number; a flag of 0 starts the clip again at its first frame and
    // 1 goes on with the next.
    JVQV_S_MESSAGE m{};
    m.usMsgID = MSG_APP_STMPROC_DEC_WP_STM;
    m.usSubMsgID = static_cast<u16>(loc);
    m.ulParam1 = continueFlag;
    return JVQV_CodecDealDecOneFrameWPStmMsg(&m);
}

// The sync makes the load complete before the caller reads bStmLoaded. A failed assertion leaves
// only this helper, and the calling test goes on.
void SetPaths(Booted &b, const Bytes &paths)
{
    ASSERT_EQ(0u, b.SendToCodec(MSG_APP_STMPROC_SET_WALLPAPER_STM, paths.data(), static_cast<u32>(paths.size())));
    ASSERT_TRUE(b.SyncCodec());
}

}  // namespace

TEST(CodecWallpaper, PositionOneDecodesItsClipOntoPort55AndReportsOnce)
{
    NUVI_ASSERT_PEER("ffmpeg");
    ExpectChildPasses([] {
        // Set before the engine boots, so that no picture can be handed over without the recorder
        // in place.
        JvqvCodecWallpaperSetOsHandOver(Record);
        Booted b(DecXml());
        nuvi::testing::TempDir tmp;
        // Without B frames and with closed GOPs, the pictures come out in the order they go in,
        // which the step-by-step pacing below depends on.
        const std::string clip = codectest::MakeX265Clip(tmp, "wall", 320, 240, 9, "info=0:bframes=0:open-gop=0");
        const std::string dir = PictureDir();
        nuvi::testing::WriteFile(dir + "/left.265", nuvi::testing::ReadFile(clip));
        nuvi::testing::WriteFile(dir + "/right.265", nuvi::testing::ReadFile(clip));
        SetPaths(b, Paths(dir + "/left.265", dir + "/right.265"));
        JVQV_WALLPAPER_DEC_MNT_S *m = JVQV_CodecGetWallpaperMnt(1);
        ASSERT_NE(nullptr, m);
        ASSERT_EQ(1u, Peek(m->bStmLoaded));
        EXPECT_EQ(9u, m->stStm.frameNum);
        EXPECT_EQ(1u, Peek(JVQV_CodecGetWallpaperMnt(0)->bStmLoaded));

        EXPECT_EQ(1u, DecodeRequest(1, 1)) << "no decoder yet";
        // The values are image type, stream number and position. 181 comes back in each hand-over
        // and 30 in the format report. The delete message further down carries the position in its
        // first value instead.
        ASSERT_EQ(0u, b.SendValue(MSG_APP_STMPROC_CREATE_WP_DEC, 181, 30, 1));
        ASSERT_TRUE(b.SyncCodec());
        ASSERT_EQ(1u, Peek(m->bDecActive));
        EXPECT_EQ(NUVI_VIDEO_CODEC_TYPE_H265_SW, m->stDec.stDecAdaptInfo.decParam.eCodecType);
        // The decoder channel is 28 plus the position, so position 1 has 29. The output test below
        // uses 28 and 29 in the same way.
        EXPECT_EQ(29u, m->stDec.stDecAdaptInfo.decParam.uiChannelID);
        /* Paced as the sender paces them: the next request once the last picture is out. */
        for (u32 n = 0; n < 18; n++) {
            // Eighteen requests run through the nine-frame clip twice, so the wrap to the first
            // frame goes through the real decoder as well.
            EXPECT_EQ(0u, DecodeRequest(1, n == 0 ? 0 : 1)) << n;
            // HandOvers also returns the pictures, so the polling keeps the plug-in supplied with
            // buffers while it waits for the next one.
            ASSERT_TRUE(nuvi::testing::WaitFor([n] { return HandOvers() == n + 1; })) << n << ": " << HandOvers();
        }
        EXPECT_EQ(18u, Peek(m->stDec.udwOutNum));
        EXPECT_EQ(18u, Peek(m->stDec.udwSendNum));
        EXPECT_EQ(0u, Peek(m->stDec.udwErrNum));
        ASSERT_TRUE(enctest::WaitCount("VCTL", VID_SUB_REPORT_WPDEC_FORMAT, 1));
        {
            // Record writes this list under the same lock, possibly from another thread.
            std::lock_guard<std::mutex> lock(g_lock);
            for (const HandOver &h : g_handOvers) {
                EXPECT_EQ(181u, h.imgType);
                EXPECT_EQ(55u, h.port);
                EXPECT_EQ(NUVI_VIDEO_CODEC_TYPE_H265_SW, h.codecType) << "the picture record names plug-in type 3";
                EXPECT_EQ(30u, h.frameRate);
            }
        }
        const std::vector<enctest::Got> reports = Of("VCTL", VID_SUB_REPORT_WPDEC_FORMAT);
        ASSERT_EQ(1u, reports.size()) << "one size, one report";
        EXPECT_EQ(30u, reports[0].head.ulParam1);
        EXPECT_EQ(0u, reports[0].head.usSubMsgID);

        ASSERT_EQ(0u, b.SendValue(MSG_APP_STMPROC_DELETE_WP_DEC, 1, 0, 0));
        ASSERT_TRUE(b.SyncCodec());
        EXPECT_EQ(0u, Peek(m->bDecActive));
        EXPECT_EQ(1u, Peek(m->bStmLoaded)) << "the clip stays loaded";
        EXPECT_EQ(1u, DecodeRequest(1, 1)) << "no decoder any more";
        JvqvCodecWallpaperSetOsHandOver(nullptr);
    });
}

TEST(CodecWallpaper, FrameTablesPathsAndTheRestart)
{
    ExpectChildPasses([] {
        Booted b(DecXml());
        const std::string dir = PictureDir();
        nuvi::testing::WriteFile(dir + "/f500.265", SyntheticClip(500));
        nuvi::testing::WriteFile(dir + "/f501.265", SyntheticClip(501));
        nuvi::testing::WriteFile(dir + "/f9.265", SyntheticClip(9));

        // 500 frames load, 501 fail.
        JVQV_WALLPAPER_STM_INFO_S rec{};
        u32 stat[JVQV_CODEC_WP_STAT_NUM] = {};
        const std::string f500 = dir + "/f500.265";
        // The clip holds 503 units, but the three parameter sets make no frames of their own, so
        // the table has 500 entries. Frame numbers start at 1: node 499 carries number 500.
        ASSERT_EQ(0u, JVQV_CodecReadStmToBuffByFrame(f500.c_str(), JvqvGetFileSize(f500.c_str(), 256), &rec, stat, 1));
        EXPECT_EQ(500u, rec.frameNum);
        EXPECT_EQ(500u, rec.node[499].frameNo);
        EXPECT_EQ(0, std::memcmp(rec.node[0].data, "\0\0\0\1", 4));
        EXPECT_EQ(0u, JVQV_CodecUnInitWallPaperBuff(&rec, stat));
        const std::string f501 = dir + "/f501.265";
        JVQV_WALLPAPER_STM_INFO_S big{};
        // One frame too many fails the whole load and does not cut the clip short. The record is
        // left with no buffer and no frame pointers, as the next three checks show.
        EXPECT_EQ(1u, JVQV_CodecReadStmToBuffByFrame(f501.c_str(), JvqvGetFileSize(f501.c_str(), 256), &big, stat, 1));
        EXPECT_EQ(0u, big.isInited);
        EXPECT_EQ(nullptr, big.buffer);
        EXPECT_EQ(nullptr, big.node[0].data);
        // The two positions load independently: the left clip is usable although the right one
        // fails.
        SetPaths(b, Paths(dir + "/f9.265", f501));
        EXPECT_EQ(1u, Peek(JVQV_CodecGetWallpaperMnt(0)->bStmLoaded));
        EXPECT_EQ(0u, Peek(JVQV_CodecGetWallpaperMnt(1)->bStmLoaded)) << "a failed load leaves the position unloaded";

        // The same paths twice load once; a change reloads both.
        const Bytes same = Paths(dir + "/f9.265", dir + "/f9.265");
        SetPaths(b, same);
        // Read after the first use of this pair, so the base already contains its loads and the
        // repeat must add nothing.
        const u32 loads = Peek(g_codecWallpaperStat[JVQV_CODEC_WP_STAT_LOADS]);
        SetPaths(b, same);
        EXPECT_EQ(loads, Peek(g_codecWallpaperStat[JVQV_CODEC_WP_STAT_LOADS]));
        SetPaths(b, Paths(dir + "/f9.265", f500));
        // Only the right path differs, yet the count rises by 2, one load for each position.
        EXPECT_EQ(loads + 2, Peek(g_codecWallpaperStat[JVQV_CODEC_WP_STAT_LOADS]));
        // Puts the nine-frame clip back for the frame sequence below.
        SetPaths(b, same);

        // ulParam1 0 after frame 7 gives frame 1 again; the clip loops after its last frame.
        JVQV_WALLPAPER_DEC_MNT_S *m = JVQV_CodecGetWallpaperMnt(0);
        std::vector<u32> lengths;
        std::vector<std::string> frames;
        // The calls give frames 1 to 7, then 1 again because of the second 0, then 2. So entries 0
        // and 7 match, entries 1 and 8 match, and 6 and 7 differ. The index of the next frame is
        // then 2.
        for (u64 flag : {0u, 1u, 1u, 1u, 1u, 1u, 1u, 0u, 1u}) {
            void *frame = nullptr;
            u32 len = 0;
            ASSERT_EQ(0u, JVQV_CodecGetOneFrameWPStm(m, static_cast<u32>(flag), &frame, &len));
            // The bytes are copied into a string first, because the frame buffer goes back on the
            // next line.
            frames.emplace_back(static_cast<const char *>(frame), len);
            (void)JVQV_ReturnBuffer(frame, len, JVQV_CODEC_BUF_WP_FRAME);
        }
        EXPECT_EQ(frames[0], frames[7]);
        EXPECT_EQ(frames[1], frames[8]);
        EXPECT_NE(frames[6], frames[7]);
        EXPECT_EQ(2u, m->stStm.curNodeIdx);
        // Seven more reads take frames 3 to 9, which moves the index from 2 past the end and back
        // to 0.
        for (u32 n = 0; n < 7; n++) {
            void *frame = nullptr;
            u32 len = 0;
            ASSERT_EQ(0u, JVQV_CodecGetOneFrameWPStm(m, 1, &frame, &len));
            (void)JVQV_ReturnBuffer(frame, len, JVQV_CODEC_BUF_WP_FRAME);
        }
        EXPECT_EQ(0u, m->stStm.curNodeIdx) << "after the ninth frame the first comes again";
    });
}

TEST(CodecWallpaper, PathsOutsideThePictureFoldersAreRefusedUnopened)
{
    ExpectChildPasses([] {
        Booted b(DecXml());
        const std::string dir = PictureDir();
        nuvi::testing::TempDir outside;
        /* A FIFO: opening it for reading would block, so a refusal shows it was never opened. */
        const std::string fifo = outside.file("clip.265");
        ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
        const std::string link = dir + "/link.265";
        // The link lies inside the picture folder but points out of it, so a check of the path
        // text alone would accept it. The refusal has to look at where the link leads.
        ASSERT_EQ(0, symlink(fifo.c_str(), link.c_str()));
        nuvi::testing::WriteFile(dir + "/ok.265", SyntheticClip(3));
        u8 buf[16];
        for (const std::string &path : {fifo, link}) {
            SCOPED_TRACE(path);
            // A size of 0 is how this call reports a refusal.
            EXPECT_EQ(0u, JvqvGetFileSize(path.c_str(), 256));
            EXPECT_EQ(1u, JVQV_CodecReadFileSafety(path.c_str(), buf, sizeof(buf)));
        }
        SetPaths(b, Paths(dir + "/ok.265", link));
        EXPECT_EQ(1u, Peek(JVQV_CodecGetWallpaperMnt(0)->bStmLoaded));
        EXPECT_EQ(0u, Peek(JVQV_CodecGetWallpaperMnt(1)->bStmLoaded));

        // A path that does not end within its 256 bytes is refused before any file is named.
        Bytes open = Paths(dir + "/ok.265", dir + "/ok.265");
        // Fills the second slot to its last byte and leaves no terminator in it.
        std::memset(open.data() + JVQV_CODEC_WP_PATH_LEN, 'a', JVQV_CODEC_WP_PATH_LEN);
        const u32 loads = Peek(g_codecWallpaperStat[JVQV_CODEC_WP_STAT_LOADS]);
        SetPaths(b, open);
        // The left path is good, yet nothing is loaded: one unterminated slot rejects the whole
        // message.
        EXPECT_EQ(loads, Peek(g_codecWallpaperStat[JVQV_CODEC_WP_STAT_LOADS]));
        std::string longPath(300, 'b');
        EXPECT_EQ(0u, JvqvGetFileSize(longPath.c_str(), 256)) << "a name longer than its slot";
        unlink(link.c_str());
    });
}

TEST(CodecWallpaper, OutputReportsEachNewSizeOnceAndCountsErrors)
{
    ExpectChildPasses([] {
        JvqvCodecWallpaperSetOsHandOver(Record);
        Booted b(DecXml());
        // No clip has been set in this test; a decoder can be created without one.
        ASSERT_EQ(0u, b.SendValue(MSG_APP_STMPROC_CREATE_WP_DEC, 180, 29, 0));
        ASSERT_TRUE(b.SyncCodec());
        JVQV_WALLPAPER_DEC_MNT_S *m = JVQV_CodecGetWallpaperMnt(0);
        ASSERT_EQ(1u, Peek(m->bDecActive));
        ASSERT_EQ(0u, b.SendValue(MSG_APP_STMPROC_CREATE_WP_DEC, 180, 29, 0));
        ASSERT_TRUE(b.SyncCodec()) << "a second create is refused and changes nothing";
        EXPECT_EQ(29u, m->stDec.udwStmNo);

        // Feeds the output callback directly with just a size, so the reporting rule can be tested
        // without a stream or a real picture.
        auto out = [](u32 decIdx, u32 w, u32 h) {
            NuviVideoDecOutArgs a{};
            a.width = w;
            a.height = h;
            return JVQV_CodecWallpaperDecOutput(decIdx, &a);
        };
        // The first picture reports even at the largest size; the same size again does not; a new one does.
        EXPECT_EQ(0u, out(28, 3840, 2160));
        EXPECT_EQ(0u, out(28, 3840, 2160));
        EXPECT_EQ(0u, out(28, 1280, 720));
        EXPECT_EQ(0u, out(28, 1280, 720));
        EXPECT_EQ(1u, out(5, 1280, 720)) << "not a wallpaper decoder";
        EXPECT_EQ(1u, out(29, 1280, 720)) << "position 1 has no decoder";
        EXPECT_EQ(0u, out(28, 640, 360));
        // The three sizes on decoder 28 give three reports. The wait returns once they have
        // arrived, and the next line then checks that there are no more than three.
        ASSERT_TRUE(enctest::WaitCount("VCTL", VID_SUB_REPORT_WPDEC_FORMAT, 3));
        EXPECT_EQ(3u, Of("VCTL", VID_SUB_REPORT_WPDEC_FORMAT).size());
        // Five calls were accepted, all for decoder 28. The two refused ones, for 5 and 29,
        // neither count here nor hand over a picture.
        EXPECT_EQ(5u, Peek(m->stDec.udwOutNum));
        EXPECT_EQ(5u, HandOvers());

        JVQV_WallpaperDecNotifyError(28, 3);
        JVQV_WallpaperDecNotifyError(7, 3);
        // The error for index 7 belongs to no wallpaper decoder and is not counted.
        EXPECT_EQ(1u, Peek(m->stDec.udwErrNum));

        ASSERT_EQ(0u, b.SendValue(MSG_APP_STMPROC_DELETE_WP_DEC, 0, 0, 0));
        ASSERT_TRUE(b.SyncCodec());
        EXPECT_EQ(0u, Peek(m->bDecActive));
        EXPECT_EQ(1u, out(28, 640, 360)) << "deleted";
        JvqvCodecWallpaperSetOsHandOver(nullptr);
    });
}

TEST(CodecWallpaper, AReloadNeverFreesTheBufferAFrameIsCopiedFrom)
{
    ExpectChildPasses([] {
        Booted b(DecXml());
        const std::string dir = PictureDir();
        nuvi::testing::WriteFile(dir + "/a.265", SyntheticClip(40));
        nuvi::testing::WriteFile(dir + "/b.265", SyntheticClip(60));
        SetPaths(b, Paths(dir + "/a.265", dir + "/b.265"));
        JVQV_WALLPAPER_DEC_MNT_S *m = JVQV_CodecGetWallpaperMnt(0);
        ASSERT_EQ(1u, Peek(m->bStmLoaded));
        /* VDECSTM's copies on one thread, VCODEC's reloads on this one (ASan and TSan watch the buffer). */
        std::atomic<u32> copied{0};
        std::atomic<bool> stop{false};
        std::thread copier([&] {
            while (!stop.load()) {
                void *frame = nullptr;
                u32 len = 0;
                // A read that fails is simply tried again and is not an error of the test; only
                // completed copies are counted.
                if (JVQV_CodecGetOneFrameWPStm(m, 1, &frame, &len) == 0) {
                    // A frame starts with the start code. Bytes taken from a buffer that was freed
                    // or half refilled would most likely break this.
                    EXPECT_EQ(0, std::memcmp(frame, "\0\0\0\1", 4));
                    (void)JVQV_ReturnBuffer(frame, len, JVQV_CODEC_BUF_WP_FRAME);
                    copied++;
                }
            }
        });
        for (u32 n = 0; n < 30; n++) {
            ASSERT_EQ(0u, JVQV_CodecLoadWallpaper(0));
            // The count is taken after the reload, and the loop waits for it to grow. Without that
            // wait the thirty reloads could be over before the other thread had copied anything
            // between them.
            const u32 seen = copied.load();
            ASSERT_TRUE(nuvi::testing::WaitFor([&] { return copied.load() > seen; })) << n;
        }
        stop = true;
        // Joined before the frame table is read without protection, and before the locals that the
        // thread uses by reference go away.
        copier.join();
        EXPECT_EQ(40u, m->stStm.frameNum);
    });
}
