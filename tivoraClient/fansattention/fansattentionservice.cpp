#include "fansattention/fansattentionservice.h"

#include <QtDebug>

FansAttentionService::FansAttentionService(QObject *parent)
    : QObject(parent)
{}

FansAttentionService *FansAttentionService::instance()
{
    static FansAttentionService *self = nullptr;
    if (!self)
        self = new FansAttentionService;
    return self;
}

void FansAttentionService::slot_logout() {}

void FansAttentionService::getTransmitMsg(int transmitId)
{
    qDebug() << "FansAttentionService::getTransmitMsg" << transmitId << "- merged forwards are not loaded yet";
}

void FansAttentionService::getTransmitGroupMsg(int transmitId)
{
    qDebug() << "FansAttentionService::getTransmitGroupMsg" << transmitId << "- merged forwards are not loaded yet";
}
