#pragma once

// Base of file transfer items: carries the full URL of the file; subclasses say how the
// transfer is carried out.

#include "tivorainfrastructure_global.h"

#include <QObject>
#include <QString>

class TIVORAINFRASTRUCTURE_EXPORT FileTransferModel : public QObject
{
    Q_OBJECT
public:
    explicit FileTransferModel(QObject *parent = nullptr);
    virtual ~FileTransferModel();

    // Starts the transfer of the file behind fullUrl().
    virtual void startTransfer() = 0;

    QString fullUrl() const;
    void setFullUrl(const QString &url);

private:
    QString m_fullUrl;
};
