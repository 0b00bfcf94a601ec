/*
 * auds_aotask
 */
#include "auds_aotask_info.h"
