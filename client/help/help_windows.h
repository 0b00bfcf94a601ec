/*
 * The help, about, privacy and upgrade dialogs that the main window and the
 * other windows open.
 */
#ifndef HELP_WINDOWS_H
#define HELP_WINDOWS_H

#include "about_dialog.h"
#include "help_interface_dialog.h"
#include "privacy_statement_dialog.h"
#include "q_help_dialog.h"
#include "upgrade_dialog.h"

#endif /* HELP_WINDOWS_H */
