#pragma once

// Waiting in tests for the thing a check needs, never for a time: a condition with a time-out
// that fails the test and names what it waited for, and a clock for the program's own waits.

#include "toolkit/forms/Forms.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>

namespace snaptest {

// Pumps events until done() holds; fails, naming what it waited for, when ms pass first.
inline ::testing::AssertionResult WaitFor(const std::function<bool()>& done, const char* what,
                                          int ms = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) {
            if (done())
                break;
            return ::testing::AssertionFailure() << "waited " << ms << " ms for " << what;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return ::testing::AssertionSuccess();
}

// The program's waits (the start-up wait behind the splash, a capture's delay) return at once:
// time moves on by what was asked, after one round of events.
class TInstantClock : public snap::IClock {
public:
    std::uint32_t Tick() override { return now_; }
    void WaitForEvents(std::uint32_t ms) override
    {
        now_ += ms;
        QCoreApplication::processEvents();
    }

private:
    std::uint32_t now_ = 1000;
};

} // namespace snaptest
