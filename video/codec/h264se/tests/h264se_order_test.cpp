// Every picture an encoder channel takes comes out, in order: 1080p pictures
// handed in one at a time, as a caller that waits for each access unit does,
// through the plug-in opened by name (one slice thread) and through a
// channel with four slice threads. Each run's stream decodes (ffmpeg) to the
// encoder library's own reconstruction of the same pictures.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "h264_sw_encoder.h"
#include "osv_graphic_buffer.h"
#include "qz264e_api.h"
#include "sw_plugin_harness.h"

using nuvi::testing::RunProgram;
using nuvi::testing::TempDir;

namespace {

const u32 kW = 1920;
const u32 kH = 1080;
const u32 kFps = 60;         /* the record's frame rate and key interval */
const u32 kKeyInterval = 60; /* (swtest::EncoderRecord) */
const u32 kBitRate = 4000;
const u32 kChannel = 11;
const u32 kClipFrames = 30; /* distinct pictures, repeated for longer runs */
// One 4:2:0 picture, 3110400 bytes: 2073600 of luma and 518400 for each chroma plane.
const size_t kFrameBytes = static_cast<size_t>(kW) * kH * 3 / 2;

/* What the engine's callbacks saw. */
struct EngineSide {
    // Guards the fields below, which the callbacks write while the test thread waits on changed.
    std::mutex lock;
    std::condition_variable changed;
    std::string stream;
    u32 aus = 0;
    std::vector<NuviVideoCodecImgInfo *> released;
    std::vector<u32> ausAtRelease;  // access units out when each image came back
} g_engine;

// Copies the bytes out before returning, so the test does not depend on the channel's buffer after
// the callback.
i32 DataOut(u32, NuviVideoCodecEncStreamInfo *s, u32)
{
    std::lock_guard<std::mutex> guard(g_engine.lock);
    g_engine.stream.append(reinterpret_cast<const char *>(s->pStmBuffer), s->stmBuffSize);
    g_engine.aus++;
    g_engine.changed.notify_all();
    return 0;
}

// Notes how many access units were out at this moment; the test uses it to prove that a picture's
// access unit comes before its image goes back.
void Released(u32, NuviVideoCodecImgInfo *img)
{
    std::lock_guard<std::mutex> guard(g_engine.lock);
    g_engine.released.push_back(img);
    g_engine.ausAtRelease.push_back(g_engine.aus);
    g_engine.changed.notify_all();
}

u32 Clock() { return 0; }

NuviVideoEncAdaptInfo Record()
{
    NuviVideoEncAdaptInfo r = swtest::EncoderRecord(kChannel, kW, kH, Released, DataOut, Clock);
    r.encParam.publicParam.bitRate = kBitRate;
    return r;
}

/* A channel as a caller drives it: create (and start), hand in, delete. */
struct Channel {
    // Returns 0 once the channel is created and started. The three functions let one test loop
    // drive both kinds of channel.
    std::function<i32(NuviVideoEncAdaptInfo *)> start;
    std::function<i32(NuviVideoEncAdaptInfo *, NuviVideoCodecImgInfo *)> image;
    std::function<i32(NuviVideoEncAdaptInfo *)> stop;
};

/* The plug-in opened by name, through its entry points. */
Channel PluginChannel(const swtest::Plugin &p)
{
    const VideoCodecDynamicFun &f = p.fun;
    // Creating alone does not start the channel; the update after it does. The lambdas capture f
    // by value, so each holds its own copy of the function table.
    return { [f](NuviVideoEncAdaptInfo *r) { return f.creEnc(r) != 0 ? -1 : f.updateEnc(r); },
             [f](NuviVideoEncAdaptInfo *r, NuviVideoCodecImgInfo *img) { return f.encImage(r, img); },
             [f](NuviVideoEncAdaptInfo *r) { return f.delEnc(r); } };
}

/* The channel class itself, with slice threads the plug-in does not use. */
Channel ThreadedChannel(i32 threads, std::shared_ptr<std::unique_ptr<H264SwEncoder>> ch)
{
    // std::function needs copyable lambdas and a unique_ptr is not, so the three share the encoder
    // through a shared_ptr to it. Starting again replaces the encoder of the run before.
    return { [ch, threads](NuviVideoEncAdaptInfo *r) {
                ch->reset(new H264SwEncoder(r->deviceId, r->encParam.channelId, threads));
                return (*ch)->Init(r->encParam) != 0 ? -1 : (*ch)->UpdateParams(r->encParam);
            },
             [ch](NuviVideoEncAdaptInfo *, NuviVideoCodecImgInfo *img) { return (*ch)->ProcessInputBuffer(img); },
             [ch](NuviVideoEncAdaptInfo *r) {
                 // An update with runFlag 0 stops the channel before the encoder is destroyed; its
                 // status is kept first, as the object is gone by the return.
                 r->encParam.publicParam.runFlag = 0;
                 const i32 status = (*ch)->UpdateParams(r->encParam);
                 ch->reset();
                 return status;
             } };
}

std::string Hex(const unsigned char *d, unsigned n)
{
    std::string s;
    // Two hex digits and the terminating zero.
    char b[3];
    for (unsigned i = 0; i < n; i++) {
        std::snprintf(b, sizeof(b), "%02x", d[i]);
        s += b;
    }
    return s;
}

/* MD5 of a reconstructed picture in planar 4:2:0, as ffmpeg's framemd5 hashes it. */
std::string ReconMd5(const IQZ264E_OUTARGS &o)
{
    std::vector<u8> frame;
    frame.reserve(kFrameBytes);
    // Row by row, because the library's stride may be wider than the picture and the padding must
    // stay out of the hash.
    for (u32 r = 0; r < kH; r++) {
        const u8 *row = o.pucRecY + static_cast<ptrdiff_t>(r) * o.iRecStrideY;
        frame.insert(frame.end(), row, row + kW);
    }
    // The reconstruction holds U and V interleaved. The first pass takes bytes 0, 2, 4 and so on
    // as the U plane, the second takes 1, 3, 5 as the V plane, which gives the planar order that
    // ffmpeg hashes.
    for (u32 c = 0; c < 2; c++) {
        for (u32 r = 0; r < kH / 2; r++) {
            const u8 *row = o.pucRecUV + static_cast<ptrdiff_t>(r) * o.iRecStrideUV;
            for (u32 x = 0; x < kW / 2; x++) {
                frame.push_back(row[2 * x + c]);
            }
        }
    }
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned n = 0;
    EVP_Digest(frame.data(), frame.size(), md, &n, EVP_md5(), nullptr);
    return Hex(md, n);
}

void *Alloc(uint32_t, uint32_t size) { return malloc(size); }
void Free(uint32_t, void *p) { free(p); }
void Quiet(uint32_t, int32_t, const char *, ...) {}
// The stream is thrown away here, since the reconstruction alone is compared.
void NoNal(uint32_t, uint32_t, IQZ264E_NAL *) {}

/* The encoder library called directly with the channel's settings: the
 * reconstruction's MD5 of each of count pictures. */
std::vector<std::string> Reconstruction(const std::vector<u8> &clip, u32 count, i32 threads)
{
    IQZ264E_INIT_PARAM init = IQZ264E_INIT_PARAM();
    // Static, so the pointer stored in init outlives the handle.
    static int32_t cpuList[1] = { 0 };
    init.uiChannelID = kChannel;
    init.iMaxWidth = kW;
    init.iMaxHeight = kH;
    init.iRefNum = 1;
    // The same count as the channel under test, so that both encodes are set up alike.
    init.iSliceThreads = threads;
    init.iShortTermRefFrmCnt = 1;
    init.pCpuList = cpuList;
    init.mallocFxn = Alloc;
    init.freeFxn = Free;
    init.logFxn = Quiet;
    init.streamFxn = NoNal;
    IQZ264E_CTRL_PARAM ctrl = IQZ264E_CTRL_PARAM();
    ctrl.iImgWidth = kW;
    ctrl.iImgHeight = kH;
    ctrl.iImgStride = kW;
    ctrl.iBitRate = kBitRate;
    ctrl.iMaxBitRate = kBitRate;
    ctrl.fFrameRate = static_cast<float>(kFps);
    ctrl.iKeyInterval = kKeyInterval;
    ctrl.iMinQP = 10;
    ctrl.iMaxQP = 51;
    ctrl.eProfile = 100;
    ctrl.bCabac = 1;
    ctrl.bDct8x8 = 1;
    ctrl.eRcType = IQZ264E_RC_TYPE_1;
    ctrl.iQuality = 1;
    ctrl.fPeakRatio = 2.0f;
    ctrl.iFMEThresh = 20;
    ctrl.bSkipFmeSmallP = 1;
    ctrl.bBlackBorderFast = 1;
    ctrl.temporalLayerNum = 1;
    ctrl.iRefRatioMode = 1;
    IQZ264E_HANDLE h = nullptr;
    std::vector<std::string> md5s;
    if (IQZ264E_Create(&h, &init) != 0) {
        ADD_FAILURE() << "IQZ264E_Create";
        return md5s;
    }
    // The settings must be in place before the first picture is encoded.
    EXPECT_EQ(IQZ264E_Control(h, IQZVIDEO_ALG_CMD_SET, &ctrl), 0u);
    for (u32 i = 0; i < count; i++) {
        // Long runs repeat the clip: picture 31 uses frame 1 again, just as the test loop picks
        // its buffers. The cast is there because the library's input pointers are not const.
        u8 *y = const_cast<u8 *>(clip.data()) + kFrameBytes * (i % kClipFrames);
        IQZ264E_INARGS in = IQZ264E_INARGS();
        in.pucY = y;
        // U starts after the 2073600 luma bytes, V a quarter of that further on, at 2592000.
        in.pucU = y + kW * kH;
        in.pucV = y + kW * kH * 5 / 4;
        IQZ264E_OUTARGS out = IQZ264E_OUTARGS();
        EXPECT_EQ(IQZ264E_Encode(h, &in, &out), 0u) << i;
        // Hashed at once, while out still refers to this picture; the planes belong to the
        // library. A failed encode still adds an entry, so the list keeps its length.
        md5s.push_back(ReconMd5(out));
    }
    IQZ264E_Delete(h);
    return md5s;
}

class H264SeOrder : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        swtest::OpenPlugin("libnuvi_video_h264se.so", true, &plugin_);
        // Without ffmpeg the clip stays empty and the test's own peer check deals with it.
        if (!nuvi::testing::PeerInstalled("ffmpeg")) {
            return;
        }
        dir_ = new TempDir();
        const std::string path = dir_->file("clip.yuv");
        if (RunProgram({ "ffmpeg", "-v", "error", "-nostdin", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30",
                         "-frames:v", std::to_string(kClipFrames), "-pix_fmt", "yuv420p", "-f", "rawvideo", "-y",
                         path })) {
            // Stream-buffer iterators read raw bytes; formatted ones would skip those that look
            // like white space.
            std::ifstream in(path, std::ios::binary);
            clip_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
        clip_.clear();
    }
    static swtest::Plugin plugin_;
    static TempDir *dir_;
    static std::vector<u8> clip_;
};
swtest::Plugin H264SeOrder::plugin_;
TempDir *H264SeOrder::dir_ = nullptr;
std::vector<u8> H264SeOrder::clip_;

TEST_F(H264SeOrder, EveryPictureHandedInComesOutInOrder)
{
    NUVI_ASSERT_PEER("ffmpeg");
    ASSERT_NE(plugin_.handle, nullptr);
    ASSERT_EQ(clip_.size(), kFrameBytes * kClipFrames) << "the clip was not made";
    struct Case {
        u32 pictures;
        i32 threads;
        u32 runs;
    };
    // Runs of 1, 3 and 5 pictures are repeated 20 times to exercise starting and stopping. Runs of
    // 300 go through the clip ten times and cross the key interval of 60 four times after the
    // first picture.
    const Case cases[] = {
        { 1, 1, 20 }, { 3, 1, 20 }, { 5, 1, 20 }, { 300, 1, 2 },
        { 1, 4, 20 }, { 3, 4, 20 }, { 5, 4, 20 }, { 300, 4, 2 },
    };
    /* Hand-ins at least this far apart stay under the channel's frame rate. */
    const auto spacing = std::chrono::milliseconds(1000 / kFps + 2);
    // Shared by all cases and runs, so they are deleted only after the last channel has stopped.
    std::vector<OsvGraphicBuffer *> frames;
    for (u32 i = 0; i < kClipFrames; i++) {
        frames.push_back(new OsvGraphicBuffer(kW, kH, kH, NUVI_VIDEO_VLINK_FORMAT_I420));
        u8 *p[3];
        ASSERT_EQ(frames.back()->GetImageAddr(p), 0);
        const u8 *src = clip_.data() + kFrameBytes * i;
        // Whole planes are copied in one go, which relies on the buffer's rows being exactly as
        // wide as the picture.
        std::memcpy(p[0], src, kW * kH);
        std::memcpy(p[1], src + kW * kH, kW * kH / 4);
        std::memcpy(p[2], src + kW * kH * 5 / 4, kW * kH / 4);
    }
    for (const Case &c : cases) {
        const std::string name =
            std::to_string(c.pictures) + " pictures, " + std::to_string(c.threads) + " slice thread(s)";
        // Made once per case: each run of the case has to give these same pictures.
        const std::vector<std::string> recon = Reconstruction(clip_, c.pictures, c.threads);
        ASSERT_EQ(recon.size(), c.pictures) << name;
        auto holder = std::make_shared<std::unique_ptr<H264SwEncoder>>();
        // The holder stays empty in the cases with one thread, which go through the plug-in.
        const Channel ch = c.threads == 1 ? PluginChannel(plugin_) : ThreadedChannel(c.threads, holder);
        for (u32 run = 0; run < c.runs; run++) {
            SCOPED_TRACE(name + ", run " + std::to_string(run));
            {
                // Cleared before the channel starts, so no callback of this run can be lost and
                // none of the last run is counted.
                std::lock_guard<std::mutex> guard(g_engine.lock);
                g_engine.stream.clear();
                g_engine.aus = 0;
                g_engine.released.clear();
                g_engine.ausAtRelease.clear();
            }
            NuviVideoEncAdaptInfo r = Record();
            ASSERT_EQ(ch.start(&r), 0);
            // Sized up front, because the channel keeps pointers to the elements until it releases
            // them; growing the vector would move them.
            std::vector<NuviVideoCodecImgInfo> images(c.pictures);
            // Set one spacing back so that the first picture goes in without a wait.
            auto last = std::chrono::steady_clock::now() - spacing;
            for (u32 i = 0; i < c.pictures; i++) {
                images[i].videoFrame = frames[i % kClipFrames];
                // The spacing is 1000 / 60 + 2 = 18 ms, about 55 pictures a second against the
                // channel's 60, counted from the moment the last one was taken.
                std::this_thread::sleep_until(last + spacing);
                /* -1 only while the encode loop starts: the image stays ours. */
                i32 status = -1;
                ASSERT_TRUE(nuvi::testing::WaitFor([&] { return (status = ch.image(&r, &images[i])) == 0; },
                                                   std::chrono::seconds(10)))
                    << "picture " << i << " refused: " << status;
                last = std::chrono::steady_clock::now();
                std::unique_lock<std::mutex> lock(g_engine.lock);
                // The next picture goes in only after this one is back, so the channel's queue has
                // no cause to drop one.
                ASSERT_TRUE(g_engine.changed.wait_for(lock, std::chrono::seconds(30),
                                                      [&] { return g_engine.released.size() == i + 1; }))
                    << "picture " << i << " taken and neither encoded nor handed back";
                ASSERT_EQ(g_engine.released[i], &images[i]) << "picture " << i;
                // Picture 0 must find 1 access unit out, picture 1 must find 2, and so on; a
                // picture dropped without encoding fails here.
                ASSERT_EQ(g_engine.ausAtRelease[i], i + 1) << "picture " << i << " handed back without its access unit";
            }
            ASSERT_EQ(ch.stop(&r), 0);
            std::string stream;
            {
                std::lock_guard<std::mutex> guard(g_engine.lock);
                // Counted again after the stop, to catch an access unit or a release that came
                // late or twice.
                EXPECT_EQ(g_engine.aus, c.pictures);
                EXPECT_EQ(g_engine.released.size(), c.pictures) << "an image came back twice";
                stream = g_engine.stream;
            }
            const std::string out = dir_->file("out.264");
            nuvi::testing::WriteFile(out, stream);
            // Compares the number, the order and the content of the decoded pictures in one step.
            EXPECT_EQ(swtest::FrameMd5({ "-i", out }), recon) << "the stream is not the library's reconstruction";
        }
    }
    for (OsvGraphicBuffer *b : frames) {
        delete b;
    }
}

}  // namespace
