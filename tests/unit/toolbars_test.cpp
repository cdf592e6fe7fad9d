// Dock areas and toolbars: the start row, floating and docking, dock changes and their hints,
// places kept between runs, and the ToolBars switch.

#include "MainFormFixture.h"

#include "platform/toolbars/MainWindowState.h"
#include "platform/toolbars/Registry.h"
#include "platform/toolbars/XToolBar.h"

#include <QMainWindow>
#include <QMouseEvent>
#include <QStyle>

using namespace snap;
using namespace snaptest;

namespace {

const char* const kBarNames[] = {"XToolBar1", "XToolBar2", "XToolBar3", "XToolBar4", "XToolBar5"};

class ToolBarTest : public MainFormTest {
protected:
    QList<TXToolBar*> Bars() const
    {
        return {form->XToolBar1, form->XToolBar2, form->XToolBar3, form->XToolBar4,
                form->XToolBar5};
    }
    QString Store() const { return folder.path() + QStringLiteral("/Registry.ini"); }
    void WriteStore(const QByteArray& text)
    {
        QFile f(Store());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QByteArray ReadStore() const
    {
        QFile f(Store());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A new run: the window is destroyed (writing the places) and made again (reading them).
    void Restart()
    {
        Destroy();
        form = std::make_unique<TMainForm>(fakes->services);
        form->show();
        form->activateWindow();
        Pump(5);
    }
    static void DoubleClick(QWidget* w, QPoint at)
    {
        QMouseEvent e(QEvent::MouseButtonDblClick, at, w->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
        Pump(5);
    }
    // A point on the bar's handle, clear of its buttons.
    static QPoint Handle(TXToolBar* bar)
    {
        return bar->orientation() == Qt::Horizontal ? QPoint(3, bar->height() / 2)
                                                    : QPoint(bar->width() / 2, 3);
    }
};

} // namespace

TEST_F(ToolBarTest, FirstRunShowsTheFiveInOneRowAtTheTopInOrder)
{
    const int positions[] = {0, 107, 179, 307, 533};
    int i = 0;
    int right = -1;
    for (TXToolBar* bar : Bars()) {
        SCOPED_TRACE(kBarNames[i]);
        EXPECT_EQ(bar->objectName(), kBarNames[i]);
        EXPECT_EQ(bar->DockedTo(), form->Docks1);
        EXPECT_EQ(form->toolBarArea(bar), Qt::TopToolBarArea);
        EXPECT_EQ(bar->DockLine, 0);
        EXPECT_EQ(bar->DockPos, positions[i]);
        EXPECT_EQ(bar->x(), positions[i]);
        EXPECT_GT(bar->x(), right) << "overlaps the bar before it";
        EXPECT_EQ(bar->y(), form->XToolBar1->y());
        EXPECT_EQ(bar->orientation(), Qt::Horizontal);
        EXPECT_TRUE(bar->isVisible());
        EXPECT_EQ(bar->toolTip(), "Double click or drag to undock");
        EXPECT_TRUE(bar->AutoSavePosition);
        EXPECT_EQ(bar->RegistryKey, "Software\\Quorvellan\\Snapholme\\Free\\ToolBars");
        right = bar->geometry().right();
        ++i;
    }
    EXPECT_LE(right, form->width());
    for (TDocks* d : {form->Docks1, form->Docks2, form->Docks3, form->Docks4}) {
        EXPECT_EQ(d->ControlWidth, 28);
        EXPECT_EQ(d->ControlHeight, 28);
        EXPECT_EQ(d->HSpacing, 7);
        EXPECT_EQ(d->VSpacing, 6);
        EXPECT_TRUE(d->AllowVisible());
    }
}
