/*
 * jvqv_debug capture: the engine's stream taps. The owner of a capture
 * point (stream processing, the codec control adapter) tests the point's
 * state in g_stStmCapPoint and hands a packet to JVQV_CpyStm2StmCaptureTask,
 * which copies it behind a JVQV_S_CAPTURE_PACKET head into a buffer of type 4
 * and sends it to VCAP. VCAP counts each copy and gives its buffer back:
 * captured copies go nowhere else.
 */
#include <cstring>

#include "jvqv_ctrl_records.h"
#include "jvqv_internal.h"
#include "jvqv_msg_list.h"

// Keeps an on/off state and two counters for the stream taps, copies tapped packets to the VCAP
// task and answers the stmout debug command. Stmout and DbgVidstmoutPort write the states, and the
// owners of the taps read them from g_stStmCapPoint. A packet's copy travels as one buffer:
// JVQV_CpyStm2StmCaptureTask takes and fills it, and after a successful send JVQV_VCAP_MsgHandle
// gives it back. State words are read and written atomically because different threads may use
// them, while the command's text is built in one shared output buffer, under JvqvDbgOutLock.
JVQV_S_STM_CAP_POINT_TAB g_stStmCapPoint = {};
// The total switch. JVQV_CpyStm2StmCaptureTask tests neither this word nor a point's state, so the
// caller has to decide before it hands over a packet.
u32 m_bJvqvEnableSendData = 0;

namespace {

constexpr u32 kCapBufType = 4;
constexpr u32 kCapHeadLen = sizeof(JVQV_S_CAPTURE_PACKET);
constexpr u32 kRecvDot = 20;
constexpr u32 kDoneDot = 33;
constexpr u32 kSetIpPort = 9000;
// Doubles as the failure result of PointNumber, so the text 268435455 is treated like text that is
// no number.
constexpr u32 kNotANumber = 0x0FFFFFFFu;

// A point number as decimal text, read as the input/output control's JVQV_Char2Uint reads it: no digits,
// trailing characters or a value beyond 32 bits give kNotANumber; a negative one wraps.
u32 PointNumber(const char *text)
{
    if (text == nullptr) {
        return kNotANumber;
    }
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would make
    // a good number look bad.
    errno = 0;
    char *end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    // An end equal to text means that no digit was read, and a character left at end means
    // trailing text: "5x" fails while "5" gives 5.
    if (end == text || *end != '\0' || errno == ERANGE || v > 0xFFFFFFFFll || v < -0xFFFFFFFFll) {
        return kNotANumber;
    }
    // The cast keeps the low 32 bits, so "-1" becomes 4294967295, which PointState then answers
    // with null.
    return static_cast<u32>(v);
}

// Relaxed order is enough because each word stands alone: a load cannot be torn, but it says
// nothing about the order of writes to other words.
u32 LoadState(const u32 *state)
{
    return __atomic_load_n(state, __ATOMIC_RELAXED);
}

void StoreState(u32 *state, u32 value)
{
    __atomic_store_n(state, value, __ATOMIC_RELAXED);
}

// The state word of a point number, or null for a number without a point.
u32 *PointState(u32 point)
{
    // Points 11 and 12 can be switched by number like the rest, but the status text does not list
    // them. Point 1 has a state word only, without counters.
    JVQV_S_STM_CAP_POINT_TAB &t = g_stStmCapPoint;
    switch (point) {
    case 0: return &t.stDecRmStm.udwState;
    case 1: return &t.udwPoint1State;
    case 5: return &t.stEncLcStm.udwState;
    case 6: return &t.stEncBeforeSec.udwState;
    case 7: return &t.stEncAfterSec.udwState;
    case 8: return &t.stDecBeforeSec.udwState;
    case 9: return &t.stDecAfterSec.udwState;
    case 10: return &t.stDecAfterDiscard.udwState;
    case 11: return &t.astRsv[0].udwState;
    case 12: return &t.astRsv[1].udwState;
    default: return nullptr;
    }
}

const char *OnOff(u32 v)
{
    return v != 0 ? "ON" : "OFF";
}

// Appends the usage and status text at out->len; false after the trace of a formatting failure.
bool AppendStatus(JvqvDbgOut *out)
{
    static const char kUsage[] =
        "example:\ndefault                 --- Show all Cap point info\n"
        "stmout SETIP ip         --- Set capture PC's address & Port\n"
        "stmout ON|OFF           --- Total Switch to enable or disbale capture\n"
        "stmout [0~2,5~10] ON|OFF --- Choose which stm point to capture\n";
    // Each word is loaded separately while packets may still be counted, so the figures in one
    // printout need not belong to the same instant.
    const JVQV_S_STM_CAP_POINT_TAB &t = g_stStmCapPoint;
    const auto ok = [](const JVQV_S_STM_CAP_POINT &p) { return LoadState(&p.udwOkNum); };
    const auto fail = [](const JVQV_S_STM_CAP_POINT &p) { return LoadState(&p.udwFailNum); };
    const auto on = [](const JVQV_S_STM_CAP_POINT &p) { return OnOff(LoadState(&p.udwState)); };
    if (JvqvDbgPrintHelp(out, "%s", kUsage) != JVQV_OK ||
        JvqvDbgPrintHelp(
            out,
            "Total Control Switch      : %s\r\nMsg to StmCapTask is      : VID_SUB_SENDOUT_PACKET\r\n"
            "Capture point info        :\r\nEnc info :\n"
            "JVQV_ENC_SOCKSEND_DEAL_LC_STM [5]: Port(%d+EncPort) state(%s) Cap_OK_Num(%u) Cap_Failed_Num(%u)\r\n"
            "JVQV_ENC_SOCKSEND_BEFOR_SEC [6]: Port(%d+EncPort) state(%s) Cap_OK_Num(%u) Cap_Failed_Num(%u)\r\n"
            "JVQV_ENC_SOCKSEND_AFTER_SEC [7]: Port(%d+EncPort) state(%s) Cap_OK_Num(%u) Cap_Failed_Num(%u)\r\n"
            "Dec info :\n"
            "JVQV_DEC_SOCKSEND_DEAL_RM_STM [0]: Port(%d+DecPort) state(%s) Cap_OK_Num(%u) Cap_Failed_Num(%u)\r\n"
            "JVQV_DEC_SOCKSEND_BEFOR_SEC [8]: Port(%d+DecPort) state(%s) Cap_OK_Num(%u) Cap_Failed_Num(%u)\r\n"
            "JVQV_DEC_SOCKSEND_AFTER_SEC [9]: Port(%d+DecPort) state(%s) Cap_OK_Num(%u) Cap_Failed_Num(%u)\r\n"
            "JVQV_DEC_SOCKSEND_AFTER_DISCARD [10]: Port(%d+DecPort) state(%s) Cap_OK_Num(%u) Cap_Failed_Num(%u)\r\n",
            OnOff(LoadState(&m_bJvqvEnableSendData)), 9128, on(t.stEncLcStm), ok(t.stEncLcStm), fail(t.stEncLcStm),
            9400, on(t.stEncBeforeSec), ok(t.stEncBeforeSec), fail(t.stEncBeforeSec), 9500, on(t.stEncAfterSec),
            ok(t.stEncAfterSec), fail(t.stEncAfterSec), 9800, on(t.stDecRmStm), ok(t.stDecRmStm), fail(t.stDecRmStm),
            9600, on(t.stDecBeforeSec), ok(t.stDecBeforeSec), fail(t.stDecBeforeSec), 9700, on(t.stDecAfterSec),
            ok(t.stDecAfterSec), fail(t.stDecAfterSec), 9900, on(t.stDecAfterDiscard), ok(t.stDecAfterDiscard),
            fail(t.stDecAfterDiscard)) != JVQV_OK) {
        JVQV_ERR_TRACE("%s is %d.", "tempStrLen", -1);
        return false;
    }
    return true;
}

// The status at offset and the send; the caller holds the output buffer.
u32 StatusAt(u32 shellId, u32 connId, i32 offset)
{
    // The offset is where the status text starts, so text already written before it is kept and
    // sent along. It must lie within both the current buffer length and the fixed output size. The
    // cast in the trace shows a negative offset as a large number.
    if (offset < 0 || offset > s_ulBufLen || offset > JVQV_DBG_OUT_LEN) {
        JVQV_ERR_TRACE("%s is %u.", "s_ulBufLen", static_cast<u32>(offset));
        return JVQV_ERR;
    }
    JvqvDbgOut out{ shellId, connId, offset, 0 };
    if (!AppendStatus(&out)) {
        return JVQV_ERR;
    }
    JvqvDbgSend(&out, JvqvDbgOutBuffer());
    return JVQV_OK;
}

u32 Reply(JvqvDbgOut *out, const char *format, const char *word)
{
    if (JvqvDbgPrintHelp(out, format, word) != JVQV_OK) {
        JVQV_ERR_TRACE("%s is %d.", "tempStrLen", -1);
        return JVQV_ERR;
    }
    JvqvDbgSend(out, JvqvDbgOutBuffer());
    return JVQV_OK;
}

// The words in argv follow the command name, so "stmout 5 ON" arrives as argc 2 with "5" and "ON".
// Runs with the output buffer held, which is why it calls StatusAt and not
// JvqvDbgVidStmoutErrorTrace, which would take the lock again.
u32 Stmout(u32 argc, char **argv, u32 shellId, u32 connId)
{
    if (s_ulBufLen < 0) {
        JVQV_ERR_TRACE("%s is %u.", "s_ulBufLen", static_cast<u32>(s_ulBufLen));
        return JVQV_ERR;
    }
    JvqvDbgOut out{ shellId, connId, 0, 0 };
    // A missing word becomes null here, and the branches below test for null before they compare,
    // since strcasecmp must not be given a null pointer.
    const char *w0 = argc >= 1 && argv != nullptr ? argv[0] : nullptr;
    const char *w1 = argc >= 2 && argv != nullptr ? argv[1] : nullptr;
    // Sets the total switch alone. Points that were off stay off until they are named singly.
    if (argc == 1 && w0 != nullptr && strcasecmp(w0, "ON") == 0) {
        StoreState(&m_bJvqvEnableSendData, 1);
        return Reply(&out, "Set m_bJvqvEnableSendData to \"%s\" state Success!\n", "ON");
    }
    if (argc == 1 && w0 != nullptr && strcasecmp(w0, "OFF") == 0) {
        // The points are cleared before the total switch. A later "stmout ON" therefore does not
        // revive them, and points 11 and 12 keep their states.
        for (u32 point : { 0u, 5u, 1u, 6u, 7u, 8u, 9u, 10u }) {
            StoreState(PointState(point), 0);
        }
        StoreState(&m_bJvqvEnableSendData, 0);
        return Reply(&out, "Set m_bJvqvEnableSendData to \"%s\" state Success!\n", "OFF");
    }
    if (argc == 2 && w0 != nullptr && w1 != nullptr && strcasecmp(w0, "SETIP") == 0) {
        JVQV_SetSocket(w1, kSetIpPort, 0);
        JVQV_SetSocket(w1, kSetIpPort, 1);
        return Reply(&out, "SETIP %s Success!\r\n", w1);
    }
    if (argc == 2 && w0 != nullptr && w1 != nullptr && (strcasecmp(w1, "ON") == 0 || strcasecmp(w1, "OFF") == 0)) {
        const u32 point = PointNumber(w0);
        // Text that is no number ends the command without a reply. A number without a point, such
        // as 3, goes on and is answered with the status text.
        if (point == kNotANumber) {
            return JVQV_ERR;
        }
        const bool on = strcasecmp(w1, "ON") == 0;
        // The reply is formatted before any state changes, so a formatting failure leaves the
        // point and the switch as they were.
        if (JvqvDbgPrintHelp(&out, "Set Cap Point %u to \"%s\" state\r\n", point, OnOff(on ? 1 : 0)) != JVQV_OK) {
            JVQV_ERR_TRACE("%s is %d.", "tempStrLen", -1);
            return JVQV_ERR;
        }
        const bool exists = DbgVidstmoutPort(point, on ? 1u : 0u) == JVQV_OK;
        // Also reached when the number has no point: "stmout 3 ON" changes no point state but
        // turns the total switch on.
        if (on) {
            StoreState(&m_bJvqvEnableSendData, 1);
        }
        if (!exists) {
            // Starting at out.len puts the status behind the "Set Cap Point" line already in the
            // buffer, and both go out in one send.
            return StatusAt(shellId, connId, out.len);
        }
        JvqvDbgSend(&out, JvqvDbgOutBuffer());
        return JVQV_OK;
    }
    // Reached with no words or with words that no branch above accepts.
    return StatusAt(shellId, connId, 0);
}

}  // namespace

extern "C" {

// The arguments are checked before a buffer is taken, so the early returns have nothing to give
// back. The data is copied, and the caller may reuse its own memory as soon as this returns.
u32 JVQV_CpyStm2StmCaptureTask(u32 senderTaskId, u16 port, const void *data, u32 len)
{
    if (data == nullptr) {
        JVQV_ERR_TRACE("Input Para ulStmBufferAddr is PQX_NULL");
        return JVQV_ERR;
    }
    if (len == 0) {
        JVQV_ERR_TRACE("Input Para ulStmBufferLen is %u", len);
        return JVQV_ERR;
    }
    if (senderTaskId >= TASKIDX_BUTT) {
        JVQV_ERR_TRACE("ulJVQVSenderPID(%u) is out of range!", senderTaskId);
        return JVQV_ERR;
    }
    if (port == 0) {
        JVQV_ERR_TRACE("usPCPort(%u) is illegal!", port);
        return JVQV_ERR;
    }
    // 16 + len must neither wrap nor outgrow a buffer of type 4.
    const u32 bufSize = JVQV_GetHeapSizeByBuffType(kCapBufType);
    // The first test runs first so that the sum in the second cannot wrap: 0xFFFFFFF0 + 16 would
    // be 0 and look small enough. A reported size of 0 turns the second test off, leaving
    // JVQV_GetBuffer to refuse.
    if (len > 0xFFFFFFFFu - kCapHeadLen || (bufSize != 0 && kCapHeadLen + len > bufSize)) {
        JVQV_ERR_TRACE("Input Para ulStmBufferLen is %u", len);
        return JVQV_ERR;
    }
    const u32 total = kCapHeadLen + len;
    u8 *buf = static_cast<u8 *>(JVQV_GetBuffer(kCapBufType, total));
    if (buf == nullptr) {
        JVQV_ERR_TRACE("GetFromQueue QSCE Error,pOutBuff is PQX_NULL!");
        return JVQV_ERR;
    }
    JVQV_S_CAPTURE_PACKET head{};
    head.udwPort = port;
    head.udwLength = len;
    // Points into this same buffer, right behind the head, so the address is good only until the
    // buffer is given back.
    head.ulData = reinterpret_cast<u64>(buf + kCapHeadLen);
    std::memcpy(buf, &head, sizeof(head));
    std::memcpy(buf + kCapHeadLen, data, len);
    TagJvqvSmsg msg{};
    msg.kind = 1;
    // The route word names the buffer type, the same one used to take the buffer here and to
    // return it in the handler.
    msg.routeWord = kCapBufType;
    msg.usMsgID = VID_SUB_SENDOUT_PACKET;
    msg.ulParam1 = reinterpret_cast<u64>(buf);
    // The full length including the head, not len: the handler passes it to JVQV_ReturnBuffer,
    // matching the length asked for above. A packet of 100 bytes gives 116.
    msg.ulParam2 = total;
    const u32 ret = JVQV_SendMsg(JVQV_GetLocalCpuId(), senderTaskId, JVQV_GetMasterCpuId(), TASKIDX_VCAP, &msg);
    // After a failed send no receiver will return the buffer, so it is given back here. After a
    // good send it belongs to VCAP and must not be touched.
    if (ret != 0) {
        JVQV_ERR_TRACE("Send Msg to VCAP(%u) Failed! Ret Val is %d", senderTaskId, ret);
        (void)JVQV_ReturnBuffer(buf, total, kCapBufType);
        return JVQV_ERR;
    }
    return JVQV_OK;
}

// A result of 0 counts as a good copy and any other as a failed one. The atomic add keeps counts
// from getting lost when several threads tap the same point.
void JVQV_StmCapCount(JVQV_S_STM_CAP_POINT *p, u32 result)
{
    (void)__atomic_fetch_add(result == 0 ? &p->udwOkNum : &p->udwFailNum, 1u, __ATOMIC_RELAXED);
}

void JVQV_DealPacketCapture(JVQV_S_MESSAGE *msg)
{
    (void)msg;  // captured copies are only counted here
}

void JVQV_SetSocket(const char *address, u32 port, u32 selector)
{
    (void)address;  // captured copies go to no socket
    (void)port;
    (void)selector;
}

void JVQV_SetSocket_Ex(const char *address, u32 port, u32 selector)
{
    JVQV_SetSocket(address, port, selector);
}

// Switching a point on also turns the total switch on, after the point's own state is stored.
// Switching one off leaves the total switch alone, since other points may still be on.
u32 DbgVidstmoutPort(u32 point, u32 state)
{
    u32 *word = PointState(point);
    if (word == nullptr) {
        return JVQV_ERR;
    }
    StoreState(word, state);
    if (state != 0) {
        StoreState(&m_bJvqvEnableSendData, 1);
    }
    return JVQV_OK;
}

u32 JvqvDbgVidStmoutErrorTrace(u32 shellId, u32 connId, i32 offset)
{
    JvqvDbgOutLock();
    const u32 ret = StatusAt(shellId, connId, offset);
    JvqvDbgOutUnlock();
    return ret;
}

// Holds the lock over formatting and sending, so that two commands cannot mix their text in the
// shared buffer.
u32 JvqvDbgVidstmout(u32 argc, char **argv, u32 shellId, u32 connId)
{
    JvqvDbgOutLock();
    const u32 ret = Stmout(argc, argv, shellId, connId);
    JvqvDbgOutUnlock();
    return ret;
}

// Takes over the buffer whose address is in ulParam1 and whose length is in ulParam2, as
// JVQV_CpyStm2StmCaptureTask filled them in.
u32 JVQV_VCAP_MsgHandle(JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        JVQV_ERR_TRACE("%s is NULL!", "pstMsg");
        return JVQV_ERR;
    }
    if (msg->ulParam1 == 0) {
        JVQV_ERR_TRACE("%s is NULL!", "pstMsg->ulParam1");
        return JVQV_ERR;
    }
    if (msg->usMsgID != VID_SUB_SENDOUT_PACKET) {
        JVQV_ERR_TRACE("JVQV_VCAP Recv Unkown MsgID[%u]!", msg->usMsgID);
        return JVQV_ERR;
    }
    JVQV_TestDotAdd(kRecvDot);
    // Must come before the return below, because the packet lies in the buffer that is given back
    // there.
    JVQV_DealPacketCapture(msg);
    (void)JVQV_ReturnBuffer(reinterpret_cast<void *>(msg->ulParam1), msg->ulParam2, kCapBufType);
    JVQV_TestDotAdd(kDoneDot);
    return JVQV_OK;
}

}  // extern "C"
