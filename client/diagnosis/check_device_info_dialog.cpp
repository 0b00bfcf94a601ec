/*
 * The diagnosis window's frame: construction, page reset, menu and
 * navigation, projection-code entry, status icons, progress, the
 * customer-service link, toasts, rescaling and exit. The pages' handlers
 * are in check_device_info_pages.cpp.
 */
#include "check_device_info_dialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QTransform>

#include <new>

#include "check_threads.h"
#include "help_windows.h"

namespace {

// Indexed by the state that setStatusIcon takes, so the order matters: entry 1 is the picture
// turnIcon rotates, the others are shown still.
const char *const kIconImages[] = {
    ":/image/images/Repair.png", ":/image/images/31.png",  ":/image/images/96.png",
    ":/image/images/30.png",     ":/image/images/135.png", ":/image/images/check_result_warning.png",
};
// Must equal the number of entries in kIconImages; setStatusIcon uses it as the bound of its
// index.
constexpr int kIconStates = 6;
// One quarter turn per tick, so a full turn takes 4 * 100 = 400 ms.
constexpr int kTurnMs = 100;
constexpr int kServiceGuardMs = 500;

}  // namespace

// setupUi has to come before the calls that use its widgets. on_pushButtonBas_clicked reaches the
// network page's Stop handler before initThreads has filled the worker table, so that handler must
// cope with null workers.
CheckDeviceInfoDialog::CheckDeviceInfoDialog(QWidget *parent, device::nuvi::ShareServiceController *controller)
    : QZDialog(parent), m_shareServiceController(controller)
{
    // One second back lies outside the 500 ms guard of openCusService, so a click right after the
    // window opens still counts.
    m_lastResultTime = QDateTime::currentDateTime().addSecs(-1);
    ui.setupUi(this);
    initWindowStyle(ui.widgetWindow, ui.gridLayoutMain);
    initStatusIcons();
    initScale();
    initButtonProperties();
    on_pushButtonBas_clicked();
    initConnections();
    initCodeBoxes();
    initResultMaps();
    initThreads();
    // The program's exit stops and joins a diagnosis that still runs.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this]() {
        // Joins first, then raises the run numbers: results queued before the workers ended now
        // carry an older number and are dropped by the check in startWorker.
        stopAllThreads();
        for (unsigned &run : m_runs) {
            ++run;
        }
    });
}

CheckDeviceInfoDialog::~CheckDeviceInfoDialog()
{
    // Cuts the result connections before the join, so a worker that emits while it winds down
    // reaches no slot of a dialog being destroyed.
    for (QMetaObject::Connection &link : m_resultLinks) {
        disconnect(link);
    }
    stopAllThreads();
    // A QThread must not be destroyed while it runs, so deletion comes after the join.
    for (CheckWorker *&w : m_workers) {
        delete w;
        w = nullptr;
    }
}

void CheckDeviceInfoDialog::initStatusIcons()
{
    // Only the labels listed here get a record in m_icons; setStatusIcon ignores others,
    // labelNetIconWIFI for example.
    QLabel *const labels[] = {
        ui.labelBasicIconSys,    ui.labelBasicIconNet,     ui.labelBasicIconGra,     ui.labelBasicIconVis,
        ui.labelNetIconLoacl,    ui.labelNetIconEndpoint,  ui.labelNetIconConnect,   ui.labelDOVIIconPC,
        ui.labelDOVIIconDriver,  ui.labelDOVIIconEndPoint, ui.labelDOVIIconSwith,    ui.labelUltrasonicMicIcon,
        ui.labelEndpointIcon,    ui.labelMulticastIcon,    ui.labelNetworkMulticastIcon, ui.labelWifiIconState,
        ui.labelWifiIconBand,
    };
    for (QLabel *label : labels) {
        IconState icon;
        icon.timer = new QTimer(this);
        icon.timer->setInterval(kTurnMs);
        // Captures the label, not the record, because the map stores a copy of icon and turnIcon
        // must change that copy.
        connect(icon.timer, &QTimer::timeout, this, [this, label]() { turnIcon(label); });
        m_icons.insert(label, icon);
        label->installEventFilter(this);
    }
    ui.labelNetIns->setText(
        tr("Enter the project code of the endpoint to diagnose the connection between the client and endpoint."));
}

void CheckDeviceInfoDialog::initButtonProperties()
{
    ui.pushButtonNewDOVI->setProperty("RADIOBTN", 8);
    ui.pushButtonStartNet->setProperty("RADIOBTN", 20);
    for (QPushButton *b : {ui.pushButtonStopNet, ui.pushButtonReStartNet, ui.pushButtonStartBac, ui.pushButtonStopBac,
                           ui.pushButtonReStartBac, ui.pushButtonStartDOVI, ui.pushButtonStopDOVI,
                           ui.pushButtonReStartDOVI, ui.pushButtonStartUltrasonic, ui.pushButtonStopUltrasonic,
                           ui.pushButtonReStartUltrasonic, ui.pushButtonStartMulticast, ui.pushButtonStopMulticast,
                           ui.pushButtonReStartMulticast}) {
        b->setProperty("RADIOBTN", 16);
    }
}

void CheckDeviceInfoDialog::initConnections()
{
    // Connected explicitly because openCusService does not follow the on_object_signal naming that
    // setupUi connects by itself. Slots that do follow it must not be connected here too, or they
    // would run twice.
    connect(ui.labelCheckTipsUltrasonicWave, &QLabel::linkActivated, this, &CheckDeviceInfoDialog::openCusService);
    connect(ui.labelCheckTips, &QLabel::linkActivated, this, &CheckDeviceInfoDialog::openCusService);
}

void CheckDeviceInfoDialog::initCodeBoxes()
{
    m_codeIndex = firstCodeBox();
    refreshCodeBoxes();
}

void CheckDeviceInfoDialog::initThreads()
{
    // Fills a free entry of the table and deletes the surplus worker if the entry is taken. A
    // failed allocation leaves the entry null, which startWorker, stopAllThreads and the
    // destructor accept.
    auto make = [this](int w, CheckWorker *worker) {
        if (m_workers[w] == nullptr) {
            m_workers[w] = worker;
        } else {
            delete worker;
        }
    };
    make(kBasic, new (std::nothrow) CheckBasicInfoThead(this));
    make(kDovi, new (std::nothrow) CheckDOVIInfoThead(this));
    make(kNet, new (std::nothrow) CheckNetInfoThead(this));
    make(kUltrasound, new (std::nothrow) CheckUltrasoundInfoThead(this));
    make(kMulticast, new (std::nothrow) CheckMulticast(this));
}

// Example: run 1 is stopped with a result still queued, then the worker starts again and m_runs[w]
// becomes 2. The queued call captured 1 and is dropped, while results of the new run carry 2 and
// reach the page's slot.
void CheckDeviceInfoDialog::startWorker(int w)
{
    CheckWorker *worker = m_workers[w];
    if (worker == nullptr) {
        return;
    }
    using Slot = void (CheckDeviceInfoDialog::*)(int, QStringList);
    // Indexed by the Worker enum, so the entries must keep its order.
    static const Slot kSlots[kWorkerCount] = {
        &CheckDeviceInfoDialog::slotCheckBasicInfoResult, &CheckDeviceInfoDialog::slotCheckDOVIInfoResult,
        &CheckDeviceInfoDialog::slotCheckNetInfoResult, &CheckDeviceInfoDialog::slotCheckUltrasoundInfoResult,
        &CheckDeviceInfoDialog::slotCheckMulticastInfoResult};
    // A new connection per run: calls of the old one still queued see an
    // older run number and are dropped.
    disconnect(m_resultLinks[w]);
    const unsigned run = ++m_runs[w];
    const Slot slot = kSlots[w];
    m_resultLinks[w] = connect(
        worker, &CheckWorker::signalInfoResult, this,
        [this, w, run, slot](int index, QStringList list) {
            // The queued connection runs this in the dialog's thread, where m_runs is also raised,
            // so the comparison needs no lock.
            if (run != m_runs[w]) {
                qInfo() << "late result dropped" << w << index;
                return;
            }
            (this->*slot)(index, list);
        },
        Qt::QueuedConnection);
    // QThread::start does nothing while the thread is still running, so the previous run must have
    // ended by now.
    worker->start(QThread::InheritPriority);
}

// All workers are asked to stop before the first wait, so they wind down side by side and the join
// lasts about as long as the slowest one, not the sum. The caller blocks until then; waiting for a
// worker that was never started returns at once.
void CheckDeviceInfoDialog::stopAllThreads()
{
    // The waits of the ultrasonic and multicast workers for an inspection
    // answer end on the stop, so every worker is joined.
    for (CheckWorker *w : m_workers) {
        if (w != nullptr) {
            w->stop();
        }
    }
    for (CheckWorker *w : m_workers) {
        if (w != nullptr) {
            w->wait();
        }
    }
}

// Finds running diagnoses by their view, not by their thread. The checking view is index 1 in
// stacks with a start view; the network stack has none, so there it is index 0. That is also its
// initial view, so the network Stop handler can be called without a run.
void CheckDeviceInfoDialog::stopRunningDiagnosis()
{
    if (ui.stackedWidgetBasicOpr->currentIndex() == 1) {
        on_pushButtonStopBac_clicked();
    }
    if (ui.stackedWidgetNetOpr->currentIndex() == 0) {
        on_pushButtonStopNet_clicked();
    }
    if (ui.stackedWidgetDOVIOpr->currentIndex() == 1) {
        on_pushButtonStopDOVI_clicked();
    }
    if (ui.stackedUltrasonic->currentIndex() == 1) {
        on_pushButtonStopUltrasonic_clicked();
    }
    if (ui.stackedWidgetMulticast->currentIndex() == 1) {
        on_pushButtonStopMulticast_clicked();
    }
}

void CheckDeviceInfoDialog::initDiagnosisPages()
{
    ui.stackedWidgetAllInfo->setCurrentIndex(0);
    ui.stackedWidgetBasicOpr->setCurrentIndex(0);
    ui.scrollAreaBasicInfoList->hide();
    ui.scrollAreaInfoList->hide();
    ui.scrollAreaMulticastInfoList->hide();
    setMenuButtonStyle(ui.pushButtonBas);
    ui.widgetNewFuncTitle->hide();
    ui.ultrasonicWaveWidget->hide();
    ui.multicastWidget->hide();
    ui.labelNetValueWIFI->hide();
    // Makes the next visit to a page count as the first, so its handler resets the view.
    for (bool &entered : m_pageEntered) {
        entered = false;
    }
    // Replaces page 0 chosen above: the window opens on the network page with the code entry in
    // front.
    ui.stackedWidgetAllInfo->setCurrentIndex(1);
    ui.stackedWidgetNetCheck->setCurrentIndex(0);
    setMenuButtonStyle(ui.pushButtonNet);
    ui.pushButtonBas->hide();
    ui.widgetLINE5->hide();
    ui.widgetLINE4->hide();
    const bool ultrasound = m_shareServiceController != nullptr && m_shareServiceController->IsSupportUltrasoundScan();
    ui.pushButtonNew->setVisible(ultrasound);
    // The Details button is part of this row and disappears with it.
    ui.widget_45->hide();
}

void CheckDeviceInfoDialog::on_pushButtonNet_clicked()
{
    qInfo() << "on_pushButtonNet_clicked";
    stopRunningDiagnosis();
    // Only the first visit goes back to the code entry; later ones keep the view that was left.
    if (!m_pageEntered[1]) {
        m_pageEntered[1] = true;
        ui.stackedWidgetNetCheck->setCurrentIndex(0);
        for (QLabel *icon : {ui.labelNetIconLoacl, ui.labelNetIconEndpoint, ui.labelNetIconConnect}) {
            setStatusIcon(icon, 0);
        }
    }
    ui.stackedWidgetAllInfo->setCurrentIndex(1);
    ui.widgetNewFuncTitle->hide();
    ui.ultrasonicWaveWidget->hide();
    ui.multicastWidget->hide();
    setMenuButtonStyle(ui.pushButtonNet);
    // Drops the code typed so far on every visit, since refreshCodeBoxes clears the boxes from
    // this index on.
    m_codeIndex = firstCodeBox();
    refreshCodeBoxes();
}

void CheckDeviceInfoDialog::on_pushButtonNew_clicked()
{
    qInfo() << "on_pushButtonNew_clicked";
    stopRunningDiagnosis();
    setMenuButtonStyle(ui.pushButtonNew);
    const bool ultrasound = m_shareServiceController != nullptr && m_shareServiceController->IsSupportUltrasoundScan();
    ui.ultrasonicWaveWidget->setVisible(ultrasound);
    setNewFuncButtonStyle();
    on_ultrasonicWaveDiagnosis_clicked();
}

void CheckDeviceInfoDialog::on_ultrasonicWaveDiagnosis_clicked()
{
    qInfo() << "on_ultrasonicWaveDiagnosis_clicked ";
    stopRunningDiagnosis();
    if (!m_pageEntered[3]) {
        m_pageEntered[3] = true;
        ui.stackedUltrasonic->setCurrentIndex(0);
    }
    ui.widgetOnlineCustomerService->hide();
    ui.stackedWidgetAllInfo->setCurrentIndex(4);
    // Has to follow the page change, because the highlight is taken from the current page index.
    setNewFuncButtonStyle();
}

void CheckDeviceInfoDialog::on_multicastDiagnosis_clicked()
{
    qInfo() << "on_multicastDiagnosis_clicked ";
    if (!m_pageEntered[4]) {
        m_pageEntered[4] = true;
        stopRunningDiagnosis();
        ui.scrollAreaMulticastInfoList->hide();
        ui.stackedWidgetMulticast->setCurrentIndex(0);
    }
    // setMenuButtonStyle searches the menu recursively and gives the sub-entries a full sheet too.
    // setNewFuncButtonStyle then replaces theirs, so it must come second.
    setMenuButtonStyle(ui.multicastDiagnosis);
    ui.stackedWidgetAllInfo->setCurrentIndex(5);
    setNewFuncButtonStyle();
}

void CheckDeviceInfoDialog::on_pushButtonNewDOVI_clicked()
{
    qInfo() << "on_pushButtonNewDOVI_clicked";
    stopRunningDiagnosis();
    if (!m_pageEntered[2]) {
        m_pageEntered[2] = true;
        ui.scrollAreaDOVIInfoList->hide();
        ui.stackedWidgetDOVIOpr->setCurrentIndex(0);
    }
    setMenuButtonStyle(ui.pushButtonNewDOVI);
    ui.stackedWidgetAllInfo->setCurrentIndex(2);
    setNewFuncButtonStyle();
}

void CheckDeviceInfoDialog::on_pushButtonBas_clicked()
{
    qInfo() << "on_pushButtonBasic_clicked";
    stopRunningDiagnosis();
    ui.stackedWidgetAllInfo->setCurrentIndex(0);
    ui.widgetNewFuncTitle->hide();
    ui.ultrasonicWaveWidget->hide();
    ui.multicastWidget->hide();
    setMenuButtonStyle(ui.pushButtonBas);
}

void CheckDeviceInfoDialog::on_pushButtonCheckWifiInfo_clicked()
{
    ui.stackedWidgetAllInfo->setCurrentIndex(3);
}

void CheckDeviceInfoDialog::on_pushButtonBackFunc2_clicked()
{
    ui.stackedWidgetAllInfo->setCurrentIndex(1);
}

void CheckDeviceInfoDialog::on_progressBarBasic_valueChanged(int value)
{
    // arg fills %1 and leaves the last percent sign as text: 40 becomes "40%".
    ui.labelBasicProgress->setText(QStringLiteral("%1%").arg(value));
}

void CheckDeviceInfoDialog::on_progressBarNet_valueChanged(int value)
{
    ui.labelNetProgress->setText(QStringLiteral("%1%").arg(value));
}

void CheckDeviceInfoDialog::on_progressBarDOVI_valueChanged(int value)
{
    ui.labelDOVIProgress->setText(QStringLiteral("%1%").arg(value));
}

// Remembers the selected button so that resizeWindow can rebuild the sheets at a new scale. Sizes
// are cut to whole pixels: at a rate of 1.25 the font is 14 * 1.25 = 17.5, so 17px, and the icons
// are 30px.
void CheckDeviceInfoDialog::setMenuButtonStyle(QPushButton *button)
{
    m_curMenuButton = button;
    const double r = getCurrentRate(this);
    const QString base =
        QStringLiteral("background-color:#FFFFFF;font-family:") + m_fontFamily +
        QStringLiteral(";color:#333333;text-align:left;") +
        QStringLiteral("font-size:%1px;border-radius:%2px;qproperty-iconSize:%3px %4px;padding-right:%5px;"
                       "padding-left:%6px;")
            .arg(static_cast<int>(r * 14))
            .arg(static_cast<int>(r * 8))
            .arg(static_cast<int>(r * 24))
            .arg(static_cast<int>(r * 24))
            .arg(static_cast<int>(r * 20))
            .arg(static_cast<int>(r * 20));
    for (QPushButton *b : ui.widgetLeftWinList->findChildren<QPushButton *>()) {
        QString style = base;
        if (b == ui.pushButtonNew) {
            style += QStringLiteral("background-color: #FFFFFFFF;");
            style += b == button ? QStringLiteral("qproperty-icon:url(:/image/images/Down.png);font-weight:600;")
                                 : QStringLiteral("qproperty-icon:url(:/image/images/From.png);font-weight:400;");
        } else {
            style += QStringLiteral("qproperty-icon:url(:/image/images/From.png);font-weight:400;");
            // Eight-digit colours put alpha first: #0F000000 is black at 15/255, about 6 percent.
            // Coming later in the sheet, this overrides the background-color in base.
            style += b == button ? QStringLiteral("background-color: #0F000000; ")
                                 : QStringLiteral("background-color: #FFFFFFFF; ");
        }
        b->setStyleSheet(style);
        // qproperty- values are applied when a widget is polished, so the button is polished
        // afresh to take the new icon and icon size.
        b->style()->unpolish(b);
        b->style()->polish(b);
    }
}

void CheckDeviceInfoDialog::setNewFuncButtonStyle()
{
    const QString size = QString::number(m_fontSize * getCurrentRate(ui.ultrasonicWaveDiagnosis));
    const QString selected = QStringLiteral("QPushButton{background-color:#0F000000;font-size: %1px;}").arg(size);
    const QString other = QStringLiteral("QPushButton{background-color:#FFFFFF;font-size: %1px;}").arg(size);
    const int page = ui.stackedWidgetAllInfo->currentIndex();
    ui.ultrasonicWaveDiagnosis->setStyleSheet(page == 4 ? selected : other);
    ui.pushButtonNewDOVI->setStyleSheet(page == 2 ? selected : other);
    ui.multicastDiagnosis->setStyleSheet(page == 5 ? selected : other);
}

// m_codeIndex is the next box to fill. Boxes before it keep their character, the others are
// emptied, so moving the index back by one is all a deletion takes. Eight digits use boxes 0 to 7,
// six digits use 1 to 6.
void CheckDeviceInfoDialog::refreshCodeBoxes()
{
    ui.widgetSixLeft->setVisible(m_isSixDigits);
    ui.widgetSixRight->setVisible(m_isSixDigits);
    for (int i : {0, 7}) {
        ui.labelAssociationListNum[i]->setVisible(!m_isSixDigits);
        ui.lineNum[i]->setVisible(!m_isSixDigits);
        // Hides the cell around the box too, so that it takes no room in the row.
        ui.labelAssociationListNum[i]->parentWidget()->setVisible(!m_isSixDigits);
    }
    for (int i = firstCodeBox(); i < endCodeBox(); ++i) {
        ui.lineNum[i]->setStyleSheet(i == m_codeIndex ? QStringLiteral("background-color:#0D94FF;border:none;")
                                                      : QStringLiteral("background-color:#B7B7B7;border:none;"));
        if (i >= m_codeIndex) {
            ui.labelAssociationListNum[i]->clear();
        }
    }
    // The code is complete when the index stands past the last box: 8 with eight digits, 7 with
    // six.
    ui.pushButtonStartNet->setEnabled(m_codeIndex == endCodeBox());
    ui.pushButtonKetNumChoose->setText(tr("     %1 digits").arg(m_isSixDigits ? 8 : 6));
}

void CheckDeviceInfoDialog::on_pushButtonKetNumChoose_clicked()
{
    m_isSixDigits = !m_isSixDigits;
    m_codeIndex = firstCodeBox();
    refreshCodeBoxes();
}

// Takes keys only on the network page's code entry. Elsewhere the event ends here without reaching
// QDialog, so its handling of Escape does not apply there.
void CheckDeviceInfoDialog::keyPressEvent(QKeyEvent *e)
{
    if (ui.stackedWidgetAllInfo->currentIndex() != 1 || ui.stackedWidgetNetCheck->currentIndex() != 0) {
        qInfo() << " No Accept Key ";
        return;
    }
    qInfo() << " keyPressEvent ";
    const int key = e->key();
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
        if (m_codeIndex > firstCodeBox()) {
            --m_codeIndex;
            refreshCodeBoxes();
        }
    } else if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) {
        // refreshCodeBoxes enables Start once all boxes are full; returning here keeps m_codeIndex
        // from running past the box array.
        if (ui.pushButtonStartNet->isEnabled()) {
            qInfo() << " Screen code is enough";
            return;
        }
        // Qt's key codes for A to Z and 0 to 9 equal the character codes, and letters come as
        // capitals with or without Shift.
        ui.labelAssociationListNum[m_codeIndex]->setText(QString(QChar(key)).toUpper());
        ++m_codeIndex;
        refreshCodeBoxes();
    }
    QDialog::keyPressEvent(e);
}

// For state 1 only the timer is started, and turnIcon draws at its next tick. Other states stop
// the timer and draw their picture once. An unregistered label or a state outside 0 to 5 changes
// nothing.
void CheckDeviceInfoDialog::setStatusIcon(QLabel *label, int state)
{
    auto found = m_icons.find(label);
    if (found == m_icons.end() || state < 0 || state >= kIconStates) {
        return;
    }
    found->state = state;
    if (found->timer != nullptr) {
        if (state == 1) {
            found->timer->start();
        } else {
            found->timer->stop();
        }
    }
    if (state != 1) {
        label->setPixmap(QPixmap(QLatin1String(kIconImages[state]))
                             .scaled(label->size(), Qt::KeepAspectRatio, Qt::FastTransformation));
    }
}

int CheckDeviceInfoDialog::statusIcon(QLabel *label) const
{
    // For an unregistered label value() yields a default IconState, so the answer is 1.
    return m_icons.value(label).state;
}

// Each tick rotates the original picture by 0, 90, 180, 270 and then 0 degrees again; starting
// from the original keeps rotation losses from adding up.
void CheckDeviceInfoDialog::turnIcon(QLabel *label)
{
    auto found = m_icons.find(label);
    if (found == m_icons.end()) {
        return;
    }
    QTransform turn;
    turn.rotate(found->quarter * 90);
    label->setPixmap(QPixmap(QLatin1String(kIconImages[1]))
                         .scaled(label->size(), Qt::KeepAspectRatio, Qt::FastTransformation)
                         .transformed(turn, Qt::FastTransformation));
    found->quarter = (found->quarter + 1) % 4;
}

bool CheckDeviceInfoDialog::eventFilter(QObject *watched, QEvent *e)
{
    if (e->type() == QEvent::Resize) {
        auto *label = qobject_cast<QLabel *>(watched);
        if (label != nullptr && m_icons.contains(label)) {
            // Draws the same state again at the new size; for state 1 that restarts the timer.
            setStatusIcon(label, m_icons.value(label).state);
        }
    }
    return QZDialog::eventFilter(watched, e);
}

// index counts from 0 and its step is shown as done: with 4 steps, index 0 gives 0 + 25 = 25 and
// index 3 gives 75 + 25 = 100. The check of the total prevents a division by zero.
void CheckDeviceInfoDialog::setProgress(QWidget *bar, int index)
{
    auto *progress = qobject_cast<QProgressBar *>(bar);
    if (progress == nullptr || m_numCheckTotal <= 0) {
        return;
    }
    progress->setValue(index * 100 / m_numCheckTotal + 100 / m_numCheckTotal);
}

QString CheckDeviceInfoDialog::summary(bool withUndiagnosed, int undiagnosed) const
{
    if (withUndiagnosed) {
        return tr("Abnormal(%1) , Warning(%2) , Undiagnosed(%3)").arg(m_numAbnormal).arg(m_numWarning).arg(undiagnosed);
    }
    return tr("Abnormal(%1) , Warning(%2)").arg(m_numAbnormal).arg(m_numWarning);
}

// Returns false and keeps the label's old text when the joined text is empty, as for an empty list
// or a single empty string.
bool CheckDeviceInfoDialog::setListToLabel(QLabel *label, const QStringList &list)
{
    const QString text = list.join(QLatin1Char('\n'));
    if (text.isEmpty()) {
        return false;
    }
    label->setText(text);
    return true;
}

// Call it after the text is set, since line count and height come from the current text. With a
// null row the label's height is left alone too.
void CheckDeviceInfoDialog::adjustRowHeight(QWidget *row, QLabel *label)
{
    if (row == nullptr) {
        return;
    }
    // 16777215 is Qt's largest widget size, that is no limit: the row collapses to 0 for one line
    // and may grow from two lines on.
    row->setMaximumHeight(getTextLinesForLabel(label, label->text()) < 2 ? 0 : 16777215);
    // The scaling fixed the label's height at one line; a longer text gets its own.
    const int height = label->heightForWidth(label->width());
    label->setMinimumHeight(height > 0 ? height : 0);
    label->setMaximumHeight(16777215);
}

void CheckDeviceInfoDialog::openCusService()
{
    const QDateTime now = QDateTime::currentDateTime();
    if (m_lastResultTime.msecsTo(now) < kServiceGuardMs) {
        qInfo() << " openCusService : is active!";
        return;
    }
    qInfo() << "openCusService";
    if (parentWidget() != nullptr) {
        // The slot is looked up by name at run time, so renaming it in the parent would break this
        // call without a compile error.
        QMetaObject::invokeMethod(parentWidget(), "slotCustomService");
    }
    m_lastResultTime = now;
}

// The help dialog is created on the first call and reused; as a child of this dialog it is freed
// with it. If the allocation fails, no toast is shown.
void CheckDeviceInfoDialog::showErrorToast(int code)
{
    qInfo() << "showErrorToast errCode =" << code;
    if (m_helpDialog == nullptr) {
        m_helpDialog = new (std::nothrow) QHelpDialog(this);
        if (m_helpDialog == nullptr) {
            return;
        }
    }
    m_helpDialog->SetTipsID(static_cast<HELPDIALOGBYOMTIPS>(code));
}

// The style sheets hold pixel sizes worked out from the scale, so they are rebuilt after the base
// class has resized the window.
void CheckDeviceInfoDialog::resizeWindow()
{
    QZDialog::resizeWindow();
    if (m_curMenuButton != nullptr) {
        setMenuButtonStyle(m_curMenuButton);
    }
    if (ui.stackedWidgetAllInfo->currentIndex() == 1 && ui.stackedWidgetNetCheck->currentIndex() == 0) {
        refreshCodeBoxes();
    }
    setNewFuncButtonStyle();
}

void CheckDeviceInfoDialog::on_pushButtonExit_clicked()
{
    qInfo() << "on_pushButtonExit_clicked";
    for (bool &entered : m_pageEntered) {
        entered = false;
    }
    close();
}

void CheckDeviceInfoDialog::closeEvent(QCloseEvent *e)
{
    // No diagnosis goes on behind a closed window.
    stopRunningDiagnosis();
    // stopRunningDiagnosis goes by the views; this goes by the workers and joins each one,
    // whatever its page shows.
    stopAllThreads();
    QZDialog::closeEvent(e);
}
