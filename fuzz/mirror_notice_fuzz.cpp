// Fuzz target of the endpoint's mirror-cast messages and their neighbours on
// the control channel: the start result (51003), release (52001), trust
// click (62000), the key app's capability records (31005, 40004), the board
// notices (42000, 42001), the key update (43000), the annotation states
// (41006), the multicast answer (21017) and a reverse-control input record.
// The first byte picks the handler (bits 0-3) and sets the session it meets
// (bits 4-5 session status, bit 6 a mirror status callback registered, bit 7
// the session's multicast flag); the rest is the body, handed over as it
// came, with its own length (null when empty, as the dispatch does), and
// then as a NUL-terminated copy.
//
// No endpoint, media-control server or input agent runs: answers to the
// endpoint fail, a mirror stream is never opened and records are dropped.
// The notifications and the diagnosis verdicts are caught where the client
// posts them (this program's OsMsgAsynSend stands in for the system's). The
// session records and the mirror block are set afresh for each input; only
// the last multicast group of a start result and the mark that a capability
// record came stay with the session, as on the device. A probe of a 21017
// group runs without a local address, so it fails at once: its verdict and
// the end of its thread are waited for.
//
// Whatever the body holds: the status stays one of its values, a start never
// leaves the stream, its supervision or the receive state open, a multicast
// port comes only with a group of the mirror range, a mirror key set taken
// ends where its fields end and nothing is written past it, each 42001 and
// each 21017 read as a JSON object gives exactly one report (the block keeps
// what was reported) or one final verdict.
#include <json/json.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "pc_reverse_ctrl.h"
#include "projection_fuzz_support.h"

namespace {

using Handler = void (*)(const u8 *body, u32 length, u32 param1, u32 param2);

void ReverseCtrl(const u8 *body, u32 length, u32, u32)
{
    ProjectionClientReverseCtrl(body, length);
}

// In the order of MIRROR_HANDLERS in make-seeds.
const Handler kHandlers[] = {
    MirrorCastResultNotify,
    MirrorCastReleaseNotify,
    ProjectionBoardNoticeImageCtlNeedClickTrust,
    MirrorCaps31005,
    MirrorCaps40004,
    RemoteDeviceStatusNotice,
    BoardNoticeDevicesStatus,
    MirrorCastKeyUpdateNotify,
    ProjectionClientAnnotationStates,
    ProjectionClientMulticastInspectResult,
    ReverseCtrl,
};
constexpr u32 kHandlerCount = sizeof(kHandlers) / sizeof(kHandlers[0]);
constexpr u32 kBoardStatus = 6;
constexpr u32 kMulticastAnswer = 9;

constexpr auto kVerdictBound = std::chrono::seconds(5);
constexpr auto kProbeEndBound = std::chrono::seconds(1);

// What the client posted while one handler ran.
struct Posted {
    std::mutex lock;
    std::condition_variable arrived;
    u32 verdicts = 0;      // guarded by lock
    u32 boardReports = 0;  // guarded by lock
    MirrorControlStatus lastReport{};  // guarded by lock
};

Posted &Seen()
{
    static Posted *posted = new Posted;
    return *posted;
}

// Set up once, restored before each input.
nuvi::fuzz::ProjectionRecords g_atStart;

// The text up to its first zero byte is one JSON object (strict mode).
bool IsJsonObject(const u8 *body, u32 length)
{
    const char *text = reinterpret_cast<const char *>(body);
    size_t len = text != nullptr ? strnlen(text, length) : 0;
    if (len == 0) {
        return false;
    }
    Json::CharReaderBuilder builder;
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    return reader->parse(text, text + len, &root, &errors) && root.isObject();
}

// The receive state follows the callback, as the application's does.
void FollowReceiveState(u32 status)
{
    PcWordSet(ProjectionClientGetTcpClientGlbMngr()->mirrorRecvStatus, status);
}

void Reset(u8 setting)
{
    static const u32 kStatus[] = {PC_STATUS_FREE, PC_STATUS_CONNECT, PC_STATUS_SEND, PC_STATUS_MIRRORING};
    tagProjectionCConnectCGlbMngrT *conn = ProjectionClientGetTcpClientGlbMngr();
    g_atStart.Restore();
    PcWordSet(conn->mirrorStatusCallback, (setting & 0x40u) != 0 ? FollowReceiveState : nullptr);
    SetZirStatus(kStatus[(setting >> 4) & 3u]);

    PcWordSet(ProjectionClientGetHttpsClientGlbMngr()->mediaWord1, (setting & 0x80u) != 0 ? 1 : 0);

    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    InitMirrorCastCapabilities();
    PcWordSet(cfg->mirrorProjection, 0);

    std::lock_guard<std::mutex> hold(Seen().lock);
    Seen().verdicts = 0;
    Seen().boardReports = 0;
}

// Waits for the verdicts the probe thread may still post; the count once
// want arrived or the bound passed.
u32 WaitVerdicts(u32 want)
{
    Posted &seen = Seen();
    std::unique_lock<std::mutex> hold(seen.lock);
    (void)seen.arrived.wait_for(hold, kVerdictBound, [&seen, want] { return seen.verdicts >= want; });
    return seen.verdicts;
}

// A key set taken is a whole one, of index 0.
void CheckKeySet(const ProjectionClientKeySet &set)
{
    nuvi::fuzz::CheckKeySetEnds(set);
    if (nuvi::fuzz::KeySetTaken(set) && set.index != 0) {
        __builtin_trap();  // a key set taken with another index
    }
}

void Check(u32 handler, u32 statusBefore, const u8 *body, u32 length)
{
    const tagProjectionCConnectCGlbMngrT *conn = ProjectionClientGetTcpClientGlbMngr();
    const ProjectionClientMediaBasic *mirror = PcMirrorBlock();
    const u32 status = GetZirStatus();
    if (status >= PC_STATUS_BUTT) {
        __builtin_trap();
    }
    // No stream can be opened here: nothing of a start may stay behind.
    if ((statusBefore != PC_STATUS_MIRRORING && status == PC_STATUS_MIRRORING) ||
        PcWordGet(mirror->mirrorOpened) != 0 || PcWordGet(mirror->vidChannelParams.streamId) != PC_MEDIA_INVALID_ID ||
        PcWordGet(conn->realFrameRateDecTimer) != nullptr || PcWordGet(conn->mirrorRecvStatus) != 0) {
        __builtin_trap();
    }
    nuvi::fuzz::CheckMulticastGroup();
    CheckKeySet(conn->updateKey);

    const bool read = (handler == kBoardStatus || handler == kMulticastAnswer) && IsJsonObject(body, length);
    if (handler == kMulticastAnswer) {
        if (WaitVerdicts(read ? 1u : 0u) != (read ? 1u : 0u)) {
            __builtin_trap();  // a verdict lost or given twice
        }
    }
    std::lock_guard<std::mutex> hold(Seen().lock);
    if (handler == kBoardStatus &&
        (Seen().boardReports != (read ? 1u : 0u) ||
         (read && std::memcmp(&Seen().lastReport, &mirror->mirrorCtrlStatus, sizeof(MirrorControlStatus)) != 0))) {
        __builtin_trap();
    }
    if (handler != kMulticastAnswer && Seen().verdicts != 0) {
        __builtin_trap();
    }
}

void Run(u8 setting, const u8 *body, u32 length)
{
    const u32 handler = (setting & 0x0fu) % kHandlerCount;
    Reset(setting);
    const u32 statusBefore = GetZirStatus();
    kHandlers[handler](body, length, 0, 0);
    Check(handler, statusBefore, body, length);
}

// The notifications and the diagnosis verdicts; every other post (the
// media-control client's) is taken and dropped.
void TakeNotification(const TagMsgBlock &block)
{
    ProjectionClientMsg head;
    std::memcpy(&head, block.data, sizeof(head));
    if (head.bodyLen > block.dataLen - PC_MSG_HEAD_LEN) {
        __builtin_trap();
    }
    if (head.msgId != PONTIVAR_ON_MIRROR_CONTROL_STATUS_NOTIFY) {
        return;
    }
    if (head.bodyLen != sizeof(MirrorControlStatus)) {
        __builtin_trap();
    }
    std::lock_guard<std::mutex> hold(Seen().lock);
    std::memcpy(&Seen().lastReport, static_cast<const u8 *>(block.data) + PC_MSG_HEAD_LEN, sizeof(MirrorControlStatus));
    ++Seen().boardReports;
}

void TakeVerdict(const TagMsgBlock &block)
{
    if (std::strcmp(nuvi::fuzz::TakeWholeVerdict(block).name, PC_DIAG_MULTICAST_ITEM) != 0) {
        __builtin_trap();  // a verdict of another item
    }
    Posted &seen = Seen();
    std::lock_guard<std::mutex> hold(seen.lock);
    ++seen.verdicts;
    seen.arrived.notify_all();
}

}  // namespace

extern "C" u32 OsMsgAsynSend(TagMsgBlock *block)
{
    return nuvi::fuzz::RoutePost(block, {TakeNotification, TakeVerdict});
}

int LLVMFuzzerInitialize(int *, char ***)
{
    nuvi::fuzz::InitProjectionClient();
    g_atStart.Save();
    return 0;
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0 || size > nuvi::fuzz::kMaxInput) {
        return 0;
    }
    const u8 setting = data[0];
    const bool answer = (setting & 0x0fu) % kHandlerCount == kMulticastAnswer;
    const u32 threads = answer ? nuvi::fuzz::UnnamedThreads() : 0;
    // As it came: a block of exactly its size, null when empty.
    std::vector<u8> raw(data + 1, data + size);
    Run(setting, raw.empty() ? nullptr : raw.data(), static_cast<u32>(raw.size()));
    // As a terminated copy.
    std::vector<u8> text(raw);
    text.push_back('\0');
    Run(setting, text.data(), static_cast<u32>(text.size()));
    // A probe thread ends right after its verdict: none runs on into the next input.
    if (answer) {
        nuvi::fuzz::WaitUnnamedThreads(threads, kProbeEndBound);
    }
    SetZirStatus(PC_STATUS_FREE);
    return 0;
}
