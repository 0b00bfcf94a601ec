/*
 * Test support: weak definitions of what the server task and the debug
 * commands call of the stream layer, the video channels and the RTP stack,
 * for the programs that take only some of the server's parts (the server
 * task's test, the benches and fuzz targets). Every definition is weak, so a
 * part that is linked in wins; the others fail ("not available") and do
 * nothing. The shipped library has every part and none of these.
 */
#include <string.h>

#include <string>
#include <vector>

#include "mp_server_calls.h"

#define NUVI_WEAK __attribute__((weak))

NUVI_EXTERN_C_BEGIN

NUVI_WEAK u32 StreamInitStrmUser(u32, u32 *)
{
    return 1;
}

NUVI_WEAK u32 StreamDeInitStrmUser(u32)
{
    return 1;
}

NUVI_WEAK u32 StreamAddStrmToUser(u32, u32)
{
    return 1;
}

NUVI_WEAK u32 StreamBindStrmToQueue(u32, u32, u8)
{
    return 1;
}

NUVI_WEAK u32 StreamDelStrm(u32)
{
    return 1;
}

NUVI_WEAK u32 StreamEnableStrm(u32)
{
    return 1;
}

NUVI_WEAK u32 StreamDisableStrm(u32, u8)
{
    return 1;
}

NUVI_WEAK u32 StreamGetUserIdFromStrmNo(u32)
{
    return MP_RESULT_NO_USER;
}

NUVI_WEAK void StrmCleanAllResource(void) {}

NUVI_WEAK u32 StrmFreeQueue(u32)
{
    return 1;
}

NUVI_WEAK u32 STRM_TaskRun(StreamNotifyCallback, StreamHidStatusCallback)
{
    return 1;
}

NUVI_WEAK u32 STRM_MsgHandle(TagMsgBlock *)
{
    return 1;
}

NUVI_WEAK u32 StreamIsTaskRun(void)
{
    return 0;
}

NUVI_WEAK u32 StrmAsyncOsMsgFunction(StrmAsyncFn, u64, const void *, u32, u32)
{
    return 1;
}

NUVI_WEAK u32 StrmAsyncFuncProc(u32)
{
    return 1;
}

NUVI_WEAK u32 StrmAsyncMsgToMain(u32, void *, u32)
{
    return 1;
}

NUVI_WEAK u32 StreamDispatchMsg(const void *, u32)
{
    return 1;
}

NUVI_WEAK u32 StreamHidSwitchStatusMsg(u8)
{
    return 1;
}

NUVI_WEAK u32 StreamSetTaskInitResult(u32)
{
    return 1;
}

NUVI_WEAK u32 RtpUtilGetProduct(void)
{
    return 0;
}

NUVI_WEAK void StreamDbgTrace(MediaProcTraceFn) {}

NUVI_WEAK void StreamConfigDbgLevel(u32, u8) {}

NUVI_WEAK u32 StreamPrintUser(u8, u32, char *, u32)
{
    return 1;
}

NUVI_WEAK u32 StreamPrintSession(u32, u32, char *, u32)
{
    return 1;
}

/* For the programs that build the debug commands without the stream layer. */
NUVI_WEAK u32 StreamPrintStrmCrypto(u32, u32, char *, u32)
{
    return 0;
}

/* Likewise: no FEC loss record without the stream layer, nothing printed. */
NUVI_WEAK u32 StrgyPrintFecLostRecord(char *, u32)
{
    return 0;
}

NUVI_WEAK u32 StreamPrintGlobalConfig(char *, u32)
{
    return 1;
}

NUVI_WEAK u32 StreamPrintAutoInfo(u32, char *, u32)
{
    return 1;
}

NUVI_WEAK u32 StrmSetStrgyRateMode(u32)
{
    return 1;
}

NUVI_WEAK u32 StreamCfgDataDrop(u32, u8)
{
    return 1;
}

NUVI_WEAK u32 MediaProIsMultiProcess(void)
{
    return 0;
}

NUVI_WEAK bool CheckProcName(const char *, const char *)
{
    return true;
}

NUVI_EXTERN_C_END
