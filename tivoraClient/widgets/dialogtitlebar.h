#pragma once

// The title bar of the frameless Widgets dialogs, laid out as the QML dialogs' title bars are: the title stands
// 20 units from the left edge and the window buttons 16 from the right, a unit being the screen's scale rate (the
// QML's Theme.dp).

class QWidget;

namespace DialogTitleBar {

int titleMargin();
int buttonMargin();

// Gives the layout of the bar those margins; the bar keeps its height.
void layOut(QWidget *bar);

} // namespace DialogTitleBar
