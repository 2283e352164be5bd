#include "widgets/session_names.h"

namespace tavik::sessionnames {

namespace {

MixedText::Piece piece(const QString &text, bool isName)
{
    return isName ? MixedText::raw(text) : MixedText::ui(text);
}

} // namespace

MixedText::Piece role(const SessionController &session)
{
    return piece(session.effectiveRoleLabel(), session.effectiveRoleLabelIsName());
}

MixedText::Piece company(const SessionController &session)
{
    return piece(session.companyName(), session.companyNameIsName());
}

QList<MixedText::Piece> currentRole(const SessionController &session)
{
    return {MixedText::ui(QStringLiteral("当前身份：")), role(session)};
}

std::pair<QString, bool> linePart(const MixedText::Piece &piece)
{
    return {piece.text, !piece.translated};
}

} // namespace tavik::sessionnames
