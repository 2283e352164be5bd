#pragma once

#include <QAbstractButton>

class QLabel;

namespace tavik {

// A checkable button whose text is a label widget (translated, or raw for business data), so
// it follows the display language like every other text. Subclasses paint the background.
class LabelledButton : public QAbstractButton {
    Q_OBJECT
public:
    LabelledButton(const QString &label, bool raw, QWidget *parent = nullptr);

    QLabel *label() const { return m_label; }
    QString sourceLabel() const { return m_source; }

protected:
    void checkStateSet() override;
    void nextCheckState() override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    // In an exclusive group the arrows move to the neighbour and, when this one is chosen, choose
    // it: the focus moves first, so a page that rebuilds on the choice finds it on the new one.
    // In a group of one choice (segments, chips): the arrows move the focus and the choice;
    // Tab and Shift+Tab come to the chosen button and leave the group in one step.
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    bool isHovered() const { return m_hovered; }
    // Called when the checked state changes, to recolour the label.
    virtual void updateLook() = 0;
    void setLabelColour(const QColor &colour);

private:
    QLabel *m_label;
    QString m_source;
    bool m_hovered = false;
};

} // namespace tavik
