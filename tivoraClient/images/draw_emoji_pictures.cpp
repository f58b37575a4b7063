// Draws the pictures of the built-in emoji and GIF stickers from the colour emoji font (Noto Color Emoji,
// Debian package fonts-noto-color-emoji), each showing what its name says: the 100 emoji as
// images/emojis/<stem>.png (70x70), the 16 stickers' still pictures as images/gif/NN_<stem>.png (360x360) and
// their animations as emoji/NN_<stem>.gif (96x96, a small bounce). The file names and codes stay those of the
// emoji table. The results are kept in the repository; run it again after changing a choice below:
//
//   cmake --build build --target tivora_draw_emoji_pictures
//   QT_QPA_PLATFORM=offscreen build/tivoraClient/tivora_draw_emoji_pictures tivoraClient

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <QVector>

#include <cmath>
#include <cstdio>
#include <map>
#include <utility>

namespace {

// What a picture shows: a character of the emoji font, or (for names no character says) a short text on a
// coloured badge.
struct Drawing
{
    const char *stem;
    const char *character; // UTF-8; null for a badge
    const char *badgeText = nullptr;
    QRgb badgeColour = 0;
};

// The emoji table's order (panels/message/EmojiMap.qml), name in the comment.
const Drawing kEmoji[] = {
    {"keai", "😊"},                                   // 可爱
    {"winking", "😉"},                                // winking
    {"se", "😍"},                                     // 色
    {"jingdai", "😲"},                                // 惊呆
    {"ku", "😎"},                                     // 酷
    {"dageda", "📱"},                                 // 大哥大
    {"haixiu", "😳"},                                 // 害羞
    {"kun", "😪"},                                    // 困
    {"kuaikule", "😢"},                               // 快哭了
    {"shengqi", "😠"},                                // 生气
    {"tiaopi", "😜"},                                 // 调皮
    {"ciya", "😁"},                                   // 呲牙
    {"zhuakuang", "🤯"},                           // 抓狂
    {"yun", "😵"},                                    // 晕
    {"xu", "🤫"},                                  // 嘘
    {"weisuo", "😏"},                                 // 猥琐
    {"kelian", "🥺"},                              // 可怜
    {"shengli", "✌️"},                           // 胜利
    {"feiwen", "😘"},                                 // 飞吻
    {"piezui", "😒"},                                 // 撇嘴
    {"koubi", "👃"},                                  // 抠鼻
    {"jingkong", "😱"},                               // 惊恐
    {"baoyou", "🙏"},                                 // 保佑
    {"huanying", "🤗"},                            // 欢迎
    {"haoqi", "🧐"},                               // 好奇
    {"fendou", "💪"},                                 // 奋斗
    {"bishi", "🙄"},                               // 鄙视
    {"hehe", "🙃"},                                // 呵呵
    {"daku", "😭"},                                   // 大哭
    {"dazan", "🤩"},                               // 大赞
    {"qinqin", "😚"},                                 // 亲亲
    {"chijing", "😯"},                                // 吃惊
    {"aoman", "😤"},                                  // 傲慢
    {"jianxiao", "😈"},                               // 奸笑
    {"jie", "🤤"},                                 // 饥饿
    {"daxiao", "😆"},                                 // 大笑
    {"weiqu", "😣"},                                  // 委屈
    {"tuxie", "🩸"},                               // 吐血
    {"tu", "🤮"},                                  // 吐
    {"touxiao", "🤭"},                             // 偷笑
    {"weixiao", "🙂"},                             // 微笑
    {"toukan", "👀"},                                 // 偷看
    {"qiaoda", "🔨"},                                 // 敲打
    {"liubixie", "🥵"},                            // 流鼻血
    {"shengbing", "🤒"},                           // 生病
    {"nanguo", "😞"},                                 // 难过
    {"liuhan", "😓"},                                 // 流汗
    {"chigua", "🍈"},                                 // 吃瓜
    {"sikao", "🤔"},                               // 思考
    {"shihua", "🗿"},                                 // 石化
    {"zhukou", "🤐"},                              // 住口
    {"zhutou", "🐷"},                                 // 猪头
    {"zhoumei", "😟"},                                // 皱眉
    {"xiaochulei", "😂"},                             // 笑出泪
    {"xiaodao", "🗡️"},                          // 小刀
    {"leibeng", "😿"},                                // 泪崩
    {"wunai", "🤷"},                               // 无奈
    {"ganmao", "🤧"},                              // 感冒
    {"liekai", "🫠"},                              // 裂开
    {"wa", "😮"},                                     // 哇
    {"zaijian", "👋"},                                // 再见
    {"kanxi", "🍿"},                               // 看戏
    {"wulianxiao", "🤦"},                          // 捂脸笑
    {"songhua", "💐"},                                // 送花
    {"ganga", "😬"},                                  // 尴尬
    {"OK", "🆗"},                                     // OK
    {"Emmm", "😑"},                                   // Emmm
    {"heiha", "🥋"},                               // 嘿哈
    {"xiaoku", "🤣"},                              // 笑哭
    {"dalian", "🤕"},                              // 打脸
    {"jizhi", "💡"},                                  // 机智
    {"666", nullptr, "666", qRgb(0xFF, 0x9A, 0x3D)}, // 666
    {"qiang", "👍"},                                  // 强
    {"ruo", "👎"},                                    // 弱
    {"OKshou", "👌"},                                 // OK手
    {"jia1", nullptr, "+1", qRgb(0x3D, 0x7E, 0xFF)}, // 加1
    {"hezuo", "🤝"},                               // 合作
    {"guzhang", "👏"},                                // 鼓掌
    {"gouyin", "🫦"},                              // 勾引
    {"bixin", "🫶"},                               // 比心
    {"xiangshang", "👆"},                             // 向上
    {"ye", "🙌"},                                     // 耶
    {"yongbao", "🫂"},                             // 拥抱
    {"xinsui", "💔"},                                 // 心碎
    {"aixin", "❤️"},                             // 爱心
    {"hongbao", "🧧"},                             // 红包
    {"qingzhu", "🎉"},                                // 庆祝
    {"liwu", "🎁"},                                   // 礼物
    {"diaoxie", "🥀"},                             // 凋谢
    {"meigui", "🌹"},                                 // 玫瑰
    {"pijiu", "🍺"},                                  // 啤酒
    {"kafei", "☕"},                                  // 咖啡
    {"dangao", "🎂"},                                 // 蛋糕
    {"xigua", "🍉"},                                  // 西瓜
    {"taiyang", "☀️"},                           // 太阳
    {"yewan", "🌙"},                                  // 夜晚
    {"xiangwen", "💋"},                               // 香吻
    {"caidao", "🔪"},                                 // 菜刀
    {"zhadan", "💣"},                                 // 炸弹
    {"dabian", "💩"},                                 // 大便
};

// The GIF stickers, in their order (01 to 16).
const Drawing kStickers[] = {
    {"se", "😻"},        // 色
    {"toukui", "🫣"}, // 偷窥
    {"chigua", "🍉"},    // 吃瓜
    {"jianxiao", "😼"},  // 奸笑
    {"meiwenti", "👌"},  // 没问题
    {"qinqin", "😽"},    // 亲亲
    {"xiadao", "🙀"},    // 吓到
    {"lihua", "🎆"},     // 礼花
    {"haipa", "😨"},     // 害怕
    {"jiaban", "💻"},    // 加班
    {"kun", "😴"},       // 困
    {"leng", "🥶"},   // 冷
    {"qiliang", "🍂"},   // 凄凉
    {"tu", "🤢"},     // 吐
    {"weiqu", "😥"},     // 委屈
    {"zhuakuang", "😫"}, // 抓狂
};

// The emoji font draws its colour glyphs from bitmaps of this size; other sizes are scaled from them.
constexpr int kGlyphPixels = 109;

// The drawing at its full size, cropped to what it covers, on transparency; null when the font has no glyph.
QImage drawnGlyph(const Drawing &drawing, const QFont &font)
{
    if (!drawing.character) {
        QImage badge(256, 256, QImage::Format_ARGB32_Premultiplied);
        badge.fill(Qt::transparent);
        QPainter painter(&badge);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(drawing.badgeColour));
        painter.drawRoundedRect(QRectF(8, 40, 240, 176), 40, 40);
        QFont text(QStringLiteral("DejaVu Sans"));
        text.setBold(true);
        text.setPixelSize(QString::fromUtf8(drawing.badgeText).size() > 2 ? 96 : 120);
        painter.setFont(text);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(8, 40, 240, 176), Qt::AlignCenter, QString::fromUtf8(drawing.badgeText));
        return badge;
    }
    const QString character = QString::fromUtf8(drawing.character);
    const QFontMetrics metrics(font);
    const QVector<uint> codes = character.toUcs4();
    if (codes.isEmpty() || !metrics.inFontUcs4(codes.first()))
        return QImage();
    QImage canvas(kGlyphPixels * 2, kGlyphPixels * 2, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        painter.setFont(font);
        painter.drawText(QRect(QPoint(), canvas.size()), Qt::AlignCenter, character);
    }
    // What the glyph covers.
    int left = canvas.width(), top = canvas.height(), right = -1, bottom = -1;
    for (int y = 0; y < canvas.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(canvas.constScanLine(y));
        for (int x = 0; x < canvas.width(); ++x) {
            if (qAlpha(line[x]) < 8)
                continue;
            left = qMin(left, x);
            right = qMax(right, x);
            top = qMin(top, y);
            bottom = qMax(bottom, y);
        }
    }
    if (right < 0)
        return QImage();
    return canvas.copy(QRect(QPoint(left, top), QPoint(right, bottom)));
}

// The glyph fitted into a square of the size with a margin, lifted by lift pixels.
QImage fitted(const QImage &glyph, int size, double margin = 0.06, double lift = 0)
{
    QImage picture(size, size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    const int inner = qRound(size * (1.0 - 2 * margin));
    const QImage scaled = glyph.scaled(inner, inner, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QPointF((size - scaled.width()) / 2.0, (size - scaled.height()) / 2.0 - lift), scaled);
    return picture;
}

// ---- GIF: a 6x7x6 colour cube with index 255 transparent, LZW-compressed frames that loop forever.

constexpr int kTransparent = 255;

int paletteIndex(QRgb pixel)
{
    if (qAlpha(pixel) < 128)
        return kTransparent;
    const QRgb plain = qUnpremultiply(pixel);
    const int r = (qRed(plain) * 5 + 127) / 255;
    const int g = (qGreen(plain) * 6 + 127) / 255;
    const int b = (qBlue(plain) * 5 + 127) / 255;
    return (r * 7 + g) * 6 + b;
}

QByteArray palette()
{
    QByteArray colours(256 * 3, '\0');
    for (int r = 0; r < 6; ++r) {
        for (int g = 0; g < 7; ++g) {
            for (int b = 0; b < 6; ++b) {
                const int index = (r * 7 + g) * 6 + b;
                colours[index * 3] = char(r * 255 / 5);
                colours[index * 3 + 1] = char(g * 255 / 6);
                colours[index * 3 + 2] = char(b * 255 / 5);
            }
        }
    }
    return colours;
}

// The LZW data of one frame's indices (code size 8), in sub-blocks.
QByteArray lzw(const QByteArray &indices)
{
    const int clear = 256, end = 257;
    QByteArray bytes;
    quint32 buffer = 0;
    int bits = 0;
    int width = 9;
    auto put = [&](int code) {
        buffer |= quint32(code) << bits;
        bits += width;
        while (bits >= 8) {
            bytes.append(char(buffer & 0xFF));
            buffer >>= 8;
            bits -= 8;
        }
    };
    std::map<std::pair<int, int>, int> table;
    int next = end + 1;
    put(clear);
    int prefix = static_cast<unsigned char>(indices.at(0));
    for (int i = 1; i < indices.size(); ++i) {
        const int symbol = static_cast<unsigned char>(indices.at(i));
        const auto found = table.find({prefix, symbol});
        if (found != table.end()) {
            prefix = found->second;
            continue;
        }
        put(prefix);
        if (next < 4096) {
            table[{prefix, symbol}] = next++;
            if (next > (1 << width) && width < 12)
                ++width;
        } else {
            put(clear);
            table.clear();
            next = end + 1;
            width = 9;
        }
        prefix = symbol;
    }
    put(prefix);
    put(end);
    if (bits > 0)
        bytes.append(char(buffer & 0xFF));
    QByteArray blocks;
    for (int at = 0; at < bytes.size(); at += 255) {
        const QByteArray part = bytes.mid(at, 255);
        blocks.append(char(part.size()));
        blocks.append(part);
    }
    blocks.append('\0');
    return blocks;
}

QByteArray gif(const QVector<QImage> &frames, int delayCentiseconds)
{
    const int size = frames.first().width();
    QByteArray out("GIF89a");
    auto word = [&out](int value) {
        out.append(char(value & 0xFF));
        out.append(char((value >> 8) & 0xFF));
    };
    word(size);
    word(size);
    out.append(char(0xF7)); // global colour table of 256 entries
    out.append('\0');
    out.append('\0');
    out.append(palette());
    out.append(QByteArray("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19)); // loop forever
    for (const QImage &frame : frames) {
        // Each frame replaces the one before on a cleared background.
        out.append(QByteArray("\x21\xF9\x04\x09", 4));
        word(delayCentiseconds);
        out.append(char(kTransparent));
        out.append('\0');
        out.append(',');
        word(0);
        word(0);
        word(size);
        word(size);
        out.append('\0');
        QByteArray indices;
        indices.reserve(size * size);
        for (int y = 0; y < size; ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(frame.constScanLine(y));
            for (int x = 0; x < size; ++x)
                indices.append(char(paletteIndex(line[x])));
        }
        out.append(char(8));
        out.append(lzw(indices));
    }
    out.append(';');
    return out;
}

bool write(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

bool save(const QString &path, const QImage &image)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    return image.convertToFormat(QImage::Format_ARGB32).save(path, "PNG");
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <the tivoraClient source folder>\n", argv[0]);
        return 2;
    }
    const QString client = QString::fromLocal8Bit(argv[1]);
    QFont font(QStringLiteral("Noto Color Emoji"));
    font.setPixelSize(kGlyphPixels);
    if (!QFontDatabase().families().contains(QStringLiteral("Noto Color Emoji"))) {
        std::fprintf(stderr, "the font Noto Color Emoji is not installed (fonts-noto-color-emoji)\n");
        return 1;
    }
    int failures = 0;
    for (const Drawing &drawing : kEmoji) {
        const QImage glyph = drawnGlyph(drawing, font);
        if (glyph.isNull() || !save(client + QStringLiteral("/images/emojis/%1.png").arg(QLatin1String(drawing.stem)),
                                    fitted(glyph, 70))) {
            std::fprintf(stderr, "emoji %s was not drawn\n", drawing.stem);
            ++failures;
        }
    }
    int number = 0;
    for (const Drawing &drawing : kStickers) {
        ++number;
        const QImage glyph = drawnGlyph(drawing, font);
        const QString name = QStringLiteral("%1_%2").arg(number, 2, 10, QLatin1Char('0')).arg(drawing.stem);
        QVector<QImage> frames;
        for (int step = 0; step < 8; ++step)
            frames.append(fitted(glyph, 96, 0.1, 6 * std::fabs(std::sin(step * M_PI / 8))));
        if (glyph.isNull() || !save(client + QStringLiteral("/images/gif/%1.png").arg(name), fitted(glyph, 360)) ||
            !write(client + QStringLiteral("/emoji/%1.gif").arg(name), gif(frames, 10))) {
            std::fprintf(stderr, "sticker %s was not drawn\n", drawing.stem);
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
