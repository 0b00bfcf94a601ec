/*
 * The projection control windows that the main window opens and feeds, in
 * one include.
 */
#ifndef CONTROL_WINDOWS_H
#define CONTROL_WINDOWS_H

#include "input_association_dialog.h"
#include "mirror_show_dialog.h"
#include "setting_dialog.h"
#include "setting_menu_dialog.h"

#endif /* CONTROL_WINDOWS_H */
