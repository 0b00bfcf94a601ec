/*
 * Stand-in for the stream-layer operations that later work builds on the
 * lifecycle: receive and send threads, the 10 ms tick, session and user
 * logs, SNP, redirect modes, channel configuration and the
 * send-rate strategy's records. Timer functions do nothing; operations with
 * a result refuse, since none of their work is done here.
 */
#include "standin_stream_deps.h"

/* Weak, so the real definition wins once its source is in the library. */
#define NUVI_WEAK __attribute__((weak))

NUVI_WEAK void StrmStrgyInitLineRetransCtrl(StrmLineRetransCtrl *ctrl, StrmUser *user)
{
    *ctrl = StrmLineRetransCtrl{};
    ctrl->owner = user;
}

NUVI_WEAK void StrmStrgyReleaseLineRetransCtrl(StrmLineRetransCtrl *ctrl)
{
    StrmStopTimer(&ctrl->timer);
    *ctrl = StrmLineRetransCtrl{};
}

NUVI_WEAK void StrgyRetransAdjust(StrmLineRetransCtrl *)
{
}

