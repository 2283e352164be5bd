#pragma once

#include <QFont>
#include <QMargins>
#include <QSize>
#include <QString>

#include <algorithm>
#include <array>

class QLabel;

namespace tavik {

// A label's heights for the last widths a layout asked, kept while nothing they depend on changes.
// QLabel lays a word-wrapped text out afresh for every question, and a layout pass asks each label
// the same widths again and again (its minimum and its preferred height, for every level of
// nested layouts). Rich text, pictures and movies are not kept.
class LabelHeights {
public:
    // The label's height for `width`: QLabel's own answer, unless kept.
    int heightForWidth(const QLabel &label, int width) const;
    // The same with the answer computed by `compute`.
    template <typename Compute> int heightForWidth(const QLabel &label, int width, Compute compute) const
    {
        if (!sameInputs(label)) return compute(width);
        for (int i = 0; i < m_count; ++i)
            if (m_kept[i].width == width) return m_kept[i].height;
        const int height = compute(width);
        m_kept[m_next] = {width, height};
        m_next = (m_next + 1) % int(m_kept.size());
        m_count = std::min(m_count + 1, int(m_kept.size()));
        return height;
    }

private:
    // Everything a plain text label's height for a width depends on.
    struct Inputs {
        QString text;
        QFont font;
        int alignment = 0; // with the word wrap
        int margin = 0;
        int indent = 0;
        int frameWidth = 0;
        QMargins contents;
        QSize minimum;
        QSize maximum;
        int direction = 0;
        int interaction = 0;
        int dpi = 0;
        bool buddy = false;
        bool operator==(const Inputs &) const = default;
    };
    struct Kept {
        int width = 0;
        int height = 0;
    };

    // Whether the kept heights still hold for `label` (false for what is never kept); forgets them
    // otherwise.
    bool sameInputs(const QLabel &label) const;

    mutable Inputs m_inputs;
    mutable bool m_valid = false;
    mutable std::array<Kept, 4> m_kept{};
    mutable int m_count = 0;
    mutable int m_next = 0;
};

} // namespace tavik
