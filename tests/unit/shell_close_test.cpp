// Closing the program: every way a close request arrives, refusals at any question, and a close
// abandoned for the settings' sake, never destroy a window before the whole close is certain.

#include "MainFormFixture.h"

#include "toolkit/forms/Image.h"
#include "toolkit/forms/SystemMenu.h"

#include <QWindow>
#include <functional>

using namespace snap;
using namespace snaptest;

namespace {

struct Entry {
    const char* name;
    std::function<void(TMainForm&)> request;
};

const Entry kEntries[] = {
    {"ExitItem", [](TMainForm& f) { f.Item(TMainItem::FileExitItem)->trigger(); }},
    {"ExitButton", [](TMainForm& f) { f.Button(TMainButton::ExitBtn)->click(); }},
    {"SystemMenuClose", [](TMainForm& f) { f.MainSystemMenu()->Choose(SC_CLOSE); }},
    {"TaskbarMenuClose", [](TMainForm& f) { f.TaskbarSystemMenu()->Choose(SC_CLOSE); }},
    // The close box and Alt+F4 reach the program as the window system's close request.
    {"WindowSystemClose", [](TMainForm& f) { f.windowHandle()->close(); }},
};

struct RefusalCase {
    const char* name;
    QList<int> answers; // the last one refuses
};

const RefusalCase kRefusals[] = {
    {"CancelAtFirst", {mrCancel}},
    {"NoThenCancel", {mrNo, mrCancel}},
    {"NoNoThenCancel", {mrNo, mrNo, mrCancel}},
    {"YesThenCancel", {mrYes, mrCancel}},
};

// Images are saved into the test's folder.
QByteArray FolderSettings(const QString& folder)
{
    return "[Program Options]\nFile Directory=" + folder.toUtf8() + "\n";
}

class CloseTest : public MainFormTest, public ::testing::WithParamInterface<std::tuple<int, int>> {
protected:
    void BeforeCreate() override { WriteIni(FolderSettings(folder.path())); }
    QStringList OpenThree()
    {
        QStringList captions;
        for (int i = 0; i < 3; ++i) {
            Click(TMainItem::FileNewItem);
            captions.append(form->ActiveMDIChild()->Caption());
        }
        return captions;
    }
    QStringList OpenCaptions() const
    {
        QStringList out;
        for (QMdiSubWindow* sub : ClientArea()->subWindowList(QMdiArea::CreationOrder))
            if (auto* child = qobject_cast<TMDIChild*>(sub->widget()))
                out.append(child->Caption());
        return out;
    }
};

} // namespace

TEST_P(CloseTest, ARefusalAtAnyQuestionKeepsEveryWindowAndWritesNothing)
{
    const Entry& entry = kEntries[std::get<0>(GetParam())];
    const RefusalCase& refusal = kRefusals[std::get<1>(GetParam())];
    OpenThree();
    Click(TMainItem::ForceClose1);
    QList<QPointer<TMDIChild>> before;
    for (QMdiSubWindow* sub : ClientArea()->subWindowList(QMdiArea::CreationOrder))
        before.append(qobject_cast<TMDIChild*>(sub->widget()));
    Shown().clear();
    for (int answer : refusal.answers)
        TMessageSeam::Answer(answer);

    entry.request(*form);
    Pump();

    EXPECT_EQ(Shown().size(), refusal.answers.size()) << "no question after the refusal";
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->MDIChildCount(), 3);
    for (const auto& child : before) {
        ASSERT_TRUE(child) << "a window was destroyed";
        EXPECT_FALSE(child->Closing());
        EXPECT_TRUE(child->SubWindow()->isVisible());
    }
    EXPECT_EQ(ReadIni(), FolderSettings(folder.path())) << "settings written by an abandoned close";

    // Asked again, every window agrees: the program closes.
    Shown().clear();
    for (int i = 0; i < 3; ++i)
        TMessageSeam::Answer(mrNo);
    entry.request(*form);
    Pump();
    EXPECT_EQ(Shown().size(), 3);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(ReadIni().contains("Delay Time=800")) << ReadIni().constData();
}

INSTANTIATE_TEST_SUITE_P(EveryEntryPoint, CloseTest,
                         ::testing::Combine(::testing::Range(0, int(std::size(kEntries))),
                                            ::testing::Range(0, int(std::size(kRefusals)))),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>>& p) {
                             return std::string(kEntries[std::get<0>(p.param)].name) + "_" +
                                    kRefusals[std::get<1>(p.param)].name;
                         });

TEST_F(MainFormTest, UnwritableSettingsAtExitLeaveEveryImageWindowOpen)
{
    Click(TMainItem::FileExitItem); // creates the settings file
    form->show();
    Pump();
    ASSERT_TRUE(form->Item(TMainItem::ForceClose1)->isChecked());
    for (int i = 0; i < 3; ++i)
        Click(TMainItem::FileNewItem);
    QList<QPointer<TMDIChild>> before;
    QStringList captions;
    for (QMdiSubWindow* sub : ClientArea()->subWindowList(QMdiArea::CreationOrder)) {
        before.append(qobject_cast<TMDIChild*>(sub->widget()));
        captions.append(before.last()->Caption());
    }
    TImmutableFile locked(Ini());
    if (!locked.ok())
        GTEST_SKIP() << locked.why().toStdString();
    Shown().clear();

    Click(TMainItem::FileExitItem);

    ASSERT_EQ(Shown().size(), 2); // the error, then the question answered No
    EXPECT_EQ(Shown().at(0).Text, "Unable to write to " + Ini() + ".");
    EXPECT_TRUE(form->isVisible());
    ASSERT_EQ(form->MDIChildCount(), 3);
    for (int i = 0; i < before.size(); ++i) {
        ASSERT_TRUE(before.at(i)) << "window " << i << " destroyed";
        EXPECT_FALSE(before.at(i)->Closing());
        EXPECT_EQ(before.at(i)->Caption(), captions.at(i));
    }
    Shown().clear();
}

TEST_F(MainFormTest, CloseAllStillClosesTheWindowsThatAgree)
{
    for (int i = 0; i < 3; ++i)
        Click(TMainItem::FileNewItem);
    Click(TMainItem::ForceClose1);
    Shown().clear();
    // Last window first: No, Cancel, No: the refused one stays, the others go.
    TMessageSeam::Answer(mrNo);
    TMessageSeam::Answer(mrCancel);
    TMessageSeam::Answer(mrNo);
    Click(TMainItem::CloseAll1);
    EXPECT_EQ(Shown().size(), 3);
    EXPECT_EQ(form->MDIChildCount(), 1);
    // Close All starts the numbering again.
    Click(TMainItem::FileNewItem);
    EXPECT_TRUE(Newest()->Caption().endsWith("/Unnamed 1")) << Newest()->Caption().toStdString();
}

namespace {

// Four windows A..D made in that order, then activated in the given order; closed one by one
// by the given way, each time the window active before the closed one must become active.
struct ActivationCase {
    const char* name;
    const char* activate;   // letters, in order
    const char* closeOrder; // which window each close hits (always the active one)
    int answer;             // the close question's answer, 0 with Force Close on
};

const ActivationCase kActivations[] = {
    // Previously active B; oldest A; creation neighbour C.
    {"FileCloseGoesBackToB", "BD", "DBCA", 0},
    // After B: D (neither oldest nor a creation neighbour of B), then C, then A.
    {"FileCloseAfterDThenB", "DB", "BDCA", 0},
    {"AnsweredNo", "BD", "DBCA", mrNo},
    {"AnsweredYes", "CAD", "DACB", mrYes},
};

class ActivationTest : public MainFormTest, public ::testing::WithParamInterface<int> {
protected:
    void BeforeCreate() override { WriteIni(FolderSettings(folder.path())); }
};

} // namespace

TEST_P(ActivationTest, ClosingTheActiveWindowActivatesTheOneActiveBeforeIt)
{
    const ActivationCase& c = kActivations[GetParam()];
    QMap<QChar, QPointer<TMDIChild>> windows;
    for (QChar letter : QStringLiteral("ABCD")) {
        Click(TMainItem::FileNewItem);
        windows[letter] = form->ActiveMDIChild();
        windows[letter]->SetCaption(folder.path() + QLatin1Char('/') + letter);
    }
    for (const char* l = c.activate; *l; ++l) {
        ClientArea()->setActiveSubWindow(windows[QChar(*l)]->SubWindow());
        Pump();
    }
    if (c.answer)
        Click(TMainItem::ForceClose1);

    // Who should follow: the activation history, most recent first.
    QString history = QString::fromLatin1(c.activate);
    std::reverse(history.begin(), history.end());
    for (QChar letter : QStringLiteral("DCBA"))
        if (!history.contains(letter))
            history.append(letter);
    for (const char* l = c.closeOrder; *l; ++l) {
        const QChar closing(*l);
        ASSERT_EQ(form->ActiveMDIChild(), windows[closing]) << "expected " << *l << " active";
        history.remove(closing);
        if (c.answer)
            TMessageSeam::Answer(c.answer);
        Click(TMainItem::FileCloseItem);
        Pump();
        ASSERT_FALSE(windows[closing]) << *l << " not closed";
        if (history.isEmpty()) {
            EXPECT_EQ(form->ActiveMDIChild(), nullptr);
            EXPECT_EQ(Panel(2), "No Image");
            break;
        }
        TMDIChild* now = form->ActiveMDIChild();
        ASSERT_NE(now, nullptr);
        EXPECT_EQ(now, windows[history.at(0)])
            << "after closing " << *l << " expected " << history.at(0).toLatin1() << ", got "
            << now->Caption().toStdString();
        EXPECT_EQ(Panel(2), QString(history.at(0)));
    }
}

INSTANTIATE_TEST_SUITE_P(Orders, ActivationTest, ::testing::Range(0, int(std::size(kActivations))),
                         [](const ::testing::TestParamInfo<int>& p) {
                             return std::string(kActivations[p.param].name);
                         });

TEST_F(MainFormTest, TheWindowsOwnCloseBoxAlsoActivatesThePreviousWindow)
{
    QList<QPointer<TMDIChild>> w;
    for (int i = 0; i < 4; ++i) {
        Click(TMainItem::FileNewItem);
        w.append(form->ActiveMDIChild());
    }
    ClientArea()->setActiveSubWindow(w[1]->SubWindow());
    ClientArea()->setActiveSubWindow(w[3]->SubWindow());
    Pump();
    w[3]->SubWindow()->close();
    Pump();
    EXPECT_EQ(form->ActiveMDIChild(), w[1]);
}
