#pragma once

// The picture area of the picture viewer: loads a picture file, scales, turns, places and paints it, lets a
// picture larger than the area be dragged, and shows arrow buttons at its left and right edge that ask for the
// previous or next picture.
//
// Pictures live unscaled in the application-wide QPixmapCache under their file path; every zoom and turn starts
// again from that copy, so repeated steps lose no quality.

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPoint>
#include <QSize>
#include <QString>

class QPushButton;

class CustomizeLabel : public QLabel
{
    Q_OBJECT
public:
    explicit CustomizeLabel(QWidget *parent = nullptr);
    ~CustomizeLabel() override;

    // Shows the file at its own size, unturned, at the top-left corner. A file that cannot be opened leaves the
    // previous picture; one that cannot be decoded, or that is too large to decode safely, shows nothing.
    void loadPicture(QString path);
    // Shows the current file scaled to exactly size.
    void loadScaledPicture(QSize size);

    QSize pixmapSize() const;
    QPoint drawPos() const;
    void setDrawPos(QPoint pos);
    // Sets the quarter turns without repainting.
    void setRotation(int quarters);
    void setNoMorePictures(bool noMorePictures);
    bool noMorePictures() const;
    QString filePath() const;

    // 1.2 times as large, up to 100 MiB of image data.
    void enlarge();
    // 0.8 times as large, down to a fifth of each side of the size the picture was loaded or fitted at.
    void shrink();
    // A quarter turn counter-clockwise; the size stays.
    void rotate();
    // Copies the picture file itself (not the zoomed or turned picture) to target, replacing what is there only
    // once the copy is complete. Saving onto the picture's own file leaves it untouched. False when nothing
    // could be saved.
    bool saveAs(QString target);

    // Pictures with more pixels than this are not decoded.
    static constexpr qint64 kMaxDecodedPixels = 64 * 1024 * 1024;

signals:
    void rightClickedSig(bool);
    void leftClickedSig(bool);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Reads m_image from the file; false when the file cannot be opened.
    bool readPicture(const QString &path);
    // The unscaled picture of m_filePath from the cache, read again when the cache no longer holds it.
    bool unscaledPicture(QPixmap *picture);
    void transformPicture(int quarters, int tenths);
    bool inPrevZone(int x) const;
    bool inNextZone(int x) const;

    QString m_filePath;
    QPoint m_pressPos;
    QPixmap m_pixmap;
    QImage m_image;
    QSize m_scaledSize;
    QSize m_orignalAdjustSize;
    bool m_pressed = false;
    QPoint m_drawPos;
    QPoint m_drawPosAtPress;
    int m_rotation = 0;
    QPushButton *m_nextButton;
    QPushButton *m_prevButton;
    bool m_isLarger = false;
    bool m_noMorePictures = false;
};
