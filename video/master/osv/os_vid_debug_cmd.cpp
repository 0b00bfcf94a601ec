/*
 * The "osv" debug-shell commands (os_vid_debug_cmd.h): they read the debug
 * log ring and set the trace level of this layer and of the video link.
 */
#include "os_vid_debug_cmd.h"

#include <strings.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "os_vid_debug.h"
#include "os_vid_internal.h"
#include "os_vid_run_ctrl.h"

namespace {

std::atomic<u32> g_osvTraceLevel{0};

#define OSV_DBG_FLUSH_ROOM 512
#define OSV_LOGPRINT_PAUSE_LINES 30u
#define OSV_LOGPRINT_PAUSE_US 50000u

const char kLogprintHelp[] =
    "example:\n         osv logprint <enum> : [0~9999]\r\n0: print all msgs\n1~9999: how many msgs you want to print\n";
const char kShowCmdHelp[] =
    "example:\n         osv show <enum> : [1|2|4|5|6|7|8|9]\n         1: show link info\n         2: show vio info\n"
    "         4: show die where\n         5: show vi vo old info\n         6: show vi vo new info\n"
    "         7: show vo old sub img\n         8: show vo new sub img\n         9: show surface\n";
const char kTraceHelp[] = "example:\nosv trace error|warning|info|detail|all|off\n";

struct TraceWord {
    const char *word;
    u32 level;
    const char *reply;
};

const TraceWord kTraceWords[] = {
    {"error", 1, "osv error trace on\n"}, {"warning", 2, "osv warning trace on\n"},
    {"info", 3, "osv info trace on\n"},   {"detail", 4, "osv detail trace on\n"},
    {"all", 4, "osv all trace on\n"},     {"off", 0, "osv trace OFF\n"},
};

}  // namespace

extern "C" {

u32 OSV_Char2Uint(const char *text)
{
    if (text == nullptr || text[0] == '\0') {
        return OSV_CHAR2UINT_FAIL;
    }
    u64 v = 0;
    for (const char *p = text; *p != '\0'; p++) {
        if (*p < '0' || *p > '9') {
            return OSV_CHAR2UINT_FAIL;
        }
        v = v * 10 + static_cast<u64>(*p - '0');
        if (v >= OSV_CHAR2UINT_FAIL) {
            return OSV_CHAR2UINT_FAIL;
        }
    }
    return static_cast<u32>(v);
}

void OSV_DebugSendToClient(u32 client, u32 channel, const char *text, i32 length)
{
    if (text != nullptr && length > 0) {
        NuviVideoLogSshSend(client, channel, text, length);
    }
}

void OSV_DbgFlush(OsvDbgOut *out)
{
    if (out == nullptr) {
        return;
    }
    if (out->len > 0) {
        OSV_DebugSendToClient(out->client, out->channel, out->buf, out->len);
    }
    out->len = 0;
    out->buf[0] = '\0';
}

u32 OSV_DbgPrintHelp(OsvDbgOut *out, const char *format, ...)
{
    if (out == nullptr || format == nullptr || out->len < 0 || out->len >= static_cast<i32>(OSV_DBG_BUF_LEN)) {
        OSV_ERR_TRACE("osDbgOut input is invalid!");
        return JVQV_ERR;
    }
    if (static_cast<i32>(OSV_DBG_BUF_LEN) - out->len < OSV_DBG_FLUSH_ROOM) {
        OSV_DbgFlush(out);
    }
    size_t room = OSV_DBG_BUF_LEN - static_cast<size_t>(out->len);
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(out->buf + out->len, room, format, ap);
    va_end(ap);
    if (n < 0) {
        out->buf[out->len] = '\0';
        return JVQV_ERR;
    }
    out->len += static_cast<size_t>(n) < room ? n : static_cast<i32>(room - 1);
    if (static_cast<i32>(OSV_DBG_BUF_LEN) - out->len < OSV_DBG_FLUSH_ROOM) {
        OSV_DbgFlush(out);
    }
    return JVQV_OK;
}

u32 OSV_DbgLinkLogPrint(i32 argc, char **argv, u32 client, u32 channel)
{
    if (argc != 1 || argv == nullptr) {
        return JVQV_ERR;
    }
    u32 want = OSV_Char2Uint(argv[0]);
    if (want >= OSV_LOG_NUM) {
        return JVQV_ERR;
    }
    std::unique_ptr<OsvDbgOut> out(new (std::nothrow) OsvDbgOut());
    if (out == nullptr) {
        OSV_ERR_TRACE("malloc failed!");
        return JVQV_ERR;
    }
    out->client = client;
    out->channel = channel;
    if (OSV_GetInitFlag() == 0) {
        (void)OSV_DbgPrintHelp(out.get(), "g_ulOsvLogInitFlag err!\n");
        OSV_DbgFlush(out.get());
        return JVQV_ERR;
    }
    std::unique_ptr<OsvLogRecord[]> copy(new (std::nothrow) OsvLogRecord[OSV_LOG_NUM]);
    if (copy == nullptr) {
        OSV_ERR_TRACE("malloc failed!");
        return JVQV_ERR;
    }
    u32 total = 0;
    u32 got = OSV_CopyNewestLogs(want, copy.get(), &total);
    if (total == 0) {
        (void)OSV_DbgPrintHelp(out.get(), "Err: record is empty or logIndex is invalid!\n");
        OSV_DbgFlush(out.get());
        return JVQV_ERR;
    }
    (void)OSV_DbgPrintHelp(out.get(), "print log %d/%u.\n", static_cast<int>(want), total);
    for (u32 i = 0; i < got; i++) {
        const OsvLogRecord &r = copy[i];
        (void)OSV_DbgPrintHelp(out.get(), "[%04d]: %-64s[%4d-%02d-%02d %02d:%02d:%02d.%03d][%04d]%-32s\n",
                               static_cast<int>(i), r.text, r.year, r.month, r.day, r.hour, r.minute, r.second,
                               r.millisecond, static_cast<int>(r.line), r.function);
        if ((i + 1) % OSV_LOGPRINT_PAUSE_LINES == 0 && i + 1 < got) {
            OSV_DbgFlush(out.get());
            usleep(OSV_LOGPRINT_PAUSE_US);  // lets the shell channel drain
        }
    }
    OSV_DbgFlush(out.get());
    return JVQV_OK;
}

u32 OSV_SetTraceLevel(i32 argc, char **argv, u32 client, u32 channel)
{
    OsvDbgOut out = {};
    out.client = client;
    out.channel = channel;
    const TraceWord *found = nullptr;
    if (argc == 1 && argv != nullptr && argv[0] != nullptr) {
        for (const TraceWord &w : kTraceWords) {
            if (strcasecmp(argv[0], w.word) == 0) {
                found = &w;
                break;
            }
        }
    }
    if (found == nullptr) {
        (void)OSV_DbgPrintHelp(&out, "%s", kTraceHelp);
        OSV_DbgFlush(&out);
        JVQV_LOG(JVQV_LOG_ERROR, "Command executed failed: osv trace");
        return JVQV_ERR;
    }
    g_osvTraceLevel.store(found->level);
    (void)OSV_DbgPrintHelp(&out, "%s", found->reply);
    u32 ret = VlinkDebugSetTraceLevel(static_cast<u8>(found->level));
    (void)OSV_DbgPrintHelp(&out, ret == 0 ? "vlink set trace[%d] ok\n" : "vlink set trace[%d] fail\n",
                           static_cast<int>(found->level));
    OSV_DbgFlush(&out);
    JVQV_LOG(JVQV_LOG_INFO, "Command executed successfully: osv trace %s", found->word);
    return JVQV_OK;
}

u32 OSV_GetTraceLevel(void)
{
    return g_osvTraceLevel.load();
}

void OSV_RegDebugFun(void)
{
    typedef u32 (*Handler)(i32, char **, u32, u32);
    struct Module {
        char name[16];
        char description[32];
    };
    struct Command {
        const char *name;
        const char *description;
        const char *help;
        Handler handler;
    };
    static const Module kModule = {"osv", "osv debug"};
    static const Command kCommands[] = {
        {"logprint", "logprint", kLogprintHelp, OSV_DbgLinkLogPrint},
        {"dump", "dump", g_osvDumpHelp, OSV_DbgDump},
        {"show", "show state ", kShowCmdHelp, OSV_DbgShow},
        {"trace", "osv trace", "example:\n         osv trace <level> : [error|warning|info|detail|all|off]\n",
         OSV_SetTraceLevel},
    };
    (void)NuviVideoLogSshRegisterCmd(kCommands, &kModule, sizeof(kCommands) / sizeof(kCommands[0]), 1);
}

}  // extern "C"
