// Fuzz target of the endpoint's cast authorisation indication (36104). The
// first byte sets the words the indication is read against (session status,
// list mode, the previous mirror authorisation and control type); the rest
// is the body, handed to the 36104 handler as it came, with its own length,
// and then as a NUL-terminated copy. The words are set afresh for each
// input, so nothing is kept from one input to the next.
//
// The notifications are caught where the client posts them to its message
// system (this program's OsMsgAsynSend stands in for the system's). Each
// indication taken (a terminated text of at most 8192 bytes) reports
// exactly one 16-byte record (309), any other none; the authorisation
// words stay 0 or 1, the trust words 0 or 2 when a value was taken; the
// empty list (308) is reported only when list mode was on and went off.
#include <cstring>
#include <vector>

#include "fuzz_common.h"
#include "os_msg.h"
#include "pc_msg.h"
#include "pc_session.h"
#include "pc_trust.h"
#include "pc_util.h"
#include "pontivar_types.h"

namespace {

u32 g_indications = 0;
u32 g_emptyLists = 0;

bool Flag(u32 word)
{
    return word == 0 || word == 1;
}

void CheckWords(const tagProjectionCConnectCGlbMngrT *conn)
{
    if (!Flag(PcWordGet(conn->mirrorAuthorised)) || !Flag(PcWordGet(conn->projectionAuthorised)) ||
        !Flag(PcWordGet(conn->connectingListMode))) {
        __builtin_trap();
    }
}

void Run(tagProjectionCConnectCGlbMngrT *conn, u8 setting, const u8 *body, u32 length)
{
    static const u32 kStatus[] = {PC_STATUS_FREE, PC_STATUS_CONNECT, PC_STATUS_SEND, PC_STATUS_MIRRORING};
    SetZirStatus(kStatus[setting & 0x3u]);
    const u32 listBefore = (setting >> 2) & 1u;
    PcWordSet(conn->connectingListMode, listBefore);
    PcWordSet(conn->mirrorAuthorised, (setting >> 3) & 1u);
    PcWordSet(conn->mirrorCtrlType, (setting >> 4) & 3u);
    PcWordSet(conn->projectionAuthorised, 1u);
    g_indications = 0;
    g_emptyLists = 0;

    ProjectionClientAuthIndication(body, length, 0, 0);

    CheckWords(conn);
    // Taken: a terminated text within the channel's text limit.
    const bool taken = CheckValidString(reinterpret_cast<const char *>(body), length);
    if (g_indications != (taken ? 1u : 0u)) {
        __builtin_trap();  // one record per indication that was read
    }
    if (g_emptyLists != 0 && (listBefore == 0 || PcWordGet(conn->connectingListMode) != 0 || g_emptyLists != 1)) {
        __builtin_trap();
    }
    for (u32 *word : {&conn->mirrorTrustStatus, &conn->projectionTrustStatus}) {
        u32 v = PcWordGet(*word);
        if (v != ZIR_CLIENT_TRUST_NONE && v != ZIR_CLIENT_TRUST_BUSY && v != ZIR_CLIENT_TRUST_OK) {
            __builtin_trap();
        }
    }
}

}  // namespace

// The message system's send, as far as this program needs it: every post is
// taken, the authorisation records and empty lists are counted.
extern "C" u32 OsMsgAsynSend(TagMsgBlock *block)
{
    if (block == nullptr || block->data == nullptr || block->dataLen < PC_MSG_HEAD_LEN) {
        return 1;
    }
    ProjectionClientMsg head;
    std::memcpy(&head, block->data, sizeof(head));
    if (head.bodyLen > block->dataLen - PC_MSG_HEAD_LEN) {
        __builtin_trap();
    }
    if (head.msgId == PONTIVAR_ON_CAST_AUTH_INDICATION) {
        if (head.bodyLen != sizeof(PontivarCastAuthInfo)) {
            __builtin_trap();
        }
        ++g_indications;
    } else if (head.msgId == PONTIVAR_ON_CAST_AUTH_LIST) {
        ++g_emptyLists;
    }
    return 0;
}

int LLVMFuzzerInitialize(int *, char ***)
{
    nuvi::fuzz::SetUp();
    if (ProjectionClientTcpInit() != 0) {
        __builtin_trap();
    }
    return 0;
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0 || size > nuvi::fuzz::kMaxInput) {
        return 0;
    }
    tagProjectionCConnectCGlbMngrT *conn = ProjectionClientGetTcpClientGlbMngr();
    const u8 setting = data[0];
    // As it came: a block of exactly its size.
    std::vector<u8> raw(data + 1, data + size);
    if (!raw.empty()) {
        Run(conn, setting, raw.data(), static_cast<u32>(raw.size()));
    }
    // As a terminated copy.
    std::vector<u8> text(raw);
    text.push_back('\0');
    Run(conn, setting, text.data(), static_cast<u32>(text.size()));
    SetZirStatus(PC_STATUS_FREE);
    return 0;
}
