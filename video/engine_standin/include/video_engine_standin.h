// Stand-in of the video engine's control task for tests: task "VCTL" in this
// process's message system answers every video request from a table (the engine's
// default answers, or what a test scripts), records each
// request and sends notifications to the names the client announced.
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

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace nuvi::video

#endif  // VIDEO_ENGINE_STANDIN_H
