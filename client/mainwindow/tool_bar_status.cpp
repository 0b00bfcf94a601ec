/*
 * Walks the nested JSON objects down to one button's entry; a missing or mistyped level reads as
 * an empty object, so it needs no error branch.
 */
#include "tool_bar_status.h"

#include <QJsonDocument>
#include <QJsonObject>

ToolBarButtonStatus ReadToolBarStatus(const QString &text)
{
    ToolBarButtonStatus status;
    if (text.isEmpty()) {
        return status;
    }
    const QJsonObject root = QJsonDocument::fromJson(text.toUtf8()).object();
    if (root.isEmpty()) {
        return status;
    }
    const QJsonObject bar = root.value(QStringLiteral("toolBarStatus")).toObject();
    const QJsonObject home = bar.value(QStringLiteral("homeButton")).toObject();
    if (!home.isEmpty()) {
        status.button = ToolBarButtonStatus::Home;
        // Only a whole JSON number is taken: 2 stays 2, while true, "1" or 1.5 give 0.
        status.valid = home.value(QStringLiteral("isValid")).toInt(0);
        return status;
    }
    const QJsonObject back = bar.value(QStringLiteral("backButton")).toObject();
    if (!back.isEmpty()) {
        status.button = ToolBarButtonStatus::Back;
        status.valid = back.value(QStringLiteral("isValid")).toInt(0);
    }
    return status;
}
