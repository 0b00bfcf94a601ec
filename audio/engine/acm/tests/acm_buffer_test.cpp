// The byte ring buffer: capacity, wrapping, the linear kind's moves to the
// start and its in-place reads and writes, every length checked against the
// buffer and the destination, refused records, and the trace hooks.
#include <gtest/gtest.h>

#include <string.h>

#include <numeric>
#include <string>
#include <vector>

#include "acm_buffer.h"
#include "acm_test_support.h"

namespace {

// A buffer of dstSize bytes in memory of its own.
struct Fixture {
    // Init runs in the body, once both members exist, and its result is only an EXPECT, so a
    // failed Init is reported but the test goes on. The memory is the capacity plus the reserved 8
    // bytes: a buffer of 64 gets 72. The 0xEE fill keeps unwritten bytes apart from most test
    // data.
    explicit Fixture(u32 dstSize, u32 type) : memory(dstSize + ACM_BUF_RESERVED, 0xEE)
    {
        EXPECT_EQ(ACM_BUF_OK, AcmBuf_Init(&buf, dstSize, type, memory.data(), static_cast<u32>(memory.size())));
    }
    ACM_S_BUF buf = {};
    std::vector<u8> memory;
};

// The values wrap at 256, so Bytes(4096, 1) holds 1, 2 ... 255, 0, 1 and so on. Byte 3000 of a
// pattern that starts at 0 is 3000 - 11 * 256 = 184.
std::vector<u8> Bytes(size_t n, u8 first)
{
    std::vector<u8> bytes(n);
    for (size_t i = 0; i < n; ++i) {
        bytes[i] = static_cast<u8>(first + i);
    }
    return bytes;
}

// First: nothing has registered a trace output yet.
TEST(AcmBufTraceTest, SwitchesNeedATraceOutputAndValidArguments)
{
    // Without an output the missing output is reported before the arguments are looked at: the bad
    // switch value 2 and the bad level 3 give the same code here, and codes of their own once an
    // output is registered below.
    EXPECT_EQ(ACM_BUF_ERR_NO_TRACE, AcmBuf_SetDebugCmd(0, 1));
    EXPECT_EQ(ACM_BUF_ERR_NO_TRACE, AcmBuf_SetDebugCmd(1, 2));
    EXPECT_EQ(ACM_BUF_ERR_NO_TRACE, AcmBuf_SetDebugCmd(3, 0));
    EXPECT_EQ(ACM_BUF_ERR_NO_TRACE, AcmBuf_RegDebugFunc(nullptr));
    ASSERT_EQ(ACM_BUF_OK, AcmBuf_RegDebugFunc(acmtest::TakeTrace));
    EXPECT_EQ(ACM_BUF_ERR_TRACE_ON, AcmBuf_SetDebugCmd(1, 2));
    EXPECT_EQ(ACM_BUF_ERR_TRACE_LEVEL, AcmBuf_SetDebugCmd(3, 1));
    EXPECT_STREQ("[ACM_BUF]     Release V100R001C001B001", AcmBuf_GetVersion());

    // Errors are traced only once switched on.
    acmtest::ModuleTrace().Clear();
    EXPECT_EQ(0u, AcmBuf_GetDataLen(nullptr));
    EXPECT_TRUE(acmtest::ModuleTrace().All().empty());
    // The output and this switch outlive the test, since they belong to the module and not to a
    // record. The count of assertion lines in EveryOperationRefusesAnUninitialisedRecord depends
    // on both.
    ASSERT_EQ(ACM_BUF_OK, AcmBuf_SetDebugCmd(ACM_TRACE_ERR, 1));
    EXPECT_EQ(0u, AcmBuf_GetDataLen(nullptr));
    const std::vector<std::string> lines = acmtest::ModuleTrace().All();
    ASSERT_EQ(1u, lines.size());
    // A result of 0 means the line starts with this text. It stops before the line number, so
    // edits that move code in the buffer source do not break the test.
    EXPECT_EQ(0u, lines[0].find("[ERR ][acm_buffer.cpp:"));
    EXPECT_NE(std::string::npos, lines[0].find("]<AcmBuff>Check pointer Failed ! buf is NULL ~!"));
}

TEST(AcmBufTest, ALinearBufferTakesExactlyItsCapacity)
{
    Fixture f(4096, ACM_BUF_TYPE_LINEAR);
    EXPECT_EQ(4096u, AcmBuf_GetEmptyLen(&f.buf));
    const std::vector<u8> in = Bytes(4096, 1);
    EXPECT_EQ(ACM_BUF_OK, AcmBuf_Write(&f.buf, in.data(), 4096));
    EXPECT_EQ(0u, AcmBuf_GetEmptyLen(&f.buf));
    EXPECT_EQ(4096u, AcmBuf_GetDataLen(&f.buf));
    const u8 one = 7;
    // The memory still has its 8 reserved bytes at this point, but they never count as capacity:
    // the 4097th byte is refused.
    EXPECT_EQ(ACM_BUF_ERR, AcmBuf_Write(&f.buf, &one, 1));
    std::vector<u8> out(4096);
    EXPECT_EQ(ACM_BUF_OK, AcmBuf_Read(&f.buf, out.data(), 4096, 4096));
    EXPECT_EQ(in, out);
}

TEST(AcmBufTest, ARingWrapsAroundTheEndAndReadsInOrder)
{
    Fixture f(4096, ACM_BUF_TYPE_RING);
    const std::vector<u8> first = Bytes(3000, 0);
    std::vector<u8> out(3000);
    ASSERT_EQ(ACM_BUF_OK, AcmBuf_Write(&f.buf, first.data(), 3000));
    ASSERT_EQ(ACM_BUF_OK, AcmBuf_Read(&f.buf, out.data(), 3000, 3000));
    EXPECT_EQ(3000u, f.buf.headIndex);
    const std::vector<u8> second = Bytes(2000, 50);
    ASSERT_EQ(ACM_BUF_OK, AcmBuf_Write(&f.buf, second.data(), 2000));
    // Indices run modulo capacity + 8. From 3000 the write puts 1104 bytes up to the end of the
    // memory and 896 at its start, so the tail is 5000 - 4104 = 896. As 4096 bytes at most are
    // stored, a full ring never has its tail equal to its head, which would look empty.
    EXPECT_EQ((3000u + 2000u) % 4104u, f.buf.tailIndex);
    EXPECT_EQ(2000u, AcmBuf_GetDataLen(&f.buf));
    out.assign(2000, 0);
    ASSERT_EQ(ACM_BUF_OK, AcmBuf_Read(&f.buf, out.data(), 2000, 2000));
    EXPECT_EQ(second, out);
    EXPECT_EQ(0u, AcmBuf_GetDataLen(&f.buf));
}

TEST(AcmBufTest, LinearDataMovesToTheStartForInPlaceWriting)
{
    Fixture f(4096, ACM_BUF_TYPE_LINEAR);
    const std::vector<u8> in = Bytes(3100, 0);
    ASSERT_EQ(ACM_BUF_OK, AcmBuf_Write(&f.buf, in.data(), 3100));
    // 100 bytes stored at head 3000 (as a reader that consumed in place
    // without the move would leave them).
    f.buf.headIndex = 3000;
    // The stored bytes move although 4104 - 3100 = 1004 bytes are free behind the tail, more than
    // the 16 asked for. The address returned is the new tail, 100, directly after the moved data.
    u8 *at = AcmBuf_GetWriteAddr(&f.buf, 16);
    EXPECT_EQ(f.memory.data() + 100, at);
    EXPECT_EQ(0u, f.buf.headIndex);
    EXPECT_EQ(100u, f.buf.tailIndex);
    EXPECT_EQ(std::vector<u8>(in.begin() + 3000, in.end()), std::vector<u8>(f.memory.begin(), f.memory.begin() + 100));

    // Fill a record in place, commit it, parse it in place, consume it.
    memcpy(at, "0123456789abcdef", 16);
    // The caller has already placed the bytes, so this only commits them: the tail goes from 100
    // to 116. Consuming the older 100 then leaves the 16 byte record, moved to the start again,
    // which is why the head is 0 below.
    ASSERT_EQ(ACM_BUF_OK, AcmBuf_WriteNoCopy(&f.buf, 16));
    ASSERT_EQ(ACM_BUF_OK, AcmBuf_ReadNoCopy(&f.buf, 100));
    EXPECT_EQ(16u, AcmBuf_GetDataLen(&f.buf));
    EXPECT_EQ(0, memcmp(AcmBuf_GetReadAddr(&f.buf), "0123456789abcdef", 16));
    EXPECT_EQ(0u, f.buf.headIndex);
    // Consuming nothing is valid and changes nothing.
    EXPECT_EQ(ACM_BUF_OK, AcmBuf_ReadNoCopy(&f.buf, 0));
    EXPECT_EQ(16u, AcmBuf_GetDataLen(&f.buf));
}

TEST(AcmBufTest, LinearReadsKeepTheRestAtTheStart)
{
    Fixture f(64, ACM_BUF_TYPE_LINEAR);
    const std::vector<u8> in = Bytes(40, 1);
    ASSERT_EQ(ACM_BUF_OK, AcmBuf_Write(&f.buf, in.data(), 40));
    u8 out[10];
    ASSERT_EQ(ACM_BUF_OK, AcmBuf_Read(&f.buf, out, 10, sizeof(out)));
    // The 30 unread bytes are moved down by 10, so the head returns to 0 and the space freed by
    // the read can be written again: 30 + 34 = 64 fills the buffer exactly.
    EXPECT_EQ(0u, f.buf.headIndex);
    EXPECT_EQ(30u, f.buf.tailIndex);
    EXPECT_EQ(std::vector<u8>(in.begin() + 10, in.end()), std::vector<u8>(f.memory.begin(), f.memory.begin() + 30));
    // A write that reaches the end of the memory stays in one piece.
    const std::vector<u8> more = Bytes(34, 100);
    ASSERT_EQ(ACM_BUF_OK, AcmBuf_Write(&f.buf, more.data(), 34));
    EXPECT_EQ(0u, AcmBuf_GetEmptyLen(&f.buf));
    EXPECT_EQ(0, memcmp(AcmBuf_GetReadAddr(&f.buf) + 30, more.data(), 34));
}

TEST(AcmBufTest, LengthsAreCheckedAgainstTheBufferAndTheDestination)
{
    Fixture f(64, ACM_BUF_TYPE_RING);
    const std::vector<u8> in = Bytes(20, 1);
    ASSERT_EQ(ACM_BUF_OK, AcmBuf_Write(&f.buf, in.data(), 20));
    std::vector<u8> out(32, 0);
    struct Case {
        const char *name;
        u32 bytes;
        u32 dstSize;
    };
    // 20 bytes are stored. Each row breaks a single limit: 11 and 1 are stored but exceed the
    // stated destination size, while 21 would fit the destination but is more than the data.
    const Case refused[] = {
        {"destination of 10 for 11 bytes", 11, 10},
        {"more than stored", 21, 32},
        {"destination of 0", 1, 0},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ACM_BUF_ERR, AcmBuf_Read(&f.buf, out.data(), c.bytes, c.dstSize));
        EXPECT_EQ(20u, AcmBuf_GetDataLen(&f.buf));
        // The stored bytes start at 1 and the output at 0, so even a partial copy before the
        // refusal would show.
        EXPECT_EQ(std::vector<u8>(32, 0), out);
    }
    EXPECT_EQ(ACM_BUF_ERR, AcmBuf_Read(&f.buf, nullptr, 1, 1));
    // 44 bytes are free (64 - 20), so 45 is the first length refused. The linear buffer below has
    // the same boundary, with 44 still accepted.
    const std::vector<u8> big(45, 9);
    EXPECT_EQ(ACM_BUF_ERR, AcmBuf_Write(&f.buf, big.data(), 45));
    EXPECT_EQ(ACM_BUF_ERR, AcmBuf_Write(&f.buf, nullptr, 1));
    EXPECT_EQ(20u, AcmBuf_GetDataLen(&f.buf));

    Fixture lin(64, ACM_BUF_TYPE_LINEAR);
    ASSERT_EQ(ACM_BUF_OK, AcmBuf_Write(&lin.buf, in.data(), 20));
    EXPECT_EQ(nullptr, AcmBuf_GetWriteAddr(&lin.buf, 45));
    // Asking for an address reserves nothing: the data length is still 20 at the end, because only
    // WriteNoCopy adds to it.
    EXPECT_NE(nullptr, AcmBuf_GetWriteAddr(&lin.buf, 44));
    EXPECT_EQ(ACM_BUF_ERR, AcmBuf_WriteNoCopy(&lin.buf, 45));
    EXPECT_EQ(ACM_BUF_ERR, AcmBuf_ReadNoCopy(&lin.buf, 21));
    EXPECT_EQ(20u, AcmBuf_GetDataLen(&lin.buf));
}

// A ring's data or free space may be split at the end of the memory, so a single pointer could not
// cover it. Linear data stays in one piece.
TEST(AcmBufTest, InPlaceOperationsAreForLinearBuffersOnly)
{
    Fixture f(64, ACM_BUF_TYPE_RING);
    EXPECT_EQ(nullptr, AcmBuf_GetWriteAddr(&f.buf, 1));
    EXPECT_EQ(ACM_BUF_ERR, AcmBuf_WriteNoCopy(&f.buf, 1));
    EXPECT_EQ(nullptr, AcmBuf_GetReadAddr(&f.buf));
    EXPECT_EQ(ACM_BUF_ERR, AcmBuf_ReadNoCopy(&f.buf, 1));
    EXPECT_EQ(0u, AcmBuf_GetDataLen(&f.buf));
}

TEST(AcmBufTest, InitRefusesBadRecords)
{
    std::vector<u8> memory(72);
    ACM_S_BUF buf = {};
    struct Case {
        const char *name;
        ACM_S_BUF *buf;
        u32 dstSize;
        u32 type;
        u8 *memory;
        u32 bufSize;
    };
    // Every row but one spoils one argument of a call that fits 64 + 8 = 72 bytes. The capacity
    // 0xFFFFFFF8 goes with a matching huge memory size: adding 8 wraps to 0 in 32 bits, so a check
    // on the sum alone would let it through.
    const Case cases[] = {
        {"no record", nullptr, 64, 0, memory.data(), 72},
        {"no capacity", &buf, 0, 0, memory.data(), 72},
        {"capacity past the index range", &buf, 0xFFFFFFF8u, 0, memory.data(), 0xFFFFFFFFu},
        {"memory short of capacity + 8", &buf, 64, 0, memory.data(), 71},
        {"no memory", &buf, 64, 0, nullptr, 72},
        {"type 2", &buf, 64, 2, memory.data(), 72},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ACM_BUF_ERR, AcmBuf_Init(c.buf, c.dstSize, c.type, c.memory, c.bufSize));
        // The rows share one record, which must never get the check code, as that code is what
        // makes the other operations accept it.
        EXPECT_NE(ACM_BUF_CHECK_CODE, buf.checkCode);
    }
}

TEST(AcmBufTest, EveryOperationRefusesAnUninitialisedRecord)
{
    Fixture f(64, ACM_BUF_TYPE_LINEAR);
    const u8 byte = 1;
    // One byte is stored first, so the data length of 0 expected after Uninit comes from the
    // refusal and not from an empty buffer.
    ASSERT_EQ(ACM_BUF_OK, AcmBuf_Write(&f.buf, &byte, 1));
    ASSERT_EQ(ACM_BUF_OK, AcmBuf_Uninit(&f.buf));
    EXPECT_EQ(ACM_BUF_TYPE_NONE, f.buf.enType);
    EXPECT_EQ(nullptr, f.buf.pucBuf);
    acmtest::ModuleTrace().Clear();
    u8 out[4];
    EXPECT_EQ(ACM_BUF_ERR, AcmBuf_Write(&f.buf, &byte, 1));
    EXPECT_EQ(ACM_BUF_ERR, AcmBuf_Read(&f.buf, out, 1, sizeof(out)));
    EXPECT_EQ(0u, AcmBuf_GetEmptyLen(&f.buf));
    EXPECT_EQ(0u, AcmBuf_GetDataLen(&f.buf));
    EXPECT_EQ(nullptr, AcmBuf_GetWriteAddr(&f.buf, 1));
    EXPECT_EQ(ACM_BUF_ERR, AcmBuf_WriteNoCopy(&f.buf, 1));
    EXPECT_EQ(nullptr, AcmBuf_GetReadAddr(&f.buf));
    EXPECT_EQ(ACM_BUF_ERR, AcmBuf_ReadNoCopy(&f.buf, 1));
    EXPECT_EQ(ACM_BUF_ERR, AcmBuf_Clear(&f.buf));
    EXPECT_EQ(ACM_BUF_ERR, AcmBuf_Uninit(&f.buf));
    // The ten calls since Clear each trace the failed assertion once. The text holds the check
    // code's value as well, so a change of that constant must be made here too.
    EXPECT_EQ(10u, acmtest::ModuleTrace().Count("Assert ((buf->checkCode == (0xA6B4B8A9))) Failed"));
}

TEST(AcmBufTest, IndicesOutOfRangeAreRefused)
{
    Fixture f(64, ACM_BUF_TYPE_RING);
    const u8 byte = 1;
    // With 64 + 8 bytes of memory the last index is 71, so 72 is the first one out of range. Write
    // reports the index error, Read the general one, and the data length is 0.
    f.buf.tailIndex = 72;
    EXPECT_EQ(ACM_BUF_ERR_INDEX, AcmBuf_Write(&f.buf, &byte, 1));
    EXPECT_EQ(0u, AcmBuf_GetDataLen(&f.buf));
    f.buf.tailIndex = 0;
    f.buf.headIndex = 100;
    u8 out[1];
    EXPECT_EQ(ACM_BUF_ERR, AcmBuf_Read(&f.buf, out, 1, 1));
    EXPECT_EQ(ACM_BUF_ERR_INDEX, AcmBuf_Write(&f.buf, &byte, 1));
    f.buf.headIndex = 0;
    // Putting the indices back is enough: the refusals left the record usable.
    EXPECT_EQ(ACM_BUF_OK, AcmBuf_Write(&f.buf, &byte, 1));
    EXPECT_EQ(ACM_BUF_OK, AcmBuf_Clear(&f.buf));
    EXPECT_EQ(0u, AcmBuf_GetDataLen(&f.buf));
}

}  // namespace
