#pragma once

#include <QString>
#include <exception>

namespace snap {

// The error every command may raise; the application's guard shows Message with a full stop.
class Exception : public std::exception {
public:
    // Message is declared before utf8_ and so initialised first; the bytes must come from it, as
    // the parameter has been moved from by then.
    explicit Exception(QString message) : Message(std::move(message)), utf8_(Message.toUtf8()) {}
    const char* what() const noexcept override { return utf8_.constData(); }
    QString Message;

private:
    // Kept as a member so that the pointer from what() stays valid as long as the exception.
    QByteArray utf8_;
};

// Format-style helper: replaces the first "%s" of pattern by arg.
QString FormatS(const QString& pattern, const QString& arg);

class EIntOverflow : public Exception {
public:
    EIntOverflow() : Exception(QStringLiteral("Integer overflow")) {}
};

class EConvertError : public Exception {
public:
    using Exception::Exception;
};

class EInvalidGraphic : public Exception {
public:
    using Exception::Exception;
};

class EFOpenError : public Exception {
public:
    explicit EFOpenError(const QString& path)
        : Exception(FormatS(QStringLiteral("Cannot open file %s"), path))
    {}
};

class EFCreateError : public Exception {
public:
    explicit EFCreateError(const QString& path)
        : Exception(FormatS(QStringLiteral("Cannot create file %s"), path))
    {}
};

class EIniFileException : public Exception {
public:
    explicit EIniFileException(const QString& path, QString reason = QString())
        : Exception(FormatS(QStringLiteral("Unable to write to %s"), path)),
          Reason(std::move(reason))
    {}
    // Why, in a sentence for the user; the message stays the system's own text.
    QString Reason;
};

class EClipboardException : public Exception {
public:
    using Exception::Exception;
};

class EPrinter : public Exception {
public:
    using Exception::Exception;
};

} // namespace snap
