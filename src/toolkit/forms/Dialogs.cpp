/*
 * Shows modal message boxes and turns the button pressed into a modal result. MessageDlg and
 * ErrorBox both fill a TShownMessage and hand it to RunBox, which offers it to the test seam first
 * and builds a QMessageBox only when the seam gives no answer. The seam keeps its state in one
 * static object without a lock; Install empties it, so answers have to be queued after that call.
 */
#include "toolkit/forms/Dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

namespace snap {

namespace {

struct SeamState {
    bool installed = false;
    QList<std::function<int()>> answers;
    QList<TShownMessage> shown;
    int unanswered = 0;
};

SeamState& Seam()
{
    static SeamState state;
    return state;
}

// Buttons mbYes | mbNo give mrNo and mbOK alone gives mrOk. A set with none of the three tested,
// such as mbAbort | mbRetry, gives mrCancel although no button of the box carries it.
int EscapeResult(int buttons)
{
    if (buttons & mbCancel)
        return mrCancel;
    if (buttons & mbNo)
        return mrNo;
    if (buttons & mbOK)
        return mrOk;
    return mrCancel;
}

QString TitleOf(TMsgDlgType type)
{
    switch (type) {
    case TMsgDlgType::mtWarning:
        return QStringLiteral("Warning");
    case TMsgDlgType::mtError:
        return QStringLiteral("Error");
    case TMsgDlgType::mtInformation:
        return QStringLiteral("Information");
    case TMsgDlgType::mtConfirmation:
        return QStringLiteral("Confirm");
    case TMsgDlgType::mtCustom:
        break;
    }
    return QApplication::applicationName();
}

QMessageBox::Icon IconOf(TMsgDlgType type)
{
    switch (type) {
    case TMsgDlgType::mtWarning:
        return QMessageBox::Warning;
    case TMsgDlgType::mtError:
        return QMessageBox::Critical;
    case TMsgDlgType::mtInformation:
        return QMessageBox::Information;
    case TMsgDlgType::mtConfirmation:
        return QMessageBox::Question;
    case TMsgDlgType::mtCustom:
        break;
    }
    return QMessageBox::NoIcon;
}

int RunBox(const TShownMessage& shown, QMessageBox::Icon icon)
{
    if (auto answer = TMessageSeam::Take(shown, EscapeResult(shown.Buttons)))
        return *answer;

    static const struct {
        int button;
        QMessageBox::StandardButton standard;
        int result;
    } kButtons[] = {
        {mbYes, QMessageBox::Yes, mrYes},
        {mbNo, QMessageBox::No, mrNo},
        {mbOK, QMessageBox::Ok, mrOk},
        {mbCancel, QMessageBox::Cancel, mrCancel},
        {mbAbort, QMessageBox::Abort, mrAbort},
        {mbRetry, QMessageBox::Retry, mrRetry},
        {mbIgnore, QMessageBox::Ignore, mrIgnore},
    };
    QMessageBox box(icon, shown.Title, shown.Text, QMessageBox::NoButton,
                    QApplication::activeWindow());
    // The result is looked up by the button clicked, because exec() returns Qt's own button code
    // and not an mr value.
    QMap<QAbstractButton*, int> results;
    QAbstractButton* escape = nullptr;
    const int escapeResult = EscapeResult(shown.Buttons);
    for (const auto& b : kButtons) {
        if (!(shown.Buttons & b.button))
            continue;
        QAbstractButton* button = box.addButton(b.standard);
        results.insert(button, b.result);
        if (b.result == escapeResult)
            escape = button;
    }
    // Null when no button carries the Escape result; Qt then picks its own escape button, if it
    // finds one.
    if (escape)
        box.setEscapeButton(escape);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    return clicked && results.contains(clicked) ? results.value(clicked) : escapeResult;
}

} // namespace

int MessageDlg(const QString& msg, TMsgDlgType type, int buttons, int helpContext)
{
    TShownMessage shown{TitleOf(type), msg, type, buttons, helpContext};
    return RunBox(shown, IconOf(type));
}

void ErrorBox(const QString& title, const QString& msg)
{
    TShownMessage shown{title, msg, TMsgDlgType::mtError, mbOK, 0};
    RunBox(shown, QMessageBox::Critical);
}

void TMessageSeam::Install()
{
    // Assigned in place, so a reference from Shown() stays valid but its list is now empty.
    Seam() = SeamState{};
    Seam().installed = true;
}

void TMessageSeam::Remove()
{
    Seam() = SeamState{};
}

bool TMessageSeam::Installed()
{
    return Seam().installed;
}

void TMessageSeam::Answer(int result)
{
    Seam().answers.append([result] { return result; });
}

void TMessageSeam::AnswerBy(std::function<int()> answer)
{
    Seam().answers.append(std::move(answer));
}

QList<TShownMessage>& TMessageSeam::Shown()
{
    return Seam().shown;
}

int TMessageSeam::Unanswered()
{
    return Seam().unanswered;
}

std::optional<int> TMessageSeam::Take(const TShownMessage& shown, int escapeResult)
{
    SeamState& s = Seam();
    if (!s.installed)
        return std::nullopt;
    // Recorded before the answer runs: an answer callback finds its own box last in the list, and
    // boxes it brings up follow in order.
    s.shown.append(shown);
    if (s.answers.isEmpty()) {
        ++s.unanswered;
        return escapeResult;
    }
    // Taken before it runs: it may bring up boxes of its own.
    const std::function<int()> answer = s.answers.takeFirst();
    // The callable is a local by now, so it outlives a Remove() or a nested Take() made from
    // inside it.
    return answer();
}

} // namespace snap
