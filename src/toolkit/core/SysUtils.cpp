/*
 * Turns text into 32-bit integers in one pass from left to right: blanks, sign, base mark, digits.
 * StrToInt is the throwing form of TryStrToInt, which writes its output only on success.
 */
#include "toolkit/core/SysUtils.h"

#include "toolkit/core/Exceptions.h"

namespace snap {

namespace {

// Gives -1 for a character that is no digit in this base; letters count in base 16 only.
int DigitValue(char16_t c, int base)
{
    int v = -1;
    if (c >= u'0' && c <= u'9')
        v = c - u'0';
    else if (base == 16 && c >= u'a' && c <= u'f')
        v = c - u'a' + 10;
    else if (base == 16 && c >= u'A' && c <= u'F')
        v = c - u'A' + 10;
    return v;
}

} // namespace

bool TryStrToInt(const QString& text, std::int32_t& value)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    // Blanks as the class library's conversion sees them: every control character and space.
    while (i < n && text[i].unicode() <= u' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    int base = 10;
    if (i < n && text[i] == u'$') {
        base = 16;
        ++i;
    }
    if (i == n)
        return false;
    // Accumulate the magnitude in 64 bits; anything past 2^31 cannot fit either sign.
    constexpr std::int64_t limit = std::int64_t(1) << 31;
    std::int64_t magnitude = 0;
    for (; i < n; ++i) {
        const int d = DigitValue(text[i].unicode(), base);
        if (d < 0)
            return false;
        magnitude = magnitude * base + d;
        // Checked after each digit, so magnitude is at most 2^31 before the next multiplication
        // and 64 bits suffice however long the text is.
        if (magnitude > limit)
            return false;
    }
    // 2^31 itself needs the minus sign: "-2147483648" passes, "2147483648" fails.
    if (!negative && magnitude == limit)
        return false;
    value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
    return true;
}

std::int32_t StrToInt(const QString& text)
{
    std::int32_t value = 0;
    if (!TryStrToInt(text, value))
        throw EConvertError(FormatS(QStringLiteral("'%s' is not a valid integer value"), text));
    return value;
}

} // namespace snap
