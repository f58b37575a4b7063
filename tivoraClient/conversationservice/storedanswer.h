#pragma once

// The members of the engine's stored-message records that the client reads, and a reader that takes them
// straight from the engine's answer text in one pass: a history answer of a thousand messages becomes records
// without a JSON tree of the whole answer. Each field converts as QJsonValue does (a missing or mistyped string is
// empty, a number field keeps its JSON value), so both paths give the same values. Any thread.

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QPair>
#include <QString>
#include <QVector>

namespace StoredAnswer {

// One stored message record of a page or a history answer.
struct Record
{
    QString fromId;
    QString toId;
    QString msgId;
    QString userRemark;
    QString groupMemberName;
    QString userName;
    QString userPhoto;
    // As a missing member reads.
    QJsonValue msgState{QJsonValue::Undefined};
    QJsonValue msgTime{QJsonValue::Undefined};
    QJsonValue isReaded{QJsonValue::Undefined};
    QJsonArray msgBody;
};

} // namespace StoredAnswer

// Every member is relocatable: a vector of records grows without copying them.
Q_DECLARE_TYPEINFO(StoredAnswer::Record, Q_MOVABLE_TYPE);

namespace StoredAnswer {

// The record's members as an answer parsed into an object holds them.
Record recordOf(const QJsonObject &record);

// A page or history answer: its conversation and its records in the answer's order.
struct Page
{
    bool empty = true; // an object without members
    QString conversationId;
    QVector<Record> records;
    // As a missing member reads.
    QJsonValue unReadCount{QJsonValue::Undefined};
    QJsonValue totalCount{QJsonValue::Undefined};
};

// The page's members as an answer parsed into an object holds them.
Page pageOf(const QJsonObject &answer);

// Reads an answer object from text (UTF-8 JSON). False, with what is wrong and where in error, when the text is no
// JSON object; page is then incomplete. A record that is no object reads as an empty one, members of other types
// than the expected ones as empty values, and unknown members are skipped, as the parsed object's lookups give.
bool read(const char *text, qsizetype size, Page &page, QString &error);

// Reads a run of records as they lie between the brackets of an answer's "data" array (the records and the commas
// between them, as dataElements finds them), as read() reads them in the whole answer.
bool readRecords(const char *text, qsizetype size, QVector<Record> &records, QString &error);

// Where each element of an answer object's "data" array lies in its text: the ranges [first, second) of the
// bytes, in order, the whole text checked as JSON on the way. False, with the reason in error, when the text is no
// JSON object or holds no "data" array or more than one "data" member. Lets parts of a long answer be parsed apart.
bool dataElements(const char *text, qsizetype size, QVector<QPair<qsizetype, qsizetype>> &elements, QString &error);

// The answer's text without its records, as dataElements found them (non-empty): the same object with an empty
// "data" array, for reading what lies around the records on its own.
QByteArray withoutElements(const QByteArray &text, const QVector<QPair<qsizetype, qsizetype>> &elements);

} // namespace StoredAnswer
