#pragma once

// The image window: one picture at its natural size, rulers along its top and left edges, a
// units button where they meet, and the close question.

#include "documents/ImageView.h"
#include "toolkit/rulers/RulerU.h"

#include <QPointer>
#include <QWidget>

class QAction;
class QMdiSubWindow;
class QScrollBar;
class QToolButton;

namespace snap {

class TImage;
class TMDIChild;

// What an image window needs of the main window that holds it.
class IChildHost {
public:
    virtual ~IChildHost() = default;
    virtual bool RulersChecked() const = 0;
    virtual bool ForceCloseChecked() const = 0;
    virtual void SetImageNamePanel(const QString& text) = 0;
    virtual void SetCurrentImageName(const QString& name) = 0;
    // Applies the Save rule to this window; raises on failure.
    virtual void SaveChild(TMDIChild* child) = 0;
    // The readout of what the pointer is over in the picture; empty clears it.
    virtual void SetReadoutPanel(const QString& text) = 0;
    // The zoom commands, for the window's context menu.
    virtual QList<QAction*> ViewActions() const = 0;
};

class TMDIChild : public QWidget {
    Q_OBJECT
public:
    TMDIChild(IChildHost& host, QWidget* parent = nullptr);
    ~TMDIChild() override;

    TImage* Image1 = nullptr;
    QWidget* Panel1 = nullptr;
    THRuler* HRuler1 = nullptr;
    QToolButton* Button1 = nullptr;
    QWidget* Panel2 = nullptr;
    TVRuler* VRuler1 = nullptr;
    QScrollBar* HorzScrollBar = nullptr;
    QScrollBar* VertScrollBar = nullptr;

    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString& caption) { setWindowTitle(caption); }

    // The frame around it inside the main window's client area.
    QMdiSubWindow* SubWindow() const;
    // True from the moment its close went ahead until it is destroyed.
    bool Closing() const { return closing_; }
    // The close question alone: true when the window agrees to close. Nothing closes yet.
    bool CloseQuery() { return FormCloseQuery(); }
    // Closes a window that has already agreed, without asking again.
    void CloseAgreed();

    void SetSizeHint();
    void RangeToPicture();
    void FitToPicture();
    // Client size of the form (panels, picture and scroll bars together).
    QSize ClientSize() const;
    void SetClientSize(const QSize& size);
    int HorzRange() const { return hRange_; }
    int VertRange() const { return vRange_; }
    // The ruler margins of the moment: the panels' sizes while the Rulers switch is on.
    int LeftMargin() const;
    int TopMargin() const;

    // Shows or hides the two ruler panels and lays them out at once, so the margins read next
    // are the panels' real sizes.
    void SetRulersVisible(bool on);

    // The zoom, in powers of two from 1/8 to 32 device pixels per picture pixel. A step keeps
    // the picture point under the pointer (or the view's centre) where it is; false at the end
    // of the steps.
    double ZoomFactor() const { return zoom_.Factor(); }
    bool ZoomIn();
    bool ZoomOut();
    void ActualSize();
    // Where the picture stands on the window's device pixels at the moment.
    TViewMapping Mapping() const;
    // The pixels a Shift+drag measured (both corners included); empty when none.
    QRect MeasuredPixels() const { return band_.Pixels(); }

    void FormShow();
    void FormActivate();
    void FormResize();
    void Button1Click();

    QSize sizeHint() const override { return defaultSize_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool FormCloseQuery();
    // The picture's size in the window's own (logical) pixels.
    QSize PictureExtent() const;
    void Relayout();
    void ApplyRulerVisibility();
    void ScrollChanged();
    void ZoomTo(int exponent);
    // The rulers' marks and the readout for the pointer as it stands.
    void ShowPointer();
    QRgb PictureColour(const QPoint& pixel) const;
    IChildHost& host_;
    TZoom zoom_;
    TMeasureBand band_;
    bool measuring_ = false; // a Shift+drag is on
    bool readoutShown_ = false;
    // Over the picture control, in the top-level window's pixels: the widget's own position
    // of a pointer event is rounded to whole pixels, which a scaled screen splits.
    std::optional<QPointF> pointer_;
    int design_ = 30;
    QSize defaultSize_;
    int hRange_ = 0;
    int vRange_ = 0;
    bool closing_ = false;
    bool agreed_ = false;
    bool shown_ = false;
};

} // namespace snap
