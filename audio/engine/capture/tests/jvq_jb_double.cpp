// The adaptive jitter buffer's calls as the capture tests need them, in
// place of the engine's own jitter buffer (audio/jb; auds_aitask_ajb_test.cpp
// runs the task over that one): a first-in first-out buffer that decodes one
// packet per request through the registered callback and asks it to conceal
// when it holds none.
#include <cstring>
#include <deque>
#include <mutex>

#include "acm_nr_lib.h"

// Keeps packets by pointer in arrival order and hands their memory back through the release
// function given at creation, either after decoding or on destruction. An instance must be created
// and given a decode callback before PCM can be requested; initialisation only checks the handle.
struct JbInstance {
    JbCreateParam params;
    void *context = nullptr;
    JbDecodeFn decode = nullptr;
    std::deque<JbRtpPacket *> packets;
    // The caller of JVQ_JB_GetPcmData gets a pointer into this array, so the samples last only
    // until the next request or the destruction.
    i16 pcm[2 * 960] = {};
};

namespace {
constexpr i32 kMemory = 64;
}

extern "C" {

i32 JVQ_JB_GetMemorySize(void)
{
    // Only reported: JVQ_JB_Create allocates with new and takes no memory from the caller.
    return kMemory;
}

i32 JVQ_JB_Create(JVQ_JB_Obj **handleOut, const JbCreateParam *params)
{
    if (handleOut == nullptr || params == nullptr) {
        return -1;
    }
    JVQ_JB_Obj *obj = new JVQ_JB_Obj;
    obj->params = *params;
    *handleOut = obj;
    return 0;
}

i32 JVQ_JB_RegDecode(JVQ_JB_Obj *handle, void *context, JbDecodeFn decode)
{
    if (handle == nullptr) {
        return -1;
    }
    handle->context = context;
    handle->decode = decode;
    return 0;
}

i32 JVQ_JB_Init(JVQ_JB_Obj *handle, const JbInitParam *params, u32 rateHz, u32 zero, u16 channels)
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
    // The deque holds bare pointers, so packets never decoded must be released before the delete.
    for (JbRtpPacket *packet : handle->packets) {
        handle->params.pfRtpMemFree(packet);
    }
    delete handle;
    return 0;
}

i32 JVQ_JB_AddPacket(JVQ_JB_Obj *handle, JbRtpPacket *packet)
{
    if (handle == nullptr || packet == nullptr) {
        return -1;
    }
    // From here the buffer owns the packet; after a -1 it stays with the caller.
    handle->packets.push_back(packet);
    return 0;
}

i32 JVQ_JB_CheckBufStatus(JVQ_JB_Obj *handle)
{
    return handle == nullptr ? -1 : 0;
}

i32 JVQ_JB_GetPcmData(JVQ_JB_Obj *handle, i16 **pcmOut, u16 *samplesOut)
{
    if (handle == nullptr || pcmOut == nullptr || samplesOut == nullptr || handle->decode == nullptr) {
        return -1;
    }
    JbRtpPacket *packet = nullptr;
    if (!handle->packets.empty()) {
        packet = handle->packets.front();
        handle->packets.pop_front();
    }
    JbDecParam params = {};
    // An empty queue gives ulLost 1, null data and length 0, and the callback still runs.
    params.ulLost = packet == nullptr ? 1 : 0;
    params.pucData = packet != nullptr ? packet->pucData : nullptr;
    params.ulLen = packet != nullptr ? packet->ulLen : 0;
    params.psOut = handle->pcm;
    (void)handle->decode(handle->context, &params);
    // The callback reads pucData taken from the packet, so the release has to follow it.
    if (packet != nullptr) {
        handle->params.pfRtpMemFree(packet);
    }
    *pcmOut = handle->pcm;
    *samplesOut = static_cast<u16>(params.ulOutLen);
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

i32 JVQ_JB_GetRunParams(JVQ_JB_Obj *handle, JbRunParams *run)
{
    if (handle == nullptr || run == nullptr) {
        return -1;
    }
    memset(run, 0, sizeof(*run));
    return 0;
}

}  // extern "C"
