// The adaptive jitter buffer's calls as the capture tests need them, until
// the network-resilience library is built into the engine: a first-in
// first-out buffer that decodes one packet per request through the
// registered callback and asks it to conceal when it holds none.
#include <cstring>
#include <deque>
#include <mutex>

#include "acm_nr_lib.h"

struct JVQ_JB_Obj {
    JVQ_JB_CreateParams params;
    void *context = nullptr;
    JVQ_JB_DecodeFn decode = nullptr;
    std::deque<JVQ_JB_Packet *> packets;
    i16 pcm[2 * 960] = {};
};

namespace {
constexpr i32 kMemory = 64;
}

extern "C" {

i32 JVQ_JB_GetMemorySize(void)
{
    return kMemory;
}

i32 JVQ_JB_Create(JVQ_JB_Obj **handleOut, const JVQ_JB_CreateParams *params)
{
    if (handleOut == nullptr || params == nullptr) {
        return -1;
    }
    JVQ_JB_Obj *obj = new JVQ_JB_Obj;
    obj->params = *params;
    *handleOut = obj;
    return 0;
}

i32 JVQ_JB_RegDecode(JVQ_JB_Obj *handle, void *context, JVQ_JB_DecodeFn decode)
{
    if (handle == nullptr) {
        return -1;
    }
    handle->context = context;
    handle->decode = decode;
    return 0;
}

i32 JVQ_JB_Init(JVQ_JB_Obj *handle, const JVQ_JB_InitParams *params, u32 rateHz, u32 zero, u32 channels)
{
    (void)params;
    (void)rateHz;
    (void)zero;
    (void)channels;
    return handle == nullptr ? -1 : 0;
}

i32 JVQ_JB_Destroy(JVQ_JB_Obj *handle)
{
    if (handle == nullptr) {
        return -1;
    }
    for (JVQ_JB_Packet *packet : handle->packets) {
        handle->params.freePacket(packet);
    }
    delete handle;
    return 0;
}

i32 JVQ_JB_AddPacket(JVQ_JB_Obj *handle, JVQ_JB_Packet *packet)
{
    if (handle == nullptr || packet == nullptr) {
        return -1;
    }
    handle->packets.push_back(packet);
    return 0;
}

i32 JVQ_JB_CheckBufStatus(JVQ_JB_Obj *handle)
{
    return handle == nullptr ? -1 : 0;
}

i32 JVQ_JB_GetPcmData(JVQ_JB_Obj *handle, i16 **pcmOut, u32 *samplesOut)
{
    if (handle == nullptr || pcmOut == nullptr || samplesOut == nullptr || handle->decode == nullptr) {
        return -1;
    }
    JVQ_JB_Packet *packet = nullptr;
    if (!handle->packets.empty()) {
        packet = handle->packets.front();
        handle->packets.pop_front();
    }
    JVQ_JB_DecParams params = {};
    params.lost = packet == nullptr ? 1 : 0;
    params.packet = packet != nullptr ? packet->data : nullptr;
    params.size = packet != nullptr ? packet->dataLen : 0;
    params.out = handle->pcm;
    (void)handle->decode(handle->context, &params);
    if (packet != nullptr) {
        handle->params.freePacket(packet);
    }
    *pcmOut = handle->pcm;
    *samplesOut = params.outCount;
    return 0;
}

i32 JVQ_JB_GetPackNuminJB(JVQ_JB_Obj *handle, u32 *countOut)
{
    if (handle == nullptr || countOut == nullptr) {
        return -1;
    }
    *countOut = static_cast<u32>(handle->packets.size());
    return 0;
}

i32 JVQ_JB_GetRunParams(JVQ_JB_Obj *handle, JVQ_JB_RunParams *run)
{
    if (handle == nullptr || run == nullptr) {
        return -1;
    }
    memset(run, 0, sizeof(*run));
    return 0;
}

}  // extern "C"
