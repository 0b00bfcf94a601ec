/*
 * QZDialog: the frameless window with its box, dragging, combo-box pop-ups,
 * box-size following and the screen signals that trigger rescaling. The
 * recording and rescaling themselves are in qz_dialog_scale.cpp.
 */
#include "qz_dialog.h"

#include <new>

#include <QApplication>
#include <QComboBox>
#include <QDebug>
#include <QDesktopWidget>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <qpa/qplatformscreen.h>

#include "app_constants.h"
#include "config.h"

namespace {

// Size of a widget that was never laid out.
const QSize kUnlaidBoxSize(100, 30);
// Horizontal offset of a combo-box pop-up from its combo box, unscaled.
constexpr double kComboPopupOffset = 30.0;

QPoint CentreOf(const QRect &r)
{
    return QPoint((r.left() + r.right()) / 2, (r.top() + r.bottom()) / 2);
}

}  // namespace

QZDialog::QZDialog(QWidget *parent)
    : QDialog(parent, Qt::WindowFlags()),
      m_fontFamily(QStringLiteral("Noto Sans CJK SC")),
      m_mousePressed(false),
      m_dragOffset(0, 0),
      m_boxWidget(this),
      m_boxLayout(nullptr)
{
    qRegisterMetaType<ShareAppScreenInfo>("ShareAppScreenInfo");
}

QZDialog::~QZDialog() = default;

void QZDialog::connectScreenSignals()
{
    QDesktopWidget *desktop = QApplication::desktop();
    if (desktop != nullptr) {
        connect(desktop, SIGNAL(resized(int)), this, SLOT(resizeWindow()), Qt::UniqueConnection);
        connect(desktop, SIGNAL(screenCountChanged(int)), this, SLOT(screenCountChange(int)),
                Qt::UniqueConnection);
    }
    connect(qApp, &QGuiApplication::screenAdded, this, &QZDialog::screenAreaChanged, Qt::UniqueConnection);
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (QScreen *screen : screens) {
        connect(screen, &QScreen::logicalDotsPerInchChanged, this, &QZDialog::onLogicalDPIChanged,
                Qt::UniqueConnection);
        connect(screen, &QScreen::availableGeometryChanged, this, &QZDialog::screenAreaChanged,
                Qt::UniqueConnection);
    }
}

bool QZDialog::event(QEvent *e)
{
    connectScreenSignals();
    if (e->type() == QEvent::Show || e->type() == QEvent::WindowActivate) {
        qInfo() << "name: " << objectName() << e->type();
        raise();
        // Without a window manager nothing keeps the windows opened over this
        // one above it: they follow it up, each after its own parent.
        for (QWidget *child : findChildren<QWidget *>()) {
            if (child->isWindow() && child->isVisible()) {
                child->raise();
            }
        }
        repaint();
    }
    return QWidget::event(e);
}

bool QZDialog::eventFilter(QObject *watched, QEvent *e)
{
    if (watched->objectName().contains(QLatin1String("ParentBox"))) {
        if (e->type() == QEvent::Show && watched->isWidgetType()) {
            QWidget *popup = static_cast<QWidget *>(watched);
            QWidget *combo = popup->parentWidget();
            if (combo != nullptr) {
                const QPoint global = mapToGlobal(combo->pos());
                const int left = static_cast<int>(global.x() + kComboPopupOffset * getCurrentRate(this));
                // Below the box, over nothing but its own place (above it
                // when the monitor ends first).
                const QRect box(combo->mapToGlobal(QPoint(0, 0)), combo->size());
                int top = box.bottom() + 1;
                if (top + popup->height() > monitorAreaAt(box.center()).bottom() + 1) {
                    top = box.top() - popup->height();
                }
                popup->move(left, top);
            }
        }
    } else if (watched == m_boxWidget && e->type() == QEvent::Resize) {
        qInfo() << " Resize " << m_boxWidget->objectName() << m_boxWidget->size();
        if (m_boxWidget->size() != kUnlaidBoxSize) {
            const QSize box = m_boxWidget->size();
            setMinimumWidth(box.width());
            setMaximumWidth(box.width());
            setMaximumHeight(box.height());
            setMinimumHeight(box.height());
            resize(box);
            qInfo() << " Resize " << objectName() << size();
        }
    }
    return QDialog::eventFilter(watched, e);
}

void QZDialog::mousePressEvent(QMouseEvent *e)
{
    QApplication::setActiveWindow(this);
    if (QWidget *active = QApplication::activeWindow()) {
        qInfo() << "current activationName " << active->objectName();
    }
    if (e->button() == Qt::LeftButton) {
        m_mousePressed = true;
        m_dragOffset = e->globalPos() - QPoint(x(), y());
    }
}

void QZDialog::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton) {
        m_mousePressed = false;
    }
}

void QZDialog::mouseMoveEvent(QMouseEvent *e)
{
    if (!m_mousePressed) {
        return;
    }
    const QPoint target = e->globalPos() - m_dragOffset;
    move(target);
    resizeWindow();
    move(target);
}

void QZDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    QStyleOption option;
    option.initFrom(this);
    QPainter framePainter(this);
    style()->drawPrimitive(QStyle::PE_FrameWindow, &option, &framePainter, this);
}

void QZDialog::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    resizeWindow();
    if (isVisible()) {
        keepOnMonitor();
    }
}

namespace {

// Forms name their window after their class ("Form", "Dialog",
// "ExitConffirmDialog", "openwifidialog"): such a title, or a blank one, is
// no title for the task bar.
bool IsPlaceholderTitle(const QWidget &window)
{
    const QString title = window.windowTitle().trimmed();
    if (title.isEmpty() || title.compare(QLatin1String("Form"), Qt::CaseInsensitive) == 0 ||
        title.compare(QLatin1String("Dialog"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    QString name = window.objectName();
    if (name.endsWith(QLatin1String("Class"))) {
        name.chop(5);
    }
    return title.compare(QLatin1String(window.metaObject()->className()), Qt::CaseInsensitive) == 0 ||
           (!name.isEmpty() && title.compare(name, Qt::CaseInsensitive) == 0);
}

}  // namespace

void QZDialog::showEvent(QShowEvent *e)
{
    setAttribute(Qt::WA_Mapped);
    if (isWindow()) {
        // The class stays readable for tools (WM_WINDOW_ROLE).
        if (windowRole().isEmpty()) {
            setWindowRole(QLatin1String(metaObject()->className()));
        }
        if (IsPlaceholderTitle(*this)) {
            setWindowTitle(QStringLiteral(APP_PRODUCT_NAME));
        }
    }
    QDialog::showEvent(e);
    keepOnMonitor();
}

QPoint QZDialog::getBoxSize()
{
    if (m_boxWidget == nullptr) {
        return CentreOf(rect());
    }
    if (m_boxWidget->size() == kUnlaidBoxSize) {
        return CentreOf(rect());
    }
    QPoint centre = CentreOf(m_boxWidget->rect());
    if (m_boxLayout != nullptr) {
        const QMargins margins = m_boxLayout->contentsMargins();
        centre += QPoint(margins.left(), margins.top());
    }
    return centre;
}

QPoint QZDialog::getCurrentScreenRect()
{
    return monitorAreaAt(geometry().center()).center();
}

namespace {

// GUI thread only.
std::vector<QRect> g_monitors;
QPointer<QWidget> g_anchor;

// A monitor in the X server's pixels, in Qt's coordinates: those of the
// Qt screen it lies on, which differ once Qt scales (QT_SCALE_FACTOR).
QRect LogicalMonitor(const QRect &monitor)
{
    for (QScreen *screen : QGuiApplication::screens()) {
        const QPlatformScreen *native = screen->handle();
        const qreal ratio = screen->devicePixelRatio();
        if (native == nullptr || ratio == 1.0 || !native->geometry().contains(monitor.center())) {
            continue;
        }
        const QPoint origin = native->geometry().topLeft();
        const QPointF topLeft = QPointF(monitor.topLeft() - origin) / ratio;
        const QSizeF size = QSizeF(monitor.size()) / ratio;
        return QRect(screen->geometry().topLeft() + topLeft.toPoint(), size.toSize());
    }
    return monitor;
}

}  // namespace

void QZDialog::setMonitorList(const std::vector<QRect> &monitors)
{
    std::vector<QRect> logical;
    for (const QRect &monitor : monitors) {
        logical.push_back(LogicalMonitor(monitor));
    }
    if (logical == g_monitors) {
        return;
    }
    g_monitors = logical;
    keepAllOnMonitors();
}

void QZDialog::setPlacementAnchor(QWidget *mainWindow)
{
    g_anchor = mainWindow;
}

QRect QZDialog::monitorAreaAt(const QPoint &point)
{
    // Qt's screens are the X server's outputs: one output split into
    // several monitors is one screen to Qt, so the monitors come from the
    // share service's list.
    for (const QRect &monitor : g_monitors) {
        if (monitor.contains(point)) {
            return monitor;
        }
    }
    if (!g_monitors.empty()) {
        return g_monitors.front();
    }
    QScreen *screen = QGuiApplication::screenAt(point);
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    return screen != nullptr ? screen->geometry() : QApplication::desktop()->geometry();
}

QRect QZDialog::anchorMonitor(const QPoint &point)
{
    if (!g_anchor.isNull()) {
        return monitorAreaAt(g_anchor->frameGeometry().center());
    }
    return monitorAreaAt(point);
}

bool QZDialog::onSomeMonitor(const QPoint &point)
{
    if (!g_monitors.empty()) {
        for (const QRect &monitor : g_monitors) {
            if (monitor.contains(point)) {
                return true;
            }
        }
        return false;
    }
    return QGuiApplication::screenAt(point) != nullptr;
}

void QZDialog::initComboBoxView(QComboBox *comboBox)
{
    if (comboBox == nullptr) {
        return;
    }
    QListView *view = new (std::nothrow) QListView(comboBox);
    if (view == nullptr) {
        return;
    }
    comboBox->setView(view);
    view->setObjectName(QStringLiteral("boxView"));
    QWidget *container = view->parentWidget();
    if (container == nullptr) {
        return;
    }
    container->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint |
                              Qt::WindowStaysOnTopHint);
    view->setParent(container);
    container->setObjectName(QStringLiteral("ParentBox"));
    // Opaque: no row of the window shows through the open list.
    container->setAttribute(Qt::WA_TranslucentBackground, false);
    container->setAutoFillBackground(true);
    view->setAutoFillBackground(true);
    view->viewport()->setAutoFillBackground(true);
    container->setStyleSheet(QStringLiteral("#ParentBox{background-color:#FFFFFF;border:1px solid #D7D7D7;}"
                                            "#boxView{background-color:#FFFFFF;}"));
    container->installEventFilter(this);
}

void QZDialog::initWindowStyle(QWidget *box, QLayout *layout)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    if (!Config::isTranslucentSupported()) {
        setStyleSheet(QStringLiteral("QWidget{border-radius: 0px;}"));
        if (layout != nullptr) {
            layout->setContentsMargins(1, 1, 1, 1);
        }
    }
    if (QWidget *head = findChild<QWidget *>(QStringLiteral("widgetHead"))) {
        head->show();
    }
    if (QWidget *macHead = findChild<QWidget *>(QStringLiteral("widgetMacHead"))) {
        macHead->hide();
    }
    m_boxWidget = box;
    m_boxLayout = layout;
}

void QZDialog::initMac(QWidget *box, QLayout *layout)
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint |
                   Qt::WindowCloseButtonHint);
    setStyleSheet(QStringLiteral("#%1{background-color: #FFFFFF;}").arg(objectName()));
    if (box != nullptr) {
        box->setStyleSheet(QStringLiteral("border-radius: 0px;"));
    }
    setWindowTitle(QStringLiteral(" "));
    if (QWidget *head = findChild<QWidget *>(QStringLiteral("widgetHead"))) {
        head->hide();
    }
    if (QWidget *macHead = findChild<QWidget *>(QStringLiteral("widgetMacHead"))) {
        macHead->show();
    }
    m_boxLayout = layout;
    QMargins margins;
    if (layout != nullptr) {
        margins = layout->contentsMargins();
        layout->setContentsMargins(0, 0, 0, 0);
    }
    m_boxWidget = box;
    if (box != nullptr) {
        box->installEventFilter(this);
    }
    const QSize fixed = maximumSize() - QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
    setMaximumSize(fixed);
    setMinimumSize(fixed);
    qInfo() << objectName() << minimumSize() << maximumSize();
}

int QZDialog::getTextLinesForLabel(QLabel *label, const QString &text)
{
    int lines = 1;
    if (label != nullptr && !text.isEmpty()) {
        const int advance = QFontMetrics(label->font()).horizontalAdvance(text);
        const int width = label->width();
        if (width > 0) {
            lines = (advance + width - 1) / width;
        }
    }
    qInfo() << " label  lines : " << lines;
    return lines;
}

void QZDialog::adjustToParent(QWidget *w)
{
    const bool isMainWindow = objectName() == QLatin1String("MainWindow");
    while (w != nullptr) {
        if (!isMainWindow && w->objectName() == objectName()) {
            return;
        }
        QLayout *layout = w->layout();
        if (layout == nullptr) {
            return;
        }
        const int hint = layout->sizeHint().height();
        const QMargins margins = layout->contentsMargins();
        if (w->height() == hint + margins.top() + margins.bottom()) {
            return;
        }
        w->setGeometry(w->x(), w->y(), w->width(), hint);
        w = w->parentWidget();
    }
}

void QZDialog::onLogicalDPIChanged(qreal newDPI)
{
    qInfo() << "onLogicalDPIChanged Logical DPI changed to:" << newDPI;
    resizeWindow();
}

void QZDialog::screenCountChange(int screenCount)
{
    qInfo() << "screenCountChange screenCount =" << screenCount << ",objectName = " << objectName();
    resizeWindow();
}

void QZDialog::removeFirstSpacer(QLayout *layout)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (item->spacerItem() != nullptr) {
            layout->removeItem(item);
            delete item;
            return;
        }
    }
}

void QZDialog::showFixedToBox(QWidget *box, QLayout *layout)
{
    layout->activate();
    qInfo() << "showDialog" << size() << box->size();
    if (!Config::isTranslucentSupported()) {
        const QMargins m = layout->contentsMargins();
        setFixedSize(width(), box->height() + m.top() + m.bottom());
        qInfo() << "setFixedSize" << size() << box->size();
    }
    show();
    adjustSize();
}
