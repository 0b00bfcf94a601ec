// The coefficient file "maecinfo": the converged filters of every
// configured 3A channel, loaded at the 3A task's start, handed to every new
// 3A instance, read back and saved at most every 300 s (or after an update
// request). Filters are read out on the 3A task; the file is written on the
// control task, through a temporary file renamed over the old one.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <mutex>
#include <new>

#include "apa_lib.h"
#include "aud_apa.h"
#include "aud_apa_chn.h"
#include "aud_apa_chn_internal.h"
#include "aud_log.h"
#include "aud_msg_id.h"
#include "aud_task_table.h"
#include "aud_xml_cfg.h"
#include "auds_sf.h"

namespace {

// Converged filters and delays live in the channel configurations, and everything here moves them
// between that home, the file and the library. Loading fills the configurations from the file;
// setting lends the library pointers into them through the shared status record. The periodic
// write refreshes the configurations from the library and then only posts a message, so slow disk
// work stays off the 3A task. FirMutex keeps loading, read-out and saving apart.
constexpr u32 kFail = 0xFFFFFFFFu;
constexpr u32 kFirMax = AUD_APA_INST_MAX * AUD_APA_FIR_REFS;

// One entry per channel and reference. They are static because the status record keeps the arrays'
// addresses after BuildArrays has returned.
u8 *g_firA[kFirMax];
u8 *g_firB[kFirMax];
// While false, g_lastSave means nothing and the next save is due at once.
bool g_saved;
timespec g_lastSave;
u8 *g_saveBuf;  // control task
// Byte size g_saveBuf was allocated for, 0 when there is no buffer.
u64 g_saveSize;

bool BuildPath(char *path, size_t size, const char *suffix)
{
    const char *root = AudmGetCustConfigRootPath();
    if (root == nullptr || root[0] == '\0') {
        return false;
    }
    const size_t len = strlen(root);
    // Roots "/cfg" and "/cfg/" both give "/cfg/maecinfo".
    const char *sep = root[len - 1] == '/' ? "" : "/";
    const int n = snprintf(path, size, "%s%s%s%s", root, sep, AUD_APA_FIR_FILE, suffix);
    // snprintf returns the length it wanted, so n >= size means a cut path. The terminator isn't
    // counted, which is why callers pass buffers of the maximum plus one.
    return n > 0 && static_cast<size_t>(n) < size && static_cast<size_t>(n) <= AUD_APA_FIR_PATH_MAX;
}

// Reads one record at the file's current position straight into the configuration's own blocks.
// The caller holds FirMutex.
bool ReadRecord(FILE *file, AudApaChnCfg &cfg)
{
    u8 dly[4];
    if (fread(dly, 1, sizeof(dly), file) != sizeof(dly)) {
        AudioLog(AUD_LOG_ERROR, __FILE__, __LINE__, "Load maec dly failed");
        return false;
    }
    // Low byte first whatever the host's order: 2C 01 00 00 gives 300. Each byte is widened before
    // its shift so that the top one can't reach an int's sign bit.
    cfg.firDelay = static_cast<u32>(dly[0]) | static_cast<u32>(dly[1]) << 8 | static_cast<u32>(dly[2]) << 16 |
                   static_cast<u32>(dly[3]) << 24;
    for (u8 *block : {cfg.firA, cfg.firB}) {
        const size_t got = fread(block, 1, AUD_APA_FIR_BLOCK_BYTES, file);
        if (got != AUD_APA_FIR_BLOCK_BYTES) {
            AudioLog(AUD_LOG_ERROR, __FILE__, __LINE__, "Load maec params failed(fread Error, lRet[%u])",
                     static_cast<u32>(got));
            return false;
        }
    }
    return true;
}

bool ReadFile()
{
    char path[AUD_APA_FIR_PATH_MAX + 1];
    if (!BuildPath(path, sizeof(path), "")) {
        AudioLog(AUD_LOG_ERROR, __FILE__, __LINE__, "[%s]Secure Function Check Failed  !. \r\n", "AudReadApaFirParams");
        return false;
    }
    u32 count = 0;
    AudApaChnCfg *cfg = AudApaGetChnCfg(&count);
    const u32 size = AudGetFileSize(path);
    // The file must hold exactly one record per configured channel, so one saved under another
    // channel count is ignored whole. Size 0 also covers a missing file.
    if (size == 0 || cfg == nullptr || count == 0 ||
        static_cast<u64>(size) != static_cast<u64>(count) * AUD_APA_FIR_RECORD_BYTES) {
        return false;
    }
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        return false;
    }
    // Held over all records, so a save can't copy a half-loaded set.
    std::lock_guard<std::recursive_mutex> lock(apa::FirMutex());
    bool ok = true;
    for (u32 i = 0; i < count && ok; i++) {
        ok = ReadRecord(file, cfg[i]);
    }
    (void)fclose(file);
    return ok;
}

// The current channels' filter pointers and delays into the status record.
bool BuildArrays(u32 channels, u32 references)
{
    const AudApaChnManage &chn = *AudsGetApaChnManage();
    // These limits keep k below kFirMax in the loop below.
    if (chn.curList == nullptr || channels > AUD_APA_INST_MAX || references > AUD_APA_FIR_REFS) {
        return false;
    }
    ApaStatusInfo &st = *AudsGetApaStatus();
    st.firCount = channels * references;
    st.firSize = APA_FIR_BYTES;
    memset(g_firA, 0, sizeof(g_firA));
    memset(g_firB, 0, sizeof(g_firB));
    u32 k = 0;
    for (u32 i = 0; i < channels; i++) {
        AudApaChnCfg *cfg = chn.curList[i];
        if (cfg == nullptr) {
            return false;
        }
        st.firDelay[i] = cfg->firDelay;
        // k runs on across channels while the offset restarts in each block. With 2 references,
        // channel 1's reference 1 is entry 3, at APA_FIR_BYTES into that channel's blocks.
        for (u32 r = 0; r < references; r++, k++) {
            g_firA[k] = cfg->firA + static_cast<size_t>(r) * APA_FIR_BYTES;
            g_firB[k] = cfg->firB + static_cast<size_t>(r) * APA_FIR_BYTES;
        }
    }
    st.firA = g_firA;
    st.firB = g_firB;
    return true;
}

bool SaveDue(const timespec &now)
{
    if (!g_saved) {
        return true;
    }
    if (now.tv_sec < g_lastSave.tv_sec || (now.tv_sec == g_lastSave.tv_sec && now.tv_nsec < g_lastSave.tv_nsec)) {
        return true;  // the clock went back
    }
    // The nanosecond part may be negative and then borrows from the seconds: from 10.9 s to 310.1
    // s is 300 s minus 0.8 s, so 299.2 s and not yet due.
    const i64 ns = (static_cast<i64>(now.tv_sec) - g_lastSave.tv_sec) * 1000000000LL + (now.tv_nsec - g_lastSave.tv_nsec);
    return ns >= static_cast<i64>(AUD_APA_FIR_SAVE_SECONDS) * 1000000000LL;
}

}  // namespace

namespace apa {

std::recursive_mutex &FirMutex()
{
    // Built on the first call, which C++ makes thread-safe. Being recursive, it lets a holder call
    // functions that lock it again.
    static std::recursive_mutex mutex;
    return mutex;
}

}  // namespace apa

extern "C" {

u32 AudGetFileSize(const char *path)
{
    struct stat sb = {};
    if (path == nullptr || stat(path, &sb) != 0 || !S_ISREG(sb.st_mode)) {
        return 0;
    }
    return static_cast<u32>(static_cast<u64>(sb.st_size) & 0xFFFFFFFFu);
}

u32 AudCreateDir(const char *path)
{
    if (path == nullptr || path[0] == '\0') {
        return 1;
    }
    if (access(path, F_OK) == 0) {
        return 0;
    }
    // Creates the last path component only; its parent must exist.
    return mkdir(path, 0700) == 0 ? 0 : 1;
}

u32 AudLoadApaChnlParams(void)
{
    const char *root = AudmGetCustConfigRootPath();
    // Without a configured root there is no file to read.
    if (root != nullptr && root[0] != '\0' && AudCreateDir(root) != 0) {
        AudioLog(AUD_LOG_ERROR, __FILE__, __LINE__, "[%s]mkdir error!!!!", __func__);
        return 1;
    }
    (void)apa::FirMutex();
    // An absent or mismatched file is no error, as on a first run: the task starts without stored
    // filters and 0 is returned.
    if (!ReadFile()) {
        AudioLog(AUD_LOG_INFO, __FILE__, __LINE__, "Read Apa Params Failed");
    }
    return 0;
}

u32 AudSetFirParamtoApa(u32 channels, u32 references)
{
    const AudApaChnManage &chn = *AudsGetApaChnManage();
    void *handle = apa::Load(chn.apaHandle);
    if (handle == nullptr || !BuildArrays(channels, references)) {
        return kFail;
    }
    return ApaPreControl(handle, APA_CMD_SET_FILTER, AudsGetApaStatus()) == 0 ? 0 : kFail;
}

u32 AudUpdateFirParam(u32 channels, u32 references)
{
    const AudApaChnManage &chn = *AudsGetApaChnManage();
    void *handle = apa::Load(chn.apaHandle);
    if (handle == nullptr || !BuildArrays(channels, references)) {
        return kFail;
    }
    ApaStatusInfo &st = *AudsGetApaStatus();
    std::lock_guard<std::recursive_mutex> lock(apa::FirMutex());
    if (ApaPreControl(handle, APA_CMD_GET_FILTER, &st) != 0) {
        return kFail;
    }
    // BuildArrays has already rejected null entries. The library reports a single delay, which
    // each of these channels takes, whereas setting passes one per channel.
    for (u32 i = 0; i < channels; i++) {
        chn.curList[i]->firDelay = st.firReadDelay;
    }
    return 0;
}

void AudUpdateFirTag(void)
{
    // Only raises the flag; the next AudWriteApaFirParams then skips the interval test.
    apa::Store(AudsGetApaChnManage()->filterTag, 1u);
}

u32 AudWriteApaFirParams(void)
{
    timespec now = {};
    (void)clock_gettime(CLOCK_MONOTONIC, &now);
    if (apa::Load(AudsGetApaChnManage()->filterTag) == 0 && !SaveDue(now)) {
        return 0;
    }
    // Tested before the flag and time are touched, so a postponed save is still due at the next
    // call.
    if (__atomic_load_n(&GetSfData()->state, __ATOMIC_ACQUIRE) != 0) {
        return 0;
    }
    apa::Store(AudsGetApaChnManage()->filterTag, 0u);
    g_lastSave = now;
    g_saved = true;
    AudApaChnManage &chn = *AudsGetApaChnManage();
    if (apa::Load(chn.apaHandle) == nullptr) {
        return kFail;
    }
    (void)AudUpdateFirParam(apa::Load(chn.enEchoTrack), chn.refNum);
    AudioMsg msg = {};
    // The message carries no filter data; the control task takes it from the configurations under
    // FirMutex.
    msg.msgId = SAVE_FIR_PARAM;
    const u32 ret = AudsTransferMsg(AUD_TASK_AUDMAEC, AUD_TASK_AUDCTRL, &msg, 0);
    if (ret != 0) {
        AudioLog(AUD_LOG_ERROR, __FILE__, __LINE__, "send save fir msg fail[0x%x]", ret);
        return kFail;
    }
    return 0;
}

void AudSaveFirParams(void)
{
    std::lock_guard<std::recursive_mutex> lock(apa::FirMutex());
    u32 count = 0;
    const AudApaChnCfg *cfg = apa::ChnCfgLocked(&count);
    if (cfg == nullptr || count == 0) {
        return;
    }
    const u64 size = static_cast<u64>(count) * AUD_APA_FIR_RECORD_BYTES;
    // The buffer is kept between saves and replaced only when the channel count changes the size.
    if (g_saveBuf != nullptr && g_saveSize != size) {
        delete[] g_saveBuf;
        g_saveBuf = nullptr;
    }
    if (g_saveBuf == nullptr) {
        g_saveBuf = new (std::nothrow) u8[size];
        g_saveSize = g_saveBuf != nullptr ? size : 0;
    }
    if (g_saveBuf == nullptr) {
        return;
    }
    u8 *p = g_saveBuf;
    for (u32 i = 0; i < count; i++) {
        const u32 d = cfg[i].firDelay;
        // Same byte order as ReadRecord expects, followed by block A and then block B.
        const u8 dly[4] = {static_cast<u8>(d), static_cast<u8>(d >> 8), static_cast<u8>(d >> 16),
                           static_cast<u8>(d >> 24)};
        memcpy(p, dly, sizeof(dly));
        memcpy(p + 4, cfg[i].firA, AUD_APA_FIR_BLOCK_BYTES);
        memcpy(p + 4 + AUD_APA_FIR_BLOCK_BYTES, cfg[i].firB, AUD_APA_FIR_BLOCK_BYTES);
        p += AUD_APA_FIR_RECORD_BYTES;
    }
    char path[AUD_APA_FIR_PATH_MAX + 1];
    char tmp[AUD_APA_FIR_PATH_MAX + 1];
    // The temporary file sits beside the real one, so rename stays within one directory and
    // replaces it in a single step.
    if (!BuildPath(path, sizeof(path), "") || !BuildPath(tmp, sizeof(tmp), ".tmp")) {
        AudioLog(AUD_LOG_ERROR, __FILE__, __LINE__, "snprintf_s fail");
        return;
    }
    FILE *file = fopen(tmp, "wb");
    if (file == nullptr) {
        AudioLog(AUD_LOG_ERROR, __FILE__, __LINE__, "Open file failed When write AEC Coef");
        return;
    }
    // fflush hands the data to the kernel and fsync to the storage. Both must precede the rename,
    // or a power cut could leave the final name on incomplete data.
    bool ok = fwrite(g_saveBuf, 1, size, file) == size && fflush(file) == 0 && fsync(fileno(file)) == 0;
    // fclose stands first so that the file is closed even after a failed write.
    ok = fclose(file) == 0 && ok;
    if (!ok || rename(tmp, path) != 0) {
        AudioLog(AUD_LOG_ERROR, __FILE__, __LINE__, "Save maec coef failed");
        (void)unlink(tmp);
    }
}

void AudApaFirReset(void)
{
    std::lock_guard<std::recursive_mutex> lock(apa::FirMutex());
    apa::Store(AudsGetApaChnManage()->filterTag, 0u);
    // Makes the first save after a reset due immediately.
    g_saved = false;
    g_lastSave = {};
    delete[] g_saveBuf;
    g_saveBuf = nullptr;
    g_saveSize = 0;
}

}  // extern "C"
