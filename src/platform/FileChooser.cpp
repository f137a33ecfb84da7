/*
 * Hands each request to the installed chooser, or to Qt's open dialog when none is set. The
 * chooser gets the filter as the caller wrote it; only the dialog needs Qt's form.
 */
#include "platform/FileChooser.h"

#include <QFileDialog>

namespace Platform {
namespace {
FileChooser::Chooser& installed()
{
    static FileChooser::Chooser chooser;
    return chooser;
}

// "Banco de Dados Tolmar|*.fdb" -> "Banco de Dados Tolmar (*.fdb)"
QString qtFilter(const QString& filter)
{
    const int bar = filter.indexOf(QLatin1Char('|'));
    if (bar < 0)
        return filter;
    return filter.left(bar) + QStringLiteral(" (") + filter.mid(bar + 1) + QLatin1Char(')');
}
} // namespace

QString FileChooser::chooseFile(QWidget* parent, const QString& filter)
{
    // An empty std::function tests false, so installing one brings the dialog back.
    if (const auto& chooser = installed())
        return chooser(parent, filter);
    return QFileDialog::getOpenFileName(parent, QString(), QString(), qtFilter(filter));
}

void FileChooser::install(Chooser chooser) { installed() = std::move(chooser); }

} // namespace Platform
