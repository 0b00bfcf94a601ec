// Fuzz target of the XOR FEC decoder: a setting byte (bit 0: the module's
// own buffers instead of the caller's block, each then a heap block of its
// own; bit 1: a small L of 64; bit 2: decoding switched off), then packets,
// each a 16-bit little-endian length and that many bytes handed to
// FEC_Decode as they stand (numbers in host order). Every call ends with 0,
// the failure code or the code of a packet of neither type; every packet
// delivered is longer than its RTP header and at most L; a rebuilt packet
// carries the media type.
#include <cstdlib>
#include <vector>

#include "fuzz_common.h"
#include "xor_fec.h"

namespace {

constexpr u32 kFecPt = 120;
constexpr u32 kMediaPt = 96;
u16 g_maxLen = 0;

i32 Deliver(const u8 *packet, u16 length, u16, u32 flag)
{
    if (length <= 12 || length > g_maxLen || (flag == FEC_PKT_REBUILT && (packet[1] & 0x7Fu) != kMediaPt) ||
        flag > FEC_PKT_REBUILT) {
        std::abort();
    }
    volatile u8 sink = packet[length - 1];
    (void)sink;
    return 0;
}

}  // namespace

int LLVMFuzzerInitialize(int *, char ***)
{
    (void)nuvi::fuzz::Scratch();
    return 0;
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > nuvi::fuzz::kMaxInput) {
        return 0;
    }
    nuvi::fuzz::Input in(data, size);
    const u8 setting = in.Byte();
    FECDEC_ChannelRecord r = {};
    r.size = sizeof r;
    r.maxPktLen = (setting & 2u) != 0 ? 64 : 1280;
    r.channel = 1;
    r.fecPt = kFecPt;
    r.mediaPt = kMediaPt;
    r.mediaSlots = 4;
    r.fecSlots = 3;
    r.output = Deliver;
    r.enable = (setting & 4u) != 0 ? 0 : 1;
    r.memMode = (setting & 1u) != 0 ? FEC_MEM_MODULE : FEC_MEM_CALLER;
    r.memLen = FEC_GetDecChannelLength(&r);
    // exactly the channel length, so that a write past it is seen
    void *block = std::aligned_alloc(8, (r.memLen + 7u) / 8u * 8u);
    r.memory = block;
    g_maxLen = r.maxPktLen;
    u32 err = 0;
    FEC_Obj *dec = FECDEC_Create(&r, &err);
    if (dec == nullptr) {
        std::abort();
    }
    while (in.Left() >= 2) {
        const u32 n = in.Le16();
        const u32 take = n < in.Left() ? n : static_cast<u32>(in.Left());
        // each packet in a buffer of its own size
        std::vector<u8> packet(in.Rest(), in.Rest() + take);
        in.Skip(take);
        const u32 ret = FEC_Decode(dec, packet.empty() ? nullptr : packet.data(), static_cast<u16>(take), &err);
        if (ret != 0 && ret != FEC_FAILED && ret != FEC_ERR_PT) {
            std::abort();
        }
    }
    if (FECDEC_Delete(dec) != 0) {
        std::abort();
    }
    std::free(block);
    return 0;
}
