// Fuzz target of the reports the USB projection key sends to the
// media-process server's HID link: the input is a sequence of reads, each a
// 16-bit little-endian length (at most 1024 bytes are taken) and its bytes,
// handed to the link as its receive thread hands them on. Media fragments are
// collected into a stream-layer queue of this process; the reassembly state
// carries over from read to read within one input and starts clean for the
// next input.
//
// The link's sources compile into this program with the tests' stand-in key,
// so the link opens as with a key plugged in and turns reports into messages.
// Every message that reaches the notify callback is 1024 bytes with an id the
// link passes on; every packet in the queue holds at most 2047 bytes; the bytes
// under reassembly stay below 2048.
#include <cstring>
#include <string>

#include "fuzz_common.h"
#include "hid_key_standin.h"
#include "mp_hid_usb_control.h"
#include "os_queue.h"

namespace {

u32 g_queue = 0;

void CheckMessage(const u8 *msg, u32 length)
{
    const u32 id = static_cast<u32>(msg[0]) | (static_cast<u32>(msg[1]) << 8);
    if (length != USB_MSG_LEN || id == 0 || id > USB_MSG_ID_MAX || id == USB_MSG_ID_STREAM_DATA || msg[23] != 0) {
        __builtin_trap();
    }
}

void DrainQueue()
{
    OsShmBuffer *buffers[16];
    u32 n;
    while ((n = OsShmAdvancedReadBulkQueue(g_queue, 0, buffers, 16)) != 0) {
        for (u32 i = 0; i < n; i++) {
            if (buffers[i]->dataLen >= USB_REASSEMBLY_LEN) {
                __builtin_trap();
            }
            (void)OsShmAdvancedMemFreeBuffer(buffers[i]);
        }
    }
}

}  // namespace

int LLVMFuzzerInitialize(int *, char ***)
{
    nuvi::fuzz::SetUp();
    const std::string map = "hidfz" + std::to_string(getpid());
    OsShmQueAttr attr;
    memset(&attr, 0, sizeof(attr));
    attr.sizeType = 1;
    attr.buffNum = 16;
    if (OsShmAdvancedQueueServerInit(map.c_str()) == nullptr || OsShmAdvancedBuffCreateQueue(&attr, &g_queue) != 0 ||
        OsShmAdvancedInitQueue(g_queue, "MPServer") != 0 || OsShmAdvancedActivateQueue(g_queue, 1) != 0) {
        __builtin_trap();
    }
    hid_test::ResetKey();
    USBcontrol::SetMsgNotifyCallback(CheckMessage);
    if (USBcontrol::GetInstance()->Open() != 0) {
        __builtin_trap();
    }
    return 0;
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > nuvi::fuzz::kMaxInput) {
        return 0;
    }
    USBcontrol *link = USBcontrol::GetInstance();
    link->StartHidStreamRecv(g_queue);
    size_t at = 0;
    while (size - at >= 2) {
        size_t n = static_cast<size_t>(data[at]) | (static_cast<size_t>(data[at + 1]) << 8);
        at += 2;
        if (n > USB_REPORT_LEN) {
            n = USB_REPORT_LEN;
        }
        if (n > size - at) {
            n = size - at;
        }
        link->ReadHidDataCallBack(data + at, static_cast<u32>(n));
        at += n;
        if (link->CollectedBytes() >= USB_REASSEMBLY_LEN) {
            __builtin_trap();
        }
        DrainQueue();
    }
    link->StopHidStreamRecv(g_queue);
    return 0;
}
