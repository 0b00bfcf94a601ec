/*
 * What the mouse stream module's files share: stream and control types,
 * the log macro, the start check of a control and the stream print.
 */
#ifndef MOUSE_STREAM_INTERNAL_H
#define MOUSE_STREAM_INTERNAL_H

#include <string>

#include "media_control.h"
#include "media_logger.h"
#include "media_module_interfaces.h"
#include "media_stream.h"

#define MOUSE_ENC_STREAM 0x40B0000
#define MOUSE_DEC_STREAM 0x40D0000
#define MOUSE_DISPLAY_STREAM 0x40F0000

#define MOUSE_ENC_STREAM_SLOTS 2
#define MOUSE_DEC_STREAM_SLOTS 10
#define MOUSE_DISPLAY_STREAM_SLOTS 1

#define MOUSE_STREAM_LOG(source, level, ...) \
    MediaLogger::LogPrint(MediaLogger::level, __func__, source, __LINE__, __VA_ARGS__)

/* Starts a control for the stream; true when it runs afterwards. */
bool MouseStreamStartControl(MediaControl& control, MediaStream* stream);

/* The title, then one line of the four values, or failure when it does not fit. */
std::string MouseStreamPrint(const char* title, const char* queueName, unsigned streamId, unsigned streamType,
                             unsigned queueId, const std::string& state, const char* failure);

#endif /* MOUSE_STREAM_INTERNAL_H */
