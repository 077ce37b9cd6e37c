/*
 * Reads a start's command line into a StartMode: no argument stays Normal, "crash" or "update"
 * with a path give Crash or Update, "check-feed" gives CheckFeed, any other text Message.
 */
#include "StartMode.h"

StartMode StartMode::FromArguments(const QStringList &arguments)
{
    StartMode mode;
    if (arguments.size() < 2)
        return mode;
    mode.argument = arguments.at(1);
    mode.kind = Message;
    // Without a third element, "crash" or "update" is not a mode of its own: it stays Message,
    // with its word as the argument.
    if (arguments.size() > 2 && (mode.argument == QLatin1String("crash") || mode.argument == QLatin1String("update"))) {
        mode.kind = mode.argument == QLatin1String("crash") ? Crash : Update;
        mode.path = arguments.at(2);
    } else if (mode.argument == QLatin1String("check-feed")) {
        mode.kind = CheckFeed;
    }
    return mode;
}
