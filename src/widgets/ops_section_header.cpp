/*
 * Builds a one-row header in which the subtitle is either a plain Text or a MixedText made of
 * pieces. The constructors differ only in the subtitle label they create, and build does the rest
 * for all of them. That choice lasts: setSubtitlePieces can change a MixedText later, but does not
 * turn a plain or absent subtitle into one.
 */
#include "widgets/ops_section_header.h"

#include "widgets/elide_filter.h"
#include "l10n/ui/text.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>

namespace tavik {

OpsSectionHeader::OpsSectionHeader(const QString &title, const QString &subtitle, QWidget *trailing, QWidget *parent)
    : QWidget(parent)
{
    // The label is made without a parent and adopted in build. An empty subtitle becomes null,
    // which build takes as no subtitle at all.
    build(title, subtitle.isEmpty() ? nullptr : new Text(subtitle), trailing);
}

OpsSectionHeader::OpsSectionHeader(const QString &title, const QList<MixedText::Piece> &subtitle, QWidget *trailing,
                                   QWidget *parent)
    : QWidget(parent)
{
    build(title, subtitle.isEmpty() ? nullptr : new MixedText(subtitle), trailing);
}

// The list holds exactly one piece, so this form has a subtitle even for a count of 0.
OpsSectionHeader::OpsSectionHeader(const QString &title, qint64 count, const QString &unit, QWidget *trailing,
                                   QWidget *parent)
    : OpsSectionHeader(title, QList<MixedText::Piece>{MixedText::count(count, unit)}, trailing, parent)
{
}

void OpsSectionHeader::setSubtitlePieces(const QList<MixedText::Piece> &subtitle)
{
    // The cast gives null for a missing subtitle as well as for a plain one, so both are left
    // alone.
    if (auto *mixed = qobject_cast<MixedText *>(m_subtitle)) mixed->setPieces(subtitle);
}

void OpsSectionHeader::build(const QString &title, QLabel *subtitle, QWidget *trailing)
{
    setObjectName(QStringLiteral("opsSectionHeader"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(2, 5, 2, 9);
    row->setSpacing(0);

    m_title = new Text(title, this);
    m_title->setObjectName(QStringLiteral("opsSectionHeaderTitle"));
    Theme::setTextSize(m_title, 15, 800);
    QPalette pal = m_title->palette();
    pal.setColor(QPalette::WindowText, QColor(Theme::Ink));
    m_title->setPalette(pal);
    row->addWidget(m_title);

    if (!subtitle) {
        // Takes the place of the subtitle's stretch, so a trailing widget still sits at the end of
        // the row.
        row->addStretch(1);
    } else {
        row->addSpacing(8);
        m_subtitle = subtitle;
        m_subtitle->setParent(this); // after the title, in reading order
        m_subtitle->setObjectName(QStringLiteral("opsSectionHeaderSubtitle"));
        Theme::setTextSize(m_subtitle, 11, 400);
        QPalette muted = m_subtitle->palette();
        muted.setColor(QPalette::WindowText, QColor(Theme::Muted));
        m_subtitle->setPalette(muted);
        m_subtitle->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        ElideFilter::install(m_subtitle);
        row->addWidget(m_subtitle, 1);
    }
    if (trailing) row->addWidget(trailing, 0, Qt::AlignVCenter);
}

} // namespace tavik
