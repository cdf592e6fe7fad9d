// A Qt window for the accessibility tests: one flat button of a known colour at a known place.
//   qt_button_window TITLE X Y   (the window's position; the button sits at 40,30, 120x50)

#include <QApplication>
#include <QPushButton>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    QWidget window;
    window.setWindowTitle(args.value(1, QStringLiteral("qt-button-window")));
    window.setFixedSize(300, 200);
    window.setStyleSheet(QStringLiteral("QWidget { background: #202020; }"));
    auto* button = new QPushButton(QStringLiteral("Pick"), &window);
    button->setGeometry(40, 30, 120, 50);
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: #00c0c0; color: #00c0c0; border: none; }"));
    window.move(args.value(2, QStringLiteral("100")).toInt(),
                args.value(3, QStringLiteral("100")).toInt());
    window.show();
    return app.exec();
}
