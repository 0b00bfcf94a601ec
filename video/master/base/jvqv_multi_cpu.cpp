/*
 * CPU and port lookups over the terminal and chip-port tables: which chip
 * owns a port, which CPU a codec or output uses (on this build always the
 * local or the master CPU) and the port capability queries.
 *
 * Messages to the other CPU: JVQV_SendMsg hands a message whose CPU ids
 * differ to NuviVideoSendMsgDiffCpu, which puts it into an OS block for the
 * other chip. Plain messages leave as the 24-byte engine message or its
 * 16-byte compact form; a message whose parameter 1 is an engine buffer
 * leaves as a marked head followed by the buffer's bytes, from a staging
 * buffer or, for the large-data message, from named shared memory that stays
 * in a map until the receiver's release notice names it.
 */
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>

#include "jvqv_internal.h"
#include "os_shmem.h"

namespace {

char g_cpuIdText[64];

const VideoInPortCfg *InPort(u32 port)
{
    return port < JVQV_VI_PORT_NUM ? &GetChipPortInfo()->inPort[port] : nullptr;
}

// The ownership of a port, or false after logging the range error.
bool Ownership(bool isInput, u32 n, u32 *own, bool *support)
{
    if (isInput && n >= JVQV_VI_PORT_NUM) {
        JVQV_LOG(JVQV_LOG_ERROR, "InEngNo[%u] is out of range.", n);
        return false;
    }
    if (!isInput && n >= JVQV_VO_PORT_NUM) {
        JVQV_LOG(JVQV_LOG_ERROR, "OutEngNo[%u] is out of range.", n);
        return false;
    }
    const VideoChipPortInfo *t = GetChipPortInfo();
    *own = isInput ? t->inPort[n].chipOwnership : t->outPort[n].chipOwnership;
    *support = isInput ? t->inPort[n].support : t->outPort[n].support;
    return true;
}

}  // namespace

extern "C" {

u32 NuviVideoGetTermType(void) { return NuviVideoGetTermInfo()->termType; }
bool NuviVideoGetDoviSrCap(void) { return NuviVideoGetTermInfo()->doviSrCap; }

u32 NuviVideoGetCpuId(void)
{
    const VideoTermInfo *t = NuviVideoGetTermInfo();
    return t->isMaster ? t->masterId : t->slaveId;
}

u32 JVQV_GetLocalCpuId(void) { return NuviVideoGetCpuId(); }
u32 NuviVideoGetMasterCpuId(void) { return NuviVideoGetTermInfo()->masterId; }
u32 JVQV_GetMasterCpuId(void) { return NuviVideoGetTermInfo()->masterId; }
u32 NuviVideoGetSlaveCpuId(void) { return NuviVideoGetTermInfo()->slaveId; }
bool IsSlaveAndNotCamera(void) { return false; }

u32 QueryCpuIdByPort(bool isInput, u32 engNo, u32 *cpuId)
{
    u32 own = 0;
    bool support = false;
    if (cpuId == nullptr || !Ownership(isInput, engNo, &own, &support)) {
        return JVQV_ERR;
    }
    if (own == 0) {
        *cpuId = JVQV_GetMasterCpuId();
    } else if (own == 1) {
        *cpuId = NuviVideoGetSlaveCpuId();
    } else {
        JVQV_LOG(JVQV_LOG_ERROR, "Invalid chipOwnership[%d], isInput[%d] engineNo[%u].", static_cast<int>(own),
                 isInput ? 1 : 0, engNo);
        return JVQV_ERR;
    }
    return JVQV_OK;
}

u32 QueryChipIdByPort(bool isInput, u32 portNo, CpuIdArrMgr *list)
{
    u32 own = 0;
    bool support = false;
    if (list == nullptr || !Ownership(isInput, portNo, &own, &support)) {
        return JVQV_ERR;
    }
    if (!support) {
        JVQV_LOG(JVQV_LOG_ERROR, isInput ? "InEngNo[%u] is not surpport by current terminal."
                                         : "OutEngNo[%u] is not surpport by current terminal.",
                 portNo);
        return JVQV_ERR;
    }
    const u32 master = JVQV_GetMasterCpuId();
    const u32 slave = NuviVideoGetSlaveCpuId();
    if (own == 0) {
        list->cpuId[0] = master;
        list->actualIndex = 1;
    } else if (own == 1) {
        list->cpuId[0] = slave;
        list->actualIndex = 1;
    } else if (own == 2) {
        list->cpuId[0] = master;
        list->cpuId[1] = slave;
        list->actualIndex = 2;
    } else {
        JVQV_LOG(JVQV_LOG_ERROR, "Invalid chipOwnership[%d], isInput[%d] engineNo[%u].", static_cast<int>(own),
                 isInput ? 1 : 0, portNo);
        return JVQV_ERR;
    }
    return JVQV_OK;
}

u32 JVQV_GetSlaveCtrlCpuList(u32 *list, u32 len)
{
    const u32 chips = NuviVideoGetTermInfo()->chipNum;
    if (list == nullptr || len < chips || len <= 1) {
        JVQV_LOG(JVQV_LOG_ERROR, "Invalid chip list length[%u], real chip number[%u].", len, chips);
        return JVQV_ERR;
    }
    list[0] = JVQV_GetMasterCpuId();
    if (chips >= 2) {
        list[1] = NuviVideoGetSlaveCpuId();
    }
    return chips;
}

u32 JVQV_GetInCpuIdWithOutCpuId(const CpuIdArrMgr *list, u32 outputCpuId, u32 specifiedCpuId)
{
    if (list == nullptr) {
        JVQV_NULL_REPORT("incpuIdArrMgr");
        return JVQV_INVALID_U32;
    }
    const u32 local = JVQV_GetLocalCpuId();
    JVQV_INFO_TRACE("incpuId[%u] outputCpuId[%u] specifiedCpuId[%u]", local, outputCpuId, specifiedCpuId);
    return local;
}

u32 JVQV_GetOutCpuIdWithInCpuId(const CpuIdArrMgr *list, u32 outEngNo, u32 reserved, u32 *cpuId, u32 *flag)
{
    (void)reserved;
    if (list == nullptr || cpuId == nullptr || flag == nullptr) {
        return JVQV_ERR;
    }
    JVQV_INFO_TRACE("incpuId[%u] outEngNo[%u]", list->actualIndex > 0 ? list->cpuId[0] : 0u, outEngNo);
    *flag = 0;
    *cpuId = JVQV_GetLocalCpuId();
    return JVQV_OK;
}

const char *JVQV_CpuIdToStr(const CpuIdArrMgr *list)
{
    (void)std::snprintf(g_cpuIdText, sizeof(g_cpuIdText), "CpuId[0] = 0x%X ", JVQV_INVALID_U32);
    if (list == nullptr) {
        JVQV_NULL_REPORT("cpuIdArrMgr");
        return g_cpuIdText;
    }
    const u32 chips = NuviVideoGetTermInfo()->chipNum;
    if (list->actualIndex >= chips + 1 || list->actualIndex > 16) {
        JVQV_ERR_TRACE("%s (%u) exceeds the limit (%s)(%u)!", "cpuIdArrMgr->actualIndex", list->actualIndex,
                       "cpuMaxNum + 1", chips + 1);
        return g_cpuIdText;
    }
    if (list->actualIndex == 0) {
        return g_cpuIdText;
    }
    size_t used = 0;
    g_cpuIdText[0] = '\0';
    for (u32 i = 0; i < list->actualIndex; i++) {
        char item[32];
        const int n = std::snprintf(item, sizeof(item), "CpuId[%u] = %u ", i, list->cpuId[i]);
        if (n < 0) {
            JVQV_ERR_TRACE("%s is %d.", "ret", n);
            break;
        }
        if (used + static_cast<size_t>(n) > 63) {
            break;
        }
        std::memcpy(g_cpuIdText + used, item, static_cast<size_t>(n) + 1);
        used += static_cast<size_t>(n);
    }
    return g_cpuIdText;
}

bool JVQV_EnableCpuCodecCap(const CpuSelectSt *param, u32 cpuId, u32 isDec)
{
    if (param == nullptr) {
        JVQV_NULL_REPORT("curParam");
        return false;
    }
    JVQV_LOG(JVQV_LOG_INFO, "cupId[%u], isDec[%u]", cpuId, isDec);
    return cpuId == JVQV_GetMasterCpuId();
}

u32 JVQV_CpuStCodecCreat(const CpuSelectSt *param, CpuIdArrMgr *list)
{
    if (param == nullptr) {
        JVQV_NULL_REPORT("curParam");
        return JVQV_ERR;
    }
    if (list == nullptr) {
        JVQV_NULL_REPORT("cpuIdArrMgr");
        return JVQV_ERR;
    }
    list->cpuId[0] = JVQV_GetMasterCpuId();
    list->actualIndex = 1;
    return JVQV_OK;
}

u32 JVQV_CpuStCodecSelect(const CpuSelectSt *param)
{
    if (param == nullptr) {
        JVQV_NULL_REPORT("curParam");
        return JVQV_INVALID_U32;
    }
    return JVQV_GetMasterCpuId();
}

u32 JVQV_CpuStCodecInfoRec(const CpuSelectSt *param)
{
    return JVQV_CpuStCodecSelect(param);
}

u32 JVQV_CpuStOutCpuSelect(const CpuSelectSt *param, u32 *outCpuId)
{
    if (param == nullptr) {
        JVQV_NULL_REPORT("curParam");
        return JVQV_ERR;
    }
    if (outCpuId == nullptr) {
        JVQV_NULL_REPORT("outCpuId");
        return JVQV_ERR;
    }
    *outCpuId = JVQV_GetMasterCpuId();
    return JVQV_OK;
}

u32 JVQV_GetViPortType(u32 port)
{
    const VideoInPortCfg *p = InPort(port);
    return p == nullptr ? JVQV_VI_PORT_TYPE_NONE : p->portType;
}

u32 JVQV_GetViPortByType(u32 portType)
{
    const VideoChipPortInfo *t = GetChipPortInfo();
    for (u32 i = 0; i < JVQV_VI_PORT_NUM; i++) {
        if (t->inPort[i].support && t->inPort[i].portType == portType) {
            return i;
        }
    }
    return JVQV_VI_PORT_NUM;
}

bool JVQV_GetViPortEdidCapa(u32 port)
{
    const VideoInPortCfg *p = InPort(port);
    return p != nullptr && p->edidCapa;
}

bool JVQV_IsSupportUvc(void)
{
    const VideoChipPortInfo *t = GetChipPortInfo();
    for (u32 i = 0; i < JVQV_VO_PORT_NUM; i++) {
        const u32 type = t->outPort[i].portType;
        if (t->outPort[i].support && (type == 6 || type == 7 || type == 8)) {
            return true;
        }
    }
    return false;
}

bool JVQV_IsSupportPcieVirtualIn(void)
{
    return JVQV_GetViPortByType(19) != JVQV_VI_PORT_NUM;
}

u32 JVQV_GetInnerCameraPtzCap(void)
{
    const u32 port = JVQV_GetViPortByType(0);
    return port == JVQV_VI_PORT_NUM ? 0 : GetChipPortInfo()->inPort[port].camCtrlPtzfCap;
}

bool IsInnerCamera(u32 port)
{
    const VideoInPortCfg *p = InPort(port);
    return p != nullptr && p->support && p->camCtrlType == 0;
}

bool IsExternalCamera(u32 port)
{
    const VideoInPortCfg *p = InPort(port);
    return p != nullptr && p->support && p->camCtrlType == 1;
}

bool IsPtzfPort(u32 port)
{
    const VideoInPortCfg *p = InPort(port);
    return p != nullptr && p->support && p->camCtrlPtzfCap == 0x11111;
}

bool IsPtzfInnerCamera(u32 port)
{
    return IsInnerCamera(port) && GetChipPortInfo()->inPort[port].camCtrlPtzfCap == 0x11111;
}

bool IsEptzInnerCamera(u32 port)
{
    return IsInnerCamera(port) && GetChipPortInfo()->inPort[port].camCtrlPtzfCap == 0x10111;
}


}  // extern "C"

/* ---- messages to another CPU ---- */

namespace {

constexpr u16 kBigDataMsgId = 0xE001;    // data through shared memory, to the proxy
constexpr u16 kBigDataHeldMsgId = 0xA008;  // short head, never sent
constexpr u32 kStagingLen = 4000000;
constexpr u64 kBigDataMax = 0x2800000;   // data and head
constexpr u32 kShmDescMark = 7;  // low four bits of the block's option word: a shared-memory descriptor
constexpr u32 kShmDescMask = 0xF;
constexpr size_t kBufTypeWord = 152 - 96;  // block word 152 inside reserved
const char kProxyProc[] = "QzVideoProxyMsg";
const char kProxyTask[] = "VideoProxyTask";
const char kShmOwner[] = "videoserver";

bool IsCompactId(u16 id)
{
    return id == VIDEO_UVC_SET_MTU || id == VIDEO_OMSSH_RESTART_MSG || id == 0xA017;
}

bool HasShortHead(u16 id)
{
    return id == kBigDataMsgId || id == kBigDataHeldMsgId;
}

// Copies a task or process name into a 16-byte block field; false when it does not fit.
bool PutName(char (&field)[OS_MSG_NAME_LEN], const char *name)
{
    if (name == nullptr || std::strlen(name) >= OS_MSG_NAME_LEN) {
        return false;
    }
    std::memcpy(field, name, std::strlen(name) + 1);
    return true;
}

// The shared-memory blocks sent to the other CPU and not yet released, by name.
std::mutex g_shmMapMutex;
std::map<std::string, OsShmInfo> &ShmMap()  // guarded by g_shmMapMutex
{
    static auto *map = new std::map<std::string, OsShmInfo>();
    return *map;
}

bool AddToShmMap(const OsShmInfo &info)
{
    std::lock_guard<std::mutex> lock(g_shmMapMutex);
    return ShmMap().emplace(info.name, info).second;
}

// Takes the entry of name out of the map; false when there is none.
bool TakeFromShmMap(const char *name, OsShmInfo *out)
{
    std::lock_guard<std::mutex> lock(g_shmMapMutex);
    auto it = ShmMap().find(name);
    if (it == ShmMap().end()) {
        return false;
    }
    *out = it->second;
    ShmMap().erase(it);
    return true;
}

// The block that every send to another CPU starts from; false after the trace of a naming failure.
// Receiver names: the engine's task of receiverTaskId in "VIDEO" (selector 0), or the proxy.
enum class NameFail { none, sender, process, receiver };
NameFail AddressBlock(TagMsgBlock *block, u32 senderTaskId, u32 receiverCpuId, u32 receiverTaskId, u32 selector,
                      u16 msgId, bool toProxy)
{
    std::memset(block, 0, sizeof(*block));
    block->msgId = msgId;
    block->sendCpuId = JVQV_GetLocalCpuId();
    block->recvCpuId = receiverCpuId;
    if (!PutName(block->sendTaskName, JvqvTaskIdName(senderTaskId))) {
        return NameFail::sender;
    }
    (void)PutName(block->sendProcName, JVQV_PROC_NAME);
    if (toProxy) {
        (void)PutName(block->recvProcName, kProxyProc);
        (void)PutName(block->recvTaskName, kProxyTask);
        return NameFail::none;
    }
    if (selector != 0) {
        return NameFail::process;
    }
    (void)PutName(block->recvProcName, JVQV_PROC_NAME);
    return PutName(block->recvTaskName, JvqvTaskIdName(receiverTaskId)) ? NameFail::none : NameFail::receiver;
}

void TraceSendResult(const TagMsgBlock &block, u32 ret)
{
    if (ret != OS_MSG_OK) {
        JVQV_ERR_TRACE("send cpu_id[%d], recv cpu_id[%d], recv_proc[%s], recv_task[%s] fail",
                       static_cast<int>(block.sendCpuId), static_cast<int>(block.recvCpuId), block.recvProcName,
                       block.recvTaskName);
        return;
    }
    JVQV_TRACE(JVQV_TRACE_DEBUG, "send cpu_id[%d], recv cpu_id[%d], recv_proc[%s], recv_task[%s] success",
               static_cast<int>(block.sendCpuId), static_cast<int>(block.recvCpuId), block.recvProcName,
               block.recvTaskName);
}

// The 24-byte form, or the 16-byte compact one.
u32 SendPlain(u32 senderTaskId, u32 receiverCpuId, u32 receiverTaskId, u32 selector, const JVQV_S_MESSAGE &msg,
              bool compact)
{
    TagMsgBlock block;
    switch (AddressBlock(&block, senderTaskId, receiverCpuId, receiverTaskId, selector, msg.usMsgID, false)) {
    case NameFail::sender:
        JVQV_ERR_TRACE("send video msg fail");
        return JVQV_ERR;
    case NameFail::process:
        JVQV_ERR_TRACE("NuviVideoSendMsgDiffCpu search proname fail");
        return JVQV_INVALID_U32;
    case NameFail::receiver:
        JVQV_ERR_TRACE("search recvtask name fail");
        return JVQV_ERR;
    case NameFail::none:
        break;
    }
    JVQV_S_MESSAGE wide = msg;
    JVQV_S_MESSAGE_COMPACT narrow{};
    narrow.ulSenderPid = msg.ulSenderPid;
    narrow.usMsgID = msg.usMsgID;
    narrow.usSubMsgID = msg.usSubMsgID;
    narrow.ulParam1 = static_cast<u32>(msg.ulParam1);
    narrow.ulParam2 = msg.ulParam2;
    block.dataLen = compact ? sizeof(narrow) : sizeof(wide);
    block.data = compact ? static_cast<void *>(&narrow) : static_cast<void *>(&wide);
    const u32 ret = OsMsgAsynSend(&block);
    TraceSendResult(block, ret);
    return ret == OS_MSG_OK ? JVQV_OK : JVQV_ERR;
}

void FreeShm(OsShmInfo *info)
{
    if (OsSharememFree(info) != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "OsSharememFree name[%s] failed", info->name);
    }
}

// The large-data path: 0xE001 through named shared memory to the proxy; 0xA008 is refused (it is never sent).
u32 SendBigData(TagMsgBlock *block, const JVQV_S_MESSAGE *msg, u32 bufType)
{
    if (msg == nullptr || msg->ulParam1 == 0) {
        JVQV_ERR_TRACE("input param error");
        return JVQV_ERR;
    }
    const u64 total = static_cast<u64>(msg->ulParam2) + sizeof(JVQV_S_MESSAGE);
    if (total > kBigDataMax) {
        JVQV_LOG(JVQV_LOG_ERROR, "dataLen=%u error", msg->ulParam2);
        return JVQV_ERR;
    }
    if (msg->usMsgID != kBigDataMsgId) {
        // 0xA008 stays here: its buffer stays with the caller, who is not told it was sent.
        JVQV_ERR_TRACE("not support");
        return JVQV_ERR;
    }
    OsSharememReq req{};
    std::memcpy(req.name, kShmOwner, sizeof(kShmOwner));
    req.size = static_cast<u32>(total);
    OsShmInfo info{};
    const int created = OsSharememCreate(&req, &info);
    if (created != 0 || info.address == nullptr || info.size < req.size) {
        JVQV_LOG(JVQV_LOG_ERROR, "OsSharememCreate err ret=%#x", static_cast<unsigned>(created));
        if (created == 0 && info.address != nullptr) {
            FreeShm(&info);
        }
        return JVQV_ERR;
    }
    JVQV_LOG(JVQV_LOG_INFO, "OsSharememCreate shmInfo.name=%s shmInfo.fd=%#x", info.name, info.blockNumber);
    if (!AddToShmMap(info)) {
        JVQV_LOG(JVQV_LOG_ERROR, "duplicate os ashmem: %s", info.name);
        JVQV_LOG(JVQV_LOG_ERROR, "shm.name=%s is already exist", info.name);
        FreeShm(&info);
        return JVQV_ERR;
    }
    OsShmInfo sent = info;  // the map keeps the created size for the release
    u32 written = 0;
    if (NuviVideoTransferMsgData(info.address, info.size, &written, msg, bufType) != JVQV_OK) {
        JVQV_LOG(JVQV_LOG_ERROR, "NuviVideoTransferMsgData err");
        (void)TakeFromShmMap(info.name, &info);
        FreeShm(&info);
        return JVQV_ERR;
    }
    sent.size = written;
    block->dataLen = sizeof(sent);
    block->data = &sent;
    block->option = (block->option & ~kShmDescMask) | kShmDescMark;
    const u32 ret = OsMsgAsynSend(block);
    if (ret != OS_MSG_OK) {
        JVQV_LOG(JVQV_LOG_ERROR, "send cpu_id[%u], recv_proc[%s], recv_task[%s] fail, org dataLen[%u] ret=%#x",
                 block->sendCpuId, block->recvProcName, block->recvTaskName, msg->ulParam2, ret);
        (void)TakeFromShmMap(info.name, &info);
        FreeShm(&info);
        return JVQV_ERR;
    }
    return JVQV_OK;
}

u32 SendWithData(u32 senderTaskId, u32 receiverCpuId, u32 receiverTaskId, u32 selector, u32 bufType,
                 const JVQV_S_MESSAGE &msg)
{
    if (NuviVideoCpuSendMsgWithData(senderTaskId, receiverCpuId, receiverTaskId, selector, bufType, &msg) !=
        JVQV_OK) {
        JVQV_ERR_TRACE("NuviVideoCpuSendMsgWithData send fail! msgId[%u]", msg.usMsgID);
        JVQV_LOG(JVQV_LOG_ERROR, "NuviVideoCpuSendMsgWithData send fail! msgId[%u]", msg.usMsgID);
        return JVQV_INVALID_U32;
    }
    // The bytes left with the block: the buffer goes back to its heap.
    void *buf = reinterpret_cast<void *>(static_cast<uintptr_t>(msg.ulParam1));
    (void)JVQV_ReturnBuffer(buf, JVQV_GetHeapSizeByBuffType(bufType), bufType);
    return JVQV_OK;
}

}  // namespace

extern "C" {

u32 NuviVideoSendMsgDiffCpu(u32 senderTaskId, u32 receiverCpuId, u32 receiverTaskId, u32 selector,
                            const TagJvqvSmsg *msg)
{
    if (msg == nullptr) {
        return JVQV_ERR;
    }
    // Without a second chip no block may leave: the OS layer would hand it to this chip's task of that name.
    if (NuviVideoGetTermInfo()->chipNum < 2) {
        JVQV_ERR_TRACE("no other chip: recv cpu_id[%u] msgId[%u] not sent", receiverCpuId, msg->usMsgID);
        return JVQV_ERR;
    }
    JVQV_S_MESSAGE m;
    std::memset(&m, 0, sizeof(m));
    m.ulSenderPid = senderTaskId;
    m.usMsgID = msg->usMsgID;
    m.usSubMsgID = msg->usSubMsgID;
    m.ulParam1 = msg->ulParam1;
    m.ulParam2 = static_cast<u32>(msg->ulParam2);
    if (msg->kind == 1) {
        const u32 ret = SendWithData(senderTaskId, receiverCpuId, receiverTaskId, selector, msg->routeWord, m);
        if (ret != JVQV_OK) {
            JVQV_ERR_TRACE("WITH data send fail");
        }
        return ret;
    }
    const u32 ret = SendPlain(senderTaskId, receiverCpuId, receiverTaskId, selector, m, IsCompactId(m.usMsgID));
    if (ret != JVQV_OK) {
        JVQV_ERR_TRACE("SEND simple fail");
    }
    return ret;
}

u32 NuviVideoCpuSendMsgWithData(u32 senderTaskId, u32 receiverCpuId, u32 receiverTaskId, u32 selector, u32 bufType,
                                const JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr || msg->ulParam1 == 0) {
        JVQV_ERR_TRACE("pvMsg is NULL NuviVideoCpuSendMsgWithData return");
        return JVQV_ERR;
    }
    TagMsgBlock block;
    if (AddressBlock(&block, senderTaskId, receiverCpuId, receiverTaskId, selector, msg->usMsgID,
                     msg->usMsgID == kBigDataMsgId) != NameFail::none) {
        JVQV_LOG(JVQV_LOG_ERROR, "search recvtask name fail");
        return JVQV_ERR;
    }
    if (HasShortHead(msg->usMsgID)) {
        return SendBigData(&block, msg, bufType);
    }
    u8 *staging = new (std::nothrow) u8[kStagingLen];
    if (staging == nullptr) {
        JVQV_ERR_TRACE("dataArr null");
        return JVQV_ERR;
    }
    u32 written = 0;
    if (NuviVideoTransferMsgData(staging, kStagingLen, &written, msg, bufType) != JVQV_OK) {
        delete[] staging;
        return JVQV_ERR;
    }
    std::memcpy(&block.reserved[kBufTypeWord], &bufType, sizeof(bufType));
    block.dataLen = written;
    block.data = staging;
    JVQV_TRACE(JVQV_TRACE_DEBUG, "tmpMsg.dataLen = %u, sizeof(JVQV_S_MESSAGE) = %zu, pvMsg->ulParam2 = %u", written,
               sizeof(JVQV_S_MESSAGE), msg->ulParam2);
    const u32 ret = OsMsgAsynSend(&block);
    if (ret == OS_MSG_OK) {
        JVQV_TRACE(JVQV_TRACE_DEBUG, "send cpu_id[%u], recv cpu_id[%u], recv_proc[%s], recv_task[%s] msgId[%u] success",
                   block.sendCpuId, block.recvCpuId, block.recvProcName, block.recvTaskName, block.msgId);
    } else {
        TraceSendResult(block, ret);
    }
    delete[] staging;
    return ret == OS_MSG_OK ? JVQV_OK : JVQV_ERR;
}

u32 NuviVideoTransferMsgData(void *dst, u32 dstSize, u32 *written, const JVQV_S_MESSAGE *msg, u32 bufType)
{
    if (dst == nullptr || written == nullptr || msg == nullptr || msg->ulParam1 == 0) {
        JVQV_ERR_TRACE("input param err");
        return JVQV_ERR;
    }
    u8 head[sizeof(JVQV_S_MESSAGE)] = {};
    std::memcpy(head, msg, 8);  // sender task id, message id, sub id
    u32 headLen = 0;
    if (HasShortHead(msg->usMsgID)) {
        const u32 marker = JVQV_DATA_MARKER;
        std::memcpy(head + 8, &marker, sizeof(marker));
        std::memcpy(head + 12, &bufType, sizeof(bufType));
        headLen = JVQV_DATA_SHORT_HEAD_LEN;
    } else {
        const u64 marker = JVQV_DATA_MARKER;
        std::memcpy(head + 8, &marker, sizeof(marker));
        std::memcpy(head + 16, &bufType, sizeof(bufType));
        headLen = JVQV_DATA_HEAD_LEN;
    }
    if (dstSize < headLen || dstSize - headLen < msg->ulParam2) {
        JVQV_ERR_TRACE("Insufficient destination space left");
        return JVQV_ERR;
    }
    u8 *out = static_cast<u8 *>(dst);
    std::memcpy(out, head, headLen);
    std::memcpy(out + headLen, reinterpret_cast<const void *>(static_cast<uintptr_t>(msg->ulParam1)), msg->ulParam2);
    *written = headLen + msg->ulParam2;
    return JVQV_OK;
}

u32 NuviVideoFreeOsShmInfo(const TagMsgBlock *block)
{
    if (block == nullptr || block->data == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "ptr is NULL\r\n");
        return JVQV_ERR;
    }
    if (block->dataLen != sizeof(OsShmInfo)) {
        JVQV_LOG(JVQV_LOG_ERROR, "pInMsg->dataLen[%u] error", block->dataLen);
        return JVQV_ERR;
    }
    // A release frees memory: only a sender of this engine's user (or root) may ask for it.
    if (UidPermissionCheck(block) == 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "free ashmem refused, sender uid[%u]", block->uid);
        return JVQV_ERR;
    }
    OsShmInfo notice;
    std::memcpy(&notice, block->data, sizeof(notice));
    notice.name[sizeof(notice.name) - 1] = '\0';
    OsShmInfo stored{};
    if (!TakeFromShmMap(notice.name, &stored)) {
        JVQV_LOG(JVQV_LOG_ERROR, "can't find os ashm mem: %s", notice.name);
        return JVQV_ERR;
    }
    const int ret = OsSharememFree(&stored);
    if (ret != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "DelAshmemFromMap info.name[%s] failed", stored.name);
        return static_cast<u32>(ret);
    }
    return JVQV_OK;
}

u32 ParseSlaveMsg(u32 payloadLen, const void *payload, JVQV_S_MESSAGE *msg)
{
    if (payload == nullptr || msg == nullptr) {
        JVQV_NULL_REPORT(payload == nullptr ? "payload" : "msg");
        return JVQV_ERR;
    }
    u8 head[JVQV_DATA_HEAD_LEN];
    u64 marker = 0;
    if (payloadLen < JVQV_DATA_HEAD_LEN) {
        JVQV_ERR_TRACE("payload length[%u] error", payloadLen);
        return JVQV_ERR;
    }
    std::memcpy(head, payload, sizeof(head));
    std::memcpy(&marker, head + 8, sizeof(marker));
    if (marker != JVQV_DATA_MARKER) {
        JVQV_ERR_TRACE("marker[%#llx] error", static_cast<unsigned long long>(marker));
        return JVQV_ERR;
    }
    u32 bufType = 0;
    std::memcpy(&bufType, head + 16, sizeof(bufType));
    const u32 heapSize = JVQV_GetHeapSizeByBuffType(bufType);
    if (heapSize == 0) {
        JVQV_ERR_TRACE("invalid heapSize[%u]", heapSize);
        return JVQV_ERR;
    }
    const u32 dataLen = payloadLen - JVQV_DATA_HEAD_LEN;
    void *buf = dataLen == 0 ? nullptr : JVQV_GetBuffer(bufType, dataLen);
    if (buf == nullptr) {
        JVQV_ERR_TRACE("JVQV_GET_CMD_BUFF fail!");
        return JVQV_ERR;
    }
    std::memcpy(buf, static_cast<const u8 *>(payload) + JVQV_DATA_HEAD_LEN, dataLen);
    std::memset(msg, 0, sizeof(*msg));
    std::memcpy(msg, head, 8);
    msg->ulParam1 = reinterpret_cast<u64>(buf);
    msg->ulParam2 = dataLen;
    return JVQV_OK;
}

}  // extern "C"
