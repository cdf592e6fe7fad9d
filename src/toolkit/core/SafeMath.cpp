/*
 * Does each operation through the compiler's overflow builtins and throws before a wrapped result
 * can reach the caller.
 */
#include "toolkit/core/SafeMath.h"

#include "toolkit/core/Exceptions.h"

namespace snap {

std::int32_t CheckedAdd(std::int32_t a, std::int32_t b)
{
    std::int32_t r;
    // The builtin returns true when the exact result does not fit in r: 2147483647 + 1 throws.
    if (__builtin_add_overflow(a, b, &r))
        throw EIntOverflow();
    return r;
}

std::int32_t CheckedSub(std::int32_t a, std::int32_t b)
{
    std::int32_t r;
    if (__builtin_sub_overflow(a, b, &r))
        throw EIntOverflow();
    return r;
}

std::int32_t CheckedMul(std::int32_t a, std::int32_t b)
{
    std::int32_t r;
    if (__builtin_mul_overflow(a, b, &r))
        throw EIntOverflow();
    return r;
}

} // namespace snap
