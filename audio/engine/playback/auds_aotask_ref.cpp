/*
 * auds_aotask_ref
 */
#include "auds_aotask_info.h"
