/*
 * HelpInterfaceDialog: the help window. A list on the left (how to project,
 * the questions, the new functions) and a stack of pages on the right; the
 * question and feature pages return along a history with their back
 * buttons, and the links inside the question texts open the pages they
 * name. The main window creates it on the first press of its help button
 * and keeps it, with its page and history, while hidden.
 */
#ifndef HELP_INTERFACE_DIALOG_H
#define HELP_INTERFACE_DIALOG_H

#include <QList>
#include <QPoint>
#include <QStack>
#include <QString>

#include <utility>

#include "qz_dialog.h"
#include "ui_help_interface_dialog.h"

class QLabel;
class QPushButton;
class QScrollArea;

class NUVI_API HelpInterfaceDialog : public QZDialog, public Ui::HelpInterfaceDialogClass {
    Q_OBJECT
public:
    // Indices of stackedWidgetBody.
    enum BodyPage : int {
        kPageHow = 0,
        kPageList = 1,
        kPageQS1 = 2,
        kPageQS2 = 3,
        kPageQS3 = 4,
        kPageQS4 = 5,
        kPageQS5 = 6,
        kPageQS6 = 7,
        kPageQS7 = 8,
        kPageQS8 = 9,
        kPageQS9 = 10,
        kPageQSA = 11,
        kPageQSB = 12,
        kPageQSBYOMError = 13,
        kPageQSBSelectScrean = 14,
        kPageHelpUltrasound = 15,
        kPageHelpMirrorMulticast = 16,
        kPageAddList = 17,
        kPageNewFuc1 = 18,
        kPageNewFuc2 = 19,
        kPageNewFuc3 = 20,
        kPageNewFuc4 = 21,
    };

    explicit HelpInterfaceDialog(QWidget *parent);
    ~HelpInterfaceDialog() override;

    // Fixes the window to its laid-out content and shows it.
    void showDialog();
    int historySize() const { return m_pageHistory.size(); }
    QPushButton *currentListButton() const { return m_curListButton; }

public slots:
    void resizeWindow() override;
    void on_pushButtonHowToPro_clicked();
    void on_pushButtonFAQSList_clicked();
    void on_pushButtonNew_clicked();
    void on_pushButtonHowToProMAC_clicked();
    void on_pushButtonFAQSMAC_clicked();
    void on_pushButtonNewMAC_clicked();
    // Entries: the page shown now goes onto the history first.
    void on_pushButtonQS1_clicked();
    void on_pushButtonQS2_clicked();
    void on_pushButtonQS3_clicked();
    void on_pushButtonQS4_clicked();
    void on_pushButtonQS5_clicked();
    void on_pushButtonQS6_clicked();
    void on_pushButtonQS7_clicked();
    void on_pushButtonQS8_clicked();
    void on_pushButtonQS9_clicked();
    void on_pushButtonQSA_clicked();
    void on_pushButtonQSB_clicked();
    void on_pushButtonQSBYOMError_clicked();
    void on_pushButtonQSBSelectScrean_clicked();
    void on_pushButtonHelpUltrasound_clicked();
    void on_pushButtonHelpMirrorMulticast_clicked();
    void on_pushButtonAdd1_clicked();
    void on_pushButtonAdd2_clicked();
    void on_pushButtonAdd3_clicked();
    void on_pushButtonUltrasonic1_clicked();
    // Back: the last page of the history; nothing when it is empty.
    void on_pushButtonBackQS1_clicked();
    void on_pushButtonBackQS2_clicked();
    void on_pushButtonBackQS3_clicked();
    void on_pushButtonBackQS4_clicked();
    void on_pushButtonBackQS5_clicked();
    void on_pushButtonBackQS6_clicked();
    void on_pushButtonBackQS7_clicked();
    void on_pushButtonBackQS8_clicked();
    void on_pushButtonBackQS9_clicked();
    void on_pushButtonBackQSA_clicked();
    void on_pushButtonBackQSB_clicked();
    void on_pushButtonBackQSBSelectScreen_clicked();
    void on_pushButtonBackQSBYOMError_clicked();
    void on_pushButtonBackFunc1_clicked();
    void on_pushButtonBackFunc2_clicked();
    void on_pushButtonBackFunc3_clicked();
    void on_pushButtonBackHelpUltrasound4_clicked();
    void on_pushButtonBackNewUltrasound4_clicked();
    void on_pushButtonBackMirrorMulticast_clicked();
    void on_pushButtonExit_clicked();

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;

private:
    void initWindow();
    void initApplicableNotes();
    void initEventFilterAndLinks();
    void initLanguageImages();
    void btnChooseGrey(QPushButton *selected);
    void showListPage(int index, QPushButton *button);
    void showEntryPage(int index);
    void goBack();
    static QScrollArea *getScrollAreaParent(QObject *obj);

    QStack<int> m_pageHistory;
    bool m_scrollPressed;
    QPoint m_pressGlobalPos;
    QList<QLabel *> m_titleLabels;
    QPushButton *m_curListButton;
    // The picture labels' style sheets, set again after every rescale (the
    // base dialog's rescale gives each label a font-size style of its own).
    QList<std::pair<QLabel *, QString>> m_pictureStyles;
    // The mouse event the drag handling last saw (kind, place, time): an
    // event that climbs through the filtered parents counts once.
    int m_lastEventType;
    QPoint m_lastEventPos;
    unsigned long m_lastEventTime;
};

#endif /* HELP_INTERFACE_DIALOG_H */
