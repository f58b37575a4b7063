/*
 * Serves small pictures for bracketed codes out of two maps that the constructor fills from the
 * program's resources. Two static tables, built on first use, supply the codes and file names. A
 * request is then just a lookup, first among the emojis and then among the stickers, with a white
 * picture for an unknown code. The maps do not change after construction, so all loading cost
 * falls on creating the provider.
 */
#include "imageproviders/emojiimageprovider.h"

#include <QIcon>

namespace {

constexpr int kEmojiSide = 32;
constexpr int kStickerSide = 65;

// QIcon shrinks a larger picture to fit the side asked for but does not enlarge a smaller bitmap.
QPixmap resourcePicture(const QString &path, int side)
{
    return QIcon(path).pixmap(QSize(side, side), QIcon::Normal, QIcon::Off);
}

} // namespace

const QList<QPair<QString, QString>> &EmojiImageProvider::emojiTable()
{
    // The lambda runs once, on the first call, and the returned reference stays valid until the
    // program ends.
    static const QList<QPair<QString, QString>> table = [] {
        // Name and stem, in the order the table is filled.
        static const char *const kEntries[][2] = {
            {"可爱", "keai"},      {"winking", "winking"}, {"色", "se"},
            {"惊呆", "jingdai"},   {"酷", "ku"},           {"大哥大", "dageda"},
            {"害羞", "haixiu"},    {"困", "kun"},          {"快哭了", "kuaikule"},
            {"生气", "shengqi"},   {"调皮", "tiaopi"},     {"呲牙", "ciya"},
            {"抓狂", "zhuakuang"}, {"晕", "yun"},          {"嘘", "xu"},
            {"猥琐", "weisuo"},    {"可怜", "kelian"},     {"胜利", "shengli"},
            {"飞吻", "feiwen"},    {"撇嘴", "piezui"},     {"抠鼻", "koubi"},
            {"惊恐", "jingkong"},  {"保佑", "baoyou"},     {"欢迎", "huanying"},
            {"好奇", "haoqi"},     {"奋斗", "fendou"},     {"鄙视", "bishi"},
            {"呵呵", "hehe"},      {"大哭", "daku"},       {"大赞", "dazan"},
            {"亲亲", "qinqin"},    {"吃惊", "chijing"},    {"傲慢", "aoman"},
            {"奸笑", "jianxiao"},  {"饥饿", "jie"},        {"大笑", "daxiao"},
            {"委屈", "weiqu"},     {"吐血", "tuxie"},      {"吐", "tu"},
            {"偷笑", "touxiao"},   {"微笑", "weixiao"},    {"偷看", "toukan"},
            {"敲打", "qiaoda"},    {"流鼻血", "liubixie"}, {"生病", "shengbing"},
            {"难过", "nanguo"},    {"流汗", "liuhan"},     {"吃瓜", "chigua"},
            {"思考", "sikao"},     {"石化", "shihua"},     {"住口", "zhukou"},
            {"猪头", "zhutou"},    {"皱眉", "zhoumei"},    {"笑出泪", "xiaochulei"},
            {"小刀", "xiaodao"},   {"泪崩", "leibeng"},    {"无奈", "wunai"},
            {"感冒", "ganmao"},    {"裂开", "liekai"},     {"哇", "wa"},
            {"再见", "zaijian"},   {"看戏", "kanxi"},      {"捂脸笑", "wulianxiao"},
            {"送花", "songhua"},   {"尴尬", "ganga"},      {"OK", "OK"},
            {"Emmm", "Emmm"},      {"嘿哈", "heiha"},      {"笑哭", "xiaoku"},
            {"打脸", "dalian"},    {"机智", "jizhi"},      {"666", "666"},
            {"强", "qiang"},       {"弱", "ruo"},          {"OK手", "OKshou"},
            {"加1", "jia1"},       {"合作", "hezuo"},      {"鼓掌", "guzhang"},
            {"勾引", "gouyin"},    {"比心", "bixin"},      {"向上", "xiangshang"},
            {"耶", "ye"},          {"拥抱", "yongbao"},    {"心碎", "xinsui"},
            {"爱心", "aixin"},     {"红包", "hongbao"},    {"庆祝", "qingzhu"},
            {"礼物", "liwu"},      {"凋谢", "diaoxie"},    {"玫瑰", "meigui"},
            {"啤酒", "pijiu"},     {"咖啡", "kafei"},      {"蛋糕", "dangao"},
            {"西瓜", "xigua"},     {"太阳", "taiyang"},    {"夜晚", "yewan"},
            {"香吻", "xiangwen"},  {"菜刀", "caidao"},     {"炸弹", "zhadan"},
            {"大便", "dabian"},
        };
        // Adds the brackets that codes carry in message text: the entry for 微笑 becomes the pair
        // "[微笑]" and "weixiao". The names are converted from UTF-8 explicitly, since they are
        // stored as plain byte strings.
        QList<QPair<QString, QString>> entries;
        for (const auto &entry : kEntries)
            entries.append({QStringLiteral("[%1]").arg(QString::fromUtf8(entry[0])), QString::fromUtf8(entry[1])});
        return entries;
    }();
    return table;
}

const QStringList &EmojiImageProvider::stickerNames()
{
    // The order is part of the data, because the position gives the number in the resource file's
    // name. "chigua" stands third and belongs to "03_chigua.png"; inserting a name before it would
    // shift the path of every later sticker. New names therefore go at the end, unless the
    // resources are renumbered too.
    static const QStringList names = {
        QStringLiteral("se"),       QStringLiteral("toukui"), QStringLiteral("chigua"), QStringLiteral("jianxiao"),
        QStringLiteral("meiwenti"), QStringLiteral("qinqin"), QStringLiteral("xiadao"), QStringLiteral("lihua"),
        QStringLiteral("haipa"),    QStringLiteral("jiaban"), QStringLiteral("kun"),    QStringLiteral("leng"),
        QStringLiteral("qiliang"),  QStringLiteral("tu"),     QStringLiteral("weiqu"),  QStringLiteral("zhuakuang"),
    };
    return names;
}

EmojiImageProvider::EmojiImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Pixmap)
{
    // The map is keyed by the bracketed code, while the stem serves only to find the file.
    for (const auto &entry : emojiTable())
        m_emojis.insert(entry.first,
                        resourcePicture(QStringLiteral(":/images/emojis/%1.png").arg(entry.second), kEmojiSide));
    const QStringList &names = stickerNames();
    for (int i = 0; i < names.size(); ++i) {
        // The number is written in base 10, padded with zeros to two digits: index 0 gives
        // ":/images/gif/01_se.png" and index 9 gives ":/images/gif/10_jiaban.png".
        const QString path =
            QStringLiteral(":/images/gif/%1_%2.png").arg(i + 1, 2, 10, QLatin1Char('0')).arg(names.at(i));
        // Sticker codes use the Latin name, emoji codes the displayed one. The stem "se" occurs in
        // both tables, yet the keys "[se]" and "[色]" differ, so neither map hides an entry of the
        // other.
        m_stickers.insert(QStringLiteral("[%1]").arg(names.at(i)), resourcePicture(path, kStickerSide));
    }
}

EmojiImageProvider::~EmojiImageProvider() = default;

QPixmap EmojiImageProvider::requestPixmap(const QString &id, QSize *size, const QSize &requestedSize)
{
    if (size)
        *size = QSize(kEmojiSide, kEmojiSide);
    const auto emoji = m_emojis.constFind(id);
    if (emoji != m_emojis.constEnd())
        return emoji.value();
    const auto sticker = m_stickers.constFind(id);
    if (sticker != m_stickers.constEnd())
        return sticker.value();
    // Each side is decided separately: a request of 48 x 0 gives a picture of 48 x 32. The pixmap
    // is then filled, as its initial content is undefined.
    QPixmap blank(requestedSize.width() > 0 ? requestedSize.width() : kEmojiSide,
                  requestedSize.height() > 0 ? requestedSize.height() : kEmojiSide);
    blank.fill(Qt::white);
    return blank;
}
