/*
 * FailurePromptForm: the modal notice that reports a failed connection,
 * sharing request or mirror control by its share-service error code, under
 * a warning picture, with one or two buttons that all close it. Connection
 * failures (codes 0 and 1) offer "Retry" the first time and afterwards a
 * shorter message with "Back" and "View Help".
 */
#ifndef FAILURE_PROMPT_FORM_H
#define FAILURE_PROMPT_FORM_H

#include <cstdint>
#include <map>

#include <QString>

#include "qz_dialog.h"
#include "share_app_types.h"

#include "ui_failure_prompt_form.h"

class NUVI_API FailurePromptForm : public QZDialog, public Ui::FailurePromptForm {
    Q_OBJECT
public:
    explicit FailurePromptForm(QWidget *parent = nullptr);
    ~FailurePromptForm() override;

    // Sets the message and buttons for code; false (and closes the prompt,
    // leaving text and buttons as they were) when the code has no message.
    bool setErrorCode(device::nuvi::ShareAppErr code);
    // Message of code, empty when it has none.
    QString getErrStr(device::nuvi::ShareAppErr code);
    // Shows "View Help" when viewHelp; pushButtonOK when okIsFront, else
    // pushButtonRetry.
    void showRetryOrOK(bool viewHelp, bool okIsFront);
    // Fixes the size and shows the prompt.
    void showDialog();

signals:
    // "View Help" was pressed; the owner opens its help window.
    void showHelpWin();

protected:
    // Return and Enter close the prompt; every other key is swallowed.
    void keyPressEvent(QKeyEvent *e) override;

private slots:
    void on_pushButtonExit_clicked();
    void on_pushButtonOK_clicked();
    void on_pushButtonRetry_clicked();
    void on_pushButtonViewHelp_clicked();

private:
    void fillErrMap();

    // 1 once a connection failure has been shown, for the prompt's life.
    uint8_t m_failedBefore;
    std::map<device::nuvi::ShareAppErr, QString> m_errMap;
};

#endif /* FAILURE_PROMPT_FORM_H */
