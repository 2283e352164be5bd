#pragma once

#include <QObject>
#include <QString>

class QLabel;
class QWidget;

namespace tavik {

// Names the fields and dialogs of the application to screen readers, in the display language of
// their place, and keeps the names current when the language or the overrides change. A widget
// that someone names otherwise (its own accessible name, set or bound) keeps that name.
//
// A field (line edit, text edit, drop-down, spin box) is named by its decoration's label, else
// by the label that is its buddy, else by the text just above or before it in its layout (its
// caption), else by its hint. A dialog, or the content of a modal barrier, is named by its
// window title, else by its title (a label named ...Title, an app bar's title), else by its
// first text. A pane, list or calendar that takes the focus is named by its caption, else by the
// title of its page or dialog, else by its first text. A button that shows only a symbol ("+", "⋮") is named by its tooltip.
class AccessibleNames : public QObject {
    Q_OBJECT
public:
    // Installs the application-wide rule once (needs the application object).
    static void install();
    // Keeps `widget` named as a field or as a dialog (the rule does so for fields and QDialogs
    // as they are polished; a barrier does so for its content).
    static void follow(QWidget *widget);

    // The names the rule gives at present.
    static QString fieldName(const QWidget *field);
    static QString dialogName(const QWidget *dialog);
    static QString placeName(const QWidget *place);
    // A label's text as shown in the display language of its place.
    static QString labelText(const QLabel *label);

public Q_SLOTS:
    void apply();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit AccessibleNames(QWidget *target);
    QWidget *target() const;

    // The name this rule gave last: another name is someone else's.
    QString m_given;
};

} // namespace tavik
