#pragma once

// Rolling the real main window up and down with the real pointer (xdotool clicks where the
// controls stand on the screen). Included by the run with a window manager and the run without.

#include "MainWindowX11Fixture.h"

#include "toolkit/components/WinRoll.h"

#include <QMdiArea>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolButton>

namespace rolluptest {

inline const QString kSummary =
    QStringLiteral("Capture Desktop: F7  Area: F8  Window: F9  Icon: F10");
inline const QString kCaption = QStringLiteral("Snapholme32 Lite");

class RollUp : public x11test::TMainWindowTest {
protected:
    void SetUp() override
    {
        if (!x11test::HaveTool(QStringLiteral("xdotool")))
            GTEST_SKIP() << "xdotool is not installed";
        TMainWindowTest::SetUp();
    }

    snap::TWinRoller& Roller() const { return *form->findChild<snap::TWinRoller*>(); }

    // The caption the window system holds for the window, as a pager or a taskbar reads it.
    QString CaptionOnTheServer() const
    {
        return x11test::Run(QStringLiteral("xdotool"),
                            {QStringLiteral("getwindowname"), QString::number(form->winId())})
            .trimmed();
    }

    // Clicks the middle of a widget where the screen shows it, as a hand with a mouse does.
    void ClickOnScreen(QWidget* widget)
    {
        ASSERT_TRUE(widget->isVisible());
        const QPoint p = widget->mapToGlobal(widget->rect().center());
        x11test::Run(QStringLiteral("xdotool"),
                     {QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()),
                      QStringLiteral("click"), QStringLiteral("1")});
    }

    // Rolls up with the button, checks the strip that stays, and rolls down with the button that
    // the strip still shows.
    void RollUpAndDownByHand()
    {
        const QRect before = form->geometry();
        QToolButton* button = Roller().Button();
        ClickOnScreen(button);
        ASSERT_TRUE(x11test::WaitUntil([&] { return Roller().Roller(); })) << "the click missed";
        EXPECT_TRUE(x11test::WaitUntil([&] { return CaptionOnTheServer() == kSummary; }))
            << CaptionOnTheServer().toStdString();
        // Only the menu bar with the button stays: the window is as high as its menu bar.
        ASSERT_TRUE(x11test::WaitUntil([&] {
            return form->height() == form->menuBar()->height() && form->height() > 0;
        })) << form->height()
            << " vs " << form->menuBar()->height();
        EXPECT_FALSE(form->centralWidget()->isVisible());
        EXPECT_FALSE(form->statusBar()->isVisible());
        EXPECT_TRUE(button->isVisible());
        EXPECT_EQ(button->accessibleName(), QStringLiteral("Roll down"));
        ASSERT_TRUE(x11test::CaughtUp()); // the strip stands where Qt has it

        ClickOnScreen(button);
        ASSERT_TRUE(x11test::WaitUntil([&] { return !Roller().Roller(); })) << "the click missed";
        EXPECT_TRUE(x11test::WaitUntil([&] { return CaptionOnTheServer() == kCaption; }))
            << CaptionOnTheServer().toStdString();
        EXPECT_TRUE(x11test::WaitUntil([&] { return form->geometry() == before; }))
            << form->geometry().width() << "x" << form->geometry().height();
        EXPECT_TRUE(form->centralWidget()->isVisible());
        EXPECT_TRUE(form->statusBar()->isVisible());
        EXPECT_EQ(button->accessibleName(), QStringLiteral("Roll up"));
    }
};

} // namespace rolluptest
