// The decoder plug-in as the engine drives it: opened by name, entry checks,
// x264 and x265 streams decoded one picture per frame with framemd5 equal to
// ffmpeg's, streams that start without an IDR, damaged and oversized units.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <random>

#include "osv_graphic_buffer.h"
#include "sw_plugin_harness.h"

using nuvi::testing::RunProgram;
using nuvi::testing::TempDir;

namespace {

// One picture as the engine side got it. The record is the plug-in's and becomes null once it was
// given back, while yuv is an own copy, so the pixels can still be compared after the release.
struct Picture {
    OS_S_VIDEO_CODEC_IMG_INFO *record;
    u32 width, height;
    std::string yuv;
};

// State shared by the plug-in's callbacks and the test's thread. The lock guards pictures and
// switchAnswer. The two counters are atomic so that a test can read them without the lock, but the
// callbacks still change them under it for the sake of the waiters on changed.
struct EngineSide {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Picture> pictures;
    std::atomic<u32> notifies{ 0 };
    std::atomic<u32> finishes{ 0 };
    u32 switchAnswer = 0;
};
EngineSide g_engine;

// Copies the planes while the buffer is still held, since the plug-in may use it again after the
// release. The rows are read as one run without a stride, so they must lie width bytes apart. At
// 320x180 that is 57600 bytes of luma and 14400 for each chroma plane, 86400 in all.
u32 DataOut(u32, NuviVideoDecOutArgs *out)
{
    OsvGraphicBuffer *b = static_cast<OsvGraphicBuffer *>(out->imgInfo->graphicBuffer);
    u8 *p[3];
    // A fatal ASSERT needs a function that returns void, so this callback can only use EXPECT.
    EXPECT_EQ(b->GetImageAddr(p), 0);
    Picture pic{ out->imgInfo, out->width, out->height, std::string() };
    const size_t luma = static_cast<size_t>(out->width) * out->height;
    pic.yuv.append(reinterpret_cast<const char *>(p[0]), luma);
    pic.yuv.append(reinterpret_cast<const char *>(p[1]), luma / 4);
    pic.yuv.append(reinterpret_cast<const char *>(p[2]), luma / 4);
    std::lock_guard<std::mutex> guard(g_engine.lock);
    // Zero leaves the record's switchState as the plug-in set it.
    if (g_engine.switchAnswer != 0) {
        out->imgInfo->switchState = g_engine.switchAnswer;
    }
    g_engine.pictures.push_back(std::move(pic));
    g_engine.changed.notify_all();
    return 0;
}

void Notify(u32, u32 event)
{
    EXPECT_EQ(event, NUVI_VIDEO_DEC_EVENT_REQ_IFRAME);
    // Counting under the lock keeps a wakeup from being lost: otherwise the count could change
    // between a waiter's look at its predicate and its going to sleep.
    std::lock_guard<std::mutex> guard(g_engine.lock);
    g_engine.notifies++;
    g_engine.changed.notify_all();
}

// Counts a report whatever its arguments say, so a failed decode moves the counter as well as a
// good one.
void Finish(u32, u32, u32)
{
    std::lock_guard<std::mutex> guard(g_engine.lock);
    g_engine.finishes++;
    g_engine.changed.notify_all();
}

// Has nothing to do here but must be present: EntryChecks expects a channel without this callback
// to be refused.
u32 Anno(u32, u32, u32, void *) { return 0; }

/* What the engine was handed so far, read under its lock. */
std::vector<Picture> Shown()
{
    std::lock_guard<std::mutex> guard(g_engine.lock);
    return g_engine.pictures;
}

// Spares the copy of all the pixels that Shown() makes when a test needs just the number.
size_t ShownCount()
{
    std::lock_guard<std::mutex> guard(g_engine.lock);
    return g_engine.pictures.size();
}

// The predicate runs with the engine's lock held, so it must read g_engine directly. Calling
// Shown() or ShownCount() in it would lock the same non-recursive mutex twice. The result is false
// if the bound passes with the predicate still unmet.
template <typename P>
bool WaitEngine(P pred, std::chrono::milliseconds bound = std::chrono::seconds(20))
{
    std::unique_lock<std::mutex> lock(g_engine.lock);
    return g_engine.changed.wait_for(lock, bound, pred);
}

NuviVideoDecAdaptInfo Record(u32 channel, u32 codecType, u32 width = 0, u32 height = 0)
{
    NuviVideoDecAdaptInfo r;
    // Whatever is not set below reaches the plug-in as zero, including the size limits when the
    // caller gives none.
    std::memset(&r, 0, sizeof(r));
    r.decParam.eCodecType = codecType;
    r.decParam.uiChannelID = channel;
    r.decParam.decCallback.decDataOutProcess = DataOut;
    r.decParam.decCallback.decNotify = Notify;
    r.decParam.decCallback.reportDecFinish = Finish;
    r.decParam.decCallback.annoImgOutput = Anno;
    r.decParam.maxWidth = width;
    r.decParam.maxHeight = height;
    return r;
}

// The plug-in is opened once for the whole suite and the engine's state is cleared before each
// test. Tests that run several cases call SetUp() again themselves, because the picture list
// otherwise grows from case to case.
class H264SdPlugin : public ::testing::Test {
protected:
    static void SetUpTestSuite() { swtest::OpenPlugin("libnuvi_video_h264sd.so", false, &plugin_); }
    void SetUp() override
    {
        ASSERT_NE(plugin_.handle, nullptr);
        std::lock_guard<std::mutex> guard(g_engine.lock);
        g_engine.pictures.clear();
        g_engine.notifies = 0;
        g_engine.finishes = 0;
        g_engine.switchAnswer = 0;
    }
    /* Gives every picture back, as the engine does when it has shown it. */
    void ReleaseAll()
    {
        // The records are collected and set to null under one lock, so a picture is given back
        // once even if this is called repeatedly. The pictures themselves stay in the list, which
        // keeps the counts and the pixels for later checks.
        std::vector<OS_S_VIDEO_CODEC_IMG_INFO *> records;
        {
            std::lock_guard<std::mutex> guard(g_engine.lock);
            for (Picture &p : g_engine.pictures) {
                if (p.record != nullptr) {
                    records.push_back(p.record);
                    p.record = nullptr;
                }
            }
        }
        /* Given back without the engine's lock held, as the engine's release path does. */
        for (OS_S_VIDEO_CODEC_IMG_INFO *record : records) {
            EXPECT_EQ(f().relaseDec(record), 0);
        }
    }
    /* Pictures still held when their channel was deleted: the plug-in refuses them (no channel),
       so the engine side frees what it was handed. */
    void ReleaseAfterDelete()
    {
        std::vector<OS_S_VIDEO_CODEC_IMG_INFO *> records;
        {
            std::lock_guard<std::mutex> guard(g_engine.lock);
            for (Picture &p : g_engine.pictures) {
                if (p.record != nullptr) {
                    records.push_back(p.record);
                    p.record = nullptr;
                }
            }
        }
        for (OS_S_VIDEO_CODEC_IMG_INFO *record : records) {
            // The refusal means that the plug-in did not take the picture, so deleting it here
            // does not free it twice. The graphic buffer is reached through the record and has to
            // go first.
            EXPECT_EQ(f().relaseDec(record), -1);
            delete static_cast<OsvGraphicBuffer *>(record->graphicBuffer);
            delete record;
        }
    }
    /* Feeds the units one at a time, each followed by its picture; returns the decoded frames. */
    std::string DecodeEach(NuviVideoDecAdaptInfo *r, const std::vector<std::string> &units, size_t first = 0)
    {
        for (size_t i = first; i < units.size(); i++) {
            // Read before the unit is sent: the output thread may hand the picture out before
            // decStream returns, and a later count would already include it.
            const size_t before = ShownCount();
            // decStream takes a non-const pointer, so it gets a copy and the caller's units stay
            // unchanged for another run.
            std::string au = units[i];
            EXPECT_EQ(f().decStream(r, reinterpret_cast<u8 *>(&au[0]), static_cast<u32>(au.size())), 0) << i;
            // Waits for exactly one more picture. A stray picture from an earlier unit fails the
            // check just as a missing one does.
            EXPECT_TRUE(WaitEngine([&] { return g_engine.pictures.size() == before + 1; })) << "unit " << i;
            // Giving the picture back before the next unit is sent keeps long streams from holding
            // one more pooled buffer per frame.
            ReleaseAll();
        }
        std::string all;
        // Joins all pictures since the last SetUp(), not just those of this call, so a test that
        // calls this twice gets the earlier frames again in front.
        for (const Picture &p : Shown()) {
            all += p.yuv;
        }
        return all;
    }
    static swtest::Plugin plugin_;
    const VideoCodecDynamicFun &f() { return plugin_.fun; }
};
swtest::Plugin H264SdPlugin::plugin_;

// The source is made once per width and then reused. The name carries neither height nor frame
// count, so within one TempDir the calls for a width must agree on both.
std::string MakeYuv(const TempDir &dir, u32 w, u32 h, u32 frames)
{
    const std::string path = dir.file("src_" + std::to_string(w) + ".yuv");
    if (!nuvi::testing::FileExists(path)) {
        EXPECT_TRUE(RunProgram({ "ffmpeg", "-v", "error", "-nostdin", "-f", "lavfi", "-i",
                                 "testsrc2=size=" + std::to_string(w) + "x" + std::to_string(h) + ":rate=30",
                                 "-frames:v", std::to_string(frames), "-pix_fmt", "yuv420p", "-f", "rawvideo", "-y",
                                 path }));
    }
    return path;
}

// Without B frames the pictures leave the decoder in the order they were coded, which DecodeEach()
// relies on when it expects a picture after each unit. The output name is the same for every call,
// so a stream must be read before the next one is encoded into the same directory.
std::string X264(const TempDir &dir, u32 w, u32 h, u32 frames, const std::vector<std::string> &options)
{
    const std::string out = dir.file("s.264");
    std::vector<std::string> args = { "x264", "--quiet", "--input-res", std::to_string(w) + "x" + std::to_string(h),
                                      "--fps", "30", "--frames", std::to_string(frames), "--bframes", "0",
                                      "--weightp", "0", "--preset", "veryfast" };
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), { "-o", out, MakeYuv(dir, w, h, frames) });
    EXPECT_TRUE(RunProgram(args));
    return out;
}

/* The hashes of raw I420 frames, as ffmpeg's framemd5 gives them. */
std::vector<std::string> RawMd5(const TempDir &dir, const std::string &yuv, u32 w, u32 h)
{
    // Sends the decoded pixels through the same hashing as the reference, so equal lists mean
    // equal pixels in equal order. The raw file has no header: width and height decide where it is
    // cut into frames, at 320x180 after each 86400 bytes.
    const std::string path = dir.file("decoded.yuv");
    nuvi::testing::WriteFile(path, yuv);
    return swtest::FrameMd5({ "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", std::to_string(w) + "x" + std::to_string(h),
                              "-i", path });
}

TEST_F(H264SdPlugin, CapabilityRecordHoldsTheDecoderValues)
{
    const NuviVideoCodecAbility &a = plugin_.ability;
    EXPECT_EQ(a.support, 1);
    EXPECT_EQ(a.isEncoder, 0);
    EXPECT_EQ(a.blocksPs, 983040u);
    EXPECT_EQ(a.maxWidth, 3840u);
    EXPECT_EQ(a.maxHeight, 2160u);
    EXPECT_EQ(a.maxChannel, 28u);
    EXPECT_EQ(a.flags[NUVI_VIDEO_ABILITY_DEC_FLAGS], 1);
    u32 dots[600];
    i32 len = 0;
    EXPECT_EQ(f().getDot(dots, &len), 0);
    EXPECT_EQ(len, 600);
    // A missing buffer has an error value of its own, -2, where the other entries answer bad
    // arguments with -1.
    EXPECT_EQ(f().getDot(nullptr, &len), -2);
}

TEST_F(H264SdPlugin, EntryChecks)
{
    // The ability record gives 28 channels, so 30 lies outside the range.
    NuviVideoDecAdaptInfo r30 = Record(30, 1);
    EXPECT_EQ(f().creDec(&r30), -1);
    NuviVideoDecAdaptInfo r4 = Record(4, 4);
    EXPECT_EQ(f().creDec(&r4), -1) << "codec type 4";
    NuviVideoDecAdaptInfo noAnno = Record(6, 1);
    noAnno.decParam.decCallback.annoImgOutput = nullptr;
    EXPECT_EQ(f().creDec(&noAnno), -1);
    NuviVideoDecAdaptInfo r5 = Record(5, 1);
    ASSERT_EQ(f().creDec(&r5), 0);
    EXPECT_NE(r5.decHandle, nullptr);
    // The channel is taken, and asking for another codec type does not change that.
    NuviVideoDecAdaptInfo again = Record(5, 3);
    EXPECT_EQ(f().creDec(&again), -1);
    r5.decParam.maxWidth = 1280;
    EXPECT_EQ(f().updateDec(&r5), 0);
    EXPECT_EQ(f().pauseDec(&r5), 0);
    u8 unit[] = { 0, 0, 0, 1, 0x67, 0x42 };
    // A well-filled record is not enough: no channel 7 was created, so the unit has nowhere to go.
    NuviVideoDecAdaptInfo r7 = Record(7, 1);
    EXPECT_EQ(f().decStream(&r7, unit, sizeof(unit)), -1) << "no such channel";
    EXPECT_EQ(f().decStream(&r5, nullptr, 4), -1);
    EXPECT_EQ(f().decStream(nullptr, unit, sizeof(unit)), -1);
    EXPECT_EQ(f().delDec(&r5), 0);
    // The first delete frees the channel, so a second one and a pause after it are both answered
    // as for a channel that does not exist.
    EXPECT_EQ(f().delDec(&r5), -1);
    EXPECT_EQ(f().pauseDec(&r5), -1);
    EXPECT_EQ(f().relaseDec(nullptr), -1);
}

// Runs 2 sizes, 3 profiles, one or four slices and both H.264 types, which makes 24 channels. They
// are numbered 0 to 23, and the modulo would keep further cases within the 28 allowed.
TEST_F(H264SdPlugin, X264StreamsDecodeAsFfmpegDecodesThem)
{
    NUVI_ASSERT_PEER("ffmpeg");
    NUVI_ASSERT_PEER("x264");
    const std::vector<std::vector<std::string>> profiles = {
        { "--profile", "baseline" }, { "--profile", "main" }, { "--profile", "high", "--8x8dct" }
    };
    const u32 sizes[][2] = { { 1280, 720 }, { 1920, 1080 } };
    const u32 frames = 8;
    TempDir dir;
    u32 channel = 0;
    for (const auto &size : sizes) {
        for (const auto &profile : profiles) {
            for (bool slices : { false, true }) {
                std::vector<std::string> options = profile;
                if (slices) {
                    options.insert(options.end(), { "--slices", "4" });
                }
                const std::string file = X264(dir, size[0], size[1], frames, options);
                const std::vector<std::string> reference = swtest::FrameMd5({ "-i", file });
                ASSERT_EQ(reference.size(), frames);
                const std::vector<std::string> units = swtest::AccessUnits(nuvi::testing::ReadFile(file), false);
                // With four slices to a picture the split must still give one unit per frame, or
                // the one-for-one wait in DecodeEach() would not hold.
                ASSERT_EQ(units.size(), frames);
                for (u32 type : { NUVI_VIDEO_CODEC_TYPE_H264_SW, NUVI_VIDEO_CODEC_TYPE_H264_HW }) {
                    // Clears the pictures of the case before, which DecodeEach() would otherwise
                    // return along with the new ones.
                    SetUp();
                    const std::string name = std::to_string(size[0]) + " " + profile[1] + (slices ? " slices 4" : "") +
                                             " type " + std::to_string(type);
                    NuviVideoDecAdaptInfo r = Record(channel++ % 28, type);
                    ASSERT_EQ(f().creDec(&r), 0) << name;
                    const std::string yuv = DecodeEach(&r, units);
                    EXPECT_EQ(RawMd5(dir, yuv, size[0], size[1]), reference) << name;
                    EXPECT_EQ(g_engine.notifies.load(), 0u) << name;
                    EXPECT_EQ(f().delDec(&r), 0);
                }
            }
        }
    }
}

// Unlike the H.264 helper's, this name carries the width, so streams of different widths can share
// a directory.
std::string X265(const TempDir &dir, u32 w, u32 h, u32 frames)
{
    const std::string out = dir.file("s_" + std::to_string(w) + ".265");
    EXPECT_TRUE(RunProgram({ "ffmpeg", "-v", "error", "-nostdin", "-f", "lavfi", "-i",
                             "testsrc2=size=" + std::to_string(w) + "x" + std::to_string(h) + ":rate=30", "-frames:v",
                             std::to_string(frames), "-pix_fmt", "yuv420p", "-c:v", "libx265", "-preset", "ultrafast",
                             "-x265-params", "bframes=0:log-level=error", "-f", "hevc", "-y", out }));
    return out;
}

TEST_F(H264SdPlugin, AnX265StreamDecodesOnAType3Channel)
{
    NUVI_ASSERT_PEER("ffmpeg");
    TempDir dir;
    const u32 frames = 10;
    const std::string file = X265(dir, 640, 360, frames);
    const std::vector<std::string> reference = swtest::FrameMd5({ "-i", file });
    ASSERT_EQ(reference.size(), frames);
    const std::vector<std::string> units = swtest::AccessUnits(nuvi::testing::ReadFile(file), true);
    ASSERT_EQ(units.size(), frames);
    NuviVideoDecAdaptInfo r = Record(8, NUVI_VIDEO_CODEC_TYPE_H265_SW);
    ASSERT_EQ(f().creDec(&r), 0);
    EXPECT_EQ(RawMd5(dir, DecodeEach(&r, units), 640, 360), reference);
    EXPECT_EQ(f().delDec(&r), 0);
}

TEST_F(H264SdPlugin, AnH265SpsAboveTheConfiguredSizeOrCutShortIsRefused)
{
    NUVI_ASSERT_PEER("ffmpeg");
    TempDir dir;
    const std::string stream = nuvi::testing::ReadFile(X265(dir, 3840, 2160, 1));
    std::string sps;
    for (const swtest::Nal &n : swtest::SplitAnnexB(stream)) {
        // The H.265 unit type is in bits 1 to 6 of the first header byte, and 33 is a sequence
        // parameter set: 0x42 shifted right by one is 0x21, which is 33.
        if (((n.data[0] >> 1) & 0x3F) == 33) {
            // The length of 4 is needed because a string built from the bare literal would end at
            // its first zero byte.
            sps = std::string("\0\0\0\1", 4) + std::string(reinterpret_cast<const char *>(n.data), n.size);
        }
    }
    ASSERT_FALSE(sps.empty());
    NuviVideoDecAdaptInfo small = Record(9, NUVI_VIDEO_CODEC_TYPE_H265_SW, 1920, 1080);
    ASSERT_EQ(f().creDec(&small), 0);
    // The refusal comes from decStream itself, so there is no callback to wait for.
    EXPECT_EQ(f().decStream(&small, reinterpret_cast<u8 *>(&sps[0]), static_cast<u32>(sps.size())), -1);
    // Keeps the 4-byte start code and the first 5 bytes of the unit, which end before the picture
    // size can be read.
    std::string cut = sps.substr(0, 9);
    EXPECT_EQ(f().decStream(&small, reinterpret_cast<u8 *>(&cut[0]), static_cast<u32>(cut.size())), -1);
    EXPECT_EQ(f().delDec(&small), 0);
    // The same bytes on the same channel number pass once the limit is 3840x2160. This ties the
    // first refusal to the size and shows that a picture exactly as large as the limit is allowed.
    NuviVideoDecAdaptInfo big = Record(9, NUVI_VIDEO_CODEC_TYPE_H265_SW, 3840, 2160);
    ASSERT_EQ(f().creDec(&big), 0);
    EXPECT_EQ(f().decStream(&big, reinterpret_cast<u8 *>(&sps[0]), static_cast<u32>(sps.size())), 0);
    EXPECT_EQ(f().delDec(&big), 0);
}

TEST_F(H264SdPlugin, AStreamStartingWithAPSliceShowsNothingUntilItsIdr)
{
    NUVI_ASSERT_PEER("ffmpeg");
    NUVI_ASSERT_PEER("x264");
    TempDir dir;
    const std::string file = X264(dir, 320, 180, 14, { "--keyint", "6", "--min-keyint", "6" });
    const std::vector<std::string> reference = swtest::FrameMd5({ "-i", file });
    const std::vector<std::string> units = swtest::AccessUnits(nuvi::testing::ReadFile(file), false);
    ASSERT_EQ(units.size(), 14u);
    NuviVideoDecAdaptInfo r = Record(10, NUVI_VIDEO_CODEC_TYPE_H264_SW);
    ASSERT_EQ(f().creDec(&r), 0);
    // With a key frame interval of 6 the IDR pictures are 0, 6 and 12, so units 1 to 5 refer to a
    // picture this channel never got. Their results are left open, and there is no wait as no
    // picture is due.
    for (size_t i = 1; i < 6; i++) {
        std::string au = units[i];
        f().decStream(&r, reinterpret_cast<u8 *>(&au[0]), static_cast<u32>(au.size()));
    }
    // Units 6 to 13 give the 8 pictures checked below. A late picture from units 1 to 5 would
    // upset the count that DecodeEach() waits for.
    const std::string shown = DecodeEach(&r, units, 6);
    EXPECT_EQ(g_engine.notifies.load(), 0u) << "nothing requested before the first IDR";
    EXPECT_EQ(ShownCount(), 8u);
    EXPECT_EQ(RawMd5(dir, shown, 320, 180), std::vector<std::string>(reference.begin() + 6, reference.end()));
    EXPECT_EQ(f().delDec(&r), 0);
}

TEST_F(H264SdPlugin, ADamagedSliceRequestsAnIFrameAndHoldsPicturesBackUntilIt)
{
    NUVI_ASSERT_PEER("ffmpeg");
    NUVI_ASSERT_PEER("x264");
    TempDir dir;
    const std::string file =
        X264(dir, 320, 180, 14, { "--profile", "baseline", "--keyint", "6", "--min-keyint", "6" });
    const std::vector<std::string> reference = swtest::FrameMd5({ "-i", file });
    std::vector<std::string> units = swtest::AccessUnits(nuvi::testing::ReadFile(file), false);
    ASSERT_EQ(units.size(), 14u);
    /* The macroblock data of unit 2 is overwritten with noise (no start code can form in it). */
    std::mt19937 noise(7);
    // The first 8 bytes stay: the 4-byte start code, the unit's header byte and the three after
    // it, so it is still taken for a slice. Every noise byte has bit 4 set and is at least 0x10,
    // so the zeros a start code needs cannot occur. The generator's fixed seed makes each run the
    // same.
    for (size_t i = 8; i < units[2].size(); i++) {
        units[2][i] = static_cast<char>(0x10u | (noise() & 0xEFu));
    }
    NuviVideoDecAdaptInfo r = Record(11, NUVI_VIDEO_CODEC_TYPE_H264_SW);
    ASSERT_EQ(f().creDec(&r), 0);
    DecodeEach(&r, std::vector<std::string>(units.begin(), units.begin() + 2));
    for (size_t i = 2; i < 6; i++) {
        // Both counters are read before the unit is sent, since its callback may come before
        // decStream returns. A unit that shows no picture still ends in a request or a finish
        // report, and waiting for either keeps the units from piling up.
        const u32 notifies = g_engine.notifies.load(), finishes = g_engine.finishes.load();
        std::string au = units[i];
        f().decStream(&r, reinterpret_cast<u8 *>(&au[0]), static_cast<u32>(au.size()));
        EXPECT_TRUE(WaitEngine([&] { return g_engine.notifies > notifies || g_engine.finishes > finishes; })) << i;
    }
    EXPECT_TRUE(WaitEngine([] { return g_engine.notifies >= 1; }));
    EXPECT_EQ(ShownCount(), 2u) << "nothing shown until the IDR";
    // Units 6 to 13 bring one picture each, although from here on it is the picture of the unit
    // before. The 2 pictures already shown and these 8 make the 10 awaited next.
    DecodeEach(&r, units, 6);
    /* The SPS in front of the IDR picture counts as an I frame (frame type 3), and after the
       concealment the library hands each picture out one call late: picture 5 comes with the
       IDR's units and picture 13 stays in the library. */
    ASSERT_TRUE(WaitEngine([] { return g_engine.pictures.size() == 10; }));
    std::string all;
    for (const Picture &p : Shown()) {
        all += p.yuv;
    }
    const std::vector<std::string> shown = RawMd5(dir, all, 320, 180);
    ASSERT_EQ(shown.size(), 10u);
    EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + 2),
              std::vector<std::string>(reference.begin(), reference.begin() + 2));
    // The last 7 of the 10 are pictures 6 to 12, hence the reference range that stops before
    // picture 13.
    EXPECT_EQ(std::vector<std::string>(shown.end() - 7, shown.end()),
              std::vector<std::string>(reference.begin() + 6, reference.end() - 1));
    // The third picture shown is number 5, decoded from damaged references, so its hash differs
    // from the reference too. None of pictures 2 to 5 may appear in its intact form.
    for (size_t i = 2; i < 6; i++) {
        EXPECT_EQ(std::count(shown.begin(), shown.end(), reference[i]), 0) << "picture " << i << " was held back";
    }
    /* The stop ends the stream: picture 13 comes out before the channel goes. */
    EXPECT_EQ(f().delDec(&r), 0);
    // Picture 13 was handed out during the delete, so it is still held and has to be freed by
    // ReleaseAfterDelete().
    const std::vector<Picture> last = Shown();
    ASSERT_EQ(last.size(), 11u);
    EXPECT_EQ(RawMd5(dir, last.back().yuv, 320, 180), std::vector<std::string>(1, reference[13]));
    ReleaseAfterDelete();
}

/* The units of an access unit (each after a 4-byte start code), without its last slice. */
std::string WithoutLastSlice(const std::string &au)
{
    // Cuts at the last start code. If that is the one at the front, or there is none, nothing
    // would be left, and the empty result lets the caller notice that the unit had a single slice.
    const size_t last = au.rfind(std::string("\0\0\0\1", 4));
    return last == std::string::npos || last == 0 ? std::string() : au.substr(0, last);
}

/* ffmpeg's decode of a file, I420 frames one after another. */
std::string FfmpegFrames(const TempDir &dir, const std::string &file)
{
    const std::string out = dir.file("ffmpeg.yuv");
    EXPECT_TRUE(RunProgram({ "ffmpeg", "-v", "error", "-nostdin", "-i", file, "-f", "rawvideo", "-pix_fmt", "yuv420p",
                             "-y", out }));
    return nuvi::testing::ReadFile(out);
}

TEST_F(H264SdPlugin, TheStopEndsTheStreamAndHandsOutTheLastPicture)
{
    NUVI_ASSERT_PEER("ffmpeg");
    NUVI_ASSERT_PEER("x264");
    TempDir dir;
    const u32 w = 320, h = 180, frames = 6;
    // An I420 frame has half as many chroma bytes as luma bytes: 320 * 180 * 3 / 2 is 86400.
    const size_t frameBytes = w * h * 3 / 2;
    const std::string file = X264(dir, w, h, frames, { "--profile", "baseline", "--slices", "4" });
    const std::vector<std::string> reference = swtest::FrameMd5({ "-i", file });
    ASSERT_EQ(reference.size(), frames);
    const std::string intact = FfmpegFrames(dir, file);
    ASSERT_EQ(intact.size(), frames * frameBytes);
    const std::vector<std::string> units = swtest::AccessUnits(nuvi::testing::ReadFile(file), false);
    ASSERT_EQ(units.size(), frames);
    struct Case {
        const char *name;
        bool lastSliceLost;
    } cases[] = { { "intact stream: nothing more at the stop", false },
                  { "the last picture without its last slice", true } };
    u32 channel = 15;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        NuviVideoDecAdaptInfo r = Record(channel++, NUVI_VIDEO_CODEC_TYPE_H264_SW);
        ASSERT_EQ(f().creDec(&r), 0);
        // Sends all units but the last, which is then sent by hand because its picture may not
        // come until the stop.
        DecodeEach(&r, std::vector<std::string>(units.begin(), units.end() - 1));
        std::string au = c.lastSliceLost ? WithoutLastSlice(units.back()) : units.back();
        ASSERT_FALSE(au.empty());
        ASSERT_EQ(f().decStream(&r, reinterpret_cast<u8 *>(&au[0]), static_cast<u32>(au.size())), 0);
        // A complete picture comes out without the stop and is given back here. The incomplete one
        // is not waited for, as it is due during the delete.
        if (!c.lastSliceLost) {
            ASSERT_TRUE(WaitEngine([&] { return g_engine.pictures.size() == frames; }));
            ReleaseAll();
        }
        /* The delete returns after the channel's last picture was handed out. */
        EXPECT_EQ(f().delDec(&r), 0);
        // Needs no wait: the output is over once the delete has returned.
        const std::vector<Picture> shown = Shown();
        ASSERT_EQ(shown.size(), frames) << "every picture once";
        std::string all;
        for (const Picture &p : shown) {
            all += p.yuv;
        }
        const std::vector<std::string> md5 = RawMd5(dir, all, w, h);
        EXPECT_EQ(std::vector<std::string>(md5.begin(), md5.end() - 1),
                  std::vector<std::string>(reference.begin(), reference.end() - 1));
        if (c.lastSliceLost) {
            /* Its first macroblock row is the intact picture's; its lost part is concealed. */
            const std::string &lastPicture = shown.back().yuv;
            // The sixth picture starts at 5 * 86400 = 432000 in the intact decode. Comparing 16 *
            // 320 = 5120 bytes covers its top 16 luma rows, which belong to the first of the four
            // slices and so did arrive.
            const size_t at = (frames - 1) * frameBytes;
            EXPECT_EQ(lastPicture.substr(0, 16 * w), intact.substr(at, 16 * w));
            EXPECT_NE(md5.back(), reference.back());
        } else {
            EXPECT_EQ(md5.back(), reference.back());
        }
        EXPECT_EQ(g_engine.notifies.load(), 0u);
        // Frees the picture handed out by the stop. In the intact case all were given back before,
        // and this finds nothing to do.
        ReleaseAfterDelete();
    }
}

/* The output threads of this process's decoder channels ("SwDecodeOutputHandler", cut to 15). */
std::vector<int> OutputThreads()
{
    std::vector<int> tids;
    for (const std::string &tid : nuvi::testing::DirEntries("/proc/self/task")) {
        // The kernel ends the comm text with a newline, so it is part of the comparison.
        if (nuvi::testing::ReadFile("/proc/self/task/" + tid + "/comm") == "SwDecodeOutputH\n") {
            tids.push_back(std::stoi(tid));
        }
    }
    return tids;
}

TEST_F(H264SdPlugin, AnIdleChannelsOutputThreadSleepsUntilItsNextPicture)
{
    NUVI_ASSERT_PEER("ffmpeg");
    NUVI_ASSERT_PEER("x264");
    TempDir dir;
    const std::string file = X264(dir, 320, 180, 32, {});
    const std::vector<std::string> reference = swtest::FrameMd5({ "-i", file });
    const std::vector<std::string> units = swtest::AccessUnits(nuvi::testing::ReadFile(file), false);
    ASSERT_EQ(units.size(), 32u);
    // Threads are found by name alone, so one left by another channel could be measured in place
    // of the idle one.
    ASSERT_TRUE(OutputThreads().empty()) << "a channel of an earlier test still runs";
    NuviVideoDecAdaptInfo idle = Record(13, NUVI_VIDEO_CODEC_TYPE_H264_SW);
    ASSERT_EQ(f().creDec(&idle), 0);
    DecodeEach(&idle, std::vector<std::string>(units.begin(), units.begin() + 2));
    // Taken before the busy channel exists, so the single entry is the idle channel's thread.
    const std::vector<int> threads = OutputThreads();
    ASSERT_EQ(threads.size(), 1u);
    NuviVideoDecAdaptInfo busy = Record(14, NUVI_VIDEO_CODEC_TYPE_H264_SW);
    ASSERT_EQ(f().creDec(&busy), 0);
    DecodeEach(&busy, std::vector<std::string>(units.begin(), units.begin() + 2));  // the idle channel has settled
    // The busy channel's 30 pictures, each after the last was handed out and
    // a frame interval of its output: the idle channel has nothing ready in
    // that time, and its output thread does not wake (looking every 2 ms, it
    // woke some 250 times).
    const long before = nuvi::testing::VoluntarySwitches(threads[0]);
    DecodeEach(&busy, units, 2);
    // A thread that stays asleep adds no voluntary switches, so the difference counts how often it
    // woke and went back to sleep. One is tolerated.
    const long wakeups = nuvi::testing::VoluntarySwitches(threads[0]) - before;
    EXPECT_LE(wakeups, 1);
    // Its next picture is handed out when it is decoded.
    const std::string shown = DecodeEach(&idle, std::vector<std::string>(units.begin(), units.begin() + 3), 2);
    // Both channels write to the same list: 2 idle, 2 busy, 30 busy and 1 idle picture make 35,
    // and the last is the one compared below.
    ASSERT_EQ(ShownCount(), 35u);
    const std::vector<Picture> pictures = Shown();
    EXPECT_EQ(RawMd5(dir, pictures.back().yuv, 320, 180), std::vector<std::string>(1, reference[2]));
    EXPECT_EQ(f().delDec(&busy), 0);
    EXPECT_EQ(f().delDec(&idle), 0);
}

TEST_F(H264SdPlugin, AUnitAboveTheWorkBufferIsDroppedAndAnIFrameRequested)
{
    NuviVideoDecAdaptInfo r = Record(12, NUVI_VIDEO_CODEC_TYPE_H264_SW);
    ASSERT_EQ(f().creDec(&r), 0);
    // The unit is 1572964 bytes long, 100 above the limit. The filler has no zero bytes, so no
    // second start code splits it.
    std::string unit(1572864 + 100, '\x55');
    unit[0] = unit[1] = unit[2] = 0;
    unit[3] = 1;
    // The low five bits of 0x41 are 1, an H.264 slice of a non-IDR picture.
    unit[4] = 0x41;
    EXPECT_EQ(f().decStream(&r, reinterpret_cast<u8 *>(&unit[0]), static_cast<u32>(unit.size())), -1);
    // The request comes although this channel has decoded nothing yet, unlike the P slices before
    // a first IDR, which ask for none.
    EXPECT_TRUE(WaitEngine([] { return g_engine.notifies == 1; }));
    EXPECT_EQ(f().delDec(&r), 0);
}

}  // namespace
