/*
 * QHelpDialog: the hint strip of the graphical program. A frameless,
 * always-on-top dark box with one line of white text, centred near the
 * bottom of the screen of its parent and hidden 5000 ms after the last
 * request. Its owner (the main window, the mirror window, the diagnosis
 * dialog, the document viewer) creates it once with itself as parent and
 * reuses it; the texts come from two tables built at construction, one per
 * tip id and one per share-service error code.
 */
#ifndef Q_HELP_DIALOG_H
#define Q_HELP_DIALOG_H

#include <QMap>
#include <QString>

#include "qz_dialog.h"
#include "ui_q_help_dialog.h"

class QTimer;

/* Tip ids; 12 has no text. */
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
    HELP_TIP_NONE = 12,
    // A link or download address that is not handed to the desktop opener.
    HELP_TIP_INVALID_ADDRESS = 13,
    // No download address in the settings.
    HELP_TIP_NO_DOWNLOAD_ADDRESS = 14,
};

class NUVI_API QHelpDialog : public QZDialog, public Ui::QHelpDialog {
    Q_OBJECT
public:
    static constexpr int kHideMs = 5000;

    explicit QHelpDialog(QWidget *parent);
    ~QHelpDialog() override;

    // Shows the text of id; nothing at all for an id without text.
    void SetTipsID(HELPDIALOGBYOMTIPS id);
    // Shows the text of a share-service error code and returns true; false
    // (nothing shown) for a code without text. A failed play says it is
    // reconnecting only while a reconnection runs.
    bool showTipsByCode(int code, bool reconnecting = false);
    // Puts text into the label; while hidden, re-fits the strip to it.
    void SetCode(const QString &text);
    // The text last chosen from a table.
    QString text() const { return m_text; }

public slots:
    void resizeWindow() override;
    void slotDisappear();

protected:
    void mouseMoveEvent(QMouseEvent *e) override;

private:
    void initTipTexts();
    void showChosen(const QString &text);
    // The screen area the strip is centred on.
    QRect targetArea() const;

    QMap<int, QString> m_codeTips;
    QMap<HELPDIALOGBYOMTIPS, QString> m_tips;
    QTimer *m_timer;
    QString m_text;
    QWidget *m_parent;
};

#endif /* Q_HELP_DIALOG_H */
