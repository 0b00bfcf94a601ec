// Test frames of the engine stand-in: the frame pattern, its FU-A
// packetisation and check, and the feeder that writes the packets into the
// encoders' RTP queues through the buffer callbacks at each encoder's frame
// rate. Buffers come from the allocate callback, are written in batches and
// go back through the free callback: the writer keeps its buffers.
#include "engine_frames.h"

#include <chrono>
#include <cstring>
#include <vector>

#include "nuvi_bytes.h"
#include "nuvi_video_codec.h"
#include "nuvi_video_cursor.h"
#include "nuvi_video_notify.h"
#include "os_queue.h"

namespace nuvi::video {

namespace {

constexpr size_t kRtpHeader = 12;
constexpr size_t kFuHeader = 2;
constexpr u8 kFuA = 28;
constexpr u8 kNalIdr = 5;
constexpr u8 kNalSlice = 1;
// FU-A body bytes per packet: whole counter words.
constexpr size_t kFuBody = (kTestPacketMax - kRtpHeader - kFuHeader) / 4 * 4;
// Buffers per write call (the server takes at most 64 at once).
constexpr u32 kWriteBatch = 64;
constexpr u32 kFrameRateMax = 240;
// RTP video timestamps count at 90 kHz: at 30 frames a second one frame is 3000 ticks.
constexpr u32 kVideoClock = 90000;

// Gives one byte of the counter pattern without building the frame. Frame 3, offset 5 lies in word
// 0x00030001 at byte 1, so the shift is 16 and the result 0x03. The 16-bit word index suffices
// because the largest frame, 204800 bytes, has 51200 words.
u8 CounterByte(u64 frame, size_t offset)
{
    const u32 word = (static_cast<u32>(frame & 0xFFFFu) << 16) | static_cast<u32>((offset / 4) & 0xFFFFu);
    return static_cast<u8>(word >> (8 * (3 - offset % 4)));
}

}  // namespace

// Sizes depend on the frame number alone, so they are the same on every run. Frame 30 is a key
// frame of 204800 bytes; frame 1 gets 30720 + 7919 = 38639. Other frames stay below the key frame
// size, since the remainder is less than the range.
u32 TestFrameSize(u64 frame)
{
    if (frame % kTestKeyInterval == 0) {
        return kTestFrameMax;
    }
    // A spread over the whole range that repeats only after many frames.
    return kTestFrameMin + static_cast<u32>((frame * 7919u) % (kTestFrameMax - kTestFrameMin));
}

std::vector<std::vector<u8>> TestFramePackets(u64 frame, u16 firstSeq, u32 timestamp, u8 payloadType, u32 ssrc)
{
    const bool key = frame % kTestKeyInterval == 0;
    const u8 nri = key ? 0x60 : 0x40;
    const u8 type = key ? kNalIdr : kNalSlice;
    // The NAL header byte is not sent as such: its reference bits travel in the FU indicator and
    // its type in the FU header.
    const size_t body = TestFrameSize(frame) - 1;  // after the NAL header
    std::vector<std::vector<u8>> packets;
    u16 seq = firstSeq;
    // Each step takes (1200 - 12 - 2) rounded down to whole words, 1184 bytes. Frame 1 has 38638
    // body bytes, so it makes 32 full packets and one of 750. Starting each fragment on a word
    // boundary is what lets CheckTestFramePacket read the position from its first word.
    for (size_t at = 0; at < body; at += kFuBody) {
        const size_t n = std::min(kFuBody, body - at);
        const bool last = at + n == body;
        std::vector<u8> p(kRtpHeader + kFuHeader + n);
        p[0] = 0x80;
        p[1] = static_cast<u8>((last ? 0x80 : 0) | (payloadType & 0x7F));
        NuviStoreBe16(&p[2], seq);
        NuviStoreBe32(&p[4], timestamp);
        NuviStoreBe32(&p[8], ssrc);
        p[12] = static_cast<u8>(nri | kFuA);
        // Start bit, end bit and NAL type. A key frame opens with 0x85, continues with 0x05 and
        // closes with 0x45. Even the smallest frame needs many packets, so start and end never
        // meet in one.
        p[13] = static_cast<u8>((at == 0 ? 0x80 : 0) | (last ? 0x40 : 0) | type);
        for (size_t i = 0; i < n; ++i) {
            p[kRtpHeader + kFuHeader + i] = CounterByte(frame, at + i);
        }
        packets.push_back(std::move(p));
        ++seq;
    }
    return packets;
}

// Checks a packet on its own, with no memory of earlier ones: the first counter word says which
// frame and offset the rest must match. Lost or reordered packets therefore do not make it fail.
bool CheckTestFramePacket(const u8 *packet, size_t size)
{
    if (packet == nullptr || size < kRtpHeader || (packet[0] >> 6) != 2) {
        return false;
    }
    // The low four bits count the CSRC entries, 4 bytes each, that follow the fixed header.
    size_t h = kRtpHeader + 4u * (packet[0] & 0x0Fu);
    // An extension has a 4-byte head whose second half gives its length in words: a length of 1
    // moves h on by 8. The head must lie within the packet before that length is read.
    if ((packet[0] & 0x10u) != 0) {
        if (h + 4 > size) {
            return false;
        }
        h += 4u + 4u * static_cast<size_t>(NuviLoadBe16(packet + h + 2));
    }
    // Asks for at least one body byte and also catches an h that the CSRC list or the extension
    // moved past the end; without it the subtraction for n could wrap. Packets with the padding
    // bit are refused.
    if (h + kFuHeader + 1 > size || (packet[0] & 0x20u) != 0) {
        return false;
    }
    const u8 indicator = packet[h];
    const u8 fu = packet[h + 1];
    const u8 type = fu & 0x1Fu;
    if ((indicator & 0x1Fu) != kFuA || (indicator & 0x80u) != 0 || (type != kNalIdr && type != kNalSlice)) {
        return false;
    }
    const u8 *body = packet + h + kFuHeader;
    const size_t n = size - h - kFuHeader;
    if (n < 4) {
        return (fu & 0x40u) != 0;  // only the last fragment can be this short
    }
    // The first word names the frame and where this fragment starts.
    const u32 first = NuviLoadBe32(body);
    const u64 frame = first >> 16;
    const size_t start = static_cast<size_t>(first & 0xFFFFu) * 4;
    // The start bit and a zero offset must come together. The second fragment of a frame, for
    // example, begins with word index 296, offset 1184, and must not carry the bit.
    if (((fu & 0x80u) != 0) != (start == 0)) {
        return false;
    }
    // The frame number here is only the low 16 bits, which is enough because CounterByte masks it
    // the same way.
    for (size_t i = 0; i < n; ++i) {
        if (body[i] != CounterByte(frame, start + i)) {
            return false;
        }
    }
    return true;
}

// The feeding threads use this object's mutex, condition and counters, so they must have ended
// before the members go.
FrameFeeder::~FrameFeeder()
{
    StopAll();
}

// Updates the tables under mutex_, but only notes the hook to call and the runner to join; both
// happen after the lock is released. A feeder takes mutex_ for every frame, so joining it under
// the lock would hang.
void FrameFeeder::Observe(const EngineRequest &request)
{
    std::shared_ptr<Runner> stopped;
    std::function<void(u32)> firstFrame;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Holds the encoder number for most requests. The frame rate change carries the rate here
        // and the local mouse queue request its queue, both with the stream's number in
        // usSubMsgID.
        const u32 enc = static_cast<u32>(request.head.ulParam1);
        switch (request.head.usMsgID) {
        case NUVI_VIDEO_MSG_SET_CALLBACK:
            if (request.data.size() >= NUVI_VIDEO_CALLBACK_SIZE) {
                NuviVideoCallback set;
                memcpy(&set, request.data.data(), sizeof(set));
                write_ = reinterpret_cast<WriteFn>(set.writeRtpBuffers);
                alloc_ = reinterpret_cast<AllocFn>(set.allocRtpBuffer);
                free_ = reinterpret_cast<FreeFn>(set.freeRtpBuffer);
                // Encoders started before the callbacks came begin now.
                for (auto &e : encoders_) {
                    Reconsider(e.first, nullptr);
                }
            }
            break;
        case NUVI_VIDEO_MSG_SET_ENC_PARAM:
            if (request.data.size() >= sizeof(NuviVideoEncParam)) {
                NuviVideoEncParam param;
                memcpy(&param, request.data.data(), sizeof(param));
                Encoder &e = encoders_[enc];
                // The rate is stored for a later start and also passed to a running feeder through
                // its atomic. The payload type is handed over only when a feeder starts.
                e.fps = param.fr;
                e.pt = static_cast<u8>(param.pt & 0x7Fu);
                if (e.runner) {
                    e.runner->fps = e.fps;
                }
            }
            break;
        case NUVI_VIDEO_MSG_ENC_MODIFY_FRAME_RATE: {
            Encoder &e = encoders_[request.head.usSubMsgID];
            e.fps = enc;
            if (e.runner) {
                e.runner->fps = e.fps;
            }
            break;
        }
        case NUVI_VIDEO_MSG_SET_ENC_QUE_HANDLE: {
            Encoder &e = encoders_[enc];
            // A changed queue needs a new feeder, since Run gets the queue as an argument.
            // Resetting the runner lets Reconsider start the new one at once, and the old one is
            // joined at the end, so both may run for a moment. The new one begins again at frame
            // 0, a key frame. The same queue set twice changes nothing.
            if (e.runner && e.queue != request.head.ulParam2) {
                stopped = e.runner;  // the old queue is left; feeding goes on in the new one
                e.runner.reset();
            }
            e.queue = request.head.ulParam2;
            // A separate flag, so that a queue handle of 0 also counts as set.
            e.queueSet = true;
            Reconsider(enc, nullptr);
            break;
        }
        case NUVI_VIDEO_MSG_SET_LOCAL_MOUSE_QUE_HANDLE: {
            Encoder &c = cursors_[request.head.usSubMsgID];
            if (c.runner && c.queue != enc) {
                stopped = c.runner;
                c.runner.reset();
            }
            c.queue = enc;
            c.queueSet = true;
            ReconsiderCursor(request.head.usSubMsgID, nullptr);
            break;
        }
        case NUVI_VIDEO_MSG_SET_LOCAL_MOUSE_PARAM:
            if (request.data.size() >= sizeof(NuviVideoMouseParam)) {
                NuviVideoMouseParam param;
                memcpy(&param, request.data.data(), sizeof(param));
                Encoder &c = cursors_[enc];
                c.fps = param.frameRate;
                if (c.runner) {
                    c.runner->fps = c.fps;
                }
            }
            break;
        case NUVI_VIDEO_MSG_START_LOCAL_MOUSE:
            cursors_[request.head.usSubMsgID].started = true;
            ReconsiderCursor(request.head.usSubMsgID, nullptr);
            break;
        case NUVI_VIDEO_MSG_STOP_LOCAL_MOUSE:
        case NUVI_VIDEO_MSG_CLOSE_LOCAL_MOUSE: {
            auto it = cursors_.find(request.head.usSubMsgID);
            if (it != cursors_.end()) {
                it->second.started = false;
                ReconsiderCursor(it->first, &stopped);
                if (request.head.usMsgID == NUVI_VIDEO_MSG_CLOSE_LOCAL_MOUSE) {
                    // Erased only after ReconsiderCursor, which looks the entry up with operator[]
                    // and would create it again. The runner lives on through stopped.
                    cursors_.erase(it);
                }
            }
            break;
        }
        case NUVI_VIDEO_MSG_ENC_START:
            encoders_[enc].started = true;
            Reconsider(enc, nullptr);
            // Without a queue to feed the encoder still makes its first
            // picture: it is reported at once.
            if (!encoders_[enc].runner) {
                firstFrame = firstFrame_;
            }
            break;
        case NUVI_VIDEO_MSG_ENC_STOP:
        case NUVI_VIDEO_MSG_ENC_DELETE: {
            auto it = encoders_.find(enc);
            if (it != encoders_.end()) {
                it->second.started = false;
                Reconsider(enc, &stopped);
                if (request.head.usMsgID == NUVI_VIDEO_MSG_ENC_DELETE) {
                    encoders_.erase(it);
                }
            }
            break;
        }
        default:
            break;
        }
    }
    // Called without mutex_, so the hook itself may call Counts() or another method that locks.
    if (firstFrame) {
        firstFrame(static_cast<u32>(request.head.ulParam1));
    }
    // The stop of an encoder returns only once its feeding ended.
    if (stopped) {
        Join(stopped);
    }
}

// Brings one encoder's feeder in line with its state, and does nothing when they already agree.
// Started, queue and callbacks may arrive in any order; whichever comes last starts the thread.
// With stopped null the call can only start a feeder, never end one.
void FrameFeeder::Reconsider(u32 enc, std::shared_ptr<Runner> *stopped)
{
    Encoder &e = encoders_[enc];
    const bool want = e.started && e.queueSet && write_ != nullptr && alloc_ != nullptr && free_ != nullptr;
    if (want && !e.runner) {
        e.runner = std::make_shared<Runner>();
        e.runner->fps = e.fps;
        // Raised before the thread exists and lowered by Run as it ends, so the count never misses
        // a feeder. The new thread's first step is to take mutex_, so it waits until the caller is
        // done with the tables.
        ++counts_.feeding;
        e.runner->thread = std::thread(&FrameFeeder::Run, this, e.runner, enc, e.queue, e.pt);
    } else if (!want && e.runner && stopped != nullptr) {
        *stopped = e.runner;
        e.runner.reset();
    }
}

void FrameFeeder::ReconsiderCursor(u32 eng, std::shared_ptr<Runner> *stopped)
{
    Encoder &c = cursors_[eng];
    // The callbacks are not a condition here, because RunCursor can write to the shared-memory
    // queue without them.
    const bool want = c.started && c.queueSet;
    if (want && !c.runner) {
        c.runner = std::make_shared<Runner>();
        c.runner->fps = c.fps;
        ++counts_.cursors;
        c.runner->thread = std::thread(&FrameFeeder::RunCursor, this, c.runner, eng, c.queue);
    } else if (!want && c.runner && stopped != nullptr) {
        *stopped = c.runner;
        c.runner.reset();
    }
}

// Each turn builds one packet of 12 + 32 bytes, sends it, counts the outcome and sleeps until the
// next is due. The runner is held by value, so it stays alive after its table entry is gone.
void FrameFeeder::RunCursor(std::shared_ptr<Runner> runner, u32 eng, u32 queue)
{
    const u32 ssrc = 0x7E5C0000u | (eng & 0xFFFFu);
    u16 seq = 1;
    auto next = std::chrono::steady_clock::now();
    for (u32 n = 0; !runner->stop; ++n) {
        u32 fps = runner->fps.load();
        fps = fps == 0 ? kTestFrameRate : std::min(fps, kFrameRateMax);
        std::vector<u8> p(kRtpHeader + kTestCursorPayload, 0);
        const u32 ts = n * (kVideoClock / fps);
        // The first three words are the RTP header, the last two x and y. With payload type 98 and
        // sequence number 1 the first word is 0x80620001; setting the marker below turns its
        // second byte into 0xE2.
        const u32 words[] = {0x80000000u | (u32(kTestCursorPayloadType) << 16) | seq, ts, ssrc, n % 1920, n % 1080};
        for (size_t w = 0; w < 5; ++w) {
            NuviStoreBe32(&p[4 * w], words[w]);
        }
        p[1] |= 0x80;  // each cursor packet is a whole update
        ++seq;
        bool ok = false;
        WriteFn write;
        AllocFn alloc;
        FreeFn release;
        {
            // Read again for every packet, so callbacks that arrive while the cursor runs are used
            // from the next packet on. The copies let the calls be made without the lock.
            std::lock_guard<std::mutex> lock(mutex_);
            write = write_;
            alloc = alloc_;
            release = free_;
        }
        if (write != nullptr && alloc != nullptr && release != nullptr) {
            // With the buffer callbacks the queue id names the stream, as for video.
            auto *buf = static_cast<OsShmBuffer *>(alloc(static_cast<u32>(p.size())));
            if (buf != nullptr && buf->pData != nullptr) {
                memcpy(buf->pData, p.data(), p.size());
                buf->dataLen = static_cast<u32>(p.size());
                void *one = buf;
                ok = write(queue, &one, 1) == 0;
            }
            if (buf != nullptr) {
                (void)release(buf);
            }
        } else {
            OsShmBuffer *buf = OsShmAdvancedMemAllocBuffer(queue, 0);
            if (buf != nullptr && buf->pData != nullptr) {
                memcpy(buf->pData, p.data(), p.size());
                buf->dataLen = static_cast<u32>(p.size());
                ok = OsShmAdvancedWriteBulkQueue(queue, &buf, 1) == 0;
                // Unlike the callback path, which releases its buffer in either case, this one
                // frees it only when the queue refused it: an accepted buffer now belongs to the
                // queue.
                if (!ok) {
                    (void)OsShmAdvancedMemFreeBuffer(buf);
                }
            } else if (buf != nullptr) {
                (void)OsShmAdvancedMemFreeBuffer(buf);
            }
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++(ok ? counts_.cursorPackets : counts_.cursorFailures);
            changed_.notify_all();
        }
        next += std::chrono::microseconds(1000000 / fps);
        const auto now = std::chrono::steady_clock::now();
        // After a delay the schedule restarts from now instead of sending a burst to catch up.
        if (next < now) {
            next = now;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        // The condition is shared with Wait and the other feeders, so wake-ups for their changes
        // are frequent; the predicate sends this thread back to sleep unless it is to stop.
        changed_.wait_until(lock, next, [&runner] { return runner->stop.load(); });
    }
    std::lock_guard<std::mutex> lock(mutex_);
    --counts_.cursors;
    changed_.notify_all();
}

// Ends one feeder and waits for it. Must be called without mutex_ and not from the feeder's own
// thread.
void FrameFeeder::Join(const std::shared_ptr<Runner> &runner)
{
    runner->stop = true;
    {
        // Notifying under the lock closes the gap between a feeder's test of stop and its going to
        // sleep. Otherwise the wake-up could be lost and the join would last until the next frame
        // is due.
        std::lock_guard<std::mutex> lock(mutex_);
        changed_.notify_all();
    }
    if (runner->thread.joinable()) {
        runner->thread.join();
    }
}

// Takes the runners out of both tables under the lock and joins them after it. The entries keep
// their started and queue state, so a later request that reconsiders one can start it again.
void FrameFeeder::StopAll()
{
    std::vector<std::shared_ptr<Runner>> all;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto *table : {&encoders_, &cursors_}) {
            for (auto &e : *table) {
                if (e.second.runner) {
                    all.push_back(e.second.runner);
                    e.second.runner.reset();
                }
            }
        }
    }
    for (const auto &r : all) {
        Join(r);
    }
}

void FrameFeeder::Run(std::shared_ptr<Runner> runner, u32 enc, u32 queue, u8 pt)
{
    WriteFn write;
    AllocFn alloc;
    FreeFn release;
    {
        // Read once for the life of this feeder, unlike in RunCursor; callbacks set later reach
        // the feeders started after them.
        std::lock_guard<std::mutex> lock(mutex_);
        write = write_;
        alloc = alloc_;
        release = free_;
    }
    const u32 ssrc = 0x7E570000u | (enc & 0xFFFFu);
    u16 seq = 1;
    auto next = std::chrono::steady_clock::now();
    for (u64 frame = 0; !runner->stop; ++frame) {
        // A rate set through SetFrameRate wins over the encoder's own. Both are atomics read for
        // each frame, so a change takes effect without a restart.
        u32 fps = override_ != 0 ? override_.load() : runner->fps.load();
        fps = fps == 0 ? kTestFrameRate : std::min(fps, kFrameRateMax);
        // Multiplying in 64 bits before dividing keeps rounding from adding up: at 70 frames a
        // second frame 7 lands exactly on 9000. The cast then wraps as RTP timestamps do.
        const u32 ts = static_cast<u32>(frame * kVideoClock / fps);
        std::vector<std::vector<u8>> packets = TestFramePackets(frame, seq, ts, pt, ssrc);
        // Advances by all packets of the frame, written or not, so a failed one shows as a gap to
        // the receiver.
        seq = static_cast<u16>(seq + packets.size());
        u64 written = 0, bytes = 0, allocFailures = 0, writeFailures = 0;
        // A key frame's 173 packets go out as batches of 64, 64 and 45. A packet that gets no
        // buffer is left out and its batch is shorter by one.
        for (size_t at = 0; at < packets.size(); at += kWriteBatch) {
            void *batch[kWriteBatch];
            u32 n = 0;
            for (size_t i = at; i < packets.size() && i < at + kWriteBatch; ++i) {
                auto *buf = static_cast<OsShmBuffer *>(alloc(static_cast<u32>(packets[i].size())));
                if (buf == nullptr || buf->pData == nullptr) {
                    ++allocFailures;
                    if (buf != nullptr) {
                        (void)release(buf);
                    }
                    continue;
                }
                memcpy(buf->pData, packets[i].data(), packets[i].size());
                buf->dataLen = static_cast<u32>(packets[i].size());
                batch[n++] = buf;
                bytes += packets[i].size();
            }
            // The callback's answer covers the batch as a whole: any value but 0 counts as one
            // failure and none of its packets as written. An empty batch is not sent and adds
            // nothing.
            if (n != 0 && write(queue, batch, n) != 0) {
                ++writeFailures;
            } else {
                written += n;
            }
            for (u32 i = 0; i < n; ++i) {
                (void)release(batch[i]);
            }
        }
        std::function<void(u32)> firstFrame;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++counts_.frames;
            counts_.packets += written;
            counts_.bytes += bytes;
            counts_.allocFailures += allocFailures;
            counts_.writeFailures += writeFailures;
            changed_.notify_all();
            // Only frame 0 can report the first picture, and only if at least one of its packets
            // was accepted.
            if (frame == 0 && written != 0) {
                firstFrame = firstFrame_;
            }
        }
        if (firstFrame) {
            firstFrame(enc);
        }
        // The encoder's pace: one frame per interval; a late frame does not
        // make the next ones come faster.
        next += std::chrono::microseconds(1000000 / fps);
        const auto now = std::chrono::steady_clock::now();
        if (next < now) {
            next = now;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_until(lock, next, [&runner] { return runner->stop.load(); });
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // The thread's last change, made under the lock, so a Wait for feeding to reach 0 wakes here.
    --counts_.feeding;
    changed_.notify_all();
}

TestFrameCounts FrameFeeder::Counts() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return counts_;
}

// Tests done at once and again after each notification, and returns its last answer. It runs with
// mutex_ held, so it must judge by the counts it is given: calling Counts() from it would
// deadlock.
bool FrameFeeder::Wait(const std::function<bool(const TestFrameCounts &)> &done, u32 timeoutMs) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return done(counts_); });
}

}  // namespace nuvi::video
