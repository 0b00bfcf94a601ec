// Encoder and stream control towards the endpoint: the 4K support announcement.
#include "pc_encoder_ctrl.h"

#include "pc_channel.h"
#include "pc_dispatch.h"
#include "pc_log.h"
#include "pc_msg.h"

// Handler of API message 15: 40003 carries the 4K-at-30 flag as its sub id.
u32 ProjectionClientSend4KSupport(u32 msgId, const void *body, u32 bodyLen)
{
    (void)msgId;
    (void)body;
    (void)bodyLen;
    u32 support = GetIsSupport4K();
    u32 ret = ProjectionClientSendCtrlMessageToDev(PROJECTION_C_TCP_CLT_2_SRV_SUPPORT_4_K_30, support, 0, nullptr, 0);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "SendCtrlMessageToDev[%d] send 4k30: 0x%x",
               static_cast<int>(PROJECTION_C_TCP_CLT_2_SRV_SUPPORT_4_K_30), ret);
    } else {
        PC_LOG(PC_LOG_INFO, "send support 4k %d", static_cast<int>(support));
    }
    return 0;
}
