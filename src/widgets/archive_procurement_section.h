#pragma once

#include "core/api/records/archive_procurement_records.h"
#include "widgets/pickers/mixed_text.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace tavik {

// The label of a procurement status code; an unknown code comes back unchanged.
QString procurementLineStatusLabel(const QString &status);
// Where the goods of a procurement line are now, as a sentence.
QString procurementCurrentPosition(const ArchiveProcurementLine &line);

namespace detail {

// Index 0..6 of the lifecycle stage a status has reached.
int procurementStage(const QString &status);
// The colour of a status.
QColor procurementStatusColor(const QString &status);
// The seven stage names.
QStringList procurementStageNames();
// The label of a shipping mode code; an unknown code comes back unchanged.
QString shippingModeLabel(const QString &mode);
// Transport details joined by " · ", interface words separate from the data; none when the
// line has none.
std::optional<QList<MixedText::Piece>> transportSummary(const ArchiveProcurementLine &line);
// "2024-03-05", from the value's own date (no conversion to local time).
QString procurementDate(const QDateTime &time);
// A whole value without decimals, any other with two.
QString procurementNumber(double value);
// The actual quantity, else the approved one, else the requested one.
double procurementLineQuantity(const ArchiveProcurementLine &line);

// The seven-stage progress bar of a procurement line.
class ProcurementLifecycle : public QWidget {
    Q_OBJECT
public:
    explicit ProcurementLifecycle(int stage, QWidget *parent = nullptr);
    int stage() const { return m_stage; }
    // The font of the stage names, raised to the desktop floor inside a typography scope.
    QFont nameFont(bool reached) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override
    {
        updateGeometry(); // the names' height depends on the scope it now sits in
        QWidget::showEvent(event);
    }

private:
    int m_stage;
};

// One procurement in progress: number, status, quantity, progress bar, where it is now,
// transport details and latest event; tapping it opens the procurement.
class ProcurementLineCard : public QWidget {
    Q_OBJECT
public:
    ProcurementLineCard(const ArchiveProcurementLine &line, const QString &unit, QWidget *parent = nullptr);
    qint64 requestId() const { return m_requestId; }
    QColor statusColour() const { return m_colour; }

Q_SIGNALS:
    void tapped(qint64 requestId);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    qint64 m_requestId;
    QColor m_colour;
    bool m_pressed = false;
};

} // namespace detail

// The stock, prices and procurements of one archive record in four cards: stock and
// movements, current procurement and logistics, recent purchase prices, and procurement
// history. It only displays; opening a procurement is the caller's (onOpenRequest).
class ArchiveProcurementSection : public QWidget {
    Q_OBJECT
public:
    static constexpr int MaxPrices = 5;
    static constexpr int MaxHistory = 10;

    ArchiveProcurementSection(ArchiveProcurementOverview overview, std::function<void(qint64)> onOpenRequest,
                              QWidget *parent = nullptr);

    const ArchiveProcurementOverview &overview() const { return m_overview; }

private:
    QWidget *stockCard();
    QWidget *activeCard();
    QWidget *pricesCard();
    QWidget *historyCard();
    void open(qint64 requestId);

    ArchiveProcurementOverview m_overview;
    std::function<void(qint64)> m_onOpenRequest;
};

} // namespace tavik
