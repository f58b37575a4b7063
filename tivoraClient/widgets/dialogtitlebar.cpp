/*
 * Converts layout units to pixels with the current dpi rate and applies them as a bar's side
 * margins.
 */
#include "widgets/dialogtitlebar.h"

#include "shell/appcommon.h"

#include <QLayout>
#include <QWidget>

#include <cmath>

namespace {

int scaled(int units)
{
    // Rounds to the nearest pixel: 20 units at a rate of 1.33 are 26.6, so 27.
    return static_cast<int>(std::lround(units * AppCommon::instance()->getDpiRate()));
}

} // namespace

namespace DialogTitleBar {

int titleMargin()
{
    return scaled(20);
}

int buttonMargin()
{
    return scaled(16);
}

void layOut(QWidget *bar)
{
    if (QLayout *layout = bar->layout()) {
        const QMargins margins = layout->contentsMargins();
        layout->setContentsMargins(titleMargin(), margins.top(), buttonMargin(), margins.bottom());
    }
}

} // namespace DialogTitleBar
