#pragma once

#include "widgets/pending_result.h"

#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>

namespace tavik {

class ModalBarrier;

// A modal sheet that slides up over the bottom of the window. Its content ends it with
// BottomSheet::of(this)->finish(result); a tap outside it or Escape ends it without a result.
class BottomSheet : public QWidget {
    Q_OBJECT
public:
    struct Options {
        double maxHeightFactor = 9.0 / 16.0; // of the window's height
        bool showDragHandle = true;
        bool dismissible = true;
    };

    // Opens a sheet with the content over the window of `anchor`; completes with the result
    // given to finish(), or nothing when the sheet was dismissed or its window ended.
    static QCoro::Task<QVariant> open(QWidget *anchor, QWidget *content, Options options);
    static QCoro::Task<QVariant> open(QWidget *anchor, QWidget *content) { return open(anchor, content, Options{}); }

    // The sheet that holds a widget, or null.
    static BottomSheet *of(const QWidget *widget);

    // Closes the sheet with a result; later calls do nothing.
    void finish(const QVariant &result = {});
    bool isOpen() const { return !m_result->isDelivered(); }

Q_SIGNALS:
    void finished(const QVariant &result);

private:
    BottomSheet(QWidget *content, const Options &options);

    std::shared_ptr<PendingResult> m_result;
    ModalBarrier *m_barrier = nullptr;
};

} // namespace tavik
