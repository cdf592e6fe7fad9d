#pragma once

// The information dialog: name, height and width of an image and the display's colour count.

#include "capture/CaptureSpace.h"
#include "formats/graphics/Bitmap.h"
#include "platform/services/PlatformServices.h"

#include <QDialog>
#include <QLineEdit>
#include <cstdint>
#include <memory>

class QLabel;
class QPushButton;

namespace snap {

// A read-only field as the information dialog shows it: lower case, arrow pointer, nothing
// selected when the field is entered.
class TInfoEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TInfoEdit(QWidget* parent = nullptr);

protected:
    void focusInEvent(QFocusEvent* event) override;
};

class TInfoDlg : public QDialog {
    Q_OBJECT
public:
    explicit TInfoDlg(QWidget* parent = nullptr);

    TInfoEdit* edName;
    TInfoEdit* edHeight;
    TInfoEdit* edWidth;
    TInfoEdit* edColors;
    QPushButton* OKBtn;

protected:
    void showEvent(QShowEvent* event) override;
};

// The only routines that read screen pixels for a capture; each returns a new bitmap of the
// rectangle's full size (Right and Bottom exclusive). Widths and heights are overflow-checked.
std::unique_ptr<TBitmap> GrabScreenRect(IScreenReader& screen, std::int32_t left, std::int32_t top,
                                        std::int32_t right, std::int32_t bottom);
// The whole primary screen.
std::unique_ptr<TBitmap> GrabDesktop(IScreenReader& screen);
// Tells the reader that GrabDesktop follows after a wait.
void PrepareDesktop(IScreenReader& screen);
// The window's outer rectangle as the screen shows it.
std::unique_ptr<TBitmap> GrabWindow(IScreenReader& screen, IWindowLocator& locator,
                                    std::uintptr_t window);

// The same within the monitors a capture covers: black wherever none of them is. The desktop is
// their bounding box.
std::unique_ptr<TBitmap> GrabScreenRect(IScreenReader& screen, const TCaptureSpace& space,
                                        std::int32_t left, std::int32_t top, std::int32_t right,
                                        std::int32_t bottom);
std::unique_ptr<TBitmap> GrabDesktop(IScreenReader& screen, const TCaptureSpace& space);
void PrepareDesktop(IScreenReader& screen, const TCaptureSpace& space);
std::unique_ptr<TBitmap> GrabWindow(IScreenReader& screen, IWindowLocator& locator,
                                    std::uintptr_t window, const TCaptureSpace& space);

} // namespace snap
