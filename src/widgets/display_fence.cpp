/*
 * Sends the X server a small request and polls for its reply from a timer, so the event loop keeps
 * running. A call to hold() stores the callback and sends the request, poll() watches for the
 * reply or the time limit, and release() runs the callback. A non-zero m_sequence means that a
 * request is outstanding. Without an X11 connection hold() returns false before any timer starts.
 */
#include "widgets/display_fence.h"

#include <QGuiApplication>

#include <cstdlib>
#include <utility>

#if defined(Q_OS_LINUX) && QT_CONFIG(xcb)
#include <dlfcn.h>
#define TAVIK_DISPLAY_FENCE_XCB 1
#endif

namespace tavik {

namespace {

#ifdef TAVIK_DISPLAY_FENCE_XCB
// The few calls of the X protocol library the fence needs, taken from the copy the toolkit's
// X11 platform has loaded (the client does not link it itself).
struct XcbCalls {
    // Returned by value from the library, so its layout must match xcb's own cookie, a single
    // unsigned int.
    struct Cookie {
        unsigned int sequence;
    };
    Cookie (*getInputFocus)(void *connection) = nullptr;
    int (*flush)(void *connection) = nullptr;
    int (*pollForReply)(void *connection, unsigned int request, void **reply, void **error) = nullptr;
    void (*discardReply)(void *connection, unsigned int request) = nullptr;

    bool usable() const { return getInputFocus && flush && pollForReply && discardReply; }
};

const XcbCalls &xcbCalls()
{
    static const XcbCalls calls = [] {
        XcbCalls c;
        // RTLD_NOLOAD gives a handle only if the library is already in the process; otherwise the
        // pointers stay null and usable() is false. The result is kept for the whole run.
        void *library = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD);
        if (!library) return c;
        c.getInputFocus = reinterpret_cast<decltype(c.getInputFocus)>(dlsym(library, "xcb_get_input_focus"));
        c.flush = reinterpret_cast<decltype(c.flush)>(dlsym(library, "xcb_flush"));
        c.pollForReply = reinterpret_cast<decltype(c.pollForReply)>(dlsym(library, "xcb_poll_for_reply"));
        c.discardReply = reinterpret_cast<decltype(c.discardReply)>(dlsym(library, "xcb_discard_reply"));
        return c;
    }();
    return calls;
}

void *x11Connection()
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app) return nullptr;
    const auto *x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? static_cast<void *>(x11->connection()) : nullptr;
}
#endif

} // namespace

DisplayFence::DisplayFence(QObject *parent) : QObject(parent)
{
#ifdef TAVIK_DISPLAY_FENCE_XCB
    if (xcbCalls().usable()) m_connection = x11Connection();
#endif
    // The answer usually comes within a millisecond or two of an idle server.
    m_poll.setInterval(1);
    m_poll.setTimerType(Qt::PreciseTimer);
    connect(&m_poll, &QTimer::timeout, this, &DisplayFence::poll);
}

DisplayFence::~DisplayFence()
{
#ifdef TAVIK_DISPLAY_FENCE_XCB
    // Tells xcb to drop a reply that nobody will collect any more.
    if (m_sequence) xcbCalls().discardReply(m_connection, m_sequence);
#endif
}

bool DisplayFence::hold(std::function<void()> resume)
{
    // Lets exactly one call through after a release. A callback that calls hold() again can thus
    // proceed instead of sending another request and waiting once more.
    if (m_answered) {
        m_answered = false;
        return false;
    }
    if (!m_connection) return false;
    m_resume = std::move(resume);
    // A second call during the wait shares the request already sent, and its callback replaces the
    // earlier one.
    if (m_sequence) return true;
#ifdef TAVIK_DISPLAY_FENCE_XCB
    const XcbCalls &xcb = xcbCalls();
    m_sequence = xcb.getInputFocus(m_connection).sequence;
    // xcb buffers requests, so without a flush this one might not leave before the time limit.
    xcb.flush(m_connection);
#endif
    m_sent.start();
    m_poll.start();
    return true;
}

void DisplayFence::poll()
{
#ifdef TAVIK_DISPLAY_FENCE_XCB
    const XcbCalls &xcb = xcbCalls();
    void *reply = nullptr;
    void *error = nullptr;
    // An error reply also ends the wait and counts as answered; whichever pointer is unused stays
    // null, which free() accepts.
    if (xcb.pollForReply(m_connection, m_sequence, &reply, &error)) {
        std::free(reply);
        std::free(error);
        m_sequence = 0;
        m_lastAnswered = true;
    } else if (m_sent.elapsed() >= MaxWaitMs) {
        xcb.discardReply(m_connection, m_sequence);
        m_sequence = 0;
        m_lastAnswered = false;
    }
#endif
    if (!m_sequence) release();
}

void DisplayFence::release()
{
    m_poll.stop();
    m_answered = true;
    // The member is emptied before the call because the callback may call hold() and store a new
    // one.
    if (auto resume = std::exchange(m_resume, {})) resume();
}

} // namespace tavik
