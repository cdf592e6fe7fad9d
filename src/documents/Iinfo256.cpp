/*
 * Holds the wording of the shared-palette notice as separate lines, built on each call and joined
 * with newlines by the inline helper in the header.
 */
#include "documents/Iinfo256.h"

namespace snap {

QStringList PaletteInfo256Lines()
{
    // Each empty entry turns into a blank line, so the joined text reads as three paragraphs with
    // no newline after the last.
    return {
        QStringLiteral("This application supports both shared and exclusive color palettes."),
        QString(),
        QStringLiteral("Since multiple images may be displayed simultaneously in this "),
        QStringLiteral("application, each image has been set to use a shared color "),
        QStringLiteral("palette as opposed to an exclusive color palette."),
        QString(),
        QStringLiteral("A shared color palette allows each image to share the same colors "),
        QStringLiteral("thereby ensuring that the image is reasonably represented.   For "),
        QStringLiteral("best results, each image should use an exclusive color palette. "),
        QStringLiteral("However, by doing so, any other image being displayed would "),
        QStringLiteral("become distorted or fuzzy."),
    };
}

} // namespace snap
