#pragma once

#include <QIcon>
#include <QToolButton>

namespace tavik {

// One destination of a navigation bar or rail: an icon, the icon shown while selected (checked)
// and a translated label under it, kept current when the language or the overrides change.
class NavigationDestination : public QToolButton {
    Q_OBJECT
public:
    NavigationDestination(const QIcon &icon, const QIcon &selectedIcon, const QString &label,
                          QWidget *parent = nullptr);

    QString label() const { return m_label; }
    void setLabel(const QString &label);
    QIcon icon() const { return m_icon; }
    QIcon selectedIcon() const { return m_selectedIcon; }

public Q_SLOTS:
    void retranslate();

protected:
    void changeEvent(QEvent *event) override;

private:
    void updateIcon();

    QIcon m_icon;
    QIcon m_selectedIcon;
    QString m_label;
};

} // namespace tavik
