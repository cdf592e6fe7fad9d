// Zoom and the measuring band in an image window: zoom 1 is the window as it always was, the
// steps and their keys, the drawing at each side of 1, and a band that measures without
// touching the picture.

#include "MainFormFixture.h"

#include "formats/graphics/Bitmap.h"
#include "toolkit/forms/Image.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

using namespace snaptest;
using snap::TMainItem;

namespace {

// Drives a real image window through its menu items, keys and mouse events, and reads the result
// back from the zoom factor, the scroll ranges, the status bar and grabbed images. The pictures
// are generated checkers with two coloured pixels, so a shifted, blended or altered view differs
// from the expected one. Open puts a picture in a new window and fits the window to it; Mouse then
// turns picture pixels into positions at the current zoom. Tests that compare before and after
// take their reference values right after Open, before the first zoom or drag.
QImage Checkers(int width, int height)
{
    QImage img(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            img.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    // A few coloured pixels, so a shift shows.
    img.setPixel(3, 5, qRgb(255, 0, 0));
    img.setPixel(4, 5, qRgb(0, 0, 255));
    return img;
}

class ZoomTest : public MainFormTest {
protected:
    // Returns null when no window became active, so callers assert on the result before using it.
    snap::TMDIChild* Open(const QImage& picture)
    {
        Click(TMainItem::FileNewItem);
        snap::TMDIChild* child = form->ActiveMDIChild();
        if (!child)
            return nullptr;
        // The picture goes straight into the control, which takes ownership of the bitmap; the
        // hint and the window's size are then brought up to date by the two calls below, in that
        // order after the picture.
        child->Image1->Picture().Take(std::make_unique<snap::TBitmap>(picture));
        child->SetSizeHint();
        child->FitToPicture();
        Pump();
        return child;
    }
    // The label is looked up by its object name, so renaming it in the form breaks the measuring
    // test.
    QString Readout() const
    {
        return form->statusBar()->findChild<QLabel*>("ReadoutPanel")->text();
    }
    // Sends one event to the picture control for a picture pixel, which may lie outside the
    // picture. The event is delivered before the call returns, so a test can check the outcome on
    // its next line.
    void Mouse(snap::TMDIChild* child, QEvent::Type type, QPoint pixel,
               Qt::KeyboardModifiers modifiers, Qt::MouseButton button = Qt::LeftButton)
    {
        // The middle of the picture pixel, in the picture control's own pixels (scale 1).
        const double z = child->ZoomFactor();
        // Half a zoom step puts the point inside the pixel, clear of its borders. With no offset,
        // pixel 10, 20 is at 10.5, 20.5 at zoom 1 and at 42, 82 at zoom 4.
        const QPointF local =
            QPointF(child->Image1->Offset()) + QPointF(pixel) * z + QPointF(z / 2, z / 2);
        const QPointF scene = local + QPointF(child->Image1->mapTo(child->window(), QPoint()));
        // The buttons argument is the state after the event, so a release reports none held while
        // a press or move reports the button.
        QMouseEvent e(type, local, scene, child->Image1->mapToGlobal(local), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button),
                      modifiers);
        QCoreApplication::sendEvent(child->Image1, &e);
    }
};

TEST_F(ZoomTest, AtZoom1TheWindowIsAsItWasAndEveryZoomComesBackToIt)
{
    const QImage picture = Checkers(400, 300);
    snap::TMDIChild* child = Open(picture);
    ASSERT_NE(child, nullptr);
    // These values are the reference for the return to zoom 1, so they must be read before the
    // first zoom.
    const QSize client = child->ClientSize();
    const int h = child->HorzRange();
    const int v = child->VertRange();
    const QString panels = Panel(0) + "|" + Panel(1) + "|" + Panel(2);
    const QImage shown = child->grab().toImage();
    // At zoom 1 the client area is exactly the picture plus the two panels, which leaves nothing
    // to scroll.
    EXPECT_EQ(client, QSize(400 + child->Panel2->width(), 300 + child->Panel1->height()));
    EXPECT_EQ(child->Image1->toolTip(), "Height: 300 pixels  Width: 400 pixels");
    EXPECT_EQ(child->ZoomFactor(), 1.0);

    // Zoomed, the window keeps its size and the scroll ranges follow the picture.
    Click(TMainItem::ZoomIn1);
    EXPECT_EQ(child->ZoomFactor(), 2.0);
    EXPECT_EQ(child->ClientSize(), client);
    // The picture part doubles from 400 to 800, while the panel beside it keeps its width.
    EXPECT_EQ(child->HorzRange(), 800 + child->Panel2->width());
    EXPECT_EQ(child->VertRange(), 600 + child->Panel1->height());
    EXPECT_TRUE(child->HorzScrollBar->isVisible());
    EXPECT_EQ(child->Image1->toolTip(), "Height: 300 pixels  Width: 400 pixels");
    // Two steps are needed to get from 2 past 1 to 0.5, where 400 columns take 200.
    Click(TMainItem::ZoomOut1);
    Click(TMainItem::ZoomOut1);
    EXPECT_EQ(child->ZoomFactor(), 0.5);
    EXPECT_EQ(child->HorzRange(), 200 + child->Panel2->width());

    Click(TMainItem::ActualSize1);
    EXPECT_EQ(child->ZoomFactor(), 1.0);
    EXPECT_EQ(child->ClientSize(), client);
    EXPECT_EQ(child->HorzRange(), h);
    EXPECT_EQ(child->VertRange(), v);
    EXPECT_FALSE(child->HorzScrollBar->isVisible());
    EXPECT_EQ(Panel(0) + "|" + Panel(1) + "|" + Panel(2), panels);
    // Compares the whole window, panels included, so a leftover scroll offset or a wrongly drawn
    // ruler would show as well.
    EXPECT_EQ(child->grab().toImage(), shown);
    // FitToPicture at zoom 1 as ever.
    child->FitToPicture();
    EXPECT_EQ(child->ClientSize(), client);
}

TEST_F(ZoomTest, StepsFromAnEighthTo32WithTheirKeysInTheImageMenuAndTheContextMenu)
{
    // Must run before Open, while there is no image window for the commands to act on.
    for (TMainItem item : {TMainItem::ZoomIn1, TMainItem::ZoomOut1, TMainItem::ActualSize1})
        EXPECT_FALSE(form->Item(item)->isEnabled()) << "enabled without an image window";
    snap::TMDIChild* child = Open(Checkers(64, 48));
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(form->Item(TMainItem::ZoomIn1)->isEnabled());
    EXPECT_TRUE(
        form->Menu(snap::TMainMenu::Image1)->actions().contains(form->Item(TMainItem::ZoomIn1)));

    auto shortcuts = [&](TMainItem item) {
        QStringList keys;
        for (const QKeySequence& k : form->Item(item)->shortcuts())
            keys.append(k.toString());
        return keys;
    };
    // The order counts in this comparison. Ctrl+= serves keyboards where plus is the shifted
    // equals key, and it is the one pressed below.
    EXPECT_EQ(shortcuts(TMainItem::ZoomIn1), QStringList({"Ctrl++", "Ctrl+="}));
    EXPECT_EQ(shortcuts(TMainItem::ZoomOut1), QStringList({"Ctrl+-"}));
    EXPECT_EQ(shortcuts(TMainItem::ActualSize1), QStringList({"Ctrl+0"}));

    std::vector<double> seen;
    // One press more than there are steps: the sixth leaves the factor at 32.
    for (int i = 0; i < 6; ++i) {
        QTest::keyClick(child->Image1, Qt::Key_Equal, Qt::ControlModifier);
        Pump();
        seen.push_back(child->ZoomFactor());
    }
    EXPECT_EQ(seen, (std::vector<double>{2, 4, 8, 16, 32, 32}));
    QTest::keyClick(child->Image1, Qt::Key_0, Qt::ControlModifier);
    Pump();
    EXPECT_EQ(child->ZoomFactor(), 1.0);
    seen.clear();
    // Starting from 1 there are three steps down, so the fourth press stays at 0.125.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(child->Image1, Qt::Key_Minus, Qt::ControlModifier);
        Pump();
        seen.push_back(child->ZoomFactor());
    }
    EXPECT_EQ(seen, (std::vector<double>{0.5, 0.25, 0.125, 0.125}));

    // The context menu offers the same three commands.
    QTimer::singleShot(0, [&] {
        // Queued before the context event is sent, so it still runs if the menu holds that call in
        // an event loop of its own.
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            // Compares action pointers: the menu must hold the main menu's own actions, not
            // copies, and so shares their enabled state and keys.
            EXPECT_EQ(menu->actions(), QList<QAction*>({form->Item(TMainItem::ZoomIn1),
                                                        form->Item(TMainItem::ZoomOut1),
                                                        form->Item(TMainItem::ActualSize1)}));
            // The third action is ActualSize1. The zoom is 0.125 at this point, so the final check
            // for 1 shows that the action worked.
            menu->actions().at(2)->trigger();
            // Triggering an action from code does not close the popup, so it is closed here.
            menu->close();
        } else {
            ADD_FAILURE() << "no context menu";
        }
    });
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(10, 10),
                           child->Image1->mapToGlobal(QPoint(10, 10)));
    QCoreApplication::sendEvent(child->Image1, &menu);
    Pump();
    EXPECT_EQ(child->ZoomFactor(), 1.0);
}

TEST_F(ZoomTest, ZoomedInPixelsAreWholeSquaresAndZoomedOutOnesAreBlended)
{
    const QImage picture = Checkers(64, 48);
    snap::TMDIChild* child = Open(picture);
    ASSERT_NE(child, nullptr);
    Click(TMainItem::ZoomIn1);
    Click(TMainItem::ZoomIn1);
    ASSERT_EQ(child->ZoomFactor(), 4.0);
    // Scrolled to the start, so that the first grabbed pixel belongs to picture pixel 0, 0 and the
    // divisions below hold.
    child->HorzScrollBar->setValue(0);
    child->VertScrollBar->setValue(0);
    const QImage shown = child->Image1->grab().toImage();
    // The grab may be smaller than the zoomed picture, so both limits apply. Integer division maps
    // columns 12 to 15 to picture column 3, and the mask leaves alpha out of the comparison.
    for (int y = 0; y < 48 * 4 && y < shown.height(); ++y)
        for (int x = 0; x < 64 * 4 && x < shown.width(); ++x)
            ASSERT_EQ(shown.pixel(x, y) & 0xffffffu, picture.pixel(x / 4, y / 4) & 0xffffffu)
                << x << "," << y;

    // At 1/2 each screen pixel blends the four it covers: grey from black and white.
    Click(TMainItem::ActualSize1);
    Click(TMainItem::ZoomOut1);
    const QImage reduced = child->Image1->grab().toImage();
    // A block of two by two checkers holds two black and two white pixels, with a mean of 127.5;
    // the tolerance of 8 leaves room for the scaling filter.
    const QRgb c = reduced.pixel(10, 10);
    EXPECT_NEAR(qGray(c), 128, 8);
}

TEST_F(ZoomTest, AShiftDragMeasuresInTheRulersUnitAndLeavesThePictureAsItWas)
{
    const QImage picture = Checkers(400, 300);
    snap::TMDIChild* child = Open(picture);
    ASSERT_NE(child, nullptr);
    // Both references are taken before the first drag, one of the encoded picture and one of the
    // view.
    const QByteArray saved = child->Image1->Picture().Graphic()->SaveToBytes("a.bmp");
    const QImage before = child->Image1->grab().toImage();

    Mouse(child, QEvent::MouseButtonPress, {10, 20}, Qt::ShiftModifier);
    Mouse(child, QEvent::MouseMove, {70, 40}, Qt::ShiftModifier);
    // Both end pixels count: 70 - 10 + 1 is 61 and 40 - 20 + 1 is 21.
    EXPECT_EQ(Readout(), "61 x 21 px");
    Mouse(child, QEvent::MouseMove, {129, 64}, Qt::ShiftModifier);
    EXPECT_EQ(Readout(), "120 x 45 px");
    Mouse(child, QEvent::MouseButtonRelease, {129, 64}, Qt::ShiftModifier);
    // The band outlives the release; only its end is fixed by it.
    EXPECT_EQ(child->MeasuredPixels(), QRect(10, 20, 120, 45));
    EXPECT_EQ(child->Image1->BandText(), "120 x 45 px");
    // Dragged back over the start and past the picture's edge, it stops there.
    Mouse(child, QEvent::MouseButtonPress, {10, 20}, Qt::ShiftModifier);
    Mouse(child, QEvent::MouseMove, {-40, -40}, Qt::ShiftModifier);
    Mouse(child, QEvent::MouseButtonRelease, {-40, -40}, Qt::ShiftModifier);
    // The end is held to 0, 0 and the start pixel still counts, so columns 0 to 10 and rows 0 to
    // 20 make 11 x 21.
    EXPECT_EQ(child->MeasuredPixels(), QRect(0, 0, 11, 21));
    Mouse(child, QEvent::MouseButtonPress, {5, 5}, Qt::ShiftModifier);
    Mouse(child, QEvent::MouseMove, {129, 64}, Qt::ShiftModifier);
    Mouse(child, QEvent::MouseButtonRelease, {129, 64}, Qt::ShiftModifier);

    // In the unit the rulers show.
    child->Button1->click();
    // The band is now 125 x 60 pixels: 125 / 96 is 1.302 and 60 / 96 is 0.625, which rounds up to
    // 0.63. The text follows the unit without a new drag.
    EXPECT_EQ(child->Image1->BandText(), "1.30 x 0.63 in");
    child->Button1->click();
    child->Button1->click();
    EXPECT_EQ(child->Image1->BandText(), "3.31 x 1.59 cm");

    // Shown over the picture, never in it: its pixels, what Copy and Save give are unchanged.
    const QImage withBand = child->Image1->grab().toImage();
    // Shows first that the band is drawn at all; without this the checks for an unchanged picture
    // would prove little.
    EXPECT_NE(withBand, before);
    const auto* bitmap = dynamic_cast<const snap::TBitmap*>(child->Image1->Picture().Graphic());
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->Image(), picture);
    EXPECT_EQ(child->Image1->Picture().Graphic()->SaveToBytes("a.bmp"), saved);
    Click(TMainItem::CopyItem);
    // The clipboard may hand the image back in another format, so it is converted to the one
    // Checkers used before the two are compared.
    EXPECT_EQ(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), picture);

    // A plain click takes the band away, and the view is the picture again.
    Mouse(child, QEvent::MouseButtonPress, {200, 200}, Qt::NoModifier);
    Mouse(child, QEvent::MouseButtonRelease, {200, 200}, Qt::NoModifier);
    EXPECT_TRUE(child->MeasuredPixels().isEmpty());
    EXPECT_EQ(child->Image1->grab().toImage(), before);
}

} // namespace
