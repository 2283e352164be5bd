#pragma once

#include <memory>

class QThread;

namespace tavik {

// Work the first page needs that does not touch widgets, done on a worker thread while the main
// thread builds the window: the font database with the theme's families and their fallbacks,
// the translation tables of the system language and the logo. Whatever the main thread needs
// before it is ready, it waits for or builds itself. Create it once the application object
// exists; it waits for the worker when it goes, so it must go before the application object.
class StartupWarmUp {
public:
    StartupWarmUp();
    ~StartupWarmUp();
    StartupWarmUp(const StartupWarmUp &) = delete;
    StartupWarmUp &operator=(const StartupWarmUp &) = delete;

private:
    std::unique_ptr<QThread> m_thread;
};

} // namespace tavik
