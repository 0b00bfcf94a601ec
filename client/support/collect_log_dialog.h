/*
 * CollectLogDialog: the small window that runs a log collection and shows
 * its state (LOG_TIPS): a turning wait picture while the log worker runs,
 * the state's text, and after a failed upload a red check box that offers
 * to save the logs on this computer instead. The main window collects a
 * log package with it and gets the package folder opened at the end; the
 * problem-report upload drives the same dialog in state 10 for its log
 * package and its upload archive, and shows its outcome states in it.
 * A collection whose archive could not be written shows its failure
 * (state 11); when no opener shows the package folder, the dialog shows
 * the package's path (state 12).
 */
#ifndef COLLECT_LOG_DIALOG_H
#define COLLECT_LOG_DIALOG_H

#include <QMap>
#include <QString>

#include "qz_dialog.h"
#include "ui_collect_log_dialog.h"

class ColLogThread;
class QTimer;

/* States of the dialog; 10 is a collection for the upload (the text of 0);
 * 11 and 12 are set by the end of a collection only; 13 is a problem
 * report asked for while no report service is configured. */
enum LOG_TIPS : int {
    LOG_TIPS_START = 0,
    LOG_TIPS_CERT_FAILED = 1,
    LOG_TIPS_CODE_WRONG = 2,
    LOG_TIPS_CODE_NOT_OBTAINED = 3,
    LOG_TIPS_CODE_EXPIRED = 4,
    LOG_TIPS_CODE_TOO_MANY = 5,
    LOG_TIPS_CODE_TOO_FREQUENT = 6,
    LOG_TIPS_UPLOAD_OK = 7,
    LOG_TIPS_UPLOAD_FAILED = 8,
    LOG_TIPS_NETWORK_FAILED = 9,
    LOG_TIPS_UPLOAD_COLLECT = 10,
    LOG_TIPS_COLLECT_FAILED = 11,
    LOG_TIPS_PACKAGE_PATH = 12,
    LOG_TIPS_NO_REPORT_SERVICE = 13,
};

class NUVI_API CollectLogDialog : public QZDialog, public Ui::CollectLogDialog {
    Q_OBJECT
public:
    static constexpr int kWaitMs = 200;

    explicit CollectLogDialog(QWidget *parent);
    // Joins a running worker (without limit) and deletes it.
    ~CollectLogDialog() override;

    void setLogTips(LOG_TIPS tip);
    LOG_TIPS logTips() const { return m_tip; }
    // The state's text; that of state 0 for a state without its own.
    QString getLogTips(LOG_TIPS tip) const;
    // Starts a run (0 log package, 1 upload archive) unless one runs; a call
    // during a run only changes the mode the run will use.
    void collectingLogsFun(int mode);
    // Dropped while no collection has made the worker yet.
    void setUploadZipPath(const QString &path);
    void showDialog();
    // Removes the package folder with every log package in it.
    void clearAllLogs();
    // The worker, null before the first collection.
    ColLogThread *worker() const { return m_ColTtread; }
    bool waitAnimating() const;

signals:
    void finishPackage();

public slots:
    void updateWait();
    void on_pushButtonExit_clicked();
    void on_pushButtonOK_clicked();
    // ok: the run wrote its archive whole.
    void collectingLogsEnd(bool ok);
    void resizeWindow() override;

private:
    void initTips();
    void showStatePicture(const QString &path);
    // State 12 with the package's path below its text, shown again when the
    // user has closed the window during the run.
    void showPackagePath(const QString &path);
    void showAgain();

    QMap<LOG_TIPS, QString> m_tips;
    LOG_TIPS m_tip = LOG_TIPS_START;
    ColLogThread *m_ColTtread = nullptr;
    QTimer *m_waitTimer = nullptr;
    int m_frame = 0;
};

#endif /* COLLECT_LOG_DIALOG_H */
