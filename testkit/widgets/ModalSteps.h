// Steps of the cashier while a modal dialog runs: each is tried every few milliseconds until it has done
// its part, then the next one. A dialog still open after 20 seconds is closed, so a fault fails the test
// instead of hanging it.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

namespace TestSupport {

class ModalSteps {
public:
    using Step = std::function<bool()>;
    explicit ModalSteps(std::vector<Step> steps) : m_steps(std::move(steps)) {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (m_next < m_steps.size() && m_steps[m_next]()) ++m_next;
            if (m_started.elapsed() > 20000)
                if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
        });
        m_started.start();
        m_timer.start();
    }
    [[nodiscard]] bool finished() const { return m_next == m_steps.size(); }

    // A step that does its part at once.
    static Step press(std::function<void()> action) {
        return [action = std::move(action)] {
            action();
            return true;
        };
    }

private:
    std::vector<Step> m_steps;
    size_t m_next = 0;
    QElapsedTimer m_started;
    QTimer m_timer;
};

}  // namespace TestSupport
