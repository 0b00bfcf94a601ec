/*
 * BubbleDialog: frameless speech bubble with an arrow at its top edge that
 * explains one setting. Its owner moves it below a help icon so that the
 * arrow tip points up at the icon's bottom centre (position minus
 * getArrowOffset), shows and hides it. It takes no input and no focus. No
 * buttons, no timer, no signal; it cannot be dragged.
 */
#ifndef BUBBLE_DIALOG_H
#define BUBBLE_DIALOG_H

#include <QPoint>
#include <QString>

#include "qz_dialog.h"

namespace Ui {
class BubbleDialogClass;
}

class NUVI_API BubbleDialog : public QZDialog {
    Q_OBJECT
public:
    explicit BubbleDialog(QWidget *parent = nullptr);
    ~BubbleDialog() override;

    void setText(const QString &text);
    QString text() const;
    // Arrow tip relative to the bubble's top-left corner: (70, -1) scaled by
    // the rate of the last rescale; (0, 0) before the first.
    QPoint getArrowOffset() const;
    // Fixes the height to the bubble and shows it.
    void showDialog();

protected:
    void mouseMoveEvent(QMouseEvent *e) override;

private:
    Ui::BubbleDialogClass *ui;
};

#endif /* BUBBLE_DIALOG_H */
