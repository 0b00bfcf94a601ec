// A codec library for the decoder's tests, for the codecs the project has
// no library for. Its decode writes what a test can read back: with
// ACM_TEST_FRAMES (G.722.1C) one call per frame, the decoder frame length
// of samples all equal to the frame's first byte as the codec sees it;
// with ACM_TEST_SUBFRAMES (AAC-LD) one sub-frame per call, a block of the
// decoder frame length per channel of value 10 x call + channel, the packet
// marked finished after the set sub-frame count. Built per codec with the
// entry it exports (ACM_TEST_ENTRY). ACM_TEST_STREAM_32K is the AAC-LD one
// whose stream turns out, at its first packet, to be 32 kHz.
#if defined(ACM_TEST_STREAM_32K) && !defined(ACM_TEST_SUBFRAMES)
#define ACM_TEST_SUBFRAMES
#endif
#include <stdlib.h>
#include <string.h>

#include "acm_codec_op.h"

#define ACM_TEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Instance {
    ACM_S_CODEC_INFO info;
    u32 calls;
};

u32 GetDefaultInfo(ACM_S_CODEC_INFO *info)
{
    memset(info, 0, sizeof(*info));
    info->ulChannels = 1;
    info->ulDecFrameLen = 320;
    return ACM_CODEC_OK;
}

u32 CreateDec(void *channelObject)
{
    Instance *inst = static_cast<Instance *>(calloc(1, sizeof(Instance)));
    if (inst == nullptr) {
        return ACM_CODEC_ERR_NO_MEM;
    }
    GetDefaultInfo(&inst->info);
    static_cast<ACM_S_CODEC_CHANNEL_HEAD *>(channelObject)->pvCodec = inst;
    return ACM_CODEC_OK;
}

u32 CreateDecMem(void *channelObject, AcmMallocFunc, AcmFreeFunc)
{
    return CreateDec(channelObject);
}

u32 DeleteDec(void *handle)
{
    free(handle);
    return ACM_CODEC_OK;
}

u32 DecCtrl(void *handle, u32 command, ACM_S_CODEC_INFO *info)
{
    Instance *inst = static_cast<Instance *>(handle);
    if (command == ACM_CODEC_CTRL_GET) {
        *info = inst->info;
    } else if (command == ACM_CODEC_CTRL_SET || command == ACM_CODEC_CTRL_APPLY) {
        inst->info = *info;
    } else {
        return ACM_CODEC_ERR_CMD;
    }
    return ACM_CODEC_OK;
}

u32 Decode(void *handle, ACM_S_DEC_PROC *record, u32)
{
    Instance *inst = static_cast<Instance *>(handle);
    const u32 frame = inst->info.ulDecFrameLen;
#ifdef ACM_TEST_FRAMES
    if (record->pucInData == nullptr || record->ulInBytes == 0) {
        return ACM_CODEC_ERR_LENGTH;
    }
    for (u32 i = 0; i < frame; i++) {
        record->pwOutData[i] = record->pucInData[0];
    }
    record->ulOutSamples = frame;
#else
    const u32 channels = inst->info.ulChannels;
    for (u32 c = 0; c < channels; c++) {
        for (u32 i = 0; i < frame; i++) {
            record->pwOutData[c * frame + i] = static_cast<i16>(10 * inst->calls + c);
        }
    }
    record->ulOutSamples = channels * frame;
    inst->calls++;
#ifdef ACM_TEST_STREAM_32K
    inst->info.ulSampleRate = 32000;
#endif
    record->bPacketDone = (inst->calls % inst->info.ulAacldDecSubFrames) == 0 ? 1u : 0u;
    if (record->bPacketDone != 0) {
        inst->calls = 0;
    }
#endif
    return ACM_CODEC_OK;
}

AcmCodecOp MakeTable()
{
    AcmCodecOp op;
    memset(&op, 0, sizeof(op));
    op.pGetDefaultInfo = GetDefaultInfo;
    op.pCreateDec = CreateDec;
    op.pDeleteDec = DeleteDec;
    op.pFuncDecCtrl = DecCtrl;
    op.pFucDecode = Decode;
    op.pCreateDecMem = CreateDecMem;
    return op;
}

const AcmCodecOp kTable = MakeTable();

}  // namespace

ACM_TEST_EXPORT void ACM_TEST_ENTRY(void **cell)
{
    *cell = const_cast<AcmCodecOp *>(&kTable);
}
