/*
 * Turns one input record into input events: mouse records move the
 * absolute pointer and press buttons and the wheel (a bounded number of
 * steps per record), keyboard records press keys of the key table, touch
 * records drive one contact in a fixed slot.
 * Records of any other type, and actions not listed, write nothing.
 */
#include "rvrs_ctl.h"

#include <linux/input.h>
#include <stdio.h>

/* The 104 keys of a full PC keyboard with numeric keypad. */
const unsigned char g_rvrsCtlKeyTable[RVRS_CTL_KEY_TABLE_LEN][2] = {
    {1, 41},    {59, 58},   {60, 59},   {61, 60},   {62, 61},   {63, 62},   {64, 63},
    {65, 64},   {66, 65},   {67, 66},   {68, 67},   {87, 68},   {88, 69},   {99, 70},
    {70, 71},   {119, 72},  {41, 53},   {2, 30},    {3, 31},    {4, 32},    {5, 33},
    {6, 34},    {7, 35},    {8, 36},    {9, 37},    {10, 38},   {11, 39},   {12, 45},
    {13, 46},   {14, 42},   {110, 73},  {102, 74},  {104, 75},  {69, 83},   {98, 84},
    {55, 85},   {74, 86},   {15, 43},   {16, 20},   {17, 26},   {18, 8},    {19, 21},
    {20, 23},   {21, 28},   {22, 24},   {23, 12},   {24, 18},   {25, 19},   {26, 47},
    {27, 48},   {43, 49},   {111, 76},  {107, 77},  {109, 78},  {71, 95},   {72, 96},
    {73, 97},   {78, 87},   {58, 57},   {30, 4},    {31, 22},   {32, 7},    {33, 9},
    {34, 10},   {35, 11},   {36, 13},   {37, 14},   {38, 15},   {39, 51},   {40, 52},
    {28, 40},   {75, 92},   {76, 93},   {77, 94},   {42, 225},  {44, 29},   {45, 27},
    {46, 6},    {47, 25},   {48, 5},    {49, 17},   {50, 16},   {51, 54},   {52, 55},
    {53, 56},   {54, 229},  {103, 82},  {79, 89},   {80, 90},   {81, 91},   {96, 88},
    {29, 224},  {125, 227}, {56, 226},  {57, 44},   {100, 230}, {126, 231}, {127, 101},
    {97, 228},  {105, 80},  {108, 81},  {106, 79},  {82, 98},   {83, 99},   {0, 0},
    {0, 0},     {0, 0},     {0, 0},
};

static int IsPress(int action)
{
    return action == RVRS_ACT_PRESS || action == RVRS_ACT_PRESS_ALT;
}

static int IsRelease(int action)
{
    return action == RVRS_ACT_RELEASE || action == RVRS_ACT_RELEASE_ALT;
}

static int IsMove(int action)
{
    return action == RVRS_ACT_MOVE || action == RVRS_ACT_MOVE_ALT;
}

/* ---- mouse ---- */

static void MouseMove(const RvrsCtlDevices *devs, const PontivarReverseCtrlEvent *event)
{
    UinputEmit(EV_ABS, ABS_X, event->x, 0, devs->absFd);
    UinputEmit(EV_ABS, ABS_Y, event->y, 1, devs->absFd);
}

/* The button code of a record, or -1 for a value that names no button. */
static int MouseButtonCode(int button)
{
    switch (button) {
    case RVRS_BUTTON_LEFT:
        return BTN_LEFT;
    case RVRS_BUTTON_RIGHT:
        return BTN_RIGHT;
    case RVRS_BUTTON_MIDDLE:
        return BTN_MIDDLE;
    default:
        return -1;
    }
}

static void MouseButton(const RvrsCtlDevices *devs, int button, int value)
{
    int code = MouseButtonCode(button);
    if (code >= 0) {
        UinputEmit(EV_KEY, code, value, 1, devs->kbdFd);
    }
}

/* A count past the bound means no wheel one record can describe: it is
 * refused whole, so the records behind it are not held up. */
static void MouseWheel(const RvrsCtlDevices *devs, int count, int step)
{
    if (count > PONTIVAR_RVRS_WHEEL_COUNT_MAX) {
        printf("wheel count %d refused.\n", count);
        return;
    }
    for (int i = 0; i < count; i++) {
        UinputEmit(EV_REL, REL_WHEEL, step, 1, devs->kbdFd);
    }
}

static void DispatchMouse(const RvrsCtlDevices *devs, const PontivarReverseCtrlEvent *event)
{
    int action = event->action;
    if (IsPress(action)) {
        MouseMove(devs, event);
        MouseButton(devs, event->button, 1);
    } else if (IsRelease(action)) {
        MouseButton(devs, event->button, 0);
    } else if (IsMove(action)) {
        MouseMove(devs, event);
    } else if (action == PONTIVAR_RVRS_ACT_WHEEL_UP) {
        MouseWheel(devs, event->wheelCount, 1);
    } else if (action == PONTIVAR_RVRS_ACT_WHEEL_DOWN) {
        MouseWheel(devs, event->wheelCount, -1);
    }
}

/* ---- keyboard ---- */

static int KeyInTable(int code)
{
    for (size_t i = 0; i < RVRS_CTL_KEY_TABLE_LEN; i++) {
        if (g_rvrsCtlKeyTable[i][0] != 0 && g_rvrsCtlKeyTable[i][0] == code) {
            return 1;
        }
    }
    return 0;
}

static void DispatchKeyboard(const RvrsCtlDevices *devs, const PontivarReverseCtrlEvent *event)
{
    int code = event->y;
    if (IsPress(event->action)) {
        if (!KeyInTable(code)) {
            printf("no such key %u %u.\n", (unsigned)code, (unsigned)event->x);
            return;
        }
        UinputEmit(EV_KEY, code, 1, 1, devs->kbdFd);
        if (code == KEY_ESC) {
            UinputEmit(EV_KEY, code, 0, 1, devs->kbdFd);
            UinputEmit(EV_KEY, code, 1, 1, devs->kbdFd);
        }
    } else if (IsRelease(event->action)) {
        if (!KeyInTable(code)) {
            printf("no such key %u.\n", (unsigned)code);
            return;
        }
        UinputEmit(EV_KEY, code, 0, 1, devs->kbdFd);
    }
}

/* ---- touch ---- */

typedef enum { TOUCH_NONE, TOUCH_DOWN, TOUCH_MOVE, TOUCH_UP } TouchStep;

static TouchStep TouchStepOf(int action, int kind)
{
    if (kind == RVRS_TOUCH_SINGLE) {
        if (IsPress(action)) {
            return TOUCH_DOWN;
        }
        if (IsMove(action)) {
            return TOUCH_MOVE;
        }
        if (IsRelease(action)) {
            return TOUCH_UP;
        }
        return TOUCH_NONE;
    }
    if (kind == RVRS_TOUCH_MOVE_ONLY_A || kind == RVRS_TOUCH_MOVE_ONLY_B) {
        return IsMove(action) ? TOUCH_MOVE : TOUCH_NONE;
    }
    return TOUCH_NONE;
}

static void TouchMove(int fd, const PontivarReverseCtrlEvent *event)
{
    UinputEmit(EV_ABS, ABS_MT_TRACKING_ID, RVRS_TOUCH_TRACKING_ID, 0, fd);
    UinputEmit(EV_ABS, ABS_MT_POSITION_X, event->touchX, 0, fd);
    UinputEmit(EV_ABS, ABS_MT_POSITION_Y, event->touchY, 1, fd);
}

static void DispatchTouch(const RvrsCtlDevices *devs, const PontivarReverseCtrlEvent *event)
{
    int fd = devs->touchFd;
    switch (TouchStepOf(event->action, event->touchKind)) {
    case TOUCH_DOWN:
        UinputEmit(EV_KEY, BTN_TOUCH, 1, 0, fd);
        UinputEmit(EV_ABS, ABS_MT_TRACKING_ID, RVRS_TOUCH_TRACKING_ID, 0, fd);
        UinputEmit(EV_ABS, ABS_MT_POSITION_X, event->touchX, 0, fd);
        UinputEmit(EV_ABS, ABS_MT_POSITION_Y, event->touchY, 0, fd);
        UinputEmit(EV_ABS, ABS_MT_PRESSURE, RVRS_TOUCH_PRESSURE_MAX, 1, fd);
        TouchMove(fd, event);
        break;
    case TOUCH_MOVE:
        TouchMove(fd, event);
        break;
    case TOUCH_UP:
        UinputEmit(EV_KEY, BTN_TOUCH, 0, 0, fd);
        UinputEmit(EV_ABS, ABS_MT_PRESSURE, 0, 0, fd);
        UinputEmit(EV_ABS, ABS_MT_TRACKING_ID, -1, 1, fd);
        break;
    case TOUCH_NONE:
        break;
    }
}

void RvrsCtlDispatch(const RvrsCtlDevices *devs, const PontivarReverseCtrlEvent *event)
{
    switch (event->type) {
    case PONTIVAR_RVRS_TYPE_MOUSE:
        DispatchMouse(devs, event);
        break;
    case PONTIVAR_RVRS_TYPE_KEYBOARD:
        DispatchKeyboard(devs, event);
        break;
    case PONTIVAR_RVRS_TYPE_TOUCH:
        DispatchTouch(devs, event);
        break;
    default:
        break;
    }
}
