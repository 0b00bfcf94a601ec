// Video client start-up, callback registration and notifications.
#include <cstring>

#include "nuvi_video_notify.h"

namespace {
// Set once by NuviVideoInit; "" before.
char g_procName[16] = "";
}  // namespace

extern "C" {

const char *NuviVideoGetServiceName(void) { return g_procName; }

}  // extern "C"
