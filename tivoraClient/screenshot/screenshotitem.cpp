/*
 * Turns rendered Qt Quick items into JPEG files and keeps a drawing layer with undo and redo. Both
 * classes get their picture through grabAndWait, which holds the caller in a nested event loop,
 * then save it at once and report by signal. The whiteboard keeps pen strokes in two forms: as
 * pixels on m_canvas, which paint shows, and as records in fractions of the item's size, from
 * which undo and redo rebuild the canvas. m_step ties them together: it is the number of strokes
 * now shown and also the step that the next stroke gets.
 */
#include "screenshot/screenshotitem.h"

#include "imageproviders/fileimageproviders.h"

#include "imageproviders/desktoptooltimings.h"
#include "tivorainfrastructure.h"

#include <QClipboard>
#include <QCursor>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <QtDebug>

namespace {

// Creates the account's folder on first use, so later saves find it. An empty setting is returned
// as it is and creates nothing.
QString screenshotFolder()
{
    const QString folder = TivoraInfrastructure::instance()->getCurrentAccount().screenshotDir;
    if (!folder.isEmpty() && !QFileInfo(folder).isDir())
        TivoraInfrastructure::makeDataFolder(folder);
    return folder;
}

// Renders the item and waits for the result; null when the object is no item or nothing came in time.
QSharedPointer<QQuickItemGrabResult> grabAndWait(QObject *itemObj)
{
    auto *item = qobject_cast<QQuickItem *>(itemObj);
    if (!item) {
        qWarning() << "grab: not an item:" << itemObj;
        return {};
    }
    QSharedPointer<QQuickItemGrabResult> result = item->grabToImage();
    if (!result) {
        qWarning() << "grab: the item cannot be rendered (no window):" << item;
        return {};
    }
    // grabToImage delivers its picture later, through the event loop, so a nested loop runs here
    // until ready or the timeout. Other events are handled meanwhile, so other slots can run
    // before this returns.
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool ready = false;
    // The loop is the context object of the connection: once it is destroyed the connection is
    // gone, and a late ready cannot write to locals that no longer exist.
    QObject::connect(result.data(), &QQuickItemGrabResult::ready, &loop, [&] {
        ready = true;
        loop.quit();
    });
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(DesktopToolTimings::instance().grabWaitMs);
    if (result->image().isNull())
        loop.exec();
    if (!ready && result->image().isNull()) {
        qWarning() << "grab: no picture of the item within" << DesktopToolTimings::instance().grabWaitMs << "ms";
        return {};
    }
    return result;
}

QPen strokePen(const QColor &color, double width)
{
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

} // namespace

ScreenshotItem::ScreenshotItem(QObject *parent)
    : QObject(parent)
    , m_screenshotDir(screenshotFolder())
{
    qDebug() << "account.screenshotDir::" << m_screenshotDir;
}

ScreenshotItem::~ScreenshotItem() = default;

// A failed grab returns before any member changes, so the previous picture and rectangle stay
// available to saveImage. On success the signal is emitted before this call returns.
void ScreenshotItem::grabImage(QObject *itemObj, int x, int y, int w, int h)
{
    const QSharedPointer<QQuickItemGrabResult> result = grabAndWait(itemObj);
    if (!result)
        return;
    m_item = qobject_cast<QQuickItem *>(itemObj);
    m_grabResult = result;
    m_x = x;
    m_y = y;
    m_w = w;
    m_h = h;
    saveImage();
}

QString ScreenshotItem::screenColorText(qreal x, qreal y, qreal width, qreal height) const
{
    if (width <= 0 || height <= 0)
        return QString();
    // The point goes over as a fraction, so the caller need not know the grab's pixel size: x 50
    // in a width of 200 asks for the pixel a quarter of the way across.
    const QColor color = ScreenshotImageProvider::lastGrabPixel(x / width, y / height);
    if (!color.isValid())
        return QString();
    return QStringLiteral("(%1,%2,%3)").arg(color.red()).arg(color.green()).arg(color.blue());
}

QString ScreenshotItem::getPicturePath()
{
    return m_picturePath;
}

// Only remembers the path; saveImage uses it for one picture and then forgets it.
void ScreenshotItem::savePicture(QString savePath)
{
    // The save dialog hands over a file URL.
    m_savePath = savePath.startsWith(QLatin1String("file:")) ? QUrl(savePath).toLocalFile() : savePath;
}

void ScreenshotItem::saveImage()
{
    if (!m_grabResult)
        return;
    // The rectangle counts in pixels of the grabbed picture. QImage::copy fills parts beyond its
    // edge with zero pixels, and takes the whole picture when width and height are both 0.
    const QImage picture = m_grabResult->image().copy(m_x, m_y, m_w, m_h);
    const QString imgName = QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".jpg");
    QString path;
    if (!m_savePath.isEmpty()) {
        if (picture.save(m_savePath, "JPEG", 100))
            path = m_savePath;
        else
            qWarning() << "ScreenshotItem::saveImage cannot write" << m_savePath;
        // Cleared after a failed write too, so the next picture goes to the screenshot folder
        // again. m_picturePath is left alone here: getPicturePath reports only pictures stored in
        // that folder.
        m_savePath.clear();
    } else {
        const QString target = m_screenshotDir + QLatin1Char('/') + imgName;
        if (picture.save(target, "JPEG", 100)) {
            path = target;
            m_picturePath = target;
        } else {
            qWarning() << "ScreenshotItem::saveImage cannot write" << target;
        }
    }
    // Emitted after a failure as well, so a receiver has to check the path. The name is the
    // generated one even when the picture went to a path set by savePicture.
    emit sigScreeImgName(path, imgName);
}

ScreenWhiteboard::ScreenWhiteboard(QQuickItem *parent)
    : QQuickPaintedItem(parent)
    , m_screenshotDir(screenshotFolder())
{
    m_canvas = blankCanvas();
    connect(this, &QQuickItem::widthChanged, this, &ScreenWhiteboard::onCtentsSizeChanged);
    connect(this, &QQuickItem::heightChanged, this, &ScreenWhiteboard::onCtentsSizeChanged);
    setCursor(QCursor(QPixmap(QStringLiteral(":/images/cursorShapeArrowCursor.svg")), -8, -2));
    // A QQuickItem accepts no mouse button by default; without this line the press, move and
    // release handlers would not be called.
    setAcceptedMouseButtons(Qt::LeftButton);
}

ScreenWhiteboard::~ScreenWhiteboard() = default;

// Fully transparent, so whatever lies below the item shows through. With a width or height below 1
// the image is null and its width reads 0, which onCtentsSizeChanged relies on.
QImage ScreenWhiteboard::blankCanvas() const
{
    const QSize size(qMax(0, int(width())), qMax(0, int(height())));
    QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(QColor(255, 255, 255, 0));
    return canvas;
}

// Gives the position as a fraction of the item's size, so strokes keep their place when the item
// is resized: (200, 150) on 800 by 600 becomes (0.25, 0.25). An axis without size gives 0 instead
// of a division by zero.
QPointF ScreenWhiteboard::normalised(const QPointF &position) const
{
    return QPointF(width() > 0 ? position.x() / width() : 0, height() > 0 ? position.y() / height() : 0);
}

void ScreenWhiteboard::setBrushSize(double size)
{
    m_brushSize = size;
}

void ScreenWhiteboard::changePenColor(QColor color)
{
    m_penColor = color;
}

void ScreenWhiteboard::setCursorShapeTypes(int types)
{
    struct Shape
    {
        const char *image;
        int hotX;
        int hotY;
    };
    static const Shape kShapes[] = {{":/images/sdthcr_mouse_smalleraser.png", 2, 20},
                                    {":/images/sdthcr_mouse_bigeraser.png", 2, -20},
                                    {":/images/sdthcr_mouse_smalleraser.png", 2, 20},
                                    {":/images/thcr_mouse_hand.png", 2, 26}};
    // Keeps the table index types - 1 within its four entries.
    if (types < 1 || types > 4)
        return;
    m_cursorShape = types;
    const Shape &shape = kShapes[types - 1];
    setCursor(QCursor(QPixmap(QString::fromLatin1(shape.image)), shape.hotX, shape.hotY));
    // Types 3 and 4 change the cursor alone and keep the eraser size set before.
    if (types == 1)
        m_eraserSize = 0.02;
    else if (types == 2)
        m_eraserSize = 0.03;
}

void ScreenWhiteboard::changeEraserSize(double size)
{
    m_eraserSize = size;
}

void ScreenWhiteboard::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_strokePoints.clear();
    m_currentPoint = normalised(event->localPos());
    // The press only stores the starting point; drawing begins with the first move, when there are
    // two points to join.
    m_strokePoints.append(m_currentPoint);
    event->accept();
}

void ScreenWhiteboard::mouseMoveEvent(QMouseEvent *event)
{
    // A move event carries no button of its own, so the buttons held down are tested instead.
    if (!(event->buttons() & Qt::LeftButton))
        return;
    m_currentPoint = normalised(event->localPos());
    m_strokePoints.append(m_currentPoint);
    // Takes the last three points, or both when there are only two. With five points these are the
    // third to the fifth, so neighbouring segments share two points and the corner between them is
    // drawn joined.
    const QVector<QPointF> segment = m_strokePoints.mid(qMax(0, m_strokePoints.size() - 3));
    const int id = m_segmentCounter++;
    m_pendingSegments.append(id);
    m_segments.insert(id, segment);
    // m_step changes only on release, so the segments of one stroke carry the same step and are
    // undone together.
    m_records.append(StrokeRecord{m_step, 1, m_brushSize, segment, m_penColor});
    QPainter painter(&m_canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    // Maps the 0 to 1 coordinates of the records onto the canvas; repaint uses the same scale, so
    // a replayed stroke lands where it was drawn.
    painter.scale(width(), height());
    painter.setPen(strokePen(m_penColor, m_brushSize));
    painter.drawPolyline(segment.constData(), segment.size());
    painter.end();
    update();
}

void ScreenWhiteboard::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // After three strokes the keys are 0, 1 and 2 and m_step is 3. Two undos bring m_step to 1; a
    // new stroke then replaces key 1, the loop drops key 2, and m_step ends at 2, equal to the
    // size of the history again.
    m_history.insert(m_step, m_pendingSegments);
    // A new stroke after undo: the undone strokes cannot come back any more.
    while (!m_history.isEmpty() && m_history.lastKey() > m_step)
        m_history.erase(std::prev(m_history.end()));
    m_undoneRecords.clear();
    ++m_step;
    m_pendingSegments.clear();
}

void ScreenWhiteboard::mouseDoubleClickEvent(QMouseEvent *event)
{
    Q_UNUSED(event)
    qDebug() << "ScreenWhiteboard::mouseDoubleClickEvent";
}

void ScreenWhiteboard::paint(QPainter *painter)
{
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(QRectF(0, 0, width(), height()), m_canvas);
}

void ScreenWhiteboard::onCtentsSizeChanged()
{
    // Width and height change one after the other, and the canvas stays null until both are set;
    // this branch then makes the first usable one. Later the existing pixels are scaled rather
    // than replayed, since marks made by drawLocalGraphic exist on the canvas alone.
    if (m_canvas.width() == 0)
        m_canvas = blankCanvas();
    else
        m_canvas = m_canvas.scaled(qMax(0, int(width())), qMax(0, int(height())), Qt::IgnoreAspectRatio,
                                   Qt::FastTransformation);
    update();
}

// Replays the records in list order, each with its own pen, so later strokes cover earlier ones:
// repaint(2) draws steps 0 and 1. The canvas starts blank, so only what is in m_records comes
// back.
void ScreenWhiteboard::repaint(int step)
{
    m_canvas = blankCanvas();
    QPainter painter(&m_canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(width(), height());
    for (const StrokeRecord &record : qAsConst(m_records)) {
        if (record.step >= step)
            continue;
        painter.setPen(strokePen(record.color, record.width));
        painter.drawPolyline(record.points.constData(), record.points.size());
    }
    painter.end();
    update();
}

void ScreenWhiteboard::undo()
{
    if (m_step == 0)
        return;
    for (const StrokeRecord &record : qAsConst(m_records)) {
        if (record.step != m_step - 1)
            qDebug() << "==undo===" << record.step << m_step;
    }
    // Lowered first, m_step names the stroke being undone: from 3 it becomes 2, repaint leaves
    // step 2 out, and the records of step 2 move to m_undoneRecords. m_history keeps its entry,
    // which tells fallback that there is something to redo.
    --m_step;
    repaint(m_step);
    QList<StrokeRecord> undone;
    for (auto it = m_records.begin(); it != m_records.end();) {
        if (it->step == m_step) {
            undone.append(*it);
            it = m_records.erase(it);
        } else {
            ++it;
        }
    }
    m_undoneRecords.insert(m_step, undone);
}

void ScreenWhiteboard::fallback()
{
    // m_history counts shown and undone strokes together. With three strokes and one undo, 2 + 1
    // is not above 3 and step 2 comes back; a further call finds 4 above 3 and does nothing.
    if (m_step + 1 > m_history.size())
        return;
    m_records.append(m_undoneRecords.take(m_step));
    ++m_step;
    repaint(m_step);
}

// History, records and step have to be reset together: entries left in m_history with m_step at 0
// would make fallback count strokes that no longer exist.
void ScreenWhiteboard::clearScreen()
{
    m_canvas = blankCanvas();
    m_strokePoints.clear();
    m_history.clear();
    m_records.clear();
    m_undoneRecords.clear();
    m_step = 0;
    update();
}

void ScreenWhiteboard::drawLocalGraphic(QString cmd)
{
    const QJsonDocument document = QJsonDocument::fromJson(cmd.toUtf8());
    if (!document.isObject()) {
        update();
        return;
    }
    const QJsonObject object = document.object();
    if (object.value(QStringLiteral("domain")).toString() != QLatin1String("draw"))
        return;
    const QString command = object.value(QStringLiteral("command")).toString();
    // The numbers are expected as JSON strings, such as "0.5"; a bare JSON number or a missing
    // field reads as 0.
    const auto number = [](const QJsonValue &value) { return value.toString().toDouble(); };
    if (command == QLatin1String("polygon")) {
        QVector<QPointF> trail;
        for (const QJsonValue &point : object.value(QStringLiteral("trail")).toArray())
            trail.append(QPointF(number(point.toObject().value(QStringLiteral("x"))),
                                 number(point.toObject().value(QStringLiteral("y")))));
        QPainter painter(&m_canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        // Clear mode makes the covered pixels transparent whatever the pen's colour, so the black
        // below never shows. The pen width is fixed here and does not follow m_eraserSize.
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.scale(width(), height());
        painter.setPen(strokePen(Qt::black, 0.02));
        painter.drawPolyline(trail.constData(), trail.size());
        painter.end();
        update();
    } else if (command == QLatin1String("ellipse")) {
        const double x = number(object.value(QStringLiteral("x")));
        const double y = number(object.value(QStringLiteral("y")));
        const double w = number(object.value(QStringLiteral("width")));
        const double h = number(object.value(QStringLiteral("height")));
        const double angle = number(object.value(QStringLiteral("angle")));
        QPainter painter(&m_canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        // Moves the origin to the ellipse's centre in pixels: x 0.2 and width 0.4 on an item 800
        // wide give 320. The rotation comes before the scale, so on an item that is not square the
        // ellipse is turned and not skewed.
        painter.translate((x + w / 2) * width(), (y + h / 2) * height());
        painter.rotate(angle);
        painter.scale(width(), height());
        painter.setPen(QPen(m_penColor, 0.000977));
        painter.drawEllipse(QRectF(-w / 2, -h / 2, w, h));
        painter.end();
        update();
    }
}

void ScreenWhiteboard::grapItemImage(QObject *itemObj)
{
    const QSharedPointer<QQuickItemGrabResult> result = grabAndWait(itemObj);
    if (!result)
        return;
    m_grabItem = qobject_cast<QQuickItem *>(itemObj);
    m_grabResult = result;
    saveImage();
}

void ScreenWhiteboard::saveImage()
{
    if (!m_grabResult)
        return;
    const QImage grabbed = m_grabResult->image();
    QImage picture(grabbed.size(), QImage::Format_ARGB32);
    // JPEG has no alpha channel, so transparent parts need a background before saving.
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.drawImage(0, 0, grabbed);
    painter.end();
    // Two saves within one second get two files.
    const QString stem = m_screenshotDir + QLatin1Char('/') + QString::number(QDateTime::currentSecsSinceEpoch());
    QString path = stem + QStringLiteral(".jpg");
    // Looks for the first free name: after 100.jpg come 100_1.jpg and 100_2.jpg.
    for (int n = 1; QFileInfo::exists(path); ++n)
        path = QStringLiteral("%1_%2.jpg").arg(stem).arg(n);
    if (!picture.save(path)) {
        qWarning() << "ScreenWhiteboard::saveImage cannot write" << path;
        return;
    }
    const QUrl url = QUrl::fromLocalFile(path);
    if (url.isValid()) {
        auto *data = new QMimeData;
        data->setUrls({url});
        // The clipboard takes ownership of the data, so it must not be deleted here. It is filled
        // before the signal, so a receiver can paste at once.
        QGuiApplication::clipboard()->setMimeData(data);
    }
    emit sigBeSavedGrapAnswer(path, grabbed.width(), grabbed.height());
}
