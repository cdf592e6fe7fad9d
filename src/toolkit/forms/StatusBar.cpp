#include "toolkit/forms/StatusBar.h"

#include <QAccessible>
#include <QLabel>

namespace snap {

namespace {
// A panel of a set width that still gives way when the window is narrower than the panels.
class TStatusPanel : public QLabel {
public:
    TStatusPanel(int width, QWidget* parent) : QLabel(parent), width_(width)
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    QSize sizeHint() const override { return {width_, QLabel::sizeHint().height()}; }
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

private:
    int width_;
};
} // namespace

TStatusBar::TStatusBar(QWidget* parent) : QStatusBar(parent)
{
    setSizeGripEnabled(true);
}

void TStatusBar::SetPanels(const QList<int>& widths, const QStringList& descriptions)
{
    qDeleteAll(panels_);
    panels_.clear();
    for (qsizetype i = 0; i < widths.size(); ++i) {
        auto* label = new TStatusPanel(widths.at(i), this);
        label->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setTextFormat(Qt::PlainText);
        label->setAccessibleDescription(descriptions.value(i));
        addWidget(label);
        panels_.append(label);
    }
}

QLabel* TStatusBar::AddPermanentPanel(const QString& name, int width, const QString& description)
{
    auto* label = new TStatusPanel(width, this);
    label->setObjectName(name);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setTextFormat(Qt::PlainText);
    label->setAccessibleDescription(description);
    // It takes the room the others leave and gives way first.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setMinimumWidth(0);
    addPermanentWidget(label, 1);
    return label;
}

QString TStatusBar::PanelText(int index) const
{
    const QLabel* label = panels_.value(index);
    return label ? label->text() : QString();
}

void TStatusBar::SetPanelText(int index, const QString& text)
{
    SetText(panels_.value(index), text);
}

void TStatusBar::SetText(QLabel* label, const QString& text)
{
    if (!label || label->text() == text)
        return;
    label->setText(text);
    // The label is named by its text, so readers hear the new text.
    QAccessibleEvent event(label, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

} // namespace snap
