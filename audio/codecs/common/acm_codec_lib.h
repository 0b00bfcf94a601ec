/*
 * What every codec library builds its operation table from: the instance
 * memory (the manager's allocation functions, or the C library's), the
 * handle stored in the channel object, and the slot functions that check
 * their arguments and hand each call to the library's encoder or decoder
 * class. A library defines
 *   struct Encoder { u32 Init(); u32 Control(u32, ACM_S_CODEC_INFO *);
 *                    u32 Encode(ACM_S_ENC_PROC *); AcmCodecMemory Memory(); };
 *   struct Decoder { u32 Init(); u32 Control(u32, ACM_S_CODEC_INFO *);
 *                    u32 Decode(ACM_S_DEC_PROC *, u32 loss); AcmCodecMemory Memory(); };
 * (constructed from the AcmCodecMemory they live in) and a defaults
 * function, and fills its
 * table with MakeOpTable<Encoder, Decoder>. Only the library's entry
 * JVQ_<NAME>_GetAddr is exported.
 */
#ifndef ACM_CODEC_LIB_H
#define ACM_CODEC_LIB_H

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "acm_codec_op.h"

#define ACM_CODEC_ENTRY extern "C" __attribute__((visibility("default")))

namespace acmcodec {

// The functions an instance takes its memory from and gives it back to.
struct AcmCodecMemory {
    AcmMallocFunc pfMalloc;
    AcmFreeFunc pfFree;

    void *Alloc(size_t size) const
    {
        return size <= UINT32_MAX ? pfMalloc(static_cast<u32>(size), __FILE__, __LINE__) : nullptr;
    }
    void Free(void *address) const
    {
        if (address != nullptr) {
            pfFree(address, __FILE__, __LINE__);
        }
    }
};

inline void *SystemMalloc(u32 size, const char *, u32)
{
    return std::malloc(size);
}
inline void SystemFree(void *address, const char *, u32)
{
    std::free(address);
}
inline AcmCodecMemory SystemMemory()
{
    return AcmCodecMemory{SystemMalloc, SystemFree};
}

// An instance of T in memory of mem, constructed with mem and initialised;
// null when either fails (nothing is left allocated).
template <class T> T *NewInstance(const AcmCodecMemory &mem)
{
    void *block = mem.Alloc(sizeof(T));
    if (block == nullptr) {
        return nullptr;
    }
    T *instance = new (block) T(mem);
    if (instance->Init() != ACM_CODEC_OK) {
        instance->~T();
        mem.Free(block);
        return nullptr;
    }
    return instance;
}

// Destroys an instance made by NewInstance; its memory goes back to the
// functions it came from.
template <class T> void DeleteInstance(T *instance)
{
    if (instance == nullptr) {
        return;
    }
    const AcmCodecMemory mem = instance->Memory();
    instance->~T();
    mem.Free(instance);
}

// The slot functions of a table over the library's Encoder and Decoder.
template <class Encoder, class Decoder> struct AcmCodecSlots {
    template <class T> static u32 Create(void *channelObject, AcmMallocFunc pfMalloc, AcmFreeFunc pfFree)
    {
        if (channelObject == nullptr || pfMalloc == nullptr || pfFree == nullptr) {
            return ACM_CODEC_ERR_NULL;
        }
        T *instance = NewInstance<T>(AcmCodecMemory{pfMalloc, pfFree});
        if (instance == nullptr) {
            return ACM_CODEC_ERR_NO_MEM;
        }
        static_cast<ACM_S_CODEC_CHANNEL_HEAD *>(channelObject)->pvCodec = instance;
        return ACM_CODEC_OK;
    }
    static u32 CreateEnc(void *channelObject) { return Create<Encoder>(channelObject, SystemMalloc, SystemFree); }
    static u32 CreateDec(void *channelObject) { return Create<Decoder>(channelObject, SystemMalloc, SystemFree); }
    static u32 CreateEncMem(void *channelObject, AcmMallocFunc pfMalloc, AcmFreeFunc pfFree)
    {
        return Create<Encoder>(channelObject, pfMalloc, pfFree);
    }
    static u32 CreateDecMem(void *channelObject, AcmMallocFunc pfMalloc, AcmFreeFunc pfFree)
    {
        return Create<Decoder>(channelObject, pfMalloc, pfFree);
    }
    static u32 DeleteEnc(void *handle)
    {
        if (handle == nullptr) {
            return ACM_CODEC_ERR_NULL;
        }
        DeleteInstance(static_cast<Encoder *>(handle));
        return ACM_CODEC_OK;
    }
    static u32 DeleteDec(void *handle)
    {
        if (handle == nullptr) {
            return ACM_CODEC_ERR_NULL;
        }
        DeleteInstance(static_cast<Decoder *>(handle));
        return ACM_CODEC_OK;
    }
    static u32 EncCtrl(void *handle, u32 command, ACM_S_CODEC_INFO *info)
    {
        if (handle == nullptr || info == nullptr) {
            return ACM_CODEC_ERR_NULL;
        }
        if (command > ACM_CODEC_CTRL_SET) {
            return ACM_CODEC_ERR_CMD;
        }
        return static_cast<Encoder *>(handle)->Control(command, info);
    }
    static u32 DecCtrl(void *handle, u32 command, ACM_S_CODEC_INFO *info)
    {
        if (handle == nullptr || info == nullptr) {
            return ACM_CODEC_ERR_NULL;
        }
        if (command > ACM_CODEC_CTRL_SET) {
            return ACM_CODEC_ERR_CMD;
        }
        return static_cast<Decoder *>(handle)->Control(command, info);
    }
    static u32 Encode(void *handle, ACM_S_ENC_PROC *record)
    {
        if (handle == nullptr || record == nullptr) {
            return ACM_CODEC_ERR_NULL;
        }
        record->ulOutBytes = 0;
        if (record->psInData == nullptr || record->pucOutData == nullptr) {
            return ACM_CODEC_ERR_NULL;
        }
        return static_cast<Encoder *>(handle)->Encode(record);
    }
    static u32 Decode(void *handle, ACM_S_DEC_PROC *record, u32 lossIndicator)
    {
        if (handle == nullptr || record == nullptr) {
            return ACM_CODEC_ERR_NULL;
        }
        record->ulOutSamples = 0;
        if (record->pwOutData == nullptr || (lossIndicator == ACM_PACKET_RECEIVED && record->pucInData == nullptr)) {
            return ACM_CODEC_ERR_NULL;
        }
        return static_cast<Decoder *>(handle)->Decode(record, lossIndicator);
    }
};

// The table of a library over its Encoder and Decoder; pack is the Opus
// pack step (null for the codecs without one).
template <class Encoder, class Decoder>
constexpr AcmCodecOp MakeOpTable(u32 (*defaultInfo)(ACM_S_CODEC_INFO *),
                                 u32 (*pack)(void *, const ACM_S_ENC_PACK *, u32, u8 *, u32 *))
{
    using Slots = AcmCodecSlots<Encoder, Decoder>;
    AcmCodecOp op{};
    op.pGetDefaultInfo = defaultInfo;
    op.pCreateEnc = Slots::CreateEnc;
    op.pDeleteEnc = Slots::DeleteEnc;
    op.pCreateDec = Slots::CreateDec;
    op.pDeleteDec = Slots::DeleteDec;
    op.pFuncEncCtrl = Slots::EncCtrl;
    op.pEncPack = pack;
    op.pFucEncode = Slots::Encode;
    op.pFuncDecCtrl = Slots::DecCtrl;
    op.pFucDecode = Slots::Decode;
    op.pCreateEncMem = Slots::CreateEncMem;
    op.pCreateDecMem = Slots::CreateDecMem;
    return op;
}

// Checked control commands: GET copies the instance's record out, SET and
// APPLY hand the caller's record to apply (which keeps the instance as it
// was when it refuses).
template <class Apply> u32 ControlRecord(u32 command, ACM_S_CODEC_INFO *info, ACM_S_CODEC_INFO *current, Apply apply)
{
    if (command == ACM_CODEC_CTRL_GET) {
        *info = *current;
        return ACM_CODEC_OK;
    }
    const ACM_S_CODEC_INFO wanted = *info;
    const u32 ret = apply(wanted);
    if (ret == ACM_CODEC_OK) {
        *current = wanted;
    }
    return ret;
}

// The default record of a mono codec: one rate, one bit rate and one frame
// length both ways, the rest zero.
inline u32 MonoDefaultInfo(ACM_S_CODEC_INFO *info, u32 rate, u32 bitrate, u32 frameSamples)
{
    if (info == nullptr) {
        return ACM_CODEC_ERR_NULL;
    }
    std::memset(info, 0, sizeof(*info));
    info->ulSampleRate = rate;
    info->ulChannels = 1;
    info->ulEncBitrate = bitrate;
    info->ulEncFrameLen = frameSamples;
    info->ulDecBitrate = bitrate;
    info->ulDecFrameLen = frameSamples;
    return ACM_CODEC_OK;
}

}  // namespace acmcodec

#endif  // ACM_CODEC_LIB_H
