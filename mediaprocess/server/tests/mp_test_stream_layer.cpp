// The stream layer, the video channels and the RTP stack as seen by the
// server task: a recording stand-in in this test program only. Each call is
// recorded by name; results are set per name (0 when not set).
#include "mp_test_stream_layer.h"
#include "rtp_recv.h"

#include <stdio.h>
#include <string.h>

#include <map>
#include <mutex>
#include <vector>

#include "mediaprocess_server.h"
#include "mp_server_calls.h"
#include "os_msg.h"
#include "rtp_transport.h"
#include "vid_layer.h"

namespace {

// Code under test calls the C functions below, and nearly all of them end in Record, which notes
// the name and returns the result a test chose with SetResult. Some also copy arguments into
// g_state or answer from it, and tests reach that state through Layer(). Posted work makes a round
// trip: StrmAsyncOsMsgFunction stores a block in g_posted and sends its index as a message, and
// StrmAsyncFuncProc runs the block of that index. g_mutex guards calls, results and posted blocks;
// it is not recursive, so Record must be entered with it released.
std::mutex g_mutex;
std::vector<std::string> g_calls;
std::map<std::string, u32> g_results;
mp_test::LayerState g_state;

// One posted call. The data is an own copy, so the poster's buffer need not live until the call
// runs.
struct Posted {
    StrmAsyncFn fn;
    u64 arg;
    std::vector<u8> data;
};
// A block's id is its index here, so entries are not erased: removing one would shift the ids of
// those behind it.
std::vector<Posted> g_posted;

u32 Record(const char *name)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_calls.emplace_back(name);
    // A lookup with find leaves the map as it is, where operator[] would add an entry for each
    // name asked for.
    auto it = g_results.find(name);
    return it != g_results.end() ? it->second : 0;
}

}  // namespace

namespace mp_test {

// Puts the state back to its defaults, such as running = true and user id 2. Posted blocks stay,
// so an id still travelling in a message keeps naming its own block.
void LayerReset()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_calls.clear();
    g_results.clear();
    g_state = LayerState();
}

LayerState &Layer()
{
    return g_state;
}

void SetResult(const std::string &name, u32 result)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_results[name] = result;
}

std::vector<std::string> Calls()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_calls;
}

// Counts over the copy that Calls() returns, so the lock is not held while comparing. Names must
// match in full.
size_t CallCount(const std::string &name)
{
    size_t n = 0;
    for (const std::string &call : Calls()) {
        n += call == name ? 1 : 0;
    }
    return n;
}

}  // namespace mp_test

extern "C" {

// Answers from the state and leaves no entry in the call list; the same holds for the user lookup
// below.
u32 StreamIsTaskRun(void)
{
    return g_state.running ? 1 : 0;
}

u32 StreamGetUserIdFromStrmNo(u32)
{
    return g_state.userId;
}

// The user id is written before the result is looked up, so a test that sets a failure still sees
// the id filled in.
u32 StreamInitStrmUser(u32 userType, u32 *userId)
{
    g_state.lastUserType = userType;
    *userId = g_state.userId;
    return Record("StreamInitStrmUser");
}

// The request gets the address of the port inside param, not its value. A bind that writes through
// req->port changes param itself, so param must outlive the request.
void StreamFillSetlocalAddrParam(StrmBindAddrReq *req, u32 userId, u32 strmNo, StreamParam *param)
{
    req->userId = userId;
    req->strmNo = strmNo;
    req->port = &param->localRtpAddr.port;
    (void)Record("StreamFillSetlocalAddrParam");
}

void StreamFillSetlocalRtcpAddrParam(StrmBindAddrReq *req, u32 userId, u32 strmNo, const char *, const char *, u32,
                                     u16 *port)
{
    req->userId = userId;
    req->strmNo = strmNo;
    req->port = port;
    (void)Record("StreamFillSetlocalRtcpAddrParam");
}

// The RTP bind takes the requested port; the RTCP bind moves its port by
// rtcpShift while rtcpMoves lasts.
u32 StreamSsnBindLoalRtpAddr(StrmBindAddrReq *req)
{
    // Keeps what the caller asked for so that a test can compare it; *req->port is left alone.
    g_state.sockOption = req->sockOption;
    g_state.portLow = req->portLow;
    g_state.portHigh = req->portHigh;
    return Record("StreamSsnBindLoalRtpAddr");
}

u32 StreamSsnBindLoalRtcpAddr(StrmBindAddrReq *req)
{
    // With rtcpMoves = 1 and rtcpShift = 2, a request for port 5001 comes back as 5003, and the
    // next bind keeps the port it asks for. The sum is cut to 16 bits, and a negative shift moves
    // the port down.
    if (g_state.rtcpMoves > 0) {
        g_state.rtcpMoves--;
        *req->port = static_cast<u16>(*req->port + g_state.rtcpShift);
    }
    return Record("StreamSsnBindLoalRtcpAddr");
}

u32 StreamSetJitterLength(u32, u32 jitterMs, u32)
{
    g_state.jitterMs = jitterMs;
    return Record("StreamSetJitterLength");
}

u32 StreamSsnEnableEncryption(u32 strmNo, u8 enable, u8, StreamEncryptParam *param)
{
    g_state.encryptStrmNo = strmNo;
    g_state.encryptEnable = enable;
    // One byte of the parameter block is enough to show that its content arrived. The block is
    // read whatever enable says, so param must not be null.
    g_state.keyByteSeen = param->body.raw[4];
    return Record("StreamSsnEnableEncryption");
}

bool VidShouldReqIFrame(u32)
{
    (void)Record("VidShouldReqIFrame");
    // The answer comes from iframeAllowed; a result set for this name has no effect.
    return g_state.iframeAllowed;
}

u32 StreamFirRequest(u32)
{
    return Record("StreamFirRequest");
}

// Behaves like a pool with no buffer left, so callers go down their allocation failure path.
// SetResult cannot change that.
void *RtpApiAllocBuffer(void)
{
    (void)Record("RtpApiAllocBuffer");
    return nullptr;
}

// Posting to the message task: the block's id travels in the message.
u32 StrmAsyncOsMsgFunction(StrmAsyncFn fn, u64 arg, const void *data, u32 len, u32 msgId)
{
    u32 id = 0;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        const u8 *bytes = static_cast<const u8 *>(data);
        g_posted.push_back({fn, arg, std::vector<u8>(bytes, bytes + len)});
        // Taken under the same lock as the push, so two threads posting at once cannot get the
        // same id. The first block has id 0.
        id = static_cast<u32>(g_posted.size() - 1);
    }
    TagMsgBlock block;
    memset(&block, 0, sizeof(block));
    block.msgId = msgId;
    strcpy(block.recvProcName, MP_PROCESS_NAME);
    strcpy(block.recvTaskName, MP_SERVER_TASK_NAME);
    block.data = &id;
    block.dataLen = sizeof(id);
    return OsMsgAsynSend(&block) == OS_MSG_OK ? 0 : 1;
}

// Runs the block a message named. An id that was not handed out gives 1 and runs nothing.
u32 StrmAsyncFuncProc(u32 blockId)
{
    Posted posted;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (blockId >= g_posted.size()) {
            return 1;
        }
        // A copy, because fn runs without the lock: it may call functions here that lock g_mutex
        // again, or post another block and make the vector reallocate.
        posted = g_posted[blockId];
    }
    // The data pointer is valid during this call only, since it points into the local copy.
    posted.fn(posted.arg, posted.data.data(), static_cast<u32>(posted.data.size()));
    return 0;
}

// From here on most functions leave their arguments unnamed and unused. A test can check that and
// in what order they were called, and can choose the result, but not see the values passed.
u32 StreamDeInitStrmUser(u32)
{
    return Record("StreamDeInitStrmUser");
}

u32 StreamAddStrmToUser(u32, u32)
{
    return Record("StreamAddStrmToUser");
}

u32 StreamBindStrmToQueue(u32, u32, u8)
{
    return Record("StreamBindStrmToQueue");
}

u32 StreamDelStrm(u32)
{
    return Record("StreamDelStrm");
}

u32 StreamEnableStrm(u32)
{
    return Record("StreamEnableStrm");
}

u32 StreamDisableStrm(u32, u8)
{
    return Record("StreamDisableStrm");
}

// With no return value, a result set for this name changes nothing; the call is just noted.
void StrmCleanAllResource(void)
{
    Record("StrmCleanAllResource");
}

u32 StrmFreeQueue(u32)
{
    return Record("StrmFreeQueue");
}

// Both callbacks are dropped, so no notification or status change comes back from this layer.
u32 STRM_TaskRun(StreamNotifyCallback, StreamHidStatusCallback)
{
    return Record("STRM_TaskRun");
}

u32 STRM_MsgHandle(TagMsgBlock *)
{
    return Record("STRM_MsgHandle");
}

u32 StrmAsyncMsgToMain(u32, void *, u32)
{
    return Record("StrmAsyncMsgToMain");
}

u32 StreamDispatchMsg(const void *, u32)
{
    return Record("StreamDispatchMsg");
}

u32 StreamHidSwitchStatusMsg(u8)
{
    return Record("StreamHidSwitchStatusMsg");
}

u32 StreamSetTaskInitResult(u32)
{
    return Record("StreamSetTaskInitResult");
}

u32 StreamSsnEnableNonSocketMode(u32, u32, u8, u64, u64)
{
    return Record("StreamSsnEnableNonSocketMode");
}

u32 StreamSetProtocol(u32, u32)
{
    return Record("StreamSetProtocol");
}

u32 StreamSetPayload(u32, u8)
{
    return Record("StreamSetPayload");
}

u32 StreamSetDtmfPayload(u32, u8)
{
    return Record("StreamSetDtmfPayload");
}

u32 StreamSetMaxUserBandwidth(u32, u32)
{
    return Record("StreamSetMaxUserBandwidth");
}

u32 StreamSsnSetBandwidth(u32, u32, u32)
{
    return Record("StreamSsnSetBandwidth");
}

u32 StreamSetMaxBandwidth(u32, u32)
{
    return Record("StreamSetMaxBandwidth");
}

u32 StreamCreateRtpChannel(u32)
{
    return Record("StreamCreateRtpChannel");
}

u32 StreamSetRtpBit1x(u32, u32)
{
    return Record("StreamSetRtpBit1x");
}

u32 StreamSsnEnableRetrans(u32, u32, u8, u8, u8)
{
    return Record("StreamSsnEnableRetrans");
}

u32 StreamSsnSetMultiplexHdr(u32, u32, u32, u64, u32)
{
    return Record("StreamSsnSetMultiplexHdr");
}

u32 StreamSetMultiplex(u32, u64, u32)
{
    return Record("StreamSetMultiplex");
}

u32 StreamStrgySetAutoDownAntiLossAlg(u32, u32)
{
    return Record("StreamStrgySetAutoDownAntiLossAlg");
}

u32 StreamSsnCreateRtcpByTxAddr(u32, u32, const char *, u16, u16)
{
    return Record("StreamSsnCreateRtcpByTxAddr");
}

u32 StreamSsnSetRtpRmtAddr(u32, u32, u16, const char *)
{
    return Record("StreamSsnSetRtpRmtAddr");
}

u32 StreamSsnSetRtcpRmtAddr(u32, u32, u16, const char *)
{
    return Record("StreamSsnSetRtcpRmtAddr");
}

u32 StreamSsnConfigSnp(u32, u32)
{
    return Record("StreamSsnConfigSnp");
}

u32 StreamSetMultiplexToTransport(u32)
{
    return Record("StreamSetMultiplexToTransport");
}

u32 StreamSetSSRC(u32, u32, u8)
{
    return Record("StreamSetSSRC");
}

u32 StreamRefreshSsrc(u32, u32, u8)
{
    return Record("StreamRefreshSsrc");
}

u32 StreamStrgyEnableSvcMode(u32, u8)
{
    return Record("StreamStrgyEnableSvcMode");
}

u32 StreamSsnSetRestrictSsrc(u32, u32, u32, u32)
{
    return Record("StreamSsnSetRestrictSsrc");
}

u32 StreamSsnSetRedirectModifyMode(u32, u32, u32)
{
    return Record("StreamSsnSetRedirectModifyMode");
}

u32 StreamSsnSetAutoRemoteAddressMode(u32, u8)
{
    return Record("StreamSsnSetAutoRemoteAddressMode");
}

u32 StreamSetCastType(u32, u32)
{
    return Record("StreamSetCastType");
}

u32 StreamSetAntiLoss(u32, u32)
{
    return Record("StreamSetAntiLoss");
}

// The output block is not written, even when the result is 0, so the caller finds there what it
// put there itself. The three getters below behave alike.
u32 StreamGetLineInfo(u32, void *)
{
    return Record("StreamGetLineInfo");
}

u32 StreamGetNetworkInfo(u32, void *)
{
    return Record("StreamGetNetworkInfo");
}

u32 StreamGetErrorInfo(u32, void *)
{
    return Record("StreamGetErrorInfo");
}

u32 StreamGetJitterInfo(u32, void *)
{
    return Record("StreamGetJitterInfo");
}

u32 StreamConfigH460(u32)
{
    return Record("StreamConfigH460");
}

u32 StreamSsnConfigKeepAlive(u32, u32, const MediaProcessKeepAlive *)
{
    return Record("StreamSsnConfigKeepAlive");
}

u32 StreamSetLogPrintThreshold(u32, const MediaProcessLogThreshold *)
{
    return Record("StreamSetLogPrintThreshold");
}

u32 StreamSetUserParam(u32, const MediaProcessUserParam *)
{
    return Record("StreamSetUserParam");
}

u32 StrmStrgyExternalDelayAndJitter(u32, i32, u32, u32, u32)
{
    return Record("StrmStrgyExternalDelayAndJitter");
}

u32 StreamSendFlowIndication(u32, u32)
{
    return Record("StreamSendFlowIndication");
}

u32 StreamSendFlowRequest(u32, u32)
{
    return Record("StreamSendFlowRequest");
}

u32 StreamPliFeedBack(u32)
{
    return Record("StreamPliFeedBack");
}

u32 StreamSsnSendMultiFlowRequest(u32, u32, const StreamFlowItem *, u32)
{
    return Record("StreamSsnSendMultiFlowRequest");
}

u32 StreamSsnAttachAppCtrlQueue(u32, u32)
{
    return Record("StreamSsnAttachAppCtrlQueue");
}

u32 StrmWriteData(u32, void **, u32)
{
    return Record("StrmWriteData");
}

// Leaves the pointer array untouched. A test that sets a nonzero result must expect the caller to
// look at its own initial pointers.
u32 StrmReadData(u32, void **, u32)
{
    return Record("StrmReadData");
}

u32 VidInitProcChannel(u32)
{
    return Record("VidInitProcChannel");
}

u32 VidConfigureParam(const VidCfgParam *cfg)
{
    // A null configuration is still recorded, and the values of the last real one stay in the
    // state. The lock ends with this block because Record takes it again.
    if (cfg != nullptr) {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_state.vidStmno = cfg->stmno;
        g_state.vidProto = cfg->proto;
        g_state.vidSsrc = cfg->ssrc;
        g_state.vidJbms = cfg->jbms;
        g_state.vidAntiloss = cfg->antiloss;
        g_state.vidStreamType = cfg->streamType;
    }
    return Record("VidConfigureParam");
}

u32 VidDeInitProcChannel(u32)
{
    return Record("VidDeInitProcChannel");
}

u32 RtpApiInitBufferQueue(const char *)
{
    return Record("RtpApiInitBufferQueue");
}

u32 RtpApiDeInitBufferQueue(void)
{
    return Record("RtpApiDeInitBufferQueue");
}

// The result is the pool id itself, not a status: 0 unless a test sets another.
u32 RtpApiGetBufferPool(void)
{
    return Record("RtpApiGetBufferPool");
}

u32 RtpApiAddBufferPool(u32)
{
    return Record("RtpApiAddBufferPool");
}

u32 RtpApiFreeBuffer(void *)
{
    return Record("RtpApiFreeBuffer");
}

u32 RtpUtilGetProduct(void)
{
    return Record("RtpUtilGetProduct");
}

// The trace function is not kept, so nothing here calls it. The trace setters below do the same.
void StreamDbgTrace(MediaProcTraceFn)
{
    Record("StreamDbgTrace");
}

void RtpSetDbgTrace(MediaProcTraceFn)
{
    Record("RtpSetDbgTrace");
}

void CryptoSetDbgTrace(MediaProcTraceFn)
{
    Record("CryptoSetDbgTrace");
}

void CryptoDebugSwitch(u8)
{
    Record("CryptoDebugSwitch");
}

void RtpSetDbgLevel(u32, u32, u8)
{
    Record("RtpSetDbgLevel");
}

void StreamConfigDbgLevel(u32, u8)
{
    Record("StreamConfigDbgLevel");
}

u32 StreamPrintUser(u8, u32, char *, u32)
{
    return Record("StreamPrintUser");
}

u32 RtpApiPrintBufferPool(char *, u32)
{
    return Record("RtpApiPrintBufferPool");
}

u32 RtpApiPrintBufferPoolById(u32, char *, u32)
{
    return Record("RtpApiPrintBufferPoolById");
}

u32 RtpApiPrintBufferRecordById(u32, char *, u32)
{
    return Record("RtpApiPrintBufferRecordById");
}

// The one printer here that fills its buffer, for example "session 1 of user 2", cut to size with
// its end mark. The return value is the set result, not the text length.
u32 StreamPrintSession(u32 userId, u32 sessionType, char *out, u32 size)
{
    (void)snprintf(out, size, "session %u of user %u", sessionType, userId);
    return Record("StreamPrintSession");
}

u32 TransportPrintNwInstance(char *, u32)
{
    return Record("TransportPrintNwInstance");
}

u32 RtpPrintContext(char *, u32)
{
    return Record("RtpPrintContext");
}

u32 RtpPrintHistoryInstance(char *, u32)
{
    return Record("RtpPrintHistoryInstance");
}

u32 RtpPrintInstance(u32, char *, u32)
{
    return Record("RtpPrintInstance");
}

u32 StreamPrintGlobalConfig(char *, u32)
{
    return Record("StreamPrintGlobalConfig");
}

u32 StreamPrintStrmCrypto(u32, u32, char *, u32)
{
    return Record("StreamPrintStrmCrypto");
}

u32 StreamPrintAutoInfo(u32, char *, u32)
{
    return Record("StreamPrintAutoInfo");
}

u32 VidShowTestInfo(u32, char **, char *, u32)
{
    return Record("VidShowTestInfo");
}

u32 StrgyPrintFecLostRecord(char *, u32)
{
    return Record("StrgyPrintFecLostRecord");
}

// The rate is not stored; this and the settings below show a test just that the call was made.
u32 RtpConfigMaxResendRate(u32)
{
    return Record("RtpConfigMaxResendRate");
}

u32 StrmSetStrgyRateMode(u32)
{
    return Record("StrmSetStrgyRateMode");
}

u32 RtpConfigTestLostRate(u32)
{
    return Record("RtpConfigTestLostRate");
}

u32 RtpConfigTestContinuousLostRate(u32)
{
    return Record("RtpConfigTestContinuousLostRate");
}

u32 RtpUpdateJitterBuffer(u32, u32)
{
    return Record("RtpUpdateJitterBuffer");
}

u32 StreamCfgDataDrop(u32, u8)
{
    return Record("StreamCfgDataDrop");
}
}  // extern "C"
