/*
 * Prints through an entry point resolved at run time from a separate module. printOnDefaultPrinter
 * passes that entry paintOn as a callback and a PaintCall as its context; the context carries the
 * caller's paint function in and any exception it threw back out.
 */
#include "widgets/labels/default_printer.h"

#include "printer/printer_module.h"
#include "widgets/labels/label_channel_error.h"
#include "widgets/labels/label_texts.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

#include <exception>

namespace tavik {

namespace {

struct PaintCall {
    const std::function<void(QPagedPaintDevice &)> *paint;
    std::exception_ptr error;
};

// Stops exceptions from unwinding through the module's entry: they are stored in the context and
// reported as false.
bool paintOn(QPagedPaintDevice *printer, void *context)
{
    auto *call = static_cast<PaintCall *>(context);
    try {
        (*call->paint)(*printer);
        return true;
    } catch (...) {
        call->error = std::current_exception();
        return false;
    }
}

// The module's entry, looked up beside the executable and in the build's module folder (one up
// from every program of a build); only these files, never the loader's search path.
TavikPrintOnDefaultPrinter printerEntry()
{
    // Only a resolved entry is kept, so a failed lookup is tried again on the next call.
    static TavikPrintOnDefaultPrinter entry = nullptr;
    if (entry) return entry;
    const QDir programs(QCoreApplication::applicationDirPath());
    for (const QString &folder : {programs.path(), programs.filePath(QStringLiteral("../modules"))}) {
        QLibrary module(QDir(folder).filePath(QStringLiteral("tavik_printer")));
        if (!module.load()) continue;
        // Destroying the QLibrary object does not unload the library, so the cached pointer stays
        // usable.
        entry = reinterpret_cast<TavikPrintOnDefaultPrinter>(module.resolve(TAVIK_PRINTER_ENTRY));
        if (entry) break;
    }
    return entry;
}

} // namespace

QString printOnDefaultPrinter(const QString &docName, const std::function<void(QPagedPaintDevice &)> &paint)
{
    const TavikPrintOnDefaultPrinter entry = printerEntry();
    if (!entry) throw LabelChannelError(labeltext::cannotPrint());
    PaintCall call{&paint, {}};
    QString printerName;
    switch (entry(&docName, &printerName, &paintOn, &call)) {
    case TavikPrinted:
        return printerName;
    case TavikNoDefaultPrinter:
        throw LabelChannelError(labeltext::noDefaultPrinter());
    default:
        // An error thrown by the paint function reaches the caller unchanged, ahead of the general
        // message.
        if (call.error) std::rethrow_exception(call.error);
        throw LabelChannelError(labeltext::cannotPrint());
    }
}

} // namespace tavik
