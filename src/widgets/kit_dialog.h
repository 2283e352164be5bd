#pragma once

#include "widgets/kit_icons.h"
#include "widgets/pickers/mixed_text.h"
#include "widgets/theme.h"

#include <QDialog>

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tavik {

// The frame of the kit's dialogs: an icon, a centred title, the content and a row of buttons
// at the right. Shown over a window through ModalBarrier::showDialog, never with exec().
class KitDialog : public QDialog {
    Q_OBJECT
public:
    KitDialog(KitIcons::Shape icon, int iconSize, const QColor &iconColour, const QString &title,
              QWidget *parent = nullptr);
    // A title of interface texts and business data (shown as entered).
    KitDialog(KitIcons::Shape icon, int iconSize, const QColor &iconColour, const QList<MixedText::Piece> &title,
              QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_title; }

protected:
    QVBoxLayout *contentLayout() const { return m_content; }
    // Adds a button with a translated text to the row.
    QPushButton *addButton(const QString &source, ButtonVariant variant, const QString &objectName);

private:
    void build(KitIcons::Shape icon, int iconSize, const QColor &iconColour, QLabel *title);

    QLabel *m_title;
    QVBoxLayout *m_content;
    QHBoxLayout *m_buttons;
};

} // namespace tavik
