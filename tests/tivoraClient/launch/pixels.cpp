// Colours for the window tests' pixel checks, one "#rrggbb" line each.
//   tivora_pixels colours <picture.png> <x>,<y> ...   the colour of each point of the picture
//   tivora_pixels ground <seed> ...                   the ground of the photo the loopback world draws for a seed
#include "drawnpictures.h"

#include <QCoreApplication>
#include <QImage>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstring>

namespace {

void printColour(int r, int g, int b)
{
    std::printf("#%02x%02x%02x\n", r, g, b);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc >= 3 && std::strcmp(argv[1], "ground") == 0) {
        for (int i = 2; i < argc; ++i) {
            const tivora::peers::Rgb ground = tivora::peers::pictureGround(argv[i]);
            printColour(ground.r, ground.g, ground.b);
        }
        return 0;
    }
    if (argc >= 4 && std::strcmp(argv[1], "colours") == 0) {
        const QImage image(QString::fromLocal8Bit(argv[2]));
        if (image.isNull()) {
            std::fprintf(stderr, "pixels: cannot read %s\n", argv[2]);
            return 1;
        }
        for (int i = 3; i < argc; ++i) {
            const QStringList point = QString::fromLatin1(argv[i]).split(QLatin1Char(','));
            bool xOk = false;
            bool yOk = false;
            const int x = point.value(0).toInt(&xOk);
            const int y = point.value(1).toInt(&yOk);
            if (point.size() != 2 || !xOk || !yOk || !image.valid(x, y)) {
                std::fprintf(stderr, "pixels: %s is no point of %s\n", argv[i], argv[2]);
                return 1;
            }
            const QRgb pixel = image.pixel(x, y);
            printColour(qRed(pixel), qGreen(pixel), qBlue(pixel));
        }
        return 0;
    }
    std::fprintf(stderr, "usage: %s colours <picture.png> <x>,<y> ... | ground <seed> ...\n", argv[0]);
    return 2;
}
