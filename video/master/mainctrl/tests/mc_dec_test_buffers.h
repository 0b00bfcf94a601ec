// Buffer messages in the decoder branch's tests: one sent as another engine
// task sends it, and one a recording task kept, read and given back as the
// real receiver would.
#ifndef MC_DEC_TEST_BUFFERS_H
#define MC_DEC_TEST_BUFFERS_H

#include <gtest/gtest.h>

#include <cstring>

#include "jvqv_mc_test_support.h"
#include "mc_dec_branch.h"

namespace mctest {

// A new type-1 buffer of bufLen bytes starting with bytes, sent from sender to receiver on this CPU with
// ulParam2 = len.
inline void SendBuffer(u32 sender, u32 receiver, u16 msgId, u16 sub, const Bytes &bytes, u32 bufLen, u32 len)
{
    void *buf = JVQV_GetBuffer(JVQV_BUFFER_MSG, bufLen);
    ASSERT_NE(nullptr, buf);
    std::memcpy(buf, bytes.data(), bytes.size() < bufLen ? bytes.size() : bufLen);
    TagJvqvSmsg m = McDecBufferMsg(msgId, sub, buf, len);
    const u32 cpu = JVQV_GetLocalCpuId();
    ASSERT_EQ(0u, JVQV_SendMsg(cpu, sender, cpu, receiver, &m));
}

// The bytes of the buffer a recording task got; the buffer goes back to its pool.
inline Bytes TakeBuffer(const Got &g, u32 type)
{
    auto *p = reinterpret_cast<u8 *>(g.head.ulParam1);
    Bytes b(p, p + g.head.ulParam2);
    EXPECT_EQ(1u, JVQV_ReturnBuffer(p, g.head.ulParam2, type));
    return b;
}

}  // namespace mctest

#endif  // MC_DEC_TEST_BUFFERS_H
