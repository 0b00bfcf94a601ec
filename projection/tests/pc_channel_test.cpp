// Tests of the control channel: the frames both ways (exact bytes, byte
// order, the transmission id field, refusals), the reassembly of the received
// stream (split, coalesced, hostile and truncated input), the send refusals,
// and, against the endpoint stand-in on loopback, the TLS connection with the
// endpoint verified, CONNECT, keep-alive and reconnection.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "endpoint_standin.h"
#include "nuvi_testing.h"
#include "os_timer_scale.h"
#include "pc_cfg.h"
#include "pc_channel.h"
#include "pc_keepalive.h"
#include "pc_log.h"
#include "pc_notify.h"
#include "pc_session.h"
#include "pc_test_support.h"
#include "pontivar_types.h"

namespace {

using Bytes = std::vector<u8>;
using nuvi::testing::ExpectChildPasses;
using nuvi::testing::TempDir;
using nuvi::testing::WaitFor;

tagProjectionCConnectCGlbMngrT *Rec()
{
    return ProjectionClientGetTcpClientGlbMngr();
}

// Writes the three session fields that the frame builder reads. The whole id field is zeroed first
// so that a short id leaves no tail of a longer one from an earlier case. The copy stops one byte
// before the end, which keeps the stored id terminated however long the argument is.
void SetTransmit(const std::string &id, u32 standEncrypt, u32 serial)
{
    tagProjectionCConnectCGlbMngrT *r = Rec();
    std::memset(r->transmitId, 0, sizeof(r->transmitId));
    std::memcpy(r->transmitId, id.data(), std::min(id.size(), sizeof(r->transmitId) - 1));
    r->useStandEncrypt = standEncrypt;
    r->sessionSerial = serial;
}

// The frame the send path builds for one message.
Bytes BuildFrame(u32 id, u32 subId, const Bytes &body)
{
    // The width of the transmission id field follows the encryption flag, so a test has to call
    // SetTransmit before it builds a frame. The tests expect 31 bytes for flag 0 and 64 for flag
    // 1.
    u32 field = Rec()->useStandEncrypt != 0 ? PC_TRANSMIT_FIELD_STD : PC_TRANSMIT_FIELD_PLAIN;
    u32 n = field + static_cast<u32>(body.size());
    // The message is a 12-byte header plus n bytes, and one spare byte follows it. The 0xEE fill
    // makes any byte the padding call leaves unwritten show up in the comparisons with zero-padded
    // fields.
    Bytes inner(n + 13, 0xEE);
    ProjectionClientPaddingTlsCtrlMessage(id, subId, static_cast<u32>(body.size()), body.empty() ? nullptr : body.data(),
                                          inner.data(), n);
    Bytes frame(GetEncodeLen(n + 12), 0);
    // cap goes in as the room in the frame and comes back as the length written, which is why the
    // frame is resized to it afterwards.
    u32 cap = static_cast<u32>(frame.size());
    // EXPECT and not ASSERT, because a gtest ASSERT can only be used in a function that returns
    // void.
    EXPECT_EQ(0u, Encode(Rec()->sessionSerial, inner.data(), n + 12, frame.data(), &cap));
    frame.resize(cap);
    return frame;
}

// Byte order of the length in the 8-byte frame header. The message header inside the payload uses
// the opposite order, see Be32.
Bytes Le32(u32 v)
{
    return {static_cast<u8>(v), static_cast<u8>(v >> 8), static_cast<u8>(v >> 16), static_cast<u8>(v >> 24)};
}

// Byte order of the numeric fields inside a message: 31 becomes 00 00 00 1F, where Le32 gives 1F
// 00 00 00.
Bytes Be32(u32 v)
{
    return {static_cast<u8>(v >> 24), static_cast<u8>(v >> 16), static_cast<u8>(v >> 8), static_cast<u8>(v)};
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// An embedded NUL survives only if the caller builds the string with an explicit length, as in
// std::string("Laptop\0", 7). A plain literal ends at its first NUL.
Bytes Text(const std::string &s)
{
    return Bytes(s.begin(), s.end());
}

// An endpoint frame: tag, little-endian length, payload.
Bytes EndpointFrame(const Bytes &payload, u32 statedLength)
{
    return Cat({Text("[07]"), Le32(statedLength), payload});
}

// The honest form, whose stated length is the payload's own size.
Bytes EndpointFrame(const Bytes &payload)
{
    return EndpointFrame(payload, static_cast<u32>(payload.size()));
}

// Builds a 16-byte parameter message: the marker, the id big-endian, a zero 16-bit field, then the
// two parameters. Id 21003 goes out as 52 0B. With the frame header the whole is 24 bytes, the
// figure behind the split points in the reassembly tests.
Bytes ParamMsg(u16 id, u32 p1, u32 p2)
{
    return Cat({Text("cccc"), {static_cast<u8>(id >> 8), static_cast<u8>(id), 0, 0}, Be32(p1), Be32(p2)});
}

// Payloads the receive path handed on, in order.
class PayloadLog {
public:
    // The sink is registered as a plain function pointer and can carry no object, so the static
    // functions reach the one log through here.
    static PayloadLog &Get()
    {
        static PayloadLog log;
        return log;
    }
    // Copies the bytes at once, so the record does not depend on what happens to the caller's
    // buffer after the call returns.
    static void Sink(const u8 *payload, u32 length)
    {
        Get().Add(Bytes(payload, payload + length));
    }
    // Records first and then passes the payload to the client's own handler. The TLS tests need
    // this form because heartbeat and reconnection answers must still take effect in the client.
    static void SinkAndDispatch(const u8 *payload, u32 length)
    {
        Sink(payload, length);
        ProjectionClientDealTcpMsgProc(payload, length);
    }
    void Clear()
    {
        std::lock_guard<std::mutex> g(lock_);
        seen_.clear();
    }
    // Returns a copy made under the lock, so a test can walk the result while the receive thread
    // goes on adding.
    std::vector<Bytes> All()
    {
        std::lock_guard<std::mutex> g(lock_);
        return seen_;
    }

private:
    void Add(Bytes b)
    {
        std::lock_guard<std::mutex> g(lock_);
        seen_.push_back(std::move(b));
    }
    std::mutex lock_;
    std::vector<Bytes> seen_;  // guarded by lock_
};

// ---- Frames ----

class WireTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The serial, id and flag set after the initialisation are a baseline. Tests that vary
        // them call SetTransmit again for each case.
        ASSERT_EQ(0u, ProjectionClientTcpInit());
        SetTransmit("TX-1", 0, 7);
    }
};

// Total sizes are 8 bytes of frame header, 12 of message header and the field: 8 + 12 + 31 = 51
// and 8 + 12 + 64 = 84.
TEST_F(WireTest, HeartbeatIsTheExactBytesWithEachTransmissionField)
{
    struct Case {
        u32 standEncrypt;
        size_t total;
        u32 field;
    } cases[] = {{0, 51, 31}, {1, 84, 64}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.standEncrypt);
        SetTransmit("TX-1", c.standEncrypt, 7);
        Bytes field(c.field, 0);
        std::memcpy(field.data(), "TX-1", 4);
        // The expected bytes are written out by hand and not taken from the client's own helpers.
        // The outer length counts everything after the first 8 bytes, 43 for the short field,
        // while the inner length counts only what follows the 12-byte header, 31. The id 20003 is
        // 4E 23.
        Bytes expected = Cat({Text("[07]"), Le32(12 + c.field), Text("dddd"), {0x4E, 0x23, 0x00, 0x00}, Be32(c.field),
                              field});
        Bytes frame = BuildFrame(PROJECTION_C_TCP_CLT_2_SRV_HEART, 0, {});
        EXPECT_EQ(c.total, frame.size());
        EXPECT_EQ(expected, frame);
    }
}

TEST_F(WireTest, HeaderFieldsAreBigEndianAndTheBodyFollowsTheField)
{
    // The cases cover a body with a trailing NUL, an empty body with a sub id, and values that
    // need more than one byte. Sub id 0xABCD must appear as AB CD, so swapped bytes cannot pass
    // unnoticed.
    struct Case {
        u32 id;
        u32 subId;
        Bytes body;
    } cases[] = {
        {PROJECTION_C_TCP_CLT_2_SRV_CONNECT, 0, Text(std::string("Laptop\0", 7))},
        {PROJECTION_C_TCP_CLT_2_SRV_VERSION_INFO_REQ, 6, {}},
        {PROJECTION_C_TCP_CLT_2_SRV_SHARING_PPT, 1, {}},
        {PROJECTION_C_TCP_CLT_2_SRV_TRUST_ACK, 0xABCD, Bytes(700, 0x5A)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        Bytes frame = BuildFrame(c.id, c.subId, c.body);
        // With the 700-byte body n is 731 and the frame is 751 bytes. The outer length 743 reads
        // E7 02 00 00 and the inner 731 reads 00 00 02 DB, which tells the two byte orders apart.
        u32 n = 31 + static_cast<u32>(c.body.size());
        ASSERT_EQ(8 + 12 + n, frame.size());
        EXPECT_EQ(Le32(12 + n), Bytes(frame.begin() + 4, frame.begin() + 8));
        EXPECT_EQ(Text("dddd"), Bytes(frame.begin() + 8, frame.begin() + 12));
        EXPECT_EQ(c.id >> 8, frame[12]);
        EXPECT_EQ(c.id & 0xFF, frame[13]);
        EXPECT_EQ(c.subId >> 8, frame[14]);
        EXPECT_EQ(c.subId & 0xFF, frame[15]);
        EXPECT_EQ(Be32(n), Bytes(frame.begin() + 16, frame.begin() + 20));
        // The body starts right after 8 + 12 header bytes and the 31-byte field.
        EXPECT_EQ(c.body, Bytes(frame.begin() + 20 + 31, frame.end()));
    }
}

TEST_F(WireTest, ChannelTagIsTheFirstFourCharactersOfTheSerial)
{
    struct Case {
        u32 serial;
        const char *tag;
    } cases[] = {{0, "[00]"}, {7, "[07]"}, {99, "[99]"}, {123, "[123"}, {4294967295u, "[429"}};
    for (const Case &c : cases) {
        SetTransmit("TX-1", 0, c.serial);
        Bytes frame = BuildFrame(PROJECTION_C_TCP_CLT_2_SRV_HEART, 0, {});
        EXPECT_EQ(Text(c.tag), Bytes(frame.begin(), frame.begin() + 4)) << c.serial;
    }
}

TEST_F(WireTest, TransmissionIdIsPaddedOrCutToItsField)
{
    std::string id64(64, 'T');
    // A distinct last character shows whether the 64-byte field really keeps all 64 characters; a
    // run of equal letters would hide a shift.
    id64[63] = 'Z';
    struct Case {
        std::string id;
        u32 standEncrypt;
        std::string field;  // what the field must hold, NULs included
    } cases[] = {
        {"abc", 0, std::string("abc") + std::string(28, '\0')},
        {"abc", 1, std::string("abc") + std::string(61, '\0')},
        {id64, 1, id64},                // fills the field, no terminator
        {id64, 0, id64.substr(0, 31)},  // cut to the short field
        {"", 0, std::string(31, '\0')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id + "/" + std::to_string(c.standEncrypt));
        SetTransmit(c.id, c.standEncrypt, 7);
        // The one-byte body acts as a marker right behind the field. It would be overwritten or
        // moved if an id of full length brought a terminator with it.
        Bytes frame = BuildFrame(PROJECTION_C_TCP_CLT_2_SRV_QUIT_CONNECTION, 0, Text("B"));
        ASSERT_EQ(20 + c.field.size() + 1, frame.size());
        EXPECT_EQ(Text(c.field), Bytes(frame.begin() + 20, frame.end() - 1));
        EXPECT_EQ('B', frame.back());
    }
}

TEST_F(WireTest, EncodeRefusesMissingInputAndShortCapacity)
{
    u8 src[16] = {1};
    u8 dst[32] = {0};
    struct Case {
        const char *what;
        const u8 *src;
        u32 len;
        u8 *dst;
        u32 cap;
        // The frame adds 8 bytes to its source, so 16 bytes need a capacity of 24: 23 is refused
        // here and 24 is accepted below.
        bool withCap;
    } cases[] = {
        {"no source", nullptr, 16, dst, 32, true},
        {"no destination", src, 16, nullptr, 32, true},
        {"no capacity word", src, 16, dst, 32, false},
        {"empty", src, 0, dst, 32, true},
        {"capacity below len + 8", src, 16, dst, 23, true},
    };
    for (const Case &c : cases) {
        u32 cap = c.cap;
        EXPECT_EQ(1u, Encode(7, c.src, c.len, c.dst, c.withCap ? &cap : nullptr)) << c.what;
        // A refusal must leave the capacity word as it was, so a caller cannot mistake it for a
        // written length.
        EXPECT_EQ(c.cap, cap) << c.what;
    }
    u32 cap = 24;
    EXPECT_EQ(0u, Encode(7, src, 16, dst, &cap));
    EXPECT_EQ(24u, cap);
}

TEST_F(WireTest, DecodeTakesOnlyWhatTheFrameAndTheCapacityHold)
{
    Bytes payload = ParamMsg(21003, 1, 2);
    struct Case {
        const char *what;
        Bytes frame;
        u32 cap;
        u32 result;
        Bytes out;
    } cases[] = {
        {"whole frame", EndpointFrame(payload), 64, 0, payload},
        {"stated shorter than the frame", EndpointFrame(payload, 4), 64, 0, Bytes(payload.begin(), payload.begin() + 4)},
        {"header only", EndpointFrame({}, 0), 64, 1, {}},
        {"stated beyond the frame", EndpointFrame(payload, 17), 64, 1, {}},
        {"hostile length", EndpointFrame(payload, 0xFFFFFFF8u), 64, 1, {}},
        {"capacity below the payload", EndpointFrame(payload), 15, 1, {}},
        {"tag that is no number", Cat({Text("zzzz"), Le32(16), payload}), 64, 0, payload},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes out(c.cap, 0);
        // In: the room in out. Out, on success: the number of payload bytes, which bounds the
        // comparison below.
        u32 cap = c.cap;
        u32 tag = 99;
        ASSERT_EQ(c.result, Decode(c.frame.data(), static_cast<u32>(c.frame.size()), &tag, out.data(), &cap));
        if (c.result == 0) {
            EXPECT_EQ(c.out, Bytes(out.begin(), out.begin() + cap));
        }
    }
    u32 cap = 8;
    u8 out[8];
    EXPECT_EQ(1u, Decode(nullptr, 24, nullptr, out, &cap));
    EXPECT_EQ(1u, Decode(payload.data(), 24, nullptr, nullptr, &cap));
}

TEST_F(WireTest, SendRefusesIdsOutsideTheClientRangeAndAChannelThatIsNotOpen)
{
    tagProjectionCConnectCGlbMngrT *r = Rec();
    // A real connected pair gives the send path a valid descriptor, so the last case gets past the
    // socket check and fails on the closed channel, and the other end can prove that nothing was
    // written.
    int pair[2];
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, pair));
    struct Case {
        const char *what;
        u32 id;
        i32 socket;
        u32 result;
    } cases[] = {
        {"id below the range", 19999, pair[0], PC_TCP_ERR_BAD_ID},
        {"id above the range", 60002, pair[0], PC_TCP_ERR_BAD_ID},
        {"no socket", PROJECTION_C_TCP_CLT_2_SRV_HEART, -1, PC_TCP_ERR_SOCKET},
        {"socket never opened", PROJECTION_C_TCP_CLT_2_SRV_HEART, 0, PC_TCP_ERR_SOCKET},
        // A socket but no open channel: nothing can be written, and the caller hears it.
        {"not connected", PROJECTION_C_TCP_CLT_2_SRV_HEART, pair[0], PC_TCP_ERR},
    };
    for (const Case &c : cases) {
        r->socket = c.socket;
        r->connected = 0;
        EXPECT_EQ(c.result, ProjectionClientSentTlsCtrlMessage(c.id, 0, 0, nullptr)) << c.what;
    }
    // The descriptor belongs to this test and is closed below, so the shared record must not go on
    // pointing at it.
    r->socket = -1;
    char byte;
    // This has to run while pair[0] is still open. With the other end open and nothing queued a
    // non-blocking recv gives -1; after a close it would give 0.
    EXPECT_EQ(-1, recv(pair[1], &byte, 1, MSG_DONTWAIT));  // nothing reached the peer
    close(pair[0]);
    close(pair[1]);
}

// ---- Reassembly ----

class ReassemblyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order matters: the buffer and the log are emptied before the recording sink goes in,
        // so the test starts from nothing left by an earlier one.
        ASSERT_EQ(0u, ProjectionClientTcpInit());
        ProjectionClientCloseTcpChannel(Rec());  // empties the buffer
        PayloadLog::Get().Clear();
        ProjectionClientSetTcpPayloadSink(&PayloadLog::Sink);
    }
    // The record is shared by the whole process, so the recording sink is taken out again before
    // other tests run.
    void TearDown() override { ProjectionClientSetTcpPayloadSink(nullptr); }

    // Feeds the buffer straight from the test thread, as one read from the connection would. The
    // result is 0 when the bytes were taken and 1 when the stream was refused.
    static u32 Feed(const Bytes &chunk)
    {
        return BufferMangerAddData(Rec(), chunk.data(), static_cast<u32>(chunk.size()));
    }
    static std::vector<Bytes> Seen() { return PayloadLog::Get().All(); }
};

TEST_F(ReassemblyTest, AFrameSplitInThreePiecesIsHandedOnOnceWhole)
{
    Bytes payload = ParamMsg(21003, 5, 6);
    Bytes frame = EndpointFrame(payload);
    // The 24-byte frame comes in pieces of 3, 10 and 11 bytes. The first ends before the length is
    // known, the second completes the header and brings 5 of the 16 payload bytes.
    Feed(Bytes(frame.begin(), frame.begin() + 3));  // inside the header
    Feed(Bytes(frame.begin() + 3, frame.begin() + 13));
    EXPECT_TRUE(Seen().empty());
    Feed(Bytes(frame.begin() + 13, frame.end()));
    ASSERT_EQ(1u, Seen().size());
    EXPECT_EQ(payload, Seen()[0]);
    EXPECT_EQ(0u, Rec()->bufferManager.len);
}

TEST_F(ReassemblyTest, ThreeFramesInOneReadAreHandedOnInOrder)
{
    Bytes a = ParamMsg(21003, 1, 0);
    // 0x55F0 is message 22000. It is of the data form, whose header carries a length where a
    // parameter message has its first parameter, so frames of different sizes (24, 23 and 24
    // bytes) follow one another.
    Bytes b = Cat({Text("dddd"), {0x55, 0xF0, 0, 0}, Be32(3), Text("xyz")});
    Bytes c = ParamMsg(21014, 1, 1);
    Bytes extraPart = EndpointFrame(a);
    Feed(Cat({EndpointFrame(a), EndpointFrame(b), EndpointFrame(c), Bytes(extraPart.begin(), extraPart.begin() + 5)}));
    std::vector<Bytes> seen = Seen();
    ASSERT_EQ(3u, seen.size());
    EXPECT_EQ(a, seen[0]);
    EXPECT_EQ(b, seen[1]);
    EXPECT_EQ(c, seen[2]);
    EXPECT_EQ(5u, Rec()->bufferManager.len);  // the start of the next frame waits
}

TEST_F(ReassemblyTest, ALengthThatCanNeverFitIsRefusedAndTheNextFrameIsHandled)
{
    Bytes valid = ParamMsg(21003, 9, 9);
    // Each value aims at a different slip in the arithmetic. Adding 8 to the first two wraps to 0
    // and 7, the third is negative when read as signed, and the last is one byte more than the
    // largest payload that fits beside its header.
    const u32 lengths[] = {0xFFFFFFF8u, 0xFFFFFFFFu, 0x80000000u, PC_TCP_BUFFER_LEN - 8 + 1};
    for (u32 length : lengths) {
        SCOPED_TRACE(length);
        PayloadLog::Get().Clear();
        // The refusal throws away all that is buffered, including the bytes behind the bad header.
        // The next feed therefore starts at a frame boundary and needs no search for one.
        EXPECT_EQ(1u, Feed(EndpointFrame(valid, length)));
        EXPECT_EQ(0u, Rec()->bufferManager.len);
        EXPECT_EQ(0u, Feed(EndpointFrame(valid)));
        ASSERT_EQ(1u, Seen().size());
        EXPECT_EQ(valid, Seen()[0]);
    }
}

TEST_F(ReassemblyTest, TheLargestFrameTheBufferHoldsIsWaitedForAndHandled)
{
    // With the 8 header bytes this payload fills the buffer to the last byte. It is the accepting
    // side of the limit whose first refused value is tested above.
    Bytes big(PC_TCP_BUFFER_LEN - 8, 'd');
    Bytes frame = EndpointFrame(big);
    EXPECT_EQ(0u, Feed(Bytes(frame.begin(), frame.begin() + 100)));
    EXPECT_EQ(0u, Feed(Bytes(frame.begin() + 100, frame.end())));
    ASSERT_EQ(1u, Seen().size());
    EXPECT_EQ(big, Seen()[0]);
}

TEST_F(ReassemblyTest, AnEmptyFrameIsDroppedAndTheRestOfTheReadHandled)
{
    Bytes valid = ParamMsg(21003, 0, 0);
    // A length of 0 is no error: its 8 header bytes are consumed, the sink is not called, and
    // parsing goes on with the frame behind it.
    Feed(Cat({EndpointFrame({}, 0), EndpointFrame(valid)}));
    ASSERT_EQ(1u, Seen().size());
    EXPECT_EQ(valid, Seen()[0]);
}

TEST_F(ReassemblyTest, TruncatedInputWaitsAndAClosedChannelLeavesNoStaleBytes)
{
    Bytes valid = ParamMsg(21003, 3, 4);
    Bytes frame = EndpointFrame(valid);
    // Leaves 23 of 24 bytes waiting. Had the close kept them, the first byte of the next frame
    // would complete the old one, and the payload handed on would end in a wrong byte.
    Feed(Bytes(frame.begin(), frame.end() - 1));
    EXPECT_TRUE(Seen().empty());
    ProjectionClientCloseTcpChannel(Rec());  // the peer went away mid-frame
    EXPECT_EQ(0u, Rec()->bufferManager.len);
    Feed(frame);
    ASSERT_EQ(1u, Seen().size());
    EXPECT_EQ(valid, Seen()[0]);
}

TEST_F(ReassemblyTest, AReadLargerThanTheFreeSpaceStillCompletesTheFramesItCarries)
{
    // 3000 bytes of a frame wait; the next read brings its end and two more
    // frames, more than the buffer has room for.
    Bytes first(3000, 'x');
    // The stream is 3008 + 2508 + 24 = 5540 bytes. After the first 3000 the first frame lacks 8
    // bytes, and the second read brings those and the other two frames, 2540 bytes in all. The
    // bytes must therefore be taken in portions, with complete frames handed on in between to make
    // room.
    Bytes second(2500, 'y');
    Bytes third = ParamMsg(21003, 1, 2);
    Bytes stream = Cat({EndpointFrame(first), EndpointFrame(second), EndpointFrame(third)});
    EXPECT_EQ(0u, Feed(Bytes(stream.begin(), stream.begin() + 3000)));
    EXPECT_EQ(0u, Feed(Bytes(stream.begin() + 3000, stream.end())));
    std::vector<Bytes> seen = Seen();
    ASSERT_EQ(3u, seen.size());
    EXPECT_EQ(first, seen[0]);
    EXPECT_EQ(second, seen[1]);
    EXPECT_EQ(third, seen[2]);
    EXPECT_EQ(0u, Rec()->bufferManager.len);
}

// Before the start-up has registered anything: a payload finds no sink and is
// dropped with an error, and a close skips the missing hooks and still clears
// the session's fields and keys.
TEST(ChannelUnregistered, APayloadIsDroppedWithAnErrorAndACloseSkipsTheHooks)
{
    // Registration is state of the whole process, so the test runs in a child where no earlier
    // test has installed a sink or hooks.
    ExpectChildPasses([] {
        ASSERT_TRUE(pc_test::StartLogServer());
        ASSERT_EQ(0u, ProjectionClientLogInit());
        ASSERT_EQ(0u, ProjectionClientTcpInit());
        tagProjectionCConnectCGlbMngrT *r = Rec();
        Bytes frame = EndpointFrame(ParamMsg(21003, 5, 6));
        // The feed still reports success and the frame leaves the buffer. The absent sink shows up
        // only in the log, which names the 16 payload bytes without the frame header.
        EXPECT_EQ(0u, BufferMangerAddData(r, frame.data(), static_cast<u32>(frame.size())));
        EXPECT_EQ(0u, r->bufferManager.len);
        EXPECT_TRUE(pc_test::WaitClientLog("no sink for the ctrl payload, 16 bytes dropped",
                                           std::chrono::seconds(10)));

        // Gives the session fields and keys values other than zero, so the checks after the close
        // prove that it cleared them and did not just find them empty.
        SetZirStatus(PC_STATUS_CONNECT);
        r->confState = 3;
        PcWordSet(r->submitDoneFlag, 1);
        std::memset(&r->mediaKey, 0x5A, sizeof(r->mediaKey));
        std::memset(&r->updateKey, 0x5A, sizeof(r->updateKey));
        EXPECT_EQ(0u, ProjectionClientCloseTcpConnect());
        EXPECT_EQ(PC_STATUS_FREE, GetZirStatus());
        EXPECT_EQ(0u, r->confState);
        EXPECT_EQ(0u, PcWordGet(r->submitDoneFlag));
        const Bytes zero(sizeof(r->mediaKey), 0);
        EXPECT_EQ(0, std::memcmp(zero.data(), &r->mediaKey, sizeof(r->mediaKey)));
        EXPECT_EQ(0, std::memcmp(zero.data(), &r->updateKey, sizeof(r->updateKey)));
    });
}

// The buffer is the receive thread's while one runs: a feed or a reset from
// any other thread then stops at the assert (debug builds).
TEST_F(ReassemblyTest, AnotherThreadTouchingTheBufferWhileTheReceiveThreadRunsStopsAtTheAssert)
{
#ifdef NDEBUG
    GTEST_SKIP() << "the thread rule is asserted in debug builds";
#else
    // In this style the child runs the test binary anew and does not go on from a fork of a
    // process that may have other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Static so that the lambdas below can use it without a capture; a lambda with captures would
    // not convert to the function pointer in Case.
    static const Bytes frame = EndpointFrame(ParamMsg(21003, 3, 4));
    struct Case {
        const char *what;
        void (*touch)();
    } cases[] = {
        {"a feed", [] { (void)Feed(frame); }},
        {"the reset of a close", [] { ProjectionClientCloseTcpChannel(Rec()); }},
    };
    for (const Case &c : cases) {
        // The flag is set inside the death statement, so it changes in the child process alone.
        // The parent's record stays untouched, and the feed after the loop relies on that.
        EXPECT_DEATH(
            {
                PcWordSet(Rec()->recvThreadRunning, 1u);  // as while NET_TCP_RX runs
                c.touch();
            },
            "MayTouchBuffer")
            << c.what;
    }
    EXPECT_EQ(0u, Feed(frame));  // here no receive thread runs
    EXPECT_EQ(1u, Seen().size());
#endif
}

// ---- Against the endpoint stand-in ----

// An endpoint on its own loopback address, and the client pointed at its
// control port as the connect sequence would leave it.
struct Peer {
    // Declared before the endpoint and so destroyed after it: the work directory is there as long
    // as the endpoint is.
    TempDir dir;
    std::unique_ptr<endpoint::Endpoint> ep;

    // The address is a parameter because tests run endpoints on different loopback addresses, two
    // at once in the certificate test. An error at start is reported here, and the result lets the
    // caller stop.
    bool Start(const std::string &address, const endpoint::Scenario &sc, const std::string &cert = "",
               const std::string &key = "")
    {
        endpoint::Options opt;
        opt.address = address;
        opt.workDir = dir.path();
        opt.scenario = sc;
        opt.certFile = cert;
        opt.keyFile = key;
        ep = std::make_unique<endpoint::Endpoint>(opt);
        std::string error;
        bool ok = ep->Start(&error);
        EXPECT_TRUE(ok) << error;
        return ok;
    }
};

// Call this after the peer has started, since the port and the CA folder come from the running
// endpoint. It fills the address both as text and in binary form, and takes the id, flag and
// serial from the scenario so that the client's frames match what the endpoint expects.
void PointClientAt(const Peer &peer, const std::string &caFolder, u32 verifyMode)
{
    const endpoint::Scenario sc = peer.ep->scenario();
    ProjectionClientHttpClientGlbMngrT *https = ProjectionClientGetHttpsClientGlbMngr();
    ASSERT_NE(nullptr, https);
    ProjectionCAddrInfo &info = https->addrInfo;
    // Clearing first also gives the strncpy below its terminator, as that copies at most one byte
    // less than the field.
    std::memset(&info, 0, sizeof(info));
    info.family = AF_INET;
    std::strncpy(info.addr, peer.ep->address().c_str(), sizeof(info.addr) - 1);
    info.addr4.sin_family = AF_INET;
    info.addr4.sin_port = htons(peer.ep->control_port());
    // inet_pton returns 1 only for a well-formed address; 0 and -1 both mean that sin_addr was not
    // filled.
    ASSERT_EQ(1, inet_pton(AF_INET, info.addr, &info.addr4.sin_addr));
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    std::memset(cfg->tlsCaPath, 0, sizeof(cfg->tlsCaPath));
    std::strncpy(cfg->tlsCaPath, caFolder.c_str(), sizeof(cfg->tlsCaPath) - 1);
    cfg->tlsVerifyMode = verifyMode;
    SetTransmit(sc.transmitId, sc.useStandEncrypt, sc.serial);
    PcWordSet(Rec()->continueFlag, 1);
}

// The client started in this (child) process, its payloads recorded and dispatched.
void StartClient()
{
    ASSERT_NE(nullptr, pc_test::StartClientForTest());
    PayloadLog::Get().Clear();
    ProjectionClientSetTcpPayloadSink(&PayloadLog::SinkAndDispatch);
}

TEST(ChannelTlsTest, ConnectSendsTheClientNameThenAHeartbeatOfTheExactBytes)
{
    struct Case {
        u32 standEncrypt;
        std::string transmitId;
        size_t heartbeatLen;
    } cases[] = {{0, "TX-chan-0", 51}, {1, std::string(64, 'K'), 84}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.standEncrypt);
        ExpectChildPasses([&c] {
            StartClient();
            // The name is given as 8 characters without its terminator; the CONNECT body checked
            // below is 9 bytes because the NUL is sent too.
            ProjectionClientSetZirCltName("Laptop 7", 8);
            Peer peer;
            endpoint::Scenario sc;
            sc.useStandEncrypt = c.standEncrypt;
            sc.transmitId = c.transmitId;
            sc.serial = 7;
            ASSERT_TRUE(peer.Start("127.0.0.41", sc));
            PointClientAt(peer, peer.ep->ca_folder(), 1);

            ASSERT_EQ(0u, TcpConnect());
            EXPECT_EQ(PC_STATUS_CONNECT, GetZirStatus());
            endpoint::ControlFrame connect;
            ASSERT_TRUE(peer.ep->WaitFrame(endpoint::kMsgConnect, std::chrono::seconds(10), &connect));
            EXPECT_EQ("", connect.error);
            EXPECT_EQ("[07]", connect.tag);
            EXPECT_EQ(Text(std::string("Laptop 7\0", 9)), connect.body);
            // Compares only as many characters as the id has, so padding that may follow it in the
            // received field does not matter.
            EXPECT_EQ(c.transmitId, connect.transmitId.substr(0, c.transmitId.size()));

            endpoint::ControlFrame heart;
            ASSERT_TRUE(peer.ep->WaitFrame(endpoint::kMsgHeart, std::chrono::seconds(10), &heart));
            EXPECT_EQ(c.heartbeatLen, heart.raw.size());
            // BuildFrame uses the client's own encoder, so this shows that the bytes on the wire
            // are the encoder's bytes. WireTest checks the encoder itself against bytes written by
            // hand.
            EXPECT_EQ(BuildFrame(PROJECTION_C_TCP_CLT_2_SRV_HEART, 0, {}), heart.raw);
            std::vector<endpoint::TlsSession> sessions = peer.ep->Sessions();
            ASSERT_FALSE(sessions.empty());
            EXPECT_EQ("TLSv1.2", sessions.back().version);
            EXPECT_EQ("ECDHE-RSA-AES256-GCM-SHA384", sessions.back().cipher);

            // The endpoint's answer to the heartbeat comes back through the receive thread.
            EXPECT_TRUE(WaitFor([] { return PcWordGet(Rec()->heartAnswered) == 1; }));
            EXPECT_EQ(0u, ProjectionClientCloseTcpConnect());
            EXPECT_EQ(PC_STATUS_FREE, GetZirStatus());
            EXPECT_TRUE(peer.ep->WaitControlClosed(std::chrono::seconds(10)));
            // After a close the send path finds no socket, so the error is the socket one and not
            // the one for a channel that is not connected.
            EXPECT_EQ(PC_TCP_ERR_SOCKET, ProjectionClientSentTlsCtrlMessage(PROJECTION_C_TCP_CLT_2_SRV_HEART, 0, 0, nullptr));

            // The channel's log lines name neither the transmission id nor an address in the clear.
            std::string log = pc_test::ClientLogText();
            // This positive check gives the ones below their meaning: on an empty log the searches
            // for the id and the addresses would find nothing and pass.
            EXPECT_NE(std::string::npos, log.find("ssl connect ok"));
            EXPECT_EQ(std::string::npos, log.find(c.transmitId));
            EXPECT_EQ(std::string::npos, log.find("127.0.0.41"));
            EXPECT_EQ(std::string::npos, log.find("127.0.0.1"));
        });
    }
}

TEST(ChannelTlsTest, AHostileFrameLengthMakesTheClientOpenTheChannelAgain)
{
    ExpectChildPasses([] {
        StartClient();
        Peer peer;
        endpoint::Scenario sc;
        ASSERT_TRUE(peer.Start("127.0.0.46", sc));
        PointClientAt(peer, peer.ep->ca_folder(), 1);
        ASSERT_EQ(0u, TcpConnect());
        ASSERT_TRUE(peer.ep->WaitFrame(endpoint::kMsgConnect, std::chrono::seconds(10)));
        std::vector<uint8_t> valid = endpoint::ParamMessage(endpoint::kMsgHeartAnswer, 7, 7);
        // A valid frame follows the bad one in the same write. In ReassemblyTest such a length
        // just makes the feed return 1; here the receive thread is running and the result must be
        // a reopened channel.
        std::vector<uint8_t> bytes = endpoint::EncodeFrameWithLength(sc.serial, 0xFFFFFFF8u, valid);
        std::vector<uint8_t> next = endpoint::EncodeFrame(sc.serial, valid);
        bytes.insert(bytes.end(), next.begin(), next.end());
        ASSERT_TRUE(peer.ep->SendRaw(bytes));

        // The receive thread goes on: it drops the stream and a new TLS session follows.
        ASSERT_TRUE(peer.ep->WaitControlConnections(2, std::chrono::seconds(20)));
        // The last argument is the zero-based index among the CONNECT frames received, so 1 waits
        // for the one sent on the reopened channel.
        ASSERT_TRUE(peer.ep->WaitFrame(endpoint::kMsgConnect, std::chrono::seconds(20), nullptr, 1));
        // A reconnection is over when its timer is gone and no answer is awaited. Checking
        // connected before that could see a channel that is open but not yet acknowledged.
        EXPECT_TRUE(WaitFor([] { return PcWordGet(Rec()->reconnectTimer) == nullptr && PcWordGet(Rec()->waitReconnectAnswer) == 0; },
                            std::chrono::seconds(20)));
        EXPECT_EQ(1u, PcWordGet(Rec()->connected));
        (void)ProjectionClientCloseTcpConnect();
    });
}

// The reconnection runs on "process" and starts the new receive thread there;
// a close on another thread joins that thread before it empties the buffer
// the thread fills. Under ThreadSanitizer a close that misses the thread
// shows up as a race on the buffer.
TEST(ChannelTlsTest, ACloseOnAnotherThreadJoinsTheReceiveThreadOfTheReopenedChannel)
{
    ExpectChildPasses([] {
        StartClient();
        Peer peer;
        endpoint::Scenario sc;
        ASSERT_TRUE(peer.Start("127.0.0.47", sc));
        PointClientAt(peer, peer.ep->ca_folder(), 1);
        // Repeating gives the race more chances to show and proves that a closed channel can be
        // opened again from the start.
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            ASSERT_EQ(0u, TcpConnect());
            // Each round produces two CONNECT frames, one from TcpConnect and one from the
            // reconnection, so round 2 waits for indexes 4 and 5.
            const int first = 2 * round;
            ASSERT_TRUE(peer.ep->WaitFrame(endpoint::kMsgConnect, std::chrono::seconds(10), nullptr, first));
            peer.ep->CloseControl();
            ASSERT_TRUE(peer.ep->WaitFrame(endpoint::kMsgConnect, std::chrono::seconds(20), nullptr, first + 1));
            ASSERT_TRUE(WaitFor([] { return PcWordGet(Rec()->reconnectTimer) == nullptr && PcWordGet(Rec()->waitReconnectAnswer) == 0; },
                                std::chrono::seconds(20)));
            // The endpoint's answers keep the new receive thread reading while the channel closes.
            ASSERT_TRUE(peer.ep->SendRaw(endpoint::EncodeFrame(sc.serial, endpoint::ParamMessage(endpoint::kMsgHeartAnswer, 7, 7))));
            EXPECT_EQ(0u, ProjectionClientCloseTcpConnect());
            // Checked before the buffer is read: once the receive thread is no longer running,
            // this thread may look at the buffer's length.
            EXPECT_EQ(0u, PcWordGet(Rec()->recvThreadRunning));
            EXPECT_EQ(0u, Rec()->bufferManager.len);
            ASSERT_TRUE(peer.ep->WaitControlClosed(std::chrono::seconds(10)));
        }
    });
}

// A certificate and key made by the openssl program for an address.
bool MakeCert(const TempDir &dir, const std::string &name, const std::string &ip)
{
    // The certificate is self-signed, so it can serve as its own CA file, and -nodes leaves the
    // key without a passphrase so it can be loaded unattended. The address goes into
    // subjectAltName because that is where OpenSSL looks for an IP address; the common name does
    // not count for it.
    return nuvi::testing::RunProgram({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                                      "-keyout", dir.file(name + ".key"), "-out", dir.file(name + ".pem"), "-subj",
                                      "/CN=" + ip, "-addext", "subjectAltName=IP:" + ip});
}

TEST(ChannelTlsTest, OnlyAnEndpointTheCaFolderVouchesForAtTheAddressConnectedToIsAccepted)
{
    enum Ca { kOwn, kOther, kEmpty, kSelfForOtherIp, kSelfForThisIp };
    struct Case {
        const char *what;
        Ca ca;
        u32 verifyMode;
        bool connects;
    } cases[] = {
        {"its own CA", kOwn, 1, true},
        {"another endpoint's CA", kOther, 1, false},
        {"no CA file: the system store", kEmpty, 1, false},
        {"a certificate made for another address", kSelfForOtherIp, 1, false},
        {"a certificate made for this address", kSelfForThisIp, 1, true},
        {"another endpoint's CA with verification set off", kOther, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ExpectChildPasses([&c] {
            StartClient();
            TempDir certs;
            // Starts as an empty directory, which is all the system store case needs. In the
            // self-signed cases the certificate is written into it and so becomes the trusted one.
            std::string caFolder = certs.path();
            std::string cert;
            std::string key;
            // Declared outside the branch that starts it, so the second endpoint lives until the
            // end of the test.
            Peer other;
            if (c.ca == kOther) {
                ASSERT_TRUE(other.Start("127.0.0.43", endpoint::Scenario()));
                caFolder = other.ep->ca_folder();
            } else if (c.ca == kSelfForOtherIp || c.ca == kSelfForThisIp) {
                ASSERT_TRUE(MakeCert(certs, "leaf", c.ca == kSelfForThisIp ? "127.0.0.42" : "127.0.0.99"));
                cert = certs.file("leaf.pem");
                key = certs.file("leaf.key");
            }
            Peer peer;
            ASSERT_TRUE(peer.Start("127.0.0.42", endpoint::Scenario(), cert, key));
            PointClientAt(peer, c.ca == kOwn ? peer.ep->ca_folder() : caFolder, c.verifyMode);
            if (c.ca == kSelfForOtherIp || c.ca == kSelfForThisIp) {
                // Done after the endpoint has started, because the endpoint is given this key
                // file.
                unlink(certs.file("leaf.key").c_str());  // only the certificate is trusted
            }

            u32 ret = TcpConnect();
            if (c.connects) {
                EXPECT_EQ(0u, ret);
                EXPECT_TRUE(peer.ep->WaitFrame(endpoint::kMsgConnect, std::chrono::seconds(10)));
            } else {
                EXPECT_NE(0u, ret);
                EXPECT_EQ(0u, PcWordGet(Rec()->connected));
                // No frame at all reached the endpoint, so neither the client name nor the
                // transmission id went to a peer that was not verified.
                EXPECT_EQ(0u, peer.ep->Frames().size());
                // The failed attempt leaves the status at connecting; it is the close at the end
                // that tidies up.
                EXPECT_EQ(PC_STATUS_CONNECTING, GetZirStatus());
            }
            (void)ProjectionClientCloseTcpConnect();
        });
    }
}

// The share-status reports (notify 20) once one with status last has come, within 60 s; empty when none came.
std::vector<pc_test::Notify> ShareStatusReports(u32 last)
{
    std::vector<pc_test::Notify> states;
    (void)WaitFor(
        [&] {
            // The capture is read afresh at each poll, so the list is rebuilt to avoid counting
            // reports twice.
            states.clear();
            for (const pc_test::Notify &n : pc_test::NotifyCapture::Instance().All()) {
                if (n.id == PONTIVAR_ON_SHARE_STATUS_CHANGED) {
                    states.push_back(n);
                }
            }
            // Looks at the latest report alone: a status that was reported but has since been
            // followed by another one does not match.
            return !states.empty() && states.back().param1 == last;
        },
        std::chrono::seconds(60));
    // After a timeout the list may hold reports that end in another status. Emptying it makes the
    // callers' check for at least two reports fail at once.
    if (states.empty() || states.back().param1 != last) {
        states.clear();
    }
    return states;
}

TEST(ChannelTlsTest, UnansweredHeartbeatsReopenTheChannelUntilTheEndpointAcknowledges)
{
    ExpectChildPasses([] {
        StartClient();
        Peer peer;
        endpoint::Scenario sc;
        // The endpoint takes frames but leaves heartbeats unanswered, so the client's count of
        // unanswered ones can grow.
        sc.answerHeartbeat = false;
        ASSERT_TRUE(peer.Start("127.0.0.44", sc));
        PointClientAt(peer, peer.ep->ca_folder(), 1);
        ASSERT_EQ(0u, TcpConnect());
        // The connect itself sends a heartbeat. Waiting for it puts the ticks after it, so the
        // count starts from a known point.
        ASSERT_TRUE(peer.ep->WaitFrame(endpoint::kMsgHeart, std::chrono::seconds(10)));

        // Four ticks send a heartbeat each; the fifth unanswered one reconnects.
        for (int tick = 1; tick <= 5; ++tick) {
            // The tick is called directly, so the test does not have to sit through real
            // keep-alive intervals.
            ProjectionClientKeepAliveTick();
        }
        ASSERT_TRUE(peer.ep->WaitControlConnections(2, std::chrono::seconds(20)));
        endpoint::ControlFrame again;
        ASSERT_TRUE(peer.ep->WaitFrame(endpoint::kMsgConnect, std::chrono::seconds(20), &again, 1));
        // The endpoint numbers connections from 1, so the repeated CONNECT came on a new one. It
        // carries the same transmission id, since the session goes on.
        EXPECT_EQ(2, again.connection);
        EXPECT_EQ(sc.transmitId, again.transmitId);
        EXPECT_EQ(PC_RECONNECT_LIMIT_HEART, PcWordGet(Rec()->reconnectLimit));

        // 22000 on the new channel ends the reconnection; the session stays.
        EXPECT_TRUE(WaitFor([] { return PcWordGet(Rec()->reconnectTimer) == nullptr && PcWordGet(Rec()->waitReconnectAnswer) == 0; },
                            std::chrono::seconds(20)));
        EXPECT_EQ(0u, PcWordGet(Rec()->reconnectCount));
        EXPECT_EQ(1u, PcWordGet(Rec()->connected));
        EXPECT_EQ(PC_STATUS_CONNECT, GetZirStatus());
        // The application hears that the session is reconnecting, then that it is back; never that it ended.
        const std::vector<pc_test::Notify> states = ShareStatusReports(PC_SHARE_STATUS_RECONNECTED);
        ASSERT_GE(states.size(), 2u);
        EXPECT_EQ(PC_SHARE_STATUS_RECONNECTING, states.front().param1);
        EXPECT_EQ(PC_SHARE_STATUS_RECONNECTED, states.back().param1);
        for (const pc_test::Notify &n : states) {
            // Status 3 is the end of the session, which the tests of a failed reconnection wait
            // for. param2 carries the reason and stays 0 as long as nothing has ended.
            EXPECT_NE(3u, n.param1);
            EXPECT_EQ(0u, n.param2);
        }
        (void)ProjectionClientCloseTcpConnect();
    });
}

// Ticks that come while a heartbeat reconnection runs (its reopened channel
// unanswered too, the endpoint never acknowledging) start nothing new: the
// attempts keep their count and end at the limit, and the application hears
// once that the session reconnects.
TEST(ChannelTlsTest, TicksDuringAHeartbeatReconnectionDoNotStartItAgain)
{
    ExpectChildPasses([] {
        StartClient();
        Peer peer;
        endpoint::Scenario sc;
        sc.answerHeartbeat = false;
        // With no acknowledgement either, no attempt can succeed, and the reconnection lasts long
        // enough for ticks to fall into it.
        sc.ackReconnect = false;
        ASSERT_TRUE(peer.Start("127.0.0.46", sc));
        PointClientAt(peer, peer.ep->ca_folder(), 1);
        ASSERT_EQ(0u, TcpConnect());
        ASSERT_TRUE(peer.ep->WaitFrame(endpoint::kMsgHeart, std::chrono::seconds(10)));
        for (int tick = 1; tick <= 5; ++tick) {
            ProjectionClientKeepAliveTick();
        }
        // The first attempt reopened the channel (its CONNECT and heartbeat
        // came on connection 2) and waits for an answer.
        ASSERT_TRUE(peer.ep->WaitFrame(endpoint::kMsgConnect, std::chrono::seconds(20), nullptr, 1));
        // CONNECT alone is not enough to wait for: the heartbeat on connection 2 shows that the
        // reopened channel is in use, so the ticks below meet a reconnection that is already
        // waiting.
        ASSERT_TRUE(WaitFor(
            [&peer] {
                for (const endpoint::ControlFrame &f : peer.ep->Frames()) {
                    if (f.id == endpoint::kMsgHeart && f.connection == 2) {
                        return true;
                    }
                }
                return false;
            },
            std::chrono::seconds(20)));
        ASSERT_GE(PcWordGet(Rec()->reconnectCount), 1u);
        // More than five unanswered ticks on the reopened channel (one may
        // fall before the reopen's own heartbeat clears the count).
        for (int tick = 1; tick <= 8; ++tick) {
            // Even if one tick is lost to the cleared count, seven remain, more than the five that
            // start a reconnection on a healthy channel.
            ProjectionClientKeepAliveTick();
        }
        EXPECT_GE(PcWordGet(Rec()->reconnectCount), 1u) << "the attempt count was started again";
        EXPECT_TRUE(pc_test::WaitClientLog("reconnection under way, ", std::chrono::seconds(10)));

        // The attempts run out: the session ends with reason 2.
        const std::vector<pc_test::Notify> states = ShareStatusReports(3);
        ASSERT_GE(states.size(), 2u);
        size_t reconnecting = 0;
        for (const pc_test::Notify &n : states) {
            reconnecting += n.param1 == PC_SHARE_STATUS_RECONNECTING ? 1 : 0;
        }
        EXPECT_EQ(1u, reconnecting);
        EXPECT_EQ(2u, states.back().param2);
        // Every attempt opens one connection, as this endpoint still accepts them. A reconnection
        // started a second time would raise the total above the limit plus the first channel.
        EXPECT_EQ(1u + PC_RECONNECT_LIMIT_HEART, peer.ep->ControlConnections()) << "the first channel and one per attempt";
    });
}

TEST(ChannelTlsTest, TheClientGivesUpWhenTheEndpointNeverTakesTheChannelBack)
{
    // Each way the endpoint can fail to take the channel back ends in notify 20 (3, 2).
    struct Case {
        const char *what;
        bool acceptControl;
        bool ackReconnect;
        bool reset;  // the connection vanishes with a TCP reset instead of a close
    } cases[] = {
        {"never accepts again", false, true, false},
        {"never accepts again after a reset", false, true, true},
        {"accepts but never acknowledges", true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ExpectChildPasses([&c] {
            pc_test::NotifyCapture *notes = nullptr;
            // Starts the client without the recording sink, so payloads take the path the client
            // set up itself.
            ASSERT_NE(nullptr, notes = pc_test::StartClientForTest());
            Peer peer;
            ASSERT_TRUE(peer.Start("127.0.0.45", endpoint::Scenario()));
            PointClientAt(peer, peer.ep->ca_folder(), 1);
            ASSERT_EQ(0u, TcpConnect());
            ASSERT_TRUE(peer.ep->WaitFrame(endpoint::kMsgConnect, std::chrono::seconds(10)));
            // The reconnect timer runs ten times faster.
            ASSERT_EQ(0u, OsSetRelTimerScale(10));
            // The endpoint changes its behaviour before the channel is dropped. In the other order
            // a quick first attempt could still be accepted and acknowledged, and the session
            // would recover.
            peer.ep->UpdateScenario([&c](endpoint::Scenario &s) {
                s.acceptControl = c.acceptControl;
                s.ackReconnect = c.ackReconnect;
            });
            // The read fails: a reconnection with 6 attempts. Writes to a reset
            // peer must not end the process (SIGPIPE).
            if (c.reset) {
                // A reset makes reads and writes fail abruptly where a close lets the client read
                // an orderly end. Both must lead to the same reports.
                peer.ep->ResetConnections("control");
            } else {
                peer.ep->CloseControl();
            }

            // Reconnecting while the attempts run, then the end with reason 2.
            const std::vector<pc_test::Notify> states = ShareStatusReports(3);
            ASSERT_GE(states.size(), 2u);
            EXPECT_EQ(PC_SHARE_STATUS_RECONNECTING, states.front().param1);
            EXPECT_EQ(3u, states.back().param1);
            EXPECT_EQ(2u, states.back().param2);
            for (const pc_test::Notify &n : states) {
                // An open connection is not yet a recovered session: in the case that accepts
                // without acknowledging, success must not be reported on the way to the end.
                EXPECT_NE(PC_SHARE_STATUS_RECONNECTED, n.param1);
            }
            // Polled, because the report and the change of status need not become visible at the
            // same moment.
            EXPECT_TRUE(WaitFor([] { return GetZirStatus() == PC_STATUS_FREE; }));
            EXPECT_EQ(0u, PcWordGet(Rec()->connected));
            // When the endpoint refuses the control channel there are no further connections to
            // count; when it accepts, at least one attempt must have reached it besides the first
            // channel.
            if (c.acceptControl) {
                EXPECT_GE(peer.ep->ControlConnections(), 2u);
            }
        });
    }
}

}  // namespace
