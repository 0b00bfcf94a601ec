/*
 * Shared helpers of the configuration server: the names of its files (each
 * built from the configuration or the storage root), a few platform
 * constants, the sender check of its message tasks and its logging wrappers.
 * C++ callers also get the text, file and CSV helpers declared at the end.
 */
#ifndef OM_CONFIG_SERVER_COMMON_H
#define OM_CONFIG_SERVER_COMMON_H

#include <stdbool.h>

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

#define NUVI_OM_CONFIG_DB_LIBRARY_NAME "libsqlite3.so"
#define NUVI_OM_CONFIG_SPLIT_CHAR '/'
#define NUVI_OM_CONFIG_DEFAULT_DIR_MODE 0740u

/* Relative file names; the path functions put a root in front of them. */
#define NUVI_OM_CONFIG_DB_FILE "data/db/config.db"
#define NUVI_OM_CONFIG_DB_BAK_FILE "data/db/config_bak.db"
#define NUVI_OM_CONFIG_DB_VERIFY_FILE "data/db/config_verify.txt"
#define NUVI_OM_CONFIG_USER_BACKUP_FILE "data/db/config_user.csv"
#define NUVI_OM_CONFIG_DB_FOLDER "data/db/"
#define NUVI_OM_CONFIG_RESET_SAVE_IP_FILE "mnt/reserved3/log/reset_ip_save.csv"
#define NUVI_OM_CONFIG_DEFAULT_CONFIG_FILE "om/config_default.xml"
#define NUVI_OM_CONFIG_UPDATE_DATA_FILE "om/update_new_value.ini"
#define NUVI_OM_CONFIG_CAPABILITY_FILE "om/config_capability.xml"
/* Side copy of the last export text. */
#define NUVI_OM_CONFIG_EXPORT_COPY_FILE "data/db/GenerateXmlFile.xml"

/* Named log of the server. */
#define CONFIG_LOG_NAME "OmConfig.log"
#define CONFIG_LOG_MAX_RECORD 512u
#define CONFIG_LOG_FILE_NUM 9u
#define CONFIG_LOG_FILE_SIZE 2097152u
/* The wrappers format into 400 bytes, at most 399 characters. */
#define CONFIG_LOG_TEXT_SIZE 400u
#define CONFIG_LOG_TEXT_MAX 399u
/* Levels of the log client used by the wrappers. */
#define CONFIG_LOG_ERROR 1u
#define CONFIG_LOG_WARNING 2u
#define CONFIG_LOG_INFO 3u

NUVI_API const char *NuviOmConfigGetDbLibraryName(void);
NUVI_API char NuviOmConfigGetSplitChar(void);
NUVI_API bool NuviOmConfigSupportMkMultiDir(void);
NUVI_API u32 NuviOmConfigGetDefaultDirMode(void);

/*
 * Paths: the root followed by the file name, or the bare relative name while
 * the root is unset. The text is the calling thread's own buffer, valid until
 * that thread calls the same function again; "" when the path cannot be built.
 */
NUVI_API const char *NuviOmConfigGetDbPath(void);
NUVI_API const char *NuviOmConfigGetDbBakPath(void);
NUVI_API const char *NuviOmConfigGetDbVerifyPath(void);
NUVI_API const char *NuviOmConfigGetUserBackupPath(void);
NUVI_API const char *NuviOmConfigGetDbFolderPath(void);
NUVI_API const char *NuviOmConfigGetResetSaveIpPath(void);
NUVI_API const char *NuviOmConfigGetDefaultConfigPath(void);
NUVI_API const char *NuviOmConfigGetUpdateDataPath(void);
/* Used inside the server only; not exported. */
const char *NuviOmConfigGetCapabilityPath(void);
/* The export's side copy below the storage root; "" while that root is unset,
 * so that no copy lands in the working directory. */
const char *NuviOmConfigGetExportCopyPath(void);

/* Log client registration and the named log; 0 or the log client's status. */
NUVI_API u32 ConfigLogInit(const char *moduleName);
NUVI_API void ConfigLog(u8 level, u16 type, const char *file, u8 fileLen, u32 line, const char *fmt, ...)
    __attribute__((format(printf, 6, 7)));
/* Into the named log "OmConfig.log". */
NUVI_API void ConfigModuleLog(u8 level, const char *file, u8 fileLen, u32 line, const char *fmt, ...)
    __attribute__((format(printf, 5, 6)));
/* Into the storm-suppressed debug log. */
NUVI_API void ConfigDebugLog(u8 level, const char *file, u8 fileLen, u32 line, const char *fmt, ...)
    __attribute__((format(printf, 5, 6)));

/* Records the server's own uid; run once before the message tasks. */
NUVI_API void InitConfigCheckPackages(void);
/* True for uid 0 and the server's own uid. */
NUVI_API bool ConfigCheckPackagesValidByUid(u32 uid);

/* The whole file plus a terminating zero byte; the caller frees it with
 * OSMemTypeFreeMon(buffer, 0, 0, ...). Null on failure. */
NUVI_API char *ReadFileAllBytes(const char *path);
/* Byte copy of src over dst; true when dst exists afterwards. */
NUVI_API bool NuviOmConfigCopyFile(const char *src, const char *dst);
/* Flushes a file or folder to disk. */
NUVI_API void SyncFile(const char *path);

NUVI_EXTERN_C_END

#ifdef __cplusplus
#include <map>
#include <string>
#include <vector>

NUVI_API std::string RmConfigSpace(std::string s);
NUVI_API bool Startswith(std::string s, std::string prefix);
NUVI_API bool Endswith(std::string s, std::string suffix);
NUVI_API std::string GetUpper(std::string s);
NUVI_API std::string IntToString(int v);
NUVI_API std::string GetboolStr(bool b);
NUVI_API void StringSplit(std::string s, const char *separators, std::vector<std::string> &out);
/* Strict decimal: digits with an optional leading '-', within the 32-bit range. */
NUVI_API bool String2Int(std::string s, int &out);
/* All or nothing: out is cleared at the first failure. */
NUVI_API bool String2Int(std::vector<std::string> in, std::vector<int> &out);
NUVI_API bool IsNum(std::string s);
NUVI_API bool JudgeIntMax(std::string s, u32 maxLen, bool positive);
NUVI_API bool JudgeIntRange(std::string s);

NUVI_API bool IsFileExist(std::string path);
NUVI_API bool CheckFolder(std::string path);
NUVI_API bool NuviOmConfigDeleteFile(std::string path);
/* Makes every missing folder above the last slash of path. */
NUVI_API bool CreateFolderForPath(std::string path);
NUVI_API bool FindFile(std::string dir, std::string name);
/* The lines of the file joined without line breaks; "" when it is missing. */
NUVI_API std::string ReadFile(const std::string &path);
NUVI_API bool WriteFile(std::string path, std::string text);
/* Replaces the file whole (temporary, fsync, rename) in a folder that must
 * exist; used inside the server only. */
bool ReplaceFileText(const std::string &path, const std::string &text);
NUVI_API bool AppendFile(std::string path, std::string text);

/* Records "key,value,\n"; the first occurrence of a key wins, entries already
 * in out are kept. False only when the file does not exist. */
NUVI_API bool ParseCsv(std::string path, std::map<std::string, std::string> &out);
NUVI_API bool SaveCsv(std::string path, std::map<std::string, std::string> &in, bool append);
#endif

#endif /* OM_CONFIG_SERVER_COMMON_H */
