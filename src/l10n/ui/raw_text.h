#pragma once

#include "l10n/ui/label_heights.h"

#include <QLabel>

namespace tavik {

// A label for business data (names, codes, numbers entered by people, language names): never
// translated and always shown as Qt::PlainText, so markup in the data stays text. Given a filled
// template (an interface text around data), it shows it in the language and follows a change of
// language until the page sets another text.
class RawText : public QLabel {
    Q_OBJECT
public:
    explicit RawText(QWidget *parent = nullptr);
    explicit RawText(const QString &text, QWidget *parent = nullptr);

    int heightForWidth(int width) const override;

private:
    LabelHeights m_heights;
    // The filled template given at construction and the text last shown for it.
    QString m_template;
    QString m_shown;
};

} // namespace tavik
