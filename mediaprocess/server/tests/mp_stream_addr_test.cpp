// Session addressing, channel configuration and the socket settings of the
// stream layer, over the real RTP stack: streams bind real transports on
// loopback UDP, plain UDP sockets in the test are the far end and see the
// SNP headers and H.460 keep-alive packets, and send the redirect headers
// the transports must judge.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <errno.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdarg.h>
#include <stdio.h>

#include <chrono>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "mp_stream_addr.h"
#include "mp_stream_fixture.h"
#include "mp_stream_path.h"
#include "rtp_hdr.h"
#include "rtp_buffer.h"
#include "rtp_instance.h"
#include "rtp_loopback_support.h"
#include "rtp_rtcp.h"
#include "rtp_send.h"
#include "rtp_test_pool.h"
#include "rtp_transport.h"

namespace {

using Bytes = std::vector<u8>;
using Peer = rtp_test::UdpPeer;
using mpstream::InitUser;
using mpstream::StreamTest;
using rtp_test::Addr;
using rtp_test::FreePort;
using rtp_test::PortFree;

// Goes to the rtp_test::Pool inside LayerPool, so it sizes the buffer pool just for the cases that
// declare a LayerPool.
const u32 kPoolBuffers = 256;

// Reads the IPv4 member without looking at the family and turns the port to host order, so the
// result compares directly with plain numbers such as 7002. An address with a zero port gives 0.
u16 PortOf(const TransAddr &a)
{
    return ntohs(a.in4.sin_port);
}

// Looks a transport up by handle. The stack takes 32-bit transport handles, hence the cast from
// the 64-bit value kept in the channel. The lock is given back before the return, so the pointer
// is only good while the case keeps the transport alive. Null is passed on to the caller, so test
// the result where the transport may be missing.
TransportInstance *Trans(u64 h)
{
    OsMutex *lock = nullptr;
    TransportInstance *t = TransLock(static_cast<u32>(h), nullptr, &lock);
    // A lock is released only when an instance came back; without one the mutex pointer may still
    // be the initial null.
    if (t != nullptr) {
        (void)OsMutexUnLock(lock);
    }
    return t;
}

// Finds the slot from the handle and compares the whole 64-bit value, so a handle whose slot has
// since been given another one yields null instead of a foreign instance. The cast does not check
// the kind of instance: pass only handles taken from a channel's rtp field.
RtpInstance *Rtp(u64 h)
{
    RtpComCtx *slot = &g_astRtpCtx[RTP_HANDLE_SLOT(h)];
    return slot->handle.load() == h ? static_cast<RtpInstance *>(slot->instance) : nullptr;
}

// Uses the same context table as Rtp(), with a cast to the RTCP type, so only a channel's rtcp
// handle may be given here. A stale handle yields null.
RtcpInstance *Rtcp(u64 h)
{
    RtpComCtx *slot = &g_astRtpCtx[RTP_HANDLE_SLOT(h)];
    return slot->handle.load() == h ? static_cast<RtcpInstance *>(slot->instance) : nullptr;
}

// True while the slot still carries exactly this handle. Zero is ruled out first, since it would
// match a slot whose stored handle is 0. A reused slot can carry an equal handle again, so ask
// right after the release and before anything new is created.
bool Alive(u64 h)
{
    return h != 0 && g_astRtpCtx[RTP_HANDLE_SLOT(h)].handle.load() == h;
}

// Looks the record up afresh at each call, and most cases dereference the result at once, so the
// stream must have been added and not yet deleted.
StrmChannel *Chan(u32 strmNo)
{
    return StrmCheckChannelByStrmNo(strmNo);
}

// Neither the user nor the index is checked: the user must exist and type must be one of the media
// types that index the sessions. The pointer leads into the user's record, so it stays usable
// after the streams of the session are deleted.
StrmSession *SessionOf(u32 userId, u32 type)
{
    return &StrmCheckUserById(userId)->sessions[type];
}

// The stream added to the user with its RTP instance.
void AddStream(u32 userId, u32 strmNo)
{
    // A failed ASSERT leaves only this helper, not the case that called it. A case that cannot go
    // on without the stream wraps the call in ASSERT_NO_FATAL_FAILURE. The stream has to be added
    // first, because creating the RTP instance for an unknown stream number is refused with 1.
    ASSERT_EQ(0u, StreamAddStrmToUser(userId, strmNo));
    ASSERT_EQ(0u, StreamCreateRtpChannel(strmNo));
}

// Declared ahead of its definition because AddBoundStream already calls it. The default arguments
// stand here and may not be repeated at the definition.
u32 Bind(u32 userId, u32 strmNo, const char *ip, u16 *port, bool rtcp = false, u16 low = 0, u16 high = 0);

// The stream added to the user with its RTP instance and its RTP bound to
// a free port of 127.0.0.1, which goes to *local.
void AddBoundStream(u32 userId, u32 strmNo, u16 *local)
{
    ASSERT_NO_FATAL_FAILURE(AddStream(userId, strmNo));
    *local = FreePort();
    // The port goes in by pointer, so *local is both the wanted port and the place where the bind
    // reports the port in use.
    ASSERT_EQ(0u, Bind(userId, strmNo, "127.0.0.1", local));
}

// The stream added to the user with its RTP instance and an RTCP instance
// for rtcpTx of 127.0.0.1, its RTP and RTCP bound to free ports of
// 127.0.0.1, which go to *rtp and *rtcp.
void AddRtpRtcpStream(u32 userId, u32 strmNo, u16 rtcpTx, u16 *rtp, u16 *rtcp)
{
    ASSERT_NO_FATAL_FAILURE(AddStream(userId, strmNo));
    // rtcpTx is the far port the RTCP instance transmits to. Together with the last argument, 0
    // here, it is the key by which streams of a session share an RTCP instance.
    ASSERT_EQ(0u, StreamSsnCreateRtcpByTxAddr(userId, strmNo, "127.0.0.1", rtcpTx, 0));
    *rtp = FreePort();
    *rtcp = FreePort();
    ASSERT_EQ(0u, Bind(userId, strmNo, "127.0.0.1", rtp));
    ASSERT_EQ(0u, Bind(userId, strmNo, "127.0.0.1", rtcp, true));
}

// Builds the bind request the way a caller of the layer would and sends it to the RTP or the RTCP
// entry point. Fields not set here, such as the device, the multicast addresses and the socket
// option, stay zero from the initialiser. The port is handed over as a pointer, so the layer can
// write to the caller's variable, and a null pointer can be tried as well.
u32 Bind(u32 userId, u32 strmNo, const char *ip, u16 *port, bool rtcp, u16 low, u16 high)
{
    StrmBindAddrReq req{};
    req.portLow = low;
    req.portHigh = high;
    req.userId = userId;
    req.strmNo = strmNo;
    req.port = port;
    req.recvMode = 1;
    snprintf(req.ip, sizeof(req.ip), "%s", ip);
    return rtcp ? StreamSsnBindLoalRtcpAddr(&req) : StreamSsnBindLoalRtpAddr(&req);
}

// Gives the reference count the session's table holds for a transport, or 0 when it has no used
// entry. Entries with a zero count are passed over even if an old handle is still written in them.
u32 TableRefs(const StrmTransRef *refs, u64 h)
{
    for (u32 i = 0; i < STRM_CHANNEL_NUM; ++i) {
        if (refs[i].refs != 0 && refs[i].handle == h) {
            return refs[i].refs;
        }
    }
    return 0;
}

// Counts the used entries, which is the number of different transports a session holds. Two
// streams on one transport make one entry with a count of 2.
u32 TableEntries(const StrmTransRef *refs)
{
    u32 n = 0;
    for (u32 i = 0; i < STRM_CHANNEL_NUM; ++i) {
        n += refs[i].refs != 0 ? 1u : 0u;
    }
    return n;
}

// Builds a redirect in which everything passed apart from the state is zero. What tells the
// senders apart in a test is therefore the UDP source of the datagram and not its content.
Bytes Redirect(u16 state)
{
    Bytes b(RTP_REDIRECT_LEN);
    EXPECT_EQ(RTP_REDIRECT_LEN, RtpHdrWriteRedirect(b.data(), RTP_REDIRECT_LEN, 0, 0, 0, state, 0));
    return b;
}

// The stack's buffer pool for a case whose transports receive; the layer
// is cleaned before the pool goes, since its instances hold pool buffers.
struct LayerPool {
    // The destructor body runs before the members are destroyed, and that gives the needed order:
    // layer first, pool second. Cleaning up from a member declared ahead of this one would turn
    // the order round, since members go in reverse order of declaration.
    rtp_test::Pool pool{kPoolBuffers};
    bool ok() const { return pool.ok(); }
    ~LayerPool() { StrmCleanAllResource(); }
};

// Only its address matters: the enable case checks that the channel stores this function.
u32 AppRecovery(u64, void *)
{
    return 0;
}

// The empty classes only group the cases under names that a test filter can select; all behaviour
// comes from StreamTest.
class StrmSockCfgTest : public StreamTest {};
class StrmAddrTest : public StreamTest {};
class StrmChanCfgTest : public StreamTest {};

// ---- socket settings, bind requests and transport parameters ----

TEST_F(StrmSockCfgTest, SocketModeSettersStoreTheFourModesOnly)
{
    InChild(
        [] {
            struct Case {
                u32 mode;
                u32 stored;
                const char *name;
            };
            // The order of the rows carries meaning, since the stored mode lasts from one row to
            // the next. The two unknown values follow TUNNEL and must leave its 3 in place; placed
            // first they would be compared with 0 and could not be told from a stored OS. OS comes
            // last to show that 0 is really written and not taken as unknown.
            const Case cases[] = {{STRM_SOCK_MODE_STG, 2, "STG"}, {STRM_SOCK_MODE_SVN, 1, "SVN"},
                                  {STRM_SOCK_MODE_TUNNEL, 3, "TUNNEL"}, {4, 3, "unknown"},
                                  {0xFFFFFFFFu, 3, "unknown"}, {STRM_SOCK_MODE_OS, 0, "OS"}};
            for (const Case &c : cases) {
                StreamConfigLocalSocketMode(c.mode);
                StreamConfigRmtSockMode(c.mode);
                EXPECT_EQ(c.stored, StreamLocalSockMode()) << c.mode;
                EXPECT_EQ(c.stored, StreamRemoteSockMode()) << c.mode;
                // The name is looked up from the value passed in, not from the stored mode, so an
                // unknown value reads "unknown" although 3 is still stored.
                EXPECT_STREQ(c.name, StrmSockModeName(c.mode));
            }
        },
        false);
}

TEST_F(StrmSockCfgTest, DebugSwitchesByIndexAndIndexFiveLeavesSwitchZero)
{
    InChild(
        [] {
            struct Step {
                u32 index;
                u8 value;
                u8 expect[STRM_DBG_SWITCH_NUM];
            };
            // Each row builds on the switches the rows before it left. Index 5 sets switches 1 to
            // 4 at once: after {5, 1} and {5, 0} switch 0 still holds its 1, and in the last row
            // it stays 0 while the other four turn to 1. Index 6 is past the end and changes
            // nothing, as the row after {3, 1} shows.
            const Step steps[] = {
                {0, 1, {1, 0, 0, 0, 0}}, {5, 1, {1, 1, 1, 1, 1}}, {5, 0, {1, 0, 0, 0, 0}},
                {3, 1, {1, 0, 0, 1, 0}}, {6, 1, {1, 0, 0, 1, 0}}, {4, 1, {1, 0, 0, 1, 1}},
                {0, 0, {0, 0, 0, 1, 1}}, {5, 1, {0, 1, 1, 1, 1}},
            };
            for (const Step &s : steps) {
                StreamConfigDbgLevel(s.index, s.value);
                EXPECT_EQ(0, memcmp(s.expect, g_strm.sockCfg.traceSwitch, STRM_DBG_SWITCH_NUM))
                    << "index " << s.index << " value " << (int)s.value;
            }
        },
        false);
}

// The hook is a plain function pointer with no argument for a context, so the lines have to be
// collected in a global.
std::vector<std::string> g_traced;
// Formats like printf into a fixed buffer; vsnprintf cuts a line at 2047 characters and still
// terminates it.
void RecordTrace(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    char line[2048];
    vsnprintf(line, sizeof(line), format, ap);
    va_end(ap);
    g_traced.emplace_back(line);
}

TEST_F(StrmSockCfgTest, TraceHookIsKeptAgainstNullAndGatedByItsLevel)
{
    InChild(
        [] {
            StreamDbgTrace(RecordTrace);
            // A null hook must be ignored and leave the first one installed, which the next line
            // checks by address.
            StreamDbgTrace(nullptr);
            EXPECT_EQ(reinterpret_cast<void *>(RecordTrace), reinterpret_cast<void *>(g_strm.sockCfg.dbgTrace));
            // Only switch 2 is turned on, so of the two traces below the one for level 1 must be
            // dropped and exactly one line recorded.
            StreamConfigDbgLevel(2, 1);
            StrmTrace(2, "level two %d", 7);
            StrmTrace(1, "level one");
            ASSERT_EQ(1u, g_traced.size());
            // Searches for the text instead of comparing the whole line, so the case does not fix
            // what the layer may put around it.
            EXPECT_NE(std::string::npos, g_traced[0].find("level two 7"));
        },
        false);
}

TEST_F(StrmSockCfgTest, QosIsStoredTimesFourAndOnlyForTheThreeMediaTypes)
{
    InChild(
        [] {
            // The value is a DSCP, which sits in the upper six bits of the TOS byte, so it is
            // stored shifted by two: 0x2E times 4 is 0xB8.
            StreamConfigQos(MP_SESSION_VIDEO, 0x2E);
            // 3 is one past the last media type. The call must change no entry, which is why audio
            // and aux are checked for 0 below along with the video value.
            StreamConfigQos(3, 0x10);
            EXPECT_EQ(0x2Eu * 4, g_strm.sockCfg.qos[MP_SESSION_VIDEO]);
            EXPECT_EQ(0u, g_strm.sockCfg.qos[MP_SESSION_AUDIO]);
            EXPECT_EQ(0u, g_strm.sockCfg.qos[MP_SESSION_AUX]);
            StreamConfigAutoBandwith(1);
            StreamConfigEarlySnp(1);
            EXPECT_EQ(0u, StreamConfigH460(STRM_H460_MODE_SENDER));
            EXPECT_EQ(1u, StreamAutoBandwith());
            EXPECT_EQ(1u, g_strm.sockCfg.earlySnp);
            EXPECT_EQ(STRM_H460_MODE_SENDER, g_strm.sockCfg.h460Mode);
        },
        false);
}

TEST_F(StrmSockCfgTest, LogPrintThresholdsByUserTypeAndTheGlobalPrint)
{
    InChild([] {
        const MediaProcessLogThreshold th = {12, 30, 200};
        EXPECT_EQ(0u, StreamSetLogPrintThreshold(MP_USER_SCREEN, &th));
        EXPECT_EQ(0, memcmp(&th, g_strm.g_logPrintTh[MP_USER_SCREEN], sizeof(th)));
        // STRM_USER_NUM is the first user type past the end of the table; it and a null threshold
        // are both refused with 1.
        EXPECT_EQ(1u, StreamSetLogPrintThreshold(STRM_USER_NUM, &th));
        EXPECT_EQ(1u, StreamSetLogPrintThreshold(0, nullptr));

        // The buffer starts with text to show that the print appends behind what is there, while
        // the returned length counts only the added part.
        char text[128] = "head";
        u32 n = StreamPrintGlobalConfig(text, sizeof(text));
        // The expected text is made from the pool counters after the print has run, so the
        // comparison holds only while the print itself neither takes a message block nor causes a
        // miss. Used blocks are the total less the free ones.
        std::string expect = "\r\nMessage: MsgUsed=" + std::to_string(STRM_MSG_BLK_NUM - StrmMsgPoolFree()) +
                             " MsgLost=" + std::to_string(StrmMsgPoolMisses()) + "\r\n";
        EXPECT_EQ(expect.size(), n);
        EXPECT_EQ("head" + expect, std::string(text));
        // Eight bytes cannot hold the message, and the call then reports 0 added characters. The
        // buffer must start as a terminated string because the print looks for the end of the
        // present text.
        char tiny[8] = "";
        EXPECT_EQ(0u, StreamPrintGlobalConfig(tiny, sizeof(tiny)));
    });
}

TEST_F(StrmSockCfgTest, StgTunnelUserIsTheFirstUserInStgModeOnly)
{
    InChild(
        [] {
            StrmUser a{};
            StrmUser b{};
            // STG mode has not been configured yet, so this start must not claim the tunnel.
            StrmStartStgTunnel(&a);
            EXPECT_EQ(nullptr, g_strm.tunnelUser);
            StreamConfigLocalSocketMode(STRM_SOCK_MODE_STG);
            StrmStartStgTunnel(&a);
            // The tunnel already belongs to the first user: a second start does not take it over,
            // and a stop from the second user does not release it.
            StrmStartStgTunnel(&b);
            EXPECT_EQ(&a, g_strm.tunnelUser);
            StrmStopStgTunnel(&b);
            EXPECT_EQ(&a, g_strm.tunnelUser);
            // Only the owner's stop clears the pointer. It also matters for the case itself, as
            // the users are local objects and the global would otherwise keep the address of one
            // that is gone.
            StrmStopStgTunnel(&a);
            EXPECT_EQ(nullptr, g_strm.tunnelUser);
        },
        false);
}

TEST_F(StrmSockCfgTest, BindRequestsFromTheChannelRecord)
{
    InChild(
        [] {
            struct Case {
                u32 castType;
                bool terminatedExtra;
                u32 multiOption;
                const char *multi1;
                const char *multi2;
            };
            // Cast type 0 leaves the multicast part of the request empty even though the record
            // holds both addresses. Cast type 1 takes the group from the remote RTP address and
            // the second address from the first extra entry. The last row makes that extra entry
            // unusable, and the request then still carries the group with an empty second address.
            const Case cases[] = {{0, true, 0, "", ""},
                                  {1, true, 1, "239.1.1.1", "10.0.0.9"},
                                  {1, false, 1, "239.1.1.1", ""}};
            for (const Case &c : cases) {
                StreamParam param{};
                param.localRtpAddr.port = 5000;
                snprintf(param.localRtpAddr.addr, sizeof(param.localRtpAddr.addr), "127.0.0.1");
                snprintf(param.dev, sizeof(param.dev), "lo");
                snprintf(param.remoteRtpAddr.addr, sizeof(param.remoteRtpAddr.addr), "239.1.1.1");
                if (c.terminatedExtra) {
                    snprintf(param.multi[0].rtp.addr, sizeof(param.multi[0].rtp.addr), "10.0.0.9");
                } else {
                    // Fills the whole array and leaves no terminator, so reading it as a string
                    // would run past its end. The filler must notice this and leave the second
                    // address out.
                    memset(param.multi[0].rtp.addr, '7', sizeof(param.multi[0].rtp.addr));
                }
                param.castType = c.castType;
                param.recvMode = 1;
                StrmBindAddrReq req{};
                StreamFillSetlocalAddrParam(&req, 2, 0x10100, &param);
                EXPECT_EQ(2u, req.userId);
                EXPECT_EQ(0x10100u, req.strmNo);
                // The request points at the port inside the channel record instead of holding a
                // copy, so a port written by the bind lands in the record. The record must outlive
                // the request for that reason.
                EXPECT_EQ(&param.localRtpAddr.port, req.port);
                EXPECT_EQ(1u, req.recvMode);
                EXPECT_STREQ("127.0.0.1", req.ip);
                EXPECT_STREQ("lo", req.dev);
                EXPECT_EQ(c.multiOption, req.multiOption) << c.castType;
                EXPECT_STREQ(c.multi1, req.multiAddr1);
                EXPECT_STREQ(c.multi2, req.multiAddr2);
            }
            u16 port = 5001;
            StrmBindAddrReq rtcp{};
            // The RTCP variant gets its address, device and port directly from the caller; the 0
            // before the port asks for no multicast, so the option and the group stay empty.
            StreamFillSetlocalRtcpAddrParam(&rtcp, 3, 0x201, "127.0.0.2", "eth0", 0, &port);
            EXPECT_EQ(&port, rtcp.port);
            EXPECT_STREQ("127.0.0.2", rtcp.ip);
            EXPECT_STREQ("eth0", rtcp.dev);
            EXPECT_EQ(0u, rtcp.multiOption);
            EXPECT_STREQ("", rtcp.multiAddr1);
        },
        false);
}

TEST_F(StrmSockCfgTest, TransportParametersFromABindRequest)
{
    InChild(
        [] {
            StrmBindAddrReq req{};
            req.recvMode = 1;
            snprintf(req.dev, sizeof(req.dev), "lo");
            req.portLow = 20000;
            req.portHigh = 20100;
            req.sockOption = 1;
            RtpNwAddr local{};
            ASSERT_EQ(0u, RtpUtilFillNwAddress(&local, "127.0.0.1", 6000));
            // Left uninitialised on purpose of the checks below: the values compared after the
            // first call can only come from the fill itself. The same object is used for all three
            // calls, so later ones also have to replace what earlier ones wrote.
            StrmTransportParam p;
            // The mode and the QoS word are passed through unchanged; the shift by 16 is already
            // part of the value the caller hands in. The socket option of the request comes out as
            // the reuse flag.
            EXPECT_EQ(0u, StreamFillTransportParam(&p, &local, STRM_SOCK_MODE_SVN, 0xB8u << 16, &req));
            EXPECT_EQ(STRM_SOCK_MODE_SVN, p.addrType);
            EXPECT_EQ(0xB8u << 16, p.tosQos);
            EXPECT_EQ(0, memcmp(&local, &p.addrinfo, sizeof(local)));
            EXPECT_STREQ("lo", p.devName);
            EXPECT_EQ(20000u, p.portLow);
            EXPECT_EQ(20100u, p.portHigh);
            EXPECT_EQ(1u, p.reuse);
            EXPECT_EQ(0u, p.multicast);

            req.multiOption = 1;
            snprintf(req.multiAddr1, sizeof(req.multiAddr1), "239.2.2.2");
            snprintf(req.multiAddr2, sizeof(req.multiAddr2), "10.1.1.1");
            EXPECT_EQ(0u, StreamFillTransportParam(&p, &local, 0, 0, &req));
            EXPECT_EQ(1u, p.multicast);
            EXPECT_EQ(AF_INET, p.group.sa.sa_family);
            EXPECT_EQ(0u, PortOf(p.group));
            EXPECT_EQ(htonl(0xEF020202u), p.group.in4.sin_addr.s_addr);
            EXPECT_EQ(htonl(0x0A010101u), p.source.in4.sin_addr.s_addr);

            snprintf(req.multiAddr2, sizeof(req.multiAddr2), "no address");
            EXPECT_EQ(1u, StreamFillTransportParam(&p, &local, 0, 0, &req));
            EXPECT_EQ(0, p.source.sa.sa_family);
        },
        false);
}

// ---- local and remote addresses over real transports ----

TEST_F(StrmAddrTest, BindIsRefusedForPortZeroAndForMissingTargets)
{
    InChild([] {
        u32 user = InitUser(MP_USER_CONF);
        const u32 strm = MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_SEND, 0);
        AddStream(user, strm);
        struct Case {
            u32 user;
            u32 strm;
            const char *ip;
            u16 port;
        };
        // The rows cover port 0, user id 5, which was not set up, stream slot 9, which was not
        // added, the wildcard address and a text that is no address. Each one is tried for RTP and
        // for RTCP, and none may attach a transport to the existing channel.
        const Case cases[] = {{user, strm, "127.0.0.1", 0},
                              {0, strm, "127.0.0.1", 0},
                              {5, strm, "127.0.0.1", FreePort()},
                              {user, MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_SEND, 9), "127.0.0.1", FreePort()},
                              {user, strm, "0.0.0.0", FreePort()},
                              {user, strm, "not an address", FreePort()}};
        for (const Case &c : cases) {
            // A copy is handed over so that the table keeps the asked port; comparing the two
            // afterwards shows that a refused bind does not write through the pointer.
            u16 port = c.port;
            EXPECT_EQ(1u, Bind(c.user, c.strm, c.ip, &port)) << c.ip << ":" << c.port;
            EXPECT_EQ(1u, Bind(c.user, c.strm, c.ip, &port, true)) << c.ip << ":" << c.port;
            EXPECT_EQ(c.port, port);
            EXPECT_EQ(0u, Chan(strm)->rtpTrans);
            EXPECT_EQ(0u, Chan(strm)->rtcpTrans);
        }
        EXPECT_EQ(1u, Bind(user, strm, "127.0.0.1", nullptr));
    });
}

TEST_F(StrmAddrTest, StreamsOfASessionOnOneAddressShareATransport)
{
    InChild([] {
        u32 user = InitUser(MP_USER_CONF);
        const u32 send = MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_SEND, 0);
        const u32 recv = MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_RECV, 0);
        AddStream(user, send);
        AddStream(user, recv);
        // The bind may write to the port variable, so the wanted number is kept apart and put back
        // before the second bind.
        const u16 wanted = FreePort();
        u16 port = wanted;
        ASSERT_EQ(0u, Bind(user, send, "127.0.0.1", &port));
        EXPECT_EQ(wanted, port);
        port = wanted;
        ASSERT_EQ(0u, Bind(user, recv, "127.0.0.1", &port));
        EXPECT_EQ(wanted, port);
        StrmSession *session = SessionOf(user, MP_SESSION_VIDEO);
        const u64 h = Chan(send)->rtpTrans;
        ASSERT_NE(0u, h);
        EXPECT_EQ(h, Chan(recv)->rtpTrans);
        // Both channels hold the same transport handle, and the session's table shows it as one
        // entry with two references. Two entries here would mean that a second transport had been
        // made for the same address.
        EXPECT_EQ(2u, TableRefs(session->rtpTrans, h));
        EXPECT_EQ(1u, TableEntries(session->rtpTrans));
        EXPECT_EQ(wanted, ntohs(session->localRtp.v4.sin_port));
        EXPECT_FALSE(PortFree(wanted));

        // Deleting a stream gives back one reference, 2 to 1, and the transport lives on. The
        // second delete takes the count to 0, and only then are the instance, the table entry and
        // the socket released.
        ASSERT_EQ(0u, StreamDelStrm(send));
        EXPECT_TRUE(Alive(h));
        EXPECT_EQ(1u, TableRefs(session->rtpTrans, h));
        EXPECT_FALSE(PortFree(wanted));  // the socket stays open for the other stream

        ASSERT_EQ(0u, StreamDelStrm(recv));
        EXPECT_FALSE(Alive(h));
        EXPECT_EQ(0u, TableEntries(session->rtpTrans));
        EXPECT_TRUE(PortFree(wanted));
    });
}

TEST_F(StrmAddrTest, RebindMovesTheChannelToATransportOfTheNewAddress)
{
    // A wiredless user's new transport gets the zir hook for the stream's
    // direction; a conf user's none.
    struct Case {
        u32 userType;
        bool zir;
    };
    const Case cases[] = {{MP_USER_CONF, false}, {MP_USER_WIREDLESS, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.userType);
        InChild([&] {
            u32 user = InitUser(c.userType);
            const u32 strm = MP_STRM_NO(MP_SESSION_AUDIO, MP_DIR_SEND, 0);
            AddStream(user, strm);
            const u16 first = FreePort();
            u16 port = first;
            ASSERT_EQ(0u, Bind(user, strm, "127.0.0.1", &port));
            // The first bind leaves the hook empty for both user types. It is the transport made
            // by the rebind below that must carry it for the wiredless user.
            EXPECT_EQ(nullptr, reinterpret_cast<void *>(Trans(Chan(strm)->rtpTrans)->encrypt));
            // Chosen while the first port is still bound, so the second bind really asks for
            // another address.
            const u16 second = FreePort();
            port = second;
            ASSERT_EQ(0u, Bind(user, strm, "127.0.0.1", &port));
            EXPECT_EQ(second, port);
            const u64 now = Chan(strm)->rtpTrans;  // the freed slot may come back with the old handle
            EXPECT_EQ(second, PortOf(Trans(now)->local));
            EXPECT_TRUE(PortFree(first));
            EXPECT_FALSE(PortFree(second));
            StrmSession *session = SessionOf(user, MP_SESSION_AUDIO);
            // One entry with one reference means that the move gave back the old transport as well
            // as adding the new one. The old port being free again shows the same at the socket.
            EXPECT_EQ(1u, TableEntries(session->rtpTrans));
            EXPECT_EQ(1u, TableRefs(session->rtpTrans, now));
            // the instance runs on its new transport
            EXPECT_EQ(now, Rtp(Chan(strm)->rtp)->transport);
            // The stream is a send stream, so the hook expected for the wiredless user is the one
            // on the encrypt side.
            EXPECT_EQ(c.zir ? reinterpret_cast<void *>(StrmZirEncrytProtect) : nullptr,
                      reinterpret_cast<void *>(Trans(now)->encrypt));
            // the same address again keeps the transport
            port = second;
            ASSERT_EQ(0u, Bind(user, strm, "127.0.0.1", &port));
            EXPECT_EQ(now, Chan(strm)->rtpTrans);
        });
    }
}

TEST_F(StrmAddrTest, EarlySnpGoesOutWithTheRemoteAddress)
{
    InChild([] {
        u32 user = InitUser(MP_USER_CONF);
        const u32 strm = MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_SEND, 0);
        u16 local = 0;
        ASSERT_NO_FATAL_FAILURE(AddBoundStream(user, strm, &local));
        Peer peer;
        // Must be switched on before the remote address is set, because that call is what sends
        // the early header. The stream is not enabled anywhere in this case, so an arriving packet
        // can only come from that path.
        StreamConfigEarlySnp(1);
        ASSERT_EQ(0u, StreamSsnSetRtpRmtAddr(user, strm, peer.port, "127.0.0.1"));
        Bytes got = peer.Receive();
        ASSERT_EQ(RTP_REDIRECT_LEN, got.size());
        RtpRedirect rd{};
        ASSERT_EQ(RTP_REDIRECT_LEN, RtpHdrReadRedirect(got.data(), static_cast<u32>(got.size()), &rd));
        // The parsed header keeps the port in network order while the code is ready to compare,
        // hence ntohs on the one and not on the other.
        EXPECT_EQ(local, ntohs(rd.port));
        EXPECT_EQ(STRM_SNP_CODE_VIDEO_RTP, rd.code);
    });
}

TEST_F(StrmAddrTest, BindToAPortInUseFailsAndLeavesTheTransportAttached)
{
    InChild([] {
        u32 user = InitUser(MP_USER_CONF);
        const u32 strm = MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_RECV, 0);
        AddStream(user, strm);
        Peer holder;
        u16 port = holder.port;
        // a range that leaves the transport no other port to try
        EXPECT_EQ(1u, Bind(user, strm, "127.0.0.1", &port, false, holder.port, holder.port + 1));
        EXPECT_EQ(holder.port, port);
        // A failed bind is not undone: the transport stays attached and the session already shows
        // the refused address as its local one. The bind to another port below must therefore work
        // on a channel that has a transport without a bound socket of its own.
        EXPECT_NE(0u, Chan(strm)->rtpTrans);
        EXPECT_EQ(holder.port, ntohs(SessionOf(user, MP_SESSION_VIDEO)->localRtp.v4.sin_port));
        // another port works on the same channel
        port = FreePort();
        const u16 wanted = port;
        EXPECT_EQ(0u, Bind(user, strm, "127.0.0.1", &port));
        EXPECT_EQ(wanted, port);
    });
}

TEST_F(StrmAddrTest, RtcpInstancesAreSharedByTransmitAddressAndKind)
{
    InChild([] {
        u32 user = InitUser(MP_USER_CONF);
        const u32 a = MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_SEND, 0);
        const u32 b = MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_RECV, 0);
        const u32 c = MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_RECV, 1);
        AddStream(user, a);
        AddStream(user, b);
        AddStream(user, c);
        // The first call creates the instance under the key of transmit address, port and last
        // argument. Repeating it for the same stream succeeds and keeps the instance, and stream b
        // with an equal key joins it. Stream c differs only in the last argument, 5002 against
        // 5001, and that is enough for an instance of its own.
        ASSERT_EQ(0u, StreamSsnCreateRtcpByTxAddr(user, a, "127.0.0.1", 7001, 5001));
        const u64 shared = Chan(a)->rtcp;
        ASSERT_NE(0u, shared);
        EXPECT_EQ(0u, StreamSsnCreateRtcpByTxAddr(user, a, "127.0.0.1", 7001, 5001));
        EXPECT_EQ(shared, Chan(a)->rtcp);
        ASSERT_EQ(0u, StreamSsnCreateRtcpByTxAddr(user, b, "127.0.0.1", 7001, 5001));
        EXPECT_EQ(shared, Chan(b)->rtcp);
        ASSERT_EQ(0u, StreamSsnCreateRtcpByTxAddr(user, c, "127.0.0.1", 7001, 5002));
        EXPECT_NE(shared, Chan(c)->rtcp);
        StrmSession *session = SessionOf(user, MP_SESSION_VIDEO);
        RtpNwAddr addr{};
        ASSERT_EQ(0u, RtpUtilFillNwAddress(&addr, "127.0.0.1", 7001));
        // The compare works like memcmp: 0 means that the item has this address and last argument,
        // 1 that it differs.
        EXPECT_EQ(0u, StrmCmpRtcpItemAdress(session, shared, &addr, 5001));
        EXPECT_EQ(1u, StrmCmpRtcpItemAdress(session, shared, &addr, 5002));
        // a new address for c releases its own instance
        const u64 own = Chan(c)->rtcp;
        ASSERT_EQ(0u, StreamSsnCreateRtcpByTxAddr(user, c, "127.0.0.1", 7001, 5001));
        EXPECT_EQ(shared, Chan(c)->rtcp);
        EXPECT_FALSE(Alive(own));

        // By now a, b and c all use the shared instance. Two deletes leave it alive for c, and the
        // third releases it.
        ASSERT_EQ(0u, StreamDelStrm(a));
        ASSERT_EQ(0u, StreamDelStrm(b));
        EXPECT_TRUE(Alive(shared));
        ASSERT_EQ(0u, StreamDelStrm(c));
        EXPECT_FALSE(Alive(shared));
        // Stream a no longer exists, yet the wildcard address gives 1 while a good address gives 0
        // on the next line. The address is thus judged first, and the 1 does not speak about the
        // channel.
        EXPECT_EQ(1u, StreamSsnCreateRtcpByTxAddr(user, a, "0.0.0.0", 7001, 5001));
        EXPECT_EQ(0u, StreamSsnCreateRtcpByTxAddr(user, a, "127.0.0.1", 7001, 5001));  // no channel: 0
    });
}

TEST_F(StrmAddrTest, RemoteAddressesReachTheTransports)
{
    InChild([] {
        // A wiredless user is one of the projection types, which the check of rtcpOwnTxAddr
        // further down depends on.
        u32 user = InitUser(MP_USER_WIREDLESS);
        const u32 strm = MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_SEND, 0);
        u16 rtp = 0;
        u16 rtcp = 0;
        ASSERT_NO_FATAL_FAILURE(AddRtpRtcpStream(user, strm, 7003, &rtp, &rtcp));
        // Port 0, the wildcard address and an unknown user are each refused; the valid calls that
        // follow work on the same channel all the same.
        EXPECT_EQ(1u, StreamSsnSetRtpRmtAddr(user, strm, 0, "127.0.0.1"));
        EXPECT_EQ(1u, StreamSsnSetRtpRmtAddr(user, strm, 7002, "0.0.0.0"));
        EXPECT_EQ(1u, StreamSsnSetRtpRmtAddr(6, strm, 7002, "127.0.0.1"));
        ASSERT_EQ(0u, StreamSsnSetRtpRmtAddr(user, strm, 7002, "127.0.0.1"));
        ASSERT_EQ(0u, StreamSsnSetRtcpRmtAddr(user, strm, 7003, "127.0.0.1"));
        const StrmChannel *ch = Chan(strm);
        TransportInstance *rt = Trans(ch->rtpTrans);
        TransportInstance *ct = Trans(ch->rtcpTrans);
        ASSERT_NE(nullptr, rt);
        ASSERT_NE(nullptr, ct);
        EXPECT_EQ(7002, PortOf(rt->remote));
        // A remote address is kept in three places: as the transport's own remote, in the
        // transport's table of transmit addresses under the slot of the instance, and in the
        // channel record. All three must agree, because streams that share a transport each have
        // an entry in that table.
        EXPECT_EQ(7002, PortOf(rt->txAddr[RTP_HANDLE_SLOT(ch->rtp)]));
        EXPECT_EQ(7003, PortOf(ct->remote));
        EXPECT_EQ(7003, PortOf(ct->txAddr[RTP_HANDLE_SLOT(ch->rtcp)]));
        EXPECT_EQ(1u, ct->rtcpOwnTxAddr);  // projection users send RTCP to each instance's own address
        EXPECT_EQ(7002, ntohs(ch->remoteRtp.v4.sin_port));
        EXPECT_EQ(7003, ntohs(ch->remoteRtcp.v4.sin_port));
        // the RTCP instance runs on the RTCP transport with port type 4
        ASSERT_NE(nullptr, ct->ports[RTP_HANDLE_SLOT(ch->rtcp)]);
        ASSERT_NE(nullptr, rt->ports[RTP_HANDLE_SLOT(ch->rtp)]);
        EXPECT_EQ(TRANS_PORT_TYPE_OTHER, ct->ports[RTP_HANDLE_SLOT(ch->rtcp)]->portType);
        // An RTP instance sits on its transport with the media type as port type, unlike the RTCP
        // instance above.
        EXPECT_EQ(MP_SESSION_VIDEO, rt->ports[RTP_HANDLE_SLOT(ch->rtp)]->portType);
    });
}

// SNP headers announce the session's local addresses on its transports,
// with the code of the media type's RTP and RTCP side.
TEST_F(StrmAddrTest, SnpHeadersAnnounceTheLocalAddressesAtEnable)
{
    struct Case {
        u32 type;
        u16 rtpCode;
        u16 rtcpCode;
    };
    // Audio uses the codes 3 and 4 for its RTP and RTCP side, while video and aux share 1 and 2.
    const Case cases[] = {{MP_SESSION_AUDIO, 3, 4}, {MP_SESSION_VIDEO, 1, 2}, {MP_SESSION_AUX, 1, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        InChild([&] {
            u32 user = InitUser(MP_USER_CONF);
            const u32 strm = MP_STRM_NO(c.type, MP_DIR_SEND, 0);
            Peer rtpPeer;
            Peer rtcpPeer;
            u16 rtp = 0;
            u16 rtcp = 0;
            ASSERT_NO_FATAL_FAILURE(AddRtpRtcpStream(user, strm, rtcpPeer.port, &rtp, &rtcp));
            ASSERT_EQ(0u, StreamSsnSetRtpRmtAddr(user, strm, rtpPeer.port, "127.0.0.1"));
            ASSERT_EQ(0u, StreamSsnSetRtcpRmtAddr(user, strm, rtcpPeer.port, "127.0.0.1"));
            // The period is given in seconds and kept in milliseconds. It must be set before the
            // enable, since enabling the stream is what sends the first headers.
            ASSERT_EQ(0u, StreamSsnConfigSnp(user, 1));
            EXPECT_EQ(1000u, SessionOf(user, c.type)->snpPeriodMs);
            ASSERT_EQ(0u, StreamEnableStrm(strm));
            struct Side {
                const Peer &peer;
                u16 port;
                u16 code;
            };
            // The peers are held by reference because the loop has to receive on the very sockets
            // the transports were pointed at. Each side must announce its own local port and its
            // own code.
            for (const Side &s : {Side{rtpPeer, rtp, c.rtpCode}, Side{rtcpPeer, rtcp, c.rtcpCode}}) {
                Bytes got = s.peer.Receive();
                ASSERT_EQ(RTP_REDIRECT_LEN, got.size());
                EXPECT_EQ(1u, RtpHdrIsRedirect(got.data(), static_cast<u32>(got.size())));
                RtpRedirect rd{};
                ASSERT_EQ(RTP_REDIRECT_LEN, RtpHdrReadRedirect(got.data(), static_cast<u32>(got.size()), &rd));
                EXPECT_EQ(htonl(INADDR_LOOPBACK), rd.address);
                EXPECT_EQ(s.port, ntohs(rd.port));
                EXPECT_EQ(s.code, rd.code);
                // Nothing has reached the transports yet, so they report themselves as silent.
                EXPECT_EQ(RTP_REDIRECT_STATE_SILENT, rd.state);
                EXPECT_EQ(0u, rd.reserved);
            }
            // Only the video row waits for a repeat, since each wait costs a full period.
            if (c.type == MP_SESSION_VIDEO) {
                // the timer repeats them, never sooner than the period
                auto t0 = std::chrono::steady_clock::now();
                Bytes again = rtcpPeer.Receive(10000);
                EXPECT_EQ(RTP_REDIRECT_LEN, again.size());
                // The clock starts after the first header was received, which is a little after it
                // was sent. The bound is therefore 900 ms and not 1000: a header sent 40 ms before
                // the clock started is followed by the next one about 960 ms after it.
                EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(900));
            }
        });
    }
}

// The known spot: an "ECEC" redirect moves a transport's remote address only
// when it comes from the configured remote address and port; another port of
// that host is anyone on it.
TEST_F(StrmAddrTest, RedirectIsAcceptedOnlyFromTheRemoteAddressAndPort)
{
    InChild([] {
        // Declared before anything else in the case so that it is destroyed last, after the peers.
        LayerPool pool;
        ASSERT_TRUE(pool.ok());
        u32 user = InitUser(MP_USER_CONF);
        const u32 strm = MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_SEND, 0);
        u16 local = 0;
        ASSERT_NO_FATAL_FAILURE(AddBoundStream(user, strm, &local));
        Peer remote;
        // The two wrong senders differ in one thing each: this one has another address, while
        // otherPort shares the host of the remote and differs only in its port.
        Peer stranger("127.0.0.2");
        Peer otherPort;
        ASSERT_EQ(0u, StreamSsnSetRtpRmtAddr(user, strm, remote.port, "127.0.0.1"));
        const u32 h = static_cast<u32>(Chan(strm)->rtpTrans);
        StrmSession *session = SessionOf(user, MP_SESSION_VIDEO);
        struct Case {
            const Peer &from;
            // The remote peer in every row: no redirect, not even the accepted one, may lead the
            // next header away from it.
            const Peer &expectSnp;
            bool silent;  // the period restarts before the SNP goes out
        };
        for (const Case &c :
             {Case{stranger, remote, false}, Case{otherPort, remote, false}, Case{remote, remote, true}}) {
            // The counter is noted before the send. Once it has risen the transport has read the
            // redirect, so the checks below do not pass merely because the packet had not arrived
            // yet.
            u32 before = Trans(h)->cnt.RxNum;
            c.from.SendTo(local, Redirect(RTP_REDIRECT_STATE_SILENT));
            ASSERT_TRUE(nuvi::testing::WaitFor([&] {
                TransportReadDataFromNetwork(h, 1);
                return Trans(h)->cnt.RxNum > before;
            }));
            // Restarting the period forgets the packet just received, so the last row expects the
            // silent state. In the first two rows the period is still running, and there even a
            // redirect that may not move the address counts as received traffic and gives the
            // alive state.
            if (c.silent) {
                (void)TransportPeriodNum(h, 3);
            }
            // Called directly so that the header leaves at a known moment; no SNP period is
            // configured in this case.
            StrmSendSnpPackets(session);
            Bytes got = c.expectSnp.Receive();
            ASSERT_EQ(RTP_REDIRECT_LEN, got.size()) << c.expectSnp.port;
            RtpRedirect rd{};
            ASSERT_EQ(RTP_REDIRECT_LEN, RtpHdrReadRedirect(got.data(), static_cast<u32>(got.size()), &rd));
            // the state says whether the transport received in the period
            EXPECT_EQ(c.silent ? RTP_REDIRECT_STATE_SILENT : RTP_REDIRECT_STATE_ALIVE, rd.state);
            EXPECT_EQ(c.expectSnp.port, PortOf(Trans(h)->remote));
        }
        EXPECT_EQ(htonl(INADDR_LOOPBACK), Trans(h)->remote.in4.sin_addr.s_addr);
    });
}

// Two stream users of one layer as the two ends of a call: each end's SNP
// header reaches the other's transport from the announced address. An end
// that only knows the far host does not take the far port from it (anyone on
// that host could have sent it); one that knows the far address keeps it.
TEST_F(StrmAddrTest, SnpHeadersOfTheTwoEndsMoveOnlyWhatTheyMayMove)
{
    InChild([] {
        LayerPool pool;
        ASSERT_TRUE(pool.ok());
        u32 near = InitUser(MP_USER_CONF);
        u32 far = InitUser(MP_USER_RDC);
        const u32 send = MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_SEND, 0);
        const u32 recv = MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_RECV, 1);
        AddStream(near, send);
        AddStream(far, recv);
        u16 nearPort = FreePort();
        u16 farPort = FreePort();
        ASSERT_EQ(0u, Bind(near, send, "127.0.0.1", &nearPort));
        ASSERT_EQ(0u, Bind(far, recv, "127.0.0.1", &farPort));
        ASSERT_NE(nearPort, farPort);
        // Taken while both other ports are bound, so it can be neither of them and a moved remote
        // port would show.
        const u16 guess = FreePort();  // the far end knows the host, not the port
        ASSERT_EQ(0u, StreamSsnSetRtpRmtAddr(near, send, farPort, "127.0.0.1"));
        ASSERT_EQ(0u, StreamSsnSetRtpRmtAddr(far, recv, guess, "127.0.0.1"));
        ASSERT_EQ(0u, StreamEnableStrm(recv));
        const u32 farTrans = static_cast<u32>(Chan(recv)->rtpTrans);
        const u32 nearTrans = static_cast<u32>(Chan(send)->rtpTrans);
        EXPECT_EQ(guess, PortOf(Trans(farTrans)->remote));
        ASSERT_EQ(0u, StreamSsnConfigSnp(near, 5));
        // Noted before the enable, because the header may arrive as soon as that call has sent it.
        const u32 farBefore = Trans(farTrans)->cnt.RxNum;
        ASSERT_EQ(0u, StreamEnableStrm(send));  // the first enable sends the SNP at once
        ASSERT_TRUE(nuvi::testing::WaitFor([&] {
            TransportReadDataFromNetwork(farTrans, 1);
            return Trans(farTrans)->cnt.RxNum > farBefore;
        }));
        // The header came from nearPort on the known host, and the far end still keeps the wrong
        // port it was given. Only the explicit call on the next line moves it.
        EXPECT_EQ(guess, PortOf(Trans(farTrans)->remote));
        ASSERT_EQ(0u, StreamSsnSetRtpRmtAddr(far, recv, nearPort, "127.0.0.1"));
        const u32 before = Trans(nearTrans)->cnt.RxNum;
        // The far user has no SNP period configured, so its header is sent by hand. It arrives
        // from exactly the address the near end was given, and the near end's remote port stays as
        // it was.
        StrmSendSnpPackets(SessionOf(far, MP_SESSION_VIDEO));
        ASSERT_TRUE(nuvi::testing::WaitFor([&] {
            TransportReadDataFromNetwork(nearTrans, 1);
            return Trans(nearTrans)->cnt.RxNum > before;
        }));
        EXPECT_EQ(farPort, PortOf(Trans(nearTrans)->remote));
    });
}

TEST_F(StrmAddrTest, RedirectModifyModeLeavesProjectionUsersAlone)
{
    const u32 types[] = {MP_USER_CONF, MP_USER_WIREDLESS, MP_USER_BYOM, MP_USER_SCREEN, MP_USER_RDC};
    for (u32 type : types) {
        SCOPED_TRACE(type);
        InChild([&] {
            u32 user = InitUser(type);
            const u32 strm = MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_SEND, 0);
            u16 local = 0;
            ASSERT_NO_FATAL_FAILURE(AddBoundStream(user, strm, &local));
            ASSERT_EQ(0u, StreamSsnSetRtpRmtAddr(user, strm, 7010, "127.0.0.1"));
            const u32 h = static_cast<u32>(Chan(strm)->rtpTrans);
            TransAddr elsewhere = Addr("127.0.0.1", 7011);
            // Moves the transport's remote address to 7011 while the channel still holds 7010. The
            // difference makes it visible whether a later call puts the configured address back.
            ASSERT_EQ(0u, TransportSetRemoteAddr(h, &elsewhere, 0));
            // Media type 3 does not exist, so the call is refused. Mode 2 on the next line is
            // accepted, but the address stays at 7011.
            EXPECT_EQ(1u, StreamSsnSetRedirectModifyMode(user, MP_STRM_NO(3, MP_DIR_SEND, 0), 1));
            EXPECT_EQ(0u, StreamSsnSetRedirectModifyMode(user, strm, 2));
            EXPECT_EQ(7011, PortOf(Trans(h)->remote));
            EXPECT_EQ(0u, StreamSsnSetRedirectModifyMode(user, strm, 1));
            // Projection is a range of type numbers, from MP_USER_WIREDLESS to MP_USER_SCREEN
            // inclusive. A new user type numbered inside it would be expected to behave like
            // these. For the others mode 1 brings back 7010 and gives the instance's port a peer.
            const bool projection = type >= MP_USER_WIREDLESS && type <= MP_USER_SCREEN;
            EXPECT_EQ(projection ? 7011 : 7010, PortOf(Trans(h)->remote));
            const TrafficPort *port = Trans(h)->ports[RTP_HANDLE_SLOT(Chan(strm)->rtp)];
            ASSERT_NE(nullptr, port);
            EXPECT_EQ(projection, port->peer == nullptr);
        });
    }
}

TEST_F(StrmAddrTest, KeepAliveSendsH460PacketsToTheRemoteHost)
{
    struct Case {
        u32 multiId;
        size_t len;
    };
    // Without a multiplex id the packet is a bare 12-byte RTP header. With one, the id goes in
    // front as four bytes, high byte first, which makes 16.
    const Case cases[] = {{0, 12}, {0x0A0B0C0D, 16}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.multiId);
        InChild([&] {
            u32 user = InitUser(MP_USER_CONF);
            const u32 strm = MP_STRM_NO(MP_SESSION_AUDIO, MP_DIR_SEND, 0);
            AddStream(user, strm);
            // A fixed SSRC makes the last four header bytes known in advance: 0x51 0x52 0x53 0x54.
            ASSERT_EQ(0u, StreamSetSSRC(strm, 0x51525354, 1));
            u16 local = FreePort();
            ASSERT_EQ(0u, Bind(user, strm, "127.0.0.1", &local));
            // Two far ends tell the destinations apart: the keep-alive must go to the address of
            // its own configuration, and the media address must get nothing.
            Peer media;
            Peer keepAlive;
            ASSERT_EQ(0u, StreamSsnSetRtpRmtAddr(user, strm, media.port, "127.0.0.1"));
            ASSERT_EQ(0u, StreamConfigH460(STRM_H460_MODE_SENDER));
            MediaProcessKeepAlive ka{};
            ka.interval = 1;
            ka.payloadType = 0xF3;  // seven bits of it go out
            ka.port = keepAlive.port;
            memset(ka.addr, 0, sizeof(ka.addr));
            snprintf(ka.addr, sizeof(ka.addr), "127.0.0.1");
            ka.multiId = c.multiId;
            ASSERT_EQ(0u, StreamSsnConfigKeepAlive(user, MP_SESSION_AUDIO, &ka));
            std::chrono::steady_clock::time_point first;
            for (u16 seq = 1; seq <= 2; ++seq) {
                Bytes got = keepAlive.Receive();
                if (seq == 1) {
                    first = std::chrono::steady_clock::now();
                } else {
                    // Measured from the arrival of the first packet; the interval is one second,
                    // and the 100 ms below it allow for the delay between sending and taking the
                    // time.
                    EXPECT_GE(std::chrono::steady_clock::now() - first, std::chrono::milliseconds(900));
                }
                ASSERT_EQ(c.len, got.size());
                Bytes expect;
                if (c.multiId != 0) {
                    expect = {0x0A, 0x0B, 0x0C, 0x0D};
                }
                // Version 2 with no flags, then the payload type: 0xF3 without its top bit is
                // 0x73, so the marker bit stays clear. The sequence number starts at 1 and the
                // timestamp stays 0.
                const Bytes rtp = {0x80, 0x73, 0, static_cast<u8>(seq), 0, 0, 0, 0, 0x51, 0x52, 0x53, 0x54};
                expect.insert(expect.end(), rtp.begin(), rtp.end());
                EXPECT_EQ(expect, got);
            }
            // A timeout of 0 does not wait. After two full keep-alive rounds anything misdirected
            // would already be in the socket.
            EXPECT_TRUE(media.Receive(0).empty());
        });
    }
}

TEST_F(StrmAddrTest, KeepAliveNeedsSenderModeAndASendChannel)
{
    InChild([] {
        u32 user = InitUser(MP_USER_CONF);
        StrmSession *session = SessionOf(user, MP_SESSION_AUDIO);
        MediaProcessKeepAlive ka{};
        // A long interval keeps the timer from firing while the case runs; the sequence counter
        // then moves only through the direct calls below.
        ka.interval = 60;
        ka.payloadType = 13;
        snprintf(ka.addr, sizeof(ka.addr), "0.0.0.0");
        EXPECT_EQ(1u, StreamSsnConfigKeepAlive(user, MP_SESSION_AUDIO, &ka));
        EXPECT_EQ(0u, session->h460Timer);
        EXPECT_EQ(1u, StreamSsnConfigKeepAlive(7, MP_SESSION_AUDIO, &ka));
        memset(ka.addr, 'x', sizeof(ka.addr));  // unterminated text
        EXPECT_EQ(1u, StreamSsnConfigKeepAlive(user, MP_SESSION_AUDIO, &ka));
        snprintf(ka.addr, sizeof(ka.addr), "127.0.0.1");
        // The configuration succeeds without any stream in the session; the timer is made all the
        // same, and a missing send channel matters only when a packet is due.
        ASSERT_EQ(0u, StreamSsnConfigKeepAlive(user, MP_SESSION_AUDIO, &ka));
        EXPECT_NE(0u, session->h460Timer);
        // The keep-alive function takes its session as a 64-bit number, so the pointer is
        // converted in the same way and the function called directly in place of the timer.
        const u64 arg = reinterpret_cast<uintptr_t>(session);
        // Outside sender mode the function must return before it touches the sequence counter,
        // which therefore still reads 0.
        ASSERT_EQ(0u, StreamConfigH460(0));
        StrmSessionH460KeepAlive(arg, nullptr, 0);
        EXPECT_EQ(0u, session->h460Seq);
        ASSERT_EQ(0u, StreamConfigH460(STRM_H460_MODE_SENDER));
        StrmSessionH460KeepAlive(arg, nullptr, 0);  // no send channel: nothing to send, the counter moves
        EXPECT_EQ(1u, session->h460Seq);
        EXPECT_EQ(1u, StreamSsnConfigKeepAlive(user, 3, &ka));
        EXPECT_EQ(1u, StreamSsnConfigKeepAlive(user, MP_SESSION_AUDIO, nullptr));
    });
}

TEST_F(StrmAddrTest, NonSocketModeIsForTheAuxSessionOnly)
{
    InChild([] {
        u32 user = InitUser(MP_USER_CONF);
        const u32 video = MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_SEND, 0);
        const u32 aux = MP_STRM_NO(MP_SESSION_AUX, MP_DIR_SEND, 0);
        AddStream(user, video);
        AddStream(user, aux);
        EXPECT_EQ(1u, StreamSsnEnableNonSocketMode(user, video, 1, 1, 2));
        // The session is right here, but slot 1 was not added to it.
        EXPECT_EQ(1u, StreamSsnEnableNonSocketMode(user, MP_STRM_NO(MP_SESSION_AUX, MP_DIR_SEND, 1), 1, 1, 2));
        // Each 64-bit value carries two numbers, RTP in the low half and RTCP in the high half.
        // The first one thus gives 0x11 for RTP in and 0x22 for RTCP in, the second one 0x33 and
        // 0x44 for the out side.
        ASSERT_EQ(0u, StreamSsnEnableNonSocketMode(user, aux, 1, 0x0000002200000011ull, 0x0000004400000033ull));
        const StrmSession *session = SessionOf(user, MP_SESSION_AUX);
        EXPECT_EQ(0x11u, session->auxRtpIn);
        EXPECT_EQ(0x22u, session->auxRtcpIn);
        EXPECT_EQ(0x33u, session->auxRtpOut);
        EXPECT_EQ(0x44u, session->auxRtcpOut);
        const StrmChannel *ch = Chan(aux);
        // No bind was made in this case, so both transports were created by the call above, and
        // the RTP instance has been put on the new one.
        ASSERT_NE(nullptr, Trans(ch->rtpTrans));
        ASSERT_NE(nullptr, Trans(ch->rtcpTrans));
        EXPECT_EQ(reinterpret_cast<void *>(StrmAuxRtpNonSocketSndRecv),
                  reinterpret_cast<void *>(Trans(ch->rtpTrans)->TransMode));
        EXPECT_EQ(reinterpret_cast<void *>(StrmAuxRtcpNonSocketSndRecv),
                  reinterpret_cast<void *>(Trans(ch->rtcpTrans)->TransMode));
        EXPECT_EQ(ch->rtpTrans, Rtp(ch->rtp)->transport);
        // Switching off only removes the two functions; the transports stay attached to the
        // channel.
        ASSERT_EQ(0u, StreamSsnEnableNonSocketMode(user, aux, 0, 0, 0));
        EXPECT_EQ(nullptr, Trans(ch->rtpTrans)->TransMode);
        EXPECT_EQ(nullptr, Trans(ch->rtcpTrans)->TransMode);
    });
}

TEST_F(StrmAddrTest, ReceiveSideSwitches)
{
    InChild([] {
        u32 screen = InitUser(MP_USER_SCREEN);
        u32 conf = InitUser(MP_USER_CONF);
        const u32 screenRecv = MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_RECV, 0);
        const u32 screenSend = MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_SEND, 0);
        const u32 confRecv = MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_RECV, 1);
        for (auto [user, strm] : {std::pair<u32, u32>{screen, screenRecv}, {screen, screenSend}, {conf, confRecv}}) {
            AddStream(user, strm);
            // The stream number as last argument gives each stream an RTCP instance of its own.
            // With an equal key the two streams of the screen user would share one, and the
            // anti-loss value of the receive stream would show up on the send stream.
            ASSERT_EQ(0u, StreamSsnCreateRtcpByTxAddr(user, strm, "127.0.0.1", 7020, static_cast<u16>(strm)));
            u16 port = FreePort();
            ASSERT_EQ(0u, Bind(user, strm, "127.0.0.1", &port));
        }
        struct Case {
            u32 strm;
            u32 delay;
            u32 antiLoss;
            u8 ignore;
        };
        // The delay of 100 is given only to the receive stream of the screen user. Anti-loss and
        // the ignore flag reach both receive streams, whatever the user type, and the send stream
        // gets neither.
        const Case cases[] = {{screenRecv, 100, 3, 1}, {screenSend, 0, 0, 0}, {confRecv, 0, 3, 1}};
        for (const Case &c : cases) {
            // A value that no row expects, so a 0 afterwards shows that the setter wrote it and
            // did not simply skip the stream.
            Rtp(Chan(c.strm)->rtp)->recoveryDelayMs = 55;
            EXPECT_EQ(0u, StreamSetCastType(c.strm, 1));
            EXPECT_EQ(c.delay, Rtp(Chan(c.strm)->rtp)->recoveryDelayMs) << c.strm;
            EXPECT_EQ(0u, StreamSetAntiLoss(c.strm, 3));
            EXPECT_EQ(c.antiLoss, Rtcp(Chan(c.strm)->rtcp)->antiLoss) << c.strm;
            // The drop flag is kept in the user's queue entry for the stream, so the stream needs
            // a queue before the flag can be found there.
            ASSERT_EQ(0u, StreamBindStrmToQueue(c.strm, 0x500 + MP_STRM_SLOT(c.strm), 0));
            EXPECT_EQ(0u, StreamCfgDataDrop(c.strm, 1));
            EXPECT_EQ(c.ignore, Trans(Chan(c.strm)->rtpTrans)->ignore) << c.strm;
            const StrmUser *u = Chan(c.strm)->owner->owner;
            bool flagged = false;
            for (const StrmQueueEntry &q : u->queues) {
                if (q.strmNo == c.strm) {
                    flagged = q.dropFlag == 1;
                }
            }
            // The queue entry is flagged for every row, the send stream included. Only the ignore
            // flag of the transport depends on the direction.
            EXPECT_TRUE(flagged) << c.strm;
        }
        const u32 missing = MP_STRM_NO(MP_SESSION_AUDIO, MP_DIR_RECV, 4);
        EXPECT_EQ(1u, StreamCfgDataDrop(missing, 1));
        EXPECT_EQ(1u, StreamSetCastType(missing, 1));
        EXPECT_EQ(1u, StreamSetAntiLoss(missing, 1));
    });
}

TEST_F(StrmAddrTest, SessionValuesStoredByUserAndMediaType)
{
    InChild([] {
        u32 user = InitUser(MP_USER_CONF);
        const u32 strm = MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_SEND, 0);
        AddStream(user, strm);
        StrmSession *session = SessionOf(user, MP_SESSION_VIDEO);
        // The id does not fit in 32 bits, so a cut to u32 on the way would show. The value is
        // stored under the direction passed as third argument and not under that of the stream,
        // which is a send stream here.
        EXPECT_EQ(0u, StreamSsnSetMultiplexHdr(user, strm, MP_DIR_RECV, 0x1122334455ull, 8));
        EXPECT_EQ(0x1122334455ull, session->rtcpMultiId[MP_DIR_RECV]);
        EXPECT_EQ(8u, session->rtcpMultiLen[MP_DIR_RECV]);
        // Direction 4 is past the end of the per-direction tables and is refused; the next line
        // does the same for an unknown user.
        EXPECT_EQ(1u, StreamSsnSetMultiplexHdr(user, strm, 4, 1, 1));
        EXPECT_EQ(1u, StreamSsnSetMultiplexHdr(6, strm, 1, 1, 1));
        EXPECT_EQ(0u, StreamSsnSetBandwidth(user, MP_SESSION_VIDEO, 2048));
        EXPECT_EQ(2048u, session->bandwidth);
        EXPECT_EQ(1u, StreamSsnSetBandwidth(user, 3, 1));
        EXPECT_EQ(0u, StreamSsnSetMsgNotify(user, MP_SESSION_VIDEO, 77, mpstream::RecordingCallback));
        EXPECT_EQ(77u, session->notifyValue);
        EXPECT_EQ(reinterpret_cast<void *>(mpstream::RecordingCallback), reinterpret_cast<void *>(session->notify));
        EXPECT_EQ(0u, StreamSsnConfigSnp(user, 3));
        // The SNP period belongs to the user as a whole, so one call sets it in the sessions of
        // all media types, 3 seconds becoming 3000 ms.
        for (const StrmSession &s : StrmCheckUserById(user)->sessions) {
            EXPECT_EQ(3000u, s.snpPeriodMs);
        }
        EXPECT_EQ(1u, StreamSsnConfigSnp(6, 3));
    });
}

// ---- channel configuration ----

TEST_F(StrmChanCfgTest, SsrcChangesOnlyWhenFixedOrAlreadySet)
{
    InChild([] {
        u32 user = InitUser(MP_USER_CONF);
        const u32 strm = MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_SEND, 0);
        AddStream(user, strm);
        struct Step {
            u32 ssrc;
            u8 fixed;
            u32 stored;
            u8 storedFlag;
        };
        // Each step starts from what the last one stored. A value that is not fixed is ignored
        // while none is stored (0x1234), but replaces one that is there (0x5555 over 0xABCD) and
        // clears the flag. A 0 then empties the store, and 0x7777 is ignored just like the first
        // value.
        const Step steps[] = {{0x1234, 0, 0, 0}, {0xABCD, 1, 0xABCD, 1}, {0xABCD, 1, 0xABCD, 1},
                              {0x5555, 0, 0x5555, 0}, {0, 0, 0, 0}, {0x7777, 0, 0, 0}};
        for (const Step &s : steps) {
            EXPECT_EQ(0u, StreamSetSSRC(strm, s.ssrc, s.fixed));
            EXPECT_EQ(s.stored, Chan(strm)->ssrc) << std::hex << s.ssrc;
            EXPECT_EQ(s.storedFlag, Chan(strm)->ssrcFlag);
            // A stored 0 means that the layer has no SSRC of its own to apply, so what the
            // instance uses then is not compared.
            if (s.stored != 0) {
                EXPECT_EQ(s.stored, RtpGetSSRC(static_cast<u32>(Chan(strm)->rtp)));
            }
        }
        EXPECT_EQ(1u, StreamSetSSRC(MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_SEND, 3), 1, 1));
    });
}

TEST_F(StrmChanCfgTest, ResultConventionsOfTheSetters)
{
    InChild([] {
        u32 user = InitUser(MP_USER_CONF);
        const u32 strm = MP_STRM_NO(MP_SESSION_AUDIO, MP_DIR_SEND, 0);
        const u32 missing = MP_STRM_NO(MP_SESSION_AUDIO, MP_DIR_SEND, 7);
        AddStream(user, strm);
        struct Case {
            const char *name;
            std::function<u32(u32)> call;
            u32 found;
            u32 absent;
        };
        // The two numbers are the results for an existing and for a missing stream. The first
        // three setters give 1 in both cases and the next two 0 in both, so their result tells a
        // caller nothing. Only the last four tell a missing stream by 1.
        const Case cases[] = {
            {"protocol", [](u32 s) { return StreamSetProtocol(s, 0); }, 1, 1},
            {"multiplex", [](u32 s) { return StreamSetMultiplex(s, 9, 4); }, 1, 1},
            {"duplicate", [](u32 s) { return StreamSetDuplicate(s, 2); }, 1, 1},
            {"dtmf", [](u32 s) { return StreamSetDtmfPayload(s, 101); }, 0, 0},
            {"jitter", [](u32 s) { return StreamSetJitterLength(s, 80, 48000); }, 0, 0},
            {"payload", [](u32 s) { return StreamSetPayload(s, 96); }, 0, 1},
            {"bit1x", [](u32 s) { return StreamSetRtpBit1x(s, 3); }, 0, 1},
            {"create", [](u32 s) { return StreamCreateRtpChannel(s); }, 0, 1},
            {"auto remote", [](u32 s) { return StreamSsnSetAutoRemoteAddressMode(s, 1); }, 0, 1},
        };
        for (const Case &c : cases) {
            EXPECT_EQ(c.found, c.call(strm)) << c.name;
            EXPECT_EQ(c.absent, c.call(missing)) << c.name;
        }
        // Reads back what the calls stored. This is the proof that multiplex and duplicate did
        // their work although they returned 1.
        const StrmChannel *ch = Chan(strm);
        EXPECT_EQ(101u, ch->dtmfPayload);
        EXPECT_EQ(80u, ch->jitterLen);
        EXPECT_EQ(48000u, ch->clockRate);
        EXPECT_EQ(96u, Rtp(ch->rtp)->payloadType);
        EXPECT_EQ(48000u, Rtp(ch->rtp)->clockRate);
        EXPECT_EQ(9u, ch->multiId);
        EXPECT_EQ(4u, ch->multiLen);
        EXPECT_EQ(2u, ch->duplicate);
        EXPECT_EQ(1u, StreamSetMaxBandwidth(missing, 512));
        (void)StreamSetMaxBandwidth(strm, 512);  // the stack's status: the instance has no transport yet
        // The channel keeps the value whatever the stack answered, so it is there to be used
        // later.
        EXPECT_EQ(512u, ch->bandwidth);
        // The time extension is kept by the session for each direction, not by the channel.
        EXPECT_EQ(3u, SessionOf(user, MP_SESSION_AUDIO)->sendTimeExt[MP_DIR_SEND]);
        EXPECT_EQ(1u, ch->autoRemote);
    });
}

TEST_F(StrmChanCfgTest, SendTimeExtensionIsRefusedForADirectionAboveThree)
{
    InChild([] {
        u32 user = InitUser(MP_USER_CONF);
        const u32 strm = MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_RECV, 0);
        AddStream(user, strm);
        EXPECT_EQ(0u, StreamSetRtpBit1x(strm, 5));
        // Sets a further bit in the direction byte of the stream number, which makes the direction
        // larger than 3. The call must be refused before it is used as an index, and the 5 stored
        // before must survive.
        EXPECT_EQ(1u, StreamSetRtpBit1x(strm | (4u << 8), 9));
        StrmSession *session = SessionOf(user, MP_SESSION_VIDEO);
        EXPECT_EQ(5u, session->sendTimeExt[MP_DIR_RECV]);
        // A value other than 0 installs the send-time hook on the instance, and 0 takes it away
        // again.
        EXPECT_NE(nullptr, reinterpret_cast<void *>(Rtp(Chan(strm)->rtp)->pktSendTime));
        EXPECT_EQ(0u, StreamSetRtpBit1x(strm, 0));
        EXPECT_EQ(nullptr, reinterpret_cast<void *>(Rtp(Chan(strm)->rtp)->pktSendTime));
    });
}

TEST_F(StrmChanCfgTest, ASecondCreateKeepsTheFirstRtpInstance)
{
    InChild([] {
        u32 user = InitUser(MP_USER_WIREDLESS);
        const u32 strm = MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_SEND, 0);
        ASSERT_EQ(0u, StreamAddStrmToUser(user, strm));
        // The queue is bound before the RTP instance exists, so creating the instance has to carry
        // the stored queue id over into its context.
        ASSERT_EQ(0u, StreamBindStrmToQueue(strm, 0x321, 0));
        ASSERT_EQ(0u, StreamCreateRtpChannel(strm));
        const u64 first = Chan(strm)->rtp;
        ASSERT_TRUE(Alive(first));
        // Success is reported without a new instance. A replacement would leave the first one
        // behind with the queue and stream number already set on it.
        EXPECT_EQ(0u, StreamCreateRtpChannel(strm));
        EXPECT_EQ(first, Chan(strm)->rtp);
        EXPECT_EQ(0x321u, g_astRtpCtx[RTP_HANDLE_SLOT(first)].queueId);
        EXPECT_EQ(1u, g_astRtpCtx[RTP_HANDLE_SLOT(first)].extendCheck);
        EXPECT_EQ(strm, g_astRtpCtx[RTP_HANDLE_SLOT(first)].streamNo);
    });
}

TEST_F(StrmChanCfgTest, StatisticsOfAMissingStreamAreZero)
{
    InChild([] {
        const u32 missing = MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_RECV, 2);
        u32 net[9];
        u32 err[4];
        u32 jit[9];
        // Filled with a pattern so that the zeros found later can only have been written by the
        // calls, in every word and even where the call returns 1.
        memset(net, 0xAB, sizeof(net));
        memset(err, 0xAB, sizeof(err));
        memset(jit, 0xAB, sizeof(jit));
        // The network call reports 0 for a missing stream, unlike the other two, so a caller
        // cannot detect a missing stream by its result.
        EXPECT_EQ(0u, StreamGetNetworkInfo(missing, net));
        EXPECT_EQ(1u, StreamGetErrorInfo(missing, err));
        EXPECT_EQ(1u, StreamGetJitterInfo(missing, jit));
        for (u32 w : net) {
            EXPECT_EQ(0u, w);
        }
        for (u32 w : err) {
            EXPECT_EQ(0u, w);
        }
        for (u32 w : jit) {
            EXPECT_EQ(0u, w);
        }
        u32 user = InitUser(MP_USER_WIREDLESS);
        const u32 strm = MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_RECV, 0);
        AddStream(user, strm);
        EXPECT_EQ(0u, StreamGetNetworkInfo(strm, net));
        EXPECT_EQ(1u, net[0]);  // a wiredless receive stream that got nothing yet
        EXPECT_EQ(0u, StreamGetErrorInfo(strm, err));
        EXPECT_EQ(0u, StreamGetJitterInfo(strm, jit));
    });
}

TEST_F(StrmChanCfgTest, EnableAppliesTheStoredValuesAndTheCacheMode)
{
    struct Case {
        u8 nack;
        u8 arq;
        u32 jitter;
        u32 mode;
    };
    // The four rows give the order of precedence: NACK wins with mode 2, then ARQ with mode 1.
    // With neither, a jitter length gives mode 3 and none gives mode 4.
    const Case cases[] = {{1, 1, 60, 2}, {0, 1, 60, 1}, {0, 0, 60, 3}, {0, 0, 0, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        InChild([&] {
            u32 user = InitUser(MP_USER_CONF);
            const u32 strm = MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_RECV, 0);
            // AddStream is not used here because it would create the RTP instance at once, and the
            // values below must be set while there is none.
            ASSERT_EQ(0u, StreamAddStrmToUser(user, strm));
            // values stored before the instance exists
            EXPECT_EQ(1u, StreamSetPayload(MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_RECV, 5), 97));
            EXPECT_EQ(0u, StreamSetPayload(strm, 97));
            EXPECT_EQ(0u, StreamSetMaxBandwidth(strm, 4000));
            EXPECT_EQ(0u, StreamSetSSRC(strm, 0x0BADF00D, 1));
            EXPECT_EQ(0u, StreamSetJitterLength(strm, c.jitter, 90000));
            StreamSetRecoverMethod(strm, AppRecovery);
            StrmSession *session = SessionOf(user, MP_SESSION_VIDEO);
            // Written straight into the session, as these two only serve as input to the choice of
            // the cache mode at enable.
            session->nack = c.nack;
            session->arq = c.arq;
            ASSERT_EQ(0u, StreamSsnCreateRtcpByTxAddr(user, strm, "127.0.0.1", 7030, 0));
            ASSERT_EQ(0u, StreamCreateRtpChannel(strm));
            ASSERT_EQ(0u, StreamEnableStrm(strm));
            const RtpInstance *inst = Rtp(Chan(strm)->rtp);
            ASSERT_NE(nullptr, inst);
            EXPECT_EQ(c.mode, inst->cacheMode);
            EXPECT_EQ(97u, inst->payloadType);
            EXPECT_EQ(0x0BADF00Du, inst->ulSsrc);
            EXPECT_EQ(90000u, inst->clockRate);
            EXPECT_NE(nullptr, reinterpret_cast<void *>(inst->streamNotify));
            EXPECT_NE(nullptr, reinterpret_cast<void *>(inst->recvRecovery));
            // The application's function is kept in the channel. On the instance it is only
            // checked that some recovery hook is set, and setting null below must clear both the
            // instance's hook and the channel's recovery field.
            EXPECT_EQ(reinterpret_cast<void *>(AppRecovery), reinterpret_cast<void *>(Chan(strm)->appRecovery));
            StreamSetRecoverMethod(strm, nullptr);
            EXPECT_EQ(nullptr, reinterpret_cast<void *>(Rtp(Chan(strm)->rtp)->recvRecovery));
            EXPECT_EQ(0u, Chan(strm)->recvRecovery);
        });
    }
}


// An RTCP APP packet goes to the user's first application-control queue as a
// shared copy; a copy that cannot be written is released again.
TEST_F(StrmChanCfgTest, ApplicationPacketsCopyOnlyWhereAQueueTakesThem)
{
    InChild([] {
        LayerPool pool;
        ASSERT_TRUE(pool.ok());
        u32 user = InitUser(MP_USER_CONF);
        StrmSession *session = SessionOf(user, MP_SESSION_AUDIO);
        RTP_BUFFER *buf = RtpAllocBufferType();
        ASSERT_NE(nullptr, buf);
        // A complete APP packet: version 2, packet type 204, length 2. The length counts 32-bit
        // words less one, so 2 stands for 12 bytes: header, SSRC and the four letters of the name.
        const u8 app[] = {0x80, 204, 0, 2, 0, 0, 0, 1, 'C', 'T', 'L', 'N'};
        memcpy(buf->pData, app, sizeof(app));
        buf->dataLen = sizeof(app);
        struct Case {
            u32 event;
            u8 type;
            u32 len;
            u32 queue;
        };
        const Case cases[] = {{2, 204, sizeof(app), 0},     // no used entry
                              {1, 204, sizeof(app), 0x77},  // another kind
                              {2, 200, sizeof(app), 0x77},  // not APP
                              {2, 204, 1, 0x77},            // too short to read the type
                              {2, 204, sizeof(app), 0x77}}; // no such queue: the write fails
        // Taken after the buffer was allocated, so each row must come back to exactly this number.
        const u32 freeBefore = rtp_test::Pool::Free();
        for (const Case &c : cases) {
            // A queue id of 0 marks the entry as unused. The other rows use 0x77, so that only the
            // event, the type or the length can stop the packet before the write.
            StrmCheckUserById(user)->appCtrlQueues[0][3].queueId = c.queue;
            buf->pData[1] = c.type;
            buf->dataLen = c.len;
            StrmRtcpAppNotify(session, 0, c.event, buf);
            // One reference is the case's own. In the last row a copy is made for the queue and
            // the write fails, so a forgotten release would show here or in the pool count below.
            EXPECT_EQ(1u, buf->refCnt) << c.event << " " << (int)c.type << " " << c.len;
            EXPECT_EQ(freeBefore, rtp_test::Pool::Free());
        }
        // A missing session and a missing buffer must both be taken without a crash.
        StrmRtcpAppNotify(nullptr, 0, 2, buf);
        StrmRtcpAppNotify(session, 0, 2, nullptr);
        RtpFreeBuffer(buf);
    });
}


// The feedback requests go out on the channel's RTCP transport to the remote
// RTCP address, each as its own RTCP packet type and format.
TEST_F(StrmChanCfgTest, FeedbackRequestsReachTheRemoteRtcpAddress)
{
    InChild([] {
        LayerPool pool;
        ASSERT_TRUE(pool.ok());
        u32 user = InitUser(MP_USER_CONF);
        const u32 strm = MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_RECV, 0);
        Peer rtcpPeer;
        u16 rtp = 0;
        u16 rtcp = 0;
        ASSERT_NO_FATAL_FAILURE(AddRtpRtcpStream(user, strm, rtcpPeer.port, &rtp, &rtcp));
        ASSERT_EQ(0u, StreamSsnSetRtcpRmtAddr(user, strm, rtcpPeer.port, "127.0.0.1"));
        ASSERT_EQ(0u, StreamEnableStrm(strm));
        const u32 trans = static_cast<u32>(Chan(strm)->rtcpTrans);
        struct Case {
            const char *name;
            std::function<u32()> call;
            u8 pt;
            u8 fmt;
        };
        // Type 205 is transport feedback and 206 is payload-specific feedback; the format
        // separates the requests within a type.
        const Case cases[] = {
            {"fir", [&] { return StreamFirRequest(strm); }, 206, RTCP_PSFB_FIR},
            {"pli", [&] { return StreamPliFeedBack(strm); }, 206, RTCP_PSFB_PLI},
            {"tmmbr", [&] { return StreamSendFlowRequest(strm, 1500); }, 205, RTCP_FMT_TMMBR},
            {"tmmbn", [&] { return StreamSendFlowIndication(strm, 1500); }, 205, RTCP_FMT_TMMBN},
        };
        for (const Case &c : cases) {
            // Empties the socket first, so that a packet left over from the row before cannot
            // satisfy this one.
            rtcpPeer.Drain();
            EXPECT_EQ(0u, c.call()) << c.name;
            bool found = false;
            // The request may leave only when the transport is driven, so each round pushes the
            // send side before it reads. The first read waits up to 50 ms, the further ones take
            // only what is already there.
            ASSERT_TRUE(nuvi::testing::WaitFor([&] {
                (void)TransportSendData2Network(trans, -1, TRANS_PORT_TYPE_OTHER);
                for (Bytes got = rtcpPeer.Receive(50); !got.empty() && !found; got = rtcpPeer.Receive(0)) {
                    // walk the compound packet by its length words
                    for (size_t at = 0; at + 4 <= got.size();) {
                        // The format is in the low five bits of the first byte; the upper three
                        // hold the version and the padding bit.
                        if (got[at + 1] == c.pt && (got[at] & 0x1F) == c.fmt) {
                            found = true;
                        }
                        // The length field counts 32-bit words less one: a value of 2 moves on by
                        // 4 * (1 + 2) = 12 bytes. The step is at least 4, so the walk ends even on
                        // a zero length, and the loop condition keeps the four header bytes inside
                        // the packet.
                        at += 4u * (1u + ((size_t)got[at + 2] << 8 | got[at + 3]));
                    }
                }
                return found;
            })) << c.name;
        }
        const u32 missing = MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_RECV, 6);
        EXPECT_EQ(1u, StreamFirRequest(missing));
        EXPECT_EQ(1u, StreamPliFeedBack(missing));
        EXPECT_EQ(1u, StreamSendFlowRequest(missing, 1));
        EXPECT_EQ(1u, StreamSendFlowIndication(missing, 1));
    });
}


// The statistics words of a receive stream count what its transport took in.
TEST_F(StrmChanCfgTest, NetworkInfoCountsTheReceivedPackets)
{
    InChild([] {
        LayerPool pool;
        ASSERT_TRUE(pool.ok());
        u32 user = InitUser(MP_USER_CONF);
        const u32 strm = MP_STRM_NO(MP_SESSION_AUDIO, MP_DIR_RECV, 0);
        u16 local = 0;
        ASSERT_NO_FATAL_FAILURE(AddBoundStream(user, strm, &local));
        Peer peer;
        ASSERT_EQ(0u, StreamSsnSetRtpRmtAddr(user, strm, peer.port, "127.0.0.1"));
        ASSERT_EQ(0u, StreamSetPayload(strm, 0));
        ASSERT_EQ(0u, StreamEnableStrm(strm));
        const u32 trans = static_cast<u32>(Chan(strm)->rtpTrans);
        // The sequence numbers 0 to 9 are ten, and one of them is skipped, so nine packets are
        // sent.
        const u32 kPackets = 9;
        for (u16 seq = 0; seq <= kPackets; ++seq) {
            if (seq == 4) {
                continue;  // lost on the way
            }
            // A 12-byte header and 160 bytes of payload. Bytes that are not overwritten keep 0x55,
            // which includes the middle two of the SSRC; it is the same in each packet, so all of
            // them belong to one source.
            Bytes b(12 + 160, 0x55);
            b[0] = 0x80;
            b[1] = 0;
            b[2] = 0;
            b[3] = static_cast<u8>(seq);
            // The timestamp follows the sequence number, 160 per packet, also across the gap:
            // packet 5 carries 800 although packet 4 was not sent.
            const u32 ts = 160u * seq;
            b[4] = static_cast<u8>(ts >> 24);
            b[5] = static_cast<u8>(ts >> 16);
            b[6] = static_cast<u8>(ts >> 8);
            b[7] = static_cast<u8>(ts);
            b[8] = 0x0A;
            b[11] = 0x01;
            peer.SendTo(local, b);
        }
        u32 net[9] = {0};
        ASSERT_TRUE(nuvi::testing::WaitFor([&] {
            TransportReadDataFromNetwork(trans, 1);
            (void)StreamGetNetworkInfo(strm, net);
            // Waits with "at least", and the exact count is checked afterwards, so a packet
            // counted twice would fail the check below instead of hanging the wait.
            return net[5] >= kPackets;
        })) << net[5];
        EXPECT_EQ(kPackets, net[5]);
        // Nine packets of 172 bytes make 1548, so the byte count includes the RTP header but not
        // the UDP and IP headers.
        EXPECT_EQ(kPackets * (12u + 160u), net[4]);
        EXPECT_EQ(1u, net[3]);  // the gap
        EXPECT_EQ(0u, net[8]);
    });
}

}  // namespace
