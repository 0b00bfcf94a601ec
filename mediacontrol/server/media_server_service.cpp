/* Filled by its owner. */
#include "media_server_internal.h"
