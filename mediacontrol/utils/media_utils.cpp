/*
 * Invocation notes, IP masking, time functions, build traits and report
 * hooks of the media-control libraries (see media_utils.h). The timer is a
 * header template. Log lines go to the general log (debug type, warning
 * level) under the source "InvokeNote".
 */
#include "media_utils.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <mutex>

#include "om_cust_util.h"
#include "om_log_client.h"
#include "os_time.h"
#include "secbnd.h"

#define NOTE_SOURCE "InvokeNote"
#define NOTE_LOG(...)                                                                                         \
    NuviOmLogGeneralLogRecord(NUVI_OM_LOG_LEVEL_WARNING, NUVI_OM_LOG_TYPE_DEBUG, NOTE_SOURCE,                 \
                              (u8)(sizeof(NOTE_SOURCE) - 1), __LINE__, __VA_ARGS__)

/* A server message slower than this is printed with its record. */
#define NOTE_RECORD_PRINT_MS 100u
#define NOTE_SEPARATOR ';'

/* Shortest output buffer that masking writes into is this plus one. */
#define IP_MASK_MIN_OUT 45u
#define IPV4_MIN_LEN 7u
#define IPV4_MAX_LEN 15u
#define IPV4_PART_MAX 3u
#define IPV4_PARTS 4u
#define IPV6_MIN_LEN 15u
#define IPV6_MAX_LEN 45u
#define IPV6_GROUP_MAX 4u
#define IPV6_GROUPS_READ 12u

namespace {

/* Process-wide timing record of the server's current message. */
struct NoteRecordState {
    std::mutex lock;
    std::string text;    /* guarded by lock: entries, each followed by ';' */
    uint64_t startTime;  /* guarded by lock: ms, OsGetSystemTime */
    bool recording;      /* guarded by lock */
};

/* Never destroyed: the server's message task may still record at exit. */
NoteRecordState& Record()
{
    static NoteRecordState* state = new NoteRecordState{ {}, {}, 0, false };
    return *state;
}

uint64_t ElapsedSince(uint64_t start)
{
    uint64_t now = OsGetSystemTime();
    return now >= start ? now - start : 0;
}

/* Wall-clock milliseconds as OsGetSystemTime gives them, from the coarse
 * clock: a note only tells calls of seconds, and every client call opens
 * one, so it reads the clock without asking for the exact time. */
uint64_t NoteNow()
{
    struct timespec ts;
    if (clock_gettime(CLOCK_REALTIME_COARSE, &ts) != 0 || ts.tv_sec < 0) {
        return 0;
    }
    return (uint64_t)(uint32_t)ts.tv_sec * 1000u + (uint64_t)ts.tv_nsec / 1000000u;
}

} /* namespace */

/* ---- invocation notes ---- */

InvokeNote::InvokeNote()
    : startTime_(NoteNow()), threshold_(DEFAULT_THRESHOLD_MS), file_(""), function_(""), line_(0)
{
}

InvokeNote::InvokeNote(const char* file, const char* function, uint32_t line, uint32_t thresholdMs)
    : startTime_(NoteNow()),
      threshold_(thresholdMs),
      file_(file != nullptr ? file : ""),
      function_(function != nullptr ? function : ""),
      line_(line)
{
}

/* Every exported call ends here: the entry text is only built where
 * NoteRecord keeps it (multi-process mode), so a call pays no allocation. */
InvokeNote::~InvokeNote()
{
    uint64_t now = NoteNow();
    uint64_t elapsed = now >= startTime_ ? now - startTime_ : 0;
    if (elapsed > threshold_ && file_[0] != '\0' && function_[0] != '\0') {
        NOTE_LOG("timeout warning over 2000ms");
    }
    if (!MediaIsMultiProcess()) {
        return;
    }
    const char* slash = strrchr(file_, '/');
    const char* file = slash != nullptr ? slash : file_;
    NoteRecord("[" + std::string(function_) + "]" + file + ":" + std::to_string(line_) + ":" + std::to_string(elapsed));
}

void InitNoteRecord(const std::string& text)
{
    NoteRecordState& rec = Record();
    std::lock_guard<std::mutex> guard(rec.lock);
    rec.startTime = OsGetSystemTime();
    std::string().swap(rec.text);
    rec.text = text + NOTE_SEPARATOR;
    rec.recording = true;
}

void NoteRecord(const std::string& entry)
{
    if (!MediaIsMultiProcess()) {
        return;
    }
    NoteRecordState& rec = Record();
    std::lock_guard<std::mutex> guard(rec.lock);
    if (rec.recording) {
        rec.text += entry;
        rec.text += NOTE_SEPARATOR;
    }
}

void PrintNoteRecord()
{
    NoteRecordState& rec = Record();
    std::string text;
    uint64_t elapsed;
    {
        std::lock_guard<std::mutex> guard(rec.lock);
        elapsed = ElapsedSince(rec.startTime);
        if (elapsed < NOTE_RECORD_PRINT_MS || !rec.recording) {
            rec.text.clear();
            return;
        }
        rec.recording = false;
        text.swap(rec.text);
    }
    NOTE_LOG("media timeout warning[%u]", (unsigned)elapsed);
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find(NOTE_SEPARATOR, begin);
        if (end == std::string::npos) {
            end = text.size();
        }
        if (end > begin) {
            NOTE_LOG("%s", text.substr(begin, end - begin).c_str());
        }
        begin = end + 1;
    }
}

/* ---- IP masking ---- */

/* Splits text (changed in place) at runs of sep into at most maxParts parts
 * of at most partMax characters; the number of parts, or -1 for a part too
 * long. */
static int SplitParts(char* text, const char* sep, const char** parts, uint32_t maxParts, uint32_t partMax)
{
    char* context = nullptr;
    uint32_t count = 0;
    for (char* tok = strtok_s(text, sep, &context); tok != nullptr && count < maxParts;
         tok = strtok_s(nullptr, sep, &context)) {
        if (strlen(tok) > partMax) {
            return -1;
        }
        parts[count++] = tok;
    }
    return (int)count;
}

static bool MaskIpv4(const char* ip, size_t len, char* out, size_t size)
{
    (void)memset_s(out, size, 0, size);
    if (len < IPV4_MIN_LEN || len > IPV4_MAX_LEN) {
        return false;
    }
    char buf[IPV4_MAX_LEN + 1];
    if (strncpy_s(buf, sizeof(buf), ip, len) != EOK) {
        return false;
    }
    const char* parts[IPV4_PARTS];
    if (SplitParts(buf, ".", parts, IPV4_PARTS, IPV4_PART_MAX) != (int)IPV4_PARTS) {
        return false;
    }
    return snprintf_s(out, size, size - 1, "%s.**.**.%s", parts[0], parts[3]) >= 0;
}

static void MaskIpv6(const char* ip, size_t len, char* out, size_t size)
{
    (void)memset_s(out, size, 0, size);
    if (len < IPV6_MIN_LEN || len > IPV6_MAX_LEN) {
        return;
    }
    char buf[IPV6_MAX_LEN + 1];
    if (strncpy_s(buf, sizeof(buf), ip, len) != EOK) {
        return;
    }
    const char* g[IPV6_GROUPS_READ];
    int count = SplitParts(buf, ":", g, IPV6_GROUPS_READ, IPV6_GROUP_MAX);
    if (count == 8) {
        (void)snprintf_s(out, size, size - 1, "%s:%s:****:****:****:****:%s:%s", g[0], g[1], g[6], g[7]);
    } else if (count == 10) {
        (void)snprintf_s(out, size, size - 1, "%s:%s:****:****:****:****:%s:%s:%s:%s", g[0], g[1], g[6], g[7],
                         g[8], g[9]);
    }
}

extern "C" void MediaCtrlIpAdapterFilterIpStr(const char* ip, char* out, uint32_t size)
{
    if (ip == nullptr || out == nullptr || size <= IP_MASK_MIN_OUT) {
        return;
    }
    size_t room = size < SECBND_MAX_LEN ? size : SECBND_MAX_LEN;
    /* Longer than either form: length checks reject it. */
    size_t len = strnlen(ip, IPV6_MAX_LEN + 1);
    if (strchr(ip, '.') != nullptr && MaskIpv4(ip, len, out, room)) {
        return;
    }
    if (strchr(ip, ':') != nullptr) {
        MaskIpv6(ip, len, out, room);
    }
}

/* ---- time ---- */

uint64_t MediaSystemTime::GetPassedTimeSec()
{
    return OsGetSysRunTimeSec();
}

uint32_t MediaSystemTime::GetPassedTimeMs()
{
    return OsGetSysRunTime();
}

std::string MediaSystemTime::GetLocalString()
{
    OsTimeEx now;
    (void)memset_s(&now, sizeof(now), 0, sizeof(now));
    OsGetTimeEx(&now);
    return std::to_string(now.hour) + ":" + std::to_string(now.minute) + ":" + std::to_string(now.second) + ":" +
           std::to_string(now.millisecond);
}

/* ---- build traits ---- */

bool MediaCheckProcName(const char* procName, const char* expected)
{
    return procName != nullptr && expected != nullptr && strcmp(procName, expected) == 0;
}

bool MediaCheckPid(int32_t pid, int32_t expected)
{
    return pid == expected;
}

uint32_t MediaGetRtpQueueSize()
{
    return MEDIA_RTP_QUEUE_SIZE;
}

bool IsNeedDelayInitMp()
{
    return false;
}

bool MediaIsMultiProcess()
{
    return false;
}

bool MediaNeedResizeDisplayParam()
{
    return false;
}

/* ---- report hooks ---- */

void MediaGavletInit(uint16_t logId)
{
    (void)logId;
}

void MediaGavletAudioDetection(const char* text, bool flag)
{
    (void)text;
    (void)flag;
}

void MediaAudioReportToGavlet(const char* text, bool flag)
{
    (void)text;
    (void)flag;
}

/* ---- folders of request paths ---- */

namespace {

/* True when real (a real path) lies inside folder, itself resolved first. */
bool InsideFolder(const std::string& real, const std::string& folder)
{
    char resolved[PATH_MAX];
    if (folder.empty() || realpath(folder.c_str(), resolved) == nullptr) {
        return false;
    }
    std::string root(resolved);
    if (root.back() != '/') {
        root += '/';
    }
    return real.size() > root.size() && real.compare(0, root.size(), root) == 0;
}

} // namespace

std::vector<std::string> MediaAllowedPathFolders()
{
    std::vector<std::string> folders;
    const char* cfg = NuviOmCustUtilGetCfgPath();
    if (cfg != nullptr && cfg[0] != '\0') {
        std::string root(cfg);
        while (!root.empty() && root.back() == '/') {
            root.pop_back();
        }
        folders.push_back(root + MEDIA_CFG_PICTURE_DIR);
        size_t slash = root.rfind('/');
        if (slash != std::string::npos) {
            folders.push_back(root.substr(0, slash) + MEDIA_INSTALL_RESOURCE_DIR);
        }
    }
    const char* data = getenv("NUVI_DATA_ROOT");
    folders.push_back(std::string(data != nullptr && data[0] != '\0' ? data : MEDIA_DEFAULT_DATA_ROOT) +
                      MEDIA_DATA_MEDIA_DIR);
    return folders;
}

MediaPathCheck MediaResolveAllowedPath(const std::string& path, std::string& resolvedPath)
{
    char resolved[PATH_MAX];
    if (path.empty() || path.size() >= PATH_MAX || realpath(path.c_str(), resolved) == nullptr) {
        return MEDIA_PATH_UNRESOLVED;
    }
    const std::string real(resolved);
    for (const std::string& folder : MediaAllowedPathFolders()) {
        if (InsideFolder(real, folder)) {
            resolvedPath = real;
            return MEDIA_PATH_INSIDE;
        }
    }
    return MEDIA_PATH_OUTSIDE;
}
