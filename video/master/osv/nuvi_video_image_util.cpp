#include "nuvi_video_image_util.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "jvqv_trace.h"

#define IMG_ERR(...) JVQV_LOG(JVQV_LOG_ERROR, __VA_ARGS__)
#define IMG_INFO(...) JVQV_LOG(JVQV_LOG_INFO, __VA_ARGS__)

namespace {

struct FileCloser {
    void operator()(FILE *f) const { (void)std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

File Open(const std::string &path)
{
    return File(std::fopen(path.c_str(), "rb"));
}

// All n bytes or false.
bool ReadAll(FILE *f, u8 *out, size_t n)
{
    return std::fread(out, 1, n, f) == n;
}

// Skips n bytes; false when the file ends first.
bool Skip(FILE *f, u64 n)
{
    const long here = std::ftell(f);
    if (here < 0 || std::fseek(f, 0, SEEK_END) != 0) {
        return false;
    }
    const long end = std::ftell(f);
    if (end < 0 || static_cast<u64>(end - here) < n) {
        return false;
    }
    return std::fseek(f, here + static_cast<long>(n), SEEK_SET) == 0;
}

u32 Be16(const u8 *p)
{
    return (static_cast<u32>(p[0]) << 8) | p[1];
}
u32 Be32(const u8 *p)
{
    u32 v;
    std::memcpy(&v, p, sizeof(v));
    return ImageUtils::GetRealValue(v);
}
u32 Le16(const u8 *p)
{
    return static_cast<u32>(p[0]) | (static_cast<u32>(p[1]) << 8);
}
u32 Le32(const u8 *p)
{
    return Le16(p) | (Le16(p + 2) << 16);
}

constexpr u8 kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr u8 kJpegBaseline = 0xC0;

typedef int (*InfoReader)(const std::string &, u32 *, u32 *, u32 *);
struct FormatRow {
    u32 bit;
    InfoReader reader;
};
const FormatRow kFormats[] = {
    {IMAGE_FORMAT_JPEG, &ImageUtils::GetJpegInfo},
    {IMAGE_FORMAT_PNG, &ImageUtils::GetPngInfo},
    {IMAGE_FORMAT_BMP, &ImageUtils::GetBmpInfo},
};

}  // namespace

ImageUtils::~ImageUtils() = default;

u32 ImageUtils::GetRealValue(u32 value)
{
    return ((value & 0xFFu) << 24) | ((value & 0xFF00u) << 8) | ((value >> 8) & 0xFF00u) | (value >> 24);
}

bool ImageUtils::isJpegFormat(const u8 *data, u32 len)
{
    if (data == nullptr || len < 2) {
        IMG_ERR("isJpegFormat() imgData is invalid!");
        return false;
    }
    return data[0] == 0xFF && data[1] == 0xD8;
}

bool ImageUtils::isPngFormat(const u8 *data, u32 len)
{
    if (data == nullptr || len < sizeof(kPngSignature)) {
        IMG_ERR("isPngFormat() imgData is invalid!");
        return false;
    }
    return std::memcmp(data, kPngSignature, sizeof(kPngSignature)) == 0;
}

bool ImageUtils::isBmpFormat(const u8 *data, u32 len)
{
    if (data == nullptr || len < 2) {
        IMG_ERR("isBmpFormat() imgData is invalid!");
        return false;
    }
    return data[0] == 'B' && data[1] == 'M';
}

int ImageUtils::GetJpegInfo(const std::string &path, u32 *width, u32 *height, u32 *depth)
{
    File f = Open(path);
    if (f == nullptr) {
        IMG_ERR("Failed to open file");
        return 1;
    }
    u8 head[2];
    if (!ReadAll(f.get(), head, sizeof(head)) || !isJpegFormat(head, sizeof(head))) {
        IMG_ERR("Invalid JPEG file");
        return 1;
    }
    IMG_INFO("File format is JPEG");
    u8 marker[2];
    while (ReadAll(f.get(), marker, sizeof(marker))) {
        if (marker[0] < 0xFF) {
            IMG_ERR("Invalid JPEG file");
            return 1;
        }
        if (marker[1] == kJpegBaseline) {
            u8 frame[11];  // length, precision, height, width, components, first component
            if (!ReadAll(f.get(), frame, sizeof(frame))) {
                IMG_ERR("Invalid JPEG file");
                return 1;
            }
            *height = Be16(frame + 3);
            *width = Be16(frame + 5);
            *depth = static_cast<u32>(frame[2]) * frame[7];
            IMG_INFO("JPEG image info width[%u], height[%u], depthPix[%u]", *width, *height, *depth);
            return 0;
        }
        u8 len[2];
        if (!ReadAll(f.get(), len, sizeof(len))) {
            IMG_ERR("Invalid JPEG file");
            return 1;
        }
        const u32 segment = Be16(len);
        if (segment < 2 || !Skip(f.get(), segment - 2)) {
            IMG_ERR("Invalid JPEG file");
            return 1;
        }
    }
    return 1;
}

int ImageUtils::GetPngInfo(const std::string &path, u32 *width, u32 *height, u32 *depth)
{
    File f = Open(path);
    if (f == nullptr) {
        IMG_ERR("Failed to open file");
        return 1;
    }
    u8 sig[sizeof(kPngSignature)];
    if (!ReadAll(f.get(), sig, sizeof(sig)) || !isPngFormat(sig, sizeof(sig))) {
        IMG_ERR(" Non-PNG image");
        return 1;
    }
    IMG_INFO("File format is PNG");
    for (;;) {
        u8 chunk[8];  // length, type
        if (!ReadAll(f.get(), chunk, sizeof(chunk))) {
            return 1;
        }
        const u32 length = Be32(chunk);
        if (std::memcmp(chunk + 4, "IHDR", 4) == 0) {
            break;
        }
        IMG_INFO("Length of the header information is [%u] ", length);
        if (!Skip(f.get(), static_cast<u64>(length) + 4)) {  // data and CRC
            return 1;
        }
    }
    u8 ihdr[10];  // width, height, bit depth, colour type
    if (!ReadAll(f.get(), ihdr, sizeof(ihdr))) {
        IMG_ERR(" Non-PNG image");
        return 1;
    }
    *width = Be32(ihdr);
    *height = Be32(ihdr + 4);
    const u32 bitDepth = ihdr[8];
    const u32 colorType = ihdr[9];
    u32 channels = 0;
    switch (colorType) {
        case 0:
            channels = 1;
            break;
        case 2:
        case 3:
            channels = 3;
            break;
        case 4:
        case 6:
            channels = 4;
            break;
        default:
            IMG_ERR("colorType[%u] is invalid!", colorType);
            break;
    }
    *depth = bitDepth * channels;
    IMG_INFO("PNG image info width[%u], height[%u], bitDepth[%u], colorType[%u], depthPix[%u]: ", *width, *height,
             bitDepth, colorType, *depth);
    return 0;
}

int ImageUtils::GetBmpInfo(const std::string &path, u32 *width, u32 *height, u32 *depth)
{
    File f = Open(path);
    if (f == nullptr) {
        IMG_ERR("Failed to open file, filename %s", path.c_str());
        return 1;
    }
    u8 head[30];
    if (!ReadAll(f.get(), head, 2) || !isBmpFormat(head, 2)) {
        IMG_ERR("Invalid BMP file");
        return 1;
    }
    IMG_INFO("File format is BMP");
    if (!ReadAll(f.get(), head + 2, sizeof(head) - 2)) {
        IMG_ERR("Invalid BMP file");
        return 1;
    }
    *width = Le32(head + 18);
    // A negative height is a top-down bitmap of that many rows.
    const i32 rows = static_cast<i32>(Le32(head + 22));
    *height = rows < 0 ? 0u - static_cast<u32>(rows) : static_cast<u32>(rows);
    *depth = Le16(head + 28);
    IMG_INFO("BMP image info width[%u], height[%u], depthPix[%u]: ", *width, *height, *depth);
    return 0;
}

int ImageUtils::VerifyImage(const char *filePath, const ImageVerifyRequirement *req)
{
    if (filePath == nullptr) {
        IMG_ERR("filePath is null!");
        return 1;
    }
    if (req == nullptr) {
        IMG_ERR("req is null!");
        return 1;
    }
    IMG_INFO("Format check set is %d.", static_cast<int>(req->formatSet));
    const std::string path(filePath);
    u32 width = 0;
    u32 height = 0;
    u32 depth = 0;
    bool found = false;
    for (const FormatRow &row : kFormats) {
        if ((req->formatSet & row.bit) == 0) {
            continue;
        }
        if (row.reader(path, &width, &height, &depth) == 0) {
            IMG_INFO("The file format is %d.", static_cast<int>(row.bit));
            found = true;
            break;
        }
        IMG_ERR("The file format[%d] is invalid.", static_cast<int>(row.bit));
    }
    if (!found) {
        IMG_ERR("The image format is invalid.!");
        return 1;
    }
    if (width < req->minWidth || width > req->maxWidth || height < req->minHeight || height > req->maxHeight) {
        IMG_ERR("The resolution is invalid. width[%u], height[%u]!", width, height);
        return 1;
    }
    if (width % 2 != 0 || height % 2 != 0) {
        IMG_ERR("The resolution cannot be converted to YUV format! width[%u], height[%u]", width, height);
        return 1;
    }
    if (depth < req->minDepth || depth > req->maxDepth) {
        IMG_ERR("The depth is invalid. depth[%u]!", depth);
        return 1;
    }
    return 0;
}
