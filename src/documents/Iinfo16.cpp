/*
 * Supplies the fixed wording of the low-colour notice as a list of lines, which the inline helper
 * in the header joins with newlines into one string.
 */
#include "documents/Iinfo16.h"

namespace snap {

QStringList PaletteInfo16Lines()
{
    // The empty entry becomes a blank line between the two paragraphs once the list is joined.
    return {
        QStringLiteral("This application supports black and white and color images ranging "),
        QStringLiteral("from 16 colors up to 16 million colors."),
        QString(),
        QStringLiteral("As with any imaging system, attempting to display color images"),
        QStringLiteral("containing 256 colors or more in a 16 color environment may "),
        QStringLiteral("produce less than satisfactory results. This situation is compounded "),
        QStringLiteral("when attempting to display multiple images in a 16 color "),
        QStringLiteral("environment. It is highly recommended that Windows is configured "),
        QStringLiteral("to support more than 16 colors for best results."),
    };
}

} // namespace snap
