#pragma once

#include "widgets/navigator.h"

#include <QPointer>

namespace tavik {

// Names a navigator that may be built anew: the desktop shell keeps one key per user and
// module and attaches each new detail navigator of that module to it.
class NavigatorKey {
public:
    // The live navigator of the key, or null when none is attached or it has ended.
    Navigator *navigator() const { return m_navigator.data(); }
    void attach(Navigator *navigator) { m_navigator = navigator; }

private:
    QPointer<Navigator> m_navigator;
};

} // namespace tavik
