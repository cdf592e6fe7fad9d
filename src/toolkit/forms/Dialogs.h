#pragma once

// Message boxes with the class library's types, buttons and results, and the in-process seam
// through which tests answer them.

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace snap {

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// Buttons, as flags.
enum TMsgDlgBtn : int {
    mbYes = 1,
    mbNo = 2,
    mbOK = 4,
    mbCancel = 8,
    mbAbort = 16,
    mbRetry = 32,
    mbIgnore = 64,
};

enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
};

// What a box showed: its title, text, type and buttons.
struct TShownMessage {
    QString Title;
    QString Text;
    TMsgDlgType Type = TMsgDlgType::mtCustom;
    int Buttons = 0;
    int HelpContext = 0;
};

// Confirmation boxes are titled "Confirm", information boxes "Information"; Escape gives
// Cancel where the box has it, else No, else OK.
int MessageDlg(const QString& msg, TMsgDlgType type, int buttons, int helpContext);
// The standard error box: title, critical icon, OK.
void ErrorBox(const QString& title, const QString& msg);

// Test seam: while installed, boxes are not shown; each one is recorded and answered with the
// next queued answer (or the Escape answer when none is queued).
class TMessageSeam {
public:
    static void Install();
    static void Remove();
    static bool Installed();
    static void Answer(int result);
    // Answers the next box by calling answer while the box is up, so what it does happens as
    // if the user did it with the box on the screen (a hot key, say).
    static void AnswerBy(std::function<int()> answer);
    static QList<TShownMessage>& Shown();
    static int Unanswered();

    // For the box implementation.
    static std::optional<int> Take(const TShownMessage& shown, int escapeResult);
};

} // namespace snap
