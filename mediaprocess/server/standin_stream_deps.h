/*
 * What the stream layer's lifecycle and task call of the parts of the
 * media-process server that are not built yet: the RTP/RTCP/transport stack,
 * the later stream-layer operations (addressing,
 * logs, data path, channel configuration, strategy).
 * Each is defined weakly by a stand-in file named for it until the real one
 * lands; then the declaration moves to that part's header and the stand-in
 * goes.
 */
#ifndef STANDIN_STREAM_DEPS_H
#define STANDIN_STREAM_DEPS_H

#include "mp_stream_internal.h"
#include "rtp_buffer.h"
#include "rtp_instance.h"
#include "rtp_transport.h"
#include "rtp_send.h"
#include "rtp_trace.h"
#include "crypto_rtp.h"
#include "rtp_rtcp.h"
#include "mp_stream_strgy.h"
#include "mp_stream_path.h"

NUVI_EXTERN_C_BEGIN

/* Instances and transports are named by the stack's u32 handles, which the
 * records keep in u64 fields; crypto sessions (crypto_rtp.h) are kept there
 * as pointers. */

NUVI_EXTERN_C_END

#endif /* STANDIN_STREAM_DEPS_H */
