#ifndef TRAY_ICON_H
#define TRAY_ICON_H
#endif
