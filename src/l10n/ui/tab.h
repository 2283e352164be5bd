#pragma once

#include <QObject>
#include <QString>

class QTabBar;
class QTabWidget;
class QWidget;

namespace tavik {

// Translated tab labels. A tab bar with translated tabs gets one Tab helper (a child of the bar)
// that keeps every translated label current; each such tab keeps its Chinese source in its tab
// data, so tabs may be moved or removed freely.
class Tab : public QObject {
    Q_OBJECT
public:
    // The height a tab bar of translated tabs asks for.
    static constexpr int kPreferredHeight = 46;

    // Adds a page with a translated label; returns its index.
    static int add(QTabWidget *tabs, QWidget *page, const QString &text);
    // Adds a tab with a translated label; returns its index.
    static int add(QTabBar *bar, const QString &text);
    // Makes the label of an existing tab a translated text.
    static void setText(QTabBar *bar, int index, const QString &text);
    // The Chinese source of a translated tab, or a null text.
    static QString source(const QTabBar *bar, int index);

    void retranslate();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit Tab(QTabBar *bar);
    static Tab *attach(QTabBar *bar);
    QTabBar *bar() const;
};

} // namespace tavik
