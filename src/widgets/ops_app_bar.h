#pragma once

#include "l10n/ui/text.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QToolButton;

namespace tavik {

class Navigator;

// The app bar of a page: a back button when the page's navigator can go back from it, the
// title with a one-line subtitle, and the actions at the right end; 66 high.
class OpsAppBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int Height = 66;

    OpsAppBar(const QString &title, const QString &subtitle = {}, const QList<QWidget *> &actions = {},
              QWidget *parent = nullptr);

    void setTitle(const QString &title);
    void setSubtitle(const QString &subtitle);
    void addAction(QWidget *action);

    Text *titleLabel() const { return m_title; }
    Text *subtitleLabel() const { return m_subtitle; }
    QToolButton *backButton() const { return m_back; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;

private:
    void updateBackButton();
    void goBack();

    QWidget *m_leading;
    QToolButton *m_back;
    Text *m_title;
    Text *m_subtitle;
    QHBoxLayout *m_actions;
    QPointer<Navigator> m_navigator;
};

} // namespace tavik
