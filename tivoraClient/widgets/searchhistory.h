#pragma once

// The find-chat-history window: a frameless dialog with a title bar, a search field and a split result area,
// moved by dragging its title bar or any empty area. It offers the form only: it runs no search, its buttons do
// nothing and its lists stay empty. Escape hides it.

#include "windowdrag.h"

#include <QDialog>

namespace Ui {
class SearchHistory;
}

class SearchHistory : public QDialog
{
    Q_OBJECT
public:
    explicit SearchHistory(QWidget *parent = nullptr);
    ~SearchHistory() override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    Ui::SearchHistory *ui;
    WindowDrag m_drag;
};
