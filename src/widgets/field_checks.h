#pragma once

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

class QBoxLayout;
class QWidget;

namespace tavik {

class Text;

// The checks of a dialog's fields, run when it is confirmed. A refusal is said in red under its
// field and the dialog stays open with what was entered; the first refused field takes the focus.
class FieldChecks {
public:
    // `problemOf` gives the sentence of a refusal, or an empty string. Its line, named after the
    // field with "Error", stands under the field in `layout` (at its end when the field is not
    // in it) and goes when the field is edited.
    void add(QBoxLayout *layout, QWidget *field, std::function<QString()> problemOf);
    // Says each refused field's sentence and hides the others; true when none is refused.
    bool pass() const;

private:
    struct Check {
        QPointer<QWidget> field;
        QPointer<Text> line;
        std::function<QString()> problemOf;
    };
    QList<Check> m_checks;
};

} // namespace tavik
