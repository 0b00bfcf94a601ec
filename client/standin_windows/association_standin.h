/*
 * Stand-in of the projection-code history drop-down.
 * Replaced by the real window when it is built.
 */
#ifndef ASSOCIATION_STANDIN_H
#define ASSOCIATION_STANDIN_H

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>

#include "qz_dialog.h"
#include "share_event_types.h"
#include "share_service_controller.h"

class MainWindow;
class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QWidget;

/* The drop-down of earlier projection codes under the digit places. */
class NUVI_API InputAssociationDialog : public QZDialog {
    Q_OBJECT
public:
    // mainWindow is the Qt parent too.
    explicit InputAssociationDialog(MainWindow *mainWindow);
    ~InputAssociationDialog() override;

    // Replaces the history and refreshes the matches.
    void setCodeList(const QStringList &codes);
    // The typed prefix the history is matched against; refreshes.
    void setInputText(const QString &text);
    // Codes of the history that start with the typed prefix, in order.
    QStringList matches() const { return m_matchList; }
    // Takes a code as chosen: the main window fills all places with it.
    void chooseCode(const QString &code);

    // True while the list shows matches, and after a row was chosen.
    std::atomic<bool> m_hasMatches{false};
    // The row selected with the keyboard; the main window clears it.
    QString m_selectedCode;

public slots:
    void resizeWindow() override;

private:
    void refreshMatches();

    MainWindow *m_mainWindow;
    QStringList m_codeList;
    QStringList m_matchList;
    QString m_inputText;
    QListWidget *m_list;
};

#endif /* ASSOCIATION_STANDIN_H */
