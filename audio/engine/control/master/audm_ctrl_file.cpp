/*
 * Files the master reads: the prompt-tone files that MSG_FLASH_DATA names,
 * handed whole to the codec cpu's slave control task, and the codec
 * libraries of the configuration, registered with the codec-library
 * manager by absolute path.
 */
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <new>

#include "aud_dyn_library.h"
#include "aud_xml_cfg.h"
#include "audm_ctrl_internal.h"
#include "os_dlibrary.h"
#include "os_file.h"

namespace {

constexpr char kFlashRawFolder[] = "audio/raw/";

// The codec entries in the record's order, for the traces.
const char *const kCodecNames[AUD_XML_CODEC_NUM] = {"g711", "g722", "g7221c", "aac_ld", "opus", "g729a", "g719"};

// An address inside this unit, to find the engine library's folder.
const char g_folderAnchor = 0;

bool Terminated(const char *text, size_t capacity)
{
    return memchr(text, '\0', capacity) != nullptr;
}

// The file path names a file directly inside the configuration root's
// prompt-tone folder (links resolved): out gets the folder's real path, a
// slash and the file's name. The file itself need not exist yet.
bool InFlashFolder(const char *path, char *out, size_t capacity)
{
    const char *root = AudmGetNonModelConfigRootPath();
    const char *slash = strrchr(path, '/');
    if (root == nullptr || slash == nullptr) {
        return false;
    }
    const char *base = slash + 1;
    if (base[0] == '\0' || strcmp(base, ".") == 0 || strcmp(base, "..") == 0) {
        return false;
    }
    char folder[PATH_MAX];
    char parent[PATH_MAX];
    const size_t parentLen = static_cast<size_t>(slash - path);
    int n = snprintf(folder, sizeof(folder), "%s%s", root, kFlashRawFolder);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(folder) || parentLen == 0 || parentLen >= sizeof(parent)) {
        return false;
    }
    memcpy(parent, path, parentLen);
    parent[parentLen] = '\0';
    char realFolder[PATH_MAX];
    char realParent[PATH_MAX];
    if (realpath(folder, realFolder) == nullptr || realpath(parent, realParent) == nullptr ||
        strcmp(realFolder, realParent) != 0) {
        return false;
    }
    n = snprintf(out, capacity, "%s/%s", realFolder, base);
    return n > 0 && static_cast<size_t>(n) < capacity;
}

// The folder the codec libraries load from: the record's libPath, else the
// folder of the library this unit is linked into. False when neither is known.
bool CodecFolder(const AudSysXmlInfo *xml, char *folder, u32 size)
{
    if (Terminated(xml->libPath, sizeof(xml->libPath)) && xml->libPath[0] != '\0') {
        int n = snprintf(folder, size, "%s", xml->libPath);
        return n > 0 && static_cast<u32>(n) < size;
    }
    return OsDLibraryFolderOf(&g_folderAnchor, folder, size) == 0;
}

}  // namespace

extern "C" {

FILE *AudmOpenFile(const char *path, u32 capacity)
{
    if (path == nullptr || capacity == 0 || !Terminated(path, capacity)) {
        AUDM_NULL_TRACE("path");
        return nullptr;
    }
    char resolved[PATH_MAX];
    FILE *file = nullptr;
    if (OsRelPath(path, resolved, static_cast<int>(sizeof(resolved))) == 0) {
        file = OsFopen(resolved, "rb");
    }
    if (file == nullptr) {
        AUDM_ERR("[%s]Open file(name:***) fail", __func__);
    }
    return file;
}

u32 AudmGetFileSize(const char *path, u32 length)
{
    if (path == nullptr || path[0] == '\0' || strlen(path) != length) {
        return 0;
    }
    u32 size = 0;
    return OsGetFileSize(path, &size) == 0 ? size : 0u;
}

u32 AudmGetFlashPermPath(const void *fileInfo, char *path, u32 pathCapacity, char *name, u32 nameCapacity)
{
    if (fileInfo == nullptr || path == nullptr || name == nullptr) {
        AUDM_NULL_TRACE("fileInfo");
        return AUDM_ERR_GENERIC;
    }
    const AudmFlashFileInfo *info = static_cast<const AudmFlashFileInfo *>(fileInfo);
    const char *root = AudmGetNonModelConfigRootPath();
    if (root == nullptr || !Terminated(info->path, sizeof(info->path))) {
        return AUDM_ERR_GENERIC;
    }
    const char *slash = strrchr(info->path, '/');
    if (slash == nullptr) {
        return AUDM_ERR_GENERIC;
    }
    const char *base = slash + 1;
    size_t baseLen = strlen(base);
    if (baseLen >= nameCapacity) {
        return AUDM_ERR_GENERIC;
    }
    int n = snprintf(path, pathCapacity, "%s%s%s", root, kFlashRawFolder, base);
    if (n < 0 || static_cast<u32>(n) >= pathCapacity) {
        return AUDM_ERR_GENERIC;
    }
    memcpy(name, base, baseLen + 1);
    return AUD_ENG_OK;
}

u32 AudmLoadFlash(const AudioMsg *msg)
{
    if (msg == nullptr) {
        AUDM_NULL_TRACE("msgPtr");
        return 1;
    }
    const auto *info = static_cast<const AudmFlashFileInfo *>(AudioMsgGetData(msg, sizeof(AudmFlashFileInfo)));
    if (info == nullptr) {
        AUDM_NULL_TRACE("fileInfoPtr");
        return 1;
    }
    if (!Terminated(info->path, sizeof(info->path))) {
        AUDM_ERR("[%s]file path not terminated", __func__);
        return AUDM_ERR_GENERIC;
    }
    // Only the prompt-tone folder's own files; the name stays out of the log.
    char path[PATH_MAX];
    if (!InFlashFolder(info->path, path, sizeof(path))) {
        AUDM_ERR("[%s]file path refused: not in the prompt-tone folder", __func__);
        return AUDM_ERR_GENERIC;
    }
    // A link in the folder is not followed out of it.
    const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    FILE *file = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    if (file == nullptr) {
        if (fd >= 0) {
            (void)close(fd);
        }
        AUDM_ERR("[%s]Open file(name:***) fail", "AudmOpenFile");
        return AUDM_ERR_GENERIC;
    }
    u32 ret = AUDM_ERR_GENERIC;
    u8 *record = nullptr;
    struct stat st = {};
    u32 size = 0;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size <= UINT32_MAX) {
        size = static_cast<u32>(st.st_size);
    }
    // The record travels as one message: a file that cannot is refused here.
    if (size == 0 || size > OS_MSG_MAX_DATA_LEN - sizeof(AudmFlashDataHead)) {
        AUDM_ERR("[%s]file size[%u] not loadable", __func__, size);
    } else if ((record = new (std::nothrow) u8[size + sizeof(AudmFlashDataHead)]) == nullptr) {
        AUDM_ERR("[%s]Malloc flash data failed, size[%u]", __func__, size);
    } else {
        AudmFlashDataHead head = {};
        head.toneType = info->toneType;
        head.size = size;
        memcpy(record, &head, sizeof(head));
        if (fread(record + sizeof(head), 1, size, file) != size) {
            AUDM_ERR("[%s]read file failed, size[%u]", __func__, size);
            ret = AUDM_ERR_SHORT_READ;
        } else {
            AudioMsg data = {AUD_TASK_AUDMCTRL, MSG_FLASH_DATA, 0, reinterpret_cast<uintptr_t>(record),
                             size + sizeof(head)};
            ret = AudmMscTransferDataMsg2CodecCpu(&data);
        }
    }
    (void)fclose(file);
    delete[] record;
    return ret;
}

void AudmLoadDynLibCodec(void)
{
    AUDM_LOG("[%s]Audm Load Dyn lib Path:*** .", __func__);
    const AudSysXmlInfo *xml = AudmGetSysXmlInfo();
    if (xml == nullptr) {
        AUDM_NULL_TRACE("xmlInfoPtr");
        return;
    }
    char folder[DYN_LIB_NAME_SIZE];
    if (!CodecFolder(xml, folder, sizeof(folder))) {
        AUDM_ERR("[%s]codec library folder unknown", __func__);
        return;
    }
    for (u32 i = 0; i < AUD_XML_CODEC_NUM; ++i) {
        const AudCodecXmlItem &item = xml->codec[i];
        if (item.enable == 0) {
            continue;
        }
        char name[AUD_XML_NAME_LEN + 1] = {0};
        memcpy(name, item.libName, AUD_XML_NAME_LEN);
        u32 ret = DynLibraryMgrCreate(folder, name);
        if (ret != DYN_LIB_OK) {
            AudmTraceInfoPrintfEx(AUDM_ERR_CODE_LOAD_CODEC + i, __FILE__, __LINE__,
                                  "Audm Load %s Failed[0x%x].", kCodecNames[i], ret);
        }
        if (i == AUD_XML_CODEC_G719) {
            AUDM_LOG("[%s]Audm Load %s OK[0x%x].", __func__, kCodecNames[i], ret);
        }
    }
}

}  // extern "C"
