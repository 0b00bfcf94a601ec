/*
 * Stand-ins for the help, about, privacy and upgrade windows that the main
 * window opens, until those windows are built: exactly the operations the
 * main window uses. The privacy statement asks for agreement for real, the
 * help tip pop-up carries its real tip tables, and the upgrade prompt opens
 * the configured download address.
 */
#ifndef HELP_WINDOWS_H
#define HELP_WINDOWS_H

#include <QMap>
#include <QString>

#include "diagnosis_windows.h"
#include "qz_dialog.h"
#include "share_app_types.h"

class QLabel;
class QPushButton;
class QTimer;

/* Tip ids of the help tip pop-up, 0 to 11. */
enum HELPDIALOGBYOMTIPS : int {
    HELP_TIP_OPEN_IN_BROWSER = 0,
    HELP_TIP_UPLOAD_NEEDS_APPROVAL = 1,
    HELP_TIP_AUTHORIZATION_SENT = 2,
    HELP_TIP_TOO_MANY_ATTEMPTS = 3,
    HELP_TIP_PRIMARY_TOUCH_ON = 4,
    HELP_TIP_SECONDARY_TOUCH_OFF = 5,
    HELP_TIP_TOUCH_ENABLED = 6,
    HELP_TIP_TOUCH_DISABLED = 7,
    HELP_TIP_SECONDARY_SHOWN = 8,
    HELP_TIP_PRIMARY_SHOWN = 9,
    HELP_TIP_SCREEN_TOO_SMALL = 10,
    HELP_TIP_ULTRASOUND_OFF = 11,
};

/* The privacy statement. Run modally, it is accepted only when the user
 * agreed; agreeing writes the agreement into the settings. */
class NUVI_API privacyStatementdialog : public QZDialog {
    Q_OBJECT
public:
    explicit privacyStatementdialog(QWidget *parent);
    ~privacyStatementdialog() override;

    // Page 2: the user agreement.
    void showPage(int type);
    // Agreement mode: the Agree and Disagree buttons are shown.
    void setAgreeButtonsVisible(bool on);
    bool isAgreed() const { return m_agreed; }

public slots:
    void on_pushButtonAgree_clicked();
    void on_pushButtonDisagree_clicked();

private:
    bool m_agreed = false;
    QWidget *m_box;
    QLabel *m_text;
    QPushButton *m_agree;
    QPushButton *m_disagree;
};

class NUVI_API AboutDialog : public StandinMessageDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget *parent);
    ~AboutDialog() override;

    // "App Id:" and "Version:" lines; with newer, a "New version:" line and
    // an "Update" button in place of "OK".
    void setUpgradeInfo(bool newer);
};

class NUVI_API Upgradedialog : public StandinMessageDialog {
    Q_OBJECT
public:
    explicit Upgradedialog(QWidget *parent);
    ~Upgradedialog() override;

public slots:
    // Opens the configured download address and hides the prompt.
    void on_pushButtonOK_clicked();
    void on_pushButtonCancel_clicked();

private:
    QPushButton *m_cancel;
};

class NUVI_API HelpInterfaceDialog : public StandinMessageDialog {
    Q_OBJECT
public:
    explicit HelpInterfaceDialog(QWidget *parent);
    ~HelpInterfaceDialog() override;

    // The page shown: 0 start, 1 question list, 2 the DOVI-error question.
    int page() const { return m_page; }

public slots:
    void on_pushButtonFAQSList_clicked();
    void on_pushButtonQSBYOMError_clicked();

private:
    int m_page = 0;
};

/* The short tip strip near the bottom of the screen, hidden 5000 ms after
 * the last request. */
class NUVI_API QHelpDialog : public QZDialog {
    Q_OBJECT
public:
    static constexpr int kHideMs = 5000;

    explicit QHelpDialog(QWidget *parent);
    ~QHelpDialog() override;

    void SetTipsID(HELPDIALOGBYOMTIPS id);
    // Shows the tip of a share-service error code; false (nothing shown)
    // for a code without a tip. A failed play says it is reconnecting only
    // while a reconnection runs.
    bool showTipsByCode(int code, bool reconnecting = false);
    QString text() const { return m_text; }

public slots:
    void resizeWindow() override;
    void slotDisappear();

private:
    void showText(const QString &text);

    QMap<int, QString> m_codeTips;
    QMap<int, QString> m_tips;
    QTimer *m_timer;
    QString m_text;
    QWidget *m_parent;
    QWidget *m_box;
    QLabel *m_label;
};

#endif /* HELP_WINDOWS_H */
