// A codec library for the encoder's tests, for the codecs the project has
// no library for: its table is whole (or lacks pFucEncode with
// ACM_TEST_NO_ENCODE), and its encode writes what a test can read back:
// the bytes 1, 2, 3, ... (an odd count: one per 64 input samples, plus one
// when even) followed by nothing, or with ACM_TEST_LATM_PROBE one byte, the
// LATM word the instance holds during the encode. Built per codec with the
// entry it exports (ACM_TEST_ENTRY). AcmTestLiveInstances counts the
// instances not deleted.
#include <stdlib.h>
#include <string.h>

#include "acm_codec_op.h"

#define ACM_TEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Instance {
    ACM_S_CODEC_INFO info;
};

int g_live = 0;

u32 GetDefaultInfo(ACM_S_CODEC_INFO *info)
{
    memset(info, 0, sizeof(*info));
    info->ulAacldLatmWord = 1;
    return ACM_CODEC_OK;
}

u32 CreateEnc(void *channelObject)
{
    Instance *inst = static_cast<Instance *>(calloc(1, sizeof(Instance)));
    if (inst == nullptr) {
        return ACM_CODEC_ERR_NO_MEM;
    }
    GetDefaultInfo(&inst->info);
    g_live++;
    static_cast<ACM_S_CODEC_CHANNEL_HEAD *>(channelObject)->pvCodec = inst;
    return ACM_CODEC_OK;
}

u32 CreateEncMem(void *channelObject, AcmMallocFunc, AcmFreeFunc)
{
    return CreateEnc(channelObject);
}

u32 DeleteEnc(void *handle)
{
    if (handle != nullptr) {
        g_live--;
        free(handle);
    }
    return ACM_CODEC_OK;
}

u32 EncCtrl(void *handle, u32 command, ACM_S_CODEC_INFO *info)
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

#ifndef ACM_TEST_NO_ENCODE
u32 Encode(void *handle, ACM_S_ENC_PROC *record)
{
    const Instance *inst = static_cast<const Instance *>(handle);
#ifdef ACM_TEST_LATM_PROBE
    record->pucOutData[0] = static_cast<u8>(inst->info.ulAacldLatmWord);
    record->ulOutBytes = 1;
#else
    (void)inst;
    u32 n = record->ulInSamples / 64;
    n |= 1u;
    for (u32 i = 0; i < n; i++) {
        record->pucOutData[i] = static_cast<u8>(i + 1);
    }
    record->ulOutBytes = n;
#endif
    return ACM_CODEC_OK;
}
#endif

AcmCodecOp MakeTable()
{
    AcmCodecOp op;
    memset(&op, 0, sizeof(op));
    op.pGetDefaultInfo = GetDefaultInfo;
    op.pCreateEnc = CreateEnc;
    op.pDeleteEnc = DeleteEnc;
    op.pFuncEncCtrl = EncCtrl;
#ifndef ACM_TEST_NO_ENCODE
    op.pFucEncode = Encode;
#endif
    op.pCreateEncMem = CreateEncMem;
    return op;
}

const AcmCodecOp kTable = MakeTable();

}  // namespace

ACM_TEST_EXPORT void ACM_TEST_ENTRY(void **cell)
{
    *cell = const_cast<AcmCodecOp *>(&kTable);
}

ACM_TEST_EXPORT int AcmTestLiveInstances(void)
{
    return g_live;
}
