#pragma once

#include <cstdint>

namespace snap {

// 32-bit signed arithmetic that raises EIntOverflow instead of wrapping.
std::int32_t CheckedAdd(std::int32_t a, std::int32_t b);
std::int32_t CheckedSub(std::int32_t a, std::int32_t b);
std::int32_t CheckedMul(std::int32_t a, std::int32_t b);

} // namespace snap
