/*
 * Stand-in for the parts of the media-process server that are not built
 * yet: the stream layer, its configuration, feedback and statistics, the
 * video channels and parts of the RTP stack. Every definition is
 * weak, so the real one wins as soon as its source is in the library; until
 * then each operation fails ("not available") and does nothing. The address
 * masking and the process-mode answers are the real ones.
 */
#include <string.h>

#include <string>
#include <vector>

#include "mp_server_calls.h"

// Gives the stream, video and debug operations of the server weak definitions that do nothing, so
// that callers link and get a plain answer. A non-weak definition of the same name takes the place
// of a weak one at link time, function by function. Operations with a status return 1 for failure;
// lookups and yes/no questions return a neutral value of their own kind. Nothing here keeps state,
// reads an argument or writes through a pointer, so the calls may come in any order and from any
// thread.
#define NUVI_WEAK __attribute__((weak))

// C linkage leaves parameter types out of the symbol names. A weak definition whose parameters
// differ from the strong one still gives way to it without a link error, so keep these signatures
// equal to the declarations.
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
    // The result is an id and not a status, so the failure has to be the marker for no user; a
    // plain 1 could be taken for a user number.
    return MP_RESULT_NO_USER;
}

NUVI_WEAK void StrmCleanAllResource(void)
{
}

NUVI_WEAK u32 StrmFreeQueue(u32)
{
    return 1;
}

// Neither callback is stored, so no stream event or HID status can arrive through them after this
// failure.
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
    // Here 0 means that the task is not running, which agrees with STRM_TaskRun failing; it is not
    // the 0 for success of the other calls.
    return 0;
}

// The function is not called and the data is not copied, so whatever the data refers to stays with
// the caller.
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

NUVI_WEAK u32 StreamSsnEnableNonSocketMode(u32, u32, u8, u64, u64)
{
    return 1;
}

NUVI_WEAK u32 StreamSetProtocol(u32, u32)
{
    return 1;
}

NUVI_WEAK u32 StreamSetPayload(u32, u8)
{
    return 1;
}

NUVI_WEAK u32 StreamSetDtmfPayload(u32, u8)
{
    return 1;
}

NUVI_WEAK u32 StreamSetMaxUserBandwidth(u32, u32)
{
    return 1;
}

NUVI_WEAK u32 StreamSsnSetBandwidth(u32, u32, u32)
{
    return 1;
}

NUVI_WEAK u32 StreamSetMaxBandwidth(u32, u32)
{
    return 1;
}

NUVI_WEAK u32 StreamCreateRtpChannel(u32)
{
    return 1;
}

NUVI_WEAK u32 StreamSetJitterLength(u32, u32, u32)
{
    return 1;
}

NUVI_WEAK u32 StreamSetRtpBit1x(u32, u32)
{
    return 1;
}

NUVI_WEAK u32 StreamSsnEnableRetrans(u32, u32, u8, u8, u8)
{
    return 1;
}

NUVI_WEAK u32 StreamSsnSetMultiplexHdr(u32, u32, u32, u64, u32)
{
    return 1;
}

NUVI_WEAK u32 StreamSetMultiplex(u32, u64, u32)
{
    return 1;
}

NUVI_WEAK u32 StreamStrgySetAutoDownAntiLossAlg(u32, u32)
{
    return 1;
}

NUVI_WEAK u32 StreamSsnCreateRtcpByTxAddr(u32, u32, const char *, u16, u16)
{
    return 1;
}

// The request is left as the caller prepared it, and without a return value the caller cannot
// tell; the bind call that takes such a request reports the failure.
NUVI_WEAK void StreamFillSetlocalAddrParam(StrmBindAddrReq *, u32, u32, StreamParam *)
{
}

NUVI_WEAK void StreamFillSetlocalRtcpAddrParam(StrmBindAddrReq *, u32, u32, const char *, const char *, u32, u16 *)
{
}

NUVI_WEAK u32 StreamSsnBindLoalRtpAddr(StrmBindAddrReq *)
{
    return 1;
}

NUVI_WEAK u32 StreamSsnBindLoalRtcpAddr(StrmBindAddrReq *)
{
    return 1;
}

NUVI_WEAK u32 StreamSsnSetRtpRmtAddr(u32, u32, u16, const char *)
{
    return 1;
}

NUVI_WEAK u32 StreamSsnSetRtcpRmtAddr(u32, u32, u16, const char *)
{
    return 1;
}

NUVI_WEAK u32 StreamSsnConfigSnp(u32, u32)
{
    return 1;
}

NUVI_WEAK u32 StreamSetMultiplexToTransport(u32)
{
    return 1;
}

NUVI_WEAK u32 StreamSetSSRC(u32, u32, u8)
{
    return 1;
}

NUVI_WEAK u32 StreamRefreshSsrc(u32, u32, u8)
{
    return 1;
}

NUVI_WEAK u32 StreamStrgyEnableSvcMode(u32, u8)
{
    return 1;
}

NUVI_WEAK u32 StreamSsnSetRestrictSsrc(u32, u32, u32, u32)
{
    return 1;
}

NUVI_WEAK u32 StreamSsnSetRedirectModifyMode(u32, u32, u32)
{
    return 1;
}

NUVI_WEAK u32 StreamSsnSetAutoRemoteAddressMode(u32, u8)
{
    return 1;
}

NUVI_WEAK u32 StreamSetCastType(u32, u32)
{
    return 1;
}

NUVI_WEAK u32 StreamSetAntiLoss(u32, u32)
{
    return 1;
}

NUVI_WEAK u32 StreamSsnEnableEncryption(u32, u8, u8, StreamEncryptParam *)
{
    // The failure has to reach the caller: with 0 it would take the stream for encrypted although
    // no key was set.
    return 1;
}

// This query and the three after it leave the output untouched, so its contents mean something
// only after a result of 0.
NUVI_WEAK u32 StreamGetLineInfo(u32, void *)
{
    return 1;
}

NUVI_WEAK u32 StreamGetNetworkInfo(u32, void *)
{
    return 1;
}

NUVI_WEAK u32 StreamGetErrorInfo(u32, void *)
{
    return 1;
}

NUVI_WEAK u32 StreamGetJitterInfo(u32, void *)
{
    return 1;
}

NUVI_WEAK u32 StreamConfigH460(u32)
{
    return 1;
}

NUVI_WEAK u32 StreamSsnConfigKeepAlive(u32, u32, const MediaProcessKeepAlive *)
{
    return 1;
}

NUVI_WEAK u32 StreamSetLogPrintThreshold(u32, const MediaProcessLogThreshold *)
{
    return 1;
}

NUVI_WEAK u32 StreamSetUserParam(u32, const MediaProcessUserParam *)
{
    return 1;
}

NUVI_WEAK u32 StrmStrgyExternalDelayAndJitter(u32, i32, u32, u32, u32)
{
    return 1;
}

NUVI_WEAK u32 StreamSendFlowIndication(u32, u32)
{
    return 1;
}

NUVI_WEAK u32 StreamSendFlowRequest(u32, u32)
{
    return 1;
}

NUVI_WEAK u32 StreamFirRequest(u32)
{
    return 1;
}

NUVI_WEAK u32 StreamPliFeedBack(u32)
{
    return 1;
}

NUVI_WEAK u32 StreamSsnSendMultiFlowRequest(u32, u32, const StreamFlowItem *, u32)
{
    return 1;
}

NUVI_WEAK u32 StreamSsnAttachAppCtrlQueue(u32, u32)
{
    return 1;
}

NUVI_WEAK u32 VidInitProcChannel(u32)
{
    return 1;
}

NUVI_WEAK u32 VidConfigureParam(const VidCfgParam *)
{
    return 1;
}

NUVI_WEAK u32 VidDeInitProcChannel(u32)
{
    return 1;
}

NUVI_WEAK bool VidShouldReqIFrame(u32)
{
    return true;
}

NUVI_WEAK u32 RtpUtilGetProduct(void)
{
    return 0;
}

NUVI_WEAK void StreamDbgTrace(MediaProcTraceFn)
{
}

NUVI_WEAK void StreamConfigDbgLevel(u32, u8)
{
}

// The print functions do not even write a terminator, so the text buffer may be printed only after
// 0.
NUVI_WEAK u32 StreamPrintUser(u8, u32, char *, u32)
{
    return 1;
}

NUVI_WEAK u32 StreamPrintSession(u32, u32, char *, u32)
{
    return 1;
}

NUVI_WEAK u32 StreamPrintGlobalConfig(char *, u32)
{
    return 1;
}

NUVI_WEAK u32 StreamPrintStrmCrypto(u32, u32, char *, u32)
{
    return 1;
}

NUVI_WEAK u32 StreamPrintAutoInfo(u32, char *, u32)
{
    return 1;
}

NUVI_WEAK u32 VidShowTestInfo(u32, char **, char *, u32)
{
    return 1;
}

NUVI_WEAK u32 StrgyPrintFecLostRecord(char *, u32)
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
    // Neither name is read, so null is accepted as well and no message is turned away because of
    // its process name.
    return true;
}

NUVI_EXTERN_C_END
