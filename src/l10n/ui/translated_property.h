#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

namespace tavik {

// Keeps a text property of a widget or action (a button's "text", a window's "windowTitle", a
// group box's "title", a line edit's "placeholderText" outside an InputDecoration) set to a
// translated interface text, re-translating it whenever the language or the overrides change.
// It lives as a child of its target; binding the same property again replaces the source.
// A button's or an action's text shows "&" as it is, never as a shortcut marker.
//
//   TranslatedProperty::bind(saveButton, "text", QStringLiteral("保存"));
class TranslatedProperty : public QObject {
    Q_OBJECT
public:
    static TranslatedProperty *bind(QObject *target, const char *property, const QString &source);
    // The binding of a property of `target`, or nullptr.
    static TranslatedProperty *find(const QObject *target, const char *property);

    // A text for a button or an action that shows every "&" as it is.
    static QString literalMnemonicText(const QString &text);

    QByteArray property() const { return m_property; }
    QString source() const { return m_source; }
    void setSource(const QString &source);
    void retranslate();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TranslatedProperty(QObject *target, QByteArray property);

    QByteArray m_property;
    QString m_source;
};

} // namespace tavik
