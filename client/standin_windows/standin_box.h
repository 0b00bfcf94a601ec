/*
 * The shape every stand-in window has: one white box in the dialog's grid.
 */
#ifndef STANDIN_BOX_H
#define STANDIN_BOX_H

#include <QGridLayout>
#include <QWidget>

#include "qz_dialog.h"

// Lays *box (made here) into a new grid of dialog; returns the grid.
inline QGridLayout *StandinBoxLayout(QZDialog *dialog, QWidget **box)
{
    auto *layout = new QGridLayout(dialog);
    layout->setObjectName(QStringLiteral("gridLayoutMain"));
    *box = new QWidget(dialog);
    (*box)->setObjectName(QStringLiteral("widgetWindow"));
    (*box)->setStyleSheet(QStringLiteral("#widgetWindow{background-color:#FFFFFF;}"));
    layout->addWidget(*box, 0, 0);
    return layout;
}

#endif  // STANDIN_BOX_H
