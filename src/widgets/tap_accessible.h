#pragma once

#include <QAccessibleWidget>

namespace tavik {

// What a screen reader is told of a control that acts on a tap but has no text of its own (a tap
// row, a tappable card or picture, a push or tool button that shows an icon or labels of its own): a button
// named by its accessible name, else by the texts it shows, else by its tool tip (so the name
// follows the display language with them), which presses as a tap does.
class TapAccessible : public QAccessibleWidget {
public:
    explicit TapAccessible(QWidget *widget);

    // Registers the kit's tap controls with the accessibility framework, once per process.
    static void install();
    // The texts a control shows, joined, in their order.
    static QString shownText(const QWidget *widget);

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &actionName) const override;
};

} // namespace tavik
