/*
 * Loads pictures of a list into a label and keeps window size, picture size and draw position
 * consistent. setPictureList loads the first picture and sizes the window around it through
 * firstLayout; later steps go through showPictureAt and relayoutPicture, which keep the window's
 * width and change its height when the picture is too tall for it. The label holds the pixmap and
 * its position, so a picture must be loaded before any layout reads pixmapSize. m_lastGeometry is
 * the window geometry the last layout worked with; resizeEvent compares against it and then renews
 * it.
 */
#include "widgets/picturepreviewdialog.h"

#include "ui_picturepreviewdialog.h"

#include "conversationservice/savedialog.h"
#include "widgets/customizelabel.h"
#include "widgets/dialogtitlebar.h"
#include "widgets/dragproxy.h"

#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QResizeEvent>
#include <QScreen>

#include <algorithm>

namespace {

constexpr int kMinPictureWidth = 330;
constexpr int kMinPictureHeight = 420;

// The side that keeps the picture's shape: other × ratio, truncated.
int scaledSide(int side, int other, int otherScaled)
{
    // The ratio is taken in double, since 1000 / 4000 in integers would be 0. With side 3000,
    // other 4000 and otherScaled 1000 the result is 3000 × 0.25 = 750. other must not be 0.
    return static_cast<int>(side * (double(otherScaled) / other));
}

} // namespace

PicturePreviewDialog::PicturePreviewDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::PicturePreviewDialog)
    , m_dragProxy(new DragProxy(this))
{
    ui->setupUi(this);
    DialogTitleBar::layOut(ui->widget);
    setWindowFlags(Qt::CustomizeWindowHint);
    setMinimumSize(400, 400);
    // The picture has the keyboard when the window is active: Left and Right step, Escape reaches the dialog.
    ui->operImageLabel->setFocus();
    connect(ui->operImageLabel, &CustomizeLabel::rightClickedSig, this, &PicturePreviewDialog::nextPicSlots);
    connect(ui->operImageLabel, &CustomizeLabel::leftClickedSig, this, &PicturePreviewDialog::prePicSlots);
}

PicturePreviewDialog::~PicturePreviewDialog()
{
    delete ui;
}

// Example: a 4000 by 4000 picture on a 1920 by 1040 area with bars of 100 is first fitted to 1040
// by 1040. The width stays, being under 1536; the height becomes 884, because 1040 - 100 exceeds
// 85 % of 1040. The result is 1040 by 884.
QSize PicturePreviewDialog::preferredSize(const QSize &screen, const QSize &picture, int bars)
{
    const int sw = screen.width();
    const int sh = screen.height();
    const int pw = picture.width();
    const int ph = picture.height();
    // A picture that could not be decoded has no shape to keep.
    if (pw <= 0 || ph <= 0)
        return QSize(kMinPictureWidth, kMinPictureHeight);
    // The width is capped at the screen first and the height follows from it, then the height is
    // capped and the width follows, so w2 by h2 keeps the picture's shape apart from truncation.
    const double ratio = double(pw) / ph;
    const int w1 = std::min(pw, sw);
    const int h1 = static_cast<int>(w1 / ratio);
    const int h2 = std::min(h1, sh);
    const int w2 = static_cast<int>(h2 * ratio);

    // Each side is now limited on its own, so the area may lose the picture's shape; a 200 by 100
    // picture gets 330 by 420. firstLayout restores the shape by scaling the picture inside the
    // area.
    int width = w2;
    if (w2 < kMinPictureWidth)
        width = kMinPictureWidth;
    else if (w2 > sw * 0.8)
        width = static_cast<int>(sw * 0.8);
    int height = h2;
    if (h2 - bars < kMinPictureHeight)
        height = kMinPictureHeight;
    else if (h2 - bars > sh * 0.85)
        height = static_cast<int>(sh * 0.85);
    return QSize(width, height);
}

PicturePreviewDialog::FirstLayout PicturePreviewDialog::firstLayout(const QSize &screen, const QSize &picture, int bars,
                                                                    int titleBarHeight)
{
    const QSize q = preferredSize(screen, picture, bars);
    // The picture is only ever scaled down. The height step works on the result of the width step:
    // 4000 by 4000 in an area of 1040 by 884 becomes 1040 by 1040, then 884 by 884.
    QSize p = picture;
    if (q.width() < p.width())
        p = QSize(q.width(), scaledSide(p.height(), p.width(), q.width()));
    if (q.height() < p.height())
        p = QSize(scaledSide(p.width(), p.height(), q.height()), q.height());
    FirstLayout layout;
    layout.picture = p;
    // Taking off the title bar's height centres the picture area below it rather than the whole
    // window: with area height 884, screen height 1040 and a title bar of 40, the top is 520 - 442
    // - 40 = 38.
    layout.window = QRect(screen.width() / 2 - q.width() / 2, screen.height() / 2 - q.height() / 2 - titleBarHeight,
                          q.width(), q.height() + bars);
    layout.drawPos = QPoint(q.width() / 2 - p.width() / 2, q.height() / 2 - p.height() / 2);
    return layout;
}

int PicturePreviewDialog::currentIndex() const
{
    return m_currentIndex;
}

int PicturePreviewDialog::bars() const
{
    return ui->widget->height() + ui->widget_2->height();
}

// Without a screen this is -1 by -1, for which preferredSize falls back to its minimum area.
QSize PicturePreviewDialog::screenSize()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().size() : QSize();
}

void PicturePreviewDialog::setPictureList(QStringList pictures, QString current)
{
    if (pictures.isEmpty())
        return;
    m_pictureList = pictures;
    // indexOf gives -1 for a picture not in the list, which becomes 0; of duplicates it finds the
    // first.
    m_currentIndex = std::max(0, static_cast<int>(m_pictureList.indexOf(current)));
    ui->operImageLabel->loadPicture(m_pictureList.at(m_currentIndex));
    layoutForFirstPicture();
}

void PicturePreviewDialog::layoutForFirstPicture()
{
    CustomizeLabel *label = ui->operImageLabel;
    const FirstLayout layout = firstLayout(screenSize(), label->pixmapSize(), bars(), ui->widget->height());
    if (layout.picture != label->pixmapSize())
        label->loadScaledPicture(layout.picture);
    setGeometry(layout.window);
    // Read back rather than copied from the layout, because the minimum size of 400 can widen a
    // window asked to be 330 wide.
    m_lastGeometry = geometry();
    // Set after setGeometry, since a resize event raised there places the picture by its own rule.
    label->setDrawPos(layout.drawPos);
    label->setRotation(0);
    label->update();
}

// Expects the picture freshly loaded. In a window of 1040 by 984 with bars of 100, a 2080 by 1040
// picture shrinks to 1040 by 520, fits the 884 high area, leaves the window alone and is drawn at
// (0, 182).
void PicturePreviewDialog::relayoutPicture()
{
    CustomizeLabel *label = ui->operImageLabel;
    // A copy, because setGeometry below can run resizeEvent, which overwrites m_lastGeometry.
    const QRect last = m_lastGeometry;
    QSize p = label->pixmapSize();
    if (last.width() < p.width()) {
        label->loadScaledPicture(QSize(last.width(), scaledSide(p.height(), p.width(), last.width())));
        p = label->pixmapSize();
    }
    if (last.height() - bars() < p.height()) {
        const QSize screen = screenSize();
        const QSize q = preferredSize(screen, p, bars());
        if (q.height() < p.height()) {
            label->loadScaledPicture(QSize(scaledSide(p.width(), p.height(), q.height()), q.height()));
            p = label->pixmapSize();
        }
        setGeometry(last.x(), screen.height() / 2 - q.height() / 2 - ui->widget->height(), last.width(),
                    q.height() + bars());
        m_lastGeometry = geometry();
    }
    const QRect now = m_lastGeometry;
    label->setDrawPos(QPoint(now.width() / 2 - p.width() / 2, (now.height() - bars()) / 2 - p.height() / 2));
    label->setRotation(0);
    label->update();
}

void PicturePreviewDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    if (m_pictureList.isEmpty())
        return;
    CustomizeLabel *label = ui->operImageLabel;
    const QSize n = event->size();
    const QSize p = label->pixmapSize();
    const QPoint d = label->drawPos();
    // A picture larger than the window keeps its place (closing a gap at the far edge when the window grows); one
    // that fits stays centred.
    auto place = [](bool grew, int area, int picture, int drawn) {
        // Example: the area grows to 900 with a picture of 1000 drawn at -200. Its far edge lies
        // at 800, so it moves to 900 - 1000 = -100 and the gap closes.
        if (area < picture)
            return grew && picture + drawn < area ? area - picture : drawn;
        return area / 2 - picture / 2;
    };
    const int x = place(n.width() > m_lastGeometry.width(), n.width(), p.width(), d.x());
    const int y = place(n.height() > m_lastGeometry.height(), n.height() - bars(), p.height(), d.y());
    label->setDrawPos(QPoint(x, y));
    // Renewed only after both axes are placed, as each compares the new size with the old one.
    m_lastGeometry = geometry();
    label->update();
}

// index must lie within the list; both callers check this before stepping.
void PicturePreviewDialog::showPictureAt(int index)
{
    m_currentIndex = index;
    ui->operImageLabel->loadPicture(m_pictureList.at(m_currentIndex));
    ui->operImageLabel->setNoMorePictures(false);
    relayoutPicture();
}

// The list does not wrap around: at its last picture the index stays and the label is told there
// are no more.
void PicturePreviewDialog::nextPicSlots(bool)
{
    if (m_pictureList.isEmpty())
        return;
    if (m_currentIndex < m_pictureList.size() - 1) {
        showPictureAt(m_currentIndex + 1);
    } else {
        m_currentIndex = m_pictureList.size() - 1;
        ui->operImageLabel->setNoMorePictures(true);
    }
}

void PicturePreviewDialog::prePicSlots(bool)
{
    if (m_pictureList.isEmpty())
        return;
    if (m_currentIndex > 0) {
        showPictureAt(m_currentIndex - 1);
    } else {
        m_currentIndex = 0;
        ui->operImageLabel->setNoMorePictures(true);
    }
}

void PicturePreviewDialog::on_closeButton_clicked()
{
    close();
}

void PicturePreviewDialog::on_minButton_clicked()
{
    showMinimized();
}

void PicturePreviewDialog::on_enlargeButton_clicked()
{
    ui->operImageLabel->enlarge();
}

void PicturePreviewDialog::on_ShrinkButton_clicked()
{
    ui->operImageLabel->shrink();
}

void PicturePreviewDialog::on_spinButton_clicked()
{
    ui->operImageLabel->rotate();
}

void PicturePreviewDialog::on_suitableButton_clicked()
{
    if (m_pictureList.isEmpty())
        return;
    // Loading again gives relayoutPicture the file's own size to start from instead of a size left
    // by scaling.
    ui->operImageLabel->loadPicture(m_pictureList.at(m_currentIndex));
    relayoutPicture();
}

// A JPEG stored as "photo" at 1700000000000 is proposed as "1700000000000.jpg". If neither content
// nor name yields an extension, the time stands alone.
QString PicturePreviewDialog::saveName(const QString &picture, qint64 msecs)
{
    // The extension of what the file holds (a received picture may be stored under any name), else of its name.
    QString extension = QString::fromLatin1(QImageReader::imageFormat(picture)).toLower();
    if (extension == QLatin1String("jpeg"))
        extension = QStringLiteral("jpg");
    if (extension.isEmpty())
        extension = QFileInfo(picture).suffix();
    const QString stamp = QString::number(msecs);
    return extension.isEmpty() ? stamp : stamp + QLatin1Char('.') + extension;
}

void PicturePreviewDialog::on_downButton_clicked()
{
    if (m_pictureList.isEmpty())
        return;
    const QString name = saveName(m_pictureList.at(m_currentIndex), QDateTime::currentMSecsSinceEpoch());
    const QString target = SaveDialog::askPath(name, tr("*.jpg *.png *.*"));
    // An empty path from the dialog ends the action without saving.
    if (!target.isEmpty())
        ui->operImageLabel->saveAs(target);
}
