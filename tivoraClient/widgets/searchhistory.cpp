#include "widgets/searchhistory.h"

#include "ui_searchhistory.h"

SearchHistory::SearchHistory(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::SearchHistory)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    ui->noticeLbl->hide();
}

SearchHistory::~SearchHistory()
{
    delete ui;
}

void SearchHistory::mousePressEvent(QMouseEvent *event)
{
    if (!m_drag.press(this, event))
        QDialog::mousePressEvent(event);
}

void SearchHistory::mouseReleaseEvent(QMouseEvent *event)
{
    QDialog::mouseReleaseEvent(event);
}

void SearchHistory::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_drag.move(this, event))
        QDialog::mouseMoveEvent(event);
}
