#pragma once

// The components dialog: what the program is built from, acknowledgements, the known problem
// and the disclaimer. The text may be edited; the edits last until the program ends.

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace snap {

class TComp : public QDialog {
    Q_OBJECT
public:
    explicit TComp(QWidget* parent = nullptr);
    // The memo's text as the program starts.
    static QString MemoText();

    QPlainTextEdit* Memo1;
    QPushButton* BitBtn1;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BitBtn1Click();
};

} // namespace snap
