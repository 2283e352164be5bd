#include "widgets/pickers/mixed_text.h"

#include "l10n/count_text.h"
#include "l10n/range_text.h"
#include "l10n/translation_catalog.h"
#include "l10n/translation_runtime.h"
#include "l10n/ui/locale_scope.h"
#include "widgets/wrapping_text.h"

#include <QEvent>
#include <QPainter>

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

QList<MixedText::Piece> MixedText::range(const QString &from, const QString &to)
{
    return {raw(from), ui(RangeText::separator()), raw(to)};
}

QString MixedText::sourceText() const
{
    QString out;
    for (const Piece &piece : m_pieces) out += piece.count ? QString::number(*piece.count) + piece.text : piece.text;
    return out;
}

namespace {

// A letter or digit of a script that writes spaces between words (not a CJK character).
bool isSpacedWord(QChar c)
{
    return c.isLetterOrNumber() && c.unicode() < 0x2E80;
}

} // namespace

QString MixedText::compose(const QList<Piece> &pieces, const QLocale &locale)
{
    // Chinese writes no space between a number or a name and the word after it; English and
    // French do: where a translated piece meets a word or number of its neighbour, a space keeps
    // them apart ("2" + "人接警" reads "2 intervenants", not "2intervenants").
    const bool spaced = locale.language() != QLocale::Chinese;
    QString out;
    bool lastTranslated = false;
    for (const Piece &piece : pieces) {
        QString shown;
        if (piece.count)
            shown = CountText::format(*piece.count, piece.text, locale);
        else
            shown = piece.translated ? TranslationRuntime::translate(piece.text, locale)
                                     : TranslationRuntime::dataText(piece.text, locale);
        const bool translated = piece.translated && TranslationCatalog::containsChinese(piece.text);
        if (spaced && (translated || lastTranslated) && !out.isEmpty() && !shown.isEmpty() &&
            isSpacedWord(out.back()) && isSpacedWord(shown.front()))
            out += QLatin1Char(' ');
        // A translated label that ends with its colon ("Superviseur local :") is followed by a
        // space before the value.
        else if (spaced && lastTranslated && !out.isEmpty() && !shown.isEmpty() && out.back() == u':' &&
                 !shown.front().isSpace())
            out += QLatin1Char(' ');
        out += shown;
        if (!shown.isEmpty()) lastTranslated = translated;
    }
    // An empty piece between two separators ("北山矿区 ·  · 北山炸药库") leaves one separator.
    for (const QString &twice : {QStringLiteral(" ·  · "), QStringLiteral(" · · ")})
        while (out.contains(twice)) out.replace(twice, QStringLiteral(" · "));
    return out;
}

void MixedText::retranslate()
{
    QLabel::setText(compose(m_pieces, LocaleScope::localeAt(this)));
    for (const QPointer<QWidget> &target : std::as_const(m_named))
        if (target) target->setAccessibleName(text());
}

void MixedText::nameWidget(QWidget *target)
{
    m_named.append(target);
    target->setAccessibleName(text());
}

int MixedText::heightForWidth(int width) const
{
    if (breaking::applies(this)) return breaking::heightForWidth(this, width);
    return m_heights.heightForWidth(*this, width);
}

QSize MixedText::sizeHint() const
{
    return breaking::applies(this) ? breaking::sizeHint(this, QLabel::sizeHint()) : QLabel::sizeHint();
}

QSize MixedText::minimumSizeHint() const
{
    return breaking::applies(this) ? breaking::minimumSizeHint(this, QLabel::minimumSizeHint())
                                   : QLabel::minimumSizeHint();
}

void MixedText::paintEvent(QPaintEvent *event)
{
    if (!breaking::applies(this)) {
        QLabel::paintEvent(event);
        return;
    }
    {
        QPainter frame(this);
        drawFrame(&frame);
    }
    breaking::paint(this);
}

void MixedText::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::LocaleChange || event->type() == QEvent::ParentChange) retranslate();
}

} // namespace tavik
