/*
 * Files of the log types: the log root and the type directories, file names
 * with their sequence labels, appending lines, closing a full file under a
 * name that carries its record count, deleting the oldest files to stay in
 * the limits (labels wrap after 9999), the start-up scan and the deletion of
 * files older than 30 days.
 */
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "log_server_internal.h"
#include "os_file.h"
#include "os_time.h"
#include "secbnd.h"

/* PLOG_WriteLine appends lines to the current file of a type through a PlogWriter that stays open
   across calls. It first deletes old files when the directory would pass its limits, then replaces
   a full file: close the stream, count the records, rename, create the next. These decisions rest
   on the running totals in PlogDirDesc, so code that creates, writes, takes back or deletes has to
   keep them in step. LOG_InitDirData rebuilds them from disk and belongs before the first write. A
   save ends with PLOG_CloseWriter, whose result tells whether the buffered lines were written out. */
#define PLOG_LOG_PREFIX "log"
/* PLOG_BuildFileName puts "log" (3), the version, a 14-digit time and a 3-digit number before the
   label. That makes 20 without the version, so the offset fits only a PLOG_FILE_VERSION of four
   characters. */
#define PLOG_LABEL_OFFSET 24u /* from "log" to the four-digit label */
#define PLOG_LABEL_DIGITS 4u
#define PLOG_NEW_NAME_EXTRA 13u
/* An open name adds 33 characters to dirPath: '/', 24 up to the label, 4 for the label and ".dat".
   A closed one adds at least 40, as "_000123" comes on top. This limit lies between the two. */
#define PLOG_CLOSED_EXTRA 37u
/* The zones are 0 to 3332, 3333 to 6665 and 6666 to 9999. Which of them hold files shows whether
   the labels have wrapped. */
#define PLOG_ZONE_LOW_END 3332u
#define PLOG_ZONE_MID_END 6665u
#define PLOG_ZONE_NUM 3u
#define PLOG_AGE_LIMIT_S 2592000
#define PLOG_ROOT_BUF 1024u
#define PLOG_SCAN_PATH_MAX 252u
#define PLOG_ENV_LOG_PATH "ENV_PONTIVAR_LOG_PATH_NAME"
#define PLOG_WRITE_BUFFER 65536u

/* ---- directories ---- */

u32 CreateDirRecursive(const char *path)
{
    char buf[PLOG_ROOT_BUF];
    if (path == NULL || path[0] == '\0' || strcpy_s(buf, sizeof(buf), path) != 0) {
        return PLOG_SERVER_ERR;
    }
    size_t len = strlen(buf);
    /* Starting at 1 keeps a leading '/' from being cut to an empty string, and running to len lets
       the final NUL end the last component: "/a/b" is tried as "/a" at 2 and as "/a/b" at 4. */
    for (size_t i = 1; i <= len; ++i) {
        if (buf[i] != '/' && buf[i] != '\0') {
            continue;
        }
        char saved = buf[i];
        buf[i] = '\0';
        if (OsAccess(buf, F_OK) != 0) {
            PLOG_PRINT(PLOG_PRINT_INFO, "mkdir dir_path = %s\n", buf);
            /* EEXIST is accepted because someone else can create the directory between the check
               and this call. */
            if (OsMkDir(buf, PLOG_DIR_MODE) != 0 && errno != EEXIST) {
                PLOG_PRINT(PLOG_PRINT_ERR, "mkdir fail");
                return PLOG_SERVER_ERR;
            }
        }
        buf[i] = saved;
    }
    struct stat st;
    /* A plain file of that name would also pass the access check, so the type is tested at the
       end. */
    return (stat(path, &st) == 0 && S_ISDIR(st.st_mode)) ? PLOG_SERVER_OK : PLOG_SERVER_ERR;
}

static u32 EnsureDir(const char *path)
{
    struct stat st;
    if (stat(path, &st) == 0 && S_ISDIR(st.st_mode)) {
        return PLOG_SERVER_OK;
    }
    return CreateDirRecursive(path);
}

/* On success buffer holds the log root and the directory exists. A non-zero retry allows one more
   attempt. */
u32 CreateLogPath(char *buffer, u32 size, u32 retry)
{
    if (buffer == NULL || size == 0 || GetLogFilePath(buffer, size) != PLOG_SERVER_OK) {
        return PLOG_SERVER_ERR;
    }
    if (EnsureDir(buffer) == PLOG_SERVER_OK) {
        return PLOG_SERVER_OK;
    }
    if (retry == 0) {
        PLOG_PRINT(PLOG_PRINT_ERR, "mkdir fail");
        return PLOG_SERVER_ERR;
    }
    /* The path is fetched again after this, even when unsetenv fails; passing retry 0 ends the
       recursion. The variable stays removed for the whole process. */
    if (unsetenv(PLOG_ENV_LOG_PATH) != 0) {
        PLOG_PRINT(PLOG_PRINT_ERR, "Failed to set log path.");
    } else {
        PLOG_PRINT(PLOG_PRINT_INFO, "Environment variable set log path null.");
    }
    return CreateLogPath(buffer, size, 0);
}

u32 PLOG_PrepareTypeDirs(const PlogLogConfig *config)
{
    char root[PLOG_ROOT_BUF];
    if (config == NULL || CreateLogPath(root, sizeof(root), 1) != PLOG_SERVER_OK) {
        return PLOG_SERVER_PARAM_ERR;
    }
    for (u32 i = 0; i < PLOG_LOG_TYPE_NUM; ++i) {
        const char *dir = config->types[i].folderPath;
        /* The log root was created above because each type folder gets a single mkdir, which
           cannot make missing parents. */
        if (dir[0] == '\0' || (OsMkDir(dir, PLOG_DIR_MODE) != 0 && errno != EEXIST)) {
            PLOG_PRINT(PLOG_PRINT_ERR, "fail i:%u", i);
            return PLOG_SERVER_PARAM_ERR;
        }
    }
    return PLOG_SERVER_OK;
}

/* ---- names and labels ---- */

u32 LOG_GetLogFileIndexLabel(const char *name, u32 *label)
{
    const char *p = (name != NULL) ? strstr(name, PLOG_LOG_PREFIX PLOG_FILE_VERSION) : NULL;
    /* All 28 characters up to the end of the label must exist before the digits are read below. */
    if (p == NULL || label == NULL || strnlen(p, PLOG_LABEL_OFFSET + PLOG_LABEL_DIGITS) <
                                          PLOG_LABEL_OFFSET + PLOG_LABEL_DIGITS) {
        PLOG_PRINT(PLOG_PRINT_ERR, "log file type is old or err!");
        return PLOG_SERVER_PARAM_ERR;
    }
    u32 value = 0;
    for (u32 i = 0; i < PLOG_LABEL_DIGITS; ++i) {
        /* "0042" gives 42. A character that is no digit returns a different status from a missing
           prefix, and *label is left alone in both cases. */
        char c = p[PLOG_LABEL_OFFSET + i];
        if (c < '0' || c > '9') {
            return PLOG_SERVER_ERR;
        }
        value = value * 10u + (u32)(c - '0');
    }
    *label = value;
    return PLOG_SERVER_OK;
}

/* Goes by length alone, so path must lie in dirPath. With a dirPath of 20 characters the limit is
   57: an open file has 53, a closed one at least 60. */
int PLOG_IsClosedName(const PlogDirDesc *dir, const char *path)
{
    return strlen(path) > strlen(dir->dirPath) + PLOG_CLOSED_EXTRA;
}

u32 PLOG_StdFileNum(const PlogDirDesc *dir, u32 *num)
{
    if (dir->ulFileSize == 0) {
        PLOG_PRINT(PLOG_PRINT_ERR, "div failed!");
        return PLOG_ERR_DIV;
    }
    *num = dir->totalLimit / dir->ulFileSize + ((dir->totalLimit % dir->ulFileSize) != 0 ? 1u : 0u);
    return PLOG_SERVER_OK;
}

/* Same-second number of new files, shared by all types. */
static char g_lastTimeText[16];
/* Read and changed without a lock here, so callers have to serialise the creation of files. */
static u32 g_sameSecond;

static u32 PLOG_BuildFileName(const char *dirPath, char *out, u32 size, u32 fileNo)
{
    char stamp[16];
    time_t now = time(NULL);
    struct tm tmv;
    if (localtime_r(&now, &tmv) == NULL || strftime(stamp, sizeof(stamp), "%Y%m%d%H%M%S", &tmv) == 0) {
        PLOG_PRINT(PLOG_PRINT_ERR, "get localtime failed!");
        return PLOG_ERR_CREATE;
    }
    /* The first file of a second gets 000 and the next one 001, even if it belongs to another
       type; after 99 the number starts again at 0. */
    if (strcmp(stamp, g_lastTimeText) == 0) {
        g_sameSecond = (g_sameSecond + 1u) % 100u;
    } else {
        g_sameSecond = 0;
        (void)strcpy_s(g_lastTimeText, sizeof(g_lastTimeText), stamp);
    }
    int n = snprintf_s(out, size, size - 1, "%s/%s%s%s%03u%04u.dat", dirPath, PLOG_LOG_PREFIX, PLOG_FILE_VERSION,
                       stamp, g_sameSecond, fileNo);
    /* The spare characters are demanded now, so that CloseFileWithCount does not find the name too
       long once the file is full. */
    if (n < 0 || (u32)n >= size || (u32)n + PLOG_NEW_NAME_EXTRA > PLOG_PATH_LEN - 1) {
        PLOG_PRINT(PLOG_PRINT_ERR, "file name too long:[%s]", dirPath);
        return PLOG_ERR_CREATE;
    }
    return PLOG_SERVER_OK;
}

/* Creates the file empty and closes it at once; PLOG_WriteLine opens it again by name as a stream.
   The directory descriptor changes only after the file exists, so a failure leaves it as it was. */
static u32 CreateNewFile(PlogStore *store, u32 type)
{
    PlogDirDesc *dir = &store->dirs[type];
    char path[PLOG_PATH_LEN];
    u32 ret = PLOG_BuildFileName(dir->dirPath, path, sizeof(path), store->fileNo[type]);
    if (ret != PLOG_SERVER_OK) {
        return ret;
    }
    /* A new name never replaces a file that holds lines. */
    int fd = OsOpen(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, PLOG_FILE_MODE);
    if (fd < 0) {
        PLOG_PRINT(PLOG_PRINT_ERR, "createfile err:[%s].err=%d", path, errno);
        return PLOG_ERR_CREATE;
    }
    (void)OsClose(fd);
    (void)strcpy_s(dir->acPreFName, sizeof(dir->acPreFName), path);
    dir->ulPreFileNum++;
    dir->ulPreFSize = 0;
    /* The next label after 9999 is 0, which keeps the label at four digits. */
    store->fileNo[type] = (store->fileNo[type] >= PLOG_FILE_NO_MAX) ? 0 : store->fileNo[type] + 1u;
    return PLOG_SERVER_OK;
}

/* Reads a file in large blocks and hands out the pieces that fgets would, so the
 * offset of every line is known without asking the file for it line by line. */
typedef struct {
    FILE *fp;
    char *data;
    size_t size; /* of data */
    size_t pos;  /* next unread byte of data */
    size_t end;  /* bytes in data */
} PlogLineReader;

#define PLOG_READ_BLOCK 65536u

/* The next piece: up to and including a '\n', at most max bytes, NUL-terminated in out
 * (max + 1 bytes); its length, 0 at the end of the file. */
static size_t NextPiece(PlogLineReader *r, char *out, size_t max)
{
    size_t n = 0;
    /* A piece may span two blocks, so the loop runs until a line break, max bytes or the end of
       the file. With max 5, "abcdefg\n" comes out as "abcde" and then "fg\n". */
    while (n < max) {
        if (r->pos == r->end) {
            r->pos = 0;
            /* Refilled only when every byte has been handed out, so nothing unread is overwritten.
               A read error counts as the end of the file. */
            r->end = fread(r->data, 1, r->size, r->fp);
            if (r->end == 0) {
                break;
            }
        }
        size_t avail = r->end - r->pos;
        if (avail > max - n) {
            avail = max - n;
        }
        const char *start = r->data + r->pos;
        const char *nl = (const char *)memchr(start, '\n', avail);
        size_t take = nl != NULL ? (size_t)(nl - start) + 1u : avail;
        (void)memcpy(out + n, start, take);
        n += take;
        r->pos += take;
        if (nl != NULL) {
            break;
        }
    }
    out[n] = '\0';
    return n;
}

u32 PlogForEachLine(const char *path, const char *mode, u32 maxChars, PlogLineFn fn, void *ctx)
{
    FILE *fp = OsFopen(path, mode);
    if (fp == NULL) {
        PLOG_PRINT(PLOG_PRINT_ERR, "open file fail");
        return PLOG_ERR_OPEN;
    }
    u32 size = maxChars + 2u;
    /* One allocation serves two buffers: the first size bytes take the line, the rest is the block
       of the reader. One free releases both. */
    char *line = (char *)PLOG_MALLOC(size + PLOG_READ_BLOCK);
    if (line == NULL) {
        (void)OsFclose(fp);
        return PLOG_ERR_NO_BUFFER;
    }
    PlogLineReader reader = { fp, line + size, PLOG_READ_BLOCK, 0, 0 };
    long offset = 0;
    size_t n;
    while ((n = NextPiece(&reader, line, maxChars)) != 0) {
        /* as PlogReadLine: the last character (the line break) goes */
        size_t len = strlen(line);
        if (len > 0) {
            line[len - 1] = '\0';
        }
        /* The stream is read a block ahead, so fn has to rely on offset and not on the position of
           fp. A stop asked for by fn still ends in PLOG_SERVER_OK. */
        if (fn(line, offset, fp, ctx) != 0) {
            break;
        }
        /* n counts the bytes taken from the file. The string length would be too small for a line
           with a NUL inside, and later offsets would be wrong. */
        offset += (long)n;
    }
    PLOG_FREE(line);
    (void)OsFclose(fp);
    return PLOG_SERVER_OK;
}

/* Counts a parsable record; a line starting with NUL ends the file there. */
static int CountRecord(const char *line, long offset, FILE *fp, void *ctx)
{
    /* An empty line looks the same here, as its line break is already gone. Cutting the file needs
       write access, hence the "r+" in CloseFileWithCount. */
    if (line[0] == '\0') {
        (void)fflush(fp);
        (void)OsFtruncate(OsFileno(fp), offset);
        return 1;
    }
    u32 level = 0;
    u32 type = 0;
    u32 seconds = 0;
    u32 number = 0;
    u32 length = 0;
    char module[PLOG_MODULE_NAME_LEN];
    /* A line that does not parse is left out of the count but does not end the walk. */
    if (LogParseStringEx(line, &level, &type, &seconds, module, &number, &length) == 0) {
        (*(u32 *)ctx)++;
    }
    return 0;
}

/* Moves a full file to its closed name with the record count, read-only. */
static u32 CloseFileWithCount(const PlogStore *store, const PlogDirDesc *dir, const char *path)
{
    /* The stream on path must be closed before this runs, otherwise lines still in its buffer
       would be missing from the count. */
    size_t len = strlen(path);
    if (len > PLOG_PATH_LEN - 1 - PLOG_NEW_NAME_EXTRA || len <= strlen(dir->dirPath)) {
        PLOG_PRINT(PLOG_PRINT_ERR, "name[%s] too long!", path);
        return PLOG_SERVER_PARAM_ERR;
    }
    if (PLOG_IsClosedName(dir, path)) {
        PLOG_PRINT(PLOG_PRINT_INFO, "name[%s] had add lognum!", path);
        return PLOG_SERVER_OK;
    }
    u32 count = 0;
    u32 ret = PlogForEachLine(path, "r+", store->ulMaxLogLen + PLOG_READ_EXTRA, CountRecord, &count);
    if (ret != PLOG_SERVER_OK) {
        return ret;
    }
    if (count == 0) {
        /* Closed all the same, so that the type can go on with a new file. */
        PLOG_PRINT(PLOG_PRINT_WARN, "ulLogCount == 0!");
    }
    const char *dot = strrchr(path, '.');
    char closed[PLOG_PATH_LEN];
    /* The count goes in front of the extension: a name ending in "0042.dat" with 123 records then
       ends in "0042_000123.dat". */
    if (dot == NULL || snprintf_s(closed, sizeof(closed), sizeof(closed) - 1, "%.*s_%06u%s", (int)(dot - path), path,
                                  count, dot) < 0) {
        return PLOG_ERR_OPEN;
    }
    if (OsRename(path, closed) != 0) {
        PLOG_PRINT(PLOG_PRINT_ERR, "rename err=[%d]", errno);
        return PLOG_ERR_OPEN;
    }
    /* A failure is only printed, because the rename is done and PLOG_IsClosedName goes by the
       name, not by the mode. */
    if (chmod(closed, PLOG_CLOSED_MODE) != 0) {
        PLOG_PRINT(PLOG_PRINT_ERR, "chmod err[%d]", errno);
    }
    return PLOG_SERVER_OK;
}

/* ---- deleting the oldest files ---- */

typedef struct {
    /* One candidate per zone; label and path have a meaning only where has is non-zero. */
    u32 has[PLOG_ZONE_NUM];
    u32 label[PLOG_ZONE_NUM];
    char path[PLOG_ZONE_NUM][PLOG_PATH_LEN];
} PlogZones;

static u32 ZoneOf(u32 label)
{
    return label <= PLOG_ZONE_LOW_END ? 0u : (label <= PLOG_ZONE_MID_END ? 1u : 2u);
}

/* Keeps per zone the smallest (oldest) or the largest (newest) label; ties go to the later entry. */
static void ZoneKeep(PlogZones *zones, u32 label, const char *path, int keepLargest)
{
    /* The structure must be zeroed first and filled with one setting of keepLargest throughout: 0
       for ZoneOldest, 1 for ZoneNewest. */
    u32 z = ZoneOf(label);
    int better = !zones->has[z] || (keepLargest ? label >= zones->label[z] : label <= zones->label[z]);
    if (better) {
        zones->has[z] = 1;
        zones->label[z] = label;
        (void)strcpy_s(zones->path[z], PLOG_PATH_LEN, path);
    }
}

/* Files in the low and high zones with none between mean that the labels wrapped: among 9998,
   9999, 0 and 1 the oldest is 9998, from the high zone. Otherwise the lowest occupied zone holds
   the oldest file. -1 means no candidate. */
static int ZoneOldest(const PlogZones *zones)
{
    if (zones->has[0]) {
        return (zones->has[2] && !zones->has[1]) ? 2 : 0;
    }
    if (zones->has[1]) {
        return 1;
    }
    return zones->has[2] ? 2 : -1;
}

/* Mirror of ZoneOldest: among 9998, 9999, 0 and 1 the newest is 1, from the low zone, while 3330
   to 3335 gives 3335 from the middle one. -1 means no candidate. */
static int ZoneNewest(const PlogZones *zones)
{
    if (zones->has[0] && !zones->has[1]) {
        return 0; /* also when the labels wrapped into the high zone */
    }
    if (zones->has[0] && !zones->has[2]) {
        return 1;
    }
    if (!zones->has[0]) {
        return zones->has[2] ? 2 : (zones->has[1] ? 1 : -1);
    }
    return 2; /* all three zones: the largest label */
}

/* Full path of a directory entry; 0, or 23 when it does not fit. */
static u32 EntryPath(const char *dirPath, const char *name, char out[PLOG_PATH_LEN])
{
    if (sprintf_s(out, PLOG_PATH_LEN, "%s/%s", dirPath, name) < 0) {
        return PLOG_ERR_PATH_LONG;
    }
    return PLOG_SERVER_OK;
}

/* Removes one file and reports its size; subtracting it from the totals is left to DelToFit. */
static u32 LOG_DelOldFile(DIR *dir, PlogDirDesc *desc, u32 *removedSize)
{
    PlogZones zones;
    (void)memset_s(&zones, sizeof(zones), 0, sizeof(zones));
    /* DelToFit calls this repeatedly with the same open directory, so each pass has to start from
       the first entry again. */
    OsRewindDir(dir);
    struct dirent *entry;
    while ((entry = OsReadDir(dir)) != NULL) {
        char path[PLOG_PATH_LEN];
        u32 label = 0;
        /* A complete open name alone has 32 characters (24, 4 and ".dat"), so a path of 31 or
           fewer cannot hold one. */
        if (EntryPath(desc->dirPath, entry->d_name, path) != PLOG_SERVER_OK || strlen(path) <= 31 ||
            strstr(entry->d_name, PLOG_FILE_VERSION) == NULL) {
            continue;
        }
        /* A file that only looks like ours is not a candidate; it never blocks the rotation. */
        if (LOG_GetLogFileIndexLabel(entry->d_name, &label) != PLOG_SERVER_OK || label > PLOG_FILE_NO_MAX) {
            continue;
        }
        ZoneKeep(&zones, label, path, 0);
    }
    int z = ZoneOldest(&zones);
    if (z < 0) {
        return PLOG_ERR_NO_OLD_FILE;
    }
    u32 size = 0;
    /* If the size cannot be read the file is still removed, but it counts as 0 bytes freed and
       DelToFit may go on to another file. */
    if (OsGetFileSize(zones.path[z], &size) != 0) {
        size = 0;
    }
    if (OsRemove(zones.path[z]) != 0) {
        PLOG_PRINT(PLOG_PRINT_ERR, "remove file failed");
        return PLOG_ERR_REMOVE;
    }
    PLOG_PRINT(PLOG_PRINT_INFO, "remove old file ,name = %s, size = %u", zones.path[z], size);
    /* When the current file itself goes, clearing its name makes the next PLOG_WriteLine create a
       new one. */
    if (strcmp(zones.path[z], desc->acPreFName) == 0) {
        desc->acPreFName[0] = '\0';
        desc->ulPreFSize = 0;
    }
    *removedSize = size;
    return PLOG_SERVER_OK;
}

/* Deletes oldest files until bytes are freed and at most maxFiles remain. */
static u32 DelToFit(PlogStore *store, u32 type, u32 bytes, u32 maxFiles)
{
    PlogDirDesc *desc = &store->dirs[type];
    u32 ret = PLOG_SERVER_OK;
    DIR *dir = OsOpenDir(desc->dirPath);
    if (dir == NULL) {
        PLOG_PRINT(PLOG_PRINT_ERR, "open dir failed. return ");
        return PLOG_ERR_OPEN_DIR;
    }
    u32 deleted = 0;
    /* Both conditions must be met before it stops. To free 300 bytes from files of 200 it deletes
       two; with bytes 0 and one file above maxFiles it deletes one. Running out of candidates ends
       the loop with an error. */
    while (deleted < bytes || desc->ulPreFileNum > maxFiles) {
        u32 size = 0;
        ret = LOG_DelOldFile(dir, desc, &size);
        if (ret != PLOG_SERVER_OK) {
            PLOG_PRINT(PLOG_PRINT_ERR, "del old file failed. return ");
            break;
        }
        /* Held at 0, since an unsigned total would otherwise wrap to a huge value and trigger
           further deletions. */
        desc->totalSize = desc->totalSize > size ? desc->totalSize - size : 0;
        if (desc->ulPreFileNum > 0) {
            desc->ulPreFileNum--;
        }
        deleted += size;
    }
    (void)OsCloseDir(dir);
    return ret;
}

u32 LOG_DelDirSize(PlogStore *store, u32 type, u32 bytes)
{
    u32 std = 0;
    u32 ret = PLOG_StdFileNum(&store->dirs[type], &std);
    /* The limit on the number of files is applied even when bytes is 0. */
    return ret != PLOG_SERVER_OK ? ret : DelToFit(store, type, bytes, std);
}

/* A new file must not take the type above its number of files. */
static u32 CreateNewFileInLimits(PlogStore *store, u32 type, u32 std)
{
    if (std > 0 && store->dirs[type].ulPreFileNum >= std) {
        /* One less than the limit leaves room for the file created below: with std 4 and four
           files present, one is deleted first. The check for std above 0 keeps std - 1 from
           wrapping. */
        u32 ret = DelToFit(store, type, 0, std - 1u);
        if (ret != PLOG_SERVER_OK) {
            PLOG_PRINT(PLOG_PRINT_ERR, "delete file failed. err num is %x", ret);
            return ret;
        }
    }
    return CreateNewFile(store, type);
}

/* ---- writing ---- */

u32 PLOG_CloseWriter(PlogDirDesc *dir, PlogWriter *writer)
{
    writer->lostLines = 0;
    /* Without an open stream there is nothing to lose, so this succeeds. Otherwise dir->acPreFName
       must still name the stream's file, which is why callers close before they rotate or delete. */
    if (writer->fp == NULL) {
        return PLOG_SERVER_OK;
    }
    /* A write that failed while the stream flushed on its own leaves only the error flag. */
    int failed = ferror(writer->fp);
    int flushed = fflush(writer->fp);
    int closed = OsFclose(writer->fp);
    writer->fp = NULL;
    if (failed == 0 && flushed == 0 && closed == 0) {
        writer->pendingLines = 0;
        writer->pendingBytes = 0;
        return PLOG_SERVER_OK;
    }
    /* The lines never reached the file: cut it back and take them back. */
    PLOG_PRINT(PLOG_PRINT_ERR, "close log file failed:%s", dir->acPreFName);
    (void)truncate(dir->acPreFName, writer->startSize);
    /* If the file had 1000 bytes when it was opened and three lines of 50 were pending, its size
       goes back to 1000, the total drops by 150 and lostLines becomes 3. */
    dir->ulPreFSize = writer->startSize;
    dir->totalSize = dir->totalSize > writer->pendingBytes ? dir->totalSize - writer->pendingBytes : 0;
    writer->lostLines = writer->pendingLines;
    writer->pendingLines = 0;
    writer->pendingBytes = 0;
    return PLOG_ERR_CLOSE;
}

u32 PLOG_WriteLine(PlogStore *store, u32 type, PlogWriter *writer, const char *line, u32 length)
{
    /* writer->fp must be NULL before the first line of a save; later calls reuse the open stream.
       The directory limits are handled before the file limit, because a deletion can take away the
       current file and the later checks then see its name cleared. */
    PlogDirDesc *dir = &store->dirs[type];
    u32 std = 0;
    u32 ret = PLOG_StdFileNum(dir, &std);
    writer->lostLines = 0;
    if (ret != PLOG_SERVER_OK) {
        return ret;
    }
    if (dir->totalLimit < dir->totalSize + length || std < dir->ulPreFileNum) {
        /* With a limit of 1000, a total of 980 and a line of 50, 30 bytes have to go, which costs
           at least one whole file. When there are too many files, bytes stays 0 and the count
           alone drives the deletion. */
        u32 bytes = (dir->ulPreFileNum <= std && dir->totalSize + length > dir->totalLimit)
                        ? dir->totalSize + length - dir->totalLimit
                        : 0;
        PLOG_PRINT(PLOG_PRINT_DEBUG, "delete file! dir presize:%u log buf:%u", dir->totalSize, length);
        /* The oldest file may be the one the stream writes to. */
        ret = PLOG_CloseWriter(dir, writer);
        if (ret == PLOG_SERVER_OK) {
            ret = LOG_DelDirSize(store, type, bytes);
        }
        if (ret != PLOG_SERVER_OK) {
            PLOG_PRINT(PLOG_PRINT_ERR, "delete file failed. err num is %x", ret);
            return ret;
        }
    }
    /* A line may fill the file exactly: with a file size of 262144 and 262100 used, 44 bytes still
       fit and 45 start a new file. */
    if (dir->ulFileSize < dir->ulPreFSize + length) {
        ret = PLOG_CloseWriter(dir, writer);
        if (ret != PLOG_SERVER_OK) {
            return ret;
        }
        if (dir->acPreFName[0] != '\0') {
            /* Possible only after the close above, as the count is taken from the file on disk. */
            ret = CloseFileWithCount(store, dir, dir->acPreFName);
            if (ret != PLOG_SERVER_OK) {
                PLOG_PRINT(PLOG_PRINT_ERR, "addseqtofile failed, name=[%s]", dir->acPreFName);
                return PLOG_ERR_OPEN;
            }
        }
        ret = CreateNewFileInLimits(store, type, std);
    } else if (dir->acPreFName[0] == '\0' || PLOG_IsClosedName(dir, dir->acPreFName)) {
        /* There is no current file, or the start-up scan picked one that already has its closed
           name. A closed file is not appended to, so the type moves on to a new one. */
        ret = PLOG_CloseWriter(dir, writer);
        ret = ret != PLOG_SERVER_OK ? ret : CreateNewFileInLimits(store, type, std);
    }
    if (ret != PLOG_SERVER_OK) {
        return ret;
    }
    if (writer->fp == NULL) {
        writer->fp = OsFopen(dir->acPreFName, "a+");
        if (writer->fp == NULL) {
            PLOG_PRINT(PLOG_PRINT_ERR, "open file fail");
            return PLOG_ERR_OPEN;
        }
        /* one save writes many lines: fewer, larger writes */
        (void)setvbuf(writer->fp, NULL, _IOFBF, PLOG_WRITE_BUFFER);
        if (OsFseek(writer->fp, 0, SEEK_END) != 0) {
            PLOG_PRINT(PLOG_PRINT_ERR, "file seek to end failed:%s", dir->acPreFName);
            (void)PLOG_CloseWriter(dir, writer);
            return PLOG_ERR_SEEK;
        }
        /* The point to which PLOG_CloseWriter cuts the file back if the stream fails. */
        writer->startSize = dir->ulPreFSize;
        writer->pendingLines = 0;
        writer->pendingBytes = 0;
    }
    /* The line being written is not in pendingLines yet, so lostLines covers only lines for which
       an earlier call returned success. */
    if (OsFwrite(line, 1, length, writer->fp) != length) {
        PLOG_PRINT(PLOG_PRINT_ERR, "save log to file ret %x", PLOG_ERR_WRITE);
        (void)PLOG_CloseWriter(dir, writer);
        return PLOG_ERR_WRITE;
    }
    writer->pendingLines++;
    writer->pendingBytes += length;
    /* The sizes include bytes still in the stream buffer, so the limits hold for the next line
       without waiting for a flush. */
    dir->ulPreFSize += length;
    dir->totalSize += length;
    return PLOG_SERVER_OK;
}

/* ---- start-up scan ---- */

static u32 ScanTypeDir(PlogStore *store, u32 type)
{
    PlogDirDesc *desc = &store->dirs[type];
    if (strlen(desc->dirPath) > PLOG_SCAN_PATH_MAX) {
        PLOG_PRINT(PLOG_PRINT_ERR, "config file path's length too long!");
        return PLOG_ERR_PATH_LONG;
    }
    PLOG_PRINT(PLOG_PRINT_INFO, "when init , open dir to read file info %s", desc->dirPath);
    DIR *dir = OsOpenDir(desc->dirPath);
    if (dir == NULL) {
        PLOG_PRINT(PLOG_PRINT_ERR, "Open Dir Fail!");
        return PLOG_ERR_OPEN_DIR;
    }
    PlogZones zones;
    (void)memset_s(&zones, sizeof(zones), 0, sizeof(zones));
    /* Counted afresh from the directory, so values from before the scan do not matter. */
    desc->totalSize = 0;
    desc->ulPreFileNum = 0;
    desc->ulPreFSize = 0;
    desc->acPreFName[0] = '\0';
    struct dirent *entry;
    while ((entry = OsReadDir(dir)) != NULL) {
        char path[PLOG_PATH_LEN];
        OsFileStat st;
        if (strncmp(entry->d_name, PLOG_LOG_PREFIX, strlen(PLOG_LOG_PREFIX)) != 0 ||
            EntryPath(desc->dirPath, entry->d_name, path) != PLOG_SERVER_OK || OsGetStat(path, &st) != 0 ||
            !S_ISREG(st.mode)) {
            continue;
        }
        /* Empty files are removed before counting, so the current file picked below has content. */
        if (st.size == 0) {
            if (OsRemove(path) != 0) {
                PLOG_PRINT(PLOG_PRINT_ERR, "remove file failed");
            }
            continue;
        }
        u32 label = 0;
        if (LOG_GetLogFileIndexLabel(entry->d_name, &label) != PLOG_SERVER_OK || label > PLOG_FILE_NO_MAX) {
            /* Not one of ours: left alone and not counted. */
            PLOG_PRINT(PLOG_PRINT_WARN, "get log file index label err!");
            continue;
        }
        desc->totalSize += (st.size > (i64)UINT32_MAX) ? UINT32_MAX : (u32)st.size;
        desc->ulPreFileNum++;
        ZoneKeep(&zones, label, path, 1);
    }
    (void)OsCloseDir(dir);

    int z = ZoneNewest(&zones);
    if (z >= 0) {
        u32 size = 0;
        (void)strcpy_s(desc->acPreFName, sizeof(desc->acPreFName), zones.path[z]);
        desc->ulPreFSize = (OsGetFileSize(desc->acPreFName, &size) == 0) ? size : 0;
        /* Numbering goes on after the newest file: 42 is followed by 43, and 9999 by 0. */
        store->fileNo[type] = zones.label[z] >= PLOG_FILE_NO_MAX ? 0 : zones.label[z] + 1u;
    }
    u32 std = 0;
    u32 ret = PLOG_StdFileNum(desc, &std);
    if (ret != PLOG_SERVER_OK) {
        return ret;
    }
    /* What is on disk can exceed the limits, for instance after they were lowered in the
       configuration, so the directory is trimmed before the first write. */
    if (desc->totalLimit < desc->totalSize || desc->ulPreFileNum > std) {
        u32 bytes = (desc->ulPreFileNum <= std && desc->totalSize > desc->totalLimit)
                        ? desc->totalSize - desc->totalLimit
                        : 0;
        ret = LOG_DelDirSize(store, type, bytes);
        if (ret != PLOG_SERVER_OK) {
            PLOG_PRINT(PLOG_PRINT_ERR, "when init dir data, del file fail!, err num=%x", ret);
            return ret;
        }
    }
    return PLOG_SERVER_OK;
}

u32 LOG_InitDirData(PlogStore *store)
{
    /* Needs dirPath, ulFileSize and totalLimit set for each type. The first type that fails ends
       the scan, and the types after it keep their old values. */
    for (u32 i = 0; i < PLOG_LOG_TYPE_NUM; ++i) {
        u32 ret = ScanTypeDir(store, i);
        if (ret != PLOG_SERVER_OK) {
            return ret;
        }
    }
    return PLOG_SERVER_OK;
}

/* ---- age cleanup ---- */

static u32 DelOldFileWithLogIndex(PlogStore *store, u32 type)
{
    /* Goes by modification time and not by label, so the order of the files plays no part here. */
    PlogDirDesc *desc = &store->dirs[type];
    DIR *dir = OsOpenDir(desc->dirPath);
    if (dir == NULL) {
        PLOG_PRINT(PLOG_PRINT_ERR, "opendir err!");
        return PLOG_ERR_OPEN_DIR;
    }
    i64 now = (i64)time(NULL);
    struct dirent *entry;
    while ((entry = OsReadDir(dir)) != NULL) {
        char path[PLOG_PATH_LEN];
        OsFileStat st;
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0 ||
            EntryPath(desc->dirPath, entry->d_name, path) != PLOG_SERVER_OK) {
            continue;
        }
        if (OsGetStat(path, &st) != 0) {
            PLOG_PRINT(PLOG_PRINT_ERR, "OsGetStat err!");
            continue;
        }
        /* A file exactly 2592000 seconds old is still kept. So is one with a time in the future,
           as can happen after the clock was set back. */
        if (st.modifyTime > now || now - st.modifyTime <= PLOG_AGE_LIMIT_S) {
            continue;
        }
        if (OsRemove(path) != 0) {
            continue;
        }
        u32 size = (st.size > (i64)UINT32_MAX) ? UINT32_MAX : (u32)st.size;
        desc->totalSize = desc->totalSize > size ? desc->totalSize - size : 0;
        if (desc->ulPreFileNum > 0) {
            desc->ulPreFileNum--;
        }
        /* With the current file gone, or no counted file left, the name is cleared so that the
           next write starts a new file. */
        if (desc->ulPreFileNum == 0 || strcmp(path, desc->acPreFName) == 0) {
            desc->ulPreFSize = 0;
            desc->acPreFName[0] = '\0';
        }
    }
    (void)OsCloseDir(dir);
    return PLOG_SERVER_OK;
}

u32 DelAllTypeOldFile(PlogStore *store)
{
    for (u32 i = 0; i < PLOG_LOG_TYPE_NUM; ++i) {
        /* A failure is printed and the next type still gets its turn; the caller sees
           PLOG_SERVER_OK in either case. */
        u32 ret = DelOldFileWithLogIndex(store, i);
        PLOG_PRINT(PLOG_PRINT_INFO, "del log file ret:%u", ret);
    }
    return PLOG_SERVER_OK;
}
