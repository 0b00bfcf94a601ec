/*
 * Small helpers that every part of the configuration server shares: text
 * tests and conversions, whole-file reads and writes, the two-column CSV of
 * the user backup, the sender check of the message tasks and the logging
 * wrappers over the log client. Apart from the log id and the allowed uid,
 * which are set once at start-up, nothing here keeps state or locks.
 */
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <fstream>
#include <string>

#include "om_config_server_common.h"
#include "om_log_client.h"
#include "os_file.h"
#include "os_mem.h"
#include "secbnd.h"

namespace {

const char kFile[] = "config_common.cpp";

#define COMMON_ERR(...) ConfigModuleLog(CONFIG_LOG_ERROR, kFile, (u8)(sizeof(kFile) - 1), __LINE__, __VA_ARGS__)

const size_t kCopyChunk = 2048;
// Longest text JudgeIntRange accepts, with its terminator.
const size_t kIntTextBuffer = 1024;
const char kIntMax[] = "2147483647";
const char kIntMin[] = "-2147483648";

/* Written by ConfigLogInit on the message task at start-up and on the
 * heartbeat task after a restart of the log service; read by every log call. */
std::atomic<u16> g_logId{0};
/* Written once by InitConfigCheckPackages before the tasks run. */
u32 g_allowedUid = 0;

bool SameIgnoringCase(const char *a, const char *b, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// Formats into the wrappers' 400-byte buffer; false when formatting fails.
bool FormatLogText(char (&text)[CONFIG_LOG_TEXT_SIZE], const char *fmt, va_list ap)
{
    memset(text, 0, sizeof(text));
    return fmt != nullptr && vsnprintf_s(text, sizeof(text), CONFIG_LOG_TEXT_MAX, fmt, ap) >= 0;
}

std::atomic<u32> g_tempSerial{0};

// Folder part of path ("." for a bare name, "/" for a name in the root).
std::string FolderOf(const std::string &path)
{
    size_t slash = path.rfind(NuviOmConfigGetSplitChar());
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

bool WriteAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        u32 chunk = static_cast<u32>(std::min(size, kCopyChunk));
        ssize_t n = OsWrite(fd, data, chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Every byte of src into out; false on any read or write failure.
bool CopyAll(int src, int out)
{
    char buf[kCopyChunk];
    for (;;) {
        ssize_t n = OsRead(src, buf, static_cast<u32>(sizeof(buf)));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            return true;
        }
        if (!WriteAll(out, buf, static_cast<size_t>(n))) {
            return false;
        }
    }
}

// Flushes a folder's entries; a file system that cannot sync folders is not a failure.
bool SyncFolder(const std::string &folder)
{
    int fd = OsOpen(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd == -1) {
        return false;
    }
    bool ok = OsFsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP;
    OsClose(fd);
    return ok;
}

// Replaces dst by what fill writes into a new private file beside it: the
// file is synced, renamed over dst and the folder synced, so dst holds either
// its old or its whole new content. The temporary never survives a failure.
template <typename Fill>
bool ReplaceFile(const std::string &dst, Fill fill)
{
    OsFileStat st;
    if (OsGetStat(dst.c_str(), &st) == 0 && !S_ISREG(st.mode)) {
        COMMON_ERR("replace refused, not a regular file");
        return false;
    }
    std::string tmp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd == -1; attempt++) {
        tmp = dst + ".tmp" + std::to_string(static_cast<long>(getpid())) + "_" +
              std::to_string(g_tempSerial.fetch_add(1));
        fd = OsOpen(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd == -1 && errno != EEXIST) {
            break;
        }
    }
    if (fd == -1) {
        COMMON_ERR("create temporary file failed errno:%d", errno);
        return false;
    }
    bool ok = fill(fd) && OsFsync(fd) == 0;
    if (OsClose(fd) != 0) {
        ok = false;
    }
    if (ok && OsRename(tmp.c_str(), dst.c_str()) != 0) {
        ok = false;
    }
    if (!ok) {
        COMMON_ERR("replace file failed errno:%d", errno);
        OsRemove(tmp.c_str());
        return false;
    }
    if (!SyncFolder(FolderOf(dst))) {
        COMMON_ERR("sync folder failed errno:%d", errno);
        return false;
    }
    return true;
}

}  // namespace

// ---- logging and the sender check ----

u32 ConfigLogInit(const char *moduleName)
{
    if (moduleName == nullptr) {
        return NUVI_OM_LOG_NULL_PTR;
    }
    u32 rc = NuviOmLogClientInit(moduleName, static_cast<u32>(strlen(moduleName)));
    if (rc != 0) {
        return rc;
    }
    NuviOmLogCreateRecord record;
    memset(&record, 0, sizeof(record));
    record.maxRecordLength = CONFIG_LOG_MAX_RECORD;
    record.fileNum = CONFIG_LOG_FILE_NUM;
    record.fileSize = CONFIG_LOG_FILE_SIZE;
    if (strcpy_s(record.logName, sizeof(record.logName), CONFIG_LOG_NAME) != 0) {
        return NUVI_OM_LOG_ERR;
    }
    u16 id = g_logId.load();
    rc = NuviOmLogCreateLog(&record, &id);
    g_logId.store(id);
    return rc;
}

void ConfigLog(u8 level, u16 type, const char *file, u8 fileLen, u32 line, const char *fmt, ...)
{
    char text[CONFIG_LOG_TEXT_SIZE];
    va_list ap;
    va_start(ap, fmt);
    bool ok = FormatLogText(text, fmt, ap);
    va_end(ap);
    if (ok) {
        NuviOmLogGeneralLogRecord(level, type, file, fileLen, line, "%s", text);
    }
}

void ConfigModuleLog(u8 level, const char *file, u8 fileLen, u32 line, const char *fmt, ...)
{
    char text[CONFIG_LOG_TEXT_SIZE];
    va_list ap;
    va_start(ap, fmt);
    bool ok = FormatLogText(text, fmt, ap);
    va_end(ap);
    if (ok) {
        NuviOmLogModuleLogRecord(level, g_logId.load(), file, fileLen, line, "%s", text);
    }
}

void ConfigDebugLog(u8 level, const char *file, u8 fileLen, u32 line, const char *fmt, ...)
{
    char text[CONFIG_LOG_TEXT_SIZE];
    va_list ap;
    va_start(ap, fmt);
    bool ok = FormatLogText(text, fmt, ap);
    va_end(ap);
    if (ok) {
        NuviOmLogStormLogRecord(level, NUVI_OM_LOG_TYPE_DEBUG, file, fileLen, line, "%s", text);
    }
}

void InitConfigCheckPackages(void)
{
    g_allowedUid = static_cast<u32>(getuid());
}

bool ConfigCheckPackagesValidByUid(u32 uid)
{
    return uid == 0 || uid == g_allowedUid;
}

// ---- text helpers ----

std::string RmConfigSpace(std::string s)
{
    size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) {
        return std::string();
    }
    size_t last = s.find_last_not_of(' ');
    return s.substr(first, last - first + 1);
}

bool Startswith(std::string s, std::string prefix)
{
    return s.size() >= prefix.size() && SameIgnoringCase(s.data(), prefix.data(), prefix.size());
}

bool Endswith(std::string s, std::string suffix)
{
    return s.size() >= suffix.size() &&
           SameIgnoringCase(s.data() + (s.size() - suffix.size()), suffix.data(), suffix.size());
}

std::string GetUpper(std::string s)
{
    for (char &c : s) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return s;
}

std::string IntToString(int v)
{
    return std::to_string(v);
}

std::string GetboolStr(bool b)
{
    return b ? "TRUE" : "FALSE";
}

void StringSplit(std::string s, const char *separators, std::vector<std::string> &out)
{
    out.clear();
    if (separators == nullptr) {
        return;
    }
    std::vector<char> copy(s.begin(), s.end());
    copy.push_back('\0');
    char *context = nullptr;
    for (char *token = strtok_s(copy.data(), separators, &context); token != nullptr;
         token = strtok_s(nullptr, separators, &context)) {
        out.emplace_back(token);
    }
}

bool IsNum(std::string s)
{
    return !s.empty() && s.find_first_not_of("-0123456789") == std::string::npos;
}

bool JudgeIntMax(std::string s, u32 maxLen, bool positive)
{
    if (s.size() > maxLen) {
        return false;
    }
    if (s.size() < maxLen) {
        return true;
    }
    return s.compare(positive ? kIntMax : kIntMin) <= 0;
}

bool JudgeIntRange(std::string s)
{
    if (s.size() + 1 > kIntTextBuffer) {
        return false;
    }
    if (!s.empty() && s[0] == '-') {
        return JudgeIntMax(s, sizeof(kIntMin) - 1, false);
    }
    return JudgeIntMax(s, sizeof(kIntMax) - 1, true);
}

bool String2Int(std::string s, int &out)
{
    if (s.empty()) {
        return false;
    }
    if (s.find('.') != std::string::npos) {
        COMMON_ERR("String2Int %s failed due to float\n", s.c_str());
        return false;
    }
    if (!IsNum(s) || !JudgeIntRange(s)) {
        return false;
    }
    char *end = nullptr;
    errno = 0;
    long v = strtol(s.c_str(), &end, 10);
    if (end == s.c_str() || *end != '\0' || errno == ERANGE || v < INT_MIN || v > INT_MAX) {
        COMMON_ERR("strtol failed");
        return false;
    }
    out = static_cast<int>(v);
    return true;
}

bool String2Int(std::vector<std::string> in, std::vector<int> &out)
{
    for (const std::string &s : in) {
        int v = 0;
        if (!String2Int(s, v)) {
            out.clear();
            return false;
        }
        out.push_back(v);
    }
    return true;
}

// ---- file helpers ----

bool IsFileExist(std::string path)
{
    OsFileStat st;
    return OsGetStat(path.c_str(), &st) == 0;
}

bool CheckFolder(std::string path)
{
    return OsAccess(path.c_str(), F_OK) == 0;
}

bool NuviOmConfigDeleteFile(std::string path)
{
    if (!IsFileExist(path)) {
        return true;
    }
    OsRemove(path.c_str());
    return !IsFileExist(path);
}

bool CreateFolderForPath(std::string path)
{
    size_t slash = path.rfind(NuviOmConfigGetSplitChar());
    if (slash == std::string::npos) {
        return true;
    }
    // "/name" lives in the file-system root.
    std::string folder = slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
    if (OsAccess(folder.c_str(), F_OK) == 0) {
        return true;
    }
    COMMON_ERR("access not");
    (void)CreateFolderForPath(folder);
    u32 mode = NuviOmConfigGetDefaultDirMode();
    int ret = OsMkDir(folder.c_str(), static_cast<mode_t>(mode));
    if (ret != 0) {
        COMMON_ERR("mkdir failed mode:%d ret:%d errno:%d", static_cast<int>(mode), ret, errno);
        return false;
    }
    return true;
}

bool FindFile(std::string dir, std::string name)
{
    DIR *d = OsOpenDir(dir.c_str());
    if (d == nullptr) {
        COMMON_ERR("FindFile failed : opendir failed");
        return false;
    }
    bool found = false;
    for (struct dirent *e = OsReadDir(d); e != nullptr && !found; e = OsReadDir(d)) {
        found = name == e->d_name;
    }
    OsCloseDir(d);
    return found;
}

std::string ReadFile(const std::string &path)
{
    if (!IsFileExist(path)) {
        COMMON_ERR("file is not exist");
        return std::string();
    }
    std::fstream in(path, std::ios::in | std::ios::out);
    std::string text;
    std::string line;
    while (in.is_open() && std::getline(in, line)) {
        text += line;
    }
    return text;
}

char *ReadFileAllBytes(const char *path)
{
    if (path == nullptr) {
        COMMON_ERR("input param error");
        return nullptr;
    }
    FILE *f = OsFopen(path, "rb");
    if (f == nullptr) {
        COMMON_ERR("open file failed");
        return nullptr;
    }
    long end = OsFseek(f, 0, SEEK_END) == 0 ? OsFtell(f) : -1;
    if (end < 0 || end > INT32_MAX) {
        COMMON_ERR("get fileSize failed");
        OsFclose(f);
        return nullptr;
    }
    u32 size = static_cast<u32>(end);
    OsRewind(f);
    char *buf = static_cast<char *>(OsMemMallocSetCharMon(size + 1, 0, 0, 0, __LINE__, kFile));
    if (buf == nullptr) {
        COMMON_ERR("malloc failed");
        OsFclose(f);
        return nullptr;
    }
    if (OsFread(buf, 1, size, f) != size) {
        COMMON_ERR("read file failed");
        OsFclose(f);
        OSMemTypeFreeMon(buf, 0, 0, __LINE__, kFile);
        return nullptr;
    }
    OsFclose(f);
    return buf;
}

bool ReplaceFileText(const std::string &path, const std::string &text)
{
    return ReplaceFile(path, [&text](int fd) { return WriteAll(fd, text.data(), text.size()); });
}

bool WriteFile(std::string path, std::string text)
{
    return CreateFolderForPath(path) && ReplaceFileText(path, text);
}

bool AppendFile(std::string path, std::string text)
{
    if (!CreateFolderForPath(path)) {
        return false;
    }
    int fd = OsOpen(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0640);
    if (fd == -1) {
        COMMON_ERR("open for append failed errno:%d", errno);
        return false;
    }
    bool ok = WriteAll(fd, text.data(), text.size()) && OsFsync(fd) == 0;
    if (OsClose(fd) != 0) {
        ok = false;
    }
    if (!ok) {
        COMMON_ERR("append failed errno:%d", errno);
    }
    return ok;
}

bool NuviOmConfigCopyFile(const char *src, const char *dst)
{
    if (src == nullptr || dst == nullptr) {
        COMMON_ERR("CopyFile failed, param is null");
        return false;
    }
    int in = OsOpen(src, O_RDONLY | O_CLOEXEC, 0);
    if (in == -1) {
        return false;
    }
    bool ok = ReplaceFile(dst, [in](int out) { return CopyAll(in, out); });
    OsClose(in);
    if (!ok) {
        COMMON_ERR("CopyFile %s failed", src);
        return false;
    }
    return IsFileExist(dst);
}

void SyncFile(const char *path)
{
    if (path == nullptr) {
        COMMON_ERR("input param error");
        return;
    }
    int fd = OsOpen(path, O_RDONLY, 0);
    if (fd == -1) {
        COMMON_ERR("open fd error:%d", fd);
        return;
    }
    int ret = OsFsync(fd);
    if (ret == -1) {
        COMMON_ERR("fsync error:%d", ret);
    }
    OsClose(fd);
}

// ---- CSV of the user backup ----

bool ParseCsv(std::string path, std::map<std::string, std::string> &out)
{
    if (!IsFileExist(path)) {
        return false;
    }
    std::ifstream in(path);
    std::string line;
    while (in.is_open() && std::getline(in, line)) {
        if (line.empty()) {
            continue;
        }
        size_t comma = line.find(',');
        std::string key = line.substr(0, comma);
        std::string value = comma == std::string::npos ? std::string() : line.substr(comma + 1);
        if (!value.empty() && value.back() == ',') {
            value.pop_back();
        }
        out.emplace(key, value);
    }
    return true;
}

bool SaveCsv(std::string path, std::map<std::string, std::string> &in, bool append)
{
    std::string text;
    for (const auto &kv : in) {
        // A line break would end the record early and start a new key.
        if (kv.first.find_first_of("\r\n") != std::string::npos ||
            kv.second.find_first_of("\r\n") != std::string::npos) {
            COMMON_ERR("SaveCsv refused a record with a line break");
            return false;
        }
        text += kv.first;
        text += ',';
        text += kv.second;
        text += ",\n";
    }
    return append ? AppendFile(path, text) : WriteFile(path, text);
}
