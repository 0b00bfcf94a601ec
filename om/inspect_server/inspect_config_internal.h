/*
 * Configuration, log collection and system-log backup of the inspection
 * server: the reader of inspect_config.xml and its built-in tables, the
 * folder and file copies a log collection runs (with their watchdog), the
 * path-safety helpers used by their log lines, and the rolling backup of
 * the system-log capture files. Only the names marked NUVI_API leave the
 * library; the rest is shared with the server's other sources and tests.
 */
#ifndef INSPECT_CONFIG_INTERNAL_H
#define INSPECT_CONFIG_INTERNAL_H

#include <atomic>
#include <string>
#include <vector>

#include "nuvi_base.h"
#include "om_inspect_protocol.h"

namespace tinyxml2 {
class XMLElement;
}

/* ---- log collection ---- */

/* State one collection call shares with its watchdog; the caller owns it
   and it must outlive the copy. Two collections use two records. */
struct CollectConfig {
    std::atomic<bool> startWatchdog{ false }; /* the next folder copy starts the watchdog */
    std::atomic<bool> running{ false };       /* the copy goes on while set */
    u32 timeout = 0;                          /* seconds; the watchdog uses at most 60 */
};

/* A copy operation of a log-collection entry: source, destination, record. */
using InspectCopyFunc = void (*)(const char *src, const char *dst, CollectConfig *config);

#define INSPECT_COLLECT_MAX_WAIT_S 60u
#define INSPECT_COLLECT_PATH_SIZE 256u /* a joined "%s/%s" path, NUL included */
#define INSPECT_COLLECT_DIR_MODE 0770
#define INSPECT_MASK_PREFIX "****"
#define INSPECT_MASK_TAIL_LEN 8u

extern "C" {
/* The watchdog's thread body: clears running after the time-out (at most
   60 s), earlier when running drops on its own. */
NUVI_API void CollectTimer(CollectConfig *config);
/* Recursive folder copy; the destination is emptied first. */
NUVI_API void InspectCopyDirFile(const char *src, const char *dst, CollectConfig *config);
/* Copy of one file (a folder is copied as a folder), creating the
   destination's parent folders. */
NUVI_API void InspectCopyFile(const char *src, const char *dst, CollectConfig *config);
/* Copies one entry, file or folder, together with its times. */
NUVI_API void InspectDealCopy(const char *src, const char *dst, CollectConfig *config);
/* Hook for a vendor's own logs; nothing to do on this platform. */
NUVI_API int InspectCollectVendorLog(void);
}

/* 0 when the folder exists afterwards, 1 for null, else the creation's result. */
int InspectMkdirMulti(const char *path);
/* Removes a file, link or tree (links are never entered): 0 when gone. */
int InspectRemoveDirFile(const char *path);
/* True when path names a folder, links followed. */
bool InspectIsDir(const char *path);
/* Gives dst the access and modification times of src: 0 on success or when
   dst does not exist, 1 when refused or when setting fails. */
int InspectChangeFileTime(const char *src, const char *dst);

class NUVI_API SafeTool {
public:
    /* "****" and the last 8 characters of a longer path, else "****". */
    static std::string TransferSafePath(const std::string &path);
    /* True when text holds one of | ; & $ > < ` line feed ! */
    static bool IsContainDangerChar(const std::string &text);
};

/* ---- configuration ---- */

enum InspectItemFeature : u32 {
    INSPECT_FEATURE_IS_SYNC = 1u, /* attribute "isSync" */
};

#define INSPECT_DIAG_PATH_SIZE 80u

/* One log-collection entry (in memory only). */
struct InspectOneDiagFile {
    char srcPath[INSPECT_DIAG_PATH_SIZE];
    char dstPath[INSPECT_DIAG_PATH_SIZE];
    u32 timeout; /* seconds */
    InspectCopyFunc copyFunc;
};

#define INSPECT_CONFIG_FILE_NAME "inspect_config.xml"
#define INSPECT_CONFIG_DEFAULT_ROOT "/qz_product/etc/config"
#define INSPECT_CONFIG_MAX_FILE_SIZE (4u * 1024u * 1024u)
#define INSPECT_NUM_TEXT_SIZE 10u
#define INSPECT_FOLDER_TEXT_SIZE 64u

class InspectConfigMgr {
public:
    /* The process's manager; null only when it is missing and cannot be made. */
    static InspectConfigMgr *GetInstance();

    /* Loads the configuration file and fills both lists; once per process. */
    void InitInspectConfig();
    /* Appends the items below root, or takes the built-in table for null. */
    void InitInspectItemList(const tinyxml2::XMLElement *root);
    /* Appends the entries below root, or takes the built-in table for null. */
    void InitLogCollectList(const tinyxml2::XMLElement *root);

    std::vector<tagNuviOmInspectionItem> GetInspectItemList() const;
    std::vector<InspectOneDiagFile> GetLogCollectList() const;

    static InspectConfigMgr *m_configMgr;

private:
    std::vector<tagNuviOmInspectionItem> itemList_;
    std::vector<InspectOneDiagFile> logCollectList_;
};

/* Full path of the configuration file below the configuration root. */
std::string InspectConfigFilePath();

class ConfigTransfer {
public:
    static void TransStringAttr(const tinyxml2::XMLElement *elem, const char *attr, char *field, u32 size);
    static void TransUint32Attr(const tinyxml2::XMLElement *elem, const char *attr, u32 *out);
    static void String2Uint32(const char *text, u32 *out);
    static bool IsAllNum(const char *text);
    static void TransBitAttr(const tinyxml2::XMLElement *elem, const std::vector<std::string> &names, i64 *out);
    static void TransFolderAttr(const tinyxml2::XMLElement *elem, InspectCopyFunc *out);
};

/* The built-in tables; each serves one load and is empty afterwards. */
namespace InspectDefaultConfig {
extern std::vector<tagNuviOmInspectionItem> g_supportInspectList;
extern std::vector<InspectOneDiagFile> g_defaultLogCollectList;
}  // namespace InspectDefaultConfig

/* The data root: NUVI_DATA_ROOT when set and non-empty, else "/data". */
std::string InspectDataRoot();
/* Maps a collection path onto the roots: "/data" and "/data/..." go below
   the data root; a relative path is taken from the file-system root first
   (so "data/x" is "/data/x"); other absolute paths are kept. */
std::string InspectResolveCollectPath(const char *path);

/* ---- system-log backup ---- */

#define INSPECT_TESSALOG_SRC_PATH "/data/log/tessalogs" /* as written in a configuration */
#define INSPECT_TESSALOG_CAPTURE_PREFIX "tessaapplogcat-log.I"
#define INSPECT_TESSALOG_MAX_BACKUP 150u
#define INSPECT_TESSALOG_FIRST_DELAY_S 60u
#define INSPECT_TESSALOG_TIMER_INTERVAL 3600u /* ticks of the timer manager */
#define INSPECT_TESSALOG_KEEP_NEWEST 2u

extern "C" {
/* Starts the backup thread, detached. */
NUVI_API void InspectBackupTessalogInit(void);
/* Whether this platform keeps a backup of the system log: false here. */
NUVI_API bool InspectIsNeedBackupTessalog(void);
/* Copy operation of the system-log entry. */
NUVI_API void InspectCopyTessalogsFile(const char *src, const char *dst, CollectConfig *config);
}

/* Source folder and backup folder below the data root. */
std::string InspectTessalogSrcDir();
std::string InspectTessalogBackupDir();

void InspectBackupTessalogThread(void);
void InspectBackupTessalogFiles(const std::string &src, const std::string &dst, bool forced);
void InspectSyncTessalogOtherFiles(const std::string &src, const std::string &dst);
/* Names of folder in listing order: capture files, or all other names. */
std::vector<std::string> InspectListTessalogFiles(const std::string &folder, bool capture);
void InspectSortByModifyTime(std::vector<std::string> &names, const std::string &folder);
void InspectCreateBackupTessalogTimer(void);
void InspectDeleteBackupTessalogTimer(void);
u32 InspectBackupTessalogTimerCallback(void);

/* Loads the backed-up list from an existing backup folder (when loadList)
   or creates the folder: false when it cannot be created. */
bool InspectPrepareTessalogBackupDir(bool loadList);

/* Copies of the backup's state, for tests; the hook answers true only
   after InspectSetNeedBackupTessalogForTest(true). */
void InspectSetNeedBackupTessalogForTest(bool need);
std::vector<std::string> InspectTessalogBackupListForTest();
void InspectSetTessalogBackupListForTest(const std::vector<std::string> &names);
bool InspectTessalogTimerExistsForTest();

#endif /* INSPECT_CONFIG_INTERNAL_H */
