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

// Qt's QTRY_* macros, after their limit, wait twice as long again only to tell how late the
// condition came: three times the limit in all, which for a limit of two minutes outlasts
// QtTest's watchdog (five minutes per row) and turns one failed wait into a killed program
// that reports nothing of its other rows. These fail at their limit.
#define TAVIK_TRY_LOOP(expr, timeout) \
    const int tavik_try_limit = (timeout); \
    QTRY_LOOP_IMPL((expr), tavik_try_limit, (tavik_try_limit < 350 ? tavik_try_limit / 7 + 1 : 50))

#undef QTRY_VERIFY_WITH_TIMEOUT
#define QTRY_VERIFY_WITH_TIMEOUT(expr, timeout) \
    do { \
        TAVIK_TRY_LOOP(expr, timeout) \
        QVERIFY(expr); \
    } while (false)
#undef QTRY_VERIFY2_WITH_TIMEOUT
#define QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, timeout) \
    do { \
        TAVIK_TRY_LOOP(expr, timeout) \
        QVERIFY2(expr, messageExpression); \
    } while (false)
#undef QTRY_COMPARE_WITH_TIMEOUT
#define QTRY_COMPARE_WITH_TIMEOUT(expr, expected, timeout) \
    do { \
        TAVIK_TRY_LOOP((expr) == (expected), timeout) \
        QCOMPARE(expr, expected); \
    } while (false)

#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, ::tavik::testing::kHangGuardMs)
#undef QTRY_VERIFY2
#define QTRY_VERIFY2(expr, messageExpression) \
    QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, ::tavik::testing::kHangGuardMs)
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, ::tavik::testing::kHangGuardMs)
