#pragma once
// Keyboard focus as the operator sees it, for the window tests.
#include <QString>
#include <QStringList>
#include <Qt>

class QWidget;

namespace norva::test {

// The control that holds the focus, by the name the layout gives it: a radio
// button counts as its group, the page tabs as the page control.
QString focusedControl();

// Presses a key in the window as the window system delivers it, and says where the focus went.
QString press(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// From the control that holds the focus, Tab walks `order` round to that control
// again (its last entry), and Shift+Tab walks the same way back.
void expectTabCycle(QWidget* window, const QStringList& order);

}  // namespace norva::test
