// placeholder
#include <gtest/gtest.h>
#include "mp_stream_addr.h"
TEST(StrmAddr, Builds) { EXPECT_STREQ("STG", StrmSockModeName(2)); }
