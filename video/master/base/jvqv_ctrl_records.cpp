/*
 * The main control's records and containers built at load.
 */
#include "jvqv_ctrl_records.h"

JvqvOutPortCapability g_outPortCapability[JVQV_OUT_PORT_CAP_NUM];
u32 g_hardCodecType = 0;
std::map<u32, u32> g_outPortQueHandles;
std::map<u32, u32> g_overlayQueHandles;
std::string g_advShmQueServerName;
std::map<u32, VdmFocusInfo> g_vdmFocusInfos;
std::queue<VdmPtzfCtrlParam> g_vdmPtzfCtrlQueue;
