#include "widgets/session_names.h"

#include "l10n/translation_catalog.h"

#include <algorithm>

namespace tavik::sessionnames {

namespace {

MixedText::Piece piece(const QString &text, bool isName)
{
    return isName ? MixedText::raw(text) : MixedText::ui(text);
}

} // namespace

// A role name the catalog knows whole (the built-in role templates: 运输司机, 维修工) reads in the
// display language; a role the company named itself stays as written.
static bool knownRoleName(const QString &name)
{
    const auto &entries = TranslationCatalog::catalog(TranslationCatalog::Kind::Exact, QStringLiteral("en"));
    return std::any_of(entries.cbegin(), entries.cend(), [&name](const TranslationCatalog::Entry &e) { return e.first == name; });
}

MixedText::Piece role(const SessionController &session)
{
    const QString label = session.effectiveRoleLabel();
    if (!session.effectiveRoleLabelIsName()) return MixedText::ui(label);
    const QStringList names = label.split(QStringLiteral(" / "));
    return std::all_of(names.cbegin(), names.cend(), knownRoleName) ? MixedText::ui(label) : MixedText::raw(label);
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
