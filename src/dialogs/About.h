#pragma once

// The about box: name, version, copyright and a block of system information. The version and
// processor texts describe the system the box was created on; the memory figures are read
// afresh every time the box becomes the active window.

#include "platform/services/PlatformServices.h"

#include <QDialog>
#include <memory>

class QLabel;
class QPushButton;

namespace snap {

class TAboutBox1 : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox1(std::shared_ptr<snap::ISystemInfo> system, QWidget* parent = nullptr);

    // The texts of the system information block, from the facts the platform reports.
    static QString WindowsText(const snap::TSystemFacts& facts);
    static QString ProcessorText(std::uint32_t processorType);
    static QString PhysicalMemoryText(std::uint64_t totalPhys);
    static QString FreeMemoryText(std::uint64_t totalPhys, std::uint64_t availPageFile);
    static QString MemoryLoadText(std::uint32_t memoryLoad);

    QLabel* ProgramLabel;
    QLabel* Version;
    QLabel* Copyright;
    QLabel* Comments;
    QLabel* WinVersion;
    QLabel* Processor;
    QLabel* PhysicalMemory;
    QLabel* PhysMem;
    QLabel* FreeRes;
    QLabel* Image2;
    QPushButton* OKButton;

    // The hot-key line: the keys of the four captures and any another program holds.
    void SetHotKeys(const QString& text);
    QString HotKeysText() const;

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void FormActivate();
    void OKButtonClick();

    QLabel* hotKeys_;
    std::shared_ptr<snap::ISystemInfo> system_;
    bool skipActivation_ = false;
};

} // namespace snap
