#pragma once

#include <QWidget>

namespace tavik {

// A red count marker: nothing below 1, the count up to 99, "99+" from 100 on.
class OpsCountBadge : public QWidget {
    Q_OBJECT
public:
    explicit OpsCountBadge(int count = 0, QWidget *parent = nullptr);

    int count() const { return m_count; }
    void setCount(int count);
    QString text() const { return label(m_count); }

    // The text of a count, capped at `max` ("max+" above it); empty below 1.
    static QString label(int count, int max = 99);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int m_count = 0;
};

} // namespace tavik
