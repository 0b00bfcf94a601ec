/*
 * What the files of the audio codec module share and nobody else uses: the
 * records that the controls hand the audio client, the queue kinds, and
 * the capability reader of both managers.
 */
#ifndef AUDIO_CODEC_INTERNAL_H
#define AUDIO_CODEC_INTERNAL_H

#include <stdint.h>

#include <memory>
#include <vector>

#include "media_codec_parameters.h"
#include "nuvi_base.h"

#define AUDIO_CODEC_FAIL 0xFFFFFFFFu
/* The handle a channel has until the audio server hands one out. */
#define AUDIO_CODEC_NO_CHANNEL 0xCCDDEEu
/* The main output port: a receive channel played locally connects to it. */
#define AUDIO_CODEC_LOCAL_OUTPUT 0u
/* Queue kinds of a channel's packet queues. */
#define AUDIO_CODEC_QUEUE_RTP 0u
#define AUDIO_CODEC_QUEUE_RTCP 1u
/* The queue ids an RTP channel hands a codec control. */
#define AUDIO_CODEC_QUEUE_IDS 3u
/* The most DTMF digits one request carries. */
#define AUDIO_CODEC_DTMF_MAX 64u
/* The speaker's id for its default output device. */
#define AUDIO_CODEC_DEFAULT_SPEAKER 0xFFFFFFFFu
/* Length of the decoder parameter answer. */
#define AUDIO_CODEC_DEC_PARAM_LEN 44u
#define AUDIO_CODEC_ENC_PARAM_LEN 36u

/* The DTMF request of NuviAudioSendDtmf. */
struct AudioDtmfRequest {
    uint32_t numberLen;
    uint32_t pt;
    uint32_t dialUpType;
    char number[AUDIO_CODEC_DTMF_MAX];
};
static_assert(sizeof(AudioDtmfRequest) == 76, "AudioDtmfRequest is 76 bytes");

/* The packet-loss record of NuviAudioSetRemotePktLossInfo. */
struct AudioPktLossInfo {
    uint32_t port;
    float lossRatio; /* percent */
    uint8_t zero[12];
};
static_assert(sizeof(AudioPktLossInfo) == 20, "AudioPktLossInfo is 20 bytes");

/* audio_codec_module.cpp */
/* Appends one capability record per protocol the engine supports; 0, or
 * -1 when the capability cannot be read. */
unsigned AudioCodecReadCapability(std::vector<std::unique_ptr<AudioCodec>>& list);

#endif /* AUDIO_CODEC_INTERNAL_H */
