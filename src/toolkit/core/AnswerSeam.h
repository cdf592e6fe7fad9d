#pragma once

// The in-process stand-in for a dialog that asks for a path: while installed, each run is
// recorded and answered with the next queued path (std::nullopt: the user cancels; nothing
// queued: cancelled too).

#include <QList>
#include <QString>
#include <optional>

namespace snap {

template <class Request> class TAnswerSeam {
public:
    void Install()
    {
        *this = TAnswerSeam{};
        installed_ = true;
    }
    void Remove() { *this = TAnswerSeam{}; }
    bool Installed() const { return installed_; }
    void Answer(std::optional<QString> path) { answers_.append(std::move(path)); }
    QList<Request>& Asked() { return asked_; }

    // No value while not installed (the real dialog runs); otherwise the answer.
    std::optional<std::optional<QString>> Take(const Request& request)
    {
        if (!installed_)
            return std::nullopt;
        asked_.append(request);
        if (answers_.isEmpty())
            return std::optional<QString>{};
        return answers_.takeFirst();
    }

private:
    bool installed_ = false;
    QList<std::optional<QString>> answers_;
    QList<Request> asked_;
};

} // namespace snap
