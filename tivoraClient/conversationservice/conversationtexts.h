#pragma once

// The texts the conversation service shows: previews of non-text messages, notices of retracted messages,
// search headings, save-dialog captions and the short notices sent to the chat page. Each is built once and
// then shared. Texts with "%1" are filled with QString::arg where they are used.

#include "utils/enginetext.h"

#include <QString>

namespace ConversationTexts {

inline QString selfRetracted()
{
    return QStringLiteral("您撤回了一条消息");
}
inline QString peerRetracted()
{
    return QStringLiteral("对方撤回了一条消息");
}
// Follows the member's name directly.
inline QString memberRetracted()
{
    return QStringLiteral("撤回了一条消息");
}
inline QString facePreview()
{
    return QStringLiteral("[表情]");
}
inline QString imagePreview()
{
    return QStringLiteral("[图片]");
}
inline QString filePreview()
{
    return QStringLiteral("[文件]");
}
inline QString videoPreview()
{
    return QStringLiteral("[视频]");
}
inline QString voicePreview()
{
    return QStringLiteral("[语音]");
}
inline QString audioPreview()
{
    return QStringLiteral("[音频]");
}
inline QString invitationCardPreview()
{
    return QStringLiteral("[邀请名片]");
}
inline QString voiceCallPreview()
{
    return QStringLiteral("[语音聊天]");
}
inline QString videoCallPreview()
{
    return QStringLiteral("[视频聊天]");
}
inline QString userCardText()
{
    return QStringLiteral("[名片]");
}
inline QString linkCardText()
{
    return QStringLiteral("[链接卡片]");
}
inline QString fileSending()
{
    return QStringLiteral("[文件]%1");
}
inline QString videoSending()
{
    return QStringLiteral("[视频]%1");
}
inline QString audioSending()
{
    return QStringLiteral("[音频]%1");
}
inline QString fileMissing()
{
    return QStringLiteral("文件不存在!");
}
// A pasted text longer than the input takes: how many of its characters were kept, and that the rest was left out.
inline QString pasteCut(int kept)
{
    return QStringLiteral("粘贴的内容过长，只保留了前%1个字符").arg(kept);
}
// Messages the server delivered could not be stored: the store refuses writes, most often a full disk.
inline QString receivedNotKept()
{
    return QStringLiteral("新消息未能保存，请检查磁盘空间");
}
// At a logout: failed texts the store still refused could not be kept with their conversations.
inline QString failedTextsNotKept(int count)
{
    return QStringLiteral("%1条发送失败的消息未能保存，请检查磁盘空间").arg(count);
}
inline QString sendingTooOften()
{
    return QStringLiteral("您发送消息过于频繁...");
}
inline QString unknownSticker()
{
    return QStringLiteral("未知的表情!");
}
inline QString stickerAdded()
{
    return QStringLiteral("表情添加成功!");
}
inline QString stickerAddFailed()
{
    return QStringLiteral("添加表情失败!");
}
inline QString stickerAddedTwice()
{
    return QStringLiteral("重复添加表情!");
}
inline QString stickerAlreadyListed()
{
    return QStringLiteral("重复添加model表情!");
}
inline QString fileHelperName()
{
    return QStringLiteral("文件小助手");
}
inline QString fileHelperPhoto()
{
    return QStringLiteral("qrc:/images/ico_file_helper.png");
}
inline QString friendsSection()
{
    return QStringLiteral("好友");
}
inline QString groupsSection()
{
    return QStringLiteral("群组");
}
inline QString saveAsCaption()
{
    return QStringLiteral("另存为");
}
inline QString pictureFilter()
{
    return QStringLiteral("图片(*.%1)");
}
inline QString videoFilter()
{
    return QStringLiteral("视频(*.%1)");
}
inline QString audioFilter()
{
    return QStringLiteral("音频(*.%1)");
}
inline QString fileFilter()
{
    return QStringLiteral("文件(*.%1)");
}
inline QString screenshotFilter()
{
    return QStringLiteral("截图(*.jpg)");
}
inline QString tooManyFiles()
{
    return QStringLiteral("单次最多发送10个文件");
}
inline QString gifTooLarge()
{
    return QStringLiteral(" Gif不能大于5M");
}
inline QString imageTooLarge()
{
    return QStringLiteral(" 图片不能大于50M");
}
inline QString mention()
{
    return QStringLiteral("@%1 ");
}
inline QString picturePlaceholder()
{
    return QStringLiteral("[图片]_P_");
}
inline QString filePlaceholder()
{
    return QStringLiteral("[文件]_P_");
}
inline QString yesterdayTime()
{
    return QStringLiteral("昨天 %1");
}
inline QString keywordHighlight()
{
    return QStringLiteral("<font color=\"#24bdf3\">%1</font>");
}
// What the engine's store refused, told to a person: a full disk by name (the engine's own text goes to the log).
inline QString storeFailure(const QString &error)
{
    if (error.contains(QLatin1String("disk is full")))
        return QStringLiteral("磁盘空间已满，请检查磁盘空间");
    return QStringLiteral("本地数据库未能写入");
}
// A request the server refused, or whose answer could not be read: what failed, then the cause and the code.
inline QString refusal(const QString &what, int code, const QString &error)
{
    return QStringLiteral("%1：%2（%3）").arg(what, EngineTexts::cause(code, error)).arg(code);
}

} // namespace ConversationTexts
