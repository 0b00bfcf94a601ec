/*
 * Device-management client: answers questions about the machine from the
 * operating system itself (chassis class, CPU, first network adapter),
 * watches the IPv4 address with a listener thread and tells registered
 * callbacks when it changes, and optionally runs the "devm_client" message
 * task for events of an outside device-management service.
 *
 * The many device operations that have no meaning on this platform are
 * kept so that their users link; they ignore their arguments.
 *
 * Files are read under the root in the environment variable NUVI_SYS_ROOT
 * (default "", i.e. the real /sys and /proc).
 */
#ifndef OM_DEVM_CLIENT_H
#define OM_DEVM_CLIENT_H

#include <stddef.h>

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

typedef struct TagMsgBlock TagMsgBlock;

/* Argument list of the operations that ignore every argument. */
#ifdef __cplusplus
#define NUVI_DEVM_ANY_ARGS ...
#else
#define NUVI_DEVM_ANY_ARGS
#endif

#define NUVI_DEVM_OK 0u
#define NUVI_DEVM_ERR 1u
#define NUVI_DEVM_ERR_PARAM 4u

#define DEVM_CLIENT_TASK_DEPTH 128u
#define DEVM_PROC_NAME_SIZE 16u
#define DEVM_CALLBACK_MAX 64u
#define DEVM_CB_ID_MAX 114u
#define DEVM_CB_ID_INVALID 115u
#define DEVM_CB_ID_NET_ADDRESS 113u
#define DEVM_MSG_ID_NET_ADDRESS 240u
#define DEVM_PLATFORM_VERSION "4.1.0.1"
#define DEVM_LANGUAGE_MAX 2
#define DEVM_LANGUAGE_KEY "UI.Language"
#define DEVM_IP_BLOCK4_SIZE 126u
#define DEVM_IP_BLOCK6_SIZE 85u
#define DEVM_SENDER_UID_ROOT 0u
#define DEVM_SENDER_UID_SYSTEM 1000u

/* Chassis classes */
#define DEVM_CHASSIS_PORTABLE 0u
#define DEVM_CHASSIS_DESKTOP 1u
#define DEVM_CHASSIS_DOCKING 2u
#define DEVM_CHASSIS_OTHER 3u

/* Network types by interface name */
#define DEVM_NET_TYPE_WLAN 1u
#define DEVM_NET_TYPE_BLUETOOTH 2u
#define DEVM_NET_TYPE_ETHETH 3u
#define DEVM_NET_TYPE_LO 5u
#define DEVM_NET_TYPE_OTHER 6u

#define DEVM_CPU_MODEL_SIZE 64u
#define DEVM_IF_NAME_SIZE 256u
#define DEVM_IP_TEXT_SIZE 42u

typedef struct {
    char model[DEVM_CPU_MODEL_SIZE];
    u32 coreCount;
    u32 logicCount;
    u32 clockFrequency; /* kHz, 0 when unreadable */
} NuviDevmCpuInfo;
NUVI_STATIC_ASSERT(sizeof(NuviDevmCpuInfo) == 76, "NuviDevmCpuInfo is 76 bytes");

typedef struct {
    char name[DEVM_IF_NAME_SIZE];
    u32 type;
    char ipv4[DEVM_IP_TEXT_SIZE];
    char ipv6[DEVM_IP_TEXT_SIZE];
} NuviDevmNetworkAdapterInfo;
NUVI_STATIC_ASSERT(sizeof(NuviDevmNetworkAdapterInfo) == 344, "NuviDevmNetworkAdapterInfo is 344 bytes");
NUVI_STATIC_ASSERT(offsetof(NuviDevmNetworkAdapterInfo, type) == 256, "type at 256");
NUVI_STATIC_ASSERT(offsetof(NuviDevmNetworkAdapterInfo, ipv4) == 260, "ipv4 at 260");
NUVI_STATIC_ASSERT(offsetof(NuviDevmNetworkAdapterInfo, ipv6) == 302, "ipv6 at 302");

typedef struct {
    NuviDevmNetworkAdapterInfo *adapters; /* caller's array, at least one element */
    u32 count;                            /* set by the query */
} NuviDevmNetworkAdapterList;

typedef void (*NuviDevmEventCallback)(u32 cbId, u32 param1, u32 param2, void *data);

/* ---- working operations ---- */
/* First call per process starts the address listener; always 0. */
NUVI_API u32 NuviOmDevmClientInit(const char *processName);
/* Drops one init; the last one unregisters the message task. 0 or 1. */
NUVI_API u32 NuviOmDevmClientUnInit(void);
/* Registers and starts the "devm_client" task; 0, 1, or 4 for a bad name. */
NUVI_API u32 NuviOmDevmClientInitWithMsgReg(const char *processName);
/* Appends a callback (at most 64); callbacks run on the library's threads. */
NUVI_API void NuviOmDevmNotifyCallback(NuviDevmEventCallback cb);
NUVI_API u32 DevmClientMsgHandler(TagMsgBlock *msg);
NUVI_API u32 NuviOmDevmGetPlatformVersion(char *buf, u32 len);
/* Writes the chassis class (only class 1 means desktop); 1 for null. */
NUVI_API u32 NuviDevmIsDesktopDevice(u32 *chassisClass);
NUVI_API i32 NuviDevmGetCPUInfo(NuviDevmCpuInfo *info);
NUVI_API i32 NuviDevmGetNetworkAdapterInfo(NuviDevmNetworkAdapterList *list);
/* Stores the language through the configuration service; 1 above 2. */
NUVI_API u32 NuviOmDevmSetSoftwareLanguage(i32 language);
/* Zero the first 126 (IPv4) or 85 (IPv6) bytes of out; 0. */
NUVI_API u32 NuviOmDevmNetGetIpv4Block(u32 reserved, void *out);
NUVI_API u32 NuviOmDevmNetGetIpv6Block(u32 reserved, void *out);

/* ---- building blocks ---- */
NUVI_API u32 GetChassisType(void);
NUVI_API i32 GetCpuInfo(NuviDevmCpuInfo *info);
NUVI_API u32 GetNetworkType(const char *ifName);
/* One listing entry (struct ifaddrs *); 1 when it reported a change. */
NUVI_API u32 HandleInterfaceIpChange(const void *ifa);
NUVI_API void *CheckIpChange(void *arg);
NUVI_API i32 ProcLisIpChange(void);
NUVI_API void *DevmClientThread(void *arg);
NUVI_API u32 FindEventCbMsgId(u32 msgId);
NUVI_API void NotifyCallBackProcess(u32 id, u32 p1, u32 p2, void *data);
NUVI_API u32 DevmClientSaveIntConfig(const char *key, i32 value);

/* ---- operations that do nothing on this platform ---- */
#define NUVI_DEVM_NOOP_ZERO(X) \
    X(GCU_TmGetWeekDay) X(GCU_RegTimeGetHook) X(GCU_IsInDst) X(GCU_UTC2Localtime) X(GCU_Localtime2UTC) \
    X(IsDSTStartRuleValid) X(IsDSTEndRuleValid) X(GCU_DaysBetweenDates) X(GCU_GetTimeZoneOffset) \
    X(GCU_GetSummerTime) X(GCU_CalRelativeSec) X(GCU_SetDstInfo) X(GCU_GetDstInfo) X(GCU_GetLocaltime) \
    X(GCU_GetUTCtime) X(GCU_SetLocaltime) X(GCU_IsNowInDst) X(IsDstInfoBeginEndAndDSTOffsetValid) \
    X(GCU_CompareDate) X(NuviOmDevmGetVersion) \
    X(NuviOmDevmOpsHandleTouchSceernUsb) X(NuviOmDevmOpsGetTouchSceernUsb) X(NuviOmDevmOpsOpsHandleUsbMode) \
    X(NuviOmDevmOpsWakeUp) X(NuviOmDevmHandleOpsPowerOff) X(NuviOmDevmOpsGetOpsIsPlugIn) \
    X(NuviOmDevmOpsGetOpsPowerStatus) X(NuviOmDevmGetOpsStatus) X(NuviOmDevmLcdSetMonitorParam) \
    X(NuviOmDevmLcdGetAllMonitorParam) X(NuviOmDevmLcdRestore) X(NuviOmDevmSmLcdGetSpecInfo) \
    X(NuviOmDevmSmLcdGetDispHandle) X(NuviOmDevmSmLcdSetDispContext) X(NuviOmDevmSmLcdClearDispContext) \
    X(NuviOmDevmLedSetSysState) X(NuviOmDevmLedClearSysState) \
    X(NuviOmDevmWifiScanApList) X(NuviOmDevmWifiConnectAp) X(NuviOmDevmWifiConnectConfigedAp) \
    X(NuviOmDevmWifiConnectHiddenAp) X(NuviOmDevmWifiDisconnectAp) X(NuviOmDevmWifiDeleteAp) \
    X(NuviOmDevmWifiGetApListForDisplay) X(NuviOmDevmWifiGetWifiStatus) X(NuviOmDevmWifiGetStaList) \
    X(NuviOmDevmGetWifiChannelListByCountry) X(NuviOmDevmWifiIsSupportCountryChange) \
    X(NuviOmDevmWifiScanCtrlCounter) X(NuviOmDevmWifiStartCycleScan) X(NuviOmDevmWifiStopCycleScan) \
    X(NuviOmDevmNetGetEthLinkState) X(NuviOmDevmNetGetEthMode) X(NuviOmDevmNetGetEthIpv6IsEnable) \
    X(NuviOmDevmNetGetUsingIface) X(NuviOmDevmNetGetDynamicDnsInfo) X(NuviOmDevmNetGetInterfaceNameByType) \
    X(NuviOmDevmNetGetOpt246Info) X(NuviOmDevmNetGetNtpInfo) X(NuviOmDevmNetGetDefaultNtpInfo) \
    X(NuviOmDevmNetGetMacAddr) X(NuviOmDevmNetPortBlocklistIsValid) \
    X(NuviOmDevmGcuIsTimeZoneSupportDaylight) X(NuviOmDevGcuIsTimeZoneSupportDaylight) \
    X(NuviOmDevmGcuCalRelativeSec) X(NuviOmDevGcuCalRelativeSec) X(NuviOmDevmGcuUTC2LocalTime) \
    X(NuviOmDevGcuUTC2LocalTime) X(NuviOmDevGcuLocalTime2UTC) X(NuviOmDevmGcuLocalTime2UTC) \
    X(NuviOmDevmGcuGetLocaltime) X(NuviOmDevGcuGetLocaltime) X(NuviOmDevGcuIsNowInDst) \
    X(NuviOmDevmGcuIsNowInDst) X(NuviOmDevmGcuSetDstInfo) X(NuviOmDevmGcuSetSystemTime) \
    X(NuviOmDevGcuSetSystemTime) \
    X(NuviOmDevmReboot) X(NuviOmDevmPowerDown) X(NuviOmDevmResetFactory) X(NuviOmDevmCancelTimedPowerDown) \
    X(NuviOmDevmRebootByAction) X(NuviOmDevmPowerDownByAction) X(NuviOmDevmLowPwrAddKeyEvent) \
    X(NuviOmDevLowPwrRemoveKeyEvent) X(NuviOmDevLowPwrGetCurKeyEvent) X(NuviOmDevmLowPwrSleep) \
    X(NuviOmDevmLowPwrWakeup) X(NuviOmDevmLowPwrGetCurState) X(NuviOmDevmLowPwrGetWakeLockPkgName) \
    X(NuviOmDevmGetLifeCycle) \
    X(NuviOmDevmGetTermSize) X(NuviOmDevmGetMemSize) X(NuviOmDevmAddExtDevVersion) \
    X(NuviOmDevmRemoveExtDevVersion) X(NuviOmDevmGetBoardInfo) X(NuviOmDevmGetCameraVersion) \
    X(NuviOmDevmGetStorageSize) X(NuviOmDevmGetUsbStatus) X(NuviOmDevmGetUsbStatusInfo) \
    X(NuviOmDevmModifyUsbMode) X(NuviOmDevmGetCap) X(NuviOmDevmGetCapStatus) X(NuviOmDevmGetLowPwrCap) \
    X(NuviOmDevmGetNetCapList) X(NuviOmDevmGetWiFiCapList) X(NuviOmDevmGetComCapList) X(NuviDevmGetSlaveCap) \
    X(NuviOmDevmGetDefaultDeviceName) X(NuviOmDevmSwitchDoviChannel) X(NuviOmDevmCertTransfer) \
    X(NuviOmDevmImportStartupAnimation) X(NuviOmDevmSpecialLog) \
    X(NuviOmDevmSignatureAdd) X(NuviOmDevmSignatureImportApk) X(NuviOmDevmSignatureGetAllNums) \
    X(NuviOmDevmSignatureGetList) X(NuviOmDevmSignatureDelete) X(NuviOmDevmSignatureQuery) \
    X(NuviHidRegisterMsgCallback) X(NuviHidInitialize) X(NuviHidSetServerName) \
    X(NuviHidWriteDataToSendQueue) X(NuviHidCreateChannel) X(NuviHidSetChannelParam) X(NuviHidStartChannel) \
    X(NuviHidStopChannel) X(NuviHidDestroyChannel) X(NuviHidSetQueue) X(NuviHidFreeQueue)

#define NUVI_DEVM_NOOP_ONE(X) \
    X(GCU_DateTimeChange) X(GCU_IsLocalTimeValid) X(GCU_IsLocalTimeDataValid) X(GCU_IsUTCTimeValid)

#define NUVI_DEVM_NOOP_NULL(X) \
    X(NuviOmDevmGetTermModel) X(NuviOmDevmGetTermElabel) X(NuviOmDevmGetTermSn) X(GCU_GetTimeZoneName)

#define NUVI_DEVM_NOOP_VOID(X) X(GCU_AddDays) X(NuviOmDevmGetGlobalVersion)

/* -1 for a null first argument, else 0; the record is left as it was. */
#define NUVI_DEVM_NOOP_CHECKED(X) \
    X(NuviDevmGetGpuInfo) X(NuviDevmGetSystemInfo) X(NuviDevmIsSupportWlanSta) X(NuviDevmIsWlanStaOpened)

#define NUVI_DEVM_DECL_U32(name) NUVI_API u32 name(NUVI_DEVM_ANY_ARGS);
#define NUVI_DEVM_DECL_PTR(name) NUVI_API const char *name(NUVI_DEVM_ANY_ARGS);
#define NUVI_DEVM_DECL_VOID(name) NUVI_API void name(NUVI_DEVM_ANY_ARGS);
#define NUVI_DEVM_DECL_CHECKED(name) NUVI_API i32 name(void *record);
NUVI_DEVM_NOOP_ZERO(NUVI_DEVM_DECL_U32)
NUVI_DEVM_NOOP_ONE(NUVI_DEVM_DECL_U32)
NUVI_DEVM_NOOP_NULL(NUVI_DEVM_DECL_PTR)
NUVI_DEVM_NOOP_VOID(NUVI_DEVM_DECL_VOID)
NUVI_DEVM_NOOP_CHECKED(NUVI_DEVM_DECL_CHECKED)

NUVI_EXTERN_C_END

#endif /* OM_DEVM_CLIENT_H */
