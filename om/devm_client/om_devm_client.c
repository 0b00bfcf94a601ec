/*
 * Device-management client: machine queries (chassis, CPU, adapter), the
 * IPv4 listener thread, the callback table and the optional "devm_client"
 * message task. The queries keep no state. Lock order: none of the three
 * locks is taken while another is held, and none is held while a callback
 * runs or a record is logged.
 */
#define _GNU_SOURCE
#include "om_devm_client.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "om_devm_internal.h"
#include "om_log_client.h"
#include "os_lock.h"
#include "os_msg.h"
#include "os_thread.h"
#include "secbnd.h"

/* Stays a macro because __FILE__ and __LINE__ must expand at the call, so that each record carries
   the line that logged it. */
#define DEVM_LOG(level, ...) \
    NuviOmLogStormLogRecord((level), NUVI_OM_LOG_TYPE_DEBUG, __FILE__, (u8)sizeof(__FILE__), __LINE__, __VA_ARGS__)
#define LOG_ERR NUVI_OM_LOG_LEVEL_ERROR
#define LOG_INFO NUVI_OM_LOG_LEVEL_INFO

#define CHASSIS_TYPE_FILE "/sys/class/dmi/id/chassis_type"
#define CPU_INFO_FILE "/proc/cpuinfo"
#define CPU_FREQ_FILE "/sys/devices/system/cpu/cpu0/cpufreq/scaling_cur_freq"
#define CHASSIS_LINE_MAX 15
#define CPU_LINE_SIZE 1024
#define PATH_SIZE 4096
#define IP_TEXT_LAST_SIZE 16
#define NUMERIC_HOST_SIZE 1025
#define LISTENER_PERIOD_S 3u
#define LISTENER_IF_MAX 32

static OsMutex s_initMutex = OS_MUTEX_INITIALIZER;
/* Moves between 0 and 1 only: NuviOmDevmClientInit raises it from 0 alone, and
   NuviOmDevmClientUnInit lowers it only when it is not 0. */
static u32 s_initCount;                               /* guarded by s_initMutex */
static char g_devmClientProName[DEVM_PROC_NAME_SIZE]; /* guarded by s_initMutex */
static const char *DEVM_CLIENT_TASK_NAME = "devm_client";
/* Registration runs on the callers' threads, dispatch on the listener and
 * task threads: both go through s_callbackMutex. */
static OsMutex s_callbackMutex = OS_MUTEX_INITIALIZER;
static NuviDevmEventCallback s_callbacks[DEVM_CALLBACK_MAX]; /* guarded by s_callbackMutex */
static u32 s_callbackCount;                                  /* guarded by s_callbackMutex */

/* The counter accessors stay private: another client library has its own.
 * Both run with s_initMutex held. */
static int IsReadyInit(void)
{
    return s_initCount != 0;
}

static void UpdateInitFlag(i32 amount)
{
    s_initCount = (u32)((i32)s_initCount + amount);
}

/* Builds NUVI_SYS_ROOT + fixed path; 0 on success. */
static int SysPath(char *out, size_t outSize, const char *fixed)
{
    /* With NUVI_SYS_ROOT set to "/tmp/r" the chassis path becomes
       "/tmp/r/sys/class/dmi/id/chassis_type"; when it is unset the prefix is empty and the
       machine's own file is read. */
    const char *root = getenv("NUVI_SYS_ROOT");
    if (root == NULL) {
        root = "";
    }
    return snprintf_s(out, outSize, outSize - 1, "%s%s", root, fixed) < 0 ? -1 : 0;
}

/* Reads one line of a file into buf (newline dropped); -1 when unreadable. */
static int ReadFirstLine(FILE *fp, char *buf, size_t bufSize)
{
    if (fgets(buf, (int)bufSize, fp) == NULL) {
        buf[0] = '\0';
        return -1;
    }
    buf[strcspn(buf, "\r\n")] = '\0';
    return 0;
}

/* Exact numbers only, with no ranges: 14 is a desktop, 15 falls to the default and 35 is a docking
   type. The 0 that atoi gives for text without digits lands in the default too. */
static u32 ClassOfChassis(int type)
{
    switch (type) {
    case 8: case 9: case 10: case 13: case 30: case 31: case 32:
        return DEVM_CHASSIS_PORTABLE;
    case 3: case 4: case 5: case 6: case 7: case 14:
        return DEVM_CHASSIS_DESKTOP;
    case 12: case 35:
        return DEVM_CHASSIS_DOCKING;
    default:
        return DEVM_CHASSIS_OTHER;
    }
}

u32 GetChassisType(void)
{
    char path[PATH_SIZE];
    FILE *fp = NULL;
    /* The e in "re" sets close-on-exec, so a program started by this process does not inherit the
       descriptor. fopen runs only once the path is built, since || stops at a SysPath failure. */
    if (SysPath(path, sizeof(path), CHASSIS_TYPE_FILE) != 0 || (fp = fopen(path, "re")) == NULL) {
        DEVM_LOG(LOG_ERR, "file not exist");
        return DEVM_CHASSIS_OTHER;
    }
    char line[CHASSIS_LINE_MAX + 1];
    int got = ReadFirstLine(fp, line, sizeof(line));
    fclose(fp);
    if (got != 0 || line[0] == '\0') {
        return DEVM_CHASSIS_OTHER;
    }
    int type = atoi(line);
    DEVM_LOG(LOG_INFO, "type is %u", (u32)type);
    return ClassOfChassis(type);
}

u32 NuviDevmIsDesktopDevice(u32 *chassisClass)
{
    if (chassisClass == NULL) {
        return NUVI_DEVM_ERR;
    }
    *chassisClass = GetChassisType();
    return NUVI_DEVM_OK;
}

/* Reads a line of at most CPU_LINE_SIZE - 1 characters; the rest of a
 * longer line is skipped. false at the end of the file. */
static int ReadCpuLine(FILE *fp, char *line)
{
    if (fgets(line, CPU_LINE_SIZE, fp) == NULL) {
        return 0;
    }
    size_t n = strlen(line);
    /* A full buffer without a newline means the line goes on. Its rest is read and dropped here;
       otherwise the next call would return the tail as a line of its own, and a "model name"
       inside it could be taken for a field. */
    if (n == CPU_LINE_SIZE - 1 && line[n - 1] != '\n') {
        int c;
        while ((c = fgetc(fp)) != EOF && c != '\n') {
        }
    }
    line[strcspn(line, "\r\n")] = '\0';
    return 1;
}

/* Takes what follows the first colon, less leading blanks: "model name\t: First CPU" gives "First
   CPU". A line with no colon leaves model as it was. */
static void TakeModel(const char *line, char *model)
{
    const char *colon = strchr(line, ':');
    if (colon == NULL) {
        return;
    }
    const char *value = colon + 1;
    value += strspn(value, " \t");
    size_t n = strnlen(value, DEVM_CPU_MODEL_SIZE - 1);
    if (strncpy_s(model, DEVM_CPU_MODEL_SIZE, value, n) != EOK) {
        DEVM_LOG(LOG_ERR, "strncpy_s failed");
    }
}

/* Works on locals and writes info only after the last check, so a -1 leaves the caller's record
   untouched. clockFrequency is not set here; NuviDevmGetCPUInfo adds it. */
i32 GetCpuInfo(NuviDevmCpuInfo *info)
{
    if (info == NULL) {
        return -1;
    }
    char path[PATH_SIZE];
    FILE *fp = NULL;
    if (SysPath(path, sizeof(path), CPU_INFO_FILE) != 0 || (fp = fopen(path, "re")) == NULL) {
        DEVM_LOG(LOG_ERR, "fopen error");
        return -1;
    }
    char model[DEVM_CPU_MODEL_SIZE] = {0};
    u32 coreCount = 0;
    char line[CPU_LINE_SIZE];
    /* The file can repeat its fields for each processor, and later ones overwrite earlier ones:
       with cores 4 and then 6, the result is 6 and the second model. */
    while (ReadCpuLine(fp, line)) {
        if (strstr(line, "model name") != NULL) {
            TakeModel(line, model);
        }
        const char *cores = strstr(line, "cpu cores");
        if (cores != NULL) {
            int ret = sscanf_s(cores, "cpu cores\t: %u", &coreCount);
            DEVM_LOG(LOG_INFO, "sscanf_s coreCount %d", ret);
        }
    }
    fclose(fp);
    if (model[0] == '\0' && strcpy_s(model, sizeof(model), "unknown") != EOK) {
        DEVM_LOG(LOG_ERR, "strcpy_s failed");
    }
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    if (online == -1) {
        DEVM_LOG(LOG_ERR, "get cpu core error");
        return -1;
    }
    (void)memcpy_s(info->model, sizeof(info->model), model, sizeof(model));
    info->coreCount = coreCount;
    info->logicCount = (u32)online;
    DEVM_LOG(LOG_INFO, "model :%s, coreCount:%d, logicCount:%d", info->model, (int)info->coreCount,
             (int)info->logicCount);
    return 0;
}

i32 NuviDevmGetCPUInfo(NuviDevmCpuInfo *info)
{
    if (GetCpuInfo(info) != 0) {
        return -1;
    }
    /* Many machines (virtual ones above all) have no frequency file: the
     * clock is then 0 and the rest of the answer still stands. */
    u32 clock = 0;
    char path[PATH_SIZE];
    FILE *fp = NULL;
    if (SysPath(path, sizeof(path), CPU_FREQ_FILE) != 0 || (fp = fopen(path, "re")) == NULL) {
        DEVM_LOG(LOG_ERR, "fopen error");
    } else {
        char line[32];
        if (ReadFirstLine(fp, line, sizeof(line)) == 0) {
            int value = atoi(line);
            clock = value > 0 ? (u32)value : 0;
        }
        if (fclose(fp) != 0) {
            DEVM_LOG(LOG_ERR, "fclose error");
            return -1;
        }
    }
    info->clockFrequency = clock;
    DEVM_LOG(LOG_INFO, "coreCount %d, cpu model %s, cpu logicCount %d, cpu clockFrequency %d",
             (int)info->coreCount, info->model, (int)info->logicCount, (int)info->clockFrequency);
    return 0;
}

/* Shortens src to destSize - 1 characters before strncpy_s sees it, so a long text is cut and
   terminated instead of rejected. destSize must be at least 1, or the subtraction wraps. */
static int CopyText(char *dest, size_t destSize, const char *src)
{
    return strncpy_s(dest, destSize, src, strnlen(src, destSize - 1));
}

/* Reports one adapter, the first listed entry outside lo with an IPv4 or IPv6 address. The caller
   must provide at least one element in adapters; on success that element is overwritten and count
   becomes 1, while on -1 the list is untouched. */
i32 NuviDevmGetNetworkAdapterInfo(NuviDevmNetworkAdapterList *list)
{
    if (list == NULL || list->adapters == NULL) {
        return -1;
    }
    char name[DEVM_IF_NAME_SIZE] = "N/A";
    char ipv4[DEVM_IP_TEXT_SIZE] = "N/A";
    char ipv6[DEVM_IP_TEXT_SIZE] = "N/A";
    struct ifaddrs *all = NULL;
    if (getifaddrs(&all) != 0) {
        perror("getifaddrs");
        return -1;
    }
    int found = 0;
    /* The search stops at the first address of either family, so only one of ipv4 and ipv6 is
       filled and the other keeps "N/A". */
    for (const struct ifaddrs *it = all; it != NULL && !found; it = it->ifa_next) {
        if (it->ifa_addr == NULL || it->ifa_name == NULL || strcmp(it->ifa_name, "lo") == 0) {
            continue;
        }
        int family = it->ifa_addr->sa_family;
        if (family == AF_INET) {
            const struct sockaddr_in *sin = (const struct sockaddr_in *)(const void *)it->ifa_addr;
            found = inet_ntop(AF_INET, &sin->sin_addr, ipv4, sizeof(ipv4)) != NULL;
        } else if (family == AF_INET6) {
            const struct sockaddr_in6 *sin6 = (const struct sockaddr_in6 *)(const void *)it->ifa_addr;
            found = inet_ntop(AF_INET6, &sin6->sin6_addr, ipv6, sizeof(ipv6)) != NULL;
        }
        if (found) {
            (void)CopyText(name, sizeof(name), it->ifa_name);
        }
    }
    freeifaddrs(all);
    if (!found) {
        return -1;
    }
    NuviDevmNetworkAdapterInfo *out = &list->adapters[0];
    (void)memset_s(out, sizeof(*out), 0, sizeof(*out));
    (void)CopyText(out->name, sizeof(out->name), name);
    out->type = 0;
    (void)CopyText(out->ipv4, sizeof(out->ipv4), ipv4);
    (void)CopyText(out->ipv6, sizeof(out->ipv6), ipv6);
    list->count = 1;
    return 0;
}

/* Whole names are compared, with case: "WLAN" matches, while "wlan0" and "eth0" give
   DEVM_NET_TYPE_OTHER. The "lo" row serves direct callers, as HandleInterfaceIpChange drops lo
   before it asks. */
u32 GetNetworkType(const char *ifName)
{
    static const struct {
        const char *name;
        u32 type;
    } table[] = {
        { "WLAN", DEVM_NET_TYPE_WLAN },
        { "BLUETOOTH", DEVM_NET_TYPE_BLUETOOTH },
        { "ETHETH", DEVM_NET_TYPE_ETHETH },
        { "lo", DEVM_NET_TYPE_LO },
    };
    if (ifName == NULL) {
        return DEVM_NET_TYPE_OTHER;
    }
    for (size_t i = 0; i < sizeof(table) / sizeof(table[0]); i++) {
        if (strcmp(ifName, table[i].name) == 0) {
            return table[i].type;
        }
    }
    return DEVM_NET_TYPE_OTHER;
}

/* ---- callbacks ---- */

void NuviOmDevmNotifyCallback(NuviDevmEventCallback cb)
{
    (void)OsMutexLock(&s_callbackMutex);
    /* After a store, count is the new number of entries, 1 or more, so 0 is free to mean a full
       table once the lock is released. A null cb takes a slot as well, and one function registered
       twice is called twice. */
    u32 count = s_callbackCount;
    if (count < DEVM_CALLBACK_MAX) {
        s_callbacks[count++] = cb;
        s_callbackCount = count;
    } else {
        count = 0;
    }
    (void)OsMutexUnLock(&s_callbackMutex);
    if (count == 0) {
        DEVM_LOG(LOG_ERR, "register devm call back failed");
        return;
    }
    char name[DEVM_PROC_NAME_SIZE];
    (void)OsMutexLock(&s_initMutex);
    (void)memcpy_s(name, sizeof(name), g_devmClientProName, sizeof(g_devmClientProName));
    (void)OsMutexUnLock(&s_initMutex);
    DEVM_LOG(LOG_INFO, "register devm call back success, process name:%s, index:%d", name, (int)count);
}

/* Calls the callbacks registered when the dispatch began, without the lock,
 * so a callback may register another one. */
void NotifyCallBackProcess(u32 id, u32 p1, u32 p2, void *data)
{
    NuviDevmEventCallback callbacks[DEVM_CALLBACK_MAX];
    (void)OsMutexLock(&s_callbackMutex);
    u32 count = s_callbackCount;
    (void)memcpy_s(callbacks, sizeof(callbacks), s_callbacks, count * sizeof(callbacks[0]));
    (void)OsMutexUnLock(&s_callbackMutex);
    if (count == 0) {
        DEVM_LOG(LOG_ERR, "Recv MsgId %u to do but g_notifyHandler is NULL", id);
        return;
    }
    if (id > DEVM_CB_ID_MAX) {
        DEVM_LOG(LOG_ERR, "cbMsgID invalid, msgid: %d", (int)id);
        return;
    }
    for (u32 i = 0; i < count; i++) {
        if (callbacks[i] != NULL) {
            /* data is passed on as it came. From HandleInterfaceIpChange it points to a record on
               that function's stack, so a callback must copy what it wants to keep after it
               returns. */
            callbacks[i](id, p1, p2, data);
        }
    }
}

/* ---- address listener ---- */

/* Last reported address per interface. One slot per interface keeps several
 * up interfaces from reporting each other's address as a change on every
 * pass. A listener started by a later init and callers of the exported entry
 * handler share it, hence the lock. */
static OsMutex s_lastIpMutex = OS_MUTEX_INITIALIZER;
/* An empty name marks a free slot. Slots are claimed from the front and not given back, even when
   an interface goes away. */
static struct {
    char name[IF_NAMESIZE];
    char ip[IP_TEXT_LAST_SIZE];
} s_lastIp[LISTENER_IF_MAX]; /* guarded by s_lastIpMutex */

/* Runs with s_lastIpMutex held. */
static char *LastIpSlot(const char *ifName)
{
    size_t slot = LISTENER_IF_MAX;
    for (size_t i = 0; i < LISTENER_IF_MAX; i++) {
        if (s_lastIp[i].name[0] == '\0') {
            if (slot == LISTENER_IF_MAX) {
                slot = i;
            }
            continue;
        }
        if (strncmp(s_lastIp[i].name, ifName, IF_NAMESIZE) == 0) {
            return s_lastIp[i].ip;
        }
    }
    if (slot == LISTENER_IF_MAX) {
        slot = LISTENER_IF_MAX - 1; /* table full: share the last slot */
    }
    if (CopyText(s_lastIp[slot].name, sizeof(s_lastIp[slot].name), ifName) != EOK) {
        return NULL;
    }
    /* An emptied text differs from every address, so an interface's first address counts as a
       change. Clearing also drops the former owner's address when the last slot is shared. */
    s_lastIp[slot].ip[0] = '\0';
    return s_lastIp[slot].ip;
}

/* Returns 1 only when a new address was reported; CheckIpChange ORs these results. Entries that
   are down, not IPv4 or named lo are passed over and leave the stored address alone, so an
   interface that comes back with its old address reports nothing. */
u32 HandleInterfaceIpChange(const void *entry)
{
    const struct ifaddrs *ifa = (const struct ifaddrs *)entry;
    if (ifa == NULL || ifa->ifa_addr == NULL || ifa->ifa_name == NULL || ifa->ifa_addr->sa_family != AF_INET ||
        (ifa->ifa_flags & IFF_UP) == 0 || strcmp(ifa->ifa_name, "lo") == 0) {
        return 0;
    }
    char host[NUMERIC_HOST_SIZE];
    int ret = getnameinfo(ifa->ifa_addr, sizeof(struct sockaddr_in), host, sizeof(host), NULL, 0, NI_NUMERICHOST);
    if (ret != 0) {
        DEVM_LOG(LOG_ERR, "getnameinfo failed, ret = %d", ret);
        return 0;
    }
    NuviDevmNetworkAdapterInfo record;
    (void)memset_s(&record, sizeof(record), 0, sizeof(record));
    u32 type = GetNetworkType(ifa->ifa_name);
    if (strcmp(host, "0.0.0.0") == 0) {
        DEVM_LOG(LOG_ERR, "No valid IP address for Interface: %s", ifa->ifa_name);
        NotifyCallBackProcess(DEVM_CB_ID_NET_ADDRESS, 0, DEVM_NET_TYPE_OTHER, &record);
        return 0;
    }
    (void)CopyText(record.ipv4, sizeof(record.ipv4), host);
    record.type = type;
    /* Compare and store at once, so two threads never report one change twice. */
    (void)OsMutexLock(&s_lastIpMutex);
    char *last = LastIpSlot(ifa->ifa_name);
    int changed = last != NULL && strncmp(last, host, IP_TEXT_LAST_SIZE) != 0;
    if (changed) {
        ret = strcpy_s(last, IP_TEXT_LAST_SIZE, host);
    }
    (void)OsMutexUnLock(&s_lastIpMutex);
    if (!changed) {
        return 0;
    }
    DEVM_LOG(LOG_INFO, "IP Address changed! New IP: %s", host);
    /* Runs after s_lastIpMutex is released, so a callback may itself call HandleInterfaceIpChange.
       p1 is 1 for a usable address, against 0 for 0.0.0.0. */
    NotifyCallBackProcess(DEVM_CB_ID_NET_ADDRESS, 1, type, &record);
    if (ret != EOK) {
        DEVM_LOG(LOG_ERR, "strcpy_s failed, ret = %d", ret);
    }
    return 1;
}

void *CheckIpChange(void *arg)
{
    (void)arg;
    /* A quiet pass is said once, until a pass sees a change again. */
    int quietSaid = 0;
    for (;;) {
        struct ifaddrs *all = NULL;
        if (getifaddrs(&all) != 0) {
            DEVM_LOG(LOG_ERR, "getifaddrs failed");
            return NULL;
        }
        u32 changed = 0;
        for (const struct ifaddrs *it = all; it != NULL; it = it->ifa_next) {
            /* The |= calls the handler for every entry, also after one has reported a change; with
               || the rest would wait for a later pass. */
            changed |= HandleInterfaceIpChange(it);
        }
        freeifaddrs(all);
        if (changed) {
            quietSaid = 0;
        } else if (!quietSaid) {
            DEVM_LOG(LOG_ERR, "No IP address change detected");
            quietSaid = 1;
        }
        (void)OsSleep(LISTENER_PERIOD_S);
    }
}

i32 ProcLisIpChange(void)
{
    DEVM_LOG(LOG_INFO, "Starting IP address listener...\n");
    pthread_t thread;
    if (OsPthreadCreate(&thread, NULL, CheckIpChange, NULL) != 0) {
        DEVM_LOG(LOG_ERR, "Failed to create IP listener thread");
        return -1;
    }
    (void)OsPthreadDetach(thread);
    return 0;
}

/* ---- init and the message task ---- */

u32 NuviOmDevmClientInit(const char *processName)
{
    (void)OsMutexLock(&s_initMutex);
    /* Check, start and count form one step under the lock, so two threads calling at once start
       one listener. Later calls do not raise the count, so after two inits a single uninit brings
       it to 0. */
    if (IsReadyInit()) {
        DEVM_LOG(LOG_INFO, "DevmClient already init");
    } else {
        (void)ProcLisIpChange();
        DEVM_LOG(LOG_INFO, "[DevmClient]Init success: processName[%s]", processName != NULL ? processName : "");
        UpdateInitFlag(1);
    }
    (void)OsMutexUnLock(&s_initMutex);
    return NUVI_DEVM_OK;
}

u32 NuviOmDevmClientUnInit(void)
{
    (void)OsMutexLock(&s_initMutex);
    int last = 0;
    if (IsReadyInit()) {
        UpdateInitFlag(-1);
        /* Decided under the lock, so of several threads calling at once only one goes on to remove
           the task. A call without a prior init returns NUVI_DEVM_OK and does nothing. */
        last = !IsReadyInit();
    }
    (void)OsMutexUnLock(&s_initMutex);
    if (!last) {
        return NUVI_DEVM_OK;
    }
    u32 ret = OsMsgUnregTask(NULL, 0, DEVM_CLIENT_TASK_NAME);
    if (ret != 0) {
        DEVM_LOG(LOG_ERR, "[DevmClient]OsMsgUnregTask fail, ret is %d", (int)ret);
        return NUVI_DEVM_ERR;
    }
    DEVM_LOG(LOG_INFO, "[DevmClient]uninit success");
    return NUVI_DEVM_OK;
}

/* Body of the message task's thread. It detaches itself because NuviOmDevmClientInitWithMsgReg
   keeps no handle; a failed detach is logged and the task routine still runs. */
void *DevmClientThread(void *arg)
{
    int ret = OsPthreadDetach(OsPthreadSelf());
    if (ret != 0) {
        DEVM_LOG(LOG_ERR, "Os Pthread Detach failed: %d", ret);
    }
    (void)OsMsgTaskRoutineByName(arg != NULL ? (const char *)arg : DEVM_CLIENT_TASK_NAME);
    return NULL;
}

/* Registers the message task and gives it a thread. It starts no listener and leaves s_initCount
   alone, so NuviOmDevmClientUnInit removes the task only if NuviOmDevmClientInit was called as
   well. */
u32 NuviOmDevmClientInitWithMsgReg(const char *processName)
{
    /* strnlen stops at the limit, so an overlong name is not read further. With a limit of 16, 15
       characters pass and 16 are refused because the terminator needs a place. */
    if (processName == NULL || strnlen(processName, DEVM_PROC_NAME_SIZE) >= DEVM_PROC_NAME_SIZE) {
        return NUVI_DEVM_ERR_PARAM;
    }
    (void)OsMutexLock(&s_initMutex);
    int copied = strcpy_s(g_devmClientProName, sizeof(g_devmClientProName), processName);
    (void)OsMutexUnLock(&s_initMutex);
    if (copied != EOK) {
        DEVM_LOG(LOG_ERR, "[DevmClient] InitWithMsgReg strcpy_s procName is fail!");
        return NUVI_DEVM_ERR;
    }
    /* Registered before the thread starts, since the thread's routine is given only the task's
       name to work with. */
    u32 ret = OsMsgRegTask(DEVM_CLIENT_TASK_NAME, DEVM_CLIENT_TASK_DEPTH, DevmClientMsgHandler);
    if (ret != 0) {
        DEVM_LOG(LOG_ERR, "[DevmClient]InitWithMsgReg OsMsgRegTask failed : %u\n", ret);
        return NUVI_DEVM_ERR;
    }
    pthread_t thread;
    int err = OsPthreadCreate(&thread, NULL, DevmClientThread, (void *)DEVM_CLIENT_TASK_NAME);
    if (err != 0) {
        DEVM_LOG(LOG_ERR, "OsPthreadCreate failed: %u", (u32)err);
        return NUVI_DEVM_ERR;
    }
    DEVM_LOG(LOG_INFO, "[DevmClient]InitWithMsgReg success: processName[%s]", processName);
    return NUVI_DEVM_OK;
}

/* The not-found value must lie above DEVM_CB_ID_MAX, as DevmClientMsgHandler tells a miss by that
   comparison alone. */
u32 FindEventCbMsgId(u32 msgId)
{
    if (msgId == DEVM_MSG_ID_NET_ADDRESS) {
        return DEVM_CB_ID_NET_ADDRESS;
    }
    DEVM_LOG(LOG_ERR, "[DevmClient]No found, msgId: %d", (int)msgId);
    return DEVM_CB_ID_INVALID;
}

u32 DevmClientMsgHandler(TagMsgBlock *msg)
{
    if (msg == NULL) {
        DEVM_LOG(LOG_ERR, "[DevmClient]msg is NULL\n");
        return NUVI_DEVM_ERR_PARAM;
    }
    /* The sender is checked before the message id or data is looked at; another uid ends here and
       no callback runs. */
    if (msg->uid != DEVM_SENDER_UID_ROOT && msg->uid != DEVM_SENDER_UID_SYSTEM) {
        DEVM_LOG(LOG_ERR, "[DevmClientMsgHandler]Permission deny! Recv uid is invalid, uid:%d.", (int)msg->uid);
        return NUVI_DEVM_ERR;
    }
    u32 cbId = FindEventCbMsgId(msg->msgId);
    if (cbId > DEVM_CB_ID_MAX) {
        DEVM_LOG(LOG_ERR, "[DevmClient]cbMsgId invalid, msgid: %d\n", (int)msg->msgId);
        return NUVI_DEVM_ERR;
    }
    /* Copied bytewise, so msg->reserved need not be aligned for a u32. Its first four bytes become
       p2, and option becomes p1. */
    u32 word = 0;
    (void)memcpy_s(&word, sizeof(word), msg->reserved, sizeof(word));
    NotifyCallBackProcess(cbId, msg->option, word, msg->data);
    return NUVI_DEVM_OK;
}

/* ---- small operations ---- */

u32 NuviOmDevmGetPlatformVersion(char *buf, u32 len)
{
    if (buf == NULL || strcpy_s(buf, len, DEVM_PLATFORM_VERSION) != EOK) {
        return NUVI_DEVM_ERR;
    }
    return NUVI_DEVM_OK;
}

u32 NuviOmDevmSetSoftwareLanguage(i32 language)
{
    /* Only the upper bound is tested, so a negative language is passed on to the configuration. A
       status other than 0 from there is returned as it is. */
    if (language > DEVM_LANGUAGE_MAX) {
        DEVM_LOG(LOG_ERR, "language %d is not valid", language);
        return NUVI_DEVM_ERR;
    }
    return DevmClientSaveIntConfig(DEVM_LANGUAGE_KEY, language);
}

/* Fills the block with zeros and reports success, also for a null out. The caller must provide
   DEVM_IP_BLOCK4_SIZE bytes, as no length is passed. */
u32 NuviOmDevmNetGetIpv4Block(u32 reserved, void *out)
{
    (void)reserved;
    if (out != NULL) {
        (void)memset_s(out, DEVM_IP_BLOCK4_SIZE, 0, DEVM_IP_BLOCK4_SIZE);
    }
    return NUVI_DEVM_OK;
}

u32 NuviOmDevmNetGetIpv6Block(u32 reserved, void *out)
{
    (void)reserved;
    if (out != NULL) {
        (void)memset_s(out, DEVM_IP_BLOCK6_SIZE, 0, DEVM_IP_BLOCK6_SIZE);
    }
    return NUVI_DEVM_OK;
}
