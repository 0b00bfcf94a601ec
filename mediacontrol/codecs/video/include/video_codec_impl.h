/*
 * VideoCodecImpl: the VideoCodec record of a video encoder or decoder
 * control with its setters, getters and JSON reader. A setter stores the
 * value and sets the member's flag; a reader takes the parsed object and
 * returns 0, or 0xFFFFFFFF when it refuses the value (the member stays unset).
 */
#ifndef VIDEO_CODEC_IMPL_H
#define VIDEO_CODEC_IMPL_H

#include <stdint.h>

#include <set>
#include <string>
#include <vector>

#include "media_codec_parameters.h"
#include "nuvi_base.h"
#include "port_info.h"

class MediaJson;

class NUVI_API VideoCodecImpl : public VideoCodec {
public:
    VideoCodecImpl();
    VideoCodecImpl(const VideoCodecImpl& other);
    VideoCodecImpl& operator=(const VideoCodecImpl& other);
    ~VideoCodecImpl() override;

    /* True at index i when member i is equal in both records (35 entries). */
    std::vector<bool> Compare(Parameters& other) override;
    /* Calls the target's setter for each member set here; target is a VideoCodec. */
    void CopyTo(Parameters& target) const override;
    std::string ToJson() override;
    /* The set members 0 to 26, compQuality, isTile, scaleMode and videoCodecType. */
    void ToJson(MediaJson& json) const override;
    /* 0xFFFFFFFF when text is not JSON (nothing changes), else 0. */
    int InitMembers(const std::string& text) override;

    void SetCodecType(CodecType value);
    CodecType GetCodecType() const;
    void SetResolution(const MediaResolution& value);
    MediaResolution GetResolution() const;
    void SetBlocksPs(uint32_t value);
    uint32_t GetBlocksPs() const;
    void SetBlockspf(uint32_t value);
    uint32_t GetBlockspf() const;
    void SetFrameRate(uint32_t value);
    uint32_t GetFrameRate() const;
    void SetMaxFrameRate(uint32_t value);
    uint32_t GetMaxFrameRate() const;
    void SetBitRate(uint32_t value);
    uint32_t GetBitRate() const;
    void SetOriginBitRate(uint32_t value);
    uint32_t GetOriginBitRate() const;
    void SetBandWidth(uint32_t value);
    uint32_t GetBandWidth() const;
    void SetFec(SecType value);
    SecType GetFec() const;
    /* Replaces the whole set. */
    void SetFecs(const std::set<SecType>& value);
    std::set<SecType> GetFecs() const;
    void SetPacketMode(PacketMode value);
    PacketMode GetPacketMode() const;
    void SetSliceMode(uint32_t value);
    uint32_t GetSliceMode() const;
    void SetPayload(uint32_t value);
    uint32_t GetPayload() const;
    void SetEffectPriority(uint32_t value);
    uint32_t GetEffectPriority() const;
    void SetMaxLevel(uint32_t value);
    uint32_t GetMaxLevel() const;
    void SetProfile(uint32_t value);
    uint32_t GetProfile() const;
    void SetDtFmtCap(uint64_t value);
    uint64_t GetDtFmtCap() const;
    void SetProtocol(uint64_t value);
    uint64_t GetProtocol() const;
    /* Stores whether value is non-zero. */
    void SetMultiGobMode(uint32_t value);
    bool GetMultiGobMode() const;
    void SetAuxFmt(uint32_t value);
    uint32_t GetAuxFmt() const;
    void SetLineBdw(uint32_t value);
    uint32_t GetLineBdw() const;
    void SetFlowCtrlMode(uint32_t value);
    uint32_t GetFlowCtrlMode() const;
    void SetRcMode(uint32_t value);
    uint32_t GetRcMode() const;
    void SetSkipFrame(uint32_t value);
    uint32_t GetSkipFrame() const;
    void SetSurperFr(uint32_t value);
    uint32_t GetSurperFr() const;
    void SetAuxDelay(uint32_t value);
    uint32_t GetAuxDelay() const;
    void SetIsSvc(bool value);
    bool GetIsSvc() const;
    /* Stores 0 or 1. */
    void SetCompQuality(bool value);
    uint32_t GetCompQuality() const;
    void SetCodecDeviceType(CodecDeviceType value);
    CodecDeviceType GetCodecDeviceType() const;
    void SetIsTile(bool value);
    bool GetIsTile() const;
    void SetScaleMode(ScaleMode value);
    ScaleMode GetScaleMode() const;
    void SetWinHandle(uint64_t value);
    uint64_t GetwinHandle() const;
    void SetVideoCodecType(VideoCodecType value);
    VideoCodecType GetVideoCodecType() const;

    /* Readers, run by InitMembers in this order when their key is present. */
    uint32_t DeserializeCodecType(const MediaJson& json);
    uint32_t DeserializeResolution(const MediaJson& json);
    uint32_t DeserializeBlocksPs(const MediaJson& json);
    uint32_t DeserializeBlockspf(const MediaJson& json);
    uint32_t DeserializeFrameRate(const MediaJson& json);
    uint32_t DeserializeBitRate(const MediaJson& json);
    uint32_t DeserializeBandWidth(const MediaJson& json);
    uint32_t DeserializeFec(const MediaJson& json);
    uint32_t DeserializePacketMode(const MediaJson& json);
    uint32_t DeserializeSliceMode(const MediaJson& json);
    uint32_t DeserializePayload(const MediaJson& json);
    uint32_t DeserializeEffectPriority(const MediaJson& json);
    uint32_t DeserializeMaxLevel(const MediaJson& json);
    uint32_t DeserializeProfile(const MediaJson& json);
    uint32_t DeserializeProtocol(const MediaJson& json);
    uint32_t DeserializeDtFmtCap(const MediaJson& json);
    uint32_t DeserializeMaxFrameRate(const MediaJson& json);
    uint32_t DeserializeMultiGobMode(const MediaJson& json);
    uint32_t DeserializeAuxFmt(const MediaJson& json);
    uint32_t DeserializeLineBdw(const MediaJson& json);
    uint32_t DeserializeFlowCtrlMode(const MediaJson& json);
    uint32_t DeserializeRcMode(const MediaJson& json);
    uint32_t DeserializeSkipFrame(const MediaJson& json);
    uint32_t DeserializeSurperFr(const MediaJson& json);
    uint32_t DeserializeAuxDelay(const MediaJson& json);
    uint32_t DeserializeSvc(const MediaJson& json);
    uint32_t DeserializeCompQuality(const MediaJson& json);
    uint32_t DeserializeOriginBitRate(const MediaJson& json);
    uint32_t DeserializeTile(const MediaJson& json);
    uint32_t DeserializeCodecDeviceType(const MediaJson& json);
    uint32_t DeserializeScaleMode(const MediaJson& json);
    uint32_t DeserializeWinHandle(const MediaJson& json);
    uint32_t DeserializeVideoCodecType(const MediaJson& json);
};

#endif /* VIDEO_CODEC_IMPL_H */
