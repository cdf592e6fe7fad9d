#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QEvent>
#include <QProcess>

namespace snaptest {

TImmutableFile::TImmutableFile(QString path) : path_(std::move(path))
{
    QProcess p;
    p.start(QStringLiteral("chattr"), {QStringLiteral("+i"), path_});
    if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        why_ = QStringLiteral("chattr +i refused on %1: %2")
                   .arg(path_, QString::fromLocal8Bit(p.readAllStandardError()).trimmed());
        return;
    }
    ok_ = true;
}

TImmutableFile::~TImmutableFile()
{
    if (ok_)
        QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), path_});
}

void Pump(int rounds)
{
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

} // namespace snaptest
