/*
 * Reads and drives keyboard focus for the window tests. press() sends a key through the window
 * handle, runs the pending events and reports focusedControl(). expectTabCycle() presses Tab, then
 * Shift+Tab, once per entry of order and compares both walks.
 */
#include "FocusKeys.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>
#include <QWidget>

namespace norva::test {

QString focusedControl() {
    QWidget* f = QApplication::focusWidget();
    if (!f) return QStringLiteral("(none)");
    // The parent's name is reported for these controls.
    if (qobject_cast<QRadioButton*>(f) || qobject_cast<QTabBar*>(f)) f = f->parentWidget();
    return f->objectName();
}

QString press(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(window->windowHandle(), key, modifiers);
    QCoreApplication::processEvents();
    return focusedControl();
}

void expectTabCycle(QWidget* window, const QStringList& order) {
    QStringList forward;
    for (qsizetype i = 0; i < order.size(); ++i) forward << press(window, Qt::Key_Tab);
    EXPECT_EQ(forward.join(' ').toStdString(), order.join(' ').toStdString()) << "Tab";
    QStringList backward;
    for (qsizetype i = 0; i < order.size(); ++i) backward << press(window, Qt::Key_Backtab, Qt::ShiftModifier);
    // The expected backward walk runs from the second-last entry to the first, then ends on the
    // last: order A B C gives B A C.
    QStringList reversed(order.rbegin() + 1, order.rend());
    reversed << order.last();
    EXPECT_EQ(backward.join(' ').toStdString(), reversed.join(' ').toStdString()) << "Shift+Tab";
}

}  // namespace norva::test
