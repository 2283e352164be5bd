#pragma once

#include "l10n/ui/text.h"

#include <QColor>
#include <QWidget>


namespace tavik {

// A text on a fully rounded pill in one colour: the common part of the two status pills.
class PillLabel : public QWidget {
    Q_OBJECT
public:
    struct Look {
        double textSize;
        int weight;
        int horizontalPadding;
        int verticalPadding;
        double fillAlpha;
        double borderAlpha; // 0: no border
    };

    PillLabel(const QString &label, const QColor &colour, const Look &look, QWidget *parent = nullptr);

    QString label() const { return m_label; }
    QColor colour() const { return m_colour; }
    void setLabel(const QString &label);
    void setColour(const QColor &colour);
    // Lays the tint over the theme's surface colour instead of what lies beneath, so the pill
    // stays readable on a picture or a dark strip.
    void setOpaqueBase(bool on);
    Text *textLabel() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    QColor m_colour;
    Look m_look;
    bool m_opaqueBase = false;
    Text *m_text;
};

} // namespace tavik
