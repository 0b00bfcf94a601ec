/*
 * auds_aomatrix
 */
#include "auds_aotask_info.h"
