#pragma once

#include <QHash>
#include <QListView>
#include <QPointer>

#include <functional>

namespace tavik {

// A list whose rows are card widgets made only when they scroll into view. Rows not built yet
// take an estimated height; a built card gives its own height for the list's width.
class LazyCardListView : public QListView {
    Q_OBJECT
public:
    // Makes the card of a row for a content width.
    using CardFactory = std::function<QWidget *(int row, int width)>;
    static constexpr int EstimatedRowHeight = 320;
    static constexpr int RowGap = 10;

    explicit LazyCardListView(CardFactory factory, QWidget *parent = nullptr);

    // The card of a row, or null when it has not been built.
    QWidget *card(int row) const;
    // Builds the card of a row now (also when it is not in view) and scrolls to it.
    QWidget *showRow(int row);
    // Drops a row's card and builds it anew when it is in view.
    void rebuildRow(int row);
    int builtCount() const;
    // Height a row takes at the current width.
    int rowHeight(int row) const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void reset() override;
    void updateGeometries() override;

private:
    int cardWidth() const;
    QWidget *build(int row);
    void buildVisible();
    void scheduleBuild();

    CardFactory m_factory;
    QHash<int, QPointer<QWidget>> m_cards;
    bool m_buildQueued = false;
    int m_builtWidth = -1;
};

} // namespace tavik
