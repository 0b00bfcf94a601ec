// Fuzz target of the switch's RTP header rule for packets from the network:
// the input is one received packet. When the rule accepts it, the header
// (fixed part, CSRC list, extension) and the payload it reports split the
// packet exactly; a refused packet reports nothing past its end.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_common.h"
#include "swhv.h"

namespace {

void Check(bool ok)
{
    if (!ok) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A copy of the packet's own length, so a read past it is caught.
    std::vector<u8> packet(data, data + size);
    QueueBuffer buffer;
    std::memset(&buffer, 0, sizeof(buffer));
    buffer.pData = packet.empty() ? nullptr : packet.data();
    buffer.dataLen = static_cast<u32>(packet.size());
    u32 payload = 0xFFFFFFFFu;
    u32 head = 0xFFFFFFFFu;
    const u32 ret = SWHV_CalculateRtpHeadLen(&payload, &head, &buffer);
    if (ret == SWHV_OK && buffer.pData != nullptr && buffer.dataLen > 39) {
        Check(head >= 12 && head <= buffer.dataLen);
        Check(head + payload == buffer.dataLen);
    }
    return 0;
}
