#pragma once

#include "widgets/pickers/mixed_text.h"

#include <QWidget>

class QLabel;

namespace tavik {

// The title line of a section: title, optional right-aligned subtitle, optional trailing widget.
class OpsSectionHeader : public QWidget {
    Q_OBJECT
public:
    explicit OpsSectionHeader(const QString &title, const QString &subtitle = {}, QWidget *trailing = nullptr,
                              QWidget *parent = nullptr);
    // A subtitle of interface texts and business data (a role name the backend sent).
    OpsSectionHeader(const QString &title, const QList<MixedText::Piece> &subtitle, QWidget *trailing = nullptr,
                     QWidget *parent = nullptr);
    // A subtitle that is a number of things with its counter word as written in Chinese (" 项"),
    // read in the language of the header's place each time it changes.
    OpsSectionHeader(const QString &title, qint64 count, const QString &unit, QWidget *trailing = nullptr,
                     QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_title; }
    QLabel *subtitleLabel() const { return m_subtitle; } // null without a subtitle
    // The pieces of a subtitle made of them, shown anew; nothing for a plain one.
    void setSubtitlePieces(const QList<MixedText::Piece> &subtitle);
    // The count of a subtitle made of pieces, shown anew.
    void setSubtitleCount(qint64 count, const QString &unit) { setSubtitlePieces({MixedText::count(count, unit)}); }

private:
    void build(const QString &title, QLabel *subtitle, QWidget *trailing);

    QLabel *m_title;
    QLabel *m_subtitle = nullptr;
};

} // namespace tavik
