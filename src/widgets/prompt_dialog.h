#pragma once

#include "widgets/field_checks.h"
#include "widgets/kit_icons.h"
#include "widgets/pickers/mixed_text.h"
#include "widgets/theme.h"

#include <QColor>
#include <QDialog>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tavik {

// A small dialog of the settings and account screens: an optional icon, a title, content and a
// row of buttons at the right. Each button ends the dialog with its own code; cancelling,
// a tap beside it and Escape end it with 0.
class PromptDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int PreferredWidth = 360;

    explicit PromptDialog(const QString &title, QWidget *parent = nullptr);
    // A title of interface texts and business data (shown as entered).
    explicit PromptDialog(const QList<MixedText::Piece> &title, QWidget *parent = nullptr);

    QSize sizeHint() const override;

    void setIcon(KitIcons::Shape shape, const QColor &colour);
    QVBoxLayout *contentLayout() const { return m_content; }
    // A wrapped interface text in the content.
    void addText(const QString &source);
    // A wrapped line of interface texts and business data (shown as entered).
    void addText(const QList<MixedText::Piece> &pieces);
    // A button with a translated text; code 0 cancels.
    QPushButton *addButton(const QString &source, ButtonVariant variant, const QString &objectName, int code);
    // Checks `field` of the content when a button with a non-zero code is pressed: `problemOf`
    // gives the sentence of a refusal, or an empty string (see FieldChecks).
    void checkField(QWidget *field, std::function<QString()> problemOf);

    // Shows the dialog over the window of `anchor` and completes with the code of the button
    // pressed, or 0. A dialog that is not dismissible ends only through its buttons.
    static QCoro::Task<int> present(QWidget *anchor, PromptDialog *dialog, bool dismissible = true);

private:
    void build(QLabel *title);

    QVBoxLayout *m_outer;
    QVBoxLayout *m_content;
    class QHBoxLayout *m_buttons;
    class QLabel *m_icon;
    FieldChecks m_checks;
};

} // namespace tavik
