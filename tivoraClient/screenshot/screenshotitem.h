#pragma once

// The items of the client's screenshot window: ScreenshotItem cuts a rectangle out of a rendered item and stores it
// as a JPEG file; ScreenWhiteboard is the transparent surface the user draws pen strokes on, with undo, redo and
// clear, drawing commands as JSON text, and storing a rendered item on the clipboard.

#include <QColor>
#include <QImage>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QSharedPointer>
#include <QVector>

class QQuickItem;
class QQuickItemGrabResult;

class ScreenshotItem : public QObject
{
    Q_OBJECT
public:
    explicit ScreenshotItem(QObject *parent = nullptr);
    ~ScreenshotItem() override;

    // Renders the item at its own size, waits for the result (at most DesktopToolTimings::grabWaitMs; an item in no
    // window never renders) and stores the rectangle of it. Nothing happens for an object that is no item.
    Q_INVOKABLE void grabImage(QObject *itemObj, int x, int y, int w, int h);
    Q_INVOKABLE QString getPicturePath();
    // The next stored picture goes to this path (or file URL) instead of the screenshot folder.
    Q_INVOKABLE void savePicture(QString savePath);
    // The magnifier's colour text "(r,g,b)" of the screen grab under a point of an item of the given size that
    // shows the whole grab; empty before the first grab.
    Q_INVOKABLE QString screenColorText(qreal x, qreal y, qreal width, qreal height) const;

public slots:
    // Stores the rectangle of the last grab as a JPEG file named by a random UUID and emits sigScreeImgName, whose
    // path is empty when the file could not be written.
    void saveImage();

signals:
    void sigScreeImgName(QString path, QString imgName);

private:
    QQuickItem *m_item = nullptr;
    QSharedPointer<QQuickItemGrabResult> m_grabResult;
    QString m_screenshotDir;
    QString m_picturePath;
    QString m_savePath;
    int m_x = 0;
    int m_y = 0;
    int m_w = 0;
    int m_h = 0;
};

// One drawn segment of a pen stroke, in coordinates and width relative to the item's size.
struct StrokeRecord
{
    int step = 0;
    int kind = 0; // 1: a pen segment
    double width = 0.03;
    QVector<QPointF> points;
    QColor color = QColor(QStringLiteral("#d71345"));
};

class ScreenWhiteboard : public QQuickPaintedItem
{
    Q_OBJECT
public:
    explicit ScreenWhiteboard(QQuickItem *parent = nullptr);
    ~ScreenWhiteboard() override;

    Q_INVOKABLE void setBrushSize(double size);
    Q_INVOKABLE void changePenColor(QColor color);
    // 1 and 3: the small eraser, 2: the big eraser, 4: the hand; any other value keeps the cursor.
    Q_INVOKABLE void setCursorShapeTypes(int types);
    // Kept only: no page offers an eraser.
    Q_INVOKABLE void changeEraserSize(double size);
    Q_INVOKABLE void undo();
    // Redo: the strokes come back with their own colours and widths.
    Q_INVOKABLE void fallback();
    Q_INVOKABLE void clearScreen();
    // {"domain": "draw", "command": "polygon" | "ellipse", ...}: erases along a trail, or draws an ellipse.
    Q_INVOKABLE void drawLocalGraphic(QString cmd);
    // Renders the item, stores it on white as a JPEG file in the screenshot folder and puts the file's URL on the
    // clipboard.
    Q_INVOKABLE void grapItemImage(QObject *itemObj);

    void paint(QPainter *painter) override;

    // The drawing layer, at the item's size.
    QImage canvas() const { return m_canvas; }
    double eraserSize() const { return m_eraserSize; }

public slots:
    void saveImage();
    void onCtentsSizeChanged();

signals:
    void sigBeSavedGrapAnswer(QString imageUrl, int imgWidth, int imgHeight);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QPointF normalised(const QPointF &position) const;
    QImage blankCanvas() const;
    // Paints the records of the steps before step onto a new canvas.
    void repaint(int step);

    QPointF m_currentPoint;
    QImage m_canvas;
    QColor m_penColor = QColor(QStringLiteral("#d71345"));
    QVector<QPointF> m_strokePoints;
    double m_brushSize = 0.01;
    int m_cursorShape = 0;
    QQuickItem *m_grabItem = nullptr;
    QSharedPointer<QQuickItemGrabResult> m_grabResult;
    QString m_screenshotDir;
    QMap<int, QVector<QPointF>> m_segments;
    int m_step = 0;
    QMap<int, QList<int>> m_history;
    QList<int> m_pendingSegments;
    int m_segmentCounter = 0;
    QList<StrokeRecord> m_records;
    // The records of undone strokes, by step, for redo.
    QMap<int, QList<StrokeRecord>> m_undoneRecords;
    double m_eraserSize = 0;
};
