// The encoder plug-in as the engine drives it: opened by name, entry checks,
// a 720p sequence checked by ffmpeg, the queue drop and the capability record.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "osv_graphic_buffer.h"
#include "sw_plugin_harness.h"

using nuvi::testing::RunProgram;
using nuvi::testing::TempDir;

namespace {

// A copy of one access unit; deviceWord takes the stream record's encoderWord.
struct Au {
    std::string data;
    u32 frameType;
    u64 deviceWord;
};

/* What the engine's callbacks saw. */
struct EngineSide {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Au> aus;
    std::vector<NuviVideoCodecImgInfo *> released;
    // Handshake that freezes the channel in its first output callback: the test sets holdFirstAu,
    // the callback answers with firstAuHeld and then waits for letGo.
    bool holdFirstAu = false;
    bool firstAuHeld = false;
    bool letGo = false;
};
EngineSide g_engine;

i32 DataOut(u32, NuviVideoCodecEncStreamInfo *s, u32)
{
    std::unique_lock<std::mutex> lock(g_engine.lock);
    g_engine.aus.push_back({ std::string(reinterpret_cast<const char *>(s->pStmBuffer), s->stmBuffSize), s->eFrameType,
                             s->encoderWord });
    g_engine.changed.notify_all();
    if (g_engine.holdFirstAu && g_engine.aus.size() == 1) {
        g_engine.firstAuHeld = true;
        g_engine.changed.notify_all();
        // The wait gives up the lock, so Released and the test can still get at the state while
        // the encode thread is held. The bound of 20 seconds keeps a failed test from hanging for
        // good.
        g_engine.changed.wait_for(lock, std::chrono::seconds(20), [] { return g_engine.letGo; });
    }
    return 0;
}

void Released(u32, NuviVideoCodecImgInfo *img)
{
    std::lock_guard<std::mutex> guard(g_engine.lock);
    g_engine.released.push_back(img);
    g_engine.changed.notify_all();
}

u32 Clock() { return 0; }

// Evaluates pred with the lock held, so pred may read g_engine but must not lock it. Returns false
// when the bound passes with pred still false.
template <typename P>
bool WaitEngine(P pred, std::chrono::seconds bound = std::chrono::seconds(20))
{
    std::unique_lock<std::mutex> lock(g_engine.lock);
    return g_engine.changed.wait_for(lock, bound, pred);
}

NuviVideoEncAdaptInfo Record(u32 channel, u32 width, u32 height)
{
    return swtest::EncoderRecord(channel, width, height, Released, DataOut, Clock);
}

class H264SePlugin : public ::testing::Test {
protected:
    // The plug-in is opened once for the whole suite; the tests share it and tell their channels
    // apart by number.
    static void SetUpTestSuite() { swtest::OpenPlugin("libnuvi_video_h264se.so", true, &plugin_); }
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running with an empty function table.
        ASSERT_NE(plugin_.handle, nullptr);
        std::lock_guard<std::mutex> guard(g_engine.lock);
        g_engine.aus.clear();
        g_engine.released.clear();
        g_engine.holdFirstAu = g_engine.firstAuHeld = g_engine.letGo = false;
    }
    static swtest::Plugin plugin_;
    const VideoCodecDynamicFun &f() { return plugin_.fun; }
};
swtest::Plugin H264SePlugin::plugin_;

TEST_F(H264SePlugin, CapabilityRecordHoldsTheEncoderValues)
{
    const NuviVideoCodecAbility &a = plugin_.ability;
    EXPECT_EQ(a.support, 1);
    EXPECT_EQ(a.isEncoder, 1);
    EXPECT_EQ(a.blocksPs, 243000u);
    EXPECT_EQ(a.maxWidth, 1920u);
    EXPECT_EQ(a.minWidth, 240u);
    EXPECT_EQ(a.maxHeight, 1080u);
    EXPECT_EQ(a.minHeight, 180u);
    EXPECT_EQ(a.maxChannel, 12u);
    EXPECT_EQ(a.isSvc, 1);
    // Null arguments are refused with -1 by these three entry points.
    EXPECT_EQ(f().getAbility(nullptr), -1);
    EXPECT_EQ(f().getDot(nullptr, nullptr), -1);
    EXPECT_EQ(f().regThreadPool(nullptr), -1);
}

TEST_F(H264SePlugin, EntryChecks)
{
    struct Case {
        const char *name;
        u32 channel, width, height, codecType, profile, frameRate, bitRate;
        // When set, the record goes in without its getClockTime callback.
        bool dropClock;
        i32 expected;
    };
    // The rows vary a valid 720p record (codec type 1, profile 100, 30 a second, bit rate 2000),
    // several just at or past a limit, such as channels 28 and 29. Each has a channel of its own,
    // so a leftover from one cannot change the result of another.
    const Case cases[] = {
        { "channel 28", 28, 1280, 720, 1, 100, 30, 2000, false, 0 },
        { "channel 29", 29, 1280, 720, 1, 100, 30, 2000, false, -21 },
        { "codec type 2", 20, 1280, 720, 2, 66, 30, 2000, false, 0 },
        { "codec type 3", 21, 1280, 720, 3, 100, 30, 2000, false, -3 },
        { "portrait 1080x1920", 22, 1080, 1920, 1, 77, 30, 2000, false, 0 },
        { "portrait 1080x3842", 23, 1080, 3842, 1, 100, 30, 2000, false, -14 },
        { "odd width", 24, 1281, 720, 1, 100, 30, 2000, false, -14 },
        { "frame rate 61", 25, 1280, 720, 1, 100, 61, 2000, false, -14 },
        { "bit rate 30001 fails the channel's init", 26, 1280, 720, 1, 100, 30, 30001, false, -1 },
        { "profile 88", 27, 1280, 720, 1, 88, 30, 2000, false, -3 },
        { "no clock callback", 19, 1280, 720, 1, 100, 30, 2000, true, -2 },
    };
    for (const Case &c : cases) {
        NuviVideoEncAdaptInfo r = Record(c.channel, c.width, c.height);
        r.encParam.codecType = c.codecType;
        r.encParam.h264Param.profile = c.profile;
        r.encParam.publicParam.frameRate = c.frameRate;
        r.encParam.publicParam.bitRate = c.bitRate;
        if (c.dropClock) {
            r.encParam.encCallback.getClockTime = nullptr;
        }
        EXPECT_EQ(f().creEnc(&r), c.expected) << c.name;
        if (c.expected == 0) {
            EXPECT_NE(r.encHandle, nullptr) << c.name;
            // A valid record of another size on the same channel is still refused, which shows
            // that the channel number decides, not the record's content.
            NuviVideoEncAdaptInfo again = Record(c.channel, 640, 360);
            EXPECT_EQ(f().creEnc(&again), -6) << c.name << ": a second create";
            EXPECT_EQ(f().delEnc(&r), 0) << c.name;
        }
        // Holds for both outcomes: after a delete and after a failed create the channel must be
        // unknown. A create that failed halfway but left its entry would show here.
        EXPECT_EQ(f().delEnc(&r), -21) << c.name << ": nothing left behind";
    }
    EXPECT_EQ(f().creEnc(nullptr), -20);
    // Channel 3 is not created in this test. With a null image the answer is -22 and with an image
    // -21, so the image is checked before the channel is looked up.
    NuviVideoEncAdaptInfo r = Record(3, 640, 360);
    EXPECT_EQ(f().encImage(&r, nullptr), -22);
    NuviVideoCodecImgInfo img{};
    EXPECT_EQ(f().encImage(nullptr, &img), -20);
    EXPECT_EQ(f().encImage(&r, &img), -21);
}

/* Raw I420 frames of testsrc2 in a file of the temporary folder. */
std::string MakeFrames(const TempDir &dir, u32 w, u32 h, u32 count)
{
    // The name is fixed, so a second call on the same folder overwrites the first file.
    const std::string path = dir.file("src.yuv");
    EXPECT_TRUE(RunProgram({ "ffmpeg", "-v", "error", "-nostdin", "-f", "lavfi", "-i",
                             "testsrc2=size=" + std::to_string(w) + "x" + std::to_string(h) + ":rate=30", "-frames:v",
                             std::to_string(count), "-pix_fmt", "yuv420p", "-f", "rawvideo", "-y", path }));
    return path;
}

// Reads the next frame from the stream, so successive calls walk through the file. The caller owns
// the buffer and must keep it until the channel has handed the image back.
OsvGraphicBuffer *LoadFrame(std::ifstream &in, u32 w, u32 h)
{
    OsvGraphicBuffer *b = new OsvGraphicBuffer(w, h, h, NUVI_VIDEO_VLINK_FORMAT_I420);
    u8 *p[3];
    EXPECT_EQ(b->GetImageAddr(p), 0);
    // For 1280x720 this reads 921600 bytes, then 230400 for each chroma plane; the planes must
    // have no row padding.
    in.read(reinterpret_cast<char *>(p[0]), w * h);
    in.read(reinterpret_cast<char *>(p[1]), w * h / 4);
    in.read(reinterpret_cast<char *>(p[2]), w * h / 4);
    return b;
}

/* Hands one image in, retrying while the encode loop is starting up. */
i32 Feed(const VideoCodecDynamicFun &f, NuviVideoEncAdaptInfo *r, NuviVideoCodecImgInfo *img)
{
    // Holds the last status, which the caller gets if the five seconds pass without a 0.
    i32 status = -1;
    nuvi::testing::WaitFor([&] { return (status = f.encImage(r, img)) == 0; }, std::chrono::seconds(5));
    return status;
}

bool StartsWith(const std::string &au, std::initializer_list<u32> types)
{
    std::vector<u32> seen;
    for (const swtest::Nal &n : swtest::SplitAnnexB(au)) {
        // The low five bits of a NAL unit's first byte are its type: 0x67 gives 7, an SPS.
        seen.push_back(n.data[0] & 0x1Fu);
    }
    // The length is compared first, since std::equal would otherwise read past the end of a short
    // list.
    return seen.size() >= types.size() && std::equal(types.begin(), types.end(), seen.begin());
}

TEST_F(H264SePlugin, A720pSequenceDecodesWithSpsAndPpsBeforeEveryIdr)
{
    NUVI_ASSERT_PEER("ffmpeg");
    const u32 w = 1280, h = 720, count = 300;
    TempDir dir;
    std::ifstream in(MakeFrames(dir, w, h, count), std::ios::binary);
    ASSERT_TRUE(in.good());
    NuviVideoEncAdaptInfo r = Record(4, w, h);
    ASSERT_EQ(f().creEnc(&r), 0);
    ASSERT_EQ(f().updateEnc(&r), 0);
    // Must not grow later: the channel holds pointers to these elements.
    std::vector<NuviVideoCodecImgInfo> images(count);
    /* One image per access unit, no faster than 25 a second. */
    auto next = std::chrono::steady_clock::now();
    for (u32 i = 0; i < count; i++) {
        std::this_thread::sleep_until(next);
        // Steps from the planned time, not from now, so the 300 images keep to about 12 seconds
        // even when one is late.
        next += std::chrono::milliseconds(40);
        images[i].videoFrame = LoadFrame(in, w, h);
        ASSERT_EQ(Feed(f(), &r, &images[i]), 0) << i;
        // Waits for both the release and the access unit, so just one image is under way and none
        // can be dropped from the queue.
        ASSERT_TRUE(WaitEngine([&] { return g_engine.released.size() == i + 1 && g_engine.aus.size() == i + 1; }))
            << "image " << i;
    }
    // The access units are read after the delete, when no more callbacks are expected to change
    // the list.
    ASSERT_EQ(f().delEnc(&r), 0);
    std::string file;
    for (u32 i = 0; i < count; i++) {
        const Au &au = g_engine.aus[i];
        file += au.data;
        EXPECT_EQ(au.deviceWord, 7u);
        // Key pictures are due at 0, 60, 120, 180 and 240.
        if (i % 60 == 0) {
            EXPECT_EQ(au.frameType, 2u) << i;
            // SPS, PPS and then an IDR slice, in this order, so a decoder can start at any of
            // these pictures.
            EXPECT_TRUE(StartsWith(au.data, { 7, 8, 5 })) << i;
        } else {
            EXPECT_EQ(au.frameType, 0u) << i;
            for (const swtest::Nal &n : swtest::SplitAnnexB(au.data)) {
                // Type 1 is a slice of a non-IDR picture; a parameter set or an IDR slice in
                // between would fail.
                EXPECT_EQ(n.data[0] & 0x1Fu, 1u) << i;
            }
        }
    }
    // Counts the releases by address: 300 different images with one release each means that none
    // was lost or returned twice.
    std::map<NuviVideoCodecImgInfo *, int> back;
    for (NuviVideoCodecImgInfo *img : g_engine.released) {
        back[img]++;
    }
    EXPECT_EQ(back.size(), count);
    for (auto &[img, n] : back) {
        EXPECT_EQ(n, 1);
    }
    const std::string out = dir.file("out.264");
    nuvi::testing::WriteFile(out, file);
    std::string errors;
    // With -xerror ffmpeg ends with a failure at the first error instead of carrying on past it.
    EXPECT_TRUE(RunProgram({ "ffmpeg", "-v", "error", "-xerror", "-nostdin", "-i", out, "-f", "null", "-" }, &errors));
    EXPECT_EQ(swtest::FrameMd5({ "-i", out }).size(), count);
    // Freed after the delete, as the channel may read a buffer until then.
    for (auto &img : images) {
        delete static_cast<OsvGraphicBuffer *>(img.videoFrame);
    }
}

// The engine pushes the parameter record before every image; a push with a
// new bit rate reaches the encoder before the next picture. (That a push
// which changes nothing leaves the rate control's window alone shows as
// byte-equal streams on an idle machine and in the codec bench; it is not
// asserted here, as under load the channel's drops follow the wall clock.)
TEST_F(H264SePlugin, APushedNewBitRateReachesTheEncoder)
{
    NUVI_ASSERT_PEER("ffmpeg");
    const u32 w = 640, h = 360, count = 40;
    TempDir dir;
    const std::string frames = MakeFrames(dir, w, h, count);
    struct Run {
        bool pushEveryImage;
        u32 newRateAt;  // image before which the bit rate changes; count: never
    };
    // Encodes the clip on a fresh channel and returns the whole stream, so two runs can be
    // compared by size.
    auto encode = [&](const Run &run) {
        std::ifstream in(frames, std::ios::binary);
        {
            // SetUp clears this state once per test, but encode runs twice in this one.
            std::lock_guard<std::mutex> guard(g_engine.lock);
            g_engine.aus.clear();
            g_engine.released.clear();
        }
        NuviVideoEncAdaptInfo r = Record(8, w, h);
        r.encParam.publicParam.frameRate = 30;
        // Starts low, so that the later step to 1500 shows clearly in the stream's size.
        r.encParam.publicParam.bitRate = 300;
        EXPECT_EQ(f().creEnc(&r), 0);
        EXPECT_EQ(f().updateEnc(&r), 0);
        std::vector<NuviVideoCodecImgInfo> images(count);
        std::string stream;
        for (u32 i = 0; i < count; i++) {
            // At least 40 ms apart, never in a burst after a late one: the channel
            // drops pictures that come faster than its 30 a second.
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            if (i == run.newRateAt) {
                // Changes only the caller's record; the channel learns of it through the updateEnc
                // that follows.
                r.encParam.publicParam.bitRate = 1500;
            }
            if (run.pushEveryImage || i == run.newRateAt) {
                EXPECT_EQ(f().updateEnc(&r), 0) << i;
            }
            images[i].videoFrame = LoadFrame(in, w, h);
            EXPECT_EQ(Feed(f(), &r, &images[i]), 0) << i;
            // a picture the rate control skips gives no access unit
            EXPECT_TRUE(WaitEngine([&] { return g_engine.released.size() == i + 1; })) << "image " << i;
        }
        EXPECT_EQ(f().delEnc(&r), 0);
        // Taken after delEnc, not before, because the channel's callbacks need this lock to
        // finish.
        std::lock_guard<std::mutex> guard(g_engine.lock);
        for (const Au &au : g_engine.aus) {
            stream += au.data;
        }
        for (auto &img : images) {
            delete static_cast<OsvGraphicBuffer *>(img.videoFrame);
        }
        return stream;
    };
    // The baseline: updates that change nothing go in before each of the 40 images, so the two
    // runs differ in the bit rate alone.
    const std::string pushed = encode({ true, count });
    const std::string faster = encode({ true, count / 2 });
    // At the nominal rates, 20 images at 300 and 20 at 1500 come to three times the bits of 40 at
    // 300. Asking for a quarter more leaves wide room for the rate control.
    EXPECT_GT(faster.size(), pushed.size() + pushed.size() / 4) << "the new bit rate did not reach the encoder";
}

TEST_F(H264SePlugin, OfTwoImagesArrivingDuringOneEncodeTheFirstGoesBack)
{
    NUVI_ASSERT_PEER("ffmpeg");
    const u32 w = 640, h = 360;
    TempDir dir;
    std::ifstream in(MakeFrames(dir, w, h, 3), std::ios::binary);
    NuviVideoEncAdaptInfo r = Record(5, w, h);
    ASSERT_EQ(f().creEnc(&r), 0);
    ASSERT_EQ(f().updateEnc(&r), 0);
    {
        std::lock_guard<std::mutex> guard(g_engine.lock);
        // Set before the first image goes in, as the callback looks at it when the first access
        // unit arrives.
        g_engine.holdFirstAu = true;
    }
    NuviVideoCodecImgInfo images[3];
    for (auto &img : images) {
        img.videoFrame = LoadFrame(in, w, h);
    }
    ASSERT_EQ(Feed(f(), &r, &images[0]), 0);
    // From here on the encode thread sits in DataOut and cannot take another image from the queue.
    ASSERT_TRUE(WaitEngine([] { return g_engine.firstAuHeld; }));
    /* The first picture is still inside its encode call: two more arrive, 40 ms apart. */
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    // Takes the queue's single place.
    ASSERT_EQ(f().encImage(&r, &images[1]), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    // Finds the place taken, so images[1] must make way. The pause before it keeps the rate drop
    // from being the reason.
    ASSERT_EQ(f().encImage(&r, &images[2]), 0);
    // One release, not two: images[0] cannot come back while its encode is still held in the
    // callback.
    ASSERT_TRUE(WaitEngine([] { return g_engine.released.size() == 1; }));
    EXPECT_EQ(g_engine.released[0], &images[1]);
    {
        std::lock_guard<std::mutex> guard(g_engine.lock);
        g_engine.letGo = true;
        g_engine.changed.notify_all();
    }
    // Three images but two access units, since images[1] was handed back without being encoded.
    ASSERT_TRUE(WaitEngine([] { return g_engine.released.size() == 3 && g_engine.aus.size() == 2; }));
    // After the drop the images return in the order in which they were encoded.
    EXPECT_EQ(g_engine.released[1], &images[0]);
    EXPECT_EQ(g_engine.released[2], &images[2]);
    ASSERT_EQ(f().delEnc(&r), 0);
    for (auto &img : images) {
        delete static_cast<OsvGraphicBuffer *>(img.videoFrame);
    }
}

TEST_F(H264SePlugin, PausedImagesGoBackAndAnUpdateRestartsTheChannel)
{
    NUVI_ASSERT_PEER("ffmpeg");
    const u32 w = 320, h = 180;
    TempDir dir;
    std::ifstream in(MakeFrames(dir, w, h, 2), std::ios::binary);
    NuviVideoEncAdaptInfo r = Record(6, w, h);
    ASSERT_EQ(f().creEnc(&r), 0);
    ASSERT_EQ(f().updateEnc(&r), 0);
    ASSERT_EQ(f().pauseEnc(&r), 0);
    // The pause clears runFlag in the caller's record too, so the record has to be set to run
    // again before the update that restarts the channel.
    EXPECT_EQ(r.encParam.publicParam.runFlag, 0u);
    NuviVideoCodecImgInfo images[2];
    images[0].videoFrame = LoadFrame(in, w, h);
    images[1].videoFrame = LoadFrame(in, w, h);
    // A paused channel still takes the image and reports 0; it then hands it back without
    // encoding, so the caller does not lose it.
    EXPECT_EQ(f().encImage(&r, &images[0]), 0);
    ASSERT_TRUE(WaitEngine([] { return g_engine.released.size() == 1; }));
    EXPECT_TRUE(g_engine.aus.empty());
    r.encParam.publicParam.runFlag = 1;
    ASSERT_EQ(f().updateEnc(&r), 0);
    // Goes through Feed because the restarted encode loop may refuse images for a moment.
    ASSERT_EQ(Feed(f(), &r, &images[1]), 0);
    ASSERT_TRUE(WaitEngine([] { return g_engine.aus.size() == 1 && g_engine.released.size() == 2; }));
    // The restarted channel must begin with a key picture, as nothing came out before it.
    EXPECT_EQ(g_engine.aus[0].frameType, 2u);
    ASSERT_EQ(f().delEnc(&r), 0);
    for (auto &img : images) {
        delete static_cast<OsvGraphicBuffer *>(img.videoFrame);
    }
}

TEST_F(H264SePlugin, DesktopShareWithFrameControlEncodesAndHandsEveryImageBack)
{
    NUVI_ASSERT_PEER("ffmpeg");
    const u32 w = 640, h = 360, count = 10;
    TempDir dir;
    std::ifstream in(MakeFrames(dir, w, h, count), std::ios::binary);
    NuviVideoEncAdaptInfo r = Record(7, w, h);
    r.encParam.streamType = 1;             /* frame control and page detection */
    r.encParam.publicParam.streamType = 1; /* desktop share */
    ASSERT_EQ(f().creEnc(&r), 0);
    ASSERT_EQ(f().updateEnc(&r), 0);
    std::vector<NuviVideoCodecImgInfo> images(count);
    for (u32 i = 0; i < count; i++) {
        images[i].videoFrame = LoadFrame(in, w, h);
        ASSERT_EQ(Feed(f(), &r, &images[i]), 0) << i;
        // Waits for the release alone: frame control may discard a picture, which then gives no
        // access unit.
        ASSERT_TRUE(WaitEngine([&] { return g_engine.released.size() == i + 1; })) << i;
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    // The number of access units is left open for the same reason; what is required is that the
    // first one out is a key picture.
    EXPECT_GE(g_engine.aus.size(), 1u);
    EXPECT_EQ(g_engine.aus[0].frameType, 2u);
    /* A new bit rate alone goes to the running instance. */
    r.encParam.publicParam.bitRate = 500;
    // Checks the status only; the effect of a new bit rate on the stream is measured in
    // APushedNewBitRateReachesTheEncoder.
    EXPECT_EQ(f().updateEnc(&r), 0);
    ASSERT_EQ(f().delEnc(&r), 0);
    for (auto &img : images) {
        delete static_cast<OsvGraphicBuffer *>(img.videoFrame);
    }
}

}  // namespace
