/*
 * Stand-ins for the log collection windows that the main
 * window opens, until those windows are built: exactly the operations the
 * main window uses. None of them reports work it did not do: log
 * collection and the problem-report upload say that they are not available
 * in this build.
 */
#ifndef DIAGNOSIS_WINDOWS_H
#define DIAGNOSIS_WINDOWS_H

#include <QString>
#include <QStringList>

#include "qz_dialog.h"
#include "share_app_types.h"
#include "share_service_controller.h"

class QLabel;
class QPushButton;

/* Texts of the log collection dialog; 0 is the start state. */
enum LOG_TIPS : int {
    LOG_TIPS_START = 0,
};

/* A titled box with a message and an OK button, the shape of every
 * stand-in window here. */
class NUVI_API StandinMessageDialog : public QZDialog {
    Q_OBJECT
public:
    StandinMessageDialog(QWidget *parent, const QString &title);
    ~StandinMessageDialog() override;

    void setMessage(const QString &text);
    QString message() const;
    void showDialog();

protected:
    QWidget *m_box;
    QLabel *m_title;
    QLabel *m_message;
    QPushButton *m_ok;
};

class NUVI_API CollectLogDialog : public StandinMessageDialog {
    Q_OBJECT
public:
    explicit CollectLogDialog(QWidget *parent);
    ~CollectLogDialog() override;

    void setLogTips(LOG_TIPS tip);
    // Log collection is not built: says so instead of collecting.
    void collectingLogsFun(int mode);
};

class NUVI_API UploadingLogsDialog : public StandinMessageDialog {
    Q_OBJECT
public:
    explicit UploadingLogsDialog(QWidget *parent);
    ~UploadingLogsDialog() override;

    // Whether the upload's privacy statement is accepted; here the upload is
    // not built, so it never is.
    bool readPrivacy(bool show);
    // No certificate package can be checked here: false.
    bool verifyingCertificates();
    void initInputAcc();
    void verifyingNetwork();
};

#endif /* DIAGNOSIS_WINDOWS_H */
