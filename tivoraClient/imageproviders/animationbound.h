#pragma once

// The check a page makes before it plays an animated picture of a received file: what the animation would decode
// (its canvas times its frames) is read from the file away from the GUI thread, and only an animation within the
// bound is handed to the player, which then keeps no frames (cache off).
//
//     AnimatedImage {
//         cache: false
//         source: bound.playable ? FileUrls.toUrl(bound.path) : ""
//         AnimationBound { id: bound; path: body.localFile }
//     }

#include <QObject>
#include <QString>

class AnimationBound : public QObject
{
    Q_OBJECT
    // The local file to check (a plain path or a file URL); empty for none.
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
    // The file was checked and may be played.
    Q_PROPERTY(bool playable READ playable NOTIFY checked)
    // The file was checked and is not played: too large, not an animation any reader can size, or unreadable.
    Q_PROPERTY(bool refused READ refused NOTIFY checked)
    // Why it was refused.
    Q_PROPERTY(QString refusal READ refusal NOTIFY checked)

public:
    explicit AnimationBound(QObject *parent = nullptr);
    ~AnimationBound() override;

    // Checks the file at the path again (after a download has replaced it).
    Q_INVOKABLE void recheck();

    QString path() const { return m_path; }
    void setPath(const QString &path);
    bool playable() const { return m_state == State::Playable; }
    bool refused() const { return m_state == State::Refused; }
    QString refusal() const { return m_refusal; }

signals:
    void pathChanged();
    void checked();

private:
    enum class State
    {
        None,
        Checking,
        Playable,
        Refused,
    };

    void start();
    void finish(quint64 request, bool accepted, const QString &refusal);

    QString m_path;
    State m_state = State::None;
    QString m_refusal;
    // The check whose answer is awaited; answers of earlier paths are dropped.
    quint64 m_request = 0;
};
