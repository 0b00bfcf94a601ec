// The X11 screen capturer and the cursor capturer against an Xvfb of the
// test's own: pictures set on the root window, the pointer moved with
// xdotool, monitors split with xrandr, frames compared by value (and written
// as PNG beside the test when they are not what was drawn).
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <ostream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "nuvi_testing.h"
#include "nuvi_testing_x11.h"
#include "nuvi_video_vlink_capturer.h"
#include "nuvi_video_vlink_nodes.h"
#include "os_queue.h"
#include "vlink_snapshot_queue.h"
#include "vlink_test_support.h"

namespace {

using nuvi::testing::RunProgram;

// A tightly packed I420 copy: the whole Y plane, then U, then V, with no row padding. For 640 x
// 360, U starts at byte 230400, V at 288000, and the end is at 345600. The accessors check no
// bounds and count on even dimensions.
struct Frame {
    u32 w = 0, h = 0;
    std::vector<u8> yuv;  // contiguous I420
    u8 Y(u32 x, u32 y) const { return yuv[static_cast<size_t>(y) * w + x]; }
    // One chroma sample serves a 2 x 2 block: at 640 x 360 both (320, 180) and (321, 181) read
    // byte 230400 + 90 * 320 + 160 = 259360.
    u8 U(u32 x, u32 y) const { return yuv[static_cast<size_t>(w) * h + (y / 2) * (w / 2) + x / 2]; }
    u8 V(u32 x, u32 y) const { return yuv[static_cast<size_t>(w) * h * 5 / 4 + (y / 2) * (w / 2) + x / 2]; }
};

// Flattens the three planes into memory the test owns, so the result stays valid after the
// capturer takes its buffer back.
Frame Copy(OsvGraphicBuffer *b)
{
    Frame f;
    f.w = b->width;
    f.h = b->height;
    for (u32 plane = 0; plane < 3; ++plane) {
        const u32 rows = plane == 0 ? f.h : f.h / 2;
        const u32 cols = plane == 0 ? f.w : f.w / 2;
        for (u32 r = 0; r < rows; ++r) {
            // Rows are found by the plane's stride, but just cols bytes of each are copied;
            // padding at the end of a row would otherwise shift what follows it.
            const u8 *row = b->GetPlaneAddr(plane) + static_cast<size_t>(r) * b->GetStride(plane);
            f.yuv.insert(f.yuv.end(), row, row + cols);
        }
    }
    return f;
}

std::string ArtifactDir()
{
    // One folder per run: several runs at once write their own files.
    const std::string dir = std::string(::testing::TempDir()) + "/vlink_screen_frames/" + std::to_string(getpid());
    RunProgram({"mkdir", "-p", dir});
    return dir;
}

/* Writes the frame as name.png for a reviewer. */
void WritePng(const Frame &f, const std::string &name)
{
    const std::string base = ArtifactDir() + "/" + name;
    // The stream is a temporary, flushed and closed at the end of this statement, so ffmpeg finds
    // the complete file.
    std::ofstream(base + ".yuv", std::ios::binary).write(reinterpret_cast<const char *>(f.yuv.data()), f.yuv.size());
    RunProgram({"ffmpeg", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s",
                std::to_string(f.w) + "x" + std::to_string(f.h), "-i", base + ".yuv", base + ".png"});
    std::printf("frame written to %s.png\n", base.c_str());
}

/* Frames the capturer handed over, kept (or held: the buffer's reference
 * kept too) until the test lets them go. */
class Sink {
public:
    // The send callback of the capturers built by Make. The lock is needed because frames arrive
    // while the test thread reads the counters. In hold mode the extra reference keeps the buffer
    // from being reused by the capturer.
    int Take(OsvGraphicBuffer *b)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_holdBuffers) {
            b->IncreaseRef();
            m_held.push_back(b);
        }
        // At most eight frames are copied, to bound memory, while the count goes on. After the
        // eighth frame Last() keeps returning that one and no longer the newest.
        if (m_frames.size() < 8) {
            m_frames.push_back(Copy(b));
        }
        ++m_count;
        return 0;
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_count;
    }
    Frame Last()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Calling back() on an empty vector is undefined, so callers first wait until at least one
        // frame has been counted.
        return m_frames.back();
    }
    // Switches holding for frames still to come; buffers already held stay held until ReleaseHeld.
    void Hold(bool on)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_holdBuffers = on;
    }
    // Drops the one reference Take added per buffer and then forgets the pointers, so a second
    // call releases nothing twice. The destructor does not do this, so a test that holds buffers
    // has to call it.
    void ReleaseHeld()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        for (OsvGraphicBuffer *b : m_held) {
            b->DecreaseRef();
        }
        m_held.clear();
    }
    size_t HeldCount()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_held.size();
    }

private:
    std::mutex m_lock;
    std::vector<Frame> m_frames;  // the first few
    std::vector<OsvGraphicBuffer *> m_held;
    bool m_holdBuffers = false;
    size_t m_count = 0;
};

// Gives each test an X server of its own and points DISPLAY at it. A test paints the root window,
// builds a capturer with Make around a Sink, lets it run until enough frames are counted and then
// compares the pixels.
class ScreenCapture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_x.up()) << "Xvfb did not start";
        // Make hands the capturer no display name, so the environment has to name this server
        // before a capture starts.
        setenv("DISPLAY", m_x.display().c_str(), 1);
        VlinkTraceCapture();
    }

    /* A capturer of port at the encode size, the cursor hidden or drawn. */
    std::unique_ptr<X11ScreenCapturer> Make(u32 port, u32 w, u32 h, bool hideCursor, Sink &sink)
    {
        // Screens are numbered from 90, so port 0 is image number 90 and port 1 is 91.
        std::unique_ptr<X11ScreenCapturer> c(new X11ScreenCapturer(90 + port));
        ViDevInfo info{};
        info.imgNo = 90 + port;
        info.width = w;
        info.height = h;
        info.captureFps = info.outFps = 30;
        EXPECT_EQ(c->SetCaptureParams(info), 0);
        EXPECT_EQ(c->SetEncodeResolution(w, h), 0);
        EXPECT_EQ(c->SetCaptureScreenPort(port), 0);
        VlinkCursorParams cursor;
        cursor.hide = hideCursor ? 1 : 0;
        cursor.frameRate = 20;
        cursor.send = [](const void *, u32, u32) { return 0; };
        EXPECT_EQ(c->SetCaptureCursorParams(cursor), 0);
        // The callback keeps a reference to the sink, so the sink must outlive the capturer. Tests
        // declare the sink first; locals are destroyed in reverse order, which takes the capturer
        // down before it.
        EXPECT_EQ(c->SetSendFrameCallback([&sink](OsvGraphicBuffer *b) { return sink.Take(b); }), 0);
        return c;
    }

    /* Starts, waits for n frames after those taken before, stops. */
    bool CaptureFrames(X11ScreenCapturer &c, Sink &sink, size_t n)
    {
        if (c.StartCapture() != 0) {
            return false;
        }
        // n is compared with the sink's total count, so callers pass a fresh sink. The capture is
        // stopped whether or not the wait succeeded, before the result is returned.
        const bool got = WaitUntil([&] { return sink.Count() >= n; });
        c.StopCapture();
        return got;
    }

    void Xset(const std::vector<std::string> &args)
    {
        std::vector<std::string> argv = args;
        // Running the program through env sets DISPLAY for the child: {"xsetroot", "-solid", ...}
        // becomes {"env", "DISPLAY=...", "xsetroot", "-solid", ...}.
        argv.insert(argv.begin(), {"env", "DISPLAY=" + m_x.display()});
        // A fatal assertion in a helper leaves just the helper; the calling test is marked failed
        // but runs on.
        ASSERT_TRUE(RunProgram(argv)) << args[0];
    }

    /* Puts a 32-bit picture (B, G, R, A rows) on the root as its background. */
    void SetRootPicture(const std::vector<u8> &bgra, u32 w, u32 h, const std::string &display = "")
    {
        // An empty display name means the fixture's server; a test with a second server passes
        // that one's name.
        Display *d = XOpenDisplay((display.empty() ? m_x.display() : display).c_str());
        ASSERT_NE(d, nullptr);
        const int s = DefaultScreen(d);
        Window root = RootWindow(d, s);
        Pixmap pm = XCreatePixmap(d, root, w, h, DefaultDepth(d, s));
        // XCreateImage wants a writable char pointer, hence the copy. It must live until XPutImage
        // has sent the pixels.
        std::vector<char> copy(bgra.begin(), bgra.end());
        // With 32-bit padding and a row length of 0, Xlib works out the bytes per row itself, w *
        // 4 for 32-bit pixels.
        XImage *img = XCreateImage(d, DefaultVisual(d, s), DefaultDepth(d, s), ZPixmap, 0, copy.data(), w, h, 32, 0);
        ASSERT_NE(img, nullptr);
        GC gc = XCreateGC(d, pm, 0, nullptr);
        XPutImage(d, pm, gc, img, 0, 0, 0, 0, w, h);
        // Setting the background changes nothing on screen by itself; XClearWindow repaints the
        // root with it.
        XSetWindowBackgroundPixmap(d, root, pm);
        XClearWindow(d, root);
        XSetCloseDownMode(d, RetainPermanent);  // the background outlives this connection
        // XDestroyImage frees the image's data pointer, but these bytes belong to the vector.
        // Clearing the pointer first prevents a double free.
        img->data = nullptr;
        XDestroyImage(img);
        XFreeGC(d, gc);
        XSync(d, False);
        XCloseDisplay(d);
    }

    // Constructed before SetUp and destroyed after the test body, so the server outlives the
    // capturers and connections local to a test. The 1920 x 1080 root is the base of the
    // coordinates worked out in these tests.
    nuvi::testing::Xvfb m_x{"1920x1080"};
};

// Compares each pixel with one colour and keeps the largest deviation of the three planes. Up to 2
// is allowed for rounding in the conversion; beyond that the frame is written out as a picture.
void ExpectFlat(const Frame &f, int y, int u, int v, const std::string &name)
{
    int worst = 0;
    for (u32 r = 0; r < f.h; ++r) {
        for (u32 c = 0; c < f.w; ++c) {
            worst = std::max({worst, std::abs(f.Y(c, r) - y), std::abs(f.U(c, r) - u), std::abs(f.V(c, r) - v)});
        }
    }
    EXPECT_LE(worst, 2) << name;
    if (worst > 2) {
        WritePng(f, name);
    }
}

}  // namespace

TEST_F(ScreenCapture, RedRootGivesTheEncodersRedAtEachSize)
{
    Xset({"xsetroot", "-solid", "#ff0000"});
    struct Case {
        u32 w, h;
    };
    // 1920 x 1080 equals the root and needs no scaling; the other two sizes go through the scaler,
    // which must leave a flat colour unchanged.
    for (const Case &c : {Case{1280, 720}, Case{1920, 1080}, Case{640, 360}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        Sink sink;
        auto cap = Make(0, c.w, c.h, true, sink);
        ASSERT_TRUE(CaptureFrames(*cap, sink, 2));
        const Frame f = sink.Last();
        ASSERT_EQ(f.w, c.w);
        ASSERT_EQ(f.h, c.h);
        // Full red in limited-range BT.601 is about Y 81.5, U 90, V 240, which these values match
        // within the tolerance of 2.
        ExpectFlat(f, 82, 90, 239, "red_" + std::to_string(c.w));
    }
}

TEST_F(ScreenCapture, BackgroundPictureMatchesFfmpegsConversion)
{
    const u32 w = 1920, h = 1080;
    std::vector<u8> bgra(static_cast<size_t>(w) * h * 4);
    for (u32 y = 0; y < h; ++y) {
        for (u32 x = 0; x < w; ++x) {
            u8 *p = &bgra[(static_cast<size_t>(y) * w + x) * 4];
            // Blue rises from left to right and green from top to bottom, with red switching
            // between 230 and 30 in 64-pixel squares. That gives both smooth ramps and hard chroma
            // edges: column 960 has blue 960 * 255 / 1920 = 127.
            p[0] = static_cast<u8>(x * 255 / w);
            p[1] = static_cast<u8>(y * 255 / h);
            p[2] = static_cast<u8>(((x / 64) + (y / 64)) % 2 ? 230 : 30);
            p[3] = 0;
        }
    }
    SetRootPicture(bgra, w, h);
    const std::string dir = ArtifactDir();
    const std::string raw = dir + "/background.bgra";
    const std::string ref = dir + "/background_ffmpeg.yuv";
    std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char *>(bgra.data()), bgra.size());
    ASSERT_TRUE(RunProgram({"ffmpeg", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt", "bgr0", "-s", "1920x1080",
                            "-i", raw, "-pix_fmt", "yuv420p", "-f", "rawvideo", ref}));
    std::ifstream in(ref, std::ios::binary);
    const std::vector<u8> want((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 3110400 bytes. Besides proving that ffmpeg wrote a whole frame, this keeps the loop and the
    // division by want.size() below from working on an empty reference.
    ASSERT_EQ(want.size(), static_cast<size_t>(w) * h * 3 / 2);

    Sink sink;
    // The encode size equals the root's, so no scaling takes part and the difference measured is
    // that of the colour conversion.
    auto cap = Make(0, w, h, true, sink);
    ASSERT_TRUE(CaptureFrames(*cap, sink, 2));
    const Frame f = sink.Last();
    double se = 0;
    for (size_t i = 0; i < want.size(); ++i) {
        const double d = static_cast<double>(f.yuv[i]) - want[i];
        se += d * d;
    }
    // Identical frames would divide by zero, so they are given 99 dB. The limit of 40 dB
    // corresponds to a mean squared error of 65025 / 10000 = 6.5, or about 2.5 levels per sample.
    const double psnr = se == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / (se / want.size()));
    EXPECT_GE(psnr, 40.0);
    if (psnr < 40.0) {
        WritePng(f, "background");
    }
}

TEST_F(ScreenCapture, CursorIsDrawnInUnlessHidden)
{
    Xset({"xsetroot", "-solid", "#ff0000"});
    // Scaled from 1920 x 1080 to 1280 x 720, the pointer at (480, 270) lands at (480 * 2 / 3, 270
    // * 2 / 3) = (320, 180), the centre of the 20 x 20 box examined below.
    Xset({"xdotool", "mousemove", "480", "270"});
    for (bool hidden : {false, true}) {
        SCOPED_TRACE(hidden ? "hidden" : "drawn");
        Sink sink;
        auto cap = Make(0, 1280, 720, hidden, sink);
        ASSERT_TRUE(CaptureFrames(*cap, sink, 2));
        const Frame f = sink.Last();
        int differing = 0;
        for (u32 y = 170; y < 190; ++y) {
            for (u32 x = 310; x < 330; ++x) {
                // Counts luma samples that are off the red background by more than the conversion
                // tolerance; those can come from the cursor alone.
                differing += std::abs(f.Y(x, y) - 82) > 2 ? 1 : 0;
            }
        }
        if (hidden) {
            EXPECT_EQ(differing, 0);
        } else {
            EXPECT_GT(differing, 0) << "no cursor around (320, 180)";
        }
        // True exactly when the expectation above failed: hidden with differing pixels, or drawn
        // without any.
        if (hidden == (differing != 0)) {
            WritePng(f, hidden ? "cursor_hidden" : "cursor_drawn");
        }
    }
}

TEST_F(ScreenCapture, SecondMonitorIsCapturedAtItsSize)
{
    // Left half red, right half blue.
    std::vector<u8> bgra(1920 * 1080 * 4);
    for (size_t i = 0; i < 1920 * 1080; ++i) {
        // i runs over the whole picture row by row, so i % 1920 is the column. Green and the
        // fourth byte keep the zeros of the vector.
        const bool right = (i % 1920) >= 960;
        bgra[i * 4 + 0] = right ? 255 : 0;
        bgra[i * 4 + 2] = right ? 0 : 255;
    }
    SetRootPicture(bgra, 1920, 1080);
    {
        // With the one monitor there is no second one.
        Sink sink;
        // Port 1 asks for the second monitor. Before the split the start has to fail with a trace
        // and deliver no frame.
        auto cap = Make(1, 960, 1080, true, sink);
        EXPECT_NE(cap->StartCapture(), 0);
        EXPECT_TRUE(VlinkTraced("not find the screen[1]!"));
        EXPECT_EQ(sink.Count(), 0u);
    }
    ASSERT_TRUE(m_x.SetMonitor("left", "960/254x1080/286+0+0", "screen"));
    // The geometry reads width/mm x height/mm + left + top. The right monitor begins at column
    // 960, where the picture turns blue, so a capture with a wrong offset would show red.
    ASSERT_TRUE(m_x.SetMonitor("right", "960/254x1080/286+960+0", "none"));
    Sink sink;
    auto cap = Make(1, 960, 1080, true, sink);
    ASSERT_TRUE(CaptureFrames(*cap, sink, 2));
    const Frame f = sink.Last();
    ASSERT_EQ(f.w, 960u);
    ASSERT_EQ(f.h, 1080u);
    ExpectFlat(f, 41, 240, 110, "right_monitor");  // blue
}

TEST_F(ScreenCapture, HeldBuffersStopThePictureUntilReleased)
{
    Xset({"xsetroot", "-solid", "#ff0000"});
    Sink sink;
    // Set before the start so that the first frame is held too.
    sink.Hold(true);
    auto cap = Make(0, 640, 360, true, sink);
    ASSERT_EQ(cap->StartCapture(), 0);
    ASSERT_TRUE(WaitUntil([&] { return VlinkTraced("no available buffer!"); }));
    // The capturer hands over five buffers; with all of them referenced here, the next frame finds
    // none free and is traced and dropped, not delivered.
    EXPECT_EQ(sink.Count(), 5u);
    EXPECT_EQ(sink.HeldCount(), 5u);
    // Holding is turned off before the release. In the other order, a buffer just freed could come
    // back and be held again.
    sink.Hold(false);
    sink.ReleaseHeld();
    // Five frames were counted before the stall, so eight means three more after it.
    EXPECT_TRUE(WaitUntil([&] { return sink.Count() >= 8; })) << "capture resumes after release";
    cap->StopCapture();
}

TEST_F(ScreenCapture, ARescaleKeepsFramesInFlightValid)
{
    Xset({"xsetroot", "-solid", "#ff0000"});
    Sink sink;
    sink.Hold(true);
    auto cap = Make(0, 640, 360, true, sink);
    ASSERT_EQ(cap->StartCapture(), 0);
    // Two frames of the old size are now referenced by the sink; the resize below happens while
    // they are still in use.
    ASSERT_TRUE(WaitUntil([&] { return sink.Count() >= 2; }));
    sink.Hold(false);
    ASSERT_EQ(cap->SetEncodeResolution(320, 180), 0);
    const size_t before = sink.Count();
    // Waits for two frames past the resize, since the first could still be one of the old size
    // that was already on its way.
    ASSERT_TRUE(WaitUntil([&] { return sink.Count() >= before + 2; }));
    EXPECT_EQ(sink.Last().w, 320u);
    sink.ReleaseHeld();  // old buffers, retired but alive: no use after free
    cap->StopCapture();
}

TEST_F(ScreenCapture, IndependentCursorSendsRecordsOfItsOwn)
{
    Xset({"xsetroot", "-solid", "#ff0000"});
    Xset({"xdotool", "mousemove", "480", "270"});
    Display *d = XOpenDisplay(m_x.display().c_str());
    ASSERT_NE(d, nullptr);
    // Runs without a screen capturer: the test supplies the display connection and the screen's
    // geometry. The connection must stay open until StopCapture has returned.
    CursorCapturer cursor;
    VlinkCursorParams p;
    p.independent = 1;
    p.frameRate = 61;
    p.shapeId = 7;
    p.context = 42;
    std::mutex lock;
    std::vector<VlinkCursorRecord> records;
    p.send = [&](const void *data, u32 len, u32 ctx) {
        // A record of the wrong size or with another context is refused and not stored, so the
        // wait for 44 records would time out.
        if (len != sizeof(VlinkCursorRecord) || ctx != 42) {
            return 1;
        }
        VlinkCursorRecord r;
        std::memcpy(&r, data, sizeof(r));
        std::lock_guard<std::mutex> hold(lock);
        records.push_back(r);
        return 0;
    };
    // A rate of 61 is refused with 1 and a trace; the same parameters with a rate of 20 are then
    // accepted.
    EXPECT_EQ(cursor.SetCaptureParams(p), 1);
    EXPECT_TRUE(VlinkTraced("Invalid framerate [61]"));
    p.frameRate = 20;
    ASSERT_EQ(cursor.SetCaptureParams(p), 0);
    // The display, the root window, the monitor's width and height, and its position on the root.
    cursor.SetX11ScreenInfo({d, DefaultRootWindow(d), 1920, 1080, 0, 0});
    ASSERT_EQ(cursor.SetEncodeResolution(1280, 720), 0);
    ASSERT_EQ(cursor.StartCapture(), 0);
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard<std::mutex> hold(lock);
        return records.size() >= 44;
    }));
    // The thread has to be stopped first, because the loop below reads records without taking the
    // lock.
    cursor.StopCapture();
    for (size_t i = 0; i < 44; ++i) {
        const VlinkCursorRecord &r = records[i];
        // At 20 records a second the first two seconds are 40 records with id 0; from the 41st on
        // the configured shape id 7 is sent.
        EXPECT_EQ(r.cursorId, i < 40 ? 0u : 7u) << i;
        // 480 * 1280 / 1920 = 320, and likewise 270 * 720 / 1080 = 180: positions are in the
        // encoded picture's pixels, not the root's.
        EXPECT_EQ(r.x, 320) << i;
        EXPECT_EQ(r.y, 180) << i;
        EXPECT_EQ(r.w3, 128);
    }
    XCloseDisplay(d);
}

namespace {

/* The records a cursor capturer sent, in order. */
class CursorRecords {
public:
    CursorRecords() = default;
    // The callback made by Params holds a pointer to this object, so a copy would leave records
    // going to the first one. For the same reason the object must outlive the capturer that uses
    // it.
    CursorRecords(const CursorRecords &) = delete;
    CursorRecords &operator=(const CursorRecords &) = delete;

    /* Parameters of an independent cursor at rate that send here. */
    VlinkCursorParams Params(u32 rate, u32 shape)
    {
        VlinkCursorParams p;
        p.independent = 1;
        p.frameRate = rate;
        p.shapeId = shape;
        p.send = [this](const void *data, u32 len, u32) {
            // Refusing records of another size keeps the memcpy below within the data it was
            // given.
            if (len != sizeof(VlinkCursorRecord)) {
                return 1;
            }
            VlinkCursorRecord r;
            std::memcpy(&r, data, sizeof(r));
            std::lock_guard<std::mutex> hold(m_lock);
            m_records.push_back(r);
            return 0;
        };
        return p;
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_records.size();
    }
    // Returns a copy made under the lock, because the vector may reallocate while the cursor
    // thread appends. An index out of range throws.
    VlinkCursorRecord At(size_t i)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_records.at(i);
    }
    bool WaitFor(size_t n)
    {
        // Count takes the lock by itself for each check, so the cursor thread can append between
        // two checks.
        return WaitUntil([&] { return Count() >= n; });
    }

private:
    std::mutex m_lock;
    std::vector<VlinkCursorRecord> m_records;
};

/* A cursor with no visible pixel, defined on the root of a connection of
 * the test's own; the server then shows it over the bare desktop. */
void DefineBlankCursor(Display *d)
{
    static const char zero[1] = {0};
    const Window root = DefaultRootWindow(d);
    // One bitmap serves as both shape and mask. Its single bit is 0, and a mask bit of 0 leaves
    // the pixel undrawn, so the cursor exists but shows nothing.
    Pixmap bits = XCreateBitmapFromData(d, root, zero, 1, 1);
    XColor black{};
    Cursor blank = XCreatePixmapCursor(d, bits, bits, &black, &black, 0, 0);
    XDefineCursor(d, root, blank);
    // Frees the client's handle; the server keeps the cursor as long as the window uses it.
    XFreeCursor(d, blank);
    XFreePixmap(d, bits);
    // Waits until the server has processed the change, so a sample taken after this function
    // returns sees the new cursor.
    XSync(d, False);
}

}  // namespace

TEST_F(ScreenCapture, TheCursorThreadWakesOncePerRecordAndSeesEachShapeChange)
{
    Xset({"xdotool", "mousemove", "480", "270"});
    Display *d = XOpenDisplay(m_x.display().c_str());
    // The cursor thread uses d while it runs, so the test changes the cursor over a second
    // connection and does not share d with that thread.
    Display *other = XOpenDisplay(m_x.display().c_str());
    ASSERT_NE(d, nullptr);
    ASSERT_NE(other, nullptr);
    CursorRecords records;
    CursorCapturer cursor;
    ASSERT_EQ(cursor.SetCaptureParams(records.Params(20, 7)), 0);
    cursor.SetX11ScreenInfo({d, DefaultRootWindow(d), 1920, 1080, 0, 0});
    ASSERT_EQ(cursor.SetEncodeResolution(1920, 1080), 0);
    ASSERT_EQ(cursor.StartCapture(), 0);
    // The first record proves that the thread is running before it is looked up by name.
    ASSERT_TRUE(records.WaitFor(1));
    const int tid = nuvi::testing::ThreadNamed("CursorCapture");
    ASSERT_NE(tid, -1);
    // Over the two seconds of the start countdown (40 records at 20 a second)
    // the thread waits once per record for its deadline and once for each
    // answer of the server; sleeping in steps woke it some 20 times a record.
    const long before = nuvi::testing::VoluntarySwitches(tid);
    ASSERT_TRUE(records.WaitFor(41));
    const long wakeups = nuvi::testing::VoluntarySwitches(tid) - before;
    // Four wake-ups a record allow 160 in all, twice the two described above; some 20 a record
    // would come to about 800.
    EXPECT_LE(wakeups, 40 * 4) << "wake-ups over 40 records";
    // Index 40 is the 41st record, the first one after the countdown.
    EXPECT_EQ(records.At(40).cursorId, 7u);

    // A change of the shown cursor is seen by the first record sampled after it.
    struct Step {
        bool blank;
        u32 id;
    };
    // Goes to blank, back to the default cursor and to blank again, so a change is checked in both
    // directions. A blank cursor is reported as id 0, a visible one as the configured 7.
    for (const Step &step : {Step{true, 0}, Step{false, 7}, Step{true, 0}}) {
        if (step.blank) {
            DefineBlankCursor(other);
        } else {
            XUndefineCursor(other, DefaultRootWindow(other));
            XSync(other, False);
        }
        const size_t n = records.Count();
        ASSERT_TRUE(records.WaitFor(n + 2));
        // Record n may have been sampled before the change and stored after the count was read.
        // Record n + 1 is a full period later and has to show the new shape.
        EXPECT_EQ(records.At(n + 1).cursorId, step.id) << (step.blank ? "blank" : "shown");
        EXPECT_EQ(records.At(n + 1).x, 480);
    }
    // Stopped, it leaves the display (the screen capturer's, which lives on)
    // without notifies queued or still coming.
    cursor.StopCapture();
    // Changes the cursor once more after the stop. Had the capturer stayed subscribed to cursor
    // changes, the server would now send d an event.
    XUndefineCursor(other, DefaultRootWindow(other));
    XSync(other, False);
    // The round trip brings in events the server has already sent, and False keeps them in the
    // queue, so XPending would count them.
    XSync(d, False);
    EXPECT_EQ(XPending(d), 0);
    XCloseDisplay(other);
    XCloseDisplay(d);
}

TEST_F(ScreenCapture, StoppingTheCursorTakesNoFurtherSample)
{
    Display *d = XOpenDisplay(m_x.display().c_str());
    ASSERT_NE(d, nullptr);
    CursorRecords records;
    CursorCapturer cursor;
    // One record a second leaves a long gap after the second record, in which the stop has to
    // interrupt the wait.
    ASSERT_EQ(cursor.SetCaptureParams(records.Params(1, 3)), 0);
    cursor.SetX11ScreenInfo({d, DefaultRootWindow(d), 1920, 1080, 0, 0});
    ASSERT_EQ(cursor.StartCapture(), 0);
    // The first two deadlines have passed at the start; the next is a second later.
    ASSERT_TRUE(records.WaitFor(2));
    EXPECT_EQ(cursor.StopCapture(), 0);
    EXPECT_EQ(records.Count(), 2u) << "a record sampled after the stop";
    // StopCapture returns after its thread has ended, not just after asking it to end.
    EXPECT_EQ(nuvi::testing::ThreadNamed("CursorCapture"), -1);
    XCloseDisplay(d);
}

TEST(CursorPosition, ScalesIntoThePictureOfItsMonitor)
{
    // No monitors are set up on this server: each case hands the monitor's position to the
    // capturer directly, so just the arithmetic is tested.
    nuvi::testing::Xvfb x("3840x1080");
    ASSERT_TRUE(x.up());
    Display *d = XOpenDisplay(x.display().c_str());
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(RunProgram({"env", "DISPLAY=" + x.display(), "xdotool", "mousemove", "2880", "540"}));
    struct Case {
        i32 monitorX;
        u32 encW, encH;
        i16 x, y;
        u32 id;  // out of the monitor: no cursor
    };
    // The pointer is at (2880, 540). With the monitor at 1920 that is 960 inside it, and 960 *
    // 1280 / 1920 = 640. With the monitor at 3000 it is -120, which scales to -80: the position is
    // still reported, but with id 0.
    const Case cases[] = {{1920, 1280, 720, 640, 360, 5}, {1920, 1920, 1080, 960, 540, 5}, {3000, 1280, 720, -80, 360, 0}};
    for (const Case &c : cases) {
        CursorCapturer cursor;
        VlinkCursorParams p;
        p.frameRate = 1;  // not started: one sample taken by hand
        p.shapeId = 5;
        VlinkCursorRecord got{};
        // No lock is needed, since the sample is taken on this thread inside IndepedentCapture.
        p.send = [&got](const void *data, u32, u32) {
            std::memcpy(&got, data, sizeof(got));
            return 0;
        };
        ASSERT_EQ(cursor.SetCaptureParams(p), 0);
        cursor.SetX11ScreenInfo({d, DefaultRootWindow(d), 1920, 1080, c.monitorX, 0});
        cursor.SetEncodeResolution(c.encW, c.encH);
        cursor.SetEncodeResolution(4096, 2160);  // refused, the size stays
        ASSERT_EQ(cursor.IndepedentCapture(), 0);
        EXPECT_EQ(got.x, c.x) << c.monitorX;
        EXPECT_EQ(got.y, c.y) << c.monitorX;
        // The first sample taken by hand already carries the shape id; no countdown precedes it as
        // it does after StartCapture.
        EXPECT_EQ(got.cursorId, c.id) << c.monitorX;
    }
    CursorCapturer released;
    VlinkCursorParams p;
    p.frameRate = 1;
    p.send = [](const void *, u32, u32) { return 0; };
    ASSERT_EQ(released.SetCaptureParams(p), 0);
    // SetX11ScreenInfo was not called on this capturer, so it has no display to sample and returns
    // 1.
    EXPECT_EQ(released.IndepedentCapture(), 1) << "no display";
    XCloseDisplay(d);
}

namespace {

/* Modes of the System V segments this process made (/proc/sysvipc/shm). */
std::vector<unsigned> OwnSegmentModes()
{
    // If the file cannot be opened the list is empty, the same as having no segments. The test
    // that expects exactly one segment shows that reading it works.
    std::ifstream in("/proc/sysvipc/shm");
    std::string line;
    std::getline(in, line);  // the column names
    std::vector<unsigned> modes;
    while (std::getline(in, line)) {
        long key, id, cpid;
        unsigned mode;
        unsigned long size;
        // The permissions column is octal, hence %o, and the fifth column is the creator's process
        // id. Filtering by it keeps segments of other processes, such as parallel runs, out of the
        // result.
        if (std::sscanf(line.c_str(), "%ld %ld %o %lu %ld", &key, &id, &mode, &size, &cpid) == 5 &&
            cpid == static_cast<long>(getpid())) {
            modes.push_back(mode);
        }
    }
    return modes;
}

}  // namespace

TEST_F(ScreenCapture, TheSegmentIsOwnerOnlyAndGoesWithItsUsers)
{
    Sink sink;
    auto cap = Make(0, 640, 360, true, sink);
    ASSERT_EQ(cap->StartCapture(), 0);
    ASSERT_TRUE(WaitUntil([&] { return sink.Count() >= 1; }));
    const std::vector<unsigned> modes = OwnSegmentModes();
    ASSERT_EQ(modes.size(), 1u);
    EXPECT_EQ(modes[0] & 0777u, 0600u);
    // On Linux this bit marks a segment that is removed once the last user detaches. With it set
    // during use, the segment goes away even if the process dies without cleaning up.
    EXPECT_NE(modes[0] & 01000u, 0u) << "marked for removal while in use";
    cap->StopCapture();
    // The capturer object still exists here, so it is StopCapture and not the destructor that
    // releases the segment.
    EXPECT_TRUE(OwnSegmentModes().empty());
}

TEST(ScreenCaptureDepth, PicturesOtherThan32BitsAreRefused)
{
    // A server of depth 16, so its images do not have the 32 bits per pixel the capturer needs.
    nuvi::testing::Xvfb x("1280x720", 16);
    ASSERT_TRUE(x.up());
    setenv("DISPLAY", x.display().c_str(), 1);
    VlinkTraceCapture();
    X11ScreenCapturer cap(90);
    ViDevInfo info{};
    info.width = 1280;
    info.height = 720;
    info.outFps = 20;
    ASSERT_EQ(cap.SetCaptureParams(info), 0);
    cap.SetEncodeResolution(1280, 720);
    int frames = 0;
    // The comma expression counts the frame and then returns 0.
    cap.SetSendFrameCallback([&frames](OsvGraphicBuffer *) { return ++frames, 0; });
    EXPECT_EQ(cap.Init(), 1);
    EXPECT_TRUE(VlinkTraced("The image format is incorrect!"));
    EXPECT_EQ(cap.StartCapture(), 1) << "the start reports the failed init";
    EXPECT_EQ(frames, 0);
    EXPECT_TRUE(OwnSegmentModes().empty());
}

namespace {

/* B, G, R of a pixel of a snapshot record's picture. */
struct Bgr {
    // Components are held as int so that differences can go negative in Near.
    int b, g, r;
    bool operator==(const Bgr &o) const { return b == o.b && g == o.g && r == o.r; }
};
// Lets the test framework print both colours when a comparison fails.
std::ostream &operator<<(std::ostream &o, const Bgr &p) { return o << "bgr(" << p.b << "," << p.g << "," << p.r << ")"; }
/* Within the rounding of libyuv's box filter at a fractional ratio. */
bool Near(const Bgr &a, const Bgr &b)
{
    return std::abs(a.b - b.b) <= 3 && std::abs(a.g - b.g) <= 3 && std::abs(a.r - b.r) <= 3;
}
// Reads one pixel of a record whose rows follow the header without padding: in a picture 480 wide,
// pixel (3, 1) lies (480 + 3) * 4 = 1932 bytes after it. There is no bounds check, so callers
// verify the record's size first.
Bgr PixelAt(const std::vector<u8> &record, u32 w, u32 x, u32 y)
{
    const u8 *p = record.data() + sizeof(VlinkSnapshotHeader) + (static_cast<size_t>(y) * w + x) * 4;
    return {p[0], p[1], p[2]};
}

/* Left columns red, the rest blue, over the whole 1920 x 1080 root. */
std::vector<u8> TwoColours(u32 leftColumns)
{
    // The zero fill provides green and the fourth byte; the loop writes just blue and red.
    std::vector<u8> bgra(1920 * 1080 * 4, 0);
    for (size_t i = 0; i < 1920 * 1080; ++i) {
        const bool left = (i % 1920) < leftColumns;
        bgra[i * 4 + 0] = left ? 0 : 255;
        bgra[i * 4 + 2] = left ? 255 : 0;
    }
    return bgra;
}

const Bgr kRed{0, 0, 255};
const Bgr kBlue{255, 0, 0};
const Bgr kBlack{0, 0, 0};

}  // namespace

TEST_F(ScreenCapture, SnapshotRecordsThePictureBehindItsHeader)
{
    SetRootPicture(TwoColours(960), 1920, 1080);
    struct Case {
        u32 w, h;          // asked for
        // A zero in either dimension selects the monitor's full size, so 640 x 0 gives 1920 x
        // 1080. A landscape monitor fills a 200 x 300 picture completely, without bands.
        u32 gotW, gotH;    // recorded
    } cases[] = {{0, 0, 1920, 1080}, {480, 270, 480, 270}, {640, 0, 1920, 1080}, {200, 300, 200, 300}};
    // The pool has a single buffer, so the one filled with a pattern below is the one the snapshot
    // will write into.
    SnapshotQueue queue(13, 1);
    ASSERT_TRUE(queue.ok());
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        // Bytes 12 to 19 stay as the buffer came.
        OsShmBuffer *b = OsShmAdvancedMemAllocBuffer(queue.id(), 0);
        ASSERT_NE(b, nullptr);
        // Marks the first 20 bytes. Length, width and height overwrite bytes 0 to 11, and the
        // pattern left in the two keep words shows that the writer does not touch them.
        std::memset(b->pData, 0x5a, 20);
        // The buffer must go back to the pool, or the snapshot would find none free.
        ASSERT_EQ(0, OsShmAdvancedMemFreeBuffer(b));

        X11ScreenCapturer cap(90);
        TagNuviVideoSnapshotStorage req = Request(c.w, c.h, queue.id());
        // How long a snapshot without a running capture takes is given, not
        // checked: it waits for the server's answers only (bench/screen_capture_bench).
        const auto t0 = std::chrono::steady_clock::now();
        ASSERT_EQ(cap.CapturePictureImp(req), 0);
        RecordProperty("snapshot_ms_" + std::to_string(c.w) + "x" + std::to_string(c.h),
                       std::to_string(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                                          .count()));
        // The request is also an output: the size actually recorded is written back into it.
        EXPECT_EQ(req.width, c.gotW);
        EXPECT_EQ(req.height, c.gotH);
        const std::vector<u8> rec = queue.Take();
        const u32 length = c.gotW * c.gotH * 4;
        // For 480 x 270 this is 518400 bytes of pixels plus a header of 48, 518448 in total.
        ASSERT_EQ(rec.size(), length + 48u);
        VlinkSnapshotHeader head;
        std::memcpy(&head, rec.data(), sizeof(head));
        EXPECT_EQ(head.length, length);
        EXPECT_EQ(head.width, c.gotW);
        EXPECT_EQ(head.height, c.gotH);
        EXPECT_EQ(head.keep[0], 0x5a5a5a5au);
        EXPECT_EQ(head.keep[1], 0x5a5a5a5au);
        EXPECT_EQ(head.format, 3u);
        EXPECT_EQ(head.one, 1u);
        EXPECT_EQ(head.flag, 1u);
        EXPECT_EQ(head.lengthAgain, length);
        EXPECT_EQ(head.address, 0u) << "no address of the writer's process";
        // Away from the seam the box filter keeps the colours exactly.
        for (u32 y : {0u, c.gotH / 2, c.gotH - 1}) {
            EXPECT_PRED2(Near, PixelAt(rec, c.gotW, 0, y), kRed) << y;
            // Three columns from the middle is clear of the seam even when scaled down most: at
            // width 200 one column covers 9.6 of the root's, so column 97 spans about 931 to 941,
            // short of the edge at 960.
            EXPECT_PRED2(Near, PixelAt(rec, c.gotW, c.gotW / 2 - 3, y), kRed) << y;
            EXPECT_PRED2(Near, PixelAt(rec, c.gotW, c.gotW / 2 + 3, y), kBlue) << y;
            EXPECT_PRED2(Near, PixelAt(rec, c.gotW, c.gotW - 1, y), kBlue) << y;
        }
    }
}

TEST_F(ScreenCapture, PortraitMonitorIsBandedInsideThePicture)
{
    struct Case {
        const char *geometry;
        u32 mw;         // the monitor's width; its left part is red
        u32 w, h;       // asked for
        // The monitor's shape is kept at full height and centred: 360 * 540 / 1080 = 180 wide,
        // leaving (640 - 180) / 2 = 230 on each side. In the second case 800 * 900 / 1000 = 720
        // exceeds 400, so the band becomes 400 and the offset 0.
        u32 band, off;  // where the picture lands
    } cases[] = {
        {"540/143x1080/286+0+0", 540, 640, 360, 180, 230},
        // A band wider than the picture is clamped to it.
        {"900/238x1000/265+0+0", 900, 400, 800, 400, 0},
    };
    SnapshotQueue queue(12, 1);
    ASSERT_TRUE(queue.ok());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.geometry);
        nuvi::testing::Xvfb x("1920x1080");  // one monitor each
        ASSERT_TRUE(x.up());
        setenv("DISPLAY", x.display().c_str(), 1);
        // Red ends exactly at the monitor's right edge and blue lies beyond it, so pixels taken
        // from outside the monitor would show.
        SetRootPicture(TwoColours(c.mw), 1920, 1080, x.display());
        ASSERT_TRUE(x.SetMonitor("tall", c.geometry, "screen"));
        X11ScreenCapturer cap(90);
        TagNuviVideoSnapshotStorage req = Request(c.w, c.h, queue.id());
        ASSERT_EQ(cap.CapturePictureImp(req), 0);
        const std::vector<u8> rec = queue.Take();
        ASSERT_EQ(rec.size(), c.w * c.h * 4 + 48u);
        for (u32 y : {0u, c.h / 2, c.h - 1}) {
            // Without bands there is nothing to check, and off - 1 would wrap around as an
            // unsigned value. In the first case columns 229 and 410 must be exactly black, while
            // 230 and 409 are red.
            if (c.off > 0) {
                EXPECT_EQ(PixelAt(rec, c.w, c.off - 1, y), kBlack) << y;
                EXPECT_EQ(PixelAt(rec, c.w, c.off + c.band, y), kBlack) << y;
            }
            EXPECT_PRED2(Near, PixelAt(rec, c.w, c.off, y), kRed) << y;
            EXPECT_PRED2(Near, PixelAt(rec, c.w, c.off + c.band - 1, y), kRed) << y;
        }
    }
}

TEST_F(ScreenCapture, SnapshotThatCannotBeQueuedFailsAndKeepsThePool)
{
    Xset({"xsetroot", "-solid", "#ff0000"});
    {
        // 480 x 270 does not fit a 1024-byte buffer: refused, the buffer back in the pool.
        SnapshotQueue queue(0, 1);
        ASSERT_TRUE(queue.ok());
        OsShmBuffer *probe = OsShmAdvancedMemAllocBuffer(queue.id(), 0);
        ASSERT_NE(probe, nullptr);
        // The usable size is read from a real buffer because the trace checked below quotes it.
        const u32 room = probe->dataLen;
        ASSERT_EQ(0, OsShmAdvancedMemFreeBuffer(probe));
        X11ScreenCapturer cap(90);
        TagNuviVideoSnapshotStorage req = Request(480, 270, queue.id());
        EXPECT_EQ(cap.CapturePictureImp(req), 1);
        EXPECT_TRUE(VlinkTraced("memcpy failed, buffLen[" + std::to_string(room) + "], memLen[518400]"));
        EXPECT_TRUE(VlinkTraced("WritePicureToQueue failed"));
        EXPECT_TRUE(queue.Take().empty());
        OsShmBuffer *b = OsShmAdvancedMemAllocBuffer(queue.id(), 0);
        // With a single buffer in the pool, this allocation succeeds only if the failed snapshot
        // gave its buffer back.
        EXPECT_NE(b, nullptr) << "the buffer went back";
        if (b != nullptr) {
            EXPECT_EQ(0, OsShmAdvancedMemFreeBuffer(b));
        }
    }
    {
        // No free buffer.
        SnapshotQueue queue(12, 1);
        ASSERT_TRUE(queue.ok());
        // Holding the pool's one buffer makes the snapshot's own allocation fail.
        OsShmBuffer *held = OsShmAdvancedMemAllocBuffer(queue.id(), 0);
        ASSERT_NE(held, nullptr);
        X11ScreenCapturer cap(90);
        TagNuviVideoSnapshotStorage req = Request(64, 36, queue.id());
        EXPECT_EQ(cap.CapturePictureImp(req), 1);
        EXPECT_TRUE(VlinkTraced("QueueBuffer is nullptr"));
        EXPECT_EQ(0, OsShmAdvancedMemFreeBuffer(held));
        EXPECT_EQ(cap.CapturePictureImp(req), 0) << "a buffer free again takes the picture";
        EXPECT_EQ(queue.Take().size(), 64u * 36 * 4 + 48);
    }
    {
        // A size whose picture length does not fit the record's word.
        SnapshotQueue queue(12, 1);
        ASSERT_TRUE(queue.ok());
        X11ScreenCapturer cap(90);
        // 65536 * 65536 * 4 is 2^34, which would wrap to 0 in 32 bits and pass for a tiny picture,
        // so it has to be refused before that length is used.
        TagNuviVideoSnapshotStorage req = Request(65536, 65536, queue.id());
        EXPECT_EQ(cap.CapturePictureImp(req), 1);
        EXPECT_TRUE(VlinkTraced("snapshot of 65536x65536 is too large"));
        // One that fits the word but no buffer is refused before any picture is made.
        req = Request(16000, 16000, queue.id());
        EXPECT_EQ(cap.CapturePictureImp(req), 1);
        // 16000 * 16000 * 4 = 1024000000 still fits in 32 bits, so here it is the comparison with
        // the buffer's size that refuses it.
        EXPECT_TRUE(VlinkTraced("memLen[1024000000]"));
    }
    EXPECT_TRUE(OwnSegmentModes().empty()) << "each snapshot released its segment";
}

TEST_F(ScreenCapture, SnapshotOfARunningCaptureTakesItsPicture)
{
    Xset({"xsetroot", "-solid", "#0000ff"});
    SnapshotQueue queue(12, 1);
    ASSERT_TRUE(queue.ok());
    Sink sink;
    auto cap = Make(0, 640, 360, true, sink);
    ASSERT_EQ(cap->StartCapture(), 0);
    ASSERT_TRUE(WaitUntil([&] { return sink.Count() >= 1; }));
    // The snapshot's size is independent of the 640 x 360 the capture is encoding at.
    TagNuviVideoSnapshotStorage req = Request(320, 180, queue.id());
    ASSERT_EQ(cap->CapturePictureImp(req), 0);
    // Counted after the snapshot, so the two further frames prove that the capture survived it.
    const size_t before = sink.Count();
    EXPECT_TRUE(WaitUntil([&] { return sink.Count() >= before + 2; })) << "the capture goes on";
    cap->StopCapture();
    const std::vector<u8> rec = queue.Take();
    ASSERT_EQ(rec.size(), 320u * 180 * 4 + 48);
    EXPECT_PRED2(Near, PixelAt(rec, 320, 160, 90), kBlue);
    EXPECT_EQ(OwnSegmentModes().size(), 0u);
}

TEST_F(ScreenCapture, ScreenNodeSnapshotsOpenOrClosed)
{
    SetRootPicture(TwoColours(960), 1920, 1080);
    SnapshotQueue queue(12, 2);
    ASSERT_TRUE(queue.ok());
    // The node is created under number 90 and is deleted by the same number at the end of the
    // test.
    auto node = std::static_pointer_cast<ScreenCaptureNode>(VideoVlinkNode::CreateNodeByUnique<ScreenCaptureNode>(90));
    ASSERT_NE(node, nullptr);
    // Closed: a capturer of its own for the one picture.
    EXPECT_EQ(node->CapturePicture(90, Request(192, 108, queue.id())), 0);
    EXPECT_TRUE(VlinkTraced("[SCREEN_90] ScreenCaptureNode::CapturePicture success"));
    std::vector<u8> rec = queue.Take();
    ASSERT_EQ(rec.size(), 192u * 108 * 4 + 48);
    // At 192 columns the colour seam falls at column 96, so columns 10 and 180 are well inside red
    // and blue.
    EXPECT_PRED2(Near, PixelAt(rec, 192, 10, 50), kRed);
    EXPECT_PRED2(Near, PixelAt(rec, 192, 180, 50), kBlue);
    EXPECT_TRUE(OwnSegmentModes().empty());
    // Refused numbers and monitors.
    EXPECT_EQ(node->CapturePicture(89, Request(192, 108, queue.id())), 1);
    EXPECT_TRUE(VlinkTraced("[SCREEN_90] invalid imgNo[89]"));
    // Number 91 means screen 91 - 90 = 1, which this server with its one monitor does not have.
    EXPECT_EQ(node->CapturePicture(91, Request(192, 108, queue.id())), 1);
    EXPECT_TRUE(VlinkTraced("not find the screen[1]!"));
    EXPECT_TRUE(VlinkTraced("imgNo[91] ScreenCaptureNode::CapturePicture failed!"));
    // Open: its running capturer.
    ViDevInfo info{};
    info.imgNo = 90;
    info.width = 1920;
    info.height = 1080;
    info.captureFps = info.outFps = 20;
    ASSERT_EQ(node->SetParam(info), 0);
    ASSERT_EQ(node->SetEncodeResolution(640, 360), 0);
    ASSERT_EQ(node->StartProcess(), 0);
    // No node follows this one, so a frame arriving shows up as this trace, which stands in for a
    // frame count.
    ASSERT_TRUE(WaitUntil([&] { return VlinkTraced("m_nextNodes is empty"); })) << "frames flow";
    EXPECT_EQ(node->CapturePicture(90, Request(192, 108, queue.id())), 0);
    rec = queue.Take();
    ASSERT_EQ(rec.size(), 192u * 108 * 4 + 48);
    EXPECT_PRED2(Near, PixelAt(rec, 192, 180, 50), kBlue);
    // The count stays at one: the snapshot left no segment of its own behind and did not release
    // the one the capture is using.
    EXPECT_EQ(OwnSegmentModes().size(), 1u) << "the running capture's segment stays";
    EXPECT_EQ(node->StopProcess(), 0);
    (void)VideoVlinkNode::DeleteNodeByUnique(90);
}
