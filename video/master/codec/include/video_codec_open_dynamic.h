/*
 * The codec plug-in loader: reads nuvi_video_codec_lib.xml, opens the
 * library of each codec type and direction from the install's library
 * folder and hands copies of the resolved function records out. One loader
 * per process, installed by the codec task and reached through GetDlHandle.
 */
#ifndef VIDEO_CODEC_OPEN_DYNAMIC_H
#define VIDEO_CODEC_OPEN_DYNAMIC_H

#include <memory>
#include <string>

#include "nuvi_video_codec_plugin.h"

namespace tinyxml2 {
class XMLElement;
}

#define NUVI_VIDEO_LIB_PATH_LEN 4096u

class NUVI_API NuviVideoDlopen {
public:
    /* Reads the file for the engine's local CPU id. */
    explicit NuviVideoDlopen(char *xmlPath);
    /* Reads the file for the given CPU id. */
    NuviVideoDlopen(char *xmlPath, u32 localCpuId);
    ~NuviVideoDlopen();
    NuviVideoDlopen(const NuviVideoDlopen &) = delete;
    NuviVideoDlopen &operator=(const NuviVideoDlopen &) = delete;

    void GetCodecLibPath(char *xmlPath);
    void ParseCodecLibXml(const tinyxml2::XMLElement *cpuElement);
    u32 InitEncDynamicFunction();
    u32 InitDecDynamicFunction();
    u32 InitCbDynamicFunction();
    u32 InitDynamicFunction();
    u32 UseEncDynamicFunction(NuviVideoCodecTypes codecType, VideoCodecDynamicFun *dynamicFun);
    u32 UseDecDynamicFunction(NuviVideoCodecTypes codecType, VideoCodecDynamicFun *dynamicFun);
    u32 UseCbDynamicFunction(VideoCodecDynamicFun *dynamicFun);
    /* The file to open for a configured name: the name itself on this platform. */
    std::string ReplaceLibSuffix(std::string name);

    /* The configured names, for inspection ("" = none). */
    const char *EncLibName(u32 type) const { return type < NUVI_VIDEO_CODEC_TYPE_NUM ? encLibPath[type] : ""; }
    const char *DecLibName(u32 type) const { return type < NUVI_VIDEO_CODEC_TYPE_NUM ? decLibPath[type] : ""; }
    const char *CodecBufferLibName() const { return codecBufferLibPath; }

private:
    /* Opens a configured bare name from the library folder; null when it fails. */
    void *OpenLib(const char *name);
    u32 InitDirection(bool enc);

    u32 localCpuId_;
    char encLibPath[NUVI_VIDEO_CODEC_TYPE_NUM][NUVI_VIDEO_LIB_PATH_LEN];
    char decLibPath[NUVI_VIDEO_CODEC_TYPE_NUM][NUVI_VIDEO_LIB_PATH_LEN];
    char codecBufferLibPath[NUVI_VIDEO_LIB_PATH_LEN];
    void *encLibHandle[NUVI_VIDEO_CODEC_TYPE_NUM];
    void *decLibHandle[NUVI_VIDEO_CODEC_TYPE_NUM];
    void *codecBufferLibHandle;
    VideoCodecDynamicFun codecEncFun[NUVI_VIDEO_CODEC_TYPE_NUM];
    VideoCodecDynamicFun codecDecFun[NUVI_VIDEO_CODEC_TYPE_NUM];
    VideoCodecDynamicFun codecBufferFun;
};

/* The process's loader, null before the codec task installed it. */
NUVI_API NuviVideoDlopen *GetDlHandle();
/* Takes ownership of loader; the one it replaces is destroyed. */
NUVI_API void SetDlHandle(std::unique_ptr<NuviVideoDlopen> &loader);

NUVI_EXTERN_C_BEGIN
/* Creates and installs the loader once; 0, or 1 for a null path or no memory. */
NUVI_API u32 JvqvCodecInitDlopen(char *xmlPath);
NUVI_EXTERN_C_END

#endif /* VIDEO_CODEC_OPEN_DYNAMIC_H */
