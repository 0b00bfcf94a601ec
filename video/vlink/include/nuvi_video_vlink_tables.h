/*
 * Typed node creation behind the node function tables: the parameter
 * records each node class is built from, and the fixed value tables of the
 * capture side.
 */
#ifndef NUVI_VIDEO_VLINK_TABLES_H
#define NUVI_VIDEO_VLINK_TABLES_H

#include "nuvi_video_vlink_records.h"

/* Exported under its C++ name; always 0. The rectangle's fifth word of out
 * stays as the caller left it. */
NUVI_API int ConvertVencInfo(u32 imgNo, VencDevInfo &out, tagNuviVideoVEncParam &in);
ViDevInfo VlinkCreateScreenIn(u32 portId, u32 imgNo, const tagNuviVideoShareInParam &comp);
tagCameraCaptureParams VlinkCreateCameraIn(u32 portId, u32 imgNo, const tagNuviVideoCamParam &comp);
TestDevInfo VlinkCreateTest(u32 portId, u32 imgNo, const tagNuviVideoTestParam &comp);
VoDevInfo VlinkCreateVirCam(const tagNuviVideoVirCamParam &comp);

/* Capture formats a camera negotiates, and the image formats they mark. */
enum CaptureFormatLinux : u32 { CAPTURE_FORMAT_MJPG = 0, CAPTURE_FORMAT_YU12 = 1, CAPTURE_FORMAT_YUYV = 2, CAPTURE_FORMAT_NONE = 3 };
enum JvqvImageFormat : u32 {
    JVQV_IMAGE_I420 = 100,
    JVQV_IMAGE_YUY2 = 102,
    JVQV_IMAGE_NV12 = 104,
    JVQV_IMAGE_NV21 = 105,
    JVQV_IMAGE_NV12_ROTATE = 106,
    JVQV_IMAGE_RGB24 = 201,
    JVQV_IMAGE_ABGR = 205,
    JVQV_IMAGE_JPEG = 300,
    JVQV_IMAGE_NONE = 999,
};
/* The image format of a capture format; JVQV_IMAGE_NONE for any other. */
JvqvImageFormat VlinkImageFormatOf(CaptureFormatLinux format);
/* libyuv's rotation mode for an angle in degrees; 0 for an angle not listed. */
u32 VlinkRotationModeOf(u32 angle);

#endif /* NUVI_VIDEO_VLINK_TABLES_H */
