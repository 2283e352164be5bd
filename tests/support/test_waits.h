#pragma once

// Waits in tests end when their condition holds; their time limits only catch hangs. Qt's
// QTRY_* default of 5 seconds is outrun by a busy machine (a suite at -j16 on 8 loaded cores
// gives a program a fraction of a core), so the defaults wait as long as any explicit limit.

#include <QtTest/QTest>

namespace tavik::testing {
inline constexpr int kHangGuardMs = 120000;
// The limit of the explicit waits of fixtures and tests.
inline constexpr int Wait = kHangGuardMs;
}

#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, ::tavik::testing::kHangGuardMs)
#undef QTRY_VERIFY2
#define QTRY_VERIFY2(expr, messageExpression) \
    QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, ::tavik::testing::kHangGuardMs)
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, ::tavik::testing::kHangGuardMs)
