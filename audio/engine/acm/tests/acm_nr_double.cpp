// The network-resilience double (acm_nr_double.h).
#include "acm_nr_double.h"

#include <string.h>

// The body behind the JVQ_JB_Obj handle. Double().lastBuffer points at the jb inside it, which
// lets a test read what the wrapper handed over.
struct JbInstance {
    nrdouble::JitterBuffer jb;
};

struct FEC_Obj {
    nrdouble::Fec fec;
};

namespace nrdouble {

// The state is built on the first call, so nothing depends on the order of static initialisation;
// the library functions below and the tests share this one object.
State &Double()
{
    static State state;
    return state;
}

void Reset()
{
    // The live counts survive the reset. With one buffer still open, a count set to 0 would drop
    // to -1 on its destruction and upset the before-and-after comparison in the test fixture.
    const int liveBuffers = Double().liveBuffers;
    const int liveFec = Double().liveFec;
    Double() = State();
    Double().liveBuffers = liveBuffers;
    Double().liveFec = liveFec;
}

}  // namespace nrdouble

using nrdouble::Double;

i32 JVQ_JB_GetMemorySize(void)
{
    return Double().memorySize;
}

i32 JVQ_JB_Create(JVQ_JB_Obj **handleOut, const JbCreateParam *params)
{
    if (handleOut == nullptr || params == nullptr || params->pvMem == nullptr) {
        return -1;
    }
    // A forced refusal comes before the allocation, so liveBuffers stays unchanged and the caller
    // still owns pvMem.
    if (Double().createResult != 0) {
        *handleOut = nullptr;
        return Double().createResult;
    }
    JVQ_JB_Obj *obj = new JVQ_JB_Obj;
    obj->jb.created = *params;
    // The length is read from the state again, so memorySize must not grow between
    // JVQ_JB_GetMemorySize and this call.
    memset(params->pvMem, 0x5A, static_cast<size_t>(Double().memorySize));  // the whole block is usable
    *handleOut = obj;
    Double().lastBuffer = &obj->jb;
    Double().liveBuffers++;
    return 0;
}

i32 JVQ_JB_RegDecode(JVQ_JB_Obj *handle, void *context, JbDecodeFn decode)
{
    handle->jb.decodeContext = context;
    handle->jb.decode = decode;
    return 0;
}

i32 JVQ_JB_Init(JVQ_JB_Obj *handle, const JbInitParam *params, u32 rateHz, u32 zero, u16 channels)
{
    (void)zero;
    // The arguments are recorded even when initResult reports a failure.
    handle->jb.init = *params;
    handle->jb.initRate = rateHz;
    handle->jb.initChannels = channels;
    return Double().initResult;
}

i32 JVQ_JB_Destroy(JVQ_JB_Obj *handle)
{
    // Packets still queued belong to the buffer and go back through the caller's free function.
    // This must precede the delete, because that function pointer is stored in the handle.
    for (JbRtpPacket *pkt : handle->jb.packets) {
        handle->jb.created.pfRtpMemFree(pkt);
    }
    // Destroying an older buffer leaves the pointer to a newer one in place.
    if (Double().lastBuffer == &handle->jb) {
        Double().lastBuffer = nullptr;
    }
    Double().liveBuffers--;
    delete handle;
    return 0;
}

i32 JVQ_JB_AddPacket(JVQ_JB_Obj *handle, JbRtpPacket *packet)
{
    // Ownership passes with the call, whatever the result: a refused packet is freed here and the
    // caller must not free it again.
    if (Double().addResult != 0) {
        handle->jb.created.pfRtpMemFree(packet);
        return Double().addResult;
    }
    handle->jb.packets.push_back(packet);
    return 0;
}

i32 JVQ_JB_CheckBufStatus(JVQ_JB_Obj *handle)
{
    (void)handle;
    return Double().statusResult;
}

i32 JVQ_JB_GetPcmData(JVQ_JB_Obj *handle, i16 **pcmOut, u16 *samplesOut)
{
    // Returns before the queue is touched, so a forced failure consumes no packet.
    if (Double().pcmResult != 0) {
        return Double().pcmResult;
    }
    JbDecParam params = {};
    JbRtpPacket *pkt = nullptr;
    if (handle->jb.packets.empty()) {
        // An empty queue still runs the decoder, with ulLost set, no data and length 0.
        params.ulLost = 1;
    } else {
        pkt = handle->jb.packets.front();
        handle->jb.packets.pop_front();
        // Skips the fixed 12-byte RTP header: a 15-byte packet yields 3 payload bytes. The packet
        // must hold at least 12 bytes, or the unsigned length wraps.
        params.pucData = pkt->pucData + 12;
        params.ulLen = pkt->ulLen - 12;
    }
    params.psOut = handle->jb.pcm;
    // Cleared so that a 1 after the call can only have come from the decode function.
    params.ucFrameType = 0;
    const u32 ret = handle->jb.decode(handle->jb.decodeContext, &params);
    // Freed after decoding, since pucData points into the packet's data, and before the result
    // check, so a failed decode also uses up its packet.
    if (pkt != nullptr) {
        handle->jb.created.pfRtpMemFree(pkt);
    }
    if (ret != 0 || params.ucFrameType != 1) {
        return -2;
    }
    *pcmOut = handle->jb.pcm;
    *samplesOut = static_cast<u16>(params.ulOutLen);
    return 0;
}

i32 JVQ_JB_GetPackNuminJB(JVQ_JB_Obj *handle, u32 *countOut)
{
    *countOut = static_cast<u32>(handle->jb.packets.size());
    return Double().countResult;
}

i32 JVQ_JB_GetRunParams(JVQ_JB_Obj *handle, JbRunParams *run)
{
    run->lPacketsReceivedNum = static_cast<u32>(handle->jb.packets.size());
    // Fixed, differing values, so a statistic copied from the wrong field shows up in the test.
    run->usInitDepth = 3;
    run->fAveJitter = 12.5;
    run->ulPlcChnCount[0] = 7;
    run->ulPlcChnCount[1] = 8;
    run->ulOutOfOrderThreshOld = 77;
    return Double().runResult;
}

u32 FEC_GetDecChannelLength(const FECDEC_ChannelRecord *record)
{
    Double().decRecord = *record;
    return Double().fecChannelLength;
}

FEC_Obj *FECDEC_Create(const FECDEC_ChannelRecord *record, u32 *errorOut)
{
    if (Double().fecCreateFails || record->memory == nullptr || record->output == nullptr) {
        *errorOut = 0x77;
        return nullptr;
    }
    *errorOut = 0;
    FEC_Obj *obj = new FEC_Obj;
    obj->fec.dec = *record;
    obj->fec.status = record->enable;
    memset(record->memory, 0x5A, record->memLen);
    Double().decRecord = *record;
    Double().liveFec++;
    return obj;
}

u32 FECDEC_Control(FEC_Obj *handle, u32 command, u32 *status)
{
    // The signed result comes back as u32: -7 is returned as 0xfffffff9.
    if (Double().fecResult != 0) {
        return Double().fecResult;
    }
    if (command == 0) {
        *status = handle->fec.status;
    } else {
        handle->fec.status = *status;
    }
    return 0;
}

u32 FEC_Decode(FEC_Obj *handle, const u8 *data, u16 size, u32 *errorOut)
{
    if (Double().fecResult != 0) {
        *errorOut = 0x55;
        return Double().fecResult;
    }
    *errorOut = 0;
    // Passes the input through before returning, with 0 as the last argument; nothing is rebuilt
    // from parity.
    handle->fec.dec.output(data, size, handle->fec.dec.channel, 0);
    return 0;
}

u32 FECDEC_Delete(FEC_Obj *handle)
{
    // The object is gone and the count lowered even if fecResult reports a failure.
    Double().liveFec--;
    delete handle;
    return Double().fecResult;
}

u32 FEC_GetEncChannelLength(const FECENC_ChannelRecord *record)
{
    Double().encRecord = *record;
    return Double().fecChannelLength;
}

FEC_Obj *FECENC_Create(const FECENC_ChannelRecord *record, u32 *errorOut)
{
    if (Double().fecCreateFails || record->memory == nullptr || record->output == nullptr) {
        *errorOut = 0x78;
        return nullptr;
    }
    *errorOut = 0;
    FEC_Obj *obj = new FEC_Obj;
    obj->fec.encoder = true;
    obj->fec.enc = *record;
    obj->fec.encStatus = {record->enable, record->makeMode};
    memset(record->memory, 0x5A, record->memLen);
    Double().encRecord = *record;
    Double().liveFec++;
    return obj;
}

u32 FECENC_Control(FEC_Obj *handle, u32 command, FECENC_Status *status)
{
    if (Double().fecResult != 0) {
        return Double().fecResult;
    }
    if (command == 0) {
        *status = handle->fec.encStatus;
    } else {
        handle->fec.encStatus = *status;
    }
    return 0;
}

u32 FEC_Encode(FEC_Obj *handle, const u8 *data, u16 size, u32 *errorOut)
{
    if (Double().fecResult != 0) {
        *errorOut = 0x56;
        return Double().fecResult;
    }
    *errorOut = 0;
    nrdouble::Fec &fec = handle->fec;
    fec.enc.output(data, size, fec.enc.channel);
    // Parity grows to the longest packet of the group. New bytes start at 0, so a shorter packet
    // counts as padded with zeros.
    if (fec.parity.size() < size) {
        fec.parity.resize(size, 0);
    }
    for (u32 i = 0; i < size; ++i) {
        fec.parity[i] ^= data[i];
    }
    // With cacheDepth 4 the fourth packet triggers a fifth output. Clearing the parity afterwards
    // makes the next group start from zero bytes.
    if (++fec.grouped == fec.enc.cacheDepth) {
        fec.enc.output(fec.parity.data(), static_cast<u16>(fec.parity.size()), fec.enc.channel);
        fec.parity.clear();
        fec.grouped = 0;
    }
    return 0;
}

u32 FECENC_Delete(FEC_Obj *handle)
{
    Double().liveFec--;
    delete handle;
    return Double().fecResult;
}
