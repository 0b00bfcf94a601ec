// Until the codec-manager decoder and the fixed jitter buffer merge: their
// calls as the decode task uses them, and a minimal working form of each
// (G.711 by formula, a small sorted packet list). Only the decode unit's
// build (declarations) and its tests (everything) use this file.
#ifndef ACM_DEC_INTERIM_DECLS
#define ACM_DEC_INTERIM_DECLS

#include "acm_decoder.h"

NUVI_EXTERN_C_BEGIN

typedef AcmTraceFn AcmDecDebugFn;
ACM_S_DEC_OBJ *AcmDec_Create(const ACM_S_DEC_PARA *pstDecPara, u32 *penErrCode);
}  // namespace

extern "C" {

u32 AcmDec_Delete(ACM_S_DEC_OBJ *pstDecObj);
u32 AcmDec_Process(ACM_S_DEC_OBJ *pDecHandle, const u8 *pucInData, u32 ulInBytes, i16 *pwOutData, u32 *pulOutSamples,
                   const u32 *pExtInfo);
u32 AcmDec_Control(ACM_S_DEC_OBJ *pstDecObj, u32 cmd, u32 subcmd, void *pStatus, u32 ulStatSize);
u32 AcmDec_RegDebugFunc(AcmDecDebugFn pf);
u32 AcmDec_SetDebugCmd(u32 level, u32 on);

#define AUDIO_JITBUF_OK 0x7FFF0000u
#define AUDIO_JITBUF_ERR_RANGE 0x7FFF0004u
#define AUDIO_JITBUF_ERR_NOT_FILLED 0x7FFF000Bu
#define AUDIO_JITBUF_ERR_EMPTY 0x7FFF000Du
#define AUDIO_JITBUF_ERR_LOST 0x7FFF000Eu
#define AUDIO_JITBUF_ERR_DISCARD 0x7FFF000Fu
#define AUDIO_JITBUF_ERR_NO_NODE 0x7FFF0010u
#define AUDIO_JITBUF_NODE_BYTES 2048u

typedef struct {
    u32 udwPtVal;
    u32 udwMaxCanSortPackets;
    u32 udwJitterNum;
} AudioJitBufParams;

typedef struct RtpDataNode {
    u8 *pucData;
    u32 udwDataLen;
    struct RtpDataNode *pstNext;
} RtpDataNode;

typedef struct AudioJitBuf AudioJitBuf;

typedef struct {
    u32 PtVal, MaxSort, JitNum, InSortLink, Enable, TotalRcv, DropPacket, EmptyBuf, LostPkt, rsv9, SendPkt,
        ConFailTime, SyncCount, rsv13, rsv14, AdjDropPkt, AdjWaitPkt, JustJoin, NeedPkt, NextPktSeq, rsv20,
        JitBufEnableCnt, DynJitTime, MaxDynJitNum, CurCntTime, AdjTime, SampleNumms, TimeStampDif, MinJitValue,
        MaxJitValue, CurJitValue;
} AudioJitBufStatus;

typedef struct {
    u32 PtVal, MaxCanSort, jitterNum, startDepth, MaxDynJitNum, dynJitFactor, SampleNumms;
} AudioJitBufCtrlParams;

AudioJitBuf *AudioJitBufCreat(const AudioJitBufParams *pstParams, u32 *error);
u32 AudioJitBufDelete(AudioJitBuf *handle);
u32 AudioJitBufControl(AudioJitBuf *handle, u32 command, const AudioJitBufCtrlParams *params);
u32 AudioJitBufGetStatus(AudioJitBuf *handle, AudioJitBufStatus *status);
RtpDataNode *AudioJitBufGetEmptyBuffer(AudioJitBuf *handle, u32 *error);
u32 AudioJitBufReturnEmptyBuffer(AudioJitBuf *handle, RtpDataNode *node);
u32 AudioJitBufSortPacket(AudioJitBuf *handle, RtpDataNode *node);
u32 AudioJitBufGetPacket(AudioJitBuf *handle, u8 *out, u32 *length);

NUVI_EXTERN_C_END

#endif /* ACM_DEC_INTERIM_DECLS */

#ifndef ACM_DEC_INTERIM_DECLARATIONS_ONLY

#include <stdlib.h>
#include <string.h>

#include <list>

namespace {

struct InterimDec {
    ACM_S_DEC_OBJ obj;
};

i16 Ulaw(u8 v)
{
    v = static_cast<u8>(~v);
    i32 t = ((v & 0x0F) << 3) + 0x84;
    t <<= (v & 0x70) >> 4;
    return static_cast<i16>((v & 0x80) ? (0x84 - t) : (t - 0x84));
}

i16 Alaw(u8 v)
{
    v ^= 0x55;
    i32 t = (v & 0x0F) << 4;
    const i32 seg = (v & 0x70) >> 4;
    if (seg == 0) {
        t += 8;
    } else {
        t = (t + 0x108) << (seg - 1);
    }
    return static_cast<i16>((v & 0x80) ? t : -t);
}

}  // namespace

struct AudioJitBuf {
    u32 pt;
    u32 maxSort;
    u32 jitterNum;
    bool filling;
    bool started;
    u16 next;
    u32 given;
    u32 lost;
    u32 held;
    std::list<RtpDataNode *> sorted;
    std::list<RtpDataNode *> empty;
    RtpDataNode nodes[85];
    u8 pool[85][AUDIO_JITBUF_NODE_BYTES];
};

namespace {

ACM_S_DEC_OBJ *InterimCreate(const ACM_S_DEC_PARA *pstDecPara, u32 *penErrCode)
{
    if (penErrCode == nullptr) {
        return nullptr;
    }
    if (pstDecPara == nullptr) {
        *penErrCode = 4;
        return nullptr;
    }
    if (pstDecPara->stDecInfo.enProtocol >= AUD_E_PROTOCOL_BUTT) {
        *penErrCode = 16;
        return nullptr;
    }
    InterimDec *d = static_cast<InterimDec *>(calloc(1, sizeof(InterimDec)));
    if (d == nullptr) {
        *penErrCode = 29;
        return nullptr;
    }
    d->obj.ulFrameLen = pstDecPara->ulFrameLen;
    d->obj.stDecInfo = pstDecPara->stDecInfo;
    d->obj.bFrameDone = 1;
    *penErrCode = 0;
    return &d->obj;
}

}  // namespace

extern "C" {

u32 AcmDec_Delete(ACM_S_DEC_OBJ *pstDecObj)
{
    if (pstDecObj == nullptr) {
        return 2;
    }
    free(pstDecObj);
    return 0;
}

}  // extern "C"

namespace {

u32 InterimProcess(void *handle, const u8 *pucInData, u32 ulInBytes, i16 *pwOutData, u32 *pulOutSamples,
                   const u32 *pExtInfo)
{
    ACM_S_DEC_OBJ *pDecHandle = static_cast<ACM_S_DEC_OBJ *>(handle);
    if (pDecHandle == nullptr || pwOutData == nullptr || pulOutSamples == nullptr || pExtInfo == nullptr) {
        return 2;
    }
    const u32 p = pDecHandle->stDecInfo.enProtocol;
    if (p != AUD_E_PROTOCOL_G711U && p != AUD_E_PROTOCOL_G711A) {
        // Other codecs: silence of one frame.
        const u32 n = pDecHandle->ulFrameLen * pDecHandle->stDecInfo.enTrack;
        memset(pwOutData, 0, n * sizeof(i16));
        *pulOutSamples = n;
        return 0;
    }
    const u32 frames = ulInBytes / 80;
    if (ulInBytes == 0 || ulInBytes % 80 != 0 || frames > 4) {
        return 1;
    }
    const bool alaw = pDecHandle->stDecInfo.enProtocol == AUD_E_PROTOCOL_G711A;
    for (u32 i = 0; i < ulInBytes; i++) {
        pwOutData[i] = (*pExtInfo != 0 || pucInData == nullptr) ? 0 : (alaw ? Alaw(pucInData[i]) : Ulaw(pucInData[i]));
    }
    *pulOutSamples = ulInBytes;
    return 0;
}

void *InterimCreateRow(const void *para, u32 *errCode)
{
    return InterimCreate(static_cast<const ACM_S_DEC_PARA *>(para), errCode);
}

// AcmDec_Create and AcmDec_Process are still the control tasks' seam rows:
// this file installs its own rows there.
struct InterimSeam {
    void *(*acmDecCreate)(const void *para, u32 *errCode);
    u32 (*acmDecProcess)(void *decoder, const u8 *in, u32 inBytes, i16 *out, u32 *outSamples, const u32 *lossFlag);
};
const InterimSeam g_interimSeam = {InterimCreateRow, InterimProcess};

}  // namespace

extern "C" void AudSetCodecSeam(const InterimSeam *seam);

namespace {
struct InstallSeam {
    InstallSeam() { AudSetCodecSeam(&g_interimSeam); }
} g_installSeam;
}  // namespace

extern "C" {

u32 AcmDec_Control(ACM_S_DEC_OBJ *pstDecObj, u32 cmd, u32 subcmd, void *pStatus, u32 ulStatSize)
{
    (void)subcmd;
    (void)ulStatSize;
    if (pstDecObj == nullptr || pStatus == nullptr) {
        return 2;
    }
    return cmd == 0 ? 0 : 23;
}

u32 AcmDec_RegDebugFunc(AcmDecDebugFn pf)
{
    return pf == nullptr ? 25 : 0;
}

u32 AcmDec_SetDebugCmd(u32 level, u32 on)
{
    (void)on;
    return level > 2 ? 26 : 0;
}

AudioJitBuf *AudioJitBufCreat(const AudioJitBufParams *pstParams, u32 *error)
{
    if (error == nullptr) {
        return nullptr;
    }
    if (pstParams == nullptr) {
        *error = 0x7FFF0003u;
        return nullptr;
    }
    if (pstParams->udwJitterNum == 0 || pstParams->udwMaxCanSortPackets > 85 ||
        pstParams->udwMaxCanSortPackets < pstParams->udwJitterNum) {
        *error = AUDIO_JITBUF_ERR_RANGE;
        return nullptr;
    }
    AudioJitBuf *b = new AudioJitBuf();
    b->pt = pstParams->udwPtVal;
    b->maxSort = pstParams->udwMaxCanSortPackets;
    b->jitterNum = pstParams->udwJitterNum;
    b->filling = true;
    for (u32 i = 0; i < 85; i++) {
        b->nodes[i].pucData = b->pool[i];
        b->empty.push_back(&b->nodes[i]);
    }
    *error = AUDIO_JITBUF_OK;
    return b;
}

u32 AudioJitBufDelete(AudioJitBuf *handle)
{
    if (handle == nullptr) {
        return 0x7FFF0001u;
    }
    delete handle;
    return 0;
}

u32 AudioJitBufControl(AudioJitBuf *handle, u32 command, const AudioJitBufCtrlParams *params)
{
    if (handle == nullptr) {
        return 0x7FFF0001u;
    }
    if (params == nullptr) {
        return 0x7FFF0003u;
    }
    if (command == 2) {
        if (params->jitterNum > handle->maxSort) {
            return AUDIO_JITBUF_ERR_RANGE;
        }
        handle->jitterNum = params->jitterNum;
        handle->filling = true;
        return 0;
    }
    return command <= 3 ? 0 : 0x7FFF0006u;
}

u32 AudioJitBufGetStatus(AudioJitBuf *handle, AudioJitBufStatus *status)
{
    if (handle == nullptr) {
        return 0x7FFF0001u;
    }
    if (status == nullptr) {
        return 0x7FFF0005u;
    }
    memset(status, 0, sizeof(*status));
    status->PtVal = handle->pt;
    status->MaxSort = handle->maxSort;
    status->JitNum = handle->jitterNum;
    status->InSortLink = static_cast<u32>(handle->sorted.size());
    status->Enable = handle->filling ? 1 : 0;
    status->LostPkt = handle->lost;
    status->SendPkt = handle->given;
    return 0;
}

RtpDataNode *AudioJitBufGetEmptyBuffer(AudioJitBuf *handle, u32 *error)
{
    if (handle == nullptr || error == nullptr) {
        return nullptr;
    }
    if (handle->empty.size() <= 1) {
        *error = AUDIO_JITBUF_ERR_NO_NODE;
        return nullptr;
    }
    RtpDataNode *n = handle->empty.front();
    handle->empty.pop_front();
    *error = AUDIO_JITBUF_OK;
    return n;
}

u32 AudioJitBufReturnEmptyBuffer(AudioJitBuf *handle, RtpDataNode *node)
{
    if (handle == nullptr) {
        return 0x7FFF0001u;
    }
    if (node == nullptr) {
        return 0x7FFF0008u;
    }
    handle->empty.push_back(node);
    return 0;
}

static u16 SeqOf(const RtpDataNode *n)
{
    u16 v;  // the decode path hands packets with host-order headers
    memcpy(&v, n->pucData + 2, sizeof(v));
    return v;
}

u32 AudioJitBufSortPacket(AudioJitBuf *handle, RtpDataNode *node)
{
    if (handle == nullptr) {
        return 0x7FFF0001u;
    }
    if (node == nullptr) {
        return 0x7FFF0008u;
    }
    if ((node->pucData[1] & 0x7Fu) != handle->pt) {
        handle->empty.push_back(node);
        return 0x7FFF000Au;
    }
    const u16 s = SeqOf(node);
    if (handle->started && static_cast<i16>(static_cast<u16>(s - handle->next)) < 0) {
        handle->empty.push_back(node);
        return AUDIO_JITBUF_ERR_DISCARD;
    }
    auto it = handle->sorted.begin();
    for (; it != handle->sorted.end(); ++it) {
        const i16 d = static_cast<i16>(static_cast<u16>(s - SeqOf(*it)));
        if (d == 0) {
            handle->empty.push_back(node);
            return AUDIO_JITBUF_ERR_DISCARD;
        }
        if (d < 0) {
            break;
        }
    }
    handle->sorted.insert(it, node);
    return 0;
}

u32 AudioJitBufGetPacket(AudioJitBuf *handle, u8 *out, u32 *length)
{
    if (handle == nullptr) {
        return 0x7FFF0001u;
    }
    if (out == nullptr || length == nullptr) {
        return 0x7FFF0003u;
    }
    if (handle->filling) {
        if (handle->sorted.size() <= handle->jitterNum) {
            return AUDIO_JITBUF_ERR_NOT_FILLED;
        }
        handle->filling = false;
        handle->next = SeqOf(handle->sorted.front());  // resynchronise on the head
    }
    if (handle->sorted.empty()) {
        if (handle->started) {
            handle->lost++;
            handle->next++;
        }
        handle->filling = true;
        return AUDIO_JITBUF_ERR_EMPTY;
    }
    RtpDataNode *head = handle->sorted.front();
    if (handle->started && SeqOf(head) != handle->next) {
        handle->lost++;
        handle->next++;
        return AUDIO_JITBUF_ERR_LOST;
    }
    handle->sorted.pop_front();
    memcpy(out, head->pucData, head->udwDataLen);
    *length = head->udwDataLen;
    handle->next = static_cast<u16>(SeqOf(head) + 1);
    handle->started = true;
    handle->given++;
    handle->empty.push_back(head);
    return 0;
}

}  // extern "C"

#endif /* ACM_DEC_INTERIM_DECLARATIONS_ONLY */
