/*
 * MouseCodecImpl: the MouseCodec record of a cursor encoder or decoder
 * control with its JSON reader and getters. Only the capture region is
 * copied and compared; the other members are applied where they are read.
 */
#ifndef MOUSE_CODEC_IMPL_H
#define MOUSE_CODEC_IMPL_H

#include <stdint.h>

#include <string>
#include <vector>

#include "media_codec_parameters.h"
#include "nuvi_base.h"

class MediaJson;

class NUVI_API MouseCodecImpl : public MouseCodec {
public:
    MouseCodecImpl();
    ~MouseCodecImpl() override;

    /* One entry: true when x, y, width and height are all equal; false when
     * other is no MouseCodec. */
    std::vector<bool> Compare(Parameters& other) override;
    /* Copies the capture region into target (a MouseCodec), flag or not. */
    void CopyTo(Parameters& target) const override;
    /* 0xFFFFFFFF when text is not JSON (nothing changes), else 0. */
    int InitMembers(const std::string& text) override;

    int32_t GetX() const { return captureRegion.x; }
    int32_t GetY() const { return captureRegion.y; }
    int32_t GetWidth() const { return captureRegion.width; }
    int32_t GetHeight() const { return captureRegion.height; }
    bool GetIsIndependent() const { return isMouseIndependent; }
    uint32_t GetFrameRate() const { return frameRate; }
    uint32_t GetMouseShape() const { return mouseShape; }
    uint32_t GetOutputEngineNo() const { return outputEngNo; }

    /* Readers of the parsed object; each returns 0. */
    uint32_t DeserializeCaptureRegion(const MediaJson& json);
    uint32_t DeserializeIsDepentent(const MediaJson& json);
    uint32_t DeserializeFrameRate(const MediaJson& json);
    uint32_t DeserializeMouseShape(const MediaJson& json);
    uint32_t DeserializeOutputEngineNo(const MediaJson& json);
};

#endif /* MOUSE_CODEC_IMPL_H */
