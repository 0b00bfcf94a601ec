/*
 * The main control's records and containers built at load.
 */
#include "jvqv_ctrl_records.h"

JvqvOutPortCapability g_outPortCapability[JVQV_OUT_PORT_CAP_NUM];
std::atomic<u32> g_hardCodecType{0};
u32 g_ulJvqvtest[JVQV_TEST_DOT_NUM];
u32 m_udwJvqvTestQPMinI = 0xFFFFFFFFu;
u32 m_udwJvqvTestQPMaxI = 0xFFFFFFFFu;
u32 m_udwJvqvTestQPMinP = 0xFFFFFFFFu;
u32 m_udwJvqvTestQPMaxP = 0xFFFFFFFFu;

/* Lock-free and unordered: a count may only be read as a hint. */
void JVQV_TestDotAdd(u32 dot)
{
    if (dot < JVQV_TEST_DOT_NUM) {
        (void)__atomic_fetch_add(&g_ulJvqvtest[dot], 1u, __ATOMIC_RELAXED);
    }
}
std::map<u32, u32> g_outPortQueHandles;
std::map<u32, u32> g_overlayQueHandles;
std::string g_advShmQueServerName;
std::map<u32, VdmFocusInfo> g_vdmFocusInfos;
std::queue<VdmPtzfCtrlParam> g_vdmPtzfCtrlQueue;
