// Stand-in of the video engine's control task for tests: task "VCTL" in this
// process's message system answers every video request from a table (the engine's
// default answers, or what a test scripts), records each
// request and sends notifications to the names the client announced. Once
// it holds the RTP-buffer callbacks, it feeds test frames into each started
// encoder's RTP queue, as the engine feeds encoded video.
#ifndef VIDEO_ENGINE_STANDIN_H
#define VIDEO_ENGINE_STANDIN_H

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "nuvi_video_msg.h"

namespace nuvi::video {

// One request as the engine received it.
struct EngineRequest {
    u32 kind = 0;  // 0 asynchronous, 1 synchronous
    JVQV_S_MESSAGE head{};
    std::vector<u8> data;  // the bytes behind the head
};

// What the engine does with a request of one id.
struct EngineAnswer {
    enum class Mode {
        Reply,   // a head with status, then reply bytes
        Raw,     // raw bytes as the whole response payload
        Silent,  // no handler: the request is never answered
    };
    Mode mode = Mode::Reply;
    u16 status = 0;
    std::vector<u8> reply;  // Reply: bytes behind the head; Raw: the whole payload
};

using EngineHandler = std::function<EngineAnswer(const EngineRequest &)>;

// Test frames: H.264 access units of one NAL unit each, 30 to 200 KB, a key
// frame every kTestKeyInterval frames, whose bytes after the NAL header are
// big-endian counter words (frame number in the high 16 bits, word index in
// the low 16), packetised as FU-A RTP packets of at most kTestPacketMax bytes.
constexpr u32 kTestPacketMax = 1200;
constexpr u32 kTestFrameMin = 30 * 1024;
constexpr u32 kTestFrameMax = 200 * 1024;
constexpr u32 kTestKeyInterval = 30;
constexpr u32 kTestFrameRate = 30;  // when the encoder was given none
// Test cursor packets: RTP packets of kTestCursorPayload bytes (x and y as
// big-endian words, then zeros), at the cursor's frame rate, through the
// buffer callbacks when the engine holds them, else into the cursor's
// shared-memory queue.
constexpr u32 kTestCursorPayload = 32;
constexpr u8 kTestCursorPayloadType = 98;

// Size of a frame's access unit.
u32 TestFrameSize(u64 frame);
// The frame's RTP packets, sequence numbers from firstSeq on, the marker on
// the last.
std::vector<std::vector<u8>> TestFramePackets(u64 frame, u16 firstSeq, u32 timestamp, u8 payloadType, u32 ssrc);
// True when packet is an RTP packet of a test frame (any header extension)
// whose FU-A payload holds the counter pattern unchanged.
bool CheckTestFramePacket(const u8 *packet, size_t size);

// What the engine fed into the encoders' queues.
struct TestFrameCounts {
    u64 frames = 0;
    u64 packets = 0;         // written through the write callback
    u64 bytes = 0;
    u64 allocFailures = 0;   // the allocate callback gave no buffer
    u64 writeFailures = 0;   // the write callback refused a batch
    u32 feeding = 0;         // encoders being fed now
    u64 cursorPackets = 0;   // written into cursor queues
    u64 cursorFailures = 0;  // no buffer, or the queue refused it
    u32 cursors = 0;         // cursors being fed now
};

class VideoEngineStandin {
public:
    // Registers "VCTL" with the message system, which the test has started.
    VideoEngineStandin();
    ~VideoEngineStandin();
    VideoEngineStandin(const VideoEngineStandin &) = delete;
    VideoEngineStandin &operator=(const VideoEngineStandin &) = delete;

    bool Running() const;

    // Scripting: a fixed answer or a handler for one id, replacing the default.
    void SetAnswer(u16 msgId, const EngineAnswer &answer);
    void SetHandler(u16 msgId, EngineHandler handler);
    // Back to the default table; forgets requests and scripted answers.
    void Reset();

    // Requests in arrival order.
    std::vector<EngineRequest> Requests() const;
    std::vector<EngineRequest> RequestsOf(u16 msgId) const;
    size_t CountOf(u16 msgId) const;
    // Waits until count requests of msgId arrived; false after timeoutMs.
    bool WaitForRequests(u16 msgId, size_t count, u32 timeoutMs) const;

    // Holds the next count synchronous requests and answers them together,
    // last first.
    void AnswerInReverse(size_t count);

    // The names the client announced with NUVI_VIDEO_MSG_INIT ("" before).
    std::string ClientProcName() const;
    std::string ClientTaskName() const;

    // Sends one notification (message id = kind, payload = head + body) to
    // the announced names; the message system's status.
    u32 Notify(u32 kind, const JVQV_S_MESSAGE &head, const void *body = nullptr, u32 bodyLen = 0);

    // Test frames at fps instead of each encoder's own rate (0: the
    // encoder's), for measuring a path above the share's rate.
    void SetTestFrameRate(u32 fps);
    // Test frames fed so far (all encoders), and waits for them.
    TestFrameCounts FrameCounts() const;
    bool WaitForFrames(const std::function<bool(const TestFrameCounts &)> &done, u32 timeoutMs) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace nuvi::video

#endif  // VIDEO_ENGINE_STANDIN_H
