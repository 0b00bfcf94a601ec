/*
 * CheckDeviceInfoDialog: the "Intelligent Diagnosis" window. One page per
 * diagnosis (basic, network, DOVI, Wi-Fi details, ultrasonic, multicast),
 * a left menu, and per page a start, a checking and a result view. Each
 * diagnosis runs on its own worker; the results come back through queued
 * connections and become rows with status icons, values, tips and a
 * summary. Results of a run that was stopped or replaced are dropped, and
 * the workers are stopped and joined before the dialog goes away.
 */
#ifndef CHECK_DEVICE_INFO_DIALOG_H
#define CHECK_DEVICE_INFO_DIALOG_H

#include <QDateTime>
#include <QMap>
#include <QMetaObject>
#include <QString>
#include <QStringList>

#include "check_device_info_dialog_form.h"
#include "qz_dialog.h"
#include "share_service_controller.h"

class CheckWorker;
class QHelpDialog;
class QKeyEvent;
class QLabel;
class QPushButton;
class QTimer;

class NUVI_API CheckDeviceInfoDialog : public QZDialog {
    Q_OBJECT
public:
    // Index of each worker in the worker table.
    enum Worker { kBasic = 0, kDovi, kNet, kUltrasound, kMulticast, kWorkerCount };

    CheckDeviceInfoDialog(QWidget *parent, device::nuvi::ShareServiceController *controller);
    // Stops and joins every worker.
    ~CheckDeviceInfoDialog() override;

    void initDiagnosisPages();
    void setStatusIcon(QLabel *label, int state);
    int statusIcon(QLabel *label) const;
    void stopAllThreads();
    void stopRunningDiagnosis();
    bool setListToLabel(QLabel *label, const QStringList &list);
    void adjustRowHeight(QWidget *row, QLabel *label);
    void showErrorToast(int code);
    void refreshCodeBoxes();

    // The form, for the main window and the tests.
    Ui::CheckDeviceInfoDialogClass ui;

signals:
    void signalStartDiscoverIP(QString code);
    void signalFinishDicover();

public slots:
    void on_pushButtonExit_clicked();
    void on_pushButtonBas_clicked();
    void on_pushButtonNet_clicked();
    void on_pushButtonNew_clicked();
    void on_pushButtonNewDOVI_clicked();
    void on_ultrasonicWaveDiagnosis_clicked();
    void on_multicastDiagnosis_clicked();
    void on_pushButtonKetNumChoose_clicked();
    void on_pushButtonCheckWifiInfo_clicked();
    void on_pushButtonBackFunc2_clicked();
    void on_progressBarBasic_valueChanged(int value);
    void on_progressBarNet_valueChanged(int value);
    void on_progressBarDOVI_valueChanged(int value);

    void on_pushButtonStartNet_clicked();
    void on_pushButtonStopNet_clicked();
    void on_pushButtonReStartNet_clicked();
    void on_pushButtonStartUltrasonic_clicked();
    void on_pushButtonStopUltrasonic_clicked();
    void on_pushButtonReStartUltrasonic_clicked();
    void on_pushButtonStartMulticast_clicked();
    void on_pushButtonStopMulticast_clicked();
    void on_pushButtonReStartMulticast_clicked();
    void on_pushButtonStartBac_clicked();
    void on_pushButtonStopBac_clicked();
    void on_pushButtonReStartBac_clicked();
    void on_pushButtonStartDOVI_clicked();
    void on_pushButtonStopDOVI_clicked();
    void on_pushButtonReStartDOVI_clicked();

    void slotCheckNetInfoResult(int index, QStringList list);
    void slotCheckUltrasoundInfoResult(int index, QStringList list);
    void slotCheckMulticastInfoResult(int index, QStringList list);
    void slotCheckBasicInfoResult(int index, QStringList list);
    void slotCheckDOVIInfoResult(int index, QStringList list);
    void slotFinishDiscoverIP(QStringList addresses);
    void preMulticastDiagnostics();
    void openCusService();
    void resizeWindow() override;

protected:
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    struct IconState {
        int state = 1;
        int quarter = 0;
        QTimer *timer = nullptr;
    };

    void initStatusIcons();
    void initButtonProperties();
    void initConnections();
    void initCodeBoxes();
    void initResultMaps();
    void initThreads();
    void setMenuButtonStyle(QPushButton *button);
    void setNewFuncButtonStyle();
    void turnIcon(QLabel *label);
    // Starts worker w for a new run: results of its earlier runs still
    // queued are dropped from now on.
    void startWorker(int w);
    void setProgress(QWidget *bar, int index);
    QString summary(bool withUndiagnosed, int undiagnosed) const;
    int firstCodeBox() const { return m_isSixDigits ? 1 : 0; }
    int endCodeBox() const { return m_isSixDigits ? 7 : 8; }
    void showMulticastResult(const QString &e, const QString &m, const QString &n);
    QString getUltrasoundInspectTips(const QStringList &list, const QMap<QString, QString> &tips) const;

    int m_fontSize = 12;
    int m_numCheckTotal = -1;
    int m_numCheckIndex = -1;
    int m_numAbnormal = 0;
    int m_numWarning = 0;
    int m_codeIndex = 0;
    bool m_isSixDigits = false;
    QStringList m_ipList;
    QPushButton *m_curMenuButton = nullptr;
    device::nuvi::ShareServiceController *m_shareServiceController;
    CheckWorker *m_workers[kWorkerCount] = {};
    QMetaObject::Connection m_resultLinks[kWorkerCount];
    unsigned m_runs[kWorkerCount] = {};
    // First-entry flags of the basic, network, DOVI, ultrasonic and multicast pages.
    bool m_pageEntered[5] = {};
    QHelpDialog *m_helpDialog = nullptr;
    QMap<QString, QString> m_ultrasoundTipsMap;
    QMap<QString, QStringList> m_multicastResultMap;
    QMap<QString, QString> m_doviDriverMap;
    QString m_multicastVersionTip;
    QString m_mirrorControlTip;
    QDateTime m_lastResultTime;
    QMap<QLabel *, IconState> m_icons;
    // True while the network Start waits for the address lookup.
    bool m_resolving = false;
};

#endif /* CHECK_DEVICE_INFO_DIALOG_H */
