// The generated form, named here so that the build generates it.
#include "ui_exit_confirm_dialog.h"

#include "exit_confirm_dialog.h"

#include <QDebug>
#include <QLayoutItem>

#include "config.h"

// The generated form is a base class, so its widgets are members here and go with the dialog as
// its children; there is no form pointer to delete.
ExitConffirmDialog::ExitConffirmDialog(QWidget *parent) : QZDialog(parent)
{
    setupUi(this);
    initWindowStyle(widgetWindow, gridLayoutMain);
    initScale();
    if (!Config::isTranslucentSupported()) {
        // Without a translucent margin the bottom spacer only adds height.
        gridLayoutMain->removeItem(verticalSpacerBottom);
        delete verticalSpacerBottom;
        // The pointer is a member of the form and outlives this block, so it must not keep the
        // deleted spacer's address.
        verticalSpacerBottom = nullptr;
    }
}

ExitConffirmDialog::~ExitConffirmDialog() = default;

void ExitConffirmDialog::setExitTips(bool isHost)
{
    if (isHost) {
        labelExitinfo->setText(tr("Disabling Mirror & Control will automatically release the host role. Continue?"));
    } else {
        labelExitinfo->setText(tr("Are you sure you want to exit the mirror & control function?"));
    }
}

void ExitConffirmDialog::showDialog()
{
    showFixedToBox(widgetWindow, gridLayoutMain);
}

// The button slots are connected by name in setupUi(), so renaming a button or its slot silently
// breaks the link.
void ExitConffirmDialog::on_pushButtonExit_clicked()
{
    qInfo() << "on_pushButtonExit_clicked reject";
    reject();
}

void ExitConffirmDialog::on_pushButtonOK_clicked()
{
    qInfo() << "on_pushButtonOK_clicked accept";
    accept();
}

void ExitConffirmDialog::on_pushButtonCancel_clicked()
{
    qInfo() << "on_pushButtonCancel_clicked reject";
    reject();
}
