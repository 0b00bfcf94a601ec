/*
 * AssociationDropDownMenu: one row of the projection-code history drop-down
 * (InputAssociationDialog). It shows a code as eight separate characters,
 * XXXX-XXXX; the characters already typed are blue, the rest grey. A mouse
 * press on the row hands its code to the drop-down as chosen.
 */
#ifndef ASSOCIATION_DROP_DOWN_MENU_H
#define ASSOCIATION_DROP_DOWN_MENU_H

#include <QString>

#include "qz_dialog.h"
#include "ui_association_drop_down_menu.h"

class InputAssociationDialog;
class QLabel;

class NUVI_API AssociationDropDownMenu : public QZDialog, public Ui::AssociationDropDownMenu {
    Q_OBJECT
public:
    // code is the row's code; a row whose code equals selectedCode starts
    // marked as selected. parent is the drop-down's list widget.
    AssociationDropDownMenu(const QString &code, const QString &selectedCode, QWidget *parent);
    ~AssociationDropDownMenu() override;
    AssociationDropDownMenu(const AssociationDropDownMenu &) = delete;
    AssociationDropDownMenu &operator=(const AssociationDropDownMenu &) = delete;

    // Colours the first count characters as typed and sizes the row.
    void SetChangeAt(int count);
    // Text of the character label at position 0 to 7; empty for any other.
    QString digitText(int pos) const;
    // The drop-down that a press on this row reports to; not owned.
    void setAssociationDialog(InputAssociationDialog *dialog) { m_dialog = dialog; }

signals:
    void signalMousePress(QString code);

public slots:
    void resizeWindow() override;

protected:
    bool event(QEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;

private:
    static constexpr int kDigitCount = 8;

    // Number of leading characters drawn as typed.
    int m_changeAt = 0;
    const int m_digitCount = kDigitCount;
    // The character labels in code order (the separator is not one).
    QLabel *m_digitLabels[kDigitCount] = {};
    QString m_code;
    InputAssociationDialog *m_dialog = nullptr;
};

#endif /* ASSOCIATION_DROP_DOWN_MENU_H */
