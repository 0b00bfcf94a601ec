// Fuzz target of the control channel's receive side: the bytes a TLS peer
// sent, fed to the reassembly buffer in reads of varying size (the first byte
// picks the read size, 1 to 4081 bytes), then the whole input unwrapped as one frame. Every
// payload handed on must fit the buffer, come from bytes that were fed, and
// the buffer must never hold more than its size; a hostile length must end
// the loop, not spin it.
#include <cstring>

#include "fuzz_common.h"
#include "pc_channel.h"

namespace {

size_t g_fed = 0;
size_t g_delivered = 0;

void Sink(const u8 *payload, u32 length)
{
    if (payload == nullptr || length == 0 || length > PC_TCP_BUFFER_LEN - PC_FRAME_HEAD_LEN) {
        __builtin_trap();
    }
    g_delivered += length + PC_FRAME_HEAD_LEN;
    if (g_delivered > g_fed) {
        __builtin_trap();  // more came out than went in
    }
}

}  // namespace

int LLVMFuzzerInitialize(int *, char ***)
{
    nuvi::fuzz::SetUp();
    if (ProjectionClientTcpInit() != 0) {
        __builtin_trap();
    }
    ProjectionClientSetTcpPayloadSink(&Sink);
    return 0;
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > nuvi::fuzz::kMaxInput) {
        return 0;
    }
    tagProjectionCConnectCGlbMngrT *record = ProjectionClientGetTcpClientGlbMngr();
    ProjectionClientCloseTcpChannel(record);  // a fresh stream for each input
    g_fed = 0;
    g_delivered = 0;
    if (size == 0) {
        return 0;
    }
    size_t step = static_cast<size_t>(data[0]) * 16 + 1;
    ++data;
    --size;
    for (size_t at = 0; at < size; at += step) {
        size_t n = size - at < step ? size - at : step;
        g_fed += n;
        (void)BufferMangerAddData(record, data + at, static_cast<u32>(n));
        if (record->bufferManager.len > PC_TCP_BUFFER_LEN) {
            __builtin_trap();
        }
    }
    // The same bytes as one whole frame.
    if (size > PC_FRAME_HEAD_LEN) {
        u8 out[PC_TCP_BUFFER_LEN];
        u32 cap = sizeof(out);
        if (Decode(data, static_cast<u32>(size), nullptr, out, &cap) == 0 &&
            (cap > size - PC_FRAME_HEAD_LEN || cap > sizeof(out))) {
            __builtin_trap();
        }
    }
    return 0;
}
