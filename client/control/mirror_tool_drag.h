/*
 * MirrorToolDrag: drag, placement, click gate and key handling shared by the
 * floating tools of the mirror show window (the tool bar and the home tool).
 * The tool keeps one instance, makes it a friend, and forwards its event
 * filter, mouse-move and key handlers here. A tool has the public members
 * m_lastPos, placeAt, applyPanelStyle and the signals signalStartMirrorTime
 * and signalShowNormal.
 */
#ifndef MIRROR_TOOL_DRAG_H
#define MIRROR_TOOL_DRAG_H

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPoint>
#include <QRect>

#include "nuvi_base.h"
#include "qz_dialog.h"

class QObject;
class QWidget;

class NUVI_API MirrorToolDrag {
public:
    // What a filtered event of a descendant asks of the tool.
    enum class MouseAction { None, Press, Release, Move };

    // Makes tool the event filter of every descendant widget.
    static void installOnDescendants(QWidget *tool);
    // Press, release or move when watched is a descendant widget of tool.
    static MouseAction classify(const QWidget *tool, const QObject *watched, const QEvent *e);

    // The click gate: true when the click acts; a disarmed gate swallows
    // this click and re-arms.
    bool takeClick();
    // Disarms the gate when pos moved by the threshold or more on either
    // axis since lastPos; lastPos becomes pos in every case.
    void checkDragDistance(const QPoint &pos, QPoint &lastPos);
    // Moves tool inside bounds, centred on anchor where possible; stores the
    // bounds and returns the midpoint of the placed corners.
    QPoint placeAt(QWidget *tool, const QRect &bounds, const QPoint &anchor);
    // Anchor of a drag: the window position the mouse asks for, plus the
    // tool's half size.
    static QPoint dragAnchor(const QWidget *tool, const QPoint &globalPos, const QPoint &pressOffset);
    // Logs the key; true for Escape (the tool leaves full screen).
    static bool isShowNormalKey(const QKeyEvent *e);

    // Event filter of the descendants: every event restarts the mirror
    // window's timer; presses, releases and moves of descendant widgets go
    // to the tool's own handlers, a release checking the drag distance
    // first. The event is not consumed.
    template <typename Tool>
    bool filterEvent(Tool *tool, QObject *watched, QEvent *e);
    // Mouse move: drags the tool inside the last bounds while the left
    // button is marked as pressed; restyles the panel in every case.
    template <typename Tool>
    void dragMove(Tool *tool, QMouseEvent *e);
    // Key press: Escape asks the mirror window to leave full screen; every
    // other key is ignored.
    template <typename Tool>
    static void keyPress(Tool *tool, QKeyEvent *e);

    bool clickArmed() const { return m_clickArmed; }

private:
    bool m_clickArmed = true;
    QRect m_bounds;
    int m_dragThreshold = 20;
};

template <typename Tool>
bool MirrorToolDrag::filterEvent(Tool *tool, QObject *watched, QEvent *e)
{
    emit tool->signalStartMirrorTime();
    switch (classify(tool, watched, e)) {
    case MouseAction::Press:
        tool->mousePressEvent(static_cast<QMouseEvent *>(e));
        break;
    case MouseAction::Release:
        checkDragDistance(tool->pos(), tool->m_lastPos);
        tool->mouseReleaseEvent(static_cast<QMouseEvent *>(e));
        break;
    case MouseAction::Move:
        tool->mouseMoveEvent(static_cast<QMouseEvent *>(e));
        break;
    case MouseAction::None:
        break;
    }
    return tool->QZDialog::eventFilter(watched, e);
}

template <typename Tool>
void MirrorToolDrag::dragMove(Tool *tool, QMouseEvent *e)
{
    if (tool->m_mousePressed) {
        tool->placeAt(m_bounds, dragAnchor(tool, e->globalPos(), tool->m_dragOffset), true);
    }
    tool->applyPanelStyle();
}

template <typename Tool>
void MirrorToolDrag::keyPress(Tool *tool, QKeyEvent *e)
{
    if (isShowNormalKey(e)) {
        emit tool->signalShowNormal(e);
    }
}

#endif /* MIRROR_TOOL_DRAG_H */
