#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace Platform {

// The file-open dialog. Returns the chosen full file name, or an empty string when the user
// cancels. The filter is given in the form "Description|*.ext". Tests install a chooser that
// answers without a window.
class FileChooser {
public:
    using Chooser = std::function<QString(QWidget* parent, const QString& filter)>;

    static QString chooseFile(QWidget* parent, const QString& filter);
    static void install(Chooser chooser);
};

} // namespace Platform
