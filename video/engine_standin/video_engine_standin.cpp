// Stand-in of the video engine control task. One instance at a time owns
// task "VCTL" of this process's message system; its handler records each
// request, picks the answer (scripted handler, scripted answer, then the
// default table) and answers synchronous requests through the OS layer.
// Requests held for AnswerInReverse keep a copy of their OS message head,
// which is all the OS layer needs to answer after the handler returned.
//
// Lock order: EngineState::mutex only; handlers and OS sends run without it.
#include "video_engine_standin.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "engine_frames.h"
#include "nuvi_video_notify.h"
#include "os_msg.h"

namespace nuvi::video {

namespace {

// Each request, normal reply and notification begins with a head of this size; the operation's
// data follows it.
constexpr u32 kHeadLen = NUVI_VIDEO_MSG_HEAD_LEN;
// Size of one name field including its terminating zero. An INIT request carries two of them in a
// row.
constexpr u32 kNameLen = OS_MSG_NAME_LEN;

// How the default answer's reply size is found.
enum class ReplySize {
    Fixed,      // unit bytes
    PerParam1,  // unit bytes per count in ulParam1
    PerParam2,  // unit bytes per count in ulParam2
    EchoData,   // the request's data, returned as it came
};

// The meaning of unit depends on size: a byte count, bytes per element, or unused for EchoData.
struct DefaultEntry {
    u16 msgId;
    ReplySize size;
    u32 unit;
};

// The engine's handler table as the client relies on it: status 0 and the
// reply size the operation expects. Id 148 has no entry and no handler.
constexpr DefaultEntry kDefaults[] = {
    {NUVI_VIDEO_MSG_INIT, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_EXIT, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_GET_VI_COUNT, ReplySize::Fixed, 4},
    {NUVI_VIDEO_MSG_GET_VI_PORT, ReplySize::PerParam1, 324},
    {NUVI_VIDEO_MSG_GET_VO_COUNT, ReplySize::Fixed, 4},
    {NUVI_VIDEO_MSG_GET_VO_PORT, ReplySize::PerParam1, 2376},
    {NUVI_VIDEO_MSG_OPEN_VI_PORT, ReplySize::Fixed, 4},
    {NUVI_VIDEO_MSG_GET_VI_QUE_HANDLE, ReplySize::Fixed, 4},
    {NUVI_VIDEO_MSG_CLOSE_VI_PORT, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_SET_VI_PARAM, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_GET_VI_PARAM, ReplySize::Fixed, 36},
    {NUVI_VIDEO_MSG_SET_VI_CONNECT, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_SET_VI_DISCONNECT, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_VI_START, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_VI_STOP, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_VI_MODIFY_INPUT, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_OPEN_VO_PORT, ReplySize::Fixed, 4},
    {NUVI_VIDEO_MSG_SET_VO_PARAM, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_SET_VO_QUE_HANDLE, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_GET_VO_PARAM, ReplySize::Fixed, 36},
    {NUVI_VIDEO_MSG_SET_VO_SRC, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_SET_SCREEN_OFFSET, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_VO_START, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_VO_STOP, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_VO_CLOSE, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_ENC_CREATE, ReplySize::Fixed, 4},
    {NUVI_VIDEO_MSG_ENC_DELETE, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_SET_ENC_PARAM, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_SET_ENC_QUE_HANDLE, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_GET_ENC_PARAM, ReplySize::Fixed, 72},
    {NUVI_VIDEO_MSG_ENC_START, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_ENC_STOP, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_SET_ENC_FEC_PARAM, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_DEC_CREATE, ReplySize::Fixed, 4},
    {NUVI_VIDEO_MSG_DEC_DELETE, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_SET_DEC_PARAM, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_SET_DEC_PARAMEX, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_SET_DEC_QUE_HANDLE, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_GET_DEC_PARAM, ReplySize::Fixed, 32},
    {NUVI_VIDEO_MSG_DEC_START, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_DEC_STOP, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_INIT_UVC, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_DEINIT_UVC, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_OPEN_UVC_PORT, ReplySize::Fixed, 4},
    {NUVI_VIDEO_MSG_SET_UVC_PARAM, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_SET_UVC_PARAM_EX, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_START_UVC_STREAM, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_STOP_UVC_STREAM, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_CLOSE_UVC_PORT, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_OPEN_MOUSE_PORT, ReplySize::Fixed, 4},
    {NUVI_VIDEO_MSG_SET_MOUSE_QUE_HANDLE, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_MOUSE_CONNECT, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_MOUSE_START, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_MOUSE_STOP, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_CLOSE_MOUSE_PORT, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_SET_VI_CUTOUT_PARAM, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_SET_VI_PTZF_PARAM, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_GET_VI_CUTOUT_PARAM, ReplySize::Fixed, 788},
    {NUVI_VIDEO_MSG_GET_VI_PTZF_PARAM, ReplySize::Fixed, 328},
    {NUVI_VIDEO_MSG_EXECUT_VI_TRACKING_PARAM, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_GET_VI_PT_STATUS, ReplySize::Fixed, 1},
    {NUVI_VIDEO_MSG_GET_VI_AF_STATUS, ReplySize::Fixed, 1},
    {NUVI_VIDEO_MSG_SET_CAMERA_QUEUE_ID, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_SET_VIO_CALLBACK, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_GET_SNAPSHOT, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_SET_ANNOTATION_STATUS, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_ADVANCE_QUE_CLIENT_INIT, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_ENCODER_GET_STATUS, ReplySize::Fixed, 28},
    {NUVI_VIDEO_MSG_ENCODER_GET_ALL_STATUS, ReplySize::EchoData, 0},
    {NUVI_VIDEO_MSG_ENCODER_GET_CHR_STATISTICS, ReplySize::Fixed, 104},
    {NUVI_VIDEO_MSG_DECODER_GET_STATUS, ReplySize::Fixed, 28},
    {NUVI_VIDEO_MSG_DECODER_GET_ALL_STATUS, ReplySize::EchoData, 0},
    {NUVI_VIDEO_MSG_DECODER_GET_CHR_STATISTICS, ReplySize::Fixed, 112},
    {NUVI_VIDEO_MSG_ENC_FORCE_KEYFRAME, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_ENC_MODIFY_FRAME_RATE, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_GET_ENCODE_CAPABILITY, ReplySize::Fixed, 732},
    {NUVI_VIDEO_MSG_GET_DECODE_CAPABILITY, ReplySize::Fixed, 508},
    {NUVI_VIDEO_MSG_SET_WALLPAPER_INFO, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_SET_DEC_MOVE_STATE, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_SET_APP_CAPTURE_PARAM, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_SET_LOOP_MODE, ReplySize::Fixed, 4},
    {NUVI_VIDEO_MSG_SET_LOOP_START, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_SET_VIRTUAL_VI_PARAM, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_OPEN_LOCAL_MOUSE, ReplySize::Fixed, 4},
    {NUVI_VIDEO_MSG_START_LOCAL_MOUSE, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_STOP_LOCAL_MOUSE, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_SET_LOCAL_MOUSE_INDEPENDENT, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_SET_LOCAL_MOUSE_PARAM, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_ATTACH_LOCAL_MOUSE, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_LOCAL_MOUSE_SHOW_ENABLE, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_SET_LOCAL_MOUSE_QUE_HANDLE, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_CLOSE_LOCAL_MOUSE, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_SET_REMOTE_MOUSE_BACKGRAND_AREA, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_UVC_REQ_I_FRAME, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_CREATE_QUEUE, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_DESTROY_QUEUE, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_SET_ENC_PARAM_EX, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_GET_ENC_PARAM_EX, ReplySize::Fixed, 24},
    {NUVI_VIDEO_MSG_ENCODER_FREEZE, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_VI_ENABLE, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_VI_DISABLE, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_VO_ENABLE, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_VO_DISABLE, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_VERYFY_IMAGE, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_SET_SR_ENABLE, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_ADD_WINDOW, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_DELETE_WINDOW, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_SET_DEFAULT_IMAGE, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_CAMERA_CONTROL, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_GET_PRESET_COUNT, ReplySize::Fixed, 4},
    {NUVI_VIDEO_MSG_QUERY_PRESET, ReplySize::PerParam2, 8},
    {NUVI_VIDEO_MSG_GET_BOUNDARY_STATE, ReplySize::Fixed, 8},
    {NUVI_VIDEO_MSG_VI_SET_EPTZ_MOVE_SPEED, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_GET_CAPABILITY, ReplySize::Fixed, 8},
    {NUVI_VIDEO_MSG_SET_DISPLAY_MODE, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_CREATE_OVERLAY_CHANNEL_PARAM, ReplySize::Fixed, 4},
    {NUVI_VIDEO_MSG_GET_OVERLAY_QUE_HANDLE, ReplySize::Fixed, 4},
    {NUVI_VIDEO_MSG_SET_OVERLAY_PARAM, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_DESTROY_OVERLAY_PARAM, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_ENABLE_OVERLAY_PARAM, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_INIT_ANDROID_OBJECTS, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_SET_ANDROID_MMEDIA_PROJECTION, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_VO_WINDOW_DESTROY, ReplySize::Fixed, 0},
    {NUVI_VIDEO_MSG_SET_CALLBACK, ReplySize::Fixed, 0},
};

// Must agree with the 36 in the table entry of NUVI_VIDEO_MSG_GET_VI_PARAM: that request is
// answered from viParams before the table's size is used.
constexpr u32 kViParamLen = 36;

// Bounded by the field, because a name that fills it completely has no terminating zero.
std::string NameOf(const char *field)
{
    return std::string(field, strnlen(field, kNameLen));
}

void CopyName(char *field, const std::string &name)
{
    // Clearing the field and copying at most kNameLen - 1 bytes guarantees the terminator; in a
    // 16-byte field a 20-character name is cut to 15.
    memset(field, 0, kNameLen);
    memcpy(field, name.data(), std::min<size_t>(name.size(), kNameLen - 1));
}

// A synchronous request waiting for its answer.
struct HeldRequest {
    TagMsgBlock block;  // the request's OS head, payload detached
    EngineRequest request;
    EngineAnswer answer;
};

// The engine's state; the message system's handler reaches it through g_engine.
struct EngineState {
    mutable std::mutex mutex;
    // Signalled after each recorded request; WaitForRequests sleeps on it. Mutable like the mutex,
    // because const methods wait and lock.
    mutable std::condition_variable arrived;
    std::vector<EngineRequest> requests;             // guarded by mutex
    // An id is in answers or in handlers, not in both: setting one erases the other.
    std::map<u16, EngineAnswer> answers;             // guarded by mutex
    std::map<u16, EngineHandler> handlers;           // guarded by mutex
    // Input parameters by engine number, taken from ulParam1 of the request.
    std::map<u64, std::vector<u8>> viParams;         // guarded by mutex
    // Number of answers to collect before they go out; 0 means each request is answered at once.
    size_t holdCount = 0;                            // guarded by mutex
    std::vector<HeldRequest> held;                   // guarded by mutex
    // Client names from the last INIT request that was long enough; empty until one came, and then
    // Notify has no receiver.
    std::string clientProc;                          // guarded by mutex
    std::string clientTask;                          // guarded by mutex
    // True only for the instance that owns the task. Set in the constructor before the loop thread
    // starts and not changed later, so it is read without the mutex.
    bool registered = false;
    std::thread loop;
    FrameFeeder feeder;  // its own lock

    void Handle(TagMsgBlock *block);
    EngineAnswer DefaultAnswer(const EngineRequest &request);
    // Static and free of shared state, so it needs no lock and the destructor can use it as well.
    static void Respond(TagMsgBlock *block, const EngineRequest &request, const EngineAnswer &answer);
};

std::atomic<EngineState *> g_engine{nullptr};

u32 EngineHandlerEntry(TagMsgBlock *block)
{
    // Pairs with the exchange in the constructor, so the handler sees a fully built state.
    EngineState *impl = g_engine.load(std::memory_order_acquire);
    if (impl != nullptr && block != nullptr) {
        impl->Handle(block);
    }
    return 0;
}

}  // namespace

struct VideoEngineStandin::Impl : EngineState {};

// Takes the mutex itself for the input parameters, so it must be called without it; std::mutex
// cannot be locked twice by one thread.
EngineAnswer EngineState::DefaultAnswer(const EngineRequest &request)
{
    EngineAnswer answer;
    const u16 id = request.head.usMsgID;
    const DefaultEntry *entry = nullptr;
    for (const DefaultEntry &e : kDefaults) {
        if (e.msgId == id) {
            entry = &e;
            break;
        }
    }
    if (entry == nullptr) {
        // An id outside the table gets no reply at all, so a synchronous caller waits until its
        // own timeout.
        answer.mode = EngineAnswer::Mode::Silent;
        return answer;
    }
    // Only data of exactly 36 bytes is stored. Any other length drops to the switch and gets the
    // same empty answer, but the stored value stays as it was.
    if (id == NUVI_VIDEO_MSG_SET_VI_PARAM && request.data.size() == kViParamLen) {
        std::lock_guard<std::mutex> lock(mutex);
        viParams[request.head.ulParam1] = request.data;
        return answer;
    }
    if (id == NUVI_VIDEO_MSG_GET_VI_PARAM) {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = viParams.find(request.head.ulParam1);
        // An engine that was never set answers with 36 zero bytes, so reading before writing is
        // not an error.
        answer.reply = it != viParams.end() ? it->second : std::vector<u8>(kViParamLen, 0);
        return answer;
    }
    switch (entry->size) {
        case ReplySize::Fixed:
            answer.reply.assign(entry->unit, 0);
            break;
        case ReplySize::PerParam1:
            // For example 3 ports of 324 bytes make 972 zero bytes; a count of 0 gives an empty
            // reply.
            answer.reply.assign(static_cast<size_t>(entry->unit) * request.head.ulParam1, 0);
            break;
        case ReplySize::PerParam2:
            // A preset query with 5 in ulParam2 gets 5 * 8 = 40 bytes.
            answer.reply.assign(static_cast<size_t>(entry->unit) * request.head.ulParam2, 0);
            break;
        case ReplySize::EchoData:
            answer.reply = request.data;
            break;
    }
    return answer;
}

// Builds the payload and sends it. A normal answer is the request's head with the status put into
// usSubMsgID, then the reply data: a count query gets 24 + 4 = 28 bytes.
void EngineState::Respond(TagMsgBlock *block, const EngineRequest &request, const EngineAnswer &answer)
{
    std::vector<u8> payload;
    if (answer.mode == EngineAnswer::Mode::Raw) {
        // Sent exactly as scripted, without head or status, which lets a test produce replies of a
        // wrong form or length.
        payload = answer.reply;
    } else {
        JVQV_S_MESSAGE head = request.head;
        head.usSubMsgID = answer.status;
        payload.resize(kHeadLen);
        memcpy(payload.data(), &head, kHeadLen);
        payload.insert(payload.end(), answer.reply.begin(), answer.reply.end());
    }
    (void)OsMsgSynSendResp(block, payload.empty() ? nullptr : payload.data(), static_cast<u32>(payload.size()));
}

// Runs on the loop thread for each message: decode, record, let the feeder see it, choose the
// answer, then send or hold it. The mutex is taken in two short sections, with the handler and the
// feeder running between them.
void EngineState::Handle(TagMsgBlock *block)
{
    EngineRequest request;
    request.kind = block->kind == OS_MSG_KIND_SYN_REQ ? 1u : 0u;
    const auto *bytes = static_cast<const u8 *>(block->data);
    // Without a data pointer the length counts as 0, whatever dataLen says, and the message takes
    // the short path.
    const u32 len = bytes == nullptr ? 0 : block->dataLen;
    if (len >= kHeadLen) {
        // Copied rather than cast, since nothing guarantees the alignment of the received bytes.
        memcpy(&request.head, bytes, kHeadLen);
        request.data.assign(bytes + kHeadLen, bytes + len);
    } else {
        // Shorter than a head: recorded under its OS message id.
        request.head.usMsgID = static_cast<u16>(block->msgId);
        request.data.assign(bytes, bytes + len);
    }

    // Handler or answer is copied out under the lock and used after it. A scripted handler may
    // therefore call Requests or Notify, and a SetAnswer in the meantime cannot pull it away.
    EngineHandler handler;
    bool scripted = false;
    EngineAnswer answer;
    {
        std::lock_guard<std::mutex> lock(mutex);
        const u16 id = request.head.usMsgID;
        // Needs both name fields; a shorter INIT is recorded and answered like the rest but leaves
        // the known names alone.
        if (id == NUVI_VIDEO_MSG_INIT && request.data.size() >= 2 * kNameLen) {
            clientProc = NameOf(reinterpret_cast<const char *>(request.data.data()));
            clientTask = NameOf(reinterpret_cast<const char *>(request.data.data() + kNameLen));
        }
        // Recorded before an answer is chosen, so silent and unknown ids are in the list too, and
        // a client that has its reply can rely on finding its request there.
        requests.push_back(request);
        auto h = handlers.find(id);
        if (h != handlers.end()) {
            handler = h->second;
        } else {
            auto a = answers.find(id);
            if (a != answers.end()) {
                answer = a->second;
                scripted = true;
            }
        }
    }
    arrived.notify_all();
    // Comes before the answer, so the feeder has seen a start or stop by the time the client's
    // call returns. It also sees requests whose answer is scripted or silent.
    feeder.Observe(request);

    // An empty function stored as handler is skipped here and, since scripted is still false,
    // leads to the default answer.
    if (handler) {
        answer = handler(request);
    } else if (!scripted) {
        answer = DefaultAnswer(request);
    }
    // Asynchronous messages have nobody waiting for a reply. Neither they nor silent answers count
    // towards the held ones.
    if (request.kind != 1 || answer.mode == EngineAnswer::Mode::Silent) {
        return;
    }

    std::vector<HeldRequest> release;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // With a count of 3 the first two requests return unanswered and their callers keep
        // waiting; the third releases all, answered in the order 3, 2, 1. The callers must
        // therefore wait side by side.
        if (holdCount > 0) {
            HeldRequest entry{*block, request, answer};
            // The payload pointer is dropped, because the block's data is not kept beyond this
            // call; the request holds its own copy.
            entry.block.data = nullptr;
            entry.block.dataLen = 0;
            held.push_back(std::move(entry));
            if (held.size() < holdCount) {
                return;
            }
            // Takes the whole batch and ends the holding, so the next request is again answered at
            // once.
            release.swap(held);
            holdCount = 0;
        }
    }
    // Empty means that nothing is being held, since a released batch contains at least the current
    // request.
    if (release.empty()) {
        Respond(block, request, answer);
        return;
    }
    // Sends after the lock is gone, from the newest to the oldest.
    for (auto it = release.rbegin(); it != release.rend(); ++it) {
        Respond(&it->block, it->request, it->answer);
    }
}

// Claims ownership, registers the task, sets the feeder's hook and only then starts the loop. If
// one of the first two steps fails the object stays idle and Running reports false.
VideoEngineStandin::VideoEngineStandin() : impl_(std::make_unique<Impl>())
{
    EngineState *expected = nullptr;
    // Succeeds only while no other instance is set, so of two constructed at the same time exactly
    // one gets the task.
    if (!g_engine.compare_exchange_strong(expected, impl_.get())) {
        return;
    }
    if (OsMsgRegTask(NORTH_RECV_TASK_NAME, 0, EngineHandlerEntry) != OS_MSG_OK) {
        // Gives the ownership back, so that a later instance can try again.
        g_engine.store(nullptr);
        return;
    }
    impl_->registered = true;
    // A new encoder's first frame is reported as the engine reports its
    // first picture.
    impl_->feeder.SetFirstFrameHook([this](u32 enc) {
        // The body is two words: the encoder's number, then the status value.
        const u32 body[2] = {enc, NUVI_VIDEO_ENC_STATUS_FIRST_PICTURE};
        JVQV_S_MESSAGE head;
        memset(&head, 0, sizeof(head));
        (void)Notify(NUVI_VIDEO_ON_ENCODE_STATUS_NOTIFY, head, body, sizeof(body));
    });
    // Serves the task's messages on a thread of its own until the task is unregistered.
    impl_->loop = std::thread([] { (void)OsMsgTaskRoutineByName(NORTH_RECV_TASK_NAME); });
}

// Takes things down in a fixed order: end the loop, stop the feeder, answer held requests, and
// give up ownership last.
VideoEngineStandin::~VideoEngineStandin()
{
    // An instance that did not get the task must leave the registration and g_engine alone; they
    // may belong to another one.
    if (!impl_->registered) {
        return;
    }
    (void)OsMsgUnregTask(nullptr, 0, NORTH_RECV_TASK_NAME);
    // After the join Handle no longer runs, so nothing can be added to the held requests or start
    // new feeding.
    impl_->loop.join();
    // After the loop, because a request still being handled could start feeding again; and before
    // the state is destroyed, because the first-frame hook uses it.
    impl_->feeder.StopAll();
    // Whoever still waits on a held request gets its answer, last first.
    std::vector<HeldRequest> release;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        // Moved out under the lock so that the sends below run without it.
        release.swap(impl_->held);
    }
    for (auto it = release.rbegin(); it != release.rend(); ++it) {
        EngineState::Respond(&it->block, it->request, it->answer);
    }
    g_engine.store(nullptr);
}

bool VideoEngineStandin::Running() const { return impl_->registered; }

void VideoEngineStandin::SetAnswer(u16 msgId, const EngineAnswer &answer)
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Handle looks for a handler first, so one left in place would hide the new answer.
    impl_->handlers.erase(msgId);
    impl_->answers[msgId] = answer;
}

void VideoEngineStandin::SetHandler(u16 msgId, EngineHandler handler)
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Keeps the rule that an id has either an answer or a handler; the last call wins.
    impl_->answers.erase(msgId);
    impl_->handlers[msgId] = std::move(handler);
}

// Clears the record, the scripts and the stored input parameters. The client's names, a pending
// hold and the feeder are not touched, so Notify still works without a new INIT.
void VideoEngineStandin::Reset()
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->requests.clear();
    impl_->answers.clear();
    impl_->handlers.clear();
    impl_->viParams.clear();
}

std::vector<EngineRequest> VideoEngineStandin::Requests() const
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Returns a copy in order of arrival, since the loop thread may add to the list as soon as the
    // lock is released.
    return impl_->requests;
}

std::vector<EngineRequest> VideoEngineStandin::RequestsOf(u16 msgId) const
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    std::vector<EngineRequest> out;
    for (const EngineRequest &r : impl_->requests) {
        // Compares the recorded id, which for a message shorter than a head is the OS message id.
        if (r.head.usMsgID == msgId) {
            out.push_back(r);
        }
    }
    return out;
}

size_t VideoEngineStandin::CountOf(u16 msgId) const
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return static_cast<size_t>(std::count_if(impl_->requests.begin(), impl_->requests.end(),
                                             [msgId](const EngineRequest &r) { return r.head.usMsgID == msgId; }));
}

// Requests already recorded count as well, so it returns at once when enough have come. The count
// starts at construction or the last Reset; false means the time ran out.
bool VideoEngineStandin::WaitForRequests(u16 msgId, size_t count, u32 timeoutMs) const
{
    std::unique_lock<std::mutex> lock(impl_->mutex);
    return impl_->arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        size_t n = 0;
        for (const EngineRequest &r : impl_->requests) {
            n += r.head.usMsgID == msgId ? 1 : 0;
        }
        return n >= count;
    });
}

// Takes effect with the next synchronous request that has an answer to send, and holds for one
// batch; Handle then sets the count back to 0.
void VideoEngineStandin::AnswerInReverse(size_t count)
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->holdCount = count;
}

std::string VideoEngineStandin::ClientProcName() const
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->clientProc;
}

std::string VideoEngineStandin::ClientTaskName() const
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->clientTask;
}

// Sends an asynchronous message to the task the client announced and returns the OS layer's
// status, which is not 0 while no client has announced itself. Must be called without the state's
// mutex, which it takes itself.
u32 VideoEngineStandin::Notify(u32 kind, const JVQV_S_MESSAGE &head, const void *body, u32 bodyLen)
{
    std::string proc;
    std::string task;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        // Both names are copied under one lock, so they belong to the same INIT, and the send runs
        // without it.
        proc = impl_->clientProc;
        task = impl_->clientTask;
    }
    std::vector<u8> payload(kHeadLen);
    memcpy(payload.data(), &head, kHeadLen);
    // With a null or empty body only the head is sent.
    if (body != nullptr && bodyLen != 0) {
        const auto *b = static_cast<const u8 *>(body);
        payload.insert(payload.end(), b, b + bodyLen);
    }
    TagMsgBlock block;
    memset(&block, 0, sizeof(block));
    block.kind = OS_MSG_KIND_ASYN;
    block.msgId = kind;
    // Names the engine's own task as the sender, the same one that clients send their requests to.
    CopyName(block.sendProcName, NORTH_RECV_PROC_NAME);
    CopyName(block.sendTaskName, NORTH_RECV_TASK_NAME);
    CopyName(block.recvProcName, proc);
    CopyName(block.recvTaskName, task);
    block.data = payload.data();
    block.dataLen = static_cast<u32>(payload.size());
    return OsMsgAsynSend(&block);
}

void VideoEngineStandin::SetTestFrameRate(u32 fps)
{
    // The feeder has its own lock, so this and the two methods below do not take the state's
    // mutex.
    impl_->feeder.SetFrameRate(fps);
}

TestFrameCounts VideoEngineStandin::FrameCounts() const
{
    return impl_->feeder.Counts();
}

bool VideoEngineStandin::WaitForFrames(const std::function<bool(const TestFrameCounts &)> &done, u32 timeoutMs) const
{
    // The caller's condition is judged on the feeder's counts, which is how a test waits for
    // frames, packets or cursor packets alike.
    return impl_->feeder.Wait(done, timeoutMs);
}

}  // namespace nuvi::video
