/*
 * Shows one picture file and turns mouse, wheel and key input into zooming, dragging and requests
 * for a neighbouring picture. Loading, zooming and turning all fetch the unscaled pixmap through
 * unscaledPicture, which decodes the file only when the cache lacks it; the result goes into
 * m_pixmap, which paintEvent draws at m_drawPos. m_scaledSize keeps the zoomed size before any
 * turn, and m_orignalAdjustSize the size that limits shrinking. loadPicture has to come first,
 * since it alone sets the path the other steps read from. Changing to another picture is left to
 * the receivers of the two clicked signals.
 */
#include "widgets/customizelabel.h"

#include "image/boundedimage.h"
#include "log/logtext.h"
#include "log/tivoralog.h"

#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QPushButton>
#include <QSaveFile>
#include <QTransform>

namespace {

const char *const kLogTitle = "picture";
constexpr int kCacheLimitKb = 102400;
constexpr qint64 kEnlargeLimitBytes = 104857600;
constexpr int kArrowSize = 45;
constexpr int kArrowMargin = 10;

QString logTitle()
{
    return QString::fromLatin1(kLogTitle);
}

QPushButton *makeArrow(QWidget *parent, const char *image, const char *hoveredImage)
{
    auto *button = new QPushButton(parent);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setFixedSize(kArrowSize, kArrowSize);
    // One arg() call with both strings fills each place of %2, so hovering and pressing show the
    // same image.
    button->setStyleSheet(
        QStringLiteral("QPushButton{ border-image: url(%1);}QPushButton:hover{ border-image: url(%2);}"
                       "QPushButton:pressed{border-image: url(%2); }")
            .arg(QLatin1String(image), QLatin1String(hoveredImage)));
    // Without an explicit hide the button would appear together with the label; mouseMoveEvent
    // decides when it shows.
    button->hide();
    return button;
}

// Copies source to target through a temporary file beside the target, renamed over it once complete.
bool copyReplacing(const QString &source, const QString &target, QString *error)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = in.errorString();
        return false;
    }
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        *error = out.errorString();
        return false;
    }
    QByteArray chunk;
    // Copies 64 KiB at a time, so memory use does not grow with the file. An empty chunk means the
    // end of the file or a read error, which is why in.error() is asked after the loop.
    while (!(chunk = in.read(1 << 16)).isEmpty()) {
        if (out.write(chunk) != chunk.size()) {
            *error = out.errorString();
            out.cancelWriting();
            return false;
        }
    }
    if (in.error() != QFileDevice::NoError) {
        *error = in.errorString();
        out.cancelWriting();
        return false;
    }
    if (!out.commit()) {
        *error = out.errorString();
        return false;
    }
    return true;
}

} // namespace

CustomizeLabel::CustomizeLabel(QWidget *parent)
    : QLabel(parent)
    , m_nextButton(makeArrow(this, ":/images/browse/next.svg", ":/images/browse/next_sed.svg"))
    , m_prevButton(makeArrow(this, ":/images/browse/pre.svg", ":/images/browse/pre_sed.svg"))
{
    // Passes on the button's checked flag, which is false for these buttons as they are not
    // checkable; keyPressEvent emits true.
    connect(m_nextButton, &QPushButton::clicked, this, &CustomizeLabel::rightClickedSig);
    connect(m_prevButton, &QPushButton::clicked, this, &CustomizeLabel::leftClickedSig);
    // Lets the label take the keyboard focus by click, tab or wheel; without focus the arrow keys
    // would not reach keyPressEvent.
    setFocusPolicy(Qt::WheelFocus);
    // Moves must arrive with no button held, or the arrows would not appear on hovering.
    setMouseTracking(true);
    // The limit is in kilobytes and holds for the whole application's cache, not just for this
    // label.
    QPixmapCache::setCacheLimit(kCacheLimitKb);
}

CustomizeLabel::~CustomizeLabel() = default;

// True only means that the file could be opened: a picture refused for its size or not decoded is
// logged and still answers true, so the caller goes on to replace the old picture.
bool CustomizeLabel::readPicture(const QString &path)
{
    TVLOG_DEBUG(logTitle(), QStringLiteral("load file: ") + LogText::ofPath(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        TVLOG_WARN(logTitle(),
                   QStringLiteral("cannot open picture %1: %2").arg(LogText::ofPath(path), file.errorString()));
        return false;
    }
    const BoundedImage::Result picture = BoundedImage::read(&file, kMaxDecodedPixels);
    m_image = picture.image;
    if (picture.outcome == BoundedImage::Outcome::Refused && picture.size.isValid()) {
        TVLOG_WARN(logTitle(), QStringLiteral("picture %1 is %2 x %3 pixels, too large to show")
                                   .arg(LogText::ofPath(path))
                                   .arg(picture.size.width())
                                   .arg(picture.size.height()));
    } else if (m_image.isNull()) {
        TVLOG_WARN(logTitle(),
                   QStringLiteral("cannot decode picture %1: %2").arg(LogText::ofPath(path), picture.errorString));
    }
    return true;
}

// A cache hit leaves m_image alone, so m_image holds the picture decoded last, which need not be
// the current one.
bool CustomizeLabel::unscaledPicture(QPixmap *picture)
{
    if (QPixmapCache::find(m_filePath, picture))
        return true;
    if (!readPicture(m_filePath))
        return false;
    *picture = QPixmap::fromImage(m_image);
    // A pixmap above the whole cache limit is not kept and is decoded again for each zoom or turn:
    // 6000 x 5000 at 32 bits is about 117188 KB, more than 102400.
    QPixmapCache::insert(m_filePath, *picture);
    return true;
}

void CustomizeLabel::loadPicture(QString path)
{
    // Stored before the read because unscaledPicture takes the path from here.
    m_filePath = path;
    m_scaledSize = QSize(0, 0);
    m_rotation = 0;
    m_drawPos = QPoint(0, 0);
    QPixmap picture;
    if (!unscaledPicture(&picture))
        return;
    m_pixmap = picture;
    m_scaledSize = m_pixmap.size();
    m_orignalAdjustSize = m_pixmap.size();
}

void CustomizeLabel::loadScaledPicture(QSize size)
{
    QPixmap picture;
    if (!unscaledPicture(&picture))
        return;
    // The size is filled exactly, so a caller that wants the picture's proportions has to pass a
    // size that has them.
    m_pixmap = picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    m_scaledSize = m_pixmap.size();
    // The fitted size becomes the base for shrink(): fitted to 800 x 600, the limit is the area of
    // 160 x 120.
    m_orignalAdjustSize = m_pixmap.size();
}

QSize CustomizeLabel::pixmapSize() const
{
    return m_pixmap.size();
}

QPoint CustomizeLabel::drawPos() const
{
    return m_drawPos;
}

void CustomizeLabel::setDrawPos(QPoint pos)
{
    m_drawPos = pos;
}

// Quarters count clockwise here, and take effect at the next zoom or turn.
void CustomizeLabel::setRotation(int quarters)
{
    m_rotation = quarters;
}

// Changes only the cursor over the arrow zones. Buttons and keys still emit their signals, so the
// receiver has to handle the end of the list.
void CustomizeLabel::setNoMorePictures(bool noMorePictures)
{
    m_noMorePictures = noMorePictures;
}

bool CustomizeLabel::noMorePictures() const
{
    return m_noMorePictures;
}

QString CustomizeLabel::filePath() const
{
    return m_filePath;
}

// Renders the unscaled picture at tenths / 10 of m_scaledSize, turns it clockwise, centres it and
// repaints. quarters is the whole turn, not a step, because the source is unturned each time.
void CustomizeLabel::transformPicture(int quarters, int tenths)
{
    QPixmap unscaled;
    if (!unscaledPicture(&unscaled))
        return;
    const QSize before = m_pixmap.size();
    // Scaling comes before turning, so m_scaledSize stays in the unturned orientation: a 400 x 300
    // picture turned once gives a 300 x 400 pixmap while m_scaledSize remains 400 x 300. With
    // tenths at 12 the box is 480 x 360.
    const QPixmap scaled =
        unscaled.scaled(QSize(tenths * m_scaledSize.width() / 10, tenths * m_scaledSize.height() / 10),
                        Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // A mere turn leaves the size alone, so rounding in the proportional scaling cannot add up
    // over many turns.
    if (tenths != 10)
        m_scaledSize = scaled.size();
    m_pixmap =
        quarters != 0 ? scaled.transformed(QTransform().rotate(quarters * 90.0), Qt::FastTransformation) : scaled;
    TVLOG_DEBUG(logTitle(), QStringLiteral("m_Pixmap size: %1 x %2 before transform, m_Pixmap bytesize: %3 with: %4 "
                                           "height: %5")
                                .arg(before.width())
                                .arg(before.height())
                                .arg(qint64(m_pixmap.width()) * m_pixmap.height() * m_pixmap.depth() / 8)
                                .arg(m_pixmap.width())
                                .arg(m_pixmap.height()));
    // A picture larger than the label gets a negative position: 800 wide in 500 gives 250 - 400 =
    // -150, cutting both sides equally.
    m_drawPos = QPoint(width() / 2 - m_pixmap.width() / 2, height() / 2 - m_pixmap.height() / 2);
    update();
}

void CustomizeLabel::enlarge()
{
    // Tested before the step, so the last step may pass the limit: 1.2 times each side is 1.44
    // times the bytes, and 90 MiB becomes about 130.
    if (m_pixmap.toImage().sizeInBytes() >= kEnlargeLimitBytes)
        return;
    transformPicture(m_rotation, 12);
}

void CustomizeLabel::shrink()
{
    const double area = double(m_scaledSize.width()) * m_scaledSize.height();
    // A fifth of each side is compared as an area: for 1000 x 500 it is 200 x 100 = 20000. A
    // picture that loaded empty has 0 on both sides and stops here.
    const double floor = (m_orignalAdjustSize.width() * 0.2) * (m_orignalAdjustSize.height() * 0.2);
    if (area <= floor)
        return;
    TVLOG_DEBUG(logTitle(), QStringLiteral("m_orignalAdjustSize: width(%1), height(%2)")
                                .arg(m_orignalAdjustSize.width())
                                .arg(m_orignalAdjustSize.height()));
    transformPicture(m_rotation, 8);
}

void CustomizeLabel::rotate()
{
    // Three quarters clockwise equal one counter-clockwise, and adding 3 keeps the value from
    // going negative: 0 becomes 3, then 2.
    m_rotation = (m_rotation + 3) % 4;
    transformPicture(m_rotation, 10);
}

bool CustomizeLabel::saveAs(QString target)
{
    if (m_filePath.isEmpty() || target.isEmpty())
        return false;
    const QFileInfo source(m_filePath);
    const QFileInfo destination(target);
    // Canonical paths see through links, so a link to the picture counts as the picture. They are
    // empty for missing files, hence the exists() test: two missing files would otherwise compare
    // equal.
    if (destination.exists() && source.canonicalFilePath() == destination.canonicalFilePath()) {
        TVLOG_INFO(logTitle(),
                   QStringLiteral("%1 is the picture itself; nothing to save").arg(LogText::ofPath(target)));
        return true;
    }
    QString error;
    if (!copyReplacing(m_filePath, target, &error)) {
        TVLOG_ERROR(logTitle(), QStringLiteral("cannot save %1 as %2: %3")
                                    .arg(LogText::ofPath(m_filePath), LogText::ofPath(target), error));
        return false;
    }
    return true;
}

// The zone spans the label's full height; with a 45 pixel button it covers x 11 to 55.
bool CustomizeLabel::inPrevZone(int x) const
{
    return x > kArrowMargin && x <= m_prevButton->width() + kArrowMargin;
}

// Mirrors inPrevZone at the right edge: in a label 500 wide it covers x 446 to 490.
bool CustomizeLabel::inNextZone(int x) const
{
    const int w = geometry().width();
    return x > w - m_nextButton->width() - kArrowMargin && x <= w - kArrowMargin;
}

// QLabel's own painting is not called, so text or a pixmap set through QLabel would not show.
void CustomizeLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawPixmap(m_drawPos, m_pixmap);
}

void CustomizeLabel::mouseMoveEvent(QMouseEvent *event)
{
    const QSize p = m_pixmap.size();
    m_isLarger = width() < p.width() || height() < p.height();
    setCursor(m_isLarger ? Qt::SizeAllCursor : Qt::ArrowCursor);

    const int x = event->pos().x();
    const bool arrowsPoint = !m_isLarger && !m_noMorePictures;
    // The buttons follow the zones even over a larger picture; there the cursor stays
    // SizeAllCursor, by which mousePressEvent knows not to click them.
    m_prevButton->setVisible(inPrevZone(x));
    if (inPrevZone(x) && arrowsPoint)
        setCursor(Qt::PointingHandCursor);
    m_nextButton->setVisible(inNextZone(x));
    if (inNextZone(x) && arrowsPoint)
        setCursor(Qt::PointingHandCursor);
    if (m_prevButton->isHidden() && m_nextButton->isHidden() && !m_isLarger)
        setCursor(Qt::ArrowCursor);

    if (!m_pressed) {
        event->ignore();
        QLabel::mouseMoveEvent(event);
        return;
    }
    // The picture never shows a gap at the edge it is dragged towards.
    const QPoint d = event->pos() - m_pressPos;
    // Works on one axis; a picture that fits keeps its place. With area 500 and picture 800 the
    // position ends between -300 and 0: pressed at -100, a drag of 150 gives 50, held at 0, and a
    // drag of -250 gives -350, held at -300.
    auto follow = [](int delta, int atPress, int area, int picture) {
        if (area >= picture)
            return atPress;
        int position = delta + atPress;
        if (delta <= 0 && position < area - picture)
            position = area - picture;
        if (delta > 0 && position > 0)
            position = 0;
        return position;
    };
    m_drawPos = QPoint(follow(d.x(), m_drawPosAtPress.x(), width(), p.width()),
                       follow(d.y(), m_drawPosAtPress.y(), height(), p.height()));
    update();
}

void CustomizeLabel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        QLabel::mousePressEvent(event);
        return;
    }
    // A press anywhere in an arrow zone acts as its button.
    if (!m_prevButton->isHidden() && cursor().shape() != Qt::SizeAllCursor)
        m_prevButton->click();
    if (!m_nextButton->isHidden() && cursor().shape() != Qt::SizeAllCursor)
        m_nextButton->click();
    // Read after the clicks, because click() emits at once and a receiver may have loaded another
    // picture meanwhile.
    const QSize p = m_pixmap.size();
    // A picture that fits cannot be dragged, so m_pressed stays false and the press is offered to
    // the parent.
    if (p.width() <= width() && p.height() <= height()) {
        event->ignore();
        QLabel::mousePressEvent(event);
        return;
    }
    m_pressPos = event->pos();
    // Moves are measured from the press, not from the previous move, so holding the picture at an
    // edge adds no drift.
    m_drawPosAtPress = m_drawPos;
    m_pressed = true;
}

void CustomizeLabel::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed)
        event->ignore();
    m_pressed = false;
}

void CustomizeLabel::wheelEvent(QWheelEvent *event)
{
    if (event->angleDelta().y() > 0)
        enlarge();
    else
        shrink();
    // The zoom has just changed the size and no mouse move need follow, so the cursor is worked
    // out again here.
    const QSize p = m_pixmap.size();
    m_isLarger = width() < p.width() || height() < p.height();
    if (m_isLarger) {
        setCursor(Qt::SizeAllCursor);
    } else {
        const int x = event->position().toPoint().x();
        setCursor(inPrevZone(x) || inNextZone(x) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
}

void CustomizeLabel::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Right)
        emit rightClickedSig(true);
    else if (event->key() == Qt::Key_Left)
        emit leftClickedSig(true);
    else
        QWidget::keyPressEvent(event);
}

void CustomizeLabel::resizeEvent(QResizeEvent *event)
{
    // No layout manages the buttons; their horizontal places have to agree with inPrevZone and
    // inNextZone.
    m_prevButton->move(kArrowMargin, height() / 2);
    m_nextButton->move(width() - m_nextButton->width() - kArrowMargin, height() / 2);
    QLabel::resizeEvent(event);
}
