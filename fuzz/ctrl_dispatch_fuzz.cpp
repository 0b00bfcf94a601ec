// Fuzz target of the control-message dispatch: every one of the 35 handlers
// of the endpoint's control messages, reached through
// ProjectionClientDealTcpMsgProc as the channel's receive thread reaches it.
//
// The first byte sets the session the messages meet (bits 0-2 the session
// status, bit 3 the submit-done flag, bit 4 a submission sent, bit 5 a start
// pending, bit 6 reverse control running and granted); with bit 7 set, the
// rest of the input is one decrypted packet handed to the dispatch as it
// came. Otherwise the rest is a row of messages, each built into a packet of
// its own and dispatched in turn, so that one input walks a session through
// several handlers:
//   a row byte: bits 0-5 the handler's row of the table (modulo 35), bit 7
//   a "cccc" message (then p1 and p2, 32 bits each, little-endian in the
//   input), else a "dddd" message (then a 16-bit little-endian body length
//   and the body; what is left when the length runs past the end).
//
// No endpoint, media-control server or input agent runs: answers to the
// endpoint fail, no media stream opens and input records are dropped. The
// notifications and the diagnosis verdicts are caught where the client posts
// them (this program's OsMsgAsynSend stands in for the system's). The
// session records, the configuration block and the mirror block are set
// afresh for each input.
//
// Whatever the messages hold: the status stays one of its values, the share
// words stay 0 or 1, no timer, stream or supervision of a share stays
// behind, a multicast port comes only with a group of the mirror range, the
// endpoint's serial number and the key sets end within their fields, every
// notification's body lies within its message, every verdict is final and
// whole, and a heartbeat (21003) counts as answered once dispatched.
#include <chrono>
#include <cstring>
#include <vector>

#include "pc_dispatch.h"
#include "pc_reverse_ctrl.h"
#include "projection_fuzz_support.h"

namespace {

// The dispatch table's ids, in its order (rows of the input).
const u32 kTableIds[] = {
    PROJECTION_C_TCP_SRV_2_CLT_CONNECT,
    PROJECTION_C_TCP_SRV_2_CLT_HEART_BEAT,
    PROJECTION_C_TCP_SRV_2_CLT_RST_TOKEN_REQ_RST,
    PROJECTION_C_TCP_SRV_2_CLT_SUBMIT_DATA,
    PROJECTION_C_TCP_SRV_2_CLT_SEND_AUX,
    PROJECTION_C_TCP_SRV_2_CLT_SEND_AUX_IND,
    PROJECTION_C_TCP_SRV_2_CLT_STOP_AUX_IND,
    PROJECTION_C_TCP_SRV_2_CLT_CHANGE_MTU,
    PROJECTION_C_TCP_SRV_2_CLT_MULTICAST_INSPECT_RESULT,
    PROJECTION_C_TCP_SRV_2_CLT_CONF_CTRL_UPADTE,
    PROJECTION_C_TCP_SRV_2_CLT_CONF_CTRL_SET_RESULT,
    PROJECTION_C_TCP_SRV_2_CLT_CONF_CTRL_QUERY_RESULT,
    PROJECTION_C_TCP_SRV_2_CLT_HID_DATA,
    PROJECTION_C_TCP_SRV_2_CLT_CONF_STATE,
    PROJECTION_C_TCP_SRV_2_CLT_VIDEO_FASTUPDATE_IND,
    PROJECTION_C_TCP_SRV_2_CLT_RECREATE_ENC_IND,
    PROJECTION_C_TCP_SRV_2_CLT_CHANGE_FRAME_CODE_RATE,
    PROJECTION_C_TCP_SRV_2_CLT_MOUSE_HIDDEN_STATE,
    PROJECTION_C_TCP_SRV_2_CLT_SUCCESS_CONNECT,
    PROJECTION_C_TCP_SRV_2_CLT_NTF_STOP_AUX_IND,
    PROJECTION_C_TCP_SRV_2_CLT_QUIT_CONNECTION_IND,
    PROJECTION_C_TCP_SRV_2_CLT_RSP_VERSION_INFO,
    PROJECTION_C_TCP_CLT_2_SRV_REMOTE_DEV_CAP,
    PROJECTION_C_TCP_SRV_2_CLT_MEDIA_CAPS_RESULT,
    PROJECTION_C_TCP_SRV_2_CLT_CONNECTING_CLIENT_LIST,
    PROJECTION_C_TCP_SRV_2_CLT_LATEST_PROJECTION_CODE,
    PROJECTION_C_TCP_SRV_2_CLT_CAST_AUTH_IND,
    PROJECTION_C_TCP_SRV_2_CLT_TRUST_RESULT,
    PROJECTION_C_TCP_SRV_2_CLT_TOUCH_STATUS_CHANGE,
    PROJECTION_C_TCP_SRV_2_CLT_MIRROR_KEY_UPDATE,
    PROJECTION_C_TCP_SRV_2_CLT_IMAGE_CTL_BOARD_RESULT,
    PROJECTION_C_TCP_SRV_2_CLT_IMAGE_CTL_BOARD_RELEASE,
    PROJECTION_C_TCP_SRV_2_CLT_TRUST_NOTICE,
    PROJECTION_C_TCP_SRV_2_CLT_DEVICESTATUS,
    PROJECTION_C_TCP_SRV_2_CLT_ANNOTATION_STATES,
};
constexpr u32 kRows = sizeof(kTableIds) / sizeof(kTableIds[0]);
static_assert(kRows == 35, "one row per handler of the dispatch table");

constexpr u8 kRawPacket = 0x80;
constexpr u8 kCtrlKind = 0x80;
constexpr u32 kHeartMissBefore = 3;
constexpr auto kThreadEndBound = std::chrono::seconds(2);

// Set up once, restored before each input.
nuvi::fuzz::ProjectionRecords g_atStart;
ProjectionClientGlbCfg g_cfgAtStart;

void Reset(u8 setting)
{
    static const u32 kStatus[] = {PC_STATUS_FREE,    PC_STATUS_CONNECTING, PC_STATUS_VERIFYING, PC_STATUS_VERIFY,
                                  PC_STATUS_CONNECT, PC_STATUS_SEND,       PC_STATUS_MIRRORING, PC_STATUS_CONNECT};
    tagProjectionCConnectCGlbMngrT *conn = ProjectionClientGetTcpClientGlbMngr();
    g_atStart.Restore();
    *ProjectionClientGetGlbCfg() = g_cfgAtStart;
    PcWordSet(conn->heartMissCount, kHeartMissBefore);
    PcWordSet(conn->heartAnswered, 0);
    PcWordSet(conn->submitDoneFlag, (setting & 0x08u) != 0 ? 1 : 0);
    PcWordSet(conn->submitDoneNext, (setting & 0x10u) != 0 ? 1 : 0);
    PcWordSet(conn->startPending, (setting & 0x20u) != 0 ? 1 : 0);
    PcWordSet(conn->reverseCtrlRunning, (setting & 0x40u) != 0 ? 1 : 0);
    PcWordSet(conn->reverseCtrlGranted, (setting & 0x40u) != 0 ? 1 : 0);
    SetZirStatus(kStatus[setting & 7u]);
}

bool Word01(u32 word)
{
    return word == 0 || word == 1;
}

void Check()
{
    const tagProjectionCConnectCGlbMngrT *conn = ProjectionClientGetTcpClientGlbMngr();
    if (GetZirStatus() >= PC_STATUS_BUTT) {
        __builtin_trap();
    }
    if (!Word01(PcWordGet(conn->submitDoneFlag)) || !Word01(PcWordGet(conn->submitDoneNext)) ||
        !Word01(PcWordGet(conn->startPending)) || !Word01(PcWordGet(conn->reverseCtrlRunning)) ||
        !Word01(PcWordGet(conn->reverseCtrlGranted))) {
        __builtin_trap();
    }
    // No channel and no stream can open here: nothing of a share or a
    // mirror may stay behind.
    const ProjectionClientMediaBasic *mirror = PcMirrorBlock();
    if (PcWordGet(conn->keepAliveTimer) != nullptr || PcWordGet(conn->reconnectTimer) != nullptr ||
        PcWordGet(conn->shareTimeoutTimer) != nullptr || PcWordGet(conn->realFrameRateDecTimer) != nullptr ||
        PcWordGet(conn->mirrorRecvStatus) != 0 || PcWordGet(mirror->mirrorOpened) != 0 ||
        PcWordGet(mirror->vidChannelParams.streamId) != PC_MEDIA_INVALID_ID) {
        __builtin_trap();
    }
    nuvi::fuzz::CheckMulticastGroup();
    if (!nuvi::fuzz::Terminated(conn->remoteDevCap.serialNumber) || !nuvi::fuzz::Terminated(conn->transmitId)) {
        __builtin_trap();
    }
    nuvi::fuzz::CheckKeySetEnds(conn->updateKey);
}

void Dispatch(const std::vector<u8> &packet)
{
    // A block of exactly the packet's size, so that a read past it is caught.
    std::vector<u8> copy(packet);
    ProjectionClientDealTcpMsgProc(copy.empty() ? nullptr : copy.data(), static_cast<u32>(copy.size()));
    Check();
}

void PutBe16(std::vector<u8> *out, u32 v)
{
    out->push_back(static_cast<u8>(v >> 8));
    out->push_back(static_cast<u8>(v));
}

void PutBe32(std::vector<u8> *out, u32 v)
{
    PutBe16(out, v >> 16);
    PutBe16(out, v & 0xFFFFu);
}

u32 Le32(nuvi::fuzz::Input *in)
{
    u32 v = 0;
    for (int i = 0; i < 4; ++i) {
        v |= static_cast<u32>(in->Byte()) << (8 * i);
    }
    return v;
}

// Builds and dispatches the messages of the input, one packet each.
void RunRow(nuvi::fuzz::Input *in)
{
    tagProjectionCConnectCGlbMngrT *conn = ProjectionClientGetTcpClientGlbMngr();
    while (in->Left() != 0) {
        const u8 row = in->Byte();
        const u32 id = kTableIds[(row & 0x3Fu) % kRows];
        const bool ctrl = (row & kCtrlKind) != 0;
        std::vector<u8> packet(PC_TCP_KIND_LEN, ctrl ? PC_TCP_KIND_CTRL : PC_TCP_KIND_DATA);
        PutBe16(&packet, id);
        PutBe16(&packet, 0);
        if (ctrl) {
            PutBe32(&packet, Le32(in));
            PutBe32(&packet, Le32(in));
        } else {
            u32 length = in->Byte();
            length |= static_cast<u32>(in->Byte()) << 8;
            if (length > in->Left()) {
                length = static_cast<u32>(in->Left());
            }
            PutBe32(&packet, length);
            packet.insert(packet.end(), in->Rest(), in->Rest() + length);
            in->Skip(length);
        }
        if (id == PROJECTION_C_TCP_SRV_2_CLT_HEART_BEAT) {
            PcWordSet(conn->heartMissCount, kHeartMissBefore);
            PcWordSet(conn->heartAnswered, 0);
        }
        Dispatch(packet);
        if (id == PROJECTION_C_TCP_SRV_2_CLT_HEART_BEAT &&
            (PcWordGet(conn->heartMissCount) != 0 || PcWordGet(conn->heartAnswered) != 1)) {
            __builtin_trap();  // a heartbeat that never reached its handler
        }
    }
}

void TakeNotification(const TagMsgBlock &block)
{
    ProjectionClientMsg head;
    std::memcpy(&head, block.data, sizeof(head));
    if (head.bodyLen > block.dataLen - PC_MSG_HEAD_LEN) {
        __builtin_trap();
    }
}

void TakeVerdict(const TagMsgBlock &block)
{
    (void)nuvi::fuzz::TakeWholeVerdict(block);
}

}  // namespace

extern "C" u32 OsMsgAsynSend(TagMsgBlock *block)
{
    return nuvi::fuzz::RoutePost(block, {TakeNotification, TakeVerdict});
}

int LLVMFuzzerInitialize(int *, char ***)
{
    nuvi::fuzz::InitProjectionClient();
    InitMirrorCastCapabilities();
    g_atStart.Save();
    g_cfgAtStart = *ProjectionClientGetGlbCfg();
    return 0;
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0 || size > nuvi::fuzz::kMaxInput) {
        return 0;
    }
    const u32 threads = nuvi::fuzz::UnnamedThreads();
    nuvi::fuzz::Input in(data, size);
    const u8 setting = in.Byte();
    Reset(setting);
    if ((setting & kRawPacket) != 0) {
        Dispatch(std::vector<u8>(in.Rest(), in.Rest() + in.Left()));
    } else {
        RunRow(&in);
    }
    // A probe thread ends right after its verdict: none runs on into the next input.
    nuvi::fuzz::WaitUnnamedThreads(threads, kThreadEndBound);
    ProjectionClientReverseCtrlStop();
    SetZirStatus(PC_STATUS_FREE);
    return 0;
}
