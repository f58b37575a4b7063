#pragma once

#include "tivorainfrastructure_global.h"

#include <QThread>

// Maps a task priority (0 most urgent .. 255 idle) to a thread priority.
TIVORAINFRASTRUCTURE_EXPORT QThread::Priority tivoraTaskThreadPriority(unsigned char priority);
