/*
 * Constant lookup tables of the media-control client (see
 * media_client_tables.h). Built during static initialisation of the library.
 */
#include "media_client_tables.h"

namespace {

/* Sample rates by index, in the order a search by rate walks them. */
const MediaCliSampleRateRow kSampleRates[MEDIA_CLI_SAMPLE_RATE_COUNT] = {
    { 0, 8000 }, { 1, 16000 }, { 2, 22500 }, { 3, 32000 }, { 4, 44100 }, { 5, 48000 },
};

std::unordered_map<u32, u32> BuildSampleRates()
{
    std::unordered_map<u32, u32> rates;
    for (const MediaCliSampleRateRow &row : kSampleRates) {
        rates.emplace(row.index, row.rateHz);
    }
    return rates;
}

std::unordered_map<u32, u32> BuildCodecTypeByVideoCodec()
{
    std::unordered_map<u32, u32> types;
    for (u32 codec = 0; codec < NUVZ_VIDEO_CODEC_TYPE_COUNT; ++codec) {
        types.emplace(codec, codec < NUVZ_VIDEO_CODEC_FIRST_DECODER ? NUVZ_CODEC_VIDEO_ENC : NUVZ_CODEC_VIDEO_DEC);
    }
    return types;
}

}  // namespace

const std::unordered_map<std::string, u32> MediaCliAudioFormatNames = {
    { "G711U", NUVZ_AUDIO_FORMAT_G711U },   { "G711A", NUVZ_AUDIO_FORMAT_G711A }, { "G722", NUVZ_AUDIO_FORMAT_G722 },
    { "AACLD", NUVZ_AUDIO_FORMAT_AACLD },   { "OPUS", NUVZ_AUDIO_FORMAT_OPUS },   { "G7221C", NUVZ_AUDIO_FORMAT_G7221C },
    { "G729A", NUVZ_AUDIO_FORMAT_G729A },   { "G7221B", NUVZ_AUDIO_FORMAT_G7221B }, { "G719", NUVZ_AUDIO_FORMAT_G719 },
    { "RAW", NUVZ_AUDIO_FORMAT_RAW },       { "NULL", NUVZ_AUDIO_FORMAT_NULL },
};

const std::unordered_map<u32, u32> MediaCliCodecTypeByStreamType = {
    { MEDIA_STREAM_VIDEO_ENC, NUVZ_CODEC_VIDEO_ENC },
    { MEDIA_STREAM_PRESENTATION_ENC, NUVZ_CODEC_VIDEO_ENC },
    { MEDIA_STREAM_UNNAMED_ENC, NUVZ_CODEC_VIDEO_ENC },
    { MEDIA_STREAM_VIDEO_DEC, NUVZ_CODEC_VIDEO_DEC },
    { MEDIA_STREAM_PRESENTATION_DEC, NUVZ_CODEC_VIDEO_DEC },
    { MEDIA_STREAM_PROJECTION_DEC, NUVZ_CODEC_VIDEO_DEC },
    { MEDIA_STREAM_AUD_ENC, NUVZ_CODEC_AUDIO_ENC },
    { MEDIA_STREAM_AUD_PLAY, NUVZ_CODEC_AUDIO_ENC },
    { MEDIA_STREAM_AUD_DEC, NUVZ_CODEC_AUDIO_DEC },
    { MEDIA_STREAM_AUD_RAW, NUVZ_CODEC_AUDIO_DEC },
    { MEDIA_STREAM_MOUSE_ENC, NUVZ_CODEC_MOUSE_ENC },
    { MEDIA_STREAM_PRESENTATION_DATA_ENC, NUVZ_CODEC_VIDEO_ENC },
    { MEDIA_STREAM_PRESENTATION_DATA_DEC, NUVZ_CODEC_VIDEO_DEC },
};

const std::unordered_map<u32, u32> MediaCliCodecTypeByVideoCodec = BuildCodecTypeByVideoCodec();

const std::unordered_map<u32, u32> MediaCliSampleRates = BuildSampleRates();

const std::unordered_map<u32, u32> MediaCliVideoFecBits = {
    { 0, 1 }, { 1, 2 }, { 2, 4 }, { 3, 0 },
};

const std::unordered_map<u32, std::pair<u32, u32>> MediaCliLayoutGrid = {
    { NUVZ_LAYOUT_MODE_FULL, { 0, 0 } },   { NUVZ_LAYOUT_MODE_PIP_LT, { 1, 1 } }, { NUVZ_LAYOUT_MODE_PIP_RT, { 1, 1 } },
    { NUVZ_LAYOUT_MODE_PIP_LB, { 1, 1 } }, { NUVZ_LAYOUT_MODE_PIP_RB, { 1, 1 } }, { NUVZ_LAYOUT_MODE_LR, { 1, 2 } },
    { 769, { 2, 1 } },                     { 770, { 1, 2 } },                     { 771, { 1, 2 } },
    { 1024, { 2, 1 } },                    { 1025, { 1, 2 } },                    { 1026, { 1, 2 } },
    { 1280, { 6, 1 } },                    { 1281, { 1, 6 } },                    { 1282, { 1, 6 } },
    { 1536, { 5, 5 } },                    { 1537, { 1, 9 } },                    { 2048, { 1, 3 } },
    { 2049, { 1, 8 } },                    { 2050, { 1, 7 } },                    { 2051, { 1, 10 } },
    { 2052, { 1, 13 } },
};

const std::unordered_map<u32, MediaCliBufferOptHandler> MediaCliBufferOptHandlers = {
    { NUVZ_BUFF_OPT_ALLOC, MediaCliBufferAlloc },
    { NUVZ_BUFF_OPT_FREE, MediaCliBufferFree },
    { NUVZ_BUFF_OPT_WRITE, MediaCliBufferWrite },
    { NUVZ_BUFF_OPT_READ, MediaCliBufferRead },
};

std::string MediaCliShmServerName;

u32 MediaCliSampleRateIndex(u32 rateHz)
{
    for (const MediaCliSampleRateRow &row : kSampleRates) {
        if (row.rateHz == rateHz) {
            return row.index;
        }
    }
    return 0;
}
