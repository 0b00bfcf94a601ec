/*
 * Stand-ins for the help, about, privacy and upgrade windows that the main
 * window opens, until those windows are built: exactly the operations the
 * main window uses. The privacy statement asks for agreement for real, the
 * help tip pop-up carries its real tip tables, and the upgrade prompt opens
 * the configured download address.
 */
#ifndef HELP_STANDINS_H
#define HELP_STANDINS_H

#include <QMap>
#include <QString>

#include "diagnosis_windows.h"
#include "q_help_dialog.h"
#include "qz_dialog.h"
#include "share_app_types.h"

class QLabel;
class QPushButton;
class QTimer;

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

#endif /* HELP_STANDINS_H */
