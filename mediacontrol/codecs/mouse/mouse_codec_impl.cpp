/*
 * The cursor parameter record: its JSON reader, region copy and comparison.
 */
#include "mouse_codec_impl.h"

#include "media_json.h"

namespace {

const uint32_t kRefused = 0xFFFFFFFFu;

/* The readers in the order they run. */
typedef uint32_t (MouseCodecImpl::*Reader)(const MediaJson& json);
const Reader kReaders[] = {
    &MouseCodecImpl::DeserializeCaptureRegion, &MouseCodecImpl::DeserializeIsDepentent,
    &MouseCodecImpl::DeserializeFrameRate,     &MouseCodecImpl::DeserializeMouseShape,
    &MouseCodecImpl::DeserializeOutputEngineNo,
};

} // namespace

MouseCodecImpl::MouseCodecImpl() = default;
MouseCodecImpl::~MouseCodecImpl() = default;

std::vector<bool> MouseCodecImpl::Compare(Parameters& other)
{
    auto* peer = dynamic_cast<MouseCodec*>(&other);
    if (peer == nullptr) {
        return std::vector<bool>(1, false);
    }
    const MediaRect& r = peer->captureRegion;
    return std::vector<bool>(1, captureRegion.x == r.x && captureRegion.y == r.y &&
                                    captureRegion.width == r.width && captureRegion.height == r.height);
}

void MouseCodecImpl::CopyTo(Parameters& target) const
{
    auto* peer = dynamic_cast<MouseCodec*>(&target);
    if (peer != nullptr) {
        peer->captureRegion = captureRegion;
    }
}

int MouseCodecImpl::InitMembers(const std::string& text)
{
    MediaJson json;
    if (GetJsonValue(text, json) != 0) {
        return static_cast<int>(kRefused);
    }
    for (Reader reader : kReaders) {
        (void)(this->*reader)(json);
    }
    return 0;
}

uint32_t MouseCodecImpl::DeserializeCaptureRegion(const MediaJson& json)
{
    /* A record named for another parameter carries no region. */
    if (json.IsMember("paramName") && json["paramName"].AsString() != "CaptureRegion") {
        return 0;
    }
    struct Field {
        const char* key;
        int32_t MediaRect::*member;
    };
    static const Field kFields[] = {
        {"x", &MediaRect::x}, {"y", &MediaRect::y}, {"width", &MediaRect::width}, {"height", &MediaRect::height}};
    for (const Field& f : kFields) {
        if (json.IsMember(f.key)) {
            captureRegion.*f.member = json[f.key].AsInt();
        }
    }
    return 0;
}

uint32_t MouseCodecImpl::DeserializeIsDepentent(const MediaJson& json)
{
    if (json.IsMember("isMouseIndependent")) {
        isMouseIndependent = json["isMouseIndependent"].AsBool();
        Set(IS_MOUSE_INDEPENDENT);
    }
    return 0;
}

uint32_t MouseCodecImpl::DeserializeFrameRate(const MediaJson& json)
{
    if (json.IsMember("frameRate")) {
        frameRate = json["frameRate"].AsUInt();
        Set(FRAME_RATE);
    }
    return 0;
}

uint32_t MouseCodecImpl::DeserializeMouseShape(const MediaJson& json)
{
    if (json.IsMember("mouseShape")) {
        mouseShape = json["mouseShape"].AsUInt();
        Set(MOUSE_SHAPE);
    }
    return 0;
}

uint32_t MouseCodecImpl::DeserializeOutputEngineNo(const MediaJson& json)
{
    if (json.IsMember("outputEngNo")) {
        outputEngNo = json["outputEngNo"].AsUInt();
        Set(OUTPUT_ENG_NO);
    }
    return 0;
}
