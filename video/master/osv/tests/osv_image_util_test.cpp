/*
 * Picture checks on files the test writes (and the small pictures ffmpeg
 * made for the fuzz seeds): formats tried in order, size, even sides and
 * depth, and headers that lie about their lengths.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jvqv_test_support.h"
#include "nuvi_testing.h"
#include "nuvi_video_image_util.h"

using jvqvtest::LoggedRoots;

namespace {

// Appends the low 16 bits of x, high byte first; the casts drop anything above. A JPEG width of
// 640 (0x0280) goes in as 02 80. Be32 is built on it, so both keep one byte order.
void Be16(std::vector<u8> &v, u32 x)
{
    v.push_back(static_cast<u8>(x >> 8));
    v.push_back(static_cast<u8>(x));
}
// The high half goes first, so a PNG width of 1920 is written as 00 00 07 80.
void Be32(std::vector<u8> &v, u32 x)
{
    Be16(v, x >> 16);
    Be16(v, x & 0xFFFF);
}
// The opposite order to Be16, for the BMP fields: 24 bits per pixel becomes 18 00 in hex.
void Le16(std::vector<u8> &v, u32 x)
{
    v.push_back(static_cast<u8>(x));
    v.push_back(static_cast<u8>(x >> 8));
}
void Le32(std::vector<u8> &v, u32 x)
{
    Le16(v, x & 0xFFFF);
    Le16(v, x >> 16);
}

// SOI, an APP0 of segLen, then a frame header of the given type.
std::vector<u8> Jpeg(u8 sof, u32 w, u32 h, u32 segLen = 16, u32 components = 3)
{
    std::vector<u8> v{0xFF, 0xD8, 0xFF, 0xE0};
    Be16(v, segLen);
    // A JPEG segment length counts its own two bytes, so 16 leaves 14 zero bytes to add. For a
    // length of 0 or 1 the unsigned subtraction would wrap to a huge size, hence the zero branch.
    v.resize(v.size() + (segLen >= 2 ? segLen - 2 : 0), 0);
    v.insert(v.end(), {0xFF, sof});
    // The frame header length is 8 fixed bytes plus 3 for each component, 17 for three. With the
    // default APP0 this field lies at offset 22.
    Be16(v, 8 + 3 * components);
    v.push_back(8);
    // A JPEG frame header stores height before width, the reverse of PNG and BMP. With the default
    // APP0 the height starts at offset 25, so a cut to 25 bytes ends just before it.
    Be16(v, h);
    Be16(v, w);
    v.push_back(static_cast<u8>(components));
    v.insert(v.end(), {1, 0x11, 0, 2, 0x11, 1, 3, 0x11, 1});
    return v;
}

std::vector<u8> Png(u32 w, u32 h, u8 bitDepth, u8 colorType, bool chunkFirst = false)
{
    std::vector<u8> v{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // Puts a complete chunk with 4 data bytes between the signature and IHDR, so a reader has to
    // step over it by its length to find the size. Cutting this picture to 14 bytes ends inside
    // the chunk's type.
    if (chunkFirst) {
        Be32(v, 4);
        v.insert(v.end(), {'t', 'E', 'X', 't', 'a', 'b', 'c', 'd', 0, 0, 0, 0});
    }
    Be32(v, 13);
    v.insert(v.end(), {'I', 'H', 'D', 'R'});
    Be32(v, w);
    Be32(v, h);
    // The last five IHDR data bytes are depth, colour type and three zeros; the four zeros after
    // them stand where the checksum goes. The accepted pictures therefore rely on a check that
    // does not compare checksums.
    v.insert(v.end(), {bitDepth, colorType, 0, 0, 0, 0, 0, 0, 0});
    return v;
}

std::vector<u8> Bmp(u32 w, i32 h, u32 bits)
{
    std::vector<u8> v{'B', 'M'};
    // Bytes 2 to 17 stay zero, which puts width at offset 18, height at 22, planes at 26 and bits
    // per pixel at 28. A cut to 29 bytes leaves half of the last field.
    v.resize(18, 0);
    Le32(v, w);
    // A negative height marks a top-down bitmap. -32 is stored as 0xFFFFFFE0, and the table
    // expects the check to report it as 32.
    Le32(v, static_cast<u32>(h));
    Le16(v, 1);
    Le16(v, bits);
    v.resize(54, 0);
    return v;
}

// Works on its own copy, so the caller's picture stays whole. n has to be at most the current
// size, because resize would otherwise add zero bytes instead of cutting.
std::vector<u8> Cut(std::vector<u8> v, size_t n)
{
    v.resize(n);
    return v;
}

// The widest limits used here: sides from 2 up to 3840 by 2160, depth 8 to 32, and three format
// bits. The table steps just outside them, with a width of 3842 and a depth of 64.
const ImageVerifyRequirement kAll{2, 3840, 2, 2160, 8, 32, IMAGE_FORMAT_JPEG | IMAGE_FORMAT_PNG | IMAGE_FORMAT_BMP};

}  // namespace

TEST(ImageUtils, VerifyImageTable)
{
    nuvi::testing::ExpectChildPasses([] {
        LoggedRoots roots;
        roots.Start();
        const std::string seeds = std::string(NUVI_SOURCE_DIR) + "/fuzz/corpus/image_verify_fuzz/";
        ImageVerifyRequirement jpegOnly = kAll;
        jpegOnly.formatSet = IMAGE_FORMAT_JPEG;
        ImageVerifyRequirement notJpeg = kAll;
        notJpeg.formatSet = IMAGE_FORMAT_PNG | IMAGE_FORMAT_BMP;
        ImageVerifyRequirement depth24 = kAll;
        // With both bounds at 24 a picture passes only if its depth comes out as exactly 24. That
        // pins the palette rule: a PNG of colour type 3 with 8-bit indexes counts as 3 x 8 = 24,
        // not 8.
        depth24.minDepth = depth24.maxDepth = 24;
        // A result of 0 means accepted and 1 refused. Where several checks could refuse a picture,
        // the logged text shows which one did: 16 bits in colour type 6 give 4 x 16 = 64 and fail
        // on depth, while 1920 x 1081 is within the limits and fails on its odd height.
        struct Case {
            const char *what;
            std::vector<u8> bytes;  // empty: the seed file named by what
            ImageVerifyRequirement req;
            int result;
            const char *logged;  // in Video.log, or null
        } cases[] = {
            {"seed-small.jpg", {}, depth24, 0, "JPEG image info width[16], height[8], depthPix[24]"},
            {"seed-palette.png", {}, depth24, 0, "bitDepth[8], colorType[3], depthPix[24]"},
            {"seed-small.bmp", {}, depth24, 0, "BMP image info width[16], height[8], depthPix[24]"},
            {"palette png", Png(64, 32, 8, 3), depth24, 0, nullptr},
            {"baseline jpeg", Jpeg(0xC0, 640, 360), kAll, 0, nullptr},
            {"progressive jpeg", Jpeg(0xC2, 640, 360), jpegOnly, 1, "The file format[1] is invalid."},
            {"progressive jpeg, png and bmp too", Jpeg(0xC2, 640, 360), kAll, 1, "The image format is invalid.!"},
            {"odd height", Png(1920, 1081, 8, 2), kAll, 1,
             "The resolution cannot be converted to YUV format! width[1920], height[1081]"},
            {"too wide", Png(3842, 1080, 8, 2), kAll, 1, "The resolution is invalid. width[3842], height[1080]!"},
            {"too deep", Png(64, 64, 16, 6), kAll, 1, "The depth is invalid. depth[64]!"},
            {"bad colour type", Png(64, 64, 8, 5), kAll, 1, "colorType[5] is invalid!"},
            {"chunk before IHDR", Png(64, 32, 8, 6, true), kAll, 0, "Length of the header information is [4] "},
            {"bmp under the jpeg bit only", Bmp(64, 32, 24), jpegOnly, 1, "The image format is invalid.!"},
            {"bmp not in the set", Bmp(64, 32, 24), notJpeg, 0, nullptr},
            {"top-down bmp", Bmp(64, -32, 24), kAll, 0, "BMP image info width[64], height[32], depthPix[24]"},
            {"jpeg segment length 1", Jpeg(0xC0, 640, 360, 1), kAll, 1, "Invalid JPEG file"},
            {"jpeg segment past the end", Cut(Jpeg(0xC0, 640, 360, 60000), 200), kAll, 1, nullptr},
            {"jpeg frame header cut", Cut(Jpeg(0xC0, 640, 360), 25), kAll, 1, nullptr},
            {"jpeg marker without 0xFF", {0xFF, 0xD8, 0x12, 0xC0}, kAll, 1, nullptr},
            {"png IHDR cut", Cut(Png(64, 32, 8, 6), 20), kAll, 1, nullptr},
            {"png chunk past the end", Cut(Png(64, 32, 8, 6, true), 14), kAll, 1, nullptr},
            {"bmp header cut", Cut(Bmp(64, 32, 24), 29), kAll, 1, nullptr},
            {"empty file", std::vector<u8>{}, kAll, 1, nullptr},
            {"text", {'h', 'e', 'l', 'l', 'o'}, kAll, 1, nullptr},
        };
        // Numbers the written pictures pic0, pic1 and so on, so no case reads a file left by
        // another.
        int n = 0;
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            std::string path;
            // Having no bytes is not enough to mean a seed file: the name must also contain a dot.
            // The "empty file" case has none, so it is written out as a real file of zero length.
            if (c.bytes.empty() && std::string(c.what).find('.') != std::string::npos) {
                path = seeds + c.what;
            } else {
                path = roots.Tmp().file("pic" + std::to_string(n++));
                nuvi::testing::WriteFile(path, std::string(c.bytes.begin(), c.bytes.end()));
            }
            EXPECT_EQ(ImageUtils::VerifyImage(path.c_str(), &c.req), c.result);
            if (c.logged != nullptr) {
                EXPECT_NE(roots.VideoLog().find(c.logged), std::string::npos) << c.logged;
            }
        }
        // Each of these three calls has one thing wrong: no path, no requirement, or a path with
        // no file behind it. Each has its own message to look for below.
        EXPECT_EQ(ImageUtils::VerifyImage(nullptr, &kAll), 1);
        EXPECT_EQ(ImageUtils::VerifyImage("/nonexistent", nullptr), 1);
        EXPECT_EQ(ImageUtils::VerifyImage(roots.Tmp().file("missing").c_str(), &kAll), 1);
        // One read after the three calls is enough because the log keeps the lines of earlier
        // calls.
        const std::string log = roots.VideoLog();
        EXPECT_NE(log.find("filePath is null!"), std::string::npos);
        EXPECT_NE(log.find("req is null!"), std::string::npos);
        EXPECT_NE(log.find("Failed to open file"), std::string::npos);
    });
}

TEST(ImageUtils, SignaturesAndByteOrder)
{
    const u8 png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    EXPECT_TRUE(ImageUtils::isPngFormat(png, 8));
    // The buffer still holds the full signature here. The length passed in decides, so 7 is
    // refused before the eighth byte may be looked at.
    EXPECT_FALSE(ImageUtils::isPngFormat(png, 7));
    EXPECT_FALSE(ImageUtils::isPngFormat(nullptr, 8));
    const u8 jpeg[2] = {0xFF, 0xD8};
    EXPECT_TRUE(ImageUtils::isJpegFormat(jpeg, 2));
    EXPECT_FALSE(ImageUtils::isJpegFormat(jpeg, 1));
    EXPECT_TRUE(ImageUtils::isBmpFormat(reinterpret_cast<const u8 *>("BM"), 2));
    EXPECT_FALSE(ImageUtils::isBmpFormat(reinterpret_cast<const u8 *>("MB"), 2));
    // Reverses the four bytes, which turns a big-endian PNG field loaded on a little-endian
    // machine into its real value.
    EXPECT_EQ(ImageUtils::GetRealValue(0x11223344u), 0x44332211u);
}
