// RTCP instances: the send and receive tables, the compounds queued for each
// request and what the transport pulls, two instances talking over loopback
// UDP (reports, rate requests, NACK, PLI, ARQ probes and requests), the
// compound walk over crafted datagrams with bad lengths, and tshark's view
// of the reports. Each test runs in a forked child with the key-management
// stand-in, which gives the handles' tags and the SSRCs.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "nuvi_testing.h"
#include "rtp_rtcp.h"
#include "rtp_transport.h"
#include "rtp_rtcp_test_transport.h"
#include "rtp_buffer.h"
#include "rtp_recv.h"
#include "rtp_send.h"
#include "rtp_trace.h"
#include "rtp_test_env.h"
#include "rtp_test_pool.h"

// ---- what the RTP instances are handed: recorded here, since their
// receive, statistics and retransmission parts are not in this program ----
namespace {
std::vector<std::string> g_calls;

// The format attribute lets the compiler check the arguments against the format string as it does
// for printf: the format is argument 1, the values start at argument 2.
void Note(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void Note(const char *fmt, ...)
{
    // vsnprintf cuts anything longer than 159 characters. The one entry with a list of varying
    // length, the NACK, is therefore built as a std::string and pushed directly.
    char text[160];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    g_calls.push_back(text);
}

RtpInstance *Rec(u32 rtp)
{
    // Looks up the record by slot alone, without comparing the rest of the handle, so the caller
    // must pass the handle of a live RTP instance; another kind of instance would be cast to the
    // wrong type.
    return static_cast<RtpInstance *>(g_astRtpCtx[RTP_HANDLE_SLOT(rtp)].instance);
}
}  // namespace

u32 RtpLiRecvSR(u32 rtp, u32, const RtcpSR *sr)
{
    // The handle is printed in hex without a prefix, so expectations build it with Hex(). The NACK
    // and ARQ entries print handles in decimal and are matched with S().
    Note("SR %x from %#x", rtp, sr->ssrc);
    return 0;
}

u32 RtpLiRecvSrcList(u32 rtp, const RtpReportBlock *block)
{
    Note("block %x ssrc %#x lost %#x", rtp, block->ssrc, block->lost);
    return 0;
}

void RtpLiRecvRtpFb(u32 rtp, u32 rtcp, u32 fmt, u32 count, const RtcpNackItem *items)
{
    // One entry per feedback packet, with its items in wire order as pid/mask. Two items 100 with
    // mask 5 and 140 with mask 0 end the text with "fmt 1 100/5 140/0".
    std::string text = "nack " + std::to_string(rtp) + " " + std::to_string(rtcp) + " fmt " + std::to_string(fmt);
    for (u32 i = 0; i < count; i++) {
        text += " " + std::to_string(items[i].pid) + "/" + std::to_string(items[i].blp);
    }
    g_calls.push_back(text);
}

u32 RtpLiRecvArqRequest(u32 rtp, u32 rtcp, u16 seq, u32 mask)
{
    Note("arq %u %u seq %u mask %#x", rtp, rtcp, seq, mask);
    return 0;
}

void RtpRecvContinueLostNum(u32 rtp, u32 count)
{
    // One entry for each CTLN item that matched a send instance, so a packet of 32 matching items
    // gives 32 entries.
    Note("ctln %x %u", rtp, count);
}

// The report block and the loss run of a receive instance: its SSRC, with
// the highest index and the loss run taken from its record.
u32 RtpFillSource(u32 rtp, RtpReportBlock *out)
{
    // Clearing first leaves loss, jitter, LSR and DLSR at 0; this is why the peer in the loopback
    // test sees "lost 0" for a report built from this block.
    memset(out, 0, sizeof(*out));
    out->ssrc = Rec(rtp)->ulSsrc;
    out->extHighSeq = Rec(rtp)->highestIdx;
    return 0;
}

u32 RtpFillContinueLostNum(u32 rtp, RtcpCtlnItem *out)
{
    out->ssrc = Rec(rtp)->ulSsrc;
    // The item carries the run in one byte, so just the low 8 bits of the record's value are kept.
    out->count = static_cast<u8>(Rec(rtp)->curLongestLossRun);
    return 0;
}

namespace {

// The pool is counted before and after the body. Whatever the body creates must be gone when fn
// returns, so an End is declared inside the lambda: its destructor then runs before the second
// count, and a compound left in a queue has to be released by then too.
void WithStack(const std::function<void()> &fn)
{
    rtp_test::WithStackChild([&] {
        rtp_test::Pool pool(600);
        ASSERT_TRUE(pool.ok());
        u32 freeAtStart = pool.Free();
        fn();
        EXPECT_EQ(freeAtStart, pool.Free());   // every buffer went back
    });
}

using rtp_test::Lock;

// Creates an RTP instance and writes its SSRC and running flag straight into the record, so a test
// controls both without going through the RTP setup calls. The instance is given the same mutex as
// the RTCP instance it will be attached to.
u32 NewRtp(OsMutex *lock, u32 dir, u32 ssrc)
{
    u32 h = 0;
    EXPECT_EQ(0u, RtpCreateInstance(nullptr, lock, RTP_KIND_RTP, dir, &h, 0));
    Rec(h)->ulSsrc = ssrc;
    Rec(h)->running = 1;
    return h;
}

RtcpInstance *RtcpRec(u32 rtcp)
{
    // Same slot lookup as Rec(), for handles of RTCP instances. The pointer is good until the
    // instance is destroyed.
    return static_cast<RtcpInstance *>(g_astRtpCtx[RTP_HANDLE_SLOT(rtcp)].instance);
}

// One session end: an RTCP instance with a send and a receive RTP instance
// and a loopback transport.
struct End {
    // The instances keep the address of this mutex. The destructor's body destroys them before any
    // member goes, so the mutex is still there while they are taken down.
    Lock lock;
    // Only its address matters: it is passed as the owner when the RTCP instance is created, and
    // OnFir() adds " owner" to its event when it gets a non-null owner back.
    int owner = 0;
    u32 rtcp = 0;
    u32 send = 0;
    u32 recv = 0;
    u32 transport = 0;
    u16 port = 0;

    // EXPECT is used throughout because a fatal ASSERT returns from the function, which gtest does
    // not allow in a constructor. With withTransport false, transport and port stay 0, for tests
    // of the tables and of refusals.
    End(u32 sendSsrc, u32 recvSsrc, bool withTransport = true)
    {
        EXPECT_EQ(0u, RtpCreateInstance(&owner, &lock.mutex, RTP_KIND_RTCP, RTP_DIR_SENDRECV, &rtcp, 0));
        send = NewRtp(&lock.mutex, RTP_DIR_SEND, sendSsrc);
        recv = NewRtp(&lock.mutex, RTP_DIR_RECV, recvSsrc);
        EXPECT_EQ(0u, RtcpAttachRtpChannel(rtcp, send));
        EXPECT_EQ(0u, RtcpAttachRtpChannel(rtcp, recv));
        if (withTransport) {
            transport = TestTransportCreate(&lock.mutex, &port);
            EXPECT_NE(0u, transport);
            EXPECT_EQ(0u, RtcpConfigTransport(rtcp, transport));
        }
    }
    ~End()
    {
        // The RTP instances go first, while the RTCP instance they are attached to still exists,
        // and the transport goes last. A handle of 0 is skipped, as for an End made without a
        // transport.
        for (u32 *h : { &send, &recv, &rtcp, &transport }) {
            if (*h != 0) {
                EXPECT_EQ(0u, RtpDestoryInstance(h));
            }
        }
    }
    RtcpInstance *rec() const { return RtcpRec(rtcp); }
};

// Points each transport at the other's port. Both ends must exist by then, since a port is known
// once its transport has been created.
void Connect(End &a, End &b)
{
    TestTransportSetRemote(a.transport, b.port);
    TestTransportSetRemote(b.transport, a.port);
}

using Bytes = std::vector<u8>;

// Every queued compound, oldest first, as the transport pulls them.
std::vector<Bytes> Pull(u32 rtcp)
{
    std::vector<Bytes> out;
    RTP_BUFFER *buf = nullptr;
    // Ends on the first call that does not return 0. That last call is counted by the instance as
    // well, so pulling two compounds raises sendPkgCnt by 3. Each buffer taken belongs to the
    // caller, so it is copied and then freed here.
    while (RtcpSendData(rtcp, &buf) == 0) {
        out.emplace_back(buf->pData, buf->pData + buf->dataLen);
        RtpFreeBuffer(buf);
    }
    return out;
}

u32 Get32(const u8 *p)
{
    // Reads network byte order. The casts come before the shifts because a byte of 0x80 or more
    // shifted by 24 would not fit in a signed int.
    return (static_cast<u32>(p[0]) << 24) | (static_cast<u32>(p[1]) << 16) | (static_cast<u32>(p[2]) << 8) | p[3];
}

// Stores the low 16 bits of v, high byte first, and drops the rest. Put32() relies on that when it
// passes the whole value for its lower half.
void Put16(u8 *p, u32 v)
{
    p[0] = static_cast<u8>(v >> 8);
    p[1] = static_cast<u8>(v);
}

void Put32(u8 *p, u32 v)
{
    Put16(p, v >> 16);
    Put16(p + 2, v);
}

// Crafted packets, each with its common header.
Bytes Header(u32 count, u32 pt, u32 bytes)
{
    // bytes must be a multiple of 4 and at least 4, because the length field holds 32-bit words
    // minus one: an SR of 28 bytes gets 6. The first byte is version 2 (0x80) with the count, or
    // the feedback format, in its low 5 bits.
    Bytes b(bytes, 0);
    b[0] = static_cast<u8>(0x80 | count);
    b[1] = static_cast<u8>(pt);
    Put16(&b[2], bytes / 4 - 1);
    return b;
}

// Builds an SR of 28 bytes plus 24 for each report block. The NTP time is fixed at 0xE0000001
// seconds and a fraction of one half, so the LSR a receiver must echo is known: the middle 32
// bits, 0x00018000. RTP time and the two counters stay 0.
Bytes Sr(u32 ssrc, const std::vector<RtpReportBlock> &blocks = {})
{
    Bytes b = Header(static_cast<u32>(blocks.size()), RTCP_PT_SR, 28 + 24 * static_cast<u32>(blocks.size()));
    Put32(&b[4], ssrc);
    Put32(&b[8], 0xE0000001u);
    Put32(&b[12], 0x80000000u);
    for (size_t i = 0; i < blocks.size(); i++) {
        // Reads the block as six consecutive 32-bit words starting at ssrc. This holds as long as
        // ssrc is the first field and the struct is exactly the six words of the wire block, in
        // wire order.
        const u32 *w = &blocks[i].ssrc;
        for (u32 k = 0; k < 6; k++) {
            Put32(&b[28 + 24 * i + 4 * k], w[k]);
        }
    }
    return b;
}

// Without the 20 bytes of sender information the blocks start at byte 8, not 28. An empty list
// gives the smallest valid report, 8 bytes.
Bytes Rr(u32 ssrc, const std::vector<RtpReportBlock> &blocks)
{
    Bytes b = Header(static_cast<u32>(blocks.size()), RTCP_PT_RR, 8 + 24 * static_cast<u32>(blocks.size()));
    Put32(&b[4], ssrc);
    for (size_t i = 0; i < blocks.size(); i++) {
        const u32 *w = &blocks[i].ssrc;
        for (u32 k = 0; k < 6; k++) {
            Put32(&b[8 + 24 * i + 4 * k], w[k]);
        }
    }
    return b;
}

Bytes Fb(u32 pt, u32 fmt, u32 media, const std::vector<u32> &words)
{
    // The feedback format takes the place of the count in the first byte. The sender SSRC at byte
    // 4 is left 0; the words from byte 12 on are the format's own entries.
    Bytes b = Header(fmt, pt, 12 + 4 * static_cast<u32>(words.size()));
    Put32(&b[8], media);
    for (size_t i = 0; i < words.size(); i++) {
        Put32(&b[12 + 4 * i], words[i]);
    }
    return b;
}

// Each item takes 8 bytes: an SSRC, one count byte and three zero bytes. The SSRC at byte 4 stays
// 0. A lengthField of 0xFFFF keeps the true length from Header(); another value replaces it
// without changing the size of the data.
Bytes App(const char *name, const std::vector<std::pair<u32, u8>> &items, u32 lengthField = 0xFFFF)
{
    Bytes b = Header(0, RTCP_PT_APP, 12 + 8 * static_cast<u32>(items.size()));
    // Copies the four characters of the name and no terminator; name must have at least four.
    memcpy(&b[8], name, 4);
    for (size_t i = 0; i < items.size(); i++) {
        Put32(&b[12 + 8 * i], items[i].first);
        b[16 + 8 * i] = items[i].second;
    }
    if (lengthField != 0xFFFF) {
        Put16(&b[2], lengthField);
    }
    return b;
}

// Joins packets into one datagram with nothing in between. Where the next one starts is told by
// the length field alone, which is what the receive tests bend.
Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

u32 TmmbValue(u32 exponent, u32 mantissa, u32 overhead = 28)
{
    // Packs 6 bits of exponent, 17 of mantissa and 9 of overhead, for a rate of mantissa x
    // 2^exponent. Nothing is masked, so a mantissa above 131071 would spill into the exponent.
    return (exponent << 26) | (mantissa << 9) | overhead;
}

// The middle 32 bits of the NTP time msAgo milliseconds ago.
u32 LsrAgo(u32 msAgo)
{
    u32 sec = 0;
    u32 frac = 0;
    (void)RtpUtilGetNTPTime(&sec, &frac);
    // The low 16 bits of the seconds and the high 16 bits of the fraction, the form an LSR has, in
    // units of 1/65536 second.
    u32 now = (sec << 16) | (frac >> 16);
    // 100 ms become 6553 units, rounded down from 6553.6, so the time measured from it can fall
    // just short of 100 ms. Unsigned wrap-around is intended; msAgo must stay below 65536 or the
    // shift loses bits.
    return now - ((msAgo << 16) / 1000u);
}

// Hands bytes to the receive callback in a pool buffer, the way the
// transport does, and checks that the buffer's position is as before.
u32 Deliver(const End &e, const Bytes &bytes, u8 shared = 0)
{
    RTP_BUFFER *buf = RtpAllocBufferType();
    EXPECT_NE(nullptr, buf);
    memcpy(buf->pData, bytes.data(), bytes.size());
    buf->dataLen = static_cast<u32>(bytes.size());
    // Position and head room are noted before the call so that a shift by the callback can be
    // measured from the head room and then checked against the data pointer and the length.
    u8 *at = buf->pData;
    const u8 head = buf->headRoom;
    TransRecvRecord rec{};
    rec.buffer = buf;
    rec.shared = shared;
    u32 ret = RtcpRecvData(e.rtcp, &rec);
    // An APP packet handed on leaves the buffer at it; the rest is moved back.
    const u32 moved = buf->headRoom - head;
    // Head room, data pointer and length must move by the same amount. For an APP packet of 12
    // bytes behind 16 bytes of RR and SDES, moved is 16 and the length left is 12; in a walk that
    // hands nothing on, moved is 0.
    EXPECT_EQ(at + moved, buf->pData);
    EXPECT_EQ(bytes.size() - moved, buf->dataLen);
    // The callback does not take the buffer over; it is freed here whatever the result was.
    RtpFreeBuffer(buf);
    return ret;
}

// What the instance reported through its notify callbacks, as text in the order of the calls.
struct Notified {
    std::vector<std::string> events;
};
// Points to a test's local variable and is not owned. The callbacks use it without a check, so it
// has to be set before SetCallbacks() can have an effect, and once it is back to null no callback
// may run.
Notified *g_notified = nullptr;

// The packet type at the buffer's position, and where a reader of a shared
// copy finds it (from the block and the head room).
void OnStream(void *, u32, u32 event, RTP_BUFFER *buf)
{
    // The type is read twice: at the buffer's current data pointer and through the accessor. If
    // the walk moved one without the other, the two numbers in the event would differ. Event 1 is
    // seen for compounds taken to send, event 2 for received APP packets.
    const u8 *read = RtpApiGetBufferData(buf);
    g_notified->events.push_back("stream " + std::to_string(event) + " pt " + std::to_string(buf->pData[1]) +
                                 " read pt " + (read != nullptr ? std::to_string(read[1]) : std::string("none")));
}
void OnTmmbr(void *, const RtcpRateItem *items, u32 count)
{
    // The items carry handles already resolved from SSRCs, 0 where none matched. A request without
    // items still calls back and gives the bare word "tmmbr".
    std::string text = "tmmbr";
    for (u32 i = 0; i < count; i++) {
        text += " " + std::to_string(items[i].rtp) + ":" + std::to_string(items[i].kbps);
    }
    g_notified->events.push_back(text);
}
void OnTmmbn(void *, const RtcpRateItem *items, u32 count)
{
    // Same form as the request, but the handles are those of the receive table: the notice is
    // about a stream this end receives.
    std::string text = "tmmbn";
    for (u32 i = 0; i < count; i++) {
        text += " " + std::to_string(items[i].rtp) + ":" + std::to_string(items[i].kbps);
    }
    g_notified->events.push_back(text);
}
void OnSndLost(void *, u32 rtp, u32 loss)
{
    // The loss is in thousandths, turned from the block's fraction byte: 128 of 256 arrives as
    // 500.
    g_notified->events.push_back("lost " + std::to_string(rtp) + " " + std::to_string(loss));
}
void OnFir(void *owner, u32 rtp)
{
    // Called for a PLI and for a FIR alike; the event does not tell them apart.
    g_notified->events.push_back("fir " + std::to_string(rtp) + (owner != nullptr ? " owner" : ""));
}

// Installs all five handlers. The stream handler also changes how a datagram is walked: with it an
// APP packet ends the walk and is handed on, without it the walk goes on behind the packet.
void SetCallbacks(const End &e)
{
    EXPECT_EQ(0u, RtcpSetStreamNotify(e.rtcp, OnStream));
    EXPECT_EQ(0u, RtcpSetTmmbrNotify(e.rtcp, OnTmmbr));
    EXPECT_EQ(0u, RtcpSetTmmbnNotify(e.rtcp, OnTmmbn));
    EXPECT_EQ(0u, RtcpSetSndLostNotify(e.rtcp, OnSndLost));
    EXPECT_EQ(0u, RtcpSetFirNotify(e.rtcp, OnFir));
}

std::string S(u32 v)
{
    // Decimal, to match the handles that are printed with std::to_string or %u.
    return std::to_string(v);
}

std::string Hex(u32 v)
{
    char t[16];
    // Lower case and without 0x, to match the %x of Note().
    snprintf(t, sizeof t, "%x", v);
    return t;
}

}  // namespace

TEST(RtcpTables, AttachAndDetachBothTables)
{
    WithStack([] {
        End e(0x1111, 0x2222, false);
        RtcpInstance *rec = e.rec();
        ASSERT_NE(nullptr, rec);
        EXPECT_EQ(1u, rec->sendNum);
        EXPECT_EQ(1u, rec->recvNum);
        EXPECT_EQ(e.rtcp, Rec(e.send)->rtcp);
        EXPECT_EQ(e.rtcp, Rec(e.recv)->rtcp);
        // The slot holds the mutex the instance was created with; it is an atomic pointer, hence
        // the load.
        EXPECT_EQ(&e.lock.mutex, g_astRtpCtx[RTP_HANDLE_SLOT(e.send)].lock.load());

        // Attaching again leaves one entry and stores the handle again.
        Rec(e.send)->rtcp = 0;
        // A repeated attach succeeds and writes the RTCP handle into the RTP record again; the
        // line above cleared it to make that visible. A second entry would count the stream twice
        // in the reports.
        EXPECT_EQ(0u, RtcpAttachRtpChannel(e.rtcp, e.send));
        EXPECT_EQ(1u, rec->sendNum);
        EXPECT_EQ(e.rtcp, Rec(e.send)->rtcp);

        // Another direction is refused.
        u32 both = NewRtp(&e.lock.mutex, RTP_DIR_SENDRECV, 0x3333);
        // The direction picks the table, send or receive, and an instance that does both fits
        // neither. The refusal must leave its record untouched, which the next line checks.
        EXPECT_EQ(1u, RtcpAttachRtpChannel(e.rtcp, both));
        EXPECT_EQ(0u, Rec(both)->rtcp);
        EXPECT_EQ(1u, RtcpDettachRtpChannel(e.rtcp, both));

        // Detaching the only entry empties the table; a second time fails.
        EXPECT_EQ(0u, RtcpDettachRtpChannel(e.rtcp, e.send));
        EXPECT_EQ(0u, rec->sendNum);
        // The entry itself is cleared, not just the count, so no old handle stays behind the end
        // of the table.
        EXPECT_EQ(0u, rec->sendTbl[0].rtp);
        EXPECT_EQ(0u, Rec(e.send)->rtcp);
        EXPECT_EQ(1u, RtcpDettachRtpChannel(e.rtcp, e.send));
        // All ones is the index for a handle that is not in a table.
        EXPECT_EQ(0xFFFFFFFFu, RtcpGetRtpIndex(rec, e.send));
        // End does not know this instance, so the test has to destroy it before the body ends.
        EXPECT_EQ(0u, RtpDestoryInstance(&both));
    });
}

TEST(RtcpTables, FullTableRefusesThe256thAndDetachesItsLast)
{
    WithStack([] {
        End e(0x1111, 0x2222, false);
        RtcpInstance *rec = e.rec();
        // The instance table has 255 slots in all, so the entries in front
        // of the last stand for instances of other slots.
        for (u32 i = rec->sendNum; i < RTCP_TABLE_NUM - 1; i++) {
            // Entry 0 is already e.send. The loop fills 1 to 253 with made-up handles 0x7F000001
            // to 0x7F0000FD, which leaves room for exactly one more.
            rec->sendTbl[i].rtp = 0x7F000000u + i;
        }
        rec->sendNum = RTCP_TABLE_NUM - 1;
        u32 last = NewRtp(&e.lock.mutex, RTP_DIR_SEND, 0x4444);
        u32 extra = NewRtp(&e.lock.mutex, RTP_DIR_SEND, 0x5555);
        EXPECT_EQ(0u, RtcpAttachRtpChannel(e.rtcp, last));
        EXPECT_EQ(RTCP_TABLE_NUM, rec->sendNum);
        EXPECT_EQ(1u, RtcpAttachRtpChannel(e.rtcp, extra));   // the 256th
        EXPECT_EQ(RTCP_TABLE_NUM, rec->sendNum);
        // A refused attach must not leave the RTP record pointing at the RTCP instance.
        EXPECT_EQ(0u, Rec(extra)->rtcp);
        // The last of 255 goes.
        EXPECT_EQ(RTCP_TABLE_NUM - 1, RtcpGetRtpIndex(rec, last));
        // Removing the entry at index 254 has nothing behind it to move down, the edge where a
        // shift could read past the table.
        EXPECT_EQ(0u, RtcpDettachRtpChannel(e.rtcp, last));
        EXPECT_EQ(RTCP_TABLE_NUM - 1, rec->sendNum);
        EXPECT_EQ(0u, rec->sendTbl[RTCP_TABLE_NUM - 1].rtp);
        EXPECT_EQ(0u, Rec(last)->rtcp);
        // An early one goes: the entries behind it move down.
        EXPECT_EQ(0u, RtcpDettachRtpChannel(e.rtcp, e.send));
        // With entry 0 gone, the made-up handles 1 to 253 sit at indexes 0 to 252: the first is
        // 0x7F000001, the last 0x7F0000FD, and index 253 is cleared.
        EXPECT_EQ(0x7F000001u, rec->sendTbl[0].rtp);
        EXPECT_EQ(0x7F000000u + RTCP_TABLE_NUM - 2, rec->sendTbl[RTCP_TABLE_NUM - 3].rtp);
        EXPECT_EQ(0u, rec->sendTbl[RTCP_TABLE_NUM - 2].rtp);
        // The made-up handles name no live instance, so the table is emptied before the RTCP
        // instance is destroyed and could follow them.
        rec->sendNum = 0;
        memset(rec->sendTbl, 0, sizeof(rec->sendTbl));
        EXPECT_EQ(0u, RtpDestoryInstance(&last));
        EXPECT_EQ(0u, RtpDestoryInstance(&extra));
    });
}

TEST(RtcpTables, RefusedHandles)
{
    WithStack([] {
        End e(0x1111, 0x2222, false);
        // One case below flips bit 16 of this value, so the handle differs from the live one in
        // that single bit.
        u32 stale = e.rtcp;
        u32 copy = RtpCopyInstance(e.rtcp);
        // Destroying the copy gives up that reference alone: e.rtcp must still work in the checks
        // below and be destroyed by End with result 0.
        EXPECT_EQ(0u, RtpDestoryInstance(&copy));
        const struct {
            const char *what;
            u32 handle;
        } cases[] = {
            { "zero", 0 },
            { "an RTP handle", e.send },
            { "stale tag", stale ^ 0x10000u },
        };
        for (const auto &c : cases) {
            // This call has no error code. A refused handle reads as the default round-trip time,
            // so that a caller can go on with a usable value.
            EXPECT_EQ(RTCP_RTT_DEFAULT, RtcpTtl(c.handle)) << c.what;
            EXPECT_EQ(1u, RtcpAttachRtpChannel(c.handle, e.send)) << c.what;
            EXPECT_EQ(1u, RtcpDettachRtpChannel(c.handle, e.send)) << c.what;
            EXPECT_EQ(1u, RtcpSendPSFB(c.handle, e.recv, RTCP_PSFB_PLI)) << c.what;
            EXPECT_EQ(1u, RtcpNetworkFeedback(c.handle)) << c.what;
            RTP_BUFFER *buf = nullptr;
            EXPECT_EQ(1u, RtcpSendData(c.handle, &buf)) << c.what;
            EXPECT_EQ(1u, RtcpSetFirNotify(c.handle, OnFir)) << c.what;
        }
        EXPECT_EQ(RTCP_RTT_DEFAULT, RtcpTtl(e.rtcp));
        // Without a transport nothing is queued.
        EXPECT_EQ(1u, RtcpSendPSFB(e.rtcp, e.recv, RTCP_PSFB_PLI));
        EXPECT_EQ(1u, RtcpNetworkFeedback(e.rtcp));
        EXPECT_EQ(0u, e.rec()->sendQueue.count);
        char text[2048] = "";
        EXPECT_GT(RtcpInsPrint(&g_astRtpCtx[RTP_HANDLE_SLOT(e.rtcp)], text, sizeof text), 0u);
        // sendPkgCnt is still 0 although RtcpSendData() was called three times above: those calls
        // had refused handles and never reached this instance. The line breaks around the table
        // counts below keep 1 from matching 10 or 12.
        EXPECT_NE(nullptr, strstr(text, "RTT=60 Cache=0 EncryptError=0 sendPkgCnt=0\r\n")) << text;
        EXPECT_NE(nullptr, strstr(text, "\r\nsendtbl=1\r\n")) << text;
        EXPECT_NE(nullptr, strstr(text, "\r\nrecvtbl=1\r\n")) << text;
    });
}

TEST(RtcpTables, TransportConfiguration)
{
    WithStack([] {
        End e(0x1111, 0x2222);
        u32 first = e.transport;
        EXPECT_EQ(1u, IsTransportExist(first, e.rtcp));
        EXPECT_EQ(0u, RtcpConfigTransport(e.rtcp, first));   // the same again
        EXPECT_EQ(1u, IsTransportExist(first, e.rtcp));

        // A new transport takes over from the first.
        u16 port = 0;
        u32 second = TestTransportCreate(&e.lock.mutex, &port);
        ASSERT_NE(0u, second);
        // The second transport sends to the first one's port, a local port that is open for as
        // long as e lives.
        TestTransportSetRemote(second, e.port);
        EXPECT_EQ(0u, RtcpConfigTransport(e.rtcp, second));
        // The instance is registered with one transport at a time: the old one must have forgotten
        // it, or both would go on serving it.
        EXPECT_EQ(0u, IsTransportExist(first, e.rtcp));
        EXPECT_EQ(1u, IsTransportExist(second, e.rtcp));
        EXPECT_EQ(second, e.rec()->transport);
        EXPECT_EQ(0u, RtcpNetworkFeedback(e.rtcp));
        EXPECT_EQ(1u, TestTransportPump(second));

        // A transport that does not know the instance takes no reports.
        ASSERT_EQ(0u, TransportDettach(second, e.rtcp));
        // The instance still holds the transport's handle, but the transport no longer lists it.
        // Without this refusal compounds would pile up in a queue that is never pulled.
        EXPECT_EQ(1u, RtcpNetworkFeedback(e.rtcp));
        EXPECT_EQ(0u, e.rec()->sendQueue.count);

        // A refused transport leaves none behind, so the next one attaches.
        EXPECT_EQ(1u, RtcpConfigTransport(e.rtcp, e.send));
        EXPECT_EQ(0u, e.rec()->transport);
        EXPECT_EQ(1u, RtcpConfigTransportMultiplex(e.rtcp, 1, 5, 2));
        EXPECT_EQ(1u, RtcpSendPSFB(e.rtcp, e.recv, RTCP_PSFB_PLI));
        EXPECT_EQ(0u, RtcpConfigTransport(e.rtcp, second));
        EXPECT_EQ(1u, IsTransportExist(second, e.rtcp));

        // Destroying the instance releases what is queued and detaches it.
        ASSERT_EQ(0u, RtcpSendPSFB(e.rtcp, e.recv, RTCP_PSFB_PLI));
        // The destroy call gets the member's address, so the value is kept in a local to ask the
        // transport about it afterwards.
        u32 rtcp = e.rtcp;
        ASSERT_EQ(0u, RtpDestoryInstance(&e.rtcp));
        EXPECT_EQ(0u, IsTransportExist(second, rtcp));
        EXPECT_EQ(0u, RtpDestoryInstance(&second));
    });
}

// Each request queues one compound: an SR first, then its own packet.
TEST(RtcpSend, CompoundOfEachRequest)
{
    WithStack([] {
        End e(0xAAAA0001, 0xBBBB0002);
        // 40 flows are more than the 32 that go into one packet, so the case below shows where the
        // list is cut.
        std::vector<StreamFlowItem> flows(40);
        for (u32 i = 0; i < flows.size(); i++) {
            flows[i].ssrc = 0x100 + i;
            flows[i].rate = 500 + i;
        }
        // A complete APP packet with its own header; its length field 3 stands for 16 bytes. It
        // must appear in the compound byte for byte.
        const u8 app[16] = { 0x80, RTCP_PT_APP, 0, 3, 0, 0, 0, 1, 'Z', 'V', 'V', 'E', 1, 2, 3, 4 };
        // Each case holds a call and the compound it must leave. The size includes the 28 bytes of
        // the leading SR, so 28 alone means that the request added no packet although the call
        // returned 0.
        const struct {
            const char *what;
            std::function<u32()> call;
            u32 size;              // bytes of the compound
            u32 pt, fmt;           // the packet behind the SR (pt 0: none)
            std::function<void(const Bytes &)> check;
        } cases[] = {
            { "PLI", [&] { return RtcpSendPSFB(e.rtcp, e.recv, RTCP_PSFB_PLI); }, 40, RTCP_PT_PSFB, 1,
              [&](const Bytes &b) {
                  // Behind the SR come the header at 28, the sender SSRC at 32, which is 0 in a
                  // PLI, and the media SSRC at 36.
                  EXPECT_EQ(0u, Get32(&b[32]));
                  EXPECT_EQ(0xBBBB0002u, Get32(&b[36]));
              } },
            { "FIR", [&] { return RtcpSendPSFB(e.rtcp, e.recv, RTCP_PSFB_FIR); }, 48, RTCP_PT_PSFB, 4,
              [&](const Bytes &b) {
                  // A FIR differs from a PLI: the media field stays 0 and the stream is named in
                  // an entry of its own from byte 40, followed by the sequence number at 44.
                  EXPECT_EQ(0u, Get32(&b[32]));
                  EXPECT_EQ(0u, Get32(&b[36]));
                  EXPECT_EQ(0xBBBB0002u, Get32(&b[40]));
                  EXPECT_EQ(0u, b[44]);   // the first FIR's sequence number
              } },
            { "PSFB type 2", [&] { return RtcpSendPSFB(e.rtcp, e.recv, 2); }, 28, 0, 0, nullptr },
            { "TMMBR", [&] { return RtcpSendRtpFB(e.rtcp, e.recv, RTCP_FMT_TMMBR, 3000); }, 48, RTCP_PT_RTPFB, 3,
              [&](const Bytes &b) {
                  EXPECT_EQ(0xAAAA0001u, Get32(&b[32]));   // the SR's SSRC
                  EXPECT_EQ(0u, Get32(&b[36]));
                  EXPECT_EQ(0xBBBB0002u, Get32(&b[40]));
                  // The rate goes into the mantissa as it is, with the exponent fixed at 10. The
                  // next case shows the limit: 65536 + 7 is cut to 16 bits and sent as 7.
                  EXPECT_EQ(TmmbValue(10, 3000), Get32(&b[44]));
              } },
            { "TMMBN rate wraps", [&] { return RtcpSendRtpFB(e.rtcp, e.recv, RTCP_FMT_TMMBN, 65536 + 7); }, 48,
              RTCP_PT_RTPFB, 4, [&](const Bytes &b) { EXPECT_EQ(TmmbValue(10, 7), Get32(&b[44])); } },
            { "RTPFB fmt 5", [&] { return RtcpSendRtpFB(e.rtcp, e.recv, 5, 3000); }, 28, 0, 0, nullptr },
            { "flows", [&] { return RtcpSendCompFeekBack(e.rtcp, RTCP_FMT_TMMBR, flows.data(), 40); },
              28 + 12 + 32 * 8, RTCP_PT_RTPFB, 3,
              [&](const Bytes &b) {
                  EXPECT_EQ(0u, Get32(&b[32]));
                  EXPECT_EQ(0x100u, Get32(&b[40]));
                  EXPECT_EQ(TmmbValue(10, 500), Get32(&b[44]));
                  // The last flow kept is the 32nd, SSRC 0x11F at byte 288; the remaining 8 are
                  // not in this packet, and the case expects no second one.
                  EXPECT_EQ(0x100u + 31, Get32(&b[40 + 31 * 8]));
              } },
            { "flows fmt 1", [&] { return RtcpSendCompFeekBack(e.rtcp, 1, flows.data(), 4); }, 28, 0, 0, nullptr },
            { "application", [&] { return RtcpSendApplicationSpecPkt(e.rtcp, e.recv, app, sizeof app); }, 44,
              RTCP_PT_APP, 0, [&](const Bytes &b) { EXPECT_EQ(0, memcmp(&b[28], app, sizeof app)); } },
            { "application too long", [&] {
                  static u8 big[4000];
                  return RtcpSendApplicationSpecPkt(e.rtcp, e.recv, big, sizeof big);
              }, 28, 0, 0, nullptr },
        };
        for (const auto &c : cases) {
            ASSERT_EQ(0u, c.call()) << c.what;
            std::vector<Bytes> got = Pull(e.rtcp);
            ASSERT_EQ(1u, got.size()) << c.what;
            const Bytes &b = got[0];
            // The size is asserted before any byte is read, because the checks below index the
            // compound directly. An SR is at least 28 bytes, so its fields exist once the size
            // fits.
            ASSERT_EQ(c.size, b.size()) << c.what;
            EXPECT_EQ(0x80, b[0]) << c.what;              // no report blocks
            EXPECT_EQ(RTCP_PT_SR, b[1]) << c.what;
            EXPECT_EQ(6u, (b[2] << 8 | b[3])) << c.what;
            EXPECT_EQ(0xAAAA0001u, Get32(&b[4])) << c.what;
            EXPECT_NE(0u, Get32(&b[8])) << c.what;        // NTP seconds
            if (c.pt != 0) {
                EXPECT_EQ(0x80u | c.fmt, b[28]) << c.what;
                EXPECT_EQ(c.pt, b[29]) << c.what;
                // Length in words minus one, for the packet alone: the PLI's 12 bytes give 2, the
                // FIR's 20 bytes give 4.
                EXPECT_EQ((c.size - 28) / 4 - 1, static_cast<u32>(b[30] << 8 | b[31])) << c.what;
            }
            if (c.check) {
                c.check(b);
            }
        }
        // PLI and FIR were requests for the receive stream; so was the
        // application packet.
        EXPECT_EQ(2u, e.rec()->recvTbl[0].reqIframeCnt);
        // Both application calls count, also the one whose 4000 bytes were left out of the
        // compound. The unknown PSFB type 2 did not add to the count above.
        EXPECT_EQ(2u, e.rec()->recvTbl[0].reqZoveveCnt);
    });
}

TEST(RtcpSend, FirSequenceWrapsAndReportSenderRotates)
{
    WithStack([] {
        End e(0xAAAA0001, 0xBBBB0002);
        // 257 rounds so that the one-byte sequence number passes its end: round 255 sends 255 and
        // round 256 sends 0 again. A receiver uses a change of this number to tell a new request
        // from a repeat.
        for (u32 i = 0; i < 257; i++) {
            ASSERT_EQ(0u, RtcpSendPSFB(e.rtcp, e.recv, RTCP_PSFB_FIR));
            std::vector<Bytes> got = Pull(e.rtcp);
            ASSERT_EQ(1u, got.size());
            EXPECT_EQ(i % 256, got[0][44]) << i;
        }
        // With two send instances the SRs name them in turn.
        u32 second = NewRtp(&e.lock.mutex, RTP_DIR_SEND, 0xAAAA0003);
        ASSERT_EQ(0u, RtcpAttachRtpChannel(e.rtcp, second));
        // The calls above left the rotation at some position; starting it at 0 makes the expected
        // order begin with the first entry.
        e.rec()->reportIdx = 0;
        std::vector<u32> ssrcs;
        for (u32 i = 0; i < 4; i++) {
            // Type 2 adds no packet of its own, so it serves as a way to get the bare report.
            ASSERT_EQ(0u, RtcpSendPSFB(e.rtcp, e.recv, 2));
            ssrcs.push_back(Get32(&Pull(e.rtcp).at(0)[4]));
        }
        EXPECT_EQ((std::vector<u32>{ 0xAAAA0001, 0xAAAA0003, 0xAAAA0001, 0xAAAA0003 }), ssrcs);
        EXPECT_EQ(0u, RtpDestoryInstance(&second));
    });
}

// An end that sends no stream reports in an RR, under an SSRC of its own:
// never 0, not that of the source it hears, the same in every packet; alone,
// with the block on its source in network feedback, and ahead of its NACKs.
TEST(RtcpSend, AnEndWithoutSendStreamReportsInAnRrOfItsOwnSsrc)
{
    WithStack([] {
        End e(0xAAAA0001, 0xBBBB0002);
        // The send table is now empty, which is what turns the leading SR into an RR. The RTP
        // instance itself lives on and is destroyed by End.
        ASSERT_EQ(0u, RtcpDettachRtpChannel(e.rtcp, e.send));
        Rec(e.recv)->highestIdx = 0x10005;
        // Collects the reporter's SSRC from every packet of the test; a set that ends with one
        // member shows they were all the same.
        std::set<u32> reporters;

        ASSERT_EQ(0u, RtcpSendPSFB(e.rtcp, e.recv, 2));
        Bytes alone = Pull(e.rtcp).at(0);
        ASSERT_EQ(8u, alone.size());
        EXPECT_EQ(0x80, alone[0]);
        EXPECT_EQ(RTCP_PT_RR, alone[1]);
        reporters.insert(Get32(&alone[4]));

        ASSERT_EQ(0u, RtcpNetworkFeedback(e.rtcp));
        Bytes fb = Pull(e.rtcp).at(0);
        ASSERT_EQ(32u, fb.size());   // RR with the receive stream's block
        EXPECT_EQ(0x81, fb[0]);
        EXPECT_EQ(RTCP_PT_RR, fb[1]);
        EXPECT_EQ(0xBBBB0002u, Get32(&fb[8]));
        EXPECT_EQ(0x10005u, Get32(&fb[16]));
        reporters.insert(Get32(&fb[4]));

        // The layout of a request list: the number of items, then a sequence number and a mask for
        // each, all 32-bit words. This one asks for packet 100 alone.
        const u32 words[] = { 1, 100, 0 };
        ASSERT_EQ(0u, RtcpNackReqRecovery(e.rtcp, e.recv, reinterpret_cast<const RtcpReqList *>(words)));
        Bytes nack = Pull(e.rtcp).at(0);
        ASSERT_EQ(8u + 12u + 4u, nack.size());
        EXPECT_EQ(RTCP_PT_RR, nack[1]);
        EXPECT_EQ(RTCP_PT_RTPFB, nack[9]);
        EXPECT_EQ(0xBBBB0002u, Get32(&nack[16]));
        reporters.insert(Get32(&nack[4]));
        // The NACK's sender SSRC must be the same as that of the RR in front of it, so both go
        // into the set.
        reporters.insert(Get32(&nack[12]));

        // Asserted, because the next two lines read the first member.
        ASSERT_EQ(1u, reporters.size()) << "one SSRC for all the end's packets";
        EXPECT_NE(0u, *reporters.begin());
        EXPECT_NE(0xBBBB0002u, *reporters.begin());
    });
}

TEST(RtcpSend, NackRequestsSplitIntoPacketsOf32)
{
    WithStack([] {
        End e(0xAAAA0001, 0xBBBB0002);
        // One word for the count and two for each of the 70 items.
        std::vector<u32> words(1 + 2 * 70);
        words[0] = 70;
        for (u32 i = 0; i < 70; i++) {
            words[1 + 2 * i] = 0x10000u + 100 + 3 * i;   // low 16 bits used
            // A different mask for each item, so an item that was swapped, repeated or skipped at
            // a packet border would show.
            words[2 + 2 * i] = i;
        }
        const auto *req = reinterpret_cast<const RtcpReqList *>(words.data());
        ASSERT_EQ(0u, RtcpNackReqRecovery(e.rtcp, e.recv, req));
        std::vector<Bytes> got = Pull(e.rtcp);
        // 70 items make packets of 32, 32 and 6. Each is a compound of its own in the queue, in
        // the order of the list.
        ASSERT_EQ(3u, got.size());
        const u32 items[] = { 32, 32, 6 };
        u32 next = 0;
        for (u32 k = 0; k < 3; k++) {
            const Bytes &b = got[k];
            ASSERT_EQ(8 + 12 + 4 * items[k], b.size()) << k;
            EXPECT_EQ(0x80, b[0]);
            // A NACK goes behind an empty RR of 8 bytes even at an end that does send a stream,
            // under that stream's SSRC; the other requests put an SR in front.
            EXPECT_EQ(RTCP_PT_RR, b[1]);
            EXPECT_EQ(0xAAAA0001u, Get32(&b[4]));
            EXPECT_EQ(0x81, b[8]);
            EXPECT_EQ(RTCP_PT_RTPFB, b[9]);
            EXPECT_EQ(0xAAAA0001u, Get32(&b[12]));
            EXPECT_EQ(0xBBBB0002u, Get32(&b[16]));
            for (u32 i = 0; i < items[k]; i++, next++) {
                // next runs on across the packets. Item 32, the first of the second packet, must
                // carry 100 + 96 = 196 as its sequence number and 32 as its mask; bit 16 of the
                // input word is gone.
                EXPECT_EQ(((100 + 3 * next) << 16) | next, Get32(&b[20 + 4 * i])) << next;
            }
        }
        EXPECT_EQ(1u, RtcpNackReqRecovery(e.rtcp, e.recv, nullptr));
        EXPECT_EQ(1u, RtcpNackReqRecovery(e.rtcp, 0, req));
    });
}

TEST(RtcpSend, NetworkFeedbackAndTheSendCallback)
{
    WithStack([] {
        End e(0xAAAA0001, 0xBBBB0002);
        Rec(e.recv)->highestIdx = 0x10005;
        Rec(e.recv)->curLongestLossRun = 4;
        ASSERT_EQ(0u, RtcpNetworkFeedback(e.rtcp));
        Bytes b = Pull(e.rtcp).at(0);
        ASSERT_EQ(52u, b.size());   // SR with the receive stream's block
        EXPECT_EQ(0x81, b[0]);
        EXPECT_EQ(0xBBBB0002u, Get32(&b[28]));
        // The highest sequence index is the third word of the block: 28 + 8.
        EXPECT_EQ(0x10005u, Get32(&b[36]));

        // In anti-loss mode the CTLN packet follows, with the loss run.
        RtcpSetAntiLoss(e.rtcp, 1);
        ASSERT_EQ(0u, RtcpNetworkFeedback(e.rtcp));
        b = Pull(e.rtcp).at(0);
        // 20 more bytes: 12 for the APP header, SSRC and name, and 8 for the single item. Its type
        // is at 52 + 1, its SSRC at 56, the name at 60 and the item at 64.
        ASSERT_EQ(52u + 20, b.size());
        EXPECT_EQ(RTCP_PT_APP, b[53]);
        EXPECT_EQ(0xAAAA0001u, Get32(&b[56]));
        EXPECT_EQ(0, memcmp(&b[60], "CTLN", 4));
        EXPECT_EQ(0xBBBB0002u, Get32(&b[64]));
        EXPECT_EQ(4, b[68]);
        // Counts the feedback that carried a CTLN item; the one sent before the mode was on did
        // not count.
        EXPECT_EQ(1u, e.rec()->recvTbl[0].reqCtlnCnt);

        // A stored SR of an unknown sender adds the round-trip block.
        ASSERT_EQ(0u, Deliver(e, Sr(0xCCCC0005)));
        // Moving the stored arrival time back stands in for waiting, so DLSR has a known lower
        // bound without a sleep.
        e.rec()->storedSrMs -= 500;   // arrived half a second ago
        RtcpSetAntiLoss(e.rtcp, 0);
        ASSERT_EQ(0u, RtcpNetworkFeedback(e.rtcp));
        b = Pull(e.rtcp).at(0);
        // 28 + 2 x 24. The round-trip block comes first, ahead of the one for the receive stream
        // at byte 52.
        ASSERT_EQ(76u, b.size());
        EXPECT_EQ(0x82, b[0]);
        EXPECT_EQ(0xCCCC0005u, Get32(&b[28]));
        EXPECT_EQ((0xE0000001u << 16) | 0x8000u, Get32(&b[44]));   // LSR
        u32 dlsr = Get32(&b[48]);
        // 500 ms are 32768 units of 1/65536 second. It is a lower bound, since real time also
        // passes between the delivery and the report.
        EXPECT_GE(dlsr, (500u << 16) / 1000);
        EXPECT_EQ(0xBBBB0002u, Get32(&b[52]));
        // Other compounds carry no blocks.
        ASSERT_EQ(0u, RtcpSendPSFB(e.rtcp, e.recv, 2));
        EXPECT_EQ(28u, Pull(e.rtcp).at(0).size());

        // The send callback counts every call, also with nothing queued,
        // and tells the stream layer of each packet taken.
        Notified n;
        g_notified = &n;
        SetCallbacks(e);
        // The counter already holds the pulls made above, so the checks below are made relative to
        // it.
        u32 calls = e.rec()->sendPkgCnt;
        RTP_BUFFER *buf = nullptr;
        EXPECT_EQ(1u, RtcpSendData(e.rtcp, &buf));
        EXPECT_EQ(calls + 1, e.rec()->sendPkgCnt);
        ASSERT_EQ(0u, RtcpSendPSFB(e.rtcp, e.recv, 2));
        ASSERT_EQ(0u, RtcpSendPSFB(e.rtcp, e.recv, 1));
        EXPECT_EQ(2u, e.rec()->sendQueue.count);
        std::vector<Bytes> got = Pull(e.rtcp);
        EXPECT_EQ(28u, got.at(0).size());   // oldest first
        EXPECT_EQ(40u, got.at(1).size());
        // Both events show type 200, also for the compound with the PLI, because the buffer starts
        // at its SR.
        EXPECT_EQ((std::vector<std::string>{ "stream 1 pt 200 read pt 200", "stream 1 pt 200 read pt 200" }), n.events);
        // One call on the empty queue, two that returned a compound and the one that ended Pull().
        EXPECT_EQ(calls + 4, e.rec()->sendPkgCnt);
        g_notified = nullptr;
        u32 count = 0;
        EXPECT_EQ(0u, RtcpGetNetWorkInfo(e.rtcp, &count));
        // One datagram was received in this test, the SR handed in by Deliver().
        EXPECT_EQ(1u, count);

        // Queued buffers are released with the instance.
        ASSERT_EQ(0u, RtcpSendPSFB(e.rtcp, e.recv, 1));
        ASSERT_EQ(0u, RtcpSendPSFB(e.rtcp, e.recv, 1));
    });
}

// Two ends over loopback UDP: what one sends, the other hands on.
TEST(RtcpLoopback, FeedbackReachesThePeer)
{
    WithStack([] {
        // The SSRCs are crossed: what a sends, b receives, and the reverse. A request that a makes
        // about its receive stream therefore resolves to b's send instance, and the expected texts
        // use b's handles.
        End a(0xA0000001, 0xB0000001);
        End b(0xB0000001, 0xA0000001);
        Connect(a, b);
        Notified n;
        g_notified = &n;
        // Only b gets handlers, so every event in n comes from what a sent.
        SetCallbacks(b);
        g_calls.clear();

        const struct {
            const char *what;
            std::function<u32()> send;
            std::vector<std::string> calls;
            std::vector<std::string> events;
        } cases[] = {
            { "report", [&] { return RtcpNetworkFeedback(a.rtcp); },
              { "SR " + Hex(b.recv) + " from 0xa0000001", "block " + Hex(b.send) + " ssrc 0xb0000001 lost 0" },
              { "lost " + S(b.send) + " 0" } },
            { "TMMBR 3000 kbit/s", [&] { return RtcpSendRtpFB(a.rtcp, a.recv, RTCP_FMT_TMMBR, 3000); },
              { "SR " + Hex(b.recv) +
                " from 0xa0000001" },
              { "tmmbr " + S(b.send) + ":3000" } },
            { "TMMBN", [&] { return RtcpSendRtpFB(a.rtcp, a.send, RTCP_FMT_TMMBN, 800); },
              { "SR " + Hex(b.recv) +
                " from 0xa0000001" },
              { "tmmbn " + S(b.recv) + ":800" } },
            { "NACK", [&] {
                  // Two items: 100 with mask 5 and 140 with an empty mask. The array ends with the
                  // lambda, before the pump runs, so the compound must have been built within the
                  // call. It starts with an RR without blocks, hence no SR among the expected
                  // calls.
                  u32 words[] = { 2, 100, 0x5, 140, 0 };
                  return RtcpNackReqRecovery(a.rtcp, a.recv, reinterpret_cast<const RtcpReqList *>(words));
              },
              { "nack " + S(b.send) + " " + S(b.rtcp) + " fmt 1 100/5 140/0" }, {} },
            { "PLI", [&] { return RtcpSendPSFB(a.rtcp, a.recv, RTCP_PSFB_PLI); },
              { "SR " + Hex(b.recv) +
                " from 0xa0000001" },
              { "fir " + S(b.send) + " owner" } },
        };
        for (const auto &c : cases) {
            g_calls.clear();
            n.events.clear();
            ASSERT_EQ(0u, c.send()) << c.what;
            // Requests are only queued; the pump is what sends them, and one datagram per case is
            // expected. The receive then waits for it, with a time limit, so a lost packet fails
            // the test and does not hang it.
            ASSERT_EQ(1u, TestTransportPump(a.transport)) << c.what;
            ASSERT_EQ(0, TestTransportReceive(b.transport, 5000)) << c.what;
            EXPECT_EQ(c.calls, g_calls) << c.what;
            EXPECT_EQ(c.events, n.events) << c.what;
        }
        EXPECT_EQ(1u, b.rec()->sendTbl[0].recvIframeCnt);
        u32 count = 0;
        EXPECT_EQ(0u, RtcpGetNetWorkInfo(b.rtcp, &count));
        // One datagram for each of the five cases.
        EXPECT_EQ(5u, count);
        g_notified = nullptr;
    });
}

TEST(RtcpLoopback, ArqProbeAndRequests)
{
    WithStack([] {
        End a(0xA0000001, 0xB0000001);
        End b(0xB0000001, 0xA0000001);
        Connect(a, b);
        g_calls.clear();
        // A value no measurement gives, so the check below can tell that the echo has set it.
        a.rec()->RTT = 0xFFFF;   // no probe answered yet
        ASSERT_EQ(0u, RtcpArqReqTTL(a.rtcp));
        ASSERT_EQ(0, TestTransportReceive(b.transport, 5000));   // answered at once
        // b answers within its own receive, without a pump; the answer is then read at a in the
        // next step, which is where the time is taken.
        EXPECT_EQ(1u, TestTransportRawSent(b.transport));
        ASSERT_EQ(0, TestTransportReceive(a.transport, 5000));
        EXPECT_LE(a.rec()->RTT, RTCP_RTT_LIMIT);
        EXPECT_EQ(RTCP_RTT_DEFAULT, b.rec()->RTT);   // a probe is no echo

        // The masks going in start at the packet after the sequence number. On the way out they
        // are shifted up by one and bit 0 stands for the packet itself: 0x1 becomes 0x3, and
        // 0x8000 becomes 0x10001, which needs more than 16 bits.
        u32 words[] = { 2, 7, 0x1, 65535, 0x8000 };
        ASSERT_EQ(0u, RtcpArqReqRecovery(a.rtcp, reinterpret_cast<const RtcpReqList *>(words)));
        // Each item travels in a datagram of its own, so two receives are needed.
        ASSERT_EQ(0, TestTransportReceive(b.transport, 5000));
        ASSERT_EQ(0, TestTransportReceive(b.transport, 5000));
        EXPECT_EQ((std::vector<std::string>{ "arq " + S(b.send) + " " + S(b.rtcp) + " seq 7 mask 0x3",
                                             "arq " + S(b.send) + " " + S(b.rtcp) + " seq 65535 mask 0x10001" }),
                  g_calls);
        EXPECT_EQ(0u, a.rec()->sendQueue.count);   // sent at once, never queued
    });
}

// Crafted compounds through the receive callback.
TEST(RtcpReceive, CompoundWalk)
{
    WithStack([] {
        End e(0xA0000001, 0xB0000001);
        Notified n;
        g_notified = &n;
        SetCallbacks(e);
        RtpReportBlock toSend{};
        toSend.ssrc = 0xA0000001;
        toSend.lost = (128u << 24) | 9;
        RtpReportBlock toNobody{};
        // No send instance has this SSRC, so its block must pass without a call and without
        // counting as bad.
        toNobody.ssrc = 0x99;
        const std::string recv = Hex(e.recv);
        const std::string send = Hex(e.send);
        Bytes sr = Sr(0xB0000001, { toSend, toNobody });
        Bytes badVersion = Rr(0x5, { toSend });
        // Version 1 with a count of 1. Everything behind a packet with a wrong version is dropped,
        // so the PLI in that case must not give an event.
        badVersion[0] = static_cast<u8>(0x40 | 1);
        Bytes longer = Rr(0x5, { toSend });
        // 40 claims 164 bytes where 32 are left. The packet in front of it has been handled by
        // then and keeps its effect.
        Put16(&longer[2], 40);   // past the datagram
        Bytes overCount = Rr(0x5, { toSend });
        // Three blocks would need 80 bytes and the packet has 32. None of them is reported, not
        // even the one that is there.
        overCount[0] = 0x80 | 3;  // three blocks claimed, one there
        const struct {
            const char *what;
            Bytes bytes;
            // 0 in all these cases: a malformed packet shows in the bad counter, not in the
            // result.
            u32 result;
            std::vector<std::string> calls;
            std::vector<std::string> events;
            u32 bad;
        } cases[] = {
            { "SR + RR + NACK", Cat({ sr, Rr(0x5, { toSend }), Fb(RTCP_PT_RTPFB, 1, 0xA0000001, { (9u << 16) | 3 }) }),
              0,
              { "SR " + recv + " from 0xb0000001", "block " + send + " ssrc 0xa0000001 lost 0x80000009",
                "block " + send + " ssrc 0xa0000001 lost 0x80000009", "nack " + S(e.send) + " " + S(e.rtcp) +
                " fmt 1 9/3" },
              { "lost " + S(e.send) + " 500", "lost " + S(e.send) + " 500" }, 0 },
            { "second packet version 1", Cat({ sr, badVersion, Fb(RTCP_PT_PSFB, 1, 0xA0000001, {}) }), 0,
              { "SR " + recv + " from 0xb0000001", "block " + send + " ssrc 0xa0000001 lost 0x80000009" },
              { "lost " + S(e.send) + " 500" }, 1 },
            { "length past the datagram", Cat({ Fb(RTCP_PT_PSFB, 1, 0xA0000001, {}), longer }), 0, {},
              { "fir " + S(e.send) + " owner" }, 1 },
            { "more blocks than bytes", overCount, 0, {}, {}, 1 },
            { "four stray bytes", Cat({ Fb(RTCP_PT_PSFB, 1, 0xA0000001, {}), Bytes{ 0x80, 0xC9, 0, 0 } }), 0, {},
              { "fir " + S(e.send) + " owner" }, 1 },
            { "APP hands the buffer on, SR behind left", Cat({ App("ZVVE", {}), sr }), 0, {},
              { "stream 2 pt 204 read pt 204" }, 0 },
            { "APP behind RR and SDES: handed on where it lies", Cat({ Rr(0x5, {}), Header(0, RTCP_PT_SDES, 8),
                                                                          App("ZVVE", {}) }), 0, {},
              { "stream 2 pt 204 read pt 204" }, 0 },
            { "SDES and BYE pass", Cat({ Header(0, RTCP_PT_SDES, 8), Header(0, RTCP_PT_BYE, 8) }), 0, {}, {}, 0 },
            { "TMMBR 3000 x 2^10 and 1000 x 2^3",
              Fb(RTCP_PT_RTPFB, 3, 0,
                 { 0xA0000001, TmmbValue(10, 3000), 0, TmmbValue(1, 1), 0x77, TmmbValue(3, 1000) }),
              0, {}, { "tmmbr " + S(e.send) + ":3000 0:8" }, 0 },
            { "TMMBN of the receive stream", Fb(RTCP_PT_RTPFB, 4, 0, { 0xB0000001, TmmbValue(0, 64000) }), 0, {},
              { "tmmbn " + S(e.recv) + ":64" }, 0 },
            { "TMMBR with no item", Fb(RTCP_PT_RTPFB, 3, 0, {}), 0, {}, { "tmmbr" }, 0 },
            { "NACK of an unknown SSRC: the first send instance",
              Fb(RTCP_PT_RTPFB, 1, 0x1234, { (5u << 16) | 0 }), 0,
              { "nack " + S(e.send) + " " + S(e.rtcp) + " fmt 1 5/0" }, {}, 0 },
            { "RTPFB fmt 2", Fb(RTCP_PT_RTPFB, 2, 0xA0000001, { 1 }), 0, {}, {}, 0 },
            { "FIR of an unknown SSRC: the first send instance",
              Fb(RTCP_PT_PSFB, 4, 0, { 0x1234, 0x05000000 }), 0, {}, { "fir " + S(e.send) + " owner" }, 0 },
            { "PSFB fmt 2", Fb(RTCP_PT_PSFB, 2, 0xA0000001, {}), 0, {}, {}, 0 },
            { "CTLN", App("CTLN", { { 0xA0000001, 6 }, { 0x77, 2 } }), 0, { "ctln " + send + " 6" },
              { "stream 2 pt 204 read pt 204" }, 0 },
        };
        for (const auto &c : cases) {
            g_calls.clear();
            n.events.clear();
            // The counters of the instance add up over the cases, so each case compares the
            // increase.
            u32 bad = e.rec()->badPkgCnt;
            EXPECT_EQ(c.result, Deliver(e, c.bytes)) << c.what;
            EXPECT_EQ(c.calls, g_calls) << c.what;
            EXPECT_EQ(c.events, n.events) << c.what;
            EXPECT_EQ(c.bad, e.rec()->badPkgCnt - bad) << c.what;
        }
        // Two PLIs, from the cases with the bad length and the stray bytes, and one FIR. The PLI
        // behind the version 1 packet was never reached.
        EXPECT_EQ(3u, e.rec()->sendTbl[0].recvIframeCnt);
        // Of the two items in the CTLN case just the one with a known SSRC counts.
        EXPECT_EQ(1u, e.rec()->sendTbl[0].recvCtlnCnt);
        // The two APP packets named ZVVE carry SSRC 0 and are counted on the first send instance.
        EXPECT_EQ(2u, e.rec()->sendTbl[0].recvZoveveCnt);
        g_notified = nullptr;
    });
}

TEST(RtcpReceive, OwnershipAndApplicationPackets)
{
    WithStack([] {
        End e(0xA0000001, 0xB0000001);
        g_calls.clear();
        // A NACK for no send instance of ours, after another RTCP port took
        // the datagram, is not ours.
        EXPECT_EQ(1u, Deliver(e, Fb(RTCP_PT_RTPFB, 1, 0x1234, { 5u << 16 }), 1));
        EXPECT_TRUE(g_calls.empty());
        // The same shared datagram with the SSRC of our send instance is accepted. With shared at
        // 0 an unknown SSRC falls to the first send instance, as the compound walk shows; with
        // shared at 1 it must be refused, or two ports would answer one NACK.
        EXPECT_EQ(0u, Deliver(e, Fb(RTCP_PT_RTPFB, 1, 0xA0000001, { 5u << 16 }), 1));
        EXPECT_EQ(1u, g_calls.size());
        // Asking only whether it is ours counts nothing.
        u32 count = e.rec()->recvPkgCnt;
        EXPECT_EQ(0u, TestTransportInject(e.transport, Sr(1).data(), 28, 0, 1));
        EXPECT_EQ(count, e.rec()->recvPkgCnt);

        g_calls.clear();
        const struct {
            const char *what;
            Bytes bytes;
            std::vector<std::string> calls;
            u32 zoveve;
        } cases[] = {
            // Without the stream notify the walk goes on behind an APP packet.
            { "other name", Cat({ App("ZVVE", {}), Fb(RTCP_PT_RTPFB, 1, 0xA0000001, { 2u << 16 }) }),
              { "nack " + S(e.send) + " " + S(e.rtcp) + " fmt 1 2/0" }, 1 },
            { "CTLN claiming 33 items", App("CTLN", std::vector<std::pair<u32, u8>>(33, { 0xA0000001, 1 })), {}, 0 },
            { "CTLN claiming 0 items", App("CTLN", {}), {}, 0 },
            { "CTLN of 32", App("CTLN", std::vector<std::pair<u32, u8>>(32, { 0xA0000001, 3 })),
              std::vector<std::string>(32, "ctln " + Hex(e.send) + " 3"), 0 },
        };
        for (const auto &c : cases) {
            g_calls.clear();
            u32 z = e.rec()->sendTbl[0].recvZoveveCnt;
            // No handlers are installed in this test, so APP packets do not end the walk. The CTLN
            // cases mark the limits of the item count: 32 are taken, while 33 and 0 give no call
            // at all, and the result is 0 either way.
            EXPECT_EQ(0u, Deliver(e, c.bytes)) << c.what;
            EXPECT_EQ(c.calls, g_calls) << c.what;
            EXPECT_EQ(c.zoveve, e.rec()->sendTbl[0].recvZoveveCnt - z) << c.what;
        }
        // All from the packet with 32 items; the refused packets added nothing.
        EXPECT_EQ(32u, e.rec()->sendTbl[0].recvCtlnCnt);
        // A PLI with no send instance at all changes nothing.
        ASSERT_EQ(0u, RtcpDettachRtpChannel(e.rtcp, e.send));
        // With the send table empty there is no first instance to fall back on; the request is
        // dropped and the result is still 0.
        EXPECT_EQ(0u, Deliver(e, Fb(RTCP_PT_PSFB, 1, 0x1234, {})));
    });
}

TEST(RtcpReceive, RoundTripTimes)
{
    WithStack([] {
        End e(0xA0000001, 0xB0000001);
        // Builds an ARQ datagram whose time stamp lies sentMsAgo in the past, as if the probe had
        // left then. The defaults make a valid echo; each argument spoils one property.
        const auto echo = [](u32 sentMsAgo, u32 len = RTP_ARQ_LEN, u8 type = 0, u32 phase = 1) {
            Bytes b(len, 0);
            b[0] = type;
            memcpy(&b[1], "ARQ", 3);
            // The length field keeps its full value even when len is shorter, so the 83-byte case
            // differs in its real size.
            Put16(&b[4], RTP_ARQ_LEN);
            if (len >= RTP_ARQ_LEN) {
                Put32(&b[24], phase);
                // Receiving compares this stamp with the clock, so the datagram has to be built
                // right before it is injected.
                Put32(&b[28], RtpUtilMsTime() - sentMsAgo);
            }
            return b;
        };
        // Shared by the report cases, each of which sets lsr when it is called. DLSR stays 0, so
        // the whole distance to the LSR counts as round trip. The SSRC belongs to no instance
        // here, and the time is taken all the same.
        RtpReportBlock block{};
        block.ssrc = 0x77;
        const struct {
            const char *what;
            // A function and not ready bytes, so that the time spent on earlier cases does not add
            // to the measured one.
            std::function<Bytes()> bytes;
            bool taken;        // RTT moves to the value
            u32 atLeast;
        } cases[] = {
            { "echo of 40 ms", [&] { return echo(40); }, true, 40 },
            { "echo of 3001 ms", [&] { return echo(3001); }, false, 0 },
            { "83-byte ARQ", [&] { return echo(40, 83); }, false, 0 },
            { "ARQ of type 2", [&] { Bytes b = echo(40); b[0] = 2; return b; }, false, 0 },
            { "echo with phase 2", [&] { return echo(40, RTP_ARQ_LEN, 0, 2); }, false, 0 },
            { "report block of 100 ms", [&] { block.lsr = LsrAgo(100); return Rr(5, { block }); }, true, 99 },
            { "report block with its LSR a second ahead", [&] { block.lsr = LsrAgo(0) + 65536u; return Rr(5, { block }); }, false, 0 },
            { "report block of 3000 ms", [&] { block.lsr = LsrAgo(3000); return Rr(5, { block }); }, false, 0 },
            { "report block without LSR", [&] { block.lsr = 0; return Rr(5, { block }); }, false, 0 },
        };
        for (const auto &c : cases) {
            // Marks the value as untouched: if it is still 0xFFFF afterwards, the datagram was not
            // used for a measurement.
            e.rec()->RTT = 0xFFFF;
            const Bytes bytes = c.bytes();
            EXPECT_EQ(0u, TestTransportInject(e.transport, bytes.data(), static_cast<u32>(bytes.size()))) << c.what;
            if (c.taken) {
                // A lower bound, since time passes between building and receiving. The report case
                // allows 99 because LsrAgo() rounds down.
                EXPECT_GE(e.rec()->RTT, c.atLeast) << c.what;
                EXPECT_LT(e.rec()->RTT, RTCP_RTT_LIMIT) << c.what;
            } else {
                EXPECT_EQ(0xFFFFu, e.rec()->RTT) << c.what;
            }
        }
        EXPECT_EQ(0u, TestTransportRawSent(e.transport));   // none of them was a probe
        EXPECT_EQ(RTCP_RTT_DEFAULT, RtcpTtlForRetrans(0));
    });
}

// tshark, capturing on the loopback device, sees the reports of the report
// cycle, one a second, and finds nothing malformed.
TEST(RtcpPeer, TsharkSeesOneSrPerSecond)
{
    NUVI_ASSERT_PEER("tshark");
    WithStack([] {
        End a(0xA0000001, 0xB0000001);
        End b(0xB0000001, 0xA0000001);
        Connect(a, b);
        nuvi::testing::TempDir tmp;
        const std::string file = tmp.path() + "/rtcp.pcap";
        const std::string log = tmp.path() + "/tshark.log";
        // tshark runs as a child of the test process, so it can be stopped by signal and waited
        // for below.
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const std::string filter = "udp port " + std::to_string(b.port);
            // tshark announces the capture and reports its errors on stderr; the log file is how
            // the parent gets to see them.
            FILE *f = freopen(log.c_str(), "w", stderr);
            (void)f;
            execlp("tshark", "tshark", "-i", "lo", "-q", "-w", file.c_str(), "-f", filter.c_str(),
                   static_cast<char *>(nullptr));
            // Reached only when tshark could not be started. _exit leaves without running the exit
            // handlers the child has inherited from the test.
            _exit(127);
        }
        const auto capturing = [&] {
            FILE *f = fopen(log.c_str(), "r");
            if (f == nullptr) {
                return false;
            }
            char text[4096] = "";
            size_t n = fread(text, 1, sizeof text - 1, f);
            fclose(f);
            text[n] = 0;
            // Error text ends the wait as well, so a refused capture is noticed without using up
            // the 20 seconds. The first letters are left out to match both "Permission" and
            // "permission", "Error" and "error".
            return strstr(text, "Capturing on") != nullptr || strstr(text, "ermission") != nullptr ||
                   strstr(text, "rror") != nullptr;
        };
        // Reports sent before the capture runs would be missing from the file, so nothing is sent
        // until the log has spoken.
        bool started = nuvi::testing::WaitFor(capturing, std::chrono::milliseconds(20000));
        std::string text;
        {
            // The log is read again because the wait also ends on an error or a timeout, and the
            // text goes into the failure message.
            FILE *f = fopen(log.c_str(), "r");
            char buf[4096] = "";
            size_t n = f != nullptr ? fread(buf, 1, sizeof buf - 1, f) : 0;
            if (f != nullptr) {
                fclose(f);
            }
            buf[n] = 0;
            text = buf;
        }
        if (!started || text.find("Capturing on") == std::string::npos) {
            // The child is stopped and reaped here because FAIL leaves the body at once.
            kill(pid, SIGTERM);
            (void)waitpid(pid, nullptr, 0);
            FAIL() << "tshark cannot capture on lo (it needs root or the capture capability): " << text;
        }
        // The report cycle: once a second for 3.5 s.
        const auto begin = std::chrono::steady_clock::now();
        u32 sent = 0;
        // Rounds at 0, 1, 2 and 3 s, so four reports. Sleeping until fixed times and not for a
        // second each keeps the work of a round from shifting the next.
        for (auto next = begin; next < begin + std::chrono::milliseconds(3500); next += std::chrono::seconds(1)) {
            std::this_thread::sleep_until(next);
            ASSERT_EQ(0u, RtcpNetworkFeedback(a.rtcp));
            sent += TestTransportPump(a.transport);
            // Each report is received before the next is sent, which shows that it did cross the
            // loopback device.
            ASSERT_EQ(0, TestTransportReceive(b.transport, 5000));
        }
        std::this_thread::sleep_until(begin + std::chrono::milliseconds(3500));
        EXPECT_EQ(4u, sent);
        // tshark writes what it captured when it is told to stop.
        kill(pid, SIGINT);
        int status = 0;
        // The capture file may be read only after tshark has exited, so this wait has to come
        // before count().
        ASSERT_EQ(pid, waitpid(pid, &status, 0));
        // Reads the capture with a display filter and counts the lines, one per packet. The port
        // is told to be RTCP because tshark cannot know it from the number. The filter stands in
        // single quotes, so it must contain none.
        const auto count = [&](const std::string &shown) {
            std::string cmd = "tshark -r " + file + " -d udp.port==" + std::to_string(b.port) + ",rtcp -Y '" + shown +
                              "' 2>/dev/null | wc -l";
            FILE *p = popen(cmd.c_str(), "r");
            // -1 stands for a count that could not be read. It fails every check below, those that
            // expect 0 as well, so a broken command does not pass for a capture without errors.
            int lines = -1;
            if (p != nullptr) {
                if (fscanf(p, "%d", &lines) != 1) {
                    lines = -1;
                }
                pclose(p);
            }
            return lines;
        };
        int srs = count("rtcp.pt==200");
        // Four were sent; the lower bound leaves room for one the capture did not catch.
        EXPECT_GE(srs, 3);
        EXPECT_LE(srs, 4);
        EXPECT_EQ(0, count("_ws.malformed"));
        EXPECT_EQ(0, count("_ws.expert.severity==error"));
    });
}
