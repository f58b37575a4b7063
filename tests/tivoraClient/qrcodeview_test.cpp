// The QR-code view: what it paints for a text, read back with a QR decoder, and when it paints nothing.

#include "clienttest_support.h"

#include "qrcodelogin/qrcodeview.h"

#include "platform/qrencode/libqrencode.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <zbar.h>

namespace {

// The item painted into a white-cleared transparent image of its size.
QImage paintView(QRCodeView &view, int width = 200, int height = 200)
{
    view.setWidth(width);
    view.setHeight(height);
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    view.paint(&painter);
    return image;
}

// The texts of every QR symbol zbar finds in the image (with a white quiet zone added around it).
std::vector<std::string> decode(const QImage &painted)
{
    QImage framed(painted.width() + 80, painted.height() + 80, QImage::Format_Grayscale8);
    framed.fill(Qt::white);
    QPainter(&framed).drawImage(40, 40, painted);
    zbar::ImageScanner scanner;
    scanner.set_config(zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
    scanner.set_config(zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
    std::vector<unsigned char> bytes;
    for (int y = 0; y < framed.height(); ++y) {
        const uchar *line = framed.constScanLine(y);
        bytes.insert(bytes.end(), line, line + framed.width());
    }
    zbar::Image image(framed.width(), framed.height(), "Y800", bytes.data(), bytes.size());
    scanner.scan(image);
    std::vector<std::string> texts;
    for (auto symbol = image.symbol_begin(); symbol != image.symbol_end(); ++symbol)
        texts.push_back(symbol->get_data());
    image.set_data(nullptr, 0);
    return texts;
}

bool allTransparent(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
    return true;
}

TEST(QRCodeViewTest, PaintedCodeDecodesToItsText)
{
    QRCodeView view;
    const QString text = QStringLiteral("tivora://login/qr1a7e3-扫码");
    view.setText(text);
    const QImage image = paintView(view);
    EXPECT_EQ(decode(image), std::vector<std::string>{text.toStdString()});
}

TEST(QRCodeViewTest, ModulesFillTheItemExactly)
{
    // 20 bytes need version 2 at level M: 25 modules.
    const QString text = QStringLiteral("abcdefghij0123456789");
    LibQREncode encoder;
    const QRcode *code = encoder.encodeString(text);
    ASSERT_NE(code, nullptr);
    ASSERT_EQ(code->width, 25);

    QRCodeView view;
    view.setText(text);
    const QImage image = paintView(view, 200, 200);
    for (int i = 0; i < 25; ++i) {
        for (int j = 0; j < 25; ++j) {
            const bool dark = code->data[i * 25 + j] & 1;
            const QRgb expected = dark ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
            // Both corners of the 8 x 8 module have its colour.
            EXPECT_EQ(image.pixel(j * 8, i * 8) & 0xFFFFFF, expected & 0xFFFFFF) << i << "," << j;
            EXPECT_EQ(image.pixel(j * 8 + 7, i * 8 + 7) & 0xFFFFFF, expected & 0xFFFFFF) << i << "," << j;
        }
    }
    // 203 wide: modules 8.12 wide, the last column still reaches the right edge.
    QRCodeView wide;
    wide.setText(text);
    const QImage wideImage = paintView(wide, 203, 200);
    const bool lastDark = code->data[24] & 1; // row 0, column 24
    EXPECT_EQ(qGray(wideImage.pixel(202, 0)) < 128, lastDark);
    EXPECT_EQ(qAlpha(wideImage.pixel(202, 199)), 255);
}

TEST(QRCodeViewTest, SameTextKeepsThePictureAndANewTextRedraws)
{
    QRCodeView view;
    view.setText(QStringLiteral("first"));
    paintView(view);
    const qint64 drawn = view.pixmap().cacheKey();
    ASSERT_FALSE(view.pixmap().isNull());
    view.setText(QStringLiteral("first"));
    EXPECT_EQ(view.pixmap().cacheKey(), drawn);
    // A size change keeps the first picture too.
    const QImage larger = paintView(view, 300, 300);
    EXPECT_EQ(view.pixmap().size(), QSize(200, 200));
    EXPECT_EQ(qAlpha(larger.pixel(250, 250)), 0);
    view.setText(QStringLiteral("second"));
    EXPECT_TRUE(view.pixmap().isNull());
}

TEST(QRCodeViewTest, NothingIsPaintedWithoutAnEncodableText)
{
    QRCodeView never;
    EXPECT_TRUE(allTransparent(paintView(never)));

    // Longer than the largest symbol holds at level M.
    QRCodeView refused;
    refused.setText(QString(4000, QLatin1Char('x')));
    EXPECT_TRUE(allTransparent(paintView(refused)));
    EXPECT_TRUE(refused.pixmap().isNull());
}

} // namespace
