#pragma once

// What the updater's page sees of the update: the version, the progress and its text. The page starts
// the update once it is shown and, at the end, the new client.

#include <QObject>
#include <QString>

#include <memory>

class UpdateThread;

class UpdateAppModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString version READ version WRITE setVersion NOTIFY versionChanged)
    Q_PROPERTY(int progressBarValue READ progressBarValue WRITE setProgressBarValue NOTIFY progressBarValueChanged)
    Q_PROPERTY(QString progressBarText READ progressBarText WRITE setProgressBarText NOTIFY progressBarTextChanged)

public:
    explicit UpdateAppModel(QObject *parent = nullptr);
    // Waits for the update run, which stops at its next step.
    ~UpdateAppModel() override;

    // The command line's five values, shared by every instance; set before the page loads.
    static void initArguments(const QString &version, const QString &clientExe, const QString &updaterExe,
                              const QString &packageFolder, const QString &installFolder);

    // Starts the update run on its own thread; a second call while one exists does nothing.
    Q_INVOKABLE void startUpdate();
    // Starts the installed client without arguments and quits the updater.
    Q_INVOKABLE void startApp();

    QString version() const;
    void setVersion(const QString &version);
    int progressBarValue() const { return m_progressBarValue; }
    void setProgressBarValue(int value);
    QString progressBarText() const { return m_progressBarText; }
    void setProgressBarText(const QString &text);

signals:
    void versionChanged(QString version);
    void progressBarValueChanged(int progressBarValue);
    void progressBarTextChanged(QString progressBarText);

private slots:
    void slot_process(bool isSucceed, int percent, QString str);

private:
    int m_progressBarValue = 0;
    QString m_progressBarText;
    std::unique_ptr<UpdateThread> m_thread;
};

// Registers UpdateAppModel in "TivoraService" 1.0 and makes the page and its images available.
void registerUpdaterTypes();
