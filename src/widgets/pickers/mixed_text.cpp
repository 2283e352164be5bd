#include "widgets/pickers/mixed_text.h"

#include "l10n/count_text.h"
#include "l10n/range_text.h"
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

QString MixedText::compose(const QList<Piece> &pieces, const QLocale &locale)
{
    QString out;
    for (const Piece &piece : pieces) {
        if (piece.count) out += CountText::format(*piece.count, piece.text, locale);
        else out += piece.translated ? TranslationRuntime::translate(piece.text, locale) : piece.text;
    }
    return out;
}

void MixedText::retranslate()
{
    QLabel::setText(compose(m_pieces, LocaleScope::localeAt(this)));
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
