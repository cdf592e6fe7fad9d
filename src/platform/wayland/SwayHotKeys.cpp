/*
 * Binds hot keys in sway over its IPC and turns their presses, which come back as D-Bus calls,
 * into HotKey signals. Register names the key as sway does, checks it against the keys found by
 * parsing sway's configuration, sends the bindsym command and then tells a shell guard process how
 * to undo it. A press runs dbus-send, which calls Pressed. A connection of its own listens for
 * sway's reload event; ConfigReloaded then forgets the bindings and the cached configuration and
 * registers the asked keys again.
 */
#include "platform/wayland/SwayHotKeys.h"

#include "platform/services/BusName.h"
#include "toolkit/core/Exceptions.h"
#include "toolkit/core/Log.h"

#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace snap {

namespace swaykeys {

namespace {

// xkb's key codes (evdev's plus 8) of the function keys, as bindcode names them.
int KeyCode(const QString& lowerName)
{
    // The codes jump from 76 for F10 to 95 for F11, so a table is used rather than an offset.
    // Other names give 0.
    static const QHash<QString, int> codes = {
        {QStringLiteral("f1"), 67},  {QStringLiteral("f2"), 68},  {QStringLiteral("f3"), 69},
        {QStringLiteral("f4"), 70},  {QStringLiteral("f5"), 71},  {QStringLiteral("f6"), 72},
        {QStringLiteral("f7"), 73},  {QStringLiteral("f8"), 74},  {QStringLiteral("f9"), 75},
        {QStringLiteral("f10"), 76}, {QStringLiteral("f11"), 95}, {QStringLiteral("f12"), 96}};
    return codes.value(lowerName, 0);
}

// Words of a line, quotes kept together ("a b" is one word, without its quotes).
QStringList Words(const QString& line)
{
    QStringList words;
    QString word;
    QChar quote;
    // Tracked apart from the word's text, so that an empty pair of quotes still counts as a word.
    bool inWord = false;
    for (const QChar c : line) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                word += c;
            continue;
        }
        // A quote may open in the middle of a word: a"b c"d gives the one word ab cd. One left
        // open runs to the end of the line.
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
            inWord = true;
        } else if (c.isSpace()) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words << word;
    return words;
}

// The state of one whole parse, handed by reference through nested includes: a variable set in an
// included file is known to the lines after the include. It only refers to the reader, which must
// outlive it.
struct TParse {
    const TReadFile& read;
    QHash<QString, QString> vars;
    QSet<QString> keys;
    int files = 0;
};

QString Resolve(const QString& word, const TParse& p)
{
    if (!word.startsWith(QLatin1Char('$')))
        return word;
    // The longest variable the word starts with, as sway replaces them.
    QString best;
    // With $m and $mod both set, $mod must not be taken for $m followed by "od", hence the search
    // for the longest match. The hash has no useful order, so the loop goes through all of it.
    for (auto it = p.vars.cbegin(); it != p.vars.cend(); ++it)
        if (word.startsWith(it.key()) && it.key().size() > best.size())
            best = it.key();
    // Only the start of the word is replaced, and an unknown variable stays as written. Values
    // were resolved when they were set, so one step is enough here.
    return best.isEmpty() ? word : p.vars.value(best) + word.mid(best.size());
}

// The binding's key after its flags: one with no modifier counts.
void Binding(const QStringList& words, qsizetype from, bool code, TParse& p)
{
    qsizetype i = from;
    // Flags such as --release or --no-repeat stand before the key and do not change which key is
    // taken.
    while (i < words.size() && words.at(i).startsWith(QLatin1String("--")))
        ++i;
    if (i >= words.size())
        return;
    QStringList parts = words.at(i).split(QLatin1Char('+'));
    for (QString& part : parts)
        part = Resolve(part, p);
    // Joining before normalizing lets a variable hold several parts: with $mod set to Mod4+Shift,
    // $mod+F7 becomes mod4+shift+f7.
    const QString combo = Normalized(parts.join(QLatin1Char('+')));
    if (!code) {
        p.keys.insert(combo);
        return;
    }
    // A key code is the last part; the modifiers stay as they are.
    const qsizetype plus = combo.lastIndexOf(QLatin1Char('+'));
    bool number = false;
    // For mod4+73 the plus is at 4, the number is 73 and the result is mod4+f7. Without a plus the
    // index is -1, so the whole text is the number and the prefix is empty.
    const int value = combo.mid(plus + 1).toInt(&number);
    if (!number)
        return;
    // Codes of keys other than F1 to F12 match nothing here and are left out of the set.
    for (int n = 1; n <= 12; ++n) {
        const QString name = QStringLiteral("f%1").arg(n);
        if (KeyCode(name) == value)
            p.keys.insert(combo.left(plus + 1) + name);
    }
}

// Declared ahead because Include and Parse call each other.
void Parse(const QString& text, TParse& p, int depth);

void Include(const QString& pattern, TParse& p, int depth)
{
    QString path = pattern;
    // Dropping only the tilde keeps the slash between the home folder and the rest.
    if (path.startsWith(QLatin1String("~/")))
        path = QDir::homePath() + path.mid(1);
    if (QDir::isRelativePath(path)) {
        const QString config = QStandardPaths::writableLocation(QStandardPaths::ConfigLocation);
        path = config + QStringLiteral("/sway/") + path;
    }
    const QFileInfo info(path);
    const QDir dir = info.dir();
    // The last part of the path may be a wildcard, since it serves as a name filter. Sorting by
    // name fixes the order, which matters where one file sets a variable that a later one uses. A
    // path that matches nothing is passed over.
    const QStringList names = dir.entryList({info.fileName()}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        // The count runs over the whole parse, not one include: the 64th file is still read and
        // the 65th ends the loop. Together with the depth limit this ends files that include one
        // another.
        if (++p.files > 64)
            return;
        Parse(p.read(dir.filePath(name)), p, depth + 1);
    }
}

void Parse(const QString& text, TParse& p, int depth)
{
    // The main configuration is depth 0, so includes are followed four levels down.
    if (depth > 4)
        return;
    QString joined = text;
    // A backslash at a line's end continues the line. Joining comes before splitting, so a binding
    // spread over several lines is seen as one.
    joined.replace(QRegularExpression(QStringLiteral("\\\\\\r?\\n")), QStringLiteral(" "));
    // Blocks: what their lines are (a "bindsym {" block's lines are bindings without the
    // word); other blocks (modes, bars, inputs) hold ordinary lines.
    QStringList blocks;
    for (const QString& raw : joined.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        QStringList words = Words(line);
        if (words.isEmpty())
            continue;
        // A stray closing brace is ignored. The stack belongs to this call, so unbalanced braces
        // in an included file do not disturb the file that includes it.
        if (words.first() == QLatin1String("}")) {
            if (!blocks.isEmpty())
                blocks.removeLast();
            continue;
        }
        // The brace is taken off the words but remembered, since the line's own words must still
        // be handled before the block is entered.
        const bool opens = words.last() == QLatin1String("{");
        if (opens)
            words.removeLast();
        const QString inBlock = blocks.isEmpty() ? QString() : blocks.last();
        // Lines in such a block start with the key itself, so the search begins at word 0, while
        // an ordinary line has it after the word bindsym or bindcode.
        if (inBlock == QLatin1String("bindsym") || inBlock == QLatin1String("bindcode")) {
            Binding(words, 0, inBlock == QLatin1String("bindcode"), p);
        } else if (!words.isEmpty()) {
            const QString& head = words.first();
            // The value is all the words after the name, joined by single spaces. Resolving it now
            // means a later change of a variable it uses does not alter it, so statements must be
            // handled in file order.
            if (head == QLatin1String("set") && words.size() >= 3 &&
                words.at(1).startsWith(QLatin1Char('$')))
                p.vars.insert(words.at(1), Resolve(words.mid(2).join(QLatin1Char(' ')), p));
            else if (head == QLatin1String("bindsym") && !opens)
                Binding(words, 1, false, p);
            else if (head == QLatin1String("bindcode") && !opens)
                Binding(words, 1, true, p);
            else if (head == QLatin1String("include") && words.size() >= 2)
                Include(Resolve(words.at(1), p), p, depth);
        }
        // Only the first word is kept, so the lines of a mode block are read as ordinary ones. A
        // brace standing alone pushes an empty name, to keep its closing brace paired.
        if (opens)
            blocks << (words.isEmpty() ? QString() : words.first());
    }
}

} // namespace

QString KeyName(int qtKey)
{
    // Qt packs key and modifiers into one int; the key must be separated before it can be compared
    // with the ranges below.
    const int key = qtKey & ~int(Qt::KeyboardModifierMask);
    QString name;
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        name = QStringLiteral("F%1").arg(key - Qt::Key_F1 + 1);
    else if (key >= Qt::Key_A && key <= Qt::Key_Z)
        name = QChar(QLatin1Char(char('a' + (key - Qt::Key_A)))); // the unshifted symbol
    else if (key >= Qt::Key_0 && key <= Qt::Key_9)
        name = QChar(QLatin1Char(char('0' + (key - Qt::Key_0))));
    else {
        // xkb's names of the other keys a hot key may be.
        static const QHash<int, QString> names = {
            {Qt::Key_Space, QStringLiteral("space")},
            {Qt::Key_Escape, QStringLiteral("Escape")},
            {Qt::Key_Tab, QStringLiteral("Tab")},
            {Qt::Key_Backspace, QStringLiteral("BackSpace")},
            {Qt::Key_Return, QStringLiteral("Return")},
            {Qt::Key_Enter, QStringLiteral("KP_Enter")},
            {Qt::Key_Insert, QStringLiteral("Insert")},
            {Qt::Key_Delete, QStringLiteral("Delete")},
            {Qt::Key_Pause, QStringLiteral("Pause")},
            {Qt::Key_Print, QStringLiteral("Print")},
            {Qt::Key_Home, QStringLiteral("Home")},
            {Qt::Key_End, QStringLiteral("End")},
            {Qt::Key_Left, QStringLiteral("Left")},
            {Qt::Key_Up, QStringLiteral("Up")},
            {Qt::Key_Right, QStringLiteral("Right")},
            {Qt::Key_Down, QStringLiteral("Down")},
            {Qt::Key_PageUp, QStringLiteral("Prior")},
            {Qt::Key_PageDown, QStringLiteral("Next")},
            {Qt::Key_Comma, QStringLiteral("comma")},
            {Qt::Key_Period, QStringLiteral("period")},
            {Qt::Key_Slash, QStringLiteral("slash")},
            {Qt::Key_Semicolon, QStringLiteral("semicolon")},
            {Qt::Key_Apostrophe, QStringLiteral("apostrophe")},
            {Qt::Key_BracketLeft, QStringLiteral("bracketleft")},
            {Qt::Key_BracketRight, QStringLiteral("bracketright")},
            {Qt::Key_Backslash, QStringLiteral("backslash")},
            {Qt::Key_Minus, QStringLiteral("minus")},
            {Qt::Key_Equal, QStringLiteral("equal")},
            {Qt::Key_QuoteLeft, QStringLiteral("grave")}};
        name = names.value(key);
    }
    // A key without a name gives an empty result even when modifiers are set, which Register takes
    // as a refusal.
    if (name.isEmpty())
        return {};
    // Ctrl+Shift+A comes out as Ctrl+Shift+a. The keypad modifier is removed from the key above
    // but adds no name.
    QString mods;
    if (qtKey & Qt::ControlModifier)
        mods += QStringLiteral("Ctrl+");
    if (qtKey & Qt::AltModifier)
        mods += QStringLiteral("Mod1+");
    if (qtKey & Qt::MetaModifier)
        mods += QStringLiteral("Mod4+");
    if (qtKey & Qt::ShiftModifier)
        mods += QStringLiteral("Shift+");
    return mods + name;
}

QString Normalized(const QString& combo)
{
    // Lower case makes F7 and f7 equal. A text that is empty or holds only plus signs gives an
    // empty result.
    QStringList parts = combo.toLower().split(QLatin1Char('+'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return {};
    // The last part is taken as the key and kept out of the sorting, so it stays last.
    const QString key = parts.takeLast();
    for (QString& m : parts) {
        if (m == QLatin1String("control"))
            m = QStringLiteral("ctrl");
        else if (m == QLatin1String("alt"))
            m = QStringLiteral("mod1");
        else if (m == QLatin1String("super"))
            m = QStringLiteral("mod4");
    }
    // Sorting after the renaming makes the written order irrelevant: Shift+Super+F7 and
    // Mod4+Shift+F7 both become mod4+shift+f7. Alt+Mod1+F7 has its doubled modifier dropped.
    parts.sort();
    parts.removeDuplicates();
    parts.append(key);
    return parts.join(QLatin1Char('+'));
}

QSet<QString> BoundKeys(const QString& config, const TReadFile& readFile)
{
    // The order of the initializers is that of the fields: reader, variables, keys, file count.
    TParse p{readFile, {}, {}, 0};
    Parse(config, p, 0);
    return p.keys;
}

// The object path, the interface and the int32 argument must agree with what TSwayHotKeys exports,
// or the call fails and the key unbinds itself. The -- keeps swaymsg from reading --no-repeat as
// an option of its own.
QString BindCommand(const QString& key, int index, const QString& destination)
{
    // --print-reply makes dbus-send wait for the answer, so a name nobody holds fails it.
    return QStringLiteral("exec dbus-send --session --print-reply=literal --dest=%1 /HotKeys "
                          "%2.Pressed int32:%3 >/dev/null 2>&1 || swaymsg -- unbindsym "
                          "--no-repeat %4 >/dev/null")
        .arg(destination, QString::fromLatin1(kInterface))
        .arg(index)
        .arg(key);
}

} // namespace swaykeys

TSwayEvents::TSwayEvents(const QString& socket, QObject* parent) : QObject(parent)
{
    const QByteArray path = socket.toLocal8Bit();
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The path must be shorter than the field, to leave room for the closing zero that the cleared
    // structure supplies. Returning here or below leaves fd_ at -1, so Listening is false.
    if (path.isEmpty() || std::size_t(path.size()) >= sizeof addr.sun_path)
        return;
    std::memcpy(addr.sun_path, path.constData(), std::size_t(path.size()));
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        return;
    // sway reports a configuration reload as a workspace event whose change is "reload", so this
    // is the one subscription needed.
    const QByteArray payload = QByteArrayLiteral("[\"workspace\"]");
    QByteArray message = QByteArrayLiteral("i3-ipc");
    // The header is the magic text, then the payload's length and the message type in the
    // machine's own byte order. With the 13 bytes of this payload the message is 27 bytes long.
    const std::uint32_t header[2] = {std::uint32_t(payload.size()), 2}; // SUBSCRIBE
    message.append(reinterpret_cast<const char*>(header), sizeof header);
    message.append(payload);
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a signal that would end the
    // program. A partly sent message counts as failure too.
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        ::send(fd_, message.constData(), std::size_t(message.size()), MSG_NOSIGNAL) !=
            message.size()) {
        qCWarning(lcWayland,
                  "sway's events cannot be followed (%s): after sway reads its "
                  "configuration anew the hot keys stay unbound",
                  std::strerror(errno));
        Close();
        return;
    }
    notifier_ = new QSocketNotifier(qintptr(fd_), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TSwayEvents::Read);
}

TSwayEvents::~TSwayEvents()
{
    Close();
}

void TSwayEvents::Close()
{
    // The notifier must stop watching before the descriptor is closed, as its number may be
    // reused. It is not deleted here, because Read calls this from within the notifier's own
    // signal. Setting fd_ to -1 makes a second call harmless.
    if (notifier_)
        notifier_->setEnabled(false);
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

void TSwayEvents::Read()
{
    char chunk[4096];
    // One chunk is read per notification; if more is waiting, the notifier fires again.
    const ssize_t got = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
    if (got <= 0) {
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        Close(); // sway has gone
        return;
    }
    // A stream keeps no message borders: a chunk may hold part of an event or several, so bytes
    // gather here until a whole one is present.
    buffer_.append(chunk, qsizetype(got));
    // Six bytes of magic text, four of length and four of type.
    constexpr qsizetype head = 14;
    while (buffer_.size() >= head) {
        std::uint32_t length = 0, type = 0;
        std::memcpy(&length, buffer_.constData() + 6, 4);
        std::memcpy(&type, buffer_.constData() + 10, 4);
        // An event is a few kilobytes; anything far larger is no event of sway's.
        if (!buffer_.startsWith("i3-ipc") || length > (16u << 20)) {
            qCWarning(lcWayland, "sway's events are not framed as sway frames them");
            Close();
            return;
        }
        // An event with a 40-byte payload stays in the buffer until 54 bytes have come.
        if (buffer_.size() < head + qsizetype(length))
            return;
        const QByteArray payload = buffer_.mid(head, qsizetype(length));
        // Removed before the signal is sent, so the buffer already starts at the next message
        // while the slots run.
        buffer_.remove(0, head + qsizetype(length));
        // This type is the workspace event. The answer to the subscription has another type and is
        // dropped here.
        if (type == 0x80000000u &&
            QJsonDocument::fromJson(payload).object().value(QLatin1String("change")).toString() ==
                QLatin1String("reload"))
            emit Reloaded();
    }
}

namespace {

QString ReadIncluded(const QString& path)
{
    QFile file(path);
    // A configuration file is small; anything far larger is not read.
    if (!file.open(QIODevice::ReadOnly) || file.size() > (1 << 20))
        return {};
    // The read has its own limit, which holds even where the reported size is not the real amount
    // of data. An empty text counts as a file without bindings.
    return QString::fromUtf8(file.read(1 << 20));
}

} // namespace

TSwayHotKeys::TSwayHotKeys(TRequest request, QDBusConnection bus, QString guardSocket,
                           QObject* parent)
    : IHotKeyService(parent), request_(std::move(request)), bus_(std::move(bus)),
      guardSocket_(std::move(guardSocket))
{
    if (!guardSocket_.isEmpty()) {
        events_ = new TSwayEvents(guardSocket_, this);
        connect(events_, &TSwayEvents::Reloaded, this, &TSwayHotKeys::ConfigReloaded);
    }
    // The bound commands call this unique name, so it has to be known before any key is
    // registered. It is empty without a connection, and then nothing is exported and Register
    // refuses the keys.
    destination_ = bus_.baseService();
    exported_ = bus_.isConnected() && !destination_.isEmpty() &&
                bus_.registerObject(QStringLiteral("/HotKeys"), this,
                                    QDBusConnection::ExportScriptableSlots);
    if (!exported_)
        qCWarning(lcWayland, "no session bus for sway's hot keys: F7 to F10 capture only while "
                             "the program has the focus");
}

TSwayHotKeys::~TSwayHotKeys()
{
    // Done while the request function and the guard still exist; members are destroyed only after
    // this body.
    UnregisterAll();
    if (exported_)
        bus_.unregisterObject(QStringLiteral("/HotKeys"));
}

bool TSwayHotKeys::Run(const QString& command, QString* error)
{
    QByteArray reply;
    // Exceptions end here, so callers deal with a result and a text. The error pointer must not be
    // null.
    try {
        reply = request_(swaykeys::kRunCommand, command.toUtf8());
    } catch (const Exception& e) {
        *error = e.Message;
        return false;
    }
    const QJsonArray results = QJsonDocument::fromJson(reply).array();
    // sway answers with an array holding one result per command. A reply that is not JSON also
    // ends up as an empty array, so it is never mistaken for success.
    if (results.isEmpty()) {
        *error = QStringLiteral("sway's answer cannot be read");
        return false;
    }
    for (const QJsonValue& v : results) {
        const QJsonObject o = v.toObject();
        if (!o.value(QLatin1String("success")).toBool()) {
            *error = o.value(QLatin1String("error")).toString();
            return false;
        }
    }
    return true;
}

// A second instance leaves the keys to the first, which holds the program's name: binding them
// anew would take them from it, and its own end would unbind them under the first.
bool TSwayHotKeys::AnotherInstance()
{
    const QDBusReply<QString> owner = bus_.interface()->serviceOwner(QString::fromLatin1(kBusName));
    // A name without an owner gives an invalid reply and counts as no other instance, as does a
    // name this connection holds itself.
    return owner.isValid() && !owner.value().isEmpty() && owner.value() != destination_;
}

const QSet<QString>& TSwayHotKeys::UserKeys()
{
    if (configRead_)
        return userKeys_;
    // Set before the request, so a failure is not tried again for the next key, only after a
    // reload.
    configRead_ = true;
    try {
        const QJsonObject o =
            QJsonDocument::fromJson(request_(swaykeys::kGetConfig, QByteArray())).object();
        userKeys_ = swaykeys::BoundKeys(o.value(QLatin1String("config")).toString(), ReadIncluded);
    } catch (const Exception& e) {
        qCWarning(lcWayland, "sway's configuration cannot be read (%s): no key is bound",
                  qUtf8Printable(e.Message));
        // Unknown is taken as the user's: nothing is bound over it.
        configUnknown_ = true;
    }
    return userKeys_;
}

bool TSwayHotKeys::Register(int index, int qtKey)
{
    // Remembered even if the key is refused below, so that a reload of sway's configuration gives
    // it another chance.
    asked_.insert(index, qtKey);
    refusals_.remove(index);
    const QString key = swaykeys::KeyName(qtKey);
    QString why;
    if (key.isEmpty())
        why = QStringLiteral("sway's hot keys here are function keys only");
    else if (!exported_)
        why = QStringLiteral("there is no session bus for the key to call the program on");
    else if (QStandardPaths::findExecutable(QStringLiteral("dbus-send")).isEmpty())
        why = QStringLiteral("dbus-send, which the key's command runs, is not installed");
    else if (UserKeys().contains(swaykeys::Normalized(key)))
        why = QStringLiteral("%1 is bound in sway's configuration").arg(key);
    else if (configUnknown_)
        why =
            QStringLiteral("sway's configuration cannot be read, so %1 may be the user's").arg(key);
    else if (AnotherInstance())
        why = QStringLiteral("%1 is bound for the Snapholme32 that runs already").arg(key);
    else if (QString error; !Run(QStringLiteral("bindsym --no-repeat %1 %2")
                                     .arg(key, swaykeys::BindCommand(key, index, destination_)),
                                 &error))
        why = QStringLiteral("sway refused to bind %1: %2").arg(key, error);
    if (!why.isEmpty()) {
        refusals_.insert(index, why);
        qCWarning(lcWayland, "hot key not bound: %s", qUtf8Printable(why));
        return false;
    }
    bound_.insert(index, key);
    // Only after sway has accepted the key, so the guard never undoes a binding that was not made
    // here.
    Guard(key);
    return true;
}

// The guard gathers the unbind commands it is sent, one a line, and runs them once its input
// closes without a word (the program has ended without taking the keys back). At a normal end
// the program takes them back itself and ends the guard first.
void TSwayHotKeys::Guard(const QString& key)
{
    if (guardSocket_.isEmpty())
        return;
    // One process serves all keys and starts with the first of them.
    if (!guard_) {
        guard_ = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The socket's path travels in the environment, so it needs no quoting inside the script.
        env.insert(QStringLiteral("SNAP_SWAYSOCK"), guardSocket_);
        guard_->setProcessEnvironment(env);
        guard_->setStandardOutputFile(QProcess::nullDevice());
        guard_->setStandardErrorFile(QProcess::nullDevice());
        // For F7 and F8 the script gathers "unbindsym --no-repeat F7; unbindsym --no-repeat F8; "
        // and hands it to swaymsg as one argument. With nothing gathered it just ends.
        guard_->start(QStringLiteral("/bin/sh"),
                      {QStringLiteral("-c"),
                       QStringLiteral("c=; while IFS= read -r l; do c=\"$c$l; \"; done; "
                                      "[ -z \"$c\" ] || exec swaymsg -s \"$SNAP_SWAYSOCK\" -- "
                                      "\"$c\"")});
        if (!guard_->waitForStarted(2000)) {
            qCWarning(lcWayland,
                      "no guard for sway's hot keys (%s): a crash leaves them bound "
                      "until their first press",
                      qUtf8Printable(guard_->errorString()));
            guard_.reset();
            return;
        }
    }
    guard_->write(QStringLiteral("unbindsym --no-repeat %1\n").arg(key).toUtf8());
    // Pushes the line into the pipe now. Left in QProcess's buffer until the event loop runs, it
    // would be lost in a crash before that.
    guard_->waitForBytesWritten(1000);
}

void TSwayHotKeys::ConfigReloaded()
{
    qCInfo(lcWayland, "sway read its configuration anew: the hot keys are bound again");
    configRead_ = false;
    configUnknown_ = false;
    userKeys_.clear();
    // sway dropped them with its old configuration; the guard starts afresh with the new ones.
    bound_.clear();
    // Killed rather than left to see its pipe close, which would make it run the unbind commands,
    // perhaps on keys the new configuration binds.
    if (guard_) {
        guard_->kill();
        guard_->waitForFinished(1000);
        guard_.reset();
    }
    // Register writes to asked_, so the loop goes over a copy.
    const QMap<int, int> asked = asked_;
    for (auto it = asked.cbegin(); it != asked.cend(); ++it)
        Register(it.key(), it.value());
    ++reloads_;
}

void TSwayHotKeys::UnregisterAll()
{
    // With nothing asked for, a later reload binds nothing again.
    asked_.clear();
    if (guard_) {
        guard_->kill();
        guard_->waitForFinished(1000);
        guard_.reset();
    }
    for (auto it = bound_.cbegin(); it != bound_.cend(); ++it) {
        QString error;
        // A failure is only logged and the remaining keys are still tried; the list is emptied in
        // either case.
        if (!Run(QStringLiteral("unbindsym --no-repeat %1").arg(it.value()), &error))
            qCWarning(lcWayland, "sway did not take back %s: %s", qUtf8Printable(it.value()),
                      qUtf8Printable(error));
    }
    bound_.clear();
}

void TSwayHotKeys::Pressed(int index)
{
    // Only keys bound by this program: a stale binding of another run calls nothing else. The
    // call is answered first: the bound command would otherwise wait out the capture (an
    // overlay waits for the user) and, timed out, take the key back as if nobody were here.
    if (bound_.contains(index))
        QTimer::singleShot(0, this, [this, index] {
            // Checked again because the key may have been taken back between the call and this
            // later turn of the event loop. Having this object as context drops the timer if the
            // object is destroyed first.
            if (bound_.contains(index))
                emit HotKey(index);
        });
}

} // namespace snap
