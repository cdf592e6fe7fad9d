#pragma once

// The information dialog: name, height and width of an image and the display's colour count.

#include <QDialog>
#include <QLineEdit>

class QLabel;
class QPushButton;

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
