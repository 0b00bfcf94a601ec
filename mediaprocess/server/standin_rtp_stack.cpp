/*
 * Stand-in for the parts of the RTP stack of the media-process server that
 * are not built yet: the crypto sessions, the buffer pool's reference and
 * cursor operations, the instance history and prints, and the debug trace.
 */
#include "rtp_instance.h"
#include "rtp_jitter_buffer.h"
#include "rtp_recv.h"
#include "rtp_rtcp.h"
#include "rtp_send.h"
#include "rtp_transport.h"
#include "standin_stream_deps.h"

/* Weak, so the real definition wins once its source is in the library. */
#define NUVI_WEAK __attribute__((weak))

NUVI_WEAK u32 CryptoSessionDestory(u64)
{
    return MP_RESULT_FAIL;
}

NUVI_WEAK u32 RtpApiRemoveBufferPool(void)
{
    return MP_RESULT_FAIL;
}

NUVI_WEAK void RtpRecordInstance(RtpComCtx *)
{
}

NUVI_WEAK RTP_BUFFER *RtpCopyBuffer(RTP_BUFFER *)
{
    return nullptr;
}

NUVI_WEAK i32 RtpBufferSeek(RTP_BUFFER *, i32)
{
    return 0;
}

NUVI_WEAK void RtpBufferRewind(RTP_BUFFER *)
{
}

/* ---- instance prints, RTCP instance ---- */
NUVI_WEAK u32 RtpStreamLogPrint(u32, char *, u32)
{
    return 0;
}

/* trace: no switch is on yet, so nothing is traced */
NUVI_WEAK void RtpDbgTrace(u32, u32, const char *, ...)
{
}
