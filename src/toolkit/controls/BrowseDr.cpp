/*
 * Lets the user pick a folder from a tree and reports each move of the cursor on the way. The
 * component keeps title, status text, OK permission and selection, and copies them into a window
 * that exists only for one run. Execute first offers the run to the seam; without an answer it
 * goes through Open, the modal loop and Finish. Moves travel from the tree's selection model
 * through the window's OnMoved to the component's OnSelChanged, while the selection itself changes
 * only when a run is confirmed.
 */
#include "toolkit/controls/BrowseDr.h"

#include "toolkit/core/AnswerSeam.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace snap {

namespace {

// Created on first use and shared by all the static seam methods, so installed answers apply to
// every browser component.
TAnswerSeam<TBrowseDirectoryRequest>& Seam()
{
    static TAnswerSeam<TBrowseDirectoryRequest> seam;
    return seam;
}

// The nearest folder of path that exists, or empty.
QString ExistingFolder(const QString& path)
{
    // An empty path must stop here, since QDir would take it for the current directory.
    if (path.isEmpty())
        return {};
    QString p = QDir::cleanPath(QDir(path).absolutePath());
    // Climbs one level at a time: if only /home/a exists, /home/a/b/c is tried, then /home/a/b,
    // then /home/a is returned. The root is its own parent, which ends the loop if nothing was
    // found.
    while (!p.isEmpty()) {
        if (QFileInfo(p).isDir())
            return p;
        const QString up = QFileInfo(p).path();
        if (up == p)
            break;
        p = up;
    }
    return {};
}

// A one-line status that shows the end of a long path rather than widening the dialog.
class TStatusLine : public QLabel {
public:
    using QLabel::QLabel;
    void SetFullText(const QString& text)
    {
        full_ = text;
        setToolTip(text);
        Elide();
    }
    const QString& FullText() const { return full_; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        Elide();
    }
    // A minimum width of 0 lets the dialog become narrower than the text.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

private:
    // Shortens from full_ rather than from the label's present text, so widening the dialog brings
    // the lost characters back.
    void Elide() { setText(fontMetrics().elidedText(full_, Qt::ElideMiddle, width())); }
    QString full_;
};

} // namespace

// --- the window ----------------------------------------------------------------------------

TBrowseDirectoryForm::TBrowseDirectoryForm(QWidget* parent, const QString& title)
    : QDialog(parent), tree_(new QTreeView(this)), model_(new QFileSystemModel(this)),
      status_(new TStatusLine(this)), keepInView_(new QTimer(this))
{
    setWindowTitle(title);
    setObjectName(QStringLiteral("BrowseDirectoryForm"));
    setModal(true);

    // Only folders and drives are listed, without the "." and ".." entries.
    model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    model_->setReadOnly(true);
    model_->setRootPath(QStringLiteral("/"));
    tree_->setModel(model_);
    for (int c = 1; c < model_->columnCount(); ++c)
        tree_->hideColumn(c);
    tree_->header()->hide();
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    tree_->setUniformRowHeights(true);
    tree_->setAccessibleName(QStringLiteral("Folders"));

    status_->setObjectName(QStringLiteral("StatusLine"));
    status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    cancel_ = buttons->button(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(status_);
    layout->addWidget(tree_, 1);
    layout->addWidget(buttons);
    resize(380, 420);

    // Connected before Start runs, so the first selection also goes through here and is reported.
    connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                UpdateOk();
                const QString path = current.isValid() ? model_->filePath(current) : QString();
                // Start stores startPath_ before selecting it, so its own selection does not count
                // as a move by the user; any other path does, and stops the automatic scrolling.
                if (path != startPath_)
                    userMoved_ = true;
                if (OnMoved && !path.isEmpty())
                    OnMoved(path);
            });
    // Folders load and sort in the background, shifting the rows; keep the start folder in
    // view until the user moves or scrolls.
    keepInView_->setSingleShot(true);
    // With an interval of 0 the timer fires once control is back in the event loop, so a burst of
    // model signals ends in one scroll after the rows have shifted.
    keepInView_->setInterval(0);
    connect(keepInView_, &QTimer::timeout, this, [this] {
        if (!userMoved_ && tree_->currentIndex().isValid())
            tree_->scrollTo(tree_->currentIndex(), QAbstractItemView::PositionAtCenter);
    });
    const auto keep = [this] {
        if (!userMoved_)
            keepInView_->start();
    };
    connect(model_, &QFileSystemModel::directoryLoaded, this, keep);
    connect(model_, &QAbstractItemModel::rowsInserted, this, keep);
    connect(model_, &QAbstractItemModel::layoutChanged, this, keep);
    // actionTriggered comes from the user working the scroll bar, not from scrollTo setting its
    // value, so the automatic scrolling does not switch itself off.
    for (QScrollBar* bar : {tree_->verticalScrollBar(), tree_->horizontalScrollBar()})
        connect(bar, &QAbstractSlider::actionTriggered, this, [this] { userMoved_ = true; });
    UpdateOk();
}

void TBrowseDirectoryForm::SetStatusText(const QString& text)
{
    // The cast holds because the constructor makes status_ a TStatusLine; the member is a plain
    // QLabel as that type is known only in this file.
    static_cast<TStatusLine*>(status_)->SetFullText(text);
}

void TBrowseDirectoryForm::SetOkAllowed(bool allowed)
{
    okAllowed_ = allowed;
    UpdateOk();
}

void TBrowseDirectoryForm::UpdateOk()
{
    // Both conditions are needed, so this runs again whenever the permission or the current folder
    // changes.
    ok_->setEnabled(okAllowed_ && tree_->currentIndex().isValid());
}

bool TBrowseDirectoryForm::Start(const QString& path)
{
    // Both fields must be set before setCurrentIndex below, whose signal handler compares against
    // startPath_ and may set userMoved_.
    startPath_ = ExistingFolder(path);
    userMoved_ = false;
    if (startPath_.isEmpty())
        return false;
    const QModelIndex index = model_->index(startPath_);
    if (!index.isValid())
        return false;
    tree_->setCurrentIndex(index);
    tree_->expand(index);
    tree_->scrollTo(index, QAbstractItemView::PositionAtCenter);
    return true;
}

void TBrowseDirectoryForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Start usually scrolled before the window was laid out, so the folder is centred again once
    // it is shown.
    if (!userMoved_)
        keepInView_->start();
}

QString TBrowseDirectoryForm::CurrentPath() const
{
    const QModelIndex index = tree_->currentIndex();
    return index.isValid() ? model_->filePath(index) : QString();
}

// --- the component -------------------------------------------------------------------------

TBrowseDirectoryDlg::TBrowseDirectoryDlg(QObject* parent) : QObject(parent) {}

TBrowseDirectoryDlg::~TBrowseDirectoryDlg()
{
    // The guarded pointer is null if a parent widget has already destroyed the window, and
    // deleting null does nothing.
    delete form_.data();
}

void TBrowseDirectoryDlg::SetTitle(const QString& title)
{
    title_ = title;
    if (form_)
        form_->setWindowTitle(title);
}

void TBrowseDirectoryDlg::SetStatusText(const QString& text)
{
    statusText_ = text;
    if (form_)
        form_->SetStatusText(text);
}

void TBrowseDirectoryDlg::SetEnableOKButton(bool enable)
{
    enableOK_ = enable;
    if (form_)
        form_->SetOkAllowed(enable);
}

void TBrowseDirectoryDlg::SelectionMoved(const QString& path)
{
    if (OnSelChanged)
        OnSelChanged(path);
}

bool TBrowseDirectoryDlg::Execute(QWidget* parent)
{
    const TBrowseDirectoryRequest request{objectName(), title_, statusText_, selection_, enableOK_};
    // Two levels of optional: an empty outer one means no answer was supplied and the real window
    // opens, an empty inner one is a cancel, and a value is the chosen folder.
    if (auto answer = TBrowseDirectorySeam::Take(request)) {
        if (!answer->has_value())
            return false;
        SelectionMoved(**answer);
        selection_ = **answer;
        return true;
    }
    // a second run while one is open (a command started from inside the first) is refused
    if (form_)
        return false;
    TBrowseDirectoryForm* form = Open(parent);
    const bool accepted = form->exec() == QDialog::Accepted;
    return Finish(accepted);
}

TBrowseDirectoryForm* TBrowseDirectoryDlg::Open(QWidget* parent)
{
    // A window left from an earlier direct call is replaced. Execute has already turned back in
    // that case, so the window of a running modal loop is not deleted from there.
    delete form_.data();
    form_ = new TBrowseDirectoryForm(parent, title_);
    form_->SetStatusText(statusText_);
    form_->SetOkAllowed(enableOK_);
    // Set before Start, so the caller hears of the starting folder too.
    form_->OnMoved = [this](const QString& path) { SelectionMoved(path); };
    form_->Start(selection_);
    return form_;
}

bool TBrowseDirectoryDlg::Finish(bool accepted)
{
    // The window may have been destroyed during the run, for instance with its parent; that counts
    // as not confirmed.
    if (!form_)
        return false;
    const QString chosen = form_->CurrentPath();
    // enableOK_ is tested again because a direct caller can pass true without the OK button having
    // been pressed.
    const bool confirmed = accepted && enableOK_ && !chosen.isEmpty();
    form_->OnMoved = nullptr;
    form_->hide();
    // Deletion waits for the event loop, while form_ is cleared at once so that a new run can
    // start straight away; OnMoved is already cut, so the old window reports nothing more.
    form_->deleteLater();
    form_ = nullptr;
    if (confirmed)
        selection_ = chosen;
    return confirmed;
}

// --- the test seam -------------------------------------------------------------------------

void TBrowseDirectorySeam::Install()
{
    Seam().Install();
}

void TBrowseDirectorySeam::Remove()
{
    Seam().Remove();
}

void TBrowseDirectorySeam::Answer(std::optional<QString> folder)
{
    Seam().Answer(std::move(folder));
}

// Returns a reference, so changes a caller makes reach the shared list.
QList<TBrowseDirectoryRequest>& TBrowseDirectorySeam::Asked()
{
    return Seam().Asked();
}

bool TBrowseDirectorySeam::Installed()
{
    return Seam().Installed();
}

std::optional<std::optional<QString>>
TBrowseDirectorySeam::Take(const TBrowseDirectoryRequest& request)
{
    return Seam().Take(request);
}

} // namespace snap
