#include "conversationservice/storedanswer.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <charconv>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace StoredAnswer {

Record recordOf(const QJsonObject &record)
{
    Record r;
    r.fromId = record.value(QStringLiteral("fromId")).toString();
    r.toId = record.value(QStringLiteral("toId")).toString();
    r.msgId = record.value(QStringLiteral("msgId")).toString();
    r.userRemark = record.value(QStringLiteral("userRemark")).toString();
    r.groupMemberName = record.value(QStringLiteral("groupMemberName")).toString();
    r.userName = record.value(QStringLiteral("userName")).toString();
    r.userPhoto = record.value(QStringLiteral("userPhoto")).toString();
    r.msgState = record.value(QStringLiteral("msgState"));
    r.msgTime = record.value(QStringLiteral("msgTime"));
    r.isReaded = record.value(QStringLiteral("isReaded"));
    r.msgBody = record.value(QStringLiteral("msgBody")).toArray();
    return r;
}

Page pageOf(const QJsonObject &answer)
{
    Page page;
    page.empty = answer.isEmpty();
    page.conversationId = answer.value(QStringLiteral("conversationId")).toString();
    page.unReadCount = answer.value(QStringLiteral("unReadCount"));
    page.totalCount = answer.value(QStringLiteral("totalCount"));
    const QJsonArray records = answer.value(QStringLiteral("data")).toArray();
    page.records.reserve(records.size());
    for (const QJsonValue &record : records)
        page.records.append(recordOf(record.toObject()));
    return page;
}

namespace {

// As deep as Qt's own JSON reader goes.
constexpr int kMaxDepth = 1024;

// The fewest bytes a record of an answer is counted to take (the engine writes some 300), and the most records
// room is made for ahead.
constexpr qsizetype kLeastRecordSize = 128;
constexpr qsizetype kMostRecordsAhead = 100000;

// The bytes that end a plain run of a string: the quote, the backslash and the control characters.
struct PlainRunEnds
{
    bool ends[256] = {};
    constexpr PlainRunEnds()
    {
        for (int c = 0; c < 0x20; ++c)
            ends[c] = true;
        ends[static_cast<unsigned char>('"')] = true;
        ends[static_cast<unsigned char>('\\')] = true;
    }
};
constexpr PlainRunEnds kPlainRunEnds;

// The bytes a skip by brackets stops at: strings' quotes and the brackets.
struct StructureBytes
{
    bool stops[256] = {};
    constexpr StructureBytes()
    {
        for (const char c : {'"', '{', '}', '[', ']'})
            stops[static_cast<unsigned char>(c)] = true;
    }
};
constexpr StructureBytes kStructureBytes;

// Where a skip by brackets stands between two bytes: its depth, whether it is inside a string and whether the next
// byte is escaped.
struct BracketState
{
    int open = 0;
    bool inString = false;
    bool escaped = false;

    // Takes the byte c; true when it closes the outermost bracket.
    bool take(char c)
    {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            return false;
        }
        if (c == '"')
            inString = true;
        else if (c == '{' || c == '[')
            ++open;
        else if ((c == '}' || c == ']') && --open == 0)
            return true;
        return false;
    }
};

// The end of the object or array at text (just after its closing bracket) by its strings and brackets alone, or
// null when the text ends first. Nothing inside is checked: a string's escapes and characters are left to whoever
// reads the element. Blocks of 64 bytes without a backslash are taken at once, by their bytes' masks.
const char *bracketsEnd(const char *text, const char *end)
{
    BracketState state;
    const char *p = text;
#if defined(__SSE2__)
    constexpr int kBlock = 64;
    while (end - p >= kBlock) {
        std::uint64_t quotes = 0;
        std::uint64_t backslashes = 0;
        std::uint64_t opens = 0;
        std::uint64_t closes = 0;
        for (int lane = 0; lane < kBlock / 16; ++lane) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * lane));
            // '{' and '[' differ by 0x20 alone, as '}' and ']' do.
            const __m128i folded = _mm_or_si128(bytes, _mm_set1_epi8(0x20));
            const auto mask = [lane](__m128i equal) {
                return static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(equal))) << (16 * lane);
            };
            quotes |= mask(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')));
            backslashes |= mask(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\')));
            opens |= mask(_mm_cmpeq_epi8(folded, _mm_set1_epi8('{')));
            closes |= mask(_mm_cmpeq_epi8(folded, _mm_set1_epi8('}')));
        }
        if (backslashes || state.escaped) {
            // Escapes: byte by byte.
            for (int i = 0; i < kBlock; ++i)
                if (state.take(p[i]))
                    return p + i + 1;
            p += kBlock;
            continue;
        }
        // Bit i is set for the bytes from a string's opening quote up to (not with) its closing one.
        std::uint64_t strings = quotes;
        for (int shift = 1; shift < kBlock; shift *= 2)
            strings ^= strings << shift;
        if (state.inString)
            strings = ~strings;
        state.inString = (strings >> (kBlock - 1)) != 0;
        opens &= ~strings;
        closes &= ~strings;
        for (std::uint64_t brackets = opens | closes; brackets; brackets &= brackets - 1) {
            const int at = __builtin_ctzll(brackets);
            if ((opens >> at) & 1)
                ++state.open;
            else if (--state.open == 0)
                return p + at + 1;
        }
        p += kBlock;
    }
#endif
    for (; p != end; ++p)
        if (state.take(*p))
            return p + 1;
    return nullptr;
}

// A member name as UTF-8, pointing into the answer (or into decoded when the name holds escapes).
class MemberName
{
public:
    MemberName(const char *start, const char *stop)
        : m_start(start)
        , m_size(static_cast<size_t>(stop - start))
    {}
    explicit MemberName(QByteArray decoded)
        : m_decoded(std::move(decoded))
        , m_start(m_decoded.constData())
        , m_size(static_cast<size_t>(m_decoded.size()))
    {}
    MemberName(const MemberName &) = delete;
    MemberName &operator=(const MemberName &) = delete;

    template<size_t N> bool operator==(const char (&name)[N]) const
    {
        return m_size == N - 1 && std::memcmp(m_start, name, N - 1) == 0;
    }

private:
    QByteArray m_decoded;
    const char *m_start;
    size_t m_size;
};

class AnswerReader
{
public:
    AnswerReader(const char *text, qsizetype size)
        : m_begin(text)
        , m_p(text)
        , m_end(text + size)
    {}

    const QString &error() const { return m_error; }

    bool readPage(Page &page)
    {
        skipSpace();
        if (!at('{'))
            return fail("the answer is not a JSON object");
        const bool read = readObject(0, [&](const MemberName &key, int depth) {
            page.empty = false;
            if (key == "conversationId")
                return readString(page.conversationId, depth);
            if (key == "data")
                return readRecords(page.records, depth);
            if (key == "unReadCount")
                return readValue(depth, &page.unReadCount);
            if (key == "totalCount")
                return readValue(depth, &page.totalCount);
            return skipValue(depth);
        });
        if (!read)
            return false;
        skipSpace();
        if (m_p != m_end)
            return fail("text after the answer's object");
        return readBodies(page.records);
    }

    // A run of records as they lie between the brackets of an answer's "data" array.
    bool readRun(QVector<Record> &records)
    {
        records.clear();
        m_bodies.clear();
        const int room = static_cast<int>(qMin<qsizetype>((m_end - m_p) / kLeastRecordSize, kMostRecordsAhead));
        records.reserve(room);
        m_bodies.reserve(room);
        skipSpace();
        if (m_p != m_end) {
            do {
                skipSpace();
                records.append(Record());
                if (!readRecord(records.last(), records.size() - 1, 2))
                    return false;
            } while (take(','));
        }
        skipSpace();
        if (m_p != m_end)
            return fail("expected ',' between records");
        return readBodies(records);
    }

    bool readElements(QVector<QPair<qsizetype, qsizetype>> &elements)
    {
        elements.clear();
        skipSpace();
        if (!at('{'))
            return fail("the answer is not a JSON object");
        bool found = false;
        const bool read = readObject(0, [&](const MemberName &key, int depth) {
            if (!(key == "data"))
                return skipValue(depth);
            if (found)
                return fail("a second data member");
            found = true;
            if (!at('['))
                return fail("the data member is no array");
            return readArray(depth, [&](int inner) {
                const char *start = m_p;
                if (!skipByBrackets(inner))
                    return false;
                elements.append({start - m_begin, m_p - m_begin});
                return true;
            });
        });
        if (!read)
            return false;
        skipSpace();
        if (m_p != m_end)
            return fail("text after the answer's object");
        if (!found)
            return fail("no data member");
        return true;
    }

private:
    bool fail(const char *what)
    {
        if (m_error.isEmpty())
            m_error = QStringLiteral("%1 at byte %2").arg(QLatin1String(what)).arg(m_p - m_begin);
        return false;
    }

    void skipSpace()
    {
        while (m_p != m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }

    // Whether the next character (after white space) is c; it is not taken.
    bool at(char c)
    {
        skipSpace();
        return m_p != m_end && *m_p == c;
    }

    bool take(char c)
    {
        if (!at(c))
            return false;
        ++m_p;
        return true;
    }

    // An object's members; member reads each value (its name in key, UTF-8) at the given depth.
    template<typename Member> bool readObject(int depth, Member &&member)
    {
        if (depth >= kMaxDepth)
            return fail("nested too deeply");
        if (!take('{'))
            return fail("expected '{'");
        if (take('}'))
            return true;
        do {
            if (!at('"'))
                return fail("expected a member name");
            const char *start = nullptr;
            const char *stop = nullptr;
            bool escaped = false;
            if (!scanString(start, stop, escaped))
                return false;
            const MemberName key = escaped ? MemberName(decode(start, stop, true).toUtf8()) : MemberName(start, stop);
            if (!take(':'))
                return fail("expected ':' after a member name");
            skipSpace();
            if (!member(key, depth + 1))
                return false;
        } while (take(','));
        if (!take('}'))
            return fail("expected ',' or '}' in an object");
        return true;
    }

    template<typename Element> bool readArray(int depth, Element &&element)
    {
        if (depth >= kMaxDepth)
            return fail("nested too deeply");
        if (!take('['))
            return fail("expected '['");
        if (take(']'))
            return true;
        do {
            skipSpace();
            if (!element(depth + 1))
                return false;
        } while (take(','));
        if (!take(']'))
            return fail("expected ',' or ']' in an array");
        return true;
    }

    // A string at m_p: [start, stop) is its text between the quotes, escaped whether it holds escapes.
    bool scanString(const char *&start, const char *&stop, bool &escaped)
    {
        ++m_p; // the opening quote
        start = m_p;
        escaped = false;
        while (m_p != m_end) {
            while (m_p != m_end && !kPlainRunEnds.ends[static_cast<unsigned char>(*m_p)])
                ++m_p;
            if (m_p == m_end)
                break;
            const auto c = static_cast<unsigned char>(*m_p);
            if (c == '"') {
                stop = m_p++;
                return true;
            }
            if (c < 0x20)
                return fail("a control character in a string");
            if (c != '\\') {
                ++m_p;
                continue;
            }
            escaped = true;
            if (++m_p == m_end)
                break;
            switch (*m_p) {
            case '"':
            case '\\':
            case '/':
            case 'b':
            case 'f':
            case 'n':
            case 'r':
            case 't':
                ++m_p;
                break;
            case 'u':
                ++m_p;
                for (int i = 0; i < 4; ++i, ++m_p)
                    if (m_p == m_end || hexValue(*m_p) < 0)
                        return fail("a bad \\u escape in a string");
                break;
            default:
                return fail("a bad escape in a string");
            }
        }
        return fail("an unterminated string");
    }

    static int hexValue(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // The text of a scanned string. A \u escape is one UTF-16 unit, as Qt's reader keeps it.
    static QString decode(const char *start, const char *stop, bool escaped)
    {
        if (!escaped)
            return QString::fromUtf8(start, static_cast<int>(stop - start));
        QString text;
        text.reserve(static_cast<int>(stop - start));
        const char *run = start;
        for (const char *p = start; p != stop;) {
            if (*p != '\\') {
                ++p;
                continue;
            }
            text += QString::fromUtf8(run, static_cast<int>(p - run));
            ++p;
            switch (*p++) {
            case 'b':
                text += QLatin1Char('\b');
                break;
            case 'f':
                text += QLatin1Char('\f');
                break;
            case 'n':
                text += QLatin1Char('\n');
                break;
            case 'r':
                text += QLatin1Char('\r');
                break;
            case 't':
                text += QLatin1Char('\t');
                break;
            case 'u': {
                ushort unit = 0;
                for (int i = 0; i < 4; ++i)
                    unit = static_cast<ushort>(unit * 16 + hexValue(*p++));
                text += QChar(unit);
                break;
            }
            default: // '"', '\\', '/'
                text += QLatin1Char(p[-1]);
                break;
            }
            run = p;
        }
        text += QString::fromUtf8(run, static_cast<int>(stop - run));
        return text;
    }

    // A string member; a value of another type is skipped and reads as an empty string.
    // The last text of a member that repeats from record to record (sender, peer, names, photo).
    struct Repeated
    {
        const char *start = nullptr;
        size_t size = 0;
        QString text;
    };

    // With last, a text the same as the member's last one shares its string instead of being decoded again.
    bool readString(QString &out, int depth, Repeated *last = nullptr)
    {
        if (!at('"')) {
            out.clear();
            return skipValue(depth);
        }
        const char *start = nullptr;
        const char *stop = nullptr;
        bool escaped = false;
        if (!scanString(start, stop, escaped))
            return false;
        const auto size = static_cast<size_t>(stop - start);
        if (last && last->start && last->size == size && std::memcmp(last->start, start, size) == 0) {
            out = last->text;
            return true;
        }
        out = decode(start, stop, escaped);
        if (last)
            *last = Repeated{start, size, out};
        return true;
    }

    bool readLiteral(const char *word, QJsonValue value, QJsonValue *out)
    {
        const auto length = static_cast<qsizetype>(std::strlen(word));
        if (m_end - m_p < length || std::memcmp(m_p, word, static_cast<size_t>(length)) != 0)
            return fail("expected a value");
        m_p += length;
        if (out)
            *out = value;
        return true;
    }

    bool readNumber(QJsonValue *out)
    {
        const char *start = m_p;
        if (m_p != m_end && *m_p == '-')
            ++m_p;
        const char *digits = m_p;
        while (m_p != m_end && *m_p >= '0' && *m_p <= '9')
            ++m_p;
        const qsizetype integerDigits = m_p - digits;
        if (integerDigits == 0 || (integerDigits > 1 && *digits == '0'))
            return fail("a bad number");
        bool whole = true;
        if (m_p != m_end && *m_p == '.') {
            whole = false;
            const char *fraction = ++m_p;
            while (m_p != m_end && *m_p >= '0' && *m_p <= '9')
                ++m_p;
            if (m_p == fraction)
                return fail("a bad number");
        }
        if (m_p != m_end && (*m_p == 'e' || *m_p == 'E')) {
            whole = false;
            ++m_p;
            if (m_p != m_end && (*m_p == '+' || *m_p == '-'))
                ++m_p;
            const char *exponent = m_p;
            while (m_p != m_end && *m_p >= '0' && *m_p <= '9')
                ++m_p;
            if (m_p == exponent)
                return fail("a bad number");
        }
        if (!out)
            return true;
        // A whole number is kept in 64 bits when it fits, anything else as a double, as Qt's reader keeps them.
        if (whole) {
            qint64 value = 0;
            const auto [end, failure] = std::from_chars(start, m_p, value);
            if (failure == std::errc() && end == m_p) {
                *out = QJsonValue(value);
                return true;
            }
        }
        double value = 0;
        const auto [end, failure] = std::from_chars(start, m_p, value);
        if (failure == std::errc::result_out_of_range || end != m_p)
            return fail("a number out of range");
        *out = QJsonValue(value);
        return true;
    }

    // Any value, kept in out when it is a scalar (objects and arrays read as an undefined value).
    bool readValue(int depth, QJsonValue *out)
    {
        if (out)
            *out = QJsonValue(QJsonValue::Undefined);
        if (m_p == m_end)
            return fail("expected a value");
        switch (*m_p) {
        case '{':
            return readObject(depth, [this](const MemberName &, int inner) { return readValue(inner, nullptr); });
        case '[':
            return readArray(depth, [this](int inner) { return readValue(inner, nullptr); });
        case '"': {
            const char *start = nullptr;
            const char *stop = nullptr;
            bool escaped = false;
            if (!scanString(start, stop, escaped))
                return false;
            if (out)
                *out = decode(start, stop, escaped);
            return true;
        }
        case 't':
            return readLiteral("true", QJsonValue(true), out);
        case 'f':
            return readLiteral("false", QJsonValue(false), out);
        case 'n':
            return readLiteral("null", QJsonValue(QJsonValue::Null), out);
        default:
            if (*m_p == '-' || (*m_p >= '0' && *m_p <= '9'))
                return readNumber(out);
            return fail("expected a value");
        }
    }

    bool skipValue(int depth) { return readValue(depth, nullptr); }

    // Skips the object or array at m_p by its strings and brackets alone (other values are read): what lies
    // inside is left to whoever reads the element's text, which is how a whole text that splits this way is
    // checked as JSON as much as when it is read in one go.
    bool skipByBrackets(int depth)
    {
        if (m_p == m_end || (*m_p != '{' && *m_p != '['))
            return skipValue(depth);
        if (const char *end = bracketsEnd(m_p, m_end)) {
            m_p = end;
            return true;
        }
        // The text ends inside: walked again string by string for the reason and its place.
        int open = 0;
        while (m_p != m_end) {
            while (m_p != m_end && !kStructureBytes.stops[static_cast<unsigned char>(*m_p)])
                ++m_p;
            if (m_p == m_end)
                break;
            const char c = *m_p;
            if (c == '"') {
                const char *start = nullptr;
                const char *stop = nullptr;
                bool escaped = false;
                if (!scanString(start, stop, escaped))
                    return false;
                continue;
            }
            ++m_p;
            if (c == '{' || c == '[') {
                ++open;
            } else if (--open == 0) {
                return true;
            }
        }
        return fail("an unterminated object or array");
    }

    // A record's message body: an array, whose text is kept for readBodies; a value of another type reads as an
    // empty array. The array is passed over by its brackets alone: readBodies has Qt's reader check what lies
    // inside, so reading it here as well would read every body twice.
    bool readBody(int record, int depth)
    {
        if (!at('[')) {
            m_bodies.append({record, nullptr, 0});
            return skipValue(depth);
        }
        const char *start = m_p;
        if (!skipByBrackets(depth))
            return false;
        m_bodies.append({record, start, static_cast<int>(m_p - start)});
        return true;
    }

    // The records' bodies, read by Qt's reader in one go from one text "[body,body,...]" of the bodies alone (a
    // fifth of a history answer): a call of the reader per body would cost as much as the rest of the answer.
    // A later body of one record replaces an earlier one.
    bool readBodies(QVector<Record> &records)
    {
        int total = 2;
        for (const BodyText &body : qAsConst(m_bodies))
            total += body.size + 1;
        QByteArray text;
        text.reserve(total);
        text += '[';
        for (const BodyText &body : qAsConst(m_bodies)) {
            if (!body.start)
                continue;
            if (text.size() > 1)
                text += ',';
            text.append(body.start, body.size);
        }
        text += ']';
        QJsonParseError parseError{};
        const QJsonArray bodies = QJsonDocument::fromJson(text, &parseError).array();
        if (parseError.error != QJsonParseError::NoError) {
            // Read again one by one, to tell which body it is.
            for (const BodyText &body : qAsConst(m_bodies)) {
                if (!body.start)
                    continue;
                QJsonDocument::fromJson(QByteArray::fromRawData(body.start, body.size), &parseError);
                if (parseError.error != QJsonParseError::NoError) {
                    m_p = body.start + parseError.offset;
                    return fail("an unreadable message body");
                }
            }
            m_p = m_begin;
            return fail("unreadable message bodies");
        }
        int element = 0;
        for (const BodyText &body : qAsConst(m_bodies))
            records[body.record].msgBody = body.start ? bodies.at(element++).toArray() : QJsonArray();
        return true;
    }

    bool readRecord(Record &record, int index, int depth)
    {
        if (!at('{'))
            return skipValue(depth);
        return readObject(depth, [&](const MemberName &key, int inner) {
            if (key == "fromId")
                return readString(record.fromId, inner, &m_fromId);
            if (key == "toId")
                return readString(record.toId, inner, &m_toId);
            if (key == "msgId")
                return readString(record.msgId, inner);
            if (key == "msgBody")
                return readBody(index, inner);
            if (key == "msgTime")
                return readValue(inner, &record.msgTime);
            if (key == "msgState")
                return readValue(inner, &record.msgState);
            if (key == "isReaded")
                return readValue(inner, &record.isReaded);
            if (key == "userName")
                return readString(record.userName, inner, &m_userName);
            if (key == "userPhoto")
                return readString(record.userPhoto, inner, &m_userPhoto);
            if (key == "userRemark")
                return readString(record.userRemark, inner, &m_userRemark);
            if (key == "groupMemberName")
                return readString(record.groupMemberName, inner, &m_groupMemberName);
            return skipValue(inner);
        });
    }

    bool readRecords(QVector<Record> &records, int depth)
    {
        records.clear();
        m_bodies.clear();
        if (!at('['))
            return skipValue(depth);
        // Room for the records the rest of the text holds (counted at kLeastRecordSize bytes or more each), made
        // at once: grown step by step, each larger block has the allocator sort its free memory again, which in a
        // busy heap is a good part of the reading.
        const int room = static_cast<int>(qMin<qsizetype>((m_end - m_p) / kLeastRecordSize, kMostRecordsAhead));
        records.reserve(room);
        m_bodies.reserve(room);
        return readArray(depth, [&](int inner) {
            records.append(Record());
            return readRecord(records.last(), records.size() - 1, inner);
        });
    }

    struct BodyText
    {
        int record;
        const char *start; // null: the record's body is no array
        int size;
    };

    const char *m_begin;
    const char *m_p;
    const char *m_end;
    QString m_error;
    QVector<BodyText> m_bodies;
    Repeated m_fromId;
    Repeated m_toId;
    Repeated m_userName;
    Repeated m_userPhoto;
    Repeated m_userRemark;
    Repeated m_groupMemberName;
};

} // namespace

namespace {

// Runs one reading of the text; the reader's reason in error when it fails.
template<typename Reading> bool readText(const char *text, qsizetype size, QString &error, Reading &&reading)
{
    AnswerReader reader(text ? text : "", text ? size : 0);
    if (reading(reader))
        return true;
    error = reader.error();
    return false;
}

} // namespace

bool read(const char *text, qsizetype size, Page &page, QString &error)
{
    page = Page();
    return readText(text, size, error, [&](AnswerReader &reader) { return reader.readPage(page); });
}

bool readRecords(const char *text, qsizetype size, QVector<Record> &records, QString &error)
{
    if (readText(text, size, error, [&](AnswerReader &reader) { return reader.readRun(records); }))
        return true;
    records.clear();
    return false;
}

bool dataElements(const char *text, qsizetype size, QVector<QPair<qsizetype, qsizetype>> &elements, QString &error)
{
    if (readText(text, size, error, [&](AnswerReader &reader) { return reader.readElements(elements); }))
        return true;
    elements.clear();
    return false;
}

QByteArray withoutElements(const QByteArray &text, const QVector<QPair<qsizetype, qsizetype>> &elements)
{
    return text.left(static_cast<int>(elements.first().first)) + text.mid(static_cast<int>(elements.last().second));
}

} // namespace StoredAnswer
