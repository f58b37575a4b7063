#pragma once

// The taskbar button of a window and the progress it shows, as the QML module "QtWinExtras 1.0" offers them.
// This desktop has no progress on its taskbar entries: the objects keep what the window sets and report
// changes, and nothing is drawn.

#include <QObject>
#include <QUrl>

class QWindow;

namespace tivora::platform {

class TaskbarProgress : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(int minimum READ minimum WRITE setMinimum NOTIFY minimumChanged)
    Q_PROPERTY(int maximum READ maximum WRITE setMaximum NOTIFY maximumChanged)
    Q_PROPERTY(bool visible READ isVisible WRITE setVisible NOTIFY visibilityChanged)
    Q_PROPERTY(bool paused READ isPaused WRITE setPaused NOTIFY pausedChanged)
    Q_PROPERTY(bool stopped READ isStopped NOTIFY stoppedChanged)
public:
    explicit TaskbarProgress(QObject *parent = nullptr);

    int value() const { return m_value; }
    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }
    bool isVisible() const { return m_visible; }
    bool isPaused() const { return m_paused; }
    bool isStopped() const { return m_stopped; }

public slots:
    // The value is kept within [minimum, maximum]; a value outside it is ignored.
    void setValue(int value);
    void setMinimum(int minimum);
    void setMaximum(int maximum);
    void setRange(int minimum, int maximum);
    void setVisible(bool visible);
    void show() { setVisible(true); }
    void hide() { setVisible(false); }
    void setPaused(bool paused);
    void pause() { setPaused(true); }
    void resume();
    void stop();
    void reset();

signals:
    void valueChanged(int value);
    void minimumChanged(int minimum);
    void maximumChanged(int maximum);
    void visibilityChanged(bool visible);
    void pausedChanged(bool paused);
    void stoppedChanged(bool stopped);

private:
    int m_value = 0;
    int m_minimum = 0;
    int m_maximum = 100;
    bool m_visible = false;
    bool m_paused = false;
    bool m_stopped = false;
};

// Declared in a window's QML; `progress` is the progress of its taskbar entry.
class TaskbarButton : public QObject
{
    Q_OBJECT
    Q_PROPERTY(TaskbarProgress *progress READ progress CONSTANT)
    Q_PROPERTY(QUrl overlayIconSource READ overlayIconSource WRITE setOverlayIconSource NOTIFY overlayChanged)
    Q_PROPERTY(QString overlayAccessibleDescription READ overlayAccessibleDescription WRITE
                   setOverlayAccessibleDescription NOTIFY overlayChanged)
public:
    explicit TaskbarButton(QObject *parent = nullptr);

    TaskbarProgress *progress() const { return m_progress; }
    QUrl overlayIconSource() const { return m_overlayIconSource; }
    void setOverlayIconSource(const QUrl &source);
    QString overlayAccessibleDescription() const { return m_overlayDescription; }
    void setOverlayAccessibleDescription(const QString &description);

signals:
    void overlayChanged();

private:
    TaskbarProgress *m_progress;
    QUrl m_overlayIconSource;
    QString m_overlayDescription;
};

// Registers "QtWinExtras 1.0" with TaskbarButton (and TaskbarProgress, not creatable).
void registerWinExtrasQmlTypes();

} // namespace tivora::platform
