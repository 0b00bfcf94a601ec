/*
 * ErrorDialog: frameless toast that shows one error text over its parent for
 * 3000 ms, then hides and emits signalClearCode(). Texts are looked up by the
 * share-service error code or by a client-side code; a code without a text is
 * refused. No buttons; it cannot be dragged.
 */
#ifndef ERROR_DIALOG_H
#define ERROR_DIALOG_H

#include <QMap>
#include <QPoint>
#include <QString>

#include "qz_dialog.h"
#include "share_app_types.h"

class QTimer;

namespace Ui {
class ErrorDialogClass;
}

// Client-side error codes of the toast.
enum CUSTOMERROR : int {
    CUSTOM_ERROR_ENDPOINT_TERMINATED = 0,  // the endpoint ended the connection
    CUSTOM_ERROR_NETWORK_DISCONNECTED = 1, // the network connection was lost
};

class NUVI_API ErrorDialog : public QZDialog {
    Q_OBJECT
public:
    // Time a toast stays visible.
    static constexpr int kShowMs = 3000;

    explicit ErrorDialog(QWidget *parent = nullptr);
    ~ErrorDialog() override;

    // Shows the text of a share-service error code; false (nothing changes)
    // when the code has no text.
    bool setErrorCode(device::nuvi::ShareAppErr code);
    // The same for a client-side code.
    bool setErrorCodeCustom(CUSTOMERROR code);
    // Shows any text and (re)starts the full display time.
    void showError(const QString &text);
    // Places the toast's box centred horizontally on the parent, its top edge
    // 10 * rate pixels above the parent's centre.
    void showOnParent(QWidget *parent, double rate);
    // Fixes the height to the box and shows the toast.
    void showDialog();

    // Text on the toast (for callers that report it).
    QString text() const;
    // Whether the display time is running.
    bool isTimerActive() const;
    // Milliseconds left of the display time; -1 when it is not running.
    int remainingMs() const;

signals:
    void signalClearCode();

public slots:
    void hideError();
    void resizeWindow() override;

protected:
    void mouseMoveEvent(QMouseEvent *e) override;
    void moveEvent(QMoveEvent *e) override;

private:
    Ui::ErrorDialogClass *ui;
    QTimer *m_timer;
    // Where showOnParent put the toast, and how many more times it goes back
    // there when something else (a window manager mapping it) moves it.
    QPoint m_placedAt;
    int m_returnsLeft = 0;
    QMap<device::nuvi::ShareAppErr, QString> m_shareErrors;
    QMap<CUSTOMERROR, QString> m_customErrors;
};

#endif /* ERROR_DIALOG_H */
