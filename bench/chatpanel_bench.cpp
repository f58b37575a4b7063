// Opening a conversation in the chat output panel against a plain list: 500 text messages with emoji and links
// handed to the panel at once, timed until the view has laid out the row of the last message with its body;
// against a bare ListView of Text rows showing the same 500 texts, timed the same way, in the same run.

#include "benchfigures.h"
#include "benchfolders.h"

#include "app/clientstartup.h"
#include "app/qmlregistration.h"

#include "tivorainfrastructure.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariant>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kMessages = 500;

// The messages: text with two emoji codes and a web address in each, senders alternating.
QVariantList messages()
{
    QVariantList list;
    for (int i = 0; i < kMessages; ++i) {
        list << QVariantMap{{"localMsgId", QStringLiteral("m%1").arg(i)},
                            {"msgId", QStringLiteral("m%1").arg(i)},
                            {"from", i % 2 ? "u1" : "u2"},
                            {"to", i % 2 ? "u2" : "u1"},
                            {"senderName", "Bob"},
                            {"senderPhoto", ""},
                            {"chatMode", 0},
                            {"chatType", 0},
                            {"msgType", 1},
                            {"msgState", 2},
                            {"msgTime", 1700000000000LL + i * 1000},
                            {"msgContent", QStringLiteral("message %1 [微笑] see www.example.com/page/%1 and "
                                                          "https://example.org/?q=%1 [666]")
                                               .arg(i)},
                            {"isSyncMsg", false},
                            {"isReaded", true},
                            {"conversationId", "0_u1_u2"},
                            {"isSelfMsg", i % 2 == 1},
                            {"msgTimeFormatted", ""},
                            {"isShowMsgTimeFormatted", i % 10 == 0},
                            {"msgBody", QVariantList()},
                            {"processValue", 0},
                            {"thumbnailFilePath", ""},
                            {"localFilePath", ""},
                            {"msgLinkStatus", 0},
                            {"extData", ""}};
    }
    return list;
}

const char kPanelHost[] = R"(import QtQuick 2.12
import QtQuick.Window 2.12
import "qrc:/panels"
Window {
    width: 800; height: 700; visible: true
    property alias panel: panel
    ChatOutputPanel { id: panel; anchors.fill: parent }
    function open(messages) { panel.setMessages(messages) }
    function lastRowLaidOut() {
        var row = panel.listView.itemAtIndex(panel.listView.count - 1)
        return row !== null && row.body !== null && row.body.implicitHeight > 0 && !panel.listView.flicking
    }
    function close() { panel.msgConversationModel.clear() }
}
)";

const char kPlainHost[] = R"(import QtQuick 2.12
import QtQuick.Window 2.12
Window {
    width: 800; height: 700; visible: true
    ListModel { id: texts }
    ListView {
        id: view
        anchors.fill: parent
        model: texts
        delegate: Text { width: view.width; wrapMode: Text.Wrap; text: model.text }
    }
    function open(messages) {
        for (var i = 0; i < messages.length; ++i)
            texts.append({"text": messages[i].msgContent})
        view.positionViewAtEnd()
    }
    function lastRowLaidOut() {
        return view.itemAtIndex(view.count - 1) !== null
    }
    function close() { texts.clear() }
}
)";

class Host
{
public:
    Host(QQmlEngine &engine, const char *qml)
    {
        QQmlComponent component(&engine);
        component.setData(qml, QUrl(QStringLiteral("qrc:/bench/Host.qml")));
        window.reset(qobject_cast<QQuickWindow *>(component.create()));
        if (!window)
            qFatal("bench host: %s", qPrintable(component.errorString()));
        QCoreApplication::processEvents();
    }

    // Milliseconds from handing the messages over to the last row laid out; -1 when it never is.
    double open(const QVariantList &list)
    {
        QElapsedTimer timer;
        timer.start();
        QMetaObject::invokeMethod(window.get(), "open", Q_ARG(QVariant, QVariant(list)));
        for (;;) {
            QVariant done;
            QMetaObject::invokeMethod(window.get(), "lastRowLaidOut", Q_RETURN_ARG(QVariant, done));
            if (done.toBool())
                return timer.nsecsElapsed() / 1e6;
            if (timer.elapsed() > 60000)
                return -1;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
    }

    void close()
    {
        QMetaObject::invokeMethod(window.get(), "close");
        QCoreApplication::processEvents();
    }

    std::unique_ptr<QQuickWindow> window;
};

QQmlEngine &engine()
{
    static QQmlEngine *engine = [] {
        auto *created = new QQmlEngine;
        ClientQml::addImageProviders(created);
        ClientQml::setNetworkAccess(created);
        return created;
    }();
    return *engine;
}

void BM_OpenConversation(benchmark::State &state)
{
    const QVariantList list = messages();
    Host panel(engine(), kPanelHost);
    Host plain(engine(), kPlainHost);
    for (auto _ : state) {
        const double reference = plain.open(list);
        const double ms = panel.open(list);
        plain.close();
        panel.close();
        if (ms < 0 || reference < 0) {
            state.SkipWithError("the last row was never laid out");
            return;
        }
        state.SetIterationTime(ms / 1000);
        // No target is set for this figure: the ratio is reported.
        tivora::bench::addSample({"open conversation, 500 texts", "ms", "plain ListView of Text", "ratio reported",
                                  [](const tivora::bench::Sample &) { return true; }},
                                 {ms, reference});
    }
}
BENCHMARK(BM_OpenConversation)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform has no OpenGL: both lists draw with the software renderer.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    QApplication app(argc, argv);
    TivoraInfrastructure::setCacheDataPath(QString::fromStdString(tivora::bench::workFolder("chatpanel")));
    ClientQml::initQmlResources();
    ClientQml::registerTypes();
    const int status = tivora::bench::runBenchmarks(argc, argv);
    // The engine's items go before the application object.
    delete &engine();
    return status;
}
