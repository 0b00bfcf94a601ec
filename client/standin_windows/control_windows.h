/*
 * The projection control windows that the main window opens and feeds, in
 * one include. Each stand-in line gives way to its real window.
 */
#ifndef CONTROL_WINDOWS_H
#define CONTROL_WINDOWS_H

#include "association_standin.h"
#include "settings_standin.h"
#include "mirror_standin.h"

#endif /* CONTROL_WINDOWS_H */
