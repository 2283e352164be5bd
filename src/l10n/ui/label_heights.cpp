/*
 * Answers a label's height for a width from a small ring of earlier answers. sameInputs() runs
 * before each lookup: it compares a fresh snapshot of the label with the stored one and empties
 * the ring when they differ.
 */
#include "l10n/ui/label_heights.h"

#include <QLabel>
#include <QTextDocument>

namespace tavik {

int LabelHeights::heightForWidth(const QLabel &label, int width) const
{
    // The qualified call bypasses the virtual function: an override that asks this cache would
    // otherwise recurse without end.
    return heightForWidth(label, width, [&label](int w) { return label.QLabel::heightForWidth(w); });
}

bool LabelHeights::sameInputs(const QLabel &label) const
{
    const bool plain = label.textFormat() == Qt::PlainText ||
                       (label.textFormat() == Qt::AutoText && !Qt::mightBeRichText(label.text()));
    if (!plain || !label.pixmap().isNull() || !label.picture().isNull() || label.movie()) {
        // Dropping the snapshot makes the next plain text start with an empty ring, even if it
        // equals the one kept before.
        m_valid = false;
        return false;
    }
    Inputs now;
    now.text = label.text();
    now.font = label.font();
    now.alignment = int(label.alignment()) | (label.wordWrap() ? int(Qt::TextWordWrap) : 0);
    now.margin = label.margin();
    now.indent = label.indent();
    now.frameWidth = label.frameWidth();
    now.contents = label.contentsMargins();
    now.minimum = label.minimumSize();
    now.maximum = label.maximumSize();
    now.direction = int(label.layoutDirection());
    now.interaction = int(label.textInteractionFlags());
    now.dpi = label.logicalDpiY();
    now.buddy = label.buddy() != nullptr;
    if (m_valid && now == m_inputs) return true;
    m_inputs = std::move(now);
    m_valid = true;
    m_count = 0;
    m_next = 0;
    return true;
}

} // namespace tavik
