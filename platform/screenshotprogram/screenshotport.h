#pragma once

// Where the screenshot program leaves the number of the port it listens on, for the client's bridge to read.

#include <QString>

namespace tivora::platform {

// The data location + "/tivoraBrowser": beside the client's organisation folder.
QString screenshotPortFolder();
// The port folder + "/importantFile.data".
QString screenshotPortFile();
// The port in the text (decimal, surrounding white space ignored); 0 for any other text or a number outside
// 1–65535.
quint16 parseScreenshotPort(const QString &text);

} // namespace tivora::platform
