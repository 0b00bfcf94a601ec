/*
 * The form of the diagnosis window: the left menu, the page stack with one
 * page per diagnosis, and per page its start, checking and result views and
 * its rows. setupUi builds the widgets under their object names and, at its
 * end, connects the dialog's on_<name>_<signal> slots by name.
 */
#ifndef CHECK_DEVICE_INFO_DIALOG_FORM_H
#define CHECK_DEVICE_INFO_DIALOG_FORM_H

#include <QCoreApplication>

// Holds raw pointers to the widgets of one dialog, so forward declarations are enough here, and a
// source file that calls into a widget has to include that widget's own Qt header. A single setup
// call fills the pointers, after which the dialog's code reaches the widgets through them.
// Navigation has two levels: an outer stack selects the page, and stacks inside most pages select
// the view shown there.
class QDialog;
class QGridLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QWidget;

namespace Ui {

class CheckDeviceInfoDialogClass {
public:
    // Call this once, before any member is used: the widget pointers have no initializers of their
    // own. Slots are matched by object name against the children that exist at that moment, so a
    // widget created later needs an explicit connect.
    void setupUi(QDialog *dialog);

    // The class declares no destructor and deletes none of these. Widgets parented under the
    // dialog die with it, and the pointers then dangle.
    QGridLayout *gridLayoutMain;
    QWidget *widgetWindow;
    QLabel *labelTitle;
    QPushButton *pushButtonExit;

    // Menu.
    QWidget *widgetLeftWinList;
    QPushButton *pushButtonBas;
    QWidget *widgetLINE5;
    QPushButton *pushButtonNet;
    QWidget *widgetLINE4;
    QPushButton *pushButtonNew;
    QWidget *ultrasonicWaveWidget;
    QPushButton *ultrasonicWaveDiagnosis;
    QWidget *multicastWidget;
    QPushButton *multicastDiagnosis;
    QWidget *widgetNewFuncTitle;
    QPushButton *pushButtonNewDOVI;

    // Selecting a page by its pointer, such as pageBasic, keeps working if pages are reordered,
    // while a numeric index would not. Switching here leaves the current view of the inner stacks
    // unchanged.
    QStackedWidget *stackedWidgetAllInfo;

    // Basic page.
    QWidget *pageBasic;
    QStackedWidget *stackedWidgetBasicOpr;
    // The page suffix keeps object names distinct across the whole dialog:
    // on_pushButtonStartBac_clicked and on_pushButtonStartNet_clicked can then be told apart.
    QPushButton *pushButtonStartBac;
    QProgressBar *progressBarBasic;
    QLabel *labelBasicProgress;
    QPushButton *pushButtonStopBac;
    QLabel *labelCheckBasicResult;
    QLabel *labelCheckBasicResultTip;
    QPushButton *pushButtonReStartBac;
    QScrollArea *scrollAreaBasicInfoList;
    // Icon and value labels come in pairs. The first three pairs are each followed by a QWidget
    // pointer, the last is not, so a loop cannot assume one per pair.
    QLabel *labelBasicIconSys, *labelBasicValueSys;
    QWidget *widgetBasicSys;
    QLabel *labelBasicIconNet, *labelBasicValueNet;
    QWidget *widgetBasicNet;
    QLabel *labelBasicIconGra, *labelBasicValueGra;
    QWidget *widgetBasicGra;
    QLabel *labelBasicIconVis, *labelBasicValueVis;

    // Network page.
    QWidget *pageNet;
    QStackedWidget *stackedWidgetNetCheck;
    QLabel *labelNetIns;
    QWidget *widgetSixLeft;
    QWidget *widgetSixRight;
    // Both arrays have eight entries, so one index from 0 to 7 fits either; index 8 is past the
    // end. Keep the lengths equal if a loop walks both.
    QLabel *labelAssociationListNum[8];
    QWidget *lineNum[8];
    QPushButton *pushButtonKetNumChoose;
    QPushButton *pushButtonStartNet;
    QLabel *labelNetIconLoacl, *labelNetValueLocal;
    QWidget *widgetNetLocal;
    QLabel *labelNetIconEndpoint, *labelNetValueEndpoint;
    QWidget *widgetNetEndPoint;
    QLabel *labelNetIconConnect, *labelNetValueConnect;
    QWidget *widget_45;
    QLabel *labelNetIconWIFI, *labelNetValueWIFI;
    QPushButton *pushButtonCheckWifiInfo;
    // Second stack of this page, with its own current index: changing stackedWidgetNetCheck does
    // not move it.
    QStackedWidget *stackedWidgetNetOpr;
    QProgressBar *progressBarNet;
    QLabel *labelNetProgress;
    QPushButton *pushButtonStopNet;
    QLabel *labelCheckNetResult;
    QLabel *labelCheckNetResultTip;
    QPushButton *pushButtonReStartNet;

    // DOVI page.
    QWidget *pageNewFunc;
    QStackedWidget *stackedWidgetDOVIOpr;
    QPushButton *pushButtonStartDOVI;
    QProgressBar *progressBarDOVI;
    QLabel *labelDOVIProgress;
    QPushButton *pushButtonStopDOVI;
    QLabel *labelCheckDOVIResult;
    QLabel *labelCheckDOVIResultTip;
    QPushButton *pushButtonReStartDOVI;
    QScrollArea *scrollAreaDOVIInfoList;
    QLabel *labelDOVIIconPC, *labelDOVIValuePC;
    QLabel *labelDOVIIconDriver, *labelDOVIValueDriver;
    QLabel *labelDOVIIconEndPoint, *labelDOVIValueEndPoint;
    QLabel *labelDOVIIconSwith, *labelDOVIValueSwith;

    // Wi-Fi details page.
    QWidget *pageWIFI;
    // This page has no inner stack member, so there is no view to reset on entry.
    QPushButton *pushButtonBackFunc2;
    QLabel *labelWifiIconState, *labelWifiValueState;
    QLabel *labelWifiIconBand, *labelWifiValueBand;
    QLabel *labelCheckTips;

    // Ultrasonic page.
    QWidget *pageUltrasonicWave;
    QStackedWidget *stackedUltrasonic;
    QPushButton *pushButtonStartUltrasonic;
    // Unlike the basic, network and DOVI pages, this one and the multicast page have no separate
    // progress label to update.
    QProgressBar *progressBarUltrasonic;
    QPushButton *pushButtonStopUltrasonic;
    QLabel *labelCheckUltrasonicResult;
    QLabel *labelCheckUltrasonicResultTip;
    QPushButton *pushButtonReStartUltrasonic;
    // Belongs to the ultrasonic page, although its name lacks the page part that the other scroll
    // areas carry.
    QScrollArea *scrollAreaInfoList;
    QLabel *labelUltrasonicMicIcon, *labelUltrasonicMicResult;
    QWidget *widgetUltrasonicDevice;
    QLabel *labelWarningDeviceTips;
    QWidget *widgetOnlineCustomerService;
    QLabel *labelCheckTipsUltrasonicWave;

    // Multicast page.
    QWidget *pageMulticast;
    QStackedWidget *stackedWidgetMulticast;
    QPushButton *pushButtonStartMulticast;
    QProgressBar *progressBarMulticast;
    QPushButton *pushButtonStopMulticast;
    QLabel *labelCheckMulticastResult;
    QLabel *labelCheckMulticastResultTip;
    QPushButton *pushButtonReStartMulticast;
    QScrollArea *scrollAreaMulticastInfoList;
    QLabel *labelEndpointIcon, *labelEndpointValue, *labelEndpointCapabilityTips;
    QWidget *widget_Multicast62;
    QLabel *labelMulticastIcon, *labelMulticastValue;
    QWidget *widgetMulticastTips2;
    QLabel *labelMulticastCapabilityTips;
    QWidget *widget_network;
    QLabel *labelNetworkMulticastIcon, *labelNetworkMulticastValue;
    QWidget *widgetNetworkTips2;
    QLabel *labelNetworkCapabilityTips;

private:
    // The form's texts belong to the dialog's translation context.
    Q_DECLARE_TR_FUNCTIONS(CheckDeviceInfoDialog)
    QDialog *m_dialog = nullptr;
};

}  // namespace Ui

#endif /* CHECK_DEVICE_INFO_DIALOG_FORM_H */
