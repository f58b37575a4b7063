#include "fansattention/fansattentionservice.h"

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
