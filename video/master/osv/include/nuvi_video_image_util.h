/*
 * Checks of picture files before the engine shows them: JPEG (baseline),
 * PNG or BMP of an allowed kind, size, even sides and depth inside the
 * caller's limits. Only headers are read, never the picture.
 */
#ifndef NUVI_VIDEO_IMAGE_UTIL_H
#define NUVI_VIDEO_IMAGE_UTIL_H

#include <string>

#include "nuvi_base.h"

#define IMAGE_FORMAT_JPEG 1u
#define IMAGE_FORMAT_PNG 2u
#define IMAGE_FORMAT_BMP 4u

typedef struct {
    u32 minWidth;
    u32 maxWidth;
    u32 minHeight;
    u32 maxHeight;
    u32 minDepth;
    u32 maxDepth;
    u32 formatSet;  // IMAGE_FORMAT_* bits
} ImageVerifyRequirement;
NUVI_STATIC_ASSERT(sizeof(ImageVerifyRequirement) == 28, "ImageVerifyRequirement is 28 bytes");

class NUVI_API ImageUtils {
public:
    virtual ~ImageUtils();

    /* 0: the file is acceptable; 1 otherwise. */
    static int VerifyImage(const char *filePath, const ImageVerifyRequirement *req);
    static int GetJpegInfo(const std::string &path, u32 *width, u32 *height, u32 *depth);
    static int GetPngInfo(const std::string &path, u32 *width, u32 *height, u32 *depth);
    static int GetBmpInfo(const std::string &path, u32 *width, u32 *height, u32 *depth);
    static bool isJpegFormat(const u8 *data, u32 len);
    static bool isPngFormat(const u8 *data, u32 len);
    static bool isBmpFormat(const u8 *data, u32 len);
    static u32 GetRealValue(u32 value);
};

#endif /* NUVI_VIDEO_IMAGE_UTIL_H */
