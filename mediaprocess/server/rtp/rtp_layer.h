/*
 * What the folders above reach of the RTP/RTCP stack: buffers and queues,
 * headers, instances, transports, RTCP, the receive and send paths, traces,
 * utilities and the repeated-log helper.
 */
#ifndef RTP_LAYER_H
#define RTP_LAYER_H

#include "mp_log_repeat.h"
#include "rtp_buffer.h"
#include "rtp_hdr.h"
#include "rtp_instance.h"
#include "rtp_recv.h"
#include "rtp_rtcp.h"
#include "rtp_send.h"
#include "rtp_trace.h"
#include "rtp_transport.h"
#include "rtp_util.h"

#endif /* RTP_LAYER_H */
