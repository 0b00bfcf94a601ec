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
    setWindowFlags(Qt::CoverWindow | Qt::FramelessWindowHint);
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
