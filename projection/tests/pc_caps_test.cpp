// Media capability exchange and capability selection.
#include <gtest/gtest.h>

#include "pc_caps.h"
