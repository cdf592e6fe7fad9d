// What a window that draws its own frame shows of itself: its client without the invisible
// shadow borders it declares, and nothing changed by a declaration that cannot be one.

#include "platform/x11/X11WindowLocator.h"

#include <gtest/gtest.h>

TEST(FrameExtents, TheDeclaredBordersAreLeftOutAndBadDeclarationsTakeTheClientWhole)
{
    const QRect client(100, 50, 300, 200);
    const struct {
        const char* name;
        QList<std::uint32_t> extents; // left, right, top, bottom
        QRect shown;                  // null: taken whole
    } kCases[] = {
        {"shadows on all sides", {10, 20, 5, 15}, QRect(110, 55, 270, 180)},
        {"none", {0, 0, 0, 0}, client},
        {"one pixel left", {150, 149, 0, 0}, QRect(250, 50, 1, 200)},
        {"nothing left across", {150, 150, 0, 0}, QRect()},
        {"nothing left down", {0, 0, 100, 100}, QRect()},
        {"beyond 32 bits together", {0xffffffffu, 0xffffffffu, 0, 0}, QRect()},
        {"three values", {10, 10, 10}, QRect()},
        {"five values", {1, 2, 3, 4, 5}, QRect()},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(snap::x11::VisibleClient(client, c.extents), c.shown);
    }
    EXPECT_TRUE(snap::x11::VisibleClient(QRect(), {0, 0, 0, 0}).isNull());
}
