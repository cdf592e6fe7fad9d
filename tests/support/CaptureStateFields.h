#pragma once

// The state the captures share with the program, as plain fields a test sets and checks.

#include "capture/CaptureController.h"

namespace snaptest {

struct TCaptureStateFields : snap::ICaptureState {
    std::int32_t DelayTime() override { return delay; }
    QString FileDirectory() override { return folder; }
    std::int32_t ImageCount() override { return count; }
    void SetImageCount(std::int32_t n) override { count = n; }
    QString CurrentImageName() override { return name; }
    void SetCurrentImageName(const QString& n) override { name = n; }
    snap::TCaptureOn CaptureOn() override { return on; }

    std::int32_t delay = 400;
    std::int32_t count = 0;
    QString folder = QStringLiteral("/shots");
    QString name;
    snap::TCaptureOn on = snap::TCaptureOn::PrimaryMonitor;
};

} // namespace snaptest
