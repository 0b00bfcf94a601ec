/*
 * Shows a short-lived error text on top of other windows. Both code setters look their text up in
 * a map filled by the constructor and pass it to showError(), which starts the single-shot timer,
 * fits the window to the text and shows it; the timeout ends in hideError(). Placement is a
 * separate step: showOnParent() records the target, and moveEvent() uses that record to undo moves
 * made by others.
 */
#include "error_dialog.h"

#include <QDebug>
#include <QGridLayout>
#include <QLayoutItem>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPalette>
#include <QTimer>

#include "config.h"
#include "ui_error_dialog.h"

using device::nuvi::ShareAppErr;

namespace {
// Share-service error code of the endpoint's connection limit.
constexpr int kConnectionLimitCode = 19;
// A window manager places a window it maps by its own rules, and moves of
// the first show may still be on their way: the toast goes back that often.
constexpr int kPlaceReturns = 4;
}  // namespace

ErrorDialog::ErrorDialog(QWidget *parent)
    : QZDialog(parent), ui(new Ui::ErrorDialogClass), m_timer(nullptr)
{
    ui->setupUi(this);

    m_timer = new QTimer(this);
    m_timer->setInterval(kShowMs);
    m_timer->setSingleShot(true);
    connect(m_timer, SIGNAL(timeout()), this, SLOT(hideError()));

    m_shareErrors.insert(static_cast<ShareAppErr>(kConnectionLimitCode),
                         tr("The number of connections has reached the maximum"));
    m_customErrors.insert(CUSTOM_ERROR_ENDPOINT_TERMINATED,
                          tr("The connection is terminated by the endpoint"));
    m_customErrors.insert(CUSTOM_ERROR_NETWORK_DISCONNECTED,
                          tr("Pontivar is disconnected. Check your network connection."));

    initWindowStyle(ui->widgetWindowForMac, ui->gridLayoutMain);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    if (!Config::isTranslucentSupported()) {
        if (QLayoutItem *item = ui->gridLayoutMain->itemAtPosition(1, 0)) {
            if (item->spacerItem() != nullptr) {
                ui->gridLayoutMain->removeItem(item);
                // removeItem() only detaches the spacer and leaves it to the caller, so it has to
                // be deleted here.
                delete item;
            }
        }
    }
    setStyleSheet(QStringLiteral("background-color: #FFFFFF;margin:0px;padding:0px;border:0px;"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    ui->widgetWindowForMac->setPalette(pal);
    initScale();
}

ErrorDialog::~ErrorDialog()
{
    delete ui;
}

bool ErrorDialog::setErrorCode(ShareAppErr code)
{
    qInfo("setErrorCode %d", static_cast<int>(code));
    const auto it = m_shareErrors.constFind(code);
    if (it == m_shareErrors.constEnd()) {
        return false;
    }
    showError(it.value());
    return true;
}

bool ErrorDialog::setErrorCodeCustom(CUSTOMERROR code)
{
    qInfo("setErrorCodeCustom %d", static_cast<int>(code));
    const auto it = m_customErrors.constFind(code);
    if (it == m_customErrors.constEnd()) {
        return false;
    }
    showError(it.value());
    return true;
}

void ErrorDialog::showError(const QString &text)
{
    show();
    // Starting a running timer restarts it, so a second error 2000 ms after the first still gets
    // its full 3000 ms.
    m_timer->start();
    ui->labelResultInfo->setText(text);
    resizeWindow();
    showDialog();
    qInfo() << "showError autoFillBackground" << autoFillBackground() << "styleSheet"
            << styleSheet();
}

void ErrorDialog::showOnParent(QWidget *parent, double rate)
{
    resizeWindow();
    if (parent == nullptr) {
        return;
    }
    // With a parent centred at (500, 400), getBoxSize() giving (150, 30), a box 60 high and rate
    // 1, the result is x = 500 - 150 = 350 and y = 400 - 30 + 30 - 10 = 390.
    QPoint pos = parent->geometry().center();
    pos -= getBoxSize();
    pos += QPoint(0, ui->widgetWindowForMac->height() / 2);
    pos -= QPoint(0, 10) * rate;
    // Recorded before move(), since the move event can arrive during that call and moveEvent()
    // compares the position with this one.
    m_placedAt = pos;
    m_returnsLeft = kPlaceReturns;
    move(pos);
}

void ErrorDialog::showDialog()
{
    showFixedToBox(ui->widgetWindowForMac, ui->gridLayoutMain);
}

QString ErrorDialog::text() const
{
    return ui->labelResultInfo->text();
}

bool ErrorDialog::isTimerActive() const
{
    return m_timer->isActive();
}

int ErrorDialog::remainingMs() const
{
    return m_timer->remainingTime();
}

void ErrorDialog::hideError()
{
    emit signalClearCode();
    // Stops the timer for a call that comes before the timeout; otherwise the signal would go out
    // a second time.
    m_timer->stop();
    hide();
}

void ErrorDialog::resizeWindow()
{
    QZDialog::resizeWindow();
    // The height of an earlier text must not hold the new one.
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    // Sizes go from the inside out: label, box, then window, each built on the one before.
    ui->labelResultInfo->adjustSize();
    ui->widgetWindowForMac->adjustSize();
    adjustSize();
    update();
}

void ErrorDialog::moveEvent(QMoveEvent *e)
{
    QZDialog::moveEvent(e);
    if (m_returnsLeft > 0 && isVisible() && pos() != m_placedAt) {
        // Counted down before move(), which can re-enter this handler; the limit ends a contest
        // with a window manager that insists on its own place.
        --m_returnsLeft;
        move(m_placedAt);
    }
}

void ErrorDialog::mouseMoveEvent(QMouseEvent *e)
{
    // The toast stays where its owner put it.
    Q_UNUSED(e);
}
