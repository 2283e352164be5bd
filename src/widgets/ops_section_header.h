#pragma once

#include <QWidget>

class QLabel;

namespace tavik {

// The title line of a section: title, optional right-aligned subtitle, optional trailing widget.
class OpsSectionHeader : public QWidget {
    Q_OBJECT
public:
    explicit OpsSectionHeader(const QString &title, const QString &subtitle = {}, QWidget *trailing = nullptr,
                              QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_title; }
    QLabel *subtitleLabel() const { return m_subtitle; } // null without a subtitle

private:
    QLabel *m_title;
    QLabel *m_subtitle = nullptr;
};

} // namespace tavik
