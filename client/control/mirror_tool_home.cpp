// The generated form, named here so that the build generates it.
#include "ui_mirror_tool_home.h"

#include "mirror_tool_home.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>

namespace {

const char kPanelStyle[] = "QWidget { background-color:#E54D4D4D;border-radius:32px;}";

}  // namespace

MirrorToolHome::MirrorToolHome(QWidget *parent) : QZDialog(parent)
{
    setupUi(this);
    m_placesItself = true;  // placeAt keeps it over the mirrored monitor
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::MSWindowsFixedSizeDialogHint);
    setAttribute(Qt::WA_TranslucentBackground);
    applyPanelStyle();
    MirrorToolDrag::installOnDescendants(this);
}

MirrorToolHome::~MirrorToolHome() = default;

void MirrorToolHome::placeAt(const QRect &bounds, const QPoint &anchor, bool flag)
{
    const QPoint centre = m_drag.placeAt(this, bounds, anchor);
    emit signalPos(centre, flag);
}

void MirrorToolHome::setExitMode(bool on)
{
    m_exitMode = on;
}

void MirrorToolHome::applyExitMode()
{
    pushButtonMirrorSide->setObjectName(m_exitMode ? QStringLiteral("pushButtonMirrorExit")
                                                   : QStringLiteral("pushButtonMirrorSide"));
    // The application style sheet selects the button by its new name.
    pushButtonMirrorSide->setStyle(pushButtonMirrorSide->style());
}

void MirrorToolHome::applyPanelStyle()
{
    widgetMirrorToolHome->setStyleSheet(QLatin1String(kPanelStyle));
}

void MirrorToolHome::on_pushButtonMirrorSide_clicked()
{
    if (!m_drag.takeClick()) {
        return;
    }
    if (m_exitMode) {
        emit signalExitMirror();
    } else {
        emit signalHomeButton();
    }
}

void MirrorToolHome::resizeWindow()
{
}

void MirrorToolHome::keyPressEvent(QKeyEvent *e)
{
    MirrorToolDrag::keyPress(this, e);
}

void MirrorToolHome::mouseMoveEvent(QMouseEvent *e)
{
    m_drag.dragMove(this, e);
}

bool MirrorToolHome::eventFilter(QObject *watched, QEvent *e)
{
    return m_drag.filterEvent(this, watched, e);
}
