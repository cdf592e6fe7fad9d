/*
 * Turns the bytes of a main window's saved state into toolbar lines that can be edited, and back
 * into bytes for a restore. Parse copies everything ahead of the toolbar section into head_
 * untouched and decodes that section into Lines. Serialize joins the same head to a section
 * rebuilt from Lines, so a usable state starts with Parse. Both set the same stream version, which
 * keeps the encoding equal both ways.
 */
#include "toolkit/toolbars/MainWindowState.h"

#include <QDataStream>
#include <QIODevice>

namespace snap {

namespace {

constexpr int kVersionMarker = 0xff;
constexpr quint8 kDockWidgetMarker = 0xfd;
constexpr quint8 kToolBarMarker = 0xfc;
constexpr int kAreas = 4;
// A main window with a handful of toolbars; more than this is not a state of ours.
constexpr int kMaxLines = 64;
constexpr int kMaxItems = 64;

// Qt packs a floating rectangle into two words: x and width in the first (after a floating
// bit), y and height in the second, positions offset by 0x7fff.
QRect Unpack(quint32 g0, quint32 g1, bool& floating)
{
    floating = g0 & 1;
    if (!floating)
        return {};
    // Drops the floating bit, which leaves x in the low 16 bits and the width above it. A stored
    // 32867 gives x = 32867 - 32767 = 100.
    g0 >>= 1;
    const int x = int(g0 & 0xffff) - 0x7fff;
    const int y = int(g1 & 0xffff) - 0x7fff;
    return QRect(x, y, int((g0 >> 16) & 0xffff), int((g1 >> 16) & 0xffff));
}

void Pack(const TToolBarStateItem& item, quint32& g0, quint32& g1)
{
    g0 = g1 = 0;
    if (!item.Floating)
        return;
    const QRect& r = item.Rect;
    g0 = (quint32(r.width()) & 0xffff) << 16 | (quint32(r.x() + 0x7fff) & 0xffff);
    g1 = (quint32(r.height()) & 0xffff) << 16 | (quint32(r.y() + 0x7fff) & 0xffff);
    // The shift pushes out the top bit of the width, so only 15 bits of it survive: 40000 would
    // come back as 7232. Storable's limit of 0x7fff rules that out.
    g0 = g0 << 1 | 1;
}

} // namespace

bool TMainWindowState::Storable(const QRect& r)
{
    return r.x() >= -0x7fff && r.x() <= 0x7fff && r.y() >= -0x7fff && r.y() <= 0x7fff &&
           r.width() > 0 && r.width() <= 0x7fff && r.height() > 0 && r.height() <= 0x7fff;
}

std::optional<TMainWindowState> TMainWindowState::Parse(const QByteArray& state)
{
    QDataStream s(state);
    s.setVersion(QDataStream::Qt_5_0);
    qint32 marker = 0;
    qint32 version = 0;
    s >> marker >> version;
    if (s.status() != QDataStream::Ok || marker != kVersionMarker)
        return std::nullopt;

    TMainWindowState out;
    bool toolBars = false;
    while (!s.atEnd()) {
        quint8 section = 0;
        s >> section;
        if (section == kDockWidgetMarker) {
            // Only the empty dock part: no dock widgets in this window.
            qint32 count = -1;
            qint32 w = 0, h = 0, corner = 0;
            s >> count;
            if (count != 0)
                return std::nullopt;
            s >> w >> h;
            for (int i = 0; i < 4; ++i)
                s >> corner;
        } else if (section == kToolBarMarker && !toolBars) {
            // The section byte is already read, so one is taken off to leave it out; Serialize
            // writes it again. With the dock part in front, the head is 8 + 29 = 37 bytes.
            out.head_ = state.left(int(s.device()->pos()) - 1);
            toolBars = true;
            qint32 lines = 0;
            s >> lines;
            if (lines < 0 || lines > kMaxLines)
                return std::nullopt;
            for (int j = 0; j < lines; ++j) {
                TToolBarStateLine line;
                qint32 count = 0;
                s >> line.Area >> count;
                if (line.Area < 0 || line.Area >= kAreas || count < 0 || count > kMaxItems)
                    return std::nullopt;
                for (int k = 0; k < count; ++k) {
                    TToolBarStateItem item;
                    quint8 shown = 0;
                    quint32 g0 = 0, g1 = 0;
                    s >> item.Name >> shown >> item.Pos >> item.PreferredSize >> g0 >> g1;
                    item.Shown = shown & 1;
                    item.Vertical = shown & 2;
                    item.Rect = Unpack(g0, g1, item.Floating);
                    line.Items.append(item);
                }
                out.Lines.append(line);
            }
        } else {
            return std::nullopt;
        }
        // A read past the end throws nothing: it leaves numbers at zero and sets the status. The
        // limits keep the loops above short until this check turns a cut-off state away.
        if (s.status() != QDataStream::Ok)
            return std::nullopt;
    }
    if (!toolBars)
        return std::nullopt;
    return out;
}

QByteArray TMainWindowState::Serialize() const
{
    QByteArray data = head_;
    // Append starts the writing after the copied head instead of over its first byte.
    QDataStream s(&data, QIODevice::WriteOnly | QIODevice::Append);
    s.setVersion(QDataStream::Qt_5_0);
    s << kToolBarMarker << qint32(Lines.size());
    for (const TToolBarStateLine& line : Lines) {
        s << qint32(line.Area) << qint32(line.Items.size());
        for (const TToolBarStateItem& item : line.Items) {
            quint32 g0 = 0, g1 = 0;
            Pack(item, g0, g1);
            s << item.Name << quint8((item.Shown ? 1 : 0) | (item.Vertical ? 2 : 0))
              << qint32(item.Pos) << qint32(item.PreferredSize) << g0 << g1;
        }
    }
    return data;
}

} // namespace snap
