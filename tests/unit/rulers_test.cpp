// Rulers: where the graduations and numbers fall, and what the strips look like.

#include "toolkit/rulers/RulerU.h"

#include <QFontMetrics>
#include <QImage>
#include <QPixmap>
#include <climits>
#include <cmath>
#include <gtest/gtest.h>
#include <utility>

using snap::RulerTicks;
using snap::TCustomRuler;
using snap::THRuler;
using snap::TRulerLayout;
using snap::TRulerTick;
using snap::TRulerUnits;
using snap::TVRuler;

namespace {

using Labels = std::vector<std::pair<int, QString>>;

// Keeps the numbered graduations only, in their given order, and stops taking them after count, so
// a test can look at the first few of a long strip.
Labels LabelsOf(const std::vector<TRulerTick>& ticks, std::size_t count = SIZE_MAX)
{
    Labels labels;
    for (const TRulerTick& t : ticks)
        if (!t.label.isEmpty() && labels.size() < count)
            labels.emplace_back(t.pos, t.label);
    return labels;
}

// The range is half open: a graduation at from is included, one at to is not. A division can thus
// be taken from one number up to the next without counting the next.
std::vector<int> Positions(const std::vector<TRulerTick>& ticks, int from, int to)
{
    std::vector<int> out;
    for (const TRulerTick& t : ticks)
        if (t.pos >= from && t.pos < to)
            out.push_back(t.pos);
    return out;
}

// Uses the same range rule as Positions, so the two results match entry by entry.
std::vector<int> Levels(const std::vector<TRulerTick>& ticks, int from, int to)
{
    std::vector<int> out;
    for (const TRulerTick& t : ticks)
        if (t.pos >= from && t.pos < to)
            out.push_back(t.level);
    return out;
}

// Needs at least two labels, because the test takes the first two as the ends of the division it
// examines.
struct TScaleCase {
    const char* name;
    TRulerUnits units;
    int start;
    Labels firstLabels;
    std::vector<int> firstDivision; // positions from the zero up to the next number
    std::vector<int> levels;
};

// An inch is cut into sixteenths, and a lower level is a more important mark: 0 for the numbered
// one, 1 for the half (entry 8), 2 for the quarters, 3 for the eighths and 4 for the rest.
const std::vector<int> kInchLevels = {0, 4, 3, 4, 2, 4, 3, 4, 1, 4, 3, 4, 2, 4, 3, 4};
// Tenths have just three levels: the numbered mark, the half at entry 5, and the others.
const std::vector<int> kTenthLevels = {0, 4, 4, 4, 4, 1, 4, 4, 4, 4};

} // namespace

TEST(RulerTicks, GraduationsAndNumbersOfEachUnitAt96Dpi)
{
    // A start of -30 puts the zero at 30. Positions are rounded from exact values and not added up
    // from rounded steps: a centimetre is 37.795 pixels at 96 dpi, so the numbers 1, 2 and 3 fall
    // at 38, 76 and 113, with uneven gaps.
    const std::vector<TScaleCase> cases = {
        {"pixels",
         TRulerUnits::ruPixels,
         0,
         {{0, "0"}, {50, "50"}, {100, "100"}},
         {0, 5, 10, 15, 20, 25, 30, 35, 40, 45},
         kTenthLevels},
        {"pixels shifted",
         TRulerUnits::ruPixels,
         -30,
         {{30, "0"}, {80, "50"}, {130, "100"}},
         {30, 35, 40, 45, 50, 55, 60, 65, 70, 75},
         kTenthLevels},
        {"inches",
         TRulerUnits::ruInches,
         0,
         {{0, "0"}, {96, "1"}, {192, "2"}},
         {0, 6, 12, 18, 24, 30, 36, 42, 48, 54, 60, 66, 72, 78, 84, 90},
         kInchLevels},
        {"inches shifted",
         TRulerUnits::ruInches,
         -30,
         {{30, "0"}, {126, "1"}, {222, "2"}},
         {30, 36, 42, 48, 54, 60, 66, 72, 78, 84, 90, 96, 102, 108, 114, 120},
         kInchLevels},
        {"decimal inches shifted",
         TRulerUnits::ruDecInches,
         -30,
         {{30, "0"}, {126, "1"}, {222, "2"}},
         {30, 40, 49, 59, 68, 78, 88, 97, 107, 116},
         kTenthLevels},
        {"centimetres",
         TRulerUnits::ruCentims,
         0,
         {{0, "0"}, {38, "1"}, {76, "2"}, {113, "3"}},
         {0, 4, 8, 11, 15, 19, 23, 26, 30, 34},
         kTenthLevels},
        {"centimetres shifted",
         TRulerUnits::ruCentims,
         -30,
         {{30, "0"}, {68, "1"}, {106, "2"}, {143, "3"}},
         {30, 34, 38, 41, 45, 49, 53, 56, 60, 64},
         kTenthLevels},
    };
    for (const TScaleCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto ticks = RulerTicks(c.units, 96, c.start, 0, 400);
        const Labels labels = LabelsOf(ticks, c.firstLabels.size());
        EXPECT_EQ(labels, c.firstLabels);
        const int zero = c.firstLabels[0].first;
        const int next = c.firstLabels[1].first;
        EXPECT_EQ(Positions(ticks, zero, next), c.firstDivision);
        EXPECT_EQ(Levels(ticks, zero, next), c.levels);
        // Strictly rising positions also mean that no graduation is listed twice.
        for (std::size_t i = 1; i < ticks.size(); ++i)
            ASSERT_LT(ticks[i - 1].pos, ticks[i].pos);
    }
}

TEST(RulerTicks, PositionsBeforeTheZeroHaveGraduationsButNoNumbers)
{
    const auto ticks = RulerTicks(TRulerUnits::ruPixels, 96, -30, 0, 60);
    EXPECT_EQ(Positions(ticks, 0, 30), (std::vector<int>{0, 5, 10, 15, 20, 25}));
    // Position 0 is -30 on the scale and position 5 is -25, halfway between two numbered places,
    // so it gets level 1 although nothing there carries a number.
    EXPECT_EQ(Levels(ticks, 0, 30), (std::vector<int>{4, 1, 4, 4, 4, 4}));
    EXPECT_EQ(LabelsOf(ticks), (Labels{{30, "0"}}));

    // The zero lies before the strip: its number would start off the strip, so it is left out.
    const auto shifted = RulerTicks(TRulerUnits::ruInches, 96, 3, 0, 200);
    // With a start of 3 the one-inch mark moves to 96 - 3 = 93.
    EXPECT_EQ(LabelsOf(shifted), (Labels{{93, "1"}, {189, "2"}}));
}

TEST(RulerTicks, DeviceScaleRoundsEachPositionOnce)
{
    TRulerLayout layout;
    layout.scale = 2;
    // The start is counted before scaling and the result after it: the zero is at 30 * 2 = 60, and
    // 50 is at (50 + 30) * 2 = 160.
    EXPECT_EQ(LabelsOf(RulerTicks(TRulerUnits::ruPixels, 96, -30, 0, 300, layout)),
              (Labels{{60, "0"}, {160, "50"}, {260, "100"}}));

    // 0.2 cm lies at 37.559 px: 56.34 device pixels at 1.5, where rounding twice gives 57.
    layout.scale = 1.5;
    const auto cm = RulerTicks(TRulerUnits::ruCentims, 96, -30, 0, 110, layout);
    EXPECT_EQ(Positions(cm, 45, 110),
              (std::vector<int>{45, 51, 56, 62, 68, 73, 79, 85, 90, 96, 102, 107}));
}

TEST(RulerTicks, NumbersNeverCollideOrRunOffAndDivisionsNeverSmear)
{
    // The span is the room one number takes and the gap the space after it, both in device pixels.
    struct Case {
        const char* name;
        TRulerUnits units;
        int ppi;
        double scale;
        int span;
        int gap;
    };
    const std::vector<Case> cases = {
        {"inches at 10 dpi", TRulerUnits::ruInches, 10, 1, 16, 4},
        {"inches at 1 dpi", TRulerUnits::ruInches, 1, 1, 30, 4},
        {"centimetres at 5 dpi", TRulerUnits::ruCentims, 5, 1, 16, 4},
        {"decimal inches at 20 dpi, scale 2", TRulerUnits::ruDecInches, 20, 2, 32, 8},
        {"wide pixel numbers", TRulerUnits::ruPixels, 96, 1, 60, 4},
        {"pixels at scale 1.25", TRulerUnits::ruPixels, 96, 1.25, 40, 5},
        {"inches at 600 dpi", TRulerUnits::ruInches, 600, 1, 30, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The length is scaled too: a strip of 4000 is 5000 device pixels long at 1.25.
        TRulerLayout layout{c.scale, c.span, c.gap, int(4000 * c.scale)};
        const auto ticks = RulerTicks(c.units, c.ppi, -30, 0, layout.length, layout);
        const Labels labels = LabelsOf(ticks);
        ASSERT_GE(labels.size(), 2u);
        // At 10 dpi the inches are 10 pixels apart but a number needs 16 + 4 = 20, so some numbers
        // have to be dropped. The distance is measured from start to start, hence span plus gap.
        for (std::size_t i = 1; i < labels.size(); ++i)
            EXPECT_GE(labels[i].first - labels[i - 1].first, c.span + c.gap) << i;
        // The last number has to fit whole, not merely begin on the strip.
        EXPECT_LE(labels.back().first + c.span, layout.length);
        // The scale is cut to a whole number first: the least spacing is 3 pixels at scale 1.25
        // and 6 at scale 2. A centimetre at 5 dpi is under 2 pixels, so there even whole divisions
        // must be thinned.
        const int minSpacing = 3 * std::max(1, int(c.scale));
        for (std::size_t i = 1; i < ticks.size(); ++i)
            ASSERT_GE(ticks[i].pos - ticks[i - 1].pos, minSpacing) << ticks[i].pos;
    }
}

TEST(RulerTicks, NonsenseInputGivesNothingOrStaysBounded)
{
    // In turn: no resolution, a negative one, an empty range, a zero scale and a scale that is not
    // a number. Each gives an empty list instead of a division by zero or an endless loop.
    EXPECT_TRUE(RulerTicks(TRulerUnits::ruInches, 0, 0, 0, 100).empty());
    EXPECT_TRUE(RulerTicks(TRulerUnits::ruCentims, -96, 0, 0, 100).empty());
    EXPECT_TRUE(RulerTicks(TRulerUnits::ruPixels, 96, 0, 100, 100).empty());
    EXPECT_TRUE(RulerTicks(TRulerUnits::ruPixels, 96, 0, 0, 100, {0.0, 0, 0, 100}).empty());
    EXPECT_TRUE(RulerTicks(TRulerUnits::ruPixels, 96, 0, 0, 100, {NAN, 0, 0, 100}).empty());

    // No room for any number: the graduations are still there.
    const auto crowded =
        RulerTicks(TRulerUnits::ruPixels, 96, 0, 0, 100, {1.0, INT_MAX, INT_MAX, 100});
    // One graduation every 5 pixels from 0 to 95 makes 20. The huge span and gap must not overflow
    // when they are added.
    EXPECT_EQ(crowded.size(), 20u);
    EXPECT_TRUE(LabelsOf(crowded).empty());

    // Adding a position to such a start overflows an int, so this fails if the sum is not made in
    // a wider type. Millimetres are about 3.78 pixels apart, which gives some 265 graduations in
    // 1000 pixels.
    for (int start : {INT_MIN, INT_MAX}) {
        const auto ticks = RulerTicks(TRulerUnits::ruCentims, 96, start, 0, 1000);
        EXPECT_GT(ticks.size(), 200u);
        EXPECT_LT(ticks.size(), 300u);
    }
    // The 100 pixels cover 2147483547 to 2147483646, which holds two multiples of 50: 2147483550
    // and 2147483600.
    EXPECT_EQ(LabelsOf(RulerTicks(TRulerUnits::ruPixels, 96, INT_MAX - 100, 0, 100)).size(), 2u);
}

namespace {

const QColor kPaper(0xd4, 0xd0, 0xc8);

// Fixes colours, font and size so that the pixel checks do not depend on the desktop's settings.
// The length goes to the width of a horizontal ruler and to the height of a vertical one.
template <typename Ruler> void Dress(Ruler& r, int along, int across)
{
    QPalette pal = r.palette();
    pal.setColor(QPalette::Window, kPaper);
    pal.setColor(QPalette::WindowText, Qt::black);
    r.setPalette(pal);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(13);
    r.setFont(font);
    if (std::is_same_v<Ruler, THRuler>)
        r.resize(along, across);
    else
        r.resize(across, along);
}

// Magenta is neither paper nor ink, so whatever the ruler leaves unpainted stays recognisable. The
// ratio makes the widget paint at the asked scale, and a region is drawn at its own place in the
// full-size image, which lets a part be compared with the whole.
QImage Render(TCustomRuler& r, double scale, const QRegion& region = {})
{
    QImage img(QSize(int(std::lround(r.width() * scale)), int(std::lround(r.height() * scale))),
               QImage::Format_RGB32);
    img.setDevicePixelRatio(scale);
    img.fill(Qt::magenta);
    if (region.isEmpty())
        r.render(&img);
    else
        r.render(&img, region.boundingRect().topLeft(), region);
    return img;
}

// Leaves room for smoothed text: black has a grey value of 0 and the paper about 208, so strongly
// inked pixels count and faint edges do not.
bool Dark(QRgb c)
{
    return qGray(c) < 80;
}

// Pixel at (along, across) of a ruler image, so one check serves both orientations.
QRgb At(const QImage& img, bool horizontal, int along, int across)
{
    return horizontal ? img.pixel(along, across) : img.pixel(across, along);
}

} // namespace

TEST(RulerWidget, GraduationsAreCrispDarkColumnsOnTheBackground)
{
    for (double scale : {1.0, 2.0, 1.5}) {
        for (bool horizontal : {true, false}) {
            THRuler h;
            TVRuler v;
            TCustomRuler& r = horizontal ? static_cast<TCustomRuler&>(h) : v;
            if (horizontal)
                Dress(h, 500, 30);
            else
                Dress(v, 500, 30);
            r.SetStart(-30);
            for (TRulerUnits units : {TRulerUnits::ruPixels, TRulerUnits::ruInches,
                                      TRulerUnits::ruDecInches, TRulerUnits::ruCentims}) {
                SCOPED_TRACE(testing::Message() << "scale " << scale << " horizontal " << horizontal
                                                << " units " << int(units));
                r.SetUnits(units);
                // One combination goes through grab(), the ordinary way to picture a widget; the
                // others need an image with a chosen scale.
                const QImage img =
                    horizontal && scale == 1.0 ? r.grab().toImage() : Render(r, scale);
                const int length = int(std::lround(500 * scale));
                const int across = int(std::lround(30 * scale));
                // Lines are a whole number of device pixels wide, 1 at scale 1.5 and 2 at scale 2,
                // so they have no blurred edges.
                const int tickWidth = std::max(1, int(scale));
                const auto ticks = r.Ticks(0, length, scale);
                ASSERT_FALSE(ticks.empty());

                // Just inside the edge line: ink exactly at the graduations, paper between.
                const int row = across - tickWidth - 1;
                // The edge line takes the last tickWidth rows and this row is the one before them:
                // at scale 2 the strip is 60 across, the line covers 58 and 59, and the row is 57.
                // Here even the shortest graduation leaves ink.
                std::vector<bool> ink(length, false);
                for (const TRulerTick& t : ticks)
                    for (int i = 0; i < tickWidth; ++i)
                        ink[t.pos + i] = true;
                for (int a = 0; a < length; ++a) {
                    const QRgb c = At(img, horizontal, a, row);
                    // Exact colours are compared, so a smoothed or shifted line fails as surely as
                    // a missing one.
                    ASSERT_EQ(c, ink[a] ? QColor(Qt::black).rgb() : kPaper.rgb()) << "at " << a;
                }
                // The edge line runs the whole length.
                for (int a = 0; a < length; ++a)
                    ASSERT_TRUE(Dark(At(img, horizontal, a, across - 1))) << "at " << a;
                // Numbered graduations run up into the number band; the others stop short of
                // it, so a number thinned out leaves no long mark through its neighbour.
                const int clear = int((QFontMetrics(r.font()).ascent() + 2) * scale);
                // The probes differ by kind: a graduation without a number must not have reached
                // the level just below the digits, while a numbered one must already be dark close
                // to the top.
                for (const TRulerTick& t : ticks) {
                    if (t.label.isEmpty())
                        EXPECT_FALSE(Dark(At(img, horizontal, t.pos, clear))) << "at " << t.pos;
                    else
                        EXPECT_TRUE(Dark(At(img, horizontal, t.pos, int(3 * scale))));
                }
            }
        }
    }
}

TEST(RulerWidget, NumbersAreDrawnBesideTheirGraduations)
{
    for (bool horizontal : {true, false}) {
        SCOPED_TRACE(horizontal ? "horizontal" : "vertical");
        THRuler h;
        TVRuler v;
        TCustomRuler& r = horizontal ? static_cast<TCustomRuler&>(h) : v;
        if (horizontal)
            Dress(h, 300, 30);
        else
            Dress(v, 300, 30);
        r.SetStart(-30);
        const QImage img = r.grab().toImage();
        const auto labels = LabelsOf(r.Ticks(0, 300));
        // Fixes where the numbers are, since the pixel ranges probed below rest on the zero being
        // at 30.
        ASSERT_EQ(labels,
                  (Labels{{30, "0"}, {80, "50"}, {130, "100"}, {180, "150"}, {230, "200"}}));
        // Ink of "0" lies just after its graduation, and no ink before the graduation at 30.
        auto inkIn = [&](int from, int to) {
            // Rows 1 to 15 are the band the numbers are drawn in. The unnumbered graduations stop
            // below it, so ink found here comes from a digit or a numbered graduation.
            for (int a = from; a < to; ++a)
                for (int b = 1; b < 16; ++b)
                    if (Dark(At(img, horizontal, a, b)))
                        return true;
            return false;
        };
        // Starts at 31 to leave out the graduation at 30, which is dark itself.
        EXPECT_TRUE(inkIn(31, 45));
        EXPECT_FALSE(inkIn(0, 30));
    }
}

TEST(RulerWidget, NumbersLeaveRoomAtLowResolution)
{
    for (bool horizontal : {true, false}) {
        SCOPED_TRACE(horizontal ? "horizontal" : "vertical");
        THRuler h;
        TVRuler v;
        TCustomRuler& r = horizontal ? static_cast<TCustomRuler&>(h) : v;
        if (horizontal)
            Dress(h, 4000, 30);
        else
            Dress(v, 4000, 30);
        r.SetUnits(TRulerUnits::ruInches);
        // Inches are now 10 pixels apart, too close to number each one in a 13-pixel font.
        r.SetPixelsPerInch(10);
        const QFontMetrics fm(r.font());
        const Labels labels = LabelsOf(r.Ticks(0, 4000));
        ASSERT_GT(labels.size(), 10u);
        // Starts at the lowest int so that the first number passes; after that, end is where the
        // previous number's text stops.
        int end = INT_MIN;
        for (const auto& [pos, text] : labels) {
            EXPECT_GT(pos, end) << text.toStdString();
            // Uses the real width of each text, so the check holds for the font in use whatever
            // room the ruler itself reserved.
            end = pos + fm.horizontalAdvance(text);
        }
        EXPECT_LE(end, 4000);
    }
}

TEST(RulerWidget, PaintingPartOfTheStripMatchesPaintingAllOfIt)
{
    THRuler h;
    Dress(h, 600, 30);
    h.SetStart(-30);
    TVRuler v;
    Dress(v, 600, 30);
    for (double scale : {1.0, 2.0}) {
        // Only the horizontal ruler is shifted: its 100 is at 130 and its 200 at 230, while the
        // vertical one has them at 100 and 200. The two parts are placed to match.
        for (TCustomRuler* r : {static_cast<TCustomRuler*>(&h), static_cast<TCustomRuler*>(&v)}) {
            const bool horizontal = r == &h;
            const QImage full = Render(*r, scale);
            // Starts inside the number "100" and ends inside "200".
            const QRect part = horizontal ? QRect(140, 0, 100, 30) : QRect(0, 110, 30, 100);
            const QImage piece = Render(*r, scale, part);
            // The part is given in logical pixels and the images are in device pixels, so it has
            // to be scaled before copying.
            const QRect dev(part.topLeft() * scale, part.size() * scale);
            // A number that begins outside the part must still be drawn where it reaches in;
            // leaving out such numbers would cut "100" short here.
            ASSERT_EQ(piece.copy(dev), full.copy(dev)) << "scale " << scale;
            // The corner lies outside both parts and must keep its magenta, which proves that only
            // the part was painted.
            EXPECT_EQ(piece.pixel(0, 0), QColor(Qt::magenta).rgb());
        }
    }
}

TEST(RulerWidget, PropertiesAndHints)
{
    THRuler r;
    EXPECT_EQ(r.Units(), TRulerUnits::ruPixels);
    EXPECT_EQ(r.Start(), 0);
    EXPECT_EQ(r.PixelsPerInch(), 96);
    EXPECT_TRUE(r.autoFillBackground());
    // A resolution below 1 is raised to 1, since RulerTicks gives nothing at all for 0.
    r.SetPixelsPerInch(0);
    EXPECT_EQ(r.PixelsPerInch(), 1);

    // Without a bar the whole text serves as both tool tip and status tip. With one, the part
    // before it becomes the tool tip and the part after it the status tip.
    r.SetHint(QStringLiteral("Inches"));
    EXPECT_EQ(r.Hint(), "Inches");
    EXPECT_EQ(r.toolTip(), "Inches");
    EXPECT_EQ(r.statusTip(), "Inches");
    r.SetHint(QStringLiteral("Cm|Centimeters"));
    EXPECT_EQ(r.toolTip(), "Cm");
    EXPECT_EQ(r.statusTip(), "Centimeters");
}
