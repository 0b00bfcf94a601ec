/*
 * Parameter records of the codec controls: VideoCodec (video encoder and
 * decoder), AudioCodec and MouseCodec (cursor). The codec modules derive
 * their JSON readers from them; the media-control server hands client texts
 * to those readers and reads a few members directly.
 */
#ifndef MEDIA_CODEC_PARAMETERS_H
#define MEDIA_CODEC_PARAMETERS_H

#include <stdint.h>

#include <set>
#include <string>
#include <vector>

#include "media_parameters.h"
#include "media_stream.h"
#include "port_info.h"
#include "nuvi_base.h"

/* Holds the values that describe a codec control, one record type each for video, audio and the
   cursor. A caller gets a fresh record from a control's NewParameters, fills it and passes it to
   the matching UpdateTo call; the UpdateFrom calls fill a record in the other direction. The
   Member enums number the parameters of each record. Other code shares these numbers and the field
   defaults, so changing either affects more than this header. */
class MediaJson;

class NUVI_API VideoCodec : public Parameters {
public:
    /* Member flags. */
    enum Member : int32_t {
        /* These are consecutive numbers, not bit masks: 3 is BLOCKS_PF, not RESOLUTION combined
           with BLOCKS_PS. */
        CODEC_TYPE = 0,
        RESOLUTION = 1,
        BLOCKS_PS = 2,
        BLOCKS_PF = 3,
        FRAME_RATE = 4,
        BIT_RATE = 5,
        ORIGIN_BIT_RATE = 6,
        BAND_WIDTH = 7,
        FEC = 8,
        FECS = 9,
        PACKET_MODE = 10,
        SLICE_MODE = 11,
        PAYLOAD = 12,
        EFFECT_PRIORITY = 13,
        MAX_LEVEL = 14,
        PROFILE = 15,
        DT_FMT_CAP = 16,
        PROTOCOL = 17,
        MAX_FRAME_RATE = 18,
        MULTI_GOB_MODE = 19,
        AUX_FMT = 20,
        /* The numbers 21 to 28 and 32 are the nine that ToJson leaves out, so a parameter's number
           also bears on whether it appears in the text. */
        LINE_BDW = 21,
        FLOW_CTRL_MODE = 22,
        RC_MODE = 23,
        SKIP_FRAME = 24,
        SURPER_FR = 25,
        AUX_DELAY = 26,
        IS_SVC = 27,
        COMP_QUALITY = 28,
        CODEC_DEVICE_TYPE = 29,
        IS_TILE = 30,
        SCALE_MODE = 31,
        /* From here on the numbers no longer fit a 32-bit mask, whose highest bit is 31. */
        WIN_HANDLE = 32,
        VIDEO_CODEC_TYPE = 33,
        /* One above the highest number, 33; a new member takes 34 and moves this to 35. */
        MEMBER_COUNT = 34,
    };
    /* These aliases are all plain uint32_t, so the compiler accepts a PacketMode where a ScaleMode
       is meant. */
    typedef uint32_t CodecType;
    typedef uint32_t SecType;
    typedef uint32_t PacketMode;
    typedef uint32_t CodecDeviceType;
    typedef uint32_t ScaleMode;
    typedef uint32_t VideoCodecType;
    /* Passed to VideoCodecInterface::SetRemotePktLost; it is separate from the record and has no
       member number. */
    struct PktLostInfo {
        float lossRate = 0.0f;
        uint32_t consecutiveLost = 0;
    };

    VideoCodec();
    VideoCodec(const VideoCodec& other) = default;
    VideoCodec& operator=(const VideoCodec& other) = default;
    /* NewParameters hands records out as unique_ptr<VideoCodec>, so a derived reader is destroyed
       through this base. */
    ~VideoCodec() override;

    /* The set members 0 to 20, codecDeviceType, isTile, scaleMode and
     * videoCodecType. */
    std::string ToJson() override;
    void ToJson(MediaJson& json) const override;

    /* Unlike the audio record, the scalars below have no initial value here, so a newly added one
       must be set in the constructor or it starts indeterminate. */
    CodecType codecType;
    MediaResolution resolution;
    uint32_t blocksPs;
    uint32_t blockspf;
    uint32_t frameRate;
    uint32_t maxFrameRate;
    uint32_t bitRate;
    uint32_t originBitRate;
    uint32_t bandWidth;
    SecType fec;
    /* A set sorts its values and drops duplicates, so the order of insertion is lost. */
    std::set<SecType> fecs;
    PacketMode packetMode;
    uint32_t sliceMode;
    uint32_t payload;
    uint32_t effectPriority;
    uint32_t maxLevel;
    uint32_t profile;
    uint64_t dtFmtCap;
    uint64_t protocol;
    bool multiGobMode;
    uint32_t auxFmt;
    uint32_t lineBdw;
    uint32_t flowCtrlMode;
    uint32_t rcMode;
    uint32_t skipFrame;
    uint32_t surperFr;
    uint32_t auxDelay;
    bool isSvc;
    uint32_t compQuality;
    CodecDeviceType codecDeviceType;
    bool isTile;
    ScaleMode scaleMode;
    uint64_t winHandle;
    VideoCodecType videoCodecType;
};

class NUVI_API AudioCodec : public Parameters {
public:
    /* Numbers are specific to each record: FEC is 1 here but 8 in VideoCodec, so qualify them with
       the right class. */
    enum Member : int32_t {
        CODEC_INFO = 0,
        FEC = 1,
        MAX_CHANNEL = 2,
        CAPABILITY = 3,
        DIR = 4,
        JIT_NUM = 5,
        DELAY_ENABLE = 6,
        GAIN = 7,
        WATER_MARK = 8,
        MEMBER_COUNT = 9,
    };
    /* Zero is a real codec, G711U, so an unset record needs CODEC_NULL; a zero-filled one would
       read as G711U. Sample and Dir follow the same pattern. */
    enum CodecType : int32_t {
        G711U = 0, G711A = 1, G722 = 2, AACLD = 3, OPUS = 4, G7221C = 5,
        G729A = 6, G7221B = 7, G719 = 8, RAW = 9, CODEC_NULL = 10,
    };
    enum Sample : int32_t { S8000 = 0, S16000 = 1, S22050 = 2, S32000 = 3, S44100 = 4, S48000 = 5, SAMPLE_NONE = 6 };
    /* The fixed underlying type lets a channel value without an enumerator be stored by a cast. */
    enum Channel : int32_t { CHANNEL_NONE = 7 };
    enum Dir : int32_t { DIR_SEND = 0, DIR_RECEIVE = 1, DIR_DEFAULT = 2 };
    enum AudioNetCap : int32_t {};
    /* DTMF dial-up type: 1 "dial_2833", 0 "dial_dtmf". */
    enum DialType : int32_t { DIAL_DTMF = 0, DIAL_2833 = 1 };

    struct CodecInfo {
        CodecType codecType = CODEC_NULL;
        int32_t payload = 0;
        int32_t bitrate = 0; /* kbit/s */
        Sample sample = SAMPLE_NONE;
        uint8_t reserved = 0;
        Channel channels = CHANNEL_NONE;
        bool volumeEnable = false;
        bool zovEveEnable = false;
        bool doaFlag = false;
    };
    struct Fec {
        bool enable = false;
        uint8_t payload = 0;
        AudioNetCap version = AudioNetCap();
    };
    struct Aacld {
        uint32_t subFrameNum = 0;
        int32_t packetMode = 5;
        int32_t latmBandMode = 2;
        int32_t brMode = 2;
        int32_t windowType = 2;
    };
    struct G7221c {
        int32_t seqence = 0;
    };
    struct Opus {
        int32_t version = 0;
        int32_t minRate = 0;
    };
    struct CodecCapabilty {
        CodecType codecType = CODEC_NULL;
        uint32_t audioChannels = 0;
        uint32_t reserved = 0;
        std::vector<Sample> sampleRates;
    };
    struct RealInfo {
        float lossRatio = 0.0f;
        uint32_t value = 0;
        uint64_t first = 0;
        uint64_t second = 0;
        uint32_t realBitrate = 0;
    };

    /* Copying a derived record into a plain AudioCodec cuts off its derived part, which is why the
       audio capability list holds pointers while the video one holds values. */
    AudioCodec();
    AudioCodec(const AudioCodec& other) = default;
    AudioCodec& operator=(const AudioCodec& other) = default;
    ~AudioCodec() override;

    CodecInfo codecInfo;
    int32_t reservedWord = 2;
    Dir dir = DIR_DEFAULT;
    Fec fec;
    uint32_t jitNum = 0;
    bool delayEnable = false;
    uint32_t gain = 0;
    /* Room for 128 characters and a terminating zero; the length is kept separately in
       waterMarkLength. */
    char waterMark[129] = {};
    uint32_t waterMarkLength = 0;
    /* The codec-specific blocks, maxRedDepth and realInfo have no Member number of their own. */
    Aacld aacld;
    G7221c g7221c;
    Opus opus;
    CodecCapabilty capability;
    uint32_t maxChannel = 0;
    int32_t maxRedDepth = 0;
    /* Loss figures in this form are also what AudioCodecInterface::SetRemotePktLost takes. */
    RealInfo realInfo;
};

class NUVI_API MouseCodec : public Parameters {
public:
    /* Numbers 0 to 4 follow the order of the fields below. */
    enum Member : int32_t {
        CAPTURE_REGION = 0,
        IS_MOUSE_INDEPENDENT = 1,
        FRAME_RATE = 2,
        MOUSE_SHAPE = 3,
        OUTPUT_ENG_NO = 4,
        MEMBER_COUNT = 5,
    };

    MouseCodec();
    ~MouseCodec() override;

    MediaRect captureRegion;
    bool isMouseIndependent = false;
    uint32_t frameRate = 0;
    uint32_t mouseShape = 0;
    /* Starts with all bits set rather than 0, the same value MouseCodecInterface::GetInEngNo
       returns by default. */
    uint32_t outputEngNo = 0xFFFFFFFFu;
};

#endif /* MEDIA_CODEC_PARAMETERS_H */
