// The about box: the system texts it forms and when it reads them.

#include "dialogs/About.h"
#include "support/FakeServices.h"

#include <QAccessible>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace snap;

namespace {

using snap::TSystemFacts;

// The memory texts group their digits by the default QLocale, so it is fixed to US English for
// each test. TearDown puts the system's locale back, also after a test that has switched to
// another one.
class AboutTest : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

// Sets only the platform and version fields; tests that need processor or memory figures add them
// to the result.
TSystemFacts Version(std::uint32_t id, std::uint32_t major, std::uint32_t minor,
                     const QString& name = {})
{
    TSystemFacts facts;
    facts.PlatformId = id;
    facts.PlatformName = name;
    facts.MajorVersion = major;
    facts.MinorVersion = minor;
    return facts;
}

// The minor version takes at least two digits: 2 becomes "02", 123 stays whole. Identifiers 0 to 2
// have fixed names, 3 shows the name that comes with the facts, and 7 without a name is shown by
// its number.
TEST_F(AboutTest, WindowsTextNamesThePlatformAndPadsTheMinorVersion)
{
    const struct {
        TSystemFacts facts;
        const char* text;
    } cases[] = {
        {Version(0, 1, 30), "Win32s, version 1.30"},
        {Version(1, 4, 0), "Windows 95, version 4.00"},
        {Version(1, 4, 10), "Windows 95, version 4.10"},
        {Version(2, 4, 0), "Windows NT, version 4.00"},
        {Version(2, 6, 2), "Windows NT, version 6.02"},
        {Version(3, 6, 1, "Linux"), "Linux, version 6.01"},
        {Version(3, 6, 123, "Linux"), "Linux, version 6.123"},
        // a name given for a known identifier does not replace the table's name
        {Version(2, 5, 0, "Linux"), "Windows NT, version 5.00"},
        {Version(7, 1, 0), "Unknown platform 7, version 1.00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TAboutBox1::WindowsText(c.facts), QString::fromLatin1(c.text)) << c.text;
}

// An unknown number follows the words directly, without a space, and 0 is treated like any other
// unknown number.
TEST_F(AboutTest, ProcessorTextFollowsTheTableAndShowsUnknownNumbers)
{
    const std::pair<std::uint32_t, const char*> cases[] = {
        {386, "80386"},
        {486, "80486"},
        {586, "Pentium"},
        {686, "Cyrx 686"},
        {2200, "Unknown processor2200"},
        {8664, "Unknown processor8664"},
        {0, "Unknown processor0"},
    };
    for (const auto& [type, text] : cases)
        EXPECT_EQ(TAboutBox1::ProcessorText(type), QString::fromLatin1(text)) << type;
}

// Physical memory is rounded to the nearest megabyte, with halves going up: 1.5 MiB gives 2 MB,
// one byte less gives 1 MB. Free memory is the sum of both arguments in kilobytes: 67108864 +
// 104857600 bytes are 65536 + 102400 = 167936 KB.
TEST_F(AboutTest, MemoryFiguresAreRoundedGroupedAndDoNotOverflow)
{
    constexpr std::uint64_t MiB = 1048576;
    EXPECT_EQ(TAboutBox1::PhysicalMemoryText(67108864), "64 MB");
    EXPECT_EQ(TAboutBox1::PhysicalMemoryText(MiB + MiB / 2), "2 MB");
    EXPECT_EQ(TAboutBox1::PhysicalMemoryText(MiB + MiB / 2 - 1), "1 MB");
    EXPECT_EQ(TAboutBox1::PhysicalMemoryText(0), "0 MB");
    EXPECT_EQ(TAboutBox1::PhysicalMemoryText(16 * 1024 * MiB), "16,384 MB");

    EXPECT_EQ(TAboutBox1::FreeMemoryText(67108864, 104857600), "167,936 KB Free");
    // 3 GiB + 3 GiB: beyond every 32-bit count
    EXPECT_EQ(TAboutBox1::FreeMemoryText(3072 * MiB, 3072 * MiB), "6,291,456 KB Free");
    // the two halves of a kilobyte add up before rounding
    EXPECT_EQ(TAboutBox1::FreeMemoryText(256, 256), "1 KB Free");
    // 511 bytes together, one short of the half that rounds up.
    EXPECT_EQ(TAboutBox1::FreeMemoryText(255, 256), "0 KB Free");
    // byte counts whose sum exceeds 64 bits
    const std::uint64_t huge = std::uint64_t(1) << 63;
    // 2^63 + 2^63 is 2^64, which a plain 64-bit sum would wrap to 0; divided by 1024 it is 2^54,
    // the figure expected here.
    EXPECT_EQ(TAboutBox1::FreeMemoryText(huge, huge), "18,014,398,509,481,984 KB Free");

    EXPECT_EQ(TAboutBox1::MemoryLoadText(37), "37 %");
    EXPECT_EQ(TAboutBox1::MemoryLoadText(0), "0 %");

    // The separator is looked up at each call, so a changed default locale shows at once.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(TAboutBox1::FreeMemoryText(67108864, 104857600), "167.936 KB Free");
}

// Returns false if the window does not become active in time. Callers assert on it, since the
// memory figures are read on activation.
bool ShowActive(QWidget* w)
{
    w->show();
    w->activateWindow();
    return QTest::qWaitForWindowActive(w);
}

TEST_F(AboutTest, VersionIsReadOnceAndMemoryAtEachActivation)
{
    // The test keeps its own share of the object, so it can change the facts while the box is
    // using them.
    auto system = std::make_shared<snap::TFakeSystemInfo>();
    system->facts = Version(3, 6, 1, "Linux");
    system->facts.ProcessorType = 2200;
    system->facts.TotalPhys = 67108864;
    system->facts.AvailPageFile = 104857600;
    system->facts.MemoryLoad = 37;

    TAboutBox1 box(system);
    EXPECT_EQ(box.windowTitle(), "About");
    EXPECT_EQ(box.ProgramLabel->text(), "Snapholme32");
    EXPECT_EQ(box.Version->text(), "Version 2.1 (Beta) for Windows 95");
    EXPECT_EQ(box.WinVersion->text(), "Linux, version 6.01");
    EXPECT_EQ(box.Processor->text(), "Unknown processor2200");
    // Still the bare "0" without a unit: constructing the box fills in version and processor but
    // no memory figures.
    EXPECT_EQ(box.PhysicalMemory->text(), "0");

    ASSERT_TRUE(ShowActive(&box));
    EXPECT_EQ(box.PhysicalMemory->text(), "64 MB");
    EXPECT_EQ(box.PhysMem->text(), "167,936 KB Free");
    EXPECT_EQ(box.FreeRes->text(), "37 %");
    box.hide();

    // The system changes between two openings.
    system->facts = Version(2, 10, 0);
    // The assignment above replaced the whole structure, so processor and memory figures have to
    // be set again.
    system->facts.ProcessorType = 586;
    // 8 GiB are 8,192 MB, and with the 2 GiB below the free figure is 10 * 1,048,576 = 10,485,760
    // KB.
    system->facts.TotalPhys = std::uint64_t(8) << 30;
    system->facts.AvailPageFile = std::uint64_t(2) << 30;
    system->facts.MemoryLoad = 81;
    ASSERT_TRUE(ShowActive(&box));
    EXPECT_EQ(box.PhysicalMemory->text(), "8,192 MB");
    EXPECT_EQ(box.PhysMem->text(), "10,485,760 KB Free");
    EXPECT_EQ(box.FreeRes->text(), "81 %");
    // The old system and processor texts remain although the facts have changed, and the counter
    // confirms the single read.
    EXPECT_EQ(box.WinVersion->text(), "Linux, version 6.01");
    EXPECT_EQ(box.Processor->text(), "Unknown processor2200");
    EXPECT_EQ(system->versionReads, 1);

    // Coming back to the box from another window reads them again. The offscreen platform does
    // not tell a window that it lost and regained the activation, so the test says it.
    QWidget other;
    ASSERT_TRUE(ShowActive(&other));
    QEvent change(QEvent::ActivationChange);
    QApplication::sendEvent(&box, &change);
    // Changed only after the box has been told that it lost the activation, so "12 %" can come
    // only from a read on the way back.
    system->facts.MemoryLoad = 12;
    box.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
    QApplication::sendEvent(&box, &change);
    EXPECT_EQ(box.FreeRes->text(), "12 %");
}

// A screen reader hears the figures themselves, each labelled and described by its caption.
TEST_F(AboutTest, ValueLabelsGiveTheirTextToAScreenReader)
{
    auto system = std::make_shared<snap::TFakeSystemInfo>();
    system->facts = Version(3, 6, 1, "Linux");
    system->facts.TotalPhys = 67108864;
    system->facts.MemoryLoad = 37;
    TAboutBox1 box(system);
    ASSERT_TRUE(ShowActive(&box));

    const std::pair<QLabel*, const char*> values[] = {
        {box.WinVersion, "Windows Version"},
        {box.Processor, "Processor"},
        {box.PhysicalMemory, "Available Physical Memory"},
        {box.PhysMem, "Free Memory"},
        {box.FreeRes, "Memory in Use"}};
    for (const auto& [label, caption] : values) {
        SCOPED_TRACE(caption);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(label);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->role(), QAccessible::StaticText);
        // Without this check, two empty texts would satisfy the comparison that follows.
        EXPECT_FALSE(label->text().isEmpty());
        EXPECT_EQ(a->text(QAccessible::Name), label->text());
        EXPECT_EQ(a->text(QAccessible::Description), caption);
        QStringList labelledBy;
        // Collects the names of the widgets that label this one. Exactly one is expected, the
        // caption with its colon, while the description has the caption without it.
        for (const auto& [other, relation] : a->relations(QAccessible::Label))
            labelledBy << other->text(QAccessible::Name);
        EXPECT_EQ(labelledBy, QStringList(QString::fromLatin1(caption) + ":"));
    }
    QAccessibleInterface* version = QAccessible::queryAccessibleInterface(box.Version);
    EXPECT_EQ(version->text(QAccessible::Name), "Version 2.1 (Beta) for Windows 95");

    // Fresh figures at the next showing are what the reader hears.
    box.hide();
    system->facts.MemoryLoad = 81;
    ASSERT_TRUE(ShowActive(&box));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(box.FreeRes)->text(QAccessible::Name), "81 %");
    box.hide();
}

TEST_F(AboutTest, OkButtonAndEnterCloseTheBox)
{
    TAboutBox1 box(std::make_shared<snap::TFakeSystemInfo>());
    ASSERT_TRUE(ShowActive(&box));
    QTest::mouseClick(box.OKButton, Qt::LeftButton);
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(box.result(), QDialog::Accepted);

    // Clears the Accepted left by the mouse click, so the last check can be met only by the Enter
    // key.
    box.setResult(0);
    ASSERT_TRUE(ShowActive(&box));
    // Sent to whichever widget has the focus, so Enter must work right after opening, without a
    // click first.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(box.result(), QDialog::Accepted);
}

} // namespace
