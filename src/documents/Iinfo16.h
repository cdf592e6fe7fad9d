#pragma once

// The palette notices shown at start-up on a 16- or 256-colour display: a fixed text and OK.

#include <QDialog>
#include <QStringList>

class QPlainTextEdit;
class QPushButton;

namespace snap {

// What both notices share; each notice gives its caption, help context and lines.
class TPaletteInfoDlg : public QDialog {
    Q_OBJECT
public:
    QPlainTextEdit* Memo1;
    QPushButton* OKBtn;

protected:
    TPaletteInfoDlg(const QString& objectName, const QString& caption, int helpContext,
                    const QStringList& lines, QWidget* parent);
    void showEvent(QShowEvent* event) override;

private:
    void OKBtnClick();
};

class TPaletteInfoDlg16 : public TPaletteInfoDlg {
    Q_OBJECT
public:
    explicit TPaletteInfoDlg16(QWidget* parent = nullptr);
    // The memo's lines, for a notice given without a window.
    static QStringList Lines();
    static QString Text() { return Lines().join(QLatin1Char('\n')); }
};

} // namespace snap
