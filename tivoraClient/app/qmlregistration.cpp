#include "app/qmlregistration.h"

#include "accountserivce/accountserivce.h"
#include "accountserivce/logintimings.h"
#include "contactservice/contactservice.h"
#include "conversationservice/conversationservice.h"
#ifdef TIVORA_PATRONDESK
#include "conversationservice/deskconversations.h"
#include "customermannager/customermannager.h"
#endif
#include "fansattention/fansattentionservice.h"
#include "groupservice/groupservice.h"
#include "imageproviders/animationbound.h"
#include "imageproviders/imageproviders.h"
#include "models/contact.h"
#include "models/contactlistmodel.h"
#include "models/conversationitem.h"
#include "models/conversationlistsortfilterproxymodel.h"
#include "models/customerexpressmodel.h"
#include "models/expressitem.h"
#include "models/fansitemmodel.h"
#include "models/newfrienditemmodel.h"
#include "models/objectlistmodel.h"
#include "models/searchcontactmodel.h"
#include "qrcodelogin/qrcodeloginservice.h"
#include "qrcodelogin/qrcodeview.h"
#include "screenshot/screenshotitem.h"
#include "screenshot/screenshotoper.h"
#include "services/sysnotifyservice.h"
#include "setting/settingservice.h"
#include "shell/appbackstageevents.h"
#include "shell/appcommon.h"
#include "shell/cursorposprovider.h"
#include "shell/themescale.h"
#include "upgrade/clientupgrade.h"
#include "utils/fileurls.h"
#include "utils/textballoon.h"

#include "model/enumclasses.h"
#include "model/groupmodel.h"
#include "model/messagemodel.h"
#include "model/sysnotifymodel.h"

#include "platform/winextras/taskbarbutton.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlEngine>
#include <QQmlNetworkAccessManagerFactory>
#include <QSortFilterProxyModel>
#include <QtQml>

// Outside any namespace, as the resource initialiser requires. The QML tree lives in the static client
// library, whose resource object is only linked in when something refers to it.
static void initClientQmlResource()
{
    Q_INIT_RESOURCE(qml);
}

namespace ClientQml {

namespace {

const char kUIEvents[] = "TivoraUIEvents";
const char kService[] = "TivoraService";
const char kEnumReason[] = "Not creatable as it is an enum type";
const char kModelReason[] = "Access to enums & flags only";

// Hands the process-wide instance to QML, which must never delete it: the program's own code keeps using
// the same object after any engine is gone.
template<typename T> QObject *singletonProvider(QQmlEngine *engine, QJSEngine *scriptEngine)
{
    Q_UNUSED(engine)
    Q_UNUSED(scriptEngine)
    QObject *object = T::instance();
    QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
    return object;
}

// A reply that ends, once the caller has connected to it, with access denied.
class RefusedReply : public QNetworkReply
{
public:
    RefusedReply(QNetworkAccessManager::Operation operation, const QNetworkRequest &request, QObject *parent)
        : QNetworkReply(parent)
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(operation);
        open(QIODevice::ReadOnly);
        setError(QNetworkReply::ContentAccessDenied,
                 QStringLiteral("QML fetches nothing from the network by itself: %1 refused")
                     .arg(request.url().toDisplayString()));
        setFinished(true);
        QMetaObject::invokeMethod(
            this,
            [this] {
                emit errorOccurred(QNetworkReply::ContentAccessDenied);
                emit finished();
            },
            Qt::QueuedConnection);
    }

    void abort() override {}
    qint64 bytesAvailable() const override { return 0; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
};

// QML's own network access. Pictures of the servers reach the pages only through the network picture provider,
// which fetches them within a bound and decodes them within the picture bound; whatever an element would fetch by
// itself from a server (a picture named in a text shown as rich text, an Image given a web address, a request of a
// script) is refused, so that nothing a server or a peer names is loaded behind the pages' back. Files and
// resources load as they do without a network access manager.
class LocalOnlyNetworkAccessManager : public QNetworkAccessManager
{
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request, QIODevice *outgoingData) override
    {
        const QString scheme = request.url().scheme();
        if (scheme == QLatin1String("file") || scheme == QLatin1String("qrc"))
            return QNetworkAccessManager::createRequest(operation, request, outgoingData);
        qWarning().noquote() << "QML network access refused:" << request.url().toDisplayString()
                             << "(pictures of the servers are shown through image://networkPicture/)";
        return new RefusedReply(operation, request, this);
    }
};

// One network access manager per loading thread of the engine.
class LocalOnlyNetworkAccessFactory : public QQmlNetworkAccessManagerFactory
{
public:
    QNetworkAccessManager *create(QObject *parent) override { return new LocalOnlyNetworkAccessManager(parent); }
};

template<typename Provider> QQmlImageProviderBase *makeImageProvider()
{
    return new Provider;
}

struct ImageProviderEntry
{
    const char *id;
    QQmlImageProviderBase *(*make)();
};

// The image providers, in the order they are added to an engine.
const ImageProviderEntry kImageProviders[] = {
#ifndef TIVORA_PATRONDESK
    {"faceCardImage", &makeImageProvider<FaceImgProvider>},
    {"linkCardImage", &makeImageProvider<LinkCardImgProvider>},
#endif
    {"asyncFileIconToImage", &makeImageProvider<AsyncFileIconToImageProvider>},
    {"syncFileSendImage", &makeImageProvider<FileSendToImageProvider>},
    {"syncEmojiImage", &makeImageProvider<EmojiImageProvider>},
    {"syncMessageImage", &makeImageProvider<MessageImageProvider>},
    {"screenshotImage", &makeImageProvider<ScreenshotImageProvider>},
    {"atUserNameToImageProvider", &makeImageProvider<AtUserNameToImageProvider>},
    {"pictureBowse", &makeImageProvider<PictureBowseProvider>},
    {"userPhotoProvider", &makeImageProvider<UserPhotoProvider>},
    {"networkPicture", &makeImageProvider<NetworkPictureProvider>},
};

template<typename T> void registerSingleton(const char *module, const char *name)
{
    qmlRegisterSingletonType<T>(module, 1, 0, name, &singletonProvider<T>);
}

void registerQmlSingleton(const char *location, const char *name)
{
    qmlRegisterSingletonType(QUrl(QString::fromLatin1(location)), kUIEvents, 1, 0, name);
}

void registerEnumHolder(const QMetaObject &metaObject, const char *name)
{
    qmlRegisterUncreatableMetaObject(metaObject, kService, 1, 0, name, QString::fromLatin1(kEnumReason));
}

template<typename T> void registerRoleHolder(const char *name)
{
    qmlRegisterUncreatableType<T>(kService, 1, 0, name, QString::fromLatin1(kModelReason));
}

} // namespace

void initQmlResources()
{
    initClientQmlResource();
}

void registerTypes()
{
    registerSingleton<AppCommon>(kUIEvents, "AppCommon");
    registerQmlSingleton("qrc:/events/LoginPanelEvents.qml", "LoginPanelEvents");
    registerQmlSingleton("qrc:/events/MainWindowEvents.qml", "MainWindowEvents");
    registerQmlSingleton("qrc:/events/MainPageEvents.qml", "MainPageEvents");
    registerQmlSingleton("qrc:/panels/message/EmojiMap.qml", "EmojiMap");
    registerQmlSingleton("qrc:/controls/Theme.qml", "Theme");

    qRegisterMetaType<Contact>("Contact");
    qRegisterMetaType<ConversationItem>("ConversationItem");
    qRegisterMetaType<QList<ConversationItem>>("QList<ConversationItem>");
    qRegisterMetaType<QList<MessageModel>>("QList<MessageModel>");
    qRegisterMetaType<MessageModel *>("MessageModel*");
    qRegisterMetaType<GroupModel *>("GroupModel*");
    qRegisterMetaType<const ConversationItem *>("const ConversationItem*");
    qRegisterMetaType<SysNotifyModel>("SysNotifyModel");
#ifndef TIVORA_PATRONDESK
    qRegisterMetaType<ExpressItem>("ExpressItem");
    qRegisterMetaType<QList<ExpressItem>>("QList<ExpressItem>");
#endif

    qmlRegisterType<QRCodeView>("QRCodeView", 1, 0, "QRCodeView");
    qmlRegisterType<TextBalloon>("TivoraControl", 1, 0, "TextBalloon");
    qmlRegisterType<ScreenshotItem>("ScreenshotItem", 1, 0, "ScreenshotItem");
    qmlRegisterType<ScreenWhiteboard>("ScreenWhiteboard", 1, 0, "ScreenWhiteboard");
    qmlRegisterType<CursorPosProvider>(kService, 1, 0, "CursorPosProvider");
    qmlRegisterType<QSortFilterProxyModel>(kService, 1, 0, "SortFilterProxyModel");
    qmlRegisterType<ConversationListSortFilterProxyModel>(kService, 1, 0, "ConversationListSortFilterProxyModel");
    registerEnumHolder(MsgStateClass::staticMetaObject, "MsgState");
    registerEnumHolder(MsgTypeClass::staticMetaObject, "MsgType");
    registerEnumHolder(ChatModeClass::staticMetaObject, "ChatMode");
    registerEnumHolder(ChatTypeClass::staticMetaObject, "ChatType");
    registerEnumHolder(GroupUserPowerClass::staticMetaObject, "GroupUserPower");
    registerEnumHolder(GroupUserPowerClass::staticMetaObject, "GroupChatType");
    registerRoleHolder<ContactListModel>("ContactListModel");
#ifndef TIVORA_PATRONDESK
    registerRoleHolder<CustomerExpressModel>("CustomerExpressModel");
#endif
    registerRoleHolder<FansItemModel>("FansItemModel");
    registerRoleHolder<NewFriendItemModel>("NewFriendItemModel");
    registerRoleHolder<SearchContactModel>("SearchContactModel");
    qmlRegisterType<ObjectListModel>(kService, 1, 0, "ObjectListModel");
    registerSingleton<QRCodeLoginService>(kService, "QRCodeLoginService");
    registerSingleton<AccountSerivce>(kService, "AccountSerivce");
    registerSingleton<LoginTimings>(kService, "LoginTimings");
    registerSingleton<ContactService>(kService, "ContactService");
    registerSingleton<GroupService>(kService, "GroupService");
    registerSingleton<FansAttentionService>(kService, "FansAttentionService");
    registerSingleton<ConversationService>(kService, "ConversationService");
    registerSingleton<SysNotifyService>(kService, "SysNotifyService");
    registerSingleton<SettingService>(kService, "SettingService");
    registerSingleton<AppBackstageEvents>(kService, "AppBackstageEvents");
    registerSingleton<ClientUpgrade>(kService, "ClientUpgrade");
#ifdef TIVORA_PATRONDESK
    registerSingleton<CustomerMannager>(kService, "CustomerMannager");
    registerSingleton<DeskConversations>(kService, "DeskConversations");
#else
    registerSingleton<ScreenshotOper>(kService, "ScreenshotOper");
#endif
    registerSingleton<FileUrls>(kService, "FileUrls");
    qmlRegisterType<AnimationBound>(kService, 1, 0, "AnimationBound");

    // Theme.qml is a singleton of TivoraUIEvents and cannot import its own module (the QML type loader sees a
    // cycle), so it reads the scale rate through a module of its own.
    registerSingleton<ThemeScale>("TivoraThemeSupport", "ThemeScale");

    // The main window's taskbar button ("QtWinExtras 1.0"), a stand-in on this desktop.
    tivora::platform::registerWinExtrasQmlTypes();
}

QStringList imageProviderIds()
{
    QStringList ids;
    for (const ImageProviderEntry &entry : kImageProviders)
        ids << QString::fromLatin1(entry.id);
    return ids;
}

void addImageProviders(QQmlEngine *engine)
{
    for (const ImageProviderEntry &entry : kImageProviders)
        engine->addImageProvider(QString::fromLatin1(entry.id), entry.make());
}

void setNetworkAccess(QQmlEngine *engine)
{
    // Stateless and shared by every engine; it outlives them all (the engine does not own its factory).
    static LocalOnlyNetworkAccessFactory factory;
    engine->setNetworkAccessManagerFactory(&factory);
}

} // namespace ClientQml
