/*
 * Keeps each account's chosen language and serves the translation overrides of a language, both in
 * memory. The two handlers authenticate first and accept only the codes in kCodes. Tests fill the
 * overrides through the setters, and a reply set as a whole takes the place of the stored ones.
 */
#include "support/test_backend_localization.h"

namespace tavik::testing {

namespace {

// Codes are compared exactly, so "EN" or "zh-CN" is refused.
const QStringList kCodes = {QStringLiteral("zh"), QStringLiteral("en"), QStringLiteral("fr")};

} // namespace

TestBackendLocalization::TestBackendLocalization(TestBackend &backend, const TestBackendAuth &auth)
    : m_backend(backend), m_auth(auth)
{
    m_backend.route("POST", QStringLiteral("/api/v1/localization/preference"),
                    [this](const TestRequest &r) { return postPreference(r); });
    m_backend.route("GET", QStringLiteral("/api/v1/localization/overrides"),
                    [this](const TestRequest &r) { return getOverrides(r); });
}

void TestBackendLocalization::setOverrides(const QString &code, const QList<QPair<QString, QString>> &overrides)
{
    // Replaces the former list of that language. The code is not checked here, and a list under an
    // unknown one is never served from the store.
    m_overrides.insert(code, overrides);
}

TestResponse TestBackendLocalization::postPreference(const TestRequest &request)
{
    const std::optional<qint64> accountId = m_auth.authenticate(request);
    if (!accountId) return TestBackendAuth::unauthorized();
    Json body;
    try {
        body = request.json();
    } catch (const std::exception &) {
        return TestResponse::error(400, QStringLiteral("请求格式错误"), QStringLiteral("BAD_REQUEST"));
    }
    // A missing or non-text locale becomes an empty code, which the next check refuses; only
    // unreadable JSON gets BAD_REQUEST.
    const QString code =
        body.is_object() && body.contains("locale") && body["locale"].is_string()
            ? toQString(body["locale"].get<std::string>())
            : QString();
    if (!kCodes.contains(code))
        return TestResponse::error(400, QStringLiteral("UNSUPPORTED_LOCALE"), QStringLiteral("UNSUPPORTED_LOCALE"));
    m_preferences.insert(*accountId, code);
    return TestResponse::json(200, Json{{"locale", toStd(code)}});
}

TestResponse TestBackendLocalization::getOverrides(const TestRequest &request) const
{
    if (!m_auth.authenticate(request)) return TestBackendAuth::unauthorized();
    // Comes before the locale check, so the prepared reply is served even for an unsupported
    // language.
    if (m_overridesReply) return TestResponse::json(200, *m_overridesReply);
    const QString code = request.queryValue(QStringLiteral("locale"));
    if (!kCodes.contains(code))
        return TestResponse::error(400, QStringLiteral("UNSUPPORTED_LOCALE"), QStringLiteral("UNSUPPORTED_LOCALE"));
    Json list = Json::array();
    // A language without overrides yields an empty list, not an error.
    for (const auto &[source, translation] : m_overrides.value(code))
        list.push_back(Json{{"sourceText", toStd(source)}, {"translatedText", toStd(translation)}});
    return TestResponse::json(200, Json{{"locale", toStd(code)}, {"overrides", list}});
}

} // namespace tavik::testing
