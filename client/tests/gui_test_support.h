#ifndef GUI_TEST_SUPPORT_H
#define GUI_TEST_SUPPORT_H
#endif
