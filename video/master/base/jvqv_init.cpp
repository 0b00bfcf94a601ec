/*
 * Load-time tables of the engine: the task-id map that the message layer
 * walks to build its route blocks, the message-record filters, the LED
 * parameter names, the overuse low thresholds, the FEC lost levels and the
 * initial RTP payload length. None of them is written after load.
 */
#include "jvqv_tables.h"

#include "jvqv_internal.h"

extern "C" u32 GetMaxNaluLenFromXml(void);

namespace {

// The task-id table in its order (VDM and COMMON last).
const u32 kTaskIds[JVQV_TASK_ID_COUNT] = {
    TASKIDX_VCTL, TASKIDX_VIO,  TASKIDX_RTP,     TASKIDX_VSPC,     TASKIDX_VCODEC,     TASKIDX_VENCIMG,
    TASKIDX_VDECSTM, TASKIDX_VMOUSE, TASKIDX_VSPR, TASKIDX_VSPS,    TASKIDX_VLCM,       TASKIDX_VRMS,
    TASKIDX_SNMP, TASKIDX_VIMG, TASKIDX_VCAP,    TASKIDX_SWHV,     TASKIDX_VLKSYNC,    TASKIDX_VLKS,
    TASKIDX_VLKSCFG, TASKIDX_VLKSOSDCFG, TASKIDX_VLKSGRAPH, TASKIDX_VDM, TASKIDX_COMMON,
};

}  // namespace

const std::unordered_map<u32, std::string> g_taskIdNameMap = {
    { 1, "VCTL" },     { 3, "VIO" },      { 4, "RTP" },      { 5, "VSPC" },      { 6, "VCODEC" },
    { 7, "VENCIMG" },  { 8, "VDECSTM" },  { 9, "VMOUSE" },   { 10, "VSPR" },     { 11, "VSPS" },
    { 12, "VLCM" },    { 13, "VRMS" },    { 14, "SNMP" },    { 15, "VIMG" },     { 16, "VCAP" },
    { 17, "SWHV" },    { 142, "VLKSYNC" }, { 143, "VLKS" },  { 144, "VLKSCFG" }, { 145, "VLKSOSDCFG" },
    { 146, "VLKSGRAPH" }, { 20, "VDM" },  { 1001, "COMMON" },
};

const std::unordered_set<u16> g_vidMsgRecordFilter = { VID_SUB_REPORT_DEC_FORMAT, VID_SUB_UPDATE_ENC_PARAMS };
const std::unordered_set<u16> g_codecMsgRecordFilter = { MSG_STMPROC_M3_SET_SEC_ENC_PARAMS };

const char *const g_ledParamBrightness = "Brightness";
const char *const g_ledParamVolume = "Volume";
const char *const g_ledParamLayoutMode = "LayoutMode";
const char *const g_ledParamHue = "Hue";
const char *const g_ledResolution4k = "4k";
const char *const g_ledResolution1080p = "1080p";

const std::pair<u32, u32> g_overuseLowAfterUp[3] = { { 22, 42 }, { 10, 30 }, { 0, 15 } };
const std::pair<u32, u32> g_overuseLowDefault[3] = { { 22, 42 }, { 10, 20 }, { 0, 7 } };

const std::map<u32, u32> g_secLostRateLevelMap = {
    { 0, 0 }, { 600, 2 }, { 1200, 3 }, { 2000, 4 }, { 3500, 5 }, { 6500, 6 },
};
const std::map<u32, u32> g_secConstLostLevelMap = {
    { 0, 0 }, { 1, 2 }, { 2, 3 }, { 4, 4 }, { 6, 5 }, { 8, 6 }, { 10, 7 },
};

u16 g_ulJvqvMTU = static_cast<u16>(GetMaxNaluLenFromXml());

static_assert(sizeof(kTaskIds) / sizeof(kTaskIds[0]) == JVQV_TASK_ID_COUNT, "23 task ids");

const char *JvqvTaskIdName(u32 taskId)
{
    auto it = g_taskIdNameMap.find(taskId);
    return it == g_taskIdNameMap.end() ? nullptr : it->second.c_str();
}

const u32 *JvqvTaskIds(void)
{
    return kTaskIds;
}
