/*
 * What the server task, the message handlers and the inspection hook share:
 * the dispatcher of "MSG_TASK", the module registry, the notification
 * senders, the forwarding functions onto the manager and the task entries.
 * Nothing here is exported from the service library.
 */
#ifndef CONFIG_SERVER_INTERNAL_H
#define CONFIG_SERVER_INTERNAL_H

#include <map>
#include <string>
#include <vector>

#include "config_mgr.h"
#include "nuvi_om_config.h"
#include "os_msg.h"
#include "os_sysctrl_interface.h"

#define CONFIG_TASK_DEPTH 256u
#define CONFIG_REREGISTER_CMD_ID 0x9999u
#define CONFIG_SERVICE_STARTED_EVENT 0x200002u
#define CONFIG_HB_TIMER_ID 0x2001u
#define CONFIG_HB_TIMER_PERIOD 5u
#define CONFIG_MONITOR_TIMEOUT_MS 30000u
#define CONFIG_SSH_LIBRARY "libnuvi_om_ssh_client.so"
#define CONFIG_PLATFORM_VERSION_SIZE 128u
#define CONFIG_DEVM_REBOOT_EVENT_A 12u
#define CONFIG_DEVM_REBOOT_EVENT_B 13u
#define CONFIG_INSPECT_CLIENT_NAME "configInspect"
#define CONFIG_INSPECT_ITEM_NAME "nuvi_config_save_file"
#define CONFIG_INSPECT_ITEM_MODE 100u
#define CONFIG_WATCH_MIN_LEN 258u
#define CONFIG_WATCH_MAX_LEN 386u
#define CONFIG_CHECKER_MIN_LEN 258u

/* Handler form: (request, unwrapped payload, send status, result). */
using ConfigMsgHandler = void (*)(TagMsgBlock *msg, OsShmInfo *data, int &sendStatus, u32 &result);

/* ---- message task ---- */
u32 NuviOmMsgProcess(TagMsgBlock *msg);
/* Registered modules, by upper-case name. Message task only, no lock. */
extern std::map<std::string, ModuleInfo> g_moduleInfo;
/* True on the message task (and before the manager exists); the message
 * task's own code asserts it. */
bool ConfigOnMsgTask();
std::string GetModuleName(const std::string &procName);
u32 Item2Index(NuviOmConfigItemWithIndex &out, const NuviOmConfigItem &item);
u32 InitMsgBlock(TagMsgBlock *msg, u32 msgId, const std::string &moduleName, void *data, u32 length);
u32 InitNotifyMsgBlock(TagMsgBlock *msg, const std::string &moduleName, void *data, u32 length);
int Notify(const NuviOmConfigItem *item, const std::vector<std::string> &modules, const std::string &senderModule);
int Notify(const ConfigNotifyMap &notifications, const std::string &senderModule);

/* ---- server task ---- */
/* CPU id of the process (0), the sender CPU id of notifications; set before
 * the tasks run. */
extern i32 g_cpuId;
/* Functions of the debug-shell library, null while it or the name is missing;
 * set before the tasks run and cleared after they end. */
using ConfigSshInitFn = u32 (*)(const char *name);
using ConfigSshSendFn = void (*)(void *session, void *channel, const char *text, u32 length);
using ConfigSshRegisFn = void (*)(const void *commands, void *module, u32 count, u32 flag);
extern ConfigSshInitFn g_dynLibSshInit;
extern ConfigSshSendFn g_dynLibSshSend;
extern ConfigSshRegisFn g_dynLibSshRegis;
int StartConfigMain();
int NuviOmConfiginit();
u32 NuviOmInitConfig();
u32 NuviOmCheckInitRst();
void NuviOmCmdRegister();
u32 HeartBeatMsgHander(TagMsgBlock *msg);
u32 NuviOmUpdateMsgProcess(TagMsgBlock *msg);
void DevCtrlOmDevmEventCallback(u32 id, u32 param1, u32 param2, void *data);
/* The debug command "configget"; replies through the debug-shell library. */
int TestNuviOmConfigGet(int argc, char **argv, void *session, void *channel);
/* The task table of "omconfig". */
extern const OsTaskInfo g_configTasks[3];

/* ---- inspection hook ---- */
void ConfigInspectRegister();
void ConfigReinitInspect();

#endif /* CONFIG_SERVER_INTERNAL_H */
