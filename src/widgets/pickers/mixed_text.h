#pragma once

#include "l10n/ui/label_heights.h"

#include <QLabel>
#include <QList>
#include <QPointer>
#include <QString>

#include <optional>

namespace tavik {

// A plain-text label composed of interface texts, which are translated in the display locale of
// its place, and business data (names, codes, numbers, units), which is shown exactly as given.
// It follows changes of the language like Text does. Word-wrapped, it breaks a word longer than its
// width as WrappingText does, and the pieces flow on as one text, so a name breaks where its
// language allows and not where one piece happens to end.
class MixedText : public QLabel {
    Q_OBJECT
public:
    struct Piece {
        QString text;
        bool translated = false;
        // Set: the piece is this number with `text` as its counter word (CountText).
        std::optional<qint64> count;
    };
    // An interface text (Chinese source) and a piece of business data.
    static Piece ui(const QString &source) { return {source, true, std::nullopt}; }
    static Piece raw(const QString &data) { return {data, false, std::nullopt}; }
    // A number of things with its counter word as written in Chinese (" 个", "人").
    static Piece count(qint64 n, const QString &unit) { return {unit, true, n}; }
    // Two values (dates, times) as a range, joined as RangeText joins them.
    static QList<Piece> range(const QString &from, const QString &to);

    explicit MixedText(QWidget *parent = nullptr);
    explicit MixedText(const QList<Piece> &pieces, QWidget *parent = nullptr);

    void setPieces(const QList<Piece> &pieces);
    const QList<Piece> &pieces() const { return m_pieces; }
    // The pieces joined untranslated.
    QString sourceText() const;
    // The pieces joined as shown in `locale` (for a tooltip or another text property).
    static QString compose(const QList<Piece> &pieces, const QLocale &locale);

    // Gives `target` (a row holding this text) the shown text as its name for screen readers,
    // kept in the display language.
    void nameWidget(QWidget *target);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

public Q_SLOTS:
    void retranslate();

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QList<Piece> m_pieces;
    LabelHeights m_heights;
    QList<QPointer<QWidget>> m_named;
};

} // namespace tavik
