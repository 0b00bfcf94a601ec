/*
 * What the speaker module's files share: the log macro, the layout of the
 * audio server's output records as this module reads them, and the
 * checked readers of those records.
 */
#ifndef SPEAKER_INTERNAL_H
#define SPEAKER_INTERNAL_H

#include <stdint.h>
#include <string.h>

#include <string>

#include "media_logger.h"

#define SPK_LOG(level, ...) \
    MediaLogger::LogPrint(MediaLogger::level, __func__, "SpeakerManager", __LINE__, __VA_ARGS__)

/* The output capability record (17052 bytes): the fields this module reads. */
#define SPK_CAPS_SIZE 17052u
#define SPK_CAPS_DEV_TYPE 0u
#define SPK_CAPS_PORT 4u
#define SPK_CAPS_NAME 8u
#define SPK_CAPS_NAME_SIZE 512u
#define SPK_CAPS_PHYSICAL 520u
#define SPK_CAPS_SUB_NUM 524u
#define SPK_CAPS_ENABLE_PLUG 528u
#define SPK_CAPS_SUB_IDS 532u
#define SPK_CAPS_SUB_NAMES 660u
#define SPK_CAPS_SUB_MAX 32u
#define SPK_CAPS_DEFAULT 17044u
#define SPK_CAPS_CONNECT 17045u
#define SPK_CAPS_MUTE 17047u
#define SPK_CAPS_GAIN 17048u

/* The output-mode record (528 bytes). */
#define SPK_MODE_SIZE 528u
#define SPK_MODE_ID 0u
#define SPK_MODE_PORT 4u
#define SPK_MODE_FLAG 8u
#define SPK_MODE_VALUE 12u
#define SPK_MODE_NAME 14u
#define SPK_MODE_NAME_SIZE 512u
#define SPK_MODE_BYTE 526u

/* More output devices than this in one answer are refused as malformed. */
#define SPK_MAX_DEVICES 256u

/* The audio server's output or input device count: false, with the query's
 * error log, on a failure or a count above SPK_MAX_DEVICES. Without an audio
 * engine there are no devices: 0, and nothing logged here (the audio server
 * says it once) (speaker_manager.cpp). */
bool SpkOutputDevCount(uint32_t* count);
bool SpkInputDevCount(uint32_t* count);

/* The u32 at offset of a record of size bytes; every caller's record is larger. */
inline uint32_t SpkReadU32(const uint8_t* record, uint32_t offset)
{
    uint32_t value = 0;
    memcpy(&value, record + offset, sizeof(value));
    return value;
}

inline uint16_t SpkReadU16(const uint8_t* record, uint32_t offset)
{
    uint16_t value = 0;
    memcpy(&value, record + offset, sizeof(value));
    return value;
}

/* A text field of size bytes, up to its first NUL. */
inline std::string SpkReadText(const uint8_t* record, uint32_t offset, uint32_t size)
{
    const char* text = reinterpret_cast<const char*>(record + offset);
    return std::string(text, strnlen(text, size));
}

/* The prompt-tone folder: the configuration root with "/" separators and a
 * final "/", then "audio/raw/"; empty when there is no root
 * (speaker_compound.cpp). */
std::string SpeakerToneFolder();

#endif /* SPEAKER_INTERNAL_H */
