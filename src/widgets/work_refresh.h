#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace tavik {

class ApiClient;

// Keeps a page's counts of work (a hub's pending approvals and executions, the home page's
// to-dos) in step with the work done elsewhere: after one or more writes the backend accepted
// whose path starts with one of `prefixes` (a decision in the detail pane beside the page, a
// queued row sent by replay), `reload` runs once, on the next turn of the event loop. Ends
// with the page.
void refreshAfterWrites(QWidget *page, ApiClient *api, const QStringList &prefixes, std::function<void()> reload);

} // namespace tavik
