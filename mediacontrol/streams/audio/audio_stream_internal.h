/*
 * What the audio stream module's files share: the stream types and control
 * types they join, the log macro, the state checks of the controls they
 * start, the low-power wake-up of play and raw streams, and the one-line
 * stream print.
 */
#ifndef AUDIO_STREAM_INTERNAL_H
#define AUDIO_STREAM_INTERNAL_H

#include <stdint.h>

#include <string>

#include "media_control.h"
#include "media_logger.h"
#include "media_module_interfaces.h"
#include "media_stream.h"

#define AUD_RAW_STREAM 0x4090000
#define AUD_DEC_STREAM 0x4080000
#define AUD_ENC_STREAM 0x4070000
#define AUD_PLAY_STREAM 0x40A0000
#define PRESENTATION_ENC_STREAM 0x4030000
#define PRESENTATION_DATA_ENC_STREAM 0x4050000

#define AUD_ENC_STREAM_SLOTS 28
#define AUD_DEC_STREAM_SLOTS 20

/* The speaker of a receive stream's output. */
#define AUD_DEC_SPEAKER_DEVICE 0x10F0003u

/* Queue ids of a receive stream before the decoder made them. */
#define AUD_DEC_NO_QUEUE 0x7FFFFFFFu
#define AUD_NO_PORT 0xFFFFFFFFu

#define AUD_STREAM_LOG(source, level, ...) \
    MediaLogger::LogPrint(MediaLogger::level, __func__, source, __LINE__, __VA_ARGS__)
#define AUD_STREAM_TRACE(source, level, ...) \
    MediaLogger::TracePrint(MediaLogger::level, __func__, source, __LINE__, __VA_ARGS__)

/* Starts a control for the stream; true when it runs afterwards. */
bool AudioStreamStartControl(MediaControl& control, MediaStream& stream);

/* Asks device management for a wake-up when it reads the device asleep. */
void AudioStreamLowPwrWakeUp();

/* The print of PrintStream: the title, then one line of the four values,
 * or failure when the line does not fit. */
std::string AudioStreamPrint(const char* title, const char* queueName, unsigned streamId, unsigned streamType,
                             unsigned queueId, const std::string& state, const char* failure);

#endif /* AUDIO_STREAM_INTERNAL_H */
