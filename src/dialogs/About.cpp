/*
 * Builds and fills the about box: a vector emblem, name and version texts, and rows of system
 * facts taken from an ISystemInfo. The constructor creates the labels with placeholder texts, lays
 * them out and calls FormCreate, which asks for the system version once and writes the lasting
 * texts. The memory figures take another path: showEvent and changeEvent call FormActivate, which
 * asks for them again. The flag skipActivation_ links those two handlers, so that one showing does
 * not read the figures twice. The static text functions turn numbers into display text and touch
 * no widget.
 */
#include "dialogs/About.h"
#include "toolkit/forms/Centre.h"
#include "toolkit/forms/Fonts.h"

#include "toolkit/help/HelpContext.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace snap {

namespace {

// Rounded quotient, as a number format rounds a figure to a whole number.
std::uint64_t RoundedDiv(std::uint64_t value, std::uint64_t divisor)
{
    // Halves round up: with divisor 1024, 1535 gives 1 and 1536 gives 2. Comparing the remainder,
    // instead of adding half the divisor to value first, cannot overflow for values near the top
    // of the range. The divisor must not be zero.
    return value / divisor + (value % divisor >= (divisor + 1) / 2 ? 1 : 0);
}

// The program's emblem: a camera framing a dotted selection, drawn as vectors so that it stays
// sharp at any size.
QPixmap Emblem(QSize size, qreal ratio)
{
    // The pixmap is allocated in device pixels but painted in logical ones: 93 by 103 at ratio 2
    // makes 186 by 206 pixels, while the drawing keeps its coordinates.
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap has undefined contents, so it is cleared before anything is painted.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // All coordinates below lie on a 93 by 103 grid, which this stretches to the size asked for.
    // The divisors are floating point because integer division would give 0 for any smaller size.
    p.scale(size.width() / 93.0, size.height() / 103.0);

    QLinearGradient body(0, 30, 0, 90);
    body.setColorAt(0, QColor(0x55, 0x60, 0x70));
    body.setColorAt(1, QColor(0x20, 0x26, 0x30));
    p.setPen(QPen(Qt::black, 1.5));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(6, 34, 81, 54), 8, 8);
    p.drawRoundedRect(QRectF(28, 24, 30, 14), 3, 3);

    // The focal point lies up and to the left of the gradient's centre, which puts the bright spot
    // off centre like a reflection.
    QRadialGradient lens(QPointF(44, 58), 20, QPointF(38, 52));
    lens.setColorAt(0, QColor(0xa0, 0xd0, 0xff));
    lens.setColorAt(0.6, QColor(0x20, 0x50, 0xa0));
    lens.setColorAt(1, QColor(0x08, 0x10, 0x30));
    p.setBrush(lens);
    p.setPen(QPen(QColor(0xc0, 0xc0, 0xc0), 3));
    p.drawEllipse(QPointF(46, 61), 18, 18);
    p.setBrush(QColor(0xff, 0xd0, 0x30));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(72, 40, 8, 6));

    QPen band(QColor(0xd0, 0x10, 0x10), 2, Qt::DashLine);
    p.setPen(band);
    // The frame surrounds the whole camera, so the yellow brush left from the flash must go or the
    // rectangle would paint over the picture.
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(2, 4, 89, 96));
    return pixmap;
}

} // namespace

// The system pointer must not be null, since FormCreate already calls through it. The setters
// below can raise change events before the labels exist; changeEvent lets those pass because it
// acts on ActivationChange alone.
TAboutBox1::TAboutBox1(std::shared_ptr<snap::ISystemInfo> system, QWidget* parent)
    : QDialog(parent), system_(std::move(system))
{
    setObjectName(QStringLiteral("AboutBox1"));
    setWindowTitle(QStringLiteral("About"));
    setFont(ArialPx(13));
    snap::SetHelpContext(this, 20);

    auto makeLabel = [this](const char* name, const QString& text) {
        auto* label = new QLabel(text, this);
        label->setObjectName(QString::fromLatin1(name));
        return label;
    };
    Image2 = makeLabel("Image2", QString());
    Image2->setFixedSize(93, 103);
    // Drawn once, for the pixel ratio the box has at construction.
    Image2->setPixmap(Emblem(QSize(93, 103), devicePixelRatioF()));
    Image2->setAccessibleName(QStringLiteral("Snapholme emblem"));

    ProgramLabel = makeLabel("ProgramLabel", QStringLiteral("ProgramLabel"));
    ProgramLabel->setFont(ArialPx(40, true));
    Version = makeLabel("Version", QStringLiteral("Version"));
    Version->setFont(ArialPx(17, true));
    auto* lite = makeLabel("Label8", QStringLiteral("Lite Version"));
    lite->setFont(ArialPx(20, true));
    lite->setStyleSheet(QStringLiteral("color: red;"));
    Copyright = makeLabel("Copyright", QStringLiteral("Copyright"));
    auto* contact = makeLabel("Label2", QStringLiteral("https://snapholme.invalid"));
    Comments = makeLabel("Comments", QStringLiteral("Comments"));
    Comments->setWordWrap(true);

    auto* rule = new QFrame(this);
    rule->setObjectName(QStringLiteral("Bevel1"));
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);

    WinVersion = makeLabel("WinVersion", QStringLiteral("Unknown"));
    Processor = makeLabel("Processor", QStringLiteral("Processor"));
    PhysicalMemory = makeLabel("PhysicalMemory", QStringLiteral("0"));
    PhysMem = makeLabel("PhysMem", QStringLiteral("0"));
    FreeRes = makeLabel("FreeRes", QStringLiteral("0"));
    // The main window says which keys start the captures, and which another program holds.
    hotKeys_ = makeLabel("HotKeys", QStringLiteral("Capture Desktop: F7  Area: F8  Window: F9  "
                                                   "Icon: F10"));
    hotKeys_->setWordWrap(true);
    hotKeys_->setMaximumWidth(360);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    OKButton->setAutoDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &TAboutBox1::OKButtonClick);

    // Name, version and copyright beside the emblem.
    auto* title = new QHBoxLayout;
    title->addWidget(ProgramLabel);
    title->addSpacing(12);
    title->addWidget(lite, 0, Qt::AlignBottom);
    title->addStretch();
    auto* heading = new QVBoxLayout;
    heading->setSpacing(2);
    heading->addLayout(title);
    heading->addWidget(Version);
    heading->addSpacing(6);
    heading->addWidget(Copyright);
    heading->addWidget(contact);
    heading->addWidget(Comments);
    heading->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(Image2, 0, Qt::AlignTop);
    top->addSpacing(10);
    top->addLayout(heading, 1);

    // Captions in one column, values beside them. A value is read out as its own text, labelled
    // by its caption (the buddy) and described by it.
    auto* facts = new QGridLayout;
    facts->setHorizontalSpacing(14);
    // The order here is the order on screen, and the row index also goes into the captions' object
    // names.
    const std::pair<const char*, QLabel*> rows[] = {{"Windows Version:", WinVersion},
                                                    {"Processor:", Processor},
                                                    {"Available Physical Memory:", PhysicalMemory},
                                                    {"Free Memory:", PhysMem},
                                                    {"Memory in Use:", FreeRes},
                                                    {"Hot Keys:", hotKeys_}};
    int row = 0;
    for (const auto& [caption, value] : rows) {
        auto* label = new QLabel(QString::fromLatin1(caption), this);
        // Rows 0 to 4 become Label3 to Label7. The hot-key row would come out as Label8, the name
        // the "Lite Version" label already has, so it gets its own.
        label->setObjectName(value == hotKeys_ ? QStringLiteral("HotKeysLabel")
                                               : QStringLiteral("Label%1").arg(row + 3));
        label->setBuddy(value);
        // Drops the closing colon, so "Processor:" is described as "Processor"; each caption must
        // therefore end in one character that can go.
        value->setAccessibleDescription(QString::fromLatin1(caption).chopped(1));
        facts->addWidget(label, row, 0);
        facts->addWidget(value, row, 1);
        ++row;
    }
    facts->setColumnStretch(1, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKButton);
    buttons->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addLayout(top);
    layout->addSpacing(8);
    layout->addWidget(rule);
    layout->addSpacing(4);
    layout->addLayout(facts);
    layout->addSpacing(10);
    layout->addLayout(buttons);

    // Needs the labels made above, and replaces their placeholder texts before the box is first
    // shown.
    FormCreate();
    // A fixed dialog border: the box keeps the size its contents need.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
}

// Replaces the whole line. A longer text wraps at the label's maximum width, and the layout's
// fixed-size constraint lets the box grow to hold it.
void TAboutBox1::SetHotKeys(const QString& text)
{
    hotKeys_->setText(text);
}

QString TAboutBox1::HotKeysText() const
{
    return hotKeys_->text();
}

void TAboutBox1::FormCreate()
{
    ProgramLabel->setText(QStringLiteral("Snapholme32"));
    Version->setText(QStringLiteral("Version 2.1 (Beta) for Windows 95"));
    Copyright->setText(QStringLiteral("Copyright (c) 2026 The Snapholme developers"));
    Comments->setText(QString());
    // Hidden as well as empty, so that the layout keeps no room for it under the contact line.
    Comments->setVisible(false);
    const snap::TSystemFacts facts = system_->Version();
    WinVersion->setText(WindowsText(facts));
    Processor->setText(ProcessorText(facts.ProcessorType));
}

// Takes all three figures from one Memory() call, so they belong to the same reading.
void TAboutBox1::FormActivate()
{
    const snap::TSystemFacts facts = system_->Memory();
    PhysicalMemory->setText(PhysicalMemoryText(facts.TotalPhys));
    PhysMem->setText(FreeMemoryText(facts.TotalPhys, facts.AvailPageFile));
    FreeRes->setText(MemoryLoadText(facts.MemoryLoad));
}

void TAboutBox1::OKButtonClick()
{
    accept();
}

void TAboutBox1::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() != QEvent::ActivationChange)
        return;
    // ActivationChange comes both when the window gains and when it loses the activation; only a
    // gain reads the figures. Either one clears the flag, so a showing suppresses at most one
    // reading.
    if (isActiveWindow() && !skipActivation_)
        FormActivate();
    skipActivation_ = false;
}

void TAboutBox1::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Without a primary screen the box stays where it was placed.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        CentreFrame(this, screen->availableGeometry());
    // Each showing has fresh figures, also where showing does not activate (no window manager
    // yet, or a window that kept the activation while hidden); the activation that follows a
    // showing need not read them again.
    FormActivate();
    skipActivation_ = true;
}

QString TAboutBox1::WindowsText(const snap::TSystemFacts& facts)
{
    QString platform;
    switch (facts.PlatformId) {
    case 0:
        platform = QStringLiteral("Win32s");
        break;
    case 1:
        platform = QStringLiteral("Windows 95");
        break;
    case 2:
        platform = QStringLiteral("Windows NT");
        break;
    default:
        platform = facts.PlatformName.isEmpty()
                       ? QStringLiteral("Unknown platform %1").arg(facts.PlatformId)
                       : facts.PlatformName;
        break;
    }
    // The minor version is padded to two digits: major 4 and minor 0 read "4.00", major 3 and
    // minor 10 read "3.10".
    return QStringLiteral("%1, version %2.%3")
        .arg(platform)
        .arg(facts.MajorVersion)
        .arg(facts.MinorVersion, 2, 10, QLatin1Char('0'));
}

// Matches exact numbers only; any other value keeps its number in the text, so that it can still
// be identified.
QString TAboutBox1::ProcessorText(std::uint32_t processorType)
{
    switch (processorType) {
    case 386:
        return QStringLiteral("80386");
    case 486:
        return QStringLiteral("80486");
    case 586:
        return QStringLiteral("Pentium");
    case 686:
        return QStringLiteral("Cyrx 686");
    default:
        return QStringLiteral("Unknown processor") + QString::number(processorType);
    }
}

// Rounds to the nearest 1048576 bytes: 8000000 bytes show as 8 MB, and anything under 524288 bytes
// as 0 MB. Digits are grouped as the default locale does it.
QString TAboutBox1::PhysicalMemoryText(std::uint64_t totalPhys)
{
    return QLocale().toString(qulonglong(RoundedDiv(totalPhys, 1048576))) + QStringLiteral(" MB");
}

QString TAboutBox1::FreeMemoryText(std::uint64_t totalPhys, std::uint64_t availPageFile)
{
    // Divided before adding, so that no sum of byte counts can overflow.
    const std::uint64_t rest = totalPhys % 1024 + availPageFile % 1024;
    // The two remainders are joined before rounding, so the sum is rounded once. With 1536 bytes
    // in each argument this gives 1 + 1 + 1 = 3, where rounding each alone would give 4.
    const std::uint64_t kb = totalPhys / 1024 + availPageFile / 1024 + RoundedDiv(rest, 1024);
    return QLocale().toString(qulonglong(kb)) + QStringLiteral(" KB Free");
}

QString TAboutBox1::MemoryLoadText(std::uint32_t memoryLoad)
{
    return QString::number(memoryLoad) + QStringLiteral(" %");
}

} // namespace snap
