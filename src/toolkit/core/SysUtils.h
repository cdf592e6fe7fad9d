#pragma once

#include <QString>
#include <cstdint>

namespace snap {

// Optional leading blanks, optional sign, then decimal digits or "$" and hexadecimal digits.
// Anything else (the empty text included) fails.
bool TryStrToInt(const QString& text, std::int32_t& value);
// As TryStrToInt; raises EConvertError "'%s' is not a valid integer value" on failure.
std::int32_t StrToInt(const QString& text);

} // namespace snap
