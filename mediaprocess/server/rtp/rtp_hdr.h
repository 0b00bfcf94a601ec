/*
 * The RTP stack's wire formats: the RTP fixed header, the RTCP packets the
 * stack writes and reads (SR, RR, generic NACK, TMMBR/TMMBN, PLI, FIR, the
 * application packet "CTLN"), the 84-byte ARQ control packet, the 84-byte
 * redirect header and the multiplex prefix of shared ports.
 *
 * Wire fields are big-endian; the records here are in host order. Every
 * reader takes the number of bytes available behind its source and reads
 * nothing past them; every writer takes its capacity and writes nothing
 * when the capacity is below the packet's minimum.
 */
#ifndef RTP_HDR_H
#define RTP_HDR_H

#include "nuvi_base.h"
#include "rtp_util.h"

NUVI_EXTERN_C_BEGIN

#define RTP_HDR_LEN 12u
#define RTP_VERSION 2u
#define RTP_CSRC_LEN 4u
#define RTP_EXT_HEAD_LEN 4u

#define RTCP_HDR_LEN 4u
#define RTCP_FB_HDR_LEN 12u /* common header, sender SSRC, media SSRC */
#define RTCP_MAX_ITEMS 32u  /* report blocks, feedback and CTLN items */
#define RTCP_MAX_COUNT 31u  /* the 5-bit count field */
#define RTCP_REPORT_BLOCK_LEN 24u

#define RTCP_PT_SR 200u
#define RTCP_PT_RR 201u
#define RTCP_PT_SDES 202u
#define RTCP_PT_BYE 203u
#define RTCP_PT_APP 204u
#define RTCP_PT_RTPFB 205u
#define RTCP_PT_PSFB 206u

#define RTCP_FMT_NACK 1u
#define RTCP_FMT_TMMBR 3u
#define RTCP_FMT_TMMBN 4u
#define RTCP_FMT_PLI 1u
#define RTCP_FMT_FIR 4u

/* Minimum capacities of the writers. */
#define RTCP_SR_MIN_LEN 28u
#define RTCP_RR_MIN_LEN 8u
#define RTCP_NACK_MIN_LEN 12u
#define RTCP_NACK_ITEM_LEN 4u
#define RTCP_TMMB_ITEM_LEN 8u
#define RTCP_TMMB_MIN_LEN (RTCP_FB_HDR_LEN + RTCP_MAX_ITEMS * RTCP_TMMB_ITEM_LEN) /* 268 */
#define RTCP_PLI_LEN 12u
#define RTCP_FIR_LEN 20u
#define RTCP_CTLN_MIN_LEN 12u
#define RTCP_CTLN_ITEM_LEN 8u

#define RTP_ARQ_LEN 84u
#define RTP_ARQ_TYPE_PROBE 0u
#define RTP_ARQ_TYPE_REQUEST 1u
#define RTP_ARQ_PHASE_REQUEST 0u
#define RTP_ARQ_PHASE_ECHO 1u

#define RTP_REDIRECT_LEN 84u
#define RTP_REDIRECT_STATE_SILENT 1u /* nothing received in the last period */
#define RTP_REDIRECT_STATE_ALIVE 2u

/* The RTP fixed header in host order; the first word mirrors wire bytes 0-1.
 * CSRC identifiers and extension words are not part of the record. */
typedef struct {
    u16 cc : 4;
    u16 x : 1;
    u16 p : 1;
    u16 version : 2;
    u16 pt : 7;
    u16 marker : 1;
    u16 seq;
    u32 ts;
    u32 ssrc;
} RtpHdr;
NUVI_STATIC_ASSERT(sizeof(RtpHdr) == 12, "RtpHdr is 12 bytes");

/* The RTCP common header in host order; the first byte mirrors wire byte 0. */
typedef struct {
    u8 count : 5; /* report count or feedback format */
    u8 p : 1;
    u8 version : 2;
    u8 pt;
    u16 length; /* 32-bit words minus one */
} RtcpCommon;
NUVI_STATIC_ASSERT(sizeof(RtcpCommon) == 4, "RtcpCommon is 4 bytes");

typedef struct {
    u32 ssrc;
    u32 ntpSec;
    u32 ntpFrac;
    u32 rtpTs;
    u32 pktCount;
    u32 octetCount;
    RtpReportBlock blocks[RTCP_MAX_ITEMS];
} RtcpSR;

typedef struct {
    u32 ssrc;
    RtpReportBlock blocks[RTCP_MAX_ITEMS];
} RtcpRR;

typedef struct {
    u16 pid;
    u16 blp;
} RtcpNackItem;
NUVI_STATIC_ASSERT(sizeof(RtcpNackItem) == 4, "RtcpNackItem is 4 bytes");

/* value: exponent (top 6 bits), mantissa (17 bits), measured overhead (9). */
typedef struct {
    u32 ssrc;
    u32 value;
} RtcpTmmbItem;
NUVI_STATIC_ASSERT(sizeof(RtcpTmmbItem) == 8, "RtcpTmmbItem is 8 bytes");

typedef struct {
    u32 ssrc;
    u8 seq;
    u8 reserved[3];
} RtcpFirItem;
NUVI_STATIC_ASSERT(sizeof(RtcpFirItem) == 8, "RtcpFirItem is 8 bytes");

typedef struct {
    u32 senderSsrc;
    u32 mediaSsrc;
    union {
        RtcpNackItem nack[RTCP_MAX_ITEMS];
        RtcpTmmbItem tmmb[RTCP_MAX_ITEMS];
        RtcpFirItem fir;
    };
} RtcpFb;

typedef struct {
    u32 ssrc;
    u8 count;
} RtcpCtlnItem;
NUVI_STATIC_ASSERT(sizeof(RtcpCtlnItem) == 8, "RtcpCtlnItem is 8 bytes");

typedef struct {
    u32 ssrc;
    u8 name[4]; /* as received */
    RtcpCtlnItem items[RTCP_MAX_ITEMS];
} RtcpCtln;

/* One record for every RTCP packet kind; readers zero it first. */
typedef struct {
    RtcpCommon common;
    union {
        RtcpSR sr;
        RtcpRR rr;
        RtcpFb fb;
        RtcpCtln ctln;
    };
} RtcpPacket;

/* The ARQ control packet's fields in host order. */
typedef struct {
    u8 type;      /* RTP_ARQ_TYPE_* */
    u32 phase;    /* probe: RTP_ARQ_PHASE_* */
    u32 sendTime; /* probe: the sender's monotonic ms */
    u32 firstSeq; /* request: first sequence number */
    u32 lossMask; /* request: bit k names firstSeq + k */
} RtpArq;

/* The redirect header's fields; address and port as on the wire (network
 * order), the rest in host order. */
typedef struct {
    u16 state;
    u32 address;
    u16 port;
    u16 code;
    u16 reserved;
} RtpRedirect;

/* ---- readers: each returns 0 when its input is too short ---- */
/* The fixed header; 12, or 0 for a null address or fewer than 12 bytes. */
u32 RtpHdrReadRtphdr(const u8 *src, u32 len, RtpHdr *hdr);
/* The common header; 4 or 0. */
u32 RtpHdrReadRtcphdr(const u8 *src, u32 len, RtcpPacket *rec);
/* The two SSRCs behind the common header of a feedback packet, into a record
 * that already holds that header; 12 or 0. */
u32 RtpHdrReadFbhdr(const u8 *src, u32 len, RtcpPacket *rec);
/* One report block; 24 or 0. */
u32 RtpHdrReadSrcList(const u8 *src, u32 len, RtpReportBlock *block);
/* An SR or RR with as many blocks as its count says, all inside len; the
 * bytes read, or 0. */
u32 RtpHdrReadSR(const u8 *src, u32 len, RtcpPacket *rec);
u32 RtpHdrReadRR(const u8 *src, u32 len, RtcpPacket *rec);
/* A generic NACK: items from the length field, at most 32 and only those
 * inside len; the number read. */
u32 RtpHdrReadNack(const u8 *src, u32 len, RtcpPacket *rec);
/* A TMMBR or TMMBN: at most 32 items examined, SSRC 0 skipped; the number
 * stored. */
u32 RtpHdrReadTmmb(const u8 *src, u32 len, RtcpPacket *rec);
/* A PLI (12) or a FIR with one item (20); the bytes read, or 0. */
u32 RtpHdrReadPli(const u8 *src, u32 len, RtcpPacket *rec);
u32 RtpHdrReadFir(const u8 *src, u32 len, RtcpPacket *rec);
/* An APP packet named "CTLN" with its items (at most 32, inside len); the
 * number of items read, 0 for another name or a short packet. */
u32 RtpHdrReadCtln(const u8 *src, u32 len, RtcpPacket *rec);
/* One CTLN item; 8 or 0. */
u32 RtpHdrReadCtlnList(const u8 *src, u32 len, RtcpCtlnItem *item);
/* Checks the next packet of a compound: version 2, its length inside the
 * remaining bytes, and for SR and RR its report blocks too. Its size in
 * bytes with its address in *out, or 0. */
u32 RtpHdrCheckRtcphdr(const u8 *pkt, u32 remaining, const u8 **out);

/* Size of the header extension with its 4-byte head, found behind the CSRC
 * list; 0 without the X bit, for fewer than 16 bytes, or when the extension
 * does not fit in len. */
u32 RtpHdrGetExtLen(const u8 *pkt, u32 len);
/* Where the payload lies: behind the CSRC list and the extension, and with
 * the padding count taken off when the P bit is set. 0 with *offset and
 * *size; 1 for a packet too short for its header, extension or padding
 * (a padding count of 0 or above the payload is malformed). */
u32 RtpHdrGetPayload(const u8 *pkt, u32 len, u32 *offset, u32 *size);

/* Bit rate in bit/s of a TMMB value word: mantissa << exponent, held at
 * 0xFFFFFFFF where it passes 32 bits. */
u32 RtpHdrTmmbBitrate(u32 value);
/* The same in kbit/s: divided by 1024 when that leaves no larger remainder
 * than dividing by 1000, else by 1000. */
u32 RtpHdrTmmbKbps(u32 value);

/* ARQ packet: 1 when the datagram starts with 0x00 or 0x01 and "ARQ".
 * The reader takes only exactly 84 bytes (84, else 0). */
u32 RtpHdrIsArq(const u8 *pkt, u32 len);
u32 RtpHdrReadArq(const u8 *src, u32 len, RtpArq *arq);
u32 RtpHdrWriteArq(u8 *dst, u32 cap, const RtpArq *arq);

/* Redirect header: 1 when the datagram starts with "ECEC". The reader takes
 * only a whole 84-byte header (84, else 0). It only decodes: whether a
 * state-1 header may move the remote address is the transport's to judge
 * from where it came. */
u32 RtpHdrIsRedirect(const u8 *pkt, u32 len);
u32 RtpHdrReadRedirect(const u8 *src, u32 len, RtpRedirect *rd);

/* Multiplex prefix of L bytes: L 2 or 4 the id big-endian, L 5 its low 40
 * bits. The writer gives L, or 0 for another length or a short capacity; the
 * reader gives the id for L 2 or 4 inside len, else 0. */
u32 RtpHdrWriteMultiplex(u8 *dst, u32 cap, u64 id, u32 l);
u64 RtpHdrReadMultiplex(const u8 *src, u32 len, u32 l);

/* ---- writers: the bytes written, 0 when cap is below the minimum ---- */
/* The 12-byte fixed header (the caller's buffer holds at least 12 bytes). */
u32 RtpHdrWriteRtphdr(u8 *dst, const RtpHdr *hdr);
/* SR / RR with up to n report blocks (at most 31), each while 24 remain. */
u32 RtpHdrWriteRtcpSR(u8 *dst, u32 cap, u32 n, const RtcpPacket *sr);
u32 RtpHdrWriteRtcpRR(u8 *dst, u32 cap, u32 n, const RtcpPacket *rr);
/* Up to n report blocks, each while 24 remain. */
u32 RtpHdrWriteSrcList(u8 *dst, u32 cap, const RtpReportBlock *src, u32 n);
/* Generic NACK with up to n items (at most 32), each while 4 remain. */
u32 RtpHdrWriteRtcpNack(u8 *dst, u32 cap, const RtcpPacket *fb, u32 n);
/* TMMBR (fmt 3) or TMMBN (fmt 4): the items of the 32 slots whose SSRC is
 * not 0; needs 268 bytes. */
u32 RtpHdrWriteRtcpTmmb(u8 *dst, u32 cap, const RtcpPacket *fb, u32 fmt);
u32 RtpHdrWriteRtcpPli(u8 *dst, u32 cap, const RtcpPacket *fb);
u32 RtpHdrWriteRtcpFir(u8 *dst, u32 cap, const RtcpPacket *fir);
/* APP "CTLN" with up to n items (at most 32), and its item list alone. */
u32 RtpHdrWriteRtcpContinueLossNum(u8 *dst, u32 cap, u32 n, const RtcpPacket *ctln);
u32 RtpHdrWriteRtcpContinueLossNumList(u8 *dst, u32 cap, const RtcpCtlnItem *items, u32 n);
/* The redirect header; address and port are copied as given (network order). */
u32 RtpHdrWriteRedirect(u8 *dst, u32 cap, u32 address, u16 port, u16 code, u16 state, u8 reserved);

NUVI_EXTERN_C_END

#endif /* RTP_HDR_H */
