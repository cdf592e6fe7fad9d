#pragma once

#include <QString>
#include <QTemporaryDir>

namespace snaptest {

// A file root cannot write: made immutable with chattr +i, and made mutable again on
// destruction. ok() is false where the file system refuses the attribute; the test then
// says why it is skipped.
class TImmutableFile {
public:
    explicit TImmutableFile(QString path);
    ~TImmutableFile();
    bool ok() const { return ok_; }
    const QString& why() const { return why_; }

private:
    QString path_;
    bool ok_ = false;
    QString why_;
};

// Sends pending events (and deferred deletions) a few times over.
void Pump(int rounds = 3);

} // namespace snaptest
