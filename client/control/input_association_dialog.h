/*
 * InputAssociationDialog: the projection-code history drop-down under the
 * main window's code places. It holds the history (the code list the main
 * window last gave it), lists the codes that begin with the typed prefix
 * (last history code on top, one AssociationDropDownMenu row each, at most
 * three rows visible), follows Up and Down, and passes every other key back
 * to its Qt parent (the main window). It reports through signals that the
 * main window connects: codePreview for the code the places preview,
 * placeRequested when it is shown and wants to go under the places, and
 * codeChosen for a pressed row, which the main window takes as fully typed
 * and connects with.
 *
 * GUI thread only. The main window owns the one drop-down (it is the Qt
 * parent), reads m_hasMatches and clears m_selectedCode.
 */
#ifndef INPUT_ASSOCIATION_DIALOG_H
#define INPUT_ASSOCIATION_DIALOG_H

#include <QString>
#include <QStringList>

#include <atomic>

#include "qz_dialog.h"
#include "ui_input_association_dialog.h"

class AssociationDropDownMenu;

class NUVI_API InputAssociationDialog : public QZDialog, public Ui::InputAssociationDialog {
    Q_OBJECT
public:
    // mainWindow is the Qt parent too.
    explicit InputAssociationDialog(QWidget *mainWindow);
    ~InputAssociationDialog() override;
    InputAssociationDialog(const InputAssociationDialog &) = delete;
    InputAssociationDialog &operator=(const InputAssociationDialog &) = delete;

    // Replaces the history (a repeated code is kept once, where it first
    // occurs) and refreshes the matches.
    void setCodeList(const QStringList &codes);
    // Marks the row that holds m_selectedCode; clears m_selectedCode when
    // no row does.
    void selectMatchingItem();
    // The typed prefix the history is matched against; refreshes.
    void setInputText(const QString &text);

    // True while the drop-down shows matches, and after a row was chosen.
    std::atomic<bool> m_hasMatches{false};
    // Code of the row selected with the keyboard; the main window clears it.
    QString m_selectedCode;

signals:
    // The code the places preview; empty: no preview.
    void codePreview(const QString &code);
    // Shown with matches: place the drop-down under the places now.
    void placeRequested();
    // A pressed row's code, to be taken as fully typed.
    void codeChosen(const QString &code);

public slots:
    void resizeWindow() override;

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;

private:
    friend class AssociationDropDownMenu;

    void refreshMatches();
    void fillCodeItems(QStringList &list);
    void adjustListHeight(int rowHeight, int n);
    void moveSelection(int key);
    // A pressed row: emits codeChosen.
    void chooseCode(const QString &code);
    // The code a row shows, its places joined.
    QString rowCode(int row) const;
    AssociationDropDownMenu *rowAt(int row) const;

    QString m_inputText;
    // Index in m_matchList (and row) of the selected row.
    int m_currentIndex = 0;
    QWidget *m_mainWindow;
    QStringList m_codeList;
    // History codes that start with m_inputText, in display order once the
    // rows are built.
    QStringList m_matchList;
    const int m_codeLength = 8;
    // Set by selectMatchingItem when m_selectedCode was among the rows.
    bool m_selectedFound = false;
};

#endif /* INPUT_ASSOCIATION_DIALOG_H */
