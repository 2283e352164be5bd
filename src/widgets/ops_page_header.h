#pragma once

#include <QList>
#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace tavik {

// The header of a module home page that has no app bar: title, one-line subtitle, actions.
class OpsPageHeader : public QWidget {
    Q_OBJECT
public:
    OpsPageHeader(const QString &title, const QString &subtitle, const QList<QWidget *> &actions = {},
                  QWidget *parent = nullptr);

    void addAction(QWidget *action);
    QLabel *titleLabel() const { return m_title; }
    QLabel *subtitleLabel() const { return m_subtitle; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_title;
    QLabel *m_subtitle;
    QHBoxLayout *m_actions;
};

} // namespace tavik
