/*
 * The mirror tool bar's state as the projection client reports it, a JSON
 * text {"toolBarStatus": {"homeButton": {"isValid": n}}} or the same with
 * "backButton": which remote button it names and whether that button works.
 */
#ifndef TOOL_BAR_STATUS_H
#define TOOL_BAR_STATUS_H

#include <QString>

#include "nuvi_base.h"

struct ToolBarButtonStatus {
    enum Button { None, Home, Back };
    Button button = None;
    int valid = 0;  // "isValid" of the button's object; 0 when missing
};

/* The home button when its object is there and not empty, else the back
 * button on the same terms; None for an empty or unparsable text, or one
 * without either object. */
NUVI_API ToolBarButtonStatus ReadToolBarStatus(const QString &text);

#endif /* TOOL_BAR_STATUS_H */
