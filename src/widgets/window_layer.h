#pragma once

#include <QPointer>
#include <QWidget>

namespace tavik {

// A layer over a whole window that holds the keyboard focus while it is open: the barrier of a
// dialog or sheet, a full-window overlay. Keys never reach the pages below it: a focus that
// leaves it for a widget below (a page moved or rebuilt behind it, a width switch) comes back
// to the field the user last worked in there. When it closes, the focus returns where it was
// before it opened, or to that place's page.
class WindowLayer : public QWidget {
    Q_OBJECT
public:
    ~WindowLayer() override;

    // The topmost open layer of the window of `widget`, or null.
    static WindowLayer *topOf(const QWidget *widget);
    // The layer that holds `widget`, or null.
    static WindowLayer *of(const QWidget *widget);

    bool isClosing() const { return m_closing; }

    // A widget that Tab stops at: shown, enabled, taking the focus by Tab, not handing it to
    // another, not a scroll area.
    static bool isField(const QWidget *widget);

protected:
    // Lays the layer over `window`; the focus it finds there is where it returns on closing.
    explicit WindowLayer(QWidget *window);

    // Moves the focus into the layer: to the widget it last had there, else to focusFirst().
    void takeFocus();
    // The focus of a layer just opened; by default the layer itself.
    virtual void focusFirst();
    // Marks the layer closing and gives the focus back; false when it was closing already.
    bool leave();

    // Keys are the layer's: none goes on to the page below.
    void keyPressEvent(QKeyEvent *event) override;
    // Tab and Shift+Tab go round the layer's own fields.
    bool focusNextPrevChild(bool next) override;

private:
    void followFocus(QWidget *old, QWidget *now);

    QPointer<QWidget> m_previousFocus;
    QPointer<QWidget> m_previousPage;
    QString m_previousName;
    QPointer<QWidget> m_lastInside;
    bool m_closing = false;
};

} // namespace tavik
