#include "bubble_dialog.h"

#include <QDebug>
#include <QGridLayout>
#include <QMouseEvent>

#include "config.h"
#include "ui_bubble_dialog.h"

namespace {
// Arrow tip of the unscaled bubble, from its top-left corner.
const QPoint kArrowTip(70, -1);
}  // namespace

BubbleDialog::BubbleDialog(QWidget *parent) : QZDialog(parent), ui(new Ui::BubbleDialogClass)
{
    ui->setupUi(this);
    // A tool tip window: the window manager neither places nor focuses it,
    // and the pointer passes through it, so showing it under the pointer
    // takes no Enter or Leave from the widget it explains.
    setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_ShowWithoutActivating);
    if (!Config::isTranslucentSupported()) {
        setStyleSheet(QStringLiteral("QWidget{border-radius: 0px;}"));
        ui->gridLayout->setContentsMargins(1, 1, 1, 1);
    }
    initScale();
}

BubbleDialog::~BubbleDialog()
{
    delete ui;
}

void BubbleDialog::setText(const QString &text)
{
    ui->labelBubble->setText(text);
}

QString BubbleDialog::text() const
{
    return ui->labelBubble->text();
}

QPoint BubbleDialog::getArrowOffset() const
{
    return kArrowTip * m_currentRate;
}

void BubbleDialog::showDialog()
{
    showFixedToBox(ui->widgetBubble, ui->gridLayout);
}

void BubbleDialog::mouseMoveEvent(QMouseEvent *e)
{
    // Plain widget behaviour: the bubble is not dragged.
    QWidget::mouseMoveEvent(e);
}
