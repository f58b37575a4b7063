// Opening a conversation in the chat output panel against a plain list: the panel filled from a conversation of
// 500 text messages with emoji and links that the conversation service holds (as after a refused send, once the
// person has read that far back), timed until the view has laid out the row of the last message with its body;
// against a bare ListView of Text rows showing the same 500 texts, timed the same way, in the same run. And the
// cost of a conversation's length: the panel filled from 2,000 held texts against 50, in the same run.

#include "benchfigures.h"
#include "benchfolders.h"

#include "app/clientstartup.h"
#include "app/qmlregistration.h"

#include "conversationservice/conversationservice.h"
#include "model/messagemodel.h"
#include "models/objectlistmodel.h"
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

// The text of the message at the index: two emoji codes and two web addresses.
QString textOf(int index)
{
    return QStringLiteral("message %1 [微笑] see www.example.com/page/%1 and https://example.org/?q=%1 [666]")
        .arg(index);
}

// The messages as chat-page objects, for the plain list (which shows their texts).
QVariantList messages(int count)
{
    QVariantList list;
    for (int i = 0; i < count; ++i) {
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
                            {"msgContent", textOf(i)},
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

// The conversation's messages as the service holds them once they are loaded (the first page and the older pages
// read), senders alternating: what the chat panel is handed when it fills its list.
void holdConversation(const QString &key, int count)
{
    ConversationService *service = ConversationService::instance();
    // Newest first, each older one going to the head of the list, as older pages come in.
    for (int i = count - 1; i >= 0; --i) {
        auto *message = new MessageModel(service);
        message->setMsgId(QStringLiteral("%1-m%2").arg(key).arg(i));
        message->setLocalMsgId(message->getMsgId());
        message->setConversationId(key);
        message->setFrom(i % 2 ? QStringLiteral("u1") : QStringLiteral("u2"));
        message->setTo(i % 2 ? QStringLiteral("u2") : QStringLiteral("u1"));
        message->setSenderName(QStringLiteral("Bob"));
        message->setChatMode(ChatModeClass::SINGLE);
        message->setChatType(ChatTypeClass::FRIEND);
        message->setMsgType(MsgTypeClass::TEXT);
        message->setMsgState(MsgStateClass::SUCCESS);
        message->setMsgTime(1700000000000LL + i * 1000);
        message->setMsgContent(textOf(i));
        message->setIsReaded(true);
        message->setIsSelfMsg(i % 2 == 1);
        if (i == count - 1)
            service->slot_addBufferMsg(message);
        else
            service->slot_appendMessage(message);
    }
    if (service->messageList(key)->cnt() != count)
        qFatal("bench: the service holds %d messages of %s", service->messageList(key)->cnt(), qPrintable(key));
}

const char kPanelHost[] = R"(import QtQuick 2.12
import QtQuick.Window 2.12
import "qrc:/panels"
Window {
    width: 800; height: 700; visible: true
    property alias panel: panel
    ChatOutputPanel { id: panel; anchors.fill: parent }
    function open(key) {
        panel.itemKey = key
        panel.fillList()
    }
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

    // Milliseconds from handing the messages over (a list, or the key of a conversation the service holds) to the
    // last row laid out; -1 when it never is.
    double open(const QVariant &messages)
    {
        QElapsedTimer timer;
        timer.start();
        QMetaObject::invokeMethod(window.get(), "open", Q_ARG(QVariant, messages));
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

// Milliseconds the host takes to show the messages, closed again after; -1 when the last row is never laid out.
double timedOpen(Host &host, const QVariant &messages)
{
    const double ms = host.open(messages);
    host.close();
    return ms;
}

// Each repetition times the reference host opening its messages, then the host opening its own, into the figure.
void compareOpenings(benchmark::State &state, const tivora::bench::FigureSpec &figure, Host &host,
                     const QVariant &messages, Host &reference, const QVariant &referenceMessages)
{
    for (auto _ : state) {
        const double referenceMs = timedOpen(reference, referenceMessages);
        const double ms = timedOpen(host, messages);
        if (ms < 0 || referenceMs < 0) {
            state.SkipWithError("the last row was never laid out");
            return;
        }
        state.SetIterationTime(ms / 1000);
        tivora::bench::addSample(figure, {ms, referenceMs});
    }
}

void BM_OpenConversation(benchmark::State &state)
{
    const QString key = QStringLiteral("0_u1_u500");
    holdConversation(key, 500);
    Host panel(engine(), kPanelHost);
    Host plain(engine(), kPlainHost);
    compareOpenings(state,
                    {"open conversation, 500 texts", "ms", "plain ListView of Text", "<= 10x",
                     [](const tivora::bench::Sample &s) { return s.value <= 10 * s.reference; }, true},
                    panel, key, plain, messages(500));
}
BENCHMARK(BM_OpenConversation)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// A long conversation opens as fast as a short one: the panel makes the rows in sight, not one for every message.
void BM_OpenLongConversation(benchmark::State &state)
{
    const QString shortKey = QStringLiteral("0_u1_u50");
    const QString longKey = QStringLiteral("0_u1_u2000");
    holdConversation(shortKey, 50);
    holdConversation(longKey, 2000);
    Host panel(engine(), kPanelHost);
    compareOpenings(state,
                    {"open conversation, 2,000 texts", "ms", "the same panel, 50 texts", "<= 1.3x",
                     [](const tivora::bench::Sample &s) { return s.value <= 1.3 * s.reference; }, true},
                    panel, longKey, panel, shortKey);
}
BENCHMARK(BM_OpenLongConversation)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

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
