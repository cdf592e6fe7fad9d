#pragma once

#include "documents/Iinfo16.h"

namespace snap {

class TPaletteInfoDlg256 : public TPaletteInfoDlg {
    Q_OBJECT
public:
    explicit TPaletteInfoDlg256(QWidget* parent = nullptr);
    // The memo's lines, for a notice given without a window.
    static QStringList Lines();
    static QString Text() { return Lines().join(QLatin1Char('\n')); }
};

} // namespace snap
