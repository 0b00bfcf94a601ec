/*
 * The image task: the AI outputs' connection records.
 */
#include "jvqv_img.h"

VideoAiPortConnectInfo g_aiPortConnectInfo[JVQV_AI_PORT_CONNECT_NUM];
