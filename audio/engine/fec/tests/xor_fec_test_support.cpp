// The captured outputs of the XOR FEC tests (xor_fec_test_support.h).
#include "xor_fec_test_support.h"

namespace xorfec {

Outputs &Out()
{
    static Outputs out;
    return out;
}

i32 EncOut(const u8 *packet, u16 length, u16)
{
    Out().fec.emplace_back(packet, packet + length);
    return 0;
}

i32 DecOut(const u8 *packet, u16 length, u16 channel, u32 flag)
{
    Out().media.push_back({Bytes(packet, packet + length), channel, flag});
    return Out().mediaResult;
}

}  // namespace xorfec
