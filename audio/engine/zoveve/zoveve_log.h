/* Log levels of the ZovEVE instance code; the hook, level and LOG_TRACE
 * are the shared ones. */
#ifndef ZOVEVE_LOG_H
#define ZOVEVE_LOG_H

#include "jvq_zoveve_base.h"

#define ZOVEVE_LOG_ERR JVQ_ZOVEVE_LOG_ERR
#define ZOVEVE_LOG_WARN JVQ_ZOVEVE_LOG_WARN
#define ZOVEVE_LOG_INFO JVQ_ZOVEVE_LOG_INFO
#define ZOVEVE_LOG_DETAIL JVQ_ZOVEVE_LOG_DETAIL

#endif
