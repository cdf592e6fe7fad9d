/*
 * Shows a fixed-size start-up window made of a picture drawn in code with text labels standing on
 * it. The constructor renders the picture once, hands it to a widget that stretches it, and places
 * the labels on that widget at fixed pixel positions. ShowNow then puts the window on screen
 * without waiting for the event loop, with showEvent centring it on the way. HideForGood ends its
 * use on screen while the object and its labels stay in memory.
 */
#include "dialogs/Splash.h"

#include "toolkit/forms/Fonts.h"
#include "toolkit/help/HelpContext.h"

#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace snap {

namespace {

// Paints the picture stretched over its area. A disabled label would grey it out.
class TPicture : public QWidget {
public:
    TPicture(const QImage& image, QWidget* parent) : QWidget(parent), image_(image) {}

protected:
    // The picture is smaller than its area and of another shape, so it is stretched by different
    // amounts across and down; smooth scaling keeps the edges from looking jagged.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(rect(), image_);
    }

private:
    // QImage shares its pixels by reference count, so keeping it by value holds the picture after
    // the constructor's argument is gone.
    QImage image_;
};

} // namespace

// Draws in 32-bit colour and reduces the result at the end, because QPainter cannot paint on an
// indexed image.
QImage TSplashForm::Picture()
{
    // Sky above, a dark desk below: black text reads on the top half, white on the bottom.
    QImage image(202, 253, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The stops are fractions of the 253 rows: 0.38 falls near row 96 and 0.55 near row 139. The
    // white labels start at y 178 of a stretched height of roughly 315, about 0.56, so they stand
    // on the dark part.
    QLinearGradient sky(0, 0, 0, 253);
    sky.setColorAt(0.0, QColor(0xf4, 0xf8, 0xff));
    sky.setColorAt(0.38, QColor(0x9c, 0xc4, 0xec));
    sky.setColorAt(0.55, QColor(0x2a, 0x4a, 0x86));
    sky.setColorAt(1.0, QColor(0x0a, 0x12, 0x30));
    p.fillRect(image.rect(), sky);

    // Overlapping window frames, one of them caught by a dotted selection.
    const QColor frames[] = {QColor(0xff, 0xff, 0xff, 90), QColor(0xd0, 0xe4, 0xff, 110),
                             QColor(0xff, 0xf0, 0xc0, 90)};
    const QRectF rects[] = {QRectF(34, 82, 52, 38), QRectF(76, 90, 56, 40),
                            QRectF(122, 80, 46, 34)};
    // The bound matches the three entries of both arrays and must change with them. The fills are
    // translucent, so where frames overlap the lower one shows through.
    for (int i = 0; i < 3; ++i) {
        p.setPen(QPen(QColor(0x20, 0x30, 0x60, 160), 1));
        p.setBrush(frames[i]);
        p.drawRect(rects[i]);
        // A strip six pixels high across the top of the frame serves as its title bar.
        p.fillRect(QRectF(rects[i].left(), rects[i].top(), rects[i].width(), 6),
                   QColor(0x10, 0x30, 0x90, 170));
    }
    // Without this the last frame's brush would fill the selection too. The dotted rectangle
    // leaves 5 pixels at the sides of the middle frame and 4 above and below: 71 to 137 around 76
    // to 132, and 86 to 134 around 90 to 130.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0xff, 0x30, 0x30), 1.5, Qt::DotLine));
    p.drawRect(QRectF(71, 86, 66, 48));
    // Painting is finished before the image is converted and returned.
    p.end();
    return image.convertToFormat(QImage::Format_Indexed8);
}

TSplashForm::TSplashForm(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("SplashForm"));
    setWindowTitle(QStringLiteral("Introducing"));
    // The labels have absolute positions, so the window must keep this size.
    setFixedSize(447, 323);
    snap::SetHelpContext(this, 100);
    // Keeps the splash out of Qt's rule that the application quits when its last window closes.
    setAttribute(Qt::WA_QuitOnClose, false);

    auto* bevel = new QFrame(this);
    bevel->setObjectName(QStringLiteral("Bevel1"));
    bevel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    bevel->setLineWidth(2);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(bevel);
    auto* inner = new QVBoxLayout(bevel);
    inner->setContentsMargins(2, 2, 2, 2);

    Image1 = new TPicture(Picture(), bevel);
    Image1->setObjectName(QStringLiteral("Image1"));
    inner->addWidget(Image1);

    // The labels stand on the picture; a label paints no background of its own.
    auto place = [this](const char* name, const QString& text, const QFont& font,
                        const QColor& colour, const QRect& where, Qt::Alignment align) {
        // A child of the picture, so the rectangles are in the picture's coordinates and the label
        // moves with it.
        auto* label = new QLabel(text, Image1);
        label->setObjectName(QString::fromLatin1(name));
        label->setFont(font);
        QPalette palette = label->palette();
        // Sets the colour for all palette groups. That matters because the form is disabled at the
        // end of the constructor, and the labels would otherwise turn to the greyed text colour.
        palette.setColor(QPalette::WindowText, colour);
        label->setPalette(palette);
        label->setAlignment(align);
        label->setGeometry(where);
        return label;
    };
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    const Qt::Alignment centre = Qt::AlignCenter;
    ProgramLabel = place("ProgramLabel", QStringLiteral("Snapholme32"), ArialPx(40, true),
                         Qt::black, QRect(14, 10, 290, 50), left);
    Label8 = place("Label8", QStringLiteral("Lite Version"), ArialPx(20, true), Qt::red,
                   QRect(300, 22, 136, 30), left);
    Version = place("Version", QStringLiteral("Version 2.1 (Beta) for Windows 95"),
                    ArialPx(17, true), Qt::black, QRect(18, 62, 410, 26), left);

    const QFont feature = ArialPx(13);
    Label6 = place("Label6", QStringLiteral("Capture Screens"), feature, Qt::white,
                   QRect(44, 178, 180, 20), left);
    Label15 = place("Label15", QStringLiteral("Capture Windows & Controls"), feature, Qt::white,
                    QRect(44, 202, 190, 20), left);
    Label7 = place("Label7", QStringLiteral("Capture Selected Areas"), feature, Qt::white,
                   QRect(264, 178, 170, 20), left);
    Label10 = place("Label10", QStringLiteral("Capture Icons"), feature, Qt::white,
                    QRect(264, 202, 170, 20), left);
    // The bullets: the symbol font's bullet is U+2022 in any Unicode font.
    QFont bulletFont = ArialPx(13, true);
    const QLabel* features[] = {Label6, Label15, Label7, Label10};
    int n = 1;
    for (const QLabel* label : features) {
        // The bullet's place comes from its label: a label at x 44 gets a bullet from 28, 12 wide,
        // which leaves a gap of 4. Labels must therefore be placed before this loop.
        QLabel* bullet = place("", QString(QChar(0x2022)), bulletFont, Qt::white,
                               QRect(label->x() - 16, label->y(), 12, label->height()), centre);
        bullet->setObjectName(QStringLiteral("Bullet%1").arg(n++));
    }

    Copyright = place("Copyright", QStringLiteral("Copyright (c) 2026 The Snapholme developers"),
                      ArialPx(17, true), Qt::white, QRect(4, 250, 439, 26), centre);
    QFont small(QStringLiteral("MS Sans Serif"));
    // The families are tried in order, so a system without the first still gets a similar sans
    // serif font.
    small.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                       QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
    small.setStyleHint(QFont::SansSerif);
    small.setPixelSize(13);
    Label11 = place("Label11", QStringLiteral("https://snapholme.invalid"), small, Qt::white,
                    QRect(4, 284, 439, 22), centre);

    // Clicks and keys go nowhere: the splash only shows.
    setEnabled(false);
}

// repaint draws at once instead of queueing, and processEvents lets the window system's pending
// events through so that the window really appears. User input stays queued for the main loop.
void TSplashForm::ShowNow()
{
    show();
    raise();
    repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TSplashForm::HideForGood()
{
    hide();
    // Frees the native window only; the QWidget object and the label pointers stay valid.
    destroy();
}

// Centres the whole frame in the area that task bars leave free. With an area of 1920 by 1040 at
// the origin, the 447 by 323 window lands at 736, 358.
void TSplashForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

} // namespace snap
