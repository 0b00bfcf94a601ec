/*
 * What rfc3984.cpp (packing, handle, control) and rfc3984_unpack.cpp
 * (unpacking, I-frame throttle) share: the channel context and its helpers.
 */
#ifndef RFC3984_INTERNAL_H
#define RFC3984_INTERNAL_H

#include "jvqv_stmproc.h"
#include "rfc3984.h"

/* One unit queued in the packet link. */
struct Rfc3984LinkEntry {
    u8 *buf;        /* the input buffer */
    u32 bufLen;
    u32 nalLen;     /* without RTP header; the unit ends the buffer */
    u32 timestamp;
    u32 marker;
    u32 inType;
};

struct Rfc3984Link {
    u32 udwPending;
    u32 udwPendingBytes;
    u32 udwStart;
    u32 udwNext;
};

/* The channel context (memory record 1). */
struct Rfc3984Mgnt {
    u32 udwChnNo;
    u32 udwDecNo;
    u32 udwChnSwitch;
    u32 eChnType;
    u32 eInType;
    u32 udwProtocol;
    u32 bFuHandedOn;     /* unpack: the held first fragment went on */
    u32 udwMaxPackSize;  /* set by the control task while the send task packs: atomic */
    u32 udwPackFrmRate;
    u32 udwPreTimeStamp;
    u32 udwCurTimeStamp;
    u8 ucCurMark;
    u32 udwPacketMode;
    u32 udwPackSeqNo;    /* 0xFFFFFFFF until the first packet */
    u32 udwCfgCsrc;
    u32 udwCurCsrc;
    u8 *pucStapBuf;
    u32 udwStapLen;
    u32 udwStapNum;
    u32 bEnableFuANum;
    Rfc3984Link stLink;
    Rfc3984LinkEntry astLink[RFC3984_LINK_SLOTS];
    u8 *pucFuBuf;        /* unpack: the first FU packet held */
    u32 udwFuLen;
    u32 bFuInProgress;
    u32 udwOutSeqNo;     /* 0xFFFFFFFF until the first packet */
    u32 udwPreRecvSeqNo;
    u8 aucRtpHead[8];
    u32 udwSsrc;         /* the send channel's, set by its creator */
    u32 audwCount[8];
    Rfc3984PrintFn pfnPrint;
    i32 DebugLevel;
    Rfc3984BufFn rtnStmBuf;
    Rfc3984GetFreeRtpBufFn getFreeRtpBuf;
    Rfc3984BufFn sndFullRtpBuf;
    u32 udwLastIReqMs;
    u32 bIReqPending;
};
static_assert(sizeof(Rfc3984Mgnt) <= RFC3984_CONTEXT_SIZE, "the context fits its memory record");
static_assert(sizeof(Rfc3984Handle) <= RFC3984_HANDLE_SIZE, "the handle fits its memory record");

/* A print through the channel's function when DebugLevel is above above. */
#define RFC_PRINT(c, above, ...)                                          \
    do {                                                                  \
        if ((c)->pfnPrint != nullptr && (c)->DebugLevel > (above)) {      \
            (c)->pfnPrint(__VA_ARGS__);                                   \
        }                                                                 \
    } while (0)

inline Rfc3984Mgnt *Rfc3984Ctx(Rfc3984Handle *h)
{
    return static_cast<Rfc3984Mgnt *>(h->pContext);
}
inline const u8 *NalOf(const Rfc3984LinkEntry &u)
{
    return u.buf + (u.bufLen - u.nalLen);
}
inline u16 Rfc3984Get16(const u8 *p)
{
    return static_cast<u16>((p[0] << 8) | p[1]);
}
inline u32 Rfc3984Get32(const u8 *p)
{
    return (static_cast<u32>(p[0]) << 24) | (static_cast<u32>(p[1]) << 16) | (static_cast<u32>(p[2]) << 8) | p[3];
}
inline void Rfc3984Put16(u8 *p, u16 v)
{
    p[0] = static_cast<u8>(v >> 8);
    p[1] = static_cast<u8>(v);
}
inline void Rfc3984Put32(u8 *p, u32 v)
{
    p[0] = static_cast<u8>(v >> 24);
    p[1] = static_cast<u8>(v >> 16);
    p[2] = static_cast<u8>(v >> 8);
    p[3] = static_cast<u8>(v);
}

/* rfc3984.cpp */
u32 Rfc3984TakeSeq(Rfc3984Mgnt *c, const Rfc3984LinkEntry &u);
u32 Rfc3984PackLinkBufProc(Rfc3984Mgnt *c);

/* rfc3984_unpack.cpp */
u32 Rfc3984UnpackWhole(Rfc3984Mgnt *c, u8 *buf, i32 len);
u32 Rfc3984UnPackProcessH264(Rfc3984Handle *h, u8 *buf, i32 len);
u32 Rfc3984UnPackProcessH265(Rfc3984Handle *h, u8 *buf, i32 len);
void Rfc3984UnpackClear(Rfc3984Mgnt *c);

#endif /* RFC3984_INTERNAL_H */
