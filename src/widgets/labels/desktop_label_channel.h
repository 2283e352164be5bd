#pragma once

#include "widgets/labels/label_channel.h"

namespace tavik {

// The desktop host of the archive-label channel: saving asks for a place with the system's save
// dialog (awaited, never run in a nested event loop; backing out fails the call with a message
// saying so), printing submits one page to the system's default printer.
class DesktopLabelChannel final : public LabelChannel {
public:
    QCoro::Task<std::optional<QString>> saveBarcodeImage(QByteArray bytes, QString fileName) override;
    QCoro::Task<std::optional<QString>> printBarcodeImage(QByteArray bytes, QString jobName) override;
};

} // namespace tavik
