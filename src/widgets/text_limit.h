#pragma once

class QPlainTextEdit;

namespace tavik {

// Keeps a multi-line field within `limit` characters: what is typed or pasted beyond it is
// dropped from the end of the insertion, so the text before and after stays and the cursor
// stays where the typing was.
void limitPlainText(QPlainTextEdit *edit, int limit);

} // namespace tavik
