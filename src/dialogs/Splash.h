#pragma once

// The start-up splash: on screen while the program starts, then hidden (not freed) until the
// program ends. It takes no input.

#include <QWidget>

class QLabel;

namespace snap {

class TSplashForm : public QWidget {
    Q_OBJECT
public:
    explicit TSplashForm(QWidget* parent = nullptr);
    // Shows the splash and paints it at once, before the message loop runs.
    void ShowNow();
    // Hides the splash for the rest of the run. The form lives on, but its native window goes,
    // so screen readers no longer meet an empty window.
    void HideForGood();
    // The picture behind the labels: 202 by 253 pixels with a 256-colour palette.
    static QImage Picture();

    QWidget* Image1;
    QLabel* ProgramLabel;
    QLabel* Version;
    QLabel* Label8;
    QLabel* Label6;
    QLabel* Label15;
    QLabel* Label7;
    QLabel* Label10;
    QLabel* Copyright;
    QLabel* Label11;

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace snap
