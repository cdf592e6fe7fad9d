#pragma once

// Pictures: a TPicture holds no graphic or one TGraphic (bitmap, icon or metafile).

#include <QByteArray>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>

class QPainter;
class QMimeData;

namespace snap {

class TGraphic {
public:
    virtual ~TGraphic() = default;
    virtual std::unique_ptr<TGraphic> Clone() const = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // Replaces the graphic from file bytes; raises EInvalidGraphic with the class's message.
    virtual void LoadFromBytes(const QByteArray& bytes) = 0;
    // The graphic decides the format; targetName matters only where a format says so (a
    // metafile saved under a ".wmf" name).
    virtual QByteArray SaveToBytes(const QString& targetName) const = 0;
    // SaveToBytes through the atomic writer; raises as it does, or EFCreateError, and leaves
    // any old file as it was on failure. A graphic may write its bytes as they are made.
    virtual void SaveToFile(const QString& path) const;
    virtual void Draw(QPainter& painter, const QRect& target) const = 0;
    // Adds this graphic's clipboard formats; raises EClipboardException where it has none.
    virtual void CopyToClipboard(QMimeData& data) const = 0;
};

// Picture files larger than this are refused as not valid before they are read in full.
constexpr qsizetype kMaxPictureFileBytes = qsizetype(512) << 20;

class TPicture {
public:
    TPicture() = default;
    TPicture(const TPicture&) = delete;
    TPicture& operator=(const TPicture&) = delete;

    TGraphic* Graphic() const { return graphic_.get(); }
    bool Empty() const { return !graphic_; }
    int Width() const { return graphic_ ? graphic_->Width() : 0; }
    int Height() const { return graphic_ ? graphic_->Height() : 0; }

    // Takes a copy; the caller keeps and releases its own.
    void Assign(const TGraphic* graphic);
    void Take(std::unique_ptr<TGraphic> graphic);
    void Clear();

    // Chooses the graphic by the extension alone (bmp, ico, wmf, emf; png, jpg, jpeg and, where
    // Qt has its plugin, webp as bitmaps; any case). Raises
    // "Unknown picture file extension (.%s)", "Cannot open file %s" or the graphic's own
    // "... is not valid"; on any failure the picture keeps what it had.
    void LoadFromFile(const QString& path);
    // Writes the graphic's own format; an empty picture writes nothing and creates no file.
    void SaveToFile(const QString& path) const;
    void Draw(QPainter& painter, const QRect& target) const;

    // Called after every change of the graphic.
    std::function<void()> OnChange;

private:
    void Changed();
    std::unique_ptr<TGraphic> graphic_;
};

} // namespace snap
