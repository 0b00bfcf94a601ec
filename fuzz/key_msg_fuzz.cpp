// Fuzz target of the records the USB projection key sends (USB_MSG, 1024
// bytes): the input goes to the key-app task's record check as it came, with
// its own length, and then as one whole record (cut or zero-filled to 1024
// bytes), which reaches the handler of its message id.
//
// The key app's handlers compile into this program with its record check
// (their names stay inside the library). The session status and the key's
// meeting status are set back for each input; the key app's encoder state is
// the one thing its handlers keep from record to record, as on the device.
//
// What the handlers post is caught where the client posts to its message
// system (this program's OsMsgAsynSend stands in for the system's): every
// post's body lies within the message it came in. The session status stays
// one of its values.
#include <cstring>
#include <vector>

#include "fuzz_common.h"
#include "os_msg.h"
#include "pc_cfg.h"
#include "pc_keyapp.h"
#include "pc_msg.h"
#include "pc_session.h"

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
    return 0;
}

int LLVMFuzzerInitialize(int *, char ***)
{
    nuvi::fuzz::SetUp();
    if (ProjectionClientTcpInit() != 0 || ProjectionClientCfgInit() != 0) {
        __builtin_trap();
    }
    return 0;
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > nuvi::fuzz::kMaxInput) {
        return 0;
    }
    tagProjectionCConnectCGlbMngrT *conn = ProjectionClientGetTcpClientGlbMngr();
    SetZirStatus(PC_STATUS_CONNECT);
    PcWordSet(conn->meetingStatus, 0u);

    // As it came: a block of exactly its size.
    std::vector<u8> raw(data, data + size);
    ProcessHidMsgCallback(raw.empty() ? nullptr : raw.data(), static_cast<u32>(raw.size()));

    // As one record.
    std::vector<u8> record(PC_USB_MSG_LEN, 0);
    std::memcpy(record.data(), data, size < record.size() ? size : record.size());
    ProcessHidMsgCallback(record.data(), static_cast<u32>(record.size()));

    if (GetZirStatus() >= PC_STATUS_BUTT) {
        __builtin_trap();
    }
    SetZirStatus(PC_STATUS_FREE);
    return 0;
}
