/*
 * Plain exports of libpontivar_wrapper that carry no behaviour of their own.
 * The SDK log itself lives once per process in libpontivar_sdk_inner.
 */
#include "pontivar_sdk_log.h"

void SetCurrentWorkDirectory(void)
{
}
