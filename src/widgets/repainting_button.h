#pragma once

#include <QAbstractButton>

namespace tavik {

// A self-painted button whose look follows its focus: it repaints when it gains or loses it.
class FocusRepaintingButton : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;

protected:
    void focusInEvent(QFocusEvent *event) override
    {
        QAbstractButton::focusInEvent(event);
        update();
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        QAbstractButton::focusOutEvent(event);
        update();
    }
};

// As above, and it also repaints when the pointer enters or leaves it.
class RepaintingButton : public FocusRepaintingButton {
public:
    using FocusRepaintingButton::FocusRepaintingButton;

protected:
    void enterEvent(QEnterEvent *event) override
    {
        FocusRepaintingButton::enterEvent(event);
        update();
    }
    void leaveEvent(QEvent *event) override
    {
        FocusRepaintingButton::leaveEvent(event);
        update();
    }
};

} // namespace tavik
