#pragma once

#include <QList>
#include <QStatusBar>

class QLabel;

namespace snap {

// A status bar of fixed-width text panels, each readable by assistive technologies.
class TStatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit TStatusBar(QWidget* parent = nullptr);
    // One panel per width, left to right, with the given accessible descriptions.
    void SetPanels(const QList<int>& widths, const QStringList& descriptions);
    int PanelCount() const { return static_cast<int>(panels_.size()); }
    QString PanelText(int index) const;
    void SetPanelText(int index, const QString& text);
    QLabel* Panel(int index) const { return panels_.value(index); }
    // A panel after the others, kept at the bar's right end and counted apart from them.
    QLabel* AddPermanentPanel(const QString& name, int width, const QString& description);
    static void SetText(QLabel* panel, const QString& text);

private:
    QList<QLabel*> panels_;
};

} // namespace snap
