/*
 * RTP packetisation and sending of the encode sites: one send frame is
 * encoded, given an RTP header and the engine's header extensions, and
 * handed on as a stream record to the switch task AUDSWH (or, for a looped
 * site, to the decode task). FEC packets and RFC 2833 packets leave through
 * the same hand-over. Everything runs on the AUDAM thread.
 */
#ifndef AUDS_ENC_RTP_H
#define AUDS_ENC_RTP_H

#include <stddef.h>

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* The encode site record (auds_enc_site.h). */
typedef struct AudEncSiteInfo AudEncSiteInfo;

/* ---- results ---- */
#define AUD_RTP_ERR_NULL 0xEF000u      /* null pointer, site not in use */
#define AUD_RTP_ERR_LENGTH 0xEF001u    /* bad length or index */
#define AUD_RTP_ERR_FEC3 0xEF004u      /* FEC3 sending failed */
#define AUD_RTP_ERR_SEND 0xEF007u      /* send failed */
#define AUD_RTP_ERR_ENCODE 0xEF008u    /* encode failed */
#define AUD_RTP_ERR_TOO_LARGE 0xEF00Bu /* packet larger than the record */
#define AUD_RTP_ERR_COPY 0xEF00Du      /* copy failed */

/* ---- the stream record: data of MSG_ENC_STREAM and MSG_RTP_DATA ---- */
#define AUD_RTP_PKT_MAX_BYTES 2000u
#define AUD_RTP_STREAM_HEAD_BYTES 8u
#define AUD_RTP_STREAM_PKT_BYTES (AUD_RTP_STREAM_HEAD_BYTES + AUD_RTP_PKT_MAX_BYTES)
typedef struct AudRtpStreamPkt {
    u32 channel; /* site index, or the decode channel of a loop */
    u32 length;  /* packet bytes, at most AUD_RTP_PKT_MAX_BYTES */
    u8 packet[AUD_RTP_PKT_MAX_BYTES];
} AudRtpStreamPkt;
NUVI_STATIC_ASSERT(sizeof(AudRtpStreamPkt) == AUD_RTP_STREAM_PKT_BYTES, "AudRtpStreamPkt is 2008 bytes");
NUVI_STATIC_ASSERT(offsetof(AudRtpStreamPkt, length) == 4, "length at 4");
NUVI_STATIC_ASSERT(offsetof(AudRtpStreamPkt, packet) == 8, "packet at 8");

/* ---- the RTP header as built ---- */
#define AUD_RTP_HEAD_BYTES 12u
#define AUD_RTP_VERSION_BYTE 0x80u /* version 2, no padding, no CSRC */
#define AUD_RTP_X_BIT 0x10u
#define AUD_RTP_MARKER_BIT 0x80u
#define AUD_RTP_PT_MASK 0x7Fu
#define AUD_RTP_SSRC 0x56781234u
/* Sequence, time stamp and SSRC are in host order until the send path turns
 * them to network order. */
typedef struct AudRtpHead {
    u8 vpxcc; /* version 2 bits, padding, X, CSRC count 4 bits */
    u8 mpt;   /* marker, payload type 7 bits */
    u16 seq;
    u32 timeStamp;
    u32 ssrc;
} AudRtpHead;
NUVI_STATIC_ASSERT(sizeof(AudRtpHead) == AUD_RTP_HEAD_BYTES, "AudRtpHead is 12 bytes");

/* Payload and packet limits of the voice send path. */
#define AUD_RTP_VOICE_MAX_BYTES 1932u   /* every voice packet, and the FEC copy */
#define AUD_RTP_PCM_EXT_MAX_BYTES 1960u /* a PCM packet with the transport header */
#define AUD_RTP_EXT_MAX_BYTES 1931u     /* extension plus packet at most this long */
/* Start-up: packets built and not sent while the drop count is at most this. */
#define AUD_RTP_DROP_LAST 24u

/* ---- engine header extension (RFC 5285, two-byte-header form) ---- */
#define AUD_RTP_5285_PROFILE 0x1000u
#define AUD_RTP_5285_MAX_ELEM_BYTES 48u
#define AUD_RTP_EXT_ID_DOA_FLAG 0x80u  /* length 2, data 0x0001 */
#define AUD_RTP_EXT_ID_DOA_ANGLE 0x81u /* length 2, the angle, network order */
#define AUD_RTP_EXT_ID_SEND_LEVEL 0x91u
#define AUD_RTP_DOA_ELEM_BYTES 8u
/* The extension built by AudEncAdd5285ExtToRtpHead before it is placed. */
typedef struct AudRtp5285Ext {
    u32 words;                                 /* extension length in 32-bit words; 0 nothing to add */
    u8 elem[AUD_RTP_5285_MAX_ELEM_BYTES + 4u]; /* elements, zero padded to whole words */
} AudRtp5285Ext;

/* ---- non-standard FEC extension (AUDIO_S_RTP_HEADER_EXT, 12 bytes) ---- */
#define AUD_RTP_FEC_EXT_BYTES 12u
#define AUD_RTP_FEC_EXT_PROFILE 0x515Au /* "QZ" */
#define AUD_RTP_FEC_EXT_WORDS 2u
#define AUD_RTP_FEC_EXT_TAG 0x68u
#define AUD_RTP_FEC_EXT_MAX_PKT 1988u /* longer packets stay unchanged */
#define AUD_RTP_FEC_VER_NETWORK 2u    /* FecVer whose values are in network order */
typedef struct AudRtpFecUnStdExt {
    u16 profile; /* "QZ" */
    u16 length;  /* 2 words */
    u8 tag;      /* 0x68 */
    u8 innerPt;  /* inner payload type, low 7 bits */
    u16 innerSeq;
    u32 innerTimeStamp;
} AudRtpFecUnStdExt;
NUVI_STATIC_ASSERT(sizeof(AudRtpFecUnStdExt) == AUD_RTP_FEC_EXT_BYTES, "AudRtpFecUnStdExt is 12 bytes");

/* ---- PCM transport header (protocol 18 with sclient) ---- */
#define AUD_RTP_PCM_HEAD_BYTES 40u /* payload offset */
#define AUD_RTP_PCM_PIECE_HEAD 28u /* RTP header and transport extension */
#define AUD_RTP_PCM_EXT_PROFILE 0xBEDEu
#define AUD_RTP_PCM_EXT_WORDS 3u
#define AUD_RTP_PCM_EXT_ELEM 0x1Au /* id 1, 11 data bytes */

/* ---- entry points ---- */
/* Encodes and sends one send frame of samples per channel (every protocol
 * but qza_ld); frame is the planar work buffer of the frame pipeline. */
u32 AudEncUnQZALD(AudEncSiteInfo *site, i16 *frame, u32 samples);
/* Output of the site's FEC encoder (AcmFecOutFn): sends one FEC packet. */
u32 AudEncFecOut(const u8 *packet, u32 length, u32 siteIndex, u32 recovered);
/* Hands one stream record on: MSG_RTP_DATA to AUDDEC for a looped site,
 * PCM pieces or MSG_ENC_STREAM to AUDSWH otherwise. size must be
 * AUD_RTP_STREAM_PKT_BYTES and the record's length at most
 * AUD_RTP_PKT_MAX_BYTES (else AUD_RTP_ERR_TOO_LARGE). */
u32 AudSndRtpPkt(AudEncSiteInfo *site, AudRtpStreamPkt *record, u32 size);
/* Writes the RTP header in host order; advances TimeStamp, then RtpSeq. */
void AudEncFillRtpHead(AudRtpHead *header, AudEncSiteInfo *site);
/* Adds the engine header extension to the packet at header (length in
 * *lengthInOut, buffer of AUD_RTP_PKT_MAX_BYTES); 0 also when nothing was
 * added. */
u32 AudEncAdd5285ExtToRtpHead(AudEncSiteInfo *site, u8 *header, u32 *lengthInOut);

/* ---- steps of the send path, called by the entry points and the DTMF sender ---- */
/* Builds the elements of the engine extension into ext (words 0: none). */
void AudEncBuild5285Ext(const AudEncSiteInfo *site, AudRtp5285Ext *ext);
/* Places ext after the fixed header of the packet; 0 when placed, else
 * AUD_RTP_ERR_LENGTH with the packet unchanged. */
u32 AudEncAddTwoByteToRtpHead(AudEncSiteInfo *site, u8 *header, u32 *lengthInOut, const AudRtp5285Ext *ext);
/* Non-standard FEC extension of a voice or RFC 2833 packet and of a FEC
 * packet (the same); 0, or AUD_RTP_ERR_LENGTH with the packet unchanged. */
u32 AudEncAddFECUnStdToRtp(AudEncSiteInfo *site, u8 *header, u32 *lengthInOut);
u32 AudEncAddFECUnStdExtToRtp(AudEncSiteInfo *site, u8 *header, u32 *lengthInOut);
/* Writes the 40-byte PCM transport header over the packet's first 40
 * bytes (its RTP header in host order); capacity: the packet buffer's. */
u32 AudEncPcmExtFillHeader(u8 *packet, u32 capacity);
/* Sends a PCM packet as two pieces. */
u32 AudEncPcmSubcontracting(AudEncSiteInfo *site, const AudRtpStreamPkt *record);
/* Turns sequence, time stamp and SSRC of a header to network order. */
void AudEncRtpHeadToNet(u8 *header);

NUVI_EXTERN_C_END

#endif /* AUDS_ENC_RTP_H */
