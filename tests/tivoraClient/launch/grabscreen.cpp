// Saves a picture of the whole screen once a window has been drawn on it (the empty screen of a fresh X
// server is black). Usage: tivora_grab_screen <output.png> [seconds to wait, default 60] [still]
// With "still" the picture is taken once the screen has stopped changing (a page that slides in or fades, a list
// that glides), looked at every 100 ms for at most two seconds after the window is there; a screen that never
// rests (a busy indicator) is taken as it is then.
// With --clipboard <text> [seconds, default 10] it instead holds the text on the clipboard for that long, for a
// window test to paste text the keyboard map has no key for.
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <utility>

namespace {

// Light pixels on a coarse grid: enough of them means a window is on the screen.
int lightSamples(const QImage &image)
{
    int light = 0;
    for (int y = 0; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4) {
            if (qGray(image.pixel(x, y)) > 200)
                ++light;
        }
    }
    return light;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output.png> [seconds]\n", argv[0]);
        return 2;
    }
    if (qstrcmp(argv[1], "--clipboard") == 0) {
        if (argc < 3) {
            std::fprintf(stderr, "usage: %s --clipboard <text> [seconds]\n", argv[0]);
            return 2;
        }
        QGuiApplication::clipboard()->setText(QString::fromLocal8Bit(argv[2]));
        QTimer::singleShot((argc > 3 ? std::atoi(argv[3]) : 10) * 1000, &app, &QCoreApplication::quit);
        return app.exec();
    }
    const QString output = QString::fromLocal8Bit(argv[1]);
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 60;
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) {
        std::fprintf(stderr, "grab: no screen\n");
        return 1;
    }
    const bool still = argc > 3 && qstrcmp(argv[3], "still") == 0;
    QElapsedTimer timer;
    timer.start();
    QImage image;
    while (timer.elapsed() < seconds * 1000) {
        image = screen->grabWindow(0).toImage();
        if (lightSamples(image) > 2000) {
            if (still) {
                QElapsedTimer resting;
                resting.start();
                for (;;) {
                    QThread::msleep(100);
                    QImage next = screen->grabWindow(0).toImage();
                    const bool same = next == image;
                    image = std::move(next);
                    if (same || resting.elapsed() > 2000)
                        break;
                }
            }
            if (!image.save(output)) {
                std::fprintf(stderr, "grab: could not write %s\n", argv[1]);
                return 1;
            }
            std::printf("grab: saved %s (%dx%d)\n", argv[1], image.width(), image.height());
            return 0;
        }
        QThread::msleep(200);
    }
    image.save(output);
    std::fprintf(stderr, "grab: no window appeared within %d s; the empty screen is in %s\n", seconds, argv[1]);
    return 1;
}
