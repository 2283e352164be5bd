#pragma once

#include "l10n/ui/label_heights.h"

#include <QLabel>

namespace tavik {

// A label for business data (names, codes, numbers entered by people, language names): never
// translated and always shown as Qt::PlainText, so markup in the data stays text.
class RawText : public QLabel {
    Q_OBJECT
public:
    explicit RawText(QWidget *parent = nullptr);
    explicit RawText(const QString &text, QWidget *parent = nullptr);

    int heightForWidth(int width) const override;

private:
    LabelHeights m_heights;
};

} // namespace tavik
