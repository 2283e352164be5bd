#pragma once

#include "core/session/session_controller.h"
#include "widgets/pickers/mixed_text.h"

#include <utility>

namespace tavik::sessionnames {

// The signed-in user's role and company as pieces of a text: a name the backend sent is
// shown as sent in every language, the client's own stand-ins ("超级管理员", a built-in role's
// label, "企业") are translated.
MixedText::Piece role(const SessionController &session);
MixedText::Piece company(const SessionController &session);
// "当前身份：" and the role.
QList<MixedText::Piece> currentRole(const SessionController &session);
// A piece as a part of pagekit::mixedLine (business data first).
std::pair<QString, bool> linePart(const MixedText::Piece &piece);

} // namespace tavik::sessionnames
