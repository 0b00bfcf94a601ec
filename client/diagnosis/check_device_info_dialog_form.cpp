/*
 * Builds the widget tree of the diagnosis window and leaves pointers to its parts in the form's
 * members for the dialog to use. Small helpers create named widgets, larger ones assemble them
 * into result rows, scrolling lists, page frames and the start/checking/result strip, and setupUi
 * puts these together page by page. Object names are functional: the style sheet selects by them,
 * and the last step ties the dialog's on_ slots to them. The order in which pages and views are
 * added fixes the indexes the dialog switches by. Qt parents own the widgets.
 */
#include "check_device_info_dialog_form.h"

#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QIcon>

#include <string>

namespace Ui {

namespace {

// Without a style the label has no sheet of its own and takes its look from its ancestors. The
// name is copied, so the c_str() of a temporary string may be passed, as AddRow does.
QLabel *Label(QWidget *parent, const char *name, const QString &text = QString(), const char *style = nullptr)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    if (style != nullptr) {
        label->setStyleSheet(QLatin1String(style));
    }
    return label;
}

// With w left at 0 no size is fixed and h is ignored; the layout or the caller then decides.
QPushButton *Button(QWidget *parent, const char *name, const QString &text, int w = 0, int h = 0)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    if (w > 0) {
        button->setFixedSize(w, h);
    }
    return button;
}

QWidget *Widget(QWidget *parent, const char *name)
{
    auto *w = new QWidget(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

// These sheets are set on the labels themselves. A widget's own sheet takes precedence over one
// set on an ancestor, so the sheet of widgetWindow does not override them.
constexpr char kTitleStyle[] = "font-size:16px;color:#333333;font-weight:600;";
constexpr char kTextStyle[] = "font-size:14px;color:#666666;";
constexpr char kRowTitleStyle[] = "font-size:14px;color:#333333;";
constexpr char kValueStyle[] = "font-size:14px;color:#666666;";
constexpr char kTipStyle[] = "font-size:12px;color:#999999;";

// One result row: status icon, title, value (wrapping) and, when filler is
// named, the widget that takes the row's spare height.
struct Row {
    QWidget *row;
    QLabel *icon;
    QLabel *value;
    // Null when AddRow was called without a filler name.
    QWidget *filler;
};

// Lays the row out as a grid: icon, title and value in columns 0 to 2 of the first line, the
// filler under the value in the second. parent owns the row widget and should be the widget that
// layout serves.
Row AddRow(QWidget *parent, QVBoxLayout *layout, const char *rowName, const char *icon, const QString &title,
           const char *value, const char *filler)
{
    Row r{};
    r.row = Widget(parent, rowName);
    auto *grid = new QGridLayout(r.row);
    grid->setContentsMargins(0, 6, 0, 6);
    grid->setHorizontalSpacing(10);
    r.icon = Label(r.row, icon);
    r.icon->setFixedSize(20, 20);
    // The title's object name is derived from the value's: "labelNetValueLocal" gives
    // "labelNetValueLocalTitle".
    auto *titleLabel = Label(r.row, (std::string(value) + "Title").c_str(), title, kRowTitleStyle);
    titleLabel->setFixedWidth(170);
    titleLabel->setWordWrap(true);
    r.value = Label(r.row, value, QString(), kValueStyle);
    // Wrapping makes the label's height depend on its width, which the dialog's adjustRowHeight
    // relies on to size long values.
    r.value->setWordWrap(true);
    r.value->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // At the unscaled window width there is room for more: 780 less 2 for the window margins, 230
    // for the menu and 48 for the page margins leaves 500; icon, title and two gaps take 20 + 170
    // + 20, so the value can get 290.
    r.value->setMinimumWidth(200);
    // Top alignment keeps icon and title beside the first line when the value wraps to several.
    grid->addWidget(r.icon, 0, 0, Qt::AlignTop);
    grid->addWidget(titleLabel, 0, 1, Qt::AlignTop);
    grid->addWidget(r.value, 0, 2);
    if (filler != nullptr) {
        r.filler = Widget(r.row, filler);
        // The filler starts collapsed; adjustRowHeight lifts the limit when the value has two or
        // more lines.
        r.filler->setMaximumHeight(0);
        grid->addWidget(r.filler, 1, 2);
    }
    // Spare width goes to the value column.
    grid->setColumnStretch(2, 1);
    layout->addWidget(r.row);
    return r;
}

// A scroll area whose body stacks rows.
QScrollArea *RowList(QWidget *parent, const char *name, QVBoxLayout **rows)
{
    auto *area = new QScrollArea(parent);
    area->setObjectName(QLatin1String(name));
    // The body follows the width of the view, so values wrap instead of running out sideways,
    // where no scroll bar is offered.
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setFrameShape(QFrame::NoFrame);
    auto *body = Widget(area, (std::string(name) + "Body").c_str());
    *rows = new QVBoxLayout(body);
    (*rows)->setContentsMargins(0, 0, 0, 0);
    // The layout is already installed on the body at this point, which QScrollArea needs to size
    // it. The area takes over ownership of the body.
    area->setWidget(body);
    return area;
}

// Carries the parts of one page's operation strip from AddOpr to setupUi, which copies the
// pointers into the form's members. start is null for a strip without a start view, and percent is
// null when no label name was given.
struct Opr {
    QStackedWidget *stack;
    QPushButton *start;
    QProgressBar *bar;
    QLabel *percent;
    QPushButton *stop;
    QLabel *result;
    QLabel *tip;
    QPushButton *restart;
};

// Start view, checking view and result view of a page.
Opr AddOpr(QWidget *parent, const char *stackName, const char *prefix, const char *startName, const char *barName,
           const char *percentName, const char *stopName, const char *resultName, const char *tipName,
           const char *restartName, bool withStart, const QString &diagnosis, const QString &diagnosing,
           const QString &startText, const QString &stopText, const QString &restartText)
{
    Opr o{};
    o.stack = new QStackedWidget(parent);
    o.stack->setObjectName(QLatin1String(stackName));
    // One height for all views, so the page does not shift when the strip changes from one to the
    // next.
    o.stack->setFixedHeight(64);
    // The start view decides the index of the others. With it the stack holds start at 0, checking
    // at 1 and result at 2; without it checking is 0 and result 1. The dialog recognises a running
    // diagnosis by these indexes, so adding or moving a view here means changing
    // stopRunningDiagnosis as well.
    if (withStart) {
        QWidget *startView = Widget(o.stack, (std::string(prefix) + "StartView").c_str());
        auto *l = new QHBoxLayout(startView);
        l->addWidget(Label(startView, (std::string(prefix) + "StartLabel").c_str(), diagnosis, kRowTitleStyle));
        l->addStretch();
        o.start = Button(startView, startName, startText, 100, 32);
        l->addWidget(o.start);
        o.stack->addWidget(startView);
    }
    QWidget *checking = Widget(o.stack, (std::string(prefix) + "CheckingView").c_str());
    auto *cl = new QGridLayout(checking);
    cl->addWidget(Label(checking, (std::string(prefix) + "CheckingLabel").c_str(), diagnosing, kRowTitleStyle), 0, 0);
    o.bar = new QProgressBar(checking);
    o.bar->setObjectName(QLatin1String(barName));
    // The bar's own text is off; where a percentage is shown, it stands in a separate label that
    // the dialog's valueChanged slots fill.
    o.bar->setTextVisible(false);
    o.bar->setFixedHeight(6);
    // Matches the percentages that the dialog's setProgress computes.
    o.bar->setRange(0, 100);
    cl->addWidget(o.bar, 1, 0);
    // The ultrasonic and multicast strips pass no name and show the bar alone.
    if (percentName != nullptr) {
        o.percent = Label(checking, percentName, QStringLiteral("0%"), kTipStyle);
        cl->addWidget(o.percent, 1, 1);
    }
    o.stop = Button(checking, stopName, stopText, 100, 32);
    // Column 2, spanning two rows: the button stands beside both the caption and the bar.
    cl->addWidget(o.stop, 0, 2, 2, 1);
    cl->setColumnStretch(0, 1);
    o.stack->addWidget(checking);
    QWidget *resultView = Widget(o.stack, (std::string(prefix) + "ResultView").c_str());
    auto *rl = new QGridLayout(resultView);
    o.result = Label(resultView, resultName, QString(), kRowTitleStyle);
    o.tip = Label(resultView, tipName, QString(), kTipStyle);
    rl->addWidget(o.result, 0, 0);
    rl->addWidget(o.tip, 1, 0);
    o.restart = Button(resultView, restartName, restartText, 100, 32);
    rl->addWidget(o.restart, 0, 1, 2, 1);
    rl->setColumnStretch(0, 1);
    o.stack->addWidget(resultView);
    return o;
}

// The markup stays outside the translated pieces, so a translation cannot damage the link. The
// pieces are joined into one sentence and need the spaces at their borders. The translation
// context is named because a free function has no tr() of the dialog. The href value is handed to
// linkActivated, but the connected slot openCusService takes no argument and so does not see it.
QString ServiceLinkText()
{
    return QCoreApplication::translate("CheckDeviceInfoDialog",
                                       "If the diagnosis result cannot resolve your problem, ") +
           QStringLiteral("<a href=\"004\" style=\"color:#0d94ff;text-decoration:none;\">") +
           QCoreApplication::translate("CheckDeviceInfoDialog", "contact online customer service") +
           QStringLiteral("</a>") +
           QCoreApplication::translate("CheckDeviceInfoDialog", " service for assistance.");
}

QLabel *ServiceLink(QWidget *parent, const char *name)
{
    QLabel *label = Label(parent, name, ServiceLinkText(), kTipStyle);
    label->setTextFormat(Qt::RichText);
    // Links react to the mouse, but the text cannot be selected. QLabel does not open links itself
    // by default; a click emits linkActivated, which the dialog connects to openCusService.
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    label->setWordWrap(true);
    return label;
}

// Page heading and instruction.
QVBoxLayout *PageFrame(QWidget *page, const char *prefix, const QString &title, const QString &instruction)
{
    // Installs the layout on the page and returns it, so that the caller appends its content below
    // heading and instruction. A widget holds only one layout, so this is called once per page.
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 16, 24, 16);
    layout->setSpacing(8);
    layout->addWidget(Label(page, (std::string(prefix) + "PageTitle").c_str(), title, kTitleStyle));
    // The network and Wi-Fi pages pass an empty instruction; skipping the label leaves no gap
    // under their heading.
    if (!instruction.isEmpty()) {
        QLabel *ins = Label(page, (std::string(prefix) + "PageIns").c_str(), instruction, kTextStyle);
        ins->setWordWrap(true);
        layout->addWidget(ins);
    }
    return layout;
}

}  // namespace

// Call it once, on a dialog that has no layout yet, and no earlier than the body of the dialog's
// own constructor: in a base constructor the meta object would not yet know the slots that the
// last step connects. The form's widget members are usable only after it returns.
void CheckDeviceInfoDialogClass::setupUi(QDialog *dialog)
{
    m_dialog = dialog;
    dialog->setObjectName(QStringLiteral("CheckDeviceInfoDialogClass"));
    dialog->setWindowTitle(QStringLiteral("CheckDeviceInfoDialog"));
    dialog->setFixedWidth(780);
    dialog->resize(780, 581);
    // The width is fixed, while the height starts at 581 and may grow to 590.
    dialog->setMaximumHeight(590);

    gridLayoutMain = new QGridLayout(dialog);
    gridLayoutMain->setObjectName(QStringLiteral("gridLayoutMain"));
    gridLayoutMain->setContentsMargins(1, 1, 1, 1);
    widgetWindow = Widget(dialog, "widgetWindow");
    gridLayoutMain->addWidget(widgetWindow, 0, 0);
    auto *windowLayout = new QGridLayout(widgetWindow);
    windowLayout->setContentsMargins(0, 0, 0, 0);
    windowLayout->setSpacing(0);

    QWidget *head = Widget(widgetWindow, "widgetHead");
    head->setFixedHeight(48);
    auto *headLayout = new QHBoxLayout(head);
    headLayout->setContentsMargins(20, 0, 12, 0);
    labelTitle = Label(head, "labelTitle", tr("Intelligent Diagnosis"), kTitleStyle);
    headLayout->addWidget(labelTitle);
    headLayout->addStretch();
    pushButtonExit = Button(head, "pushButtonExit", QString(), 24, 24);
    pushButtonExit->setIcon(QIcon(QStringLiteral(":/image/images/23.png")));
    headLayout->addWidget(pushButtonExit);
    // Spans both columns, so the title bar runs over menu and pages.
    windowLayout->addWidget(head, 0, 0, 1, 2);

    // Menu.
    widgetLeftWinList = Widget(widgetWindow, "widgetLeftWinList");
    widgetLeftWinList->setFixedWidth(230);
    auto *menu = new QVBoxLayout(widgetLeftWinList);
    menu->setContentsMargins(8, 8, 8, 8);
    menu->setSpacing(4);
    auto menuButton = [](QWidget *parent, const char *name, const QString &text) {
        QPushButton *b = Button(parent, name, text);
        // Only the height is fixed; the width follows the menu column.
        b->setFixedHeight(40);
        return b;
    };
    pushButtonBas = menuButton(widgetLeftWinList, "pushButtonBas", tr("Basic Diagnosis"));
    widgetLINE5 = Widget(widgetLeftWinList, "widgetLINE5");
    widgetLINE5->setFixedHeight(1);
    pushButtonNet = menuButton(widgetLeftWinList, "pushButtonNet", tr("Network Diagnosis"));
    widgetLINE4 = Widget(widgetLeftWinList, "widgetLINE4");
    widgetLINE4->setFixedHeight(1);
    pushButtonNew = menuButton(widgetLeftWinList, "pushButtonNew", tr("Enhanced Diagnosis"));
    // Each sub-entry gets a box of its own without margins. The dialog shows or hides the box, and
    // the button inside goes with it. The leading spaces in the texts indent the sub-entries under
    // the enhanced entry.
    auto subEntry = [&menuButton](QWidget *box, const char *name, const QString &text) {
        auto *l = new QVBoxLayout(box);
        l->setContentsMargins(0, 0, 0, 0);
        QPushButton *b = menuButton(box, name, text);
        l->addWidget(b);
        return b;
    };
    ultrasonicWaveWidget = Widget(widgetLeftWinList, "ultrasonicWaveWidget");
    ultrasonicWaveDiagnosis = subEntry(ultrasonicWaveWidget, "ultrasonicWaveDiagnosis", tr("    Ultrasonic Discovery"));
    multicastWidget = Widget(widgetLeftWinList, "multicastWidget");
    multicastDiagnosis = subEntry(multicastWidget, "multicastDiagnosis", tr("    Multicast Environment"));
    widgetNewFuncTitle = Widget(widgetLeftWinList, "widgetNewFuncTitle");
    pushButtonNewDOVI = subEntry(widgetNewFuncTitle, "pushButtonNewDOVI", tr("    DOVI"));
    // The order of this list is the order on screen. The casts give the elements one common type,
    // which a braced list in a range loop needs.
    for (QWidget *w : {static_cast<QWidget *>(pushButtonBas), widgetLINE5, static_cast<QWidget *>(pushButtonNet),
                       widgetLINE4, static_cast<QWidget *>(pushButtonNew), ultrasonicWaveWidget, multicastWidget,
                       widgetNewFuncTitle}) {
        menu->addWidget(w);
    }
    // Keeps the entries together at the top, also when some of them are hidden.
    menu->addStretch();
    windowLayout->addWidget(widgetLeftWinList, 1, 0);

    // Pages are reached by the index they get from the order of the addWidget calls below: 0
    // basic, 1 network, 2 DOVI, 3 Wi-Fi details, 4 ultrasonic, 5 multicast. The dialog uses these
    // numbers literally, so a new page belongs at the end.
    stackedWidgetAllInfo = new QStackedWidget(widgetWindow);
    stackedWidgetAllInfo->setObjectName(QStringLiteral("stackedWidgetAllInfo"));
    windowLayout->addWidget(stackedWidgetAllInfo, 1, 1);
    windowLayout->setColumnStretch(1, 1);
    windowLayout->setRowStretch(1, 1);

    // 0 basic.
    pageBasic = Widget(stackedWidgetAllInfo, "pageBasic");
    {
        QVBoxLayout *l = PageFrame(pageBasic, "basic", tr("Basic Diagnosis"),
                                   tr("Diagnose the operating system version, software version, network adapter, "
                                      "and graphics card."));
        QVBoxLayout *rows = nullptr;
        scrollAreaBasicInfoList = RowList(pageBasic, "scrollAreaBasicInfoList", &rows);
        QWidget *body = scrollAreaBasicInfoList->widget();
        // The first three rows name a filler and can give room to a value of several lines; the
        // client version row has none.
        Row r0 = AddRow(body, rows, "widgetBasicRowSys", "labelBasicIconSys", tr("Operating System Version"),
                        "labelBasicValueSys", "widgetBasicSys");
        Row r1 = AddRow(body, rows, "widgetBasicRowNet", "labelBasicIconNet", tr("Network Adapter"),
                        "labelBasicValueNet", "widgetBasicNet");
        Row r2 = AddRow(body, rows, "widgetBasicRowGra", "labelBasicIconGra", tr("Graphics Card"),
                        "labelBasicValueGra", "widgetBasicGra");
        Row r3 = AddRow(body, rows, "widgetBasicRowVis", "labelBasicIconVis", tr("Client Version"),
                        "labelBasicValueVis", nullptr);
        // Takes the spare height of the body, so the rows stay packed at the top.
        rows->addStretch();
        labelBasicIconSys = r0.icon, labelBasicValueSys = r0.value, widgetBasicSys = r0.filler;
        labelBasicIconNet = r1.icon, labelBasicValueNet = r1.value, widgetBasicNet = r1.filler;
        labelBasicIconGra = r2.icon, labelBasicValueGra = r2.value, widgetBasicGra = r2.filler;
        labelBasicIconVis = r3.icon, labelBasicValueVis = r3.value;
        // While visible, the list gets 1000 of 1001 shares of the spare height. Hidden, it drops
        // out of the layout and the stretch below takes all of it, which also holds the operation
        // strip at the bottom.
        l->addWidget(scrollAreaBasicInfoList, 1000);
        l->addStretch(1);  // keeps the heading on top while the list is hidden
        // The names passed here must match the dialog's slots: pushButtonStartBac is what ties the
        // button to on_pushButtonStartBac_clicked, and progressBarBasic ties the bar to
        // on_progressBarBasic_valueChanged.
        Opr o = AddOpr(pageBasic, "stackedWidgetBasicOpr", "basic", "pushButtonStartBac", "progressBarBasic",
                       "labelBasicProgress", "pushButtonStopBac", "labelCheckBasicResult", "labelCheckBasicResultTip",
                       "pushButtonReStartBac", true, tr("Diagnosis"), tr("Diagnosing..."), tr("Start"), tr("Stop"),
                       tr("Restart"));
        stackedWidgetBasicOpr = o.stack, pushButtonStartBac = o.start, progressBarBasic = o.bar;
        labelBasicProgress = o.percent, pushButtonStopBac = o.stop, labelCheckBasicResult = o.result;
        labelCheckBasicResultTip = o.tip, pushButtonReStartBac = o.restart;
        l->addWidget(o.stack);
    }
    stackedWidgetAllInfo->addWidget(pageBasic);

    // 1 network.
    pageNet = Widget(stackedWidgetAllInfo, "pageNet");
    {
        QVBoxLayout *l = PageFrame(pageNet, "net", tr("Network Diagnosis"), QString());
        // An inner stack with the code entry at 0 and the check view at 1. The dialog accepts code
        // keys only while the network page and this stack's view 0 are in front.
        stackedWidgetNetCheck = new QStackedWidget(pageNet);
        stackedWidgetNetCheck->setObjectName(QStringLiteral("stackedWidgetNetCheck"));
        QWidget *entry = Widget(stackedWidgetNetCheck, "widgetNetCodeEntry");
        auto *el = new QVBoxLayout(entry);
        // Left empty here; the dialog's initStatusIcons sets the text.
        labelNetIns = Label(entry, "labelNetIns", QString(), kTextStyle);
        labelNetIns->setWordWrap(true);
        el->addWidget(labelNetIns);
        el->addSpacing(24);
        el->addWidget(Label(entry, "labelNetCodeHead", tr("Please enter the projection code"), kRowTitleStyle), 0,
                      Qt::AlignHCenter);
        QWidget *boxes = Widget(entry, "widgetCodeBoxes");
        auto *bl = new QHBoxLayout(boxes);
        bl->setSpacing(8);
        bl->addStretch();
        // Shown only in six-digit mode, where this spacer and widgetSixRight stand in for the
        // hidden outer cells.
        widgetSixLeft = Widget(boxes, "widgetSixLeft");
        widgetSixLeft->setFixedWidth(20);
        bl->addWidget(widgetSixLeft);
        // Eight cells are created whatever the code length. Six-digit codes use cells 1 to 6 and
        // the dialog hides 0 and 7, so an index means the same cell in both modes.
        for (int i = 0; i < 8; ++i) {
            QWidget *cell = Widget(boxes, ("widgetCodeCell" + std::to_string(i)).c_str());
            auto *cl = new QVBoxLayout(cell);
            cl->setContentsMargins(0, 0, 0, 0);
            cl->setSpacing(2);
            // Must stay a direct child of the cell: refreshCodeBoxes hides the cell through this
            // label's parentWidget().
            labelAssociationListNum[i] = Label(cell, ("labelAssociationListNum" + std::to_string(i)).c_str(),
                                               QString(), "font-size:24px;color:#333333;");
            labelAssociationListNum[i]->setAlignment(Qt::AlignCenter);
            // Fixed sizes keep the row from moving as characters come and go; a cell is 40 + 2 + 2
            // = 44 pixels high with gap and line.
            labelAssociationListNum[i]->setFixedSize(36, 40);
            lineNum[i] = Widget(cell, ("lineNum" + std::to_string(i)).c_str());
            lineNum[i]->setFixedSize(36, 2);
            // Has the background of a style sheet painted on this plain widget; refreshCodeBoxes
            // colours the line that way to mark the current box.
            lineNum[i]->setAttribute(Qt::WA_StyledBackground, true);
            cl->addWidget(labelAssociationListNum[i]);
            cl->addWidget(lineNum[i]);
            bl->addWidget(cell);
        }
        widgetSixRight = Widget(boxes, "widgetSixRight");
        widgetSixRight->setFixedWidth(20);
        bl->addWidget(widgetSixRight);
        bl->addStretch();
        el->addWidget(boxes);
        // The text comes from refreshCodeBoxes, which names the length the button switches to.
        pushButtonKetNumChoose = Button(entry, "pushButtonKetNumChoose", QString());
        el->addWidget(pushButtonKetNumChoose, 0, Qt::AlignHCenter);
        el->addSpacing(24);
        // refreshCodeBoxes enables this button only for a complete code, and keyPressEvent reads
        // that state to refuse further characters.
        pushButtonStartNet = Button(entry, "pushButtonStartNet", tr("Start"), 200, 40);
        el->addWidget(pushButtonStartNet, 0, Qt::AlignHCenter);
        el->addStretch();
        stackedWidgetNetCheck->addWidget(entry);

        QWidget *check = Widget(stackedWidgetNetCheck, "widgetNetCheckView");
        auto *ck = new QVBoxLayout(check);
        ck->setContentsMargins(0, 0, 0, 0);
        // This layout has no parent until addLayout below; the row widgets are owned by check from
        // the start.
        QVBoxLayout *rows = new QVBoxLayout();
        Row r0 = AddRow(check, rows, "widgetNetRowLocal", "labelNetIconLoacl", tr("Local IP Address"),
                        "labelNetValueLocal", "widgetNetLocal");
        Row r1 = AddRow(check, rows, "widgetNetRowEndpoint", "labelNetIconEndpoint", tr("Endpoint IP Address"),
                        "labelNetValueEndpoint", "widgetNetEndPoint");
        Row r2 = AddRow(check, rows, "widgetNetRowConnect", "labelNetIconConnect", tr("LAN Status"),
                        "labelNetValueConnect", nullptr);
        // The dialog's initDiagnosisPages hides this row as a whole, which is why the row widget
        // itself is kept in a member.
        Row r3 = AddRow(check, rows, "widget_45", "labelNetIconWIFI", tr("Wi-Fi P2P Projection"), "labelNetValueWIFI",
                        nullptr);
        labelNetIconLoacl = r0.icon, labelNetValueLocal = r0.value, widgetNetLocal = r0.filler;
        labelNetIconEndpoint = r1.icon, labelNetValueEndpoint = r1.value, widgetNetEndPoint = r1.filler;
        labelNetIconConnect = r2.icon, labelNetValueConnect = r2.value;
        widget_45 = r3.row, labelNetIconWIFI = r3.icon, labelNetValueWIFI = r3.value;
        pushButtonCheckWifiInfo = Button(widget_45, "pushButtonCheckWifiInfo", tr("Details"));
        // Column 3 is free, as AddRow fills 0 to 2. The cast relies on AddRow giving the row a
        // QGridLayout, so the two must change together.
        static_cast<QGridLayout *>(widget_45->layout())->addWidget(pushButtonCheckWifiInfo, 0, 3);
        ck->addLayout(rows);
        ck->addStretch();
        // This strip has no start view, because Start stands on the code entry. The null start
        // name is therefore not read, and o.start stays null and is not copied, which keeps
        // pushButtonStartNet intact. The strip opens with the checking view at index 0.
        Opr o = AddOpr(check, "stackedWidgetNetOpr", "net", nullptr, "progressBarNet", "labelNetProgress",
                       "pushButtonStopNet", "labelCheckNetResult", "labelCheckNetResultTip", "pushButtonReStartNet",
                       false, QString(), tr("Diagnosing..."), QString(), tr("Stop"), tr("Restart"));
        stackedWidgetNetOpr = o.stack, progressBarNet = o.bar, labelNetProgress = o.percent;
        pushButtonStopNet = o.stop, labelCheckNetResult = o.result, labelCheckNetResultTip = o.tip;
        pushButtonReStartNet = o.restart;
        ck->addWidget(o.stack);
        stackedWidgetNetCheck->addWidget(check);
        l->addWidget(stackedWidgetNetCheck, 1);
    }
    stackedWidgetAllInfo->addWidget(pageNet);

    // 2 DOVI.
    pageNewFunc = Widget(stackedWidgetAllInfo, "pageNewFunc");
    {
        QVBoxLayout *l = PageFrame(pageNewFunc, "dovi", tr("DOVI"),
                                   tr("To diagnose more items, you are advised to connect the client to the "
                                      "endpoint first."));
        QVBoxLayout *rows = nullptr;
        scrollAreaDOVIInfoList = RowList(pageNewFunc, "scrollAreaDOVIInfoList", &rows);
        QWidget *body = scrollAreaDOVIInfoList->widget();
        // None of the rows on this page names a filler, so their r.filler stays null and no member
        // is set from it.
        Row r0 = AddRow(body, rows, "widgetDOVIRowPC", "labelDOVIIconPC", tr("Operating System Version"),
                        "labelDOVIValuePC", nullptr);
        Row r1 = AddRow(body, rows, "widgetDOVIRowDriver", "labelDOVIIconDriver", tr("DOVI Capability on Client"),
                        "labelDOVIValueDriver", nullptr);
        Row r2 = AddRow(body, rows, "widgetDOVIRowEndPoint", "labelDOVIIconEndPoint", tr("DOVI Capability on Endpoint"),
                        "labelDOVIValueEndPoint", nullptr);
        Row r3 = AddRow(body, rows, "widgetDOVIRowSwith", "labelDOVIIconSwith",
                        tr("Multi-device Collaboration on Endpoint"), "labelDOVIValueSwith", nullptr);
        rows->addStretch();
        labelDOVIIconPC = r0.icon, labelDOVIValuePC = r0.value;
        labelDOVIIconDriver = r1.icon, labelDOVIValueDriver = r1.value;
        labelDOVIIconEndPoint = r2.icon, labelDOVIValueEndPoint = r2.value;
        labelDOVIIconSwith = r3.icon, labelDOVIValueSwith = r3.value;
        l->addWidget(scrollAreaDOVIInfoList, 1000);
        l->addStretch(1);  // keeps the heading on top while the list is hidden
        // Laid out as on the basic page, with start at 0, checking at 1 and result at 2, and with
        // a percentage label that on_progressBarDOVI_valueChanged updates.
        Opr o = AddOpr(pageNewFunc, "stackedWidgetDOVIOpr", "dovi", "pushButtonStartDOVI", "progressBarDOVI",
                       "labelDOVIProgress", "pushButtonStopDOVI", "labelCheckDOVIResult", "labelCheckDOVIResultTip",
                       "pushButtonReStartDOVI", true, tr("Diagnosis"), tr("Diagnosing..."), tr("Start"), tr("Stop"),
                       tr("Restart"));
        stackedWidgetDOVIOpr = o.stack, pushButtonStartDOVI = o.start, progressBarDOVI = o.bar;
        labelDOVIProgress = o.percent, pushButtonStopDOVI = o.stop, labelCheckDOVIResult = o.result;
        labelCheckDOVIResultTip = o.tip, pushButtonReStartDOVI = o.restart;
        l->addWidget(o.stack);
    }
    stackedWidgetAllInfo->addWidget(pageNewFunc);

    // 3 Wi-Fi details.
    pageWIFI = Widget(stackedWidgetAllInfo, "pageWIFI");
    {
        // A page without an operation strip: it is opened by the Details button of the network
        // page and left by Back, which returns there.
        QVBoxLayout *l = PageFrame(pageWIFI, "wifi", tr("Wi-Fi P2P Projection"), QString());
        pushButtonBackFunc2 = Button(pageWIFI, "pushButtonBackFunc2", tr("Back"));
        // Index 0 places the button above the heading that PageFrame has already added.
        l->insertWidget(0, pushButtonBackFunc2, 0, Qt::AlignLeft);
        QVBoxLayout *rows = new QVBoxLayout();
        Row r0 = AddRow(pageWIFI, rows, "widgetWifiRowState", "labelWifiIconState", tr("Wi-Fi Status"),
                        "labelWifiValueState", nullptr);
        Row r1 = AddRow(pageWIFI, rows, "widgetWifiRowBand", "labelWifiIconBand", tr("Wi-Fi Band"),
                        "labelWifiValueBand", nullptr);
        labelWifiIconState = r0.icon, labelWifiValueState = r0.value;
        labelWifiIconBand = r1.icon, labelWifiValueBand = r1.value;
        l->addLayout(rows);
        // The link does nothing by itself; initConnections in the dialog connects this label and
        // labelCheckTipsUltrasonicWave one by one, so a further link label would need its own
        // connection.
        labelCheckTips = ServiceLink(pageWIFI, "labelCheckTips");
        l->addWidget(labelCheckTips);
        l->addStretch();
    }
    stackedWidgetAllInfo->addWidget(pageWIFI);

    // 4 ultrasonic.
    pageUltrasonicWave = Widget(stackedWidgetAllInfo, "pageUltrasonicWave");
    {
        QVBoxLayout *l = PageFrame(pageUltrasonicWave, "ultrasonic", tr("Ultrasonic Discovery"),
                                   tr("Quickly locate the ultrasonic projection problem by detecting the microphone "
                                      "and analyzing the ultrasonic wave segment."));
        QVBoxLayout *rows = nullptr;
        scrollAreaInfoList = RowList(pageUltrasonicWave, "scrollAreaInfoList", &rows);
        QWidget *body = scrollAreaInfoList->widget();
        Row r0 = AddRow(body, rows, "widgetUltrasonicRowMic", "labelUltrasonicMicIcon", tr("Microphone device"),
                        "labelUltrasonicMicResult", nullptr);
        labelUltrasonicMicIcon = r0.icon, labelUltrasonicMicResult = r0.value;
        widgetUltrasonicDevice = Widget(body, "widgetUltrasonicDevice");
        auto *dl = new QVBoxLayout(widgetUltrasonicDevice);
        // 30 is the icon's width of 20 plus the gap of 10, so the tip starts level with the title
        // of the row above.
        dl->setContentsMargins(30, 0, 0, 0);
        labelWarningDeviceTips =
            Label(widgetUltrasonicDevice, "labelWarningDeviceTips",
                  tr("Ensure that the microphone is not damaged or muted. The sound pickup effect varies depending on "
                     "the microphone's audio settings and deteriorates if the microphone sensitivity is low."),
                  kTipStyle);
        dl->addWidget(labelWarningDeviceTips);
        rows->addWidget(widgetUltrasonicDevice);
        // A box of its own, so that the link and its margins disappear together; the dialog hides
        // it whenever the page is opened from the menu.
        widgetOnlineCustomerService = Widget(body, "widgetOnlineCustomerService");
        auto *sl = new QVBoxLayout(widgetOnlineCustomerService);
        sl->setContentsMargins(30, 8, 0, 0);
        labelCheckTipsUltrasonicWave = ServiceLink(widgetOnlineCustomerService, "labelCheckTipsUltrasonicWave");
        sl->addWidget(labelCheckTipsUltrasonicWave);
        rows->addWidget(widgetOnlineCustomerService);
        rows->addStretch();
        l->addWidget(scrollAreaInfoList, 1000);
        l->addStretch(1);  // keeps the heading on top while the list is hidden
        // The null stands in place of the percentage name: this strip shows no number and
        // o.percent stays null.
        Opr o = AddOpr(pageUltrasonicWave, "stackedUltrasonic", "ultrasonic", "pushButtonStartUltrasonic",
                       "progressBarUltrasonic", nullptr, "pushButtonStopUltrasonic", "labelCheckUltrasonicResult",
                       "labelCheckUltrasonicResultTip", "pushButtonReStartUltrasonic", true, tr("Diagnosis"),
                       tr("Diagnosing..."), tr("Start"), tr("Stop"), tr("Restart"));
        stackedUltrasonic = o.stack, pushButtonStartUltrasonic = o.start, progressBarUltrasonic = o.bar;
        pushButtonStopUltrasonic = o.stop, labelCheckUltrasonicResult = o.result;
        labelCheckUltrasonicResultTip = o.tip, pushButtonReStartUltrasonic = o.restart;
        l->addWidget(o.stack);
    }
    stackedWidgetAllInfo->addWidget(pageUltrasonicWave);

    // 5 multicast.
    pageMulticast = Widget(stackedWidgetAllInfo, "pageMulticast");
    {
        QVBoxLayout *l = PageFrame(pageMulticast, "multicast", tr("Multicast Environment"),
                                   tr("To diagnose more items, you are advised to connect the client to the "
                                      "endpoint first."));
        QVBoxLayout *rows = nullptr;
        scrollAreaMulticastInfoList = RowList(pageMulticast, "scrollAreaMulticastInfoList", &rows);
        QWidget *body = scrollAreaMulticastInfoList->widget();
        // Adds an indented tip at the end of the list, so it has to be called right after the
        // AddRow it belongs to. boxOut is optional and receives the surrounding box, for callers
        // that need to handle the tip together with its margins.
        auto tipBox = [body, rows](const char *box, const char *label, QWidget **boxOut) {
            QWidget *w = Widget(body, box);
            auto *tl = new QVBoxLayout(w);
            tl->setContentsMargins(30, 0, 0, 0);
            QLabel *tip = Label(w, label, QString(), kTipStyle);
            tip->setWordWrap(true);
            tl->addWidget(tip);
            rows->addWidget(w);
            if (boxOut != nullptr) {
                *boxOut = w;
            }
            return tip;
        };
        Row e = AddRow(body, rows, "widget_Endpoint61", "labelEndpointIcon", tr("Endpoint Multicast Diagnosis Capability"),
                       "labelEndpointValue", nullptr);
        labelEndpointIcon = e.icon, labelEndpointValue = e.value;
        // Only the tip's label is kept for this row, not its box, hence the null.
        labelEndpointCapabilityTips = tipBox("widgetEndpointTips1", "labelEndpointCapabilityTips", nullptr);
        Row m = AddRow(body, rows, "widget_Multicast62", "labelMulticastIcon",
                       tr("Endpoint Mirror & Control Multicast Capability"), "labelMulticastValue", nullptr);
        // Here the row widget is kept as well as icon and value, so the row can be handled as a
        // whole; the endpoint row above is not kept.
        widget_Multicast62 = m.row, labelMulticastIcon = m.icon, labelMulticastValue = m.value;
        labelMulticastCapabilityTips = tipBox("widgetMulticastTips2", "labelMulticastCapabilityTips", &widgetMulticastTips2);
        Row n = AddRow(body, rows, "widget_network", "labelNetworkMulticastIcon", tr("Service Network Multicast Capability"),
                       "labelNetworkMulticastValue", nullptr);
        widget_network = n.row, labelNetworkMulticastIcon = n.icon, labelNetworkMulticastValue = n.value;
        labelNetworkCapabilityTips = tipBox("widgetNetworkTips2", "labelNetworkCapabilityTips", &widgetNetworkTips2);
        rows->addStretch();
        l->addWidget(scrollAreaMulticastInfoList, 1000);
        l->addStretch(1);  // keeps the heading on top while the list is hidden
        // Start is 0, checking 1 and result 2, as stopRunningDiagnosis expects of this stack. As
        // on the ultrasonic page, no percentage label is made.
        Opr o = AddOpr(pageMulticast, "stackedWidgetMulticast", "multicast", "pushButtonStartMulticast",
                       "progressBarMulticast", nullptr, "pushButtonStopMulticast", "labelCheckMulticastResult",
                       "labelCheckMulticastResultTip", "pushButtonReStartMulticast", true, tr("Diagnosis"),
                       tr("Diagnosing..."), tr("Start"), tr("Stop"), tr("Restart"));
        stackedWidgetMulticast = o.stack, pushButtonStartMulticast = o.start, progressBarMulticast = o.bar;
        pushButtonStopMulticast = o.stop, labelCheckMulticastResult = o.result;
        labelCheckMulticastResultTip = o.tip, pushButtonReStartMulticast = o.restart;
        l->addWidget(o.stack);
    }
    stackedWidgetAllInfo->addWidget(pageMulticast);

    // The scaling gives each button a sheet of its own sizes; colours and
    // borders come from here.
    widgetWindow->setStyleSheet(QStringLiteral(
        "QWidget#widgetWindow{background-color:#FFFFFF;}"
        "QScrollArea,QScrollArea>QWidget>QWidget{background:transparent;}"
        "#pushButtonStartNet,#pushButtonStartBac,#pushButtonReStartBac,#pushButtonReStartNet,"
        "#pushButtonStartDOVI,#pushButtonReStartDOVI,#pushButtonStartUltrasonic,#pushButtonReStartUltrasonic,"
        "#pushButtonStartMulticast,#pushButtonReStartMulticast"
        "{background-color:#0D94FF;color:#FFFFFF;border:none;font-size:14px;}"
        "#pushButtonStartNet:disabled{background-color:#9ED2FF;}"
        "#pushButtonStopNet,#pushButtonStopBac,#pushButtonStopDOVI,#pushButtonStopUltrasonic,"
        "#pushButtonStopMulticast{background-color:#FFFFFF;color:#333333;border:1px solid #D0D0D0;font-size:14px;}"
        "#pushButtonKetNumChoose{border:none;color:#0D94FF;font-size:12px;}"
        "#pushButtonExit,#pushButtonBackFunc2,#pushButtonCheckWifiInfo{border:none;color:#0D94FF;}"
        "QProgressBar{border:none;background-color:#EEEEEE;border-radius:3px;}"
        "QProgressBar::chunk{background-color:#0D94FF;border-radius:3px;}"
        "#widgetLeftWinList{border-right:1px solid #EEEEEE;}"));
    // Connects a child to the dialog's slot named on_, object name, underscore and signal, such as
    // pushButtonExit to on_pushButtonExit_clicked. It finds only children that exist and are named
    // by now, so it has to stay the last step. Renaming an object without its slot loses the
    // connection, which the compiler does not notice.
    QMetaObject::connectSlotsByName(dialog);
}

}  // namespace Ui
