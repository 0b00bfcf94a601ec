/*
 * The codec plug-in loader. The configuration file is not signed, so a
 * library name it gives is taken only as a bare file name and opened from
 * the folder this engine library was loaded from.
 */
#include "video_codec_open_dynamic.h"

#include <cstdio>
#include <cstring>
#include <new>

#include <tinyxml2.h>

#include "jvqv_base.h"
#include "jvqv_trace.h"
#include "os_dlibrary.h"
#include "os_file.h"

#define CODEC_ERR_TRACE(...) JVQV_TRACE(JVQV_TRACE_ERROR, __VA_ARGS__)
#define CODEC_NULL_REPORT(name)                           \
    do {                                                  \
        CODEC_ERR_TRACE("%s is NULL!", (name));           \
        JVQV_LOG(JVQV_LOG_ERROR, "%s is NULL!", (name));  \
    } while (0)

namespace {

std::unique_ptr<NuviVideoDlopen> g_dlHandle;

struct SlotName {
    u32 slot;
    const char *member;
    const char *symbol;
};

/* Resolution order of each direction. */
const SlotName kEncSlots[] = {
    {0, "init", "NuviVideoCodecInit"},
    {1, "regThreadPool", "NuviVideoCodecRegisterThreadPool"},
    {2, "getAbility", "NuviVideoGetCodecAbility"},
    {3, "creEnc", "NuviVideoCreateEncoder"},
    {4, "delEnc", "NuviVideoDeleteEncoder"},
    {5, "pauseEnc", "NuviVideoPauseEncoder"},
    {6, "updateEnc", "NuviVideoUpdateEncParam"},
    {7, "encImage", "NuviVideoEncOneImage"},
    {14, "getDot", "NuviVideoGetDotTrace"},
    {15, "setDebugTrace", "NuviVideoSetDebugTrace"},
};
const SlotName kDecSlots[] = {
    {0, "init", "NuviVideoCodecInit"},
    {1, "regThreadPool", "NuviVideoCodecRegisterThreadPool"},
    {2, "getAbility", "NuviVideoGetCodecAbility"},
    {8, "creDec", "NuviVideoCreateDecoder"},
    {9, "delDec", "NuviVideoDeleteDecoder"},
    {10, "pauseDec", "NuviVideoPauseDecoder"},
    {11, "updateDec", "NuviVideoUpdateDecParam"},
    {12, "decStream", "NuviVideoDecOneStream"},
    {13, "relaseDec", "NuviVideoRelaseDecBuffer"},
    {14, "getDot", "NuviVideoGetDotTrace"},
    {15, "setDebugTrace", "NuviVideoSetDebugTrace"},
};
const SlotName kCbSlots[] = {
    {16, "codecBufferCreBuffQue", "JVQV_CodecBufferCreBuffQue"},
    {17, "codecBufferDelBuffQue", "JVQV_CodecBufferDelBuffQue"},
    {18, "codecBufferDequeue", "JVQV_CodecBufferDequeue"},
    {19, "codecBufferQueue", "JVQV_CodecBufferQueue"},
    {20, "codecBufferLockYuv", "JVQV_CodecBufferLockYuv"},
    {21, "codecBufferUnlockYuv", "JVQV_CodecBufferUnlockYuv"},
    {22, "codecBufferSetCrop", "JVQV_CodecBufferSetCrop"},
    {23, "codecBufferIsCropAndImgEqual", "JVQV_CodecBufferIsCropAndImgEqual"},
    {24, "codecBufferCopyYuvInBuffer", "JVQV_CodecBufferCopyYuvInBuffer"},
    {25, "codecBufferCopyYuvOutBuffer", "JVQV_CodecBufferCopyYuvOutBuffer"},
    {26, "codecBufferTransformToOsImgInfo", "JVQV_CodecBufferTransformToOsImgInfo"},
};

void **Slots(VideoCodecDynamicFun *fun) { return reinterpret_cast<void **>(fun); }
static_assert(sizeof(VideoCodecDynamicFun) == NUVI_VIDEO_CODEC_FUN_SLOTS * sizeof(void *), "27 slots");

/* A configured name that is a bare file name: no folder, no "..". */
bool IsBareName(const char *name)
{
    return name[0] != '\0' && std::strchr(name, '/') == nullptr && std::strstr(name, "..") == nullptr;
}

std::string LibraryFolder()
{
    static const int anchor = 0;
    char folder[NUVI_VIDEO_LIB_PATH_LEN];
    return OsDLibraryFolderOf(static_cast<const void *>(&anchor), folder, sizeof(folder)) == 0 ? std::string(folder)
                                                                                                : std::string();
}

}  // namespace

NuviVideoDlopen::NuviVideoDlopen(char *xmlPath) : NuviVideoDlopen(xmlPath, JVQV_GetLocalCpuId()) {}

NuviVideoDlopen::NuviVideoDlopen(char *xmlPath, u32 localCpuId)
    : localCpuId_(localCpuId), encLibPath(), decLibPath(), codecBufferLibPath(), encLibHandle(), decLibHandle(),
      codecBufferLibHandle(nullptr), codecEncFun(), codecDecFun(), codecBufferFun()
{
    JVQV_LOG(JVQV_LOG_INFO, "Load codec lib");
    GetCodecLibPath(xmlPath);
    std::memset(codecEncFun, 0, sizeof(codecEncFun));
    std::memset(codecDecFun, 0, sizeof(codecDecFun));
    std::memset(&codecBufferFun, 0, sizeof(codecBufferFun));
}

NuviVideoDlopen::~NuviVideoDlopen()
{
    for (u32 i = 0; i < NUVI_VIDEO_CODEC_TYPE_NUM; i++) {
        if (encLibHandle[i] != nullptr) {
            OsDLibraryClose(encLibHandle[i]);
            encLibHandle[i] = nullptr;
        }
        if (decLibHandle[i] != nullptr) {
            OsDLibraryClose(decLibHandle[i]);
            decLibHandle[i] = nullptr;
        }
    }
    if (codecBufferLibHandle != nullptr) {
        OsDLibraryClose(codecBufferLibHandle);
        codecBufferLibHandle = nullptr;
    }
}

void NuviVideoDlopen::GetCodecLibPath(char *xmlPath)
{
    if (xmlPath == nullptr) {
        CODEC_NULL_REPORT("xmlPath");
        return;
    }
    FILE *file = OsFopen(xmlPath, "rb");
    if (file == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "Failed to open file: %s", xmlPath);
        return;
    }
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    const tinyxml2::XMLError parsed = doc.LoadFile(file);
    OsFclose(file);
    if (parsed != tinyxml2::XML_SUCCESS) {
        JVQV_LOG(JVQV_LOG_ERROR, "Load xml failed");
        return;
    }
    const tinyxml2::XMLElement *root = doc.RootElement();
    if (root == nullptr) {
        CODEC_ERR_TRACE("%s is NULL!", "root");
        return;
    }
    if (root->FirstChildElement() == nullptr) {
        CODEC_ERR_TRACE("%s is NULL!", "codecLib");
        return;
    }
    for (const tinyxml2::XMLElement *cpu = root->FirstChildElement(); cpu != nullptr;
         cpu = cpu->NextSiblingElement()) {
        if (cpu->Attribute("cpuId") == nullptr) {
            continue;
        }
        if (static_cast<u32>(cpu->IntAttribute("cpuId", 0)) == localCpuId_) {
            ParseCodecLibXml(cpu);
            return;
        }
    }
    JVQV_LOG(JVQV_LOG_ERROR, "Can't find cpuId[%u]", localCpuId_);
}

void NuviVideoDlopen::ParseCodecLibXml(const tinyxml2::XMLElement *cpuElement)
{
    if (cpuElement == nullptr) {
        return;
    }
    for (const tinyxml2::XMLElement *group = cpuElement->FirstChildElement(); group != nullptr;
         group = group->NextSiblingElement()) {
        const char *groupName = group->Name();
        for (const tinyxml2::XMLElement *item = group->FirstChildElement(); item != nullptr;
             item = item->NextSiblingElement()) {
            int type = item->IntAttribute("codecType", 0);
            if (type < 0) {
                type = 0;
            }
            char *target = nullptr;
            if (std::strcmp(groupName, "enc") == 0 || std::strcmp(groupName, "dec") == 0) {
                if (type >= static_cast<int>(NUVI_VIDEO_CODEC_TYPE_NUM)) {
                    CODEC_ERR_TRACE("%s (%u) exceeds the limit (%s)(%u)!", "codecType", static_cast<u32>(type),
                                    "NUVI_VIDEO_CODEC_TYPE_NUM", NUVI_VIDEO_CODEC_TYPE_NUM);
                    JVQV_LOG(JVQV_LOG_ERROR, "codecType[%d] of %s exceeds the limit", type, groupName);
                    continue;
                }
                target = groupName[0] == 'e' ? encLibPath[type] : decLibPath[type];
            } else if (std::strcmp(groupName, "codec_buffer") == 0) {
                target = codecBufferLibPath;
            } else {
                CODEC_ERR_TRACE("Unidentified node name: %s", groupName);
                JVQV_LOG(JVQV_LOG_ERROR, "Unidentified node name: %s", groupName);
                continue;
            }
            const char *text = item->GetText();
            if (text == nullptr || std::strlen(text) >= NUVI_VIDEO_LIB_PATH_LEN) {
                CODEC_ERR_TRACE("%s is Invalid!", "retVal");
                return;
            }
            if (!IsBareName(text)) {
                /* Only a file of the library folder is opened: the type stays unsupported. */
                CODEC_ERR_TRACE("%s is Invalid!", "libName");
                JVQV_LOG(JVQV_LOG_ERROR, "Refused codec library name[%s] of %s codecType[%d]: not a bare file name",
                         text, groupName, type);
                target[0] = '\0';
                continue;
            }
            std::memcpy(target, text, std::strlen(text) + 1);
        }
    }
}

std::string NuviVideoDlopen::ReplaceLibSuffix(std::string name) { return name; }

void *NuviVideoDlopen::OpenLib(const char *name)
{
    const std::string folder = LibraryFolder();
    if (folder.empty()) {
        return nullptr;
    }
    const std::string path = folder + (folder == "/" ? "" : "/") + ReplaceLibSuffix(name);
    return OsDLibraryOpen(path.c_str());
}

u32 NuviVideoDlopen::InitDirection(bool enc)
{
    const SlotName *slots = enc ? kEncSlots : kDecSlots;
    const u32 count = enc ? sizeof(kEncSlots) / sizeof(kEncSlots[0]) : sizeof(kDecSlots) / sizeof(kDecSlots[0]);
    for (u32 i = 0; i < NUVI_VIDEO_CODEC_TYPE_NUM; i++) {
        const char *name = enc ? encLibPath[i] : decLibPath[i];
        void *&handle = enc ? encLibHandle[i] : decLibHandle[i];
        VideoCodecDynamicFun *fun = enc ? &codecEncFun[i] : &codecDecFun[i];
        if (name[0] == '\0') {
            if (enc) {
                JVQV_LOG(JVQV_LOG_INFO, "EncLib[%u] is not supported.", i);
            } else {
                JVQV_LOG(JVQV_LOG_ERROR, "DecLib[%u] is not supported.", i);
            }
            continue;
        }
        handle = OpenLib(name);
        if (handle == nullptr) {
            const char *why = OsDLibraryError();
            why = why != nullptr ? why : "";
            if (enc) {
                CODEC_ERR_TRACE("Enc dlopen[%s] failed! %s. encType[%d]", name, why, static_cast<int>(i));
                JVQV_LOG(JVQV_LOG_ERROR, "Enc dlopen[%s] failed! %s. encType[%d]", name, why, static_cast<int>(i));
            } else {
                CODEC_ERR_TRACE("Dec dlopen[%s] failed! %s", name, why);
                JVQV_LOG(JVQV_LOG_ERROR, "Dec dlopen[%s] failed! %s", name, why);
            }
            continue;
        }
        for (u32 s = 0; s < count; s++) {
            void *address = OsDLibrarySym(handle, slots[s].symbol);
            if (address == nullptr) {
                char slotName[64];
                std::snprintf(slotName, sizeof(slotName), "%s[%u].%s", enc ? "codecEncFun" : "codecDecFun", i,
                              slots[s].member);
                CODEC_NULL_REPORT(slotName);
                return 1;
            }
            Slots(fun)[slots[s].slot] = address;
        }
        if (enc) {
            JVQV_LOG(JVQV_LOG_INFO, "EncLib[%u] is loaded successfully.", i);
        } else {
            JVQV_LOG(JVQV_LOG_INFO, "DecLib[%u] is loaded successfully.", i);
        }
    }
    return 0;
}

u32 NuviVideoDlopen::InitEncDynamicFunction() { return InitDirection(true); }

u32 NuviVideoDlopen::InitDecDynamicFunction() { return InitDirection(false); }

u32 NuviVideoDlopen::InitCbDynamicFunction()
{
    if (codecBufferLibPath[0] == '\0') {
        JVQV_LOG(JVQV_LOG_ERROR, "Couldn't find CodecBufferLib");
        return 0;
    }
    codecBufferLibHandle = OpenLib(codecBufferLibPath);
    if (codecBufferLibHandle == nullptr) {
        const char *why = OsDLibraryError();
        JVQV_LOG(JVQV_LOG_ERROR, "CodecBufferLib dlopen failed! %s", why != nullptr ? why : "");
        return 0;
    }
    for (const SlotName &s : kCbSlots) {
        void *address = OsDLibrarySym(codecBufferLibHandle, s.symbol);
        if (address == nullptr) {
            char slotName[64];
            std::snprintf(slotName, sizeof(slotName), "codecBufferFun.%s", s.member);
            CODEC_NULL_REPORT(slotName);
            return 1;
        }
        Slots(&codecBufferFun)[s.slot] = address;
    }
    JVQV_LOG(JVQV_LOG_INFO, "CodecBufferLib is loaded successfully.");
    return 0;
}

u32 NuviVideoDlopen::InitDynamicFunction()
{
    const u32 encRet = InitEncDynamicFunction();
    const u32 decRet = InitDecDynamicFunction();
    if (encRet != 0 || decRet != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "Init dynamic function failed, initEncret[%d], initDecret[%d], initCbret[%d]",
                 static_cast<int>(encRet), static_cast<int>(decRet), 0);
    }
    return 0;
}

u32 NuviVideoDlopen::UseEncDynamicFunction(NuviVideoCodecTypes codecType, VideoCodecDynamicFun *dynamicFun)
{
    if (codecType >= NUVI_VIDEO_CODEC_TYPE_NUM) {
        CODEC_ERR_TRACE("invalid %s: %u.", "codecType", codecType);
        return 2;
    }
    if (dynamicFun == nullptr) {
        CODEC_NULL_REPORT("dynamicFun");
        return 1;
    }
    std::memset(dynamicFun, 0, sizeof(*dynamicFun));
    const VideoCodecDynamicFun &from = codecEncFun[codecType];
    if (from.init == nullptr) {
        CODEC_NULL_REPORT("codecEncFun[codecType].init");
        return 1;
    }
    for (const SlotName &s : kEncSlots) {
        Slots(dynamicFun)[s.slot] = Slots(const_cast<VideoCodecDynamicFun *>(&from))[s.slot];
    }
    return 0;
}

u32 NuviVideoDlopen::UseDecDynamicFunction(NuviVideoCodecTypes codecType, VideoCodecDynamicFun *dynamicFun)
{
    if (codecType >= NUVI_VIDEO_CODEC_TYPE_NUM) {
        CODEC_ERR_TRACE("invalid %s: %u.", "codecType", codecType);
        return 2;
    }
    if (dynamicFun == nullptr) {
        CODEC_NULL_REPORT("dynamicFun");
        return 1;
    }
    std::memset(dynamicFun, 0, sizeof(*dynamicFun));
    const VideoCodecDynamicFun &from = codecDecFun[codecType];
    if (from.init == nullptr) {
        CODEC_ERR_TRACE("DynamicFunction for codecType:%d is null", static_cast<int>(codecType));
        JVQV_LOG(JVQV_LOG_ERROR, "DynamicFunction for codecType:%d is null", static_cast<int>(codecType));
        return 1;
    }
    for (const SlotName &s : kDecSlots) {
        Slots(dynamicFun)[s.slot] = Slots(const_cast<VideoCodecDynamicFun *>(&from))[s.slot];
    }
    return 0;
}

u32 NuviVideoDlopen::UseCbDynamicFunction(VideoCodecDynamicFun *dynamicFun)
{
    if (dynamicFun == nullptr) {
        CODEC_NULL_REPORT("dynamicFun");
        return 1;
    }
    std::memset(dynamicFun, 0, sizeof(*dynamicFun));
    if (codecBufferFun.codecBufferCreBuffQue == nullptr) {
        CODEC_NULL_REPORT("codecBufferFun.codecBufferCreBuffQue");
        return 1;
    }
    for (const SlotName &s : kCbSlots) {
        Slots(dynamicFun)[s.slot] = Slots(&codecBufferFun)[s.slot];
    }
    return 0;
}

NuviVideoDlopen *GetDlHandle()
{
    JVQV_TRACE(JVQV_TRACE_DEBUG, "get dlHandle");
    return g_dlHandle.get();
}

void SetDlHandle(std::unique_ptr<NuviVideoDlopen> &loader)
{
    g_dlHandle = std::move(loader);
    JVQV_TRACE(JVQV_TRACE_INFO, "set g_dlHandle");
}

extern "C" u32 JvqvCodecInitDlopen(char *xmlPath)
{
    if (GetDlHandle() != nullptr) {
        return 0;
    }
    if (xmlPath == nullptr) {
        return 1;
    }
    std::unique_ptr<NuviVideoDlopen> loader(new (std::nothrow) NuviVideoDlopen(xmlPath));
    if (loader == nullptr) {
        CODEC_ERR_TRACE("fail to new NuviVideoDlopen hanlder!");
        JVQV_LOG(JVQV_LOG_ERROR, "fail to new NuviVideoDlopen hanlder!");
        return 1;
    }
    const u32 ret = loader->InitDynamicFunction();
    if (ret != 0) {
        CODEC_ERR_TRACE("%s is Invalid![0x%x][0x%x]", "ret", ret, 0u);
        return ret;
    }
    SetDlHandle(loader);
    return 0;
}
