#pragma once

#include <QColor>
#include <QMargins>
#include <QPointer>
#include <QWidget>

namespace tavik {

// The standard card: a white rounded box with a thin border and a soft shadow around one child.
// A tappable card reacts to clicks and Enter/Space with tapped(); otherwise it ignores them.
class OpsCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int DefaultPadding = 13;
    static constexpr int ShadowDepth = 3; // below the box, inside the widget

    explicit OpsCard(QWidget *child = nullptr, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    // Replaces the child; the previous one is deleted.
    void setChild(QWidget *child);

    void setPadding(int all) { setPadding(QMargins(all, all, all, all)); }
    void setPadding(const QMargins &padding);
    QMargins padding() const { return m_padding; }

    QColor backgroundColour() const { return m_background; }
    void setBackgroundColour(const QColor &colour);
    QColor borderColour() const { return m_border; }
    void setBorderColour(const QColor &colour);

    bool isTappable() const { return m_tappable; }
    void setTappable(bool tappable);

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void applyPadding();

    QPointer<QWidget> m_child;
    QMargins m_padding{DefaultPadding, DefaultPadding, DefaultPadding, DefaultPadding};
    QColor m_background;
    QColor m_border;
    bool m_tappable = false;
    bool m_pressed = false;
    bool m_hovered = false;
};

} // namespace tavik
