#pragma once

#include <QString>

// A text the engine hands over (UTF-8, null for none) as a QString.
inline QString textOf(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}
