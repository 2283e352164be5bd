#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

class QLabel;
class QWidget;

namespace tavik {

// The decoration of an input field. Its texts are interface texts (field labels such as 工号,
// hints, helper and error texts, units): each is translated, always into the active locale
// (TranslationRuntime::activeLocale), not the locale of the field's place. A text without Chinese
// (a count such as "3/200") reads the same in every language. A null text is no text.
//
// It lives as a child of its field and shows the hint as the field's placeholder (QLineEdit,
// QTextEdit, QPlainTextEdit, editable QComboBox). The other texts are shown in labels that the
// form binds to it; everything is refreshed when the language or the overrides change.
class InputDecoration : public QObject {
    Q_OBJECT
public:
    enum class Part { Label, Helper, Error, Prefix, Suffix, Counter };

    // The decoration of `field`, made on first use.
    static InputDecoration *of(QWidget *field);

    // Readers: the texts as shown (translated).
    QString labelText() const { return text(Part::Label); }
    QString hintText() const { return localized(m_hint); }
    QString helperText() const { return text(Part::Helper); }
    QString errorText() const { return text(Part::Error); }
    QString prefixText() const { return text(Part::Prefix); }
    QString suffixText() const { return text(Part::Suffix); }
    QString counterText() const { return text(Part::Counter); }
    // The text of a part as given (the Chinese source).
    QString source(Part part) const { return m_texts.value(part); }
    // The text of a part as shown.
    QString text(Part part) const;

    InputDecoration *setLabelText(const QString &text) { return setText(Part::Label, text); }
    InputDecoration *setHintText(const QString &text);
    InputDecoration *setHelperText(const QString &text) { return setText(Part::Helper, text); }
    InputDecoration *setErrorText(const QString &text) { return setText(Part::Error, text); }
    InputDecoration *setPrefixText(const QString &text) { return setText(Part::Prefix, text); }
    InputDecoration *setSuffixText(const QString &text) { return setText(Part::Suffix, text); }
    InputDecoration *setCounterText(const QString &text) { return setText(Part::Counter, text); }
    InputDecoration *setText(Part part, const QString &text);

    // Shows a part in `label` (plain text, hidden while the part has no text) and keeps it current.
    InputDecoration *bind(Part part, QLabel *label);

public Q_SLOTS:
    void refresh();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

Q_SIGNALS:
    // Texts changed, or their translation did.
    void changed();

private:
    explicit InputDecoration(QWidget *field);
    static QString localized(const QString &text);
    void applyPlaceholder();
    void applyLabel(Part part);

    QString m_hint;
    QHash<Part, QString> m_texts;
    QHash<Part, QPointer<QLabel>> m_labels;
};

} // namespace tavik
