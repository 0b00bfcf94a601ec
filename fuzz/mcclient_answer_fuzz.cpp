// Fuzz target of the media-control client's reading of the server's
// answers: the first byte picks one of the client's calls that waits for an
// answer (a row of kCalls), the rest is the answer's payload, handed back by
// this program's OsMsgSynSend in a block of exactly that size (an empty
// rest: an answer without data). The last row hands the rest to the
// client's event handler as an event message of the server.
//
// No server runs: every synchronous request gets the input as its answer,
// every asynchronous one is taken and dropped. Whatever the answer holds:
// a call that succeeds leaves its text terminated inside the caller's
// buffer, its counts within the caller's arrays, its records freed by the
// client's own free functions; every answer block is freed once, and the
// client never reads past the answer or writes past the caller's buffers
// (each is a block of exactly its size).
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "layout_json.h"
#include "media_client.h"
#include "media_client_app.h"
#include "media_client_caps.h"
#include "media_client_device.h"
#include "media_client_layout.h"
#include "media_client_stream.h"
#include "media_client_trans.h"
#include "os_msg.h"

namespace {

// The answer of the request in flight, and the blocks handed out and freed.
const u8 *g_answer = nullptr;
size_t g_answerLen = 0;
u32 g_outstanding = 0;

constexpr u32 kSmallBuffer = 64;
constexpr u32 kTextBuffer = 1024;
constexpr u32 kStreamId = 7;
constexpr u32 kDeviceId = 0x10e0001u;

// A caller's text buffer of exactly its size, filled so that a missing
// terminator shows.
struct TextBuffer {
    explicit TextBuffer(u32 size) : bytes(new char[size]), size(size) { std::memset(bytes, 'x', size); }
    ~TextBuffer() { delete[] bytes; }
    TextBuffer(const TextBuffer &) = delete;
    TextBuffer &operator=(const TextBuffer &) = delete;
    // A call that succeeded left a terminated text.
    void CheckOn(u32 ret) const
    {
        if (ret == 0 && std::memchr(bytes, '\0', size) == nullptr) {
            __builtin_trap();
        }
    }
    char *bytes;
    u32 size;
};

void Event(NuvzOrizaEvent, void *data)
{
    if (data != nullptr) {
        (void)std::strlen(static_cast<const char *>(data));
    }
}

NuvzOrizaApplicationTask App()
{
    NuvzOrizaApplicationTask task;
    task.packageName = "com.varnok.fuzz";
    task.className = "Main";
    task.taskId = 3;
    return task;
}

using Call = void (*)();

const Call kCalls[] = {
    [] {
        TextBuffer buffer(kTextBuffer);
        buffer.CheckOn(NuvzOrizaGetDevicesInfo(NUVZ_DEVICE_TYPE_SPEAKER, buffer.bytes, buffer.size));
    },
    [] {
        TextBuffer buffer(kSmallBuffer);
        buffer.CheckOn(NuvzOrizaGetDeviceInfoById(kDeviceId, buffer.bytes, buffer.size));
    },
    [] {
        NuvzOrizaDeviceTypeList types;
        std::memset(&types, 0, sizeof(types));
        types.count = 2;
        types.types[0] = static_cast<NuvzOrizaDeviceType>(NUVZ_DEVICE_TYPE_SPEAKER);
        types.types[1] = static_cast<NuvzOrizaDeviceType>(NUVZ_DEVICE_TYPE_TRANSFER);
        TextBuffer buffer(kTextBuffer);
        buffer.CheckOn(NuvzOrizaGetDevicesInfoByType(&types, buffer.bytes, buffer.size));
    },
    [] { (void)NuvzOrizaGetAvailableDeviceNum(); },
    [] {
        constexpr u32 kMax = 4;
        std::unique_ptr<u32[]> types(new u32[kMax]);
        if (NuvzOrizaGetAvailableDeviceType(kMax, types.get()) > kMax) {
            __builtin_trap();
        }
    },
    [] { (void)NuvzOrizaDeviceIdType(kDeviceId); },
    [] { (void)NuvzOrizaGetAudioBusinessIsSupported(1); },
    [] { (void)NuvzOrizaGetDoviIsSupported(); },
    [] { (void)NuvzOrizaDeviceControl(kDeviceId, "{\"mute\":1}"); },
    [] { (void)NuvzOrizaDeviceControlByType(NUVZ_DEVICE_TYPE_SPEAKER, "{\"mute\":0}"); },
    [] { (void)NuvzOrizaGetFilterWindowMaxNum(); },
    [] {
        std::unique_ptr<NuvzOrizaSpeakerModeInfoList> list(new NuvzOrizaSpeakerModeInfoList);
        std::memset(list.get(), 0, sizeof(*list));
        (void)NuvzOrizaGetSpeakerModeList(list.get());  // the list's layout is the server's
    },
    [] {
        NuvzOrizaImageRequirement req;
        std::memset(&req, 0, sizeof(req));
        (void)NuvzOrizaVerifyImage("/nonexistent/fuzz.png", &req);
    },
    [] {
        NuvzOrizaVideoCapability cap;
        std::memset(&cap, 0, sizeof(cap));
        (void)NuvzOrizaGetVideoCapability(&cap);
    },
    [] {
        u32 id = 0;
        (void)NuvzOrizaCreateStream(1, &id);
    },
    [] {
        u32 id = 0;
        (void)NuvzOrizaCreateStreamFromSource(static_cast<NuvzOrizaDeviceType>(NUVZ_DEVICE_TYPE_SPEAKER), 1, &id);
    },
    [] {
        u32 id = 0;
        (void)NuvzOrizaCreateStreamFromDeviceId(kDeviceId, 1, &id);
    },
    [] {
        u32 id = 0;
        (void)NuvzOrizaCreateForkStream(1, 1, &id);
    },
    [] {
        u32 id = 0;
        (void)NuvzOrizaCreateForkStreamFromStreamId(kStreamId, 1, &id);
    },
    [] { NuvzOrizaStopStream(kStreamId); },
    [] { NuvzOrizaSuspendStream(kStreamId); },
    [] { (void)NuvzOrizaFreeStream(kStreamId); },
    [] { (void)NuvzOrizaGetStreamType(kStreamId); },
    [] { (void)NuvzOrizaGetStreamState(kStreamId); },
    [] { (void)NuvzOrizaGetStreamSourceDeviceType(kStreamId); },
    [] { (void)NuvzOrizaStreamUpdateSource(kStreamId, kDeviceId); },
    [] { (void)NuvzOrizaStreamUpdateSourceByStreamId(kStreamId, kStreamId + 1); },
    [] {
        TextBuffer buffer(kSmallBuffer);
        buffer.CheckOn(NuvzOrizaStreamGetParam(kStreamId, NUVZ_CODEC_VIDEO_ENC, buffer.bytes, buffer.size));
    },
    [] {
        NuvzOrizaStreamParamType types[2] = {{kStreamId, NUVZ_CODEC_VIDEO_ENC}, {kStreamId, NUVZ_CODEC_AUDIO_ENC}};
        TextBuffer buffer(kSmallBuffer);
        buffer.CheckOn(NuvzOrizaStreamGetParameters(2, types, buffer.bytes, buffer.size));
    },
    [] { (void)NuvzOrizaStreamControl(kStreamId, "{\"cmd\":1}"); },
    [] {
        NuvzOrizaStreamPreviewParam param;
        std::memset(&param, 0, sizeof(param));
        param.width = 64;
        param.height = 48;
        NuvzOrizaPixel pixel;
        std::memset(&pixel, 0, sizeof(pixel));
        (void)NuvzOrizaStartStreamPreview(kStreamId, &param, &pixel);
    },
    [] {
        NuvzOrizaStreamPreviewParam params[2];
        std::memset(params, 0, sizeof(params));
        (void)NuvzOrizaStartStreamsDisplay(2, params);
    },
    [] { NuvzOrizaStopStreamPreview(kStreamId); },
    [] {
        NuvzOrizaScreenInfo *info = nullptr;
        (void)NuvzOrizaGetScreenInfo(&info);
        NuvzOrizaFreeScreenInfo(&info);
        if (info != nullptr) {
            __builtin_trap();
        }
    },
    [] { (void)NuvzOrizaCanSwitchScreen(); },
    [] { NuvzOrizaHideView(3, true); },
    [] { NuvzOrizaCancelLayout(3); },
    [] {
        NuvzOrizaApplicationTask task = App();
        (void)NuvzOrizaReturnApplicationView(&task);
    },
    [] { NuvzOrizaReturnHomeView(); },
    [] { NuvzOrizaMaximizeView(3); },
    [] { NuvzOrizaReplaceViewStream(kStreamId, kStreamId + 1); },
    [] {
        NuvzOrizaAvailableLayout *layouts = nullptr;
        (void)NuvzOrizaGetAvailableLayoutInfo(&layouts);
        NuvzOrizaFreeAvailableLayoutInfo(&layouts);
        if (layouts != nullptr) {
            __builtin_trap();
        }
    },
    [] {
        NuvzOrizaOutputCapabilities caps;
        std::memset(&caps, 0, sizeof(caps));
        (void)NuvzOrizaGetOutputCapabilities(&caps);  // the server's record, copied as it came
    },
    [] { (void)NuvzOrizaGetOutputPolicy(); },
    [] {
        std::unique_ptr<NuvzOrizaTransmissionParam> param(new NuvzOrizaTransmissionParam);
        std::memset(param.get(), 0, sizeof(*param));
        (void)NuvzOrizaGetTransmissionParam(kStreamId, param.get());  // the server's record, copied as it came
    },
    [] {
        u32 queue = 0;
        (void)NuvzOrizaGetBufferQueueFromDevice(kStreamId, static_cast<int>(kDeviceId), &queue);
    },
    [] {
        NuvzOrizaApplicationTask task = App();
        (void)NuvzOrizaFreezeShareApplication(&task, true);
    },
    [] { (void)NuvzOrizaSetAndroidContext(1, 2); },
    [] { (void)NuvzOrizaSetAndroidProjection(1, 2); },
    [] {
        std::vector<NuvzOrizaApplicationTask> tasks(2, App());
        (void)NuvzOrizaActivityStatus(NUVZ_ORIZA_LAYOUT_GALLERY, tasks, 1);
    },
    [] { (void)NuvzOrizaGetVideoCodecCapabilityNumber(); },
    [] { (void)NuvzOrizaGetAudioCodecCapabilityNumber(); },
    [] {
        constexpr u32 kMax = 2;
        std::unique_ptr<NuvzOrizaVideoCodecCapability[]> caps(new NuvzOrizaVideoCodecCapability[kMax]);
        if (NuvzOrizaGetVideoCodecCapabilities(caps.get(), kMax) > kMax) {
            __builtin_trap();
        }
    },
    [] {
        constexpr u32 kMax = 2;
        std::unique_ptr<NuvzOrizaAudioCodecCapability[]> caps(new NuvzOrizaAudioCodecCapability[kMax]);
        if (NuvzOrizaGetAudioCodecCapabilities(caps.get(), kMax) > kMax) {
            __builtin_trap();
        }
    },
    [] {
        NuvzOrizaVideoCodecInfo info;
        std::memset(&info, 0, sizeof(info));
        (void)NuvzOrizaGetVideoSoftHardCodecInfo(1, &info);
    },
    [] {
        TextBuffer buffer(kSmallBuffer);
        buffer.CheckOn(NuvzOrizaGetVersion(buffer.bytes, buffer.size));
    },
    [] {
        TextBuffer buffer(kSmallBuffer);
        buffer.CheckOn(NuvzOrizaGetPlatformVersion(buffer.bytes, buffer.size));
    },
    // Last: an event of the server, not an answer.
    [] {
        std::vector<u8> data(g_answer, g_answer + g_answerLen);
        TagMsgBlock block;
        std::memset(&block, 0, sizeof(block));
        std::memcpy(block.sendProcName, MEDIA_CLI_SRV_PROC_NAME, sizeof(MEDIA_CLI_SRV_PROC_NAME));
        block.msgId = MEDIA_CLI_EVENT_PROC_START + 1;  // not a start: that one waits for the server
        block.uid = getuid();
        block.dataLen = static_cast<u32>(data.size());
        block.data = data.empty() ? nullptr : data.data();
        (void)MediaCliNotifyHandler(&block);
    },
};
constexpr size_t kCallCount = sizeof(kCalls) / sizeof(kCalls[0]);

}  // namespace

extern "C" u32 OsMsgSynSend(TagMsgBlock *request, TagMsgBlock **response, u32)
{
    if (request == nullptr || response == nullptr || (request->dataLen != 0 && request->data == nullptr)) {
        __builtin_trap();  // a request that does not hold what it says
    }
    auto *block = static_cast<TagMsgBlock *>(std::calloc(1, sizeof(TagMsgBlock)));
    if (block == nullptr) {
        return 1;
    }
    std::memcpy(block->sendProcName, request->recvProcName, sizeof(block->sendProcName));
    std::memcpy(block->sendTaskName, request->recvTaskName, sizeof(block->sendTaskName));
    block->msgId = request->msgId;
    block->dataLen = static_cast<u32>(g_answerLen);
    if (g_answerLen != 0) {
        block->data = std::malloc(g_answerLen);
        std::memcpy(block->data, g_answer, g_answerLen);
    }
    ++g_outstanding;
    *response = block;
    return OS_MSG_OK;
}

extern "C" u32 OsMsgSynRespFree(TagMsgBlock *response)
{
    if (response == nullptr || g_outstanding == 0) {
        __builtin_trap();  // freed twice, or never handed out
    }
    --g_outstanding;
    std::free(response->data);
    std::free(response);
    return OS_MSG_OK;
}

extern "C" u32 OsMsgAsynSend(TagMsgBlock *block)
{
    if (block == nullptr || (block->dataLen != 0 && block->data == nullptr)) {
        __builtin_trap();
    }
    return OS_MSG_OK;
}

int LLVMFuzzerInitialize(int *, char ***)
{
    nuvi::fuzz::SetUp();
    MediaCliSetCallBackFunc(Event);
    return 0;
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0 || size > nuvi::fuzz::kMaxInput) {
        return 0;
    }
    const size_t row = data[0] % kCallCount;
    g_answer = data + 1;
    g_answerLen = size - 1;
    kCalls[row]();
    if (g_outstanding != 0) {
        __builtin_trap();  // an answer block never freed
    }
    g_answer = nullptr;
    g_answerLen = 0;
    return 0;
}
