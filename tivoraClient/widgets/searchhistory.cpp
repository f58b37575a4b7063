/*
 * Shows search hits in two lists, conversations on the left and the chosen conversation's hits on
 * the right. The window does no searching: it emits searchRequested and is filled from outside by
 * beginSearch, then addHits for each conversation, then endSearch. Each left row carries its
 * conversation id and hits, so changing the row rebuilds the right list without another search.
 * m_keyword names the current search and lets endSearch ignore the end of an older one. Choosing a
 * conversation emits its id and closes the window.
 */
#include "widgets/searchhistory.h"

#include "ui_searchhistory.h"
#include "widgets/dialogtitlebar.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QStandardItemModel>

namespace {

constexpr int kConversationIdRole = Qt::UserRole + 1;
// The hits of a conversation's row, as addHits was given them.
constexpr int kHitsRole = Qt::UserRole + 2;
constexpr int kShownCharacters = 300;

} // namespace

SearchHistory::SearchHistory(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::SearchHistory)
    , m_conversations(new QStandardItemModel(this))
    , m_hits(new QStandardItemModel(this))
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowTitle(ui->title->text());
    DialogTitleBar::layOut(ui->widget_2);
    ui->noticeLbl->hide();
    ui->resultLbl->hide();
    ui->leftView->setModel(m_conversations);
    ui->rightView->setModel(m_hits);
    for (QListView *view : {ui->leftView, ui->rightView}) {
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setWordWrap(true);
        view->setTextElideMode(Qt::ElideNone);
        view->setSpacing(2);
    }
    // The button is as wide as its text in the font its style sheet gives; it is offered only with a conversation
    // chosen, and keeps its place in the row while it is not.
    ui->pushButton->ensurePolished();
    const QFontMetrics metrics(ui->pushButton->font());
    ui->pushButton->setFixedSize(metrics.horizontalAdvance(ui->pushButton->text()) + 16, metrics.height() + 6);
    QSizePolicy keepsPlace = ui->pushButton->sizePolicy();
    keepsPlace.setRetainSizeWhenHidden(true);
    ui->pushButton->setSizePolicy(keepsPlace);
    offerEntering(false);

    connect(ui->searchLine, &QLineEdit::returnPressed, this,
            [this] { emit searchRequested(ui->searchLine->text().trimmed()); });
    // Besides emptying the lists, this sets an empty keyword, so the end of a search still running
    // for another keyword no longer matches in endSearch.
    connect(ui->searchBtn, &QPushButton::clicked, this, [this] {
        ui->searchLine->clear();
        beginSearch(QString());
        ui->resultLbl->hide();
        ui->searchLine->setFocus();
    });
    connect(ui->closeBtn, &QPushButton::clicked, this, &QDialog::close);
    connect(ui->minBtn, &QPushButton::clicked, this, &QWidget::showMinimized);
    // setModel gives the view a new selection model, so this connection has to come after it. When
    // no row is current, the index is invalid and its row is -1, which showConversation treats as
    // nothing chosen.
    connect(ui->leftView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { showConversation(current.row()); });
    connect(ui->leftView, &QListView::doubleClicked, this, &SearchHistory::openChosen);
    connect(ui->rightView, &QListView::doubleClicked, this, &SearchHistory::openChosen);
    connect(ui->pushButton, &QPushButton::clicked, this, &SearchHistory::openChosen);
}

SearchHistory::~SearchHistory()
{
    delete ui;
}

void SearchHistory::setKeyword(const QString &keyword)
{
    ui->searchLine->setText(keyword);
}

// Clearing a model resets the selection without reporting a row change, so showConversation does
// not run; the right list, the notice and the button are therefore put back here.
void SearchHistory::beginSearch(const QString &keyword)
{
    m_keyword = keyword;
    m_conversations->clear();
    m_hits->clear();
    ui->noticeLbl->hide();
    offerEntering(false);
    ui->resultLbl->setText(QStringLiteral("正在搜索…"));
    ui->resultLbl->setVisible(!keyword.isEmpty());
}

// Each call appends a row, even for an id already listed, and the model takes ownership of it.
// Nothing is selected until endSearch.
void SearchHistory::addHits(const QString &conversationId, const QString &name, const QVariantList &hits)
{
    auto *row = new QStandardItem(QStringLiteral("%1（%2条相关聊天记录）").arg(name).arg(hits.size()));
    row->setData(conversationId, kConversationIdRole);
    row->setData(hits, kHitsRole);
    m_conversations->appendRow(row);
}

void SearchHistory::endSearch(const QString &keyword, int hitCount)
{
    if (keyword != m_keyword)
        return;
    // Either sign of an empty result is enough. With an empty keyword the label is hidden instead
    // of reporting that nothing was found.
    if (hitCount == 0 || m_conversations->rowCount() == 0) {
        ui->resultLbl->setText(keyword.isEmpty() ? QString()
                                                 : QStringLiteral("没有找到“%1”的相关聊天记录").arg(keyword));
        ui->resultLbl->setVisible(!keyword.isEmpty());
        return;
    }
    ui->resultLbl->hide();
    // Making the first row current triggers currentRowChanged, and through it showConversation
    // fills the right list and offers the button.
    ui->leftView->setCurrentIndex(m_conversations->index(0, 0));
}

void SearchHistory::showConversation(int row)
{
    m_hits->clear();
    if (row < 0 || row >= m_conversations->rowCount()) {
        ui->noticeLbl->hide();
        offerEntering(false);
        return;
    }
    const QVariantList hits = m_conversations->item(row)->data(kHitsRole).toList();
    for (const QVariant &value : hits) {
        const QVariantMap hit = value.toMap();
        const QString time = QDateTime::fromMSecsSinceEpoch(hit.value(QStringLiteral("msgTime")).toLongLong())
                                 .toString(QStringLiteral("yyyy-MM-dd hh:mm"));
        // The sender and the time before the text, wrapped; a long text shows its beginning.
        QString content = hit.value(QStringLiteral("content")).toString();
        // The cut is made on the QString's length: a text of 450 becomes its first 300 characters
        // and the ellipsis, 301 in all.
        if (content.size() > kShownCharacters)
            content = content.left(kShownCharacters) + QStringLiteral("…");
        // Line breaks become spaces, so a hit reads as one running paragraph that the view wraps
        // itself.
        content.replace(QLatin1Char('\n'), QLatin1Char(' '));
        // The three values go into a single arg call, which replaces them in one pass; chained
        // calls would also substitute a "%2" occurring in a name or message.
        m_hits->appendRow(new QStandardItem(
            QStringLiteral("%1  %2：%3").arg(hit.value(QStringLiteral("senderName")).toString(), time, content)));
    }
    ui->noticeLbl->setText(QStringLiteral("“%1”的相关聊天记录").arg(m_keyword));
    ui->noticeLbl->show();
    offerEntering(true);
}

void SearchHistory::offerEntering(bool offered)
{
    ui->pushButton->setEnabled(offered);
    ui->pushButton->setVisible(offered);
}

// The id is read from the left list even after a double click on the right, because the hit rows
// carry display text alone. Without a current conversation nothing happens and the window stays
// open.
void SearchHistory::openChosen()
{
    const QModelIndex current = ui->leftView->currentIndex();
    if (!current.isValid())
        return;
    emit conversationChosen(current.data(kConversationIdRole).toString());
    close();
}

// m_drag sees the press first, and the dialog handles it only if m_drag declines; mouseMoveEvent
// follows the same rule.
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
