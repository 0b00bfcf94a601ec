/*
 * The share's media channel and its streams: the stream-kind table, stream
 * create/start/stop/free by kind, opening, closing, updating and resuming
 * the channel, the screen selection of the video source and the remote
 * RTP port of the sent streams.
 */
#ifndef PC_MEDIA_CHANNEL_H
#define PC_MEDIA_CHANNEL_H

#include "nuvi_base.h"
#include "pc_media_face.h"
#include "pc_media.h"
#include "pc_media_stream_ops.h"

NUVI_EXTERN_C_BEGIN

/* Media-control types the streams are made of. */
#define PC_MEDIA_DEVICE_MIC 0x10e0000u
#define PC_MEDIA_DEVICE_SCREEN_IN 0x1170000u
#define PC_MEDIA_STREAM_VIDEO_ENC 0x4010000u
#define PC_MEDIA_STREAM_VIDEO_DEC 0x4020000u
#define PC_MEDIA_STREAM_AUD_ENC 0x4070000u
#define PC_MEDIA_STREAM_AUD_DEC 0x4080000u
#define PC_MEDIA_STREAM_MOUSE_ENC 0x40b0000u

/* Audio device names the audio-share stream is made from. */
#define PC_MEDIA_MIC_NAME_KEY "PontivarKey"
#define PC_MEDIA_MIC_NAME_DOVI "NuviDovi"
#define PC_MEDIA_MIC_NAME "Pontivar"

/* One row of the stream-kind table. */
typedef struct {
    u32 (*create)(MediaChanParams *record, u32 *streamId);
    u32 (*setParam)(u32 kind, MediaChanParams *record);
} MediaStreamTypeInfo;

/* The row of a kind; null for a kind not in the table. */
NUVI_API const MediaStreamTypeInfo *GetMediaStreamTypeInfo(u32 kind);

/* Device id of kinds 0 to 2; -1 for others; 1 without the block. */
NUVI_API i32 GetDeviceId(u32 kind);

NUVI_API u32 CreateAudioEncStream(MediaChanParams *record, u32 *streamId);
NUVI_API u32 CreateVideoEncStream(MediaChanParams *record, u32 *streamId);
NUVI_API u32 CreateMouseEncStream(MediaChanParams *record, u32 *streamId);
NUVI_API u32 CreateVideoDecStream(MediaChanParams *record, u32 *streamId);
NUVI_API u32 CreateAudioDecStream(MediaChanParams *record, u32 *streamId);

/* Creates and parameterises one stream (no-op when the record has one); 0 or 1. */
NUVI_API u32 CreateStream(u32 kind, MediaChanParams *record);
NUVI_API u32 FreeMediaStream(u32 kind);

NUVI_API u32 CreateAudioShareStream(void);
NUVI_API u32 FreeAudioShareStream(void);
NUVI_API u32 ResumeAudioShareStream(void);

/* How long the audio-share stream's creation waits for its sound device to
 * be listed (the audio engine lists its inputs once it has started), and
 * how often it asks. */
#define PC_MEDIA_AUDIO_DEVICE_WAIT_MS 5000u
#define PC_MEDIA_AUDIO_DEVICE_POLL_MS 100u

/* How long the open waits for the share's video encoder to send its first
 * picture before the share fails. */
#define PC_MEDIA_ENCODER_START_MS 3000u

/* An encoder status the media service reported for a stream (its
 * ENCODER_STATUS event); the open waits for the first picture or the
 * failed start of the video stream's encoder. */
void PcMediaNoteEncoderStatus(u32 streamId, i32 status);

/* What the share's sound device reports, capturing or not: -1 when that
 * loses the sound of a share whose audio stream runs, 1 when a lost sound
 * comes back, 0 otherwise (no share sound, or no change). The audio
 * stream's start and stop reset it. */
i32 PcMediaNoteShareSoundCapture(bool capturing);

NUVI_API u32 CloseMediaChannel(void);
/* 1 while the share's channel is open. */
NUVI_API u32 ProjectionClientMediaChannelIsOpen(void);


NUVI_EXTERN_C_END

#endif /* PC_MEDIA_CHANNEL_H */
