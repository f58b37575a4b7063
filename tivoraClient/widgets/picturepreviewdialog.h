#pragma once

// The picture viewer: a frameless window that shows one picture of a list at a time. The user steps through the
// list (arrow zones, Left and Right keys), zooms, turns, fits the picture again, saves a copy of its file and
// drags a picture larger than the window. The window is sized around each picture it opens with, within the
// screen's available area.

#include <QDialog>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>

namespace Ui {
class PicturePreviewDialog;
}

class DragProxy;

class PicturePreviewDialog : public QDialog
{
    Q_OBJECT
public:
    explicit PicturePreviewDialog(QWidget *parent = nullptr);
    ~PicturePreviewDialog() override;

    // Shows current (the first entry when the list lacks it) and fits the window around it; an empty list
    // changes nothing.
    void setPictureList(QStringList pictures, QString current);
    int currentIndex() const;

    // The picture area for a picture on a screen's available area whose window adds bars of the given height:
    // the picture's shape within 80 % of the width and 85 % of the height, never below 330 by 420.
    static QSize preferredSize(const QSize &screen, const QSize &picture, int bars);

    // Where the first picture of a list goes: the picture scaled down into the preferred area, the window
    // centred on the screen around that area and its bars, and the picture centred in the area.
    struct FirstLayout
    {
        QSize picture;
        QRect window;
        QPoint drawPos;
    };
    static FirstLayout firstLayout(const QSize &screen, const QSize &picture, int bars, int titleBarHeight);

public slots:
    void nextPicSlots(bool isM);
    void prePicSlots(bool isM);
    void on_closeButton_clicked();
    void on_minButton_clicked();
    void on_enlargeButton_clicked();
    void on_ShrinkButton_clicked();
    void on_spinButton_clicked();
    void on_suitableButton_clicked();
    void on_downButton_clicked();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // The name the save dialog proposes for the picture file: the time in milliseconds and the picture's
    // extension.
    static QString saveName(const QString &picture, qint64 msecs);
    void layoutForFirstPicture();
    void relayoutPicture();
    void showPictureAt(int index);
    int bars() const;
    static QSize screenSize();

    Ui::PicturePreviewDialog *ui;
    DragProxy *m_dragProxy;
    QRect m_lastGeometry;
    QStringList m_pictureList;
    int m_currentIndex = 0;
};
