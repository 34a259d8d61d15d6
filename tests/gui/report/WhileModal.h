// Waits for a modal window that an action opens, and works in it while it runs.
#pragma once

#include <QApplication>
#include <QTimer>

#include <functional>

namespace norva::test {

// Runs `act` on the next modal window of type W once it shows, while `open` runs it;
// false when no such window showed.
template <typename W>
bool whileModal(const std::function<void(W&)>& act, const std::function<void()>& open) {
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* w = qobject_cast<W*>(QApplication::activeModalWidget());
        if (!w) return;
        poll.stop();
        seen = true;
        act(*w);
    });
    poll.start(10);
    open();
    return seen;
}

}  // namespace norva::test
