// Start-up with the user interface scaled by 2: the main window is sized in the screen's logical
// pixels (as at 96 dpi), and metafiles come up at their natural size in device pixels, the ones
// an image window shows a picture pixel as.

#include "MainFormFixture.h"

#include "formats/graphics/Metafile.h"
#include "shell/Program.h"

using namespace snap;
using namespace snaptest;

namespace {

// Before the test program's QApplication exists.
const bool scaled = qputenv("QT_SCALE_FACTOR", "2");

void Add(QByteArray& b, quint32 v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b.append(char((v >> (8 * i)) & 0xff));
}

// A placeable WMF one inch wide and half an inch high, with nothing drawn.
QByteArray OneInchWmf()
{
    QByteArray p;
    Add(p, 0x9AC6CDD7u, 4);
    Add(p, 0, 2);
    for (quint32 v : {0u, 0u, 1440u, 720u})
        Add(p, v, 2);
    Add(p, 1440, 2); // units per inch
    Add(p, 0, 4);
    quint16 sum = 0;
    for (int i = 0; i < 10; ++i)
        sum ^= quint16(quint8(p[2 * i]) | (quint8(p[2 * i + 1]) << 8));
    Add(p, sum, 2);
    QByteArray end;
    Add(end, 3, 4); // the end record: three words, function 0
    Add(end, 0, 2);
    QByteArray h;
    Add(h, 1, 2);
    Add(h, 9, 2);
    Add(h, 0x300, 2);
    Add(h, quint32((18 + end.size()) / 2), 4);
    Add(h, 0, 2);
    Add(h, 3, 4);
    Add(h, 0, 2);
    return p + h + end;
}

class ScaledStartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        app = std::make_unique<TApplication>();
        screen = std::make_unique<TScreen>();
        app->SetExeName(folder.path() + "/snapholme32");
        app->SetClock(std::make_unique<TFakeClock>());
        TMessageSeam::Install();
    }
    void TearDown() override
    {
        program.reset();
        Pump();
        TMessageSeam::Remove();
        screen.reset();
        app.reset();
    }
    QTemporaryDir folder;
    std::unique_ptr<TApplication> app;
    std::unique_ptr<TScreen> screen;
    TFakeServices fakes;
    std::unique_ptr<TProgram> program;
};

} // namespace

TEST_F(ScaledStartupTest, WindowInLogicalPixelsAndMetafilesInDevicePixels)
{
    ASSERT_TRUE(scaled);
    // A 1024x768 screen in device pixels is 512x384 in logical ones.
    fakes.screen->image = QImage(1024, 768, QImage::Format_RGB32);
    program = StartProgram(fakes.services);
    ASSERT_NE(program->Main, nullptr);
    EXPECT_EQ(program->Main->size(), QSize(720, 384 - 384 / 3));

    TMetafile inch;
    inch.LoadFromBytes(OneInchWmf());
    EXPECT_EQ(QSize(inch.Width(), inch.Height()), QSize(192, 96));
}
