/*
 * auds_aotask_frame
 */
#include "auds_aotask_info.h"
