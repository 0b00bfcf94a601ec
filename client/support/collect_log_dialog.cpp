/*
 * The log collection dialog: state texts and pictures, the wait animation,
 * and the runs of its log worker.
 */
#include "collect_log_dialog.h"

#include <QDebug>
#include <QDir>
#include <QPixmap>
#include <QTimer>
#include <QTransform>
#include <QUrl>

#include <new>

#include "col_log_thread.h"

namespace {

const char *const kWaitPicture = ":/image/images/31.png";
const char *const kFailurePicture = ":/image/images/134.png";
const char *const kSuccessPicture = ":/image/images/100.png";

struct TipText {
    LOG_TIPS tip;
    const char *text;
};

const TipText kTipTexts[] = {
    {LOG_TIPS_START, QT_TRANSLATE_NOOP("CollectLogDialog", "Collecting logs... Please wait.")},
    {LOG_TIPS_CERT_FAILED,
     QT_TRANSLATE_NOOP("CollectLogDialog", "Failed to verify the security certificate. Please reinstall Pontivar.")},
    {LOG_TIPS_CODE_WRONG,
     QT_TRANSLATE_NOOP("CollectLogDialog", "Incorrect verification code. Enter the correct one.")},
    {LOG_TIPS_CODE_NOT_OBTAINED,
     QT_TRANSLATE_NOOP("CollectLogDialog",
                       "Failed to obtain the verification code. Check the network connection.")},
    {LOG_TIPS_CODE_EXPIRED,
     QT_TRANSLATE_NOOP("CollectLogDialog", "The verification code has expired. Obtain a new one.")},
    {LOG_TIPS_CODE_TOO_MANY,
     QT_TRANSLATE_NOOP("CollectLogDialog", "Incorrect verification code entered too many times. Try again later.")},
    {LOG_TIPS_CODE_TOO_FREQUENT,
     QT_TRANSLATE_NOOP("CollectLogDialog", "Verification code requested too frequently. Try again later.")},
    {LOG_TIPS_UPLOAD_OK,
     QT_TRANSLATE_NOOP("CollectLogDialog", "Logs uploaded successfully. Thank you for your feedback.")},
    {LOG_TIPS_UPLOAD_FAILED, QT_TRANSLATE_NOOP("CollectLogDialog", "Failed to upload the logs. Try again later.")},
    {LOG_TIPS_NETWORK_FAILED, QT_TRANSLATE_NOOP("CollectLogDialog", "Network connection failed.")},
    {LOG_TIPS_COLLECT_FAILED,
     QT_TRANSLATE_NOOP("CollectLogDialog", "Failed to save the logs. Check that the disk has free space.")},
    {LOG_TIPS_PACKAGE_PATH, QT_TRANSLATE_NOOP("CollectLogDialog", "The logs are saved in this package:")},
    {LOG_TIPS_NO_REPORT_SERVICE, QT_TRANSLATE_NOOP("CollectLogDialog", "No report service is configured.")},
};

bool IsFailure(LOG_TIPS tip)
{
    return (tip >= LOG_TIPS_CERT_FAILED && tip <= LOG_TIPS_CODE_TOO_FREQUENT) || tip == LOG_TIPS_UPLOAD_FAILED ||
           tip == LOG_TIPS_NETWORK_FAILED || tip == LOG_TIPS_COLLECT_FAILED || tip == LOG_TIPS_NO_REPORT_SERVICE;
}

// The states after which the logs may be saved here instead.
bool OffersSaving(LOG_TIPS tip)
{
    return tip == LOG_TIPS_CERT_FAILED || tip == LOG_TIPS_UPLOAD_FAILED || tip == LOG_TIPS_NETWORK_FAILED ||
           tip == LOG_TIPS_NO_REPORT_SERVICE;
}

}  // namespace

CollectLogDialog::CollectLogDialog(QWidget *parent) : QZDialog(parent)
{
    setupUi(this);
    initWindowStyle(widgetWindow, gridLayoutMain);
    initScale();
    m_waitTimer = new QTimer(this);
    m_waitTimer->setInterval(kWaitMs);
    connect(m_waitTimer, &QTimer::timeout, this, &CollectLogDialog::updateWait);
    labelCollectLogo->setScaledContents(true);
    initTips();
    removeFirstSpacer(gridLayoutMain);
}

CollectLogDialog::~CollectLogDialog()
{
    if (m_ColTtread != nullptr) {
        m_ColTtread->quit();
        m_ColTtread->wait();
        delete m_ColTtread;
        m_ColTtread = nullptr;
    }
}

void CollectLogDialog::initTips()
{
    for (const TipText &t : kTipTexts) {
        m_tips.insert(t.tip, tr(t.text));
    }
}

QString CollectLogDialog::getLogTips(LOG_TIPS tip) const
{
    return m_tips.value(tip, m_tips.value(LOG_TIPS_START));
}

void CollectLogDialog::showStatePicture(const QString &path)
{
    const QPixmap picture(path);
    labelCollectLogo->setPixmap(
        picture.scaled(labelCollectLogo->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation));
}

void CollectLogDialog::setLogTips(LOG_TIPS tip)
{
    m_tip = tip;
    labelCollectInfo->setText(getLogTips(tip));
    // The package's path can be copied.
    labelCollectInfo->setTextInteractionFlags(tip == LOG_TIPS_PACKAGE_PATH ? Qt::TextSelectableByMouse
                                                                           : Qt::NoTextInteraction);
    labelCollectInfo->setVisible(true);
    if (IsFailure(tip)) {
        m_waitTimer->stop();
        showStatePicture(QString::fromLatin1(kFailurePicture));
    } else if (tip == LOG_TIPS_START || tip == LOG_TIPS_UPLOAD_COLLECT) {
        updateWait();
        m_waitTimer->start();
    } else {
        m_waitTimer->stop();
        showStatePicture(QString::fromLatin1(kSuccessPicture));
    }
    widgetCheck->setVisible(OffersSaving(tip));
    checkBoxSaveLog->setChecked(false);
    repaint();
}

bool CollectLogDialog::waitAnimating() const
{
    return m_waitTimer->isActive();
}

void CollectLogDialog::updateWait()
{
    const QPixmap picture(QString::fromLatin1(kWaitPicture));
    QTransform turn;
    turn.rotate(m_frame * 90);
    labelCollectLogo->setPixmap(picture.transformed(turn, Qt::FastTransformation));
    m_frame = m_frame < 3 ? m_frame + 1 : 0;
    labelCollectLogo->repaint();
}

void CollectLogDialog::collectingLogsFun(int mode)
{
    qInfo() << "collectingLogsFun" << mode;
    if (m_ColTtread == nullptr) {
        m_ColTtread = new (std::nothrow) ColLogThread();
        if (m_ColTtread == nullptr) {
            return;
        }
        connect(m_ColTtread, &ColLogThread::signalCollectFinish, this, &CollectLogDialog::collectingLogsEnd,
                Qt::QueuedConnection);
    }
    m_ColTtread->setMode(mode);
    if (!m_ColTtread->isRunning()) {
        m_ColTtread->start(QThread::InheritPriority);
    }
}

void CollectLogDialog::setUploadZipPath(const QString &path)
{
    if (m_ColTtread != nullptr) {
        m_ColTtread->setUploadZipPath(path);
    }
}

void CollectLogDialog::showDialog()
{
    showFixedToBox(widgetWindow, gridLayoutMain);
}

void CollectLogDialog::clearAllLogs()
{
    QDir packages(ColLogThread::packagePath());
    if (packages.exists()) {
        qInfo() << "  removeRecursively start";
        if (!packages.removeRecursively()) {
            qInfo() << "  removeRecursively filed";
        }
    }
}

void CollectLogDialog::collectingLogsEnd(bool ok)
{
    if (m_waitTimer->isActive()) {
        m_waitTimer->stop();
    }
    if (m_ColTtread != nullptr && m_ColTtread->isRunning()) {
        qInfo() << " collectingLogsEnd quit m_ColTtread";
        m_ColTtread->requestInterruption();
        m_ColTtread->quit();
        m_ColTtread->wait();
    }
    if (!ok) {
        // The upload reads this state after finishPackage and stops.
        setLogTips(LOG_TIPS_COLLECT_FAILED);
        emit finishPackage();
        showAgain();
        return;
    }
    emit finishPackage();
    if (m_tip == LOG_TIPS_UPLOAD_COLLECT) {
        return;
    }
    accept();
    if (m_tip == LOG_TIPS_START && !openUrlAdapter(QUrl::fromLocalFile(ColLogThread::packagePath()))) {
        showPackagePath(m_ColTtread->packageFile());
    }
}

void CollectLogDialog::showPackagePath(const QString &path)
{
    setLogTips(LOG_TIPS_PACKAGE_PATH);
    labelCollectInfo->setText(getLogTips(LOG_TIPS_PACKAGE_PATH) + QLatin1Char('\n') + QDir::toNativeSeparators(path));
    showAgain();
}

void CollectLogDialog::showAgain()
{
    if (!isVisible()) {
        showDialog();
    }
    raise();
    activateWindow();
}

void CollectLogDialog::on_pushButtonOK_clicked()
{
    if (!widgetCheck->isHidden() && checkBoxSaveLog->isChecked()) {
        setLogTips(LOG_TIPS_START);
        clearAllLogs();
        collectingLogsFun(0);
        return;
    }
    reject();
}

void CollectLogDialog::on_pushButtonExit_clicked()
{
    reject();
}

void CollectLogDialog::resizeWindow()
{
    QZDialog::resizeWindow();
}
