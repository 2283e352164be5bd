#include "widgets/pickers/mixed_text.h"

#include "l10n/translation_runtime.h"
#include "l10n/ui/locale_scope.h"

#include <QEvent>

namespace tavik {

MixedText::MixedText(QWidget *parent) : MixedText(QList<Piece>{}, parent) {}

MixedText::MixedText(const QList<Piece> &pieces, QWidget *parent) : QLabel(parent), m_pieces(pieces)
{
    setTextFormat(Qt::PlainText);
    connect(LocaleScope::instance(), &LocaleScope::changed, this, &MixedText::retranslate);
    retranslate();
}

void MixedText::setPieces(const QList<Piece> &pieces)
{
    m_pieces = pieces;
    retranslate();
}

QString MixedText::sourceText() const
{
    QString out;
    for (const Piece &piece : m_pieces) out += piece.text;
    return out;
}

QString MixedText::compose(const QList<Piece> &pieces, const QLocale &locale)
{
    QString out;
    for (const Piece &piece : pieces) out += piece.translated ? TranslationRuntime::translate(piece.text, locale) : piece.text;
    return out;
}

void MixedText::retranslate()
{
    QLabel::setText(compose(m_pieces, LocaleScope::localeAt(this)));
}

void MixedText::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::LocaleChange || event->type() == QEvent::ParentChange) retranslate();
}

} // namespace tavik
