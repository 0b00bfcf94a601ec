/*
 * Builds the notice from its generated form and ends it with the accepted result when its single
 * button is pressed.
 */
#include "multiple_user_tips_dialog.h"

#include <QDebug>
#include <QGridLayout>
#include <QLayoutItem>

#include "config.h"
#include "ui_multiple_user_tips_dialog.h"

MultipleUserProtectionTipsDialog::MultipleUserProtectionTipsDialog(QWidget *parent)
    : QZDialog(parent), ui(new Ui::MultipleUserProtectionTipsDialogClass)
{
    ui->setupUi(this);
    initWindowStyle(ui->widgetWindow, ui->gridLayoutMain);
    initScale();
    ui->labelExitinfo->setText(QObject::tr("Other user is in use"));
    if (!Config::isTranslucentSupported()) {
        // Without translucency the spacer in row 1, column 0 is dropped; a widget or nested layout
        // there would stay.
        if (QLayoutItem *item = ui->gridLayoutMain->itemAtPosition(1, 0)) {
            if (item->spacerItem() != nullptr) {
                ui->gridLayoutMain->removeItem(item);
                // removeItem only detaches the item from the layout, so it must be deleted here or
                // it leaks.
                delete item;
            }
        }
    }
}

MultipleUserProtectionTipsDialog::~MultipleUserProtectionTipsDialog()
{
    delete ui;
}

void MultipleUserProtectionTipsDialog::showDialog()
{
    showFixedToBox(ui->widgetWindow, ui->gridLayoutMain);
}

void MultipleUserProtectionTipsDialog::on_pushButtonOK_clicked()
{
    qInfo("on_pushButtonOK_clicked");
    accept();
}
