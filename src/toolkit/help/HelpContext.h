#pragma once

// Help topic numbers carried by widgets. Kept header-only so that every form can mark itself
// without linking the help viewer.

#include <QVariant>
#include <QWidget>

namespace snap {

inline constexpr char kHelpContextProperty[] = "snapHelpContext";

inline void SetHelpContext(QWidget* widget, int context)
{
    widget->setProperty(kHelpContextProperty, context);
}

// The context of widget or of its nearest parent that has one; 0 when none has.
inline int HelpContextOf(const QWidget* widget)
{
    for (; widget; widget = widget->parentWidget()) {
        bool ok = false;
        const int context = widget->property(kHelpContextProperty).toInt(&ok);
        if (ok && context != 0)
            return context;
    }
    return 0;
}

} // namespace snap
