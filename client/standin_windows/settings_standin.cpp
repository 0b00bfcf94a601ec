// Stand-ins of the settings window and menu.
#include "standin_box.h"
#include "settings_standin.h"

#include <QCheckBox>
#include <QDebug>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include "app_constants.h"
#include "config.h"
#include "main_window.h"
#include "re_confirmation.h"

namespace {

// Snapshot size the settings window asks for: 4 bytes per pixel.
constexpr int kSnapshotFormat = 3;
constexpr unsigned kSnapshotWidth = 512;
constexpr unsigned kSnapshotHeight = 288;


[[maybe_unused]] void Repolish(QWidget *w)
{
    w->style()->unpolish(w);
    w->style()->polish(w);
    w->update();
}

}  // namespace

SettingDialog::SettingDialog(MainWindow *mainWindow, device::nuvi::ShareServiceController *controller)
    : QZDialog(mainWindow), m_mainWindow(mainWindow), m_controller(controller)
{
    QGridLayout *layout = StandinBoxLayout(this, &m_box);
    auto *inner = new QGridLayout(m_box);
    inner->setContentsMargins(20, 16, 20, 16);
    inner->setVerticalSpacing(10);
    auto *title = new QLabel(tr("Settings"), m_box);
    title->setStyleSheet(QStringLiteral("font-size:16px;color:#333333;"));
    inner->addWidget(title, 0, 0, 1, 2);
    for (int i = 0; i < 2; ++i) {
        m_thumbnails[i] = new QLabel(m_box);
        m_thumbnails[i]->setFixedSize(128, 72);
        m_thumbnails[i]->setAlignment(Qt::AlignCenter);
        m_thumbnails[i]->setStyleSheet(QStringLiteral("border:1px solid #D7D7D7;"));
        inner->addWidget(m_thumbnails[i], 1, i);
    }
    m_thumbnails[0]->setObjectName(QStringLiteral("labelPrimaryScreen"));
    m_thumbnails[1]->setObjectName(QStringLiteral("labelExtendScreen"));
    m_autoHide = new QCheckBox(tr("Hide the window while sharing"), m_box);
    m_autoHide->setObjectName(QStringLiteral("checkBoxAutoHide"));
    m_cursorChoice = new QCheckBox(tr("Share the mouse cursor shape"), m_box);
    m_cursorChoice->setObjectName(QStringLiteral("checkBoxCursorChoice"));
    m_ultrasound = new QCheckBox(tr("Ultrasonic discovery"), m_box);
    m_ultrasound->setObjectName(QStringLiteral("checkBoxUltrasound"));
    auto *close = new QPushButton(tr(" OK "), m_box);
    close->setObjectName(QStringLiteral("pushButtonOK"));
    close->setFixedSize(100, 32);
    inner->addWidget(m_autoHide, 2, 0, 1, 2);
    inner->addWidget(m_cursorChoice, 3, 0, 1, 2);
    inner->addWidget(m_ultrasound, 4, 0, 1, 2);
    inner->addWidget(close, 5, 1, Qt::AlignRight);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_autoHide, &QCheckBox::clicked, this, [](bool on) { Config::GetInstance()->setAutoHide(on); });
    connect(m_cursorChoice, &QCheckBox::clicked, this,
            [](bool on) { Config::GetInstance()->setCursorChoice(on ? 1u : 0u); });
    connect(m_ultrasound, &QCheckBox::clicked, this, [](bool on) { Config::GetInstance()->setUltrasound(on ? 1u : 0u); });
    setWindowTitle(tr("Settings"));
    initWindowStyle(m_box, layout);
    initScale();
    m_cursorChoice->hide();
    m_ultrasound->hide();
}

SettingDialog::~SettingDialog() = default;

void SettingDialog::screenShot()
{
    const int screens = std::min(2, static_cast<int>(QGuiApplication::screens().size()));
    for (int i = 0; i < 2; ++i) {
        m_thumbnails[i]->setPixmap(QPixmap());
        m_thumbnails[i]->setText(i < screens ? tr("Loading...") : QString());
        m_thumbnails[i]->setVisible(i < screens);
    }
    if (m_controller == nullptr) {
        return;
    }
    for (int i = 0; i < screens; ++i) {
        const bool asked = m_controller->GetScreenThumnail(static_cast<device::nuvi::ShareAppScreenType>(i),
                                                           static_cast<device::nuvi::ShareAppRawFormat>(kSnapshotFormat),
                                                           kSnapshotWidth, kSnapshotHeight);
        qInfo() << "GetScreenThumnail, ret: " << asked;
    }
}

void SettingDialog::initSettingData()
{
    const ConfigData data = Config::GetInstance()->getDataConfig();
    m_autoHide->setChecked(data.autohide);
    m_cursorChoice->setChecked(data.cursorChoice != 0);
    m_ultrasound->setChecked(data.ultrasound != 0);
}

void SettingDialog::initUltrasoundSwitch()
{
    const bool supported = m_controller != nullptr && m_controller->IsSupportUltrasoundScan() != 0;
    m_ultrasound->setVisible(supported);
    if (supported) {
        m_ultrasound->setChecked(Config::GetInstance()->isUltrasoundOn());
    }
}

void SettingDialog::showDialog()
{
    showFixedToBox(m_box, m_boxLayout);
}

bool SettingDialog::mouseChoiceRowVisible() const
{
    return !m_cursorChoice->isHidden();
}

bool SettingDialog::ultrasoundSwitchVisible() const
{
    return !m_ultrasound->isHidden();
}

void SettingDialog::slotDisconnect()
{
    emit signalDisconnect();
}

void SettingDialog::slotSetIsSupportMouseChoice(bool support)
{
    m_isSupportMouseChoice = support;
    refreshMouseChoice();
}

void SettingDialog::slotDeviceTypeIsSupportMouse(bool support)
{
    m_deviceTypeSupportsMouse = support;
    refreshMouseChoice();
}

void SettingDialog::refreshMouseChoice()
{
    const bool show = m_isSupportMouseChoice && m_deviceTypeSupportsMouse && m_controller != nullptr &&
                      m_controller->IsSupportMouseShape() && m_controller->GetShareStatus() < 3;
    m_cursorChoice->setVisible(show);
    m_cursorChoice->setChecked(Config::GetInstance()->getDataConfig().cursorChoice != 0);
}

void SettingDialog::slotUpdateSnapshot(ShareAppScreenType type)
{
    const int i = type == device::nuvi::SHARE_SCREEN_SECOND ? 1 : 0;
    const QString path =
        USER_CONFIG_PATH + (i == 1 ? QStringLiteral("setting-extend.png") : QStringLiteral("setting-primary.png"));
    const QPixmap picture(path);
    if (picture.isNull()) {
        m_thumbnails[i]->setText(tr("Snapshot failed"));
        return;
    }
    m_thumbnails[i]->setPixmap(picture.scaled(m_thumbnails[i]->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void SettingDialog::slotSnapshotFailed(ShareAppScreenType type)
{
    qInfo() << "snapshot failed, id: " << static_cast<int>(type);
    const int i = type == device::nuvi::SHARE_SCREEN_SECOND ? 1 : 0;
    m_thumbnails[i]->setPixmap(QPixmap());
    m_thumbnails[i]->setText(tr("Snapshot failed"));
}

SettingMenuDialog::SettingMenuDialog(QWidget *parent) : QZDialog(parent)
{
    QGridLayout *layout = StandinBoxLayout(this, &m_box);
    auto *inner = new QGridLayout(m_box);
    inner->setContentsMargins(0, 4, 0, 4);
    inner->setVerticalSpacing(0);
    struct Entry {
        const char *text;
        const char *objectName;
        const char *slot;
    };
    const Entry entries[] = {
        {QT_TR_NOOP("Setting"), "pushButtonSetting", "slotSetting"},
        {QT_TR_NOOP("Logs"), "pushButtonLogInfo", "slotLogInfo"},
        {QT_TR_NOOP("Diagnosis"), "pushButtonDiagnosis", "slotCheckDeviceInfo"},
        {QT_TR_NOOP("Customer Service"), "pushButtonCustomer", "slotCustomService"},
        {QT_TR_NOOP("About"), "pushButtonAbout", "slotAbout"},
    };
    int row = 0;
    for (const Entry &e : entries) {
        auto *button = new QPushButton(tr(e.text), m_box);
        button->setObjectName(QString::fromLatin1(e.objectName));
        button->setFixedSize(140, 36);
        inner->addWidget(button, row++, 0);
        const QByteArray slot(e.slot);
        connect(button, &QPushButton::clicked, this, [this, slot]() {
            accept();
            if (parentWidget() != nullptr) {
                QMetaObject::invokeMethod(parentWidget(), slot.constData());
            }
        });
        if (QByteArray(e.objectName) == "pushButtonAbout") {
            m_about = button;
        }
    }
    initWindowStyle(m_box, layout);
    initScale();
}

SettingMenuDialog::~SettingMenuDialog() = default;

void SettingMenuDialog::setAboutRedDot(bool on)
{
    m_about->setObjectName(on ? QStringLiteral("pushButtonAboutRed") : QStringLiteral("pushButtonAbout"));
    Repolish(m_about);
}

void SettingMenuDialog::showDialog()
{
    showFixedToBox(m_box, m_boxLayout);
}

void SettingMenuDialog::leaveEvent(QEvent *e)
{
    QZDialog::leaveEvent(e);
    emit leaveOut();
}

