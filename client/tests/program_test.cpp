#include <gtest/gtest.h>

#include "gui_test_support.h"

GUI_TEST_MAIN()
