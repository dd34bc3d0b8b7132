#pragma once

#include <QCoreApplication>

namespace cli {

// The command line's own texts go through Text::tr() and are translated as the window's are;
// what a device reports, and the JSON lines' names and values, stay as they are.
class Text {
    Q_DECLARE_TR_FUNCTIONS(cli)
};

}  // namespace cli
