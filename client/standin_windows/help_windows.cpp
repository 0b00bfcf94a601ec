/*
 * The stand-in help, about, privacy and upgrade windows. The privacy
 * statement asks for agreement and records it, the tip pop-up carries the
 * tip texts by id and by error code, the about box and the upgrade prompt
 * show what the settings know; the help pages only name their topic.
 */
#include "standin_box.h"
#include "help_windows.h"

#include <QDebug>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include <new>

#include "config.h"

namespace {

// Shown in the about box and also stored as "user-agreed-version" when the user agrees, so a
// change here affects both.
constexpr const char *kClientVersion = "V7.06.1.51";

// A row of the two tables below. The text is the English source string; it is merely marked for
// translation here and translated when QHelpDialog is constructed.
struct TipText {
    // A tip id in kTipTexts, an error code in kCodeTexts. The dialog keeps them in separate maps,
    // so the same number may stand in both without a clash.
    int key;
    const char *text;
};

// The texts SetTipsID() can show. An id without a row here shows nothing. The context "QObject"
// must match the one passed to translate(), or the translations are not found.
const TipText kTipTexts[] = {
    {HELP_TIP_OPEN_IN_BROWSER, QT_TRANSLATE_NOOP("QObject", "The page will be displayed in the browser")},
    {HELP_TIP_UPLOAD_NEEDS_APPROVAL,
     QT_TRANSLATE_NOOP("QObject", "Logs can be uploaded only after approval is selected.")},
    {HELP_TIP_AUTHORIZATION_SENT,
     QT_TRANSLATE_NOOP("QObject", "An authorization request has been sent to your endpoint. Go to your endpoint and "
                                  "authorize the request.")},
    {HELP_TIP_TOO_MANY_ATTEMPTS, QT_TRANSLATE_NOOP("QObject", "Too many attempts. Try again later.")},
    {HELP_TIP_PRIMARY_TOUCH_ON,
     QT_TRANSLATE_NOOP("QObject", "The primary screen is now being displayed, and touch control is enabled")},
    {HELP_TIP_SECONDARY_TOUCH_OFF,
     QT_TRANSLATE_NOOP("QObject", "The secondary screen is now being displayed, and touch control is disabled")},
    {HELP_TIP_TOUCH_ENABLED, QT_TRANSLATE_NOOP("QObject", "Touch Control Enabled")},
    {HELP_TIP_TOUCH_DISABLED, QT_TRANSLATE_NOOP("QObject", "Touch Control Disabled")},
    {HELP_TIP_SECONDARY_SHOWN, QT_TRANSLATE_NOOP("QObject", "The secondary screen is now being displayed")},
    {HELP_TIP_PRIMARY_SHOWN, QT_TRANSLATE_NOOP("QObject", "The primary screen is now being displayed")},
    {HELP_TIP_SCREEN_TOO_SMALL,
     QT_TRANSLATE_NOOP("QObject", "Resolution less the supported 800 * 600 resolution for mirror")},
    {HELP_TIP_ULTRASOUND_OFF, QT_TRANSLATE_NOOP("QObject", "Enable Ultrasonic Discovery first")},
};

// The texts showTipsByCode() can show. Keys should be unique: the rows are inserted into a map in
// order, so a later row would replace an earlier one with the same code.
const TipText kCodeTexts[] = {
    {3, QT_TRANSLATE_NOOP("QObject", "Projection failed, reconnecting to the network, please try again later.")},
    {31, QT_TRANSLATE_NOOP("QObject", "The current network is poor. Please try again later.")},
    {34, QT_TRANSLATE_NOOP("QObject",
                           "The screen is mirroring & control. The shared function is not currently supported.")},
    {35, QT_TRANSLATE_NOOP("QObject", "Failed to use DOVI. The mirroring is being processed. Disable the mirroring "
                                      "and try again.")},
    {36, QT_TRANSLATE_NOOP("QObject", "The DOVI speaker fails to play the sound.Disable the mirroring or switch to "
                                      "another speaker.")},
    {41, QT_TRANSLATE_NOOP("QObject", "Applying for terminal authorization...")},
    {device::nuvi::SHARE_ERR_REVERSE_CTRL_UNAVAILABLE,
     QT_TRANSLATE_NOOP("QObject", "Reverse control is unavailable: the endpoint cannot control this computer.")},
    {200, QT_TRANSLATE_NOOP("QObject", "The endpoint's devices are in use. Release them and try again.")},
    {201, QT_TRANSLATE_NOOP("QObject", "A meeting is in progress on the endpoint. End it and try again.")},
    {202, QT_TRANSLATE_NOOP("QObject", "You have not obtained authorization from the endpoint. Connect and try again.")},
    {203, QT_TRANSLATE_NOOP("QObject",
                            "The multi-device collaboration function is not enabled on the terminal. Enable it.")},
    {417, QT_TRANSLATE_NOOP("QObject", "Mirror Failed")},
    {418, QT_TRANSLATE_NOOP("QObject", "Reconnecting for screen mirroring...")},
    {419, QT_TRANSLATE_NOOP("QObject", "Network is reconnecting for screen mirroring.")},
    {425, QT_TRANSLATE_NOOP("QObject", "Mirror & control failed. Reconnecting... Please try again later.")},
    {426, QT_TRANSLATE_NOOP("QObject", "Image & control is unavailable because DOVI has not been authorized.")},
    {427, QT_TRANSLATE_NOOP("QObject", "DOVI is unavailable because image & control has not been authorized.")},
    {433, QT_TRANSLATE_NOOP("QObject", "The Mirror & Control permission has been canceled.")},
};

// A failed play while no reconnection runs.
const char *const kPlayFailedText = QT_TRANSLATE_NOOP("QObject", "Projection failed. Please try again later.");

}  // namespace

// Builds the statement with both buttons and leaves them hidden. A caller that needs an answer has
// to call setAgreeButtonsVisible(true) before it shows the window.
privacyStatementdialog::privacyStatementdialog(QWidget *parent) : QZDialog(parent)
{
    QGridLayout *layout = StandinBoxLayout(this, &m_box);
    auto *inner = new QGridLayout(m_box);
    inner->setContentsMargins(20, 16, 20, 16);
    inner->setVerticalSpacing(12);
    m_text = new QLabel(m_box);
    m_text->setObjectName(QStringLiteral("labelPrivacyText"));
    m_text->setWordWrap(true);
    m_text->setMinimumWidth(360);
    m_text->setText(tr("Before you use Pontivar, read the user agreement and the privacy statement. Pontivar "
                       "keeps its settings and logs on this computer. Do you agree?"));
    // A wrapped label reports no height of its own until it knows its width:
    // room for the text's three lines and one more, set before the scaling
    // records the label's limits.
    m_text->setMinimumHeight(m_text->fontMetrics().lineSpacing() * 4);
    m_agree = new QPushButton(tr("Agree"), m_box);
    m_agree->setObjectName(QStringLiteral("pushButtonAgree"));
    m_agree->setFixedSize(100, 32);
    m_disagree = new QPushButton(tr("Disagree"), m_box);
    m_disagree->setObjectName(QStringLiteral("pushButtonDisagree"));
    m_disagree->setFixedSize(100, 32);
    inner->addWidget(m_text, 0, 0, 1, 2);
    inner->addWidget(m_disagree, 1, 0, Qt::AlignRight);
    inner->addWidget(m_agree, 1, 1, Qt::AlignLeft);
    connect(m_agree, &QPushButton::clicked, this, &privacyStatementdialog::on_pushButtonAgree_clicked);
    connect(m_disagree, &QPushButton::clicked, this, &privacyStatementdialog::on_pushButtonDisagree_clicked);
    setWindowTitle(tr("Privacy Statement"));
    initWindowStyle(m_box, layout);
    initScale();
    // Hidden after the layout and scaling are set up, so the buttons already have their place and
    // size when they are turned on later.
    setAgreeButtonsVisible(false);
}

privacyStatementdialog::~privacyStatementdialog() = default;

void privacyStatementdialog::showPage(int type)
{
    qInfo() << "showPage" << type;
}

// Switches the two together, so that the user is never offered one answer without the other.
void privacyStatementdialog::setAgreeButtonsVisible(bool on)
{
    m_agree->setVisible(on);
    m_disagree->setVisible(on);
}

// Stores the agreement in the settings before closing, so code that runs once the dialog is
// accepted already finds the values there.
void privacyStatementdialog::on_pushButtonAgree_clicked()
{
    m_agreed = true;
    Config *config = Config::GetInstance();
    config->setSystemValue(QStringLiteral("user-agreed-version"), QString::fromLatin1(kClientVersion));
    config->setSystemValue(QStringLiteral("agree-privacy"), true);
    config->setSystemValue(QStringLiteral("agreed-version"), 1);
    accept();
}

// Writes nothing to the settings; the refusal is carried by m_agreed and the rejected result
// alone.
void privacyStatementdialog::on_pushButtonDisagree_clicked()
{
    m_agreed = false;
    reject();
}

// The message stays empty until setUpgradeInfo() is called, so call that before showing the box.
AboutDialog::AboutDialog(QWidget *parent) : StandinMessageDialog(parent, tr("About"))
{
}

AboutDialog::~AboutDialog() = default;

// Builds the whole text anew, so repeated calls do not pile up lines. With newer set there are
// three lines and the button reads "Update"; otherwise two lines and "OK". The upgrade version
// must be in the state data by then.
void AboutDialog::setUpgradeInfo(bool newer)
{
    Config *config = Config::GetInstance();
    QString text = tr("App Id:") + QStringLiteral(" ") + config->getDataConfig().uuid + QStringLiteral("\n") +
                   tr("Version:") + QStringLiteral(" ") + QString::fromLatin1(kClientVersion);
    if (newer) {
        text += QStringLiteral("\n") + tr("New version:") + QStringLiteral(" ") + config->getStateData().upgradeVersion;
    }
    setMessage(text);
    // Changes just the caption. The click still goes to accept() as connected by the base class,
    // and this class opens no download itself.
    m_ok->setText(newer ? tr("Update") : tr(" OK "));
}

// Reuses the message box and turns it into a question: OK gets a new handler, and a Cancel button
// is added in a fourth row.
Upgradedialog::Upgradedialog(QWidget *parent) : StandinMessageDialog(parent, tr("Upgrade"))
{
    setMessage(tr("A new version is detected. Download now?"));
    // Removes the base class connection to accept(). Without this, one click would close the
    // dialog as accepted as well as run the handler connected next.
    m_ok->disconnect(this);
    connect(m_ok, &QPushButton::clicked, this, &Upgradedialog::on_pushButtonOK_clicked);
    m_cancel = new QPushButton(tr("Cancel"), m_box);
    m_cancel->setObjectName(QStringLiteral("pushButtonCancel"));
    m_cancel->setFixedSize(100, 32);
    // The base constructor has filled rows 0 to 2, so row 3 is the next free one.
    if (auto *grid = qobject_cast<QGridLayout *>(m_box->layout())) {
        grid->addWidget(m_cancel, 3, 0, Qt::AlignRight);
    }
    connect(m_cancel, &QPushButton::clicked, this, &Upgradedialog::on_pushButtonCancel_clicked);
    // The base constructor ran initScale() before this button existed, so it has to be brought
    // into the scaling separately.
    initWidgetScale(m_cancel);
}

Upgradedialog::~Upgradedialog() = default;

void Upgradedialog::on_pushButtonOK_clicked()
{
    qInfo() << "on_pushButtonOK_clicked";
    // Tolerant mode lets QUrl repair small mistakes in the configured text, such as a space, which
    // becomes %20.
    asyncOpenUrl(QUrl(Config::GetInstance()->getZwuData().upgradeUrl, QUrl::TolerantMode));
    // Hides instead of calling accept(), so no accepted() signal is sent and the same dialog
    // object can be shown again.
    hide();
}

void Upgradedialog::on_pushButtonCancel_clicked()
{
    qInfo() << "on_pushButtonCancel_clicked";
    hide();
}

HelpInterfaceDialog::HelpInterfaceDialog(QWidget *parent) : StandinMessageDialog(parent, tr("Help"))
{
    setMessage(tr("Enter the projection code that the endpoint shows to connect to it."));
}

HelpInterfaceDialog::~HelpInterfaceDialog() = default;

// Records the topic as page 1 and replaces the message; the window's size is not adjusted here,
// that happens in showDialog().
void HelpInterfaceDialog::on_pushButtonFAQSList_clicked()
{
    m_page = 1;
    setMessage(tr("Frequently asked questions"));
}

void HelpInterfaceDialog::on_pushButtonQSBYOMError_clicked()
{
    m_page = 2;
    setMessage(tr("Why can DOVI not be used?"));
}

// Builds the pop-up and fills both text maps. The texts are translated once, here, so the
// translator must be installed before construction and a later language change does not reach an
// existing pop-up.
QHelpDialog::QHelpDialog(QWidget *parent) : QZDialog(parent), m_timer(nullptr), m_parent(parent)
{
    auto *layout = new QGridLayout(this);
    layout->setObjectName(QStringLiteral("gridLayout"));
    layout->setContentsMargins(0, 0, 0, 0);
    m_box = new QWidget(this);
    m_box->setObjectName(QStringLiteral("widgetWindowDock"));
    m_box->setStyleSheet(QStringLiteral("background-color: rgba(77, 77, 77, 220);"));
    auto *inner = new QGridLayout(m_box);
    inner->setContentsMargins(16, 0, 16, 0);
    m_label = new QLabel(m_box);
    m_label->setObjectName(QStringLiteral("labelDockCode"));
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setMinimumHeight(40);
    m_label->setStyleSheet(QStringLiteral("background-color:transparent;color:#FFFFFF;font-size:16px;"));
    inner->addWidget(m_label, 0, 0);
    layout->addWidget(m_box, 0, 0);
    // Frameless and on top of other windows. The flags are set before the first show, because
    // setWindowFlags() hides a window that is already visible.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setStyleSheet(QStringLiteral("QWidget{border-radius: 0px;}"));
    for (const TipText &t : kTipTexts) {
        m_tips.insert(t.key, QCoreApplication::translate("QObject", t.text));
    }
    for (const TipText &t : kCodeTexts) {
        m_codeTips.insert(t.key, QCoreApplication::translate("QObject", t.text));
    }
    initScale();
    // The timer may be null if memory runs out, so its uses are guarded. The pop-up then still
    // works but stays until something else hides it.
    m_timer = new (std::nothrow) QTimer(this);
    if (m_timer != nullptr) {
        m_timer->setInterval(kHideMs);
        connect(m_timer, &QTimer::timeout, this, &QHelpDialog::slotDisappear);
    }
}

QHelpDialog::~QHelpDialog() = default;

// An id without a text is ignored: a tip already on screen keeps its text and its remaining time.
void QHelpDialog::SetTipsID(HELPDIALOGBYOMTIPS id)
{
    const auto it = m_tips.constFind(static_cast<int>(id));
    if (it != m_tips.constEnd()) {
        showText(it.value());
    }
}

// Returns whether a tip was shown, so the caller can handle other codes itself. For example, 417
// shows "Mirror Failed" and returns true, while 999 has no row, shows nothing and returns false.
bool QHelpDialog::showTipsByCode(int code, bool reconnecting)
{
    // Tested before the table because the play error has two wordings: this general one when no
    // reconnection runs, and otherwise whatever the table holds for the code.
    if (code == device::nuvi::SHARE_ERR_PLAY && !reconnecting) {
        showText(QCoreApplication::translate("QObject", kPlayFailedText));
        return true;
    }
    const auto it = m_codeTips.constFind(code);
    if (it == m_codeTips.constEnd()) {
        return false;
    }
    showText(it.value());
    return true;
}

// Common end of both tip methods. The label gets its text before resizeWindow(), which measures
// it.
void QHelpDialog::showText(const QString &text)
{
    m_text = text;
    qInfo() << "QHelpDialog" << text;
    m_label->setText(text);
    // A tip that replaces a visible one keeps its position; only a hidden pop-up is placed again,
    // which also picks up a main window that has moved meanwhile.
    if (!isVisible()) {
        resizeWindow();
    }
    show();
    if (m_timer != nullptr) {
        // Starting a running timer restarts it, so a new tip gets the full display time rather
        // than what was left of the previous one.
        m_timer->start();
    }
}

// Scales the pop-up and places it near the bottom of the monitor. Rate 1.5 gives a maximum height
// of 120, a label height of 60, a 24px font and a gap of 210 below.
void QHelpDialog::resizeWindow()
{
    double r = getCurrentRate(m_parent);
    // Never shrinks below normal size: a rate of 0.8 is used as 1.0, which keeps the text at 16px.
    if (r < 1.0) {
        r = 1.0;
    }
    setMaximumHeight(static_cast<int>(r * 80));
    m_label->setMinimumHeight(static_cast<int>(r * 40));
    m_label->setStyleSheet(QStringLiteral("background-color:transparent;color:#FFFFFF;font-size:%1px;")
                               .arg(static_cast<int>(r * 16)));
    // Must come before the move, which uses the final width and height.
    adjustSize();
    // The monitor of the main window, as every placed window.
    const QRect area = anchorMonitor(m_parent != nullptr ? m_parent->frameGeometry().center() : QPoint());
    // Centred across, with the gap measured from the lower edge. On a 1920 by 1080 area starting
    // at 0,0, a pop-up of 300 by 40 at rate 1 goes to x = 959 - 150 = 809 and y = 1080 - 40 - 140
    // = 900.
    move(area.center().x() - width() / 2, static_cast<int>(area.top() + area.height() - height() - r * 140));
}

void QHelpDialog::slotDisappear()
{
    if (m_timer != nullptr) {
        // The timer is not set to single shot, so it would go on firing at each interval if it
        // were not stopped here.
        m_timer->stop();
    }
    hide();
}
