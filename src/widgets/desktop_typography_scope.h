#pragma once

#include "widgets/desktop_text_scaler.h"

#include <QPointer>
#include <QWidget>

namespace tavik {

// Wraps the whole application: every text size set through Theme::setTextSize below it is
// raised to the desktop floor (DesktopTextScaler), and the theme's font family is merged into
// everything below it.
class DesktopTypographyScope : public QWidget {
    Q_OBJECT
public:
    explicit DesktopTypographyScope(QWidget *child = nullptr, QWidget *parent = nullptr);
    ~DesktopTypographyScope() override;

    QWidget *child() const { return m_child; }
    // Replaces the child; the previous one is deleted.
    void setChild(QWidget *child);

    DesktopTextScaler scaler() const { return m_scaler; }
    // The base factor of the surrounding text scaling (1.0 by default).
    void setBaseFactor(double factor);

    // The scope above a widget, or null.
    static DesktopTypographyScope *of(const QWidget *widget);

private:
    bool filter(QObject *watched, QEvent *event) const;
    void applyTo(QWidget *widget) const;
    void applyToTree(QWidget *root) const;
    bool contains(const QWidget *widget) const;

    QPointer<QWidget> m_child;
    DesktopTextScaler m_scaler;
};

} // namespace tavik
