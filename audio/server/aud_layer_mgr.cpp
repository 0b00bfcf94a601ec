// Audio server management of client layers. The control task changes the
// table, and the engine setup's thread counts the start notice it sends;
// the debug command reads a copy of it from the ssh thread. The table
// lock guards the whole table (its head and every node). Under it only the
// message system's and the trace's own locks are taken (asynchronous sends
// to the layers, trace lines); nothing under it calls back into this table.
#include "aud_layer_mgr.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "secbnd.h"

namespace {

// Keeps a growing array of client sessions and turns layer messages, timer ticks and server events
// into sends to those clients. AudmCtrlInitLayerEventManage sets up the array; AudmCtrlProLayerMsg
// then takes the lock and picks a handler. A connect hands out the session number that later
// heartbeat, subscribe, cancel and disconnect messages must carry. AudmCtrlProLayerTimer probes
// the used nodes and retires those it cannot reach, while AudioNotifyEvent sends an event to its
// subscribers. The mutex is not recursive, so the handlers run with it held and must not call an
// entry point that locks.
std::mutex g_tableLock;
AudLayerEventManage g_audmEventManage = {}; /* guarded by g_tableLock */

// One asynchronous message to the layer task of a process.
u32 SendToLayer(u32 cpuId, const char *procName, AudioMsg *msg, bool isData)
{
    msg->taskId = AUD_TASK_AUDMCTRL;
    return AudSerAsynTransferLayerMsg(cpuId, procName, AUD_TASK_AUDMCTRL, msg, isData ? 1u : 0u);
}

// The parameter travels inside the message block itself, so no caller buffer is involved.
u32 SendPlain(const AudLayerNode &node, u32 layerMsgId, u64 param1)
{
    AudioMsg msg{};
    msg.msgId = static_cast<u16>(layerMsgId);
    msg.sdwParam1 = param1;
    return SendToLayer(node.layerCpuId, node.layerProcName, &msg, false);
}

// For a data message the two parameter words carry the payload's address and length, and the event
// kind goes in the sub message id. The buffer stays the caller's.
u32 SendEvent(const AudLayerNode &node, u32 kind, const void *data, u32 len)
{
    AudioMsg msg{};
    msg.msgId = AUD_LYAER_E_MSG_EVENT;
    msg.uwSubMsgID = static_cast<u16>(kind);
    msg.sdwParam1 = static_cast<u64>(reinterpret_cast<uintptr_t>(data));
    msg.sdwParam2 = len;
    return SendToLayer(node.layerCpuId, node.layerProcName, &msg, true);
}

// The payload of a data message when it is exactly len bytes long; a plain
// message's parameter word is never taken for an address.
const void *MsgData(const AudioMsg &msg, u32 len) { return AudSerMsgGetData(&msg, len); }

// Needs inUse as well as the number, so a session retired by the timer is not found until its
// process connects again. Session 0 matches no node, because numbering starts at 1.
AudLayerNode *NodeBySession(u32 session)
{
    for (u32 i = 0; i < g_audmEventManage.layerCnt; i++) {
        AudLayerNode &node = g_audmEventManage.nodes[i];
        if (node.inUse != 0 && node.index == session) {
            return &node;
        }
    }
    return nullptr;
}

// Tests index and not inUse on purpose: a node that went offline keeps its name and number and is
// found here, so ProConnect can revive it. A disconnected node is all zero and is skipped.
AudLayerNode *NodeByProc(u32 cpuId, const char *procName)
{
    for (u32 i = 0; i < g_audmEventManage.layerCnt; i++) {
        AudLayerNode &node = g_audmEventManage.nodes[i];
        if (node.index != 0 && node.layerCpuId == cpuId &&
            std::strncmp(node.layerProcName, procName, AUD_LAYER_PROC_NAME_LEN) == 0) {
            return &node;
        }
    }
    return nullptr;
}

// Returns a zeroed node with inUse still 0, so the caller must fill it under the same lock.
// Reusing the slot of an offline client erases that client's old session and subscriptions.
AudLayerNode *FreeNode()
{
    AudLayerEventManage &m = g_audmEventManage;
    for (u32 i = 0; i < m.layerCnt; i++) {
        if (m.nodes[i].inUse == 0) {
            (void)memset_s(&m.nodes[i], sizeof(AudLayerNode), 0, sizeof(AudLayerNode));
            return &m.nodes[i];
        }
    }
    // With 3 slots all in use the array grows to 6, slot 3 is returned, and slots 4 and 5 stay
    // zero and free for later connects. An empty table grows from 0 to 3 the same way.
    const u32 grown = m.layerCnt + AUD_LAYER_GROW_STEP;
    auto *nodes = static_cast<AudLayerNode *>(std::calloc(grown, sizeof(AudLayerNode)));
    // The old array is still in place here, so a failed allocation loses no session.
    if (nodes == nullptr) {
        return nullptr;
    }
    if (m.nodes != nullptr) {
        // Growing moves the nodes, so a node pointer or reference taken before this call must not
        // be used after it.
        std::memcpy(nodes, m.nodes, m.layerCnt * sizeof(AudLayerNode));
        std::free(m.nodes);
    }
    AudLayerNode *node = &nodes[m.layerCnt];
    m.nodes = nodes;
    m.layerCnt = grown;
    return node;
}

// Answers the asking process directly from the request data. It neither looks up nor creates a
// node, so a client can ask before it connects.
void ProFindMaster(const AudioMsg &msg)
{
    const auto *req = static_cast<const AudLayerWhoisMasterData *>(MsgData(msg, sizeof(AudLayerWhoisMasterData)));
    if (req == nullptr) {
        AUD_TRACE(AUDIO_TRACE_INFO, "Invalid LayerFindMaster data, len[%llu]", static_cast<unsigned long long>(msg.sdwParam2));
        return;
    }
    char procName[OS_MSG_NAME_LEN] = {};
    (void)memcpy_s(procName, sizeof(procName), req->procName, sizeof(procName) - 1);
    AUD_TRACE(AUDIO_TRACE_INFO, "Send LayerFindMaster Msg, cpuId[%d], procName[%s]", static_cast<int>(req->cpuId), procName);
    u8 master[20] = {};  // the server's CPU id 0, then zeros
    AudioMsg ack{};
    ack.msgId = AUD_LYAER_E_MSG_IAMMASTER;
    ack.sdwParam1 = static_cast<u64>(reinterpret_cast<uintptr_t>(master));
    ack.sdwParam2 = sizeof(master);
    u32 ret = SendToLayer(req->cpuId, procName, &ack, true);
    if (ret != 0) {
        AUD_TRACE(AUDIO_TRACE_INFO, "AudmCtrlProLayerFindMaster, Send AUD_LYAER_E_MSG_IAMMASTER Failed, ret[%d]", static_cast<int>(ret));
    }
}

// Connecting twice from the same CPU and process name yields the same node and session number.
// Only an unknown process uses up a new slot and a new number.
void ProConnect(const AudioMsg &msg)
{
    const auto *req = static_cast<const AudLayerConnectData *>(MsgData(msg, sizeof(AudLayerConnectData)));
    if (req == nullptr) {
        AUD_TRACE(AUDIO_TRACE_INFO, "Invalid LayerConnect data, len[%llu]", static_cast<unsigned long long>(msg.sdwParam2));
        return;
    }
    char procName[AUD_LAYER_PROC_NAME_LEN] = {};
    (void)memcpy_s(procName, sizeof(procName), req->procName, sizeof(procName) - 1);
    AUD_TRACE(AUDIO_TRACE_INFO, "procInfoPtr->layerProcName=%s", procName);
    AudLayerNode *node = NodeByProc(req->cpuId, procName);
    if (node != nullptr) {
        AUD_TRACE(AUDIO_TRACE_INFO, "Layer[%s] Has Connect Before.", procName);
        // The count must restart here: a client retired after 6 failures would otherwise be
        // retired again by its next single failure. Its subscriptions are kept.
        node->sndFailCnt = 0;
        node->inUse = 1;
    } else {
        node = FreeNode();
        if (node == nullptr) {
            AUD_TRACE(AUDIO_TRACE_INFO, "Get Node Err, Layer[%s] Connect Failed.", procName);
            return;
        }
        // Counted up before use, so the first session is 1 and index 0 can mean that a slot holds
        // no client.
        g_audmEventManage.historyConnectCnt++;
        node->inUse = 1;
        node->layerCpuId = req->cpuId;
        node->index = g_audmEventManage.historyConnectCnt;
        node->timeoutThrd = AUD_LAYER_TIMEOUT_THRD;
        node->sndFailCnt = 0;
        (void)memcpy_s(node->layerProcName, sizeof(node->layerProcName), procName, sizeof(procName));
        AUD_TRACE(AUDIO_TRACE_INFO, "AudmCtrlProLayerConnect, Layer Request Connect, ProcName[%s]", procName);
    }
    // The acknowledgement tells the client its session number. If it cannot be sent, the node
    // stays connected and the heartbeat timer decides later whether the client is gone.
    if (SendPlain(*node, AUD_LYAER_E_MSG_CONNECT_ACK, node->index) != 0) {
        AUD_TRACE(AUDIO_TRACE_INFO, "Send Connect Ack [0x%x:%s]Failed.", node->layerCpuId, node->layerProcName);
    }
}

// An unknown or retired session is ignored without a trace, and a heartbeat does not bring an
// offline node back; that takes a new connect.
void ProHeartbeat(const AudioMsg &msg)
{
    AudLayerNode *node = NodeBySession(static_cast<u32>(msg.sdwParam1));
    if (node != nullptr) {
        node->rcvHeartbeatCnt++;
        node->lastRcvHeartbeat = node->sndHeartbeatCnt;
    }
}

void ProSubscribe(const AudioMsg &msg)
{
    const auto *req = static_cast<const AudLayerSubscribeData *>(MsgData(msg, sizeof(AudLayerSubscribeData)));
    if (req == nullptr) {
        AUD_TRACE(AUDIO_TRACE_INFO, "Invalid Subscribe data, len[%llu]", static_cast<unsigned long long>(msg.sdwParam2));
        return;
    }
    // The kind comes from the client and indexes subEvent below, so it has to be bounded first.
    if (req->eventKind >= EVENT_AUD_BUTT) {
        AUD_TRACE(AUDIO_TRACE_INFO, "Invalid Event ID[0X%x], Subscribe Failed.", req->eventKind);
        return;
    }
    AudLayerNode *node = NodeBySession(req->sessionId);
    if (node == nullptr) {
        AUD_TRACE(AUDIO_TRACE_INFO, "Get Node By Session[0x%x] Failed.", req->sessionId);
        return;
    }
    node->subEvent[req->eventKind] = req->enable;
    AUD_TRACE(AUDIO_TRACE_INFO, "Sub Event Sucess. Proc[%s] ID[0x%x] sub[%d]", node->layerProcName, req->eventKind,
              static_cast<int>(req->enable));
    // The start notice may have gone out before this client subscribed, so a server that is
    // already up sends it again to this node alone. This send is not counted in sndEventCnt.
    if (req->eventKind == EVENT_AUD_SER_START && AudGetServerInitStatus() != 0) {
        (void)SendEvent(*node, EVENT_AUD_SER_START, AUD_SER_START_TEXT, sizeof(AUD_SER_START_TEXT));
    }
}

// Clears the whole node, name and number included, so the same process gets a fresh session number
// and no subscriptions when it connects again.
void ProDisconnect(const AudioMsg &msg)
{
    const u32 session = static_cast<u32>(msg.sdwParam1);
    AudLayerNode *node = NodeBySession(session);
    if (node == nullptr) {
        AUD_TRACE(AUDIO_TRACE_INFO, "Get Node By Session[0x%x] Failed.", session);
        return;
    }
    (void)memset_s(node, sizeof(*node), 0, sizeof(*node));
    AUD_TRACE(AUDIO_TRACE_INFO, "Layer Disconnect Success.");
}

// Drops the subscriptions only; the session stays connected and its sent-event counts remain.
void ProCancelAll(const AudioMsg &msg)
{
    const u32 session = static_cast<u32>(msg.sdwParam1);
    AUD_TRACE(AUDIO_TRACE_INFO, "Cancel All Event, index=%d", static_cast<int>(session));
    AudLayerNode *node = NodeBySession(session);
    if (node == nullptr) {
        AUD_TRACE(AUDIO_TRACE_INFO, "Get Node By Session[0x%x] Failed.", session);
        return;
    }
    (void)memset_s(node->subEvent, sizeof(node->subEvent), 0, sizeof(node->subEvent));
    AUD_TRACE(AUDIO_TRACE_INFO, "layer cancel all event success.");
}

}  // namespace

u32 AudmCtrlInitLayerEventManage(void)
{
    std::lock_guard<std::mutex> guard(g_tableLock);
    // Calling this again drops every session and restarts the numbering at 1. The head is reset
    // before the allocation, so on failure the table is empty, with a count of 0, and does not
    // point at freed memory.
    std::free(g_audmEventManage.nodes);
    g_audmEventManage = AudLayerEventManage{};
    auto *nodes = static_cast<AudLayerNode *>(std::calloc(AUD_LAYER_GROW_STEP, sizeof(AudLayerNode)));
    if (nodes == nullptr) {
        AUD_TRACE(AUDIO_TRACE_INFO, "Alloc Event Node Err, Init Layer Failed.");
        return 1;
    }
    g_audmEventManage.nodes = nodes;
    g_audmEventManage.layerCnt = AUD_LAYER_GROW_STEP;
    AUD_TRACE(AUDIO_TRACE_INFO, "[%s] Layer Event Manage Init Ok.", __func__);
    return 0;
}

// Must run on the thread that parsed msg, before that thread parses another one: the handlers get
// their payload through AudSerMsgGetData, which knows only the last message parsed on its own
// thread.
void AudmCtrlProLayerMsg(const AudioMsg *msg)
{
    if (msg == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> guard(g_tableLock);
    switch (msg->msgId) {
        case MSG_LAYER_WHOIS_MASTER:
            ProFindMaster(*msg);
            break;
        case MSG_LAYER_CONNECT:
            ProConnect(*msg);
            break;
        case MSG_LAYER_HEARTBEAT:
            ProHeartbeat(*msg);
            break;
        case MSG_LAYER_SUBSCRIBE_EVENT:
            ProSubscribe(*msg);
            break;
        case MSG_LAYER_DISCONNECT:
            ProDisconnect(*msg);
            break;
        case MSG_LAYER_CANCEL_ALL_EVENT:
            ProCancelAll(*msg);
            break;
        default:
            AUD_TRACE(AUDIO_TRACE_INFO, "UnSupport Msg. MsgID<%u> TaskID<%u>", msg->msgId, msg->taskId);
            break;
    }
}

// Sends one heartbeat to each node in use. Only failures in a row count, since one success sets
// sndFailCnt back to 0.
void AudmCtrlProLayerTimer(const AudioMsg *msg)
{
    (void)msg;
    std::lock_guard<std::mutex> guard(g_tableLock);
    AudLayerEventManage &m = g_audmEventManage;
    if (m.nodes == nullptr) {
        AUD_TRACE(AUDIO_TRACE_INFO, "[%s] null event Node List", __func__);
        return;
    }
    for (u32 i = 0; i < m.layerCnt; i++) {
        AudLayerNode &node = m.nodes[i];
        if (node.inUse == 0) {
            continue;
        }
        if (SendPlain(node, AUD_LYAER_E_MSG_HEARTBEAT, node.index) == 0) {
            node.sndFailCnt = 0;
            continue;
        }
        AUD_TRACE(AUDIO_TRACE_INFO, "Snd HeartBeat To Layer[0x%x : %s] Failed!", node.layerCpuId, node.layerProcName);
        node.sndFailCnt++;
        // With the limit at 5, failures 1 to 5 keep the node and the 6th retires it. Only inUse is
        // cleared, so NodeByProc can still find the client if it returns.
        if (node.sndFailCnt > AUD_LAYER_MAX_SEND_FAILS) {
            AUD_TRACE(AUDIO_TRACE_INFO, "Multiple connection attempts fail. The client[0x%x : %s] is offline!", node.layerCpuId,
                      node.layerProcName);
            node.inUse = 0;
        }
    }
}

void AudioNotifyEvent(u32 kind, const void *data, i32 len)
{
    // The kind indexes subEvent and sndEventCnt below, so it is checked before the table is
    // touched.
    if (kind >= EVENT_AUD_BUTT) {
        AUD_TRACE(AUDIO_TRACE_INFO, "Invalid Event[0X%x] ID", kind);
        return;
    }
    // Negative lengths are stopped here, before the cast to u32 would turn them into huge ones.
    if (data == nullptr || len < 1) {
        AUD_TRACE(AUDIO_TRACE_INFO, "Invalid Event BufLen[%d]", static_cast<int>(len));
        return;
    }
    std::lock_guard<std::mutex> guard(g_tableLock);
    AudLayerEventManage &m = g_audmEventManage;
    for (u32 i = 0; i < m.layerCnt; i++) {
        AudLayerNode &node = m.nodes[i];
        if (node.inUse == 0 || node.subEvent[kind] == 0) {
            continue;
        }
        u32 ret = SendEvent(node, kind, data, static_cast<u32>(len));
        if (ret == 0) {
            node.sndEventCnt[kind]++;
        } else {
            // A failed event does not raise sndFailCnt; only the heartbeat timer takes a client
            // offline. The loop goes on to the other subscribers.
            AUD_TRACE(AUDIO_TRACE_INFO, "Send Event[0X%x] To Layer Failed[0X%x]", kind, ret);
        }
    }
}

// Takes no lock. The nodes pointer inside changes whenever FreeNode grows the array, so read it
// afresh after handling a connect.
AudLayerEventManage *AudmGetEventManage(void) { return &g_audmEventManage; }

// Copies free and offline slots too, so a reader must check inUse. The nodes are copied by value
// and stay usable after the lock is released.
AudLayerSnapshot AudmCopyLayerTable(void)
{
    std::lock_guard<std::mutex> guard(g_tableLock);
    AudLayerSnapshot copy;
    copy.layerCnt = g_audmEventManage.layerCnt;
    copy.historyConnectCnt = g_audmEventManage.historyConnectCnt;
    if (g_audmEventManage.nodes != nullptr) {
        copy.nodes.assign(g_audmEventManage.nodes, g_audmEventManage.nodes + g_audmEventManage.layerCnt);
    }
    return copy;
}

// Tells the connected clients that the master is quitting and retires them whether or not the send
// worked. Names and numbers stay, so a client that reconnects to the same table may get its old
// session back.
void AudmCtrlDisconnectLayer(void)
{
    std::lock_guard<std::mutex> guard(g_tableLock);
    AudLayerEventManage &m = g_audmEventManage;
    for (u32 i = 0; i < m.layerCnt; i++) {
        AudLayerNode &node = m.nodes[i];
        if (node.inUse != 0) {
            (void)SendPlain(node, AUD_LYAER_E_MSG_MASTER_QUIT, 0);
            node.inUse = 0;
        }
    }
}

// Sends value as a plain parameter with sub message id 0, and checks neither inUse nor the
// subscriptions. It takes no lock, so the caller must keep the node from changing meanwhile.
u32 AudmCtrlSendSimpleEvent2Layer(const AudLayerNode *node, u32 value)
{
    if (node == nullptr) {
        return 1;
    }
    return SendPlain(*node, AUD_LYAER_E_MSG_EVENT, value);
}
