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
    QWidget *box = ui->widgetBubble;
    // A window that was never shown has no layout geometry yet.
    ui->gridLayout->activate();
    qInfo() << "showDialog" << size() << box->size();
    if (!Config::isTranslucentSupported()) {
        const QMargins m = ui->gridLayout->contentsMargins();
        setFixedSize(width(), box->height() + m.top() + m.bottom());
        qInfo() << "setFixedSize" << size() << box->size();
    }
    show();
    adjustSize();
}

void BubbleDialog::mouseMoveEvent(QMouseEvent *e)
{
    // Plain widget behaviour: the bubble is not dragged.
    QWidget::mouseMoveEvent(e);
}
