/*
 * Gives media-init tests a scripted environment and turns what happens in it into text that a test
 * can compare. Sync callbacks go through a queue to one worker thread, whose answer the caller
 * waits for with a time limit. Log sinks and the test media append to two global lists, each
 * behind its own mutex, and the readers return copies. Video engine requests are answered by
 * handlers that look into a shared model, which the tests fill and can reset between cases. The
 * remaining helpers build port records and configuration text and start the services.
 */
#include "init_test_support.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <sstream>

#include "media_sync_callback.h"
#include "nuvi_testing_services.h"
#include "nuvi_om_config.h"
#include "om_log_client.h"
#include "os_msg.h"

namespace init_test {

using nuvi::testing::ReadFile;
using nuvi::testing::TempDir;
using nuvi::testing::WaitFor;
using nuvi::testing::WriteFile;

// ---- the server task ----

ServerTask::ServerTask() : thread_([this] { Loop(); })
{
    // The worker is already running when this body is entered, because thread_ starts in the
    // initializer list. Whatever Loop touches has to be constructed before thread_.
    RegisterSyncFunction([this](const SyncCallback& callback) { return Execute(callback.RunId()); });
}

// The stalled executor goes in first, so later sync callbacks no longer reach this object. Loop
// leaves only when the queue is empty, so ids still pending at this point are run before join
// returns.
ServerTask::~ServerTask()
{
    InstallStalledExecutor();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

// Runs on the thread that raised the callback: it queues the id and sleeps until Loop reports that
// id done. The result is 0 when the answer came in time and 1 when the wait ran out.
int32_t ServerTask::Execute(uint64_t runId)
{
    std::unique_lock<std::mutex> lock(mutex_);
    pending_.push_back(runId);
    // wake_ serves both directions, new work for Loop and finished ids for Execute, so notify_all
    // is needed: notify_one could wake a waiter whose condition is still false.
    wake_.notify_all();
    // the server's executor waits 3000 ms for the answer
    const bool answered =
        wake_.wait_for(lock, std::chrono::milliseconds(3000), [&] { return done_.count(runId) != 0; });
    done_.erase(runId);
    return answered ? 0 : 1;
}

void ServerTask::Loop()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || !pending_.empty(); });
        // With the wait over and nothing queued, stop_ must be the reason. Testing the queue
        // instead of stop_ is what lets the remaining work finish first.
        if (pending_.empty()) {
            return;
        }
        const uint64_t runId = pending_.front();
        pending_.pop_front();
        // The callback runs without the lock, so other threads can queue ids meanwhile and a
        // waiting Execute can return on its timeout. Holding it would keep both blocked until the
        // callback ended.
        lock.unlock();
        (void)SyncCallback::IsAvailableAndExecute(runId);
        lock.lock();
        // The id counts as done whatever IsAvailableAndExecute returned, so a 0 from Execute means
        // the run was processed, not that it succeeded.
        done_.insert(runId);
        wake_.notify_all();
    }
}

// Answers 1 at once, the value Execute gives on a timeout, and never runs the callback. The lambda
// captures nothing, so it stays valid after any ServerTask is gone.
void InstallStalledExecutor()
{
    RegisterSyncFunction([](const SyncCallback&) { return 1; });
}

// ---- the media logger's channels ----

namespace {

std::mutex g_logMutex;
std::vector<LogLine> g_logs; // guarded by g_logMutex

void Keep(Channel channel, MediaLogger::Level level, const char* text)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_logs.push_back(LogLine{channel, level, text});
}

// The sink signature does not say which channel is calling, hence one function per channel. Only
// level and text are kept; the two other strings and the number are dropped.
void LogSink(MediaLogger::Level level, const char*, const char*, int, const char* text) { Keep(LOG, level, text); }
void SysLogSink(MediaLogger::Level level, const char*, const char*, int, const char* text)
{
    Keep(SYSLOG, level, text);
}
void TraceSink(MediaLogger::Level level, const char*, const char*, int, const char* text)
{
    Keep(TRACE, level, text);
}

std::mutex g_callMutex;
std::vector<Call> g_calls; // guarded by g_callMutex

// Lower case without a prefix or padding: 255 becomes "ff". A 32-bit value needs at most eight
// digits and a terminator, so the buffer always suffices.
std::string Hex(uint32_t value)
{
    char text[16];
    snprintf(text, sizeof(text), "%x", value);
    return text;
}

}  // namespace

// Clearing comes last, so lines emitted while the sinks are being installed do not show up in a
// test's counts.
void RecordLogs()
{
    MediaLogger::LogInit(LogSink);
    MediaLogger::SysLogInit(SysLogSink);
    MediaLogger::TraceInit(TraceSink);
    MediaLogger::TraceSwitch(true);
    ClearLogs();
}

void ClearLogs()
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_logs.clear();
}

// Returns a copy made under the lock, so a caller can walk it while other threads go on logging.
std::vector<LogLine> Logs()
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    return g_logs;
}

// Matches the whole text, not a part of it, and looks at one channel at a time.
size_t CountLog(const std::string& text, Channel channel)
{
    size_t n = 0;
    for (const LogLine& line : Logs()) {
        // every log line is also handed to the trace channel
        if (line.channel == channel && line.text == text) {
            n++;
        }
    }
    return n;
}

bool HasLog(const std::string& text, Channel channel) { return CountLog(text, channel) != 0; }

// ---- calls ----

void RecordCall(const std::string& text)
{
    std::lock_guard<std::mutex> lock(g_callMutex);
    // The id is that of the thread delivering the call, which lets a test check where a
    // notification ran.
    g_calls.push_back(Call{text, std::this_thread::get_id()});
}

std::vector<Call> CallsWithThreads()
{
    std::lock_guard<std::mutex> lock(g_callMutex);
    return g_calls;
}

// Same order as CallsWithThreads, with the thread ids left out, for tests that compare only the
// sequence.
std::vector<std::string> Calls()
{
    std::vector<std::string> texts;
    for (const Call& call : CallsWithThreads()) {
        texts.push_back(call.text);
    }
    return texts;
}

void ClearCalls()
{
    std::lock_guard<std::mutex> lock(g_callMutex);
    g_calls.clear();
}

// ---- test media ----

TestDevice::TestDevice(uint32_t type, bool output) : MediaDevice(static_cast<int>(type), "TestDevice")
{
    isOutput_ = output;
}

// extraJson holds bare members without braces or a leading comma. Port 3 with "a":1 gives
// {"videoPort":3,"a":1}, and an empty extraJson gives {"videoPort":3}.
PortInfo* TestDevice::AddPort(uint32_t videoPort, const std::string& extraJson)
{
    // The counter advances even when AddDevicePort returns null, so the number used for a failed
    // port is not tried again.
    PortInfo* port = AddDevicePort(GenerateDeviceId(portCount_++, 0));
    if (port == nullptr) {
        return nullptr;
    }
    std::string json = "{\"videoPort\":" + std::to_string(videoPort);
    if (!extraJson.empty()) {
        json += "," + extraJson;
    }
    port->UpdateDeviceInfo(json + "}");
    port->SetIsOutput(isOutput_);
    return port;
}

// The cast is there because Type() cannot be called on a const object. The type is shown in hex,
// so 0x12 gives "dev12".
std::string TestDevice::Tag() const { return "dev" + Hex(const_cast<TestDevice*>(this)->Type()); }

// The event value is an address, and the first four bytes found there are recorded as the port.
// The sender must therefore pass a pointer to at least a readable 32-bit word; memcpy spares it
// any alignment requirement.
void TestDevice::RecvPluginEvent(unsigned long event)
{
    uint32_t port = 0;
    memcpy(&port, reinterpret_cast<const void*>(event), sizeof(port));
    RecordCall(Tag() + ":plugin(" + std::to_string(port) + ")");
}

void TestDevice::RecvResolutionEvent(unsigned long event)
{
    uint32_t port = 0;
    memcpy(&port, reinterpret_cast<const void*>(event), sizeof(port));
    RecordCall(Tag() + ":resolution(" + std::to_string(port) + ")");
}

// The device id is written in hex and the code in decimal, so 31 for both reads ":error(1f,31)".
void TestDevice::OnRecvErrorEvent(unsigned deviceId, unsigned code)
{
    RecordCall(Tag() + ":error(" + Hex(deviceId) + "," + std::to_string(code) + ")");
}

TestCodecManager::TestCodecManager(uint32_t type) : Media(static_cast<int>(type), "TestCodecManager") {}

// Every type other than MEDIA_VIDEO_ENCODER is tagged "dec".
static std::string CodecTag(TestCodecManager& manager)
{
    return manager.Type() == MEDIA_VIDEO_ENCODER ? "enc" : "dec";
}

// The reserved field follows the scan letter directly. Decoder 2 at 1920 by 1080, progressive,
// reserved 0, 30 frames, is recorded as "dec:RecvDecoderStatus(2,1920x1080p0,30)".
void TestCodecManager::RecvDecoderStatus(unsigned decoderNo, MediaResolution resolution, unsigned frameRate)
{
    RecordCall(CodecTag(*this) + ":RecvDecoderStatus(" + std::to_string(decoderNo) + "," +
               std::to_string(resolution.width) + "x" + std::to_string(resolution.height) +
               (resolution.isProgressive ? "p" : "i") + std::to_string(resolution.reserved) + "," +
               std::to_string(frameRate) + ")");
}

void TestCodecManager::RecvDecoderRecreateReq(unsigned decoderId)
{
    RecordCall(CodecTag(*this) + ":RecvDecoderRecreateReq(" + std::to_string(decoderId) + ")");
}

void TestCodecManager::RecvDecoderIframeReq(unsigned decoderStream)
{
    RecordCall(CodecTag(*this) + ":RecvDecoderIframeReq(" + std::to_string(decoderStream) + ")");
}

// Only the leading 32-bit word is recorded. data must not be null and must cover at least four
// bytes.
void TestCodecManager::RecvEncoderStatus(const void* data)
{
    uint32_t first = 0;
    memcpy(&first, data, sizeof(first));
    RecordCall(CodecTag(*this) + ":RecvEncoderStatus(" + std::to_string(first) + ")");
}

void TestCodecManager::CodecResrcInsufficientNotify(const void* data)
{
    uint32_t first = 0;
    memcpy(&first, data, sizeof(first));
    RecordCall(CodecTag(*this) + ":CodecResrcInsufficientNotify(" + std::to_string(first) + ")");
}

// The control is created with new and belongs to the caller until it is handed to DestoryControl,
// which deletes it. The argument is ignored.
MediaControl* TestCodecManager::CreateControl(unsigned) { return new TestCodecControl(*this); }

void TestCodecManager::DestoryControl(MediaControl& control) { delete &control; }

void TestAudioCodecManager::BandwidthNotify(unsigned channel, unsigned bandwidth)
{
    RecordCall("acodec:BandwidthNotify(" + std::to_string(channel) + "," + std::to_string(bandwidth) + ")");
}

// Records whether data was given, not its address or content, so the expected text is the same on
// every run. Event 5 without data on the microphone gives "mic:NotifyEvent(5,null)".
static std::string EventCall(const char* who, const char* operation, unsigned event, void* data)
{
    return std::string(who) + ":" + operation + "(" + std::to_string(event) + (data != nullptr ? ",data" : ",null") +
           ")";
}

void TestMic::NotifyEvent(unsigned event, void* data) { RecordCall(EventCall("mic", "NotifyEvent", event, data)); }
void TestMic::RecvAudPortState(unsigned kind, void* data)
{
    RecordCall(EventCall("mic", "RecvAudPortState", kind, data));
}
void TestMic::OnAudioServerStart() { RecordCall("mic:OnAudioServerStart()"); }
void TestMic::RecvMuteDetection(unsigned event, void* data)
{
    RecordCall(EventCall("mic", "RecvMuteDetection", event, data));
}
void TestMic::AcousticBaffleNotify(unsigned event, void* data)
{
    RecordCall(EventCall("mic", "AcousticBaffleNotify", event, data));
}
void TestMic::BusinessNotifyEvent(unsigned event, void* data)
{
    RecordCall(EventCall("mic", "BusinessNotifyEvent", event, data));
}
void TestMic::RecvHowling(unsigned event, void* data) { RecordCall(EventCall("mic", "RecvHowling", event, data)); }
void TestMic::AudioProjectionFindNotify(unsigned event, void* data)
{
    RecordCall(EventCall("mic", "AudioProjectionFindNotify", event, data));
}

void TestSpeaker::NotifyEvent(unsigned event, void* data) { RecordCall(EventCall("spk", "NotifyEvent", event, data)); }
void TestSpeaker::RecvAudPortState(unsigned kind, void* data)
{
    RecordCall(EventCall("spk", "RecvAudPortState", kind, data));
}
void TestSpeaker::OnAudioServerStart() { RecordCall("spk:OnAudioServerStart()"); }
// There is no event number here, so the text holds just "data" or "null" and does not go through
// EventCall.
void TestSpeaker::OnAudioEngineConnect(void* data)
{
    RecordCall(std::string("spk:OnAudioEngineConnect(") + (data != nullptr ? "data" : "null") + ")");
}

void TestScreenIn::RecvSourceState(unsigned kind, unsigned value)
{
    RecordCall("screenin:RecvSourceState(" + std::to_string(kind) + "," + std::to_string(value) + ")");
}

void TestLayout::DisplayDestroyLink(unsigned surfaceId, unsigned portId)
{
    RecordCall("layout:DisplayDestroyLink(" + std::to_string(surfaceId) + "," + std::to_string(portId) + ")");
}

// The port comes before the surface here, while DisplayDestroyLink records the surface first.
// Expected strings must follow each order.
void TestLayout::DisplayFirstFrame(const DisplayWinInfo& info)
{
    RecordCall(std::string("layout:DisplayFirstFrame(") + (info.isDecoder ? "dec" : "vi") + "," +
               std::to_string(info.portId) + "," + std::to_string(info.surfaceId) + "," + info.portName + ")");
}

// Shared formatter for the operations of this class. The length is recorded as passed and data is
// not read.
void TestUvcOut::Record(const char* operation, void* data, unsigned length)
{
    RecordCall(std::string("uvc:") + operation + "(" + (data != nullptr ? "data" : "null") + "," +
               std::to_string(length) + ")");
}

void TestWallpaper::OnDecodeOk(unsigned value) { RecordCall("wallpaper:OnDecodeOk(" + std::to_string(value) + ")"); }

void TestAppManager::OnPixelChange(unsigned portId)
{
    RecordCall("app:OnPixelChange(" + std::to_string(portId) + ")");
}

void TestAppManager::OnFreshFrameRequest(unsigned value)
{
    RecordCall("app:OnFreshFrameRequest(" + std::to_string(value) + ")");
}

namespace {

class TestGroup : public MediaStreamGroup {
public:
    TestGroup(int type) : MediaStreamGroup(type, 1) {}
};

}  // namespace

// A failed ASSERT returns from this function only, so the caller carries on unless it checks for a
// fatal failure itself.
void Registry::AddStreamWithCodec(int streamType, int codecType)
{
    auto* group = new TestGroup(streamType);
    ASSERT_EQ(0, MediaStreamGroup::RegisterGroup(*group));
    // Stored only after registration succeeded, so the destructor shuts down registered groups and
    // no others.
    groups_.push_back(group);
    auto* stream = new TestStream(*group, group->GenerateId());
    ASSERT_NE(nullptr, stream->CreateControl(codecType, 0u));
}

// Groups are ended through Shutdown and not deleted here. The single media ids are released after
// all groups.
Registry::~Registry()
{
    for (MediaStreamGroup* group : groups_) {
        group->Shutdown();
    }
    for (int id : ids_) {
        Media::ForceRelease(id);
    }
}

// ---- the video engine ----

std::ostream& operator<<(std::ostream& out, const PortRequest& request)
{
    // gtest uses this operator to print a request in failure messages, for example {3,7} for
    // message 3 with value 7.
    return out << "{" << request.msgId << "," << request.value << "}";
}

// State behind the engine's answers. Setters write it from the test's thread while handlers may
// read it from another, so both sides take the mutex.
struct VideoEngine::Model {
    std::mutex mutex;
    std::vector<NuviVideoInPortInfo> viPorts;           // guarded by mutex
    std::vector<NuviVideoOutPortInfo> voPorts;          // guarded by mutex
    std::vector<std::pair<uint32_t, NuviVideoCapability>> capabilities;  // guarded by mutex
    std::vector<uint32_t> openEngines;                  // guarded by mutex
    uint32_t nextEngine = 0;                            // guarded by mutex
};

namespace {

using nuvi::video::EngineAnswer;
using nuvi::video::EngineRequest;

// The messages that act on a port or an opened engine. Count, list and capability queries are
// absent, so PortRequests leaves them out.
const uint16_t kPortRequestIds[] = {NUVI_VIDEO_MSG_VI_ENABLE,   NUVI_VIDEO_MSG_VI_DISABLE,  NUVI_VIDEO_MSG_VO_ENABLE,
                                    NUVI_VIDEO_MSG_VO_DISABLE,  NUVI_VIDEO_MSG_OPEN_VO_PORT, NUVI_VIDEO_MSG_VO_CLOSE};

EngineAnswer Status(uint16_t status)
{
    EngineAnswer answer;
    answer.status = status;
    return answer;
}

// size is in bytes, not in elements. The bytes are copied into the answer, so callers may pass the
// address of a local variable.
template <class T> EngineAnswer Reply(const T* data, size_t size)
{
    EngineAnswer answer;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(data);
    answer.reply.assign(p, p + size);
    return answer;
}

EngineAnswer Count(size_t count)
{
    const uint32_t word = static_cast<uint32_t>(count);
    return Reply(&word, sizeof(word));
}

// The first ulParam1 records, as the engine lists them; more than it has is refused.
template <class R> EngineAnswer Ports(const std::vector<R>& records, uint64_t count)
{
    // Checked before the multiplication, which keeps the size within the vector. With three
    // records, a count of 2 returns the first two, 0 an empty reply and 4 an error.
    if (count > records.size()) {
        return Status(NUVI_VIDEO_ERR);
    }
    return Reply(records.data(), sizeof(R) * static_cast<size_t>(count));
}

// The comparison is done in 64 bits, so a request value too large for a port number is not cut
// down to a matching one.
template <class R> bool Lists(const std::vector<R>& records, uint64_t port)
{
    for (const R& record : records) {
        if (record.videoPort == port) {
            return true;
        }
    }
    return false;
}

}  // namespace

VideoEngine::VideoEngine() : model_(std::make_shared<Model>()) { Script(); }

// Each handler holds the model by shared_ptr, not through this, so the model lives as long as a
// handler does. State is looked up per request, so setters take effect without scripting again.
void VideoEngine::Script()
{
    std::shared_ptr<Model> model = model_;
    standin_.SetHandler(NUVI_VIDEO_MSG_GET_VI_COUNT, [model](const EngineRequest&) {
        std::lock_guard<std::mutex> lock(model->mutex);
        return Count(model->viPorts.size());
    });
    standin_.SetHandler(NUVI_VIDEO_MSG_GET_VO_COUNT, [model](const EngineRequest&) {
        std::lock_guard<std::mutex> lock(model->mutex);
        return Count(model->voPorts.size());
    });
    standin_.SetHandler(NUVI_VIDEO_MSG_GET_VI_PORT, [model](const EngineRequest& request) {
        std::lock_guard<std::mutex> lock(model->mutex);
        return Ports(model->viPorts, request.head.ulParam1);
    });
    standin_.SetHandler(NUVI_VIDEO_MSG_GET_VO_PORT, [model](const EngineRequest& request) {
        std::lock_guard<std::mutex> lock(model->mutex);
        return Ports(model->voPorts, request.head.ulParam1);
    });
    standin_.SetHandler(NUVI_VIDEO_MSG_GET_CAPABILITY, [model](const EngineRequest& request) {
        std::lock_guard<std::mutex> lock(model->mutex);
        for (const auto& entry : model->capabilities) {
            // The type to look up travels in ulParam2, unlike the port requests, which use
            // ulParam1. An unlisted type gets an error.
            if (entry.first == request.head.ulParam2) {
                return Reply(&entry.second, sizeof(entry.second));
            }
        }
        return Status(NUVI_VIDEO_ERR);
    });
    // Enable and disable only check that the port is listed. The model is not changed, so a later
    // port query still reports the linkState the test supplied.
    for (uint16_t id : {NUVI_VIDEO_MSG_VI_ENABLE, NUVI_VIDEO_MSG_VI_DISABLE}) {
        standin_.SetHandler(id, [model](const EngineRequest& request) {
            std::lock_guard<std::mutex> lock(model->mutex);
            return Status(Lists(model->viPorts, request.head.ulParam1) ? NUVI_VIDEO_OK : NUVI_VIDEO_ERR);
        });
    }
    for (uint16_t id : {NUVI_VIDEO_MSG_VO_ENABLE, NUVI_VIDEO_MSG_VO_DISABLE}) {
        standin_.SetHandler(id, [model](const EngineRequest& request) {
            std::lock_guard<std::mutex> lock(model->mutex);
            return Status(Lists(model->voPorts, request.head.ulParam1) ? NUVI_VIDEO_OK : NUVI_VIDEO_ERR);
        });
    }
    standin_.SetHandler(NUVI_VIDEO_MSG_OPEN_VO_PORT, [model](const EngineRequest& request) {
        std::lock_guard<std::mutex> lock(model->mutex);
        if (!Lists(model->voPorts, request.head.ulParam1)) {
            return Status(NUVI_VIDEO_ERR);
        }
        // Numbers start at 0 and are not reused: open, open, close 0, open yields 0, 1 and then 2.
        // Opening the same port twice yields two separate engines.
        const uint32_t engine = model->nextEngine++;
        model->openEngines.push_back(engine);
        return Reply(&engine, sizeof(engine));
    });
    standin_.SetHandler(NUVI_VIDEO_MSG_VO_CLOSE, [model](const EngineRequest& request) {
        std::lock_guard<std::mutex> lock(model->mutex);
        // ulParam1 is an engine number from an earlier open here, not a port. Closing the same
        // engine a second time is answered with an error.
        auto open = std::find(model->openEngines.begin(), model->openEngines.end(), request.head.ulParam1);
        if (open == model->openEngines.end()) {
            return Status(NUVI_VIDEO_ERR);
        }
        model->openEngines.erase(open);
        return Status(NUVI_VIDEO_OK);
    });
}

// Replaces the whole list; records from an earlier call are not kept.
void VideoEngine::SetViPorts(const std::vector<NuviVideoInPortInfo>& records)
{
    std::lock_guard<std::mutex> lock(model_->mutex);
    model_->viPorts = records;
}

void VideoEngine::SetVoPorts(const std::vector<NuviVideoOutPortInfo>& records)
{
    std::lock_guard<std::mutex> lock(model_->mutex);
    model_->voPorts = records;
}

// Appends, and the handler returns the first entry for a type, so the earliest answer set for a
// type stays in force until Reset.
void VideoEngine::SetCapability(uint32_t type, const NuviVideoCapability& answer)
{
    std::lock_guard<std::mutex> lock(model_->mutex);
    model_->capabilities.emplace_back(type, answer);
}

void VideoEngine::Reset()
{
    standin_.Reset();
    {
        std::lock_guard<std::mutex> lock(model_->mutex);
        model_->viPorts.clear();
        model_->voPorts.clear();
        model_->capabilities.clear();
        model_->openEngines.clear();
        model_->nextEngine = 0;
    }
    Script();
}

std::vector<PortRequest> VideoEngine::PortRequests() const
{
    std::vector<PortRequest> requests;
    for (const EngineRequest& request : standin_.Requests()) {
        if (std::find(std::begin(kPortRequestIds), std::end(kPortRequestIds), request.head.usMsgID) !=
            std::end(kPortRequestIds)) {
            // The value is a port for all the listed messages except NUVI_VIDEO_MSG_VO_CLOSE,
            // where it is the engine number.
            requests.push_back(PortRequest{request.head.usMsgID, request.head.ulParam1});
        }
    }
    return requests;
}

// Needs both message id and value to match, at any position; tests that care about order compare
// PortRequests directly.
bool VideoEngine::Received(const PortRequest& request) const
{
    const std::vector<PortRequest> requests = PortRequests();
    return std::find(requests.begin(), requests.end(), request) != requests.end();
}

// ---- records ----

Bytes Word(uint32_t value)
{
    // Bytes are in the host's order: on a little-endian machine 1 becomes 01 00 00 00.
    Bytes bytes(sizeof(value));
    memcpy(bytes.data(), &value, sizeof(value));
    return bytes;
}

NuviVideoInPortInfo InRecord(uint32_t port, uint32_t portType, uint32_t state, const char* name)
{
    NuviVideoInPortInfo record;
    // Zeroing covers the fields not set below and the rest of deviceName, which is what terminates
    // a short name.
    memset(&record, 0, sizeof(record));
    record.videoPort = port;
    record.videoPortType = portType;
    record.linkState = state;
    // A longer name is cut to the field. One that fills it completely leaves no terminator, so
    // readers must respect the field size.
    memcpy(record.deviceName, name, std::min(strlen(name), sizeof(record.deviceName)));
    return record;
}

// Built like InRecord, but the type goes into portType, as this structure has no use of
// videoPortType here.
NuviVideoOutPortInfo OutRecord(uint32_t port, uint32_t portType, uint32_t state, const char* name)
{
    NuviVideoOutPortInfo record;
    memset(&record, 0, sizeof(record));
    record.videoPort = port;
    record.portType = portType;
    record.linkState = state;
    memcpy(record.deviceName, name, std::min(strlen(name), sizeof(record.deviceName)));
    return record;
}

// ---- services ----

std::string MediaDefaults()
{
    // one key per port, as shipped, but taking any value up to 2
    std::string enables;
    // Two families with ports 0 to 24 give 50 entries, each starting at 1.
    for (const char* family : {"MEDIACTRL.VI.VIPORT.ENABLE.", "MEDIACTRL.VO.VOPORT.ENABLE."}) {
        for (int port = 0; port <= 24; port++) {
            enables += std::string("  <cfg name=\"") + family + std::to_string(port) +
                       "\" access=\"RW\" range=\"[0,2]\" group=\"mediactrl\"><val>1</val></cfg>\n";
        }
    }
    // The XML declaration follows the opening delimiter directly because nothing, not even a
    // newline, may precede it in a document.
    return R"xml(<?xml version="1.0" encoding="UTF-8"?>
<ConfigTable version="1.0.0.1">
)xml" + enables +
           R"xml(  <cfg name="MEDIACTRL.VO.UILOCATION" access="RW" range="[0,15]" group="mediactrl"><val>1</val></cfg>
  <cfg name="MEDIACTRL.VISOURCESTATE" access="RW" range="[0,1]" group="mediactrl"><val>1</val></cfg>
  <cfg name="Ai.DirectorEnableInExclusiveFunction" access="RW" range="[0,1]" group="ai"><val>1</val></cfg>
</ConfigTable>
)xml";
}

// Configuration files are staged and the roots prepared before any server starts. Without
// withConfig only the log server runs, though the files are still in place. The function returns
// void because ASSERT macros require it.
void StartServices(const TempDir& tmp, const std::string& defaults, bool withConfig)
{
    nuvi::testing::StageConfigFiles(tmp, defaults);
    std::string error;
    ASSERT_TRUE(nuvi::testing::PrepareServiceRoots(tmp, OS_MSG_BOOT_PROC_NAME, nullptr, &error)) << error;
    ASSERT_TRUE(nuvi::testing::StartLogServer());
    if (withConfig) {
        ASSERT_TRUE(nuvi::testing::StartConfigServer());
    }
}

std::string LogFile(const TempDir& tmp, const std::string& name)
{
    return tmp.file("logs") + "/nuvilog/logout/" + name;
}

// Returns 1 without sending anything when the key or value cannot be copied into the item;
// otherwise the result is that of the set call.
uint32_t SetConfig(const std::string& key, const std::string& value)
{
    NuviOmConfigItem item;
    memset(&item, 0, sizeof(item));
    if (NuviOmConfigcopyStr2Key(&item.key, key.c_str()) != 0 || NuviOmConfigcopyStr2Val(&item.value, value.c_str()) != 0) {
        return 1;
    }
    return NuviOmConfigStringSet(&item);
}

}  // namespace init_test
