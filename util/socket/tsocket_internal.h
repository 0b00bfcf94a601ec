/* Shared inside the socket layer only: the log and assertion macros. */
#ifndef TSOCKET_INTERNAL_H
#define TSOCKET_INTERNAL_H

#include "tsocket.h"

#define TSOCKET_LOG(level, ...) tsocket_log_output((level), __LINE__, __FILE__, __VA_ARGS__)
#define TSOCKET_ASSERT(expr) ((expr) ? (void)0 : tsocket_assert_in(#expr, __FILE__, __LINE__))

#endif /* TSOCKET_INTERNAL_H */
