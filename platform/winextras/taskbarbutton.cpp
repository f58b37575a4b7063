/*
 * Keeps the progress and overlay state that a window's QML sets on its taskbar entry, and signals
 * a change only when a stored value really differs. Every setter of one bound goes through
 * setRange, which moves the other bound and the value when needed, so minimum <= value <= maximum
 * holds once it returns. Pausing and stopping are separate flags, and stopping blocks changes to
 * the paused one.
 */
#include "platform/winextras/taskbarbutton.h"

#include <QtQml>

namespace tivora::platform {

TaskbarProgress::TaskbarProgress(QObject *parent)
    : QObject(parent)
{}

void TaskbarProgress::setValue(int value)
{
    if (value == m_value || value < m_minimum || value > m_maximum)
        return;
    m_value = value;
    emit valueChanged(value);
}

void TaskbarProgress::setMinimum(int minimum)
{
    // Raising the minimum above the maximum drags the maximum along: with 0..100, setMinimum(150)
    // gives 150..150, and a value of 0 then becomes 150.
    setRange(minimum, qMax(minimum, m_maximum));
}

void TaskbarProgress::setMaximum(int maximum)
{
    setRange(qMin(m_minimum, maximum), maximum);
}

void TaskbarProgress::setRange(int minimum, int maximum)
{
    if (maximum < minimum)
        maximum = minimum;
    if (minimum != m_minimum) {
        m_minimum = minimum;
        emit minimumChanged(minimum);
    }
    if (maximum != m_maximum) {
        m_maximum = maximum;
        emit maximumChanged(maximum);
    }
    // Clamping waits until both bounds are stored. A slot on minimumChanged therefore runs while
    // the old maximum and the old value are still in place.
    const int bounded = qBound(m_minimum, m_value, m_maximum);
    if (bounded != m_value) {
        m_value = bounded;
        emit valueChanged(bounded);
    }
}

void TaskbarProgress::setVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    emit visibilityChanged(visible);
}

void TaskbarProgress::setPaused(bool paused)
{
    if (paused == m_paused || m_stopped)
        return;
    m_paused = paused;
    emit pausedChanged(paused);
}

void TaskbarProgress::resume()
{
    setPaused(false);
    if (m_stopped) {
        m_stopped = false;
        emit stoppedChanged(false);
    }
}

void TaskbarProgress::stop()
{
    if (m_stopped)
        return;
    m_stopped = true;
    emit stoppedChanged(true);
}

void TaskbarProgress::reset()
{
    // The minimum is in range by definition, so setValue accepts it; visibility and the paused and
    // stopped flags stay as they are.
    setValue(m_minimum);
}

TaskbarButton::TaskbarButton(QObject *parent)
    : QObject(parent)
    , m_progress(new TaskbarProgress(this))
{}

void TaskbarButton::setOverlayIconSource(const QUrl &source)
{
    if (source == m_overlayIconSource)
        return;
    m_overlayIconSource = source;
    emit overlayChanged();
}

void TaskbarButton::setOverlayAccessibleDescription(const QString &description)
{
    if (description == m_overlayDescription)
        return;
    m_overlayDescription = description;
    emit overlayChanged();
}

void registerWinExtrasQmlTypes()
{
    qmlRegisterType<TaskbarButton>("QtWinExtras", 1, 0, "TaskbarButton");
    // Registering the type lets QML resolve the progress property, while creating one on its own
    // is refused with this text.
    qmlRegisterUncreatableType<TaskbarProgress>("QtWinExtras", 1, 0, "TaskbarProgress",
                                                QStringLiteral("TaskbarProgress belongs to a TaskbarButton"));
}

} // namespace tivora::platform
