#include "mirror_tool_drag.h"

#include <QDebug>
#include <QEvent>
#include <QKeyEvent>
#include <QList>
#include <QRectF>
#include <QSize>
#include <QWidget>

namespace {

// Half of the size, each coordinate rounded with halves going up.
QPoint HalfOf(const QSize &size)
{
    return QPoint(size.width(), size.height()) / 2.0;
}

}  // namespace

void MirrorToolDrag::installOnDescendants(QWidget *tool)
{
    const QList<QWidget *> children = tool->findChildren<QWidget *>();
    for (QWidget *child : children) {
        child->installEventFilter(tool);
    }
}

MirrorToolDrag::MouseAction MirrorToolDrag::classify(const QWidget *tool, const QObject *watched, const QEvent *e)
{
    if (!watched->isWidgetType() || !tool->isAncestorOf(static_cast<const QWidget *>(watched))) {
        return MouseAction::None;
    }
    switch (e->type()) {
    case QEvent::MouseButtonPress:
        return MouseAction::Press;
    case QEvent::MouseButtonRelease:
        return MouseAction::Release;
    case QEvent::MouseMove:
        return MouseAction::Move;
    default:
        return MouseAction::None;
    }
}

bool MirrorToolDrag::takeClick()
{
    if (!m_clickArmed) {
        m_clickArmed = true;
        return false;
    }
    return true;
}

void MirrorToolDrag::checkDragDistance(const QPoint &pos, QPoint &lastPos)
{
    const QPoint moved = pos - lastPos;
    if (qAbs(moved.x()) >= m_dragThreshold || qAbs(moved.y()) >= m_dragThreshold) {
        m_clickArmed = false;
    }
    lastPos = pos;
}

QPoint MirrorToolDrag::placeAt(QWidget *tool, const QRect &bounds, const QPoint &anchor)
{
    m_bounds = bounds;
    const QSize size = tool->size();
    QPoint bottomRight = anchor + HalfOf(size);
    if (bottomRight.x() > bounds.right()) {
        bottomRight.setX(bounds.right());
    }
    if (bottomRight.y() > bounds.bottom()) {
        bottomRight.setY(bounds.bottom());
    }
    QPoint topLeft = bottomRight - QPoint(size.width(), size.height());
    if (topLeft.x() < bounds.left()) {
        topLeft.setX(bounds.left());
    }
    if (topLeft.y() < bounds.top()) {
        topLeft.setY(bounds.top());
    }
    tool->move(topLeft);
    tool->repaint();
    return (topLeft + bottomRight) / 2.0;
}

QPoint MirrorToolDrag::dragAnchor(const QWidget *tool, const QPoint &globalPos, const QPoint &pressOffset)
{
    // The exact centre of the own rectangle, so that placeAt puts the
    // window where the mouse drags it.
    return globalPos - pressOffset + HalfOf(tool->size());
}

bool MirrorToolDrag::isShowNormalKey(const QKeyEvent *e)
{
    qInfo() << " keyPressEvent " << e->key();
    return e->key() == Qt::Key_Escape;
}
