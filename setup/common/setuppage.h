#pragma once

// Loading the one page of a Qt Quick setup program.

#include <QCoreApplication>
#include <QQmlApplicationEngine>
#include <QUrl>
#include <QtDebug>

// Loads url into engine; a page that cannot be made ends the event loop with -1 once it runs.
inline void loadSetupPage(QQmlApplicationEngine &engine, const QUrl &url)
{
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreated, QCoreApplication::instance(),
        [url](QObject *root, const QUrl &created) {
            if (!root && created == url) {
                qCritical() << QCoreApplication::applicationName() << ": the page could not be loaded:" << url;
                QCoreApplication::exit(-1);
            }
        },
        Qt::QueuedConnection);
    engine.load(url);
}
