/*
 * The switch task AUDSWH: hands the engine's encoded RTP and outgoing RTCP
 * packets to the audio server (NAEOnData), loops channel 0 back into the
 * receive path, turns the packets the server writes into engine messages
 * for the codec control tasks, and keeps the last encoder and decoder
 * report of every channel.
 *
 * Every packet passes a forward record [direction][type][channel]
 * (audm_swh_forward.h) that counts it and gathers PCM pieces.
 */
#ifndef AUDM_SWHTASK_H
#define AUDM_SWHTASK_H

#include "aud_msg.h"
#include "audm_swh_forward.h"
#include "nae_interface.h"
#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* The engine interface's streams, as the switch hands them on: the send
 * packets of channels other than 0 (data, length, stream type 1 RTP or 4
 * RTCP, channel), the stop of a send stream (message 1536) and
 * MSG_OUT_STREAM_START. The entry hands them over before the tasks start;
 * a null member, or none handed over, drops what it would take. */
typedef struct {
    void (*onData)(const void *data, u32 length, u32 type, u32 channel);
    u32 (*stopSendStream)(const AudioMsg *msg);
    u32 (*setOutStreamStart)(const AudioMsg *msg);
} AudSwhStreams;
void AudSwhSetStreams(const AudSwhStreams *streams);

/* Send-direction targets: channel 0 back into the receive path, others to the server. */
u32 AusSwhSendEncoderPkt(u32 channel, const void *data, u32 length);
u32 AusSwhSendRtcpPkt(u32 channel, const void *data, u32 length);

/* ---- the task ---- */
void *AudSwhTaskEntry(void *arg);
u32 AudSwhMsgHandler(TagMsgBlock *osMsg);
/* Clears the report stores. */
void AudSwhInit(void);
/* The last report of a channel (null above 29). */
const AudEncReportInfo *AudSwhGetEncReport(u32 channel);
const AudDecReportInfo *AudSwhGetDecReport(u32 channel);
/* Messages the task received (both counters) and MSG_ENC_STREAM messages handled. */
u32 AudSwhGetMsgCount(void);
u32 AudSwhGetEncStreamCount(void);

NUVI_EXTERN_C_END

#endif /* AUDM_SWHTASK_H */
