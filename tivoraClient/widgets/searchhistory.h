#pragma once

// The find-chat-history window: a frameless dialog with a title bar, a search field and a split result area,
// moved by dragging its title bar or any empty area. Enter in the field asks for a search (searchRequested); the
// conversation service answers with beginSearch, the hits of each conversation (addHits) and endSearch. The left
// list holds the conversations with hits, the right one the hits of the chosen conversation; "进入聊天" or a
// double click opens that conversation (conversationChosen) and puts the window away. Escape hides it.

#include "windowdrag.h"

#include <QDialog>
#include <QVariantList>

namespace Ui {
class SearchHistory;
}

class QStandardItemModel;

class SearchHistory : public QDialog
{
    Q_OBJECT
public:
    explicit SearchHistory(QWidget *parent = nullptr);
    ~SearchHistory() override;

    // Puts the keyword into the search field (the search itself is the caller's).
    void setKeyword(const QString &keyword);

public slots:
    // A search started: the lists are emptied, the window says it is searching.
    void beginSearch(const QString &keyword);
    // The hits of one conversation: maps of "msgId", "senderName", "msgTime" (ms) and "content".
    void addHits(const QString &conversationId, const QString &name, const QVariantList &hits);
    // Every conversation answered: the first one with hits is chosen, or the window says nothing was found.
    void endSearch(const QString &keyword, int hitCount);

signals:
    void searchRequested(QString keyword);
    void conversationChosen(QString conversationId);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void showConversation(int row);
    void openChosen();
    // "进入聊天" is offered (shown and enabled) only while a conversation is chosen.
    void offerEntering(bool offered);

    Ui::SearchHistory *ui;
    WindowDrag m_drag;
    QStandardItemModel *m_conversations;
    QStandardItemModel *m_hits;
    QString m_keyword;
};
