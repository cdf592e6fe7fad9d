/*
 * Edits the stored program options in a modal dialog and tells the main window about the result.
 * EditConfiguration drives it: it loads the settings file into the bound TConfigState and the
 * fields, runs ShowModal and, on OK, reads the fields back, saves them and then calls the state's
 * callbacks. The dialog object holds no settings of its own; its handlers work through the State
 * pointer, which must be bound before EditConfiguration runs. The arrows and the check box write
 * to that state while the dialog is still open, whereas the two directory fields are read only
 * after OK.
 */
#include "dialogs/Showcfg.h"
#include "toolkit/forms/Centre.h"

#include "dialogs/ProgramOptions.h"
#include "toolkit/controls/BrowseDr.h"
#include "toolkit/controls/Spin.h"
#include "toolkit/core/IniFiles.h"
#include "toolkit/core/SafeMath.h"
#include "toolkit/core/SysUtils.h"
#include "toolkit/forms/Dialogs.h"
#include "toolkit/forms/Fonts.h"
#include "toolkit/forms/Forms.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace snap {

// Empty unless something assigns it, in which case ShowModal calls it and never enters the modal
// loop. Being static, it applies to every instance until it is cleared.
std::function<int(TViewModifyDlg&)> TViewModifyDlg::ModalSeam;

namespace {

// Builds a white-on-navy edit field whose selection swaps the two colours, so selected text stays
// readable. The parent owns the field.
QLineEdit* NavyField(QWidget* parent, const char* name)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(QLatin1String(name));
    QPalette pal = field->palette();
    pal.setColor(QPalette::Base, QColor(0x00, 0x00, 0x80));
    pal.setColor(QPalette::Text, Qt::white);
    pal.setColor(QPalette::Highlight, Qt::white);
    pal.setColor(QPalette::HighlightedText, QColor(0x00, 0x00, 0x80));
    field->setPalette(pal);
    return field;
}

// Builds a small button that shows only an icon. The accessible name is taken from the hint
// because there is no text for a screen reader to read.
QToolButton* BrowseButton(QWidget* parent, const char* name, const QString& hint)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setIcon(parent->style()->standardIcon(QStyle::SP_DirOpenIcon));
    button->setFixedSize(25, 25);
    button->setToolTip(GetShortHint(hint));
    button->setStatusTip(GetLongHint(hint));
    button->setAccessibleName(GetShortHint(hint));
    return button;
}

// A step or browse runs as a command: an error shows the standard box and ends it there.
void Run(const std::function<void()>& command)
{
    // With no Application object there is nobody to show the error box, so the command runs bare
    // and its error reaches the caller.
    if (Application)
        Application->Guard(command);
    else
        command();
}

} // namespace

// Builds the controls, then the layouts, tab order, browse dialogs and handlers. Fixing the size
// and calling FormCreate come last: the size needs the finished layout, and FormCreate uses both
// browse dialogs.
TViewModifyDlg::TViewModifyDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ViewModifyDlg"));
    setWindowTitle(QStringLiteral("Configuration"));
    // CustomizeWindowHint drops the platform's default title bar buttons, so the frame gets just
    // the parts listed here: a title, a system menu and a close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint |
                   Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setModal(true);
    setFont(ArialPx(13));

    auto* bevel = new QFrame(this);
    bevel->setObjectName(QStringLiteral("Bevel1"));
    bevel->setFrameShape(QFrame::Box);
    bevel->setFrameShadow(QFrame::Sunken);

    Label1 = new QLabel(QStringLiteral("Program Directory:"), bevel);
    Label1->setObjectName(QStringLiteral("Label1"));
    DirField = NavyField(bevel, "DirField");
    BitBtn1 = BrowseButton(bevel, "BitBtn1", QStringLiteral("Select default program directory"));
    Label1->setBuddy(DirField);

    Label2 = new QLabel(QStringLiteral("File Directory:"), bevel);
    Label2->setObjectName(QStringLiteral("Label2"));
    FileDirField = NavyField(bevel, "FileDirField");
    BitBtn2 = BrowseButton(bevel, "BitBtn2", QStringLiteral("Select default image file directory"));
    Label2->setBuddy(FileDirField);

    GroupBox1 = new QGroupBox(QStringLiteral("Screen Delay Time"), bevel);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    Label3 = new QLabel(QStringLiteral("Delay Time"), GroupBox1);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label4 = new QLabel(QStringLiteral("(milliseconds)"), GroupBox1);
    Label4->setObjectName(QStringLiteral("Label4"));
    DelayTimeField = NavyField(GroupBox1, "DelayTimeField");
    DelayTimeField->setFixedWidth(80);
    SpinButton1 = new TSpinButton(GroupBox1);
    SpinButton1->setObjectName(QStringLiteral("SpinButton1"));
    SpinButton1->SetHint(QStringLiteral("Delay Time"));
    // Takes the preferred height, since no layout has run yet and the field's current height means
    // nothing.
    SpinButton1->setFixedHeight(DelayTimeField->sizeHint().height());
    Label3->setBuddy(DelayTimeField);
    auto* delayRow = new QHBoxLayout;
    delayRow->setSpacing(1);
    delayRow->addWidget(DelayTimeField);
    delayRow->addWidget(SpinButton1);
    delayRow->addStretch();
    auto* group = new QGridLayout(GroupBox1);
    group->addWidget(Label3, 0, 0);
    group->addLayout(delayRow, 0, 1);
    group->addWidget(Label4, 1, 0, 1, 2);

    Label7 = new QLabel(
        QStringLiteral("Set the screen refresh delay time to match the speed of your computer .  "
                       "The correct setting gives Snapholme sufficient time to view and capture "
                       "the underlying screen images.  Setting a long delay time will unecessarily "
                       "slow down Snapholme."),
        bevel);
    Label7->setObjectName(QStringLiteral("Label7"));
    Label7->setWordWrap(true);
    Label7->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    CheckBox1 = new QCheckBox(QStringLiteral("Auto Save ToolBar Position"), bevel);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    const QString checkHint = QStringLiteral(
        "Automatically save toolbar position|Automatically save toolbar position to registry");
    CheckBox1->setToolTip(GetShortHint(checkHint));
    CheckBox1->setStatusTip(GetLongHint(checkHint));

    // Three columns: a directory field spans the first two and its browse button sits in the
    // third. Rows 4 and 6 hold no widget and only add space; column 1 takes any spare width.
    auto* fields = new QGridLayout(bevel);
    fields->setContentsMargins(10, 8, 10, 10);
    fields->setHorizontalSpacing(6);
    fields->setVerticalSpacing(3);
    fields->addWidget(Label1, 0, 0, 1, 2);
    fields->addWidget(DirField, 1, 0, 1, 2);
    fields->addWidget(BitBtn1, 1, 2);
    fields->addWidget(Label2, 2, 0, 1, 2);
    fields->addWidget(FileDirField, 3, 0, 1, 2);
    fields->addWidget(BitBtn2, 3, 2);
    fields->setRowMinimumHeight(4, 8);
    fields->addWidget(GroupBox1, 5, 0, Qt::AlignTop);
    fields->addWidget(Label7, 5, 1, 1, 2);
    fields->setRowMinimumHeight(6, 6);
    fields->addWidget(CheckBox1, 7, 0, 1, 3);
    fields->setColumnStretch(1, 1);

    OKBtn = new QPushButton(QStringLiteral("&Ok"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    // Enter presses OK while no other button has the focus.
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("&Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);
    outer->addWidget(bevel);
    outer->addLayout(buttons);

    // Each call places its second widget straight after its first, so the calls form a chain and
    // must stay in this order.
    setTabOrder(DirField, BitBtn1);
    setTabOrder(BitBtn1, FileDirField);
    setTabOrder(FileDirField, BitBtn2);
    setTabOrder(BitBtn2, DelayTimeField);
    setTabOrder(DelayTimeField, SpinButton1);
    setTabOrder(SpinButton1, CheckBox1);
    setTabOrder(CheckBox1, OKBtn);
    setTabOrder(OKBtn, CancelBtn);
    // The arrows can be reached with Tab, but clicking them does not give them the focus.
    SpinButton1->setFocusPolicy(Qt::TabFocus);

    BrowseDirectoryDlg1 = new TBrowseDirectoryDlg(this);
    BrowseDirectoryDlg1->setObjectName(QStringLiteral("BrowseDirectoryDlg1"));
    BrowseDirectoryDlg1->SetTitle(QStringLiteral("Select a default folder for the application"));
    BrowseDirectoryDlg1->SetStatusText(QStringLiteral("Dummy Text"));
    BrowseDirectoryDlg1->SetEnableOKButton(true);
    // The status line follows the folder being looked at and replaces the initial text at the
    // first change of selection.
    BrowseDirectoryDlg1->OnSelChanged = [this](const QString& path) {
        BrowseDirectoryDlg1->SetStatusText(path);
    };
    BrowseDirectoryDlg2 = new TBrowseDirectoryDlg(this);
    BrowseDirectoryDlg2->setObjectName(QStringLiteral("BrowseDirectoryDlg2"));
    BrowseDirectoryDlg2->SetTitle(
        QStringLiteral("Select a default folder for the captured images"));
    BrowseDirectoryDlg2->SetStatusText(QStringLiteral("Dummy Text"));
    BrowseDirectoryDlg2->SetEnableOKButton(true);
    BrowseDirectoryDlg2->OnSelChanged = [this](const QString& path) {
        BrowseDirectoryDlg2->SetStatusText(path);
    };

    // These two are not wrapped in Run, because Step does that itself and must know whether the
    // command got to its end.
    SpinButton1->OnUpClick = [this] { SpinButton1UpClick(); };
    SpinButton1->OnDownClick = [this] { SpinButton1DownClick(); };
    connect(BitBtn1, &QToolButton::clicked, this, [this] { Run([this] { BitBtn1Click(); }); });
    connect(BitBtn2, &QToolButton::clicked, this, [this] { Run([this] { BitBtn2Click(); }); });
    // Every change of state, by the user or by the program, and only a change.
    connect(CheckBox1, &QCheckBox::toggled, this, [this] { Run([this] { CheckBox1Click(); }); });
    // OK and Cancel only close the dialog with a result. Reading and storing the fields is left to
    // EditConfiguration once ShowModal has returned.
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    // The layout decides the height, and the width is at least 440: a hint of 400 by 300 becomes
    // 440 by 300.
    setFixedSize(sizeHint().expandedTo(QSize(440, 0)));
    FormCreate();
}

// Both browsers start from the program's own folder, not from what the directory fields hold.
// Since this runs once, from the constructor, a later browse starts with whatever selection its
// dialog then has.
void TViewModifyDlg::FormCreate()
{
    const QString folder = Application ? Application->ExeFolder() : QString();
    BrowseDirectoryDlg1->SetSelection(folder);
    BrowseDirectoryDlg2->SetSelection(folder + QStringLiteral("Images"));
}

// The dialog is reused, so the focus is put back on OK rather than left on the control used last.
// Any end other than Accepted, closing by the title bar included, counts as mrCancel.
int TViewModifyDlg::ShowModal()
{
    OKBtn->setFocus();
    if (ModalSeam) {
        const int result = ModalSeam(*this);
        // exec hides the dialog when it ends; this path does the same in case the seam has shown
        // it.
        hide();
        return result;
    }
    return exec() == QDialog::Accepted ? mrOk : mrCancel;
}

// Uses the whole primary screen, task bar included, and not the parent window or the screen the
// parent is on.
void TViewModifyDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    OKBtn->setFocus();
    if (const QScreen* s = QGuiApplication::primaryScreen())
        CentreFrame(this, s->geometry());
}

// Counts from the text in the field, not from the stored number, so a typed value is honoured:
// with 1200 typed over 800, an up click gives 1201. If the text is no number, the state keeps its
// old value; if the addition would overflow, as 2147483647 plus 1 does, the state already holds
// the typed number and the field's text stays.
void TViewModifyDlg::Step(std::int32_t by)
{
    // The step stops where it fails; an error also ends a held arrow.
    bool done = false;
    Run([&] {
        // Leaves done false, so without a bound state the arrows are released as they are after an
        // error.
        if (!State)
            return;
        State->DelayTime = StrToInt(DelayTimeField->text());
        State->DelayTime = CheckedAdd(State->DelayTime, by);
        DelayTimeField->setText(QString::number(State->DelayTime));
        done = true;
    });
    if (!done) {
        SpinButton1->UpButton()->setDown(false);
        SpinButton1->DownButton()->setDown(false);
    }
}

void TViewModifyDlg::SpinButton1UpClick()
{
    Step(1);
}

void TViewModifyDlg::SpinButton1DownClick()
{
    Step(-1);
}

// A cancelled browse keeps what was typed. A chosen folder goes into the field only and reaches
// the settings through OK.
void TViewModifyDlg::BitBtn1Click()
{
    if (BrowseDirectoryDlg1->Execute(this))
        DirField->setText(BrowseDirectoryDlg1->Selection());
}

void TViewModifyDlg::BitBtn2Click()
{
    if (BrowseDirectoryDlg2->Execute(this))
        FileDirField->setText(BrowseDirectoryDlg2->Selection());
}

// Also runs when EditConfiguration sets the box from the file, if that changes its state. The
// toolbars are told before the state is changed, so an error from the callback leaves AutoSave as
// it was.
void TViewModifyDlg::CheckBox1Click()
{
    if (!State)
        return;
    const bool on = CheckBox1->isChecked();
    if (State->SetAutoSavePosition)
        State->SetAutoSavePosition(on);
    State->AutoSave = on;
}

// Requires dialog.State to be bound, as it is used without a test. Errors from reading the delay
// or from saving pass to the caller.
bool EditConfiguration(TViewModifyDlg& dialog)
{
    TConfigState& state = *dialog.State;
    // The folder the program uses changes only once the new one is stored.
    const TProgramOptions stored = TProgramOptions::Load(TIniFile(state.SettingsFile));
    // The file wins over the values in memory each time the dialog is opened.
    state.ProgramDirectory = stored.ProgramDirectory;
    state.AutoSave = stored.AutoSave;
    state.DelayTime = stored.DelayTime;
    // Held in a local so that loading does not touch state.FileDirectory.
    const QString fileDirectory = stored.FileDirectory;

    dialog.DirField->setText(state.ProgramDirectory);
    dialog.FileDirField->setText(fileDirectory);
    dialog.DelayTimeField->setText(QString::number(state.DelayTime));
    // state.AutoSave is already set above, so if this fires CheckBox1Click the handler writes the
    // same value again.
    dialog.CheckBox1->setChecked(state.AutoSave);

    if (dialog.ShowModal() != mrOk)
        return false;

    state.ProgramDirectory = dialog.DirField->text();
    const QString newFileDirectory = dialog.FileDirField->text();
    // Text that is not a number raises here, before the file is opened for writing, so the stored
    // settings stay unchanged.
    state.DelayTime = StrToInt(dialog.DelayTimeField->text());
    state.AutoSave = dialog.CheckBox1->isChecked();

    {
        TIniFile ini(state.SettingsFile);
        // The values follow the order of the struct's fields. The two directories have the same
        // type, so swapping them would compile unnoticed.
        TProgramOptions{state.ProgramDirectory, newFileDirectory, state.DelayTime, state.AutoSave}
            .Save(ini);
    }

    // Reached only if Save raised nothing.
    state.FileDirectory = newFileDirectory;
    if (state.SetFolderPanel)
        state.SetFolderPanel(newFileDirectory);
    // Called even if the box was not touched, since CheckBox1Click runs only on a change.
    if (state.SetAutoSavePosition)
        state.SetAutoSavePosition(dialog.CheckBox1->isChecked());
    return true;
}

} // namespace snap
