/*
 * Caps a plain-text editor through two connections that share one record: contentsChange notes
 * where the latest change was and how much it added, then textChanged cuts the excess. The cut
 * raises both signals again, and that nested pass ends at the excess check.
 */
#include "widgets/text_limit.h"

#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <memory>

namespace tavik {

void limitPlainText(QPlainTextEdit *edit, int limit)
{
    struct Insertion {
        int position = 0;
        int added = 0;
    };
    auto last = std::make_shared<Insertion>();
    QObject::connect(edit->document(), &QTextDocument::contentsChange, edit,
                     [last](int position, int, int added) { *last = {position, added}; });
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit, limit, last] {
        const QString text = edit->toPlainText();
        const int excess = int(text.size()) - limit;
        if (excess <= 0) return;
        QTextDocument *document = edit->document();
        const int documentEnd = document->characterCount() - 1;
        // The end of the latest insertion goes; a text set beyond the limit loses its end.
        int end = std::min(last->position + last->added, documentEnd);
        // With limit 10, pasting 5 units at position 3 into 8 gives 13: excess 3, end 8, from 5,
        // so units 5 to 7 go. An insertion shorter than the excess cannot absorb it, so the
        // document's end is cut.
        if (last->added < excess) end = documentEnd;
        int from = std::max(0, end - excess);
        if (from > 0 && from < text.size() && text.at(from - 1).isHighSurrogate()) --from; // never split a character
        QTextCursor cut(document);
        cut.setPosition(from);
        cut.setPosition(end, QTextCursor::KeepAnchor);
        cut.removeSelectedText();
    });
}

} // namespace tavik
