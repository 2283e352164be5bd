#pragma once

#include <QAccessibleWidget>

namespace tavik {

// What a screen reader is told of a kit control that acts on a tap (a tap row, a tappable card):
// a button named by its accessible name or else by the texts it shows (so the name follows the
// display language with them), which presses as a tap does.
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
