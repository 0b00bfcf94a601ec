/*
 * Service boot: brings up the timer engines, the program's message system
 * ("sysctrl") and the controller task, checks and parses the boot file, and
 * starts the listed services in file order. The controller task's handler
 * runs on its own loop thread; the boot thread waits on the state condition
 * for the created notice of the service it just started.
 */
#define _GNU_SOURCE
#include "os_sysctrl_boot.h"

#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "os_dlibrary.h"
#include "os_file.h"
#include "os_lock.h"
#include "os_log.h"
#include "os_mem.h"
#include "os_thread.h"
#include "os_timer.h"
#include "os_tombstone.h"
#include "os_verify_signature.h"
#include "pqx_container.h"
#include "secbnd.h"

#include "sysctrl_internal.h"

/* Boots the process in a fixed order: find the boot file, start timers and messaging, verify and
   parse the file into a list of rows, then start one service thread per row and wait for its
   notice before the next. Two sides meet at g_statMutex and g_statCond: the controller's handler
   and the service threads change the state there, while the boot thread and stop callers wait for
   it. Parsing ends before the first service starts, so a bad line starts nothing. Rows must stay
   in the boot list, because run records and service threads keep pointers to them. */
#define FIELD_SEPARATORS " \t\r\n"
#define CTRL_TASK_DEPTH 256u
#define CTRL_MAIN_TASK_NAME "OsMsgMain"
/* Both wait loops test their condition again after each slice of 5 ms, so a signal that wakes
   another waiter on the shared condition costs only a short delay. */
#define STAT_POLL_US 5000u                 /* one wait on the state condition */
#define BOOT_FILE_SIZE_MAX (1u << 20)      /* far above any list of services */
#define TMR_PERIOD_US 10000u               /* 10 ms tick of the timer manager */

static int g_booted;
static char g_bootFilePath[OS_SYSCTRL_PATH_MAX];     /* canonical path of the boot file */
static char g_bootFileFullPath[OS_SYSCTRL_PATH_MAX]; /* the path the boot file was read from */

/* Controller state, guarded by g_statMutex. */
static OsMutex g_statMutex = OS_MUTEX_INITIALIZER;
/* Has no static initializer because it needs the monotonic clock attribute. SysctrlInit must set
   it up before the controller's loop or a service thread can signal it. */
static pthread_cond_t g_statCond;
/* 0 while idle, WAITING from just before a service starts, CREATED once its notice came. After a
   time-out it stays WAITING, and the cleared g_awaitedName is what keeps a late notice from
   matching. */
static u32 g_sysctrlStat;
static char g_awaitedName[OS_SYSCTRL_NAME_LEN]; /* the service whose notice ends the wait */

static PQX_List g_bootList;
/* Guards against a second PQX_ListInit, which would drop rows already in the list. */
static int g_bootListReady;

/* A service the boot started: its row and whether its task main still runs. */
typedef struct ServiceRun {
    /* Borrowed from the boot list, which must keep the row as long as this record is reachable. */
    const OsTaskInfo *entry;
    /* 1 from before the thread is created until the task main has returned or the creation has
       failed. */
    int running;             /* guarded by g_statMutex */
    struct ServiceRun *next; /* guarded by g_statMutex */
} ServiceRun;
static ServiceRun *g_runs; /* guarded by g_statMutex; records live to the end of the process */

static void *CtrlMainRoutine(void *arg);
static const OsTaskInfo g_ctrlMainTask = { CTRL_MAIN_TASK_NAME, 0, 0, 0, 0, NULL, CtrlMainRoutine };

/* ---- small helpers ---- */

u64 OSGetTimestampMs(void)
{
    struct timespec now;
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) {
        return 0;
    }
    /* Widened before the multiplication, so the seconds cannot overflow a narrower type. 12 s and
       345678901 ns give 12000 + 345 = 12345. */
    return (u64)now.tv_sec * 1000u + (u64)now.tv_nsec / 1000000u;
}

/* Copies a 16-byte name field of a block into a terminated text. */
static void CopyName(char *out, const char *field)
{
    /* The field may fill all its bytes without a terminator, so the length is bounded by strnlen
       to one less than the buffer and strncpy_s adds the terminator. */
    if (strncpy_s(out, OS_SYSCTRL_NAME_LEN, field, strnlen(field, OS_SYSCTRL_NAME_LEN - 1)) != EOK) {
        out[0] = '\0';
    }
}

static void *DupEntry(void *src)
{
    /* The list needs its own copy of a row because ParseLine builds the row on its stack. */
    void *copy = OsMemMalloc(sizeof(OsTaskInfo));
    if (copy != NULL && memcpy_s(copy, sizeof(OsTaskInfo), src, sizeof(OsTaskInfo)) != EOK) {
        (void)OsMemFree(copy);
        copy = NULL;
    }
    return copy;
}

static void FreeEntry(void *entry) { (void)OsMemFree(entry); }

static u32 BootListInit(void)
{
    /* Reached from both SysctrlInit and SysctrlParseFile, so a parse works without the init step
       and the second call keeps the list as it is. */
    if (!g_bootListReady) {
        const PQX_DupFreeOps ops = { DupEntry, FreeEntry };
        if (PQX_ListInit(&g_bootList, &ops) != 0) {
            return OS_SYSCTRL_ERR_NOMEM;
        }
        g_bootListReady = 1;
    }
    return OS_SYSCTRL_OK;
}

/* Folder of this library, from the loader's record of it. */
static u32 OwnLibraryDir(char *out, size_t size)
{
    Dl_info info;
    /* The address of a static object of this library leads dladdr to the file it was loaded from,
       wherever the library is installed. */
    if (dladdr((const void *)g_bootFileFullPath, &info) == 0 || info.dli_fname == NULL) {
        return OS_SYSCTRL_ERR_PARAM;
    }
    /* Resolves links and relative parts, so the folder does not depend on the working directory.
       The buffer comes from realpath and is released with free, not OsMemFree. */
    char *canonical = realpath(info.dli_fname, NULL);
    if (canonical == NULL) {
        return OS_SYSCTRL_ERR_PARAM;
    }
    u32 ret = OS_SYSCTRL_ERR_PARAM;
    char *slash = strrchr(canonical, '/');
    if (slash != NULL && canonical[0] == '/') {
        *slash = '\0';
        /* Cutting at the last slash turns "/a/b/x.so" into "/a/b". For "/x.so" the cut leaves an
           empty text, which stands for the root folder "/". */
        ret = strcpy_s(out, size, canonical[0] != '\0' ? canonical : "/") == EOK ? OS_SYSCTRL_OK : OS_SYSCTRL_ERR_PARAM;
    }
    free(canonical);
    return ret;
}

/* ---- the controller task ---- */

static void TimerTrace(const char *text) { (void)OsLogPrintf(OS_LOG_LEVEL_ERROR, OS_SYSCTRL_LOG_TAG, "[OS_TIMER]%s", text); }

static u32 CtrlTaskHandler(TagMsgBlock *block) { return SysctrlMsgHandle(block); }

static void *CtrlMsgRoutine(void *arg)
{
    (void)arg;
    /* Nobody joins this thread, so it detaches itself to have its resources released when it ends. */
    int rc = OsPthreadDetach(OsPthreadSelf());
    if (rc != 0) {
        SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "detach main msg routine thread fail ret = 0x%x", (u32)rc);
        return NULL;
    }
    u32 ret = OsMsgTaskRoutineByName(OS_SYSCTRL_NAME);
    if (ret != 0) {
        SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "OsMsgTaskRoutineByName fail ret = 0x%x", ret);
    }
    return NULL;
}

/* Entry of the built-in task: the controller's loop thread, then the message main. */
static void *CtrlMainRoutine(void *arg)
{
    (void)arg;
    pthread_t thread;
    /* The "sysctrl" task's loop needs a thread of its own because this one goes on into OsMsgMain.
       If the thread cannot be created, the message system is taken down again, as no one would
       handle the notices. */
    int rc = OsPthreadCreate(&thread, NULL, CtrlMsgRoutine, NULL);
    if (rc != 0) {
        SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "Create main msg routine thread fail ret = 0x%x", (u32)rc);
        (void)OsMsgUninit();
        return NULL;
    }
    u32 ret = OsMsgMain();
    if (ret != 0) {
        SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "OsMsgMain fail ret = 0x%x", ret);
        (void)OsMsgUninit();
    }
    return NULL;
}

u32 SysctrlMsgHandle(const TagMsgBlock *block)
{
    /* A notice must carry a payload to pass here. Other message ids with a payload are accepted
       and ignored with status 0. */
    if (block == NULL || block->data == NULL || block->dataLen == 0) {
        SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "null param!");
        return OS_SYSCTRL_ERR_PARAM;
    }
    if (block->msgId == OS_SYSCTRL_MSG_CREATED) {
        return SysctrlProcCreateNotify(block);
    }
    return OS_SYSCTRL_OK;
}

u32 SysctrlProcCreateNotify(const TagMsgBlock *block)
{
    if (block == NULL) {
        SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "null param!");
        return OS_SYSCTRL_ERR_PARAM;
    }
    /* Local terminated copies, because the names are compared with strcmp and logged with %s
       below. */
    char sendProc[OS_SYSCTRL_NAME_LEN];
    char sendTask[OS_SYSCTRL_NAME_LEN];
    CopyName(sendProc, block->sendProcName);
    CopyName(sendTask, block->sendTaskName);
    (void)OsMutexLock(&g_statMutex);
    if (block->data != NULL && block->dataLen >= sizeof(OsSysctrlMsg) &&
        ((const OsSysctrlMsg *)block->data)->param == 0) {
        /* Up, but without its work: the boot goes on with the next service. */
        SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "service %s reported a failed start", sendProc);
    }
    /* All three conditions must hold under the lock. The empty-name test keeps a block without a
       sender name from matching the cleared g_awaitedName, and the name comparison keeps another
       service's notice from ending this wait. */
    if (g_sysctrlStat == OS_SYSCTRL_STAT_WAITING && g_awaitedName[0] != '\0' && strcmp(sendProc, g_awaitedName) == 0) {
        g_sysctrlStat = OS_SYSCTRL_STAT_CREATED;
        SYSCTRL_LOG(OS_LOG_LEVEL_DEBUG, "SysctrlProcCreateNotify g_sysctrlStat:%u, sendProc:%s, sendTask:%s",
                    g_sysctrlStat, sendProc, sendTask);
        (void)OsPthreadCondSignal(&g_statCond);
    } else {
        SYSCTRL_LOG(OS_LOG_LEVEL_WARNING, "SysctrlProcCreateNotify ignored, sendProc:%s, awaited:%s", sendProc,
                    g_awaitedName);
    }
    (void)OsMutexUnLock(&g_statMutex);
    return OS_SYSCTRL_OK;
}

u32 SysctrlInit(void)
{
    /* Registered before the timer manager starts, so that trace text from its start-up can reach
       the log too. */
    OsTimerRegDebugTrace(TimerTrace);
    i32 rc = OsTmrManagerInit(0, TMR_PERIOD_US, 0);
    if (rc != 0) {
        SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "timer init fail ret = 0x%x", (u32)rc);
        return OS_SYSCTRL_ERR_TIMER;
    }

    /* The condition and the list come before the message system, because the controller's handler
       signals the condition as soon as a notice arrives. */
    pthread_condattr_t condAttr;
    if (OsPthreadCondInitAttr(&condAttr) != 0) {
        return OS_SYSCTRL_ERR_CTRL_TASK;
    }
    (void)OsPthreadCondAttrSetClockMonotic(&condAttr);
    int crc = OsPthreadCondInit(&g_statCond, &condAttr);
    (void)OsPthreadCondAttrDestroy(&condAttr);
    if (crc != 0 || BootListInit() != OS_SYSCTRL_OK) {
        return OS_SYSCTRL_ERR_CTRL_TASK;
    }

    /* The order matters from here on: the message system exists first, then the task "sysctrl" is
       registered in it, and only then does the created thread run the loop that looks this task up
       by name. */
    u32 ret = OsMsgInit(OS_SYSCTRL_NAME);
    if (ret != 0) {
        SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "msg init fail ret = 0x%x", ret);
        return OS_SYSCTRL_ERR_CTRL_TASK;
    }
    ret = OsMsgRegTask(OS_SYSCTRL_NAME, CTRL_TASK_DEPTH, CtrlTaskHandler);
    if (ret != 0) {
        SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "OsMsgRegTask fail ret = 0x%x", ret);
        (void)OsMsgUninit();
        return OS_SYSCTRL_ERR_CTRL_TASK;
    }
    /* Runs CtrlMainRoutine on its own thread, so the boot thread stays free to parse the file and
       wait for notices. */
    ret = OsCreateTask(&g_ctrlMainTask, 1);
    if (ret != 0) {
        SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "OsCreateTask ret = 0x%x", ret);
        return OS_SYSCTRL_ERR_CTRL_TASK;
    }
    int trc = OsStartTimerTask(NULL, NULL);
    if (trc != 0) {
        SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "OsStartTimerTask ret = 0x%x", (u32)trc);
        return OS_SYSCTRL_ERR_TIMER;
    }
    return OS_SYSCTRL_OK;
}

/* ---- the boot file ---- */

OsTaskEntry SysctrlGetTaskMain(const char *bootFilePath, const char *library, const char *symbol)
{
    (void)bootFilePath;
    if (library == NULL || symbol == NULL || library[0] == '\0' || symbol[0] == '\0') {
        SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "null param!");
        return NULL;
    }
    /* Service libraries load from the install's library folder only. */
    if (strchr(library, '/') != NULL) {
        SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "invalid libName:%s, a base name is expected.", library);
        return NULL;
    }
    /* Holds 255 characters and the terminator. With ".so" added, a base name of 252 characters
       still fits and one of 253 is refused. */
    char libName[OS_SYSCTRL_LIB_NAME_MAX + 1];
    if (sprintf_s(libName, sizeof(libName), "%s%s", library, ".so") < 0) {
        SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "snprintf_s failed, taskName:%s.", library);
        return NULL;
    }
    SYSCTRL_LOG(OS_LOG_LEVEL_DEBUG, "libName: %s", libName);
    char dir[PATH_MAX];
    char fullName[PATH_MAX];
    if (OwnLibraryDir(dir, sizeof(dir)) != OS_SYSCTRL_OK ||
        sprintf_s(fullName, sizeof(fullName), "%s/%s", dir, libName) < 0) {
        SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "library folder not found, libName:%s.", libName);
        return NULL;
    }
    /* A table with one required symbol lets a single call open the library and resolve the task
       main into address. */
    const OsDLibraryEntry taskMain = {symbol, 1};
    const OsDLibraryTable table = {&taskMain, 1, NULL, NULL};
    void *address = NULL;
    i32 missing = OS_DLIBRARY_NONE_MISSING;
    void *handle = OsDLibraryOpenTable(fullName, &table, &address, &missing);
    /* An index in missing tells that the library opened but lacks the symbol. A null handle with
       missing untouched means the library itself could not be opened, and then the loader's error
       text is logged. */
    if (handle == NULL && missing != OS_DLIBRARY_NONE_MISSING) {
        SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "OsDLibrarySym failed, taskMainFunc:%s.", symbol);
        return NULL;
    }
    if (handle == NULL) {
        const char *error = OsDLibraryError();
        SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "OsDLibraryOpen failed, libFullName:%s, error:%s.", fullName,
                    error != NULL ? error : "");
        return NULL;
    }
    /* The bytes are copied because ISO C defines no conversion from an object pointer to a
       function pointer. The library handle is not closed, since the service thread will run code
       from that library. */
    OsTaskEntry entry = NULL;
    (void)memcpy_s(&entry, sizeof(entry), &address, sizeof(address));
    return entry;
}

/* Decimal integer filling the whole field. */
static int ParseDecimal(const char *text, long *out)
{
    char *end = NULL;
    /* strtol reports overflow only through errno and does not reset it on success, so an old value
       would look like a failure. */
    errno = 0;
    long value = strtol(text, &end, 10);
    /* Refuses overflow, a text without digits and trailing characters: "1x" stops at "x", so end
       does not point at the terminator. */
    if (errno != 0 || end == text || *end != '\0') {
        return 0;
    }
    *out = value;
    return 1;
}

/* One line that is not blank: name, library, task main, type, priority. */
static u32 ParseLine(char *line)
{
    char *context = NULL;
    /* Splits the line in place, so name, library and symbol point into the file's buffer and are
       valid only during the parse. The length test leaves room for the terminator in entry.name. */
    const char *name = strtok_s(line, FIELD_SEPARATORS, &context);
    if (name == NULL || strlen(name) >= OS_SYSCTRL_NAME_LEN) {
        SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "taskName err");
        return OS_SYSCTRL_ERR_BOOT_READ;
    }
    SYSCTRL_LOG(OS_LOG_LEVEL_DEBUG, "service: %s", name);
    OsTaskInfo entry;
    (void)memset_s(&entry, sizeof(entry), 0, sizeof(entry));
    if (memcpy_s(entry.name, sizeof(entry.name), name, strlen(name) + 1) != EOK) {
        SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "memcpy_s failed, taskName:%s.", name);
        return OS_SYSCTRL_ERR_BOOT_READ;
    }

    const char *library = strtok_s(NULL, FIELD_SEPARATORS, &context);
    const char *symbol = strtok_s(NULL, FIELD_SEPARATORS, &context);
    if (library == NULL || symbol == NULL) {
        SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "libName or taskMainFunc missing, taskName:%s.", name);
        return OS_SYSCTRL_ERR_BOOT_READ;
    }
    SYSCTRL_LOG(OS_LOG_LEVEL_DEBUG, "taskMainFunc: %s", symbol);
    /* The library is loaded while the line is still being checked. A bad type or priority found
       afterwards ends the parse but leaves the library loaded. */
    entry.entry = SysctrlGetTaskMain(g_bootFileFullPath, library, symbol);
    if (entry.entry == NULL) {
        SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "SysctrlGetTaskMain failed, taskMainFunc:%s.", symbol);
        return OS_SYSCTRL_ERR_BOOT_READ;
    }

    /* Must be read after library and symbol, because strtok_s hands out the fields strictly in
       line order. */
    const char *typeText = strtok_s(NULL, FIELD_SEPARATORS, &context);
    long type = 0;
    if (typeText == NULL || !ParseDecimal(typeText, &type) || type < OS_SYSCTRL_TYPE_MIN || type > OS_SYSCTRL_TYPE_MAX) {
        SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "type err, taskName:%s.", name);
        return OS_SYSCTRL_ERR_BOOT_READ;
    }
    SYSCTRL_LOG(OS_LOG_LEVEL_DEBUG, "type: %d", (int)type);

    const char *priText = strtok_s(NULL, FIELD_SEPARATORS, &context);
    if (priText == NULL) {
        SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "pri err, taskName:%s.", name);
        return OS_SYSCTRL_ERR_BOOT_READ;
    }
    SYSCTRL_LOG(OS_LOG_LEVEL_DEBUG, "pri: %d", (int)strtol(priText, NULL, 10));

    /* Reached only when the checks above passed. Fields after the priority are never read, so
       extra ones do no harm. */
    if (PQX_ListPushBack(&g_bootList, &entry) != 0) {
        SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "add boot entry failed, taskName:%s.", name);
        return OS_SYSCTRL_ERR_BOOT_READ;
    }
    return OS_SYSCTRL_OK;
}

/* Every line in order; the first bad line ends the parse. */
static u32 SysctrlParseFile(char *content)
{
    if (BootListInit() != OS_SYSCTRL_OK) {
        return OS_SYSCTRL_ERR_NOMEM;
    }
    /* Kept apart from the context in ParseLine: both splits are in progress at once, and sharing
       one would lose the position in the file. */
    char *context = NULL;
    for (char *line = strtok_s(content, "\n", &context); line != NULL; line = strtok_s(NULL, "\n", &context)) {
        /* Measured before ParseLine cuts the line. The newline is already gone, but a carriage
           return still counts, so 510 characters pass and 511 do not. */
        size_t length = strlen(line);
        if (length > OS_SYSCTRL_LINE_MAX) {
            SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "bootfile line too long, len:%zu", length);
            return OS_SYSCTRL_ERR_BOOT_READ;
        }
        /* strtok_s skips empty lines by itself. This skips lines made of separators alone, such as
           the "\r" left by a blank line that ends in "\r\n". */
        if (strspn(line, FIELD_SEPARATORS) == length) {
            continue;
        }
        u32 ret = ParseLine(line);
        if (ret != OS_SYSCTRL_OK) {
            return ret;
        }
    }
    return OS_SYSCTRL_OK;
}

u32 SysctrParseBootFile(const char *path)
{
    if (path == NULL) {
        return OS_SYSCTRL_ERR_PARAM;
    }
    FILE *file = OsFopen(path, "r");
    if (file == NULL) {
        SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "open bootfile failed.");
        return OS_SYSCTRL_ERR_BOOT_OPEN;
    }
    /* Stays -1 when the seek to the end fails, so that case takes the same exit as a failed tell
       or an oversized file. */
    long size = -1;
    if (OsFseek(file, 0, SEEK_END) == 0) {
        size = OsFtell(file);
    }
    if (size < 0 || size > (long)BOOT_FILE_SIZE_MAX || OsFseek(file, 0, SEEK_SET) != 0) {
        (void)OsFclose(file);
        SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "bootfile size invalid: %ld", size);
        return OS_SYSCTRL_ERR_BOOT_READ;
    }
    /* One byte more than the file for the terminator that the text functions need. The size limit
       above keeps the addition and the cast to u32 from overflowing. */
    char *content = (char *)OsMemMallocSetNull((u32)size + 1);
    if (content == NULL) {
        (void)OsFclose(file);
        SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "OsMemMallocSetNull failed!");
        return OS_SYSCTRL_ERR_NOMEM;
    }
    /* Reads the file as one item of size bytes, so a short read yields 0 items rather than a
       partial count. An empty file yields 0 as well and is refused here. */
    size_t items = OsFread(content, (u32)size, 1, file);
    if (items != 1) {
        (void)OsFclose(file);
        (void)OsMemFree(content);
        SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "OsFread bootfile failed! byteRead is %u", (u32)items);
        return OS_SYSCTRL_ERR_BOOT_READ;
    }
    content[size] = '\0';
    (void)OsFclose(file);

    /* Checks the very buffer that is parsed below, before a line of it is read or a library
       loaded, so a change to the file on disk after the read has no effect. The verifier's own
       code goes back to the caller unchanged. */
    u32 ret = OsVerifySignature(path, (u32)strlen(path) + 1, content, (u32)size);
    if (ret != 0) {
        (void)OsMemFree(content);
        SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "OsVerifySignature failed. ret = 0x%x", ret);
        return ret;
    }
    if (memcpy_s(g_bootFileFullPath, sizeof(g_bootFileFullPath), path, strlen(path) + 1) != EOK) {
        (void)OsMemFree(content);
        SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "g_bootFileFullPath memcpy_s failed");
        return OS_SYSCTRL_ERR_BOOT_READ;
    }
    /* Rows point to nothing in content, since the name is copied into the row and the entry is a
       code address, so the buffer can be freed right after the parse. */
    ret = SysctrlParseFile(content);
    (void)OsMemFree(content);
    if (ret != OS_SYSCTRL_OK) {
        SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "SysctrlParseFile failed");
        return OS_SYSCTRL_ERR_BOOT_READ;
    }
    return OS_SYSCTRL_OK;
}

/* ---- starting the services ---- */


/* A service's thread: its task main with its row, then the note that it returned. */
static void *ServiceMain(void *arg)
{
    ServiceRun *run = (ServiceRun *)arg;
    /* The row is also the argument of the task main, which is how a service learns the name it was
       started under. The call lasts as long as the service does. */
    void *result = run->entry->entry((void *)run->entry);
    SYSCTRL_LOG(OS_LOG_LEVEL_INFO, "service %s ended", run->entry->name);
    (void)OsMutexLock(&g_statMutex);
    /* Cleared only after the task main has returned, so a stop that sees 0 knows the service's own
       clean-up is done. The broadcast reaches every waiter, because the boot thread and stop
       callers share the condition. */
    run->running = 0;
    (void)OsPthreadCondBroadcast(&g_statCond);
    (void)OsMutexUnLock(&g_statMutex);
    return result;
}

static u32 StartService(const OsTaskInfo *entry)
{
    /* Not freed on any path: OsSysctrlStopService goes on using a record after it has let go of
       the mutex. */
    ServiceRun *run = (ServiceRun *)OsMemMallocSetNull(sizeof(ServiceRun));
    if (run == NULL) {
        SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "no memory to start %s", entry->name);
        return OS_SYSCTRL_ERR_NOMEM;
    }
    run->entry = entry;
    run->running = 1;
    (void)OsMutexLock(&g_statMutex);
    /* Linked before the thread exists, so a stop can find the service from its first moment. The
       newest record comes first, and a search therefore meets the latest start of a name before
       older ones. */
    run->next = g_runs;
    g_runs = run;
    (void)OsMutexUnLock(&g_statMutex);
    u32 ret = SysctrlStartThreadAs(entry, ServiceMain, run);
    if (ret != OS_SYSCTRL_OK) {
        (void)OsMutexLock(&g_statMutex);
        run->running = 0; /* never started: the record stays listed as ended */
        (void)OsMutexUnLock(&g_statMutex);
    }
    return ret;
}

static void SetAwaited(u32 stat, const char *name)
{
    (void)OsMutexLock(&g_statMutex);
    g_sysctrlStat = stat;
    /* A null name clears the awaited service, and so does one that does not fit. No notice matches
       after that. */
    if (name == NULL || strcpy_s(g_awaitedName, sizeof(g_awaitedName), name) != EOK) {
        g_awaitedName[0] = '\0';
    }
    (void)OsMutexUnLock(&g_statMutex);
}

/* Waits up to about 5 s for the awaited service's notice; the state after the wait. */
static u32 SysctrlWaitStatChanged(void)
{
    (void)OsMutexLock(&g_statMutex);
    /* The monotonic clock: a wall-clock step during start-up must not cut or stretch the wait. */
    u64 start = OSGetTimestampMs();
    SYSCTRL_LOG(OS_LOG_LEVEL_DEBUG, "SysctrlWaitStatChanged in, stat:%u, waitStat:%u", g_sysctrlStat,
                OS_SYSCTRL_STAT_WAITING);
    /* A notice may arrive before this function is entered. The state is then already CREATED, the
       loop is skipped and nothing is lost. */
    while (g_sysctrlStat == OS_SYSCTRL_STAT_WAITING) {
        (void)OsPthreadCondTimedWaitClock(&g_statCond, &g_statMutex.mutex, STAT_POLL_US);
        unsigned long long cost = (unsigned long long)(OSGetTimestampMs() - start);
        /* Tested before the time limit, so a notice that comes in during the last slice still
           counts as a start. */
        if (g_sysctrlStat != OS_SYSCTRL_STAT_WAITING) {
            SYSCTRL_LOG(OS_LOG_LEVEL_INFO, "wait stat ok, [%d]->[%d], cost[%llu]ms.", (int)OS_SYSCTRL_STAT_WAITING,
                        (int)g_sysctrlStat, cost);
            break;
        }
        /* Ends the wait once 5000 ms have passed. The last slice may run a few milliseconds beyond
           that. */
        if (cost > OS_SYSCTRL_NOTIFY_WAIT_MS - 1) {
            SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "wait stat[%d] timeout! *stat[%d], cost[%llu]ms.", (int)g_sysctrlStat,
                        (int)g_sysctrlStat, cost);
            break;
        }
    }
    u32 stat = g_sysctrlStat;
    /* Cleared under the same lock that read the state, so a notice arriving from now on is logged
       as ignored and cannot be taken for the next service's. */
    g_awaitedName[0] = '\0';
    (void)OsMutexUnLock(&g_statMutex);
    return stat;
}


u32 SysctrStartStaticService(void)
{
    if (!g_bootListReady) {
        return OS_SYSCTRL_OK;
    }
    for (PQX_ListNode *node = PQX_ListIterBegin(&g_bootList); node != PQX_ListIterEnd(&g_bootList);
         node = PQX_ListIterNext(&g_bootList, node)) {
        OsTaskInfo *entry = (OsTaskInfo *)node->data;
        if (entry == NULL) {
            SYSCTRL_LOG(OS_LOG_LEVEL_FATAL, "taskInfo NULL");
            continue;
        }
        SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "sysctrl create task: %s", entry->name);
        /* Must come before StartService: a fast service can notify before its start call returns,
           and the handler would ignore a notice nobody awaits. */
        SetAwaited(OS_SYSCTRL_STAT_WAITING, entry->name);
        u32 ret = StartService(entry);
        /* A thread that cannot be created ends the boot, unlike a silent service below. Services
           started earlier keep running. */
        if (ret != OS_SYSCTRL_OK) {
            SetAwaited(0, NULL);
            return ret;
        }
        if (SysctrlWaitStatChanged() != OS_SYSCTRL_STAT_CREATED) {
            /* A silent service costs its wait; the services after it still start. */
            SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "starting %s overtime!", entry->name);
            continue;
        }
        SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "sysctrl create task: %s done", entry->name);
    }
    return OS_SYSCTRL_OK;
}

/* ---- the boot ---- */

/* Canonical path of "<root>/os/bootfile" into g_bootFilePath. */
static u32 GetBootFile(const char *cfgRoot, u32 cfgRootLen)
{
    if (cfgRoot == NULL) {
        SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "cfgPath is null");
        return OS_SYSCTRL_ERR_PARAM;
    }
    /* Checks only the stated length. The text itself is read up to its terminator, so cfgRoot must
       be a terminated string. */
    if (cfgRootLen > OS_SYSCTRL_PATH_MAX) {
        SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "Invalid pathLen");
        return OS_SYSCTRL_ERR_PARAM;
    }
    /* The suffix takes 12 characters, so a root of up to 243 fits in the 256 bytes. A root of 251
       passes the length test above and fails in sprintf_s. */
    char joined[OS_SYSCTRL_PATH_MAX];
    int n = sprintf_s(joined, sizeof(joined), "%s%s", cfgRoot, OS_SYSCTRL_BOOT_FILE);
    if (n < 0) {
        SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "sprintf_s fail, ret:%d, pathLen:%d", n, (int)cfgRootLen);
        return OS_SYSCTRL_ERR_PARAM;
    }
    /* Only an existing file has a canonical path: a missing one is reported as such. */
    if (OsRelPath(joined, g_bootFilePath, (int)sizeof(g_bootFilePath)) != 0) {
        if (OsAccess(joined, F_OK) != 0) {
            SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "file not exist");
        } else {
            SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "Invalid path");
        }
        return OS_SYSCTRL_ERR_PARAM;
    }
    if (OsAccess(g_bootFilePath, F_OK) != 0) {
        SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "file not exist");
        return OS_SYSCTRL_ERR_PARAM;
    }
    return OS_SYSCTRL_OK;
}

u32 OsSysctrlSystemBoot(const char *cfgRoot, u32 cfgRootLen)
{
    /* The atomic exchange lets exactly one caller run the boot even when several arrive together.
       The others do not wait for it to finish. */
    if (__atomic_exchange_n(&g_booted, 1, __ATOMIC_SEQ_CST) != 0) {
        OsLogRecordSwitch(1);
        return OS_SYSCTRL_OK;
    }
    SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "os_sysctrl main in.");
    /* Done first because it starts nothing: with an unusable root, no thread, timer or signal
       handler has been set up yet. */
    u32 ret = GetBootFile(cfgRoot, cfgRootLen);
    if (ret != OS_SYSCTRL_OK) {
        SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "GetBootFile failed! ret = 0x%x.", ret);
        return OS_SYSCTRL_BOOT_FAILED;
    }
    OsRegisterSignalHandle();
    /* The controller must be up before any service starts, as the services' notices are delivered
       to its task. */
    ret = SysctrlInit();
    if (ret != OS_SYSCTRL_OK) {
        SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "SysctrlInit failed! ret = 0x%x.", ret);
        return ret;
    }
    /* Has to precede the parse, which calls OsVerifySignature on the file's content. */
    ret = OsVerifySignatureInit(cfgRoot, cfgRootLen);
    if (ret != 0) {
        SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "OsVerifySignatureInit failed. ret = 0x%x.", ret);
        return OS_SYSCTRL_BOOT_FAILED;
    }
    ret = SysctrParseBootFile(g_bootFilePath);
    if (ret != OS_SYSCTRL_OK) {
        SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "ParseBootFile failed.");
        return ret;
    }
    ret = SysctrStartStaticService();
    if (ret != OS_SYSCTRL_OK) {
        SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "SysctrStartStaticService failed.");
        return ret;
    }
    return OS_SYSCTRL_OK;
}

u32 OsSysctrlStopService(const char *name, u32 timeoutMs)
{
    if (name == NULL || name[0] == '\0') {
        return OS_SYSCTRL_ERR_PARAM;
    }
    ServiceRun *run = NULL;
    (void)OsMutexLock(&g_statMutex);
    for (ServiceRun *r = g_runs; r != NULL; r = r->next) {
        /* Ended records stay in the list, so the running flag is part of the match. A second stop
           of the same service finds nothing and returns 0 at once. */
        if (r->running && strcmp(r->entry->name, name) == 0) {
            run = r;
            break;
        }
    }
    (void)OsMutexUnLock(&g_statMutex);
    if (run == NULL) {
        return OS_SYSCTRL_OK;
    }
    /* Removing the process's main task ends its runner; the task main then undoes its start. */
    u32 ret = OsMsgUnregTask(NULL, 0, name);
    /* A failed removal is only logged. The service may be ending by itself, so the wait below
       still decides the result. */
    if (ret != 0) {
        SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "stop %s: its main task cannot be removed, ret = 0x%x", name, ret);
    }
    u64 start = OSGetTimestampMs();
    (void)OsMutexLock(&g_statMutex);
    /* The unsigned difference is compared with the bound, so a timeoutMs of 0 skips the wait and
       just reports whether the service still runs. */
    while (run->running && OSGetTimestampMs() - start < timeoutMs) {
        (void)OsPthreadCondTimedWaitClock(&g_statCond, &g_statMutex.mutex, STAT_POLL_US);
    }
    /* Read under the lock and kept, so the result and its log line agree even if the service ends
       right after the unlock. */
    int running = run->running;
    (void)OsMutexUnLock(&g_statMutex);
    unsigned long long cost = (unsigned long long)(OSGetTimestampMs() - start);
    if (running) {
        SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "service %s did not end within %u ms", name, timeoutMs);
        return OS_SYSCTRL_STOP_TIMEOUT;
    }
    SYSCTRL_LOG(OS_LOG_LEVEL_INFO, "service %s stopped in %llu ms", name, cost);
    return OS_SYSCTRL_OK;
}

u32 OsSysctrlSystemUninit(void)
{
    OsLogRecordSwitch(0);
    return OS_SYSCTRL_OK;
}

/* ---- controller operations without effect on this platform ---- */

u32 SysctrlGetPcbInfo(void) { return OS_SYSCTRL_OK; }
u32 SysctrlSignalChildHandle(void) { return OS_SYSCTRL_OK; }
u32 SysctrlServiceTimeout(void) { return OS_SYSCTRL_OK; }
u32 SysctrlStartService(void) { return OS_SYSCTRL_OK; }
u32 SysctrlStopService(void) { return OS_SYSCTRL_OK; }
u32 SysctrlGetProcStat(void) { return OS_SYSCTRL_OK; }
u32 SysctrlReboot(void) { return OS_SYSCTRL_OK; }
