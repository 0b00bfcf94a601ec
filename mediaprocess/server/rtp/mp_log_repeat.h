/*
 * Server-log lines that can repeat per packet or per buffer (a failed
 * allocation, a refused packet): each call site writes one line a second,
 * and the next line it writes carries how many were held back meanwhile.
 * The files of the data path use it instead of MP_LOG for those lines.
 */
#ifndef MP_LOG_REPEAT_H
#define MP_LOG_REPEAT_H

#include "media_process_log.h"
#include "os_log.h"

#define MP_LOG_REPEATED(level, fmt, ...) OS_LOG_REPEATED(MP_LOG, level, fmt, ##__VA_ARGS__)

#endif /* MP_LOG_REPEAT_H */
