#pragma once

#include "l10n/ui/label_heights.h"
#include "l10n/ui/text_span.h"

#include <QLabel>
#include <QLocale>

#include <optional>

namespace tavik {

// A label for an interface text: it holds the Chinese source and shows it translated into the
// display locale of its place (LocaleScope::localeAt), re-translating itself whenever the
// language or the overrides change. Plain texts are shown as Qt::PlainText.
//
// Set the text through Text::setText / setSpan, never through a QLabel pointer.
class Text : public QLabel {
    Q_OBJECT
public:
    explicit Text(QWidget *parent = nullptr);
    explicit Text(const QString &source, QWidget *parent = nullptr);
    explicit Text(const TextSpan &span, QWidget *parent = nullptr);

    // The Chinese source (the plain form), or an empty text in the rich form.
    QString source() const { return m_source; }
    std::optional<TextSpan> span() const { return m_span; }
    // The locale the text is shown in.
    QLocale displayLocale() const;

    int heightForWidth(int width) const override;

    // Translates every text of a span tree (a null text stays null); styles are kept.
    static TextSpan translateSpan(const TextSpan &span, const QLocale &locale);
    // The rich text of a span tree, every text escaped.
    static QString spanHtml(const TextSpan &span);

public Q_SLOTS:
    void setText(const QString &source);
    void setSpan(const TextSpan &span);
    void retranslate();

protected:
    void changeEvent(QEvent *event) override;

private:
    void subscribe();

    QString m_source;
    std::optional<TextSpan> m_span;
    LabelHeights m_heights;
};

} // namespace tavik
