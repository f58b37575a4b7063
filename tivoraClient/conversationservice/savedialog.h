#pragma once

#include <QString>

namespace SaveDialog {

// The chat's "另存为" dialog: opened in the folder of the last save of this run, else the desktop, else the home
// folder, proposing name; the folder of the path picked is kept for the next save. Empty when cancelled.
QString askPath(const QString &name, const QString &filter);

} // namespace SaveDialog
