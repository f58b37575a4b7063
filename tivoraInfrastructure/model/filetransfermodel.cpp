/*
 * Keeps the URL that a subclass's transfer works from; replacing it starts nothing and notifies
 * nobody.
 */
#include "model/filetransfermodel.h"

FileTransferModel::FileTransferModel(QObject *parent)
    : QObject(parent)
{}

FileTransferModel::~FileTransferModel() = default;

QString FileTransferModel::fullUrl() const
{
    return m_fullUrl;
}

void FileTransferModel::setFullUrl(const QString &url)
{
    m_fullUrl = url;
}
