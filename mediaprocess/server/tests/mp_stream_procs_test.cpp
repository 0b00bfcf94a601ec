// Per-packet procedures and buffer operations of the stream layer: the
// send-time extension on real channels, buffer operations without a
// channel, the deep bulk write into a queue with its own pool, the aux
// session's queue callbacks, the round-trip average, the crypto text and
// the HID send's ownership of its buffer.
#include <gtest/gtest.h>

#include <atomic>

#include <mutex>
#include <string>
#include <vector>

#include "mp_server_test_support.h"
#include "mp_stream_path_fixture.h"
#include "os_log.h"

namespace {

using mppath::ClientBuffers;
using mppath::InPathChild;
using mppath::Packet;
using mppath::PathStream;

// Assembles four bytes in network order, so 01 02 03 04 reads as 0x01020304. The cast to u32 comes
// before the shift, so a first byte of 0x80 or more does not shift into the sign bit of an int.
u32 Be32(const u8 *p)
{
    return (static_cast<u32>(p[0]) << 24) | (static_cast<u32>(p[1]) << 16) | (static_cast<u32>(p[2]) << 8) | p[3];
}

// Writes an extension header behind the fixed header of b (X bit set).
void AddExtension(RTP_BUFFER *b, u16 profile, u32 bytes)
{
    // The header is laid over bytes 12 to 15 of the packet, which were payload before; nothing
    // moves. The OR keeps the other bits of the first byte.
    b->pData[0] |= STRM_RTP_X_BIT;
    b->pData[12] = static_cast<u8>(profile >> 8);
    b->pData[13] = static_cast<u8>(profile);
    b->pData[14] = 0;
    // The length field counts 32-bit words behind the four-byte extension header: 3 words are 12
    // bytes, so fixed header plus extension end at 12 + 4 + 12 = 28.
    b->pData[15] = 3;
    // The length is set as given, also below 28; the "too short" rows rely on that to get a header
    // that promises more than the packet holds.
    b->dataLen = bytes;
}

// Hands packets straight to the send procedure. A packet without an extension has one inserted,
// one with our profile is stamped in place, and a foreign or truncated extension leaves the packet
// byte for byte as it was.
TEST(StrmProcs, VideoSendStampsTheSendTimeExtension)
{
    InPathChild([](mp_test::LogFixture *) {
        const u32 user = mpstream::InitUser(MP_USER_CONF);
        PathStream tx(user, MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_SEND, 0));
        // The session's extension id for sending; it comes back as the high half of byte 16 in the
        // check of the inserted header.
        tx.ch->owner->sendTimeExt[MP_DIR_SEND] = 5;
        struct Case {
            const char *name;
            int ext;          // 0 none, 1 ours, 2 another profile
            u32 bytes;
            // Bytes the procedure is expected to add: non-zero only where it has to insert the
            // extension itself.
            u32 grows;
            bool stamped;
        };
        // A plain packet of 200 bytes grows by the 16 of the extension, which is where the 216 of
        // the rows with a full extension comes from. The 24 bytes of the last row end before byte
        // 28.
        const Case cases[] = {
            {"no extension", 0, 200, STRM_EXT_GROW, true},
            {"our extension", 1, 216, 0, true},
            {"another profile", 2, 216, 0, false},
            {"ours but too short", 1, 24, 0, false},
        };
        // Mirrors the packet counter in the inserted extension. It moves on only for rows that
        // grow, and the first inserted header is expected to carry 1.
        u32 counter = 0;
        for (const Case &c : cases) {
            // For the lengths used here this yields c.bytes. A row with a length other than 200,
            // 216 or 24 would start from a 200-byte packet, so the condition must change with the
            // table.
            RTP_BUFFER *b = Packet(7, c.bytes == 216 || c.bytes == 24 ? c.bytes : 200);
            ASSERT_NE(nullptr, b);
            if (c.ext != 0) {
                AddExtension(b, c.ext == 1 ? STRM_EXT_PROFILE : 0x1000, c.bytes);
            }
            // The procedure edits the buffer in place, so the comparison copy has to be taken
            // before the call.
            std::vector<u8> before(b->pData, b->pData + b->dataLen);
            // Taken before the call, so that the stamp cannot be earlier than this value.
            const u32 now = RtpUtilMsTime();
            StrmVideoRtpSendProc(tx.ch, tx.rtp, RTP_NOTIFY_SENT, b);
            ASSERT_EQ(c.bytes + c.grows, b->dataLen) << c.name;
            const u8 *p = b->pData;
            if (c.grows != 0) {
                counter++;
                // Inserting may change nothing in the fixed header but the X bit: bytes 1 to 11,
                // with payload type, sequence number, timestamp and SSRC, are compared with the
                // copy.
                EXPECT_EQ(before[0] | STRM_RTP_X_BIT, p[0]) << c.name;
                EXPECT_EQ(0, memcmp(before.data() + 1, p + 1, 11)) << c.name;
                // 0xBEDE marks one-byte element headers and 0x0003 is the length in words. 0x5A is
                // id 5 with length code 10, meaning 11 data bytes; with the element's own header
                // byte that makes the 12 bytes of 3 words.
                EXPECT_EQ((std::vector<u8>{0xBE, 0xDE, 0x00, 0x03, 0x5A, 0x00}), std::vector<u8>(p + 12, p + 18));
                EXPECT_EQ(counter, (static_cast<u32>(p[18]) << 8) | p[19]) << c.name;
                EXPECT_EQ(0, memcmp(before.data() + 12, p + 28, before.size() - 12)) << c.name;  // the payload
            }
            if (c.stamped) {
                EXPECT_GE(Be32(p + STRM_EXT_TIME_AT) - now, 0u) << c.name;
                // The difference is unsigned: a stamp one millisecond before now would give
                // 4294967295 and fail here. The wide limit leaves room for a slow machine.
                EXPECT_LT(Be32(p + STRM_EXT_TIME_AT) - now, 60000u) << c.name;
                // The stamped byte count already includes the packet being sent, at its length
                // after the insertion: what the transport has counted so far plus 216 for the
                // first two rows.
                EXPECT_EQ(TransportBytes(tx.rtpTrans, 1) + b->dataLen, Be32(p + STRM_EXT_BYTES_AT)) << c.name;
            } else {
                EXPECT_EQ(before, std::vector<u8>(p, p + b->dataLen)) << c.name;
            }
            RtpFreeBuffer(b);
        }
        // without the session's id nothing changes
        tx.ch->owner->sendTimeExt[MP_DIR_SEND] = 0;
        // With id 0 the procedure must not insert anything, so the same kind of packet that grew
        // in the first row keeps its 200 bytes and a clear X bit.
        RTP_BUFFER *b = Packet(8);
        StrmVideoRtpSendProc(tx.ch, tx.rtp, RTP_NOTIFY_SENT, b);
        EXPECT_EQ(200u, b->dataLen);
        EXPECT_EQ(0, b->pData[0] & STRM_RTP_X_BIT);
        RtpFreeBuffer(b);
    });
}

// The reader prefers the time in our extension and falls back to the RTP timestamp. Packet(9)
// carries 9 * 3000 = 27000 there, which cannot be confused with the 0x01020304 put into the
// extension.
TEST(StrmProcs, SendTimeReaderTakesTheExtensionOrTheTimestamp)
{
    InPathChild([](mp_test::LogFixture *) {
        struct Case {
            const char *name;
            int ext;
            u32 bytes;
            bool fromExt;
        };
        // The time occupies bytes 20 to 23. A length of 40 covers it, while 22 ends after byte 21
        // and cuts it in half.
        const Case cases[] = {
            {"ours", 1, 40, true},
            {"another profile", 2, 40, false},
            {"no X bit", 0, 40, false},
            {"too short for the time", 1, 22, false},
        };
        for (const Case &c : cases) {
            RTP_BUFFER *b = Packet(9, 40);
            if (c.ext != 0) {
                AddExtension(b, c.ext == 1 ? STRM_EXT_PROFILE : 0x1000, c.bytes);
            }
            // Written in the rows without a usable extension as well, so a reader that skipped the
            // X bit, profile or length check would return 0x01020304 instead of 27000. The buffer
            // was made with 40 bytes, so this stays inside it even when dataLen is 22.
            b->pData[20] = 0x01;
            b->pData[21] = 0x02;
            b->pData[22] = 0x03;
            b->pData[23] = 0x04;
            EXPECT_EQ(c.fromExt ? 0x01020304u : 9u * 3000u, StrmReadSndTs(b)) << c.name;
            // The presence check goes by X bit and profile, not by the length: the truncated row
            // still counts as having our extension although its time is not used.
            EXPECT_EQ(c.ext == 1 ? 1u : 0u, StrmCheckIsRtpPktWithExtHead(&b)) << c.name;
            RtpFreeBuffer(b);
        }
        // Both forms of "no packet" are covered: a null argument and a valid pointer to a null
        // buffer.
        RTP_BUFFER *none = nullptr;
        EXPECT_EQ(0u, StrmCheckIsRtpPktWithExtHead(nullptr));
        EXPECT_EQ(0u, StrmCheckIsRtpPktWithExtHead(&none));
        EXPECT_EQ(0u, StrmReadSndTs(nullptr));
    });
}

// Unlike the video procedure, the audio one does not insert an extension: a packet without one
// stays as it is for both user types, and one that has it keeps its length.
TEST(StrmProcs, AudioSendStampsOnlyAWiredlessUsersExtension)
{
    struct Case {
        u32 userType;
        bool stamped;
    };
    const Case cases[] = {{MP_USER_WIREDLESS, true}, {MP_USER_CONF, false}};
    for (const Case &c : cases) {
        InPathChild([&](mp_test::LogFixture *) {
            const u32 user = mpstream::InitUser(c.userType);
            PathStream tx(user, MP_STRM_NO(MP_SESSION_AUDIO, MP_DIR_SEND, 0));
            tx.ch->owner->sendTimeExt[MP_DIR_SEND] = 3;
            // 60 bytes hold the complete 28-byte header, so a missing stamp can only come from the
            // user type and not from the length.
            RTP_BUFFER *with = Packet(1, 60);
            AddExtension(with, STRM_EXT_PROFILE, 60);
            RTP_BUFFER *without = Packet(2, 60);
            std::vector<u8> plain(without->pData, without->pData + 60);
            StrmAudioRtpSendProc(tx.ch, tx.rtp, RTP_NOTIFY_SENT, with);
            StrmAudioRtpSendProc(tx.ch, tx.rtp, RTP_NOTIFY_SENT, without);
            // 0x5A5A5A5A is the filling Packet left behind the extension header; finding it
            // unchanged means that no time was written.
            EXPECT_EQ(c.stamped, Be32(with->pData + STRM_EXT_TIME_AT) != 0x5A5A5A5Au) << c.userType;
            EXPECT_EQ(plain, std::vector<u8>(without->pData, without->pData + 60));
            EXPECT_EQ(60u, with->dataLen);
            RtpFreeBuffer(with);
            RtpFreeBuffer(without);
        });
    }
}

// The return values differ by kind: the lookup answers 0 for "not there", while the operations
// answer 1 for failure. The same packet goes through the failing calls one after another, so a
// failed insert or send must leave it with the caller.
TEST(StrmProcs, BufferOperationsOfAStreamWithoutChannel)
{
    InPathChild([](mp_test::LogFixture *) {
        const u32 none = MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_RECV, 77);
        RTP_BUFFER *b = Packet(3);
        RTP_BUFFER *out = nullptr;
        u32 a = 0;
        u32 d = 0;
        EXPECT_EQ(0u, StreamCheckBufferBySeqNum(none, 3));
        EXPECT_EQ(1u, StreamInsertBuffer(none, b));
        EXPECT_EQ(1u, StreamSendBuffer(none, b));
        EXPECT_EQ(1u, StreamLatestRecvBuffer(none, &out));
        EXPECT_EQ(1u, StreamSinglePacketDelay(none, &a, &d));
        EXPECT_EQ(1u, StreamRecvBuffer(none, &out, RTP_RECV_IN_ORDER));
        EXPECT_EQ(nullptr, out);
        // These two return no result; the test requires that they come back without touching a
        // missing channel.
        StreamDiscardRecvBuffer(none, 1, 2);
        StreamDataIterator(none, [](RTP_BUFFER *, void *) { return 0u; }, nullptr);
        // a channel without an RTP instance fails the same way
        const u32 user = mpstream::InitUser(MP_USER_CONF);
        // This stream is added to the user without a PathStream around it, so its channel exists
        // but has no RTP instance attached.
        const u32 bare = MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_RECV, 5);
        ASSERT_EQ(0u, StreamAddStrmToUser(user, bare));
        EXPECT_EQ(0u, StreamCheckBufferBySeqNum(bare, 3));
        EXPECT_EQ(1u, StreamInsertBuffer(bare, b));
        EXPECT_EQ(1u, StreamSendBuffer(bare, b));
        // The one release of b, after four failed calls that took it. Had one of them freed it,
        // this would be a second release.
        RtpFreeBuffer(b);
    });
}

// The ownership rule here is the opposite of StreamSendBuffer's: StrmSendBufferTaken consumes the
// buffer whatever it returns, so the caller must not free it after an error.
TEST(StrmProcs, HidStreamTakesItsBufferAlsoWhenTheSendFails)
{
    InPathChild([](mp_test::LogFixture *) {
        const u32 user = mpstream::InitUser(MP_USER_CONF);
        const u32 hid = MP_STRM_NO(MP_SESSION_AUX, MP_DIR_SEND, 9);
        ASSERT_EQ(0u, StreamAddStrmToUser(user, hid));
        StrmChannel *ch = StrmCheckChannelByStrmNo(hid);
        ch->kind = STRM_CHANNEL_KIND_HID;
        // The level is read before the packets are made. Each loop pass takes one buffer and the
        // failing send has to give it back, so the count must end where it began.
        const u32 free = rtp_test::Pool::Free();
        for (int i = 0; i < 3; i++) {
            EXPECT_NE(0u, StrmSendBufferTaken(hid, Packet(1)));   // no key is attached
        }
        EXPECT_EQ(free, rtp_test::Pool::Free());   // each released exactly once
        ClientBuffers in(4);
        // The write reports 0 although the sends behind it cannot succeed. The client keeps its
        // four buffers until in goes away, and the copies made for sending must not remain in use.
        EXPECT_EQ(0u, StrmWriteData(hid, in.data(), in.size()));
        EXPECT_EQ(free - 4, rtp_test::Pool::Free());   // only the client's own
    });
}

// The sources come from the common pool and the copies from the queue's, so the common pool's free
// count shows whether the sources were released, and reading the queue shows whether the copies
// are right.
TEST(StrmProcs, DeepBulkWriteCopiesIntoTheQueuesOwnPool)
{
    InPathChild([](mp_test::LogFixture *) {
        OsShmQueAttr attr{};
        attr.sizeType = 1;
        attr.buffNum = 128;
        u32 queue = 0;
        ASSERT_EQ(0, OsShmAdvancedBuffCreateQueue(&attr, &queue));
        ASSERT_EQ(0u, RtpApiActivateBufferQue(queue, 1));
        // Read after the queue exists, so whatever its creation took is not mistaken for a leak.
        const u32 free = rtp_test::Pool::Free();
        std::vector<RTP_BUFFER *> bufs;
        for (u16 i = 0; i < 64; i++) {
            // Two holes test that null entries are skipped. Sequence number and filling both
            // follow i, so header and payload of a copy can each be traced to its source.
            bufs.push_back(i == 5 || i == 40 ? nullptr : Packet(i, 100, mppath::kPt, static_cast<u8>(i)));
        }
        EXPECT_EQ(0u, StrmDeepWriteBulkBufferQue(queue, bufs.data(), 64));
        EXPECT_EQ(free, rtp_test::Pool::Free());   // the 62 sources went back
        RTP_BUFFER *got[64];
        u32 n = RtpApiReadBulkBufferQue(queue, 0, got, 64);
        EXPECT_EQ(62u, n);
        u32 k = 0;
        // i walks the sources and k the copies, which must keep their order without gaps: source 6
        // is found at got[5], and source 41, behind both holes, at got[39].
        for (u16 i = 0; i < 64 && k < n; i++) {
            if (i == 5 || i == 40) {
                continue;
            }
            EXPECT_EQ(100u, got[k]->dataLen);
            EXPECT_EQ(i, (got[k]->pData[2] << 8) | got[k]->pData[3]);
            EXPECT_EQ(static_cast<u8>(i), got[k]->pData[50]);
            RtpFreeBuffer(got[k]);
            k++;
        }
        // more sources than one bulk holds: the rest is released too
        bufs.clear();
        // Of 70 sources 64 are queued and 6 are not, yet the call returns 0 and takes ownership of
        // the whole array; the free count must be back at its level.
        for (u16 i = 0; i < 70; i++) {
            bufs.push_back(Packet(i));
        }
        EXPECT_EQ(0u, StrmDeepWriteBulkBufferQue(queue, bufs.data(), 70));
        EXPECT_EQ(free, rtp_test::Pool::Free());
        n = RtpApiReadBulkBufferQue(queue, 0, got, 64);
        EXPECT_EQ(64u, n);
        for (u32 i = 0; i < n; i++) {
            RtpFreeBuffer(got[i]);
        }
        // A count of 0 is accepted together with a null array.
        EXPECT_EQ(0u, StrmDeepWriteBulkBufferQue(queue, nullptr, 0));
    });
}

TEST(StrmProcs, AuxNonSocketCallbacksMoveCopiesThroughTheQueues)
{
    InPathChild([](mp_test::LogFixture *) {
        OsShmQueAttr attr{};
        attr.sizeType = 1;
        attr.buffNum = 16;
        u32 out = 0;
        u32 in = 0;
        ASSERT_EQ(0, OsShmAdvancedBuffCreateQueue(&attr, &out));
        ASSERT_EQ(0, OsShmAdvancedBuffCreateQueue(&attr, &in));
        ASSERT_EQ(0u, RtpApiActivateBufferQue(out, 1));
        ASSERT_EQ(0u, RtpApiActivateBufferQue(in, 1));
        // A zeroed session has queue id 0 throughout, which the callbacks treat as no queue and
        // answer with an error.
        StrmSession session{};
        RTP_BUFFER *pkt = Packet(4, 120);
        RTP_BUFFER *got = nullptr;
        // no queues: nothing happens
        EXPECT_NE(0u, StrmAuxRtpNonSocketSndRecv(&session, 0, STRM_AUX_DIR_SEND, pkt, nullptr));
        EXPECT_NE(0u, StrmAuxRtpNonSocketSndRecv(&session, 0, STRM_AUX_DIR_RECV, &got, nullptr));
        EXPECT_EQ(nullptr, got);
        struct Case {
            u32 *outId;
            u32 *inId;
            // The fourth argument changes meaning with the direction: the buffer itself on send,
            // the address of a buffer pointer on receive.
            u32 (*fn)(void *, u32, u32, void *, TransAddr *);
        };
        // RTP and RTCP have their own pair of ids. Only the pair of the current row is set, and it
        // is cleared afterwards, so a callback that used the other pair would find no queue.
        const Case cases[] = {{&session.auxRtpOut, &session.auxRtpIn, StrmAuxRtpNonSocketSndRecv},
                              {&session.auxRtcpOut, &session.auxRtcpIn, StrmAuxRtcpNonSocketSndRecv}};
        for (const Case &c : cases) {
            *c.outId = out;
            *c.inId = in;
            EXPECT_EQ(0u, c.fn(&session, 0, STRM_AUX_DIR_SEND, pkt, nullptr));
            RTP_BUFFER *sent = RtpApiReadBufferQue(out, 0);
            ASSERT_NE(nullptr, sent);
            // A different pointer with equal content proves a copy. The caller keeps pkt, which is
            // why the next row can send it again and it is freed once at the end.
            EXPECT_NE(pkt, sent);
            EXPECT_EQ(120u, sent->dataLen);
            EXPECT_EQ(0, memcmp(pkt->pData, sent->pData, 120));
            // what the peer wrote comes back on receive, once
            EXPECT_EQ(0u, RtpApiWriteBufferQue(in, sent));
            EXPECT_EQ(0u, c.fn(&session, 0, STRM_AUX_DIR_RECV, &got, nullptr));
            EXPECT_EQ(sent, got);
            EXPECT_NE(0u, c.fn(&session, 0, STRM_AUX_DIR_RECV, &got, nullptr));
            // got still pointed to sent from the receive before, so null here shows that a receive
            // from an empty queue clears the caller's pointer.
            EXPECT_EQ(nullptr, got);
            RtpFreeBuffer(sent);
            *c.outId = 0;
            *c.inId = 0;
        }
        RtpFreeBuffer(pkt);
    });
}

// The average covers the slots that hold an RTCP instance; with none, a special value is returned
// instead of a division by zero.
TEST(StrmProcs, SessionRoundTripAverage)
{
    InPathChild([](mp_test::LogFixture *) {
        StrmSession session{};
        EXPECT_EQ(STRM_AVG_RTT_NONE, StrmGetSessionAvgRtt(&session));
        OsMutex lock;
        ASSERT_EQ(0, OsMutexInitRecursive(&lock));
        u32 a = 0;
        u32 b = 0;
        ASSERT_EQ(0u, RtpCreateInstance(nullptr, &lock, RTP_KIND_RTCP, RTP_DIR_SENDRECV, &a, 0));
        ASSERT_EQ(0u, RtpCreateInstance(nullptr, &lock, RTP_KIND_RTCP, RTP_DIR_SENDRECV, &b, 0));
        // The two slots lie apart with empty ones between, so the scan must neither stop at the
        // first gap nor count empty slots: the divisor is 2.
        session.rtcpItems[3].rtcp = a;
        session.rtcpItems[20].rtcp = b;
        EXPECT_EQ((RtcpTtl(a) + RtcpTtl(b)) / 2, StrmGetSessionAvgRtt(&session));
        // Clearing the handle takes the slot out of both sum and divisor, which leaves the value
        // of a alone.
        session.rtcpItems[20].rtcp = 0;
        EXPECT_EQ(RtcpTtl(a), StrmGetSessionAvgRtt(&session));
        (void)RtpDestoryInstance(&a);
        (void)RtpDestoryInstance(&b);
    });
}

TEST(StrmProcs, CryptoAlgorithmText)
{
    struct Case {
        u32 type;
        u32 first;
        u32 second;
        const char *text;
    };
    // The type decides which part of the body is read and how many names appear: two for most
    // types, one for MP_CRYPTO_ZIR, and plain NONE for type 6. Numbers without a name, such as 13
    // and 200, each give UNKNOWN.
    const Case cases[] = {
        {MP_CRYPTO_SRTP, 4, 6, "AES_CTR_HMAC_SHA1_80"},
        {3, 11, 7, "AES_GCM_256_HMAC_SHA1_32"},
        {5, 0, 2, "AES_CBC_1024_HMAC_SHA1_96"},
        {MP_CRYPTO_SEC, 9, 8, "AES_CBC_256_HMAC_SM3_80"},
        {1, 3, 12, "SM4_CTR_AES_EOFB"},
        {MP_CRYPTO_ZIR, 10, 0, "AES_F8"},
        {MP_CRYPTO_NONE, 0, 0, "NONE"},
        {6, 0, 0, "NONE"},
        {MP_CRYPTO_SRTP, 13, 200, "UNKNOWN_UNKNOWN"},
    };
    for (const Case &c : cases) {
        StreamEncryptParam p{};
        p.cryptoType = c.type;
        p.body.srtp.encAlg = c.first;
        p.body.srtp.authAlg = c.second;
        if (c.type == 1 || c.type == MP_CRYPTO_SEC) {
            p.body.sec.items[0].EncryptAlgorith = c.first;
            p.body.sec.items[0].autnAlg = c.second;
        }
        if (c.type == MP_CRYPTO_ZIR) {
            p.body.zir.keys[0].algorithm = c.first;
        }
        // The function appends, so the buffer must already hold a terminated string and what it
        // holds has to survive.
        char text[64] = "crypto:";
        StrmCryptoAlgorithmText(&p, text, sizeof(text));
        EXPECT_EQ(std::string("crypto:") + c.text, text) << c.type;
    }
    // Seven characters and the terminator fill the eight bytes, so there is no room to append even
    // one character.
    char small[8] = "1234567";
    StreamEncryptParam p{};
    StrmCryptoAlgorithmText(&p, small, sizeof(small));   // full: unchanged
    EXPECT_STREQ("1234567", small);
}

// The time LogClock reports to the log while the test steers it. It is atomic so that a thread
// that logs can read it while the loop moves it on.
std::atomic<u64> g_logMs{0};
u64 LogClock()
{
    return g_logMs.load();
}

// The 1 s timer makes a record on every sixth call; of those one goes out
// a minute, with the count of the ones held back.
TEST(StrmProcs, StreamLogIsMadeOnEverySixthCallAndWrittenOnceAMinute)
{
    mppath::ChildOptions opt;
    opt.logs = true;
    InPathChild([](mp_test::LogFixture *logs) {
        const u32 user = mpstream::InitUser(MP_USER_CONF);
        PathStream s(user, MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_RECV, 0));
        StrmStopTimer(&g_strm.streamLogTimer);   // only the calls below
        char one[2048] = {0};
        // The stream's record is printed once directly; its first 40 characters then serve to
        // count the records in the log.
        ASSERT_GT(TransStreamLogPrint(s.rtpTrans, one, sizeof(one)), 0u);
        const std::string first = std::string(one).substr(0, 40);
        // Starting from 0 makes the first call of the loop one that produces a record.
        g_strm.streamLogCalls = 0;
        OsLogRepeatSetClock(LogClock);
        g_logMs = 1000;
        // One call per simulated second gives records at 0, 6, 12 and so on up to 120. Between the
        // written ones at 0 and 60 lie those at 6 to 54, which are 9, and as many between 60 and
        // 120; hence three records and two lines naming 9 held back.
        for (int i = 0; i < 126; i++) {  // calls 0, 60 and 120 write
            StrmWriteStreamLog(0, nullptr, 0);
            g_logMs += 1000;
        }
        // The real clock is put back before the log is read, so that later log lines are no longer
        // timed by the stopped test clock.
        OsLogRepeatSetClock(nullptr);
        const std::string log = logs->Stream();
        EXPECT_EQ(3u, nuvi::testing::Count(log, first)) << first;
        EXPECT_EQ(2u, nuvi::testing::Count(log, "(9 more like it held back)")) << log;
    }, opt);
}

}  // namespace

namespace {

// Guards the list between the receive side, which appends through NoteReceived, and the test,
// which polls its size.
std::mutex g_notifiedMutex;
std::vector<u32> g_notified;   // stream numbers, guarded by g_notifiedMutex

void NoteReceived(u32 strmNo, void *)
{
    std::lock_guard<std::mutex> lock(g_notifiedMutex);
    g_notified.push_back(strmNo);
}

// Takes the lock itself, so it must not be called by code that already holds g_notifiedMutex.
size_t Notified()
{
    std::lock_guard<std::mutex> lock(g_notifiedMutex);
    return g_notified.size();
}

TEST(StrmProcs, VideoReceiveNotifiesEveryPacketButLateOnes)
{
    InPathChild([](mp_test::LogFixture *) {
        const u32 user = mppath::InitUser(MP_USER_CONF);
        PathStream tx(user, MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_SEND, 0), STRM_TRANS_CLASS_RECV, 0x12340000);
        PathStream rx(user, MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_RECV, 0), STRM_TRANS_CLASS_RECV, 0x43210000);
        tx.PointAt(rx);
        rx.PointAt(tx);
        // The stream may already be receiving at this point, so the callback is set under the
        // channel lock. StrmVideoRtpRecvProc, installed next, is what leads to it.
        ASSERT_TRUE(StrmLockChannel(rx.ch));
        rx.ch->recvNotify = NoteReceived;
        StrmUnlockChannel(rx.ch);
        ASSERT_EQ(0u, RtpSetStreamNotify(rx.rtp, StrmVideoRtpRecvProc));
        ClientBuffers in(12);
        ASSERT_EQ(0u, StrmWriteData(tx.strmNo, in.data(), in.size()));
        EXPECT_TRUE(nuvi::testing::WaitFor([] { return Notified() >= 12; }));
        // the buffers the receive path holds: visited in order, found by number
        u32 visits = 0;
        // Returning 0 lets the iteration go on. The count is made before the first read, since
        // reading takes the packets from the client's point of view.
        StreamDataIterator(rx.strmNo, [](RTP_BUFFER *, void *arg) {
            ++*static_cast<u32 *>(arg);
            return 0u;
        }, &visits);
        EXPECT_EQ(12u, visits);
        EXPECT_EQ(12u, mppath::ReadUntil(rx.strmNo, 12).size());
        RTP_BUFFER *latest = nullptr;
        ASSERT_EQ(0u, StreamLatestRecvBuffer(rx.strmNo, &latest));
        // The number is taken from the packet itself, because the send instance numbers its
        // packets on its own and not as ClientBuffers filled them.
        const u16 last = static_cast<u16>((latest->pData[2] << 8) | latest->pData[3]);
        EXPECT_EQ(1u, StreamCheckBufferBySeqNum(rx.strmNo, last));
        // The cast makes the sum wrap at 65536 like the number on the wire.
        EXPECT_EQ(0u, StreamCheckBufferBySeqNum(rx.strmNo, static_cast<u16>(last + 100)));
        // a packet older than what was read is not notified
        const size_t before = Notified();
        RTP_BUFFER *old = Packet(1);
        // A direct call, so the count can be compared at once without waiting. The procedure
        // leaves the packet with its caller, who frees it.
        StrmVideoRtpRecvProc(rx.ch, rx.rtp, RTP_NOTIFY_RECV, old);
        EXPECT_EQ(before, Notified());
        RtpFreeBuffer(old);
        // Held to the end of the scope for reading the list directly; the mutex is not recursive,
        // so Notified() cannot be used below.
        std::lock_guard<std::mutex> lock(g_notifiedMutex);
        EXPECT_EQ(std::vector<u32>(g_notified.size(), rx.strmNo), g_notified);
    });
}

TEST(StrmProcs, ApplicationRecoveryGoesToTheChannelsFunction)
{
    InPathChild([](mp_test::LogFixture *) {
        const u32 user = mpstream::InitUser(MP_USER_CONF);
        const u32 strmNo = MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_RECV, 3);
        ASSERT_EQ(0u, StreamAddStrmToUser(user, strmNo));
        StrmChannel *ch = StrmCheckChannelByStrmNo(strmNo);
        u32 list[4] = {};
        int first = 0;
        // Without a function on the channel, and likewise without a channel, the choice is left to
        // the RTP stack and no list is produced.
        EXPECT_EQ(RTP_RECOVERY_STACK_CHOOSES, StrmGenApplicationRecovery(ch, 0, &first, list, 4));
        EXPECT_EQ(RTP_RECOVERY_STACK_CHOOSES, StrmGenApplicationRecovery(nullptr, 0, &first, list, 4));
        ch->appRecovery = [](u64 number, void *req) -> u32 {
            auto *r = static_cast<StrmRecoveryRequest *>(req);
            r->list[0] = static_cast<u32>(number & 0xFFFF);
            r->list[1] = r->size;
            return 2;
        };
        EXPECT_EQ(2u, StrmGenApplicationRecovery(ch, 0, &first, list, 4));
        // The entries appear in the caller's own array, so the request points to it, and the
        // number handed over carries the stream number in its low 16 bits.
        EXPECT_EQ(strmNo & 0xFFFFu, list[0]);
        EXPECT_EQ(4u, list[1]);
    });
}

}  // namespace
