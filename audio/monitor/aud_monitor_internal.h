/*
 * What the files of the device monitor share and nobody else uses: the log
 * macro and the control-request names.
 */
#ifndef AUD_MONITOR_INTERNAL_H
#define AUD_MONITOR_INTERNAL_H

#include "aud_dev_monitor.h"

#define MONIT_LOG(...) AudMonitorLog(__FILE__, __LINE__, __VA_ARGS__)

/* aud_dev_monitor.cpp */
const char *MonitCtrlIdName(u32 id);

#endif /* AUD_MONITOR_INTERNAL_H */
