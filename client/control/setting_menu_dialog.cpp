// The "more" button's menu: entries, hover pictures, hiding and keys.
#include "setting_menu_dialog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QLayout>
#include <QPushButton>
#include <QStyle>

#include "config.h"
#include "main_window.h"

namespace {

// Pictures of an entry while the pointer is over it and after it left.
struct HoverPictures {
    const char *objectName;
    const char *enter;
    const char *leave;
};

const HoverPictures kHoverPictures[] = {
    {"pushButtonSetting", ":/image/images/76.png", ":/image/images/78.png"},
    {"pushButtonLogInfo", ":/image/images/71.png", ":/image/images/74.png"},
    {"pushButtonCustomer", ":/image/images/online_customer_service_on.png",
     ":/image/images/online_customer_service.png"},
    {"pushButtonUpdateLogs", ":/image/images/71.png", ":/image/images/74.png"},
    {"pushButtonDeviceInfo", ":/image/images/DisEnter.png", ":/image/images/DisLeave.png"},
    {"pushButtonAbout", ":/image/images/67.png", ":/image/images/70.png"},
};
const HoverPictures kAboutRedDot = {"pushButtonAboutRed", ":/image/images/About_reddot_hover.png",
                                    ":/image/images/About_reddot.png"};

const HoverPictures *PicturesNamed(const QString &objectName)
{
    for (const HoverPictures &p : kHoverPictures) {
        if (objectName == QLatin1String(p.objectName)) {
            return &p;
        }
    }
    return nullptr;
}

}  // namespace

SettingMenuDialog::SettingMenuDialog(QWidget *parent) : QZDialog(parent)
{
    setupUi(this);
    setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog);
    gridLayoutMain->setContentsMargins(1, 1, 1, 1);
    removeFirstSpacer(gridLayoutMain);
    widgetWindow->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    gridLayoutMain->setAlignment(widgetWindow, Qt::AlignTop);
    setMinimumHeight(0);
    const bool upload = isUploadingLogsUsable();
    pushButtonCustomer->setVisible(upload);
    pushButtonUpdateLogs->setVisible(upload);
    pushButtonLogInfo->setVisible(!upload);
    m_mainWindow = qobject_cast<MainWindow *>(parent);
    for (QPushButton *entry : {pushButtonAbout, pushButtonLogInfo, pushButtonSetting, pushButtonDeviceInfo}) {
        entry->setCursor(Qt::PointingHandCursor);
    }
    for (QPushButton *entry : {pushButtonSetting, pushButtonLogInfo, pushButtonCustomer, pushButtonUpdateLogs,
                               pushButtonDeviceInfo, pushButtonAbout}) {
        entry->installEventFilter(this);
    }
    initScale();
}

SettingMenuDialog::~SettingMenuDialog() = default;

void SettingMenuDialog::showDialog()
{
    adjustToParent(widgetWindow);
    qInfo() << "showDialog" << size() << widgetWindow->size();
    const QMargins m = gridLayoutMain->contentsMargins();
    setFixedSize(width(), widgetWindow->height() + m.top() + m.bottom());
    qInfo() << "setFixedSize" << size() << widgetWindow->size();
    show();
    adjustSize();
}

void SettingMenuDialog::setAboutRedDot(bool on)
{
    pushButtonAbout->setObjectName(on ? QStringLiteral("pushButtonAboutRed") : QStringLiteral("pushButtonAbout"));
    pushButtonAbout->style()->unpolish(pushButtonAbout);
    pushButtonAbout->style()->polish(pushButtonAbout);
    pushButtonAbout->update();
}

void SettingMenuDialog::on_pushButtonAbout_clicked()
{
    qInfo() << "on_pushButtonAbout_clicked";
    emit leaveOut();
    if (m_mainWindow != nullptr) {
        m_mainWindow->slotAbout();
    }
}

void SettingMenuDialog::on_pushButtonLogInfo_clicked()
{
    qInfo() << "on_pushButtonLogInfo_clicked";
    emit leaveOut();
    if (m_mainWindow != nullptr) {
        m_mainWindow->slotLogInfo();
    }
}

void SettingMenuDialog::on_pushButtonSetting_clicked()
{
    qInfo() << "on_pushButtonSetting_clicked";
    emit leaveOut();
    if (m_mainWindow != nullptr) {
        m_mainWindow->slotSetting();
    }
}

void SettingMenuDialog::on_pushButtonCustomer_clicked()
{
    qInfo() << "on_pushButtonCustomer_clicked";
    if (m_mainWindow != nullptr) {
        m_mainWindow->slotCustomService();
    }
}

void SettingMenuDialog::on_pushButtonUpdateLogs_clicked()
{
    qInfo() << "on_pushButtonUpdateLogs_clicked";
    if (m_mainWindow != nullptr) {
        m_mainWindow->slotUploadLog();
    }
}

void SettingMenuDialog::on_pushButtonDeviceInfo_clicked()
{
    qInfo() << "on_pushButtonDeviceInfo_clicked";
    if (m_mainWindow != nullptr) {
        m_mainWindow->slotCheckDeviceInfo();
    }
}

bool SettingMenuDialog::event(QEvent *e)
{
    if (e->type() == QEvent::ActivationChange && QApplication::activeWindow() != this) {
        emit leaveOut();
    }
    return QWidget::event(e);
}

bool SettingMenuDialog::eventFilter(QObject *watched, QEvent *e)
{
    if (e->type() == QEvent::Enter || e->type() == QEvent::Leave) {
        auto *entry = qobject_cast<QPushButton *>(watched);
        const HoverPictures *pictures = nullptr;
        if (entry == pushButtonAbout) {
            // The red-dot pictures while an upgrade is known at this moment.
            pictures = Config::GetInstance()->getStateData().upgradeChecked
                           ? &kAboutRedDot
                           : PicturesNamed(QStringLiteral("pushButtonAbout"));
        } else if (entry != nullptr) {
            pictures = PicturesNamed(entry->objectName());
        }
        if (pictures != nullptr) {
            entry->setIcon(QIcon(QString::fromLatin1(e->type() == QEvent::Enter ? pictures->enter : pictures->leave)));
        }
    }
    return QObject::eventFilter(watched, e);
}

void SettingMenuDialog::keyPressEvent(QKeyEvent *e)
{
    emit leaveOut();
    // Typing goes on in the main window (a projection code, for example).
    if (m_mainWindow != nullptr) {
        QCoreApplication::sendEvent(m_mainWindow, e);
    }
}

void SettingMenuDialog::mouseMoveEvent(QMouseEvent *e)
{
    QWidget::mouseMoveEvent(e);
}
