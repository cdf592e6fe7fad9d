// Hot keys another program (or the desktop's key settings) holds are left to it, and the user is
// told which in the hint panel at start, until the first hint takes its place.

#include "MainFormFixture.h"

#include <QStatusTipEvent>

using snaptest::MainFormTest;

namespace {

struct TTakenCase {
    const char* name;
    QList<int> held;
    const char* hint;
};

void PrintTo(const TTakenCase& row, std::ostream* os)
{
    *os << row.name;
}

class HotKeysTakenTest : public MainFormTest, public ::testing::WithParamInterface<TTakenCase> {
protected:
    void BeforeCreate() override
    {
        for (int key : GetParam().held)
            fakes->hotKeys->heldElsewhere.insert(key);
    }
};

TEST_P(HotKeysTakenTest, TheHintPanelSaysWhichAtStart)
{
    EXPECT_EQ(Panel(0), QString::fromUtf8(GetParam().hint));
    // The others are the program's.
    EXPECT_EQ(fakes->hotKeys->registered.size(), 4 - GetParam().held.size());
    QStatusTipEvent tip(QStringLiteral("Open an existing file"));
    QApplication::sendEvent(form.get(), &tip);
    EXPECT_EQ(Panel(0), "Open an existing file");
}

INSTANTIATE_TEST_SUITE_P(
    Keys, HotKeysTakenTest,
    ::testing::Values(
        TTakenCase{"none", {}, ""},
        TTakenCase{"one",
                   {Qt::Key_F8},
                   "F8 is held by another program or the desktop's key settings: it captures "
                   "only while Snapholme32 has the focus"},
        TTakenCase{"three",
                   {Qt::Key_F10, Qt::Key_F7, Qt::Key_F9},
                   "F7, F9 and F10 are held by another program or the desktop's key settings: "
                   "they capture only while Snapholme32 has the focus"}),
    [](const ::testing::TestParamInfo<TTakenCase>& row) { return std::string(row.param.name); });

} // namespace
