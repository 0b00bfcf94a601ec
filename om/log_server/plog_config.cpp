/*
 * Reading of log_config.xml: per-type cache and file limits and the named
 * logs, taken strictly by element position, every value range-checked. Any
 * error ends the reading and leaves the record wiped.
 */
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include <tinyxml2.h>

#include "log_server_internal.h"
#include "om_cust_util.h"
#include "om_log_force.h"
#include "om_log_server.h"
#include "secbnd.h"

namespace {

// GetLogCfgFromXml zeroes the caller's record and hands it down a chain of parsers: ReadLogCfg
// opens and checks the document, ParseLogBaseConfig fills one slot per log type, and
// ParseLogModuleConfig one per named log. The first failing status goes back to the caller. The
// XML elements belong to a document that lives only inside ReadLogCfg, so the values are copied
// into the record before it returns. Settings that the XML does not carry are added last. The path
// helpers near the end build the log root and the path below it.
constexpr u32 kCacheSizeMin = 131072;
constexpr u32 kCacheSizeMax = 1048576;
constexpr u32 kTypeFileSizeMin = 262144;
constexpr u32 kLogFileSizeMin = 524288;
constexpr u32 kFileSizeMax = 10485760;
constexpr u32 kFileNumMin = 2;
constexpr u32 kFileNumMax = 9;
constexpr u32 kMaxSizeMin = 128;
constexpr u32 kMaxSizeMax = 512;
// Both folder limits count the leading '/', so "/run" is as short as a name can be and at most 30
// characters follow the slash.
constexpr size_t kFolderNameMin = 4;
constexpr size_t kFolderNameMax = 31;
constexpr size_t kLogNameMax = 31;
// 4294967295, the largest u32, has ten digits.
constexpr size_t kMaxUintDigits = 10;
/* The file holds a few kilobytes; anything far larger is not ours. */
constexpr long kMaxFileBytes = 1024 * 1024;

constexpr float kSaveThreshold = 0.8f;
constexpr float kSaveShare = 0.2f;
constexpr float kTimerSaveShare = 1.0f;

std::string EnsureTrailingBackslash(const std::string &path)
{
    // Only a missing '/' is added: "/etc" and "/etc/" both give "/etc/", and an empty path becomes
    // "/".
    if (path.empty() || path.back() != '/') {
        return path + '/';
    }
    return path;
}

/* The element's text when its name is the expected one, else an error printed with msg. */
const tinyxml2::XMLElement *ExpectElement(const tinyxml2::XMLElement *element, const char *name, const char *msg)
{
    // Callers pass the result of FirstChildElement() or NextSiblingElement() straight in, so
    // running out of elements arrives here as null. tinyxml2 steps over comments and text in those
    // calls, so these do not shift the expected order.
    if (element == nullptr) {
        PLOG_PRINT(PLOG_PRINT_ERR, "node null");
        return nullptr;
    }
    if (std::strcmp(element->Name(), name) != 0) {
        // msg is used as the format, so it must hold exactly one %s.
        PLOG_PRINT(PLOG_PRINT_ERR, msg, element->Name());
        return nullptr;
    }
    return element;
}

// Both bounds are inclusive and *out changes only on success. For an element without text
// GetText() returns null, which StrToUint32 refuses. rangeMsg must take two u32 values, the number
// and the status; the number prints as 0 when the text did not parse.
u32 ReadRangedNumber(const tinyxml2::XMLElement *element, u32 min, u32 max, const char *rangeMsg, u32 *out)
{
    u32 value = 0;
    u32 ret = StrToUint32(element->GetText(), &value);
    if (ret != PLOG_SERVER_OK || value < min || value > max) {
        PLOG_PRINT(PLOG_PRINT_ERR, rangeMsg, value, ret);
        return PLOG_SERVER_ERR;
    }
    *out = value;
    return PLOG_SERVER_OK;
}

// *root points into document, so it is valid only while the caller keeps document alive, and it is
// set only on success.
u32 GetXmlRootNodeFormFile(tinyxml2::XMLDocument *document, const tinyxml2::XMLElement **root)
{
    const char *cfgRoot = NuviOmCustUtilGetCfgPath();
    if (cfgRoot == nullptr || cfgRoot[0] == '\0') {
        PLOG_PRINT(PLOG_PRINT_ERR, "NuviOmCustUtilGetCfgPath error");
        return PLOG_SERVER_ERR;
    }
    std::string path = EnsureTrailingBackslash(cfgRoot) + "om/" + PLOG_CFG_FILE_NAME;
    if (path.size() > PLOG_CFG_FULL_PATH_MAX) {
        PLOG_PRINT(PLOG_PRINT_ERR, "full path error");
        return PLOG_SERVER_ERR;
    }
    PLOG_PRINT(PLOG_PRINT_INFO, "path %s", path.c_str());

    FILE *fp = std::fopen(path.c_str(), "rb");
    if (fp == nullptr) {
        PLOG_PRINT(PLOG_PRINT_ERR, "xmlParseFile fail");
        return PLOG_SERVER_ERR;
    }
    // Zeroed so that the message below prints size 0 when fstat itself fails. Checking the open
    // stream instead of the path means that the file measured is the file parsed.
    struct stat st {};
    if (fstat(fileno(fp), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxFileBytes) {
        PLOG_PRINT(PLOG_PRINT_ERR, "file too large or not a file, size %lld", (long long)st.st_size);
        PLOG_PRINT(PLOG_PRINT_ERR, "xmlParseFile fail");
        (void)std::fclose(fp);
        return PLOG_SERVER_ERR;
    }
    tinyxml2::XMLError err = document->LoadFile(fp);
    (void)std::fclose(fp);
    // An empty document is let through so that the missing root below reports it as
    // PLOG_SERVER_NO_ROOT and not as the general error.
    if (err != tinyxml2::XML_SUCCESS && err != tinyxml2::XML_ERROR_EMPTY_DOCUMENT) {
        PLOG_PRINT(PLOG_PRINT_ERR, "xmlParseFile fail");
        return PLOG_SERVER_ERR;
    }
    const tinyxml2::XMLElement *element = document->RootElement();
    if (element == nullptr) {
        PLOG_PRINT(PLOG_PRINT_ERR, "xmlDocGetRootElement fail");
        return PLOG_SERVER_NO_ROOT;
    }
    if (std::strcmp(element->Name(), "logCnfigData") != 0) {
        PLOG_PRINT(PLOG_PRINT_ERR, "err root node:%s", element->Name());
        return PLOG_SERVER_NODE_ERR;
    }
    *root = element;
    return PLOG_SERVER_OK;
}

// text must be one path component with its slash in front: "/run" passes, while "run1", "/a/b" and
// "/ab" (three characters) are refused. logRoot is joined without a separator because text brings
// its own.
u32 ParseFolderName(const char *text, const char *logRoot, PlogTypeConfig *type)
{
    size_t len = (text == nullptr) ? 0 : std::strlen(text);
    if (len < kFolderNameMin || len > kFolderNameMax || text[0] != '/' || std::strchr(text + 1, '/') != nullptr) {
        PLOG_PRINT(PLOG_PRINT_ERR, "folder name err:%s", text == nullptr ? "" : text);
        return PLOG_SERVER_PARAM_ERR;
    }
    // The second test catches a result that was cut: a root of 20 characters and "/debug" must
    // give exactly 26.
    if (snprintf_s(type->folderPath, sizeof(type->folderPath), sizeof(type->folderPath) - 1, "%s%s", logRoot,
                   text) < 0 ||
        std::strlen(type->folderPath) != std::strlen(logRoot) + len) {
        PLOG_PRINT(PLOG_PRINT_ERR, "folder name err:%s", text);
        return PLOG_SERVER_PARAM_ERR;
    }
    PLOG_PRINT(PLOG_PRINT_INFO, "folder %s", type->folderPath);
    return PLOG_SERVER_OK;
}

// The children must come as cacheSize, fileSize, fileNum, folderName; e moves from one to the
// next, and elements after folderName are not looked at. On failure the fields read so far stay in
// type until GetLogCfgFromXml wipes the record.
u32 ParseOneLogBaseInfo(const tinyxml2::XMLElement *typeElement, const char *logRoot, PlogTypeConfig *type)
{
    const tinyxml2::XMLElement *e =
        ExpectElement(typeElement->FirstChildElement(), "cacheSize", "err cache size node:%s");
    if (e == nullptr) {
        return PLOG_SERVER_NODE_ERR;
    }
    if (ReadRangedNumber(e, kCacheSizeMin, kCacheSizeMax, "err cache size:%u, ret:%u", &type->ulCacheSize) != 0) {
        return PLOG_SERVER_ERR;
    }
    if ((e = ExpectElement(e->NextSiblingElement(), "fileSize", "err file size node:%s")) == nullptr) {
        return PLOG_SERVER_NODE_ERR;
    }
    if (ReadRangedNumber(e, kTypeFileSizeMin, kFileSizeMax, "err file size:%u, ret:%u", &type->ulFileSize) != 0) {
        return PLOG_SERVER_ERR;
    }
    u32 fileNum = 0;
    if ((e = ExpectElement(e->NextSiblingElement(), "fileNum", "err file size node:%s")) == nullptr) {
        return PLOG_SERVER_NODE_ERR;
    }
    if (ReadRangedNumber(e, kFileNumMin, kFileNumMax, "err file num:%u, ret:%u", &fileNum) != 0) {
        return PLOG_SERVER_ERR;
    }
    if ((e = ExpectElement(e->NextSiblingElement(), "folderName", "err file size node:%s")) == nullptr) {
        return PLOG_SERVER_NODE_ERR;
    }
    u32 ret = ParseFolderName(e->GetText(), logRoot, type);
    if (ret != PLOG_SERVER_OK) {
        return ret;
    }
    // Limit for the whole directory: 4 files of 262144 bytes give 1048576. Raising kFileSizeMax or
    // kFileNumMax means checking again that this product fits a u32.
    type->totalSize = type->ulFileSize * fileNum; /* at most 94371840 */
    return PLOG_SERVER_OK;
}

// The position of a child selects its type; its own name is not compared. Children beyond
// PLOG_LOG_TYPE_NUM are ignored. With fewer, the remaining slots stay zero, and
// PLOG_PrepareTypeDirs refuses a type whose folderPath is empty.
u32 ParseLogBaseConfig(const tinyxml2::XMLElement *base, PlogLogConfig *record)
{
    char logRoot[PLOG_PATH_LEN] = {0};
    if (GetLogFilePath(logRoot, sizeof(logRoot)) != PLOG_SERVER_OK) {
        PLOG_PRINT(PLOG_PRINT_ERR, "GetLogFilePath fail");
        return PLOG_SERVER_ERR;
    }
    u32 i = 0;
    for (const tinyxml2::XMLElement *e = base->FirstChildElement(); e != nullptr && i < PLOG_LOG_TYPE_NUM;
         e = e->NextSiblingElement(), i++) {
        u32 ret = ParseOneLogBaseInfo(e, logRoot, &record->types[i]);
        if (ret != PLOG_SERVER_OK) {
            PLOG_PRINT(PLOG_PRINT_ERR, "ParseOneLogBaseInfo fail:%u", ret);
            return ret;
        }
    }
    return PLOG_SERVER_OK;
}

// Expects name, maxSize, fileNum, fileSize. The last two come in the reverse order of the type
// entries, and swapping them in the XML is an error.
u32 ParseOneLogModule(const tinyxml2::XMLElement *logElement, PlogNamedLogConfig *log)
{
    const tinyxml2::XMLElement *e = ExpectElement(logElement->FirstChildElement(), "name", "err module name node:%s");
    if (e == nullptr) {
        return PLOG_SERVER_NODE_ERR;
    }
    const char *name = e->GetText();
    size_t len = (name == nullptr) ? 0 : std::strlen(name);
    if (len == 0 || len > kLogNameMax || sprintf_s(log->logName, sizeof(log->logName), "%s", name) < 0) {
        PLOG_PRINT(PLOG_PRINT_ERR, "sprintf_s err");
        return PLOG_SERVER_PARAM_ERR;
    }
    if ((e = ExpectElement(e->NextSiblingElement(), "maxSize", "err max size node:%s")) == nullptr) {
        return PLOG_SERVER_NODE_ERR;
    }
    u32 value = 0;
    // Not done through ReadRangedNumber, which would return PLOG_SERVER_ERR: a bad maxSize has a
    // status of its own.
    if (StrToUint32(e->GetText(), &value) != PLOG_SERVER_OK || value < kMaxSizeMin || value > kMaxSizeMax) {
        PLOG_PRINT(PLOG_PRINT_ERR, "max size err, logMaxSize = %d", (int)value);
        return PLOG_SERVER_MAX_SIZE_ERR;
    }
    log->maxRecordLength = value;
    if ((e = ExpectElement(e->NextSiblingElement(), "fileNum", "err file size node:%s")) == nullptr) {
        return PLOG_SERVER_NODE_ERR;
    }
    if (ReadRangedNumber(e, kFileNumMin, kFileNumMax, "err file num:%u, ret:%u", &log->fileNum) != 0) {
        return PLOG_SERVER_ERR;
    }
    if ((e = ExpectElement(e->NextSiblingElement(), "fileSize", "err file size node:%s")) == nullptr) {
        return PLOG_SERVER_NODE_ERR;
    }
    if (ReadRangedNumber(e, kLogFileSizeMin, kFileSizeMax, "err file size:%u, ret:%u", &log->fileSize) != 0) {
        return PLOG_SERVER_ERR;
    }
    return PLOG_SERVER_OK;
}

// Entries fill the slots in document order up to PLOG_NAMED_LOG_MAX. An element without children
// is accepted and leaves all slots zeroed.
u32 ParseLogModuleConfig(const tinyxml2::XMLElement *modules, PlogLogConfig *record)
{
    u32 i = 0;
    for (const tinyxml2::XMLElement *e = modules->FirstChildElement(); e != nullptr && i < PLOG_NAMED_LOG_MAX;
         e = e->NextSiblingElement(), i++) {
        u32 ret = ParseOneLogModule(e, &record->namedLogs[i]);
        if (ret != PLOG_SERVER_OK) {
            PLOG_PRINT(PLOG_PRINT_ERR, "ParseOneLogModule fail:%u", ret);
            return ret;
        }
    }
    return PLOG_SERVER_OK;
}

u32 ReadLogCfg(PlogLogConfig *record)
{
    tinyxml2::XMLDocument document;
    const tinyxml2::XMLElement *root = nullptr;
    u32 ret = GetXmlRootNodeFormFile(&document, &root);
    if (ret != PLOG_SERVER_OK) {
        return ret;
    }
    // logBaseInfo has to be the first element under the root, and modules the one right after it.
    const tinyxml2::XMLElement *base = ExpectElement(root->FirstChildElement(), "logBaseInfo", "err base info node:%s");
    if (base == nullptr) {
        return PLOG_SERVER_NODE_ERR;
    }
    if ((ret = ParseLogBaseConfig(base, record)) != PLOG_SERVER_OK) {
        return ret;
    }
    const tinyxml2::XMLElement *modules = ExpectElement(base->NextSiblingElement(), "modules", "err modules node:%s");
    if (modules == nullptr) {
        return PLOG_SERVER_NODE_ERR;
    }
    return ParseLogModuleConfig(modules, record);
}

} // namespace

// Takes plain decimal digits only: signs, blanks and an empty string fail. Leading zeros count as
// length, so "0000000007" gives 7 but one more zero is refused. *out keeps its old value on
// failure.
extern "C" u32 StrToUint32(const char *text, u32 *out)
{
    u32 ret = PLOG_SERVER_OK;
    if (text == nullptr || out == nullptr) {
        PLOG_PRINT(PLOG_PRINT_ERR, "inputStrPara nullptr");
        ret = PLOG_SERVER_ERR;
    } else {
        size_t len = std::strlen(text);
        bool digits = len > 0;
        for (size_t i = 0; i < len && digits; i++) {
            digits = text[i] >= '0' && text[i] <= '9';
        }
        if (!digits || len > kMaxUintDigits) {
            PLOG_PRINT(PLOG_PRINT_ERR, "len err:%u", (u32)len);
            ret = PLOG_SERVER_ERR;
        } else if (len == kMaxUintDigits && std::strcmp(text, "4294967295") > 0) {
            // Both strings have ten digits here, so text order equals numeric order: "4294967296"
            // compares greater and is refused before the sum below could wrap.
            PLOG_PRINT(PLOG_PRINT_ERR, "input str para err");
            ret = PLOG_SERVER_ERR;
        } else {
            u32 value = 0;
            for (size_t i = 0; i < len; i++) {
                value = value * 10u + (u32)(text[i] - '0');
            }
            *out = value;
        }
    }
    if (ret != PLOG_SERVER_OK) {
        PLOG_PRINT(PLOG_PRINT_ERR, "CheckInput ret:%u", ret);
    }
    return ret;
}

// Gives the log directory, '/' and PLOG_LOG_ROOT_NAME; a buffer too small for that is an error,
// not a shortened path.
extern "C" u32 GetLogFilePath(char *buffer, u32 size)
{
    NuviOmLogForceProperties props;
    if (buffer == nullptr || size == 0) {
        return PLOG_SERVER_ERR;
    }
    if (NuviOmLogForceGetProperties(&props) != 0) {
        PLOG_PRINT(PLOG_PRINT_ERR, "call NuviOmLogForceGetProperties failed");
        return PLOG_SERVER_ERR;
    }
    if (props.logDir[0] == '\0') {
        PLOG_PRINT(PLOG_PRINT_ERR, "get appDataPath failed");
        return PLOG_SERVER_ERR;
    }
    // Ends the text inside the array before "%s" reads it.
    props.logDir[sizeof(props.logDir) - 1] = '\0';
    if (sprintf_s(buffer, size, "%s%c%s", props.logDir, '/', PLOG_LOG_ROOT_NAME) < 0) {
        return PLOG_SERVER_ERR;
    }
    return PLOG_SERVER_OK;
}

// The extern "C" also gives this constant external linkage; a plain const at namespace scope would
// be private to this source in C++.
extern "C" const char LOGOUT_NAME[] = "logout";

extern "C" u32 GetLogFileFinalPath(char *buffer, u32 size)
{
    char root[PLOG_CFG_FULL_PATH_MAX + 1];
    if (buffer == nullptr || size == 0 || GetLogFilePath(root, sizeof(root)) != PLOG_SERVER_OK) {
        return PLOG_SERVER_ERR;
    }
    if (sprintf_s(buffer, size, "%s%c%s", root, '/', LOGOUT_NAME) < 0) {
        return PLOG_SERVER_ERR;
    }
    return PLOG_SERVER_OK;
}

extern "C" u32 GetLogCfgFromXml(PlogLogConfig *record)
{
    if (record == nullptr) {
        return PLOG_SERVER_PARAM_ERR;
    }
    (void)memset_s(record, sizeof(*record), 0, sizeof(*record));
    // The record has to be zero before this call, because the parsers write only the slots they
    // find in the XML.
    u32 ret = ReadLogCfg(record);
    if (ret != PLOG_SERVER_OK) {
        (void)memset_s(record, sizeof(*record), 0, sizeof(*record));
        return ret;
    }
    // Set after the read has succeeded, so a failed call leaves these fields zero as well.
    record->ulMaxLogLen = PLOG_MAX_LOG_LEN;
    record->mode = 0;
    record->saveThreshold = kSaveThreshold;
    record->saveShare = kSaveShare;
    record->timerSaveShare = kTimerSaveShare;
    record->scratchBufferNum = PLOG_SCRATCH_BUFFERS;
    return PLOG_SERVER_OK;
}
