// Received frames for the decode path.
#include "codec_dec_frames.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "jvqv_codec_api_adapt.h"
#include "osv_graphic_buffer.h"

#include "nuvi_testing.h"
#include "sw_plugin_harness.h"

namespace codectest {

namespace {

/* Bytes of the NAL units of each parameter-set type, start codes included. */
struct ParamSetLens {
    u32 vps = 0;
    u32 sps = 0;
    u32 pps = 0;
};

// Sums the sizes by type, so several sets of one type count together. An SPS of 20 bytes adds 24,
// as each unit is taken to stand behind a 4-byte start code.
ParamSetLens LensOf(const std::string &au, bool h265)
{
    ParamSetLens lens;
    for (const swtest::Nal &nal : swtest::SplitAnnexB(au)) {
        // The type is read from the first byte, which an empty unit does not have.
        if (nal.size == 0) {
            continue;
        }
        // H.265 keeps the type in six bits above the lowest one, H.264 in the low five: 0x42 gives
        // 33 and 0x67 gives 7, both an SPS.
        const u32 type = h265 ? (nal.data[0] >> 1) & 0x3Fu : nal.data[0] & 0x1Fu;
        const u32 bytes = static_cast<u32>(nal.size) + 4u;
        // H.264 has no VPS, so its vps length stays 0.
        if (h265 ? type == 32 : false) {
            lens.vps += bytes;
        } else if (type == (h265 ? 33u : 7u)) {
            lens.sps += bytes;
        } else if (type == (h265 ? 34u : 8u)) {
            lens.pps += bytes;
        }
    }
    return lens;
}

}  // namespace

std::string DecLibXml(const std::string &lib)
{
    std::string xml = "<codecLibs><codecLib cpuId=\"1\"><dec>";
    for (const char *type : { "1", "2", "3" }) {
        xml += std::string("<lib codecType=\"") + type + "\">" + lib + "</lib>";
    }
    return xml + "</dec></codecLib></codecLibs>";
}

tagJVQV_STMPROC_DEC_CONFIG_S DecConfig(u32 decNo, u32 proto, u32 engineType)
{
    tagJVQV_STMPROC_DEC_CONFIG_S c{};
    c.udwDecNo = decNo;
    // The stream number differs from the decoder number, so a mix-up of the two shows: decoder 2
    // has stream 5 and image type 152.
    JVQV_DEC_CFG_STM_NO(c) = decNo + 3;
    c.udwStmType = 0;
    c.udwDstTaskID = TASKIDX_VSPC;
    c.udwSendTaskID = TASKIDX_VSPC;
    JVQV_DEC_CFG_CODEC_TYPE(c) = engineType;
    c.udwDecProto = proto;
    c.udwDecFormat = 57;
    c.udwDecViFrameRate = 30;
    c.udwRefFrameNum = 1;
    c.udwDecImgWidth = 1920;
    c.udwDecImgHeight = 1080;
    c.udwSecCap = 1;
    c.udwImageType = 150 + decNo;
    c.udwOutputMode = 2;
    c.udwOsDecPort = 27;
    return c;
}

std::string WrapDecFrame(const DecFrameHead &head, const std::string &au, bool h265)
{
    JVQV_STMPROC_RAW_STM_HEAD_S h{};
    h.udwDecNo = head.decNo;
    h.udwTimeStamp = head.timeStamp;
    h.udwTsDiff = head.tsDiff;
    h.udwFrameNo = head.frameNo;
    const ParamSetLens lens = LensOf(au, h265);
    // The head's length fields are 16 bits wide, so the sets of one type must total less than
    // 65536 bytes.
    h.usVpsLen = static_cast<u16>(lens.vps);
    h.usSpsLen = static_cast<u16>(lens.sps);
    h.usPpsLen = static_cast<u16>(lens.pps);
    // The head is copied byte for byte as it lies in memory, and the unit follows it directly.
    std::string out(reinterpret_cast<const char *>(&h), sizeof(h));
    return out + au;
}

std::vector<std::string> ClipUnits(const std::string &clipPath, bool h265)
{
    return swtest::AccessUnits(nuvi::testing::ReadFile(clipPath), h265);
}

std::vector<std::string> DecFrames(u32 decNo, const std::vector<std::string> &units, bool h265, u32 tsDiff)
{
    std::vector<std::string> out;
    DecFrameHead head;
    head.decNo = decNo;
    head.tsDiff = tsDiff;
    for (const std::string &au : units) {
        out.push_back(WrapDecFrame(head, au, h265));
        // With the default step the third unit carries frame number 3 and time stamp 6000; the
        // first has 1 and 0.
        head.frameNo++;
        head.timeStamp += tsDiff;
    }
    return out;
}

u32 SendDecFrame(const std::string &payload)
{
    const u32 len = static_cast<u32>(payload.size());
    void *buf = JVQV_GetBuffer(JVQV_CODEC_DEC_PKT_BUF_TYPE, len);
    if (buf == nullptr) {
        return 1;
    }
    std::memcpy(buf, payload.data(), len);
    TagJvqvSmsg m{};
    m.kind = 1;
    m.routeWord = JVQV_CODEC_DEC_PKT_BUF_TYPE;
    m.usMsgID = JVQV_STMPROC_MSG_DEC_FRAME;
    m.ulParam1 = reinterpret_cast<u64>(buf);
    m.ulParam2 = len;
    const u32 cpu = JVQV_GetLocalCpuId();
    const u32 ret = JVQV_SendMsg(cpu, TASKIDX_VSPR, cpu, TASKIDX_VDECSTM, &m);
    // After a successful send the buffer is no longer this function's to return; after a failed
    // one nobody else has it, so it goes back here.
    if (ret != 0) {
        (void)JVQV_ReturnBuffer(buf, len, JVQV_CODEC_DEC_PKT_BUF_TYPE);
    }
    return ret;
}

// Shared by the thread that hands pictures over, the releaser thread and the test. The size and
// keepPixels are set before either thread can see them and stay fixed, so they are read without
// the lock; the fields that change later are guarded by it.
struct HandOverSink::State {
    u32 width = 0;
    u32 height = 0;
    bool keepPixels = false;
    void (*seen)(u32) = nullptr;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<OS_S_VIDEO_CODEC_IMG_INFO *> toRelease;
    std::string pixels;
    // Both counts run for the sink's whole life and are not reset by a wait.
    size_t taken = 0;
    size_t released = 0;
    bool stop = false;
    std::thread releaser;
};

namespace {

// The hand-over function gets no context argument, so it finds its sink here. One pointer means
// one sink at a time.
std::atomic<HandOverSink::State *> g_sinkState{ nullptr };

}  // namespace

u32 SinkTake(u32, u32, void *picture);

HandOverSink::HandOverSink(u32 width, u32 height, bool keepPixels) : state_(new State)
{
    state_->width = width;
    state_->height = height;
    state_->keepPixels = keepPixels;
    State *s = state_;
    s->releaser = std::thread([s] {
        std::unique_lock<std::mutex> lock(s->lock);
        for (;;) {
            // Stop alone does not end the thread: it leaves only once the queue is empty, so
            // pictures still waiting at destruction are given back first.
            s->changed.wait(lock, [s] { return s->stop || !s->toRelease.empty(); });
            if (s->toRelease.empty()) {
                return;
            }
            OS_S_VIDEO_CODEC_IMG_INFO *img = s->toRelease.front();
            s->toRelease.pop_front();
            // The release call runs unlocked, so SinkTake can queue further pictures and the waits
            // can check their counts meanwhile.
            lock.unlock();
            const u32 back = JVQV_CodeczOrizaDecRelaseDecBuff(img);
            lock.lock();
            // The count grows by the call's result, so a release that answers 0 does not count and
            // WaitReleased keeps waiting.
            s->released += back;
            s->changed.notify_all();
        }
    });
    // Set before the function is installed; in the other order an early picture would find no sink
    // and be refused.
    g_sinkState = s;
    JvqvCodecDecSetOsHandOver(SinkTake);
}

HandOverSink::~HandOverSink()
{
    // The hand-over is taken away before the thread is stopped and the state deleted, so that new
    // pictures no longer come to this sink.
    JvqvCodecDecSetOsHandOver(nullptr);
    g_sinkState = nullptr;
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        state_->stop = true;
        state_->changed.notify_all();
    }
    state_->releaser.join();
    delete state_;
}

u32 SinkTake(u32, u32, void *picture)
{
    HandOverSink::State *s = g_sinkState.load();
    auto *img = static_cast<OS_S_VIDEO_CODEC_IMG_INFO *>(picture);
    // Answering 1 without queuing means the sink has not taken the picture and will not release
    // it.
    if (s == nullptr || img == nullptr) {
        return 1;
    }
    // The callback is copied under the lock but called outside it, so it may use the sink's own
    // methods, such as Taken(), without deadlock.
    void (*seen)(u32) = nullptr;
    {
        std::lock_guard<std::mutex> guard(s->lock);
        seen = s->seen;
    }
    if (seen != nullptr) {
        seen(JVQV_CLK_getltime());
    }
    std::string copy;
    const auto *buf = static_cast<const OsvGraphicBuffer *>(img->graphicBuffer);
    // I420 has a full-size first plane and two of half width and height: for 1920 x 1080, 1080
    // rows of 1920 bytes, then twice 540 rows of 960. Rows are copied one by one because the
    // stride may exceed the width.
    for (u32 plane = 0; s->keepPixels && buf != nullptr && plane < 3; plane++) {
        const u32 pw = plane == 0 ? s->width : s->width / 2;
        const u32 ph = plane == 0 ? s->height : s->height / 2;
        const u8 *p = buf->GetPlaneAddr(plane);
        for (u32 row = 0; row < ph && p != nullptr; row++) {
            copy.append(reinterpret_cast<const char *>(p + static_cast<size_t>(row) * buf->GetStride(plane)), pw);
        }
    }
    // Pixels, count and queue entry change under one lock, so a test woken by WaitTaken finds the
    // picture's bytes in Pixels(). The bytes were copied before the queuing, since the releaser
    // may give the picture back right after it.
    std::lock_guard<std::mutex> guard(s->lock);
    s->pixels += copy;
    s->taken++;
    s->toRelease.push_back(img);
    s->changed.notify_all();
    return 0;
}

bool HandOverSink::WaitTaken(size_t n)
{
    // n is a total since the sink was made: to wait for the second picture pass 2. The result is
    // false when the time runs out first.
    std::unique_lock<std::mutex> lock(state_->lock);
    return state_->changed.wait_for(lock, std::chrono::seconds(30), [&] { return state_->taken >= n; });
}

bool HandOverSink::WaitReleased(size_t n)
{
    std::unique_lock<std::mutex> lock(state_->lock);
    return state_->changed.wait_for(lock, std::chrono::seconds(60), [&] { return state_->released >= n; });
}

size_t HandOverSink::Taken()
{
    std::lock_guard<std::mutex> guard(state_->lock);
    return state_->taken;
}

size_t HandOverSink::Released()
{
    std::lock_guard<std::mutex> guard(state_->lock);
    return state_->released;
}

std::string HandOverSink::Pixels()
{
    std::lock_guard<std::mutex> guard(state_->lock);
    return state_->pixels;
}

void HandOverSink::OnPicture(void (*seen)(u32 nowMs))
{
    std::lock_guard<std::mutex> guard(state_->lock);
    state_->seen = seen;
}

std::vector<std::string> RawFrameMd5(const std::string &dir, const std::string &yuv, u32 w, u32 h)
{
    // The file name is fixed, so each call in the same directory replaces the earlier pictures.
    const std::string path = dir + "/pictures.yuv";
    nuvi::testing::WriteFile(path, yuv);
    // Raw video has no header; ffmpeg cuts it into frames by the given size and format, so w and h
    // must match the stored pictures.
    return swtest::FrameMd5({ "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", std::to_string(w) + "x" + std::to_string(h),
                        "-i", path });
}

std::vector<std::string> ClipFrameMd5(const std::string &clip) { return swtest::FrameMd5({ "-i", clip }); }

}  // namespace codectest
