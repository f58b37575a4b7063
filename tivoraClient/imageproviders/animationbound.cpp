#include "imageproviders/animationbound.h"

#include "image/boundedimage.h"
#include "log/logtext.h"

#include <QRunnable>
#include <QThreadPool>
#include <QUrl>
#include <QtDebug>

namespace {

// The checks' threads; joined when the program's statics are destroyed (a check uses nothing but its own copy of
// the path and the notifier it owns).
QThreadPool &checkPool()
{
    static QThreadPool pool;
    return pool;
}

// Carries a check's answer to the GUI thread; deleted there once the answer has left.
class CheckNotifier : public QObject
{
    Q_OBJECT
signals:
    void done(quint64 request, bool accepted, const QString &refusal);
};

class AnimationCheck : public QRunnable
{
public:
    AnimationCheck(quint64 request, const QString &path, CheckNotifier *notifier)
        : m_request(request)
        , m_path(path)
        , m_notifier(notifier)
    {}

    void run() override
    {
        const BoundedImage::Animation animation = BoundedImage::inspectAnimationFile(m_path);
        if (!animation.isAccepted())
            qWarning().noquote() << "AnimationBound: not played:" << LogText::ofPath(m_path) << animation.errorString;
        emit m_notifier->done(m_request, animation.isAccepted(), animation.errorString);
        m_notifier->deleteLater();
    }

private:
    quint64 m_request;
    QString m_path;
    CheckNotifier *m_notifier;
};

} // namespace

AnimationBound::AnimationBound(QObject *parent)
    : QObject(parent)
{}

AnimationBound::~AnimationBound() = default;

void AnimationBound::setPath(const QString &path)
{
    if (path == m_path)
        return;
    m_path = path;
    emit pathChanged();
    start();
}

void AnimationBound::recheck()
{
    start();
}

void AnimationBound::start()
{
    ++m_request;
    m_refusal.clear();
    m_state = m_path.isEmpty() ? State::None : State::Checking;
    emit checked();
    if (m_path.isEmpty())
        return;
    const QUrl url(m_path);
    if (!url.scheme().isEmpty() && !url.isLocalFile()) {
        // Only a file of this computer is sized before it is played.
        finish(m_request, false, QStringLiteral("not a local file"));
        return;
    }
    const QString local = url.isLocalFile() ? url.toLocalFile() : m_path;
    auto *notifier = new CheckNotifier;
    connect(notifier, &CheckNotifier::done, this, &AnimationBound::finish, Qt::QueuedConnection);
    checkPool().start(new AnimationCheck(m_request, local, notifier));
}

void AnimationBound::finish(quint64 request, bool accepted, const QString &refusal)
{
    if (request != m_request)
        return;
    m_state = accepted ? State::Playable : State::Refused;
    m_refusal = refusal;
    emit checked();
}

#include "animationbound.moc"
