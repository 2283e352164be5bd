#pragma once

#include "core/api/api_client.h"
#include "core/session/session_controller.h"

#include "core/api/queue_entry_edit_hold.h"
#include "core/api/records/equipment_records.h"
#include "core/api/records/procurement_records.h"
#include "core/api/records/warehouse_records.h"
#include "core/offline/sync_queue_entry.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace tavik {

class OpsAppBar;
class SearchableEquipmentField;
class SegmentedButton;
class Text;

namespace detail {

// One line of the application: a material, optionally the main equipment it is for, a
// quantity, an expected unit price and a remark. Its text fields live in its card.
struct ProcurementItemDraft {
    std::optional<qint64> materialId;
    std::optional<qint64> equipmentId;
    QList<ProcurementPrice> priceHistory;
    QString quantity = QStringLiteral("1");
    QString expectedUnitPrice;
    QString remark;

    static ProcurementItemDraft fromSummary(const ProcurementRequestItemSummary &item);
    // One item object of a queued body; a material or equipment id of another type than an
    // integer or null throws the client's parse error.
    static ProcurementItemDraft fromJson(const Json &item);
};

// Complete when it names a material and its quantity is a number above 0.
bool isCompleteLine(std::optional<qint64> materialId, const QString &quantity);
// The item object of a complete line, keys in the backend's order.
Json applicationItemJson(qint64 materialId, std::optional<qint64> equipmentId, const QString &quantity,
                         const QString &price, const QString &remark);

// The refusal of an expected unit price, or empty: an empty price passes; otherwise it must be
// a plain amount within the shared bounds and not negative.
QString expectedPriceProblem(const QString &price);
// The refusal of a quantity, or empty: a plain amount within the shared bounds, above 0.
QString cartQuantityProblem(const QString &quantity);
// The refusal of a quantity in a draft save, or empty: a line that names a material is saved
// only with a quantity above 0, never dropped in silence; a line without a material stays out of
// the body, but a typed text that the shared rule refuses is still refused.
QString draftQuantityProblem(const QString &quantity, bool hasMaterial);

} // namespace detail

// The procurement application "采购申请单": the user's draft (the cart), a published request
// being corrected, or a queued application not yet sent. Pops with true after a submit, a
// correction or a rewrite of the queued row (also when queued offline); nothing when left.
class ProcurementApplicationPage : public QWidget {
    Q_OBJECT
public:
    ProcurementApplicationPage(ApiClient *api, SessionController *session,
                               std::optional<SyncQueueEntry> queuedEntry = std::nullopt,
                               std::optional<ProcurementRequestSummary> editingRequest = std::nullopt,
                               QWidget *parent = nullptr);
    ~ProcurementApplicationPage() override;

    const std::optional<SyncQueueEntry> &queuedEntry() const { return m_queuedEntry; }
    bool editingOffline() const { return m_queuedEntry.has_value(); }
    bool editingPublished() const;

    // State, for the owner and for tests.
    bool isLoading() const { return m_loading; }
    bool isSaving() const { return m_saving; }
    std::optional<QString> loadError() const { return m_loadError; }
    std::optional<qint64> siteId() const { return m_siteId; }
    QString urgency() const { return m_urgency; }
    int lineCount() const { return int(m_lines.size()); }
    // The card of a line (0-based), or null.
    QWidget *lineCard(int index) const;
    // The application body: site, urgency, trimmed reason and the complete lines.
    Json applicationBody() const;
    // The materials a line may choose under the site rule.
    QList<MaterialSummary> availableMaterials(int index) const;

    // Choices, as the form's controls make them.
    void chooseSite(std::optional<qint64> siteId);
    void chooseMaterial(int index, std::optional<qint64> materialId);
    void chooseEquipment(int index, std::optional<qint64> equipmentId);
    void addLine();
    void removeLine(int index);

    // Saves with messages (the bar's button); true when the content is kept.
    QCoro::Task<bool> save(bool silent = false);
    QCoro::Task<> submit();
    // The back action: saves silently (draft and queued application) and closes.
    QCoro::Task<> leave();
    static QCoro::Task<> emptyCartAfterQueuedSubmit(QPointer<ApiClient> api, std::optional<Json> draft);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    struct Line;

    QCoro::Task<> load();
    QCoro::Task<> loadPrices(Line *line, qint64 materialId, bool showFailure);
    QCoro::Task<> loadAssociatedMaterials(qint64 equipmentId, bool duringLoad);
    QCoro::Task<> openNewArchiveRequest();
    void replaceLines(std::vector<detail::ProcurementItemDraft> drafts);
    Line *makeLine(const detail::ProcurementItemDraft &draft);
    int indexOf(const Line *line) const;
    std::optional<MaterialSummary> materialById(qint64 id) const;
    QList<std::pair<qint64, QString>> siteEntries() const;
    int completeLineCount() const;
    bool validate();
    // The number check of a save: shows each refused quantity or price under its field and a
    // sentence; false when the save must not go out.
    bool checkDraftNumbers();
    void finish(bool accepted);
    void showFailure(const QString &message);

    void refresh();
    void refreshLine(Line *line, int index);
    void relayoutLines();

    QPointer<ApiClient> m_api;
    QPointer<SessionController> m_session;
    std::optional<SyncQueueEntry> m_queuedEntry;
    QueueEntryEditHold m_hold; // keeps the row out of replay while the form is open
    std::optional<ProcurementRequestSummary> m_editingRequest;

    QList<MaterialSummary> m_materials;
    QList<EquipmentSummary> m_equipment;
    std::vector<std::unique_ptr<Line>> m_lines;
    QHash<qint64, QList<qint64>> m_associated;
    std::optional<qint64> m_siteId;
    QString m_urgency = QStringLiteral("NORMAL");
    bool m_loading = true;
    bool m_loaded = false; // a load has succeeded: only then may leaving write the content
    bool m_saving = false;
    bool m_leaveAllowed = false;
    // Draft mode: a submitted cart waits in the queue, so the draft's content is not shown again.
    bool m_submitPending = false;
    std::optional<Json> m_draftJson; // the draft as last read, to empty its cached copy
    std::optional<QString> m_loadError;

    OpsAppBar *m_appBar = nullptr;
    QPushButton *m_saveButton = nullptr;
    QStackedWidget *m_body = nullptr;
    Text *m_errorText = nullptr;
    QWidget *m_siteSection = nullptr;
    QComboBox *m_site = nullptr;
    QLabel *m_siteError = nullptr;
    QLabel *m_submitPendingNote = nullptr;
    SegmentedButton *m_urgencySelector = nullptr;
    QPlainTextEdit *m_reason = nullptr;
    QLabel *m_linesSubtitle = nullptr;
    QVBoxLayout *m_linesLayout = nullptr;
    QPushButton *m_submitButton = nullptr;
};

} // namespace tavik
